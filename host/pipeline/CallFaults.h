// Fault injection for one host's calls: a call fails with a chosen code, or reports success without
// handing anything out. Every call is counted, so tests see what the plug-in asked for. Render
// threads call in at once, so every member takes the plan's lock.
#pragma once
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace qvx::host {

// What the host does instead of its normal answer; `code` success with `nothing` hands out nothing
// (no world, handle, frame or value) while reporting success.
template <typename Code>
struct CallFault {
  Code code{};
  bool nothing = false;
};

// `Call` is an enum whose last member is `Count`.
template <typename Call, typename Code>
class CallFaults {
 public:
  // The subject is what the host names for the call, or else the call's ordinal (0 for the first
  // call of that kind). No subject means every call.
  void Fail(Call call, Code code, std::optional<long> subject = std::nullopt) {
    const std::lock_guard lock(mutex_);
    planned_.push_back({call, subject, {code, false}});
  }
  void GiveNothing(Call call, std::optional<long> subject = std::nullopt) {
    const std::lock_guard lock(mutex_);
    planned_.push_back({call, subject, {Code{}, true}});
  }

  // Called by the host on every call: counts it and returns the fault planned for it, if any.
  std::optional<CallFault<Code>> OnCall(Call call, std::optional<long> subject = std::nullopt) {
    const std::lock_guard lock(mutex_);
    const long ordinal = calls_[Slot(call)]++;
    const long key = subject.value_or(ordinal);
    for (const Planned& planned : planned_) {
      if (planned.call == call && (!planned.subject || *planned.subject == key)) return planned.fault;
    }
    return std::nullopt;
  }

  long Calls(Call call) const {
    const std::lock_guard lock(mutex_);
    return calls_[Slot(call)];
  }

 protected:
  void ClearPlanned(bool resetCounts) {
    const std::lock_guard lock(mutex_);
    planned_.clear();
    if (resetCounts) calls_.fill(0);
  }

  mutable std::mutex mutex_;

 private:
  struct Planned {
    Call call;
    std::optional<long> subject;
    CallFault<Code> fault;
  };
  static std::size_t Slot(Call call) { return static_cast<std::size_t>(call); }

  std::vector<Planned> planned_;
  std::array<long, static_cast<std::size_t>(Call::Count)> calls_{};
};

}  // namespace qvx::host
