// Metal stand-in: the one device of this machine, backed by the CPU.
#pragma once
#include "MTLBuffer.hpp"
#include "MTLComputePipeline.hpp"
#include "MTLLibrary.hpp"
#include "MTLTypes.hpp"

namespace MTL {

class CommandQueue;

class Device final : public NS::Object {
 public:
  NS::String* name() const;

  // Owned by the caller (+1), as every new* result.
  CommandQueue* newCommandQueue();
  Buffer* newBuffer(NS::UInteger length, ResourceOptions options);
  Buffer* newBuffer(const void* bytes, NS::UInteger length, ResourceOptions options);

  // Compiler diagnostics come back through error (autoreleased): with a library for warnings
  // only, without one for errors. On success error is left as it was.
  Library* newLibrary(const NS::String* source, const CompileOptions* options, NS::Error** error);
  ComputePipelineState* newComputePipelineState(const Function* function, NS::Error** error);

 private:
  friend Device* CreateSystemDefaultDevice();
  Device() = default;
};

// Owned by the caller (+1).
Device* CreateSystemDefaultDevice();

}  // namespace MTL
