/*
 * Builds the kernel text and the test probes into one OpenCL program on the first device of the
 * first platform, and runs kernels on copies of host images. Each Run call creates its kernel and
 * buffers, sets the arguments in the kernel's parameter order, launches, and reads the result back
 * with a blocking read. Holders release kernels and buffers on every path, thrown errors included.
 * Main and resize launches go through Enqueue, which repeats the launch and times only the last
 * one. Probes run once, untimed, over a one-dimensional range.
 */
#include "OpenClKernels.h"

#include <ctime>
#include <memory>
#include <stdexcept>

#include "Quorvex_Kernel_Text.h"

namespace {
// Turns any status other than success into an exception that carries the call's name and the
// numeric code, so a test stops at the failing call instead of going on with bad handles.
void Check(cl_int status, const char* what) {
  if (status != CL_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
  }
}

// Test-only kernels, built together with the kernel text so they see its types and routines.
const char* const kProbeSource = R"CL(
__kernel void LayoutProbe(global const KernelData* params, global int* out) {
  global const uchar* base = (global const uchar*)params;
  out[0] = (int)sizeof(KernelData);
  out[1] = (int)((global const uchar*)&params->percent - base);
  out[2] = (int)((global const uchar*)&params->isPremult - base);
  out[3] = (int)((global const uchar*)&params->showDebugData - base);
  out[4] = (int)((global const uchar*)&params->numFrames - base);
  out[5] = (int)((global const uchar*)&params->trailIntensity - base);
  out[6] = (int)((global const uchar*)&params->chromaticOffset - base);
  out[7] = (int)((global const uchar*)&params->percentEase - base);
  out[8] = (int)sizeof(params->isPremult);
  out[9] = (int)sizeof(MainKernelValues);
  out[10] = (int)sizeof(ResizeKernelValues);
  out[11] = (int)params->isPremult;
  out[12] = params->showDebugData;
  out[13] = as_int(params->percent);
  out[14] = params->originV[49];
  out[15] = as_int(params->lambda);
}
__kernel void SmoothstepProbe(global const float* in, global float* out) {
  size_t i = get_global_id(0);
  out[i] = smoothstep(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
}
__kernel void HalfStoreProbe(global const float* in, global ushort* out) {
  size_t i = get_global_id(0);
  float4 v = vload4(i, in);
  WriteFloat4(v, (global float4*)out, (int)i, true);
}
__kernel void HalfLoadProbe(global const ushort* in, global float* out) {
  size_t i = get_global_id(0);
  vstore4(ReadFloat4((global const float4*)in, (int)i, true), i, out);
}
__kernel void TexelIndexProbe(global const float* in, global uint* out) {
  size_t i = get_global_id(0);
  out[i] = texelIndex(in[i], 7u);
}
)CL";
}  // namespace

// The first call runs both static declarations in order, so it builds both programs whatever the
// argument; later calls only choose one. If a constructor throws, the standard retries that
// initialisation on the next call.
OpenClKernels& OpenClKernels::Get(bool supportsHalf) {
  static OpenClKernels withHalf(true);
  static OpenClKernels withoutHalf(false);
  return supportsHalf ? withHalf : withoutHalf;
}

