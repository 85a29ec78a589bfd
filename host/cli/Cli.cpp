/*
 * Dispatches the command-line tool's first argument to the info, render or ui command, passing the
 * remaining arguments on. Help goes to out and returns kExitOk. An empty argument list prints the
 * usage to err. Usage errors, including an unknown command, print the message and the usage and
 * return kExitUsage. Any other std::exception prints only its message and returns kExitFailure.
 */
#include <ostream>

#include "host/cli/CliCommands.h"
#include "host/cli/CliCommon.h"
#include <exception>

namespace qvx::host {

namespace {
constexpr const char* kUsage =
    "usage: quorvex-host info [--plugin PATH] [--host ae|premiere]\n"
    "       quorvex-host render [INPUT] -o OUT [--plugin PATH] [--host ae|premiere]\n"
    "                           [--gpu opencl|metal|cuda|software] [--preset NAME] [--set NAME=VALUE]...\n"
    "                           [--frames FIRST-LAST] [--depth 8|16|32] [--threads N]\n"
    "                           [--downsample N] [--comp WIDTHxHEIGHT] [--origin X,Y] [--half]\n"
    "  INPUT is a folder of PNG frames or a printf pattern such as shots/f%04d.png;\n"
    "  without INPUT a built-in clip of moving shapes is rendered. After Effects renders on\n"
    "  OpenCL (win build) unless --gpu says otherwise; --gpu metal loads the mac build;\n"
    "  --gpu software smart-renders on the CPU, in worlds of --depth bits. --comp and --origin\n"
    "  place the clip as a layer in a larger composition; --downsample N (1 to 16) renders at a\n"
    "  1/N resolution, each pixel the mean of an N x N block; --threads renders that many frames at\n"
    "  once. Premiere Pro renders through the effect's GPU filter the same way (32-bit float\n"
    "  frames, half float with --half);\n"
    "  --gpu software sends it the software render command. It centres the clip in a --comp\n"
    "  sequence and takes no --origin.\n"
    "       quorvex-host ui -o DIR [--plugin PATH] [--host ae|premiere]\n"
    "                       [--state start|software|gpu] [--gpu opencl|metal] [--window WIDTHxHEIGHT]\n"
    "  draws the About control and the composition-window overlay into DIR/about_control.png\n"
    "  and DIR/comp_overlay.png: after two software renders (default), with nothing rendered\n"
    "  (start) or after GPU device set-up and a GPU render (gpu).\n";
}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // With no arguments at all, only the usage text is printed, with no error message before it.
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  // The command itself is left out, so each command sees only its own options.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "info") return RunInfo(rest, out, err);
    if (command == "render") return RunRender(rest, out, err);
    if (command == "ui") return RunUi(rest, out, err);
    if (command == "--help" || command == "-h" || command == "help") {
      out << kUsage;
      return kExitOk;
    }
    // Thrown rather than returned, so an unknown command reaches the same catch as other usage
    // errors and prints the same usage text.
    throw UsageError("unknown command '" + command + "'");
  } catch (const UsageError& error) {
    err << "quorvex-host: " << error.what() << '\n' << kUsage;
    return kExitUsage;
  } catch (const std::exception& error) {  // a plug-in that cannot load, a file that cannot be written, ...
    err << "quorvex-host: " << error.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace qvx::host
