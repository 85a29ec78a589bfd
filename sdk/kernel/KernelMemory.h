// Kernel-support kit, pixel memory: a pixel is four floats, or four half floats when is16Bit is set.
// Element i of an image is pixel i in either form; the pointer type is float4 in both.
#ifndef KERNEL_MEMORY_H
#define KERNEL_MEMORY_H

#include "KernelCore.h"
#include "KernelHalf.h"

typedef KERNEL_GLOBAL const float4* KernelInPixels;
typedef KERNEL_GLOBAL float4* KernelOutPixels;

#if defined(KERNEL_TARGET_OPENCL)

KERNEL_FUNC float4 ReadHalf4Bits(KernelInPixels image, int i) {
  KERNEL_GLOBAL const KernelHalfBits* halves = (KERNEL_GLOBAL const KernelHalfBits*)image + 4 * i;
  return make_float4(KernelHalfToFloat(halves[0]), KernelHalfToFloat(halves[1]),
                     KernelHalfToFloat(halves[2]), KernelHalfToFloat(halves[3]));
}

KERNEL_FUNC void WriteHalf4Bits(float4 pixel, KernelOutPixels image, int i) {
  KERNEL_GLOBAL KernelHalfBits* halves = (KERNEL_GLOBAL KernelHalfBits*)image + 4 * i;
  halves[0] = (KernelHalfBits)KernelFloatToHalfRtz(pixel.x);
  halves[1] = (KernelHalfBits)KernelFloatToHalfRtz(pixel.y);
  halves[2] = (KernelHalfBits)KernelFloatToHalfRtz(pixel.z);
  halves[3] = (KernelHalfBits)KernelFloatToHalfRtz(pixel.w);
}

KERNEL_FUNC float4 ReadFloat4(KernelInPixels image, int i, bool is16Bit) {
  if (is16Bit) {
KERNEL_RUNTIME_DIRECTIVE if GF_OPENCL_SUPPORTS_16F
    return vload_half4((size_t)i, (KERNEL_GLOBAL const half*)image);
KERNEL_RUNTIME_DIRECTIVE else
    return ReadHalf4Bits(image, i);
KERNEL_RUNTIME_DIRECTIVE endif
  }
  return image[i];
}

KERNEL_FUNC void WriteFloat4(float4 pixel, KernelOutPixels image, int i, bool is16Bit) {
  if (is16Bit) {
KERNEL_RUNTIME_DIRECTIVE if GF_OPENCL_SUPPORTS_16F
    vstore_half4_rtz(pixel, (size_t)i, (KERNEL_GLOBAL half*)image);
KERNEL_RUNTIME_DIRECTIVE else
    WriteHalf4Bits(pixel, image, i);
KERNEL_RUNTIME_DIRECTIVE endif
    return;
  }
  image[i] = pixel;
}

#elif defined(KERNEL_TARGET_METAL)

KERNEL_FUNC float4 ReadFloat4(KernelInPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    return float4(((KERNEL_GLOBAL const half4*)image)[i]);
  }
  return image[i];
}

// Rounds to nearest even, not toward zero as the other dialects do (KernelHalf.h).
KERNEL_FUNC void WriteFloat4(float4 pixel, KernelOutPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    ((KERNEL_GLOBAL half4*)image)[i] = half4(pixel);
    return;
  }
  image[i] = pixel;
}

#elif defined(KERNEL_TARGET_CUDA)

KERNEL_FUNC float4 ReadFloat4(KernelInPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    const __half* halves = reinterpret_cast<const __half*>(image) + 4 * i;
    return make_float4(__half2float(halves[0]), __half2float(halves[1]), __half2float(halves[2]),
                       __half2float(halves[3]));
  }
  return image[i];
}

KERNEL_FUNC void WriteFloat4(float4 pixel, KernelOutPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    __half* halves = reinterpret_cast<__half*>(image) + 4 * i;
    halves[0] = __float2half_rz(pixel.x);
    halves[1] = __float2half_rz(pixel.y);
    halves[2] = __float2half_rz(pixel.z);
    halves[3] = __float2half_rz(pixel.w);
    return;
  }
  image[i] = pixel;
}

KERNEL_FUNC void CopyPixel(KernelInPixels source, int si, KernelOutPixels target, int ti, bool is16Bit) {
  if (is16Bit) {
    reinterpret_cast<uint2*>(target)[ti] = reinterpret_cast<const uint2*>(source)[si];
  } else {
    reinterpret_cast<uint4*>(target)[ti] = reinterpret_cast<const uint4*>(source)[si];
  }
}

#else  // KERNEL_TARGET_CPP: byte copies, so no pixel is ever read through a mismatched type

KERNEL_FUNC float4 ReadFloat4(KernelInPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    uint16_t halves[4];
    std::memcpy(halves, reinterpret_cast<const unsigned char*>(image) + 8 * static_cast<size_t>(i), 8);
    return make_float4(KernelHalfToFloat(halves[0]), KernelHalfToFloat(halves[1]),
                       KernelHalfToFloat(halves[2]), KernelHalfToFloat(halves[3]));
  }
  float4 pixel;
  std::memcpy(&pixel, image + i, sizeof pixel);
  return pixel;
}

KERNEL_FUNC void WriteFloat4(float4 pixel, KernelOutPixels image, int i, bool is16Bit) {
  if (is16Bit) {
    const uint16_t halves[4] = {
        static_cast<uint16_t>(KernelFloatToHalfRtz(pixel.x)), static_cast<uint16_t>(KernelFloatToHalfRtz(pixel.y)),
        static_cast<uint16_t>(KernelFloatToHalfRtz(pixel.z)), static_cast<uint16_t>(KernelFloatToHalfRtz(pixel.w))};
    std::memcpy(reinterpret_cast<unsigned char*>(image) + 8 * static_cast<size_t>(i), halves, 8);
    return;
  }
  std::memcpy(image + i, &pixel, sizeof pixel);
}

// Fixed sizes: a copy of unknown size counts as touching any memory, the parameter block included,
// and would keep the compiler from reading that block once per pixel loop.
KERNEL_FUNC void CopyPixel(KernelInPixels source, int si, KernelOutPixels target, int ti, bool is16Bit) {
  unsigned char* to = reinterpret_cast<unsigned char*>(target);
  const unsigned char* from = reinterpret_cast<const unsigned char*>(source);
  if (is16Bit) {
    std::memcpy(to + 8 * static_cast<size_t>(ti), from + 8 * static_cast<size_t>(si), 8);
  } else {
    std::memcpy(to + 16 * static_cast<size_t>(ti), from + 16 * static_cast<size_t>(si), 16);
  }
}

#endif

#if defined(KERNEL_TARGET_OPENCL) || defined(KERNEL_TARGET_METAL)
// A pixel moved as raw bits, so a copied frame keeps its values exactly in either width.
KERNEL_FUNC void CopyPixel(KernelInPixels source, int si, KernelOutPixels target, int ti, bool is16Bit) {
  if (is16Bit) {
    ((KERNEL_GLOBAL uint2*)target)[ti] = ((KERNEL_GLOBAL const uint2*)source)[si];
  } else {
    ((KERNEL_GLOBAL uint4*)target)[ti] = ((KERNEL_GLOBAL const uint4*)source)[si];
  }
}

#endif

#endif  // KERNEL_MEMORY_H
