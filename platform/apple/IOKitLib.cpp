// IOKit registry stand-in: a small table of registry objects (iterators and services) keyed by
// their port number, filled from the machine's display adapters or from what a test supplied.
#include <Foundation/Foundation.hpp>
#include <IOKit/IOKitLib.h>
#include <IOKit/IOKitStandIn.h>
#include <Metal/Metal.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <variant>

namespace fs = std::filesystem;

// Any value will do, because IOServiceGetMatchingServices ignores its port argument.
const mach_port_t kIOMainPortDefault = 0;

namespace {

// Only a matching dictionary whose IOProviderClass is exactly this name yields services; any other
// class gets an iterator that yields nothing.
constexpr const char* kAcceleratorClass = "IOAccelerator";
constexpr const char* kProviderClassKey = "IOProviderClass";

// An iterator holds its own copy of the service list, taken when the query ran, so services
// supplied later do not change iterators already handed out; next is the index of the service that
// IOIteratorNext hands out next.
struct ServiceIterator {
  std::vector<StandIn::IOKit::AcceleratorService> services;
  std::size_t next = 0;
};
using RegistryObject = std::variant<ServiceIterator, StandIn::IOKit::AcceleratorService>;

// Process-wide state, and every access holds mutex. When supplied is set, it replaces the
// machine's adapters; when queryFailure is set, every query fails with it; objects maps each live
// handle to its iterator or service.
struct Registry {
  std::mutex mutex;
  std::optional<std::vector<StandIn::IOKit::AcceleratorService>> supplied;
  std::optional<kern_return_t> queryFailure;
  std::map<io_object_t, RegistryObject> objects;
  io_object_t lastPort = 0x1000;

  // The counter is incremented before use, so the first handle is 0x1001 and each later one is one
  // higher; a released handle is not reused.
  io_object_t add(RegistryObject object) {
    objects.emplace(++lastPort, std::move(object));
    return lastPort;
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Returns the first capture group of the first whole line the pattern matches, or "" when the file
// is missing or no line matches.
std::string ReadKeyedValue(const fs::path& file, const std::regex& pattern) {
  std::ifstream in(file);
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, match, pattern)) return match[1].str();
  }
  return {};
}

// An unknown id falls back to a generic name that keeps the id, so "0x9999" gives "Display adapter
// 0x9999".
std::string VendorName(const std::string& vendorId) {
  static const std::map<std::string, std::string> vendors = {
      {"0x8086", "Intel"}, {"0x10de", "NVIDIA"}, {"0x1002", "AMD"},
      {"0x1af4", "Virtio"}, {"0x1234", "QEMU"},  {"0x15ad", "VMware"},
  };
  auto found = vendors.find(vendorId);
  return found != vendors.end() ? found->second : "Display adapter " + vendorId;
}

// A card without device/vendor is skipped. The model is read from the NVIDIA information file for
// the device's slot, which is the last component of its resolved device path, with blanks around
// the value trimmed. Without that file the model is built from the ids instead: vendor "0x9999",
// device "0xabcd" and driver "drv" give "Display adapter 0x9999 0xabcd (drv)".
std::optional<StandIn::IOKit::AcceleratorService> DescribeCard(const fs::path& card, const fs::path& nvidiaGpus) {
  const fs::path device = card / "device";
  std::error_code error;
  if (!fs::exists(device / "vendor", error)) return std::nullopt;
  const std::string vendorId = ReadFirstLine(device / "vendor");
  const std::string deviceId = ReadFirstLine(device / "device");
  const std::string driver = ReadKeyedValue(device / "uevent", std::regex("DRIVER=(.*)"));
  const fs::path slot = fs::canonical(device, error).filename();
  std::string model = ReadKeyedValue(nvidiaGpus / slot / "information", std::regex(R"(Model:\s*(.*\S)\s*)"));
  if (model.empty()) {
    model = VendorName(vendorId) + " " + deviceId + (driver.empty() ? "" : " (" + driver + ")");
  }
  return StandIn::IOKit::AcceleratorService{
      {{"model", model}, {"vendor-id", vendorId}, {"device-id", deviceId}}, KERN_SUCCESS, false};
}

// On a Mac the Metal device is an accelerator service too, named as Metal names it.
std::optional<StandIn::IOKit::AcceleratorService> MetalDeviceService() {
  // The device comes from a Create call and is owned here, so it is released below. Its name is
  // copied into a std::string before the pool drains, because the name may live in that pool.
  MTL::Device* device = MTL::CreateSystemDefaultDevice();
  if (!device) return std::nullopt;
  NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
  const NS::String* name = device->name();
  std::string model = name && name->utf8String() ? name->utf8String() : "";
  pool->drain();
  device->release();
  // No device, or a device with an empty name, adds no service.
  if (model.empty()) return std::nullopt;
  return StandIn::IOKit::AcceleratorService{{{"model", model}}, KERN_SUCCESS, false};
}

// The display adapters, then the Metal device: the last service names the GPU, as Metal does.
std::vector<StandIn::IOKit::AcceleratorService> MachineServices() {
  // The scan runs once per process, on the first query that needs machine adapters. Later calls
  // return a copy of that first result, so adapters that appear afterwards are not seen.
  static const auto services = [] {
    auto found = StandIn::IOKit::ScanDisplayAdapters("/sys/class/drm", "/proc/driver/nvidia/gpus");
    if (auto metal = MetalDeviceService()) found.push_back(std::move(*metal));
    return found;
  }();
  return services;
}

void SetText(CFMutableDictionaryRef dictionary, const std::string& key, const std::string& text) {
  CFStringRef keyString = CFStringCreateWithCString(kCFAllocatorDefault, key.c_str(), kCFStringEncodingUTF8);
  CFStringRef value = CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
  // Both objects are released after insertion because the dictionary, made with the kCFType
  // callbacks, retains its keys and values.
  CFDictionarySetValue(dictionary, keyString, value);
  CFRelease(keyString);
  CFRelease(value);
}

