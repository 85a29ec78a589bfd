// Premiere Pro GPU filter: one GPUQuorvex per effect instance. It builds the kernels for the host's
// device, asks the host for the other frames of the window and renders them with the same steps as
// the After Effects frame loop. The shared GPU functions answer with the filter interface's failure.
#define QVX_GPU_FAIL_CODE 0x80000000
#include "gpu/Quorvex_PrGPU.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "PrGPUFilterModule.h"
#include "PrSDKPixelFormat.h"
#include "PrSDKTimeSuite.h"
#include "core/Quorvex_Parameters.h"
#include "gpu/Quorvex_AePrGPU_Functions.h"
#include "gpu/Quorvex_AePrGPU_Placement.h"

namespace {

constexpr int kBlockSize = 16;
constexpr csSDK_int32 kMaxRenderSide = 32767;  // render sizes reach the kernels as 16-bit values
constexpr double kPi = 3.141592653589793;
// The render's name in error lines written by the steps it calls (class-qualified on Windows).
#if defined(AE_OS_WIN)
constexpr const char* kRenderName = "GPUQuorvex::Render";
#else
constexpr const char* kRenderName = "Render";
#endif

// Truncation toward zero that saturates where a plain cast would be undefined (NaN, huge values).
int64_t TruncateToInt64(double value) {
  if (!(value == value)) return 0;
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// A numeric parameter value, read as its type tag says.
double NumberOf(const PrParam& value) {
  switch (value.mType) {
    case kPrParamType_Int8: return value.mInt8;
    case kPrParamType_Int16: return value.mInt16;
    case kPrParamType_Int32: return value.mInt32;
    case kPrParamType_Int64: return static_cast<double>(value.mInt64);
    case kPrParamType_Float32: return value.mFloat32;
    case kPrParamType_Bool: return value.mBool != 0 ? 1.0 : 0.0;
    default: return value.mFloat64;
  }
}

// Popups and the checkbox: the first byte of the value, whatever its tag.
unsigned char FirstByteOf(const PrParam& value) {
  unsigned char first = 0;
  std::memcpy(&first, &value.mInt64, 1);
  return first;
}

// Controls that become a block field as value / divisor, in the order they are read.
struct ScaledRead {
  int32_t diskId;
  float KernelData::*field;
  double divisor;
};
constexpr ScaledRead kLeadingReads[] = {
    {19, &KernelData::trailIntensity, 2.0}, {20, &KernelData::displaceIntensity, 2.0},
    {10, &KernelData::threshold, 50.0},     {11, &KernelData::lambda, 100.0},
    {8, &KernelData::minVel, 100.0},        {9, &KernelData::maxVel, 100.0},
};

struct PixelLayout {
  int32_t bytesPerPixel;
  int32_t in16f;
};

// 32-bit float BGRA, or else half float.
PixelLayout LayoutOf(PrPixelFormat format) {
  return format == PrPixelFormat_GPU_BGRA_4444_32f ? PixelLayout{16, 0} : PixelLayout{8, 1};
}

bool IsRenderSide(csSDK_int32 side) { return side >= 1 && side <= kMaxRenderSide; }

struct PitchedBuffer {
  void* data = nullptr;
  int32_t pitch = 0;
};

// A frame the render creates for itself (intermediate, canvas); disposed on every way out.
class OwnedFrame {
 public:
  explicit OwnedFrame(PrSDKPPixSuite* ppix) : ppix_(ppix) {}
  ~OwnedFrame() { Dispose(); }
  OwnedFrame(const OwnedFrame&) = delete;
  OwnedFrame& operator=(const OwnedFrame&) = delete;

  PPixHand* Place() { return &hand_; }
  PPixHand Hand() const { return hand_; }
  prSuiteError Dispose() { return hand_ ? ppix_->Dispose(std::exchange(hand_, nullptr)) : suiteError_NoError; }

 private:
  PrSDKPPixSuite* ppix_;
  PPixHand hand_ = nullptr;
};

// Where a frame lands in the output: centred, so a smaller frame gets a border.
struct FramePlacement {
  uint32_t width;
  uint32_t height;
  int32_t offsetX;
  int32_t offsetY;

  bool HasOffset() const { return offsetX != 0 || offsetY != 0; }
  // A frame at the origin that does not cover the output would be read past its edge.
  bool NeedsCanvas(int32_t outWidth, int32_t outHeight) const {
    return HasOffset() || width < static_cast<uint32_t>(outWidth) || height < static_cast<uint32_t>(outHeight);
  }
};

FramePlacement PlacementOf(const prRect& bounds, int32_t outWidth, int32_t outHeight) {
  const int32_t width = std::max(0, bounds.right - bounds.left);
  const int32_t height = std::max(0, bounds.bottom - bounds.top);
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(height), (outWidth - width) / 2,
          (outHeight - height) / 2};
}

// What every frame the render creates (output, intermediate, canvas) is made with.
struct NewFrameShape {
  csSDK_uint32 deviceIndex = 0;
  PrPixelFormat format = PrPixelFormat_Invalid;
  csSDK_int32 width = 0;
  csSDK_int32 height = 0;
  csSDK_uint32 aspectNumerator = 0;
  csSDK_uint32 aspectDenominator = 0;
  prFieldType fieldOrder = prFieldsNone;
};

prSuiteError CreateFrame(PrSDKGPUDeviceSuite* gpu, const NewFrameShape& f, PPixHand* frame) {
  return gpu->CreateGPUPPix(f.deviceIndex, f.format, f.width, f.height, f.aspectNumerator, f.aspectDenominator,
                            f.fieldOrder, frame);
}

// A frame's device memory and its row pitch in pixels.
prSuiteError PitchOf(PrSDKGPUDeviceSuite* gpu, PrSDKPPixSuite* ppix, PPixHand frame, PixelLayout layout,
                     PitchedBuffer& buffer) {
  csSDK_int32 rowBytes = 0;
  prSuiteError err = gpu->GetGPUPPixData(frame, &buffer.data);
  if (!err) err = ppix->GetRowBytes(frame, &rowBytes);
  buffer.pitch = rowBytes / layout.bytesPerPixel;
  return err;
}

// The passes of one render, from the oldest frame to the current one. Each pass fetches its frame's
// memory, bounds and pitch itself; the canvas is made by the first pass that needs one.
class RenderPasses {
 public:
  struct Setting {
    PrSDKGPUDeviceSuite* gpu;
    PrSDKPPixSuite* ppix;
    GPUType type;
    KernelList* kernels;
    const PrGPUDeviceInfo& device;
    const PPixHand* frames;
    KernelData* block;
    PixelLayout layout;
    NewFrameShape shape;
    PitchedBuffer result;   // the output frame
    PitchedBuffer partner;  // the intermediate: the output's alternate
  };

