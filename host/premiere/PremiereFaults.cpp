/*
 * Keeps a list of planned faults and a count per call kind. Suite calls report through OnCall,
 * which counts every call and returns the first plan that matches it.
 */
#include "host/premiere/PremiereFaults.h"

namespace qvx::host::premiere {

void PremiereFaults::Fail(PremiereCall call, prSuiteError code, std::optional<long> subject) {
  const std::lock_guard<std::mutex> lock(mutex_);
  planned_.push_back({call, subject, {code, false}});
}

void PremiereFaults::GiveNothing(PremiereCall call, std::optional<long> subject) {
  const std::lock_guard<std::mutex> lock(mutex_);
  planned_.push_back({call, subject, {suiteError_NoError, true}});
}

void PremiereFaults::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  planned_.clear();
  calls_.fill(0);
}

std::optional<PremiereFault> PremiereFaults::OnCall(PremiereCall call, std::optional<long> subject) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The ordinal is the count before this call, so the first call of a kind is 0; it serves as the
  // subject when the call gives none.
  const long ordinal = calls_[Slot(call)]++;
  const long which = subject.value_or(ordinal);
  for (const Planned& planned : planned_) {
    // Plans stay in the list, so a plan fires on every later matching call; a plan without a
    // subject matches every call of its kind.
    if (planned.call == call && (!planned.subject || *planned.subject == which)) return planned.fault;
  }
  return std::nullopt;
}

long PremiereFaults::Calls(PremiereCall call) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return calls_[Slot(call)];
}

}  // namespace qvx::host::premiere
