// quorvex-host end to end: the real command, the real plug-ins, files on disk.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "CommandRun.h"
#include "EffectAnswers.h"
#include "HostTestSupport.h"
#include "PngFixtures.h"
#include "host/pipeline/FrameClip.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

using CliRun = qvx::test::CommandRun;

class CliTest : public testing::Test {
 protected:
  CliRun Run(const std::string& args) const { return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root()); }
  std::string Path(const std::string& name) const { return (env_.Root() / name).string(); }
  static size_t PngCount(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".png";
    return count;
  }
  TemporaryEnvironment env_;
};

std::string Hex(int32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(word));
  return text;
}

TEST_F(CliTest, InfoPrintsRegistrationFlagsAndControls) {
  for (const char* host : {"ae", "premiere"}) {
    const CliRun run = Run(std::string("info --host ") + host);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& text : {std::string("\"KWTLQRVX\""), std::string("'eFKT'"), Hex(answers::kOutFlags),
                                    Hex(answers::kOutFlags2), std::string("1.3.0 develop build 1"),
                                    std::string("Premultiply"), std::string("Slow Motion"),
                                    std::string("Chromatic Offset"), std::string("24 parameters")}) {
      EXPECT_NE(run.out.find(text), std::string::npos) << host << ": " << text;
    }
  }
  EXPECT_NE(Run("info --host premiere").out.find("'ARgb'"), std::string::npos);
  EXPECT_NE(Run(std::string("info --plugin '") + QVX_MAC_PLUGIN_PATH + "'").out.find("plug-in id"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  for (const char* args : {"", "frobnicate", "info --host fcp", "info extra", "render", "render -o x --gpu vulkan",
                           "render -o x --preset Dreamy", "render -o x --set Nothing=1", "render -o x --set Amount=900",
                           "render -o x --frames 70-80"}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args << "\n" << run.err;
    EXPECT_NE(run.err.find("usage: quorvex-host"), std::string::npos) << args;
  }
  EXPECT_EQ(Run("--help").exitCode, 0);
}

TEST_F(CliTest, FailuresExitWithOneAndSayWhy) {
  const CliRun missing = Run("info --plugin /nonexistent/Quorvex.aex");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot load plug-in"), std::string::npos);

  fs::create_directories(Path("mixed"));
  WritePng(Path("mixed/a.png"), RgbaImage(8, 8));
  WritePng(Path("mixed/b.png"), RgbaImage(9, 8));
  const CliRun mixed = Run("render '" + Path("mixed") + "' -o '" + Path("out_mixed") + "' --host premiere");
  EXPECT_EQ(mixed.exitCode, 1);
  EXPECT_NE(mixed.err.find("b.png' is 9x8"), std::string::npos) << mixed.err;

  fs::create_directories(Path("broken"));
  std::ofstream(Path("broken/a.png")) << "not a png";
  const CliRun broken = Run("render '" + Path("broken") + "' -o '" + Path("out_broken") + "'");
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find("cannot read PNG"), std::string::npos) << broken.err;
}

// Standard output that cannot be written (here a full device) fails the command with the
// system's reason, also when everything else went well.
TEST_F(CliTest, StandardOutputThatCannotBeWrittenIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  for (const std::string& args : {std::string("info"),
                                  "render --gpu software --frames 0 --downsample 16 -o '" + Path("render") + "'",
                                  "ui -o '" + Path("ui") + "'"}) {
    const CliRun run = qvx::test::RunCommand(
        "/bin/sh", "-c \"'" + std::string(QVX_HOST_CLI_PATH) + "' " + args + " > /dev/full\"", env_.Root());
    EXPECT_EQ(run.exitCode, 1) << args << "\n" << run.err;
    EXPECT_NE(run.err.find("quorvex-host: cannot write standard output: No space left on device"), std::string::npos)
        << args << "\n" << run.err;
  }
}

// A command that fails before it writes anything leaves no folder it made for its output, and
// never removes a folder the user had, whatever path leads to it.
TEST_F(CliTest, ACommandThatFailsBeforeWritingLeavesNoFolder) {
  fs::create_directories(Path("existing"));
  const struct {
    std::string output;
    const char* made;
  } cases[] = {{Path("made/for/it"), "made"}, {Path("new/../existing"), "new"}};
  for (const char* command : {"render --gpu software", "ui"}) {
    for (const auto& [output, made] : cases) {
      const CliRun run = Run(std::string(command) + " --plugin /nonexistent/Quorvex.aex -o '" + output + "'");
      EXPECT_EQ(run.exitCode, 1) << command << " -o " << output << "\n" << run.err;
      EXPECT_NE(run.err.find("cannot load plug-in"), std::string::npos) << command << " -o " << output << "\n" << run.err;
      EXPECT_FALSE(fs::exists(Path(made))) << command << " -o " << output << ": an empty output folder was left";
      EXPECT_TRUE(fs::is_directory(Path("existing"))) << command << " -o " << output << ": the user's folder was removed";
      fs::create_directories(Path("existing"));
    }
  }
}

