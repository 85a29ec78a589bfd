// A world over a pixel buffer of its own, with optional row padding and a bottom-up layout
// (negative rowbytes), as hosts hand them over.
#pragma once
#include <cstddef>
#include <vector>

#include "AE_Effect.h"

template <typename Pixel>
class TestWorld {
 public:
  TestWorld(A_long width, A_long height, A_long paddingPixels = 0, bool bottomUp = false)
      : stride_(width + paddingPixels), pixels_(static_cast<std::size_t>(stride_ * height)) {
    world.width = width;
    world.height = height;
    const A_long rowbytes = stride_ * static_cast<A_long>(sizeof(Pixel));
    world.rowbytes = bottomUp ? -rowbytes : rowbytes;
    Pixel* first = bottomUp && height > 0 ? &pixels_[static_cast<std::size_t>(stride_ * (height - 1))] : pixels_.data();
    world.data = reinterpret_cast<PF_Pixel*>(first);
  }

  Pixel& At(A_long x, A_long y) {
    char* row = reinterpret_cast<char*>(world.data) + static_cast<std::ptrdiff_t>(y) * world.rowbytes;
    return reinterpret_cast<Pixel*>(row)[x];
  }
  std::vector<Pixel>& Buffer() { return pixels_; }

  PF_LayerDef world{};

 private:
  A_long stride_;
  std::vector<Pixel> pixels_;
};
