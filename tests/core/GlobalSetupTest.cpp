/*
 * Tests the global setup and setdown commands through EffectMain against fake::Host. It covers the
 * reported version and flags, the global data handle, the about image, AEGP registration, the
 * Premiere pixel-format declaration, and how logger and image failures reach out_data.return_msg.
 * Send copies out_data.global_data into in_data before each command, as a host hands back the
 * handle it got at setup; setdown then frees what setup made. The platform branches differ: one
 * build carries the about image, so the success paths run, and the other lacks it, so its
 * missing-image path is tested.
 */
#include <gtest/gtest.h>

#include "EffectAnswers.h"
#include "FakeHost.h"
#include "PrSDKPixelFormat.h"
#include "TestSupport.h"
#include "core/Quorvex.h"

using namespace testing_support;

namespace {

// Reads the handle's data block through the double pointer; only valid after setup left a non-null
// handle.
GlobalData* GlobalOf(fake::Host& host) { return static_cast<GlobalData*>(*host.out_data.global_data); }

PF_Err Send(fake::Host& host, PF_Cmd cmd) {
  host.in_data.global_data = host.out_data.global_data;  // handed back with every later command
  return EffectMain(cmd, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
}

TEST(GlobalSetup, ReportsVersionAndFlags) {
  TempLog log;
  fake::Host host;
  // Preset flags: setup must OR its flags into out_flags, keeping REFRESH_UI, but overwrite
  // out_flags2, so the 0x7 must vanish.
  host.out_data.out_flags = PF_OutFlag_REFRESH_UI;
  host.out_data.out_flags2 = 0x7;
  ASSERT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  EXPECT_EQ(host.out_data.my_version, answers::kMyVersion);
  EXPECT_EQ(host.out_data.out_flags & answers::kOutFlags, answers::kOutFlags);
  EXPECT_TRUE(host.out_data.out_flags & PF_OutFlag_REFRESH_UI);
  EXPECT_EQ(host.out_data.out_flags2, answers::kOutFlags2);
  ASSERT_NE(host.out_data.global_data, nullptr);
  // The block's recorded size must be exactly sizeof(GlobalData).
  EXPECT_EQ(host.handleSize(host.out_data.global_data), sizeof(GlobalData));
}

TEST(GlobalSetup, NoGlobalHandleFails) {
  TempLog log;
  fake::Host host;
  host.failNewHandle = true;
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(host.out_data.global_data, nullptr);
  const auto errors = log.errorTexts();
  // The first line is the handler's own; the second is the dispatcher's wrapper with code 512.
  ASSERT_EQ(errors.size(), 2u);  // the handler's line, then the dispatcher's
  EXPECT_EQ(ErrorMessage(errors[0]), "Global Data Handle memory allocation failed");
  EXPECT_EQ(ErrorMessage(errors[1]), "PF_Cmd_GLOBAL_SETUP. Code: PF_Err_INTERNAL_STRUCT_DAMAGED (512)");
}

TEST(GlobalSetup, MissingHandleSuiteThrows516) {
  TempLog log;
  fake::Host host;
  host.suites.missing.insert(kPFHandleSuite);
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(GlobalSetdown, WithoutGlobalDataOnlyLogs) {
  TempLog log;
  fake::Host host;
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
  // With no global handle, setdown neither fails nor logs an error.
  EXPECT_EQ(log.texts(), std::vector<std::string>{"KWT :: Clean data"});
}

#if defined(AE_OS_WIN)
// The win build carries the about image in the library itself, so it loads here too.

TEST(GlobalSetup, AfterEffectsLoadsTheImageRegistersAndWelcomes) {
  TempFolder root;
  // Points the logger at a fresh folder so its file can be read back below.
  ScopedEnv env("TMPDIR", root.path().c_str());
  fake::Host host;
  ASSERT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  GlobalData* global = GlobalOf(host);
  // 77 is the fake host's default pluginIdToGive.
  EXPECT_EQ(global->pluginID, 77);
  ASSERT_NE(global->aboutImage, nullptr);
  EXPECT_EQ(global->aboutImage->width, 250);
  EXPECT_EQ(global->aboutImage->channels, 4);
  EXPECT_FALSE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag);
  // Outside Premiere no pixel format is declared.
  EXPECT_TRUE(host.formats.supported.empty());

  const auto lines = ReadLines(root.path() / "Halvardine" / "com.halvardine.quorvex.log");
  ASSERT_EQ(lines.size(), 3u);
  // substr(20) skips the 19-character timestamp and its space.
  EXPECT_TRUE(lines[0].substr(20).starts_with("KWT :: Folder \""));
  EXPECT_EQ(lines[1].substr(20), "KWT :: Welcome!");
  EXPECT_EQ(lines[2].substr(20), "KWT :: Quorvex, v1.3.0 in AE 13.28");

  EXPECT_EQ(host.liveHandles(), 2u);  // global data + about image pixels
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
  EXPECT_EQ(host.liveHandles(), 0u);
}

TEST(GlobalSetup, PremiereDeclaresItsPixelFormat) {
  TempLog log;
  fake::Host host;
  host.in_data.appl_id = PF_APPL_ID_PREMIERE;
  host.in_data.version = {13, 5};
  host.formats.supported = {PrPixelFormat_BGRA_4444_8u};
  ASSERT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  // The preset BGRA entry is gone and only one format remains.
  EXPECT_EQ(host.formats.supported, std::vector<PrPixelFormat>{PrPixelFormat_ARGB_4444_32f});
  EXPECT_EQ(GlobalOf(host)->pluginID, 0);
  EXPECT_EQ(log.texts().back(), "KWT :: Quorvex, v1.3.0 in Premiere 13.5");
}

TEST(GlobalSetup, PremiereWithoutPixelFormatSuite) {
  TempLog log;
  fake::Host host;
  host.in_data.appl_id = PF_APPL_ID_PREMIERE;
  host.suites.missing.insert(kPFPixelFormatSuite);
  // The missing suite fails setup with A_Err_MISSING_SUITE and a displayed message. The about
  // image was already loaded, as the last check shows.
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), A_Err_MISSING_SUITE);
  EXPECT_STREQ(host.out_data.return_msg, "Not able to acquire AEFX Suite.");
  EXPECT_TRUE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag);
  EXPECT_NE(GlobalOf(host)->aboutImage, nullptr);
}

