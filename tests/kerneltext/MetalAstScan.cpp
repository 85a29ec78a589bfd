#include "MetalAstScan.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>

namespace qvx::test {
namespace {

// One node of the dump: its place in the tree, its kind, the line without its quoted strings, and
// the single-quoted strings (types and names).
struct Node {
  int depth = 0;
  int parent = -1;
  int childIndex = 0;  // its place among its parent's children
  int children = 0;
  std::string kind;
  std::string bare;
  std::vector<std::string> quoted;
  bool implicit = false;  // written by the compiler, not in any source (or inside such a node)
  bool inText = false;
  int line = 0;
};

void SplitQuotes(const std::string& line, Node& node) {
  char open = 0;
  std::string current;
  for (const char c : line) {
    if (open != 0) {
      if (c != open) {
        current += c;
        continue;
      }
      if (open == '\'') {
        node.quoted.push_back(current);
      }
      current.clear();
      open = 0;
      node.bare += ' ';
    } else if (c == '\'' || c == '"') {
      open = c;
    } else {
      node.bare += c;
    }
  }
}

// clang prints a location's file only when it differs from the last one printed, and its line only
// when that differs: following every location in dump order gives each node its file and line.
class LocationFollower {
 public:
  explicit LocationFollower(std::string textPath) : textPath_(std::move(textPath)) {}
  void Follow(Node& node) {
    static const std::regex location(R"((?:^|[\s<,])(?:line:(\d+):\d+|col:\d+|([^\s<>,]+):(\d+):\d+))");
    for (std::sregex_iterator it(node.bare.begin(), node.bare.end(), location), end; it != end; ++it) {
      if ((*it)[1].matched) {
        line_ = std::stoi((*it)[1]);
      } else if ((*it)[2].matched) {
        file_ = (*it)[2];
        line_ = std::stoi((*it)[3]);
      }
    }
    node.line = line_;
    node.inText = file_ == textPath_ && node.bare.find("invalid sloc") == std::string::npos;
  }

 private:
  std::string textPath_;
  std::string file_;
  int line_ = 0;
};

std::vector<Node> ParseDump(const std::string& dump, const std::string& textPath) {
  std::vector<Node> nodes;
  std::vector<int> ancestors;  // index of the latest node at each depth
  LocationFollower follower(textPath);
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    if (end == std::string::npos) {
      end = dump.size();
    }
    const std::string line = dump.substr(start, end - start);
    start = end + 1;
    const size_t kindStart = line.find_first_not_of("| `-");
    if (kindStart == std::string::npos) {
      continue;
    }
    Node node;
    node.depth = static_cast<int>(kindStart / 2);
    SplitQuotes(line.substr(kindStart), node);
    node.kind = node.bare.substr(0, node.bare.find(' '));
    follower.Follow(node);
    ancestors.resize(static_cast<size_t>(node.depth));
    if (node.depth > 0 && !ancestors.empty() && ancestors.back() >= 0) {
      node.parent = ancestors.back();
      node.childIndex = nodes[static_cast<size_t>(node.parent)].children++;
    }
    node.implicit = node.bare.find(" implicit ") != std::string::npos ||
                    (node.parent >= 0 && nodes[static_cast<size_t>(node.parent)].implicit);
    ancestors.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(node);
  }
  return nodes;
}

bool IsOneOf(const std::string& kind, const std::set<std::string>& kinds) { return kinds.count(kind) != 0; }

// Every level of pointer in a printed type must name its address space before the '*'.
bool HasPointerWithoutAddressSpace(const std::string& type) {
  static const std::regex addressSpace(R"(\b(device|constant|thread)\b)");
  size_t levelStart = 0;
  for (size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    if (c == '(' || c == ',' || c == '<') {
      levelStart = i + 1;
    } else if (c == '*') {
      if (!std::regex_search(type.substr(levelStart, i - levelStart), addressSpace)) {
        return true;
      }
      levelStart = i + 1;
    }
  }
  return false;
}

bool IsFunctionPointerType(const std::string& type) {
  static const std::regex functionPointer(R"(\((\w+::)*[*&^])");
  return std::regex_search(type, functionPointer);
}

std::string FirstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

// The address clang prints right after a node's kind: what references to the node name.
std::string AddressOf(const Node& node) {
  static const std::regex address(R"(^\w+ (0x[0-9a-f]+))");
  return FirstMatch(node.bare, address);
}

const std::set<std::string> kDeclaredTypeKinds = {
    "VarDecl", "ParmVarDecl", "FieldDecl", "TypedefDecl", "TypeAliasDecl", "FunctionDecl", "CXXMethodDecl",
    "CStyleCastExpr", "CXXFunctionalCastExpr", "CXXStaticCastExpr", "CXXReinterpretCastExpr",
    "CXXConstCastExpr", "UnaryExprOrTypeTraitExpr"};
const std::set<std::string> kFunctionKinds = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl",
                                               "CXXDestructorDecl", "CXXConversionDecl"};
const std::set<std::string> kCallKinds = {"CallExpr", "CXXOperatorCallExpr"};

