// The Metal stand-in on its own: ownership, compilation, asynchronous ordered execution.
#include <Metal/Metal.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "MetalComputeWorkers.hpp"
#include "TestKernels.h"

namespace {

// Owns one autorelease pool for the length of a scope: whatever is autoreleased while it lives is
// released when it is destroyed, as the first Foundation test checks. Copying is deleted so that
// the pool is released exactly once.
class PoolScope {
 public:
  PoolScope() : pool_(NS::AutoreleasePool::alloc()->init()) {}
  ~PoolScope() { pool_->release(); }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

 private:
  NS::AutoreleasePool* pool_;
};

// Builds an NS::String from UTF-8 bytes without retaining it. The result lives only as long as the
// innermost autorelease pool, which is why the fixture and the Foundation tests each hold a
// PoolScope.
NS::String* Text(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

// Each test gets a fresh device, queue and library compiled from kTestKernelSource. pool_ is the
// first member, so it is destroyed after TearDown and after every other member, and only then are
// the buffers and strings autoreleased during the test freed.
class MetalStandIn : public ::testing::Test {
 protected:
  // An ASSERT failing here stops the test body from running, so no test ever sees a null library.
  void SetUp() override {
    device_ = MTL::CreateSystemDefaultDevice();
    queue_ = device_->newCommandQueue();
    NS::Error* error = nullptr;
    library_ = device_->newLibrary(Text(kTestKernelSource), nullptr, &error);
    ASSERT_NE(library_, nullptr);
    ASSERT_EQ(error, nullptr);
  }
  // Releases only what was created through new or Create calls. Buffers and command buffers are
  // autoreleased and are left to pool_.
  void TearDown() override {
    for (MTL::ComputePipelineState* pipeline : pipelines_) pipeline->release();
    if (library_) library_->release();
    queue_->release();
    device_->release();
  }

  // The function is released as soon as the pipeline is built from it. The pipeline is kept in
  // pipelines_ so that TearDown releases it. EXPECT is used rather than ASSERT because ASSERT
  // cannot return from a function that returns a value.
  MTL::ComputePipelineState* Pipeline(const char* name) {
    MTL::Function* function = library_->newFunction(Text(name));
    EXPECT_NE(function, nullptr) << name;
    NS::Error* error = nullptr;
    MTL::ComputePipelineState* pipeline = device_->newComputePipelineState(function, &error);
    EXPECT_EQ(error, nullptr);
    if (function) function->release();
    pipelines_.push_back(pipeline);
    return pipeline;
  }

  // Shared storage holds a copy of `bytes` taken at creation, as NewBufferCopiesHostMemory shows.
  // Later writes must therefore go through contents(), never through the host variable.
  MTL::Buffer* Buffer(const void* bytes, std::size_t length) {
    return NS::Autorelease(device_->newBuffer(bytes, length, MTL::ResourceStorageModeShared));
  }

  // One command buffer with one dispatch of `name` over groups x 1 threadgroups of 16 x 16.
  MTL::CommandBuffer* Encode(const char* name, const std::vector<MTL::Buffer*>& buffers,
                             MTL::Size groups = MTL::Size(1, 1, 1)) {
    // The command buffer is not retained here; it lives as long as pool_. Buffers are bound in
    // vector order, so buffers[i] lands at index i.
    MTL::CommandBuffer* commandBuffer = queue_->commandBuffer();
    MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(Pipeline(name));
    for (std::size_t i = 0; i < buffers.size(); ++i) encoder->setBuffer(buffers[i], 0, i);
    encoder->dispatchThreadgroups(groups, MTL::Size(16, 16, 1));
    encoder->endEncoding();
    return commandBuffer;
  }

  PoolScope pool_;
  MTL::Device* device_ = nullptr;
  MTL::CommandQueue* queue_ = nullptr;
  MTL::Library* library_ = nullptr;
  std::vector<MTL::ComputePipelineState*> pipelines_;
};

// Retain on an autoreleased string gives a count of 2. Ending the inner scope drops inner to 1
// while outer stays at 2. Only releasing the outer pool brings outer to 1, so autorelease goes to
// the innermost pool alive at the time.
TEST(MetalStandInFoundation, AutoreleasedObjectsGoWithTheInnermostPool) {
  NS::String* outer = nullptr;
  NS::String* inner = nullptr;
  NS::AutoreleasePool* outerPool = NS::AutoreleasePool::alloc()->init();
  outer = NS::Retain(Text("outer"));
  {
    PoolScope innerPool;
    inner = NS::Retain(Text("inner"));
    EXPECT_EQ(inner->retainCount(), 2u);
  }
  EXPECT_EQ(inner->retainCount(), 1u);
  EXPECT_EQ(outer->retainCount(), 2u);
  outerPool->release();
  EXPECT_EQ(outer->retainCount(), 1u);
  EXPECT_STREQ(outer->utf8String(), "outer");
  outer->release();
  inner->release();
}

// The domain constant prints as its Metal name, and the description is the text passed in.
TEST(MetalStandInFoundation, ErrorCarriesDomainCodeAndDescription) {
  PoolScope pool;
  NS::Error* error = NS::Error::error(MTL::LibraryErrorDomain, 3, "broken");
  EXPECT_EQ(error->code(), 3);
  EXPECT_STREQ(error->domain()->utf8String(), "MTLLibraryErrorDomain");
  EXPECT_STREQ(error->localizedDescription()->utf8String(), "broken");
}

// Two calls yield the same device. Each call's result is owned by its caller, so the second is
// released separately.
TEST_F(MetalStandIn, DefaultDeviceIsOneDevice) {
  MTL::Device* again = MTL::CreateSystemDefaultDevice();
  EXPECT_EQ(again, device_);
  again->release();
}

TEST_F(MetalStandIn, FunctionsResolveOnlyForDeclaredKernelsWithACppForm) {
  MTL::Function* fill = library_->newFunction(Text("FillIndex"));
  ASSERT_NE(fill, nullptr);
  EXPECT_STREQ(fill->name()->utf8String(), "FillIndex");
  fill->release();
  EXPECT_EQ(library_->newFunction(Text("NoCppForm")), nullptr);
  EXPECT_EQ(library_->newFunction(Text("NotDeclared")), nullptr);
  EXPECT_EQ(library_->newFunction(nullptr), nullptr);
}

// FillIndex has a C++ form, yet it does not resolve from a text that declares only Scale.
TEST_F(MetalStandIn, KernelWithoutACppFormIsNotInATextThatDeclaresOnlyOthers) {
  NS::Error* error = nullptr;
  MTL::Library* other = device_->newLibrary(Text("kernel void Scale(device float* a [[buffer(0)]]) {}"),
                                            nullptr, &error);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->newFunction(Text("FillIndex")), nullptr);
  other->release();
}

TEST_F(MetalStandIn, CompileErrorsComeInTheCompilersForm) {
  const char* source =
      "#include <metal_stdlib>\n"
      "#error first problem\n"
      "kernel void FillIndex(device float* out [[buffer(0)]]) {}\n"
      "  #  error second problem\n";
  NS::Error* error = nullptr;
  EXPECT_EQ(device_->newLibrary(Text(source), nullptr, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), MTL::LibraryErrorCompileFailure);
  EXPECT_EQ(std::string(error->localizedDescription()->utf8String()),
            "Compilation failed: \n\n"
            "program_source:2:2: error: first problem\n#error first problem\n ^\n"
            "program_source:4:6: error: second problem\n  #  error second problem\n     ^\n");
}

// Each case checks line and column. The unclosed brace is reported at 2:1, just past the text's
// final line feed. The redefinition points at column 13, where 'A' stands after "kernel void ".
TEST_F(MetalStandIn, UnbalancedTextIsRejected) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"kernel void A(device float* a [[buffer(0)]]) {\n", "program_source:2:1: error: expected '}'"},
      {"kernel void A() {}\n}\n", "program_source:2:1: error: extraneous closing brace ('}')"},
      {"kernel void A() {}\nkernel void A() {}\n", "program_source:2:13: error: redefinition of 'A'"},
  };
  for (const auto& [source, entry] : cases) {
    NS::Error* error = nullptr;
    EXPECT_EQ(device_->newLibrary(Text(source), nullptr, &error), nullptr) << source;
    ASSERT_NE(error, nullptr) << source;
    EXPECT_NE(std::string(error->localizedDescription()->utf8String()).find(entry), std::string::npos)
        << error->localizedDescription()->utf8String();
  }
}

