#include "host/ae/HostSuites.h"

#include "host/ae/GpuSuites.h"
#include "host/ae/HostState.h"
#include "host/drawbot/Suites.h"

namespace qvx::host {

void RegisterHostSuites(HostState& host) {
  // Handle suite versions 1 and 2 share one table: the plug-in asks for both.
  host.suites.Add(kPFHandleSuite, 1, &HandleSuite());
  host.suites.Add(kPFHandleSuite, 2, &HandleSuite());
  host.suites.Add(kPFWorldSuite, kPFWorldSuiteVersion2, &WorldSuite());
  host.suites.Add(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &PixelFormatSuite());
  host.suites.Add(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, &GpuDeviceSuite());
  host.suites.Add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3, &UtilitySuite());
  host.suites.Add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &PFInterfaceSuite());
  host.suites.Add(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &EffectSuite());
  // Each drawing suite from the drawbot module is added under the name and version its own entry
  // carries.
  for (const drawbot::SuiteEntry& entry : drawbot::allSuites()) {
    host.suites.Add(entry.name, entry.version, entry.suite);
  }
}

}  // namespace qvx::host
