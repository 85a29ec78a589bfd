// Temporary folders, environment overrides and a log that each test starts afresh.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "LogsController.h"
#include "core/Quorvex_Version.h"

namespace testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvx-core-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The variable the build's LoggerInit takes its folder from.
#if defined(AE_OS_WIN)
inline constexpr const char* kLogRootVariable = "TMPDIR";
#else
inline constexpr const char* kLogRootVariable = "HOME";
#endif

// Points the log at a fresh temporary folder for the length of a test.
class TempLog {
 public:
  // The second start deletes the first one's "Folder ..." line: the log begins empty.
  TempLog() : env_(kLogRootVariable, root_.path().c_str()) {
    LoggerInit(quorvex::kBundleIdentifier, quorvex::kCompanyName);
    LoggerInit(quorvex::kBundleIdentifier, quorvex::kCompanyName);
  }
  std::filesystem::path file() const { return Logger::getInstance().logFile; }
  std::vector<std::string> lines() const { return ReadLines(file()); }
  // Log lines without their timestamps.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const std::string& line : lines()) result.push_back(line.size() >= 20 ? line.substr(20) : line);
    return result;
  }
  std::vector<std::string> errorTexts() const {
    std::vector<std::string> result;
    for (const std::string& text : texts()) {
      if (text.starts_with("KWT :: ERROR [")) result.push_back(text);
    }
    return result;
  }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TempFolder root_;
  ScopedEnv env_;
};

// The message part of an ERROR line ("... ] :: message").
inline std::string ErrorMessage(const std::string& line) {
  const auto at = line.find("] :: ");
  return at == std::string::npos ? "" : line.substr(at + 5);
}

}  // namespace testing_support
