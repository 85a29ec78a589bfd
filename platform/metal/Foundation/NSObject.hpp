// Foundation stand-in: reference-counted objects with Cocoa's ownership rules.
// alloc/new*/copy results are owned by the caller (+1); everything else comes back
// autoreleased into the calling thread's innermost pool.
#pragma once
#include <atomic>

#include "NSTypes.hpp"

namespace NS {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Object* retain();
  void release();
  Object* autorelease();
  UInteger retainCount() const;

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<UInteger> references_{1};
};

// Typed forms so callers keep their static type, as in the C++ interface to Metal.
template <typename T>
T* Retain(T* object) {
  if (object) object->retain();
  return object;
}
template <typename T>
T* Autorelease(T* object) {
  if (object) object->autorelease();
  return object;
}

}  // namespace NS
