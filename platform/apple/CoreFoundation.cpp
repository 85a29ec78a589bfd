// CoreFoundation stand-in: every CF object is a reference-counted C++ object behind the opaque
// CF pointer types.
#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CoreFoundationStandIn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The number of CF objects alive now, raised in every constructor and lowered in every destructor;
// LiveObjectCount reports it.
std::atomic<long> liveObjects{0};

// Distinct values for the three types; 0, which CFGetTypeID answers for null, matches none of
// them.
enum : CFTypeID { kStringTypeID = 7, kDataTypeID = 20, kDictionaryTypeID = 18 };

}  // namespace

// Base of every object: printing, comparison and counting go through it, and the virtual
// destructor lets CFRelease delete any subtype through a base pointer.
struct __CFType {
  __CFType() { ++liveObjects; }
  virtual ~__CFType() { --liveObjects; }
  __CFType(const __CFType&) = delete;
  __CFType& operator=(const __CFType&) = delete;

  virtual CFTypeID typeID() const = 0;
  virtual std::string describe(int depth) const = 0;
  // Identity by default, so a data object used as a dictionary key matches only itself; strings
  // override this with text equality.
  virtual bool equals(const __CFType& other) const { return this == &other; }

  // Starts at 1, so the creating call's result carries the caller's reference; mutable because CF
  // pointers are const.
  mutable std::atomic<long> references{1};  // counted through const CF pointers
};

struct __CFString : __CFType {
  explicit __CFString(std::string value) : text(std::move(value)) {}
  CFTypeID typeID() const override { return kStringTypeID; }
  std::string describe(int) const override { return text; }
  bool equals(const __CFType& other) const override {
    return other.typeID() == kStringTypeID && static_cast<const __CFString&>(other).text == text;
  }
  std::string text;
};

struct __CFData : __CFType {
  explicit __CFData(std::vector<UInt8> value) : bytes(std::move(value)) {}
  CFTypeID typeID() const override { return kDataTypeID; }
  // Example: the bytes 01 02 03 04 05 print as <01020304 05>, with a space before each group of
  // four after the first.
  std::string describe(int) const override {
    std::string out = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
      if (i > 0 && i % 4 == 0) out += ' ';
      out += hex;
    }
    return out + ">";
  }
  std::vector<UInt8> bytes;
};

struct __CFDictionary : __CFType {
  // Each entry holds one reference to its key and one to its value, both taken in
  // CFDictionarySetValue.
  ~__CFDictionary() override {
    for (auto& [key, value] : entries) {
      CFRelease(key);
      CFRelease(value);
    }
  }
  CFTypeID typeID() const override { return kDictionaryTypeID; }
  std::string describe(int depth) const override;
  // Insertion order is kept, and lookups scan the entries linearly with equals.
  std::vector<std::pair<const __CFType*, const __CFType*>> entries;
};

namespace {

const __CFType* Object(CFTypeRef cf) { return static_cast<const __CFType*>(cf); }

std::string Quoted(const __CFType& value, int depth) {
  // Strings are quoted when printed inside a dictionary; at the top level CFCopyDescription gives
  // a string's bare text.
  if (value.typeID() != kStringTypeID) return value.describe(depth);
  return "\"" + value.describe(depth) + "\"";
}

// Null for null or for an object of another type, so the accessors below answer 0 or null instead
// of misreading it.
const __CFString* AsString(CFStringRef cf) {
  return cf && Object(cf)->typeID() == kStringTypeID ? static_cast<const __CFString*>(Object(cf)) : nullptr;
}

const __CFData* AsData(CFDataRef cf) {
  return cf && Object(cf)->typeID() == kDataTypeID ? static_cast<const __CFData*>(Object(cf)) : nullptr;
}

const __CFDictionary* AsDictionary(CFDictionaryRef cf) {
  return cf && Object(cf)->typeID() == kDictionaryTypeID ? static_cast<const __CFDictionary*>(Object(cf))
                                                          : nullptr;
}

}  // namespace

