// Command-line parsing for quorvex-host: a command word, positional arguments and options from a
// per-command table. Any mistake is a UsageError (exit code 2).
#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvx::host {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;   // "--plugin"
  std::string alias;  // "-o", or empty
  bool repeatable = false;
  bool flag = false;  // takes no value: present or absent
};

class ParsedArguments {
 public:
  std::optional<std::string> Value(const std::string& name) const;
  const std::vector<std::string>& Values(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  friend ParsedArguments ParseArguments(const std::vector<std::string>&, const std::vector<OptionSpec>&);
  std::map<std::string, std::vector<std::string>> options_;
  std::vector<std::string> positional_;
};

// Every option but a flag takes one value ("--name VALUE" or "--name=VALUE"); "--" ends the
// options.
ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

}  // namespace qvx::host
