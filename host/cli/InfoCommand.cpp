// quorvex-host info: registration data, global set-up answers and the controls, as a host sees them.
#include <cstdio>
#include <ostream>

#include "host/ae/EffectHost.h"
#include "host/ae/ErrorNames.h"
#include "host/ae/Registration.h"
#include "host/cli/CliCommands.h"
#include "host/cli/CliCommon.h"
#include "host/cli/ControlDescription.h"
#include "host/cli/TextTable.h"

namespace qvx::host {

namespace {
// Unlike Hex, this pads to eight digits so flag words line up: 32 prints as 0x00000020.
std::string HexWord(A_long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

void PrintRegistration(std::ostream& out, const RegistrationResult& registration) {
  const RegistrationData& data = registration.data;
  TextTable table({"Registration", ""});
  table.AddRow({"name", "\"" + data.name + "\""});
  table.AddRow({"match name", "\"" + data.matchName + "\""});
  table.AddRow({"category", "\"" + data.category + "\""});
  table.AddRow({"entry point", "\"" + data.entryPoint + "\""});
  // The registered kind is a four-character code, shown in single quotes.
  table.AddRow({"kind", "'" + FourCharCodeBigEndian(data.kind) + "'"});
  table.AddRow({"interface version",
                std::to_string(data.apiVersionMajor) + "." + std::to_string(data.apiVersionMinor)});
  table.AddRow({"reserved info", std::to_string(data.reservedInfo)});
  table.AddRow({"result", ErrorName(registration.result)});
  table.Print(out);
}

void PrintGlobalSetup(std::ostream& out, EffectHost& host, PF_Err result) {
  const PF_OutData& global = host.GlobalSetupOutData();
  const HostIdentity& identity = host.Identity();
  TextTable table({"Global set-up", ""});
  table.AddRow({"host", std::string(identity.displayName) + " ('" + FourCharCodeBigEndian(identity.applId) +
                            "'), interface " + std::to_string(identity.interfaceVersion.major) + "." +
                            std::to_string(identity.interfaceVersion.minor)});
  table.AddRow({"result", ErrorName(result)});
  table.AddRow({"version", DescribeVersion(global.my_version)});
  table.AddRow({"out_flags", HexWord(global.out_flags)});
  table.AddRow({"out_flags2", HexWord(global.out_flags2)});
  // return_msg is shown only when the effect wrote a non-empty message.
  if (global.return_msg[0]) table.AddRow({"return_msg", std::string("\"") + global.return_msg + "\""});
  // One row is printed per entry in the host's supportedPixelFormats; none are printed when it is
  // empty.
  for (A_long format : host.State().supportedPixelFormats) {
    table.AddRow({"pixel format", "'" + PixelFormatName(format) + "'"});
  }
  // The plug-in id row appears only when registeredId is non-zero.
  if (host.State().aegp.registeredId) {
    table.AddRow({"plug-in id", std::to_string(host.State().aegp.registeredId) + " (\"" +
                                    host.State().aegp.registeredName + "\")"});
  }
  table.Print(out);
}

void PrintControls(std::ostream& out, const EffectHost& host) {
  const ParameterStore& params = host.State().parameters;
  out << "Controls (" << host.NumParams() << " parameters, host order)\n";
  TextTable table({"#", "id", "kind", "name", "default", "range", "flags"});
  for (size_t index = 0; index < params.Count(); ++index) {
    const ControlDescription control = Describe(params.At(index), index);
    // The input layer at index 0 shows "-" for its id.
    const std::string id = index == 0 ? "-" : std::to_string(params.At(index).def.uu.id);
    table.AddRow({std::to_string(index), id, control.kind, control.name, control.defaultValue,
                  control.range, control.flags});
  }
  table.Print(out, "  ");
  // Popup item lists follow the table, starting at index 1 so the input layer is skipped.
  // Separator items print as they are.
  for (size_t index = 1; index < params.Count(); ++index) {
    const HostParameter& param = params.At(index);
    if (param.def.param_type != PF_Param_POPUP) continue;
    out << "  " << param.def.name << " items:";
    const auto items = PopupItems(param.popupItems);
    // Items are numbered from 1, matching how popup values are stored and how --set chooses them
    // by number.
    for (size_t item = 0; item < items.size(); ++item) out << (item ? ", " : " ") << item + 1 << " " << items[item];
    out << '\n';
  }
}

void PrintGpuDevices(std::ostream& out) {
  out << "GPU devices this host can offer\n";
  TextTable table({"framework", "device", "status"});
  for (const GpuDeviceListing& listing : ListGpuDevices()) {
    table.AddRow({listing.framework, listing.device.empty() ? "-" : listing.device, listing.status});
  }
  table.Print(out, "  ");
}

// Global set-down runs only when global data exists, and its own result is ignored. The error
// reported is the one passed in, and the exit code is always kExitFailure.
int Finish(std::ostream& err, EffectHost& host, PF_Cmd failedCmd, PF_Err failure) {
  if (host.GlobalData()) host.GlobalSetdown();
  err << "quorvex-host: " << CommandFailure(failedCmd, failure) << '\n';
  return kExitFailure;
}
}  // namespace

int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Only --plugin and --host are accepted; any positional word is a usage error.
  const ParsedArguments parsed = ParseArguments(args, CommonOptionSpecs());
  if (!parsed.Positional().empty()) throw UsageError("info takes no argument '" + parsed.Positional()[0] + "'");
  // When --plugin is absent, info loads the Win build of the plug-in.
  const CommonOptions options = ReadCommonOptions(parsed, PluginBuild::Win);
  const PluginLibrary plugin(options.pluginPath);
  out << "Plug-in  " << plugin.Path() << "\n\n";
  // Registration is printed before the EffectHost is built, and its result does not stop the
  // command.
  PrintRegistration(out, RegisterPlugin(plugin));
  out << '\n';

  EffectHost host(plugin, options.app);
  const PF_Err setup = host.GlobalSetup();
  // The set-up answers are printed even when set-up failed, so they show before Finish reports the
  // failure.
  PrintGlobalSetup(out, host, setup);
  out << '\n';
  if (setup) return Finish(err, host, PF_Cmd_GLOBAL_SETUP, setup);
  const PF_Err params = host.ParamsSetup();
  // The controls are printed even when ParamsSetup failed, showing whatever was registered before
  // the failure.
  PrintControls(out, host);
  if (params) return Finish(err, host, PF_Cmd_PARAMS_SETUP, params);
  out << '\n';
  PrintGpuDevices(out);
  // Set-down runs last, after the GPU listing. Its failure is reported here directly, because
  // Finish would call set-down a second time.
  const PF_Err setdown = host.GlobalSetdown();
  if (setdown) {
    err << "quorvex-host: " << CommandFailure(PF_Cmd_GLOBAL_SETDOWN, setdown) << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qvx::host
