// The Drawbot suite functions: each checks its references, asks the session for an injected
// fault, then does the work on the session's canvas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CustomUi.h"
#include "DrawbotObjects.h"
#include "PixelLayouts.h"
#include "Suites.h"

namespace drawbot {
namespace {

constexpr A_Err kBadParameter = PF_Err_BAD_CALLBACK_PARAM;
// Each pixel is sampled on a 4 by 4 grid, so coverage goes in steps of one sixteenth.
constexpr int kSamplesPerAxis = 4;

ColourF toColour(const DRAWBOT_ColorRGBA& colour) {
  return ColourF{colour.red, colour.green, colour.blue, colour.alpha};
}
DRAWBOT_ColorRGBA toDrawbot(const ColourF& colour) {
  return DRAWBOT_ColorRGBA{colour.red, colour.green, colour.blue, colour.alpha};
}

// A null reference maps to a null session, so the callers' one null check covers both.
DrawingSession* sessionOf(DRAWBOT_SupplierRef supplier) { return supplier ? supplier->session : nullptr; }
DrawingSession* sessionOf(DRAWBOT_SurfaceRef surface) { return surface ? surface->session : nullptr; }

// The object goes into the process-wide list, and the session notes one more of this kind, matched
// by noteReleased in ReleaseObject.
template <typename T>
A_Err createObject(DrawingSession& session, ObjectKind kind, std::unique_ptr<T> object, DRAWBOT_ObjectRef* out) {
  *out = adoptObject(std::move(object));
  session.noteCreated(kind);
  return PF_Err_NONE;
}

// ---- draw suite

A_Err GetSupplier(DRAWBOT_DrawRef draw, DRAWBOT_SupplierRef* out) {
  // Arguments are checked before the session's enter, so a null argument reports kBadParameter
  // whatever fault the session would inject.
  if (!draw || !out) return kBadParameter;
  if (A_Err fault = draw->session->enter(Call::GetSupplier)) return fault;
  *out = draw->session->supplierRef();
  return PF_Err_NONE;
}

A_Err GetSurface(DRAWBOT_DrawRef draw, DRAWBOT_SurfaceRef* out) {
  if (!draw || !out) return kBadParameter;
  if (A_Err fault = draw->session->enter(Call::GetSurface)) return fault;
  *out = draw->session->surfaceRef();
  return PF_Err_NONE;
}

// ---- supplier suite

A_Err NewBrush(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* colour, DRAWBOT_BrushRef* out) {
  DrawingSession* session = sessionOf(supplier);
  if (!session || !colour || !out) return kBadParameter;
  *out = nullptr;
  // With out already cleared, an injected fault or a failed creation leaves the plug-in a null
  // reference rather than a stale one.
  if (A_Err fault = session->enter(Call::NewBrush)) return fault;
  return createObject(*session, ObjectKind::Brush, std::make_unique<Brush>(session, toColour(*colour)), out);
}

A_Err GetDefaultFontSize(DRAWBOT_SupplierRef supplier, float* out) {
  DrawingSession* session = sessionOf(supplier);
  if (!session || !out) return kBadParameter;
  if (A_Err fault = session->enter(Call::GetDefaultFontSize)) return fault;
  *out = kDefaultFontSize;
  return PF_Err_NONE;
}

A_Err NewDefaultFont(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* out) {
  DrawingSession* session = sessionOf(supplier);
  if (!session || !out) return kBadParameter;
  *out = nullptr;
  if (A_Err fault = session->enter(Call::NewDefaultFont)) return fault;
  std::unique_ptr<FontFace> face = session->text().openFace(size);
  // A face that cannot be opened ends the call before any object is made or counted.
  if (!face) return kBadParameter;
  return createObject(*session, ObjectKind::Font, std::make_unique<Font>(session, std::move(face)), out);
}

A_Err NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int rowBytes,
                         DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* out) {
  DrawingSession* session = sessionOf(supplier);
  if (!session || !out) return kBadParameter;
  *out = nullptr;
  if (A_Err fault = session->enter(Call::NewImageFromBuffer)) return fault;
  auto pixels = convertToRgba(data, width, height, rowBytes, layout);
  // A buffer convertToRgba cannot convert fails the same way, with no image made.
  if (!pixels) return kBadParameter;
  return createObject(*session, ObjectKind::Image,
                      std::make_unique<Image>(session, width, height, std::move(*pixels)), out);
}

A_Err NewPath(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* out) {
  DrawingSession* session = sessionOf(supplier);
  if (!session || !out) return kBadParameter;
  *out = nullptr;
  if (A_Err fault = session->enter(Call::NewPath)) return fault;
  return createObject(*session, ObjectKind::Path, std::make_unique<Path>(session), out);
}

A_Err ReleaseObject(DRAWBOT_ObjectRef ref) {
  _DRAWBOT_ObjectRef* object = nullptr;
  // The reference's kind is unknown here, so each kind is tried in turn until one lookup finds the
  // object.
  for (int kind = 0; kind < static_cast<int>(ObjectKind::Count) && !object; ++kind) {
    object = findObject(ref, static_cast<ObjectKind>(kind));
  }
  if (!object) return kBadParameter;  // never made, or released already
  DrawingSession* session = object->session;
  // An injected fault returns before the destroy, so the object stays live and the plug-in still
  // has to release it.
  if (A_Err fault = session->enter(Call::ReleaseObject)) return fault;
  // The kind is copied out first because noteReleased runs after destroyObject.
  const ObjectKind kind = object->kind;
  destroyObject(ref);
  session->noteReleased(kind);
  return PF_Err_NONE;
}

// ---- surface suite

bool insidePath(const Path& path, float x, float y, DRAWBOT_FillType fillType) {
  // Counts the rects holding the point, each half-open: left and top edges in, right and bottom
  // edges out. Even-odd fill needs an odd count and any other fill type just one, so a point in
  // two overlapping rects is outside for even-odd and inside otherwise.
  int crossings = 0;
  for (const DRAWBOT_RectF32& rect : path.rects) {
    if (x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height) ++crossings;
  }
  return fillType == kDRAWBOT_FillType_EvenOdd ? (crossings % 2) == 1 : crossings > 0;
}

struct PixelBounds {
  int left, top, right, bottom;  // right and bottom exclusive
};

PixelBounds boundsOf(const Path& path, const Canvas& canvas) {
  // Starting inverted makes an empty path give left past right, so no pixel is visited. Edges
  // widen to whole pixels and are clamped to the canvas: a rect from x 1.5 of width 2 covers
  // pixels 1 to 3.
  PixelBounds bounds{canvas.width(), canvas.height(), 0, 0};
  for (const DRAWBOT_RectF32& rect : path.rects) {
    bounds.left = std::min(bounds.left, static_cast<int>(std::floor(rect.left)));
    bounds.top = std::min(bounds.top, static_cast<int>(std::floor(rect.top)));
    bounds.right = std::max(bounds.right, static_cast<int>(std::ceil(rect.left + rect.width)));
    bounds.bottom = std::max(bounds.bottom, static_cast<int>(std::ceil(rect.top + rect.height)));
  }
  return PixelBounds{std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, canvas.width()),
                     std::min(bounds.bottom, canvas.height())};
}

