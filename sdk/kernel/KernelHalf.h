// Kernel-support kit, half floats: IEEE binary16 <-> binary32 by bit manipulation, for the dialects
// without a native conversion (plain C++, and OpenCL devices built without half support).
// Narrowing rounds toward zero, as OpenCL's vstore_half_rtz does. Rounding of the half stores per dialect:
//   OpenCL  toward zero (vstore_half4_rtz, or this routine on devices without half support)
//   C++     toward zero (this routine; the Metal stand-in runs this dialect)
//   CUDA    toward zero (__float2half_rz)
//   Metal   to nearest even (the half4 conversion): a stored half may be one unit in the last place
//           away from the other dialects' half.
#ifndef KERNEL_HALF_H
#define KERNEL_HALF_H

#include "KernelCore.h"

KERNEL_FUNC float KernelHalfToFloat(uint bits) {
  uint sign = (bits & 0x8000u) << 16;
  uint exponent = (bits >> 10) & 0x1Fu;
  uint mantissa = bits & 0x3FFu;
  if (exponent == 0x1Fu) {
    return KERNEL_AS_FLOAT(sign | 0x7F800000u | (mantissa << 13));
  }
  if (exponent != 0u) {
    return KERNEL_AS_FLOAT(sign | ((exponent + 112u) << 23) | (mantissa << 13));
  }
  // Zero and subnormals: mantissa × 2^-24 is exact in single precision.
  float magnitude = (float)mantissa * 5.9604644775390625e-8f;
  return KERNEL_AS_FLOAT(sign | KERNEL_AS_UINT(magnitude));
}

KERNEL_FUNC uint KernelFloatToHalfRtz(float value) {
  uint bits = KERNEL_AS_UINT(value);
  uint sign = (bits >> 16) & 0x8000u;
  uint exponent = (bits >> 23) & 0xFFu;
  uint mantissa = bits & 0x7FFFFFu;
  if (exponent == 0xFFu) {
    // Infinity stays infinity; a NaN stays a (quiet) NaN.
    return sign | 0x7C00u | (mantissa != 0u ? 0x200u | (mantissa >> 13) : 0u);
  }
  int halfExponent = (int)exponent - 112;
  if (halfExponent >= 31) {
    return sign | 0x7BFFu;  // toward zero, a finite value never becomes infinity
  }
  if (halfExponent > 0) {
    return sign | ((uint)halfExponent << 10) | (mantissa >> 13);
  }
  int shift = 14 - halfExponent;
  if (exponent == 0u || shift > 24) {
    return sign;
  }
  return sign | ((mantissa | 0x800000u) >> (uint)shift);
}

#endif  // KERNEL_HALF_H
