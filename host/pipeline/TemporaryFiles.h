// Temporary files being written, recorded so that a thread that ends the process at once (on a
// second stop signal) can remove them first and leave no part of a file behind.
#pragma once
#include <shared_mutex>

namespace qvx::host {

// A temporary file that RemoveRecordedTemporaryFiles removes while the record lives: `name` within
// the open folder `folder` (or AT_FDCWD), as unlinkat() takes them. Names longer than the registry
// holds, or more files at once than it has room for, go unregistered.
class TemporaryFileRecord {
 public:
  TemporaryFileRecord(int folder, const char* name);
  ~TemporaryFileRecord();
  TemporaryFileRecord(const TemporaryFileRecord&) = delete;
  TemporaryFileRecord& operator=(const TemporaryFileRecord&) = delete;

 private:
  int slot_;
};

// Held while a temporary file is made and recorded: RemoveRecordedTemporaryFiles waits for every
// hold to end, so no file made just before the process ends goes unrecorded.
std::shared_lock<std::shared_mutex> HoldOffTemporaryFileRemoval();

// Removes every file recorded now and keeps every later HoldOffTemporaryFileRemoval waiting: for
// a thread that ends the process next.
void RemoveRecordedTemporaryFiles();

}  // namespace qvx::host
