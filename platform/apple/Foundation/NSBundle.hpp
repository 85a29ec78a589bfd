// Foundation stand-in: bundles. A loaded plug-in finds its own bundle from the path of the
// library it was loaded from: .../Name.plugin/Contents/MacOS/Name -> .../Name.plugin.
#pragma once
#include <string>

#include <Foundation/NSString.hpp>

namespace NS {

class Bundle final : public Object {
 public:
  // The bundle of the library that holds this code, or nullptr when that library does not sit
  // in a bundle's Contents/MacOS folder. Autoreleased.
  static Bundle* bundleWithIdentifier(const String* identifier);
  // Autoreleased.
  String* bundlePath() const;

  // The bundle folder for a library path, or "" when the path has no bundle shape.
  static std::string bundlePathForExecutable(const std::string& executablePath);

 private:
  explicit Bundle(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace NS
