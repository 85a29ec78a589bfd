// Direct3D 9 stand-in: the adapter list is the machine's first OpenCL device (or what a test
// supplied), described in the adapter identifier's three text fields.
#include "d3d9.h"

#ifndef CL_TARGET_OPENCL_VERSION
// The OpenCL headers need a target version; 120 selects the OpenCL 1.2 API unless the build
// already set one.
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "Direct3D9StandIn.h"

namespace {

using StandIn::Direct3D9::AdapterDescription;

// Fields are read and written under mutex. An unset supplied list means the machine's adapters, an
// empty one means no adapter at all; absent makes Direct3DCreate9 return null.
struct Direct3DState {
  std::mutex mutex;
  std::optional<std::vector<AdapterDescription>> supplied;
  bool absent = false;
};

Direct3DState& State() {
  static Direct3DState state;
  return state;
}

// Raised by each Direct3D9 construction and lowered by its Release.
std::atomic<long> liveObjects{0};

// Two-step query: first the size, which includes the terminator, then the text; resizing to strlen
// drops the terminator. Any failure gives an empty string.
std::string DeviceText(cl_device_id device, cl_device_info what) {
  size_t size = 0;
  if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The first device of the first platform that reports any device of any type.
std::optional<cl_device_id> FirstOpenClDevice() {
  cl_uint platformCount = 0;
  if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) return std::nullopt;
  std::vector<cl_platform_id> platforms(platformCount);
  if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) return std::nullopt;
  for (cl_platform_id platform : platforms) {
    cl_device_id device = nullptr;
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) == CL_SUCCESS && device) return device;
  }
  return std::nullopt;
}

// snprintf truncates to size-1 characters and terminates, so in the 32-byte DeviceName a long name
// keeps its first 31 characters.
void CopyField(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

class Direct3D9 final : public IDirect3D9 {
 public:
  explicit Direct3D9(std::vector<AdapterDescription> adapters) : adapters_(std::move(adapters)) { ++liveObjects; }

  // Flags are ignored. The record is zeroed first, so the vendor, device and version fields read 0
  // and only the three text fields are filled. With an empty adapter list every index is invalid.
  HRESULT GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* pIdentifier) override {
    if (!pIdentifier || Adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    *pIdentifier = D3DADAPTER_IDENTIFIER9{};
    const AdapterDescription& adapter = adapters_[Adapter];
    CopyField(pIdentifier->Driver, sizeof pIdentifier->Driver, adapter.driver);
    CopyField(pIdentifier->Description, sizeof pIdentifier->Description, adapter.description);
    CopyField(pIdentifier->DeviceName, sizeof pIdentifier->DeviceName, adapter.deviceName);
    return D3D_OK;
  }

  // Deletes on every call, with no reference count, so each object is released exactly once; it
  // returns 0.
  ULONG Release() override {
    --liveObjects;
    delete this;
    return 0;
  }

 private:
  // Private, so only Release can destroy the object.
  ~Direct3D9() = default;
  std::vector<AdapterDescription> adapters_;
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) return nullptr;
  std::optional<std::vector<AdapterDescription>> supplied;
  {
    std::lock_guard lock(State().mutex);
    if (State().absent) return nullptr;
    // The supplied list is copied under the lock and the object built outside it, so the slow
    // first machine query does not hold the mutex.
    supplied = State().supplied;
  }
  return new Direct3D9(supplied ? std::move(*supplied) : StandIn::Direct3D9::MachineAdapters());
}

namespace StandIn::Direct3D9 {

// Leaves the WithoutDirect3D setting as it was.
void SupplyAdapters(std::vector<AdapterDescription> adapters) {
  std::lock_guard lock(State().mutex);
  State().supplied = std::move(adapters);
}

void WithoutDirect3D(bool absent) {
  std::lock_guard lock(State().mutex);
  State().absent = absent;
}

void UseMachineAdapters() {
  std::lock_guard lock(State().mutex);
  State().supplied.reset();
  State().absent = false;
}

std::vector<AdapterDescription> MachineAdapters() {
  // Asking the OpenCL platforms is slow the first time, and the answer does not change.
  static const std::vector<AdapterDescription> adapters = [] {
    std::vector<AdapterDescription> found;
    // Computed once per process; devices that appear later are not seen. Driver gets the driver
    // version, description the device name, and the device name field is a fixed display name.
    if (auto device = FirstOpenClDevice()) {
      found.push_back({DeviceText(*device, CL_DRIVER_VERSION), DeviceText(*device, CL_DEVICE_NAME), "\\\\.\\DISPLAY1"});
    }
    return found;
  }();
  return adapters;
}

long LiveObjectCount() { return liveObjects.load(); }

}  // namespace StandIn::Direct3D9