void SetData(CFMutableDictionaryRef dictionary, const std::string& key, const std::string& text) {
  CFStringRef keyString = CFStringCreateWithCString(kCFAllocatorDefault, key.c_str(), kCFStringEncodingUTF8);
  // Stores the text with its terminating NUL, so "abc" becomes 4 bytes of data.
  CFDataRef value = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.c_str()),
                                 static_cast<CFIndex>(text.size() + 1));
  CFDictionarySetValue(dictionary, keyString, value);
  CFRelease(keyString);
  CFRelease(value);
}

// The caller owns the returned dictionary. When two properties share a key, the later one
// overwrites the earlier.
CFMutableDictionaryRef PropertiesOf(const StandIn::IOKit::AcceleratorService& service) {
  CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (const auto& property : service.properties) {
    if (property.asData) {
      SetData(dictionary, property.key, property.text);
    } else {
      SetText(dictionary, property.key, property.text);
    }
  }
  return dictionary;
}

bool MatchesAccelerators(CFDictionaryRef matching) {
  CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, kProviderClassKey, kCFStringEncodingUTF8);
  auto className = static_cast<CFStringRef>(CFDictionaryGetValue(matching, key));
  CFRelease(key);
  // A class name that does not fit this 64-byte buffer with its terminator fails conversion and so
  // does not match.
  char buffer[64] = {};
  return className && CFStringGetCString(className, buffer, sizeof buffer, kCFStringEncodingUTF8) &&
         std::string(buffer) == kAcceleratorClass;
}

}  // namespace

CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (!name) return nullptr;
  CFMutableDictionaryRef matching = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SetText(matching, kProviderClassKey, name);
  return matching;
}

// The matching dictionary is consumed on every path, even when existing is null. A failure set by
// FailServiceQueries is returned only after that release. A query for another class still
// succeeds, with an empty iterator.
kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching, io_iterator_t* existing) {
  const bool accelerators = matching && MatchesAccelerators(matching);
  if (matching) CFRelease(matching);
  if (!existing) return kIOReturnBadArgument;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (registry.queryFailure) return *registry.queryFailure;
  ServiceIterator iterator;
  if (accelerators) iterator.services = registry.supplied ? *registry.supplied : MachineServices();
  *existing = registry.add(std::move(iterator));
  return KERN_SUCCESS;
}

// Each call adds a new handle for a copy of the next service, and the caller gives it back with
// IOObjectRelease. An unknown handle, a service handle or an exhausted iterator gives
// IO_OBJECT_NULL.
io_object_t IOIteratorNext(io_iterator_t iterator) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.objects.find(iterator);
  if (found == registry.objects.end()) return IO_OBJECT_NULL;
  auto* services = std::get_if<ServiceIterator>(&found->second);
  if (!services || services->next >= services->services.size()) return IO_OBJECT_NULL;
  return registry.add(services->services[services->next++]);
}

kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef, IOOptionBits) {
  // *properties is cleared first, so every failure leaves it null. A service marked
  // withoutDictionary returns success with a null dictionary. The caller owns any dictionary
  // returned.
  if (!properties) return kIOReturnBadArgument;
  *properties = nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.objects.find(entry);
  if (found == registry.objects.end()) return kIOReturnBadArgument;
  auto* service = std::get_if<StandIn::IOKit::AcceleratorService>(&found->second);
  if (!service) return kIOReturnBadArgument;
  if (service->propertiesResult != KERN_SUCCESS) return service->propertiesResult;
  if (!service->withoutDictionary) *properties = PropertiesOf(*service);
  return KERN_SUCCESS;
}

// Handles are independent: releasing an iterator leaves alive the services it handed out.
// Releasing the same handle a second time returns kIOReturnBadArgument.
kern_return_t IOObjectRelease(io_object_t object) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.objects.erase(object) == 1 ? KERN_SUCCESS : kIOReturnBadArgument;
}

namespace StandIn::IOKit {

// Also clears any query failure, so the supplied services take effect at once.
void SupplyAcceleratorServices(std::vector<AcceleratorService> services) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.supplied = std::move(services);
  registry.queryFailure.reset();
}

// Leaves the supplied list untouched; only SupplyAcceleratorServices or UseMachineAdapters clears
// the failure again.
void FailServiceQueries(kern_return_t result) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.queryFailure = result;
}

void UseMachineAdapters() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.supplied.reset();
  registry.queryFailure.reset();
}

// A directory error ends the listing and keeps the entries read so far. The cards are sorted as
// paths, so card10 comes before card2. Cards that DescribeCard rejects are left out.
std::vector<AcceleratorService> ScanDisplayAdapters(const fs::path& drmClassFolder, const fs::path& nvidiaGpusFolder) {
  std::vector<fs::path> cards;
  std::error_code error;
  for (fs::directory_iterator entry(drmClassFolder, error), end; !error && entry != end; entry.increment(error)) {
    // card0, card1, ...; connectors such as card0-HDMI-A-1 are not adapters.
    if (std::regex_match(entry->path().filename().string(), std::regex("card[0-9]+"))) cards.push_back(entry->path());
  }
  std::sort(cards.begin(), cards.end());
  std::vector<AcceleratorService> services;
  for (const auto& card : cards) {
    if (auto service = DescribeCard(card, nvidiaGpusFolder)) services.push_back(std::move(*service));
  }
  return services;
}

// Counts iterators and services alike, so a test that expects zero must release every handle it
// received.
long LiveObjectCount() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return static_cast<long>(registry.objects.size());
}

}  // namespace StandIn::IOKit
