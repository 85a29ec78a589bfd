/*
 * Tests the Windows side of the device report: GetGPUModelName's shortening of adapter
 * descriptions, and GetDeviceInfo fed by the StandIn Direct3D9 adapters and Win32 version. Each
 * fixture test starts at version 10.0 with a fresh LogCapture. TearDown checks that the Direct3D
 * object was released, then restores the machine's adapters and version. The last test covers the
 * default, where the adapter comes from the machine's first OpenCL device and the version from
 * uname.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <CL/cl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Direct3D9StandIn.h"
#include "LogCapture.h"
#include "MachineInfo.h"
#include "VersionStandIn.h"

namespace {

struct ModelNameCase {
  const char* description;
  const char* model;
};

// "RTX 3080 Ti" drops the trailing "Ti", "RTX3060" gains a space, and "Radeon 780M Graphics" keeps
// "Radeon" with its number. "AMD Radeon Pro 5500M", Quadro and Intel descriptions come back whole,
// and an empty description stays empty.
constexpr ModelNameCase kModelNames[] = {
    {"NVIDIA GeForce RTX 3080 Ti", "RTX 3080"},
    {"AMD Radeon RX 6800 XT", "RX 6800"},
    {"NVIDIA GeForce 940MX", "GeForce 940MX"},
    {"NVIDIA GeForce RTX3060", "RTX 3060"},
    {"NVIDIA Quadro P4000", "NVIDIA Quadro P4000"},
    {"Intel(R) UHD Graphics 630", "Intel(R) UHD Graphics 630"},
    {"NVIDIA GeForce GTX 1080", "GTX 1080"},
    {"AMD Radeon Pro 5500M", "AMD Radeon Pro 5500M"},
    {"AMD Radeon 780M Graphics", "Radeon 780M"},
    {"", ""},
};

TEST(GPUModelName, LastFamilyWordWithItsNumberOrTheWholeDescription) {
  for (const auto& [description, model] : kModelNames) {
    EXPECT_EQ(Machine::GetGPUModelName(description), model) << description;
  }
}

class WinDeviceInfo : public ::testing::Test {
 protected:
  void SetUp() override { StandIn::Win32::SupplySystemVersion(10, 0); }
  void TearDown() override {
    EXPECT_EQ(StandIn::Direct3D9::LiveObjectCount(), 0);  // the Direct3D object was released
    StandIn::Direct3D9::UseMachineAdapters();
    StandIn::Win32::UseMachineVersion();
  }

  LogCapture log;
};

TEST_F(WinDeviceInfo, AdapterLinesThenSummary) {
  // Fields are driver, description and device name; the log prints them in the order device name,
  // driver, description.
  StandIn::Direct3D9::SupplyAdapters({{"nvldumdx.dll", "NVIDIA GeForce RTX 3080 Ti", "\\\\.\\DISPLAY1"}});
  Machine::SystemInfo info;
  Machine::GetDeviceInfo(&info);
  EXPECT_EQ(info.gpuName, "RTX 3080");
  EXPECT_EQ(info.osVersion, "10.0");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"GPU DeviceName: \\\\.\\DISPLAY1", "GPU Driver: nvldumdx.dll",
                                                   "GPU Description: NVIDIA GeForce RTX 3080 Ti",
                                                   "GPU: RTX 3080, OS: 10.0"}));
}

TEST_F(WinDeviceInfo, NoAdapterLogsOnlyTheSummary) {
  StandIn::Direct3D9::SupplyAdapters({});
  StandIn::Win32::SupplySystemVersion(6, 2);
  Machine::SystemInfo info;
  info.statusMessage = "left alone";
  // With no adapter only the summary is logged, and the fields passed in are kept.
  Machine::GetDeviceInfo(&info);
  EXPECT_EQ(info.gpuName, "");
  EXPECT_EQ(info.statusMessage, "left alone");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"GPU: , OS: 6.2"});
}

TEST_F(WinDeviceInfo, NoDirect3DKeepsTheNameAsItWas) {
  // Without Direct3D the name passed in is kept and only the summary is logged.
  StandIn::Direct3D9::WithoutDirect3D(true);
  Machine::SystemInfo info;
  info.gpuName = "RTX 4090";
  Machine::GetDeviceInfo(&info);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"GPU: RTX 4090, OS: 10.0"});
}

TEST_F(WinDeviceInfo, FailedVersionCallReadsZero) {
  StandIn::Direct3D9::SupplyAdapters({});
  // A failed version query yields "0.0".
  StandIn::Win32::FailVersionQueries(true);
  Machine::SystemInfo info;
  Machine::GetDeviceInfo(&info);
  EXPECT_EQ(info.osVersion, "0.0");
}

// The name of the first device of the machine's first OpenCL platform that has one.
std::string FirstOpenClDeviceName() {
  cl_uint platformCount = 0;
  // The first call only counts the platforms; the second fills them in when there are any.
  clGetPlatformIDs(0, nullptr, &platformCount);
  std::vector<cl_platform_id> platforms(platformCount);
  if (platformCount) clGetPlatformIDs(platformCount, platforms.data(), nullptr);
  for (cl_platform_id platform : platforms) {
    cl_device_id device = nullptr;
    // Platforms that have no device are skipped.
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) continue;
    char name[256] = {};
    // Reads one byte short of the buffer, so the zeroed last byte always ends the name.
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
    return name;
  }
  return "";
}

// By default the adapter is the machine's first OpenCL device and the version the kernel's: the
// device information then reads as it does for that adapter supplied by hand.
TEST_F(WinDeviceInfo, WithNothingSuppliedTheMachinesVersionAndDeviceAreReported) {
  StandIn::Win32::UseMachineVersion();
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  unsigned major = 0, minor = 0;
  // Takes major.minor from the kernel release; for example, "6.5.0-x" gives 6 and 5.
  std::sscanf(names.release, "%u.%u", &major, &minor);
  const std::string device = FirstOpenClDeviceName();
  ASSERT_FALSE(device.empty()) << "no OpenCL device on this machine";
  Machine::SystemInfo byDefault;
  Machine::GetDeviceInfo(&byDefault);
  EXPECT_EQ(byDefault.osVersion, std::to_string(major) + "." + std::to_string(minor));
  EXPECT_TRUE(log.Contains("GPU Description: " + device)) << testing::PrintToString(log.Lines());

  StandIn::Direct3D9::SupplyAdapters({{"driver", device.c_str(), "\\\\.\\DISPLAY1"}});
  Machine::SystemInfo bySupply;
  Machine::GetDeviceInfo(&bySupply);
  // Supplying the OpenCL device by hand must give the same shortened name as the default.
  EXPECT_EQ(byDefault.gpuName, bySupply.gpuName);
}

}  // namespace
