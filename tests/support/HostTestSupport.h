// Shared pieces of the host-driven tests: the two builds, a temporary HOME and TMPDIR, the log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ae/EffectHost.h"
#include "host/gpu/GpuDevice.h"
#include "host/pipeline/RgbaImage.h"

namespace qvx::host::test {

struct PluginBuildCase {
  const char* name;
  const char* path;
  bool mac;
};
const std::vector<PluginBuildCase>& BothBuilds();
std::string BuildName(const testing::TestParamInfo<PluginBuildCase>& info);
inline void PrintTo(const PluginBuildCase& build, std::ostream* out) { *out << build.name; }

// A fresh temporary folder set as HOME and TMPDIR for the life of the object.
class TemporaryEnvironment {
 public:
  TemporaryEnvironment();
  ~TemporaryEnvironment();
  TemporaryEnvironment(const TemporaryEnvironment&) = delete;
  TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string oldHome_, oldTmp_;
  bool hadHome_, hadTmp_;
};

// The folder each build keeps its log in, under the temporary environment.
std::filesystem::path LogFolder(const TemporaryEnvironment& env, bool mac);
// The log's lines without their timestamps and "KWT :: " prefix; empty when there is no log.
std::vector<std::string> LogLines(const TemporaryEnvironment& env, bool mac);
size_t CountLinesContaining(const std::vector<std::string>& lines, const std::string& text);

// A plug-in build loaded in a temporary environment, with a host of either kind.
class PluginTest : public testing::TestWithParam<PluginBuildCase> {
 protected:
  void SetUp() override;
  std::unique_ptr<EffectHost> MakeHost(HostApp app) const;
  // Global and parameter set-up, both expected to succeed.
  std::unique_ptr<EffectHost> MakeReadyHost(HostApp app) const;
  std::vector<std::string> Log() const { return LogLines(*env_, GetParam().mac); }

  std::unique_ptr<TemporaryEnvironment> env_;
  std::unique_ptr<PluginLibrary> plugin_;
};

// A copy of a build's library (with the bundle's resources for the mac build) in `folder`; its path.
// Loaded from there it is a module of its own, so its process-wide state starts fresh whatever other
// tests in this process did (a loaded build is never unloaded: the win build holds a reference to
// its own module, as it does on Windows).
std::filesystem::path CopyBuild(const PluginBuildCase& build, const std::filesystem::path& folder);
// That copy, loaded.
std::unique_ptr<PluginLibrary> LoadFreshCopy(const PluginBuildCase& build, const std::filesystem::path& folder);

size_t IndexOf(const EffectHost& host, const std::string& name);

// What a folder holds: names only, sorted; none when it cannot be read.
std::vector<std::string> Entries(const std::filesystem::path& folder);

// Another device's handles and memory with transfers that fail when a test says so: the hook for a
// direction runs before each transfer and throws what the test wants.
class TransferFaultDevice : public GpuDevice {
 public:
  explicit TransferFaultDevice(GpuDevice& device) : device_(device) {}
  PF_GPU_Framework Framework() const override { return device_.Framework(); }
  std::string Name() const override { return device_.Name(); }
  PF_GPUDeviceInfo Info() const override { return device_.Info(); }
  void* Allocate(size_t bytes, bool clear) override { return device_.Allocate(bytes, clear); }
  void Release(void* memory) noexcept override { device_.Release(memory); }
  void Upload(void* memory, const void* bytes, size_t size) override;
  void Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill) override;
  void Download(void* memory, void* bytes, size_t size) override;
  void Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read) override;
  void Clear(void* memory, size_t size) override { device_.Clear(memory, size); }
  void Finish() override { device_.Finish(); }

  std::function<void()> beforeUpload;
  std::function<void()> beforeDownload;

 private:
  GpuDevice& device_;
};

// A picture whose bytes run up by 7 (modulo 256), so that neighbouring channels differ.
RgbaImage Gradient(int width, int height);

}  // namespace qvx::host::test
