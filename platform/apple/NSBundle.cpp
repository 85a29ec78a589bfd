// Foundation stand-in: bundles found from the loaded library's own path.
#include <Foundation/NSBundle.hpp>

#include <dlfcn.h>

#include <filesystem>

namespace NS {

// Only the shape of the path is checked, not whether the folders exist:
// "/a/Name.plugin/Contents/MacOS/Name" gives "/a/Name.plugin", while "/a/Name.so" gives "".
std::string Bundle::bundlePathForExecutable(const std::string& executablePath) {
  const std::filesystem::path executable(executablePath);
  const std::filesystem::path macosFolder = executable.parent_path();
  const std::filesystem::path contents = macosFolder.parent_path();
  if (macosFolder.filename() != "MacOS" || contents.filename() != "Contents") return "";
  return contents.parent_path().string();
}

// The identifier's text is never read; only a null identifier matters. dladdr on this function
// finds the library that holds it, and canonical resolves links so the path points into the real
// bundle folder.
Bundle* Bundle::bundleWithIdentifier(const String* identifier) {
  if (!identifier) return nullptr;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Bundle::bundleWithIdentifier), &info) || !info.dli_fname) return nullptr;
  std::error_code error;
  const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
  if (error) return nullptr;
  std::string path = bundlePathForExecutable(library.string());
  if (path.empty()) return nullptr;
  return Autorelease(new Bundle(std::move(path)));
}

String* Bundle::bundlePath() const { return String::string(path_.c_str(), UTF8StringEncoding); }

}  // namespace NS
