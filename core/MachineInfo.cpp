// macOS device information: the system version from the process information and the GPU model
// from the "model" property of the registry's accelerator services.
#if defined(AE_OS_MAC)

#include "MachineInfo.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.hpp>
#include <IOKit/IOKitLib.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "LogsController.h"

// The registry helpers below are steps of GetDeviceInfo: their ERROR lines name it.
#undef QVX_FUNCTION_NAME
#define QVX_FUNCTION_NAME std::string_view("GetDeviceInfo")

namespace Machine {
namespace {

std::string SystemVersionText() {
  NS::OperatingSystemVersion version{0, 0, 0};
  if (NS::ProcessInfo* processInfo = NS::ProcessInfo::processInfo()) {
    version = processInfo->operatingSystemVersion();
  }
  char text[80];
  std::snprintf(text, sizeof text, "%ld.%ld.%ld", static_cast<long>(version.majorVersion),
                static_cast<long>(version.minorVersion), static_cast<long>(version.patchVersion));
  return text;
}

// The registry's accelerator properties exist from macOS 12 on.
bool RegistryWalkAvailable() {
  NS::ProcessInfo* processInfo = NS::ProcessInfo::processInfo();
  return processInfo && processInfo->isOperatingSystemAtLeastVersion({12, 0, 0});
}

std::string StringText(CFStringRef string) {
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// A model is text; some services keep it as NUL-terminated bytes, which are read as text too.
// Any other kind of value counts as no model.
std::optional<std::string> PropertyText(CFTypeRef value) {
  if (!value) return std::nullopt;
  if (CFGetTypeID(value) == CFStringGetTypeID()) return StringText(static_cast<CFStringRef>(value));
  if (CFGetTypeID(value) == CFDataGetTypeID()) {
    const auto data = static_cast<CFDataRef>(value);
    const auto* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
    const auto length = static_cast<std::size_t>(CFDataGetLength(data));
    return std::string(bytes, strnlen(bytes, length));
  }
  return std::nullopt;
}

std::optional<std::string> ModelOf(CFDictionaryRef properties) {
  CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "model", kCFStringEncodingUTF8);
  std::optional<std::string> model = PropertyText(CFDictionaryGetValue(properties, key));
  CFRelease(key);
  return model;
}

std::string DescriptionOf(CFTypeRef object) {
  CFStringRef description = CFCopyDescription(object);
  if (!description) return {};
  std::string text = StringText(description);
  CFRelease(description);
  return text;
}

void TakeModel(CFDictionaryRef properties, SystemInfo* info) {
  if (std::optional<std::string> model = properties ? ModelOf(properties) : std::nullopt) {
    info->gpuName = *model;
    return;
  }
  LOG_ERROR("Failed to retrieve device name");
  if (properties) {
    spdlog_log("Properties Dict: " + DescriptionOf(properties));
  } else {
    LOG_ERROR("There's no properties :(");
  }
  info->gpuName = "Intel";
}

// False when the service's properties could not be read: the walk then stops.
bool VisitService(io_service_t service, SystemInfo* info) {
  CFMutableDictionaryRef properties = nullptr;
  const kern_return_t result = IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0);
  if (result != KERN_SUCCESS) {
    LOG_ERROR("Failed to retrieve accelerator properties: " << result);
    if (properties) CFRelease(properties);
    IOObjectRelease(service);
    return false;
  }
  TakeModel(properties, info);
  if (properties) CFRelease(properties);
  IOObjectRelease(service);
  return true;
}

// Every service overwrites gpuName, so the last one visited decides it. False when the walk stopped
// early on a failed properties read.
bool WalkAccelerators(SystemInfo* info) {
  io_iterator_t iterator = IO_OBJECT_NULL;
  const kern_return_t result =
      IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOAccelerator"), &iterator);
  if (result != KERN_SUCCESS) {
    LOG_ERROR("Failed to retrieve accelerator services: " << result);
    return true;
  }
  bool complete = true;
  while (complete) {
    const io_service_t service = IOIteratorNext(iterator);
    if (service == IO_OBJECT_NULL) break;
    complete = VisitService(service, info);
  }
  IOObjectRelease(iterator);
  return complete;
}

}  // namespace

void GetDeviceInfo(SystemInfo* info) {
  if (!info) return;
  info->osVersion = SystemVersionText();
  spdlog_log("Current macOS version: " + info->osVersion);
  if (RegistryWalkAvailable()) {
    if (!WalkAccelerators(info)) return;
  } else {
    info->osVersion = "< 12.0";
    info->gpuName = "Unknown";
  }
  spdlog_log("GPU: " + info->gpuName + ", OS: " + info->osVersion);
}

}  // namespace Machine

#endif  // AE_OS_MAC
