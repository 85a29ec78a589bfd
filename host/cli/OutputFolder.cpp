#include "host/cli/OutputFolder.h"

#include <dirent.h>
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
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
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

// What a file that is not a regular one is, as a refusal says it.
std::string KindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "is a folder";
    case S_IFLNK: return "is a symbolic link";
    case S_IFIFO: return "is a FIFO";
    case S_IFSOCK: return "is a socket";
    case S_IFCHR:
    case S_IFBLK: return "is a device";
    default: return "is not a regular file";
  }
}

// The first line of a file of the kernel's, or "-".
std::string FirstLineOf(const char* path) {
  std::ifstream file(path);
  std::string line;
  return std::getline(file, line) && !line.empty() ? line : "-";
}

// The command that holds a folder, as another finds it. A process id means something only within
// its pid namespace, on the machine's current boot (any boot of any machine has a namespace of the
// same number: the first), so both go with it, and the host's name for the reader. Written into the
// lock file as one line, "PID PID-NAMESPACE BOOT HOST COMMAND".
struct Holder {
  std::string pid;
  std::string pidNamespace;
  std::string boot;
  std::string host;
  std::string command;

  static Holder ThisProcess(std::string_view command) {
    Holder holder{std::to_string(::getpid()), "-", FirstLineOf("/proc/sys/kernel/random/boot_id"), "-",
                std::string(command)};
    struct stat status {};
    if (::stat("/proc/self/ns/pid", &status) == 0) holder.pidNamespace = std::to_string(status.st_ino);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) holder.host = host;
    std::replace_if(holder.host.begin(), holder.host.end(), [](unsigned char c) { return std::isspace(c); }, '?');
    return holder;
  }

  std::string Line() const { return pid + " " + pidNamespace + " " + boot + " " + host + " " + command + "\n"; }

  enum class Place { Here, OtherPidNamespace, OtherMachine };
  // Where the holder runs as `reader` sees it, as far as both lines tell: only Here does its
  // process id mean the same process.
  Place PlaceFor(const Holder& reader) const {
    const auto differ = [](const std::string& a, const std::string& b) { return a != "-" && b != "-" && a != b; };
    if (differ(boot, reader.boot)) return Place::OtherMachine;
    return differ(pidNamespace, reader.pidNamespace) ? Place::OtherPidNamespace : Place::Here;
  }

  // How a refusal names the holder to `reader`.
  std::string ToReader(const Holder& reader) const {
    switch (PlaceFor(reader)) {
      case Place::OtherMachine: return "process " + pid + " on another machine, '" + host + "'";
      case Place::OtherPidNamespace:
        return "process " + pid + " of another pid namespace, such as a container's" +
               (host != reader.host ? ", on host '" + host + "'" : "");
      case Place::Here: break;
    }
    return "process " + pid;
  }
};

