/*
 * Loads a plug-in library and resolves its two required entry points up front, so a constructed
 * PluginLibrary always has both. Other symbols are looked up on request.
 */
#include "host/ae/PluginLibrary.h"

#include <dlfcn.h>

namespace qvx::host {

PluginLibrary::PluginLibrary(std::string path) : path_(std::move(path)) {
  // RTLD_LOCAL keeps two builds loaded side by side from seeing each other's symbols.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    throw PluginLoadError("cannot load plug-in '" + path_ + "': " + (reason ? reason : "unknown reason"));
  }
  effectMain_ = reinterpret_cast<PF_EffectMainFunc>(Symbol("EffectMain"));
  pluginDataEntry_ = reinterpret_cast<PF_PluginDataEntryFunc>(Symbol("PluginDataEntryFunction"));
  if (!effectMain_ || !pluginDataEntry_) {
    // The destructor does not run when the constructor throws, so the library must be closed here.
    dlclose(handle_);
    handle_ = nullptr;
    throw PluginLoadError("'" + path_ + "' does not export EffectMain and PluginDataEntryFunction");
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

void* PluginLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace qvx::host