// A directive inside a comment is ignored. A #warning still yields a library, and also an error
// object carrying the warning code and the same program_source form.
TEST_F(MetalStandIn, DirectivesInCommentsAndWarningsDoNotFail) {
  NS::Error* error = nullptr;
  MTL::Library* library = device_->newLibrary(
      Text("// #error not a directive\n#warning mind this\nkernel void FillIndex() {}\n"), nullptr, &error);
  ASSERT_NE(library, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), MTL::LibraryErrorCompileWarning);
  EXPECT_EQ(std::string(error->localizedDescription()->utf8String()),
            "program_source:2:2: warning: mind this\n#warning mind this\n ^\n");
  library->release();
}

// Changing host[0] after creation leaves the buffer's first float at 1. A zero-length buffer gives
// null.
TEST_F(MetalStandIn, NewBufferCopiesHostMemory) {
  std::vector<float> host = {1, 2, 3};
  MTL::Buffer* buffer = Buffer(host.data(), host.size() * sizeof(float));
  host[0] = 9;
  EXPECT_EQ(buffer->length(), 3 * sizeof(float));
  EXPECT_EQ(static_cast<float*>(buffer->contents())[0], 1.0f);
  EXPECT_EQ(device_->newBuffer(0, MTL::ResourceStorageModeShared), nullptr);
}

