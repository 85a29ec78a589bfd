/*
 * Tests the logging layer. It covers spdlog_log's console and file forms for string and stream
 * input, and LOG_ERROR's bracketed file:line:function prefix. It covers the compile-time name
 * helpers in logs, and LoggerInit's choice of folder and file, its cutting to the Logger's
 * fixed-size paths and its failure messages. TempLog points the Logger's file at a temporary place
 * and reads back its lines. The first file line of each message is a 19-character timestamp, a
 * space and the text. LoggerInit tests instead set kLogRootVariable to a TempFolder and read
 * logDir and logFile from Logger::getInstance().
 */
#include <gtest/gtest.h>

#include <regex>

#include "LogsController.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

// Matches the 19-character "YYYY-MM-DD HH:MM:SS" prefix.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

struct LineCase {
  const char* name;
  std::string message;
  // The exact stdout text, trailing line break included.
  std::string console;
  std::vector<std::string> fileTexts;  // file lines after the timestamp and its blank
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LogLineForms : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineForms, ConsoleGetsThePrefixedTextTheFileTimestampedLines) {
  TempLog log;
  ::testing::internal::CaptureStdout();
  spdlog_log(GetParam().message);
  // Flushes so buffered console text is inside the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().console);

  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), GetParam().fileTexts.size());
  // At least 20 characters, so index 19 and substr(20) stay in range.
  ASSERT_GE(lines[0].size(), 20u);
  EXPECT_TRUE(std::regex_match(lines[0].substr(0, 19), kTimestamp)) << lines[0];
  EXPECT_EQ(lines[0][19], ' ');
  EXPECT_EQ(lines[0].substr(20), GetParam().fileTexts[0]);
  // Continuation lines carry neither a timestamp nor the "KWT :: " prefix.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], GetParam().fileTexts[i]);
}

// One trailing line break is dropped and a second is kept as an empty line. "ab\ncd" goes to the
// console unchanged under one prefix, while the file splits it into two lines and timestamps only
// the first. An empty message prints nothing to the console yet still writes one timestamped line
// with no text.
INSTANTIATE_TEST_SUITE_P(
    Messages, LogLineForms,
    ::testing::Values(LineCase{"OneLine", "abc", "KWT :: abc\n", {"KWT :: abc"}},
                      LineCase{"EndingInALineBreak", "abc\n", "KWT :: abc\n", {"KWT :: abc"}},
                      LineCase{"TwoLines", "ab\ncd", "KWT :: ab\ncd\n", {"KWT :: ab", "cd"}},
                      LineCase{"Empty", "", "", {""}},
                      LineCase{"EndingInTwoLineBreaks", "abc\n\n", "KWT :: abc\n\n", {"KWT :: abc", ""}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LogWriter, StreamFormWritesTheWholeText) {
  TempLog log;
  std::ostringstream stream;
  stream << "value " << 42 << " and " << 1.5;
  // Takes the stream by move; an ostringstream and a stringstream both work.
  spdlog_log(std::move(stream));
  std::stringstream both;
  both << "second";
  spdlog_log(std::move(both));
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"KWT :: value 42 and 1.5", "KWT :: second"}));
}

TEST(LogWriter, WithoutLogFileReachesConsoleAndWarnsOnStandardError) {
  TempLog log;
  // An empty file name makes the open fail. The console still gets the line, and stderr gets a
  // warning.
  Logger::getInstance().logFile[0] = '\0';
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  spdlog_log("lost for the file");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "KWT :: lost for the file\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to open log file.\n");
}

// Returns the line number of WriteErrorLine's LOG_ERROR, so these two lines must stay adjacent.
int ErrorLineSourceLine() { return __LINE__ + 1; }
void WriteErrorLine() { LOG_ERROR("broken " << 7); }

TEST(LogWriter, ErrorLineNamesFileLineAndFunction) {
  TempLog log;
  WriteErrorLine();
  const std::string file = "LogTest.cpp";
  const std::string line = std::to_string(ErrorLineSourceLine());
#if defined(AE_OS_WIN)
  // One build qualifies the function with its namespace, spelling the unnamed one "{anonymous}";
  // the other gives the bare name.
  const std::string function = "{anonymous}::WriteErrorLine";
#else
  const std::string function = "WriteErrorLine";
#endif
  EXPECT_EQ(log.texts(), std::vector<std::string>{"KWT :: ERROR [" + file + ":" + line + ":" + function + "] :: broken 7"});
}

struct Panel {
  std::string Draw() {
    std::ostringstream line;
    line << QVX_FUNCTION_NAME;
    return line.str();
  }
};

TEST(LogWriter, FunctionNameForm) {
#if defined(AE_OS_WIN)
  EXPECT_EQ(Panel().Draw(), "{anonymous}::Panel::Draw");
#else
  EXPECT_EQ(Panel().Draw(), "Draw");
#endif
  std::ostringstream inLambda;
  // Inside a lambda one build names the enclosing test body and the other gives "operator()".
  [&] { inLambda << QVX_FUNCTION_NAME; }();
#if defined(AE_OS_WIN)
  EXPECT_EQ(inLambda.str(), "{anonymous}::LogWriter_FunctionNameForm_Test::TestBody");
#else
  EXPECT_EQ(inLambda.str(), "operator()");
#endif
}

// Both helpers are constexpr, so these checks run at compile time. SourceBaseName drops the
// directories and leaves a bare name unchanged.
static_assert(logs::SourceBaseName("/a/b/Quorvex_Parameters.cpp") == "Quorvex_Parameters.cpp");
static_assert(logs::SourceBaseName("Quorvex.cpp") == "Quorvex.cpp");
// QualifiedFunctionName drops "virtual", the return type, the parameter list and a trailing const.
// It keeps class scope and template arguments, even with commas and spaces inside them, and keeps
// operator()'s own parentheses.
static_assert(logs::QualifiedFunctionName("virtual prSuiteError GPUQuorvex::Render(int, float)") ==
              "GPUQuorvex::Render");
