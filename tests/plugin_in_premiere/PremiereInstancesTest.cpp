// quorvex-host renders through the GPU filter on several threads: the filter may be called on
// different instances at once but keeps per-instance state without a lock, so each render thread
// calls an instance of its own, made once and kept for its frames, and every one is disposed.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "PremiereTestSupport.h"
#include "host/premiere/PremiereRenderer.h"

namespace qvx::host::test {
namespace {

using premiere::FilterEntry;

class PremiereInstancesTest : public PremiereGpuTest {};

TEST_P(PremiereInstancesTest, EachRenderThreadCallsAnInstanceOfItsOwn) {
  SetControl("Frames", 3);
  const auto clip = MakeSyntheticClip(32, 16, 8);
  const FrameRange range{0, 7};
  const int threads = 3;
  std::mutex mutex;
  std::condition_variable called;
  std::set<std::thread::id> renderThreads;
  std::map<const void*, std::set<std::thread::id>> callersOf;  // the filter's object -> threads calling it
  std::set<const void*> disposed;
  {
    const std::unique_ptr<PremiereGpuRenderer> renderer =
        MakePremiereGpuRenderer(Effect(), *device_, false, *clip, {}, RenderPlan{threads, range});
    renderer->WatchInstances([&](FilterEntry entry, const PrGPUFilterInstance& instance) {
      std::unique_lock lock(mutex);
      if (entry == FilterEntry::DisposeInstance) disposed.insert(instance.ioPrivatePluginData);
      if (entry != FilterEntry::GetFrameDependencies && entry != FilterEntry::Render) return;
      renderThreads.insert(std::this_thread::get_id());
      callersOf[instance.ioPrivatePluginData].insert(std::this_thread::get_id());
      called.notify_all();
      // The first caller waits for a second thread, so that the render runs on two at least; the
      // bound only keeps a broken render from hanging the test.
      called.wait_for(lock, std::chrono::seconds(60), [&] { return renderThreads.size() >= 2; });
    });
    EXPECT_EQ(RenderThroughPipeline(*renderer, *clip, range, threads), std::nullopt);
  }
  ASSERT_GE(renderThreads.size(), 2u);
  for (const auto& [object, callers] : callersOf) {
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(callers.size(), 1u) << "an instance called from " << callers.size() << " threads";
  }
  EXPECT_EQ(callersOf.size(), renderThreads.size());  // one each, kept across the thread's frames
  // Each built its kernels once, and each was disposed.
  EXPECT_EQ(LogCount("Initialized new device: "), callersOf.size());
  std::set<const void*> used;
  for (const auto& entry : callersOf) used.insert(entry.first);
  EXPECT_EQ(disposed, used);
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereInstancesTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
