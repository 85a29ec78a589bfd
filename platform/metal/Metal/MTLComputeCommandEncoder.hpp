// Metal stand-in: encodes compute dispatches into its command buffer.
#pragma once
#include "MTLCommandBuffer.hpp"

namespace MTL {

class ComputeCommandEncoder final : public NS::Object {
 public:
  void setComputePipelineState(const ComputePipelineState* state);
  void setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
  void dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup);
  void endEncoding();

 private:
  friend class CommandBuffer;
  explicit ComputeCommandEncoder(CommandBuffer* commandBuffer);
  ~ComputeCommandEncoder() override;

  // Retained, so the command buffer outlives its encoder.
  CommandBuffer* commandBuffer_;
  // Current state, copied into each dispatch; the encoder owns these references and releases them
  // when replaced and on destruction.
  ComputePipelineState* pipeline_ = nullptr;
  std::array<BufferBinding, MaxBufferBindings> bindings_{};
  bool ended_ = false;
};

}  // namespace MTL
