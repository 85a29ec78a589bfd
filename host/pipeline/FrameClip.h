// A clip: frames of one size at one frame rate, loaded on demand.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/pipeline/PngFiles.h"
#include "host/pipeline/RgbaImage.h"

namespace qvx::host {

struct FrameRate {
  int timeScale = 24;  // time units per second
  int timeStep = 1;    // time units per frame
  double PerSecond() const { return static_cast<double>(timeScale) / timeStep; }
};

class FrameClip {
 public:
  virtual ~FrameClip() = default;
  virtual int FrameCount() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual FrameRate Rate() const = 0;
  // Throws FrameError for a frame that cannot be read or has another size than the clip.
  virtual RgbaImage Frame(int index) const = 0;
  virtual std::string Describe() const = 0;
  // The files the frames are read from; none for a clip made in memory.
  virtual std::vector<std::string> Files() const { return {}; }
};

// A run of a clip's frames, first to last.
struct FrameRange {
  int first = 0;
  int last = 0;  // inclusive
};

// Moving shapes over a gradient, drawn on demand: 3 seconds at 24 fps unless told otherwise.
std::unique_ptr<FrameClip> MakeSyntheticClip(int width = 1280, int height = 720, int frameCount = 72,
                                             FrameRate rate = {});
// PNG frames from a folder (every ".png" in it, in natural order) or a printf pattern such as
// "shot/f%04d.png" (every number from the lowest to the highest found). Throws FrameError when
// none is found, a number is missing, or a frame is not a regular file. Only the first frame's
// header is read here.
std::unique_ptr<FrameClip> OpenPngClip(const std::string& input, FrameRate rate = {});

// Names in the order a person expects: runs of digits compare by value ("f2" before "f10").
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace qvx::host
