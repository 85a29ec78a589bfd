/*
 * Owns the Drawbot objects that plug-ins create, in one process-wide registry keyed by the raw
 * pointer that serves as each object's reference, and implements a session's call counting and
 * fault injection. Suite functions hand new objects to adoptObject, look them up by handle and
 * kind with findObject, and free them with destroyObject. A session's destructor frees whatever
 * remains of its own objects through destroyObjectsOf. Every registry access holds the registry's
 * mutex.
 */
#include <mutex>
#include <unordered_map>

#include "DrawbotObjects.h"

namespace drawbot {
namespace {

// Indexed by Call, so the names must follow the enum's order; the assert below checks only the
// count.
constexpr const char* kCallNames[] = {
    "GetSupplier", "GetSurface", "NewBrush", "GetDefaultFontSize", "NewDefaultFont",
    "NewImageFromBuffer", "NewPath", "ReleaseObject", "FillPath", "DrawImage",
    "DrawString", "AddRect", "PF_GetDrawingReference",
};
static_assert(std::size(kCallNames) == static_cast<size_t>(Call::Count));

constexpr const char* kObjectKindNames[] = {"brush", "path", "font", "image"};
static_assert(std::size(kObjectKindNames) == static_cast<size_t>(ObjectKind::Count));

struct ObjectRegistry {
  std::mutex mutex;
  std::unordered_map<_DRAWBOT_ObjectRef*, std::unique_ptr<_DRAWBOT_ObjectRef>> live;
};
ObjectRegistry& registry() {
  static ObjectRegistry instance;
  return instance;
}

}  // namespace

const char* callName(Call call) { return kCallNames[static_cast<size_t>(call)]; }
const char* objectKindName(ObjectKind kind) { return kObjectKindNames[static_cast<size_t>(kind)]; }

DRAWBOT_ObjectRef adoptObject(std::unique_ptr<_DRAWBOT_ObjectRef> object) {
  std::lock_guard lock(registry().mutex);
  _DRAWBOT_ObjectRef* ref = object.get();
  registry().live.emplace(ref, std::move(object));
  return ref;
}

// Null both for an unknown handle and for a handle of another kind, such as a path passed where a
// brush is expected.
_DRAWBOT_ObjectRef* findObject(DRAWBOT_ObjectRef ref, ObjectKind kind) {
  std::lock_guard lock(registry().mutex);
  auto found = registry().live.find(ref);
  if (found == registry().live.end() || found->second->kind != kind) return nullptr;
  return found->second.get();
}

bool destroyObject(DRAWBOT_ObjectRef ref) {
  // Declared outside the locked block, so the object is destroyed only after the mutex is
  // released.
  std::unique_ptr<_DRAWBOT_ObjectRef> doomed;
  {
    std::lock_guard lock(registry().mutex);
    auto found = registry().live.find(ref);
    if (found == registry().live.end()) return false;
    doomed = std::move(found->second);
    registry().live.erase(found);
  }
  return true;
}

void destroyObjectsOf(const DrawingSession* session) {
  // Declared before the lock, so the collected objects are destroyed only after the lock is
  // released.
  std::vector<std::unique_ptr<_DRAWBOT_ObjectRef>> doomed;
  std::lock_guard lock(registry().mutex);
  for (auto it = registry().live.begin(); it != registry().live.end();) {
    if (it->second->session == session) {
      doomed.push_back(std::move(it->second));
      it = registry().live.erase(it);
    } else {
      ++it;
    }
  }
}

DrawingSession::DrawingSession(Canvas& canvas, std::string fontPath)
    : canvas_(canvas),
      fontPath_(std::move(fontPath)),
      drawRef_(new _DRAWBOT_DrawRef{this}),
      supplierRef_(new _DRAWBOT_SupplierRef{this}),
      surfaceRef_(new _DRAWBOT_SurfaceRef{this}) {}

DrawingSession::~DrawingSession() { destroyObjectsOf(this); }

DRAWBOT_DrawRef DrawingSession::drawRef() { return drawRef_.get(); }
DRAWBOT_SupplierRef DrawingSession::supplierRef() { return supplierRef_.get(); }
DRAWBOT_SurfaceRef DrawingSession::surfaceRef() { return surfaceRef_.get(); }

TextRenderer& DrawingSession::text() {
  // Built on first use, so FreeType is started only once text is needed.
  if (!text_) text_ = std::make_unique<TextRenderer>(fontPath_);
  return *text_;
}

void DrawingSession::failCall(Call call, A_Err code, int occurrence) {
  faults_[index(call)] = Fault{code, occurrence, calls_[index(call)]};
}

void DrawingSession::clearFaults() { faults_.fill(Fault{}); }

A_Err DrawingSession::enter(Call call) {
  // The call is counted even when it fails. With a plan made after 3 calls (callsAtPlan 3) and
  // occurrence 2, only the 5th call fails; occurrence 0 fails every call and -1 fails none.
  const int count = ++calls_[index(call)];
  const Fault& fault = faults_[index(call)];
  if (fault.occurrence == 0) return fault.code;
  if (fault.occurrence > 0 && count - fault.callsAtPlan == fault.occurrence) return fault.code;
  return PF_Err_NONE;
}

int DrawingSession::liveObjects() const {
  int live = 0;
  for (const ObjectTally& tally : tallies_) live += tally.live();
  return live;
}

int DrawingSession::createdObjects() const {
  int created = 0;
  for (const ObjectTally& tally : tallies_) created += tally.created;
  return created;
}

}  // namespace drawbot
