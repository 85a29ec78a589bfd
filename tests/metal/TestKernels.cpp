// Tiny kernels in the C++ dialect, standing in for the kernel set while the stand-in is tested
// on its own. Each `run` covers the threads of one or more neighbouring threadgroups.
#include "TestKernels.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

template <typename T>
T* At(void* const* buffers, int index) {
  return static_cast<T*>(buffers[index]);
}

// out[y * pitch + x] = y * 1000 + x over width x height; values {width, height, pitch}.
void FillIndex(void* const* buffers, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  float* out = At<float>(buffers, 0);
  const uint32_t* values = At<uint32_t>(buffers, 1);
  for (uint32_t y = y0; y < y1 && y < values[1]; ++y) {
    for (uint32_t x = x0; x < x1 && x < values[0]; ++x) {
      out[y * values[2] + x] = static_cast<float>(y * 1000 + x);
    }
  }
}

// out = in * factor over width x height; values {width, height, pitch, factor bits}.
void Scale(void* const* buffers, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const float* in = At<float>(buffers, 0);
  float* out = At<float>(buffers, 1);
  const uint32_t* values = At<uint32_t>(buffers, 2);
  float factor = 0;
  std::memcpy(&factor, &values[3], sizeof factor);
  for (uint32_t y = y0; y < y1 && y < values[1]; ++y) {
    for (uint32_t x = x0; x < x1 && x < values[0]; ++x) {
      out[y * values[2] + x] = in[y * values[2] + x] * factor;
    }
  }
}

bool HoldsOrigin(uint32_t x0, uint32_t y0) { return x0 == 0 && y0 == 0; }

// The threadgroup at the origin appends the token to the log {count, entries...}.
void AppendToken(void* const* buffers, uint32_t x0, uint32_t y0, uint32_t, uint32_t) {
  if (!HoldsOrigin(x0, y0)) return;
  uint32_t* log = At<uint32_t>(buffers, 0);
  log[1 + log[0]++] = *At<uint32_t>(buffers, 1);
}

bool SpinUntil(const std::atomic<uint32_t>& value, uint32_t atLeast) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (value.load() < atLeast) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// Holds its threadgroup until the test opens the gate (buffer 0).
void WaitForGate(void* const* buffers, uint32_t, uint32_t, uint32_t, uint32_t) {
  SpinUntil(*At<std::atomic<uint32_t>>(buffers, 0), 1);
}

// Each threadgroup arrives (buffer 0) and waits for a second one; those that met count in buffer 1.
void Rendezvous(void* const* buffers, uint32_t, uint32_t, uint32_t, uint32_t) {
  auto& arrivals = *At<std::atomic<uint32_t>>(buffers, 0);
  arrivals.fetch_add(1);
  if (SpinUntil(arrivals, 2)) At<std::atomic<uint32_t>>(buffers, 1)->fetch_add(1);
}

const CppKernelEntry kTestKernels[] = {
    {"FillIndex", FillIndex},   {"Scale", Scale},           {"AppendToken", AppendToken},
    {"WaitForGate", WaitForGate}, {"Rendezvous", Rendezvous},
};

}  // namespace

const CppKernelEntry* FindCppKernel(const char* name) {
  for (const CppKernelEntry& entry : kTestKernels) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

const char* const kTestKernelSource = R"(#include <metal_stdlib>
using namespace metal;

kernel void FillIndex(device float* out [[buffer(0)]], constant uint* values [[buffer(1)]],
                      uint2 gid [[thread_position_in_grid]]) {}
kernel void Scale(const device float* in [[buffer(0)]], device float* out [[buffer(1)]],
                  constant uint* values [[buffer(2)]], uint2 gid [[thread_position_in_grid]]) {}
kernel void AppendToken(device uint* log [[buffer(0)]], constant uint* token [[buffer(1)]]) {}
kernel void WaitForGate(device atomic_uint* gate [[buffer(0)]]) {}
kernel void Rendezvous(device atomic_uint* arrivals [[buffer(0)]], device atomic_uint* met [[buffer(1)]]) {}
// Declared, but the stand-in has no C++ form of it.
kernel void NoCppForm(device float* out [[buffer(0)]]) {}
)";
