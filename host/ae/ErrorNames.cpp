/*
 * Turns error codes and command values into readable names for the host's messages: known error
 * codes come from a map and any other falls back to its number, command values index a name table,
 * and codes can also be written in hexadecimal.
 */
#include "host/ae/ErrorNames.h"

#include <array>
#include <cstdio>
#include <map>

namespace qvx::host {

namespace {
const std::map<PF_Err, const char*> kErrorNames = {
    {PF_Err_NONE, "PF_Err_NONE"},
    {PF_Err_OUT_OF_MEMORY, "PF_Err_OUT_OF_MEMORY"},
    {A_Err_MISSING_SUITE, "A_Err_MISSING_SUITE"},
    {PF_Err_INTERNAL_STRUCT_DAMAGED, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
    {PF_Err_INVALID_INDEX, "PF_Err_INVALID_INDEX"},
    {PF_Err_UNRECOGNIZED_PARAM_TYPE, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
    {PF_Err_INVALID_CALLBACK, "PF_Err_INVALID_CALLBACK"},
    {PF_Err_BAD_CALLBACK_PARAM, "PF_Err_BAD_CALLBACK_PARAM"},
    {PF_Interrupt_CANCEL, "PF_Interrupt_CANCEL"},
    {PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
};

// Indexed by command value, so the names must stay in the enumeration's order; the extra slot
// gives PF_Cmd_NUM_CMDS itself a name.
constexpr std::array<const char*, PF_Cmd_NUM_CMDS + 1> kCommandNames = {
    "PF_Cmd_ABOUT", "PF_Cmd_GLOBAL_SETUP", "PF_Cmd_UNUSED_0", "PF_Cmd_GLOBAL_SETDOWN",
    "PF_Cmd_PARAMS_SETUP", "PF_Cmd_SEQUENCE_SETUP", "PF_Cmd_SEQUENCE_RESETUP",
    "PF_Cmd_SEQUENCE_FLATTEN", "PF_Cmd_SEQUENCE_SETDOWN", "PF_Cmd_DO_DIALOG", "PF_Cmd_FRAME_SETUP",
    "PF_Cmd_RENDER", "PF_Cmd_FRAME_SETDOWN", "PF_Cmd_USER_CHANGED_PARAM", "PF_Cmd_UPDATE_PARAMS_UI",
    "PF_Cmd_EVENT", "PF_Cmd_GET_EXTERNAL_DEPENDENCIES", "PF_Cmd_COMPLETELY_GENERAL",
    "PF_Cmd_QUERY_DYNAMIC_FLAGS", "PF_Cmd_AUDIO_RENDER", "PF_Cmd_AUDIO_SETUP", "PF_Cmd_AUDIO_SETDOWN",
    "PF_Cmd_ARBITRARY_CALLBACK", "PF_Cmd_SMART_PRE_RENDER", "PF_Cmd_SMART_RENDER", "PF_Cmd_RESERVED1",
    "PF_Cmd_RESERVED2", "PF_Cmd_RESERVED3", "PF_Cmd_GET_FLATTENED_SEQUENCE_DATA",
    "PF_Cmd_TRANSLATE_PARAMS_TO_PREFS", "PF_Cmd_RESERVED4", "PF_Cmd_SMART_RENDER_GPU",
    "PF_Cmd_GPU_DEVICE_SETUP", "PF_Cmd_GPU_DEVICE_SETDOWN", "PF_Cmd_NUM_CMDS"};
}  // namespace

std::string ErrorName(PF_Err code) {
  const auto found = kErrorNames.find(code);
  // An unknown code such as 42 gives "error 42".
  return found != kErrorNames.end() ? found->second : "error " + std::to_string(code);
}

std::string HexCode(int32_t code) {
  char text[16];
  // Cast to unsigned so a negative code prints as its 32-bit pattern, for example -1 as
  // 0xffffffff; the longest result needs 11 bytes, within the 16 given.
  std::snprintf(text, sizeof text, "0x%x", static_cast<uint32_t>(code));
  return text;
}

std::string CommandName(PF_Cmd cmd) {
  // Values outside 0 through PF_Cmd_NUM_CMDS are never used as an index; -1 gives "PF_Cmd -1".
  if (cmd < 0 || cmd > PF_Cmd_NUM_CMDS) return "PF_Cmd " + std::to_string(cmd);
  return kCommandNames[static_cast<size_t>(cmd)];
}

}  // namespace qvx::host
