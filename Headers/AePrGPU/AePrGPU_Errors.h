// GPU error reports shared by the After Effects and Premiere Pro units. Each including unit defines
// QVX_GPU_FAIL_CODE (512 for After Effects, 0x80000000 for Premiere Pro) before including, and
// gets its own copy of the reporting functions with that code.
#pragma once

#ifndef QVX_GPU_FAIL_CODE
#error "Define QVX_GPU_FAIL_CODE (the including unit's GPU failure code) before including AePrGPU_Errors.h"
#endif

#include "LogsController.h"

// Namespace-scope constants have internal linkage: each unit keeps its own failure code.
constexpr int kGPUFailCode = static_cast<int>(QVX_GPU_FAIL_CODE);

#if defined(AE_OS_MAC)
#include <Foundation/Foundation.hpp>

// Objects handed back autoreleased while it lives (libraries, functions, strings, per-call
// buffers) are released when it ends.
class ScopedAutoreleasePool {
 public:
  ScopedAutoreleasePool() : pool_(NS::AutoreleasePool::alloc()->init()) {}
  ~ScopedAutoreleasePool() { pool_->release(); }
  ScopedAutoreleasePool(const ScopedAutoreleasePool&) = delete;
  ScopedAutoreleasePool& operator=(const ScopedAutoreleasePool&) = delete;

 private:
  NS::AutoreleasePool* pool_;
};

// 0 for no error; otherwise logs the error's description and answers the unit's failure code.
[[maybe_unused]] static int MTLErr(NS::Error* error) {
  if (!error) return 0;
  const NS::String* description = error->localizedDescription();
  LOG_ERROR("Metal error: " << (description ? description->utf8String() : ""));
  return kGPUFailCode;
}
#endif
