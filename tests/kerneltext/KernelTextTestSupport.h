// Helpers of the kernel-text tests: a work folder per test, and broken copies of a text.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace qvx::test {

// A folder of the build tree for the running test's files, left in place for a look after a failure.
inline std::filesystem::path TestFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::path(QVX_KERNEL_TEXT_WORK_DIR) / name;
}

// The number of lines of a text (a last line without its line feed counts).
inline int LineCount(const std::string& text) {
  const int feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (text.empty() || text.back() == '\n' ? 0 : 1);
}

// The text with `lines` added at its end; `firstLine` receives the number of the first line added.
inline std::string WithLinesAdded(const std::string& text, const std::string& lines, int& firstLine) {
  firstLine = LineCount(text) + 1;
  return text + (text.empty() || text.back() == '\n' ? "" : "\n") + lines;
}

// How a report names line `line` of a file.
inline std::string LineMark(int line) { return ":" + std::to_string(line) + ":"; }

}  // namespace qvx::test
