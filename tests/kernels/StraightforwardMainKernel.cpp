/*
 * Reference main kernel written as plain per-pixel code, against which the optimised kernel's
 * bytes are compared. For each pixel, Flow derives a flow vector from the colour drop between the
 * frames and from luma gradients of both. Fade then either returns a debug view or blends the
 * current pixel toward a displaced, chromatically split sample of the previous frame. Lookups
 * clamp and truncate to a texel. Cos and sin come from the SplitFunctions passed in, so a test can
 * substitute them.
 */
#include "StraightforwardMainKernel.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
struct Rgba {
  float r, g, b, a;
};

// Width and height are the destination's and turn indices into u, v; lookups use pre's size.
struct Plain {
  const PixelImage& pre;
  const PixelImage& cur;
  const KernelData& p;
  SplitFunctions split;
  float width, height;
};

Rgba Read(const PixelImage& image, uint32_t x, uint32_t y) {
  const Bgra v = image.Get(x, y);
  return Rgba{v.r, v.g, v.b, v.a};
}

// std::fmin and std::fmax return the non-NaN operand, so a NaN v gives lo.
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Equal edges give a step instead of a division by zero: 1 above the edge, and 0 at or below it or
// for NaN. Otherwise, e.g. edges 0.05 and 0.95 with x 0.5 give t 0.5 and a result of 0.25 × 2 =
// 0.5.
float Smoothstep(float e0, float e1, float x) {
  if (e0 == e1) {
    return x > e0 ? 1.0f : 0.0f;
  }
  const float t = Clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// NaN, -0 and negative values give 0. Values at or above count, +inf included, give count - 1.
// Anything else truncates, e.g. 6.9 of 7 gives 6.
uint32_t Index(float coordinate, uint32_t count) {
  if (!(coordinate > 0.0f)) return 0;
  if (!(coordinate < float(count))) return count - 1;
  return uint32_t(coordinate);
}

// Coordinates outside [0, 1) clamp to the last texel's start, e.g. w 64 clamps u to 63/64, and
// 63/64 × 64 = 63. A NaN fails every comparison, so it skips the clamp, and Index maps it to texel
// 0.
Rgba Texture(const PixelImage& image, float u, float v, uint32_t w, uint32_t h) {
  if (u < 0.0f || u >= 1.0f || v < 0.0f || v >= 1.0f) {
    u = Clamp(u, 0.0f, 1.0f - 1.0f / float(w));
    v = Clamp(v, 0.0f, 1.0f - 1.0f / float(h));
  }
  return Read(image, Index(u * float(w), w), Index(v * float(h), h));
}

float Gray(Rgba c) { return c.r * 0.3f + c.g * 0.59f + c.b * 0.11f; }

// Central difference of luma at the offset points, with the previous frame's difference added to
// the current frame's. Offsets are in UV units, so 0.25 reaches a quarter of the image.
float Gradient(const Plain& s, float u, float v, float ou, float ov) {
  const uint32_t w = s.pre.width, h = s.pre.height;
  const float fromPre = Gray(Texture(s.pre, u + ou, v + ov, w, h)) - Gray(Texture(s.pre, u - ou, v - ov, w, h));
  return fromPre + (Gray(Texture(s.cur, u + ou, v + ov, w, h)) - Gray(Texture(s.cur, u - ou, v - ov, w, h)));
}

// An exponent with all bits set marks infinity or NaN.
bool Finite(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

// vel is the mean drop in premultiplied RGB from pre to cur, and the smoothstep edges are put in
// ascending order first. The gradient is divided by sqrt(g² + lambda), and 0 is used when that
// magnitude is 0 or NaN. fy comes out as the negated y flow, e.g. vy 0.5 with trail 2 gives -1.
void Flow(const Plain& s, uint32_t x, uint32_t y, float u, float v, float& fx, float& fy) {
  const KernelData& p = s.p;
  const Rgba a = Read(s.pre, x, y);
  const Rgba b = Read(s.cur, x, y);
  const Rgba prev{a.r * a.a, a.g * a.a, a.b * a.a, a.a};
  const Rgba cur{b.r * b.a, b.g * b.a, b.b * b.a, b.a};
  const float vel = ((prev.r - cur.r) + (prev.g - cur.g) + (prev.b - cur.b)) / 3.0f;
  const float movement = Smoothstep(std::fmin(p.minVel, p.maxVel), std::fmax(p.minVel, p.maxVel), vel);
  const float gx = Gradient(s, u, v, p.offsetX, 0.0f);
  const float gy = Gradient(s, u, v, 0.0f, p.offsetY);
  const float mag = std::sqrt(gx * gx + gy * gy + p.lambda);
  const float vx = movement * (mag > 0.0f ? gx / mag : 0.0f);
  const float vy = movement * (mag > 0.0f ? gy / mag : 0.0f);
  const float s0 = p.trailIntensity;
  const float px = std::fmax(vx, 0.0f) * s0, nx = std::fabs(std::fmin(vx, 0.0f)) * s0;
  const float py = std::fmax(vy, 0.0f) * s0, ny = std::fabs(std::fmin(vy, 0.0f)) * s0;
  fx = px - nx;
  fy = py > ny ? -py : ny;
  if (p.isPremult) {
    fx = fx * cur.a;
    fy = fy * cur.a;
  }
  // Flow that is not finite becomes zero. Adding 0.0f then turns -0 into +0 and leaves every other
  // value unchanged.
  if (!Finite(fx) || !Finite(fy)) {
    fx = 0.0f;
    fy = 0.0f;
  }
  fx = fx + 0.0f;
  fy = fy + 0.0f;
}

// Flow is clamped to [-1, 1], so flowMag stays at most about 1.414. The smoothstep edges are
// threshold ± 0.2 bounded to [0.05, 0.95]. At threshold 1.15 both edges are 0.95. At 1.3, lo is
// 1.1 against hi 0.95, so a flowMag of 0 gives t 1 and still pixels blend fully.
Rgba Fade(const Plain& s, uint32_t x, uint32_t y, float u, float v, float fx, float fy) {
  const KernelData& p = s.p;
  const uint32_t w = s.pre.width, h = s.pre.height;
  const float tu = 1.0f / float(w), tv = 1.0f / float(h);
  const Rgba current = Read(s.cur, x, y);
  fx = Clamp(fx, -1.0f, 1.0f);
  fy = Clamp(fy, -1.0f, 1.0f);
  const float flowMag = std::sqrt(fx * fx + fy * fy);
  const float lo = std::fmax(p.threshold - 0.2f, 0.05f);
  const float hi = std::fmin(p.threshold + 0.2f, 0.95f);
  const float stepper = Smoothstep(lo, hi, flowMag);
  // Displacement is flow × one texel × displaceIntensity, e.g. fx 1 on width 64 at intensity 5
  // moves 5/64.
  const float su = u + (fx * tu) * p.displaceIntensity;
  const float sv = v + (fy * tv) * p.displaceIntensity;
  const float pi = 3.141592653589793238f;
  // Red is read at +shift and blue at -shift around the displaced point, while green and alpha
  // stay at su, sv.
  const float shiftU = s.split.cos(fx * pi + p.chromaticOffset) * 0.0025f * p.chromatic;
  const float shiftV = s.split.sin(fy * pi + p.chromaticOffset) * 0.0025f * p.chromatic;
  // Views 2 to 5 return before any sample. 2 colours the flow direction, 3 and 5 magnify the
  // displacement and the shift by 1000, and 4 shows flowMag as grey. Any other value blends.
  switch (p.showDebugData) {
    case 2: {
      const float mh = (fx + 1.0f) / 2.0f, mv = (fy + 1.0f) / 2.0f;
      const Rgba hx{1.0f + (0.0f - 1.0f) * mh, 0.0f + (1.0f - 0.0f) * mh, 0.0f, 1.0f};
      const Rgba vx{0.0f + (1.0f - 0.0f) * mv, 0.0f + (1.0f - 0.0f) * mv, 1.0f + (0.0f - 1.0f) * mv, 1.0f};
      return Rgba{(hx.r + vx.r) / 2.0f, (hx.g + vx.g) / 2.0f, (hx.b + vx.b) / 2.0f, (hx.a + vx.a) / 2.0f};
    }
    case 3: return Rgba{(su - u) * 1000.0f + u, (sv - v) * 1000.0f + v, 0.0f, 1.0f};
    case 4: return Rgba{flowMag, flowMag, flowMag, 1.0f};
    case 5: return Rgba{shiftU * 1000.0f, shiftV * 1000.0f, 0.0f, 1.0f};
    default: break;
  }
  Rgba displaced = Texture(s.pre, su, sv, w, h);
  displaced.r = Texture(s.pre, su + shiftU, sv + shiftV, w, h).r;
  displaced.b = Texture(s.pre, su - shiftU, sv - shiftV, w, h).b;
  // ease = 1 - (1 - percent)^percentEase, clamped to [0, 1], e.g. percent 0.5 with exponent 2
  // gives 0.75. The blend is computed even when the weight is 0, so a signed zero, or a NaN
  // difference, still reaches each channel.
  const float ease = Clamp(1.0f - std::pow(1.0f - p.percent, p.percentEase), 0.0f, 1.0f);
  const float weight = stepper * ease;
  return Rgba{current.r + (displaced.r - current.r) * weight, current.g + (displaced.g - current.g) * weight,
              current.b + (displaced.b - current.b) * weight, current.a + (displaced.a - current.a) * weight};
}
}  // namespace

SplitFunctions LibrarySplit() {
  return SplitFunctions{[](float v) { return std::cos(v); }, [](float v) { return std::sin(v); }};
}

// Rows run top to bottom, and each result is stored back in BGRA order.
void StraightforwardMainKernel(const PixelImage& pre, const PixelImage& cur, PixelImage& dst,
                               const KernelData& params, SplitFunctions split) {
  const Plain s{pre, cur, params, split, float(dst.width), float(dst.height)};
  for (uint32_t y = 0; y < dst.height; ++y) {
    for (uint32_t x = 0; x < dst.width; ++x) {
      // Percent 0 copies the raw bytes, which keeps half and float encodings and -0 exactly.
      if (params.percent == 0.0f) {
        std::memcpy(dst.bytes.data() + dst.Offset(x, y), cur.bytes.data() + cur.Offset(x, y), dst.PixelBytes());
        continue;
      }
      // u, v are the pixel's top-left corner in UV, x / width, not its centre.
      const float u = float(x) / s.width, v = float(y) / s.height;
      float fx = 0, fy = 0;
      Flow(s, x, y, u, v, fx, fy);
      const Rgba c = Fade(s, x, y, u, v, fx, fy);
      dst.Set(x, y, Bgra{c.b, c.g, c.r, c.a});
    }
  }
}
