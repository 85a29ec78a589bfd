/*
 * Gives GpuDevice its default Fill and Read, which stage through a host vector and the device's
 * own Upload or Download. It also builds the info listing by trying OpenCL, Metal and CUDA in that
 * order, with one listing each: the device name and build when the device opens, or the GpuError
 * text when it does not.
 */
#include "host/gpu/GpuDevice.h"

namespace qvx::host {

void GpuDevice::Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill) {
  // The staging vector starts zeroed, so bytes the callback leaves untouched are uploaded as
  // zeros; the whole `size` is always sent.
  std::vector<unsigned char> staging(size);
  fill(staging.data());
  Upload(memory, staging.data(), size);
}

void GpuDevice::Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read) {
  std::vector<unsigned char> staging(size);
  Download(memory, staging.data(), size);
  read(staging.data());
}

std::string FrameworkName(PF_GPU_Framework framework) {
  switch (framework) {
    case PF_GPU_Framework_OPENCL: return "OpenCL";
    case PF_GPU_Framework_METAL: return "Metal";
    case PF_GPU_Framework_CUDA: return "CUDA";
    default: return "framework " + std::to_string(framework);
  }
}

namespace {
// Which build of the effect runs on a framework's devices.
const char* BuildFor(PF_GPU_Framework framework) {
  return framework == PF_GPU_Framework_METAL ? "mac build" : "win build";
}

GpuDeviceListing Listing(PF_GPU_Framework framework, std::unique_ptr<GpuDevice> (*open)()) {
  try {
    const auto device = open();
    return {FrameworkName(framework), device->Name(), std::string("available (") + BuildFor(framework) + ")"};
  } catch (const GpuError& error) {
    return {FrameworkName(framework), "", std::string("unavailable: ") + error.what()};
  }
}
}  // namespace

std::vector<GpuDeviceListing> ListGpuDevices() {
  std::vector<GpuDeviceListing> listings;
  listings.push_back(Listing(PF_GPU_Framework_OPENCL, OpenOpenClDevice));
  listings.push_back(Listing(PF_GPU_Framework_METAL, OpenMetalDevice));
  // A known reason is checked before CUDA is opened, so this listing explains the failure without
  // opening the device; its device column then reads "device 0".
  if (const auto reason = CudaUnavailableReason()) {
    listings.push_back({"CUDA", "device 0", "unavailable: CUDA cannot run on this machine: " + *reason});
  } else {
    listings.push_back(Listing(PF_GPU_Framework_CUDA, OpenCudaDevice));
  }
  return listings;
}

}  // namespace qvx::host
