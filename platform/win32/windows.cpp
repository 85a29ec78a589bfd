// Win32 stand-in on Linux.
#include "windows.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ResourcesStandIn.h"
#include "resources/EmbeddedResource.h"

// The buffer must hold the path and its terminator. TMPDIR "/var/tmp" becomes "/var/tmp/": a
// 9-byte buffer gets nothing and 10 is returned, a 10-byte buffer gets the path and 9 is returned.
// A zero length with a null buffer returns the size needed.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = (tmpdir && *tmpdir) ? tmpdir : "/tmp/";
  if (path.back() != '/') path += '/';
  if (path.size() + 1 > nBufferLength) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// A null name fails; otherwise the outcome of std::remove decides.
BOOL DeleteFileA(LPCSTR lpFileName) { return lpFileName && std::remove(lpFileName) == 0 ? TRUE : FALSE; }

// Written as given, with no line break added.
void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) std::fputs(lpOutputString, stdout);
}

// The handle is cleared first, so every failure leaves it null. lpModuleName is taken as an
// address inside the module; the PIN flag is not used.
BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) return FALSE;
  *phModule = nullptr;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) return FALSE;  // module names are not supported
  Dl_info info{};
  if (!dladdr(lpModuleName, &info) || !info.dli_fbase) return FALSE;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && info.dli_fname) {
    // RTLD_NOLOAD only adds a reference to a library already loaded; the handle is not kept, so
    // nothing here gives that reference back.
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);  // one more reference, kept like Windows keeps it
  }
  *phModule = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

namespace {

// "#254" for MAKEINTRESOURCEA(254), the text itself otherwise.
std::string ResourceKey(LPCSTR id) {
  // An integer identifier has nothing above its low 16 bits, as MAKEINTRESOURCEA builds it.
  if (IS_INTRESOURCE(id)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id));
  return id;
}

// What tests set in place of the module's own resources. A supplied resource is laid out as an
// embedded one: its header, then its bytes.
struct ResourceState {
  std::mutex mutex;
  bool hidden = false;
  bool failingLoads = false;
  std::vector<unsigned char> supplied;  // empty: none
};

ResourceState& Resources() {
  static ResourceState state;
  return state;
}

}  // namespace

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (!hModule || !lpName || !lpType) return nullptr;
  // The module lookup runs before the lock is taken, even while resources are hidden.
  const embedded::ResourceHeader* found = embedded::FindResource(hModule, ResourceKey(lpType), ResourceKey(lpName));
  ResourceState& state = Resources();
  std::lock_guard lock(state.mutex);
  if (state.hidden) return nullptr;
  // Supplied bytes replace only a resource that exists; a missing one stays missing. The handle
  // then points into state.supplied and holds only until the next SupplyResourceBytes or
  // UseModuleResources.
  if (found && !state.supplied.empty()) found = reinterpret_cast<const embedded::ResourceHeader*>(state.supplied.data());
  return reinterpret_cast<HRSRC>(const_cast<embedded::ResourceHeader*>(found));
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hModule || !hResInfo) return 0;
  // The header's size field: the resource bytes, without padding.
  return reinterpret_cast<const embedded::ResourceHeader*>(hResInfo)->size;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hModule || !hResInfo) return nullptr;
  {
    std::lock_guard lock(Resources().mutex);
    if (Resources().failingLoads) return nullptr;
  }
  // The bytes follow the header directly, for module and supplied resources alike.
  return const_cast<unsigned char*>(embedded::ResourceBytes(reinterpret_cast<const embedded::ResourceHeader*>(hResInfo)));
}

// The pointer comes back unchanged; no locking is involved.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

namespace StandIn::Win32 {

void HideResources(bool hidden) {
  std::lock_guard lock(Resources().mutex);
  Resources().hidden = hidden;
}

void FailResourceLoads(bool failing) {
  std::lock_guard lock(Resources().mutex);
  Resources().failingLoads = failing;
}

void SupplyResourceBytes(std::optional<std::vector<unsigned char>> bytes) {
  std::vector<unsigned char> laidOut;
  if (bytes) {
    // The header's type and name stay zeroed, since FindResourceA has already matched the module's
    // own resource. An engaged but empty vector still yields a header, a zero-size resource, while
    // nullopt clears the supply.
    embedded::ResourceHeader header{};
    header.size = static_cast<uint32_t>(bytes->size());
    laidOut.resize(sizeof header + bytes->size());
    std::memcpy(laidOut.data(), &header, sizeof header);
    std::memcpy(laidOut.data() + sizeof header, bytes->data(), bytes->size());
  }
  std::lock_guard lock(Resources().mutex);
  Resources().supplied = std::move(laidOut);
}

// Undoes all three controls at once.
void UseModuleResources() {
  std::lock_guard lock(Resources().mutex);
  Resources().hidden = false;
  Resources().failingLoads = false;
  Resources().supplied.clear();
}

}  // namespace StandIn::Win32
