// Metal stand-in: a compute pipeline is a resolved kernel ready to dispatch.
#pragma once
#include <string>
#include <vector>

#include "MTLTypes.hpp"

struct CppKernelEntry;

namespace MTL {

class Device;

class ComputePipelineState final : public NS::Object {
 public:
  NS::UInteger maxTotalThreadsPerThreadgroup() const { return MaxTotalThreadsPerThreadgroup; }
  NS::UInteger threadExecutionWidth() const { return 32; }
  Device* device() const { return device_; }

  // Stand-in internals, used when a command buffer runs.
  const CppKernelEntry* kernel() const { return entry_; }
  const std::string& kernelName() const { return name_; }
  const std::vector<NS::UInteger>& bufferIndices() const { return bufferIndices_; }

 private:
  friend class Device;
  ComputePipelineState(Device* device, std::string name, const CppKernelEntry* entry,
                       std::vector<NS::UInteger> bufferIndices);
  ~ComputePipelineState() override;

  Device* device_;
  std::string name_;
  const CppKernelEntry* entry_;
  std::vector<NS::UInteger> bufferIndices_;
};

}  // namespace MTL
