// Reading a clip's frames: PNG files checked by the library, frames in the order a person
// expects, numbered patterns without gaps, only regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "HostTestSupport.h"
#include "PngFixtures.h"
#include "host/pipeline/FrameClip.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

// The message of the FrameError `read` throws; a failure when it throws none.
template <typename Read>
std::string RefusalOf(Read read) {
  // Only FrameError is caught, so any other exception escapes to the test; when nothing is thrown,
  // the empty string returned also fails the comparisons that follow.
  try {
    read();
  } catch (const FrameError& error) {
    return error.what();
  }
  ADD_FAILURE() << "nothing was refused";
  return {};
}

class ClipInputTest : public testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return env_.Root() / name; }
  // Creates any missing folders and writes a solid PNG whose red value serves as a marker, read
  // back from pixels[0] to tell frames apart.
  void Solid(const std::string& name, uint8_t red, uint32_t width = 4, uint32_t height = 2) {
    fs::create_directories(Path(name).parent_path());
    WriteBytes(Path(name), SolidRgbaPng(width, height, red, 0, 0, 255));
  }
  TemporaryEnvironment env_;
};

// A 2 × 1 palette picture of two entries whose second pixel uses index `second`.
std::string PalettePng(uint8_t second) {
  // The pixel row is the filter byte 0 followed by index 0 and then `second`, so 0 and 1 are the
  // only valid indices.
  return PngStart(2, 1, 8, 3) + PngChunk("PLTE", std::string("\xff\x00\x00\x00\xff\x00", 6)) +
         PngPixels(std::string{0, 0, static_cast<char>(second)}) + PngEnd();
}

