// Loads the built deliverables as a host would and checks what only the real libraries show:
// their exports, the about image each finds from its own location, and their embedded PiPL.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <windows.h>

#include "EffectAnswers.h"
#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "resources/Quorvex_PiPL.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using namespace testing_support;

namespace {

// Owns the dlopen handle of one built plug-in library and closes it on destruction; copying is
// deleted so the handle is closed exactly once. RTLD_LOCAL keeps the library's symbols out of the
// global scope, so every lookup goes through this handle.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedPlugin() {
    if (handle_) dlclose(handle_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // dlsym gives null for a name the library does not export, which the export test relies on.
  void* symbol(const char* name) const { return dlsym(handle_, name); }
  PF_EffectMainFunc effectMain() const { return reinterpret_cast<PF_EffectMainFunc>(symbol("EffectMain")); }
  // The module base is found by asking dladdr which loaded object holds EffectMain. That base
  // address then serves as the HMODULE handed to the resource functions.
  HMODULE module() const {
    Dl_info info{};
    dladdr(symbol("EffectMain"), &info);
    return static_cast<HMODULE>(info.dli_fbase);
  }

 private:
  void* handle_;
};

// One row per deliverable: the library to load, the PiPL form it must carry, and the channel count
// and pixel layout its about image must have.
struct PluginCase {
  const char* label;
  const char* path;
  pipl::Platform platform;
  A_long channels;
  A_long pixelLayout;
};

// Lets gtest show a row by its label in failure output.
void PrintTo(const PluginCase& c, std::ostream* out) { *out << c.label; }

class BuiltPlugin : public ::testing::TestWithParam<PluginCase> {};

// Both entry points must be exported, while the internal setup function (looked up by its mangled
// name) and the linked image library's functions must stay hidden.
TEST_P(BuiltPlugin, ExportsOnlyTheEntryPoints) {
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  EXPECT_NE(plugin.symbol("EffectMain"), nullptr);
  EXPECT_NE(plugin.symbol("PluginDataEntryFunction"), nullptr);
  EXPECT_EQ(plugin.symbol("_Z11GlobalSetupP9PF_InDataP10PF_OutDataPP11PF_ParamDefP11PF_LayerDef"), nullptr);
  EXPECT_EQ(plugin.symbol("stbi_load"), nullptr);
}

// HOME and TMPDIR point at a fresh folder, so the log and any temporary files the plug-in writes
// land there and are removed with it.
TEST_P(BuiltPlugin, GlobalSetupLoadsItsOwnAboutImage) {
  TempFolder root;
  ScopedEnv home("HOME", root.path().c_str());
  ScopedEnv tmp("TMPDIR", root.path().c_str());
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  fake::Host host;
  ASSERT_EQ(plugin.effectMain()(PF_Cmd_GLOBAL_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  EXPECT_FALSE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag) << host.out_data.return_msg;
  // GLOBAL_SETUP leaves its GlobalData behind the out_data global handle; dereferencing the handle
  // gives the pointer.
  auto* global = static_cast<GlobalData*>(*host.out_data.global_data);
  ASSERT_NE(global->aboutImage, nullptr);
  EXPECT_EQ(global->aboutImage->width, 250);
  EXPECT_EQ(global->aboutImage->height, 70);
  EXPECT_EQ(global->aboutImage->channels, GetParam().channels);
  EXPECT_EQ(global->aboutImage->pixelLayout, GetParam().pixelLayout);
  // The pixel handle holds exactly width × height × channels bytes: 250 × 70 × 3 = 52500 for Mac
  // and 250 × 70 × 4 = 70000 for Windows.
  EXPECT_EQ(host.handleSize(global->aboutImage->pixels), 250u * 70u * GetParam().channels);
  EXPECT_EQ(global->pluginID, 77);
  // SETDOWN reads the global data from in_data, so the handle made by setup is handed back as a
  // host would.
  host.in_data.global_data = host.out_data.global_data;
  ASSERT_EQ(plugin.effectMain()(PF_Cmd_GLOBAL_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  // After setdown, every handle the plug-in allocated through the fake host has been freed.
  EXPECT_EQ(host.liveHandles(), 0u);
}

TEST_P(BuiltPlugin, CarriesItsPiPL) {
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  HRSRC resource = FindResourceA(plugin.module(), MAKEINTRESOURCEA(16000), "PIPL");
  ASSERT_NE(resource, nullptr);
  const pipl::Bytes expected = pipl::Build(GetParam().platform);
  // The size is checked first so the memcmp below stays within both buffers; the embedded bytes
  // must equal Build's output for that platform.
  ASSERT_EQ(SizeofResource(plugin.module(), resource), expected.size);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(plugin.module(), resource)), expected.data.data(), expected.size), 0);
}

// The label of each row becomes the suffix of the instantiated test names.
INSTANTIATE_TEST_SUITE_P(
    Deliverables, BuiltPlugin,
    ::testing::Values(PluginCase{"Mac", QVX_MAC_PLUGIN_PATH, pipl::Platform::Mac, 3, 0},
                      PluginCase{"Win", QVX_WIN_PLUGIN_PATH, pipl::Platform::Windows, 4, 3}),
    [](const ::testing::TestParamInfo<PluginCase>& row) { return std::string(row.param.label); });

// The log written during setup must name the Resources folder of the bundle the library was loaded
// from.
TEST(MacBundle, ResourcesFolderIsTheBundles) {
  TempFolder root;
  ScopedEnv home("HOME", root.path().c_str());
  LoadedPlugin plugin(QVX_MAC_PLUGIN_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  fake::Host host;
  plugin.effectMain()(PF_Cmd_GLOBAL_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
  // The log file lies under the temporary HOME, so only this run's lines are read.
  const auto lines = ReadLines(root.path() / "Library/Application Support/Halvardine/com.halvardine.quorvex.log");
  // The library sits at <bundle>/Contents/MacOS/<name>, so three parent_path steps reach the
  // bundle folder. canonical resolves links so the text matches the path the plug-in logs.
  const std::string bundle = std::filesystem::canonical(QVX_MAC_PLUGIN_PATH).parent_path().parent_path().parent_path();
  const std::string expected = "KWT :: Resources: " + bundle + "/Contents/Resources/";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.size() > 20 && line.substr(20) == expected; }))
      << expected;
  host.in_data.global_data = host.out_data.global_data;
  plugin.effectMain()(PF_Cmd_GLOBAL_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
}

// A copy of the bundle somewhere else, with a picture of the test's choosing: the plug-in must
// find the copy's resources from its own location.
class BundleCopy {
 public:
  // Copies the whole built bundle into a fresh folder, then removes the copy's about picture. Each
  // test then either writes a picture of its own or leaves it missing.
  BundleCopy() {
    const auto source = std::filesystem::path(QVX_MAC_PLUGIN_PATH).parent_path().parent_path().parent_path();
    std::filesystem::copy(source, bundle(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(picture());
  }
  std::filesystem::path bundle() const { return folder_.path() / "Copied Quorvex.plugin"; }
  std::filesystem::path picture() const { return bundle() / "Contents/Resources/about_image.png"; }
  std::string library() const { return (bundle() / "Contents/MacOS/Quorvex").string(); }

 private:
  TempFolder folder_;
};

// layout starts at -1 and the sizes at 0, and they stay so when setup made no about image.
struct SetUpResult {
  PF_Err err;
  std::string returnMessage;
  std::vector<unsigned char> pixels;
  A_long channels = 0, width = 0, height = 0, layout = -1;
};

// Loads the library, runs GLOBAL_SETUP, copies the about image's pixels and sizes, then runs
// SETDOWN. The copy must come first because setdown releases the image.
SetUpResult RunGlobalSetup(const std::string& library) {
  LoadedPlugin plugin(library.c_str());
  EXPECT_TRUE(plugin.loaded()) << dlerror();
  // A load failure is already recorded by the EXPECT; returning early keeps the code below from
  // calling through a null entry point.
  if (!plugin.loaded()) return {PF_Err_INTERNAL_STRUCT_DAMAGED, "", {}};
  fake::Host host;
  SetUpResult result{plugin.effectMain()(PF_Cmd_GLOBAL_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, nullptr),
                     host.out_data.return_msg, {}};
  // Relies on setup having made global data even when no image was loaded, as the missing-picture
  // test does.
  auto* global = static_cast<GlobalData*>(*host.out_data.global_data);
  if (const DrawbotCachedImage* image = global->aboutImage) {
    const auto* bytes = static_cast<const unsigned char*>(*image->pixels);
    result.pixels.assign(bytes, bytes + host.handleSize(image->pixels));
    result.channels = image->channels;
    result.width = image->width;
    result.height = image->height;
    result.layout = image->pixelLayout;
  }
  host.in_data.global_data = host.out_data.global_data;
  plugin.effectMain()(PF_Cmd_GLOBAL_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
  return result;
}

// A 3 × 2 one-channel picture must come back as three channels with each grey byte repeated: 10
// becomes 10, 10, 10, and so on for all six pixels, with layout 0.
TEST(MacAboutImage, GreyPictureBecomesThreeEqualBytes) {
  TempFolder home;
  ScopedEnv env("HOME", home.path().c_str());
  BundleCopy copy;
  const unsigned char grey[] = {10, 20, 30, 40, 50, 60};
  // The last argument is the row stride: 3 bytes for three one-channel pixels.
  ASSERT_TRUE(stbi_write_png(copy.picture().c_str(), 3, 2, 1, grey, 3));
  const SetUpResult result = RunGlobalSetup(copy.library());
  EXPECT_EQ(result.err, PF_Err_NONE);
  EXPECT_EQ(result.width, 3);
  EXPECT_EQ(result.height, 2);
  EXPECT_EQ(result.channels, 3);
  EXPECT_EQ(result.layout, 0);
  EXPECT_EQ(result.pixels, (std::vector<unsigned char>{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50,
                                                        60, 60, 60}));
}

// Two RGBA pixels become two three-byte pixels; the alpha bytes 4 and 8 are dropped.
TEST(MacAboutImage, RgbaPictureLosesItsAlpha) {
  TempFolder home;
  ScopedEnv env("HOME", home.path().c_str());
  BundleCopy copy;
  const unsigned char rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(stbi_write_png(copy.picture().c_str(), 2, 1, 4, rgba, 8));
  const SetUpResult result = RunGlobalSetup(copy.library());
  EXPECT_EQ(result.pixels, (std::vector<unsigned char>{1, 2, 3, 5, 6, 7}));
}

// With no picture in the copied bundle, setup still succeeds but sets the return message and
// leaves no pixels. The log line must give the canonical path of the picture it looked for.
TEST(MacAboutImage, MissingPictureIsReportedWithItsPath) {
  TempFolder home;
  ScopedEnv env("HOME", home.path().c_str());
  BundleCopy copy;
  const SetUpResult result = RunGlobalSetup(copy.library());
  EXPECT_EQ(result.err, PF_Err_NONE);
  EXPECT_EQ(result.returnMessage, answers::kAboutImageMissingMessage);
  EXPECT_TRUE(result.pixels.empty());
  const auto lines = ReadLines(home.path() / "Library/Application Support/Halvardine/com.halvardine.quorvex.log");
  const std::string expected =
      "KWT :: Cannot load 'about' image at: " + std::filesystem::canonical(copy.bundle()).string() +
      "/Contents/Resources/about_image.png";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.size() > 20 && line.substr(20) == expected; }))
      << expected;
}

}  // namespace
