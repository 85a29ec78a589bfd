// The shared GPU functions of the mac build: Metal kernel build, disposal and the Metal render step
// against the C++ dialect, run through the Metal stand-in.
#define QVX_GPU_FAIL_CODE 512
#include "gpu/Quorvex_AePrGPU_Functions.h"

#include <gtest/gtest.h>

#include "GpuTestSupport.h"

namespace {

struct SetUpCase {
  GPUType type;
  // deviceLine is the log line the call must write; a null value means no device line at all.
  const char* deviceLine;  // null: none
  const char* errorText;
  // The value "before" means the status keeps what ResetStatus set.
  const char* framework;   // gpuFramework afterwards
};

TEST(MetalSetUp, FrameworksOtherThanMetalFailAfterNamingTheFramework) {
  // CUDA and OpenCL are logged and recorded as the framework before the call fails. Unknown fails
  // without naming anything and leaves the status as it was.
  const SetUpCase cases[] = {
      {GPUType_CUDA, "Initialized new device: CUDA", "CUDA is not available", "CUDA"},
      {GPUType_OpenCL, "Initialized new device: OpenCL", "Unsupported GPU type", "OpenCL"},
      {GPUType_Unknown, nullptr, "Unsupported GPU type", "before"},
  };
  for (const SetUpCase& c : cases) {
    LogCapture log;
    ResetStatus("before");
    KernelList list = EmptyList();
    // Every case returns 512, the value QVX_GPU_FAIL_CODE is defined as at the top.
    EXPECT_EQ(InitializeGPU(c.type, &list, nullptr, nullptr), 512);
    EXPECT_EQ(log.Has("Initialized new device: "), c.deviceLine != nullptr) << c.type;
    if (c.deviceLine) {
      EXPECT_TRUE(log.Has(c.deviceLine));
    }
    EXPECT_TRUE(log.Has(":InitializeGPU] :: " + std::string(c.errorText))) << log.Text();
    EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().gpuFramework, c.framework);
    // None of these failures marks the GPU down or records a CPU fallback.
    EXPECT_FALSE(Machine::SkeletonInfo::getInstance().gpuDown);
    EXPECT_FALSE(Machine::SkeletonInfo::getInstance().cpuFallbackSeen);
  }
}

TEST(MetalSetUp, NullListFailsBeforeTouchingTheStatus) {
  LogCapture log;
  ResetStatus("before");
  // Unlike the cases above, a null list with Metal logs the device, leaves the framework
  // unchanged, and sets gpuDown.
  EXPECT_EQ(InitializeGPU(GPUType_Metal, nullptr, nullptr, nullptr), 512);
  EXPECT_TRUE(log.Has("Initialized new device: Metal"));
  EXPECT_TRUE(log.Has(":InitializeGPU] :: KernelList pointer is null"));
  EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().gpuFramework, "before");
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);
  // Calling InitializeMetal directly also refuses a null list.
  EXPECT_EQ(InitializeMetal(nullptr, nullptr), 512);
  EXPECT_TRUE(log.Has(":InitializeMetal] :: KernelList pointer is null"));
}

TEST(Dispatch, SizesRoundUpToWholeBlocks) {
  struct Case {
    unsigned long value, block, rounded;
  };
  // Traced: 0 stays 0, 17 over blocks of 16 becomes 32, and 1080 needs 68 blocks, which is 1088.
  for (const Case& c : {Case{0, 16, 0}, Case{1, 16, 16}, Case{16, 16, 16}, Case{17, 16, 32}, Case{1080, 16, 1088}}) {
    EXPECT_EQ(RoundUp(c.value, c.block), c.rounded) << c.value;
  }
  // A 1 × 1 output runs one threadgroup; 1920 × 1080 runs 120 × 68.
  const MTL::Size single = ThreadgroupsCovering(1, 1, 16);
  // Taking the product keeps the check independent of how a single group is laid out over the
  // three axes.
  EXPECT_EQ(single.width * single.height * single.depth, 1u);
  const MTL::Size fullHd = ThreadgroupsCovering(1920, 1080, 16);
  EXPECT_EQ(fullHd.width, 120u);
  EXPECT_EQ(fullHd.height, 68u);
  EXPECT_EQ(fullHd.depth, 1u);
}

