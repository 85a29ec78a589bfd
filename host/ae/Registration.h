// The registration data a plug-in hands over through PluginDataEntryFunction.
#pragma once
#include <string>

#include "AE_Effect.h"

namespace qvx::host {

class PluginLibrary;

struct RegistrationData {
  int callbackCalls = 0;
  bool pluginDataPointerKept = false;  // the callback got back the pointer the host passed
  std::string name;
  std::string matchName;
  std::string category;
  std::string entryPoint;
  A_long kind = 0;
  A_long apiVersionMajor = 0;
  A_long apiVersionMinor = 0;
  A_long reservedInfo = 0;
};

struct RegistrationResult {
  PF_Err result = PF_Err_NONE;
  RegistrationData data;
};

// Calls the plug-in's PluginDataEntryFunction as a host does at start-up. `callbackResult` is what
// the host's registration callback answers (tests vary it).
RegistrationResult RegisterPlugin(const PluginLibrary& plugin, PF_Err callbackResult = PF_Err_NONE);

}  // namespace qvx::host
