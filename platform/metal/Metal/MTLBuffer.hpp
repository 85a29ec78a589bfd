// Metal stand-in: buffers live in host memory (shared storage), so contents() is their memory.
#pragma once
#include <memory>

#include "MTLTypes.hpp"

namespace MTL {

class Device;

class Buffer final : public NS::Object {
 public:
  void* contents() const { return bytes_.get(); }
  NS::UInteger length() const { return length_; }
  Device* device() const { return device_; }

 private:
  friend class Device;
  Buffer(Device* device, NS::UInteger length, std::unique_ptr<unsigned char[]> bytes);
  ~Buffer() override;

  Device* device_;
  NS::UInteger length_;
  std::unique_ptr<unsigned char[]> bytes_;
};

}  // namespace MTL
