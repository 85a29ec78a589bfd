// The shared GPU functions of the win build on OpenCL (PoCL): set-up and disposal, the kernel build,
// and the render step against the C++ dialect.
#define QVX_GPU_FAIL_CODE 512
#include "gpu/Quorvex_AePrGPU_Functions.h"
#include "gpu/Quorvex_AePrGPU_Placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "GpuTestSupport.h"
#include "OpenClDevice.h"

namespace {

// Per-channel tolerance for the blending cases only; cases marked exact compare with zero
// tolerance.
constexpr float kTolerance = 2e-5f;          // relaxed maths moves results in the last bits
// Scaled by the frame area at the comparison: 0.2 * 37 * 29 = 214.6, so at most 214 pixels may
// differ beyond tolerance.
constexpr double kFlippedPixelShare = 0.2;   // nearest-texel lookups flip at exact boundaries
constexpr double kMeanDifference = 0.03;      // swapped inputs give about 0.07

// Builds no kernels for CUDA, Metal or an unknown framework: the list is left untouched, and only
// the known frameworks log their device line and record their name as the framework.
TEST(WindowsSetUp, FrameworksOtherThanOpenClNeedNoBuild) {
  struct Case {
    GPUType type;
    int result;
    const char* errorText;  // null: none
    const char* framework;
  };
  // CUDA succeeds silently, Metal fails with 512, and the unknown type fails before it records a
  // framework, so the status set by ResetStatus keeps "before".
  const Case cases[] = {
      {GPUType_CUDA, 0, nullptr, "CUDA"},
      {GPUType_Metal, 512, ":InitializeGPU] :: Metal is not available", "Metal"},
      {GPUType_Unknown, 512, ":InitializeGPU] :: Unsupported GPU type", "before"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ResetStatus("before");
    KernelList list;
    // A nonzero byte pattern makes any write into the list show up in the memcmp below, even a
    // write of zero or null.
    std::memset(&list, 0x5A, sizeof list);
    const KernelList untouched = list;
    EXPECT_EQ(InitializeGPU(c.type, &list, nullptr, nullptr), c.result) << c.type;
    EXPECT_EQ(std::memcmp(&list, &untouched, sizeof list), 0);
    // The device line is logged for both CUDA and Metal, including when Metal then fails.
    EXPECT_EQ(log.Has("Initialized new device: "), c.type != GPUType_Unknown);
    if (c.type != GPUType_Unknown) {
      EXPECT_TRUE(log.Has(std::string("Initialized new device: ") + GPUS[c.type]));
    }
    EXPECT_EQ(log.Has("ERROR ["), c.errorText != nullptr) << log.Text();
    if (c.errorText) {
      EXPECT_TRUE(log.Has(c.errorText));
    }
    // SkeletonInfo is a process-wide singleton, so each case first resets it through ResetStatus
    // and then reads what InitializeGPU left there.
    EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().gpuFramework, c.framework);
    EXPECT_FALSE(Machine::SkeletonInfo::getInstance().gpuDown);
    EXPECT_FALSE(Machine::SkeletonInfo::getInstance().cpuFallbackSeen);
  }
}

// For CUDA, disposal returns 0 and sets the shared gpuDown flag even when it has no list to clear.
// OpenCL disposal and both initializers refuse a null list with 512.
TEST(WindowsSetUp, CudaDisposalClearsNothingButMarksTheGpuDown) {
  KernelList list = EmptyList();
  ASSERT_EQ(InitializeGPU(GPUType_CUDA, &list, nullptr, nullptr), 0);
  EXPECT_EQ(GPUDispose(GPUType_CUDA, &list), 0);
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);

  LogCapture log;
  // A null list is refused before the framework is looked at, even for CUDA, which otherwise
  // builds nothing.
  EXPECT_EQ(InitializeGPU(GPUType_CUDA, nullptr, nullptr, nullptr), 512);
  EXPECT_TRUE(log.Has(":InitializeGPU] :: KernelList pointer is null"));
  // Cleared by hand so that the next call alone proves that a null-list CUDA disposal still sets
  // the flag.
  Machine::SkeletonInfo::getInstance().gpuDown = false;
  EXPECT_EQ(GPUDispose(GPUType_CUDA, nullptr), 0);
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);
  EXPECT_EQ(GPUDispose(GPUType_OpenCL, nullptr), 512);
  EXPECT_TRUE(log.Has(":GPUDispose] :: KernelList pointer is null"));
  // Calling the OpenCL initializer directly applies the same null-list check, under its own tag.
  EXPECT_EQ(InitializeOpenCL(nullptr, nullptr, nullptr), 512);
  EXPECT_TRUE(log.Has(":InitializeOpenCL] :: KernelList pointer is null"));
}

// Each test starts from an empty list on the shared device. Because TearDown disposes that list,
// kernels are released even when an assertion ends a test early.
class OpenClFunctions : public ::testing::Test {
 protected:
  void TearDown() override { GPUDispose(GPUType_OpenCL, &list_); }

  // The device, context and queue come from one process-wide OpenClDevice, so every test and both
  // threads of the last test share them.
  const OpenClDevice& cl_ = OpenClDevice::Get();
  KernelList list_ = EmptyList();
};

// Builds the kernels on the real device: MainKernel in entry 0, ResizeKernel in entry 1. Disposal
// nulls both handles, and a second disposal of the emptied list still returns 0.
TEST_F(OpenClFunctions, BuildCreatesBothKernelsAndDisposalReleasesThem) {
  LogCapture log;
  ResetStatus("before");
  ASSERT_EQ(InitializeGPU(GPUType_OpenCL, &list_, cl_.device, cl_.context), 0);
  EXPECT_TRUE(log.Has("Initialized new device: OpenCL"));
  EXPECT_STREQ(list_.entries[0].name, "MainKernel");
  EXPECT_STREQ(list_.entries[1].name, "ResizeKernel");
  ASSERT_NE(list_.entries[0].handle, nullptr);
  ASSERT_NE(list_.entries[1].handle, nullptr);
  // A reference count of 1 means the list holds the only reference, so the release done by
  // disposal frees the kernel.
  cl_uint references = 0;
  clGetKernelInfo(static_cast<cl_kernel>(list_.entries[0].handle), CL_KERNEL_REFERENCE_COUNT, sizeof references,
                  &references, nullptr);
  EXPECT_EQ(references, 1u);
  EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().gpuFramework, "OpenCL");

  EXPECT_EQ(GPUDispose(GPUType_OpenCL, &list_), 0);
  EXPECT_EQ(list_.entries[0].handle, nullptr);
  EXPECT_EQ(list_.entries[1].handle, nullptr);
  // Disposing an already emptied list must succeed, because the fixture's TearDown disposes again
  // after this test.
  EXPECT_EQ(GPUDispose(GPUType_OpenCL, &list_), 0);
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);
}

// A source that does not compile returns 512 rather than the OpenCL status. It logs both the
// assert line and the compiler's own build log, and leaves entry 0 unnamed and null.
TEST_F(OpenClFunctions, CompileErrorLogsTheBuildLogAndWritesNoKernel) {
  LogCapture log;
  EXPECT_EQ(InitializeOpenCLFromText(&list_, cl_.device, cl_.context,
                                     "kernel void MainKernel(global float* a) { a[0] = undeclared; }\n"),
            512);
  EXPECT_TRUE(log.Has(":InitializeOpenCL] :: OpenCL Assert: Code: 0xFFFFFFF5 (Build program failure)"));
  EXPECT_TRUE(log.Has("undeclared")) << "the compiler's log is written";
  EXPECT_STREQ(list_.entries[0].name, "");
  EXPECT_EQ(list_.entries[0].handle, nullptr);
}

// If the program builds but lacks ResizeKernel, the OpenCL status itself is returned. MainKernel
// stays in entry 0 so that disposal can still release it.
TEST_F(OpenClFunctions, MissingResizeKernelKeepsMainKernelForDisposal) {
  LogCapture log;
  EXPECT_EQ(InitializeOpenCLFromText(&list_, cl_.device, cl_.context,
                                     "kernel void MainKernel(global float* a) { a[0] = 1.0f; }\n"),
            CL_INVALID_KERNEL_NAME);
  EXPECT_TRUE(log.Has(":InitializeOpenCL] :: Can't initialize kernel function \"ResizeKernel\""));
  EXPECT_NE(list_.entries[0].handle, nullptr);
  // The name is written before the kernel is created, so a failed lookup leaves the name set and
  // the handle null.
  EXPECT_STREQ(list_.entries[1].name, "ResizeKernel");
  EXPECT_EQ(list_.entries[1].handle, nullptr);
  EXPECT_EQ(GPUDispose(GPUType_OpenCL, &list_), 0);
  EXPECT_EQ(list_.entries[0].handle, nullptr);
}

