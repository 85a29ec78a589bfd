// The folder a render writes its frames into (and ui its pictures): never the input's, made when
// missing, held by one command at a time, and removed again when a failed one leaves it empty.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/RenderOptions.h"

namespace qvx::host {

// Throws UsageError when the output folder holds an input frame, or an output file of the render
// would be one (whatever the spelling: symbolic links, "./", "..", trailing slashes).
void RefuseOverwritingInput(const std::vector<std::string>& inputFiles, const std::string& outputFolder,
                            const std::vector<std::string>& outputFiles);

class TemporaryFileRecord;
class MadeFolderRecord;

// The pictures `ui` draws into its folder.
inline constexpr const char* kUiPictureNames[] = {"about_control.png", "comp_overlay.png"};

class OutputFolder {
 public:
  // Makes the folder and any missing folder above it. Throws FrameError.
  explicit OutputFolder(const std::string& path);
  // Lets the folder go and removes what RemoveIfEmpty would.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Takes the folder for this `command` ("render", "ui") until RemoveIfEmpty or the object's end: a
  // lock file in it, locked with flock() (which no dead process holds) and naming this process.
  // Throws FrameError naming the folder and the command that holds it, whoever's it is, or the lock
  // file and what is wrong with it, so two commands never mix their files. Once taken, removes the
  // leftovers of commands killed outright and says so on `err` (see RemoveLeftoverTemporaries).
  void Take(std::string_view command, std::ostream& err);
  // Lets the folder go, then removes the folders it made, innermost first, while they are empty.
  void RemoveIfEmpty();

 private:
  // Opens the lock file (made when missing) for locking; sets `writable` when it is open for
  // writing too. Throws FrameError when it is not a regular file or cannot be opened.
  int OpenLockFile(bool& writable) const;
  // Whether the lock file's name still leads to the file `lock_` holds.
  bool LockFileIsNamed() const;
  // Once taken: removes the temporary files of this program's naming that a command killed outright
  // (SIGKILL, a power loss) left behind. Any such file is a leftover, whatever process id its name
  // holds: only the holder of the folder writes them. Returns how many it removed.
  int RemoveLeftoverTemporaries();
  // Removes the lock file, then lets the lock go.
  void Release();

  struct MadeFolder {
    std::filesystem::path path;
    std::unique_ptr<MadeFolderRecord> record;  // a second stop signal removes it too
  };

  std::string path_;
  std::vector<MadeFolder> made_;  // outermost first
  int folder_ = -1;                           // the folder itself, once taken
  int lock_ = -1;
  std::unique_ptr<TemporaryFileRecord> lockRecord_;  // a second stop signal removes the lock file too
};

// Names of frame files ("frame_0012.png") in `folder` that a render of `range` does not write.
std::vector<std::string> FramesOutsideRange(const std::string& folder, FrameRange range);

}  // namespace qvx::host
