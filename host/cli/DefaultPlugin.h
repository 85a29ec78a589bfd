// Where the CLI finds a built plug-in when no --plugin is given: next to its own executable, in
// the build tree's plugins folder.
#pragma once
#include <string>

namespace qvx::host {

enum class PluginBuild { Mac, Win };

std::string DefaultPluginPath(PluginBuild build);

}  // namespace qvx::host
