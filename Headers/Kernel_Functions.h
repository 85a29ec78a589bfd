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

// Pixels whose reads around themselves cannot leave the image: x in [first.x, last.x) for reads along x,
// y in [first.y, last.y) for reads along y. A read at most `reach` (normalised) away from such a pixel's
// corner lands inside with two texels to spare, so that its texel is the plain truncation and needs none
// of the edge clamps; the room covers the rounding of the coordinates up to 2^20 texels a side. A reach
// that is not finite, or a larger image, leaves no pixel inside: those pixels take the clamped lookup.
typedef struct InteriorWindow {
  float2 first;
  float2 last;
} InteriorWindow;

KERNEL_FUNC float interiorMargin(float reach, float size, bool provable) {
  const float margin = fabs(reach) * size + 2.0f;
  return provable && KernelIsFinite(margin) ? margin : size;  // a bit test: relaxed maths keeps it
}

KERNEL_FUNC InteriorWindow interiorWindowOf(float2 reach, TexelGrid grid) {
  const bool provable = grid.size.x <= 1048576.0f && grid.size.y <= 1048576.0f;
  const float2 margin = make_float2(interiorMargin(reach.x, grid.size.x, provable),
                                    interiorMargin(reach.y, grid.size.y, provable));
  InteriorWindow window;
  window.first = margin;
  window.last = grid.size - margin;
  return window;
}

KERNEL_FUNC bool insideAlongX(InteriorWindow window, float2 position) {
  return position.x >= window.first.x && position.x < window.last.x;
}

KERNEL_FUNC bool insideAlongY(InteriorWindow window, float2 position) {
  return position.y >= window.first.y && position.y < window.last.y;
}

// The two images the main kernel reads, with their pitches, the processed size's grid and the windows
// of the pixels whose reads stay inside.
typedef struct MainImages {
  KernelInPixels pre;
  KernelInPixels cur;
  int prePitch;
  int curPitch;
  int is16Bit;
  TexelGrid grid;
  InteriorWindow probes;   // the gradient probes, per axis
  InteriorWindow samples;  // the displaced samples, both axes, for a split within splitBound
  float splitBound;        // the largest split component the samples' window allows for
} MainImages;

