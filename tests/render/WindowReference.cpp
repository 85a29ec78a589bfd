/*
 * Renders a window of frames through the effect's pre-render and GPU smart render on a test
 * device, then builds the same result with a kernel runner pass by pass and compares the two.
 * RenderWindow drives the host: it sets up the device, uploads one synthetic picture per frame,
 * runs EffectMain, reads the output back and frees the pre-render block. It then asks the factory
 * for a runner over the kernel list reached through the GPU data. ReferenceWindow replays the
 * passes from the oldest frame to the current one, and CompareWindow scores the difference per
 * pixel, padding included.
 */
#include "WindowReference.h"

#include <KernelCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "AePrGPU/AePrGPU_Types.h"
#include "RenderHost.h"
#include "core/Quorvex.h"

namespace {

// A soft bright square that moves right by 3 pixels a frame over a gentle gradient: flow to find,
// and no hard edges on which nearest-texel lookups of two dialects would pick far-apart values.
Picture MovingSquare(const WindowFrame& frame, int index) {
  Picture picture(frame.width, frame.height, frame.pitch);
  // Index 0 is the current frame, so the square's left edge sits at 6 for it, at 3 for frame 1 and
  // at 0 for frame 2, with older frames further left; in a 48-wide frame the square spans 16
  // pixels.
  const float left = 6.0f + 3.0f * static_cast<float>(-index), right = left + static_cast<float>(frame.width) / 3.0f;
  const float top = static_cast<float>(frame.height) / 4.0f, bottom = static_cast<float>(frame.height) * 0.75f;
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // The largest of the four edge distances: negative inside the square, zero on its border,
      // positive outside.
      const float outside = std::max({left - fx, fx - right, top - fy, fy - bottom});
      // A 6-pixel ramp across the border: an outside value of -3 or less gives 1, 0 gives 0.5, and
      // 3 or more gives 0.
      const float square = std::clamp(0.5f - outside / 6.0f, 0.0f, 1.0f);
      const float base = 0.2f * fx / static_cast<float>(frame.width);
      float* p = picture.At(x, y);
      // Channels are B, G, R, A; B and R rise with x along the 0.2 gradient and G with y, and the
      // square adds to all three.
      p[0] = base + 0.6f * square;
      p[1] = 0.3f * fy / static_cast<float>(frame.height) + 0.5f * square;
      p[2] = base + 0.1f + 0.7f * square;
      p[3] = 1.0f;
    }
  }
  return picture;
}

const CppKernelEntry& Kernel(const char* name) {
  const CppKernelEntry* entry = FindCppKernel(name);
  // Throws rather than returning null, so a missing kernel fails the test with its name.
  if (!entry) throw std::runtime_error(std::string("no C++ kernel ") + name);
  return *entry;
}

// The window pass by pass, every pass into a fresh buffer: the result the frame loop must give.
Picture ReferenceWindow(KernelRunner& runner, const std::vector<Picture>& frames, const WindowCase& window,
                        KernelData params) {
  const int32_t width = window.outputWidth, height = window.outputHeight;
  // An all-zero picture with no padding serves as the previous result for the oldest pass.
  Picture previous(width, height, width);
  const int last = static_cast<int>(frames.size()) - 1;
  // Goes from the oldest frame (the last index) to the current one (index 0), and each pass feeds
  // the next.
  for (int i = last; i >= 0; --i) {
    const Picture& frame = frames[static_cast<std::size_t>(i)];
    const WindowFrame& layout = window.frames[static_cast<std::size_t>(i)];
    // Percent runs from 0 to 1 across the passes: with three frames, i=2 gives 0, i=1 gives 0.5
    // and i=0 gives 1; a single frame gets 0 instead of a division by zero.
    params.percent = last == 0 ? 0.0f : 1.0f - static_cast<float>(i) / static_cast<float>(last);
    const Picture* current = &frame;
    Picture canvas(width, height, width);
    const bool offset = layout.originX != 0 || layout.originY != 0;
    // A frame is resized onto an output-sized canvas only when it has an origin or is narrower or
    // shorter than the output. A frame at the origin that is as large as the output or larger,
    // such as 48x26 against 48x24, goes to the main kernel as it is, with its own pitch.
    if (offset || frame.width < width || frame.height < height) {
      const ResizeKernelParams resize{frame.pitch,
                                      width,
                                      0,
                                      static_cast<uint32_t>(frame.width),
                                      static_cast<uint32_t>(frame.height),
                                      static_cast<uint32_t>(width),
                                      static_cast<uint32_t>(height),
                                      layout.originX,
                                      layout.originY};
      runner.Resize(frame, canvas, resize);
      current = &canvas;
    }
    // Each pass writes into a fresh buffer, so the main kernel never reads and writes the same
    // picture.
    Picture next(width, height, width);
    const CommonKernelParams common{previous.pitch, current->pitch, next.pitch, 0, static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height)};
    runner.Main(previous, *current, next, params, common);
    previous = std::move(next);
  }
  return previous;
}