// Gives each test a real device and queue. TearDown disposes list_, so a test may leave pipelines
// in it.
class MetalDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = MTL::CreateSystemDefaultDevice();
    queue_ = device_->newCommandQueue();
  }
  void TearDown() override {
    // Disposes the pipelines before the device that made them is released.
    GPUDispose(GPUType_Metal, &list_);
    queue_->release();
    device_->release();
  }

  // Waits for everything committed so far: the queue runs in commit order.
  void Finish() {
    // The pool drains the autoreleased command buffer.
    ScopedAutoreleasePool pool;
    MTL::CommandBuffer* fence = queue_->commandBuffer();
    fence->commit();
    fence->waitUntilCompleted();
  }

  MTL::Buffer* Upload(const Frame& frame) {
    // Shared storage lets Download read the contents from the CPU. The buffer is autoreleased into
    // pool_, so it lives until the fixture is destroyed.
    return NS::Autorelease(device_->newBuffer(frame.pixels.data(), frame.Bytes(), MTL::ResourceStorageModeShared));
  }

  static void Download(MTL::Buffer* buffer, Frame& frame) {
    std::memcpy(frame.pixels.data(), buffer->contents(), frame.Bytes());
  }

  ScopedAutoreleasePool pool_;
  MTL::Device* device_ = nullptr;
  MTL::CommandQueue* queue_ = nullptr;
  KernelList list_ = EmptyList();
};

TEST_F(MetalDevice, BuildFillsBothSlotsWithPipelines) {
  LogCapture log;
  ResetStatus("before");
  // A real device with a null queue is enough to build both pipelines.
  ASSERT_EQ(InitializeGPU(GPUType_Metal, &list_, device_, nullptr), 0);
  EXPECT_STREQ(list_.entries[0].name, "MainKernel");
  EXPECT_STREQ(list_.entries[1].name, "ResizeKernel");
  EXPECT_NE(list_.entries[0].handle, nullptr);
  EXPECT_NE(list_.entries[1].handle, nullptr);
  EXPECT_TRUE(log.Has("Initialized new device: Metal"));
  EXPECT_TRUE(log.Has("Metal Compiled Successfully"));
  EXPECT_FALSE(log.Has("ERROR ["));
  EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().gpuFramework, "Metal");
  EXPECT_FALSE(Machine::SkeletonInfo::getInstance().gpuDown);
}

TEST_F(MetalDevice, TwoCompileErrorsGiveATwoLineReport) {
  LogCapture log;
  const char* source =
      "#include <metal_stdlib>\n"
      "#error first problem\n"
      "kernel void MainKernel(device float4* a [[buffer(0)]]) {}\n"
      "  #  error second problem\n";
  // The second directive is indented and has spaces after the '#'.
  EXPECT_EQ(InitializeMetalFromText(&list_, device_, source), 512);
  EXPECT_TRUE(log.Has(":MTLErr] :: Metal error: Compilation failed"));
  // Each error takes its own line in the form "error [line:column] message: source line". Column 6
  // of "  #  error" is the 'e' after the two spaces and the '#' and two more spaces. Column 2 of
  // "#error" is likewise the 'e'. The source line is shown without its leading spaces.
  EXPECT_TRUE(log.Has(":InitializeMetal] :: error [2:2] first problem: #error first problem\n"
                      "error [4:6] second problem: #  error second problem\n"))
      << log.Text();
  EXPECT_FALSE(log.Has("Metal Compiled Successfully"));
  // A failed compile leaves the first slot with an empty name and no pipeline.
  EXPECT_STREQ(list_.entries[0].name, "");
  EXPECT_EQ(list_.entries[0].handle, nullptr);
}

