/*
 * Turns a command line's words into positional arguments and named option values, checked against
 * a table of OptionSpec entries. ParseArguments walks the words once. It resolves each option
 * word, or its part before '=', through FindSpec and stores the values under the spec's full name,
 * so an alias and its name share one list. Value and Values then read that map. An unknown,
 * missing, repeated or misused option stops the parse with a UsageError.
 */
#include "host/cli/CliArguments.h"

namespace qvx::host {

namespace {
// Returns the first spec whose name or non-empty alias equals the word, or null when none does.
const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const std::string& word) {
  for (const OptionSpec& spec : specs) {
    if (word == spec.name || (!spec.alias.empty() && word == spec.alias)) return &spec;
  }
  return nullptr;
}
}  // namespace

std::optional<std::string> ParsedArguments::Value(const std::string& name) const {
  const auto found = options_.find(name);
  // An option given several times yields its last value; an absent one yields nullopt.
  if (found == options_.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

const std::vector<std::string>& ParsedArguments::Values(const std::string& name) const {
  // A static empty list lets an absent option be returned by reference without building a new
  // vector.
  static const std::vector<std::string> kNone;
  const auto found = options_.find(name);
  return found == options_.end() ? kNone : found->second;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  ParsedArguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {  // the rest are arguments, even those that start with '-'
      parsed.positional_.insert(parsed.positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // A lone "-" or any word not starting with '-' is positional.
    if (word.size() < 2 || word[0] != '-') {
      parsed.positional_.push_back(word);
      continue;
    }
    // Only the first '=' splits: "--set=a=b" gives the key "--set" and the value "a=b". With no
    // '=', substr takes the whole word as the key.
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const OptionSpec* spec = FindSpec(specs, key);
    if (!spec) throw UsageError("unknown option '" + key + "'");
    std::string value;
    if (spec->flag) {
      if (equals != std::string::npos) throw UsageError("option '" + key + "' takes no value");
      value = "1";
    } else if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even if it starts with '-', so "--plugin --host" sets
      // --plugin to "--host".
      value = args[++i];
    } else {
      throw UsageError("option '" + key + "' needs a value");
    }
    // Values are keyed by the spec's full name, so "-o x" and "--output y" count as giving one
    // option twice.
    auto& values = parsed.options_[spec->name];
    if (!values.empty() && !spec->repeatable) throw UsageError("option '" + spec->name + "' given twice");
    values.push_back(value);
  }
  return parsed;
}

}  // namespace qvx::host
