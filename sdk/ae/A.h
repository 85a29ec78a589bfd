// Basic scalar types of the After Effects plug-in interface (our stand-in).
#pragma once
#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef uint8_t A_Boolean;
typedef int32_t A_Err;
typedef int32_t A_Fixed;
typedef double A_FpLong;
typedef float A_FpShort;

enum : A_Err {
  A_Err_NONE = 0,
  A_Err_MISSING_SUITE = 13,  // what the SDK suite helpers throw when a suite is absent
};
