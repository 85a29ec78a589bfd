// The effect's log: one plain-text file per run plus the console (standard output on macOS, the
// debugger output on Windows). Header-only so that every source unit can write lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#if defined(AE_OS_WIN)
#include <windows.h>
#elif defined(AE_OS_MAC)
// The macOS build has no debugger-output call: both names write to standard output, unflushed.
inline void OutputDebugStringA(const char* text) { std::fputs(text, stdout); }
inline void OutputDebugString(const char* text) { std::fputs(text, stdout); }
#endif

// ---------------------------------------------------------------------------------------------
// Logger: where this run's log goes.

struct Logger {
  static constexpr std::size_t kPathSize = 260;

  char logFile[kPathSize];
  char logDir[kPathSize];

  static Logger& getInstance() {
    // The one place that must be safe against two threads writing their first line at once.
    static std::once_flag created;
    std::call_once(created, [] { instance = createInstance(); });
    return *instance;
  }
  static std::unique_ptr<Logger> createInstance() {
    auto logger = std::make_unique<Logger>();
    std::memset(logger.get(), 0, sizeof(Logger));
    return logger;
  }
  char* getData() { return logFile; }

  inline static std::unique_ptr<Logger> instance;
};

// Copies at most kPathSize - 1 characters; the field's last byte always ends the text.
inline void CopyLoggerPath(char (&field)[Logger::kPathSize], const std::string& path) {
  std::strncpy(field, path.c_str(), Logger::kPathSize - 1);
  field[Logger::kPathSize - 1] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Writers

inline void output_debug(std::ostringstream stream) {
  std::string text = stream.str();
  if (text.empty() || text.back() == '\n') {
    OutputDebugStringA(text.c_str());
  } else {
    OutputDebugStringA((text + "\n").c_str());
  }
}

inline std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

inline void simple_log(const std::string& text, const char* path) {
  std::ofstream file(path, std::ios::app);
  if (!file.is_open()) {
    std::cerr << "Failed to open log file." << std::endl;
    return;
  }
  file << LocalTimestamp() << " " << text << "\n";
}

inline void spdlog_log(std::string message) {
  try {
    const char* path = Logger::getInstance().getData();
    if (!message.empty()) message = "KWT :: " + message;
    if (message.empty() || message.back() == '\n') {
      OutputDebugString(message.c_str());
      if (!message.empty()) message.pop_back();
    } else {
      OutputDebugString((message + "\n").c_str());
    }
    simple_log(message, path);
  } catch (const std::exception& e) {
    std::ostringstream failure;
    failure << "Log failed: " << e.what();
    output_debug(std::move(failure));
  }
}

inline void spdlog_log(std::ostringstream stream) {
  std::string text;
  try {
    text = stream.str();
  } catch (const std::exception& e) {
    std::ostringstream failure;
    failure << "Log failed: " << e.what();
    output_debug(std::move(failure));
    return;
  }
  spdlog_log(std::move(text));
}

inline void spdlog_log(std::stringstream stream) {
  std::ostringstream text;
  text << stream.rdbuf();
  spdlog_log(std::move(text));
}

// ---------------------------------------------------------------------------------------------
// ERROR line: "ERROR [<file base name>:<line>:<function>] :: <message>"

namespace logs {

// The builds here run on Linux, so the compiler's paths use '/' in both of them.
consteval std::string_view SourceBaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Class-qualified function name ("GPUQuorvex::Render") from the compiler's full signature: the
// text before the parameter list, without the return type and specifiers.
consteval std::string_view QualifiedFunctionName(std::string_view signature) {
  int angleDepth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '<') ++angleDepth;
    if (c == '>') --angleDepth;
    if (angleDepth != 0) continue;
    if (c == ' ') start = i + 1;
    if (c == '(') {
      const bool isCallOperator = signature.substr(0, i).ends_with("operator");
      if (isCallOperator) {
        ++i;  // step over "()" of "operator()"
        continue;
      }
      return signature.substr(start, i - start);
    }
  }
  return signature.substr(start);
}

}  // namespace logs

#if defined(AE_OS_WIN)
#define QVX_FUNCTION_NAME (logs::QualifiedFunctionName(__PRETTY_FUNCTION__))
#else
#define QVX_FUNCTION_NAME (std::string_view(__func__))
#endif

// An ERROR line for a step written on behalf of the named function (a helper of a handler).
#define LOG_ERROR_AS(function, message)                                                         \
  do {                                                                                          \
    std::ostringstream qvxErrorLine;                                                            \
    qvxErrorLine << "ERROR [" << logs::SourceBaseName(__FILE__) << ":" << __LINE__ << ":"       \
                 << (function) << "] :: " << message;                                           \
    spdlog_log(std::move(qvxErrorLine));                                                        \
  } while (0)

#define LOG_ERROR(message) LOG_ERROR_AS(QVX_FUNCTION_NAME, message)

// ---------------------------------------------------------------------------------------------
// LoggerInit: points the Logger at this run's log and deletes the previous one.
// Returns "" on success, else the text that describes the failure.

inline std::string StartLogFolder(const std::string& folder, const std::string& file) {
  Logger& logger = Logger::getInstance();
  CopyLoggerPath(logger.logFile, file);
  CopyLoggerPath(logger.logDir, folder);
  // The previous log goes under the path the writer appends to (cut to the Logger's length), so that
  // a long path starts a new log too; a missing previous log is no failure.
#if defined(AE_OS_WIN)
  DeleteFileA(logger.logFile);
#else
  std::remove(logger.logFile);
#endif
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    spdlog_log("Folder \"" + folder + "\" doesn't exist. Creating...");
  }
  return "";
}

#if defined(AE_OS_WIN)

inline std::string TemporaryFolder() {
  std::string buffer(MAX_PATH, '\0');
  DWORD length = GetTempPathA(MAX_PATH, buffer.data());
  if (length >= MAX_PATH) {  // the buffer was too small and is unfilled: ask again with the size needed
    buffer.assign(length, '\0');
    length = GetTempPathA(length, buffer.data());
    if (length >= buffer.size()) return "";
  }
  buffer.resize(length);
  return buffer;
}

inline std::string LoggerInit(const std::string& bundleIdentifier, const std::string& company) {
  Logger::getInstance();
  try {
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) {
      std::string failure = "Failed to get temp path on Windows.";
      LOG_ERROR(failure);
      return failure;
    }
    // '/' rather than '\': the Win32 stand-in's paths are Linux paths.
    const std::string folder = temporary + company + "/";
    return StartLogFolder(folder, folder + bundleIdentifier + ".log");
  } catch (const std::exception& e) {
    std::string failure = std::string("An error occurred in LoggerInit: ") + e.what();
    LOG_ERROR(failure);
    return failure;
  }
}

#else

inline std::string LoggerInit(const std::string& bundleIdentifier, const std::string& company) {
  Logger::getInstance();
  try {
    const char* home = std::getenv("HOME");
    if (!home) {
      std::string failure = "Failed to get HOME environment variable.";
      LOG_ERROR(failure);
      return failure;
    }
    const std::string folder = std::string(home) + "/Library/Application Support/" + company + "/";
    return StartLogFolder(folder, folder + bundleIdentifier + ".log");
  } catch (const std::exception& e) {
    std::string failure = std::string("An error occurred in LoggerInit: ") + e.what();
    LOG_ERROR(failure);
    return failure;
  }
}

#endif
