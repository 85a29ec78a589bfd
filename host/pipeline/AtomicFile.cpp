#include "host/pipeline/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "host/pipeline/RgbaImage.h"
#include "host/pipeline/TemporaryFiles.h"

namespace qvx::host {

namespace {
namespace fs = std::filesystem;

constexpr const char* kTemporarySuffix = ".partial";
constexpr const char* kShortTemporaryStem = "quorvex-host";

FileFaults gWriterFaults;

std::optional<int> Injected(FileCall call) {
  const auto fault = gWriterFaults.OnCall(call);
  if (!fault || fault->nothing) return std::nullopt;
  return fault->code;
}

[[noreturn]] void Fail(const std::string& path, int error) {
  throw FrameError("cannot write '" + path + "': " + std::strerror(error));
}

// The target's folder, open for the calls that make, rename and remove the temporary file: they
// name files within it, so a temporary's name need only fit where a file name fits, whatever the
// length of the folder's path.
class Folder {
 public:
  explicit Folder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return;
    descriptor_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) Fail(path, errno);
  }
  ~Folder() {
    if (descriptor_ != AT_FDCWD) ::close(descriptor_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int Get() const { return descriptor_; }

 private:
  int descriptor_ = AT_FDCWD;
};

// The temporary name: hidden, in the same folder (so the rename stays on one file system), never
// a ".png" (so a folder of frames never takes it for one), and holding the id of the process that
// writes it. A target whose name leaves no room for the rest gets a short one instead.
std::string TemporaryName(const std::string& target, bool shortName) {
  static std::atomic<unsigned> counter{0};
  return "." + (shortName ? std::string(kShortTemporaryStem) : target) + "." + std::to_string(getpid()) + "." +
         std::to_string(counter++) + kTemporarySuffix;
}

class DescriptorSink : public FileSink {
 public:
  DescriptorSink(int descriptor, const std::string& path) : descriptor_(descriptor), path_(path) {}

  void Write(const void* bytes, size_t size) override {
    const auto* next = static_cast<const char*>(bytes);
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
    if (fault) size = std::max<size_t>(1, size / 2);
    return ::write(descriptor_, bytes, size);
  }

  int descriptor_;
  const std::string& path_;
};

int OpenTemporary(const Folder& folder, const std::string& path, std::string& temporary) {
  const std::string target = fs::path(path).filename().string();
  bool shortName = false;
  for (unsigned attempt = 0;; ++attempt) {
    temporary = TemporaryName(target, shortName);
    int error = Injected(FileCall::Open).value_or(0);
    if (!error) {
      const int descriptor = ::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor >= 0) return descriptor;
      error = errno;
    }
    if (error == ENAMETOOLONG && !shortName) {
      shortName = true;
      continue;
    }
    if (error != EEXIST || attempt > 100) {
      throw FrameError("cannot create temporary file '" + temporary + "' for '" + path + "': " + std::strerror(error));
    }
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
    return ::close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno;
  }

 private:
  int descriptor_;
};

// Removes the temporary file unless it was renamed.
class TemporaryFile {
 public:
  TemporaryFile(const Folder& folder, const std::string& name)
      : folder_(folder), name_(name), record_(folder.Get(), name.c_str()) {}
  ~TemporaryFile() {
    if (!renamed_) ::unlinkat(folder_.Get(), name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Renamed() { renamed_ = true; }

 private:
  const Folder& folder_;
  std::string name_;
  TemporaryFileRecord record_;
  bool renamed_ = false;
};
}  // namespace

const char* FileCallName(FileCall call) {
  static constexpr const char* kNames[] = {"open", "write", "close", "rename"};
  static_assert(std::size(kNames) == static_cast<size_t>(FileCall::Count));
  return kNames[static_cast<size_t>(call)];
}

FileFaults& WriterFaults() { return gWriterFaults; }

bool IsTemporaryFileName(std::string_view name, const std::function<bool(std::string_view)>& isTarget) {
  const std::string_view suffix = kTemporarySuffix;
  if (name.size() <= 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - suffix.size());  // TARGET.PID.COUNTER
  const auto takeNumber = [&rest](size_t widest) -> std::string_view {
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view digits = rest.substr(dot + 1);
    if (digits.empty() || digits.size() > widest || digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    rest = rest.substr(0, dot);
    return digits;
  };
  if (takeNumber(10).empty()) return false;  // the counter, an unsigned int
  const std::string_view pid = takeNumber(9);
  if (pid.empty() || pid.front() == '0') return false;
  return rest == kShortTemporaryStem || isTarget(rest);
}

void WriteFileAtomically(const std::string& path, const std::function<void(FileSink&)>& produce) {
  const Folder folder(path);
  std::string temporaryName;
  auto holdOff = HoldOffTemporaryFileRemoval();
  OpenFile file(OpenTemporary(folder, path, temporaryName));
  TemporaryFile temporary(folder, temporaryName);
  holdOff.unlock();
  DescriptorSink sink(file.Get(), path);
  produce(sink);
  if (const int error = file.Close()) Fail(path, error);
  if (const auto error = Injected(FileCall::Rename)) Fail(path, *error);
  const std::string name = fs::path(path).filename().string();
  if (::renameat(folder.Get(), temporaryName.c_str(), folder.Get(), name.c_str()) != 0) Fail(path, errno);
  temporary.Renamed();
}

}  // namespace qvx::host
