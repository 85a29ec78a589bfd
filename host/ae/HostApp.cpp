#include "host/ae/HostApp.h"

#include <array>

namespace qvx::host {

namespace {
const HostIdentity kAfterEffects{PF_APPL_ID_AE, {13, 28}, "After Effects", "ae"};
const HostIdentity kPremiere{PF_APPL_ID_PREMIERE, {13, 28}, "Premiere Pro", "premiere"};

// Only the low byte counts. Anything outside printable ASCII becomes '?', so every code always
// turns into exactly four characters.
char Printable(unsigned value) {
  const char c = static_cast<char>(value & 0xFF);
  return (c >= 0x20 && c < 0x7F) ? c : '?';
}
}  // namespace

const HostIdentity& IdentityOf(HostApp app) {
  // Any value other than Premiere falls back to the After Effects identity.
  return app == HostApp::Premiere ? kPremiere : kAfterEffects;
}

std::optional<HostApp> ParseHostApp(std::string_view cliName) {
  if (cliName == kAfterEffects.cliName) return HostApp::AfterEffects;
  if (cliName == kPremiere.cliName) return HostApp::Premiere;
  return std::nullopt;
}

std::string FourCharCodeBigEndian(A_long code) {
  const auto bits = static_cast<unsigned>(code);
  return {Printable(bits >> 24), Printable(bits >> 16), Printable(bits >> 8), Printable(bits)};
}

std::string PixelFormatName(A_long code) {
  const auto bits = static_cast<unsigned>(code);
  return {Printable(bits), Printable(bits >> 8), Printable(bits >> 16), Printable(bits >> 24)};
}

}  // namespace qvx::host
