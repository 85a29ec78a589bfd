// The host's own names for error codes and commands, used in its messages and exit reports.
#pragma once
#include <cstdint>
#include <string>

#include "AE_Effect.h"

namespace qvx::host {

// "PF_Err_BAD_CALLBACK_PARAM" for 516; "error <code>" for a code the host does not know.
std::string ErrorName(PF_Err code);
// "0x80000000": a Premiere Pro filter's code, which has no names of its own here.
std::string HexCode(int32_t code);
// "PF_Cmd_GLOBAL_SETUP" for 1; "PF_Cmd <value>" outside the enumeration.
std::string CommandName(PF_Cmd cmd);

}  // namespace qvx::host