OpenClKernels::OpenClKernels(bool supportsHalf) {
  cl_platform_id platform = nullptr;
  Check(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs");
  cl_device_id device = nullptr;
  Check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), "clGetDeviceIDs");
  cl_int status = CL_SUCCESS;
  context_ = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
  Check(status, "clCreateContext");
  // Profiling is enabled because Enqueue reads the start and end times of its timed event.
  queue_ = clCreateCommandQueue(context_, device, CL_QUEUE_PROFILING_ENABLE, &status);
  Check(status, "clCreateCommandQueue");
  // The half-support define must come before the kernel text so that its conditional sections see
  // it. The probes come last because they use KernelData, smoothstep, texelIndex and the read and
  // write helpers defined in that text.
  const std::string source = std::string(supportsHalf ? "#define GF_OPENCL_SUPPORTS_16F 1\n" : "") +
                             kQuorvex_Kernel_OpenCLString + kProbeSource;
  const char* text = source.c_str();
  program_ = clCreateProgramWithSource(context_, 1, &text, nullptr, &status);
  Check(status, "clCreateProgramWithSource");
  // The probes are built with the same options, so their results reflect single-precision
  // constants and relaxed math.
  status = clBuildProgram(program_, 1, &device, "-cl-single-precision-constant -cl-fast-relaxed-math", nullptr,
                          nullptr);
  // The build log is fetched in two calls, first its size and then its contents, and is put into
  // the exception.
  if (status != CL_SUCCESS) {
    size_t size = 0;
    clGetProgramBuildInfo(program_, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    clGetProgramBuildInfo(program_, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    throw std::runtime_error("clBuildProgram failed: " + log);
  }
}

// Releases in reverse order of creation and skips handles that were never set.
OpenClKernels::~OpenClKernels() {
  if (program_) clReleaseProgram(program_);
  if (queue_) clReleaseCommandQueue(queue_);
  if (context_) clReleaseContext(context_);
}

// When host data is given, CL_MEM_COPY_HOST_PTR copies it at creation, so the host image need not
// outlive the call. With null data the buffer starts uninitialised.
cl_mem OpenClKernels::Buffer(cl_mem_flags flags, size_t bytes, const void* data) {
  cl_int status = CL_SUCCESS;
  cl_mem buffer = clCreateBuffer(context_, flags | (data ? CL_MEM_COPY_HOST_PTR : 0), bytes,
                                 const_cast<void*>(data), &status);
  Check(status, "clCreateBuffer");
  return buffer;
}

namespace {
// These deleters let unique_ptr release kernels and buffers even when Check throws partway through
// a run.
struct MemReleaser {
  void operator()(_cl_mem* m) const { clReleaseMemObject(m); }
};
struct KernelReleaser {
  void operator()(_cl_kernel* k) const { clReleaseKernel(k); }
};
using MemHolder = std::unique_ptr<_cl_mem, MemReleaser>;
using KernelHolder = std::unique_ptr<_cl_kernel, KernelReleaser>;

// Sets the argument at index and then advances index, so the call order must match the kernel's
// parameter order. sizeof(T) is used, so each value's type must match the declared parameter type.
template <typename T>
void SetArg(cl_kernel kernel, cl_uint& index, const T& value) {
  Check(clSetKernelArg(kernel, index++, sizeof(T), &value), "clSetKernelArg");
}

// Rounds up to a multiple of 16 so that the 16 × 16 local size divides the global size, e.g. 1080
// becomes 1088 while 1920 stays. The work items past the width or height lie outside the image.
size_t RoundUp16(size_t v) { return (v + 15) / 16 * 16; }

// Uses the POSIX process CPU clock, in milliseconds, counting all threads of the process.
double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
}  // namespace

// Runs timedPass_ - 1 untimed launches, e.g. two for a pass of 3, or none for 1 or less. clFinish
// waits for them so they cannot overlap the timed launch that follows.
void OpenClKernels::Enqueue(cl_kernel kernel, size_t width, size_t height) {
  const size_t global[2] = {RoundUp16(width), RoundUp16(height)};
  const size_t local[2] = {16, 16};
  for (int warm = 1; warm < timedPass_; ++warm) {
    Check(clEnqueueNDRangeKernel(queue_, kernel, 2, nullptr, global, local, 0, nullptr, nullptr),
          "clEnqueueNDRangeKernel");
  }
  Check(clFinish(queue_), "clFinish");
  cl_event done = nullptr;
  // The CPU span runs from enqueue to event completion, so it includes submission as well as
  // execution.
  const double cpuStart = ProcessCpuMilliseconds();
  Check(clEnqueueNDRangeKernel(queue_, kernel, 2, nullptr, global, local, 0, nullptr, &done),
        "clEnqueueNDRangeKernel");
  Check(clWaitForEvents(1, &done), "clWaitForEvents");
  lastKernelCpuMilliseconds_ = ProcessCpuMilliseconds() - cpuStart;
  cl_ulong start = 0, end = 0;
  clGetEventProfilingInfo(done, CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
  clGetEventProfilingInfo(done, CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
  clReleaseEvent(done);
  lastKernelMilliseconds_ = double(end - start) / 1e6;
}

// The destination is uploaded with its current bytes, so any pixel the kernel does not write comes
// back unchanged. There are ten arguments: three images, params, three pitches, the half flag and
// the size.
void OpenClKernels::RunMain(const PixelImage& pre, const PixelImage& cur, PixelImage& dst,
                            const KernelData& params, const CommonKernelParams& values) {
  cl_int status = CL_SUCCESS;
  KernelHolder kernel(clCreateKernel(program_, "MainKernel", &status));
  Check(status, "clCreateKernel");
  MemHolder preBuffer(Buffer(CL_MEM_READ_ONLY, pre.bytes.size(), pre.Data()));
  MemHolder curBuffer(Buffer(CL_MEM_READ_ONLY, cur.bytes.size(), cur.Data()));
  MemHolder dstBuffer(Buffer(CL_MEM_READ_WRITE, dst.bytes.size(), dst.Data()));
  // KernelData is copied byte for byte, so its host layout must match the device's. LayoutProbe
  // reports offsets and sizes for comparison.
  MemHolder paramBuffer(Buffer(CL_MEM_READ_ONLY, sizeof(KernelData), &params));
  cl_uint i = 0;
  SetArg(kernel.get(), i, preBuffer.get());
  SetArg(kernel.get(), i, curBuffer.get());
  SetArg(kernel.get(), i, dstBuffer.get());
  SetArg(kernel.get(), i, paramBuffer.get());
  SetArg(kernel.get(), i, values.inPrePitch);
  SetArg(kernel.get(), i, values.inCurPitch);
  SetArg(kernel.get(), i, values.inDstPitch);
  SetArg(kernel.get(), i, values.in16f);
  SetArg(kernel.get(), i, values.inWidth);
  SetArg(kernel.get(), i, values.inHeight);
  // The launch covers values.inWidth × inHeight, not the image's own size.
  Enqueue(kernel.get(), values.inWidth, values.inHeight);
  // The blocking read waits for the kernel and copies the whole destination buffer back into dst.
  Check(clEnqueueReadBuffer(queue_, dstBuffer.get(), CL_TRUE, 0, dst.bytes.size(), dst.Data(), 0, nullptr, nullptr),
        "clEnqueueReadBuffer");
}

// Follows the same pattern as RunMain with a single source image. The launch is sized by the
// output, and the arguments run: images, pitches, half flag, input size, output size, offset.
void OpenClKernels::RunResize(const PixelImage& src, PixelImage& dst, const ResizeKernelParams& values) {
  cl_int status = CL_SUCCESS;
  KernelHolder kernel(clCreateKernel(program_, "ResizeKernel", &status));
  Check(status, "clCreateKernel");
  MemHolder srcBuffer(Buffer(CL_MEM_READ_ONLY, src.bytes.size(), src.Data()));
  MemHolder dstBuffer(Buffer(CL_MEM_READ_WRITE, dst.bytes.size(), dst.Data()));
  cl_uint i = 0;
  SetArg(kernel.get(), i, srcBuffer.get());
  SetArg(kernel.get(), i, dstBuffer.get());
  SetArg(kernel.get(), i, values.inSrcPitch);
  SetArg(kernel.get(), i, values.inDstPitch);
  SetArg(kernel.get(), i, values.in16f);
  SetArg(kernel.get(), i, values.inWidth);
  SetArg(kernel.get(), i, values.inHeight);
  SetArg(kernel.get(), i, values.outWidth);
  SetArg(kernel.get(), i, values.outHeight);
  SetArg(kernel.get(), i, values.inOffsetX);
  SetArg(kernel.get(), i, values.inOffsetY);
  Enqueue(kernel.get(), values.outWidth, values.outHeight);
  Check(clEnqueueReadBuffer(queue_, dstBuffer.get(), CL_TRUE, 0, dst.bytes.size(), dst.Data(), 0, nullptr, nullptr),
        "clEnqueueReadBuffer");
}

// Each probe takes exactly (in, out). The write-only output starts uninitialised, so outBytes must
// cover count results. The local size is left to the implementation, and OpenCL 1.2 rejects a
// count of 0, which then throws.
std::vector<unsigned char> OpenClKernels::RunProbe(const char* name, const void* in, size_t inBytes,
                                                   size_t outBytes, size_t count) {
  cl_int status = CL_SUCCESS;
  KernelHolder kernel(clCreateKernel(program_, name, &status));
  Check(status, "clCreateKernel");
  MemHolder inBuffer(Buffer(CL_MEM_READ_ONLY, inBytes, in));
  MemHolder outBuffer(Buffer(CL_MEM_WRITE_ONLY, outBytes, nullptr));
  cl_uint i = 0;
  SetArg(kernel.get(), i, inBuffer.get());
  SetArg(kernel.get(), i, outBuffer.get());
  Check(clEnqueueNDRangeKernel(queue_, kernel.get(), 1, nullptr, &count, nullptr, 0, nullptr, nullptr),
        "clEnqueueNDRangeKernel");
  std::vector<unsigned char> out(outBytes);
  Check(clEnqueueReadBuffer(queue_, outBuffer.get(), CL_TRUE, 0, outBytes, out.data(), 0, nullptr, nullptr),
        "clEnqueueReadBuffer");
  return out;
}
