// The suites a host offers through its basic suite, found by name and version. Tests may remove
// suites or empty the table; the host counts acquisitions and releases so leaks show. Render
// threads acquire suites at once, so every member takes the table's lock.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qvx::host {

class SuiteTable {
 public:
  void Add(std::string name, int version, const void* suite);
  void Remove(const std::string& name);
  void Clear();

  const void* Find(const std::string& name, int version) const;
  void NoteAcquired(const std::string& name);
  void NoteReleased(const std::string& name);
  // Acquisitions not yet released, per suite name (only names with a non-zero balance).
  std::map<std::string, int> Outstanding() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, const void*> suites_;
  std::map<std::string, int> balance_;
};

}  // namespace qvx::host