WindowResult CompareWindow(const Picture& expected, const Picture& actual, float tolerance) {
  WindowResult result;
  double total = 0;
  for (int32_t y = 0; y < actual.height; ++y) {
    // Walks the full pitch, so the columns past the width are checked as padding, which must stay
    // zero.
    for (int32_t x = 0; x < actual.pitch; ++x) {
      const float* a = actual.At(x, y);
      if (x >= actual.width) {
        result.outputPaddingChanged += (a[0] != 0 || a[1] != 0 || a[2] != 0 || a[3] != 0) ? 1 : 0;
        continue;
      }
      // At uses each picture's own pitch, so expected, whose pitch equals its width, is read at
      // the same x and y.
      const float* e = expected.At(x, y);
      float worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(e[c] - a[c]));
      // Written as a negated <= so that a NaN difference also counts as beyond tolerance.
      if (!(worst <= tolerance)) ++result.beyondTolerance;
      result.maxDifference = std::max(result.maxDifference, worst);
      total += worst;
      ++result.pixels;
    }
  }
  // With no pixels the mean is 0 rather than a division by zero.
  result.meanDifference = result.pixels ? total / static_cast<double>(result.pixels) : 0;
  return result;
}

// Sets up the kernels on the device the way the host does; returns the GPU data handle.
void* SetUpDevice(RenderHost& host, TestDevice& device) {
  PF_GPUDeviceSetupInput input{device.Framework(), 0};
  PF_GPUDeviceSetupOutput output{};
  PF_GPUDeviceSetupExtra extra{&input, &output};
  // EXPECT_EQ records a failure but does not stop; the caller handles a null gpu_data.
  EXPECT_EQ(EffectMain(PF_Cmd_GPU_DEVICE_SETUP, &host.in_data, &host.out_data, nullptr, nullptr, &extra),
            PF_Err_NONE);
  return output.gpu_data;
}

void SetDownDevice(RenderHost& host, TestDevice& device, void* gpuData) {
  PF_GPUDeviceSetdownInput input{gpuData, device.Framework(), 0};
  PF_GPUDeviceSetdownExtra extra{&input};
  EXPECT_EQ(EffectMain(PF_Cmd_GPU_DEVICE_SETDOWN, &host.in_data, &host.out_data, nullptr, nullptr, &extra),
            PF_Err_NONE);
}

}  // namespace

void CppKernelRunner::Resize(const Picture& source, Picture& canvas, const ResizeKernelParams& values) {
  // The kernel takes untyped buffers in the order source, canvas, parameters; const_cast only fits
  // the inputs into that array.
  void* const buffers[] = {const_cast<float*>(source.pixels.data()), canvas.pixels.data(),
                           const_cast<ResizeKernelParams*>(&values)};
  Kernel("ResizeKernel").run(buffers, 0, 0, values.outWidth, values.outHeight);
}

void CppKernelRunner::Main(const Picture& previous, const Picture& current, Picture& destination,
                           const KernelData& params, const CommonKernelParams& values) {
  // Buffer order is previous, current, destination, kernel data, common parameters.
  void* const buffers[] = {const_cast<float*>(previous.pixels.data()), const_cast<float*>(current.pixels.data()),
                           destination.pixels.data(), const_cast<KernelData*>(&params),
                           const_cast<CommonKernelParams*>(&values)};
  Kernel("MainKernel").run(buffers, 0, 0, values.inWidth, values.inHeight);
}

