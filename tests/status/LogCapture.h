// Points the effect's log at a file in a fresh temporary folder and reads its lines back
// (without timestamp and "KWT :: " prefix).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "LogsController.h"

class LogCapture {
 public:
  LogCapture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx-log-XXXXXX";
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    CopyLoggerPath(Logger::getInstance().logFile, folder_ + "/test.log");
  }
  ~LogCapture() {
    CopyLoggerPath(Logger::getInstance().logFile, "");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream file(folder_ + "/test.log");
    // Only the first line of a multi-line message carries the timestamp and prefix.
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (KWT :: )?(.*))");
    std::smatch match;
    for (std::string line; std::getline(file, line);) {
      lines.push_back(std::regex_match(line, match, stamped) ? match[2].str() : line);
    }
    return lines;
  }

  bool Contains(const std::string& text) const {
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string folder_;
};
