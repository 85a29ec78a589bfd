// Plug-in services (AEGP) suites: registration, and the effect reference a preset needs.
#include "host/ae/HostState.h"
#include "host/ae/HostSuites.h"

namespace qvx::host {

namespace {
// Accepts and discards any message, so info reports never fail.
A_Err ReportInfo(AEGP_PluginID, const A_char*) { return A_Err_NONE; }

A_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* pluginId) {
  HostState& host = ActiveHost();
  // A planned fault returns before the arguments are checked, so even a call with a null pluginId
  // gets the fault's code.
  if (const auto fault = host.faults.OnCall(HostCall::RegisterWithAegp)) return fault->code;
  if (!pluginId) return PF_Err_BAD_CALLBACK_PARAM;
  // A null name is recorded as an empty string; the plug-in is given the host's preset id, which
  // is also kept as the registered one.
  host.aegp.registeredName = name ? name : "";
  host.aegp.registeredId = host.aegp.idToGive;
  *pluginId = host.aegp.idToGive;
  return A_Err_NONE;
}

A_Err GetNewEffectForEffect(AEGP_PluginID pluginId, PF_ProgPtr effectRef, AEGP_EffectRefH* effect) {
  HostState& host = ActiveHost();
  // Noted before the fault check, so a faulted call still records which id asked.
  host.aegp.lastIdAsked = pluginId;
  if (const auto fault = host.faults.OnCall(HostCall::GetNewEffectForEffect)) {
    // A fault marked as handing out nothing also clears the caller's reference.
    if (effect && fault->nothing) *effect = nullptr;
    return fault->code;
  }
  if (!effect || effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  // Any distinct non-null value serves as a reference; the host only checks it comes back.
  auto* reference = reinterpret_cast<AEGP_EffectRefH>(new char);
  // Each reference is its own heap byte, kept in liveEffectRefs until DisposeEffect deletes it;
  // the given and disposed counters let an undisposed reference be seen.
  host.aegp.liveEffectRefs.insert(reference);
  ++host.aegp.effectRefsGiven;
  *effect = reference;
  return A_Err_NONE;
}

A_Err DisposeEffect(AEGP_EffectRefH effect) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::DisposeEffect)) return fault->code;
  // Only a reference that is still live is deleted; an unknown one is refused and left alone.
  if (host.aegp.liveEffectRefs.erase(effect) == 0) return PF_Err_BAD_CALLBACK_PARAM;
  delete reinterpret_cast<char*>(effect);
  ++host.aegp.effectRefsDisposed;
  return A_Err_NONE;
}

// The function pointers fill the suite structs by position, so their order must follow the struct
// fields.
const AEGP_UtilitySuite3 kUtilitySuite{ReportInfo, RegisterWithAEGP};
const AEGP_PFInterfaceSuite1 kPFInterfaceSuite{GetNewEffectForEffect};
const AEGP_EffectSuite2 kEffectSuite{DisposeEffect};
}  // namespace

const AEGP_UtilitySuite3& UtilitySuite() { return kUtilitySuite; }
const AEGP_PFInterfaceSuite1& PFInterfaceSuite() { return kPFInterfaceSuite; }
const AEGP_EffectSuite2& EffectSuite() { return kEffectSuite; }

}  // namespace qvx::host
