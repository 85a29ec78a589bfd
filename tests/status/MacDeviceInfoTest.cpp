/*
 * Checks how Machine::GetDeviceInfo reports the GPU name and macOS version from the registry's
 * accelerator services, with StandIn::IOKit and StandIn::Foundation supplying the services and the
 * system version. Each test starts at version 14.2.1 with a fresh LogCapture and checks both the
 * returned info and the log lines written. TearDown then requires every registry and Core
 * Foundation object taken to have been released, and restores the machine's adapters and process
 * information. The last tests walk the default registry, whose services are the scanned display
 * adapters followed by the Metal device, and check that scan on a directory tree built for the
 * purpose.
 */
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundationStandIn.h>
#include <Foundation/NSProcessInfoStandIn.h>
#include <IOKit/IOKitStandIn.h>
#include <Metal/Metal.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LogCapture.h"
#include "MachineInfo.h"

namespace {

using StandIn::IOKit::AcceleratorService;

// Both helpers carry a vendor-id, so a service differs only in whether it has a model.
AcceleratorService WithModel(const std::string& model) { return {{{"model", model}, {"vendor-id", "0x106b"}}}; }
AcceleratorService WithoutModel() { return {{{"vendor-id", "0x8086"}, {"device-id", "0x3e9b"}}}; }

class MacDeviceInfo : public ::testing::Test {
 protected:
  // Runs before each test; a test that supplies another version overrides it.
  void SetUp() override { StandIn::Foundation::SupplySystemVersion({14, 2, 1}); }
  void TearDown() override {
    // Every registry object and every CF object the walk took was given back.
    EXPECT_EQ(StandIn::IOKit::LiveObjectCount(), 0);
    EXPECT_EQ(StandIn::CoreFoundation::LiveObjectCount(), 0);
    StandIn::IOKit::UseMachineAdapters();
    StandIn::Foundation::UseDefaultProcessInfo();
  }

  // Starts from a fresh SystemInfo, so every field read back comes from this call alone.
  Machine::SystemInfo Fetch(std::vector<AcceleratorService> services) {
    StandIn::IOKit::SupplyAcceleratorServices(std::move(services));
    Machine::SystemInfo info;
    Machine::GetDeviceInfo(&info);
    return info;
  }

