// Resources carried inside a library, the way a Windows module carries its resources: each one is
// an ELF note (owner "Quorvex") in a loaded segment, so it can be found in memory from the
// module's base address, or read from the file by anyone who can read ELF notes.
//
// Note description: ResourceHeader, then the resource bytes, padded to 4 bytes.
// Types and names are text; integer identifiers are written "#<number>", as Windows accepts them.
#pragma once
#include <elf.h>
#include <link.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace embedded {

inline constexpr char kNoteOwner[8] = "Quorvex";
inline constexpr uint32_t kResourceNoteType = 0x52535243;  // "RSRC"

struct ResourceHeader {
  char type[16];
  char name[16];
  uint32_t size;  // resource bytes, without the padding
  uint32_t reserved;
};

constexpr std::size_t PaddedSize(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

template <std::size_t Size>
struct ResourceNote {
  uint32_t nameSize;
  uint32_t descriptionSize;
  uint32_t noteType;
  char owner[8];
  ResourceHeader header;
  unsigned char bytes[PaddedSize(Size)];
};

template <std::size_t Size>
constexpr ResourceNote<Size> MakeResourceNote(const char* type, const char* name, const unsigned char* bytes) {
  ResourceNote<Size> note{};
  note.nameSize = sizeof(kNoteOwner);
  note.descriptionSize = static_cast<uint32_t>(sizeof(ResourceHeader) + PaddedSize(Size));
  note.noteType = kResourceNoteType;
  for (std::size_t i = 0; i < sizeof(kNoteOwner); ++i) note.owner[i] = kNoteOwner[i];
  for (std::size_t i = 0; type[i] && i + 1 < sizeof(note.header.type); ++i) note.header.type[i] = type[i];
  for (std::size_t i = 0; name[i] && i + 1 < sizeof(note.header.name); ++i) note.header.name[i] = name[i];
  note.header.size = static_cast<uint32_t>(Size);
  for (std::size_t i = 0; i < Size; ++i) note.bytes[i] = bytes[i];
  return note;
}

template <std::size_t Size>
constexpr ResourceNote<Size> MakeResourceNote(const char* type, const char* name, const unsigned char (&bytes)[Size]) {
  return MakeResourceNote<Size>(type, name, &bytes[0]);
}

// ---- Finding a resource in a loaded module -------------------------------------------------

namespace detail {

struct Search {
  const void* moduleBase;
  std::string type;
  std::string name;
  const ResourceHeader* found = nullptr;
};

inline const ResourceHeader* FindInNotes(const unsigned char* notes, std::size_t size, const Search& search) {
  std::size_t offset = 0;
  while (offset + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + offset, sizeof(header));
    const std::size_t ownerAt = offset + sizeof(header);
    const std::size_t descriptionAt = ownerAt + PaddedSize(header.n_namesz);
    offset = descriptionAt + PaddedSize(header.n_descsz);
    if (offset > size) break;
    if (header.n_type != kResourceNoteType || header.n_namesz != sizeof(kNoteOwner) ||
        std::memcmp(notes + ownerAt, kNoteOwner, sizeof(kNoteOwner)) != 0 ||
        header.n_descsz < sizeof(ResourceHeader)) {
      continue;
    }
    const auto* resource = reinterpret_cast<const ResourceHeader*>(notes + descriptionAt);
    // Types and names compare without regard to case, as Windows compares them.
    if (strncasecmp(resource->type, search.type.c_str(), sizeof(resource->type)) == 0 &&
        strncasecmp(resource->name, search.name.c_str(), sizeof(resource->name)) == 0 &&
        sizeof(ResourceHeader) + resource->size <= header.n_descsz) {
      return resource;
    }
  }
  return nullptr;
}

inline int SearchModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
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
  return 1;  // this was the module: stop walking
}

}  // namespace detail

// The resource of a type and name ("PIPL", "#16000") in the loaded module whose first segment
// starts at moduleBase (dladdr's dli_fbase); nullptr when there is none. The resource bytes
// follow the header directly.
inline const ResourceHeader* FindResource(const void* moduleBase, const std::string& type, const std::string& name) {
  if (!moduleBase) return nullptr;
  detail::Search search{moduleBase, type, name};
  dl_iterate_phdr(detail::SearchModule, &search);
  return search.found;
}

inline const unsigned char* ResourceBytes(const ResourceHeader* resource) {
  return reinterpret_cast<const unsigned char*>(resource + 1);
}

}  // namespace embedded

// Places a ResourceNote in the library's note segment. The explicit 4-byte alignment keeps the
// compiler from padding between notes.
#define QVX_EMBEDDED_RESOURCE __attribute__((section(".note.quorvex.resource"), used, aligned(4)))
