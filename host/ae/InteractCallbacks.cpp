// The interaction callbacks (parameter checkout, add_param, register_ui) and the ANSI helpers
// that come with every command.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/ae/HostState.h"
#include "host/ae/HostSuites.h"

namespace qvx::host {

namespace {
// The host's text fields (return_msg, popup buffers) are 256 bytes: never write past that.
constexpr size_t kHostTextSize = 256;

// Hands the plug-in a copy of the stored record. Past the null check, every failure leaves the
// caller's record zeroed. A successful checkout raises openParamCheckouts, and CheckinParam lowers
// it again.
PF_Err CheckoutParam(PF_ProgPtr effectRef, PF_ParamIndex index, A_long, A_long, A_u_long,
                     PF_ParamDef* param) {
  HostState& host = ActiveHost();
  if (!param) return PF_Err_BAD_CALLBACK_PARAM;
  *param = PF_ParamDef{};
  // Injected faults are tried before the reference and index checks, so a fault plan decides the
  // outcome first.
  if (const auto fault = host.faults.OnCall(HostCall::CheckoutParam, index)) return fault->code;
  if (effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  if (index < 0 || static_cast<size_t>(index) >= host.parameters.Count()) return PF_Err_INVALID_INDEX;
  *param = host.parameters.At(static_cast<size_t>(index)).def;
  // Index 0 is the layer: during a render on this thread it carries that render's input instead of
  // the stored record.
  if (index == 0 && CurrentInputLayer()) param->u.ld = *CurrentInputLayer();
  ++host.openParamCheckouts;
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effectRef, PF_ParamDef* param) {
  HostState& host = ActiveHost();
  // A null record has no id, so the fault plan sees -1 as its subject, since faults are tried
  // before the null check.
  const long subject = param ? static_cast<long>(param->uu.id) : -1;
  if (const auto fault = host.faults.OnCall(HostCall::CheckinParam, subject)) return fault->code;
  if (!param || effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  --host.openParamCheckouts;
  return PF_Err_NONE;
}

PF_Err AddParam(PF_ProgPtr effectRef, PF_ParamIndex index, PF_ParamDefPtr def) {
  HostState& host = ActiveHost();
  // The fault's subject is the index the new parameter will get: with only the layer stored, the
  // first add_param is 1.
  const long nextIndex = static_cast<long>(host.parameters.Count());
  if (const auto fault = host.faults.OnCall(HostCall::AddParam, nextIndex)) return fault->code;
  if (!def || index != -1 || effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  host.parameters.Add(*def);
  return PF_Err_NONE;
}

PF_Err RegisterUi(PF_ProgPtr effectRef, PF_CustomUIInfo* info) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::RegisterUi)) return fault->code;
  if (!info || effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  host.customUi = *info;
  return PF_Err_NONE;
}

int HostSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  // Writes at most 255 characters plus the terminator. The return is the full length, so 256 or
  // more means the text was cut.
  const int written = std::vsnprintf(buffer, kHostTextSize, format, args);
  va_end(args);
  return written;
}

A_char* HostStrcpy(A_char* destination, const A_char* source) {
  // Copies at most 255 characters and always terminates, so a longer source is cut to the host's
  // field size.
  const size_t length = strnlen(source, kHostTextSize - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
  return destination;
}

PF_UtilCallbacks gUtilCallbacks{{HostSprintf, HostStrcpy}};
}  // namespace

PF_InteractCallbacks InteractCallbacks() {
  return PF_InteractCallbacks{CheckoutParam, CheckinParam, AddParam, RegisterUi};
}

PF_UtilCallbacks* UtilCallbacks() { return &gUtilCallbacks; }

}  // namespace qvx::host