// Device buffers for one step, released with the fixture.
class OpenClRender : public OpenClFunctions {
 protected:
  // Every render test starts with both kernels built on the shared context.
  void SetUp() override { ASSERT_EQ(InitializeGPU(GPUType_OpenCL, &list_, cl_.device, cl_.context), 0); }
  void TearDown() override {
    // Waits for all queued work before the buffers it may still use are released, and only then
    // disposes the kernels.
    clFinish(cl_.queue);
    for (cl_mem buffer : buffers_) clReleaseMemObject(buffer);
    OpenClFunctions::TearDown();
  }

  // Each uploaded buffer is recorded so that TearDown releases it. Callers must not release it
  // themselves.
  cl_mem Upload(const Frame& frame) {
    buffers_.push_back(cl_.NewBuffer(frame.pixels.data(), frame.Bytes()));
    return buffers_.back();
  }

  // previous and source are the inputs, expected is the CPU reference result, and actual receives
  // what the device wrote.
  struct Step {
    Frame previous, source, expected, actual;
    KernelData params;
    CommonKernelParams common;
    ResizeKernelParams resize;
  };

  // The previous frame always has its square at 4 and the source at squareX (default 9), so the
  // two inputs differ unless squareX is 4. A nonzero offset makes the resize part of the step run.
  static Step MakeStep(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch, int offsetX, int offsetY,
                       float percent, uint32_t squareX = 9) {
    Step step{PictureFrame(kWidth, kHeight, kPitch, 4), PictureFrame(sourceWidth, sourceHeight, sourcePitch, squareX),
              Frame(kWidth, kHeight, kPitch), Frame(kWidth, kHeight, kPitch), TestParams(percent), {}, {}};
    step.common = MainValues(step.expected);
    step.resize = ResizeValues(step.source, step.expected, offsetX, offsetY);
    Frame canvas(kWidth, kHeight, kPitch);
    // The reference gets its own blank canvas, which keeps the device canvas uploaded by Render
    // independent of it.
    ReferenceStep(step.previous, step.source, canvas, step.expected, step.params, step.common, step.resize);
    return step;
  }

  // GPURender on the device, then the destination read back into step.actual.
  int Render(Step& step, KernelList* list, void* context = nullptr) {
    // The output buffer starts as a copy of step.actual, so pixels the kernel does not write, such
    // as the padding, keep their host values.
    cl_mem output = Upload(step.actual);
    const Frame canvas(kWidth, kHeight, kPitch);
    // A null context argument selects the device's own context, so this helper cannot pass a null
    // context; ParameterBufferFailureReturnsTheOpenClStatus calls GPURender directly for that.
    const int status = GPURender(GPUType_OpenCL, list, cl_.device, context ? context : cl_.context, cl_.queue,
                                 Upload(step.previous), Upload(step.source), Upload(canvas), output, &step.params,
                                 step.common, step.resize, 16);
    // The output is read back even when GPURender fails, so step.actual then shows whatever the
    // buffer holds.
    cl_.Read(output, step.actual.pixels.data(), step.actual.Bytes());
    return status;
  }

  // The pitch exceeds the width, which leaves four padding pixels per row that Compare checks.
  // Neither size is a multiple of 16, so some threads fall outside the frame.
  static constexpr uint32_t kWidth = 37, kHeight = 29, kPitch = 41;
  std::vector<cl_mem> buffers_;
};