static_assert(logs::QualifiedFunctionName("PF_Err ParamsSetup(PF_InData*, PF_OutData*)") == "ParamsSetup");
static_assert(logs::QualifiedFunctionName("std::map<int, int> ns::Make<std::pair<int, int> >(int)") ==
              "ns::Make<std::pair<int, int> >");
static_assert(logs::QualifiedFunctionName("bool Brush::operator()(int) const") == "Brush::operator()");

// ---- LoggerInit ----------------------------------------------------------------------------

std::filesystem::path ExpectedFolder(const std::filesystem::path& root) {
#if defined(AE_OS_WIN)
  return root / "Halvardine";
#else
  return root / "Library" / "Application Support" / "Halvardine";
#endif
}

TEST(LoggerInit, FirstRunCreatesFolderAndSaysSoFirst) {
  TempFolder root;
  ScopedEnv env(kLogRootVariable, root.path().c_str());
  // An empty result means success.
  EXPECT_EQ(LoggerInit("com.halvardine.quorvex", "Halvardine"), "");

  const std::filesystem::path folder = ExpectedFolder(root.path());
  // logDir keeps a trailing separator.
  EXPECT_EQ(std::string(Logger::getInstance().logDir), folder.string() + "/");
  EXPECT_EQ(std::string(Logger::getInstance().logFile), (folder / "com.halvardine.quorvex.log").string());
  const auto lines = ReadLines(folder / "com.halvardine.quorvex.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), "KWT :: Folder \"" + folder.string() + "/\" doesn't exist. Creating...");
}

TEST(LoggerInit, LaterRunDeletesOldLogAndWritesNoFolderLine) {
  TempFolder root;
  ScopedEnv env(kLogRootVariable, root.path().c_str());
  LoggerInit("com.halvardine.quorvex", "Halvardine");
  spdlog_log("first run");
  ::testing::internal::CaptureStdout();
  // A later run prints nothing, removes the previous file and creates none until the next message.
  EXPECT_EQ(LoggerInit("com.halvardine.quorvex", "Halvardine"), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(std::filesystem::exists(Logger::getInstance().logFile));
  spdlog_log("second run");
  const auto lines = ReadLines(Logger::getInstance().logFile);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), "KWT :: second run");
}

TEST(LoggerInit, CompanyWithSpacesAndEmptyIdentifier) {
  TempFolder root;
  ScopedEnv env(kLogRootVariable, root.path().c_str());
  EXPECT_EQ(LoggerInit("", "Big Company"), "");
  const std::filesystem::path file = Logger::getInstance().logFile;
  // An empty identifier leaves just ".log"; spaces in the company name are kept and the folder is
  // still created.
  EXPECT_EQ(file.filename(), ".log");
  EXPECT_EQ(file.parent_path().filename(), "Big Company");
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
}

TEST(LoggerInit, LongPathIsCutTo259Characters) {
  TempFolder root;
  ScopedEnv env(kLogRootVariable, root.path().c_str());
  const std::string identifier(300, 'x');
  LoggerInit(identifier, "Halvardine");
  // The full path is longer than the buffer, so logFile holds its first 259 characters.
  EXPECT_EQ(std::strlen(Logger::getInstance().logFile), 259u);
  EXPECT_EQ(std::string(Logger::getInstance().logFile),
            (ExpectedFolder(root.path()) / (identifier + ".log")).string().substr(0, 259));
}

// The log of a path longer than the Logger holds lives under the cut path; every run still starts it
// afresh there.
TEST(LoggerInit, LongPathLogStartsAfreshAtEveryRun) {
  TempFolder root;
  ScopedEnv env(kLogRootVariable, root.path().c_str());
  const std::string identifier(300, 'x');
  ASSERT_EQ(LoggerInit(identifier, "Halvardine"), "");
  const std::string cut = Logger::getInstance().logFile;
  spdlog_log("first run");
  ASSERT_TRUE(std::filesystem::exists(cut));
  EXPECT_EQ(LoggerInit(identifier, "Halvardine"), "");
  // The old file under the cut path is removed as well.
  EXPECT_FALSE(std::filesystem::exists(cut));
  spdlog_log("second run");
  const auto lines = ReadLines(cut);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), "KWT :: second run");
}

#if defined(AE_OS_MAC)
TEST(LoggerInit, WithoutHomeReportsAndKeepsPaths) {
  TempLog log;
  const std::string before = Logger::getInstance().logFile;
  {
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(LoggerInit("com.halvardine.quorvex", "Halvardine"), "Failed to get HOME environment variable.");
  }
  // HOME is already restored here; the failure left logFile as it was.
  EXPECT_EQ(std::string(Logger::getInstance().logFile), before);
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  // The error line names the header, so LoggerInit's LOG_ERROR lives there.
  EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [LogsController.h:")) << errors[0];
  EXPECT_NE(errors[0].find(":LoggerInit] :: Failed to get HOME environment variable."), std::string::npos);
}
#endif

TEST(LoggerInit, FolderThatCannotBeCreatedIsReported) {
  TempLog log;
  TempFolder root;
  // A file where the folder's parent should be makes the folder creation fail.
  std::ofstream(root.path() / "blocker") << "x";
  ScopedEnv env(kLogRootVariable, (root.path() / "blocker").c_str());
  const std::string result = LoggerInit("com.halvardine.quorvex", "Halvardine");
  // The fixed prefix is followed by the filesystem's own error text.
  EXPECT_TRUE(result.starts_with("An error occurred in LoggerInit: ")) << result;
}

}  // namespace
