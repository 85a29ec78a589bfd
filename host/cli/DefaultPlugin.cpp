/*
 * Chooses a plug-in path from compile-time macros picked by PluginBuild. It uses the
 * build-relative path beside the running executable when that exists, else a fixed absolute path.
 */
#include "host/cli/DefaultPlugin.h"

#include <filesystem>
#include <system_error>

namespace qvx::host {

namespace {
std::filesystem::path ExecutableFolder() {
  std::error_code error;
  // If the link cannot be read, the empty folder makes the relative path resolve against the
  // working directory.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}
}  // namespace

std::string DefaultPluginPath(PluginBuild build) {
  const char* relative = build == PluginBuild::Mac ? QVX_MAC_PLUGIN_RELATIVE : QVX_WIN_PLUGIN_RELATIVE;
  const char* absolute = build == PluginBuild::Mac ? QVX_MAC_PLUGIN_ABSOLUTE : QVX_WIN_PLUGIN_ABSOLUTE;
  const auto beside = (ExecutableFolder() / relative).lexically_normal();
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside.string();
  return absolute;  // the executable was moved out of the build tree
}

}  // namespace qvx::host