int samplesInside(const Path& path, int x, int y, DRAWBOT_FillType fillType) {
  int hits = 0;
  for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
    for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
      // Samples sit at 0.125, 0.375, 0.625 and 0.875 within the pixel. For a rect starting at x
      // 1.5 that spans pixel 1 from top to bottom, the last two columns hit: 8 of 16 samples, so
      // coverage 0.5.
      const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamplesPerAxis;
      const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamplesPerAxis;
      hits += insidePath(path, px, py, fillType) ? 1 : 0;
    }
  }
  return hits;
}

// Coverage from a grid of samples per pixel, so edges that fall inside a pixel are anti-aliased.
void fillRects(Canvas& canvas, const Path& path, const ColourF& colour, DRAWBOT_FillType fillType) {
  const PixelBounds bounds = boundsOf(path, canvas);
  for (int y = bounds.top; y < bounds.bottom; ++y) {
    for (int x = bounds.left; x < bounds.right; ++x) {
      const int hits = samplesInside(path, x, y, fillType);
      if (hits) canvas.blend(x, y, colour, static_cast<float>(hits) / (kSamplesPerAxis * kSamplesPerAxis));
    }
  }
}

A_Err FillPath(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brushRef, DRAWBOT_PathRef pathRef,
               DRAWBOT_FillType fillType) {
  DrawingSession* session = sessionOf(surface);
  // The brush and path are looked up in the live-object list with their expected kinds; a lookup
  // that finds nothing fails the call like a null surface.
  auto* brush = findAs<Brush>(brushRef, ObjectKind::Brush);
  auto* path = findAs<Path>(pathRef, ObjectKind::Path);
  if (!session || !brush || !path) return kBadParameter;
  if (A_Err fault = session->enter(Call::FillPath)) return fault;
  fillRects(session->canvas(), *path, brush->colour, fillType);
  session->record(FilledPath{path->rects, toDrawbot(brush->colour), fillType});
  return PF_Err_NONE;
}

