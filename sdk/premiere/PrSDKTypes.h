// Basic types of the Premiere Pro plug-in interface, as far as the GPU filter uses them.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int8_t csSDK_int8;
typedef int16_t csSDK_int16;
typedef int32_t csSDK_int32;
typedef uint32_t csSDK_uint32;
typedef int64_t csSDK_int64;
typedef std::size_t csSDK_size_t;
typedef csSDK_int32 prBool;

// Times are counted in the host's ticks (see the Time Suite for ticks per second).
typedef csSDK_int64 PrTime;
typedef csSDK_int32 PrTimelineID;
typedef csSDK_int32 PrPixelFormat;

typedef csSDK_int32 prSuiteError;
enum : prSuiteError {
  suiteError_NoError = 0,
  suiteError_Fail = static_cast<prSuiteError>(0x80000000u),
  suiteError_InvalidParms = static_cast<prSuiteError>(0x80000001u),
  suiteError_OutOfMemory = static_cast<prSuiteError>(0x80000002u),
  suiteError_InvalidCall = static_cast<prSuiteError>(0x80000003u),
  suiteError_NotImplemented = static_cast<prSuiteError>(0x80000004u),
};

struct prRect {
  csSDK_int32 left;
  csSDK_int32 top;
  csSDK_int32 right;
  csSDK_int32 bottom;
};

enum prFieldType : csSDK_int32 {
  prFieldsNone = 0,
  prFieldsUpperFirst = 1,
  prFieldsLowerFirst = 2,
  prFieldsUnknown = 3,
};

// A host frame; plug-ins only ever hold handles to it.
struct PPix;
typedef PPix** PPixHand;

// The host's text object; plug-ins only pass it around (an empty one is all zero bytes).
struct PrSDKString {
  unsigned char opaque[16];
};
static_assert(sizeof(PrSDKString) == 16);
