// Points the effect's log at a file in a fresh temporary folder and reads it back; the log's
// previous file is restored afterwards. Header only: it uses the Logger of the plug-in build the
// test links.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LogsController.h"

class LogCapture {
 public:
  LogCapture() : previousFile_(Logger::getInstance().logFile) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx-log-XXXXXX";
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    CopyLoggerPath(Logger::getInstance().logFile, (folder_ / "test.log").string());
  }
  ~LogCapture() {
    CopyLoggerPath(Logger::getInstance().logFile, previousFile_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream file(folder_ / "test.log");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The lines without timestamp and "KWT :: " prefix.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream file(Text());
    // Only the first line of a multi-line message carries the timestamp and prefix.
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (KWT :: )?(.*))");
    std::smatch match;
    for (std::string line; std::getline(file, line);) {
      lines.push_back(std::regex_match(line, match, stamped) ? match[2].str() : line);
    }
    return lines;
  }

  std::size_t Count(const std::string& piece) const {
    const std::string text = Text();
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
  }
  bool Has(const std::string& piece) const { return Count(piece) > 0; }
  // Whether one line holds `piece`.
  bool Contains(const std::string& piece) const {
    for (const auto& line : Lines()) {
      if (line.find(piece) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::filesystem::path folder_;
  std::string previousFile_;
};
