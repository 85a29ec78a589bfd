// The host objects behind the Drawbot references (internal to the stand-in host).
#pragma once
#include <memory>
#include <vector>

#include "DrawingSession.h"
#include "TextRenderer.h"

struct _DRAWBOT_DrawRef {
  drawbot::DrawingSession* session;
};
struct _DRAWBOT_SupplierRef {
  drawbot::DrawingSession* session;
};
struct _DRAWBOT_SurfaceRef {
  drawbot::DrawingSession* session;
};
struct _DRAWBOT_ObjectRef {
  _DRAWBOT_ObjectRef(drawbot::ObjectKind objectKind, drawbot::DrawingSession* owner)
      : kind(objectKind), session(owner) {}
  virtual ~_DRAWBOT_ObjectRef() = default;
  drawbot::ObjectKind kind;
  drawbot::DrawingSession* session;
};

namespace drawbot {

struct Brush : _DRAWBOT_ObjectRef {
  Brush(DrawingSession* owner, ColourF brushColour) : _DRAWBOT_ObjectRef(ObjectKind::Brush, owner), colour(brushColour) {}
  ColourF colour;
};
struct Path : _DRAWBOT_ObjectRef {
  explicit Path(DrawingSession* owner) : _DRAWBOT_ObjectRef(ObjectKind::Path, owner) {}
  std::vector<DRAWBOT_RectF32> rects;
};
struct Font : _DRAWBOT_ObjectRef {
  Font(DrawingSession* owner, std::unique_ptr<FontFace> fontFace)
      : _DRAWBOT_ObjectRef(ObjectKind::Font, owner), face(std::move(fontFace)) {}
  std::unique_ptr<FontFace> face;
};
struct Image : _DRAWBOT_ObjectRef {
  Image(DrawingSession* owner, int imageWidth, int imageHeight, std::vector<Rgba8> imagePixels)
      : _DRAWBOT_ObjectRef(ObjectKind::Image, owner), width(imageWidth), height(imageHeight),
        pixels(std::move(imagePixels)) {}
  int width;
  int height;
  std::vector<Rgba8> pixels;
};

// Process-wide list of live objects, so a reference the plug-in hands back is checked before use
// and a double or stray release is an error instead of a crash.
DRAWBOT_ObjectRef adoptObject(std::unique_ptr<_DRAWBOT_ObjectRef> object);
_DRAWBOT_ObjectRef* findObject(DRAWBOT_ObjectRef ref, ObjectKind kind);
bool destroyObject(DRAWBOT_ObjectRef ref);
void destroyObjectsOf(const DrawingSession* session);

template <typename T>
T* findAs(DRAWBOT_ObjectRef ref, ObjectKind kind) {
  return static_cast<T*>(findObject(ref, kind));
}

}  // namespace drawbot
