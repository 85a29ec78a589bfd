#include "host/pipeline/TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace qvx::host {

namespace {
// Read while the other threads go on writing, so only lock-free atomics and fixed storage.
enum SlotState : int { kFree, kFilling, kReady };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  char name[4096];
};
std::array<TemporarySlot, 128> gTemporaries;  // more than the render threads writing at once
std::shared_mutex gMaking;
}  // namespace

std::shared_lock<std::shared_mutex> HoldOffTemporaryFileRemoval() { return std::shared_lock(gMaking); }

TemporaryFileRecord::TemporaryFileRecord(int folder, const char* name) : slot_(-1) {
  if (std::strlen(name) >= sizeof(TemporarySlot::name)) return;
  for (size_t i = 0; i < gTemporaries.size(); ++i) {
    int expected = kFree;
    if (!gTemporaries[i].state.compare_exchange_strong(expected, kFilling)) continue;
    gTemporaries[i].folder = folder;
    std::strcpy(gTemporaries[i].name, name);
    gTemporaries[i].state = kReady;
    slot_ = static_cast<int>(i);
    return;
  }
}

TemporaryFileRecord::~TemporaryFileRecord() {
  if (slot_ >= 0) gTemporaries[static_cast<size_t>(slot_)].state = kFree;
}

void RemoveRecordedTemporaryFiles() {
  gMaking.lock();  // never let go: the process ends next
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.state.load() == kReady) unlinkat(slot.folder, slot.name, 0);
  }
}

}  // namespace qvx::host
