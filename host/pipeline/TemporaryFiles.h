// Temporary files being written and folders made for the output, recorded so that a thread that
// ends the process at once (on a second stop signal) can remove them first and leave no part of a
// file, nor a folder it made for nothing, behind.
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

// A folder this process made, which RemoveRecordedTemporaryFiles removes while the record lives if
// it is empty by then: after the files, the folders made last first. `path` is taken from the
// working folder. Make the record with the folder, under HoldOffTemporaryFileRemoval. Paths longer
// than the registry holds, or more folders than it has room for, go unregistered.
class MadeFolderRecord {
 public:
  explicit MadeFolderRecord(const char* path);
  ~MadeFolderRecord();
  MadeFolderRecord(const MadeFolderRecord&) = delete;
  MadeFolderRecord& operator=(const MadeFolderRecord&) = delete;

 private:
  int slot_;
};

// Held while a temporary file or a folder is made and recorded: RemoveRecordedTemporaryFiles waits
// for every hold to end, so nothing made just before the process ends goes unrecorded.
std::shared_lock<std::shared_mutex> HoldOffTemporaryFileRemoval();

// Removes every file recorded now, then every recorded folder that is empty, and keeps every later
// HoldOffTemporaryFileRemoval waiting: for a thread that ends the process next.
void RemoveRecordedTemporaryFiles();

}  // namespace qvx::host