// 3 x 2 groups of 16 x 16 make a grid of 48 x 32 threads over a 37 x 21 image. Threads outside the
// image must write nothing. Columns 37 to 39 of each 40-wide row keep -1, and inside the image
// pixel (x, y) holds y * 1000 + x.
TEST_F(MetalStandIn, DispatchCoversTheGridWithPaddedRows) {
  const uint32_t width = 37, height = 21, pitch = 40;
  std::vector<float> pixels(pitch * height, -1.0f);
  const uint32_t values[] = {width, height, pitch};
  MTL::Buffer* out = Buffer(pixels.data(), pixels.size() * sizeof(float));
  MTL::CommandBuffer* commandBuffer =
      Encode("FillIndex", {out, Buffer(values, sizeof values)}, MTL::Size(3, 2, 1));
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusCompleted);
  EXPECT_EQ(commandBuffer->error(), nullptr);
  const float* result = static_cast<float*>(out->contents());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < pitch; ++x) {
      const float expected = x < width ? static_cast<float>(y * 1000 + x) : -1.0f;
      ASSERT_EQ(result[y * pitch + x], expected) << x << "," << y;
    }
  }
}

// The input is bound at an offset of sizeof(float), so the kernel sees {1, 2, 3} rather than {5,
// 1, 2, 3}. The last word of values carries the bits of factor 2, which gives {2, 4, 6}.
TEST_F(MetalStandIn, BufferOffsetShiftsWhatTheKernelSees) {
  std::vector<float> in = {5, 1, 2, 3}, out(3, 0);
  float factor = 2;
  uint32_t values[4] = {3, 1, 3, 0};
  std::memcpy(&values[3], &factor, sizeof factor);
  MTL::Buffer* outBuffer = Buffer(out.data(), out.size() * sizeof(float));
  MTL::CommandBuffer* commandBuffer = queue_->commandBuffer();
  MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(Pipeline("Scale"));
  encoder->setBuffer(Buffer(in.data(), in.size() * sizeof(float)), sizeof(float), 0);
  encoder->setBuffer(outBuffer, 0, 1);
  encoder->setBuffer(Buffer(values, sizeof values), 0, 2);
  encoder->dispatchThreadgroups(MTL::Size(1, 1, 1), MTL::Size(16, 16, 1));
  encoder->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  const float* result = static_cast<float*>(outBuffer->contents());
  EXPECT_EQ(std::vector<float>(result, result + 3), (std::vector<float>{2, 4, 6}));
}

