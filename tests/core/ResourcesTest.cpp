// The win build's Win32 stand-in: temporary folder, module and the resources embedded in it.
#include <gtest/gtest.h>

#include <windows.h>

#include "ResourcesStandIn.h"

#include <cstring>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex_UI_Handler.h"
#include "resources/Quorvex_PiPL.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

using namespace testing_support;

namespace {

TEST(GetTempPathA, FollowsTmpdirWithTrailingSlash) {
  char buffer[MAX_PATH];
  {
    ScopedEnv env("TMPDIR", "/some/where");
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 12u);
    EXPECT_STREQ(buffer, "/some/where/");
    // A 5-byte buffer is too small, so the call returns the size needed including the terminator,
    // 13.
    EXPECT_EQ(GetTempPathA(5, buffer), 13u);  // too small: the size needed
  }
  ScopedEnv env("TMPDIR", nullptr);
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 5u);
  EXPECT_STREQ(buffer, "/tmp/");
}

TEST(DeleteFileA, RemovesFilesOnly) {
  TempFolder folder;
  const std::string file = (folder.path() / "a.log").string();
  std::ofstream(file) << "x";
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  // Deleting the already removed file fails.
  EXPECT_FALSE(DeleteFileA(file.c_str()));
}

TEST(PluginModule, IsTheModuleHoldingTheCode) {
  HMODULE module = ui::getPluginModule();
  ASSERT_NE(module, nullptr);
  HMODULE again = nullptr;
  // UNCHANGED_REFCOUNT means no reference is taken, so nothing has to be released.
  EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&GetTempPathA), &again));
  EXPECT_EQ(module, again);
  EXPECT_FALSE(GetModuleHandleExA(0, "Quorvex", &again));
  EXPECT_EQ(again, nullptr);
}

TEST(Resources, PiPLFoundByNumberOrTextMatchesTheConstants) {
  HMODULE module = ui::getPluginModule();
  HRSRC byNumber = FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPL");
  // The id may be given as a number or in its "#" text form, and the type name is matched without
  // regard to letter case.
  HRSRC byText = FindResourceA(module, "#16000", "pipl");
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(byNumber, byText);
  const pipl::Bytes expected = pipl::Build(pipl::Platform::Windows);
  ASSERT_EQ(SizeofResource(module, byNumber), expected.size);
  const void* bytes = LockResource(LoadResource(module, byNumber));
  EXPECT_EQ(std::memcmp(bytes, expected.data.data(), expected.size), 0);
}

// Resource 254 of type 255 must hold the shipped PNG file's bytes unchanged.
TEST(Resources, AboutImageIsTheShippedPng) {
  HMODULE module = ui::getPluginModule();
  HRSRC about = FindResourceA(module, MAKEINTRESOURCEA(254), MAKEINTRESOURCEA(255));
  ASSERT_NE(about, nullptr);
  const std::string png = ReadAll(QVX_ABOUT_IMAGE_PATH);
  ASSERT_EQ(SizeofResource(module, about), png.size());
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, about)), png.data(), png.size()), 0);
}

TEST(Resources, MissingOnesAreNotFound) {
  HMODULE module = ui::getPluginModule();
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(253), MAKEINTRESOURCEA(255)), nullptr);
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPX"), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(16000), "PIPL"), nullptr);
  int local = 0;  // an address inside no module's first segment
  EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(&local), MAKEINTRESOURCEA(16000), "PIPL"), nullptr);
  // A null resource handle gives null data and a size of 0 rather than failing.
  EXPECT_EQ(LoadResource(module, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(module, nullptr), 0u);
}

// The Windows form gives 250 × 70 pixels of four channels, 70000 bytes, with pixel layout 3.
TEST(LoadAboutImage, WindowsFormGivesBgraPixels) {
  fake::Host host;
  DrawbotCachedImage image{};
  ASSERT_EQ(LoadAboutImage(&host.in_data, &image), PF_Err_NONE);
  EXPECT_EQ(image.width, 250);
  EXPECT_EQ(image.height, 70);
  EXPECT_EQ(image.channels, 4);
  EXPECT_EQ(image.pixelLayout, 3);
  ASSERT_NE(image.pixels, nullptr);
  ASSERT_EQ(host.handleSize(image.pixels), 70000u);

  int width = 0, height = 0, channels = 0;
  // The shipped PNG is decoded to RGBA for comparison: each loaded pixel must have red and blue
  // swapped, with green and alpha kept.
  stbi_uc* rgba = stbi_load(QVX_ABOUT_IMAGE_PATH, &width, &height, &channels, 4);
  ASSERT_NE(rgba, nullptr);
  const auto* bgra = static_cast<const unsigned char*>(*image.pixels);
  bool allSwapped = true;
  for (int i = 0; i < width * height * 4; i += 4) {
    allSwapped = allSwapped && bgra[i] == rgba[i + 2] && bgra[i + 1] == rgba[i + 1] && bgra[i + 2] == rgba[i] &&
                 bgra[i + 3] == rgba[i + 3];
  }
  stbi_image_free(rgba);
  EXPECT_TRUE(allSwapped);
}

// Each way the picture can be missing is one ERROR line of LoadAboutImage and 516, with no handle made.
TEST(LoadAboutImage, EachFailureIsOneErrorLineAnd516) {
  struct Case {
    const char* label;
    void (*fault)();
    const char* text;
  };
  const Case cases[] = {
      {"no resource", [] { StandIn::Win32::HideResources(true); }, "Cannot find 'about' resource."},
      {"no bytes", [] { StandIn::Win32::FailResourceLoads(true); }, "Cannot lock 'about' resource."},
      {"not a picture",
       [] { StandIn::Win32::SupplyResourceBytes(std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'}); },
       "Cannot load 'about' image."},
  };
  for (const Case& c : cases) {
    TempLog log;
    fake::Host host;
    DrawbotCachedImage image{};
    c.fault();
    EXPECT_EQ(LoadAboutImage(&host.in_data, &image), 516) << c.label;
    // The module's resources are restored before the ASSERTs below, so a failing case, which
    // leaves the test early, does not leave its fault in place for later tests.
    StandIn::Win32::UseModuleResources();
    const auto errors = log.errorTexts();
    ASSERT_EQ(errors.size(), 1u) << c.label;
    EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [Quorvex_UI_Handler.cpp:")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(std::string(":LoadAboutImage] :: ") + c.text)) << errors[0];
    EXPECT_EQ(image.pixels, nullptr) << c.label;
    EXPECT_EQ(host.liveHandles(), 0u) << c.label;
  }
  // Once the faults are undone, a normal load succeeds again.
  DrawbotCachedImage image{};
  fake::Host host;
  EXPECT_EQ(LoadAboutImage(&host.in_data, &image), PF_Err_NONE);  // the module's own picture again
  EXPECT_EQ(image.width, 250);
}

// When the host refuses a new handle, the load answers out-of-memory and no pixel handle is left
// behind.
TEST(LoadAboutImage, NoHostMemoryCreatesNoHandle) {
  fake::Host host;
  host.failNewHandle = true;
  DrawbotCachedImage image{};
  EXPECT_EQ(LoadAboutImage(&host.in_data, &image), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(host.liveHandles(), 0u);
}

}  // namespace
