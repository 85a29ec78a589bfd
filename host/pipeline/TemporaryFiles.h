// Temporary files being written, recorded in fixed storage that a signal handler can read, so that
// a handler that ends the process can remove them first and leave no part of a file behind.
#pragma once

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

// Removes every file recorded now. Async-signal-safe: for a handler that ends the process.
void RemoveRecordedTemporaryFiles();

}  // namespace qvx::host