// Calls between the text's functions, by the address of the function's first declaration.
class CallGraph {
 public:
  void AddFunction(const Node& node) {
    static const std::regex previous(R"(\bprev (0x[0-9a-f]+))");
    const std::string self = AddressOf(node);
    const std::string prev = FirstMatch(node.bare, previous);
    first_[self] = prev.empty() ? self : First(prev);
    // The name is the last word before the type.
    static const std::regex name(R"((~?\w+)$)");
    const size_t typeStart = node.bare.find("  ");
    names_[first_[self]] = FirstMatch(node.bare.substr(0, typeStart), name);
  }
  std::string First(const std::string& address) const {
    const auto found = first_.find(address);
    return found == first_.end() ? address : found->second;
  }
  void AddCall(const std::string& caller, const std::string& callee, int line) {
    calls_.push_back({First(caller), First(callee), line});
    callees_[First(caller)].insert(First(callee));
  }
  // Every call from which the callee leads back to the caller.
  void ReportCycles(std::vector<MetalFault>& faults) const {
    for (const Call& call : calls_) {
      if (!Reaches(call.callee, call.caller)) {
        continue;
      }
      const std::string caller = Name(call.caller);
      faults.push_back({call.line, call.caller == call.callee
                                       ? "recursion: '" + caller + "' calls itself"
                                       : "recursion: '" + caller + "' calls '" + Name(call.callee) +
                                             "', which leads back to '" + caller + "'"});
    }
  }

 private:
  struct Call {
    std::string caller;
    std::string callee;
    int line;
  };
  bool Reaches(const std::string& from, const std::string& to) const {
    std::set<std::string> seen;
    std::vector<std::string> open = {from};
    while (!open.empty()) {
      const std::string at = open.back();
      open.pop_back();
      if (at == to) {
        return true;
      }
      const auto next = callees_.find(at);
      if (!seen.insert(at).second || next == callees_.end()) {
        continue;
      }
      open.insert(open.end(), next->second.begin(), next->second.end());
    }
    return false;
  }
  std::string Name(const std::string& address) const {
    const auto found = names_.find(address);
    return found == names_.end() ? address : found->second;
  }
  std::map<std::string, std::string> first_;
  std::map<std::string, std::string> names_;
  std::map<std::string, std::set<std::string>> callees_;
  std::vector<Call> calls_;
};

// The faults one node shows by itself: a pointer type without an address space where a type is
// written, a function pointer (other than a called function's own), goto, a virtual function.
void FindConstructFaults(const Node& node, const Node* parent, std::vector<MetalFault>& faults) {
  static const std::regex virtualWord(R"(\bvirtual\b)");
  for (const std::string& type : node.quoted) {
    if (IsOneOf(node.kind, kDeclaredTypeKinds) && HasPointerWithoutAddressSpace(type)) {
      faults.push_back({node.line, "pointer without an address space (device, constant or thread): '" + type + "'"});
      break;
    }
  }
  const bool isCallee = parent != nullptr && IsOneOf(parent->kind, kCallKinds) && node.childIndex == 0;
  for (const std::string& type : node.quoted) {
    if (!isCallee && IsFunctionPointerType(type)) {
      faults.push_back({node.line, "function pointer: '" + type + "'"});
      break;
    }
  }
  if (node.kind == "GotoStmt" || node.kind == "IndirectGotoStmt" || node.kind == "AddrLabelExpr") {
    faults.push_back({node.line, "goto"});
  }
  if (IsOneOf(node.kind, kFunctionKinds) && std::regex_search(node.bare, virtualWord)) {
    faults.push_back({node.line, "virtual function"});
  }
}

}  // namespace

std::vector<MetalFault> FindMetalFaults(const std::string& astDump, const std::string& textPath) {
  const std::vector<Node> nodes = ParseDump(astDump, textPath);
  std::vector<MetalFault> faults;
  CallGraph calls;
  std::vector<std::string> enclosingFunction(nodes.size());
  static const std::regex referencedFunction(R"(\b(?:Function|CXXMethod) (0x[0-9a-f]+))");
  static const std::regex memberFunction(R"((?:\.|->)~?\w+ (0x[0-9a-f]+))");
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    const Node* parent = node.parent >= 0 ? &nodes[static_cast<size_t>(node.parent)] : nullptr;
    enclosingFunction[i] = parent != nullptr ? enclosingFunction[static_cast<size_t>(node.parent)] : "";
    if (IsOneOf(node.kind, kFunctionKinds)) {
      calls.AddFunction(node);
      if (node.inText && !node.implicit) {
        enclosingFunction[i] = AddressOf(node);
      }
    }
    if (!node.inText || node.implicit) {
      continue;
    }
    FindConstructFaults(node, parent, faults);
    if (enclosingFunction[i].empty()) {
      continue;
    }
    std::string callee;
    if (node.kind == "DeclRefExpr") {
      callee = FirstMatch(node.bare, referencedFunction);
    } else if (node.kind == "MemberExpr" && !node.quoted.empty() && node.quoted[0] == "<bound member function type>") {
      callee = FirstMatch(node.bare, memberFunction);
    }
    if (!callee.empty()) {
      calls.AddCall(enclosingFunction[i], callee, node.line);
    }
  }
  calls.ReportCycles(faults);
  // A tree with nothing of the text in it (a path this scan did not recognise) must not pass.
  if (std::none_of(nodes.begin(), nodes.end(), [](const Node& node) { return node.inText; })) {
    faults.push_back({1, "nothing of the text was found in clang's syntax tree"});
  }
  return faults;
}

}  // namespace qvx::test
