// The folder a render writes its frames into: never the input's, made when missing and removed
// again when a failed render leaves it empty.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "host/RenderOptions.h"

namespace qvx::host {

// Throws UsageError when the output folder holds an input frame, or an output file of the render
// would be one (whatever the spelling: symbolic links, "./", "..", trailing slashes).
void RefuseOverwritingInput(const std::vector<std::string>& inputFiles, const std::string& outputFolder,
                            const std::vector<std::string>& outputFiles);

class OutputFolder {
 public:
  // Makes the folder and any missing folder above it. Throws FrameError.
  explicit OutputFolder(const std::string& path);
  // Removes the folders it made, innermost first, while they are empty.
  void RemoveIfEmpty();

 private:
  std::vector<std::filesystem::path> made_;  // outermost first
};

// Names of frame files ("frame_0012.png") in `folder` that a render of `range` does not write.
std::vector<std::string> FramesOutsideRange(const std::string& folder, FrameRange range);

}  // namespace qvx::host