  explicit RenderPasses(const Setting& setting) : s_(setting), canvasFrame_(setting.ppix) {}

  prSuiteError Run(int64_t index, int64_t last);
  prSuiteError DisposeCanvas() { return canvasFrame_.Dispose(); }

 private:
  prSuiteError EnsureCanvas();

  Setting s_;
  OwnedFrame canvasFrame_;
  PitchedBuffer canvas_;  // resize target; null until a pass needs one
};

prSuiteError RenderPasses::EnsureCanvas() {
  if (canvasFrame_.Hand()) return suiteError_NoError;
  const prSuiteError err = CreateFrame(s_.gpu, s_.shape, canvasFrame_.Place());
  if (err) return err;
  if (!canvasFrame_.Hand()) {
    LOG_ERROR_AS(kRenderName, "Cannot allocate Intermediate buffer");
    return kGPUFailCode;
  }
  return PitchOf(s_.gpu, s_.ppix, canvasFrame_.Hand(), s_.layout, canvas_);
}

prSuiteError RenderPasses::Run(int64_t index, int64_t last) {
  s_.block->percent = FrameWeight(index, last);
  const PPixHand frame = s_.frames[index];
  PitchedBuffer source;
  prRect bounds{};
  csSDK_int32 rowBytes = 0;
  prSuiteError err = s_.gpu->GetGPUPPixData(frame, &source.data);
  if (!err) err = s_.ppix->GetBounds(frame, &bounds);
  if (!err) err = s_.ppix->GetRowBytes(frame, &rowBytes);
  if (err) return err;
  source.pitch = rowBytes / s_.layout.bytesPerPixel;
  const int32_t width = s_.shape.width;
  const int32_t height = s_.shape.height;
  const FramePlacement place = PlacementOf(bounds, width, height);
  const bool onCanvas = place.NeedsCanvas(width, height);
  if (onCanvas) err = EnsureCanvas();
  if (err) return err;
  // Passes alternate between the output and its partner, so each reads a result no pass is writing;
  // even indices write the output, so the current frame's pass (index 0) leaves the result there.
  const PitchedBuffer& dst = index % 2 == 0 ? s_.result : s_.partner;
  const PitchedBuffer& previous = index % 2 == 0 ? s_.partner : s_.result;
  const ResizeKernelParams resize{source.pitch, canvas_.pitch, s_.layout.in16f, place.width, place.height,
                                  static_cast<uint32_t>(width), static_cast<uint32_t>(height), place.offsetX,
                                  place.offsetY};
  // The source stays the frame: with an offset GPURender resizes it onto the canvas and reads that.
  const int32_t currentPitch = onCanvas ? canvas_.pitch : source.pitch;
  if (onCanvas && !place.HasOffset()) {
    err = PlaceFrameOnCanvas(kRenderName, s_.type, s_.kernels, s_.device.outDeviceHandle,
                             s_.device.outCommandQueueHandle, source.data, canvas_.data, resize, kBlockSize);
    if (err) return err;
    source = canvas_;
  }
  const CommonKernelParams common{previous.pitch, currentPitch, dst.pitch, s_.layout.in16f,
                                  static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  return GPURender(s_.type, s_.kernels, s_.device.outDeviceHandle, s_.device.outContextHandle,
                   s_.device.outCommandQueueHandle, previous.data, source.data, canvas_.data, dst.data, s_.block,
                   common, resize, kBlockSize);
}

}  // namespace

class GPUQuorvex : public PrGPUFilterBase {
 public:
  ~GPUQuorvex() override;
  prSuiteError Initialize(PrGPUFilterInstance* ioInstanceData) override;
  prSuiteError GetFrameDependencies(const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                    PrGPUFilterFrameDependency* outFrameDependencies) override;
  prSuiteError Render(const PrGPUFilterRenderParams* inRenderParams, const PPixHand* inFrames,
                      csSDK_size_t inFrameCount, PPixHand* outFrame) override;

