#include "host/CliCommands.h"
#include "host/CliCommon.h"

namespace qvx::host {

int RunRender(const std::vector<std::string>&, std::ostream&, std::ostream&) {
  throw UsageError("render is not built yet");
}

}  // namespace qvx::host
