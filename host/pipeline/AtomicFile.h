// Files written whole or not at all: the bytes go to a temporary name in the target's folder and
// take the final name only once every byte is written and the file is closed, so a full disk, a
// signal or a crash never leaves part of a file under the final name.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/pipeline/CallFaults.h"

namespace qvx::host {

// The writer's system calls, which tests can make fail by name.
enum class FileCall { Open, Write, Close, Rename, Count };
const char* FileCallName(FileCall call);  // "open", "write", "close", "rename"

// A fault's code is the errno the call fails with; a "nothing" fault on write makes every write
// a short one (half the bytes asked, at least one).
class FileFaults : public CallFaults<FileCall, int> {
 public:
  void Clear() { ClearPlanned(true); }
};
// The faults every writer of this process obeys.
FileFaults& WriterFaults();

// Where the producer of a file puts its bytes.
class FileSink {
 public:
  // Throws FrameError naming the file and the system's reason.
  virtual void Write(const void* bytes, size_t size) = 0;

 protected:
  ~FileSink() = default;
};

// Writes `path` with the bytes `produce` hands to its sink, replacing any file of that name only
// when all went well. Throws FrameError ("cannot write 'PATH': REASON", or "cannot create
// temporary file 'NAME' for 'PATH': REASON"); the temporary file is gone on every way out.
void WriteFileAtomically(const std::string& path, const std::function<void(FileSink&)>& produce);

// Whether `name` is exactly one of this writer's temporary names (".TARGET.PID.N.partial", or the
// short ".quorvex-host.PID.N.partial" a target too long for the rest gets), for a target whose name
// `isTarget` accepts. Any process of any pid namespace may have made it: the number tells nothing.
bool IsTemporaryFileName(std::string_view name, const std::function<bool(std::string_view)>& isTarget);

}  // namespace qvx::host
