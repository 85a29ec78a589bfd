/*
 * Holds suite tables keyed by name and version for the basic suite's lookups, and reports which
 * suite names have an acquire and release count that is not zero.
 */
#include "host/SuiteTable.h"

#include <iterator>

namespace qvx::host {

void SuiteTable::Add(std::string name, int version, const void* suite) {
  // Adding the same name and version again replaces the earlier pointer.
  suites_[{std::move(name), version}] = suite;
}

void SuiteTable::Remove(const std::string& name) {
  // Drops every version registered under the name.
  std::erase_if(suites_, [&](const auto& entry) { return entry.first.first == name; });
}

const void* SuiteTable::Find(const std::string& name, int version) const {
  const auto found = suites_.find({name, version});
  return found != suites_.end() ? found->second : nullptr;
}

std::map<std::string, int> SuiteTable::Outstanding() const {
  std::map<std::string, int> open;
  for (const auto& [name, count] : balance_) {
    if (count != 0) open[name] = count;
  }
  return open;
}

}  // namespace qvx::host
