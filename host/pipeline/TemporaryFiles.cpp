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
struct RecordSlot {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  unsigned order = 0;  // when it was recorded, for the folders
  char name[4096];
};
std::array<RecordSlot, 128> gTemporaries;  // more than the render threads writing at once
std::array<RecordSlot, 64> gFolders;       // more than an output path makes
std::atomic<unsigned> gRecorded{0};
std::shared_mutex gMaking;

template <size_t kSlots>
int Record(std::array<RecordSlot, kSlots>& slots, int folder, const char* name) {
  if (std::strlen(name) >= sizeof(RecordSlot::name)) return -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[i].folder = folder;
    slots[i].order = ++gRecorded;
    std::strcpy(slots[i].name, name);
    slots[i].state = kReady;
    return static_cast<int>(i);
  }
  return -1;
}

// Innermost first: a folder made later lies within, or is reached through, those made before it.
void RemoveRecordedFolders() {
  for (unsigned below = ~0u;;) {
    RecordSlot* latest = nullptr;
    for (RecordSlot& slot : gFolders) {
      if (slot.state.load() == kReady && slot.order < below && (!latest || slot.order > latest->order)) latest = &slot;
    }
    if (!latest) return;
    unlinkat(latest->folder, latest->name, AT_REMOVEDIR);  // fails, and so keeps it, unless it is empty
    below = latest->order;
  }
}
}  // namespace

std::shared_lock<std::shared_mutex> HoldOffTemporaryFileRemoval() { return std::shared_lock(gMaking); }

TemporaryFileRecord::TemporaryFileRecord(int folder, const char* name) : slot_(Record(gTemporaries, folder, name)) {}

TemporaryFileRecord::~TemporaryFileRecord() {
  if (slot_ >= 0) gTemporaries[static_cast<size_t>(slot_)].state = kFree;
}

MadeFolderRecord::MadeFolderRecord(const char* path) : slot_(Record(gFolders, AT_FDCWD, path)) {}

MadeFolderRecord::~MadeFolderRecord() {
  if (slot_ >= 0) gFolders[static_cast<size_t>(slot_)].state = kFree;
}

void RemoveRecordedTemporaryFiles() {
  gMaking.lock();  // never let go: the process ends next
  for (RecordSlot& slot : gTemporaries) {
    if (slot.state.load() == kReady) unlinkat(slot.folder, slot.name, 0);
  }
  RemoveRecordedFolders();
}

}  // namespace qvx::host
