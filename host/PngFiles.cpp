// PNG reading and writing through stb (Debian's libstb-dev headers), kept private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>
#include <memory>

#include "host/RgbaImage.h"

namespace qvx::host {

RgbaImage ReadPng(const std::string& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load(path.c_str(), &width, &height, &channels, 4),
                                                    stbi_image_free);
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    throw FrameError("cannot read PNG '" + path + "': " + (reason ? reason : "unknown reason"));
  }
  RgbaImage image(width, height);
  std::memcpy(image.pixels.data(), decoded.get(), image.pixels.size());
  return image;
}

void WritePng(const std::string& path, const RgbaImage& image) {
  // Speed over size: frames are written once per render and read by people and tests.
  stbi_write_png_compression_level = 1;
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    throw FrameError("cannot write PNG '" + path + "'");
  }
}

}  // namespace qvx::host
