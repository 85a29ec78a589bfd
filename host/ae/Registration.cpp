#include "host/ae/Registration.h"

#include "host/ae/HostSuites.h"
#include "host/ae/PluginLibrary.h"

namespace qvx::host {

namespace {
struct RegistrationCall {
  RegistrationData data;
  PF_Err answer;
};

// The callback's data pointer belongs to the plug-in's contract; the host finds its own record
// independently, so a plug-in that passes back a wrong pointer is detected, not trusted.
thread_local RegistrationCall* tCall = nullptr;

std::string Text(const A_u_char* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

PF_Err OnRegistration(PF_PluginDataPtr pointer, const A_u_char* name, const A_u_char* matchName,
                      const A_u_char* category, const A_u_char* entryPoint, A_long kind,
                      A_long apiMajor, A_long apiMinor, A_long reserved) {
  RegistrationCall* call = tCall;
  if (!call) return PF_Err_INVALID_CALLBACK;
  RegistrationData& data = call->data;
  ++data.callbackCalls;
  data.pluginDataPointerKept = pointer == call;
  data.name = Text(name);
  data.matchName = Text(matchName);
  data.category = Text(category);
  data.entryPoint = Text(entryPoint);
  data.kind = kind;
  data.apiVersionMajor = apiMajor;
  data.apiVersionMinor = apiMinor;
  data.reservedInfo = reserved;
  return call->answer;
}
}  // namespace

RegistrationResult RegisterPlugin(const PluginLibrary& plugin, PF_Err callbackResult) {
  RegistrationCall call{{}, callbackResult};
  RegistrationResult outcome;
  tCall = &call;
  outcome.result = plugin.PluginDataEntry()(&call, OnRegistration, BasicSuite(), "quorvex-host", "1.0");
  tCall = nullptr;
  outcome.data = call.data;
  return outcome;
}

}  // namespace qvx::host