// The step with the list's kernels, wired here from the argument tables rather than by GPURender.
Frame DirectOpenClStep(const OpenClDevice& cl, const KernelList& list, const Frame& previous, const Frame& source,
                       const KernelData& params, const CommonKernelParams& c, const ResizeKernelParams& r) {
  // The canvas and destination buffers both start from this blank frame.
  Frame output(c.inWidth, c.inHeight, static_cast<uint32_t>(c.inDstPitch));
  const cl_mem pre = cl.NewBuffer(previous.pixels.data(), previous.Bytes());
  const cl_mem src = cl.NewBuffer(source.pixels.data(), source.Bytes());
  const cl_mem canvas = cl.NewBuffer(output.pixels.data(), output.Bytes());
  const cl_mem dst = cl.NewBuffer(output.pixels.data(), output.Bytes());
  const cl_mem block = cl.NewBuffer(&params, sizeof params);
  const std::size_t local[2] = {16, 16};
  // Rounds each size up to whole 16-by-16 groups: a width of 37 gives (37+15)/16*16 = 48 and a
  // height of 29 gives 32.
  const std::size_t global[2] = {(c.inWidth + 15) / 16 * 16, (c.inHeight + 15) / 16 * 16};
  // An offset on either axis is enough to select the resize pass; with no offset the source goes
  // straight to the main kernel.
  const bool resizing = r.inOffsetX != 0 || r.inOffsetY != 0;
  if (resizing) {
    auto kernel = static_cast<cl_kernel>(list.entries[1].handle);
    const cl_mem buffers[] = {src, canvas};
    for (cl_uint i = 0; i < 2; ++i) clSetKernelArg(kernel, i, sizeof(cl_mem), &buffers[i]);
    // Reads the resize table as nine consecutive 4-byte values and passes them as kernel arguments
    // 2 to 10, so the order of fields in ResizeKernelParams is the argument order.
    for (cl_uint i = 0; i < 9; ++i) clSetKernelArg(kernel, 2 + i, 4, reinterpret_cast<const int32_t*>(&r) + i);
    clEnqueueNDRangeKernel(cl.queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
  }
  auto kernel = static_cast<cl_kernel>(list.entries[0].handle);
  // The queue is in-order, so the resize kernel has finished writing the canvas before the main
  // kernel reads it here in place of the source.
  const cl_mem buffers[] = {pre, resizing ? canvas : src, dst, block};
  for (cl_uint i = 0; i < 4; ++i) clSetKernelArg(kernel, i, sizeof(cl_mem), &buffers[i]);
  // The first six 4-byte values of the common table become arguments 4 to 9, after the four
  // buffers.
  for (cl_uint i = 0; i < 6; ++i) clSetKernelArg(kernel, 4 + i, 4, reinterpret_cast<const int32_t*>(&c) + i);
  clEnqueueNDRangeKernel(cl.queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
  cl.Read(dst, output.pixels.data(), output.Bytes());
  for (cl_mem buffer : {pre, src, canvas, dst, block}) clReleaseMemObject(buffer);
  return output;
}

// Each step must match the same kernels wired by hand exactly, including the padding. Against the
// CPU reference it must match exactly for copies and placements, and within the relaxed limits
// when it blends.
TEST_F(OpenClRender, StepsMatchTheKernelsRunDirectlyAndTheCppDialect) {
  struct Case {
    const char* name;
    uint32_t width, height, pitch;
    int offsetX, offsetY;
    float percent;
    bool exact;  // copies and placements involve no arithmetic
  };
  // The exact cases use weight 0, the oldest frame. The last case gives a pitch of 35 and moves
  // only along X.
  const Case cases[] = {
      {"no offset, oldest frame", kWidth, kHeight, kPitch, 0, 0, 0.0f, true},
      {"offset, oldest frame", 30, 17, 33, -3, 4, 0.0f, true},
      {"no offset, blend", kWidth, kHeight, kPitch, 0, 0, 0.5f, false},
      {"offset, blend", 30, 17, 33, -3, 4, 0.75f, false},
      {"offset on one axis", 30, 17, 35, 5, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    Step step = MakeStep(c.width, c.height, c.pitch, c.offsetX, c.offsetY, c.percent);
    EXPECT_EQ(Render(step, &list_), 0) << c.name;
    const Frame direct = DirectOpenClStep(cl_, list_, step.previous, step.source, step.params, step.common, step.resize);
    const FrameDifference fromDirect = Compare(direct, step.actual, 0.0f);
    // Both runs use the same kernels on the same device, so any difference, however small, points
    // to different arguments.
    EXPECT_EQ(fromDirect.beyondTolerance + fromDirect.paddingChanged, 0u) << c.name;
    // Relaxed maths moves the nearest texel at some exact boundaries, and a moved texel at an edge
    // of the moving square changes that pixel much: few such pixels, small mean.
    const FrameDifference fromCpp = Compare(step.expected, step.actual, c.exact ? 0.0f : kTolerance);
    EXPECT_EQ(fromCpp.paddingChanged, 0u) << c.name;
    // For the blending cases this allows at most 214 of the 1073 pixels to differ beyond
    // tolerance.
    EXPECT_LE(fromCpp.beyondTolerance, c.exact ? 0u : std::size_t(kFlippedPixelShare * kWidth * kHeight)) << c.name;
    EXPECT_LE(fromCpp.meanDifference, c.exact ? 0.0 : kMeanDifference) << c.name;
  }
}

// Shows that GPURender looks up ResizeKernel only when a frame has an offset, and fails with 512
// when that kernel is missing.
TEST_F(OpenClRender, ResizeKernelIsOnlyNeededForFramesWithAnOffset) {
  // A shallow copy that shares MainKernel with list_. Only list_ is disposed, so the shared kernel
  // is released once.
  KernelList mainOnly = list_;
  mainOnly.entries[1].handle = nullptr;
  Step plain = MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.0f);
  EXPECT_EQ(Render(plain, &mainOnly), 0);
  EXPECT_EQ(Compare(plain.expected, plain.actual, 0.0f).beyondTolerance, 0u);

  LogCapture log;
  // An offset on Y alone is enough to need the resize kernel.
  Step offset = MakeStep(30, 17, 33, 0, -2, 0.0f);
  EXPECT_EQ(Render(offset, &mainOnly), 512);
  EXPECT_TRUE(log.Has(":GPURender] :: Unknown OpenCL Kernel FunctionResizeKernel"));
}

// A null list is refused before the framework is examined, whatever the framework. With a list,
// Metal returns 0 without logging, and an unknown framework is refused with its numeric value in
// the log.
TEST_F(OpenClRender, OtherFrameworksDoNothingAndAMissingListOrUnknownFrameworkIsRefused) {
  struct Case {
    GPUType type;
    bool withList;
    int status;
    const char* line;  // null: nothing logged by GPURender
  };
  const Case cases[] = {
      {GPUType_Metal, true, 0, nullptr},
      {GPUType_OpenCL, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Metal, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Unknown, false, 512, ":GPURender] :: KernelList pointer is null"},
      {GPUType_Unknown, true, 512, ":GPURender] :: Uknown GPU framework. Value: -1"},
  };
  // One buffer serves all four roles, since none of these cases is expected to run an OpenCL
  // kernel.
  const Frame frame = PictureFrame(kWidth, kHeight, kPitch, 0);
  cl_mem buffer = Upload(frame);
  KernelData params = TestParams(0.5f);
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(GPURender(c.type, c.withList ? &list_ : nullptr, cl_.device, cl_.context, cl_.queue, buffer, buffer,
                        buffer, buffer, &params, MainValues(frame), ResizeValues(frame, frame, 0, 0), 16),
              c.status)
        << c.type;
    EXPECT_EQ(log.Has(":GPURender] ::"), c.line != nullptr) << log.Text();
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line)) << log.Text();
    }
  }
}

