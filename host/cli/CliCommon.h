// Pieces shared by the CLI's commands: options every command takes, failure reports, exit codes.
#pragma once
#include <ostream>
#include <string>

#include "AE_Effect.h"
#include "host/ae/HostApp.h"
#include "host/cli/CliArguments.h"
#include "host/cli/DefaultPlugin.h"

namespace qvx::host {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct CommonOptions {
  std::string pluginPath;
  HostApp app = HostApp::AfterEffects;
};

const std::vector<OptionSpec>& CommonOptionSpecs();
// Reads --plugin and --host; `build` picks the default plug-in when --plugin is absent.
CommonOptions ReadCommonOptions(const ParsedArguments& args, PluginBuild build);

// "PF_Cmd_GLOBAL_SETUP failed: PF_Err_BAD_CALLBACK_PARAM (516)"
std::string CommandFailure(PF_Cmd cmd, PF_Err err);
std::string DescribeVersion(A_u_long version);

}  // namespace qvx::host
