// Footage the host benchmark makes for itself, as PNG folders read by the render command: the
// built-in clip, a real-looking clip and the worst case for the effect.
#pragma once
#include <memory>
#include <string>

#include "host/pipeline/FrameClip.h"

namespace qvx::host::bench {

enum class Footage {
  BuiltIn,      // the built-in clip of moving shapes
  RealLooking,  // a smooth gradient with textured objects moving over it
  Worst,        // fresh grain in every frame and the brightness changing between frames: nearly
                // every pixel on the effect's flow path
};
const char* FootageName(Footage footage);

std::unique_ptr<FrameClip> MakeFootage(Footage footage, int width, int height, int frameCount);

// The footage as PNG files in `root`/<name>-<width>x<height>-<count>/, written once and reused.
// Returns the folder.
std::string FootageFolder(Footage footage, int width, int height, int frameCount, const std::string& root);

}  // namespace qvx::host::bench
