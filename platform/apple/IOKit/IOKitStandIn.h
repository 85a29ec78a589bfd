// Controls of our IOKit stand-in, for tests and the stand-in hosts (plug-in code never includes this).
// By default the "IOAccelerator" services are the display adapters found on this machine, then the
// Metal stand-in's system default device.
#pragma once
#include <IOKit/IOKitLib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace StandIn::IOKit {

struct RegistryProperty {
  std::string key;
  std::string text;
  bool asData = false;  // stored as NUL-terminated bytes (as PCI devices do) instead of a string
};

struct AcceleratorService {
  std::vector<RegistryProperty> properties;
  kern_return_t propertiesResult = KERN_SUCCESS;  // what reading the properties returns
  bool withoutDictionary = false;                 // the read succeeds but hands back no dictionary
};

// Replaces the machine's adapters by these services until UseMachineAdapters.
void SupplyAcceleratorServices(std::vector<AcceleratorService> services);
// Makes every service query fail with this result until UseMachineAdapters.
void FailServiceQueries(kern_return_t result);
void UseMachineAdapters();

// The display adapters under a DRM class folder (/sys/class/drm), named from the NVIDIA driver's
// information folder (/proc/driver/nvidia/gpus) when it knows the device.
std::vector<AcceleratorService> ScanDisplayAdapters(const std::filesystem::path& drmClassFolder,
                                                    const std::filesystem::path& nvidiaGpusFolder);

// Registry objects (iterators and services) handed out and not yet released.
long LiveObjectCount();

}  // namespace StandIn::IOKit
