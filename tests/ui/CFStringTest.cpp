// The CoreFoundation stand-in's byte-level strings, which the mac build's UTF-16 copy goes through.
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CoreFoundationStandIn.h>

#include <vector>

namespace {

// Four little-endian bytes per value, low byte first, with no check that the value is a character.
std::vector<UInt8> Utf32LE(const std::u32string& text) {
  std::vector<UInt8> bytes;
  for (char32_t c : text) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<UInt8>(c >> shift));
  }
  return bytes;
}

TEST(CFStringBytes, Utf32InUtf16OutAndReleased) {
  const long before = StandIn::CoreFoundation::LiveObjectCount();
  // A character beyond the first plane arrives as two UTF-16 units widened one per value.
  const std::vector<UInt8> bytes = Utf32LE(U"a\u00E9\xD83D\xDE00");
  CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                               kCFStringEncodingUTF32LE, false);
  ASSERT_NE(string, nullptr);
  // Filled with 9 so any write past the four expected units shows.
  char16_t out[5] = {9, 9, 9, 9, 9};
  CFIndex used = 0;
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 4), kCFStringEncodingUnicode, 0, false,
                             reinterpret_cast<UInt8*>(out), 8, &used), 4);
  EXPECT_EQ(used, 8);
  EXPECT_EQ(std::u16string(out, 4), u"a\u00E9\U0001F600");
  EXPECT_EQ(out[4], 9) << "nothing written past the buffer";
  CFRelease(string);
  EXPECT_EQ(StandIn::CoreFoundation::LiveObjectCount(), before);
}

TEST(CFStringBytes, WritesOnlyWholeUnitsThatFit) {
  const std::vector<UInt8> bytes = Utf32LE(U"abc");
  CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), 12, kCFStringEncodingUTF32LE, false);
  char16_t out[3] = {9, 9, 9};
  // Five bytes hold two whole two-byte units, so 2 comes back and the third unit is not started.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingUnicode, 0, false,
                             reinterpret_cast<UInt8*>(out), 5, nullptr), 2);
  EXPECT_EQ(out[2], 9);
  // A range running past the third character, asked with no buffer, converts nothing.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(2, 2), kCFStringEncodingUnicode, 0, false, nullptr, 0, nullptr), 0);
  CFRelease(string);
}

TEST(CFStringBytes, RefusesValuesThatAreNoText) {
  // A value above U+10FFFF, a lone low surrogate, and a high surrogate followed by a letter
  // instead of a low one.
  for (const std::u32string& text : {std::u32string{0x110000}, std::u32string{0xDC00}, std::u32string{0xD800, U'a'}}) {
    const std::vector<UInt8> bytes = Utf32LE(text);
    EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                      kCFStringEncodingUTF32LE, false), nullptr);
  }
}

}  // namespace
