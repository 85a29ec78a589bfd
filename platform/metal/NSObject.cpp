// Foundation stand-in: reference counts and per-thread autorelease pools.
#include <Foundation/NSAutoreleasePool.hpp>

#include <algorithm>
#include <vector>

namespace NS {
namespace {

// The pools of one thread, innermost last, plus the implicit pool of a thread that opened none.
struct ThreadPools {
  std::vector<AutoreleasePool*> stack;
  std::vector<Object*> implicitObjects;

  ~ThreadPools() {
    while (!implicitObjects.empty()) {
      std::vector<Object*> batch;
      batch.swap(implicitObjects);
      for (Object* object : batch) object->release();
    }
  }
};

ThreadPools& CurrentThreadPools() {
  thread_local ThreadPools pools;
  return pools;
}

}  // namespace

Object* Object::retain() {
  references_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void Object::release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

UInteger Object::retainCount() const { return references_.load(std::memory_order_relaxed); }

Object* Object::autorelease() {
  ThreadPools& pools = CurrentThreadPools();
  if (pools.stack.empty()) {
    pools.implicitObjects.push_back(this);
  } else {
    pools.stack.back()->add(this);
  }
  return this;
}

AutoreleasePool* AutoreleasePool::alloc() { return new AutoreleasePool(); }

AutoreleasePool* AutoreleasePool::init() {
  CurrentThreadPools().stack.push_back(this);
  pushed_ = true;
  return this;
}

void AutoreleasePool::drain() { release(); }

void AutoreleasePool::add(Object* object) { objects_.push_back(object); }

// An object released here may autorelease others into this same pool: release until empty.
void AutoreleasePool::releaseContents() {
  while (!objects_.empty()) {
    std::vector<Object*> batch;
    batch.swap(objects_);
    for (Object* object : batch) object->release();
  }
}

AutoreleasePool::~AutoreleasePool() {
  if (!pushed_) return;
  std::vector<AutoreleasePool*>& stack = CurrentThreadPools().stack;
  const auto self = std::find(stack.begin(), stack.end(), this);
  // Draining a pool drains the pools still open inside it first, innermost first; their owners
  // still release the emptied pool objects themselves.
  while (self != stack.end() && stack.back() != this) {
    AutoreleasePool* nested = stack.back();
    nested->releaseContents();
    nested->pushed_ = false;
    stack.pop_back();
  }
  releaseContents();
  if (!stack.empty() && stack.back() == this) stack.pop_back();
}

}  // namespace NS
