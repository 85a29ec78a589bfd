// The pipeline's own pieces: clips, row conversions, PNG files written and their temporary names, window
// tracking.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "AeHostTestSupport.h"
#include "HostTestSupport.h"
#include "host/pipeline/AtomicFile.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/FrameConversion.h"
#include "host/pipeline/LayerSource.h"
#include "host/pipeline/WindowTracker.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

// The row conversions against the plain per-channel forms: 8 bits to float as value / 255 in
// float, float to 8 bits as lroundf of the channel clamped to 0..1 times 255.
uint8_t ByteByLround(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

TEST(FrameConversionTest, RowsToFloatGiveEveryByteItsQuotient) {
  std::vector<uint8_t> rgba(256 * 4);
  for (size_t value = 0; value < 256; ++value) {
    // Each value in a different channel on the way, so that the channel order is checked too.
    for (size_t channel = 0; channel < 4; ++channel) rgba[value * 4 + channel] = static_cast<uint8_t>(value + 61 * channel);
  }
  std::vector<float> bgra(rgba.size());
  RgbaRowToFloatBgra(rgba.data(), bgra.data(), 256);
  for (size_t pixel = 0; pixel < 256; ++pixel) {
    const uint8_t* in = &rgba[pixel * 4];
    const float* out = &bgra[pixel * 4];
    EXPECT_EQ(out[0], static_cast<float>(in[2]) / 255.0f) << pixel;
    EXPECT_EQ(out[1], static_cast<float>(in[1]) / 255.0f) << pixel;
    EXPECT_EQ(out[2], static_cast<float>(in[0]) / 255.0f) << pixel;
    EXPECT_EQ(out[3], static_cast<float>(in[3]) / 255.0f) << pixel;
  }
  std::vector<uint8_t> back(rgba.size());
  FloatBgraRowToRgba(bgra.data(), back.data(), 256);
  EXPECT_EQ(back, rgba);
}

TEST(FrameConversionTest, RowsToBytesRoundAsLroundfDoes) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 1e-30f, -1e-30f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min(), std::nextafter(1.0f, 0.0f)};
  // Around every rounding boundary (k + 1/2) / 255, a few floats to either side.
  for (int k = 0; k < 255; ++k) {
    float near = (static_cast<float>(k) + 0.5f) / 255.0f;
    for (int step = 0; step < 4; ++step) near = std::nextafter(near, 0.0f);
    for (int step = 0; step < 9; ++step, near = std::nextafter(near, 2.0f)) values.push_back(near);
  }
  // A sweep over 0 .. 1.25 at every 1001st float, and its negatives.
  for (uint32_t bits = 0; std::bit_cast<float>(bits) < 1.25f; bits += 1001) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(-std::bit_cast<float>(bits));
  }
  while (values.size() % 4 != 0) values.push_back(0.5f);
  std::vector<uint8_t> rgba(values.size());
  FloatBgraRowToRgba(values.data(), rgba.data(), static_cast<int>(values.size() / 4));
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t pixel = i / 4;
    const size_t channel = i % 4;
    const size_t rgbaChannel = channel == 3 ? 3 : 2 - channel;  // B G R A -> R G B A
    ASSERT_EQ(rgba[pixel * 4 + rgbaChannel], ByteByLround(values[i])) << "value " << values[i];
  }
}

// The host writes its frames with a fast encoder setting; another PNG reader (stb_image) gets
// the same pixels back, from a smooth picture and from a noisy one.
TEST(PngWriterTest, AnotherReaderGetsThePixelsBack) {
  TemporaryEnvironment env;
  RgbaImage noisy(67, 41);
  uint32_t state = 12345;
  for (uint8_t& channel : noisy.pixels) {
    state = state * 1664525u + 1013904223u;
    channel = static_cast<uint8_t>(state >> 24);
  }
  for (const RgbaImage& picture : {Gradient(67, 41), noisy}) {
    const std::string path = (env.Root() / "written.png").string();
    WritePng(path, picture);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> read(stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    ASSERT_TRUE(read) << stbi_failure_reason();
    ASSERT_EQ(width, picture.width);
    ASSERT_EQ(height, picture.height);
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), read.get()));
  }
}

// The temporary names the writer makes while it writes, the short one too (for a file whose name
// leaves no room for the rest: ".quorvex-host.PID.N.partial"), are those a later command knows
// for its own leftovers, for the targets it names.
TEST(AtomicFileTest, TheWritersTemporaryNamesAreKnownForItsOwn) {
  const TemporaryEnvironment env;
  const std::string target = "frame.png";
  const auto isTarget = [&target](std::string_view name) { return name == target; };
  const struct {
    std::string name;
    std::string temporaryStart;
  } files[] = {{target, "." + target + "."}, {std::string(251, 'n') + ".png", ".quorvex-host."}};
  for (const auto& file : files) {
    std::vector<std::string> seen;
    WriteFileAtomically((env.Root() / file.name).string(), [&](FileSink& sink) {
      for (const auto& entry : fs::directory_iterator(env.Root())) {
        if (entry.is_regular_file()) seen.push_back(entry.path().filename().string());
      }
      sink.Write("x", 1);
    });
    ASSERT_EQ(seen.size(), 1u) << file.temporaryStart;
    EXPECT_TRUE(seen[0].starts_with(file.temporaryStart)) << seen[0];
    EXPECT_TRUE(IsTemporaryFileName(seen[0], isTarget)) << seen[0];
    fs::remove(env.Root() / file.name);
  }
}

