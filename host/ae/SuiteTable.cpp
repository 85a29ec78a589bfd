/*
 * Stores suites by (name, version) and counts acquisitions and releases per name, all under one
 * mutex.
 */
#include "host/ae/SuiteTable.h"

#include <iterator>

namespace qvx::host {

void SuiteTable::Add(std::string name, int version, const void* suite) {
  std::lock_guard lock(mutex_);
  // Adding an existing name and version replaces the stored pointer.
  suites_[{std::move(name), version}] = suite;
}

void SuiteTable::Remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Removes every version stored under the name.
  std::erase_if(suites_, [&](const auto& entry) { return entry.first.first == name; });
}

void SuiteTable::Clear() {
  std::lock_guard lock(mutex_);
  suites_.clear();
}

void SuiteTable::NoteAcquired(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++balance_[name];
}

void SuiteTable::NoteReleased(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A release with no acquisition drives the balance negative, and Outstanding reports it.
  --balance_[name];
}

const void* SuiteTable::Find(const std::string& name, int version) const {
  std::lock_guard lock(mutex_);
  const auto found = suites_.find({name, version});
  return found != suites_.end() ? found->second : nullptr;
}

std::map<std::string, int> SuiteTable::Outstanding() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, int> open;
  for (const auto& [name, count] : balance_) {
    // Names whose balance is zero stay in balance_ but are left out here.
    if (count != 0) open[name] = count;
  }
  return open;
}

}  // namespace qvx::host
