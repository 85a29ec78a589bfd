#include "host/cli/OutputFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "host/pipeline/AtomicFile.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/TemporaryFiles.h"

namespace qvx::host {

namespace fs = std::filesystem;

namespace {
using FileIdentity = std::pair<dev_t, ino_t>;

// The file itself, whatever path leads to it; none when nothing is there.
std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

fs::path FolderOf(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The number of a frame file's name ("frame_0012.png"), as OutputPath makes them.
std::optional<int> FrameNumberOf(std::string_view name) {
  constexpr std::string_view kPrefix = "frame_";
  constexpr std::string_view kSuffix = ".png";
  if (name.size() < kPrefix.size() + 4 + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return std::stoi(std::string(digits));
}

// Hidden, and never a frame's name.
constexpr const char* kLockName = ".quorvex-host.lock";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The process id a render wrote into the lock file it holds. The holder writes it right after it
// takes the lock, so an empty file is read again for a moment.
std::string HolderOf(int lock) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    char text[32] = {};
    const ssize_t got = ::pread(lock, text, sizeof text - 1, 0);
    const std::string digits(text, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) return digits;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}
}  // namespace

void RefuseOverwritingInput(const std::vector<std::string>& inputFiles, const std::string& outputFolder,
                            const std::vector<std::string>& outputFiles) {
  const auto output = IdentityOf(outputFolder);
  if (!output) return;  // a folder yet to be made holds nothing
  std::set<FileIdentity> inputs;
  for (const std::string& file : inputFiles) {
    if (IdentityOf(FolderOf(file)) == output) {
      throw UsageError("the output folder '" + outputFolder + "' holds the input frames (such as '" + file +
                       "'); choose another folder, so the input is never overwritten");
    }
    if (const auto identity = IdentityOf(file)) inputs.insert(*identity);
  }
  for (const std::string& file : outputFiles) {
    const auto identity = IdentityOf(file);
    if (identity && inputs.count(*identity)) {
      throw UsageError("the output file '" + file + "' is an input frame; choose another folder, so the input is "
                       "never overwritten");
    }
  }
}

OutputFolder::OutputFolder(const std::string& path) : path_(path) {
  // One folder at a time, and only those this process made count as made: a path such as
  // "new/../existing" reaches a folder the user had only once "new" is made.
  fs::path prefix;
  for (const fs::path& part : fs::path(path)) {
    prefix /= part;
    if (part.empty() || part == "." || part == ".." || part == "/") continue;  // names no new folder
    auto holdOff = HoldOffTemporaryFileRemoval();  // a second stop signal removes it too, once recorded
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      made_.push_back(prefix);
      madeRecords_.push_back(std::make_unique<MadeFolderRecord>(prefix.c_str()));
    } else if (errno != EEXIST) {
      const int error = errno;
      RemoveIfEmpty();
      throw FrameError("cannot make the output folder '" + path + "': " + std::strerror(error));
    }
  }
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    RemoveIfEmpty();
    throw FrameError("the output '" + path + "' is not a folder");
  }
}

OutputFolder::~OutputFolder() { RemoveIfEmpty(); }

void OutputFolder::TakeForRender() {
  folder_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw FrameError("cannot open the output folder '" + path_ + "': " + std::strerror(errno));
  for (;;) {
    // Until the lock file made here is recorded, a second stop signal waits to remove it.
    auto holdOff = HoldOffTemporaryFileRemoval();
    lock_ = ::openat(folder_, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (lock_ < 0) {
      // Another user's (left by a render of theirs that was killed) or a link: named, so it can be removed.
      const int error = errno;
      throw FrameError("cannot lock the output folder '" + path_ + "': its lock file '" +
                       (fs::path(path_) / kLockName).string() + "' " +
                       (error == ELOOP ? "is a symbolic link" : std::string("cannot be opened: ") + std::strerror(error)));
    }
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      holdOff.unlock();
      const std::string holder = error == EWOULDBLOCK ? HolderOf(lock_) : "";
      ::close(std::exchange(lock_, -1));
      if (error != EWOULDBLOCK) throw FrameError("cannot lock the output folder '" + path_ + "': " + std::strerror(error));
      throw FrameError("the output folder '" + path_ + "' is in use by another render" +
                       (holder.empty() ? "" : " (process " + holder + ")") +
                       "; wait for it to end or choose another folder, so the two never mix their frames");
    }
    // A render that ended meanwhile removed the file it held: lock the one now in its place.
    struct stat locked {}, named {};
    if (::fstat(lock_, &locked) == 0 && ::fstatat(folder_, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(locked, named)) {
      lockRecord_ = std::make_unique<TemporaryFileRecord>(folder_, kLockName);
      break;
    }
    ::close(std::exchange(lock_, -1));
  }
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(lock_, 0) != 0 || ::pwrite(lock_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int error = errno;
    Release();
    throw FrameError("cannot lock the output folder '" + path_ + "': " + std::strerror(error));
  }
}

int OutputFolder::RemoveTemporariesOfEndedRenders() {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path_, error)) {
    const std::string name = entry.path().filename().string();
    const auto owner = TemporaryFileOwner(name, [](std::string_view target) { return FrameNumberOf(target).has_value(); });
    // Only a process that is gone: a live one may still be writing the file (kill() says EPERM
    // for another user's).
    if (!owner || *owner == ::getpid() || ::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(folder_, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

void OutputFolder::Release() {
  if (lock_ >= 0) {
    // Removed while still locked: a render that opened this file meanwhile finds it gone and
    // locks a new one.
    lockRecord_.reset();
    ::unlinkat(folder_, kLockName, 0);
    ::close(std::exchange(lock_, -1));
  }
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

void OutputFolder::RemoveIfEmpty() {
  Release();
  madeRecords_.clear();
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    if (!fs::exists(*folder, ignored)) continue;
    if (!fs::remove(*folder, ignored)) break;  // not empty: the folders above hold it
  }
  made_.clear();
}

std::vector<std::string> FramesOutsideRange(const std::string& folder, FrameRange range) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const auto number = FrameNumberOf(name);
    if (number && (*number < range.first || *number > range.last)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

}  // namespace qvx::host
