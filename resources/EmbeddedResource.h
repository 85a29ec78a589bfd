// Resources carried inside a library, the way a Windows module carries its resources: each one is
// an ELF note (owner "Quorvex") in a loaded segment, so it can be found in memory from the
// module's base address, or read from the file by anyone who can read ELF notes.
//
// Note description: ResourceHeader, then the resource bytes, padded to 4 bytes.
// Types and names are text; integer identifiers are written "#<number>", as Windows accepts them.
#pragma once
#include <cstddef>
#include <cstdint>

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

}  // namespace embedded

// Places a ResourceNote in the library's note segment. The explicit 4-byte alignment keeps the
// compiler from padding between notes.
#define QVX_EMBEDDED_RESOURCE __attribute__((section(".note.quorvex.resource"), used, aligned(4)))
