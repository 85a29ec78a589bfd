/*
 * Builds the benchmark's synthetic footage. GeneratedClip holds the size and frame count, and its
 * two subclasses compute every pixel from the frame index alone, so any frame can be made on its
 * own and comes out the same each time. MakeFootage picks a clip by Footage kind, handing BuiltIn
 * to MakeSyntheticClip. FootageFolder writes the frames as PNG files into a folder named after
 * kind and size, and writes a ".complete" marker last so that a later call reuses only a fully
 * written folder.
 */
#include "BenchFootage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qvx::host::bench {

namespace {
namespace fs = std::filesystem;

// Mixes the coordinates and seed through multiply and shift rounds; unsigned arithmetic wraps, so
// equal inputs always give the same value and the grain repeats across runs.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Saturates the sums below, which can leave 0 to 255: 300 gives 255, -5 gives 0.
uint8_t Clamp8(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

class GeneratedClip : public FrameClip {
 public:
  GeneratedClip(int width, int height, int count) : width_(width), height_(height), count_(count) {}
  int FrameCount() const override { return count_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  FrameRate Rate() const override { return {}; }

 protected:
  int width_, height_, count_;
};

// Smooth background, and five objects with textures of their own moving on smooth paths.
class RealLookingClip : public GeneratedClip {
 public:
  using GeneratedClip::GeneratedClip;
  std::string Describe() const override { return "real-looking footage"; }

  RgbaImage Frame(int index) const override {
    RgbaImage image(width_, height_);
    // Time in seconds at 24 per second: frame 48 gives t = 2.
    const double t = index / 24.0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const double u = static_cast<double>(x) / width_;
        const double v = static_cast<double>(y) / height_;
        uint8_t* p = image.At(x, y);
        // At u = 0.5, v = 0.5 red is 60 + 45 + 10 = 115; only green changes with time.
        p[0] = Clamp8(static_cast<int>(60 + 90 * u + 20 * v));
        p[1] = Clamp8(static_cast<int>(80 + 60 * v + 10 * std::sin(3 * u + t)));
        p[2] = Clamp8(static_cast<int>(140 - 70 * u + 30 * v));
        p[3] = 255;
      }
    }
    // Objects are drawn in index order after the background, so a later object covers an earlier
    // one where they overlap.
    for (int object = 0; object < 5; ++object) DrawObject(image, object, t);
    return image;
  }

 private:
  void DrawObject(RgbaImage& image, int object, double t) const {
    const double h = height_;
    const double cx = width_ * (0.5 + 0.38 * std::sin(0.7 * t * (1 + 0.3 * object) + object * 1.3));
    const double cy = h * (0.5 + 0.35 * std::cos(0.5 * t * (1 + 0.2 * object) + object * 2.1));
    // Radius grows with the index: 0.08 × height for object 0 up to 0.20 × height for object 4,
    // that is 86.4 to 216 pixels at 1080.
    const double radius = h * (0.08 + 0.03 * object);
    // The box is clipped to the image because cy can come within 0.15 × height of an edge while
    // the radius reaches 0.20 × height.
    const int left = std::max(0, static_cast<int>(cx - radius));
    const int right = std::min(width_, static_cast<int>(cx + radius) + 1);
    const int top = std::max(0, static_cast<int>(cy - radius));
    const int bottom = std::min(height_, static_cast<int>(cy + radius) + 1);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const double dx = x - cx;
        const double dy = y - cy;
        // Even objects are discs, odd ones diamonds (sum of the absolute offsets).
        if (object % 2 == 0 ? dx * dx + dy * dy > radius * radius : std::abs(dx) + std::abs(dy) > radius) continue;
        // The texture moves with the object: stripes, checks and a fine grain of its own.
        const auto ox = static_cast<uint32_t>(dx + 4096);
        const auto oy = static_cast<uint32_t>(dy + 4096);
        const int stripes = static_cast<int>(40 * std::sin((dx * (1 + object) + dy * 2) * 0.08));
        // Squares of 12 pixels alternate between +30 and -30.
        const int checks = ((ox / 12 + oy / 12) % 2) ? 30 : -30;
        // Hash % 25 is 0 to 24, so the grain runs from -12 to 12.
        const int grain = static_cast<int>(Hash(ox, oy, static_cast<uint32_t>(object)) % 25) - 12;
        uint8_t* p = image.At(x, y);
        p[0] = Clamp8(120 + 25 * object + stripes + grain);
        p[1] = Clamp8(150 - 20 * object + checks + grain);
        p[2] = Clamp8(90 + 30 * (object % 3) - stripes + grain);
      }
    }
  }
};

// A grey ramp under new grain in every frame, its brightness going up and down from frame to frame.
class WorstCaseClip : public GeneratedClip {
 public:
  using GeneratedClip::GeneratedClip;
  std::string Describe() const override { return "worst-case footage"; }

  RgbaImage Frame(int index) const override {
    RgbaImage image(width_, height_);
    // Frame 1 gives 18 + int(10 × sin 0.9) = 25, frame 2 gives -18 + 9 = -9, so neighbouring
    // frames differ in brightness.
    const int brightness = (index % 2 ? 18 : -18) + static_cast<int>(10 * std::sin(index * 0.9));
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const uint32_t noise = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(index) + 1);
        // Integer ramp across the width: x = 960 of 1920 adds 55 to 70.
        const int base = 70 + 110 * x / width_ + brightness;
        uint8_t* p = image.At(x, y);
        // Each channel uses different bits of the hash, giving independent noise of -40 to 40.
        p[0] = Clamp8(base + static_cast<int>(noise % 81) - 40);
        p[1] = Clamp8(base + static_cast<int>((noise >> 8) % 81) - 40);
        p[2] = Clamp8(base + static_cast<int>((noise >> 16) % 81) - 40);
        p[3] = 255;
      }
    }
    return image;
  }
};
}  // namespace

const char* FootageName(Footage footage) {
  switch (footage) {
    case Footage::BuiltIn: return "built-in clip";
    case Footage::RealLooking: return "real-looking";
    case Footage::Worst: return "worst case";
  }
  // Reached only for a value outside the enum.
  return "";
}

std::unique_ptr<FrameClip> MakeFootage(Footage footage, int width, int height, int frameCount) {
  switch (footage) {
    case Footage::BuiltIn: return MakeSyntheticClip(width, height, frameCount);
    case Footage::RealLooking: return std::make_unique<RealLookingClip>(width, height, frameCount);
    case Footage::Worst: return std::make_unique<WorstCaseClip>(width, height, frameCount);
  }
  return nullptr;
}

std::string FootageFolder(Footage footage, int width, int height, int frameCount, const std::string& root) {
  // Indexed by the enum's value, so this order must follow BuiltIn, RealLooking, Worst.
  static const char* const kFolderNames[] = {"builtin", "real", "worst"};
  char name[96];
  // Real-looking 1920 × 1080 with 30 frames gives "real-1920x1080-30".
  std::snprintf(name, sizeof name, "%s-%dx%d-%d", kFolderNames[static_cast<int>(footage)], width, height, frameCount);
  const fs::path folder = fs::path(root) / name;
  const fs::path complete = folder / ".complete";
  // The marker exists only after a previous call wrote every frame, so the folder is reused
  // without generating anything.
  if (fs::exists(complete)) return folder.string();
  fs::create_directories(folder);
  const auto clip = MakeFootage(footage, width, height, frameCount);
  for (int frame = 0; frame < frameCount; ++frame) {
    char file[32];
    // Four-digit zero padding keeps the file names in frame order: f0000.png, f0001.png.
    std::snprintf(file, sizeof file, "f%04d.png", frame);
    WritePng((folder / file).string(), clip->Frame(frame));
  }
  // Written after the last frame; if it cannot be created, the next call writes the frames again.
  std::FILE* marker = std::fopen(complete.c_str(), "w");
  if (marker) std::fclose(marker);
  return folder.string();
}

}  // namespace qvx::host::bench
