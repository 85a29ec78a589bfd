#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MachineInfo.h"

namespace {

void ExpectFreshRecord(Machine::SkeletonInfo& record) {
  EXPECT_TRUE(record.gpuDown);
  EXPECT_FALSE(record.cpuFallbackSeen);
  ASSERT_NE(record.systemInfo, nullptr);
  const Machine::SystemInfo& info = *record.systemInfo;
  for (const std::string* text : {&info.gpuName, &info.gpuFramework, &info.osVersion, &info.statusMessage,
                                  &info.statusHint}) {
    EXPECT_EQ(*text, "");
  }
}

TEST(StatusRecord, CreatedEmptyWithNoGpuDeviceSetUp) {
  ExpectFreshRecord(*Machine::SkeletonInfo::createInstance());
}

// The record is made on first use, once per process. The threads ask in a process of their own
// (re-executed, not forked), where nothing has asked before them, whatever the tests' order.
TEST(StatusRecord, ThreadsAskingFirstAllGetTheOneRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto askFirstFromThreads = [] {
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<Machine::SkeletonInfo*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        seen[i] = &Machine::SkeletonInfo::getInstance();
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    const Machine::SkeletonInfo& record = *seen[0];
    const Machine::SystemInfo& info = *record.systemInfo;
    const bool fresh = record.gpuDown && !record.cpuFallbackSeen && info.gpuName.empty() &&
                       info.gpuFramework.empty() && info.osVersion.empty() && info.statusMessage.empty() &&
                       info.statusHint.empty();
    const size_t records = std::set<Machine::SkeletonInfo*>(seen.begin(), seen.end()).size();
    std::fprintf(stderr, "records %zu, kept %d, later ask %d, fresh %d\n", records,
                 seen[0] == Machine::SkeletonInfo::instance.get(), seen[0] == &Machine::SkeletonInfo::getInstance(),
                 fresh);
    std::exit(0);
  };
  EXPECT_EXIT(askFirstFromThreads(), testing::ExitedWithCode(0), "records 1, kept 1, later ask 1, fresh 1");
}

// A writer replaces two strings together inside one scope; a reader's snapshot must never see
// one replaced without the other. The writer starts once the reader reads, and after each step waits
// for the reader to finish a snapshot, so the reader's next snapshot runs while the writer takes
// its next step, however the threads are scheduled; the reader reads until the writer is done.
// A record of the test's own leaves the process's record as other tests expect it.
TEST(StatusRecord, SnapshotNeverSeesAHalfDoneStep) {
  const std::unique_ptr<Machine::SkeletonInfo> owned = Machine::SkeletonInfo::createInstance();
  Machine::SkeletonInfo& record = *owned;
  std::atomic<int> snapshots{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      const int seen = snapshots;
      while (snapshots == seen) std::this_thread::yield();
      auto status = record.lock();
      const std::string name = "GPU model number " + std::to_string(i) + " with a name too long for SSO";
      status->gpuName = name;
      status->statusHint = name;
    }
    done = true;
  });
  int torn = 0;
  int stepsSeen = 0;
  std::string last;
  while (!done) {
    const Machine::SystemInfo shown = record.snapshot();
    ++snapshots;
    if (shown.gpuName != shown.statusHint) ++torn;
    if (shown.gpuName != last) ++stepsSeen;
    last = shown.gpuName;
    std::this_thread::yield();  // on one CPU, the writer's turn
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << snapshots << " snapshots";
  EXPECT_GT(stepsSeen, 100) << "the reader saw too few of the writer's steps to tell: " << snapshots << " snapshots";
}

}  // namespace
