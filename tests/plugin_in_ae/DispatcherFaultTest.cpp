// The dispatcher's error and exception rows, reached through real handlers with host faults.
#include "EffectAnswers.h"
#include "HostTestSupport.h"

namespace qvx::host::test {
namespace {

class DispatcherFaultTest : public PluginTest {};

// Each command here reaches no handler, including PF_Cmd_NUM_CMDS and the raw values 35, 1000 and
// -1. The test expects each one to return PF_Err_NONE and leave out_flags, return_msg and
// my_version at zero. SCOPED_TRACE tags any failing expectation with the command that caused it.
TEST_P(DispatcherFaultTest, CommandsWithoutHandlerTouchNothing) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  // The count is taken after MakeReadyHost, so lines written during set-up are not counted and the
  // final check sees only lines the loop added.
  const size_t linesBefore = Log().size();
  for (const PF_Cmd cmd : std::initializer_list<PF_Cmd>{PF_Cmd_ABOUT, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_DO_DIALOG, PF_Cmd_FRAME_SETUP,
                           PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_NUM_CMDS, 35, 1000, -1}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(host->Send(cmd, nullptr, nullptr, nullptr), PF_Err_NONE);
    const PF_OutData& out = host->LastOutData();
    EXPECT_EQ(out.out_flags, 0);
    EXPECT_EQ(out.return_msg[0], '\0');
    EXPECT_EQ(out.my_version, 0u);
  }
  EXPECT_EQ(Log().size(), linesBefore);
}

// Once AddParam starts failing, ParamsSetup returns that code and adds nothing more. Five
// parameters stay registered. The host's parameter count stays at 1 because the failed command
// never reports a new one back.
TEST_P(DispatcherFaultTest, FailingAddParamStopsRegistrationAtThatRow) {
  auto host = MakeHost(HostApp::AfterEffects);
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  host->State().faults.Fail(HostCall::AddParam, PF_Err_INVALID_INDEX, 5);  // the end of the Debug group
  EXPECT_EQ(host->ParamsSetup(), PF_Err_INVALID_INDEX);
  EXPECT_EQ(host->State().parameters.Count(), 5u);  // the input layer and host indices 1 to 4
  EXPECT_EQ(host->NumParams(), 1);                  // left as the host had it
  const auto log = Log();
  // Exactly one matching line, and exactly one ERROR line in all, means the failure is logged
  // once, by the dispatcher's code line, with no extra lines from inside the handler.
  EXPECT_EQ(CountLinesContaining(log, "PF_Cmd_PARAMS_SETUP. Code: PF_Err_INVALID_INDEX (513)"), 1u);
  EXPECT_EQ(CountLinesContaining(log, "ERROR ["), 1u);
}

// Unlike the AddParam fault, a RegisterUi failure does not stop registration. All 24 controls are
// added and the host's count rises to 24, yet ParamsSetup still returns the RegisterUi error.
TEST_P(DispatcherFaultTest, FailingRegisterUiStillAddsEveryControl) {
  auto host = MakeHost(HostApp::AfterEffects);
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  host->State().faults.Fail(HostCall::RegisterUi, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host->ParamsSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host->State().parameters.Count(), 24u);
  EXPECT_EQ(host->NumParams(), 24);
}

// Each command gets a fresh host whose handle suite is missing. The missing suite surfaces as a
// thrown PF_Err_BAD_CALLBACK_PARAM, which the dispatcher returns and logs once with the command's
// name.
TEST_P(DispatcherFaultTest, MissingHandleSuiteIsAnsweredWithTheThrownCode) {
  for (const PF_Cmd cmd : std::initializer_list<PF_Cmd>{PF_Cmd_GLOBAL_SETUP, PF_Cmd_PARAMS_SETUP}) {
    auto host = MakeHost(HostApp::AfterEffects);
    // Global set-up runs while the suite is still present, so only PF_Cmd_PARAMS_SETUP meets the
    // missing suite.
    if (cmd == PF_Cmd_PARAMS_SETUP) {
      ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
    }
    host->State().faults.LackSuite(kPFHandleSuite);
    EXPECT_EQ(host->Send(cmd, nullptr, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    const std::string line = "Try Catch Exception code at event " + std::string(cmd == PF_Cmd_GLOBAL_SETUP
                                                                                     ? "PF_Cmd_GLOBAL_SETUP"
                                                                                     : "PF_Cmd_PARAMS_SETUP") +
                             " is PF_Err_BAD_CALLBACK_PARAM (516)";
    EXPECT_EQ(CountLinesContaining(Log(), line), 1u) << line;
  }
}

// With every suite removed, global set-up fails with PF_Err_BAD_CALLBACK_PARAM and leaves no
// handle live.
TEST_P(DispatcherFaultTest, HostWithoutSuitesFailsGlobalSetupWithoutCrashing) {
  auto host = MakeHost(HostApp::AfterEffects);
  host->State().suites.Clear();
  EXPECT_EQ(host->GlobalSetup(), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(host->State().handles.LiveCount(), 0u);
}

// In Premiere, a missing pixel-format suite yields A_Err_MISSING_SUITE and a message the host is
// flagged to display. The global data is already in place by then.
TEST_P(DispatcherFaultTest, MissingPixelFormatSuiteInPremiereIsShown) {
  auto host = MakeHost(HostApp::Premiere);
  host->State().faults.LackSuite(kPFPixelFormatSuite);
  EXPECT_EQ(host->GlobalSetup(), A_Err_MISSING_SUITE);
  const PF_OutData& out = host->LastOutData();
  EXPECT_STREQ(out.return_msg, "Not able to acquire AEFX Suite.");
  EXPECT_NE(out.out_flags & answers::kDisplayErrorMessageFlag, 0);
  EXPECT_NE(out.global_data, nullptr);  // the global data is complete
  EXPECT_EQ(CountLinesContaining(Log(), "Try Catch Exception code at event PF_Cmd_GLOBAL_SETUP is PF_Err?UNKNOWN (13)"),
            1u);
}

// When NewHandle gives nothing, global data stays null and no handle is live. Two lines are
// logged: the handler's own line and the dispatcher's code line.
TEST_P(DispatcherFaultTest, UnallocatableGlobalDataFailsGlobalSetup) {
  auto host = MakeHost(HostApp::AfterEffects);
  host->State().faults.GiveNothing(HostCall::NewHandle);
  EXPECT_EQ(host->GlobalSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(host->GlobalData(), nullptr);
  EXPECT_EQ(host->State().handles.LiveCount(), 0u);
  const auto log = Log();
  EXPECT_EQ(CountLinesContaining(log, "Global Data Handle memory allocation failed"), 1u);
  EXPECT_EQ(CountLinesContaining(log, "PF_Cmd_GLOBAL_SETUP. Code: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"), 1u);
}

// The handle is stored before it is locked, so a failed lock leaves it with the host, not freed.
TEST_P(DispatcherFaultTest, UnlockableGlobalDataFailsGlobalSetupAndLeavesTheHandle) {
  auto host = MakeHost(HostApp::AfterEffects);
  host->State().faults.GiveNothing(HostCall::LockHandle);
  EXPECT_EQ(host->GlobalSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  ASSERT_NE(host->GlobalData(), nullptr);
  EXPECT_EQ(host->State().handles.LiveCount(), 1u);
  // A non-zero size shows the handle is still allocated with the host, not just that a non-null
  // pointer was kept.
  EXPECT_NE(host->State().handles.Size(host->GlobalData()), 0u);
  EXPECT_EQ(host->State().faults.Calls(HostCall::NewHandle), 1);  // no about image was attempted
  const auto log = Log();
  EXPECT_EQ(CountLinesContaining(log, "] :: Global Data memory allocation failed"), 1u);
  EXPECT_EQ(CountLinesContaining(log, "PF_Cmd_GLOBAL_SETUP. Code: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"), 1u);
}

// Every test runs once per build from BothBuilds, named by BuildName.
INSTANTIATE_TEST_SUITE_P(Builds, DispatcherFaultTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
