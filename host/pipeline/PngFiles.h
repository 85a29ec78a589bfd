// PNG files of the host's clips and renders, through libspng, which checks what it reads (chunk
// checksums, palette indices, truncated data, the end chunk) within size limits.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "host/pipeline/RgbaImage.h"

struct spng_ctx;

namespace qvx::host {

struct PngSize {
  int width = 0;
  int height = 0;
};

// The widest and highest picture read: the largest composition After Effects makes.
constexpr int kMaxPngSide = 30000;

// One PNG file, opened and its header read. Only regular files are opened: a FIFO or a device
// could block or never end. Throws FrameError ("cannot read PNG 'PATH': REASON").
class PngReader {
 public:
  explicit PngReader(const std::string& path);

  PngSize Size() const { return size_; }
  // The picture as 8-bit RGBA, rows from the top with no gap, into `rgba` (Size().width ×
  // Size().height × 4 bytes). Throws FrameError.
  void DecodeRgba(uint8_t* rgba);

 private:
  [[noreturn]] void Fail(int error) const;
  void DecodeIndexed(int bitDepth, uint8_t* rgba);

  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context_;
  PngSize size_;
};

RgbaImage ReadPng(const std::string& path);

// Why `path` is not a regular file ("a FIFO, not a regular file", "a broken symbolic link"), or
// nothing when it is one.
std::optional<std::string> WhyNotRegularFile(const std::string& path);

// An 8-bit RGBA picture (rows packed) as a PNG file, written whole or not at all (AtomicFile.h).
// Throws FrameError ("cannot write 'PATH': REASON").
void WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba);
void WritePng(const std::string& path, const RgbaImage& image);

}  // namespace qvx::host