WindowResult RenderWindow(TestDevice& device, const WindowCase& window, const RunnerFactory& makeRunner,
                          float tolerance) {
  RenderHost host;
  // Allocations the effect makes through the host go to the device, so the worlds it creates live
  // in device memory.
  host.memory = {[&device](std::size_t bytes) { return device.Allocate(bytes); },
                 [&device](void* memory) { device.Release(memory); }};
  host.deviceInfo = device.Info();
  void* gpuData = SetUpDevice(host, device);
  // Without GPU data there is nothing to render or compare, so an all-zero result comes back.
  if (!gpuData) return {};

  const auto count = static_cast<A_long>(window.frames.size());
  host.SetSlider(6, static_cast<double>(count));
  std::vector<Picture> frames;
  for (A_long id = 0; id < count; ++id) {
    const WindowFrame& layout = window.frames[static_cast<std::size_t>(id)];
    // Each frame id gets its own result rectangle and a GPU world holding its synthetic picture,
    // and frames keeps the host copies for the reference.
    host.SetWholeFrameResult(id, layout.width, layout.height, layout.originX, layout.originY);
    frames.push_back(MovingSquare(layout, id));
    PF_LayerDef* world = host.NewGpuWorld(layout.width, layout.height, layout.pitch);
    device.Write(host.deviceData[world], frames.back().pixels.data(), frames.back().Bytes());
    host.layerWorlds[id] = world;
  }
  host.outputWorld = host.NewGpuWorld(window.outputWidth, window.outputHeight, window.outputPitch);

  EXPECT_EQ(EffectMain(PF_Cmd_SMART_PRE_RENDER, &host.in_data, &host.out_data, nullptr, nullptr, &host.preExtra),
            PF_Err_NONE);
  auto* block = static_cast<KernelData*>(host.preOutput.pre_render_data);
  // Copied before the render because the block is freed below, while the reference still needs the
  // pre-render values.
  const KernelData params = *block;
  host.renderInput.pre_render_data = block;
  host.renderInput.gpu_data = gpuData;
  host.renderInput.what_gpu = device.Framework();
  EXPECT_EQ(EffectMain(PF_Cmd_SMART_RENDER_GPU, &host.in_data, &host.out_data, nullptr, nullptr, &host.renderExtra),
            PF_Err_NONE)
      << window.name;

  Picture actual(window.outputWidth, window.outputHeight, window.outputPitch);
  // Read waits for every queued render, so the output is complete when copied.
  device.Read(host.deviceData[host.outputWorld], actual.pixels.data(), actual.Bytes());
  host.preOutput.delete_pre_render_data_func(block);
  // Every world the effect created during the render must have been given back.
  EXPECT_EQ(host.LiveCreatedWorlds(), 0);
  // gpuData points at a pointer to the kernel list; the reference runs before set-down, while that
  // list is still reached through gpuData.
  const std::unique_ptr<KernelRunner> runner = makeRunner(**static_cast<KernelList**>(gpuData));
  const Picture expected = ReferenceWindow(*runner, frames, window, params);
  SetDownDevice(host, device, gpuData);
  return CompareWindow(expected, actual, tolerance);
}

// Frame fields are width, height, pitch, originX and originY. An output pitch of 50 against a
// width of 48 leaves two padding columns for CompareWindow to check. In the second case frame 0 is
// larger than the output and used directly, while frame 1 has an origin and frame 2 is shorter, so
// both of those are resized.
const std::vector<WindowCase> kWindowCases = {
    {"frames matching the output", 48, 24, 50, {{48, 24, 52, 0, 0}, {48, 24, 52, 0, 0}, {48, 24, 52, 0, 0}}},
    {"origins and frames of other sizes",
     48,
     24,
     50,
     {{48, 26, 56, 0, 0}, {40, 20, 43, -3, 2}, {40, 22, 41, 0, 0}}},
    {"one frame", 16, 16, 16, {{16, 16, 16, 0, 0}}},
};
