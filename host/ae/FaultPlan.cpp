/*
 * Names each host call for reports and keeps, beside the planned call faults of its base, a set of
 * suite names that acquiring treats as missing.
 */
#include "host/ae/FaultPlan.h"

namespace qvx::host {

namespace {
// Entries match HostCall by position; the static_assert below checks only the count, not the
// order.
constexpr const char* kCallNames[] = {
    "AcquireSuite",     "host_new_handle",       "host_lock_handle",         "checkout_param",
    "checkin_param",    "add_param",             "register_ui",              "AEGP_RegisterWithAEGP",
    "AEGP_GetNewEffectForEffect", "AEGP_DisposeEffect", "PF_GetPixelFormat", "PF_NewWorld",
    "GetPixelFormat",   "AddSupportedPixelFormat", "ClearSupportedPixelFormats",
    "GetDeviceInfo",    "CreateGPUWorld",        "GetGPUWorldData",          "DisposeGPUWorld",
    "checkout_layer",   "checkout_layer_pixels", "checkin_layer_pixels",     "checkout_output",
};
static_assert(std::size(kCallNames) == static_cast<size_t>(HostCall::Count));
}  // namespace

const char* HostCallName(HostCall call) { return kCallNames[static_cast<size_t>(call)]; }

void FaultPlan::LackSuite(std::string name) {
  const std::lock_guard lock(mutex_);
  // Adding a name twice has no further effect.
  missingSuites_.insert(std::move(name));
}

bool FaultPlan::SuiteMissing(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  return missingSuites_.count(name) != 0;
}

// The call counts are kept.
void FaultPlan::Clear() {
  ClearPlanned(false);
  // The lock is taken only after the planned faults are cleared, so it is not held across that
  // call.
  const std::lock_guard lock(mutex_);
  missingSuites_.clear();
}

}  // namespace qvx::host