// WaitForGate keeps the command buffer from completing until the buffer's copy of the gate reads
// 1. commit() must therefore return while the work is still pending.
TEST_F(MetalStandIn, CommitReturnsBeforeTheWorkRuns) {
  std::atomic<uint32_t> gate{0};
  MTL::Buffer* gateBuffer = Buffer(&gate, sizeof gate);
  MTL::CommandBuffer* commandBuffer = Encode("WaitForGate", {gateBuffer});
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusNotEnqueued);
  commandBuffer->commit();
  EXPECT_NE(commandBuffer->status(), MTL::CommandBufferStatusCompleted);
  EXPECT_EQ(commandBuffer->error(), nullptr);
  // The write goes through contents(), because the local `gate` was copied into the buffer when it
  // was created.
  static_cast<std::atomic<uint32_t>*>(gateBuffer->contents())->store(1);
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusCompleted);
}

// `held` blocks on the gate before appending `first`. `later` is committed after it and could
// append `second` at once if order were not kept.
TEST_F(MetalStandIn, CommandBuffersRunInCommitOrder) {
  std::atomic<uint32_t> gate{0};
  std::vector<uint32_t> log(4, 0);
  MTL::Buffer* gateBuffer = Buffer(&gate, sizeof gate);
  MTL::Buffer* logBuffer = Buffer(log.data(), log.size() * sizeof(uint32_t));
  const uint32_t first = 11, second = 22;
  MTL::CommandBuffer* held = queue_->commandBuffer();
  MTL::ComputeCommandEncoder* encoder = held->computeCommandEncoder();
  encoder->setComputePipelineState(Pipeline("WaitForGate"));
  encoder->setBuffer(gateBuffer, 0, 0);
  encoder->dispatchThreadgroups(MTL::Size(1, 1, 1), MTL::Size(1, 1, 1));
  encoder->setComputePipelineState(Pipeline("AppendToken"));
  encoder->setBuffer(logBuffer, 0, 0);
  encoder->setBuffer(Buffer(&first, sizeof first), 0, 1);
  encoder->dispatchThreadgroups(MTL::Size(1, 1, 1), MTL::Size(1, 1, 1));
  encoder->endEncoding();
  MTL::CommandBuffer* later = Encode("AppendToken", {logBuffer, Buffer(&second, sizeof second)});
  held->commit();
  later->commit();
  // The pause gives `later` the chance to run out of order; it must still be incomplete when the
  // pause ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(later->status(), MTL::CommandBufferStatusCompleted);
  static_cast<std::atomic<uint32_t>*>(gateBuffer->contents())->store(1);
  later->waitUntilCompleted();
  EXPECT_EQ(held->status(), MTL::CommandBufferStatusCompleted);
  const uint32_t* result = static_cast<uint32_t*>(logBuffer->contents());
  // After the two appends the log's first word is 2, followed by the tokens in commit order.
  EXPECT_EQ(std::vector<uint32_t>(result, result + 3), (std::vector<uint32_t>{2, first, second}));
}

