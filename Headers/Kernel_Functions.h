// The per-pixel maths of the main kernel: texel lookup, flow estimate and the displaced blend.
#ifndef KERNEL_FUNCTIONS_H
#define KERNEL_FUNCTIONS_H

#include "KernelCore.h"
#include "KernelMemory.h"
#include "Kernel_Data.h"
#include "Kernel_Helpers.h"

typedef KERNEL_PARAMS_SPACE const KernelData* KernelParams;
#define KERNEL_HOST_TYPE_KernelParams const KernelData*  // its type in the CUDA host launchers

// What the texel lookups derive from the processed size, the same for every pixel of a pass: made once
// ahead of the pixel branches, so that no pixel divides for it.
typedef struct TexelGrid {
  float2 size;       // width and height
  float2 texel;      // one texel in normalised coordinates: 1 / size
  float2 lastUv;     // the last texel's normalised corner: 1 - 1 / size
  float2 lastIndex;  // size - 1, exact as floats up to 2^24 texels
} TexelGrid;

KERNEL_FUNC TexelGrid texelGridOf(uint width, uint height) {
  TexelGrid grid;
  grid.size = make_float2((float)width, (float)height);
  grid.texel = make_float2(1.0f / (float)width, 1.0f / (float)height);
  grid.lastUv = make_float2(1.0f - 1.0f / (float)width, 1.0f - 1.0f / (float)height);
  grid.lastIndex = make_float2((float)(width - 1u), (float)(height - 1u));
  return grid;
}

// The two images the main kernel reads, with their pitches and the processed size's grid.
typedef struct MainImages {
  KernelInPixels pre;
  KernelInPixels cur;
  int prePitch;
  int curPitch;
  int is16Bit;
  TexelGrid grid;
} MainImages;

// Normalised coordinates of the pixel's top-left corner. Only the pixels that sample around themselves
// need them, so they are computed there rather than for every pixel.
KERNEL_FUNC float2 pixelUv(MainImages images, uint2 xy) {
  return make_float2((float)xy.x / images.grid.size.x, (float)xy.y / images.grid.size.y);
}

// Truncates a texel coordinate to an index inside 0 .. count - 1. In range it is the plain truncation;
// a NaN coordinate (or one rounded up to count) would otherwise index outside the image. Clamped as a
// float first (NaN and everything at or below 0 give 0, everything from count - 1 up gives count - 1), so
// that the probe takes no branch; count - 1 is exact as a float up to 2^24 texels.
KERNEL_FUNC uint clampedIndex(float coordinate, float lastIndex) {
  return (uint)fmin(fmax(coordinate, 0.0f), lastIndex);
}

KERNEL_FUNC uint texelIndex(float coordinate, uint count) { return clampedIndex(coordinate, (float)(count - 1u)); }

// Position of the nearest texel, clamped to the edge.
KERNEL_FUNC uint2 texelAt(float2 uv, TexelGrid grid) {
  if (uv.x < 0.0f || uv.x >= 1.0f || uv.y < 0.0f || uv.y >= 1.0f) {
    uv.x = clamp(uv.x, 0.0f, grid.lastUv.x);
    uv.y = clamp(uv.y, 0.0f, grid.lastUv.y);
  }
  return make_uint2(clampedIndex(uv.x * grid.size.x, grid.lastIndex.x), clampedIndex(uv.y * grid.size.y, grid.lastIndex.y));
}

KERNEL_FUNC float4 readTexel(KernelInPixels image, int pitch, uint2 texel, int is16Bit) {
  return bgra(ReadFloat4(image, (int)texel.y * pitch + (int)texel.x, is16Bit != 0));
}

// Nearest texel, clamped to the edge.
KERNEL_FUNC float4 getTexture(KernelInPixels image, int pitch, float2 uv, TexelGrid grid, int is16Bit) {
  return readTexel(image, pitch, texelAt(uv, grid), is16Bit);
}

// The probes of one gradient along o: the running result and the frame, both at the texels ahead and
// behind the pixel.
typedef struct GradientProbes {
  float4 preAhead;
  float4 preBehind;
  float4 curAhead;
  float4 curBehind;
} GradientProbes;

