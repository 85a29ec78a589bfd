// The mac build's bundle stand-in and resources folder.
#include <gtest/gtest.h>

#include <Foundation/NSBundle.hpp>

#include "core/Quorvex_UI_Handler.h"

namespace {

TEST(Bundle, FolderFromTheLibraryPath) {
  EXPECT_EQ(NS::Bundle::bundlePathForExecutable("/opt/x/Quorvex.plugin/Contents/MacOS/Quorvex"),
            "/opt/x/Quorvex.plugin");
  EXPECT_EQ(NS::Bundle::bundlePathForExecutable("/opt/x/build/tests/qvx_core_mac_tests"), "");
  EXPECT_EQ(NS::Bundle::bundlePathForExecutable("/opt/Contents/Quorvex"), "");
}

TEST(Bundle, OutsideABundleThereIsNone) {
  NS::String* identifier = NS::String::string("com.halvardine.quorvex", NS::UTF8StringEncoding);
  EXPECT_EQ(NS::Bundle::bundleWithIdentifier(identifier), nullptr);
  EXPECT_EQ(NS::Bundle::bundleWithIdentifier(nullptr), nullptr);
  // The resources path then leads nowhere rather than into the working folder.
  EXPECT_EQ(ui::getResourcesPath(nullptr), "/Contents/Resources/");
}

}  // namespace
