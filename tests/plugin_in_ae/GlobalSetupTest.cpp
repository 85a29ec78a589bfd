// Global set-up and set-down as After Effects and Premiere Pro send them.
#include <filesystem>

#include "EffectAnswers.h"
#include "HostTestSupport.h"
#include "PrSDKPixelFormat.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

// Each test in this fixture runs once for every build in BothBuilds(), as the instantiation at the
// end of the file sets up, and reads plugin_, env_ and Log() from PluginTest.
class GlobalSetupTest : public PluginTest {};

// These checks apply to both hosts after a successful set-up: the version must match exactly, and
// a non-null GlobalData() shows that the effect allocated its global data.
void ExpectDeclaredFlags(const EffectHost& host) {
  const PF_OutData& out = host.GlobalSetupOutData();
  EXPECT_EQ(out.my_version, answers::kMyVersion);
  // The mask only checks that every declared flag is set, so extra bits such as the display-error
  // flag do not fail this check; each test judges those bits on its own.
  EXPECT_EQ(out.out_flags & answers::kOutFlags, answers::kOutFlags);
  EXPECT_EQ(out.out_flags2, answers::kOutFlags2);
  EXPECT_NE(host.GlobalData(), nullptr);
}

// Only After Effects registers through AEGP: the name is recorded, and the id must be the one the
// host state hands out. No pixel formats are declared here.
TEST_P(GlobalSetupTest, AfterEffectsRegistersWithPluginServices) {
  auto host = MakeHost(HostApp::AfterEffects);
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  ExpectDeclaredFlags(*host);
  EXPECT_EQ(host->GlobalSetupOutData().out_flags & answers::kDisplayErrorMessageFlag, 0);
  EXPECT_EQ(host->State().aegp.registeredName, "Quorvex");
  // The effect must keep the id that the host gave it rather than one it makes up, because later
  // calls that need the plugin id depend on it.
  EXPECT_EQ(host->State().aegp.registeredId, host->State().aegp.idToGive);
  EXPECT_TRUE(host->State().supportedPixelFormats.empty());

  // The environment is new, so the log folder does not exist yet and the first line reports
  // creating it. Then come the welcome line and the version line, which carries the host's
  // interface version 13.28.
  const auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_NE(log[0].find("Folder \""), std::string::npos);
  EXPECT_NE(log[0].find("doesn't exist. Creating..."), std::string::npos);
  EXPECT_EQ(log[1], "Welcome!");
  EXPECT_EQ(log[2], "Quorvex, v1.3.0 in AE 13.28");
}

// Premiere gets exactly one pixel format, ARGB_4444_32f. It never registers through AEGP, so
// registeredId stays at 0.
TEST_P(GlobalSetupTest, PremiereDeclaresOnlyFloatArgb) {
  auto host = MakeHost(HostApp::Premiere);
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  ExpectDeclaredFlags(*host);
  EXPECT_EQ(host->State().supportedPixelFormats, std::vector<A_long>{PrPixelFormat_ARGB_4444_32f});
  EXPECT_EQ(host->State().aegp.registeredId, 0);
  EXPECT_EQ(CountLinesContaining(Log(), "Quorvex, v1.3.0 in Premiere 13.28"), 1u);
}

// The interface version is changed to 13.5 before set-up, and the line reads "AE 13.5", so the
// welcome line reports the version the host gives rather than a fixed value.
TEST_P(GlobalSetupTest, WelcomeLineNamesTheInterfaceVersionTheHostSpeaks) {
  auto host = MakeHost(HostApp::AfterEffects);
  host->SetInterfaceVersion({13, 5});
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(CountLinesContaining(Log(), "Quorvex, v1.3.0 in AE 13.5"), 1u);
}