// What the holder of a lock file wrote into it. The holder writes it right after it takes the
// lock, so a line not yet whole, or still a killed render's (a process of `reader`'s that no
// longer runs), is read again for a moment.
std::optional<Holder> HolderOf(int lock, const Holder& reader) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    char text[512] = {};
    const ssize_t got = ::pread(lock, text, sizeof text - 1, 0);
    const std::string line(text, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (line.ends_with('\n')) {
      std::istringstream fields(line);
      Holder holder;
      if (fields >> holder.pid >> holder.pidNamespace >> holder.boot >> holder.host >> holder.command &&
          holder.pid.size() <= 9 && holder.pid.find_first_not_of("0123456789") == std::string::npos) {
        const bool gone = holder.PlaceFor(reader) == Holder::Place::Here &&
                          ::kill(static_cast<pid_t>(std::stol(holder.pid)), 0) != 0 && errno == ESRCH;
        if (!gone) return holder;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

FrameError LockFileRefusal(const std::string& folder, const std::string& what) {
  return FrameError("cannot lock the output folder '" + folder + "': its lock file '" +
                    (fs::path(folder) / kLockName).string() + "' " + what);
}

FrameError InUseRefusal(const std::string& folder, int lock) {
  const Holder reader = Holder::ThisProcess("");
  const std::optional<Holder> holder = HolderOf(lock, reader);
  const std::string by = holder && holder->command != "render" ? "quorvex-host " + holder->command : "another render";
  return FrameError("the output folder '" + folder + "' is in use by " + by +
                    (holder ? " (" + holder->ToReader(reader) + ")" : "") +
                    "; wait for it to end or choose another folder, so the two never mix their files");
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
      made_.push_back({prefix, std::make_unique<MadeFolderRecord>(prefix.c_str())});
    } else if (errno != EEXIST) {
      const int error = errno;
      holdOff.unlock();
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

int OutputFolder::OpenLockFile(bool& writable) const {
  const auto refused = [this](const std::string& what) { return LockFileRefusal(path_, what); };
  // Never opened when it is something else (opening a FIFO waits for a writer; a device may act).
  struct stat named {};
  const bool existed = ::fstatat(folder_, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && !S_ISREG(named.st_mode)) throw refused(KindOf(named.st_mode));
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  writable = true;
  int lock = ::openat(folder_, kLockName, O_RDWR | O_CREAT | kFlags, 0644);
  if (lock < 0 && errno == EACCES && existed) {
    // Another user's: read-only, it still shows whether a render holds it.
    writable = false;
    lock = ::openat(folder_, kLockName, O_RDONLY | kFlags);
  }
  struct stat opened {};
  if (lock >= 0 && ::fstat(lock, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink <= 1) return lock;
  const int error = errno;
  if (lock >= 0) {
    ::close(lock);
    // Another name of some file: writing the holder into it would change that file.
    if (S_ISREG(opened.st_mode)) throw refused("has other names (hard links) and may be another file");
    throw refused(KindOf(opened.st_mode));
  }
  // Something else took its name meanwhile.
  if (::fstatat(folder_, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(named.st_mode)) {
    throw refused(KindOf(named.st_mode));
  }
  throw refused(std::string(existed ? "cannot be opened: " : "cannot be made: ") + std::strerror(error));
}

bool OutputFolder::LockFileIsNamed() const {
  struct stat locked {}, named {};
  return ::fstat(lock_, &locked) == 0 && ::fstatat(folder_, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(locked, named);
}

void OutputFolder::Take(std::string_view command, std::ostream& err) {
  folder_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw FrameError("cannot open the output folder '" + path_ + "': " + std::strerror(errno));
  for (;;) {
    // Until the lock file made here is recorded, a second stop signal waits to remove it.
    auto holdOff = HoldOffTemporaryFileRemoval();
    bool writable = true;
    lock_ = OpenLockFile(writable);
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      holdOff.unlock();
      // A render that ends removes the file it holds: then the one now in its place is tried.
      if (error == EWOULDBLOCK && !LockFileIsNamed()) {
        ::close(std::exchange(lock_, -1));
        continue;
      }
      const int lock = std::exchange(lock_, -1);
      const FrameError refusal = error == EWOULDBLOCK ? InUseRefusal(path_, lock)
                                                      : FrameError("cannot lock the output folder '" + path_ + "': " +
                                                                   std::strerror(error));
      ::close(lock);
      throw refusal;
    }
    // A render that ended meanwhile removed the file it held: lock the one now in its place.
    if (!LockFileIsNamed()) {
      ::close(std::exchange(lock_, -1));
      continue;
    }
    if (writable) {
      lockRecord_ = std::make_unique<TemporaryFileRecord>(folder_, kLockName);
      break;
    }
    // Another user's that no render holds (one of theirs was killed): a file of this user's
    // replaces it, removed while locked as a render that ends removes its own.
    const int error = ::unlinkat(folder_, kLockName, 0) == 0 ? 0 : errno;
    ::close(std::exchange(lock_, -1));
    if (error) {
      throw LockFileRefusal(path_, std::string("is held by no render, but this user can neither write it nor remove it: ") +
                                       std::strerror(error));
    }
  }
  const std::string holder = Holder::ThisProcess(command).Line();
  if (::ftruncate(lock_, 0) != 0 ||
      ::pwrite(lock_, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
    const int error = errno;
    Release();
    throw FrameError("cannot lock the output folder '" + path_ + "': " + std::strerror(error));
  }
  if (const int removed = RemoveLeftoverTemporaries()) {
    err << "quorvex-host: note: removed " << removed << " temporary file" << (removed == 1 ? "" : "s") << " left in '"
        << path_ << "' by renders or ui runs that were killed\n";
  }
}

int OutputFolder::RemoveLeftoverTemporaries() {
  const int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) ::close(listing);
    return 0;
  }
  const auto isOutput = [](std::string_view target) {
    return FrameNumberOf(target).has_value() ||
           std::find(std::begin(kUiPictureNames), std::end(kUiPictureNames), target) != std::end(kUiPictureNames);
  };
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTemporaryFileName(entry->d_name, isOutput)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  int removed = 0;
  for (const std::string& name : names) {
    // Only files: this program makes no link, folder or other kind of file under such a name.
    struct stat status {};
    if (::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        ::unlinkat(folder_, name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

void OutputFolder::Release() {
  if (lock_ >= 0) {
    // Removed while still locked: a render that opened this file meanwhile finds it gone and
    // locks a new one. Only while its name still leads to it: nothing else is removed. The record
    // goes once the file is gone, so a second stop signal meanwhile still removes it.
    {
      const auto holdOff = HoldOffTemporaryFileRemoval();
      if (LockFileIsNamed()) ::unlinkat(folder_, kLockName, 0);
      lockRecord_.reset();
    }
    ::close(std::exchange(lock_, -1));
  }
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

void OutputFolder::RemoveIfEmpty() {
  Release();
  // The records go once the folders are handled, so a second stop signal meanwhile still removes them.
  const auto holdOff = HoldOffTemporaryFileRemoval();
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    if (!fs::exists(folder->path, ignored)) continue;
    if (!fs::remove(folder->path, ignored)) break;  // not empty: the folders above hold it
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