TEST(GlobalSetup, FailedRegistrationLeavesPluginIdZero) {
  TempLog log;
  fake::Host host;
  host.registerWithAEGPError = PF_Err_INTERNAL_STRUCT_DAMAGED;
  // A failed registration is not a setup error; pluginID just stays 0.
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  EXPECT_EQ(GlobalOf(host)->pluginID, 0);
}

TEST(GlobalSetup, LoggerFailureGoesToReturnMessageCutToFit) {
  TempFolder root;
  std::ofstream(root.path() / "blocker") << "x";
  // A long temporary folder below a plain file: folder creation fails with a long message.
  const std::string tmp = (root.path() / "blocker" / std::string(200, 'd')).string();
  ScopedEnv env("TMPDIR", tmp.c_str());
  fake::Host host;
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  const std::string message = host.out_data.return_msg;
  EXPECT_TRUE(message.starts_with("An error occurred in LoggerInit: ")) << message;
  // Cut to 255 characters. The logger failure neither sets the display flag nor fails setup.
  EXPECT_EQ(message.size(), 255u);
  EXPECT_FALSE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag);
  EXPECT_NE(host.out_data.global_data, nullptr);
}

#else
// The test program is no bundle, so the mac build's about image is missing here.

TEST(GlobalSetup, MissingAboutImageIsShownAndSkipsRegistration) {
  TempLog log;
  fake::Host host;
  ASSERT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  EXPECT_STREQ(host.out_data.return_msg, answers::kAboutImageMissingMessage);
  EXPECT_TRUE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag);
  // A missing image skips registration, so pluginID stays 0.
  EXPECT_EQ(GlobalOf(host)->aboutImage, nullptr);
  EXPECT_EQ(GlobalOf(host)->pluginID, 0);

  const auto texts = log.texts();
  // With no bundle path the resources folder starts at "/Contents", matching
  // getResourcesPath(nullptr).
  EXPECT_NE(std::find(texts.begin(), texts.end(), "KWT :: Resources: /Contents/Resources/"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "KWT :: Cannot load 'about' image at: /Contents/Resources/about_image.png"),
            texts.end());
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(ErrorMessage(errors[0]), answers::kAboutImageMissingError);

  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
  EXPECT_EQ(host.liveHandles(), 0u);
}

TEST(GlobalSetup, WithoutHomeTheLoggerTextReachesTheHost) {
  TempLog log;
  // ScopedEnv unsets HOME for this scope and restores it at the end.
  ScopedEnv noHome("HOME", nullptr);
  fake::Host host;
  host.in_data.appl_id = PF_APPL_ID_PREMIERE;
  EXPECT_EQ(Send(host, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  // The missing about image overwrites the logger's text afterwards.
  EXPECT_STREQ(host.out_data.return_msg, answers::kAboutImageMissingMessage);
  // The logger's failure is still written as an error line.
  EXPECT_NE(log.errorTexts().front().find("Failed to get HOME environment variable."), std::string::npos);
}

#endif

}  // namespace
