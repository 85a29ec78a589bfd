/*
 * Fixtures for host-driven tests: the two plug-in builds as test parameters, a
 * TemporaryEnvironment that swaps HOME and TMPDIR for a fresh folder, reading the log each build
 * writes there, fresh copies of a build, and a device wrapper whose transfers can be made to fail.
 * PluginTest::SetUp makes the environment before loading the build, so the plug-in starts under
 * the temporary folders.
 */
#include "HostTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

namespace qvx::host::test {

namespace fs = std::filesystem;

const std::vector<PluginBuildCase>& BothBuilds() {
  static const std::vector<PluginBuildCase> kBuilds = {{"mac", QVX_MAC_PLUGIN_PATH, true},
                                                       {"win", QVX_WIN_PLUGIN_PATH, false}};
  return kBuilds;
}

std::string BuildName(const testing::TestParamInfo<PluginBuildCase>& info) { return info.param.name; }

namespace {
std::string Getenv(const char* name, bool& had) {
  const char* value = std::getenv(name);
  // had tells an unset variable from an empty one, so Restore can unset it rather than set it to
  // empty.
  had = value != nullptr;
  return value ? value : "";
}

void Restore(const char* name, bool had, const std::string& value) {
  if (had) setenv(name, value.c_str(), 1);
  else unsetenv(name);
}
}  // namespace

TemporaryEnvironment::TemporaryEnvironment() {
  oldHome_ = Getenv("HOME", hadHome_);
  oldTmp_ = Getenv("TMPDIR", hadTmp_);
  std::random_device random;
  // temp_directory_path reads TMPDIR before it is replaced below, so the root lies under the
  // previous temporary folder.
  root_ = fs::temp_directory_path() / ("qvx-host-test-" + std::to_string(random()));
  fs::create_directories(root_ / "home");
  fs::create_directories(root_ / "tmp");
  setenv("HOME", (root_ / "home").c_str(), 1);
  setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
}

TemporaryEnvironment::~TemporaryEnvironment() {
  Restore("HOME", hadHome_, oldHome_);
  Restore("TMPDIR", hadTmp_, oldTmp_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path LogFolder(const TemporaryEnvironment& env, bool mac) {
  return mac ? env.Root() / "home" / "Library" / "Application Support" / "Halvardine"
             : env.Root() / "tmp" / "Halvardine";
}

std::vector<std::string> LogLines(const TemporaryEnvironment& env, bool mac) {
  std::vector<std::string> lines;
  std::error_code error;
  // The error_code overload makes a missing folder yield no lines instead of throwing; files are
  // visited in the directory's unspecified order.
  for (const auto& entry : fs::directory_iterator(LogFolder(env, mac), error)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);) {
      const size_t prefix = line.find("KWT :: ");
      // Text after the first "KWT :: " (7 characters) is kept, so "stamp KWT :: ready" becomes
      // "ready"; lines without it stay whole.
      lines.push_back(prefix == std::string::npos ? line : line.substr(prefix + 7));
    }
  }
  return lines;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t CountLinesContaining(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  // Counts lines, not occurrences: a line holding the text twice adds 1.
  for (const std::string& line : lines) count += line.find(text) != std::string::npos;
  return count;
}

void PluginTest::SetUp() {
  env_ = std::make_unique<TemporaryEnvironment>();
  plugin_ = std::make_unique<PluginLibrary>(GetParam().path);
}

std::unique_ptr<EffectHost> PluginTest::MakeHost(HostApp app) const {
  return std::make_unique<EffectHost>(*plugin_, app);
}

std::unique_ptr<EffectHost> PluginTest::MakeReadyHost(HostApp app) const {
  auto host = MakeHost(app);
  EXPECT_EQ(host->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host->ParamsSetup(), PF_Err_NONE);
  return host;
}

fs::path CopyBuild(const PluginBuildCase& build, const fs::path& folder) {
  const fs::path original(build.path);
  if (build.mac) {
    // The mac path ends in Contents/MacOS/<library>, so two parent_path steps reach Contents,
    // which is copied whole into Fresh.plugin.
    const fs::path contents = original.parent_path().parent_path();
    const fs::path bundle = folder / "Fresh.plugin";
    fs::create_directories(bundle);
    fs::copy(contents, bundle / "Contents", fs::copy_options::recursive);
    return bundle / "Contents" / "MacOS" / original.filename();
  }
  fs::create_directories(folder);
  // copy_file with default options throws if the file is already in the folder.
  fs::copy_file(original, folder / original.filename());
  return folder / original.filename();
}

std::unique_ptr<PluginLibrary> LoadFreshCopy(const PluginBuildCase& build, const fs::path& folder) {
  return std::make_unique<PluginLibrary>(CopyBuild(build, folder).string());
}

size_t IndexOf(const EffectHost& host, const std::string& name) {
  const auto index = host.State().parameters.FindByName(name);
  EXPECT_TRUE(index.has_value()) << "no control " << name;
  // A missing name yields index 0 after the failed expectation.
  return index.value_or(0);
}

RgbaImage Gradient(int width, int height) {
  RgbaImage image(width, height);
  // Byte i is i*7 modulo 256: 0, 7, 14, 21..., and byte 37 is 259 - 256 = 3.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7);
  return image;
}

void TransferFaultDevice::Upload(void* memory, const void* bytes, size_t size) {
  // Upload and Fill share the upload hook, which runs before delegating, so a throw stops the
  // transfer before the wrapped device sees it.
  if (beforeUpload) beforeUpload();
  device_.Upload(memory, bytes, size);
}

void TransferFaultDevice::Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill) {
  if (beforeUpload) beforeUpload();
  device_.Fill(memory, size, fill);
}

void TransferFaultDevice::Download(void* memory, void* bytes, size_t size) {
  if (beforeDownload) beforeDownload();
  device_.Download(memory, bytes, size);
}

void TransferFaultDevice::Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read) {
  if (beforeDownload) beforeDownload();
  device_.Read(memory, size, read);
}

}  // namespace qvx::host::test
