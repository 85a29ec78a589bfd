// Kernel-support kit, core: which dialect is being compiled, its keywords and its vector types.
// Kernel code is written once against these names; only this kit differs per dialect.
//   KERNEL_TARGET_CUDA    nvcc
//   KERNEL_TARGET_OPENCL  the OpenCL wrapper, preprocessed into OpenCL C text at build time
//   KERNEL_TARGET_METAL   the Metal wrapper, preprocessed into Metal text at build time
//   KERNEL_TARGET_CPP     plain C++ (the default), run on CPU threads
#ifndef KERNEL_CORE_H
#define KERNEL_CORE_H

#if defined(__CUDACC__)
#define KERNEL_TARGET_CUDA 1
#elif !defined(KERNEL_TARGET_OPENCL) && !defined(KERNEL_TARGET_METAL)
#define KERNEL_TARGET_CPP 1
#endif

// ---------------------------------------------------------------------------------------------
#if defined(KERNEL_TARGET_OPENCL)

#define KERNEL_FUNC static inline __attribute__((always_inline))
#define KERNEL_GLOBAL global
#define KERNEL_PARAMS_SPACE global
typedef unsigned char KernelBool;  // OpenCL C has no 1-byte bool for buffer contents
#define make_float2(a, b) ((float2)((a), (b)))
#define make_float4(a, b, c, d) ((float4)((a), (b), (c), (d)))
#define make_uint2(a, b) ((uint2)((a), (b)))
#define KERNEL_AS_UINT(f) as_uint(f)
#define KERNEL_AS_FLOAT(u) as_float(u)
// Kept as a directive in the generated text: GF_OPENCL_SUPPORTS_16F is decided when the program
// is built on the device, not when the text is preprocessed.
#define KERNEL_RUNTIME_DIRECTIVE #
// The built-in smoothstep is undefined for equal edges; ours is not.
#define smoothstep KernelSmoothstep
typedef ushort KernelHalfBits;
typedef long KernelInt64;

// ---------------------------------------------------------------------------------------------
#elif defined(KERNEL_TARGET_METAL)

#define KERNEL_RUNTIME_DIRECTIVE #
KERNEL_RUNTIME_DIRECTIVE include <metal_stdlib>
using namespace metal;
#define KERNEL_FUNC static inline
#define KERNEL_GLOBAL device
#define KERNEL_PARAMS_SPACE constant
typedef unsigned char KernelBool;
#define make_float2(a, b) float2((a), (b))
#define make_float4(a, b, c, d) float4((a), (b), (c), (d))
#define make_uint2(a, b) uint2((a), (b))
#define KERNEL_AS_UINT(f) as_type<uint>(f)
#define KERNEL_AS_FLOAT(u) as_type<float>(u)
#define smoothstep KernelSmoothstep
typedef ushort KernelHalfBits;
typedef long KernelInt64;

// ---------------------------------------------------------------------------------------------
#elif defined(KERNEL_TARGET_CUDA)

#include <cuda_fp16.h>
#define KERNEL_FUNC __device__ __forceinline__
#define KERNEL_GLOBAL
#define KERNEL_PARAMS_SPACE
typedef bool KernelBool;
typedef unsigned int uint;
typedef unsigned short KernelHalfBits;
typedef long long KernelInt64;
#if defined(_WIN32)
#define KERNEL_EXPORT __declspec(dllexport)
#else
#define KERNEL_EXPORT __attribute__((visibility("default")))
#endif
#define KERNEL_AS_UINT(f) __float_as_uint(f)
#define KERNEL_AS_FLOAT(u) __uint_as_float(u)
#define KERNEL_VECTOR_OPERATORS 1
#define KERNEL_SCALAR_MIX_CLAMP 1

// ---------------------------------------------------------------------------------------------
#else  // KERNEL_TARGET_CPP

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#define KERNEL_FUNC inline __attribute__((always_inline))
#define KERNEL_GLOBAL
#define KERNEL_PARAMS_SPACE
typedef bool KernelBool;
typedef unsigned int uint;
typedef uint16_t KernelHalfBits;
typedef int64_t KernelInt64;
#define KERNEL_AS_UINT(f) std::bit_cast<uint32_t>(f)
#define KERNEL_AS_FLOAT(u) std::bit_cast<float>(static_cast<uint32_t>(u))
#define KERNEL_VECTOR_OPERATORS 1
#define KERNEL_SCALAR_MIX_CLAMP 1
using std::cos;
using std::fabs;
using std::pow;
using std::sin;
using std::sqrt;