// Printed like the system's own property-list description: one "key = value;" line per entry.
std::string __CFDictionary::describe(int depth) const {
  // Four spaces per level: at depth 0 the entries indent four and the closing brace none, and a
  // nested dictionary's entries indent eight.
  const std::string indent(static_cast<std::size_t>(depth + 1) * 4, ' ');
  std::string out = "{\n";
  for (const auto& [key, value] : entries) {
    out += indent + Quoted(*key, depth + 1) + " = " + Quoted(*value, depth + 1) + ";\n";
  }
  return out + std::string(static_cast<std::size_t>(depth) * 4, ' ') + "}";
}

struct __CFAllocator {};
namespace {
// One shared allocator object; every creation function here ignores its allocator argument.
const __CFAllocator defaultAllocator{};
}
const CFAllocatorRef kCFAllocatorDefault = &defaultAllocator;
// The callback structs are never read: dictionaries always retain and release their keys and
// values.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};

CFTypeRef CFRetain(CFTypeRef cf) {
  if (cf) ++Object(cf)->references;
  return cf;
}

void CFRelease(CFTypeRef cf) {
  // Deleting through the base pointer runs the subtype's destructor, which for a dictionary
  // releases its contents in turn.
  if (cf && --Object(cf)->references == 0) delete Object(cf);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? Object(cf)->typeID() : 0; }

CFStringRef CFCopyDescription(CFTypeRef cf) {
  if (!cf) return nullptr;
  // The new string comes back holding the caller's reference.
  return new __CFString(Object(cf)->describe(0));
}

CFTypeID CFStringGetTypeID(void) { return kStringTypeID; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (!cStr || encoding != kCFStringEncodingUTF8) return nullptr;
  return new __CFString(cStr);
}

CFIndex CFStringGetLength(CFStringRef theString) {
  const __CFString* string = AsString(theString);
  // Counts the bytes of the UTF-8 text, not its characters.
  return string ? static_cast<CFIndex>(string->text.size()) : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding) { return length * 3; }

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const __CFString* string = AsString(theString);
  if (!string || !buffer || encoding != kCFStringEncodingUTF8) return false;
  // The buffer must hold the text plus its NUL; a buffer one byte short fails without writing
  // anything.
  if (bufferSize <= static_cast<CFIndex>(string->text.size())) return false;
  std::memcpy(buffer, string->text.c_str(), string->text.size() + 1);
  return true;
}

CFTypeID CFDataGetTypeID(void) { return kDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  // The bytes are copied; a null pointer with length 0 makes an empty data object.
  return new __CFData(std::vector<UInt8>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef theData) {
  const __CFData* data = AsData(theData);
  return data ? static_cast<CFIndex>(data->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
  const __CFData* data = AsData(theData);
  return data ? data->bytes.data() : nullptr;
}

CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryTypeID; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
  // The capacity and the callbacks are ignored.
  return new __CFDictionary();
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  const __CFDictionary* dictionary = AsDictionary(theDict);
  return dictionary ? static_cast<CFIndex>(dictionary->entries.size()) : 0;
}

// The value comes back without a new reference.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  const __CFDictionary* dictionary = AsDictionary(theDict);
  if (!dictionary || !key) return nullptr;
  for (const auto& [entryKey, value] : dictionary->entries) {
    if (entryKey->equals(*Object(key))) return value;
  }
  return nullptr;
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  if (!AsDictionary(theDict) || !key || !value) return;
  // Both are retained before the search, so setting the value already stored never lets its count
  // reach zero in between.
  CFRetain(key);
  CFRetain(value);
  for (auto& [entryKey, entryValue] : theDict->entries) {
    if (entryKey->equals(*Object(key))) {
      // On a matching key the stored key stays and the new key's extra reference is given back;
      // the old value's reference is released.
      CFRelease(key);
      CFRelease(entryValue);
      entryValue = Object(value);
      return;
    }
  }
  theDict->entries.emplace_back(Object(key), Object(value));
}

namespace StandIn::CoreFoundation {
long LiveObjectCount() { return liveObjects.load(); }
}  // namespace StandIn::CoreFoundation