TEST_F(ClipInputTest, CorruptFilesAreRefusedWithTheLibrarysReason) {
  const std::string whole = SolidRgbaPng(2, 2, 10, 20, 30, 255);
  std::string badChecksum = whole;
  badChecksum[whole.size() - PngEnd().size() - 1] ^= 0x55;  // the pixel chunk's CRC
  // Without the end chunk, the decoder runs out of bytes and reports the end of the stream.
  const std::string withoutEnd = whole.substr(0, whole.size() - PngEnd().size());
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"bad_crc.png", badChecksum, "invalid chunk checksum"},
      {"palette.png", PalettePng(5), "invalid palette (PLTE) index"},
      {"palette_one_past.png", PalettePng(2), "invalid palette (PLTE) index"},  // two entries: 0 and 1
      {"truncated.png", whole.substr(0, 40), "end of stream"},
      {"no_end.png", withoutEnd, "end of stream"},
      {"text.png", "a text file of some length, not a picture at all", "invalid signature"},
  };
  for (const auto& fixture : cases) {
    WriteBytes(Path(fixture.name), fixture.bytes);
    const std::string refusal = RefusalOf([&] { ReadPng(Path(fixture.name).string()); });
    // Each refusal names the path and then the reason the PNG library gives.
    EXPECT_EQ(refusal, "cannot read PNG '" + Path(fixture.name).string() + "': " + fixture.reason) << fixture.name;
  }
  // The same pictures whole are read.
  WriteBytes(Path("fine.png"), PalettePng(1));
  // Palette pixels expand to RGBA with alpha 255: index 0 reads as red and index 1 as green.
  EXPECT_EQ(ReadPng(Path("fine.png").string()).pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
  WriteBytes(Path("whole.png"), whole);
  EXPECT_EQ(ReadPng(Path("whole.png").string()).pixels,
            (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
}

TEST_F(ClipInputTest, AFolderIsReadInNaturalOrder) {
  // Digit runs compare as numbers: f1, f2, f10, f11, f100, then g2, since the letters before the
  // digits are compared first; the marker 10 × i gives each expected position.
  const std::vector<std::string> names = {"f1.png", "f2.png", "f10.png", "f11.png", "f100.png", "g2.png"};
  for (size_t i = 0; i < names.size(); ++i) Solid("shots/" + names[i], static_cast<uint8_t>(10 * i));
  const auto clip = OpenPngClip(Path("shots").string());
  ASSERT_EQ(clip->FrameCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(clip->Frame(i).pixels[0], 10 * i) << names[static_cast<size_t>(i)];
  // Leading zeros do not count: 9 is less than 010, which reads as 10.
  EXPECT_TRUE(NaturalLess("f9.png", "f010.png"));
  EXPECT_FALSE(NaturalLess("f10.png", "f9.png"));
}

TEST_F(ClipInputTest, APatternStartsAtItsLowestNumberAndRefusesAGap) {
  // The clip starts at the lowest matching number, 1001; f01004 has five digits, so %04d does not
  // match it and the clip ends at 1003.
  for (int number : {1001, 1002, 1003}) Solid("run/f" + std::to_string(number) + ".png", static_cast<uint8_t>(number - 1000));
  Solid("run/f01004.png", 99);  // not what %04d makes of 1004
  const auto clip = OpenPngClip(Path("run/f%04d.png").string());
  ASSERT_EQ(clip->FrameCount(), 3);
  EXPECT_EQ(clip->Frame(0).pixels[0], 1);
  EXPECT_EQ(clip->Frame(2).pixels[0], 3);

  Solid("gap/shot_7.png", 1);
  Solid("gap/shot_8.png", 2);
  Solid("gap/shot_11.png", 3);
  // With 7, 8 and 11 present, 9 is the first number missing, and the message gives the whole range
  // found.
  EXPECT_EQ(RefusalOf([&] { OpenPngClip(Path("gap/shot_%d.png").string()); }),
            "frame '" + Path("gap/shot_9.png").string() + "' is missing: the frames of '" +
                Path("gap/shot_%d.png").string() + "' run from 7 to 11");

  Solid("spaced/f   5.png", 5);  // printf pads with spaces unless the width starts with 0
  EXPECT_EQ(OpenPngClip(Path("spaced/f%4d.png").string())->Frame(0).pixels[0], 5);
}

TEST_F(ClipInputTest, ABadPatternWidthSaysSo) {
  // Too large a width, whether 17 or many digits, is refused with a message saying what numbers it
  // asks for.
  for (const char* width : {"17", "099999999999"}) {
    const std::string pattern = Path(std::string("f%") + width + "d.png").string();
    EXPECT_NE(RefusalOf([&] { OpenPngClip(pattern); }).find("asks for numbers"), std::string::npos) << width;
  }
}

// Refused by name before anything is read: a FIFO would block the host for ever.
TEST_F(ClipInputTest, OnlyRegularFilesAreFrames) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* kind;
  } cases[] = {
      {"fifo.png", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO, not a regular file"},
      {"device.png", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "a character device, not a regular file"},
      {"broken.png", [](const fs::path& p) { fs::create_symlink("nowhere.png", p); }, "a broken symbolic link"},
      {"folder.png", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a regular file"},
  };
  // Each folder holds a valid a.png beside the special entry, so the refusal names the special
  // entry and its kind; reading that entry directly is refused too.
  for (const auto& special : cases) {
    const fs::path folder = Path(std::string("in_") + special.name);
    Solid(folder.filename().string() + "/a.png", 1);
    special.make(folder / special.name);
    const std::string expected = "cannot read PNG '" + (folder / special.name).string() + "': " + special.kind;
    EXPECT_EQ(RefusalOf([&] { OpenPngClip(folder.string()); }), expected);
    EXPECT_EQ(RefusalOf([&] { ReadPng((folder / special.name).string()); }).find("cannot read PNG"), 0u);
  }
  // A numbered pattern checks the kind of each frame as well, and refuses the FIFO at f2.
  Solid("numbered/f1.png", 1);
  ASSERT_EQ(mkfifo(Path("numbered/f2.png").c_str(), 0600), 0);
  EXPECT_EQ(RefusalOf([&] { OpenPngClip(Path("numbered/f%d.png").string()); }),
            "cannot read PNG '" + Path("numbered/f2.png").string() + "': a FIFO, not a regular file");
}

// Only the header is read when the clip opens: a picture's size is known before it is decoded.
TEST_F(ClipInputTest, OpeningAClipReadsOnlyTheFirstHeader) {
  fs::create_directories(Path("big"));
  // Only the first 40 bytes of a 300 × 200 picture: enough for the header that gives the size, but
  // decoding frame 0 then throws.
  WriteBytes(Path("big/f0.png"), SolidRgbaPng(300, 200, 1, 2, 3, 255).substr(0, 40));
  const auto clip = OpenPngClip(Path("big").string());
  EXPECT_EQ(clip->Width(), 300);
  EXPECT_EQ(clip->Height(), 200);
  EXPECT_THROW(clip->Frame(0), FrameError);
}

}  // namespace
}  // namespace qvx::host::test
