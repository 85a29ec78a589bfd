/*
 * Keeps a render from writing over its input frames, makes the output folder while recording which
 * folders it created, and lists stale frame files that fall outside a render's range. Files are
 * compared by device and inode from stat, so different spellings of one path match. The
 * OutputFolder constructor records each missing path component before calling create_directories,
 * and RemoveIfEmpty undoes that, innermost first, after a failed render.
 */
#include "host/OutputFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "host/FrameClip.h"

namespace qvx::host {

namespace fs = std::filesystem;

namespace {
using FileIdentity = std::pair<dev_t, ino_t>;

// The file itself, whatever path leads to it; none when nothing is there.
std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  // stat follows symbolic links, so a link and its target share one identity.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

fs::path FolderOf(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  // A bare file name has an empty parent, which stands for the current folder.
  return parent.empty() ? fs::path(".") : parent;
}
}  // namespace

void RefuseOverwritingInput(const std::vector<std::string>& inputFiles, const std::string& outputFolder,
                            const std::vector<std::string>& outputFiles) {
  const auto output = IdentityOf(outputFolder);
  if (!output) return;  // a folder yet to be made holds nothing
  std::set<FileIdentity> inputs;
  for (const std::string& file : inputFiles) {
    // Any input lying in the output folder refuses the render outright, whatever the output file
    // names are.
    if (IdentityOf(FolderOf(file)) == output) {
      throw UsageError("the output folder '" + outputFolder + "' holds the input frames (such as '" + file +
                       "'); choose another folder, so the input is never overwritten");
    }
    // Inputs that do not exist are left out of the set.
    if (const auto identity = IdentityOf(file)) inputs.insert(*identity);
  }
  // Catches outputs that reach an input from another folder, for example through a link.
  for (const std::string& file : outputFiles) {
    const auto identity = IdentityOf(file);
    if (identity && inputs.count(*identity)) {
      throw UsageError("the output file '" + file + "' is an input frame; choose another folder, so the input is "
                       "never overwritten");
    }
  }
}

OutputFolder::OutputFolder(const std::string& path) {
  std::error_code error;
  fs::path prefix;
  // Prefixes grow one component at a time, so for "a/b/c" with only "a" present, made_ holds "a/b"
  // and then "a/b/c".
  for (const fs::path& part : fs::path(path)) {
    prefix /= part;
    if (part.empty() || part == "." || part == ".." || part == "/") continue;  // names no new folder
    // This must be checked before creating, since afterwards every prefix exists; a failing check
    // leaves that prefix out of made_.
    if (!fs::exists(prefix, error)) made_.push_back(prefix);
  }
  fs::create_directories(path, error);
  if (error) {
    // Part of the path may already have been made before the failure.
    RemoveIfEmpty();
    throw FrameError("cannot make the output folder '" + path + "': " + error.message());
  }
  // Catches a path that exists but is not a folder.
  if (!fs::is_directory(path, error)) throw FrameError("the output '" + path + "' is not a folder");
}

void OutputFolder::RemoveIfEmpty() {
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    if (!fs::exists(*folder, ignored)) continue;
    // fs::remove fails on a folder that is not empty, and every folder above contains it, so
    // stopping here keeps them all.
    if (!fs::remove(*folder, ignored)) break;  // not empty: the folders above hold it
  }
  // Cleared so that a second call has nothing left to remove.
  made_.clear();
}

std::vector<std::string> FramesOutsideRange(const std::string& folder, FrameRange range) {
  std::vector<std::string> names;
  std::error_code error;
  // The error-code form of the iterator means an unreadable folder yields no names instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kPrefix = "frame_";
    constexpr std::string_view kSuffix = ".png";
    // Requires at least four characters between "frame_" and ".png", the minimum width that
    // frame_%04d.png names have.
    if (name.size() < kPrefix.size() + 4 + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // At most nine digits, so stoi cannot overflow int; any non-digit skips the name.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    const int number = std::stoi(digits);
    if (number < range.first || number > range.last) names.push_back(name);
  }
  // Sorted with NaturalLess instead of plain string order.
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

}  // namespace qvx::host
