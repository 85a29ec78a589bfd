// The CUDA kernel set on a machine without an NVIDIA driver: the library loads and unloads, and a
// launch fails cleanly with the runtime's error, left for the caller to read.
#include <gtest/gtest.h>

#include <cuda_runtime_api.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "KernelGrid.h"
#include "Quorvex_Kernel_CUDA.h"

namespace {
// Lets the Windows plugin test skip when that file is absent; a successful stat counts as
// presence.
bool Exists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0;
}

// RTLD_NOW makes every undefined symbol resolve at open time rather than at first call. The
// library must then export the int flag with value 1, keep LaunchMainKernel unexported, and close
// without error.
void ExpectLoadsWithOptimusFlag(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto* flag = static_cast<const int*>(dlsym(library, "NvOptimusEnablementCuda"));
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag, 1);
  EXPECT_EQ(dlsym(library, "LaunchMainKernel"), nullptr) << "launchers stay inside the library";
  EXPECT_EQ(dlclose(library), 0);
}
}  // namespace

namespace {
using Bytes = std::vector<unsigned char>;

// Copies instead of casting, so unaligned offsets work; when T would run past the end, a
// value-initialised T (zero) comes back.
template <typename T>
T Read(const Bytes& bytes, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The bytes of an ELF64 section, found by name through the section headers.
Bytes SectionOf(const char* path, const std::string& name) {
  std::ifstream file(path, std::ios::binary);
  const Bytes elf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Standard ELF64 header fields: section-header table offset at 0x28, header size at 0x3A, header
  // count at 0x3C, and the index of the section-name table at 0x3E. Names is that table's file
  // offset, its sh_offset at 0x18.
  const auto headers = Read<uint64_t>(elf, 0x28);
  const auto size = Read<uint16_t>(elf, 0x3A);
  const auto count = Read<uint16_t>(elf, 0x3C);
  const auto namesIndex = Read<uint16_t>(elf, 0x3E);
  const auto names = Read<uint64_t>(elf, headers + size_t(namesIndex) * size + 0x18);
  // Each header's first 4 bytes index its name in the name table; the matching section's sh_offset
  // and sh_size bound the returned bytes, and no match gives an empty vector.
  for (size_t i = 0; i < count; ++i) {
    const size_t header = headers + i * size;
    const char* sectionName = reinterpret_cast<const char*>(elf.data() + names + Read<uint32_t>(elf, header));
    if (name == sectionName) {
      const auto offset = Read<uint64_t>(elf, header + 0x18);
      const auto bytes = Read<uint64_t>(elf, header + 0x20);
      return Bytes(elf.begin() + long(offset), elf.begin() + long(offset + bytes));
    }
  }
  return {};
}

struct FatBinaryEntry {
  uint16_t kind;  // 1 PTX, 2 machine code (ELF)
  uint32_t architecture;
  Bytes payload;
};

std::vector<FatBinaryEntry> FatBinaryEntries(const Bytes& container) {
  std::vector<FatBinaryEntry> entries;
  if (Read<uint32_t>(container, 0) != 0xBA55ED50u || Read<uint16_t>(container, 6) != 16) return entries;
  const size_t end = 16 + Read<uint64_t>(container, 8);
  // Walks entries from byte 16 up to 16 plus the length stored at offset 8, and also stops before
  // an entry header passes the buffer's end. Kind is at entry offset 0, header size at 4, payload
  // size at 8 and architecture at 28; the next entry starts right after the payload.
  for (size_t at = 16; at + 32 <= end && at + 32 <= container.size();) {
    const auto headerSize = Read<uint32_t>(container, at + 4);
    const auto payloadSize = Read<uint64_t>(container, at + 8);
    const size_t payload = at + headerSize;
    entries.push_back({Read<uint16_t>(container, at), Read<uint32_t>(container, at + 28),
                       Bytes(container.begin() + long(payload), container.begin() + long(payload + payloadSize))});
    at = payload + payloadSize;
  }
  return entries;
}

// The name framed by NUL bytes, as a string table stores it, so only a whole name matches and not
// a longer one that contains it.
bool HasPlainSymbolName(const Bytes& elf, const std::string& name) {
  const std::string needle = std::string(1, '\0') + name + std::string(1, '\0');
  return std::search(elf.begin(), elf.end(), needle.begin(), needle.end()) != elf.end();
}
}  // namespace

TEST(KernelCuda, FatBinaryHoldsBothKernelsAsMachineCodeAndPtx) {
  const Bytes wrapper = SectionOf(QVX_CUDA_LOAD_PROBE, ".nvFatBinSegment");
  ASSERT_GE(wrapper.size(), 24u);
  EXPECT_EQ(Read<uint32_t>(wrapper, 0), 0x466243B1u);
  EXPECT_EQ(Read<uint32_t>(wrapper, 4), 1u);
  const std::vector<FatBinaryEntry> entries = FatBinaryEntries(SectionOf(QVX_CUDA_LOAD_PROBE, ".nv_fatbin"));
  ASSERT_EQ(entries.size(), 2u);
  // Picked by kind rather than position; if both entries share a kind, the kind checks below fail.
  const FatBinaryEntry& ptx = entries[0].kind == 1 ? entries[0] : entries[1];
  const FatBinaryEntry& machine = entries[0].kind == 2 ? entries[0] : entries[1];
  EXPECT_EQ(ptx.kind, 1);
  EXPECT_EQ(machine.kind, 2);
  EXPECT_EQ(ptx.architecture, unsigned(QVX_CUDA_ARCHITECTURE));
  EXPECT_EQ(machine.architecture, unsigned(QVX_CUDA_ARCHITECTURE));
  ASSERT_GE(machine.payload.size(), 4u);
  EXPECT_EQ(std::memcmp(machine.payload.data(), "\x7f" "ELF", 4), 0);
  EXPECT_TRUE(HasPlainSymbolName(machine.payload, "MainKernel"));
  EXPECT_TRUE(HasPlainSymbolName(machine.payload, "ResizeKernel"));
}

TEST(KernelCuda, LibraryWithTheFatBinaryLoadsAndUnloadsWithoutADriver) {
  ExpectLoadsWithOptimusFlag(QVX_CUDA_LOAD_PROBE);
}

TEST(KernelCuda, WindowsPluginLoadsWithoutADriver) {
  if (!Exists(QVX_WIN_PLUGIN)) {
    GTEST_SKIP() << "win build not built: " << QVX_WIN_PLUGIN;
  }
  ExpectLoadsWithOptimusFlag(QVX_WIN_PLUGIN);
}

TEST(KernelCuda, LaunchesFailWithTheRuntimesError) {
  float pixel[4] = {};
  KernelData params{};
  LaunchMainKernel(pixel, pixel, pixel, &params, 1, 1, 1, 0, 1, 1, 16);
  // cudaPeekAtLastError reads the runtime's last error without resetting it, so the launcher
  // returns normally and the error stays for the caller.
  const cudaError_t mainError = cudaPeekAtLastError();
  EXPECT_NE(mainError, cudaSuccess);
  EXPECT_FALSE(std::string(cudaGetErrorString(mainError)).empty());
  LaunchResizeKernel(pixel, pixel, 1, 1, 0, 1, 1, 1, 1, 0, 0, 16);
  EXPECT_NE(cudaPeekAtLastError(), cudaSuccess);
}

// The launchers' grid: every pixel gets one thread, with one partial block per axis where the size
// is not a multiple of the block; a size of 0 gives an empty grid, which the launch refuses.
TEST(KernelCuda, GridCoversTheImageInWholeBlocks) {
  struct Case {
    unsigned int extent, blocks;
  };
  // Ceiling division by the block size: 17 pixels in blocks of 16 need 2 blocks, 1080 need 68 (67
  // full and one partial), and 0 need none.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{1080, 68}, Case{1920, 120}}) {
    EXPECT_EQ(KernelGridBlocks(c.extent, 16), c.blocks) << c.extent;
  }
  EXPECT_EQ(KernelGridBlocks(5, 1), 5u);
}
