/*
 * Tests the effect's entry point, EffectMain, and its name tables. It checks that GET_PF_ERR,
 * ERROR_NAMES and CMD_NAMES turn codes and command values into printable names. It checks that
 * commands with no handler return no error and write nothing. It checks that a handler failure,
 * whether a returned code or a thrown exception, comes back as one error code and exactly one
 * logged error line. Failures are staged on a fake::Host whose switches make chosen host callbacks
 * fail or throw, and TempLog captures the log so each case can read its error line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <stdexcept>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "core/Quorvex_Parameters.h"

using namespace testing_support;

namespace {

// The host's codes as numbers: the names come from the code table, not from our SDK stand-in's values.
TEST(ErrorNames, KnownCodesAreNamedOthersAreUnknown) {
  // Each pair is a code and the exact text GET_PF_ERR must give: the name followed by the number
  // in parentheses, so 513 yields "PF_Err_INVALID_INDEX (513)".
  const std::pair<PF_Err, const char*> known[] = {
      {0, "PF_Err_NONE (0)"},
      {4, "PF_Err_OUT_OF_MEMORY (4)"},
      {512, "PF_Err_INTERNAL_STRUCT_DAMAGED (512)"},
      {513, "PF_Err_INVALID_INDEX (513)"},
      {514, "PF_Err_UNRECOGNIZED_PARAM_TYPE (514)"},
      {515, "PF_Err_INVALID_CALLBACK (515)"},
      {516, "PF_Err_BAD_CALLBACK_PARAM (516)"},
      {517, "PF_Interrupt_CANCEL (517)"},
      {518, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT (518)"},
  };
  for (const auto& [code, text] : known) EXPECT_EQ(GET_PF_ERR(code), text);
  // A code missing from the table, negative ones included, still yields text that carries its
  // number, so 13 reads "PF_Err?UNKNOWN (13)".
  EXPECT_EQ(GET_PF_ERR(13), "PF_Err?UNKNOWN (13)");
  EXPECT_EQ(GET_PF_ERR(-1), "PF_Err?UNKNOWN (-1)");
  // Pins the table at the nine rows above, so a name added to ERROR_NAMES without a row here
  // fails.
  EXPECT_EQ(ERROR_NAMES.size(), 9u);
}

// The host's command values as numbers: the name table and our SDK stand-in's values both follow them.
TEST(CommandNames, IndexedByCommandValue) {
  // ASSERT rather than EXPECT because the loop below indexes CMD_NAMES directly by value. 35
  // entries cover values 0 through 34, and the last of them is PF_Cmd_NUM_CMDS itself.
  ASSERT_EQ(CMD_NAMES.size(), 35u);
  struct Row {
    PF_Cmd value;
    PF_Cmd constant;
    const char* name;
  };
  const Row rows[] = {
      {0, PF_Cmd_ABOUT, "PF_Cmd_ABOUT"},
      {1, PF_Cmd_GLOBAL_SETUP, "PF_Cmd_GLOBAL_SETUP"},
      {3, PF_Cmd_GLOBAL_SETDOWN, "PF_Cmd_GLOBAL_SETDOWN"},
      {4, PF_Cmd_PARAMS_SETUP, "PF_Cmd_PARAMS_SETUP"},
      {11, PF_Cmd_RENDER, "PF_Cmd_RENDER"},
      {13, PF_Cmd_USER_CHANGED_PARAM, "PF_Cmd_USER_CHANGED_PARAM"},
      {15, PF_Cmd_EVENT, "PF_Cmd_EVENT"},
      {23, PF_Cmd_SMART_PRE_RENDER, "PF_Cmd_SMART_PRE_RENDER"},
      {24, PF_Cmd_SMART_RENDER, "PF_Cmd_SMART_RENDER"},
      {31, PF_Cmd_SMART_RENDER_GPU, "PF_Cmd_SMART_RENDER_GPU"},
      {32, PF_Cmd_GPU_DEVICE_SETUP, "PF_Cmd_GPU_DEVICE_SETUP"},
      {33, PF_Cmd_GPU_DEVICE_SETDOWN, "PF_Cmd_GPU_DEVICE_SETDOWN"},
      {34, PF_Cmd_NUM_CMDS, "PF_Cmd_NUM_CMDS"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.constant, row.value) << row.name;
    // The SDK constant must equal the literal number, and the name table at that index must hold
    // the constant's name. The streamed name or value shows which row failed.
    EXPECT_EQ(CMD_NAMES[static_cast<std::size_t>(row.value)], row.name) << row.value;
  }
}

class UnhandledCommand : public ::testing::TestWithParam<PF_Cmd> {};

TEST_P(UnhandledCommand, DoesNothing) {
  TempLog log;
  PF_OutData out{};
  // Filling with 0xAB rather than zeros makes any write by the dispatcher show in the byte
  // comparison below, even a write of zero.
  std::memset(&out, 0xAB, sizeof(out));
  PF_OutData before = out;
  ::testing::internal::CaptureStdout();
  // Every pointer except out_data is null, so a dispatcher that touched in_data or the params for
  // these commands would crash instead of passing.
  EXPECT_EQ(EffectMain(GetParam(), nullptr, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
  EXPECT_TRUE(log.lines().empty());
}

// Values past the last command (34, 35, 1000) and a negative one are also expected to return
// PF_Err_NONE silently.
INSTANTIATE_TEST_SUITE_P(Commands, UnhandledCommand,
                         ::testing::Values(PF_Cmd_ABOUT, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_DO_DIALOG, PF_Cmd_FRAME_SETUP,
                                           PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_ARBITRARY_CALLBACK, 34, 35, 1000, -1));

// The failures below are reached through real handlers driven by a fake host.

struct DispatchCase {
  const char* label;
  // Runs on a freshly built host to set its failure switches before dispatch.
  std::function<void(fake::Host&)> arrange;
  PF_Cmd cmd;
  PF_Err expected;
  // The text after the error line's " :: " separator, as ErrorMessage extracts it.
  std::string line;
};

// gtest calls PrintTo to show a parameter in failure output; printing only the label keeps the
// std::function member out of it.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.label; }

class DispatchFailure : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchFailure, ReturnsTheCodeAndLogsOneLine) {
  TempLog log;
  fake::Host host;
  GetParam().arrange(host);
  PF_UserChangedParamExtra extra{1};  // the About control: no preset involved
  EXPECT_EQ(EffectMain(GetParam().cmd, &host.in_data, &host.out_data, nullptr, nullptr, &extra), GetParam().expected);
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  // Only the prefix and the function name are checked, because the source line number inside the
  // brackets moves whenever Quorvex.cpp changes.
  EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [Quorvex.cpp:")) << errors[0];
  EXPECT_NE(errors[0].find(":EffectMain] :: "), std::string::npos) << errors[0];
  EXPECT_EQ(ErrorMessage(errors[0]), GetParam().line);
}

// Derives from nothing, so it reaches the dispatcher's catch-all branch rather than the
// std::exception one.
struct NotAnException {};

INSTANTIATE_TEST_SUITE_P(
    Rows, DispatchFailure,
    ::testing::Values(
        DispatchCase{"HandlerReturns513", [](fake::Host& h) { h.addParamError = PF_Err_INVALID_INDEX; },
                     PF_Cmd_PARAMS_SETUP, PF_Err_INVALID_INDEX,
                     "PF_Cmd_PARAMS_SETUP. Code: PF_Err_INVALID_INDEX (513)"},
        DispatchCase{"HandlerReturns517", [](fake::Host& h) { h.newEffectError = PF_Interrupt_CANCEL; },
                     PF_Cmd_USER_CHANGED_PARAM, PF_Interrupt_CANCEL,
                     "PF_Cmd_USER_CHANGED_PARAM. Code: PF_Interrupt_CANCEL (517)"},
        DispatchCase{"HandlerThrowsCode",
                     [](fake::Host& h) {
                       h.suites.missing.insert(kPFHandleSuite);
                       // A non-null global handle sends the handler to the handle suite to read
                       // it. With that suite marked missing, the acquisition throws code 516,
                       // which the dispatcher reports as an exception code.
                       h.in_data.global_data = reinterpret_cast<PF_Handle>(&h);
                     },
                     PF_Cmd_PARAMS_SETUP, PF_Err_BAD_CALLBACK_PARAM,
                     "Try Catch Exception code at event PF_Cmd_PARAMS_SETUP is PF_Err_BAD_CALLBACK_PARAM (516)"},
        DispatchCase{"HandlerThrowsStandardException",
                     [](fake::Host& h) { h.onSprintf = [] { throw std::runtime_error("host fell over"); }; },
                     PF_Cmd_PARAMS_SETUP, PF_Err_INTERNAL_STRUCT_DAMAGED,
                     "Try Catch Exception at event PF_Cmd_PARAMS_SETUP. Error is host fell over"},
        DispatchCase{"HandlerThrowsSomethingElse", [](fake::Host& h) { h.onSprintf = [] { throw NotAnException{}; }; },
                     PF_Cmd_PARAMS_SETUP, PF_Err_INTERNAL_STRUCT_DAMAGED,
                     "Try Catch Uknown Exception at event PF_Cmd_PARAMS_SETUP"}),
    [](const ::testing::TestParamInfo<DispatchCase>& row) { return std::string(row.param.label); });

}  // namespace
