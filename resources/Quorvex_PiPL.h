// The registration resource (PiPL, the host SDK's property list), built at compile time from the
// registration constants, and a reader for it.
//
// Layout: [Windows only: 16-bit word 1] version 0 (32 bits), property count (32 bits), then per
// property: vendor '8BIM', key, id 0, data length (without padding), data padded to 4 bytes.
// Windows resources are little-endian; the macOS form is big-endian, as resource files are there.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Quorvex_Version.h"

namespace pipl {

// Selects both the byte order of every multi-byte value and whether the leading 16-bit word is
// written by Build and required by Parse.
enum class Platform { Windows, Mac };

// Puts the first character in the highest byte, so FourCC("abcd") is 0x61626364; U32 then writes
// it in the platform's byte order, so in the little-endian form the four characters appear
// reversed.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

inline constexpr uint32_t kVendor = FourCC("8BIM");
// Parse rejects a Windows resource whose first word differs from this value.
inline constexpr int16_t kWindowsReservedWord = 1;
// Build uses this key for the entry-point property on Windows and kMacEntryPointKey otherwise.
inline constexpr uint32_t kWindowsEntryPointKey = FourCC("8664");  // CodeWin64X86
inline constexpr uint32_t kMacEntryPointKey = FourCC("mi64");      // CodeMacIntel64
inline constexpr int kResourceId = 16000;
// Written as the property count and read back by Parse as the number of properties to walk, so it
// must equal the 12 properties Build writes.
inline constexpr std::size_t kPropertyCount = 12;

// Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8, 8 stays 8.
constexpr std::size_t Padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// A fixed 512-byte buffer lets Build run in constant evaluation; size is both the count of bytes
// written and the next write position.
struct Bytes {
  std::array<unsigned char, 512> data{};
  std::size_t size = 0;
  bool bigEndian = false;
  // With the 2-byte Windows word, alignFrom is 2, so a property list that ends at offset 15 is
  // padded to offset 18.
  std::size_t alignFrom = 0;  // padding counts from the property list, after any leading word

  // Keeps only the low 8 bits of the value.
  constexpr void U8(uint32_t value) { data[size++] = static_cast<unsigned char>(value & 0xFF); }
  // Writes the low 16 bits: 0x1234 becomes 34 12 little-endian or 12 34 big-endian.
  constexpr void U16(uint32_t value) {
    U8(bigEndian ? value >> 8 : value);
    U8(bigEndian ? value : value >> 8);
  }
  // Splits into halves and reuses U16, so 0x11223344 becomes 44 33 22 11 little-endian or 11 22 33
  // 44 big-endian.
  constexpr void U32(uint32_t value) {
    U16(bigEndian ? value >> 16 : value);
    U16(bigEndian ? value : value >> 16);
  }
  constexpr void PadTo4() {
    while ((size - alignFrom) % 4) U8(0);
  }
};

// A constexpr strlen; text must be NUL-terminated.
constexpr std::size_t TextLength(const char* text) {
  std::size_t length = 0;
  while (text[length]) ++length;
  return length;
}

// One property; `length` is the data length before padding.
constexpr void PropertyHead(Bytes& out, const char (&key)[5], std::size_t length, uint32_t keyValue = 0) {
  out.U32(kVendor);
  // A non-zero keyValue overrides the text key, which lets CStringProperty pass a computed key; a
  // keyValue of 0 always falls back to FourCC(key).
  out.U32(keyValue ? keyValue : FourCC(key));
  out.U32(0);
  // Callers write exactly this many data bytes and then pad, so the stored length never includes
  // padding.
  out.U32(static_cast<uint32_t>(length));
}
constexpr void U32Property(Bytes& out, const char (&key)[5], uint32_t value) {
  PropertyHead(out, key, 4);
  out.U32(value);
}
constexpr void VersionProperty(Bytes& out, const char (&key)[5], uint32_t major, uint32_t minor) {
  PropertyHead(out, key, 4);
  out.U16(major);
  out.U16(minor);
}
// Length byte, then the characters.
constexpr void PascalStringProperty(Bytes& out, const char (&key)[5], const char* text, bool padInLength) {
  const std::size_t length = TextLength(text);
  // For "Blur" the stored length is 5 when padInLength is false and 8 when it is true; in both
  // cases 8 data bytes are written, because PadTo4 follows.
  PropertyHead(out, key, padInLength ? Padded(length + 1) : length + 1);
  out.U8(static_cast<uint32_t>(length));
  for (std::size_t i = 0; i < length; ++i) out.U8(static_cast<unsigned char>(text[i]));
  out.PadTo4();
}
// NUL-terminated, padded to 4 bytes within the data.
constexpr void CStringProperty(Bytes& out, uint32_t key, const char* text) {
  const std::size_t length = TextLength(text);
  // The blank text key is ignored because both entry-point keys are non-zero; for "Main", 4
  // characters plus the NUL give a stored length of 8.
  PropertyHead(out, "    ", Padded(length + 1), key);
  for (std::size_t i = 0; i < length; ++i) out.U8(static_cast<unsigned char>(text[i]));
  out.U8(0);
  out.PadTo4();
}

constexpr Bytes Build(Platform platform) {
  Bytes out;
  out.bigEndian = platform == Platform::Mac;
  if (platform == Platform::Windows) {
    out.U16(kWindowsReservedWord);
    // Padding is measured from after the leading word, so the 2-byte word does not shift the
    // property list's 4-byte alignment.
    out.alignFrom = out.size;
  }
  out.U32(0);
  out.U32(kPropertyCount);
  U32Property(out, "kind", static_cast<uint32_t>(quorvex::kPluginKind));
  PascalStringProperty(out, "name", quorvex::kDisplayName, false);
  PascalStringProperty(out, "catg", quorvex::kCategory, false);
  CStringProperty(out, platform == Platform::Windows ? kWindowsEntryPointKey : kMacEntryPointKey,
                  quorvex::kEntryPointName);
  VersionProperty(out, "ePVR", 2, 0);
  VersionProperty(out, "eSVR", quorvex::kInterfaceVersionMajor, quorvex::kInterfaceVersionMinor);
  U32Property(out, "eVER", quorvex::kEffectVersion);
  // Written by hand: 2 data bytes, then PadTo4 adds 2 zero bytes.
  PropertyHead(out, "eINF", 2);
  out.U16(0);
  out.PadTo4();
  U32Property(out, "eGLO", static_cast<uint32_t>(quorvex::kOutFlags));
  U32Property(out, "eGL2", static_cast<uint32_t>(quorvex::kOutFlags2));
  PascalStringProperty(out, "eMNA", quorvex::kMatchName, true);
  U32Property(out, "aeFL", static_cast<uint32_t>(quorvex::kReservedInfo));
  return out;
}

// ---- Reader ---------------------------------------------------------------------------------

struct Property {
  uint32_t vendor = 0;
  uint32_t key = 0;
  uint32_t id = 0;
  std::vector<unsigned char> data;  // without padding
};

// U16, U32 and Skip do not check bounds; Parse calls Has before every read.
class Reader {
 public:
  Reader(const unsigned char* bytes, std::size_t size, bool bigEndian)
      : bytes_(bytes), size_(size), bigEndian_(bigEndian) {}

