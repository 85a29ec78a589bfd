// Win32 stand-in on Linux.
#include "windows.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "resources/EmbeddedResource.h"

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = (tmpdir && *tmpdir) ? tmpdir : "/tmp/";
  if (path.back() != '/') path += '/';
  if (path.size() + 1 > nBufferLength) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

BOOL DeleteFileA(LPCSTR lpFileName) { return lpFileName && std::remove(lpFileName) == 0 ? TRUE : FALSE; }

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) std::fputs(lpOutputString, stdout);
}

BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) return FALSE;
  *phModule = nullptr;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) return FALSE;  // module names are not supported
  Dl_info info{};
  if (!dladdr(lpModuleName, &info) || !info.dli_fbase) return FALSE;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && info.dli_fname) {
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);  // one more reference, kept like Windows keeps it
  }
  *phModule = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

namespace {

// "#254" for MAKEINTRESOURCEA(254), the text itself otherwise.
std::string ResourceKey(LPCSTR id) {
  if (IS_INTRESOURCE(id)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id));
  return id;
}

struct ResourceSearch {
  const void* moduleBase;
  std::string type;
  std::string name;
  const embedded::ResourceHeader* found = nullptr;
};

const embedded::ResourceHeader* FindInNotes(const unsigned char* notes, std::size_t size, const ResourceSearch& search) {
  std::size_t offset = 0;
  while (offset + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + offset, sizeof(header));
    const std::size_t ownerAt = offset + sizeof(header);
    const std::size_t descriptionAt = ownerAt + embedded::PaddedSize(header.n_namesz);
    offset = descriptionAt + embedded::PaddedSize(header.n_descsz);
    if (offset > size) break;
    if (header.n_type != embedded::kResourceNoteType || header.n_namesz != sizeof(embedded::kNoteOwner) ||
        std::memcmp(notes + ownerAt, embedded::kNoteOwner, sizeof(embedded::kNoteOwner)) != 0 ||
        header.n_descsz < sizeof(embedded::ResourceHeader)) {
      continue;
    }
    const auto* resource = reinterpret_cast<const embedded::ResourceHeader*>(notes + descriptionAt);
    // Resource types and names compare without regard to case, as on Windows.
    if (strncasecmp(resource->type, search.type.c_str(), sizeof(resource->type)) == 0 &&
        strncasecmp(resource->name, search.name.c_str(), sizeof(resource->name)) == 0 &&
        sizeof(embedded::ResourceHeader) + resource->size <= header.n_descsz) {
      return resource;
    }
  }
  return nullptr;
}

int SearchModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ResourceSearch*>(data);
  const ElfW(Phdr)* firstLoad = nullptr;
  for (int i = 0; i < info->dlpi_phnum && !firstLoad; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD) firstLoad = &info->dlpi_phdr[i];
  }
  if (!firstLoad || reinterpret_cast<const void*>(info->dlpi_addr + firstLoad->p_vaddr) != search->moduleBase) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    search->found = FindInNotes(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                                segment.p_memsz, *search);
  }
  return 1;  // this was the module; stop walking
}

}  // namespace

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (!hModule || !lpName || !lpType) return nullptr;
  ResourceSearch search{hModule, ResourceKey(lpType), ResourceKey(lpName)};
  dl_iterate_phdr(SearchModule, &search);
  return reinterpret_cast<HRSRC>(const_cast<embedded::ResourceHeader*>(search.found));
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hModule || !hResInfo) return 0;
  return reinterpret_cast<const embedded::ResourceHeader*>(hResInfo)->size;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hModule || !hResInfo) return nullptr;
  return reinterpret_cast<embedded::ResourceHeader*>(hResInfo) + 1;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }
