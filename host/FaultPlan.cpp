/*
 * Records injected faults and counts each host callback under one mutex. Tests add planned faults
 * and missing suite names. The host's callbacks then report each call through OnCall. OnCall bumps
 * the per-kind counter and returns the first plan that matches. Clear drops plans and missing
 * suites but keeps the counters.
 */
#include "host/FaultPlan.h"

namespace qvx::host {

namespace {
// Listed in HostCall order, since HostCallName indexes this table by the enum value.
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

void FaultPlan::Fail(HostCall call, PF_Err code, std::optional<long> subject) {
  std::lock_guard lock(mutex_);
  planned_.push_back({call, subject, Fault{code, false}});
}

void FaultPlan::GiveNothing(HostCall call, std::optional<long> subject) {
  std::lock_guard lock(mutex_);
  // Success code plus the flag tells the host to hand out nothing while reporting no error.
  planned_.push_back({call, subject, Fault{PF_Err_NONE, true}});
}

void FaultPlan::LackSuite(std::string name) {
  std::lock_guard lock(mutex_);
  missingSuites_.insert(std::move(name));
}

bool FaultPlan::SuiteMissing(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return missingSuites_.count(name) != 0;
}

long FaultPlan::Calls(HostCall call) const {
  std::lock_guard lock(mutex_);
  return calls_[Slot(call)];
}

void FaultPlan::Clear() {
  std::lock_guard lock(mutex_);
  planned_.clear();
  missingSuites_.clear();
}

std::optional<Fault> FaultPlan::OnCall(HostCall call, std::optional<long> subject) {
  std::lock_guard lock(mutex_);
  // Counted before matching, so faulted calls are counted too; the ordinal is the count before
  // this call, 0 for the first.
  const long ordinal = calls_[Slot(call)]++;
  // A given subject replaces the ordinal: Fail(NewWorld, code, 2) without subjects fails the third
  // NewWorld call only.
  const long key = subject.value_or(ordinal);
  // Plans are searched in the order added, and the first match wins.
  for (const Planned& planned : planned_) {
    if (planned.call == call && (!planned.subject || *planned.subject == key)) return planned.fault;
  }
  return std::nullopt;
}

}  // namespace qvx::host