// Normalised coordinates of the pixel's top-left corner.
KERNEL_FUNC float2 pixelUv(float2 position, TexelGrid grid) {
  return make_float2(position.x / grid.size.x, position.y / grid.size.y);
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

// Texel of a position inside the image (see InteriorWindow): the truncation needs no clamp.
KERNEL_FUNC uint2 texelInside(float2 uv, TexelGrid grid) {
  return make_uint2((uint)(uv.x * grid.size.x), (uint)(uv.y * grid.size.y));
}

// Nearest texel, clamped to the edge.
KERNEL_FUNC float4 getTexture(KernelInPixels image, int pitch, float2 uv, TexelGrid grid, int is16Bit) {
  return readTexel(image, pitch, texelAt(uv, grid), is16Bit);
}

// The grey of the probes of one gradient: the running result and the frame, both at the texels ahead of
// and behind the pixel. Grey as each texel is read, so that four values stay live instead of four pixels.
typedef struct GradientProbes {
  float preAhead;
  float preBehind;
  float curAhead;
  float curBehind;
} GradientProbes;

KERNEL_FUNC float grayAt(KernelInPixels image, int pitch, uint2 texel, int is16Bit) {
  return getGray(readTexel(image, pitch, texel, is16Bit)).x;
}

KERNEL_FUNC GradientProbes readGradientProbes(MainImages images, uint2 ahead, uint2 behind) {
  GradientProbes probes;
  probes.preAhead = grayAt(images.pre, images.prePitch, ahead, images.is16Bit);
  probes.preBehind = grayAt(images.pre, images.prePitch, behind, images.is16Bit);
  probes.curAhead = grayAt(images.cur, images.curPitch, ahead, images.is16Bit);
  probes.curBehind = grayAt(images.cur, images.curPitch, behind, images.is16Bit);
  return probes;
}

// Brightness gradient, summed over the running result and the frame.
KERNEL_FUNC float getGradientAt(GradientProbes probes) {
  const float gradient = probes.preAhead - probes.preBehind;
  return gradient + (probes.curAhead - probes.curBehind);
}

// Texel of a probe `o` (normalised) along x from the pixel at uv: inside the window, the truncation of
// uv.x ± o with the pixel's own row, which is what the clamped lookup gives there.
KERNEL_FUNC uint2 probeTexelAlongX(float2 uv, float o, uint2 self, bool inside, TexelGrid grid) {
  return inside ? make_uint2((uint)((uv.x + o) * grid.size.x), self.y) : texelAt(uv + make_float2(o, 0.0f), grid);
}

KERNEL_FUNC uint2 probeTexelAlongY(float2 uv, float o, uint2 self, bool inside, TexelGrid grid) {
  return inside ? make_uint2(self.x, (uint)((uv.y + o) * grid.size.y)) : texelAt(uv + make_float2(0.0f, o), grid);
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

// Flow at the pixel (its position and normalised corner uv). prev and cur are the pixel's premultiplied
// colours. A non-finite flow counts as no flow; adding +0 makes every zero flow the same +0, so a skipped
// estimate equals a computed zero.
KERNEL_FUNC float2 getFlow(MainImages images, KernelParams params, float2 position, float2 uv, float4 prev, float4 cur) {
  float4 d = prev - cur;
  float vel = (d.x + d.y + d.z) / 3.0f;
  float movement = smoothstep(fmin(params->minVel, params->maxVel), fmax(params->minVel, params->maxVel), vel);
  if (movement == 0.0f) {
    return make_float2(0.0f, 0.0f);  // the gradients cannot change a zero flow
  }
  // The probes behind the pixel are at uv - o, the same as uv + (-o): a negation is exact.
  const uint2 self = texelInside(uv, images.grid);
  const bool xInside = insideAlongX(images.probes, position);
  const bool yInside = insideAlongY(images.probes, position);
  const GradientProbes alongX =
      readGradientProbes(images, probeTexelAlongX(uv, params->offsetX, self, xInside, images.grid),
                         probeTexelAlongX(uv, -params->offsetX, self, xInside, images.grid));
  const GradientProbes alongY =
      readGradientProbes(images, probeTexelAlongY(uv, params->offsetY, self, yInside, images.grid),
                         probeTexelAlongY(uv, -params->offsetY, self, yInside, images.grid));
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
  const float shiftX = KernelCos(flow.x * KERNEL_PI + params->chromaticOffset) * KERNEL_CONSTANT(0.0025);
  const float shiftY = KernelSin(flow.y * KERNEL_PI + params->chromaticOffset) * KERNEL_CONSTANT(0.0025);
  return make_float2(shiftX, shiftY) * params->chromatic;
}

// Without a chromatic split (strength 0, an angle whose cos and sin are finite) the shift is ±0, and the
// three samples are one texel: read once, and skip the cos and sin.
KERNEL_FUNC bool hasNoChromaticSplit(KernelParams params) {
  return params->chromatic == 0.0f && KernelIsFinite(params->chromaticOffset);
}

// The largest split component that a cos or sin within [-1, 1] gives: the same for every pixel of a
// pass. (In CUDA a component is stored as a float before the strength multiplies it: at most 0.0025
// rounded to a float, which lies below the double that the bound multiplies.)
KERNEL_FUNC float splitBoundOf(KernelParams params) { return fabs(params->chromatic) * KERNEL_CONSTANT(0.0025); }

// True when both components of the pixel's split are within the bound, whatever the device's cos and
// sin returned. On the bits with the sign cleared: for non-negative floats their unsigned order is the
// numeric order and every NaN lies above infinity, so relaxed maths cannot assume the test away.
KERNEL_FUNC bool splitWithin(float2 shift, float bound) {
  const uint limit = KERNEL_AS_UINT(bound);
  return (KERNEL_AS_UINT(shift.x) & 0x7FFFFFFFu) <= limit && (KERNEL_AS_UINT(shift.y) & 0x7FFFFFFFu) <= limit;
}

// How far the displaced samples may reach from the pixel (normalised): the displacement of a flow
// clamped to one texel, and a split within `splitBound`.
KERNEL_FUNC float2 sampleReachOf(KernelParams params, float splitBound, TexelGrid grid) {
  return make_float2(fabs(params->displaceIntensity) * grid.texel.x + splitBound,
                     fabs(params->displaceIntensity) * grid.texel.y + splitBound);
}

KERNEL_FUNC float4 displacedTexel(MainImages images, float2 st, bool inside) {
  const uint2 texel = inside ? texelInside(st, images.grid) : texelAt(st, images.grid);
  return readTexel(images.pre, images.prePitch, texel, images.is16Bit);
}

// The window holds for a split within its bound only: a device cos or sin past 1, or not finite, sends
// the two split samples through the clamped lookup. The sample at st does not wait for the test.
KERNEL_FUNC float4 displacedSample(MainImages images, float2 st, float2 shift, bool inside) {
  float4 displaced = displacedTexel(images, st, inside);
  const bool splitInside = inside && splitWithin(shift, images.splitBound);
  displaced.x = displacedTexel(images, st + shift, splitInside).x;
  displaced.z = displacedTexel(images, st - shift, splitInside).z;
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
KERNEL_FUNC float4 FadeMotion(MainImages images, KernelParams params, float2 position, float2 uv, float2 flow,
                              float4 current, float ease, float stillWeight, bool noChromaticSplit) {
  int view = params->showDebugData;
  if (flow.x == 0.0f && flow.y == 0.0f && stillWeight == 0.0f && !isDebugView(view) && !hasNegativeZero(current)) {
    return current;
  }
  flow = make_float2(clamp(flow.x, -1.0f, 1.0f), clamp(flow.y, -1.0f, 1.0f));
  float flowMag = sqrt(flow.x * flow.x + flow.y * flow.y);
  if (isDebugView(view)) {
    return debugView(view, flow, flowMag, uv, displacedPosition(images, params, uv, flow), chromaticShift(params, flow));
  }
  float weight = blendWeight(params, flowMag, ease);
  if (weight == 0.0f && !hasNegativeZero(current)) {
    return current;
  }
  float2 st = displacedPosition(images, params, uv, flow);
  const bool inside = insideAlongX(images.samples, position) && insideAlongY(images.samples, position);
  if (noChromaticSplit) {
    return mix(current, displacedTexel(images, st, inside), weight);
  }
  return mix(current, displacedSample(images, st, chromaticShift(params, flow), inside), weight);
}

#endif  // KERNEL_FUNCTIONS_H
