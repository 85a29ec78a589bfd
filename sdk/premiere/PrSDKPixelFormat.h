// Premiere pixel-format codes (first character in the lowest byte), as far as Quorvex uses them.
#pragma once
#include <cstdint>

// Packs the four characters into one 32-bit value, with a in bits 0 to 7 and d in bits 24 to 31;
// for 'b','g','r','a' the byte for 'a' is the highest.
#define MAKE_PIXEL_FORMAT_FOURCC(a, b, c, d)                                                   \
  ((int32_t)((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) |                          \
             ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24)))

enum : int32_t {
  PrPixelFormat_BGRA_4444_8u = MAKE_PIXEL_FORMAT_FOURCC('b', 'g', 'r', 'a'),
  PrPixelFormat_ARGB_4444_8u = MAKE_PIXEL_FORMAT_FOURCC('a', 'r', 'g', 'b'),
  PrPixelFormat_BGRA_4444_16u = MAKE_PIXEL_FORMAT_FOURCC('B', 'g', 'r', 'a'),
  PrPixelFormat_ARGB_4444_16u = MAKE_PIXEL_FORMAT_FOURCC('A', 'r', 'g', 'b'),
  PrPixelFormat_BGRA_4444_32f = MAKE_PIXEL_FORMAT_FOURCC('B', 'G', 'r', 'a'),
  PrPixelFormat_ARGB_4444_32f = MAKE_PIXEL_FORMAT_FOURCC('A', 'R', 'g', 'b'),
  PrPixelFormat_V210_422_10u_601 = MAKE_PIXEL_FORMAT_FOURCC('v', '2', '1', '0'),
  // These two codes are given as raw numbers rather than built from characters, and they differ
  // only in the lowest bit.
  PrPixelFormat_GPU_BGRA_4444_32f = 0x41444340,
  PrPixelFormat_GPU_BGRA_4444_16f = 0x41444341,
  // A code like any other and not zero, so a zeroed format value does not compare equal to it.
  PrPixelFormat_Invalid = MAKE_PIXEL_FORMAT_FOURCC('b', 'a', 'd', 'f'),
};