TEST_F(MetalDevice, WarningsAloneDoNotFailTheBuild) {
  LogCapture log;
  // A warning is prepended to the real kernel source.
  const std::string source = std::string("#warning only a warning\n") + kQuorvex_Kernel_MetalString;
  EXPECT_EQ(InitializeMetalFromText(&list_, device_, source.c_str()), 0);
  EXPECT_NE(list_.entries[1].handle, nullptr);
  EXPECT_TRUE(log.Has("Metal Compiled Successfully"));
  EXPECT_FALSE(log.Has("Metal error"));
}

TEST_F(MetalDevice, MissingResizeKernelKeepsTheMainPipelineUntilDisposal) {
  LogCapture log;
  // The source defines only MainKernel, so the lookup of ResizeKernel fails after the main
  // pipeline was made.
  EXPECT_EQ(InitializeMetalFromText(&list_, device_, "kernel void MainKernel(device float4* a [[buffer(0)]]) {}\n"),
            512);
  EXPECT_TRUE(log.Has(":InitializeMetal] :: Can't initialize kernel function \"ResizeKernel\""));
  EXPECT_STREQ(list_.entries[1].name, "ResizeKernel");
  EXPECT_EQ(list_.entries[1].handle, nullptr);
  auto* main = static_cast<MTL::ComputePipelineState*>(list_.entries[0].handle);
  ASSERT_NE(main, nullptr);
  // The extra retain keeps the pipeline alive through disposal. A count of 1 afterwards shows the
  // list gave up exactly its own reference.
  main->retain();
  EXPECT_EQ(GPUDispose(GPUType_Metal, &list_), 0);
  EXPECT_EQ(main->retainCount(), 1u);  // the list's reference went with the disposal
  EXPECT_EQ(list_.entries[0].handle, nullptr);
  main->release();
}

TEST_F(MetalDevice, NullDeviceReachesTheFirstKernelAndFails) {
  LogCapture log;
  // With no device, no compile error is logged; the failure appears at the first kernel.
  EXPECT_EQ(InitializeGPU(GPUType_Metal, &list_, nullptr, nullptr), 512);
  EXPECT_FALSE(log.Has("Metal error"));
  EXPECT_TRUE(log.Has(":InitializeMetal] :: Can't initialize kernel function \"MainKernel\""));
  EXPECT_STREQ(list_.entries[0].name, "MainKernel");
}

TEST(MetalDispose, NullListAndRepeatedDisposal) {
  LogCapture log;
  ResetStatus("Metal");
  Machine::SkeletonInfo::getInstance().gpuDown = false;
  // CUDA accepts a null list and marks the GPU down. Metal refuses a null list but still sets
  // gpuDown.
  EXPECT_EQ(GPUDispose(GPUType_CUDA, nullptr), 0);
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);
  EXPECT_FALSE(log.Has("ERROR ["));
  Machine::SkeletonInfo::getInstance().gpuDown = false;
  EXPECT_EQ(GPUDispose(GPUType_Metal, nullptr), 512);
  EXPECT_TRUE(log.Has(":GPUDispose] :: KernelList pointer is null"));
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);

  MTL::Device* device = MTL::CreateSystemDefaultDevice();
  KernelList list = EmptyList();
  ASSERT_EQ(InitializeGPU(GPUType_Metal, &list, device, nullptr), 0);
  EXPECT_EQ(GPUDispose(GPUType_Metal, &list), 0);
  EXPECT_EQ(list.entries[0].handle, nullptr);
  EXPECT_EQ(list.entries[1].handle, nullptr);
  // Disposing a list that was already emptied is accepted.
  EXPECT_EQ(GPUDispose(GPUType_Metal, &list), 0);
  device->release();
}

// One render step through GPURender against the same step in the C++ dialect.
struct StepCase {
  const char* name;
  // The source size and pitch may differ from the 37 × 29 canvas with pitch 41. The offset places
  // the source on the canvas.
  uint32_t sourceWidth, sourceHeight, sourcePitch;
  int offsetX, offsetY;
  float percent;
};

class MetalRender : public MetalDevice {
 protected:
  void SetUp() override {
    MetalDevice::SetUp();
    ASSERT_EQ(InitializeGPU(GPUType_Metal, &list_, device_, nullptr), 0);
  }