 private:
  PrParam Read(int32_t diskId, PrTime time) const { return GetParam(param::getID(diskId, parameters), time); }
  double ReadNumber(int32_t diskId, PrTime time) const { return NumberOf(Read(diskId, time)); }
  void ReadParameters(KernelData& block, PrTime time) const;
  bool HasRenderSuites() const { return mGPUDeviceSuite && mPPixSuite && mPPix2Suite && mTimeSuite; }

  KernelList mKernels{};
  PrSDKTimeSuite* mTimeSuite = nullptr;
};

GPUQuorvex::~GPUQuorvex() { GPUDispose(GetGPUType(mDeviceInfo.outDeviceFramework), &mKernels); }

prSuiteError GPUQuorvex::Initialize(PrGPUFilterInstance* ioInstanceData) {
  PrGPUFilterBase::Initialize(ioInstanceData);
  AcquireSuite(kPrSDKTimeSuite, kPrSDKTimeSuiteVersion, mTimeSuite);
  return InitializeGPU(GetGPUType(mDeviceInfo.outDeviceFramework), &mKernels, mDeviceInfo.outDeviceHandle,
                       mDeviceInfo.outContextHandle);
}

prSuiteError GPUQuorvex::GetFrameDependencies(const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                              PrGPUFilterFrameDependency* outFrameDependencies) {
  if (!inRenderParams || !ioQueryIndex || !outFrameDependencies) return suiteError_InvalidParms;
  const int64_t frames = TruncateToInt64(ReadNumber(6, inRenderParams->inClipTime));
  const int64_t offset = TruncateToInt64(ReadNumber(7, inRenderParams->inClipTime));
  const csSDK_int32 query = *ioQueryIndex;
  if (query < 0 || query > frames - 2 || query == INT32_MAX) return suiteError_NoError;
  const int64_t distance = int64_t{query} + 1;
  const PrTime ticksPerFrame = inRenderParams->inRenderTicksPerFrame;
  // Times no tick count can hold get no answer rather than a wrapped one.
  int64_t framesBack = 0;
  PrTime reach = 0;
  if (__builtin_mul_overflow(distance, offset, &framesBack) ||
      __builtin_mul_overflow(ticksPerFrame, framesBack, &reach)) {
    return suiteError_NoError;
  }
  outFrameDependencies->outDependencyType = PrGPUDependency_InputFrame;
  outFrameDependencies->outSequenceTime = inRenderParams->inSequenceTime - reach;
  const auto perFrame = static_cast<double>(ticksPerFrame);
  const double expected =
      std::trunc(static_cast<double>(inRenderParams->inSequenceTime) / perFrame - static_cast<double>(framesBack));
  if (expected != std::trunc(static_cast<double>(outFrameDependencies->outSequenceTime) / perFrame)) {
    LOG_ERROR("Frame numbers are wrong!");
  }
  *ioQueryIndex += 1;
  return suiteError_NoError;
}

void GPUQuorvex::ReadParameters(KernelData& block, PrTime time) const {
  for (const ScaledRead& read : kLeadingReads) {
    block.*read.field = static_cast<float>(ReadNumber(read.diskId, time) / read.divisor);
  }
  const auto size = static_cast<float>(ReadNumber(13, time) / 100.0);
  const auto angle = static_cast<float>(ReadNumber(12, time) * kPi / 180.0);
  block.offsetX = std::cos(angle) * size;
  block.offsetY = std::sin(angle) * size;
  block.chromatic = static_cast<float>(ReadNumber(16, time) / 100.0);
  block.chromaticOffset = static_cast<float>(ReadNumber(17, time) * kPi / 180.0);
  block.percentEase = static_cast<float>(ReadNumber(18, time) / 20.0);
  block.showDebugData = FirstByteOf(Read(3, time));
  block.preset = static_cast<signed char>(FirstByteOf(Read(23, time)));
  block.isPremult = FirstByteOf(Read(22, time)) != 0;
}

prSuiteError GPUQuorvex::Render(const PrGPUFilterRenderParams* inRenderParams, const PPixHand* inFrames,
                                csSDK_size_t inFrameCount, PPixHand* outFrame) {
  if (!inRenderParams || !inFrames || inFrameCount == 0 || !outFrame) {
    LOG_ERROR("No frame to render from or no place for the result");
    return kGPUFailCode;
  }
  const GPUType type = GetGPUType(mDeviceInfo.outDeviceFramework);
  prSuiteError err = HasRenderSuites() ? suiteError_NoError : suiteError_Fail;
  PrTime ticksPerSecond = 0;
  if (!err) err = mTimeSuite->GetTicksPerSecond(&ticksPerSecond);
  KernelData block;
  std::memset(&block, 0, sizeof block);
  block.time = static_cast<float>(inRenderParams->inClipTime) / static_cast<float>(ticksPerSecond);
  block.numFrames = static_cast<int>(static_cast<uint32_t>(inFrameCount));
  ReadParameters(block, inRenderParams->inClipTime);

  NewFrameShape shape;
  if (!err) err = mPPixSuite->GetPixelFormat(*outFrame, &shape.format);
  const PixelLayout layout = LayoutOf(shape.format);
  shape.width = inRenderParams->inRenderWidth;
  shape.height = inRenderParams->inRenderHeight;
  if (!IsRenderSide(shape.width) || !IsRenderSide(shape.height)) {
    LOG_ERROR("Render size " << shape.width << " x " << shape.height << " is outside 1 to " << kMaxRenderSide
                             << " pixels per side");
    return kGPUFailCode;
  }
  if (!err) err = mGPUDeviceSuite->GetGPUPPixDeviceIndex(inFrames[0], &shape.deviceIndex);
  if (!err) err = mPPixSuite->GetPixelAspectRatio(inFrames[0], &shape.aspectNumerator, &shape.aspectDenominator);
  if (!err) err = mPPix2Suite->GetFieldOrder(inFrames[0], &shape.fieldOrder);
  if (!err) err = CreateFrame(mGPUDeviceSuite, shape, outFrame);
  if (!*outFrame) {
    LOG_ERROR("Destination buffer is not available.");
    return kGPUFailCode;
  }
  csSDK_int32 outputRowBytes = 0;
  if (!err) err = mPPixSuite->GetRowBytes(*outFrame, &outputRowBytes);

  // The intermediate exists before any frame's memory or bounds is asked for: a failure of those
  // reaches the host as the host's own code.
  OwnedFrame intermediate(mPPixSuite);
  if (!err) err = CreateFrame(mGPUDeviceSuite, shape, intermediate.Place());
  if (!intermediate.Hand()) {
    LOG_ERROR("Cannot allocate Intermediate buffer");
    return kGPUFailCode;
  }
  PitchedBuffer result{nullptr, outputRowBytes / layout.bytesPerPixel};
  PitchedBuffer partner;
  if (!err) err = mGPUDeviceSuite->GetGPUPPixData(*outFrame, &result.data);
  if (!err) err = PitchOf(mGPUDeviceSuite, mPPixSuite, intermediate.Hand(), layout, partner);
  RenderPasses passes({mGPUDeviceSuite, mPPixSuite, type, &mKernels, mDeviceInfo, inFrames, &block, layout, shape,
                       result, partner});
  const auto last = static_cast<int64_t>(inFrameCount) - 1;
  for (int64_t i = last; i >= 0 && !err; --i) err = passes.Run(i, last);
  const prSuiteError canvasDisposed = passes.DisposeCanvas();
  const prSuiteError intermediateDisposed = intermediate.Dispose();
  if (err) return err;
  return canvasDisposed ? canvasDisposed : intermediateDisposed;
}

extern "C" DllExport prSuiteError xGPUFilterEntry(csSDK_uint32, csSDK_int32* ioIndex, prBool inStartup,
                                                  piSuitesPtr piSuites, PrGPUFilter* outFilter,
                                                  PrGPUFilterInfo* outFilterInfo) {
  using Module = PrGPUFilterModule<GPUQuorvex>;
  if (!ioIndex) return suiteError_InvalidParms;
  if (!inStartup) return Module::Shutdown(piSuites, ioIndex);
  if (!outFilter || !outFilterInfo) return suiteError_InvalidParms;
  outFilter->CreateInstance = Module::CreateInstance;
  outFilter->DisposeInstance = Module::DisposeInstance;
  outFilter->GetFrameDependencies = Module::GetFrameDependencies;
  outFilter->Precompute = Module::Precompute;
  outFilter->Render = Module::Render;
  return Module::Startup(piSuites, ioIndex, outFilterInfo);
}