KERNEL_FUNC GradientProbes readGradientProbes(MainImages images, float2 uv, float2 o) {
  const uint2 ahead = texelAt(uv + o, images.grid);
  const uint2 behind = texelAt(uv - o, images.grid);
  GradientProbes probes;
  probes.preAhead = readTexel(images.pre, images.prePitch, ahead, images.is16Bit);
  probes.preBehind = readTexel(images.pre, images.prePitch, behind, images.is16Bit);
  probes.curAhead = readTexel(images.cur, images.curPitch, ahead, images.is16Bit);
  probes.curBehind = readTexel(images.cur, images.curPitch, behind, images.is16Bit);
  return probes;
}

// Brightness gradient, summed over the running result and the frame.
KERNEL_FUNC float getGradientAt(GradientProbes probes) {
  const float gradient = getGray(probes.preAhead).x - getGray(probes.preBehind).x;
  return gradient + (getGray(probes.curAhead).x - getGray(probes.curBehind).x);
}

KERNEL_FUNC float2 getFlowVector(float fx, float fy, float s) {
  float px = fmax(fx, 0.0f) * s;
  float nx = fabs(fmin(fx, 0.0f)) * s;
  float py = fmax(fy, 0.0f) * s;
  float ny = fabs(fmin(fy, 0.0f)) * s;
  return make_float2(px - nx, py > ny ? -py : ny);
}

// g / mag where mag = 0 (lambda 0 on a flat area) counts as no gradient rather than 0 / 0.
KERNEL_FUNC float normalisedGradient(float gradient, float magnitude) {
  return magnitude > 0.0f ? gradient / magnitude : 0.0f;
}

// Flow at the pixel. prev and cur are the pixel's premultiplied colours. A non-finite flow counts as
// no flow; adding +0 makes every zero flow the same +0, so a skipped estimate equals a computed zero.
KERNEL_FUNC float2 getFlow(MainImages images, KernelParams params, uint2 xy, float4 prev, float4 cur) {
  float4 d = prev - cur;
  float vel = (d.x + d.y + d.z) / 3.0f;
  float movement = smoothstep(fmin(params->minVel, params->maxVel), fmax(params->minVel, params->maxVel), vel);
  if (movement == 0.0f) {
    return make_float2(0.0f, 0.0f);  // the gradients cannot change a zero flow
  }
  const float2 uv = pixelUv(images, xy);
  // All eight probes are read before any is used, so that their memory reads overlap: PoCL's code
  // otherwise waits for each gradient's reads in turn.
  const GradientProbes alongX = readGradientProbes(images, uv, make_float2(params->offsetX, 0.0f));
  const GradientProbes alongY = readGradientProbes(images, uv, make_float2(0.0f, params->offsetY));
  float gx = getGradientAt(alongX);
  float gy = getGradientAt(alongY);
  float mag = sqrt(gx * gx + gy * gy + params->lambda);
  float2 flow = getFlowVector(movement * normalisedGradient(gx, mag), movement * normalisedGradient(gy, mag),
                              params->trailIntensity);
  if (params->isPremult) {
    flow = flow * cur.w;
  }
  if (!KernelIsFinite(flow.x) || !KernelIsFinite(flow.y)) {
    return make_float2(0.0f, 0.0f);
  }
  return make_float2(flow.x + 0.0f, flow.y + 0.0f);
}

// The same for every pixel of a pass. An exponent of 0 gives the formula's exact 0 directly: at
// percent 1 the power is 0 to the 0, which relaxed or fast maths may turn into exp2(0 × log2 0), a NaN.
// A selection, not a branch: a branch here keeps PoCL from computing the ease once per work-group.
KERNEL_FUNC float easeOf(KernelParams params) {
  const float ease = clamp(1.0f - pow(1.0f - params->percent, params->percentEase), 0.0f, 1.0f);
  return params->percentEase == 0.0f ? 0.0f : ease;
}

KERNEL_FUNC float4 debugView(int view, float2 flow, float flowMag, float2 uv, float2 st, float2 shift) {
  if (view == 2) {
    return xy2rgba(flow);
  }
  if (view == 3) {
    return make_float4((st.x - uv.x) * 1000.0f + uv.x, (st.y - uv.y) * 1000.0f + uv.y, 0.0f, 1.0f);
  }
  if (view == 4) {
    return make_float4(flowMag, flowMag, flowMag, 1.0f);
  }
  return make_float4(shift.x * 1000.0f, shift.y * 1000.0f, 0.0f, 1.0f);
}

