// The folder a render writes its frames into: never the input's, made when missing, held by one
// render at a time, and removed again when a failed render leaves it empty.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/RenderOptions.h"

namespace qvx::host {

// Throws UsageError when the output folder holds an input frame, or an output file of the render
// would be one (whatever the spelling: symbolic links, "./", "..", trailing slashes).
void RefuseOverwritingInput(const std::vector<std::string>& inputFiles, const std::string& outputFolder,
                            const std::vector<std::string>& outputFiles);

class TemporaryFileRecord;
class MadeFolderRecord;

class OutputFolder {
 public:
  // Makes the folder and any missing folder above it. Throws FrameError.
  explicit OutputFolder(const std::string& path);
  // Lets the folder go and removes what RemoveIfEmpty would.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Takes the folder for this render until RemoveIfEmpty or the object's end: a lock file in it,
  // locked with flock() (which no dead process holds) and holding this process's id. Throws
  // FrameError naming the folder and the process id of the render that holds it, so two renders
  // never mix their frames.
  void TakeForRender();
  // Once taken: removes the temporary files of frames that renders killed outright (SIGKILL, a
  // power loss) left behind, those whose process is gone. Returns how many it removed.
  int RemoveTemporariesOfEndedRenders();
  // Lets the folder go, then removes the folders it made, innermost first, while they are empty.
  void RemoveIfEmpty();

 private:
  // Removes the lock file, then lets the lock go.
  void Release();

  std::string path_;
  std::vector<std::filesystem::path> made_;  // outermost first
  std::vector<std::unique_ptr<MadeFolderRecord>> madeRecords_;  // a second stop signal removes them too
  int folder_ = -1;                           // the folder itself, once taken
  int lock_ = -1;
  std::unique_ptr<TemporaryFileRecord> lockRecord_;  // a second stop signal removes the lock file too
};

// Names of frame files ("frame_0012.png") in `folder` that a render of `range` does not write.
std::vector<std::string> FramesOutsideRange(const std::string& folder, FrameRange range);

}  // namespace qvx::host
