// Controls of our process information stand-in, for tests and the stand-in hosts (plug-in code
// never includes this). By default the stand-in poses as macOS 14.0.0.
#pragma once
#include <Foundation/NSProcessInfo.hpp>

namespace StandIn::Foundation {

void SupplySystemVersion(NS::OperatingSystemVersion version);
// While set, NS::ProcessInfo::processInfo() returns null.
void WithoutProcessInfo(bool absent);
void UseDefaultProcessInfo();

}  // namespace StandIn::Foundation