KERNEL_FUNC float2 chromaticShift(KernelParams params, float2 flow) {
  const float shiftX = cos(flow.x * KERNEL_PI + params->chromaticOffset) * KERNEL_CONSTANT(0.0025);
  const float shiftY = sin(flow.y * KERNEL_PI + params->chromaticOffset) * KERNEL_CONSTANT(0.0025);
  return make_float2(shiftX, shiftY) * params->chromatic;
}

// Without a chromatic split (strength 0, an angle whose cos and sin are finite) the shift is ±0, and the
// three samples are one texel: read once, and skip the cos and sin.
KERNEL_FUNC bool hasNoChromaticSplit(KernelParams params) {
  return params->chromatic == 0.0f && KernelIsFinite(params->chromaticOffset);
}

KERNEL_FUNC float4 displacedSample(MainImages images, float2 st, float2 shift) {
  float4 displaced = getTexture(images.pre, images.prePitch, st, images.grid, images.is16Bit);
  displaced.x = getTexture(images.pre, images.prePitch, st + shift, images.grid, images.is16Bit).x;
  displaced.z = getTexture(images.pre, images.prePitch, st - shift, images.grid, images.is16Bit).z;
  return displaced;
}

KERNEL_FUNC bool hasNegativeZero(float4 p) {
  return KernelIsNegativeZero(p.x) || KernelIsNegativeZero(p.y) || KernelIsNegativeZero(p.z) ||
         KernelIsNegativeZero(p.w);
}

KERNEL_FUNC float2 displacedPosition(MainImages images, KernelParams params, float2 uv, float2 flow) {
  return uv + (flow * images.grid.texel) * params->displaceIntensity;
}

// Blend weight of the displaced sample for a flow of length flowMag.
KERNEL_FUNC float blendWeight(KernelParams params, float flowMag, float ease) {
  float lo = fmax(params->threshold - KERNEL_CONSTANT(0.2), KERNEL_CONSTANT(0.05));
  float hi = fmin(params->threshold + KERNEL_CONSTANT(0.2), KERNEL_CONSTANT(0.95));
  float stepper = smoothstep(lo, hi, flowMag);
  return stepper != 0.0f ? stepper * ease : 0.0f;
}

KERNEL_FUNC bool isDebugView(int view) { return view >= 2 && view <= 5; }

// Colour (R, G, B, A) of the pixel: the running result displaced along the flow, blended over the
// frame's pixel `current` where the flow is strong. With blend weight 0 the blend is current + (finite) × 0,
// which is current itself unless a channel is -0, so the displaced samples are only taken when they count.
// A zero flow (clamped: still zero, length +0) has the weight `stillWeight` of every other pixel without flow.
// `noChromaticSplit` is decided once per pass too: a test of the parameter block here, per pixel, keeps
// PoCL from vectorising the blend.
KERNEL_FUNC float4 FadeMotion(MainImages images, KernelParams params, uint2 xy, float2 flow, float4 current, float ease,
                              float stillWeight, bool noChromaticSplit) {
  int view = params->showDebugData;
  if (flow.x == 0.0f && flow.y == 0.0f && stillWeight == 0.0f && !isDebugView(view) && !hasNegativeZero(current)) {
    return current;
  }
  flow = make_float2(clamp(flow.x, -1.0f, 1.0f), clamp(flow.y, -1.0f, 1.0f));
  float flowMag = sqrt(flow.x * flow.x + flow.y * flow.y);
  if (isDebugView(view)) {
    const float2 uv = pixelUv(images, xy);
    return debugView(view, flow, flowMag, uv, displacedPosition(images, params, uv, flow), chromaticShift(params, flow));
  }
  float weight = blendWeight(params, flowMag, ease);
  if (weight == 0.0f && !hasNegativeZero(current)) {
    return current;
  }
  float2 st = displacedPosition(images, params, pixelUv(images, xy), flow);
  if (noChromaticSplit) {
    const float4 displaced = getTexture(images.pre, images.prePitch, st, images.grid, images.is16Bit);
    return mix(current, displaced, weight);
  }
  return mix(current, displacedSample(images, st, chromaticShift(params, flow)), weight);
}

#endif  // KERNEL_FUNCTIONS_H
