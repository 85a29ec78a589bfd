// Foundation stand-in: autorelease pools. Pools nest per thread; autorelease() files an object
// in the innermost pool of the calling thread. A thread without a pool has an implicit one that
// is drained when the thread ends (as the modern Objective-C runtime does).
#pragma once
#include <vector>

#include "NSObject.hpp"

namespace NS {

class AutoreleasePool final : public Object {
 public:
  static AutoreleasePool* alloc();
  AutoreleasePool* init();
  // Releases every object filed since init(), including those of pools nested inside this one.
  void drain();

 private:
  friend class Object;
  AutoreleasePool() = default;
  ~AutoreleasePool() override;
  void add(Object* object);
  void releaseContents();

  std::vector<Object*> objects_;
  bool pushed_ = false;
};

}  // namespace NS