// A failure to create the parameter buffer returns the raw OpenCL status and logs nothing. Both
// kernels are looked up before that buffer is made.
TEST_F(OpenClRender, ParameterBufferFailureReturnsTheOpenClStatus) {
  LogCapture log;
  Step step = MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.5f);
  cl_mem output = Upload(step.actual);
  // A null context makes the buffer creation fail, and that status is returned as it is.
  EXPECT_EQ(GPURender(GPUType_OpenCL, &list_, cl_.device, nullptr, cl_.queue, output, output, output, output,
                      &step.params, step.common, step.resize, 16),
            CL_INVALID_CONTEXT);
  // A null parameter block gives the host-pointer status instead of a crash or a logged error.
  EXPECT_EQ(GPURender(GPUType_OpenCL, &list_, cl_.device, cl_.context, cl_.queue, output, output, output, output,
                      nullptr, step.common, step.resize, 16),
            CL_INVALID_HOST_PTR);
  EXPECT_FALSE(log.Has(":GPURender] ::"));

  KernelList empty = EmptyList();
  // The context is again null, yet the result is the missing-kernel error, so the kernel lookup
  // runs before the buffer is made.
  EXPECT_EQ(GPURender(GPUType_OpenCL, &empty, cl_.device, nullptr, cl_.queue, output, output, output, output,
                      &step.params, step.common, step.resize, 16),
            512);
  EXPECT_TRUE(log.Has(":GPURender] :: Unknown OpenCL Kernel Function: "));
}

