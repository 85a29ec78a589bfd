// iterateParallel of the deliverable this executable links (GCD stand-in or parallel algorithms).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "TestWorld.h"
#include "core/Quorvex_CPU.h"

namespace {

// What the per-pixel function saw: visits per output pixel, the threads it ran on, and whether
// every input pointer lay inside the input world at its own (x, y).
template <typename Pixel>
struct Visits {
  // Sizes counts from the output world, one counter per output pixel in row-major order (index y *
  // width + x), so a later change to the output's width or height does not resize it.
  Visits(TestWorld<Pixel>& in, TestWorld<Pixel>& out)
      : input(in), output(out), counts(static_cast<std::size_t>(out.world.width * out.world.height)) {}

  // Held by reference, so both worlds must outlive this Visits.
  TestWorld<Pixel>& input;
  TestWorld<Pixel>& output;
  std::vector<std::atomic<int>> counts;
  // Counts calls whose (x, y) lies beyond the input, or whose pointers differ from the input and
  // output pixels at (x, y); such a call is never added to counts.
  std::atomic<int> misplaced{0};
  // When set, each row waits until a second thread has taken a row, or until the time is up (then
  // no row waits any longer and gaveUp says so).
  bool waitForASecondThread = false;
  std::chrono::steady_clock::time_point giveUpAt{};
  std::atomic<bool> gaveUp{false};
  // Guards threads; threadCount copies its size so the wait loop can read it without taking the
  // lock.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<std::size_t> threadCount{0};

  // The loop passes this Visits back as refcon. Every call is checked and counted, but only the
  // call for x == 0 records the thread and may wait, so that work happens once per row rather than
  // once per pixel.
  static PF_Err Record(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    auto& self = *static_cast<Visits*>(refcon);
    const bool inside = x < self.input.world.width && y < self.input.world.height;
    // At follows rowbytes, so this comparison also checks padded rows and bottom-up layouts
    // (negative rowbytes).
    if (!inside || in != &self.input.At(x, y) || out != &self.output.At(x, y)) ++self.misplaced;
    else ++self.counts[static_cast<std::size_t>(y * self.output.world.width + x)];
    if (x == 0) {
      {
        std::lock_guard lock(self.mutex);
        self.threads.insert(std::this_thread::get_id());
        // Set while the lock is held, so it never shows more threads than the set holds.
        self.threadCount = self.threads.size();
      }
      // Leaves once a second thread has been recorded, or once the deadline has passed. After any
      // thread sets gaveUp, every later row skips the wait.
      while (self.waitForASecondThread && self.threadCount < 2 && !self.gaveUp) {
        if (std::chrono::steady_clock::now() > self.giveUpAt) self.gaveUp = true;
        std::this_thread::yield();
      }
    }
    return PF_Err_NONE;
  }

