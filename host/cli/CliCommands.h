// The commands of quorvex-host. Each returns the process exit code and throws UsageError for a
// command line it cannot take.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace qvx::host {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunUi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qvx::host
