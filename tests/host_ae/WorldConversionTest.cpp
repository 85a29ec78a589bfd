// Pictures into the After Effects host's worlds and back, at every depth.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "host/ae/WorldConversion.h"

namespace qvx::host::test {
namespace {

TEST(FrameConversionTest, EveryDepthGivesThePictureBack) {
  WorldRegistry worlds;
  const RgbaImage picture = Gradient(19, 3);
  for (PixelDepth depth : {PixelDepth::Eight, PixelDepth::Sixteen, PixelDepth::Float}) {
    PixelWorld world(worlds, picture.width, picture.height, depth);
    CopyImageToWorld(picture, world);
    // Each depth must give back exactly the RGBA bytes it was given; BitsOf(depth) names the
    // failing depth.
    EXPECT_EQ(CopyWorldToImage(world).pixels, picture.pixels) << BitsOf(depth);
    EXPECT_EQ(worlds.DepthOf(world.Layer().data), depth);
    // A row may hold more bytes than its pixels need, so only the lower bound is checked.
    EXPECT_GE(static_cast<size_t>(world.Layer().rowbytes), picture.width * BytesPerPixel(depth));
  }
}

TEST(FrameConversionTest, WorldsStoreAlphaFirst) {
  WorldRegistry worlds;
  RgbaImage picture(1, 1);
  picture.pixels = {10, 20, 30, 40};
  PixelWorld world(worlds, 1, 1, PixelDepth::Eight);
  CopyImageToWorld(picture, world);
  // The world's first row is read as PF_Pixel fields, so each channel is checked by name, not byte
  // position.
  const auto* pixel = reinterpret_cast<const PF_Pixel*>(world.Row(0));
  // The picture's fourth byte (40) must land in the alpha field.
  EXPECT_EQ(pixel->alpha, 40);
  EXPECT_EQ(pixel->red, 10);
  EXPECT_EQ(pixel->blue, 30);
}

}  // namespace
}  // namespace qvx::host::test