class PngClipTest : public testing::Test {
 protected:
  void Write(const std::string& name, int width, int height) {
    WritePng((env_.Root() / name).string(), Gradient(width, height));
  }
  std::string Path(const std::string& name) const { return (env_.Root() / name).string(); }
  TemporaryEnvironment env_;
};

TEST_F(PngClipTest, PatternsWithOtherConversionsAreRefused) {
  for (const char* pattern : {"f%s.png", "f%d%d.png", "f%x.png", "f%-4d.png", "f%n.png"}) {
    EXPECT_THROW(OpenPngClip(Path(pattern)), FrameError) << pattern;
  }
}

TEST_F(PngClipTest, BadFramesAreNamedInTheError) {
  fs::create_directories(Path("shots"));
  Write("shots/f1.png", 4, 2);
  Write("shots/f2.png", 6, 2);
  std::ofstream(Path("shots/f3.png")) << "not a picture";
  const auto clip = OpenPngClip(Path("shots"));
  ASSERT_EQ(clip->FrameCount(), 3);
  try {
    clip->Frame(1);
    FAIL() << "a frame of another size was accepted";
  } catch (const FrameError& error) {
    EXPECT_NE(std::string(error.what()).find("f2.png' is 6x2"), std::string::npos) << error.what();
  }
  try {
    clip->Frame(2);
    FAIL() << "an unreadable frame was accepted";
  } catch (const FrameError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot read PNG"), std::string::npos) << error.what();
  }
  EXPECT_THROW(OpenPngClip(Path("empty_%04d.png")), FrameError);
  EXPECT_THROW(OpenPngClip(Path("missing_folder")), FrameError);
}

// Each pixel of a downsampled layer is the mean of its block of the frame, rounded to the nearest
// value (halves up); a block cut short by the frame's edge takes the mean of what it holds.
TEST(LayerSourceTest, DownsamplingTakesTheRoundedMeanOfEachBlock) {
  struct Case {
    const char* label;
    int width, height, factor;
    std::vector<uint8_t> frame, expected;  // RGBA rows
  };
  const Case cases[] = {
      {"2 x 1 at 2", 2, 1, 2, {0, 254, 10, 0, 1, 255, 13, 1}, {1, 255, 12, 1}},
      {"2 x 2 at 2", 2, 2, 2, {0, 0, 9, 200, 0, 1, 9, 200, 0, 1, 9, 200, 1, 1, 10, 201}, {0, 1, 9, 200}},
      {"3 x 1 at 2", 3, 1, 2, {0, 0, 0, 0, 3, 3, 3, 3, 7, 8, 9, 255}, {2, 2, 2, 2, 7, 8, 9, 255}},
  };
  for (const Case& c : cases) {
    RgbaImage picture(c.width, c.height);
    ASSERT_EQ(picture.pixels.size(), c.frame.size()) << c.label;
    picture.pixels = c.frame;
    const std::unique_ptr<FrameClip> clip = MakeStillClip(std::move(picture), 1);
    LayerSource layer(*clip, LayerPlacement{0, 0, 0, 0, c.factor});
    const std::shared_ptr<const RgbaImage> small = layer.TakeFrame(0);
    EXPECT_EQ(small->width, (c.width + c.factor - 1) / c.factor) << c.label;
    EXPECT_EQ(small->height, 1) << c.label;
    EXPECT_EQ(small->pixels, c.expected) << c.label;
  }
}

TEST(SyntheticClipTest, ShapesMoveBetweenFrames) {
  const auto clip = MakeSyntheticClip(160, 90, 10);
  EXPECT_EQ(clip->FrameCount(), 10);
  const RgbaImage first = clip->Frame(0);
  EXPECT_EQ(first.width, 160);
  EXPECT_NE(first.pixels, clip->Frame(5).pixels);
  EXPECT_EQ(first.pixels, clip->Frame(0).pixels);
  for (size_t i = 3; i < first.pixels.size(); i += 4) ASSERT_EQ(first.pixels[i], 255);
}

// Render threads may begin their output frames out of order: frames stay while an earlier output
// frame than one begun is still to begin, and go once it has begun and its window is known.
TEST(WindowTrackerTest, AnOutputFrameThatBeginsLateStillFindsItsWindow) {
  WindowTracker windows;
  windows.Begin(10);
  windows.Known(10, 1);
  windows.End(10);
  EXPECT_EQ(windows.NeededFrom(), 1);
  windows.Begin(12);  // the thread that took 11 has not begun it yet
  windows.Known(12, 3);
  EXPECT_EQ(windows.NeededFrom(), std::nullopt);
  windows.Begin(11);
  EXPECT_EQ(windows.NeededFrom(), std::nullopt);  // its window is not known yet
  windows.Known(11, 2);
  EXPECT_EQ(windows.NeededFrom(), 2);
  windows.End(11);
  windows.End(12);
  windows.Begin(13);
  windows.Known(13, 4);
  EXPECT_EQ(windows.NeededFrom(), 4);
}

// The thread that took the render's second output frame may begin before the one that took the
// first: the first's window, which reaches a frame lower, stays until the first has begun.
TEST(WindowTrackerTest, TheRendersFirstOutputFrameMayBeginAfterTheSecond) {
  WindowTracker windows(20);
  windows.Begin(21);
  windows.Known(21, 12);
  EXPECT_EQ(windows.NeededFrom(), std::nullopt);
  windows.Begin(20);
  windows.Known(20, 11);
  EXPECT_EQ(windows.NeededFrom(), 11);
}

}  // namespace
}  // namespace qvx::host::test
