// Metal stand-in: scanning Metal text for kernels and diagnostics.
#include "MetalSourceScan.hpp"

#include <algorithm>
#include <regex>
#include <set>

namespace MTL::StandIn {
namespace {

// Characters that can continue a directive word such as "error"; find_first_not_of uses them to
// find where the word ends.
constexpr const char* kWordCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

struct Position {
  unsigned line;
  unsigned column;
};

// The source with comments and literals blanked out (line breaks kept), so that positions
// still match the original text.
std::string BlankCommentsAndLiterals(std::string_view source) {
  // The copy is edited in place, one character for one, so every offset in it is also an offset in
  // the source. For example a = "x"; becomes a =    ; and brackets or the word kernel inside a
  // comment or string are no longer seen by the scans.
  std::string code(source);
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Blanks from i up to end (exclusive), keeping line breaks, then sets i to the last blanked
    // position so the loop's ++i resumes right after it.
    const auto blankUntil = [&](std::size_t end) {
      for (std::size_t j = i; j < end && j < code.size(); ++j) {
        if (code[j] != '\n') code[j] = ' ';
      }
      i = std::min(end, code.size()) - 1;
    };
    if (code.compare(i, 2, "//") == 0) {
      // A line comment runs to its line break, which stays, or to the end of the text.
      blankUntil(code.find('\n', i) == std::string::npos ? code.size() : code.find('\n', i));
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t close = code.find("*/", i + 2);
      // An unclosed block comment blanks the rest of the text.
      blankUntil(close == std::string::npos ? code.size() : close + 2);
    } else if (code[i] == '"' || code[i] == '\'') {
      // A literal ends at its matching quote, or at a line break when it is unterminated; a
      // backslash skips the next character, so "a\"b" is one literal.
      std::size_t j = i + 1;
      while (j < code.size() && code[j] != code[i] && code[j] != '\n') j += (code[j] == '\\') ? 2 : 1;
      blankUntil(std::min(j + 1, code.size()));
    }
  }
  return code;
}

// Offset of the first character of each line; a trailing line break adds a start equal to the text
// size.
std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

class Scanner {
 public:
  explicit Scanner(std::string_view source)
      : source_(source), code_(BlankCommentsAndLiterals(source)), lineStarts_(LineStarts(source)) {}

  // Each scan appends to result_; sorting afterwards orders the diagnostics by position, stably,
  // so ones at the same position stay in scan order. result_ is moved out, so each Scanner yields
  // one scan.
  SourceScan run() {
    scanDirectives();
    scanBrackets();
    scanKernels();
    std::stable_sort(result_.diagnostics.begin(), result_.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return std::move(result_);
  }

 private:
  Position positionOf(std::size_t offset) const {
    const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const auto lineIndex = static_cast<std::size_t>(next - lineStarts_.begin()) - 1;
    return {static_cast<unsigned>(lineIndex + 1),
            static_cast<unsigned>(offset - lineStarts_[lineIndex] + 1)};
  }

  // The source line without its line break; on the last line the npos length takes the rest of the
  // text.
  std::string lineText(unsigned line) const {
    const std::size_t start = lineStarts_[line - 1];
    const std::size_t end = source_.find('\n', start);
    return std::string(source_.substr(start, end == std::string_view::npos ? end : end - start));
  }

  // Offsets past the end are clamped, so the end-of-text report of unclosed brackets lands on the
  // last line.
  void report(std::size_t offset, bool isError, std::string message) {
    const Position at = positionOf(std::min(offset, source_.size()));
    result_.diagnostics.push_back({at.line, at.column, isError, std::move(message), lineText(at.line)});
  }

  // Works on the blanked text, so a # inside a comment or string is no directive, but the message
  // is cut from the original text, so a quoted message keeps its quotes. For "  # warning  slow
  // path" the result is a warning at the w with the message "slow path".
  void scanDirectives() {
    for (const std::size_t start : lineStarts_) {
      const std::size_t end = std::min(code_.find('\n', start), code_.size());
      std::size_t i = code_.find_first_not_of(" \t", start);
      if (i >= end || code_[i] != '#') continue;
      i = code_.find_first_not_of(" \t", i + 1);
      if (i >= end) continue;
      const std::size_t wordEnd = std::min(code_.find_first_not_of(kWordCharacters, i), end);
      const std::string word = code_.substr(i, wordEnd - i);
      // Other directives, such as #include, are passed over.
      if (word != "error" && word != "warning") continue;
      const std::size_t text = std::min(code_.find_first_not_of(" \t", wordEnd), end);
      report(i, word == "error", std::string(source_.substr(text, end - text)));
    }
  }

  // Keeps a stack of opening offsets; a closer must match the innermost open bracket. At most one
  // bracket diagnostic comes out, since the scan stops at the first stray or mismatched closer.
  void scanBrackets() {
    static const std::string openers = "({[";
    static const std::string closers = ")}]";
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < code_.size(); ++i) {
      if (openers.find(code_[i]) != std::string::npos) {
        open.push_back(i);
      } else if (const std::size_t kind = closers.find(code_[i]); kind != std::string::npos) {
        if (open.empty() || code_[open.back()] != openers[kind]) {
          // In "f(]" the ] meets an open ( and is reported here; the message says brace for every
          // bracket kind.
          report(i, true, std::string("extraneous closing brace ('") + code_[i] + "')");
          return;
        }
        open.pop_back();
      }
    }
    // Brackets still open at the end are reported once, at the end of the text, naming the closer
    // of the innermost one: "f({" gives expected '}'.
    if (!open.empty()) {
      report(code_.size(), true,
             std::string("expected '") + closers[openers.find(code_[open.back()])] + "'");
    }
  }

