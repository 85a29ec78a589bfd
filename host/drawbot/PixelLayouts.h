// Conversion of the plug-in's image buffers (any Drawbot pixel layout) into straight RGBA.
#pragma once
#include <optional>
#include <vector>

#include "Canvas.h"
#include "DrawbotSuite.h"

namespace drawbot {

// Bytes per pixel of a layout; 0 for a layout code the host does not know.
int bytesPerPixel(DRAWBOT_PixelLayout layout);

// Reads `height` rows of `width` pixels, `rowBytes` apart; nothing when the layout is unknown
// or the sizes do not describe a buffer (row shorter than its pixels, negative sizes).
std::optional<std::vector<Rgba8>> convertToRgba(const void* data, int width, int height, int rowBytes,
                                                DRAWBOT_PixelLayout layout);

}  // namespace drawbot
