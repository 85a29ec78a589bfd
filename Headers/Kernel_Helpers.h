// Small colour and shaping routines of the kernels. Colours are handled as R, G, B, A.
#ifndef KERNEL_HELPERS_H
#define KERNEL_HELPERS_H

#include "KernelCore.h"

#define KERNEL_PI KERNEL_CONSTANT(3.141592653589793238)

// Pixels are stored B, G, R, A; exchanging the first and third channel goes either way.
KERNEL_FUNC float4 bgra(float4 p) { return make_float4(p.z, p.y, p.x, p.w); }

KERNEL_FUNC float4 premult(float4 p) { return make_float4(p.x * p.w, p.y * p.w, p.z * p.w, p.w); }

KERNEL_FUNC float4 getGray(float4 p) {
  float v = p.x * KERNEL_CONSTANT(0.3) + p.y * KERNEL_CONSTANT(0.59) + p.z * KERNEL_CONSTANT(0.11);
  return make_float4(v, v, v, 1.0f);
}

// Equal edges give the hard step explicitly: the formula would divide 0 by 0 there, and relaxed
// maths gives no guarantee for the NaN that follows.
KERNEL_FUNC float smoothstep(float e0, float e1, float x) {
  if (e0 == e1) {
    return x > e0 ? 1.0f : 0.0f;
  }
  // Rising edges, x at or below the lower one: the formula gives exactly 0, without the division.
  if (e0 < e1 && !(x > e0)) {
    return 0.0f;
  }
  float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

KERNEL_FUNC float4 xy2rgba(float2 f) {
  float4 horizontal = mix(make_float4(1.0f, 0.0f, 0.0f, 1.0f), make_float4(0.0f, 1.0f, 0.0f, 1.0f), (f.x + 1.0f) / 2.0f);
  float4 vertical = mix(make_float4(0.0f, 0.0f, 1.0f, 1.0f), make_float4(1.0f, 1.0f, 0.0f, 1.0f), (f.y + 1.0f) / 2.0f);
  return (horizontal + vertical) / 2.0f;
}

#endif  // KERNEL_HELPERS_H