// As many compute threads (the pool's and the committing one) as CPUs the process may use: ctest
// runs this once as it is and once under taskset with two CPUs.
TEST(MetalStandInWorkers, OneComputeThreadPerUsableCpu) {
  // The CPUs this process may run on, which taskset narrows.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  EXPECT_EQ(MTL::StandIn::ComputeThreadCount(), static_cast<std::size_t>(CPU_COUNT(&cpus)));
}

// Rows of threadgroups are cut into runs so that every thread has four or more, and the last round of
// runs keeps the threads busy; a row is never cut into more runs than it has threadgroups.
TEST(MetalStandInWorkers, RowsAreCutSoThatTheLastRoundIsFull) {
  // Each case is threadgroups per row, rows and threads, giving runs per row. For 120 x 68 on 8
  // threads, whole rows take 9 rounds with the last one half idle; halving each row gives 136
  // runs, exactly 17 rounds. For 120 x 4 on 8, four runs per thread means 32 runs, so 8 per row.
  const struct {
    std::size_t rowLength, rows, threads, runs;
  } cases[] = {
      {120, 68, 8, 2},  // 1080p in 16 x 16 groups: 9 rounds of whole rows, the last half idle; halves fill 17
      {120, 64, 8, 1},  // rounds come out even: whole rows
      {120, 68, 1, 1},  // one thread: whole rows
      {120, 4, 8, 8},   // few rows: four runs per thread
      {3, 1, 8, 3},     // no more runs than threadgroups
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MTL::StandIn::RunsPerRow(c.rowLength, c.rows, c.threads), c.runs)
        << c.rowLength << " x " << c.rows << " on " << c.threads;
  }
}

// With a single compute thread the two threadgroups would run one after another and never meet, so
// the test is skipped.
TEST_F(MetalStandIn, ThreadgroupsOfADispatchRunOnSeveralThreads) {
  if (MTL::StandIn::ComputeThreadCount() < 2) GTEST_SKIP() << "one usable CPU: threadgroups run one after another";
  std::atomic<uint32_t> zero{0};
  MTL::Buffer* arrivals = Buffer(&zero, sizeof zero);
  MTL::Buffer* met = Buffer(&zero, sizeof zero);
  // Both buffers start from the copied zero.
  MTL::CommandBuffer* commandBuffer = Encode("Rendezvous", {arrivals, met}, MTL::Size(2, 1, 1));
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  // Both threadgroups only meet when they run at the same time.
  EXPECT_EQ(static_cast<std::atomic<uint32_t>*>(met->contents())->load(), 2u);
}

// The missing buffer is only found when the dispatch runs. commit therefore succeeds, and the
// failure shows up in the status and error once the work has finished.
TEST_F(MetalStandIn, MissingBindingFailsTheCommandBufferAfterItRan) {
  MTL::CommandBuffer* commandBuffer = Encode("FillIndex", {});
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusError);
  ASSERT_NE(commandBuffer->error(), nullptr);
  EXPECT_STREQ(commandBuffer->error()->localizedDescription()->utf8String(),
               "kernel 'FillIndex' has no buffer bound at index 0");
}

// endEncoding is never called, so the committed command buffer ends with the Error status.
TEST_F(MetalStandIn, CommitWithAnOpenEncoderFails) {
  const uint32_t values[] = {1, 1, 1};
  float pixel = 0;
  MTL::CommandBuffer* commandBuffer = queue_->commandBuffer();
  MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(Pipeline("FillIndex"));
  encoder->setBuffer(Buffer(&pixel, sizeof pixel), 0, 0);
  encoder->setBuffer(Buffer(values, sizeof values), 0, 1);
  encoder->dispatchThreadgroups(MTL::Size(1, 1, 1), MTL::Size(16, 16, 1));
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusError);
}

// Waiting on a command buffer that was never committed returns at once, and its status stays
// NotEnqueued.
TEST_F(MetalStandIn, UncommittedWaitReturns) {
  MTL::CommandBuffer* commandBuffer = queue_->commandBuffer();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTL::CommandBufferStatusNotEnqueued);
}

}  // namespace