  // As a member, the capture gives each test an empty log and restores the log path when the
  // fixture goes away.
  LogCapture log;
};

// Below version 12 the services are never read: the name becomes "Unknown", and only the version
// and summary lines are logged.
TEST_F(MacDeviceInfo, BeforeMacOS12NoRegistryWalk) {
  StandIn::Foundation::SupplySystemVersion({11, 7, 10});
  const Machine::SystemInfo info = Fetch({WithModel("Apple M1")});
  EXPECT_EQ(info.osVersion, "< 12.0");
  EXPECT_EQ(info.gpuName, "Unknown");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Current macOS version: 11.7.10", "GPU: Unknown, OS: < 12.0"}));
}

TEST_F(MacDeviceInfo, ModelOfTheAcceleratorAndVersionText) {
  const Machine::SystemInfo info = Fetch({WithModel("Apple M2 Pro")});
  EXPECT_EQ(info.gpuName, "Apple M2 Pro");
  EXPECT_EQ(info.osVersion, "14.2.1");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Current macOS version: 14.2.1", "GPU: Apple M2 Pro, OS: 14.2.1"}));
}

// The patch number is written even when it is zero.
TEST_F(MacDeviceInfo, PatchZeroIsWritten) {
  StandIn::Foundation::SupplySystemVersion({12, 0, 0});
  EXPECT_EQ(Fetch({WithModel("AMD Radeon Pro 5500M")}).osVersion, "12.0.0");
}

// Missing process information reads as version 0.0.0, which falls below 12.
TEST_F(MacDeviceInfo, NoProcessInformationReadsAsZeroVersion) {
  StandIn::Foundation::WithoutProcessInfo(true);
  const Machine::SystemInfo info = Fetch({WithModel("Apple M1")});
  EXPECT_TRUE(log.Contains("Current macOS version: 0.0.0"));
  EXPECT_EQ(info.osVersion, "< 12.0");
}

// With no services the name is left as it was, here empty, yet the summary is still logged.
TEST_F(MacDeviceInfo, NoAcceleratorLeavesTheNameAsItWas) {
  const Machine::SystemInfo info = Fetch({});
  EXPECT_EQ(info.gpuName, "");
  EXPECT_EQ(log.Lines().back(), "GPU: , OS: 14.2.1");
}

// Each service's model overwrites the name, so the last service wins.
TEST_F(MacDeviceInfo, LastServiceDecides) {
  EXPECT_EQ(Fetch({WithModel("First"), WithModel("Second")}).gpuName, "Second");
}

TEST_F(MacDeviceInfo, ServiceWithoutModelGivesIntelAndPrintsItsProperties) {
  // A service without a model that follows one with a model still replaces the name, with "Intel".
  const Machine::SystemInfo info = Fetch({WithModel("Apple M1"), WithoutModel()});
  EXPECT_EQ(info.gpuName, "Intel");
  const auto lines = log.Lines();
  // Entry 0 is the version, entry 1 the error, entries 2 to 5 the properties dictionary and entry
  // 6 the summary.
  ASSERT_EQ(lines.size(), 7u);  // the dictionary's description spans four lines
  EXPECT_TRUE(lines[1].starts_with("ERROR [MachineInfo.cpp:"));
  EXPECT_TRUE(lines[1].ends_with(":GetDeviceInfo] :: Failed to retrieve device name"));
  EXPECT_EQ(lines[2], "Properties Dict: {");
  EXPECT_EQ(lines[4], "    \"device-id\" = \"0x3e9b\";");
  EXPECT_EQ(lines[6], "GPU: Intel, OS: 14.2.1");
}

TEST_F(MacDeviceInfo, PropertiesReadWithoutDictionary) {
  AcceleratorService empty;
  empty.withoutDictionary = true;
  EXPECT_EQ(Fetch({empty}).gpuName, "Intel");
  // Without a dictionary the error message differs and nothing is printed in its place.
  EXPECT_TRUE(log.Contains(":GetDeviceInfo] :: There's no properties :("));
  EXPECT_FALSE(log.Contains("Properties Dict: "));
}

TEST_F(MacDeviceInfo, ModelKeptAsBytesReadsAsText) {
  AcceleratorService service;
  // The third field keeps the model as bytes rather than as a string; it must still read as text.
  service.properties = {{"model", "Radeon Pro Vega 56", true}};
  EXPECT_EQ(Fetch({service}).gpuName, "Radeon Pro Vega 56");
}

TEST_F(MacDeviceInfo, FailedPropertiesReadStopsTheWalk) {
  AcceleratorService failing;
  failing.propertiesResult = kIOReturnNoMemory;
  // The read fails at the second service: the first service's name stays, the third is never
  // visited, and the walk ends before the summary is logged.
  const Machine::SystemInfo info = Fetch({WithModel("Apple M1"), failing, WithModel("Never visited")});
  EXPECT_EQ(info.gpuName, "Apple M1");
  EXPECT_TRUE(log.Contains(":GetDeviceInfo] :: Failed to retrieve accelerator properties: -536870211"));
  EXPECT_FALSE(log.Contains("GPU: "));
}

TEST_F(MacDeviceInfo, FailedServiceQueryVisitsNothing) {
  // When the service query itself fails, no service is visited, the name passed in is kept and the
  // summary is still logged.
  StandIn::IOKit::FailServiceQueries(kIOReturnError);
  Machine::SystemInfo info;
  info.gpuName = "kept";
  Machine::GetDeviceInfo(&info);
  EXPECT_EQ(info.gpuName, "kept");
  EXPECT_TRUE(log.Contains(":GetDeviceInfo] :: Failed to retrieve accelerator services: -536870212"));
  EXPECT_EQ(log.Lines().back(), "GPU: kept, OS: 14.2.1");
}

std::string MetalDeviceName() {
  MTL::Device* device = MTL::CreateSystemDefaultDevice();
  NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
  // The name is copied into a std::string before the pool is drained.
  std::string name = device->name()->utf8String();
  pool->drain();
  device->release();
  return name;
}

// Models of the default registry's accelerator services, in the order a walk meets them.
std::vector<std::string> DefaultAcceleratorModels() {
  io_iterator_t iterator = IO_OBJECT_NULL;
  // Walks the default registry directly, outside GetDeviceInfo, to learn which models a walk
  // meets.
  EXPECT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOAccelerator"), &iterator),
            KERN_SUCCESS);
  std::vector<std::string> models;
  for (io_service_t service = IOIteratorNext(iterator); service != IO_OBJECT_NULL; service = IOIteratorNext(iterator)) {
    CFMutableDictionaryRef properties = nullptr;
    EXPECT_EQ(IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0), KERN_SUCCESS);
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "model", kCFStringEncodingUTF8);
    auto model = static_cast<CFStringRef>(CFDictionaryGetValue(properties, key));
    char text[256] = {};
    // A service without a string model fails here and adds an empty name, which keeps the list
    // aligned with the adapters.
    EXPECT_TRUE(model && CFStringGetCString(model, text, sizeof text, kCFStringEncodingUTF8));
    models.emplace_back(text);
    // Every object created or taken is released, as TearDown's live counts require.
    CFRelease(key);
    CFRelease(properties);
    IOObjectRelease(service);
  }
  IOObjectRelease(iterator);
  return models;
}