// Each OpenCL call of the step that fails is reported once, with the status OpenCL gave it.
TEST_F(OpenClRender, FailingArgumentOrEnqueueIsOneAssertLine) {
  // These kernels build and have the right names but take a single argument. GPURender's second
  // clSetKernelArg then fails, and this list is disposed by hand because the fixture disposes only
  // list_.
  KernelList oneArgument = EmptyList();
  ASSERT_EQ(InitializeOpenCLFromText(&oneArgument, cl_.device, cl_.context,
                                     "kernel void MainKernel(global float* a) { a[0] = 1.0f; }\n"
                                     "kernel void ResizeKernel(global float* a) { a[0] = 2.0f; }\n"),
            CL_SUCCESS);
  Step step = MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.5f);
  cl_mem buffer = Upload(step.actual);
  struct Case {
    const char* label;
    KernelList* list;
    cl_command_queue queue;
    const char* line;
  };
  // The two failures happen at different calls, one at argument setting and one at enqueue. In
  // both the step must stop after one assert line and return 512.
  const Case cases[] = {
      {"second argument of a kernel that has one", &oneArgument, cl_.queue,
       ":GPURender] :: OpenCL Assert: Code: 0xFFFFFFCF (Invalid argument index)"},
      {"enqueue without a queue", &list_, nullptr, ":GPURender] :: OpenCL Assert: Code: 0xFFFFFFDC (Invalid command queue)"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(GPURender(GPUType_OpenCL, c.list, cl_.device, cl_.context, c.queue, buffer, buffer, buffer, buffer,
                        &step.params, step.common, step.resize, 16),
              512)
        << c.label;
    EXPECT_EQ(log.Count("OpenCL Assert: "), 1u) << c.label << "\n" << log.Text();
    EXPECT_TRUE(log.Has(c.line)) << c.label << "\n" << log.Text();
  }
  EXPECT_EQ(GPUDispose(GPUType_OpenCL, &oneArgument), 0);
}

// A work-group of no threads and a null buffer never reach OpenCL (the one hangs or aborts the
// runtime, the other is a valid argument the kernel would write through): neither in the step nor
// when a frame is only placed on the canvas (the resize kernel alone, for the frame at the origin).
TEST_F(OpenClRender, BadBlockSizeOrNullBufferIsRefusedByTheStepAndThePlacement) {
  // The offset makes the step use the resize target as well, so a null in any of the four roles is
  // caught.
  Step step = MakeStep(30, 17, 33, -3, 4, 0.5f);  // with an offset: every buffer is used
  // The placement uses this step's resize table, which has no offset, so the frame lands at the
  // canvas origin.
  Step placed = MakeStep(30, 17, 33, 0, 0, 0.0f);
  // The canvas and the destination are separate buffers, although both start from the same frame.
  cl_mem pre = Upload(step.previous), src = Upload(step.source), canvas = Upload(step.actual);
  cl_mem dst = Upload(step.actual);
  enum class Call { Render, Placement };
  struct Case {
    const char* label;
    Call call;
    int blockSize;
    std::array<cl_mem, 4> buffers;  // running result, source, resize target (the canvas), destination
    const char* status;
  };
  const char* const workGroup = "OpenCL Assert: Code: 0xFFFFFFCA (Invalid work group size)";
  const char* const memory = "OpenCL Assert: Code: 0xFFFFFFDA (Invalid memory object)";
  // The placement runs only the resize kernel, so it is given only the source and the canvas; the
  // running result and the destination stay null.
  const Case cases[] = {
      {"step, block size 0", Call::Render, 0, {pre, src, canvas, dst}, workGroup},
      {"step, negative block size", Call::Render, -16, {pre, src, canvas, dst}, workGroup},
      {"step, no running result", Call::Render, 16, {nullptr, src, canvas, dst}, memory},
      {"step, no source", Call::Render, 16, {pre, nullptr, canvas, dst}, memory},
      {"step, no resize target", Call::Render, 16, {pre, src, nullptr, dst}, memory},
      {"step, no destination", Call::Render, 16, {pre, src, canvas, nullptr}, memory},
      {"placement, block size 0", Call::Placement, 0, {nullptr, src, canvas, nullptr}, workGroup},
      {"placement, negative block size", Call::Placement, -16, {nullptr, src, canvas, nullptr}, workGroup},
      {"placement, no source", Call::Placement, 16, {nullptr, nullptr, canvas, nullptr}, memory},
      {"placement, no canvas", Call::Placement, 16, {nullptr, src, nullptr, nullptr}, memory},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const auto& [inPre, source, resized, destination] = c.buffers;
    const bool isRender = c.call == Call::Render;
    // The first argument of PlaceFrameOnCanvas names the caller, and that name appears as the tag
    // of the log line checked below.
    const int status = isRender ? GPURender(GPUType_OpenCL, &list_, cl_.device, cl_.context, cl_.queue, inPre, source,
                                          resized, destination, &step.params, step.common, step.resize, c.blockSize)
                              : PlaceFrameOnCanvas("SmartRenderGPU", GPUType_OpenCL, &list_, cl_.device, cl_.queue,
                                                   source, resized, placed.resize, c.blockSize);
    EXPECT_EQ(status, 512) << c.label;
    // Exactly one error line per case shows the refusal happens once, before any later OpenCL call
    // can report a second failure.
    EXPECT_EQ(log.Count("ERROR ["), 1u) << c.label << "\n" << log.Text();
    const std::string line = std::string(isRender ? ":GPURender] :: " : ":SmartRenderGPU] :: ") + c.status;
    EXPECT_TRUE(log.Has(line)) << c.label << "\n" << log.Text();
  }
  // Without an offset the resize target is not used, so it may be missing.
  Step plain = MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.0f);
  cl_mem output = Upload(plain.actual);
  // The resize target is passed as null here and the step still returns 0 and matches the
  // reference.
  EXPECT_EQ(GPURender(GPUType_OpenCL, &list_, cl_.device, cl_.context, cl_.queue, Upload(plain.previous),
                      Upload(plain.source), nullptr, output, &plain.params, plain.common, plain.resize, 16),
            0);
  cl_.Read(output, plain.actual.pixels.data(), plain.actual.Bytes());
  EXPECT_EQ(Compare(plain.expected, plain.actual, 0.0f).beyondTolerance, 0u);
  // With every argument usable the frame is placed at the canvas origin.
  LogCapture log;
  // This call gets the same source and canvas buffers as the refused placement cases above; this
  // time it must log no error.
  EXPECT_EQ(PlaceFrameOnCanvas("SmartRenderGPU", GPUType_OpenCL, &list_, cl_.device, cl_.queue, src, canvas,
                               placed.resize, 16),
            0);
  EXPECT_FALSE(log.Has("ERROR [")) << log.Text();
  cl_.Read(canvas, placed.actual.pixels.data(), placed.actual.Bytes());
  // The source is 30 by 17, so (29, 16) is its last pixel. Matching it in all four channels shows
  // the whole frame reached the canvas at the origin.
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(placed.actual.At(29, 16)[channel], placed.source.At(29, 16)[channel]) << channel;
  }
}