A_Err DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef imageRef, const DRAWBOT_PointF32* origin,
                float alpha) {
  DrawingSession* session = sessionOf(surface);
  auto* image = findAs<Image>(imageRef, ObjectKind::Image);
  if (!session || !image || !origin) return kBadParameter;
  if (A_Err fault = session->enter(Call::DrawImage)) return fault;
  // The origin is rounded to the nearest whole pixel, so 2.5 gives 3 and -0.5 gives -1. Parts off
  // the canvas are dropped by blend, and alpha acts as each pixel's coverage.
  const int left = static_cast<int>(std::lround(origin->x));
  const int top = static_cast<int>(std::lround(origin->y));
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const Rgba8 p = image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)];
      const ColourF colour{p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f, p.alpha / 255.0f};
      session->canvas().blend(left + x, top + y, colour, alpha);
    }
  }
  session->record(DrawnImage{*origin, image->width, image->height, alpha});
  return PF_Err_NONE;
}

A_Err DrawString(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brushRef, DRAWBOT_FontRef fontRef,
                 const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment alignment,
                 DRAWBOT_TextTruncation truncation, float truncationWidth) {
  DrawingSession* session = sessionOf(surface);
  auto* brush = findAs<Brush>(brushRef, ObjectKind::Brush);
  auto* font = findAs<Font>(fontRef, ObjectKind::Font);
  if (!session || !brush || !font || !text || !origin) return kBadParameter;
  if (A_Err fault = session->enter(Call::DrawString)) return fault;
  const std::u32string codePoints = decodeUtf16(text);
  // Only end truncation passes a width to the renderer; every other mode passes 0.
  const float maxWidth = truncation == kDRAWBOT_TextTruncation_End ? truncationWidth : 0.0f;
  session->text().draw(session->canvas(), *font->face, codePoints, origin->x, origin->y, brush->colour, alignment,
                       maxWidth);
  // The record keeps the decoded text as UTF-8 with the font's size and the brush colour.
  session->record(DrawnString{encodeUtf8(codePoints), *origin, font->face->size(), toDrawbot(brush->colour)});
  return PF_Err_NONE;
}

// ---- path suite

A_Err AddRect(DRAWBOT_PathRef pathRef, const DRAWBOT_RectF32* rect) {
  auto* path = findAs<Path>(pathRef, ObjectKind::Path);
  if (!path || !rect) return kBadParameter;
  // The fault check goes to the session that made the path.
  if (A_Err fault = path->session->enter(Call::AddRect)) return fault;
  path->rects.push_back(*rect);
  return PF_Err_NONE;
}

// The suite structs are filled by position, so each list must follow its struct's field order.
DRAWBOT_DrawbotSuite1 drawSuite{GetSupplier, GetSurface};
DRAWBOT_SupplierSuite1 supplierSuite{NewBrush, GetDefaultFontSize, NewDefaultFont,
                                     NewImageFromBuffer, NewPath, ReleaseObject};
DRAWBOT_SurfaceSuite1 surfaceSuite{FillPath, DrawImage, DrawString};
DRAWBOT_PathSuite1 pathSuite{AddRect};

}  // namespace



std::span<const SuiteEntry> allSuites() {
  // The table is built on the first call and then shared; the custom UI suite is listed with the
  // Drawbot ones so one lookup serves both.
  static const SuiteEntry entries[] = {
      {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &drawSuite},
      {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &supplierSuite},
      {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1, &surfaceSuite},
      {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &pathSuite},
      {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, customUiSuite()},
  };
  return entries;
}

const void* findSuite(const char* name, int32_t version) {
  if (!name) return nullptr;
  for (const SuiteEntry& entry : allSuites()) {
    // Name and version must both match exactly; any other version of a known suite, an unknown
    // name or a null name gives null.
    if (version == entry.version && std::strcmp(name, entry.name) == 0) return entry.suite;
  }
  return nullptr;
}

}  // namespace drawbot