  PF_Err Run() {
    PF_InData in_data{};
    // A zeroed PF_InData is enough here. Only a null pointer is refused, as the null-argument test
    // shows.
    return iterateParallel(&Record, this, &input.world, &output.world, &in_data);
  }
  // Used together with misplaced to show that the loop made no call at all.
  long Visited() const {
    long total = 0;
    for (const auto& count : counts) total += count;
    return total;
  }
  // Expects 1 inside width × height and 0 everywhere else in the output. Example: a 5 × 4 input in
  // a 9 × 7 output needs 20 ones and 43 zeros.
  bool EachOnce(A_long width, A_long height) const {
    for (A_long y = 0; y < output.world.height; ++y) {
      for (A_long x = 0; x < output.world.width; ++x) {
        const int expected = x < width && y < height ? 1 : 0;
        if (counts[static_cast<std::size_t>(y * output.world.width + x)] != expected) return false;
      }
    }
    return true;
  }
};

template <typename Pixel>
class ParallelLoop : public ::testing::Test {};
using PixelTypes = ::testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(ParallelLoop, PixelTypes);

TYPED_TEST(ParallelLoop, EveryPixelExactlyOnceAtItsOwnPlace) {
  // The input has 3 padding pixels, giving a stride of 40 for a width of 37. The output is
  // bottom-up. Both layouts must map each (x, y) to the same pixel.
  TestWorld<TypeParam> input(37, 101, 3), output(37, 101, 0, true);
  Visits<TypeParam> visits(input, output);
  EXPECT_EQ(visits.Run(), PF_Err_NONE);
  EXPECT_EQ(visits.misplaced, 0);
  EXPECT_TRUE(visits.EachOnce(37, 101));
}

TYPED_TEST(ParallelLoop, InputSmallerThanOutputIsNeverReadOutside) {
  TestWorld<TypeParam> input(5, 4), output(9, 7);
  Visits<TypeParam> visits(input, output);
  // Every output pixel starts at 1. The checks below then show that the loop zeroes the pixels
  // outside the 5 × 4 input without calling Record for them.
  std::fill(output.Buffer().begin(), output.Buffer().end(), TypeParam{1, 1, 1, 1});
  EXPECT_EQ(visits.Run(), PF_Err_NONE);
  EXPECT_EQ(visits.misplaced, 0);
  EXPECT_TRUE(visits.EachOnce(5, 4));
  // (8, 6) lies beyond the input on both axes. (2, 5) is within the input's width but below its
  // last row.
  const TypeParam& uncovered = output.At(8, 6);
  EXPECT_EQ(uncovered.alpha, 0);
  EXPECT_EQ(uncovered.red, 0);
  EXPECT_EQ(output.At(2, 5).alpha, 0);
}

// Every row waits for a second thread: the rows only go on when the loop runs them on two threads
// at once. A loop that keeps to one thread fails after the wait instead of hanging.
TEST(ParallelLoopThreads, RowsRunOnMoreThanOneThread) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // The affinity mask counts the CPUs this process may run on, not all CPUs in the machine.
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one usable CPU: the loop may keep to one thread";
  TestWorld<PF_Pixel> input(8, 400), output(8, 400);
  Visits<PF_Pixel> visits(input, output);
  visits.waitForASecondThread = true;
  visits.giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  EXPECT_EQ(visits.Run(), PF_Err_NONE);
  EXPECT_TRUE(visits.EachOnce(8, 400));
  EXPECT_FALSE(visits.gaveUp) << "no second thread took a row within 10 s";
  EXPECT_GT(visits.threads.size(), 1u);
}

TEST(ParallelLoopEdges, EmptyWorldsCallNothing) {
  struct Size {
    A_long width, height;
  };
  // Covers zero and negative sizes on each axis, and on both axes at once.
  for (const Size size : {Size{0, 5}, Size{5, 0}, Size{0, 0}, Size{-3, 4}, Size{4, -3}}) {
    TestWorld<PF_Pixel> input(4, 4), output(4, 4);
    Visits<PF_Pixel> visits(input, output);
    // Only the output's size changes. The input stays 4 × 4, and counts keeps its 16 slots.
    output.world.width = size.width;
    output.world.height = size.height;
    std::fill(output.Buffer().begin(), output.Buffer().end(), PF_Pixel{7, 7, 7, 7});
    EXPECT_EQ(visits.Run(), PF_Err_NONE);
    // Adding misplaced means that a stray call outside the input also fails the check.
    EXPECT_EQ(visits.Visited() + visits.misplaced, 0);
    EXPECT_EQ(output.Buffer()[0].red, 7);  // nothing written either
  }
}

TEST(ParallelLoopEdges, OneRowVisitsEachPixelOnce) {
  TestWorld<PF_Pixel> input(6, 1), output(6, 1);
  Visits<PF_Pixel> visits(input, output);
  EXPECT_EQ(visits.Run(), PF_Err_NONE);
  EXPECT_TRUE(visits.EachOnce(6, 1));
}

TEST(ParallelLoopEdges, NullArgumentsAnswer516) {
  TestWorld<PF_Pixel> world(2, 2);
  Visits<PF_Pixel> visits(world, world);
  PF_InData in_data{};
  PixelFunction<PF_Pixel> none = nullptr;
  // Each call leaves out exactly one required argument. Record must never run, which the last
  // check confirms.
  EXPECT_EQ(iterateParallel(none, &visits, &world.world, &world.world, &in_data), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(iterateParallel(&Visits<PF_Pixel>::Record, &visits, nullptr, &world.world, &in_data),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(iterateParallel(&Visits<PF_Pixel>::Record, &visits, &world.world, nullptr, &in_data),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(iterateParallel(&Visits<PF_Pixel>::Record, &visits, &world.world, &world.world, nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
  // A copy of a valid world whose only fault is its null pixel pointer.
  PF_LayerDef noPixels = world.world;
  noPixels.data = nullptr;
  EXPECT_EQ(iterateParallel(&Visits<PF_Pixel>::Record, &visits, &world.world, &noPixels, &in_data),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(visits.Visited() + visits.misplaced, 0);
}

}  // namespace
