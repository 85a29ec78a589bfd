// One drawing surface of the stand-in host's Drawbot suites, with the bookkeeping tests need:
// every call is counted, any call can be told to fail, every object is tallied from creation
// to release, and what was drawn is recorded next to the pixels.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "Canvas.h"

struct _DRAWBOT_DrawRef;
struct _DRAWBOT_SupplierRef;
struct _DRAWBOT_SurfaceRef;

namespace drawbot {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr float kDefaultFontSize = 12.0f;

// Every host call of the Drawbot and custom-UI suites, for counting and fault injection.
enum class Call {
  GetSupplier,
  GetSurface,
  NewBrush,
  GetDefaultFontSize,
  NewDefaultFont,
  NewImageFromBuffer,
  NewPath,
  ReleaseObject,
  FillPath,
  DrawImage,
  DrawString,
  AddRect,
  GetDrawingReference,
  Count
};
const char* callName(Call call);

enum class ObjectKind { Brush, Path, Font, Image, Count };
const char* objectKindName(ObjectKind kind);

struct ObjectTally {
  int created = 0;
  int released = 0;
  int live() const { return created - released; }
};

struct DrawnString {
  std::string utf8;
  DRAWBOT_PointF32 origin;
  float fontSize;
  DRAWBOT_ColorRGBA colour;
};
struct DrawnImage {
  DRAWBOT_PointF32 origin;
  int width;
  int height;
  float alpha;
};
struct FilledPath {
  std::vector<DRAWBOT_RectF32> rects;
  DRAWBOT_ColorRGBA colour;
  DRAWBOT_FillType fillType;
};

class TextRenderer;

class DrawingSession {
 public:
  explicit DrawingSession(Canvas& canvas, std::string fontPath = kDefaultFontPath);
  ~DrawingSession();  // frees objects the plug-in never released (they stay counted as live)
  DrawingSession(const DrawingSession&) = delete;
  DrawingSession& operator=(const DrawingSession&) = delete;

  DRAWBOT_DrawRef drawRef();
  DRAWBOT_SupplierRef supplierRef();
  DRAWBOT_SurfaceRef surfaceRef();
  Canvas& canvas() { return canvas_; }
  TextRenderer& text();

  // Fault injection: the `occurrence`-th call (1-based) of `call` from now on fails with `code`;
  // occurrence 0 makes every call fail. A failing call has no effect and creates nothing.
  void failCall(Call call, A_Err code, int occurrence = 0);
  void clearFaults();

  int callCount(Call call) const { return calls_[index(call)]; }
  const ObjectTally& tally(ObjectKind kind) const { return tallies_[static_cast<size_t>(kind)]; }
  int liveObjects() const;
  int createdObjects() const;

  const std::vector<DrawnString>& strings() const { return strings_; }
  const std::vector<DrawnImage>& images() const { return images_; }
  const std::vector<FilledPath>& paths() const { return paths_; }

  // Used by the suite functions.
  A_Err enter(Call call);
  void noteCreated(ObjectKind kind) { ++tallies_[static_cast<size_t>(kind)].created; }
  void noteReleased(ObjectKind kind) { ++tallies_[static_cast<size_t>(kind)].released; }
  void record(DrawnString drawn) { strings_.push_back(std::move(drawn)); }
  void record(DrawnImage drawn) { images_.push_back(drawn); }
  void record(FilledPath drawn) { paths_.push_back(std::move(drawn)); }

 private:
  struct Fault {
    A_Err code = 0;
    int occurrence = -1;  // -1: no fault planned
    int callsAtPlan = 0;
  };
  static size_t index(Call call) { return static_cast<size_t>(call); }

  Canvas& canvas_;
  std::string fontPath_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<_DRAWBOT_DrawRef> drawRef_;
  std::unique_ptr<_DRAWBOT_SupplierRef> supplierRef_;
  std::unique_ptr<_DRAWBOT_SurfaceRef> surfaceRef_;
  std::array<int, static_cast<size_t>(Call::Count)> calls_{};
  std::array<Fault, static_cast<size_t>(Call::Count)> faults_{};
  std::array<ObjectTally, static_cast<size_t>(ObjectKind::Count)> tallies_{};
  std::vector<DrawnString> strings_;
  std::vector<DrawnImage> images_;
  std::vector<FilledPath> paths_;
};

}  // namespace drawbot