// Every pixel of a software render is the input's colour halved (one step of rounding either way,
// from the float world), with alpha kept.
void ExpectHalved(const RgbaImage& input, const RgbaImage& output) {
  ASSERT_EQ(output.width, input.width);
  ASSERT_EQ(output.height, input.height);
  for (size_t i = 0; i < input.pixels.size(); ++i) {
    const double expected = (i % 4 == 3) ? input.pixels[i] : input.pixels[i] / 2.0;
    ASSERT_LE(std::abs(output.pixels[i] - expected), 0.5) << "byte " << i;
  }
}

TEST_F(CliTest, SoftwareRenderOfTheBuiltInClipWritesDimmedFrames) {
  const CliRun run = Run("render --host premiere --gpu software --frames 0-4 -o '" + Path("out") + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(PngCount(Path("out")), 5u);
  const auto clip = MakeSyntheticClip();
  for (int frame : {0, 4}) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame_%04d.png", frame);
    ExpectHalved(clip->Frame(frame), ReadPng(Path(name)));
  }
  EXPECT_NE(run.out.find("5 frames"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ms per frame"), std::string::npos);
  EXPECT_NE(run.out.find("frames per second (wall clock"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("device: software"), std::string::npos);
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << "a progress bar on an error stream that is no terminal";
  // The effect's request for GPU acceleration is shown once, however many frames follow.
  size_t shown = 0;
  for (size_t at = run.err.find("Wrong Settings"); at != std::string::npos; at = run.err.find("Wrong Settings", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, 1u) << run.err;
}

TEST_F(CliTest, RendersAFolderWithPresetAndControlValues) {
  fs::create_directories(Path("in"));
  const auto clip = MakeSyntheticClip(64, 36, 3);
  for (int frame = 0; frame < 3; ++frame) WritePng(Path("in/shot_" + std::to_string(frame) + ".png"), clip->Frame(frame));
  const CliRun run = Run("render '" + Path("in") + "' -o '" + Path("out") + "' --plugin '" + QVX_MAC_PLUGIN_PATH +
                         "' --host ae --gpu software --depth 16 --preset 'Slow Motion' --set 'Amount=40' --set 'Premultiply=off'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(PngCount(Path("out")), 3u);
  ExpectHalved(clip->Frame(2), ReadPng(Path("out/frame_0002.png")));
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(CliTest, OptionsSayWhatTheyDo) {
  const std::string out = "-o '" + Path("out") + "' --frames 0 --downsample 16 --gpu software";
  const struct {
    std::string args;
    int exitCode;
    std::string said;  // on the error stream
  } cases[] = {
      // Control names in any case, as preset names.
      {out + " --set 'motion angle=720' --set AMOUNT=40 --preset 'slow motion'", 0, ""},
      // An angle is a 16.16 fixed-point number of degrees: what it cannot hold is refused, not wrapped.
      {out + " --set 'Motion Angle=40000'", 2, "takes angles from -32768 to 32767.99998 degrees, not '40000'"},
      {out + " --set 'Chromatic Offset=-32769'", 2, "takes angles from -32768 to 32767.99998 degrees"},
      {out + " --set 'Motion Angle=-32768'", 0, ""},
      // A bad pattern width says so.
      {"'" + Path("f%099999999999d.png") + "' " + out, 1, "asks for numbers 99999999999 digits wide"},
      // Pictures beyond the host's size limit, which the user never set, say it is the host's.
      {"'" + Path("wide") + "' " + out, 1, "width exceeds the host's limit of 30000 pixels"},
      {"'" + Path("tall") + "' " + out, 1, "height exceeds the host's limit of 30000 pixels"},
      // No control goes by the empty name; the popup's separator is no item by name or number.
      {out + " --set =5", 2, "no control named \"\"; controls are"},
      {out + " --preset 2", 2, "unknown preset '2'"},
      {out + " --set Preset=2", 2, "control \"Preset\" offers"},
  };
  // One-bit grey, one row or one column beyond the limit: a few kilobytes.
  fs::create_directories(Path("wide"));
  WriteBytes(Path("wide/a.png"), PngStart(30001, 1, 1, 0) + PngPixels(std::string(1 + 30001 / 8 + 1, '\0')) + PngEnd());
  fs::create_directories(Path("tall"));
  WriteBytes(Path("tall/a.png"), PngStart(1, 30001, 1, 0) + PngPixels(std::string(2 * 30001, '\0')) + PngEnd());
  for (const auto& option : cases) {
    const CliRun run = Run("render " + option.args);
    EXPECT_EQ(run.exitCode, option.exitCode) << option.args << "\n" << run.err;
    EXPECT_NE(run.err.find(option.said), std::string::npos) << option.args << "\n" << run.err;
  }
  // "--" ends the options: an input whose name starts with '-'.
  fs::create_directories(Path("-dashed"));
  WriteBytes(Path("-dashed/a.png"), SolidRgbaPng(8, 8, 1, 2, 3, 255));
  const std::string inRoot = "cd '" + env_.Root().string() + "' && '" + QVX_HOST_CLI_PATH + "' render -o dashed --gpu software ";
  EXPECT_EQ(qvx::test::RunCommand("/bin/sh", "-c \"" + inRoot + "-- -dashed\"", env_.Root()).exitCode, 0);
  EXPECT_EQ(qvx::test::RunCommand("/bin/sh", "-c \"" + inRoot + "-dashed\"", env_.Root()).exitCode, 2);
  EXPECT_TRUE(fs::exists(Path("dashed/frame_0000.png")));
}

// The effect's CPU fallback dims every frame by design; a software render says so once, at its
// start, whatever its length (the effect's own message only comes from its second frame on).
TEST_F(CliTest, ASoftwareRenderSaysWhatItWrites) {
  for (const char* host : {"ae", "premiere"}) {
    const CliRun run = Run(std::string("render --gpu software --frames 0 --downsample 16 --host ") + host + " -o '" +
                           Path(std::string("soft_") + host) + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Occurrences(run.err, "renders the effect's CPU fallback"), 1u) << host << ": " << run.err;
    EXPECT_NE(run.err.find("dimmed"), std::string::npos) << run.err;
  }
}

TEST_F(CliTest, AnOutputFolderWithOtherFramesIsNotedOnce) {
  const std::string out = " --gpu software --downsample 16 -o '" + Path("out") + "'";
  ASSERT_EQ(Run("render --frames 0-2" + out).exitCode, 0);
  const CliRun again = Run("render --frames 1" + out);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Occurrences(again.err, "already holds"), 1u) << again.err;
  EXPECT_NE(again.err.find("already holds 2 frame files this render does not replace (frame_0000.png to "
                           "frame_0002.png)"),
            std::string::npos)
      << again.err;
}

// A failure leads with its cause, then says where; a render that wrote nothing leaves no folder.
TEST_F(CliTest, AFailedRenderLeadsWithItsCauseAndLeavesNoEmptyFolder) {
  fs::create_directories(Path("corrupt"));
  std::string picture = SolidRgbaPng(8, 8, 1, 2, 3, 255);
  picture[picture.size() - 13] ^= 1;  // the pixel chunk's checksum
  WriteBytes(Path("corrupt/a.png"), picture);
  const CliRun run = Run("render '" + Path("corrupt") + "' -o '" + Path("made/for/it") + "' --gpu software");
  EXPECT_EQ(run.exitCode, 1);
  const size_t line = run.err.find("quorvex-host: cannot read PNG '" + Path("corrupt/a.png") + "': invalid chunk checksum");
  ASSERT_NE(line, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("frame 0, PF_Cmd_SMART_RENDER failed", line), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("made"))) << "an empty output folder was left";
}

// What a terminal shows of `text`: carriage returns go back to the start of the line and
// "ESC [ K" erases the rest of it.
std::vector<std::string> ScreenLines(const std::string& text) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    if (text[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (text[i] == '\r') {
      column = 0;
    } else if (text.compare(i, 3, "\033[K") == 0) {
      line.resize(column);
      i += 2;
    } else {
      if (column < line.size()) line[column] = text[i];
      else line.push_back(text[i]);
      ++column;
    }
  }
  return lines;
}

// Standard output and error on one terminal, as a person runs the command; none when no
// pseudo-terminal can be had.
std::optional<std::string> RunOnTerminal(const std::vector<std::string>& args) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return std::nullopt;
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  return shown;
}

// On a terminal the bar is drawn and redrawn; the effect's log lines (the mac build writes them to
// standard output) get lines of their own, never the bar's.
TEST_F(CliTest, TheProgressBarKeepsItsLineOnATerminal) {
  const auto terminal = RunOnTerminal({QVX_HOST_CLI_PATH, "render", "--gpu", "metal", "--frames", "0-5",
                                       "--downsample", "8", "-o", Path("tty")});
  if (!terminal) GTEST_SKIP() << "this machine gives the test no pseudo-terminal";
  const std::string& shown = *terminal;
  EXPECT_NE(shown.find("\r[###"), std::string::npos) << shown;
  size_t logLines = 0;
  for (const std::string& line : ScreenLines(shown)) {
    if (line.find("KWT :: ") == std::string::npos) continue;
    ++logLines;
    EXPECT_EQ(line.find("KWT :: "), 0u) << "a log line inside the bar's: " << line;
  }
  EXPECT_GT(logLines, 3u) << shown;
  EXPECT_NE(shown.find("6 frames, "), std::string::npos) << shown;
}

}  // namespace
}  // namespace qvx::host::test
