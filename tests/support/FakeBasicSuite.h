// A host's basic suite for tests: hands out the suites a test offers (by name and version, or
// through a finder), pretends some are missing, and counts what the plug-in acquires and releases.
// The suite's callbacks carry no context, so the most recently made one answers them. Header only:
// it needs the plug-in interface headers of the test that uses it.
#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <utility>

#include "SPBasic.h"

class FakeBasicSuite {
 public:
  using Finder = std::function<const void*(const std::string& name, int32_t version)>;

  FakeBasicSuite() {
    basic_.AcquireSuite = Acquire;
    basic_.ReleaseSuite = Release;
    Active() = this;
  }
  ~FakeBasicSuite() {
    if (Active() == this) Active() = nullptr;
  }
  FakeBasicSuite(const FakeBasicSuite&) = delete;
  FakeBasicSuite& operator=(const FakeBasicSuite&) = delete;

  void Offer(std::string name, int32_t version, const void* suite) { offered_[{std::move(name), version}] = suite; }
  // Asked for what is not offered.
  void OfferThrough(Finder finder) { finder_ = std::move(finder); }
  SPBasicSuite* Basic() { return &basic_; }

  // Suites still held: acquisitions not yet released.
  int outstanding() const { return Total(acquired) - Total(released); }

  std::map<std::string, int> acquired;
  std::map<std::string, int> released;
  std::set<std::string> missing;  // suites the host pretends not to have

 private:
  static FakeBasicSuite*& Active() {
    static FakeBasicSuite* active = nullptr;
    return active;
  }
  static int Total(const std::map<std::string, int>& counts) {
    return std::accumulate(counts.begin(), counts.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
  }

  static SPErr Acquire(const char* name, int32_t version, const void** suite) {
    FakeBasicSuite& self = *Active();
    const std::lock_guard lock(self.mutex_);
    *suite = nullptr;
    if (!name || self.missing.count(name)) return kSPSuiteNotFoundError;
    if (const auto found = self.offered_.find({name, version}); found != self.offered_.end()) {
      *suite = found->second;
    } else if (self.finder_) {
      *suite = self.finder_(name, version);
    }
    if (!*suite) return kSPSuiteNotFoundError;
    ++self.acquired[name];
    return kSPNoError;
  }
  static SPErr Release(const char* name, int32_t) {
    FakeBasicSuite& self = *Active();
    const std::lock_guard lock(self.mutex_);
    ++self.released[name ? name : ""];
    return kSPNoError;
  }

  SPBasicSuite basic_{};
  std::map<std::pair<std::string, int32_t>, const void*> offered_;
  Finder finder_;
  std::mutex mutex_;
};