  // Runs the step on the stand-in and on the CPU; returns both outputs.
  std::pair<Frame, Frame> RunStep(const StepCase& c, KernelList* list, int* status) {
    // The different seeds make the previous frame and the source differ, so a blend can be told
    // apart from a copy.
    const Frame previous = PictureFrame(kWidth, kHeight, kPitch, 4);
    const Frame source = PictureFrame(c.sourceWidth, c.sourceHeight, c.sourcePitch, 9);
    Frame canvas(kWidth, kHeight, kPitch), expected(kWidth, kHeight, kPitch), actual(kWidth, kHeight, kPitch);
    KernelData params = TestParams(c.percent);
    const CommonKernelParams common = MainValues(expected);
    const ResizeKernelParams resize = ResizeValues(source, expected, c.offsetX, c.offsetY);
    // Computes the expected output on the CPU from the same parameter values.
    ReferenceStep(previous, source, canvas, expected, params, common, resize);
    MTL::Buffer* output = Upload(actual);
    *status = GPURender(GPUType_Metal, list, device_, nullptr, queue_, Upload(previous), Upload(source),
                        Upload(canvas), output, &params, common, resize, 16);
    // GPURender returns before the work is done, so the output is read only after Finish.
    Finish();
    Download(output, actual);
    return {expected, actual};
  }

  // A pitch of 41 over a width of 37 leaves 4 padding pixels per row, which Compare reports as
  // paddingChanged if they are touched.
  static constexpr uint32_t kWidth = 37, kHeight = 29, kPitch = 41;
};

TEST_F(MetalRender, StepsMatchTheCppDialectExactly) {
  const StepCase cases[] = {
      {"no offset, blend", kWidth, kHeight, kPitch, 0, 0, 0.5f},
      {"no offset, oldest frame", kWidth, kHeight, kPitch, 0, 0, 0.0f},
      {"offset, smaller source", 30, 17, 33, -3, 4, 0.75f},
      {"offset on one axis", 30, 17, 35, 5, 0, 1.0f},
  };
  for (const StepCase& c : cases) {
    int status = -1;
    const auto [expected, actual] = RunStep(c, &list_, &status);
    EXPECT_EQ(status, 0) << c.name;
    // A tolerance of 0 demands identical pixels.
    const FrameDifference difference = Compare(expected, actual, 0.0f);
    EXPECT_EQ(difference.beyondTolerance, 0u) << c.name;
    EXPECT_EQ(difference.paddingChanged, 0u) << c.name;
  }
}

TEST_F(MetalRender, ResizeSlotIsOnlyNeededForFramesWithAnOffset) {
  // A copy with the resize slot cleared. list_ still owns both pipelines and disposes them in
  // TearDown.
  KernelList mainOnly = list_;
  mainOnly.entries[1].handle = nullptr;
  int status = -1;
  const auto [expected, actual] = RunStep({"no offset", kWidth, kHeight, kPitch, 0, 0, 0.5f}, &mainOnly, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Compare(expected, actual, 0.0f).beyondTolerance, 0u);

  LogCapture log;
  // A frame with an offset needs the resize kernel, so the empty slot is refused with its name in
  // the message.
  RunStep({"offset", 30, 17, 33, -3, 4, 0.5f}, &mainOnly, &status);
  EXPECT_EQ(status, 512);
  EXPECT_TRUE(log.Has(":GPURender] :: Unknown Metal Kernel Function: ResizeKernel"));
}

