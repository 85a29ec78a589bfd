/*
 * Supplies the options every command shares and turns them into CommonOptions. It also formats a
 * failed plug-in command and a packed version number for reports.
 */
#include "host/cli/CliCommon.h"

#include <cstdio>

#include "host/ae/ErrorNames.h"

namespace qvx::host {

const std::vector<OptionSpec>& CommonOptionSpecs() {
  static const std::vector<OptionSpec> kSpecs = {{"--plugin", "", false}, {"--host", "", false}};
  return kSpecs;
}

CommonOptions ReadCommonOptions(const ParsedArguments& args, PluginBuild build) {
  CommonOptions options;
  // --host is optional; when it is absent, options.app keeps its AfterEffects default.
  if (const auto host = args.Value("--host")) {
    const auto app = ParseHostApp(*host);
    if (!app) throw UsageError("--host must be 'ae' or 'premiere', not '" + *host + "'");
    options.app = *app;
  }
  // DefaultPluginPath runs even when --plugin is given, because value_or's argument is evaluated
  // before the call.
  options.pluginPath = args.Value("--plugin").value_or(DefaultPluginPath(build));
  return options;
}

std::string CommandFailure(PF_Cmd cmd, PF_Err err) {
  return CommandName(cmd) + " failed: " + ErrorName(err) + " (" + std::to_string(err) + ")";
}

std::string DescribeVersion(A_u_long version) {
  static const char* const kStages[] = {"develop", "alpha", "beta", "release"};
  // Each field is the version shifted right by its shift and masked with its bits.
  const auto field = [version](int shift, long bits) { return static_cast<unsigned>((version >> shift) & bits); };
  // The major version is built from two fields, with the high field placed three bits above the
  // low one.
  const unsigned major = field(PF_VERS_VERS_SHIFT, PF_VERS_VERS_BITS) |
                         (field(PF_VERS_VERS_HIGH_SHIFT, PF_VERS_VERS_HIGH_BITS) << 3);
  char text[96];
  std::snprintf(text, sizeof text, "0x%08X (%u.%u.%u %s build %u)", static_cast<unsigned>(version), major,
                field(PF_VERS_SUBVERS_SHIFT, PF_VERS_SUBVERS_BITS), field(PF_VERS_BUGFIX_SHIFT, PF_VERS_BUGFIX_BITS),
                kStages[field(PF_VERS_STAGE_SHIFT, PF_VERS_STAGE_BITS)],
                field(PF_VERS_BUILD_SHIFT, PF_VERS_BUILD_BITS));
  return text;
}

}  // namespace qvx::host