TEST_F(MacDeviceInfo, DefaultRegistryListsAdaptersThenTheMetalDevice) {
  StandIn::IOKit::UseMachineAdapters();
  const auto adapters = StandIn::IOKit::ScanDisplayAdapters("/sys/class/drm", "/proc/driver/nvidia/gpus");
  const std::vector<std::string> models = DefaultAcceleratorModels();
  // There is one service per scanned adapter, in scan order, plus the Metal device last.
  ASSERT_EQ(models.size(), adapters.size() + 1);
  for (std::size_t index = 0; index < adapters.size(); ++index) {
    EXPECT_EQ(models[index], adapters[index].properties.front().text);
  }
  EXPECT_EQ(models.back(), MetalDeviceName());
}

TEST_F(MacDeviceInfo, MetalDeviceNamesTheGpuByDefault) {
  StandIn::IOKit::UseMachineAdapters();
  Machine::SystemInfo info;
  Machine::GetDeviceInfo(&info);
  // Because the last service decides, the Metal device, which is listed last, names the GPU.
  EXPECT_EQ(info.gpuName, MetalDeviceName());
  EXPECT_NE(info.gpuName.find("Metal"), std::string::npos);
}

TEST(DisplayAdapterScan, CardsWithVendorNamesAndNvidiaModels) {
  namespace fs = std::filesystem;
  // Naming the folder by process id keeps runs in different processes apart.
  const fs::path root = fs::temp_directory_path() / ("qvx-drm-" + std::to_string(::getpid()));
  auto write = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  write(root / "pci/0000:00:02.0/vendor", "0x8086\n");
  write(root / "pci/0000:00:02.0/device", "0x3e92\n");
  write(root / "pci/0000:00:02.0/uevent", "DRIVER=i915\nPCI_ID=8086:3E92\n");
  write(root / "pci/0000:01:00.0/vendor", "0x10de\n");
  write(root / "pci/0000:01:00.0/device", "0x2206\n");
  write(root / "nvidia/0000:01:00.0/information", "Model: \t\t NVIDIA GeForce RTX 3080\nIRQ: 130\n");
  fs::create_directories(root / "drm/card0");
  // Cards reach their PCI folder through a device symlink; card1 has no uevent file.
  fs::create_directory_symlink(root / "pci/0000:00:02.0", root / "drm/card0/device");
  fs::create_directories(root / "drm/card1");
  fs::create_directory_symlink(root / "pci/0000:01:00.0", root / "drm/card1/device");
  // This folder must not be reported, so the scan yields exactly two adapters.
  fs::create_directories(root / "drm/card0-HDMI-A-1/device");  // a connector, not an adapter

  const auto adapters = StandIn::IOKit::ScanDisplayAdapters(root / "drm", root / "nvidia");
  // Removed before the assertions, so a failed ASSERT leaves no files behind.
  fs::remove_all(root);
  ASSERT_EQ(adapters.size(), 2u);
  // Card 0 reads as the vendor's name, the device id and the driver from uevent; card 1 takes its
  // model from the nvidia information file, with the whitespace after the colon dropped.
  EXPECT_EQ(adapters[0].properties.front().text, "Intel 0x3e92 (i915)");
  EXPECT_EQ(adapters[1].properties.front().text, "NVIDIA GeForce RTX 3080");
}

}  // namespace