// Shows that GPURender copies the parameter block when it is called. A later host change, made
// while the queue is held, does not reach the kernels.
TEST_F(OpenClRender, QueuedWorkSeesTheBlockAsItWasAtTheCall) {
  cl_int status = CL_SUCCESS;
  // The user event stays incomplete until it is set by hand, so every command queued behind the
  // marker waits.
  cl_event gate = clCreateUserEvent(cl_.context, &status);
  ASSERT_EQ(status, CL_SUCCESS);
  ASSERT_EQ(clEnqueueMarkerWithWaitList(cl_.queue, 1, &gate, nullptr), CL_SUCCESS);  // holds the in-order queue

  Step step = MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.0f, 15);  // weight 0: the step copies the frame
  cl_mem output = Upload(step.actual);
  const Frame canvas(kWidth, kHeight, kPitch);
  ASSERT_EQ(GPURender(GPUType_OpenCL, &list_, cl_.device, cl_.context, cl_.queue, Upload(step.previous),
                      Upload(step.source), Upload(canvas), output, &step.params, step.common, step.resize, 16),
            0);
  // Changed after the call but before the queued kernels can run. If the kernels read the host
  // block now, the output would stop matching the source.
  step.params.percent = 1.0f;
  step.params.showDebugData = 4;
  // Releases the held queue. The read below then waits for the step to finish.
  clSetUserEventStatus(gate, CL_COMPLETE);
  clReleaseEvent(gate);
  cl_.Read(output, step.actual.pixels.data(), step.actual.Bytes());
  EXPECT_EQ(Compare(step.source, step.actual, 0.0f).beyondTolerance, 0u);
}

