// A built plug-in loaded with dlopen, with the entry points the hosts bind by name.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "AE_Effect.h"

namespace qvx::host {

class PluginLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginLibrary {
 public:
  // Throws PluginLoadError when the file cannot be loaded or lacks an entry point hosts need.
  explicit PluginLibrary(std::string path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& Path() const { return path_; }
  PF_EffectMainFunc EffectMain() const { return effectMain_; }
  PF_PluginDataEntryFunc PluginDataEntry() const { return pluginDataEntry_; }
  // Optional entry points: null when the library does not export them.
  void* Symbol(const char* name) const;

 private:
  std::string path_;
  void* handle_ = nullptr;
  PF_EffectMainFunc effectMain_ = nullptr;
  PF_PluginDataEntryFunc pluginDataEntry_ = nullptr;
};

}  // namespace qvx::host
