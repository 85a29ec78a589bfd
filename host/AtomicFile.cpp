/*
 * Writes a file so that readers of the target path only ever see the old file or the complete new
 * one. WriteFileAtomically opens a fresh hidden temporary beside the target and passes the caller
 * a FileSink. The caller's bytes go through a retrying write loop. The temporary is then closed
 * and renamed over the target. RAII guards close the descriptor once and remove the temporary on
 * any throw, and a shared FileFaults table can make open, write, close or rename fail on demand.
 */
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/RgbaImage.h"
#include "host/StopSignals.h"

namespace qvx::host {

namespace {
namespace fs = std::filesystem;

constexpr const char* kTemporarySuffix = ".partial";

FileFaults gWriterFaults;

// Turns a planned fault into an errno-style code; a fault marked `nothing` is not an error here,
// so it yields no code.
std::optional<int> Injected(FileCall call) {
  const auto fault = gWriterFaults.OnCall(call);
  if (!fault || fault->nothing) return std::nullopt;
  return fault->code;
}

[[noreturn]] void Fail(const std::string& path, int error) {
  throw FrameError("cannot write '" + path + "': " + std::strerror(error));
}

// The temporary name: hidden, in the same folder (so the rename stays on one file system), and
// never a ".png", so a folder of frames never takes it for one.
std::string TemporaryPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const fs::path target(path);
  // Pid plus a process-wide counter keeps concurrent writers apart: "out/f.png" in process 4242 on
  // its first call gives "out/.f.png.4242.0.partial".
  const std::string name = "." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                           std::to_string(counter++) + kTemporarySuffix;
  return (target.parent_path() / name).string();
}

class DescriptorSink : public FileSink {
 public:
  DescriptorSink(int descriptor, const std::string& path) : descriptor_(descriptor), path_(path) {}

  void Write(const void* bytes, size_t size) override {
    const auto* next = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked, so the loop advances by what was taken until every
    // byte is out; EINTR just retries.
    while (size > 0) {
      const ssize_t written = WriteSome(next, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        Fail(path_, errno);
      }
      if (written == 0) Fail(path_, EIO);  // a regular file that takes nothing will take no more
      next += written;
      size -= static_cast<size_t>(written);
    }
  }

 private:
  ssize_t WriteSome(const char* bytes, size_t size) {
    const auto fault = gWriterFaults.OnCall(FileCall::Write);
    if (fault && !fault->nothing) {
      errno = fault->code;
      return -1;
    }
    // A `nothing` fault forces a short write (10 bytes become 5, and 1 stays 1), which exercises
    // the loop above.
    if (fault) size = std::max<size_t>(1, size / 2);
    return ::write(descriptor_, bytes, size);
  }

  int descriptor_;
  // Bound to the caller's string, which outlives the sink inside WriteFileAtomically.
  const std::string& path_;
};

int OpenTemporary(const std::string& path, std::string& temporary) {
  // O_EXCL never reuses or truncates an existing file; on EEXIST a new name is tried, giving up
  // once attempt 101 also collides.
  for (unsigned attempt = 0;; ++attempt) {
    temporary = TemporaryPath(path);
    if (const auto error = Injected(FileCall::Open)) Fail(path, *error);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST || attempt > 100) Fail(path, errno);
  }
}

// Closes once, whatever happens to the write.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Get() const { return descriptor_; }
  // The error of the close, or 0: some file systems report a failed write only here.
  int Close() {
    if (const auto error = Injected(FileCall::Close)) {
      ::close(std::exchange(descriptor_, -1));
      return *error;
    }
    // Setting the member to -1 first keeps the destructor from closing a descriptor number that
    // may since have been reused.
    return ::close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno;
  }

 private:
  int descriptor_;
};

// Removes the temporary file unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path) : path_(path), record_(AT_FDCWD, path.c_str()) {}
  ~TemporaryFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Renamed() { renamed_ = true; }

 private:
  std::string path_;
  TemporaryFileRecord record_;
  bool renamed_ = false;
};
}  // namespace

const char* FileCallName(FileCall call) {
  static constexpr const char* kNames[] = {"open", "write", "close", "rename"};
  // Keeps the name table the same length as the FileCall enum.
  static_assert(std::size(kNames) == static_cast<size_t>(FileCall::Count));
  return kNames[static_cast<size_t>(call)];
}

FileFaults& WriterFaults() { return gWriterFaults; }

// If `produce` throws, the guards unlink the temporary and close the descriptor, and the target is
// left as it was.
void WriteFileAtomically(const std::string& path, const std::function<void(FileSink&)>& produce) {
  std::string temporaryPath;
  OpenFile file(OpenTemporary(path, temporaryPath));
  TemporaryFile temporary(temporaryPath);
  DescriptorSink sink(file.Get(), path);
  produce(sink);
  // Closing before the rename means an error only reported at close fails the write while the old
  // target is still intact.
  if (const int error = file.Close()) Fail(path, error);
  if (const auto error = Injected(FileCall::Rename)) Fail(path, *error);
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) Fail(path, errno);
  // Marked only after rename succeeded, so a failed rename still removes the temporary.
  temporary.Renamed();
}

}  // namespace qvx::host
