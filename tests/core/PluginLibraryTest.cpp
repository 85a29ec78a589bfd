// Loads the built deliverables as a host would and checks what only the real libraries show:
// their exports, the about image each finds from its own location, and their embedded PiPL.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <windows.h>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "resources/Quorvex_PiPL.h"

using namespace testing_support;

namespace {

class LoadedPlugin {
 public:
  explicit LoadedPlugin(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedPlugin() {
    if (handle_) dlclose(handle_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const { return dlsym(handle_, name); }
  PF_EffectMainFunc effectMain() const { return reinterpret_cast<PF_EffectMainFunc>(symbol("EffectMain")); }
  HMODULE module() const {
    Dl_info info{};
    dladdr(symbol("EffectMain"), &info);
    return static_cast<HMODULE>(info.dli_fbase);
  }

 private:
  void* handle_;
};

struct PluginCase {
  const char* label;
  const char* path;
  pipl::Platform platform;
  A_long channels;
  A_long pixelLayout;
};

class BuiltPlugin : public ::testing::TestWithParam<PluginCase> {};

TEST_P(BuiltPlugin, ExportsOnlyTheEntryPoints) {
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  EXPECT_NE(plugin.symbol("EffectMain"), nullptr);
  EXPECT_NE(plugin.symbol("PluginDataEntryFunction"), nullptr);
  EXPECT_EQ(plugin.symbol("_Z11GlobalSetupP9PF_InDataP10PF_OutDataPP11PF_ParamDefP11PF_LayerDef"), nullptr);
  EXPECT_EQ(plugin.symbol("stbi_load"), nullptr);
}

TEST_P(BuiltPlugin, GlobalSetupLoadsItsOwnAboutImage) {
  TempFolder root;
  ScopedEnv home("HOME", root.path().c_str());
  ScopedEnv tmp("TMPDIR", root.path().c_str());
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  fake::Host host;
  ASSERT_EQ(plugin.effectMain()(PF_Cmd_GLOBAL_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  EXPECT_FALSE(host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << host.out_data.return_msg;
  auto* global = static_cast<GlobalData*>(*host.out_data.global_data);
  ASSERT_NE(global->aboutImage, nullptr);
  EXPECT_EQ(global->aboutImage->width, 250);
  EXPECT_EQ(global->aboutImage->height, 70);
  EXPECT_EQ(global->aboutImage->channels, GetParam().channels);
  EXPECT_EQ(global->aboutImage->pixelLayout, GetParam().pixelLayout);
  EXPECT_EQ(host.handleSize(global->aboutImage->pixels), 250u * 70u * GetParam().channels);
  EXPECT_EQ(global->pluginID, 77);
  host.in_data.global_data = host.out_data.global_data;
  ASSERT_EQ(plugin.effectMain()(PF_Cmd_GLOBAL_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  EXPECT_EQ(host.liveHandles(), 0u);
}

TEST_P(BuiltPlugin, CarriesItsPiPL) {
  LoadedPlugin plugin(GetParam().path);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  HRSRC resource = FindResourceA(plugin.module(), MAKEINTRESOURCEA(16000), "PIPL");
  ASSERT_NE(resource, nullptr);
  const pipl::Bytes expected = pipl::Build(GetParam().platform);
  ASSERT_EQ(SizeofResource(plugin.module(), resource), expected.size);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(plugin.module(), resource)), expected.data.data(), expected.size), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Deliverables, BuiltPlugin,
    ::testing::Values(PluginCase{"Mac", QVX_MAC_PLUGIN_PATH, pipl::Platform::Mac, 3, 0},
                      PluginCase{"Win", QVX_WIN_PLUGIN_PATH, pipl::Platform::Windows, 4, 3}),
    [](const ::testing::TestParamInfo<PluginCase>& row) { return std::string(row.param.label); });

TEST(MacBundle, ResourcesFolderIsTheBundles) {
  TempFolder root;
  ScopedEnv home("HOME", root.path().c_str());
  LoadedPlugin plugin(QVX_MAC_PLUGIN_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  fake::Host host;
  plugin.effectMain()(PF_Cmd_GLOBAL_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
  const auto lines = ReadLines(root.path() / "Library/Application Support/Halvardine/com.halvardine.quorvex.log");
  const std::string bundle = std::filesystem::canonical(QVX_MAC_PLUGIN_PATH).parent_path().parent_path().parent_path();
  const std::string expected = "KWT :: Resources: " + bundle + "/Contents/Resources/";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.size() > 20 && line.substr(20) == expected; }))
      << expected;
  host.in_data.global_data = host.out_data.global_data;
  plugin.effectMain()(PF_Cmd_GLOBAL_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, nullptr);
}

}  // namespace
