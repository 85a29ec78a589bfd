// CoreFoundation strings from and into raw bytes in UTF-32 and UTF-16 (our stand-in).
#pragma once
#include <CoreFoundation/CoreFoundation.h>

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum : CFStringEncoding {
  kCFStringEncodingUnicode = 0x0100,      // UTF-16 in the host's byte order
  kCFStringEncodingUTF32LE = 0x1c000100,  // UTF-32, little-endian
};

// A string from `numBytes` bytes in `encoding` (UTF-8, UTF-16 or UTF-32LE); null when the bytes are
// not valid text in it. Without an external representation there is no byte-order mark.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);

// Writes the UTF-16 characters of `range` into `buffer` in `encoding` (only kCFStringEncodingUnicode),
// whole characters only, at most `maxBufLen` bytes; a null buffer only measures. Returns the
// number of characters converted and sets *usedBufLen (when given) to the bytes they take.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
