// Controls of our resource stand-in, for tests (plug-in code never includes this). By default the
// resource calls answer from the resources embedded in the module.
#pragma once
#include <optional>
#include <vector>

#include "windows.h"

namespace StandIn::Win32 {

// While set, FindResourceA finds no resource.
void HideResources(bool hidden);
// While set, LoadResource hands out no bytes.
void FailResourceLoads(bool failing);
// While set, every resource found holds these bytes instead of its own.
void SupplyResourceBytes(std::optional<std::vector<unsigned char>> bytes);
void UseModuleResources();

}  // namespace StandIn::Win32
