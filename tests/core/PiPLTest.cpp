/*
 * Checks the PiPL byte blobs that pipl::Build produces for Windows and Mac by parsing each back
 * with pipl::Parse. The twelve properties are compared position by position against the expected
 * key, vendor, id and payload. The helpers U32 and TwoU16 read the leading integers of a payload
 * with a pipl::Reader in the platform's byte order: big-endian for Mac, little-endian otherwise.
 * Separate tests pin the first raw bytes of the Windows form and show that Parse rejects a blob
 * cut short or read as the other platform's form.
 */
#include <gtest/gtest.h>

#include "EffectAnswers.h"
#include "resources/Quorvex_PiPL.h"

namespace {

using pipl::FourCC;

// Reads only the first 32-bit value of the payload; any bytes after it are ignored.
uint32_t U32(const std::vector<unsigned char>& data, bool bigEndian) {
  pipl::Reader in(data.data(), data.size(), bigEndian);
  return in.U32();
}

// The first read is held in a local before the second so the pair comes back as (first, second) in
// payload order.
std::pair<uint32_t, uint32_t> TwoU16(const std::vector<unsigned char>& data, bool bigEndian) {
  pipl::Reader in(data.data(), data.size(), bigEndian);
  const uint32_t first = in.U16();
  return {first, in.U16()};
}

void ExpectRegistrationData(pipl::Platform platform) {
  // The payload readers must use the same byte order Build wrote, so the order is taken from the
  // platform.
  const bool bigEndian = platform == pipl::Platform::Mac;
  const pipl::Bytes bytes = pipl::Build(platform);
  EXPECT_EQ(bytes.size % 4, platform == pipl::Platform::Windows ? 2u : 0u);  // 2: the leading word
  const auto properties = pipl::Parse(bytes.data.data(), bytes.size, platform);
  ASSERT_TRUE(properties);
  // Both the count and the order of the properties are fixed; the loop below checks them by index.
  ASSERT_EQ(properties->size(), 12u);

  // The entry-point property's key is the only one that differs between the two platforms, so one
  // key list serves both.
  const uint32_t entryKey = platform == pipl::Platform::Windows ? FourCC("8664") : FourCC("mi64");
  const std::vector<uint32_t> keys = {FourCC("kind"), FourCC("name"), FourCC("catg"), entryKey,
                                      FourCC("ePVR"), FourCC("eSVR"), FourCC("eVER"), FourCC("eINF"),
                                      FourCC("eGLO"), FourCC("eGL2"), FourCC("eMNA"), FourCC("aeFL")};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const pipl::Property& property = (*properties)[i];
    EXPECT_EQ(property.key, keys[i]) << i;
    EXPECT_EQ(property.vendor, FourCC("8BIM")) << i;
    EXPECT_EQ(property.id, 0u) << i;
  }
  const auto& p = *properties;
  EXPECT_EQ(U32(p[0].data, bigEndian), 0x65464B54u);
  EXPECT_EQ(pipl::PascalString(p[1].data), "Quorvex");
  EXPECT_EQ(pipl::PascalString(p[2].data), "Halvardine");
  EXPECT_EQ(pipl::CString(p[3].data), "EffectMain");
  // "EffectMain" is 10 characters plus a terminator, 11 bytes, so the 12-byte payload carries one
  // more byte and its length is a multiple of four.
  EXPECT_EQ(p[3].data.size(), 12u);
  EXPECT_EQ(TwoU16(p[4].data, bigEndian), std::make_pair(2u, 0u));
  EXPECT_EQ(TwoU16(p[5].data, bigEndian), std::make_pair(13u, 28u));
  // The version and flag words are compared with the constants the other tests share, so a change
  // to the effect's answers shows up here too.
  EXPECT_EQ(U32(p[6].data, bigEndian), answers::kMyVersion);
  EXPECT_EQ(p[7].data, (std::vector<unsigned char>{0, 0}));
  EXPECT_EQ(U32(p[8].data, bigEndian), static_cast<uint32_t>(answers::kOutFlags));
  EXPECT_EQ(U32(p[9].data, bigEndian), static_cast<uint32_t>(answers::kOutFlags2));
  EXPECT_EQ(pipl::PascalString(p[10].data), "KWTLQRVX");
  // The name payload is padded to a multiple of four, like the entry-point name.
  EXPECT_EQ(p[10].data.size() % 4, 0u);
  EXPECT_EQ(U32(p[11].data, bigEndian), 8u);
}

TEST(PiPL, WindowsFormCarriesTheRegistrationData) { ExpectRegistrationData(pipl::Platform::Windows); }
TEST(PiPL, MacFormCarriesTheRegistrationData) { ExpectRegistrationData(pipl::Platform::Mac); }

TEST(PiPL, WindowsFormIsLittleEndianWithLeadingWord) {
  const pipl::Bytes bytes = pipl::Build(pipl::Platform::Windows);
  const std::vector<unsigned char> head(bytes.data.begin(), bytes.data.begin() + 18);
  // reserved word 1, version 0, 12 properties, then "MIB8" "dnik": the codes read little-endian.
  const std::vector<unsigned char> expected = {1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 'M', 'I', 'B', '8', 'd', 'n', 'i', 'k'};
  EXPECT_EQ(head, expected);
}

TEST(PiPL, TruncatedBytesAreRejected) {
  const pipl::Bytes bytes = pipl::Build(pipl::Platform::Windows);
  // Dropping the last four bytes must make Parse fail instead of returning a shorter list. Reading
  // the complete Windows blob as the Mac form must fail as well.
  EXPECT_FALSE(pipl::Parse(bytes.data.data(), bytes.size - 4, pipl::Platform::Windows));
  EXPECT_FALSE(pipl::Parse(bytes.data.data(), bytes.size, pipl::Platform::Mac));
}

}  // namespace
