// A whole window rendered by the effect on a real device (pre-render, GPU device set-up and GPU
// smart render through EffectMain) against the C++ dialect run pass by pass with separate buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AE_EffectSuites.h"

// The host's GPU device as a test drives it.
class TestDevice {
 public:
  virtual ~TestDevice() = default;
  virtual PF_GPU_Framework Framework() const = 0;
  virtual PF_GPUDeviceInfo Info() const = 0;
  virtual void* Allocate(std::size_t bytes) = 0;  // cleared
  virtual void Release(void* memory) = 0;
  virtual void Write(void* memory, const void* bytes, std::size_t size) = 0;
  // Waits for every render queued so far, then copies.
  virtual void Read(void* memory, void* bytes, std::size_t size) = 0;
};

// Four floats per pixel (B, G, R, A), rows of `pitch` pixels.
struct Picture {
  Picture(int32_t w, int32_t h, int32_t rowPitch)
      : width(w), height(h), pitch(rowPitch), pixels(static_cast<std::size_t>(rowPitch * h * 4), 0.0f) {}
  float* At(int32_t x, int32_t y) { return &pixels[static_cast<std::size_t>((y * pitch + x) * 4)]; }
  const float* At(int32_t x, int32_t y) const { return &pixels[static_cast<std::size_t>((y * pitch + x) * 4)]; }
  std::size_t Bytes() const { return pixels.size() * sizeof(float); }

  int32_t width, height, pitch;
  std::vector<float> pixels;
};

struct WindowFrame {
  int32_t width, height, pitch;
  int32_t originX, originY;  // what the host reports as the frame's result rectangle's corner
};

struct WindowCase {
  const char* name;
  int32_t outputWidth, outputHeight, outputPitch;
  std::vector<WindowFrame> frames;  // index 0 the current frame
};

// The windows every device renders: frames matching the output, frames of other sizes and origins,
// and a single frame.
extern const std::vector<WindowCase> kWindowCases;

struct KernelList;
struct KernelData;
struct CommonKernelParams;
struct ResizeKernelParams;

// Runs the two kernels once on separate buffers; the reference is built from these steps.
class KernelRunner {
 public:
  virtual ~KernelRunner() = default;
  virtual void Resize(const Picture& source, Picture& canvas, const ResizeKernelParams& values) = 0;
  virtual void Main(const Picture& previous, const Picture& current, Picture& destination, const KernelData& params,
                    const CommonKernelParams& values) = 0;
};

// The C++ dialect.
class CppKernelRunner final : public KernelRunner {
 public:
  void Resize(const Picture& source, Picture& canvas, const ResizeKernelParams& values) override;
  void Main(const Picture& previous, const Picture& current, Picture& destination, const KernelData& params,
            const CommonKernelParams& values) override;
};

struct WindowResult {
  float maxDifference = 0;
  double meanDifference = 0;
  std::size_t beyondTolerance = 0;  // pixels whose largest channel difference exceeds the tolerance
  std::size_t outputPaddingChanged = 0;
  std::size_t pixels = 0;
};

// Renders the window through the effect on `device` and compares it with the reference that `runner`
// computes pass by pass. makeRunner is given the kernels the effect built for the device.
using RunnerFactory = std::function<std::unique_ptr<KernelRunner>(const KernelList& kernels)>;
WindowResult RenderWindow(TestDevice& device, const WindowCase& window, const RunnerFactory& makeRunner,
                          float tolerance);