  bool Has(std::size_t count) const { return offset_ + count <= size_; }
  uint32_t U16() {
    const uint32_t a = bytes_[offset_], b = bytes_[offset_ + 1];
    offset_ += 2;
    // The bytes 01 02 give 0x0201 little-endian and 0x0102 big-endian.
    return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
  }
  uint32_t U32() {
    const uint32_t first = U16(), second = U16();
    return bigEndian_ ? (first << 16 | second) : (second << 16 | first);
  }
  std::size_t offset() const { return offset_; }
  void Skip(std::size_t count) { offset_ += count; }
  const unsigned char* Here() const { return bytes_ + offset_; }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  bool bigEndian_;
  std::size_t offset_ = 0;
};

// The properties of a PiPL, or nothing when the bytes do not hold a well-formed one.
inline std::optional<std::vector<Property>> Parse(const unsigned char* bytes, std::size_t size, Platform platform) {
  Reader in(bytes, size, platform == Platform::Mac);
  if (platform == Platform::Windows) {
    if (!in.Has(2) || in.U16() != uint32_t(kWindowsReservedWord)) return std::nullopt;
  }
  // Has(8) covers both the version word and the property count before either is read.
  if (!in.Has(8) || in.U32() != 0) return std::nullopt;
  const uint32_t count = in.U32();
  std::vector<Property> properties;
  // The count comes from the input, but each pass needs 16 more bytes, so a count too large for
  // the data ends in nullopt and not in an overrun.
  for (uint32_t i = 0; i < count; ++i) {
    if (!in.Has(16)) return std::nullopt;
    Property property;
    property.vendor = in.U32();
    property.key = in.U32();
    property.id = in.U32();
    const uint32_t length = in.U32();
    // Requires the padding bytes as well, even after the last property; vendor and id are read but
    // never checked, and bytes after the last property are ignored.
    if (!in.Has(Padded(length))) return std::nullopt;
    property.data.assign(in.Here(), in.Here() + length);
    in.Skip(Padded(length));
    properties.push_back(std::move(property));
  }
  return properties;
}

inline std::string PascalString(const std::vector<unsigned char>& data) {
  // Returns an empty string when the data is empty or the length byte claims more characters than
  // the data holds; {3,'a','b','c'} gives "abc".
  if (data.empty() || data[0] + 1u > data.size()) return "";
  return std::string(data.begin() + 1, data.begin() + 1 + data[0]);
}

inline std::string CString(const std::vector<unsigned char>& data) {
  std::string text(data.begin(), data.end());
  // Cuts at the first NUL; when no NUL is present, find returns npos and the whole data is kept.
  return text.substr(0, text.find('\0'));
}

}  // namespace pipl