// The inner scope destroys the first host before the second is made. Both hosts share one log
// folder, so the second set-up finds the folder already there, and its new log has neither the
// folder line nor the first host's "Clean data".
TEST_P(GlobalSetupTest, EachGlobalSetupRestartsTheLog) {
  {
    auto first = MakeHost(HostApp::AfterEffects);
    ASSERT_EQ(first->GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(first->GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(CountLinesContaining(Log(), "Clean data"), 1u);
  }
  auto second = MakeHost(HostApp::AfterEffects);
  ASSERT_EQ(second->GlobalSetup(), PF_Err_NONE);
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Welcome!");  // the folder exists now: no folder line
  EXPECT_EQ(CountLinesContaining(log, "Clean data"), 0u);
  EXPECT_EQ(CountLinesContaining(log, "Welcome!"), 1u);
}

// MakeReadyHost leaves the effect holding handles. Set-down must return every one of them with no
// misuse and release every acquired suite, on both hosts.
TEST_P(GlobalSetupTest, SetdownFreesEverythingTheEffectTook) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    auto host = MakeReadyHost(app);
    EXPECT_GT(host->State().handles.LiveCount(), 0u);
    ASSERT_EQ(host->GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host->State().handles.LiveCount(), 0u);
    EXPECT_EQ(host->State().handles.Misuses(), 0);
    EXPECT_TRUE(host->State().suites.Outstanding().empty());
  }
}

// The about image cannot be had: the mac build from a bundle without its resources, the win build
// when the host cannot give the image's pixel handle of 250 × 70 BGRA pixels (its picture is inside
// the library).
struct HostWithoutAboutImage {
  // The mac case owns its copied library here. It is declared before host, so host, which refers
  // to the library, is destroyed first.
  std::unique_ptr<PluginLibrary> bareCopy;
  std::unique_ptr<EffectHost> host;
};

// On mac, only the binary is copied into an empty bundle layout under folder, so it has no
// resources. On win, the original library is used, and the host refuses only a NewHandle of the
// image's size.
HostWithoutAboutImage MakeHostWithoutAboutImage(const PluginBuildCase& build, const PluginLibrary& original,
                                                const fs::path& folder, HostApp app) {
  HostWithoutAboutImage made;
  if (build.mac) {
    const fs::path macOS = folder / "Bare.plugin" / "Contents" / "MacOS";
    fs::create_directories(macOS);
    fs::copy_file(build.path, macOS / "Quorvex");
    made.bareCopy = std::make_unique<PluginLibrary>((macOS / "Quorvex").string());
    made.host = std::make_unique<EffectHost>(*made.bareCopy, app);
  } else {
    made.host = std::make_unique<EffectHost>(original, app);
    // 250 × 70 × 4 = 70000 bytes, which is the size of one 250 × 70 BGRA image. Handles of other
    // sizes are still given.
    made.host->State().faults.GiveNothing(HostCall::NewHandle, 250 * 70 * 4);
  }
  return made;
}

// Losing the image must not stop set-up: it returns PF_Err_NONE, sets a message and the display
// flag, still allocates global data, logs the error once, and leaves later commands working with
// no handle left live.
TEST_P(GlobalSetupTest, MissingAboutImageIsShownAndSetupGoesOn) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    const std::string appName = IdentityOf(app).cliName;
    SCOPED_TRACE(appName);
    // Each app gets its own folder because the mac copy goes to a fixed file name, and
    // std::filesystem::copy_file fails by default if the destination already exists.
    const HostWithoutAboutImage made = MakeHostWithoutAboutImage(GetParam(), *plugin_, env_->Root() / appName, app);
    EffectHost& host = *made.host;
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    const PF_OutData& out = host.GlobalSetupOutData();
    EXPECT_STREQ(out.return_msg, answers::kAboutImageMissingMessage);
    EXPECT_NE(out.out_flags & answers::kDisplayErrorMessageFlag, 0);
    EXPECT_NE(host.GlobalData(), nullptr);
    EXPECT_EQ(host.State().aegp.registeredId, 0);  // After Effects skips registration after it
    if (app == HostApp::Premiere) {
      EXPECT_EQ(host.State().supportedPixelFormats, std::vector<A_long>{PrPixelFormat_ARGB_4444_32f});
    }
    EXPECT_EQ(CountLinesContaining(Log(), answers::kAboutImageMissingError), 1u);
    // Parameter set-up and set-down still work without the picture.
    EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.State().handles.LiveCount(), 0u);
  }
}

// BuildName gives each instantiated build a readable test name.
INSTANTIATE_TEST_SUITE_P(Builds, GlobalSetupTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
