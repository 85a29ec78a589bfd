// Which application the stand-in host plays: it decides appl_id, the interface version it speaks
// and a few host-specific answers (pixel formats in Premiere Pro).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "AE_Effect.h"

namespace qvx::host {

enum class HostApp { AfterEffects, Premiere };

struct HostIdentity {
  A_long applId;
  PF_SpecVersion interfaceVersion;
  const char* displayName;
  const char* cliName;
};

const HostIdentity& IdentityOf(HostApp app);
std::optional<HostApp> ParseHostApp(std::string_view cliName);

// A four-character code written high byte first, as appl_id and registration kinds are.
std::string FourCharCodeBigEndian(A_long code);
// A pixel-format code, whose first character sits in the lowest byte.
std::string PixelFormatName(A_long code);

}  // namespace qvx::host
