// Metal stand-in: the device, its buffers, libraries and pipelines.
#include <Metal/Metal.hpp>

#include <KernelCpp.h>

#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "MetalSourceScan.hpp"

namespace MTL {

// One device per process, as on a Mac with one GPU; every call hands out a new reference.
Device* CreateSystemDefaultDevice() {
  // The static keeps the first reference and every call adds one, so the device is never freed
  // however callers release it.
  static Device* const device = new Device();
  return NS::Retain(device);
}

NS::String* Device::name() const {
  return NS::String::string("Quorvex Metal stand-in (CPU)", NS::UTF8StringEncoding);
}

CommandQueue* Device::newCommandQueue() { return new CommandQueue(this); }

Buffer* Device::newBuffer(NS::UInteger length, ResourceOptions) {
  // Zero length yields nullptr as well.
  if (length == 0) return nullptr;
  // Metal answers nil when it has no memory for the buffer.
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length]());
  if (!bytes) return nullptr;
  return new Buffer(this, length, std::move(bytes));
}

Buffer* Device::newBuffer(const void* bytes, NS::UInteger length, ResourceOptions options) {
  // A zero length reaches the check above and also gives nullptr.
  if (!bytes) return nullptr;
  Buffer* buffer = newBuffer(length, options);
  if (buffer) std::memcpy(buffer->contents(), bytes, length);
  return buffer;
}

Library* Device::newLibrary(const NS::String* source, const CompileOptions*, NS::Error** error) {
  if (!source) {
    if (error) *error = NS::Error::error(LibraryErrorDomain, LibraryErrorInternal, "source is nil");
    return nullptr;
  }
  StandIn::SourceScan scan = StandIn::ScanMetalSource(source->utf8String());
  const bool failed = scan.hasErrors();
  // Warnings alone still fill error, yet a library is returned; errors fill it and return nullptr.
  if (!scan.diagnostics.empty() && error) {
    *error = NS::Error::error(LibraryErrorDomain,
                              failed ? LibraryErrorCompileFailure : LibraryErrorCompileWarning,
                              StandIn::FormatDiagnostics(scan.diagnostics, failed));
  }
  if (failed) return nullptr;
  std::map<std::string, std::vector<NS::UInteger>> kernels;
  for (StandIn::KernelDeclaration& kernel : scan.kernels) {
    // emplace keeps the first of two kernels with the same name.
    kernels.emplace(std::move(kernel.name), std::move(kernel.bufferIndices));
  }
  return new Library(this, std::move(kernels));
}

ComputePipelineState* Device::newComputePipelineState(const Function* function, NS::Error** error) {
  if (!function) {
    if (error) *error = NS::Error::error(LibraryErrorDomain, LibraryErrorInternal, "function is nil");
    return nullptr;
  }
  // Copies the function's resolved kernel and buffer indices; the pipeline does not refer back to
  // the function.
  return new ComputePipelineState(this, function->name_, function->entry_, function->bufferIndices_);
}

Buffer::Buffer(Device* device, NS::UInteger length, std::unique_ptr<unsigned char[]> bytes)
    : device_(NS::Retain(device)), length_(length), bytes_(std::move(bytes)) {}

Buffer::~Buffer() { device_->release(); }

Function::Function(Device* device, std::string name, const CppKernelEntry* entry,
                   std::vector<NS::UInteger> bufferIndices)
    : device_(NS::Retain(device)), name_(std::move(name)), entry_(entry),
      bufferIndices_(std::move(bufferIndices)) {}

Function::~Function() { device_->release(); }

NS::String* Function::name() const { return NS::String::string(name_.c_str(), NS::UTF8StringEncoding); }

Library::Library(Device* device, std::map<std::string, std::vector<NS::UInteger>> kernels)
    : device_(NS::Retain(device)), kernels_(std::move(kernels)) {}

Library::~Library() { device_->release(); }

Function* Library::newFunction(const NS::String* functionName) {
  if (!functionName) return nullptr;
  const auto declared = kernels_.find(functionName->utf8String());
  if (declared == kernels_.end()) return nullptr;
  // A kernel must both be declared in the Metal text and have a registered C++ form, else nullptr.
  const CppKernelEntry* entry = FindCppKernel(declared->first.c_str());
  if (!entry) return nullptr;
  // The function shares the library's device and holds its own reference on it.
  return new Function(device_, declared->first, entry, declared->second);
}

ComputePipelineState::ComputePipelineState(Device* device, std::string name, const CppKernelEntry* entry,
                                           std::vector<NS::UInteger> bufferIndices)
    : device_(NS::Retain(device)), name_(std::move(name)), entry_(entry),
      bufferIndices_(std::move(bufferIndices)) {}

ComputePipelineState::~ComputePipelineState() { device_->release(); }

}  // namespace MTL
