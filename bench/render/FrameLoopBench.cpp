// One window of frames on OpenCL (PoCL): SmartRenderGPU with its host calls, world creation and
// disposal, against the same GPURender calls on buffers made beforehand (the kernels' time). Both
// end with the queue drained. The frame loop's own cost is the difference; it stays under 10% of
// the kernels' time.
#define QVX_GPU_FAIL_CODE 512
#include "gpu/Quorvex_AePrGPU_Functions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "gpu/Quorvex_AeGPU.h"

namespace {

// Every world in both benchmarks is 640 × 360; at 16 bytes a pixel a row is 10240 bytes and a
// world 3,686,400 bytes.
constexpr A_long kWidth = 640, kHeight = 360;

// Throws with the call's name and numeric status. A throw during TheDevice's first call leaves the
// static unconstructed, so the next call tries again.
void Check(cl_int status, const char* what) {
  if (status != CL_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

// The OpenCL device, the kernels built for it, and the host's GPU device suite over it.
struct Device {
  // Takes the first platform and its first device of any type. The queue has no properties, so it
  // is in order and commands finish in the order they were enqueued.
  Device() {
    Check(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs");
    Check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), "clGetDeviceIDs");
    cl_int status = CL_SUCCESS;
    context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    Check(status, "clCreateContext");
    queue = clCreateCommandQueue(context, device, 0, &status);
    Check(status, "clCreateCommandQueue");
    std::memset(&kernels, 0, sizeof kernels);
    Check(InitializeGPU(GPUType_OpenCL, &kernels, device, context), "InitializeGPU");
  }

  // Filled on the device, as a host clears the worlds it creates.
  cl_mem NewBuffer(std::size_t bytes, float value) const {
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &status);
    Check(status, "clCreateBuffer");
    // The fill is only enqueued; because the queue is in order it finishes before any later kernel
    // reads the buffer. The byte count must be a multiple of the 4-byte pattern, which width * 16
    // rows always are.
    Check(clEnqueueFillBuffer(queue, buffer, &value, sizeof value, 0, bytes, 0, nullptr, nullptr),
          "clEnqueueFillBuffer");
    return buffer;
  }

  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  KernelList kernels;
};

// One device per process, built on the first call and shared by the suite callbacks, the worlds
// and both benchmarks; it is never released.
Device& TheDevice() {
  static Device device;
  return device;
}

// Maps each world NewWorld made to its device buffer; GetGPUWorldData looks worlds up with at(),
// which throws for any other pointer.
std::map<const PF_LayerDef*, cl_mem>& WorldMemory() {
  static std::map<const PF_LayerDef*, cl_mem> memory;
  return memory;
}

// Four floats a pixel, so a width of 640 gives 10240 rowbytes.
PF_LayerDef* NewWorld(A_long width, A_long height, float value) {
  auto* world = new PF_LayerDef{};
  world->width = width;
  world->height = height;
  world->rowbytes = width * 16;
  world->pix_aspect_ratio = {1, 1};
  WorldMemory()[world] = TheDevice().NewBuffer(static_cast<std::size_t>(world->rowbytes * height), value);
  return world;
}

// Releases the buffer, drops the map entry and frees the struct; call it once for each NewWorld.
void DeleteWorld(PF_LayerDef* world) {
  clReleaseMemObject(WorldMemory()[world]);
  WorldMemory().erase(world);
  delete world;
}

// Every device index gets the same device, context and queue.
PF_Err GetDeviceInfo(PF_ProgPtr, A_u_long, PF_GPUDeviceInfo* info) {
  info->devicePV = TheDevice().device;
  info->contextPV = TheDevice().context;
  info->command_queuePV = TheDevice().queue;
  return PF_Err_NONE;
}
// Scale, field, pixel format and the clear flag are ignored; every world is zero-filled at the
// requested size.
PF_Err CreateGPUWorld(PF_ProgPtr, A_u_long, A_long width, A_long height, PF_RationalScale, PF_Field, PF_PixelFormat,
                      PF_Boolean, PF_EffectWorld** world) {
  *world = NewWorld(width, height, 0.0f);
  return PF_Err_NONE;
}
PF_Err DisposeGPUWorld(PF_ProgPtr, PF_EffectWorld* world) {
  DeleteWorld(world);
  return PF_Err_NONE;
}
PF_Err GetGPUWorldData(PF_ProgPtr, PF_EffectWorld* world, void** data) {
  *data = WorldMemory().at(world);
  return PF_Err_NONE;
}

// Any suite name and version gets the same table, which fills four of its seven entries and leaves
// the rest null.
SPErr AcquireSuite(const char*, int32_t, const void** suite) {
  static const PF_GPUDeviceSuite1 devices{nullptr, GetDeviceInfo, CreateGPUWorld, DisposeGPUWorld, GetGPUWorldData,
                                          nullptr, nullptr};
  *suite = &devices;
  return kSPNoError;
}
SPErr ReleaseSuite(const char*, int32_t) { return kSPNoError; }

// A window of `count` frames with the default look.
struct Window {
  explicit Window(int count) {
    // Frame i is filled with 0.1 × (i mod 8), so ten frames hold 0, 0.1 … 0.7, 0, 0.1.
    for (int i = 0; i < count; ++i) frames.push_back(NewWorld(kWidth, kHeight, 0.1f * static_cast<float>(i % 8)));
    output = NewWorld(kWidth, kHeight, 0.0f);
    block.numFrames = count;
    block.trailIntensity = 10.0f;
    block.displaceIntensity = 5.0f;
    block.threshold = 0.3f;
    block.lambda = 0.5f;
    block.minVel = 0.01f;
    block.maxVel = 0.5f;
    block.offsetX = block.offsetY = 0.0707f;
    block.chromatic = 0.5f;
    block.percentEase = 4.0f;
    block.showDebugData = 1;
  }
  ~Window() {
    for (PF_LayerDef* frame : frames) DeleteWorld(frame);
    DeleteWorld(output);
  }
  std::vector<PF_LayerDef*> frames;
  PF_LayerDef* output;
  KernelData block{};
};

void BM_SmartRenderGPU(benchmark::State& state) {
  Window window(static_cast<int>(state.range(0)));
  SPBasicSuite basic{};
  basic.AcquireSuite = AcquireSuite;
  basic.ReleaseSuite = ReleaseSuite;
  PF_InData in_data{};
  in_data.pica_basicP = &basic;
  PF_OutData out_data{};
  // gpu_data points at a pointer to the kernel list, one more indirection than GPURender's
  // argument.
  void* kernels = &TheDevice().kernels;
  PF_SmartRenderInput input{};
  input.what_gpu = PF_GPU_Framework_OPENCL;
  input.gpu_data = &kernels;
  PF_SmartRenderExtra extra{&input, nullptr};
  for (auto _ : state) {
    const PF_Err err = SmartRenderGPU(&in_data, &out_data, PF_PixelFormat_GPU_BGRA128, window.frames.data(),
                                      window.output, &extra, &window.block);
    // Waits for the queued kernels, so each iteration's time includes the GPU work and not just
    // its enqueueing.
    clFinish(TheDevice().queue);
    if (err) state.SkipWithError("SmartRenderGPU failed");
  }
}

void BM_KernelsAlone(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Window window(count);
  PF_LayerDef* partner = NewWorld(kWidth, kHeight, 0.0f);
  // The output and a partner world take turns as input and output from one frame to the next.
  cl_mem buffers[2] = {WorldMemory()[window.output], WorldMemory()[partner]};
  const int32_t pitch = kWidth;
  const CommonKernelParams common{pitch, pitch, pitch, 0, kWidth, kHeight};
  const ResizeKernelParams resize{pitch, pitch, 0, kWidth, kHeight, kWidth, kHeight, 0, 0};
  Device& device = TheDevice();
  for (auto _ : state) {
    for (int i = count - 1; i >= 0; --i) {
      // With ten frames, i = 9 gives percent 0 and i = 0 gives 1, so the oldest frame is drawn
      // first.
      window.block.percent = 1.0f - static_cast<float>(i) / static_cast<float>(count - 1);
      // i = 9 reads buffers[0] and writes buffers[1], and i = 8 reads buffers[1] and writes
      // buffers[0]. Each frame therefore reads what the previous one wrote, and the last (i = 0)
      // writes the output.
      GPURender(GPUType_OpenCL, &device.kernels, device.device, device.context, device.queue, buffers[(i + 1) % 2],
                WorldMemory()[window.frames[static_cast<std::size_t>(i)]], buffers[1], buffers[i % 2], &window.block,
                common, resize, 16);
    }
    clFinish(device.queue);
  }
  DeleteWorld(partner);
}

BENCHMARK(BM_SmartRenderGPU)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KernelsAlone)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