  void scanKernels() {
    // Group 1 is the kernel name; each match ends at the opening parenthesis of the parameter
    // list.
    static const std::regex declaration(R"((?:\[\[\s*kernel\s*\]\]|\bkernel)\s+void\s+([A-Za-z_]\w*)\s*\()");
    static const std::regex bufferAttribute(R"(\[\[\s*buffer\s*\(\s*(\d+)\s*\)\s*\]\])");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(code_.begin(), code_.end(), declaration);
         it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      // A repeated name is reported at the second name and not recorded again, so kernels lists
      // each name once, in the order first declared.
      if (!seen.insert(name).second) {
        report(static_cast<std::size_t>(it->position(1)), true, "redefinition of '" + name + "'");
        continue;
      }
      const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0));
      const std::string parameters = code_.substr(open, parameterListLength(open));
      KernelDeclaration kernel{name, {}};
      for (auto b = std::sregex_iterator(parameters.begin(), parameters.end(), bufferAttribute);
           b != std::sregex_iterator(); ++b) {
        // Indices keep the order their attributes appear among the parameters, duplicates
        // included.
        kernel.bufferIndices.push_back(std::stoul((*b)[1]));
      }
      result_.kernels.push_back(std::move(kernel));
    }
  }

  // Length of the text from start, just past an opening parenthesis, up to but not including its
  // matching ')', counting nested pairs; with no match it runs to the end. For "a [[buffer(0)]])"
  // the inner pair brings depth back to 1 and the length is 15.
  std::size_t parameterListLength(std::size_t start) const {
    int depth = 1;
    for (std::size_t i = start; i < code_.size(); ++i) {
      if (code_[i] == '(') ++depth;
      if (code_[i] == ')' && --depth == 0) return i - start;
    }
    return code_.size() - start;
  }

  // A view: the text passed to the constructor must outlive the Scanner.
  std::string_view source_;
  std::string code_;
  std::vector<std::size_t> lineStarts_;
  SourceScan result_;
};

}  // namespace

// Warnings alone give false; only diagnostics marked as errors count.
bool SourceScan::hasErrors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.isError; });
}

SourceScan ScanMetalSource(std::string_view source) { return Scanner(source).run(); }

// With failed, the heading is written even when there are no diagnostics. The caret line has
// column-1 spaces, so column 5 puts the caret under the fifth character, and column 0 puts it at
// the start.
std::string FormatDiagnostics(const std::vector<Diagnostic>& diagnostics, bool failed) {
  std::string report = failed ? "Compilation failed: \n\n" : "";
  for (const Diagnostic& d : diagnostics) {
    report += "program_source:" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
              (d.isError ? "error: " : "warning: ") + d.message + "\n" + d.sourceLine + "\n" +
              std::string(d.column > 0 ? d.column - 1 : 0, ' ') + "^\n";
  }
  return report;
}

}  // namespace MTL::StandIn