TEST_F(MetalRender, OtherFrameworksDoNothingAndAMissingListOrUnknownFrameworkIsRefused) {
  struct Case {
    GPUType type;
    bool withList;
    int status;
    const char* line;  // null: nothing logged
  };
  // CUDA returns 0 with or without a list, and OpenCL only with one. Without a list, Metal and
  // Unknown are refused at the list check. With a list, Unknown (-1) and 7 are refused with their
  // value in the message.
  const Case cases[] = {
      {GPUType_CUDA, false, 0, nullptr},
      {GPUType_CUDA, true, 0, nullptr},
      {GPUType_OpenCL, true, 0, nullptr},
      {GPUType_OpenCL, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Metal, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Unknown, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Unknown, true, 512, ":GPURender] :: Uknown GPU framework. Value: -1"},
      {static_cast<GPUType>(7), true, 512, ":GPURender] :: Uknown GPU framework. Value: 7"},
  };
  Frame frame = PictureFrame(kWidth, kHeight, kPitch, 0);
  KernelData params = TestParams(0.5f);
  // An untouched copy, used to show that the output buffer was not written.
  const Frame reference = frame;
  for (const Case& c : cases) {
    LogCapture log;
    MTL::Buffer* buffer = Upload(frame);
    MTL::Buffer* output = Upload(frame);
    EXPECT_EQ(GPURender(c.type, c.withList ? &list_ : nullptr, device_, nullptr, queue_, buffer, buffer, buffer,
                        output, &params, MainValues(frame), ResizeValues(frame, frame, 0, 0), 16),
              c.status)
        << c.type;
    EXPECT_EQ(log.Has(":GPURender] ::"), c.line != nullptr) << log.Text();
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line)) << log.Text();
    }
    // Waits even when nothing was queued, so any stray work would show in the output.
    Finish();
    Download(output, frame);
    EXPECT_EQ(Compare(reference, frame, 0.0f).beyondTolerance, 0u) << "nothing rendered for " << c.type;
  }
}

TEST_F(MetalRender, QueuedWorkSeesTheBlockAsItWasAtTheCall) {
  // A large step first keeps the queue busy while the block changes behind the second one.
  const Frame big = PictureFrame(512, 512, 520, 100);
  KernelData busyParams = TestParams(0.5f);
  // The same buffer serves as every input to this busy step.
  MTL::Buffer* bigBuffer = Upload(big);
  MTL::Buffer* bigOutput = Upload(big);
  ASSERT_EQ(GPURender(GPUType_Metal, &list_, device_, nullptr, queue_, bigBuffer, bigBuffer, bigBuffer, bigOutput,
                      &busyParams, MainValues(big), ResizeValues(big, big, 0, 0), 16),
            0);

  const Frame previous = PictureFrame(kWidth, kHeight, kPitch, 4);
  const Frame source = PictureFrame(kWidth, kHeight, kPitch, 12);
  Frame actual(kWidth, kHeight, kPitch);
  MTL::Buffer* output = Upload(actual);
  KernelData params = TestParams(0.0f);  // weight 0: the step copies the frame
  ASSERT_EQ(GPURender(GPUType_Metal, &list_, device_, nullptr, queue_, Upload(previous), Upload(source),
                      Upload(actual), output, &params, MainValues(actual), ResizeValues(source, actual, 0, 0), 16),
            0);
  // These fields change after the call has returned but possibly before the queued work has run.
  // The output must still equal the plain copy, so the step must use the values the block held at
  // the call.
  params.percent = 1.0f;
  params.showDebugData = 4;
  Finish();
  Download(output, actual);
  EXPECT_EQ(Compare(source, actual, 0.0f).beyondTolerance, 0u);
}

TEST_F(MetalRender, FirstStepFetchesDeviceInformationAndClearsTheMessage) {
  {
    // The scope ends this access before RunStep, which updates the same status.
    auto status = Machine::SkeletonInfo::getInstance().lock();
    status->gpuName.clear();
    status->statusMessage = "Switch to GPU";
    status->statusHint = "Project settings";
  }
  int result = -1;
  RunStep({"no offset", kWidth, kHeight, kPitch, 0, 0, 0.5f}, &list_, &result);
  const Machine::SystemInfo shown = Machine::SkeletonInfo::getInstance().snapshot();
  EXPECT_EQ(shown.statusMessage, "");
  EXPECT_EQ(shown.statusHint, "");
  // A non-empty OS version shows that the first step fetched the device information.
  EXPECT_FALSE(shown.osVersion.empty());
}

}  // namespace