TEST_F(OpenClRender, TwoThreadsOnOneDeviceRenderAsOneThreadDoes) {
  // Different argument sets per thread (one with a resize), so mixed-up arguments show; every step
  // is rendered kRounds times, each time into the same output from the same inputs.
  constexpr std::size_t kRounds = 4;
  // The first set has no offset and a varying weight and square. The second set always resizes,
  // with X offsets from -3 to -5, so the two threads use different kernels and arguments.
  auto makeSteps = [](bool withOffset) {
    std::vector<Step> steps;
    for (uint32_t i = 0; i < 24; ++i) {
      steps.push_back(withOffset ? MakeStep(30, 17, 33, -3 - int(i % 3), 4, 0.25f + 0.05f * float(i % 12), i % 15)
                                 : MakeStep(kWidth, kHeight, kPitch, 0, 0, 0.5f + 0.04f * float(i % 12), (i * 7) % 20));
    }
    return steps;
  };
  std::vector<Step> first = makeSteps(false), second = makeSteps(true);
  // Single-threaded reference renders: the first set's 24 outputs, then the second set's 24.
  std::vector<Frame> alone;
  for (std::vector<Step>* steps : {&first, &second}) {
    for (Step& step : *steps) {
      ASSERT_EQ(Render(step, &list_), 0);
      alone.push_back(step.actual);
    }
  }
  // Each thread makes its buffers first, then calls GPURender back to back, so that the two threads'
  // argument setting overlaps as much as it can.
  std::latch start(2);
  // Each thread makes its own input and output buffers but shares list_, the context and the queue
  // with the other thread, so both set arguments on the same two kernel objects.
  auto renderAll = [this, &start](const std::vector<Step>& steps, std::vector<int>& results,
                                  std::vector<Frame>& outputs) {
    const Frame canvas(kWidth, kHeight, kPitch);
    std::vector<std::array<cl_mem, 3>> inputs;
    std::vector<cl_mem> targets;
    // One input triple per step is made on the first pass only, and each render gets a new target,
    // giving 24 * 4 = 96 targets per thread.
    for (std::size_t i = 0; i < steps.size() * kRounds; ++i) {
      const Step& step = steps[i % steps.size()];
      if (i < steps.size()) {
        inputs.push_back({cl_.NewBuffer(step.previous.pixels.data(), step.previous.Bytes()),
                          cl_.NewBuffer(step.source.pixels.data(), step.source.Bytes()),
                          cl_.NewBuffer(canvas.pixels.data(), canvas.Bytes())});
      }
      targets.push_back(cl_.NewBuffer(canvas.pixels.data(), canvas.Bytes()));
    }
    // Both threads finish making buffers before either renders, so their GPURender calls overlap.
    start.arrive_and_wait();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const auto& [previous, source, resized] = inputs[i % steps.size()];
      // A local copy is enough: QueuedWorkSeesTheBlockAsItWasAtTheCall shows the block is taken at
      // the call, so it may go out of scope before the kernels run.
      KernelData params = steps[i % steps.size()].params;
      results.push_back(GPURender(GPUType_OpenCL, &list_, cl_.device, cl_.context, cl_.queue, previous, source,
                                  resized, targets[i], &params, steps[i % steps.size()].common,
                                  steps[i % steps.size()].resize, 16));
    }
    for (cl_mem target : targets) {
      outputs.push_back(canvas);
      cl_.Read(target, outputs.back().pixels.data(), outputs.back().Bytes());
      clReleaseMemObject(target);
    }
    for (const auto& buffers : inputs) {
      for (cl_mem buffer : buffers) clReleaseMemObject(buffer);
    }
  };
  std::vector<int> firstResults, secondResults;
  std::vector<Frame> firstOutputs, secondOutputs;
  std::thread a(renderAll, std::cref(first), std::ref(firstResults), std::ref(firstOutputs));
  std::thread b(renderAll, std::cref(second), std::ref(secondResults), std::ref(secondOutputs));
  a.join();
  b.join();
  EXPECT_EQ(firstResults, std::vector<int>(first.size() * kRounds, 0));
  EXPECT_EQ(secondResults, std::vector<int>(second.size() * kRounds, 0));
  std::size_t mixedUp = 0;
  for (std::size_t i = 0; i < firstOutputs.size(); ++i) {
    // Output i is round i / 24 of step i % 24. It must equal that step's single-threaded render
    // exactly, including the padding.
    const FrameDifference difference = Compare(alone[i % first.size()], firstOutputs[i], 0.0f);
    if (difference.beyondTolerance + difference.paddingChanged != 0) ++mixedUp;
  }
  for (std::size_t i = 0; i < secondOutputs.size(); ++i) {
    // The second set's references follow the first set's 24 in the reference vector, hence the
    // offset into it.
    const FrameDifference difference = Compare(alone[first.size() + i % second.size()], secondOutputs[i], 0.0f);
    if (difference.beyondTolerance + difference.paddingChanged != 0) ++mixedUp;
  }
  EXPECT_EQ(mixedUp, 0u) << "renders that differ from the same render on one thread";
}

}  // namespace
