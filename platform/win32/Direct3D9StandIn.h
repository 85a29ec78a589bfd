// Controls of our Direct3D 9 stand-in, for tests (plug-in code never includes this).
#pragma once
#include <string>
#include <vector>

namespace StandIn::Direct3D9 {

struct AdapterDescription {
  std::string driver;
  std::string description;
  std::string deviceName;
};

// These adapters replace the machine's until UseMachineAdapters; an empty list means no adapter.
void SupplyAdapters(std::vector<AdapterDescription> adapters);
// While set, Direct3DCreate9 returns null.
void WithoutDirect3D(bool absent);
void UseMachineAdapters();

// The machine's adapters: the first OpenCL device, when there is one.
std::vector<AdapterDescription> MachineAdapters();

// Direct3D objects created and not yet released.
long LiveObjectCount();

}  // namespace StandIn::Direct3D9
