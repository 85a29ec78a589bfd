// CFStringCreateWithBytes and CFStringGetBytes on top of the stand-in's UTF-8 strings: text comes
// in and goes out through CFStringCreateWithCString and CFStringGetCString, and is re-encoded here.
#include <CoreFoundation/CFString.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/common/Utf8.h"

namespace {

// Covers the whole UTF-16 surrogate range: high units D800–DBFF and low units DC00–DFFF.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-16 code units (already combined or lone) into UTF-8; a surrogate pair may arrive split
// over two UTF-32 values, as strings of UTF-16 units widened one per character do.
std::optional<std::string> Utf8FromUnits(const std::u32string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c > 0x10FFFF) return std::nullopt;
    if (IsSurrogate(c)) {
      const bool pairs = c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (!pairs) return std::nullopt;
      // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600; ++i consumes the
      // low unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Reads little-endian whatever the machine is; the caller passes only multiples of four bytes, so
// no tail is dropped.
std::u32string FromUtf32LE(const UInt8* bytes, CFIndex count) {
  std::u32string units;
  for (CFIndex i = 0; i + 3 < count; i += 4) {
    units.push_back(char32_t{bytes[i]} | char32_t{bytes[i + 1]} << 8 | char32_t{bytes[i + 2]} << 16 |
                    char32_t{bytes[i + 3]} << 24);
  }
  return units;
}

// Units are copied in the machine's byte order; each is widened unchanged, and Utf8FromUnits joins
// any pairs later.
std::u32string FromUtf16(const UInt8* bytes, CFIndex count) {
  std::u32string units;
  for (CFIndex i = 0; i + 1 < count; i += 2) {
    char16_t unit;
    std::memcpy(&unit, bytes + i, sizeof unit);
    units.push_back(unit);
  }
  return units;
}

// The stand-in's strings keep valid UTF-8, so this decoding cannot meet malformed input.
std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the number of continuation bytes: 0xF0 and up three, 0xE0 two,
    // 0xC0 one.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // Example: é is C3 A9; extra 1 masks C3 with 0x1F to 3, then (3 << 6) | 0x29 gives 0xE9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    // Code points above the BMP split into a surrogate pair, the reverse of the join in
    // Utf8FromUnits.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::optional<std::u16string> UnitsOf(CFStringRef string) {
  if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return std::nullopt;
  // Room for three bytes per unit of the reported length plus the NUL; afterwards the string is
  // cut at its NUL so that only the text is decoded.
  std::string utf8(static_cast<std::size_t>(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string),
                                                                              kCFStringEncodingUTF8)) + 1, '\0');
  if (!CFStringGetCString(string, utf8.data(), static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  utf8.resize(std::strlen(utf8.c_str()));
  return Utf16FromUtf8(utf8);
}

}  // namespace

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  // External representation is refused, and a null buffer is allowed only with zero bytes.
  if ((!bytes && numBytes > 0) || numBytes < 0 || isExternalRepresentation) return nullptr;
  std::optional<std::string> utf8;
  // Byte counts that do not fill whole units, and every other encoding, leave utf8 empty and so
  // yield null.
  if (encoding == kCFStringEncodingUTF8) {
    utf8 = std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(numBytes));
  } else if (encoding == kCFStringEncodingUTF32LE && numBytes % 4 == 0) {
    utf8 = Utf8FromUnits(FromUtf32LE(bytes, numBytes));
  } else if (encoding == kCFStringEncodingUnicode && numBytes % 2 == 0) {
    utf8 = Utf8FromUnits(FromUtf16(bytes, numBytes));
  }
  // Embedded NULs are refused because the text is stored through a C string, which would cut it
  // short.
  if (!utf8 || utf8->find('\0') != std::string::npos) return nullptr;
  return CFStringCreateWithCString(alloc, utf8->c_str(), kCFStringEncodingUTF8);
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  // Lengths and ranges here count UTF-16 units, not the UTF-8 bytes the string stores; the loss
  // byte is ignored.
  if (usedBufLen) *usedBufLen = 0;
  const std::optional<std::u16string> units = UnitsOf(theString);
  if (!units || encoding != kCFStringEncodingUnicode || isExternalRepresentation) return 0;
  const auto total = static_cast<CFIndex>(units->size());
  // The range must lie inside the string; comparing length with total - location keeps the check
  // from overflowing.
  if (range.location < 0 || range.length < 0 || range.location > total || range.length > total - range.location) {
    return 0;
  }
  // With no buffer the call only measures and returns range.length; with one it copies the whole
  // units that fit, so a maxBufLen of 5 takes 2 units and reports 4 bytes used.
  CFIndex converted = range.length;
  if (buffer) converted = std::min(converted, maxBufLen / static_cast<CFIndex>(sizeof(char16_t)));
  if (buffer) {
    std::memcpy(buffer, units->data() + range.location, static_cast<std::size_t>(converted) * sizeof(char16_t));
  }
  if (usedBufLen) *usedBufLen = converted * static_cast<CFIndex>(sizeof(char16_t));
  return converted;
}
