// Windows device information: the default adapter's description from Direct3D 9 and the system
// version from the version function.
#include <windows.h>
#include <d3d9.h>

#include <cstring>
#include <regex>
#include <string>

#include "LogsController.h"
#include "MachineInfo.h"

namespace Machine {
namespace {

// Leaves gpuName as it was when Direct3D cannot be created or the default adapter cannot be
// queried; the interface is released whether or not the query succeeds.
void ReadDefaultAdapter(SystemInfo* info) {
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!direct3D) return;
  D3DADAPTER_IDENTIFIER9 identifier{};
  if (SUCCEEDED(direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier))) {
    spdlog_log(std::string("GPU DeviceName: ") + identifier.DeviceName);
    spdlog_log(std::string("GPU Driver: ") + identifier.Driver);
    spdlog_log(std::string("GPU Description: ") + identifier.Description);
    info->gpuName = GetGPUModelName(identifier.Description);
  }
  direct3D->Release();
}

// A failed call leaves the record zero-filled, so the version reads 0.0.
std::string SystemVersionText() {
  OSVERSIONINFOEXA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&version));
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
}

}  // namespace

std::string GetGPUModelName(const std::string& description) {
  // The leading greedy .* makes the search settle on the last family word followed by digits. For
  // "AMD Radeon RX 6800 XT" that is RX and 6800, the letter group right after the digits is empty,
  // and the result is "RX 6800".
  const std::regex model(R"(.*(GeForce|Quadro|Radeon|RX|GTX|RTX|Navi)\s*([0-9]+)([A-Za-z]*)\s*.*)");
  std::smatch match;
  if (!std::regex_search(description, match, model)) return description;
  return match[1].str() + " " + match[2].str() + match[3].str();
}

void GetDeviceInfo(SystemInfo* info) {
  if (!info) return;
  ReadDefaultAdapter(info);
  // The version is read even when the adapter read left gpuName unset.
  info->osVersion = SystemVersionText();
  spdlog_log("GPU: " + info->gpuName + ", OS: " + info->osVersion);
}

}  // namespace Machine
