// Metal stand-in: a library "compiled" from Metal text. Each kernel the text declares resolves to
// the C++ dialect of the same kernel, which the stand-in runs on CPU threads.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "MTLTypes.hpp"

struct CppKernelEntry;

namespace MTL {

class Device;

class CompileOptions final : public NS::Object {
 public:
  static CompileOptions* alloc() { return new CompileOptions(); }
  CompileOptions* init() { return this; }

 private:
  CompileOptions() = default;
};

class Function final : public NS::Object {
 public:
  NS::String* name() const;
  Device* device() const { return device_; }

 private:
  friend class Library;
  friend class Device;
  Function(Device* device, std::string name, const CppKernelEntry* entry,
           std::vector<NS::UInteger> bufferIndices);
  ~Function() override;

  Device* device_;
  std::string name_;
  const CppKernelEntry* entry_;
  std::vector<NS::UInteger> bufferIndices_;
};

class Library final : public NS::Object {
 public:
  // Owned by the caller; nullptr when the text declares no kernel of that name or the
  // stand-in has no C++ form of it.
  Function* newFunction(const NS::String* functionName);
  Device* device() const { return device_; }

 private:
  friend class Device;
  Library(Device* device, std::map<std::string, std::vector<NS::UInteger>> kernels);
  ~Library() override;

  Device* device_;
  // Declared kernel name -> buffer indices its parameter list binds.
  std::map<std::string, std::vector<NS::UInteger>> kernels_;
};

}  // namespace MTL
