#include "host/FaultPlan.h"

namespace qvx::host {

namespace {
constexpr const char* kCallNames[] = {
    "AcquireSuite",     "host_new_handle",       "host_lock_handle",         "checkout_param",
    "checkin_param",    "add_param",             "register_ui",              "AEGP_RegisterWithAEGP",
    "AEGP_GetNewEffectForEffect", "AEGP_DisposeEffect", "PF_GetPixelFormat", "PF_NewWorld",
    "GetPixelFormat",   "AddSupportedPixelFormat", "ClearSupportedPixelFormats",
};
static_assert(std::size(kCallNames) == static_cast<size_t>(HostCall::Count));
}  // namespace

const char* HostCallName(HostCall call) { return kCallNames[static_cast<size_t>(call)]; }

void FaultPlan::Fail(HostCall call, PF_Err code, std::optional<long> subject) {
  planned_.push_back({call, subject, Fault{code, false}});
}

void FaultPlan::GiveNothing(HostCall call, std::optional<long> subject) {
  planned_.push_back({call, subject, Fault{PF_Err_NONE, true}});
}

void FaultPlan::LackSuite(std::string name) { missingSuites_.insert(std::move(name)); }

void FaultPlan::Clear() {
  planned_.clear();
  missingSuites_.clear();
}

std::optional<Fault> FaultPlan::OnCall(HostCall call, std::optional<long> subject) {
  const long ordinal = calls_[Slot(call)]++;
  const long key = subject.value_or(ordinal);
  for (const Planned& planned : planned_) {
    if (planned.call == call && (!planned.subject || *planned.subject == key)) return planned.fault;
  }
  return std::nullopt;
}

}  // namespace qvx::host
