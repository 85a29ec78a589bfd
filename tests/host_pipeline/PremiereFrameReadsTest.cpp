// Both hosts read the clip through one pipeline: each input file is opened once per render (and
// the first once more for the clip's size), whatever the effect's window and however many threads
// render, counted by the system as the files are opened.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "PremiereTestSupport.h"
#include "host/ae/SmartRenderer.h"
#include "host/cli/RenderProgress.h"
#include "host/premiere/PremiereRenderer.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

// Files opened in one folder since the object was made. Closes are watched too: the system merges
// an event with the one before it when both are the same, as two opens of a file in a row would be.
class FileOpens {
 public:
  explicit FileOpens(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
  }
  ~FileOpens() { close(fd_); }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  int Count() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR)) {
          ++count_;
          ++byName_[event->name];
        }
        EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }
  // The files opened more than once, with their count.
  std::string Repeated() const {
    std::string text;
    for (const auto& [name, count] : byName_) {
      if (count > 1) text += name + " " + std::to_string(count) + " times; ";
    }
    return text;
  }

 private:
  int fd_;
  int count_ = 0;
  std::map<std::string, int> byName_;
};

class PremiereFrameReadsTest : public PremiereGpuTest {};

TEST_P(PremiereFrameReadsTest, EachInputFileIsOpenedOncePerRenderOnBothHosts) {
  const fs::path clipFolder = env_->Root() / "clip";
  fs::create_directories(clipFolder);
  const auto source = MakeSyntheticClip(64, 36, 20);
  for (int frame = 0; frame < 20; ++frame) {
    WritePng((clipFolder / ("f" + std::to_string(frame) + ".png")).string(), source->Frame(frame));
  }
  EffectHost ae(*plugin_, HostApp::AfterEffects);
  ASSERT_EQ(ae.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(ae.ParamsSetup(), PF_Err_NONE);
  const A_u_long aeDevice =
      ae.State().gpuDevices.Add(GetParam().gpu == GpuChoice::Metal ? OpenMetalDevice() : OpenOpenClDevice());
  ASSERT_EQ(ae.GpuDeviceSetup(aeDevice), PF_Err_NONE);
  for (EffectHost* host : {&ae, &Effect()}) host->State().parameters.At(IndexOf(*host, "Frames")).def.u.fs_d.value = 10;

  // At "Frames" 10 an output frame reads itself and the 9 frames before it: frames 10 to 19 read
  // frames 1 to 19.
  const struct {
    FrameRange range;
    int opens;
  } cases[] = {{{0, 19}, 21}, {{10, 19}, 20}};
  for (const auto& [range, expectedOpens] : cases) {
    for (const bool premiere : {false, true}) {
      for (const int threads : {1, 4}) {
        const std::string name = std::string(premiere ? "premiere" : "ae") + std::to_string(threads) + "_from" +
                                 std::to_string(range.first);
        FileOpens opens(clipFolder);
        const auto clip = OpenPngClip(clipFolder.string());
        const RenderPlan plan{threads, range};
        const std::unique_ptr<FrameRenderer> renderer =
            premiere ? std::unique_ptr<FrameRenderer>(MakePremiereGpuRenderer(Effect(), *device_, false, *clip, {}, plan))
                     : std::make_unique<SmartRenderer>(ae, *clip, SmartRenderSettings{aeDevice, PixelDepth::Eight, {}}, plan);
        const fs::path out = env_->Root() / name;
        fs::create_directories(out);
        std::ostringstream messages;
        MessageRelay relay(premiere ? Effect() : ae, messages);
        const RenderOutcome outcome = RenderFrames(FrameJob{*renderer, *clip, range, out.string(), threads}, relay, messages);
        ASSERT_FALSE(outcome.failure) << name << ": " << *outcome.failure;
        EXPECT_EQ(outcome.frames, range.last - range.first + 1) << name;
        EXPECT_EQ(opens.Count(), expectedOpens) << name << ": " << opens.Repeated();
      }
    }
  }
  EXPECT_EQ(ae.GpuDeviceSetdown(aeDevice), PF_Err_NONE);
  EXPECT_EQ(ae.GlobalSetdown(), PF_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereFrameReadsTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