// std::fmin/fmax are library calls; these inline forms return the same values (NaN gives the other
// operand, equal operands give the second, as the library does here).
inline float fmin(float a, float b) { return a < b ? a : (b != b ? a : b); }
inline float fmax(float a, float b) { return a > b ? a : (b != b ? a : b); }

struct float2 { float x, y; };
struct float4 { float x, y, z, w; };
struct uint2 { uint x, y; };
inline float2 make_float2(float x, float y) { return float2{x, y}; }
inline float4 make_float4(float x, float y, float z, float w) { return float4{x, y, z, w}; }
inline uint2 make_uint2(uint x, uint y) { return uint2{x, y}; }

#endif

// The split's cos and sin: the full functions in every dialect. In OpenCL the program's relaxed maths
// already lets a device pick fast forms within that option's limits, whereas the accuracy and input
// range of native_cos and native_sin are whatever each device makes them (PoCL's drift from an angle of
// 1e6 and return 1 and -0 at 1e8). A test may define both names before including the kernel, to stand in
// for a device whose results leave [-1, 1].
#if !defined(KernelCos)
#define KernelCos cos
#endif
#if !defined(KernelSin)
#define KernelSin sin
#endif

// ---------------------------------------------------------------------------------------------
// What OpenCL and Metal have built in, for the dialects that lack it.
#if defined(KERNEL_VECTOR_OPERATORS)
KERNEL_FUNC float2 operator+(float2 a, float2 b) { return make_float2(a.x + b.x, a.y + b.y); }
KERNEL_FUNC float2 operator-(float2 a, float2 b) { return make_float2(a.x - b.x, a.y - b.y); }
KERNEL_FUNC float2 operator*(float2 a, float2 b) { return make_float2(a.x * b.x, a.y * b.y); }
KERNEL_FUNC float2 operator*(float2 a, float s) { return make_float2(a.x * s, a.y * s); }
KERNEL_FUNC float2 operator/(float2 a, float s) { return make_float2(a.x / s, a.y / s); }
KERNEL_FUNC float4 operator+(float4 a, float4 b) {
  return make_float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
KERNEL_FUNC float4 operator-(float4 a, float4 b) {
  return make_float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
KERNEL_FUNC float4 operator*(float4 a, float s) { return make_float4(a.x * s, a.y * s, a.z * s, a.w * s); }
KERNEL_FUNC float4 operator/(float4 a, float s) { return make_float4(a.x / s, a.y / s, a.z / s, a.w / s); }
#endif

#if defined(KERNEL_SCALAR_MIX_CLAMP)
KERNEL_FUNC float clamp(float v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
KERNEL_FUNC float mix(float a, float b, float t) { return a + (b - a) * t; }
KERNEL_FUNC float4 mix(float4 a, float4 b, float t) { return a + (b - a) * t; }
#endif

// A fractional constant of the kernel maths, written once for every dialect: single precision in
// OpenCL, Metal and C++; in CUDA the unsuffixed double, so that the expression holding it is evaluated
// in double precision and rounded to single where it is stored.
#if defined(KERNEL_TARGET_CUDA)
#define KERNEL_CONSTANT(value) value
#else
#define KERNEL_CONSTANT(value) value##f
#endif

// Compile-time checks in every dialect (OpenCL C has no static_assert: a negative array size fails).
#define KERNEL_OFFSETOF(Type, field) __builtin_offsetof(Type, field)
#if defined(KERNEL_TARGET_OPENCL)
#define KERNEL_STATIC_ASSERT(condition, name) typedef char name[(condition) ? 1 : -1];
#else
#define KERNEL_STATIC_ASSERT(condition, name) static_assert(condition, #name);
#endif

// True for every finite value. A bit test, because relaxed maths may assume NaN and infinity away.
KERNEL_FUNC bool KernelIsFinite(float v) { return (KERNEL_AS_UINT(v) & 0x7F800000u) != 0x7F800000u; }

// True for -0.0, whose sign an addition of +0.0 would not keep.
KERNEL_FUNC bool KernelIsNegativeZero(float v) { return KERNEL_AS_UINT(v) == 0x80000000u; }

#endif  // KERNEL_CORE_H
