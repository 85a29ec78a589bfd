#include <gtest/gtest.h>

#include <atomic>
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

// Each test runs in its own process, so this is the record's very first use.
TEST(StatusRecord, ThreadsAskingFirstAllGetTheOneRecord) {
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
  EXPECT_EQ(std::set<Machine::SkeletonInfo*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], Machine::SkeletonInfo::instance.get());
  ExpectFreshRecord(*seen[0]);
}

// A writer replaces two strings together inside one scope; a reader's snapshot must never see
// one replaced without the other.
TEST(StatusRecord, SnapshotNeverSeesAHalfDoneStep) {
  Machine::SkeletonInfo& record = Machine::SkeletonInfo::getInstance();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      auto status = record.lock();
      const std::string name = "GPU model number " + std::to_string(i) + " with a name too long for SSO";
      status->gpuName = name;
      status->statusHint = name;
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const Machine::SystemInfo shown = record.snapshot();
    if (shown.gpuName != shown.statusHint) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
