// The effect's custom UI: the about image and the drawing of the effect panel and the
// composition window.
#pragma once
#include <string>

#include "AE_Effect.h"

#if defined(AE_OS_WIN)
#include <windows.h>
#endif

// ---- About image ----------------------------------------------------------------------------

// The decoded about image: rows top to bottom, width * channels bytes per row, no gaps.
struct DrawbotCachedImage {
  PF_Handle pixels;     // host handle, unlocked except while filled or drawn
  A_long channels;      // 3 (R, G, B) on macOS, 4 (B, G, R, A) on Windows
  A_long width;
  A_long height;
  A_long pixelLayout;   // Drawbot pixel layout: 0 = 24-bit RGB, 3 = 32-bit BGR (4th byte ignored)
};

namespace ui {
#if defined(AE_OS_WIN)
HMODULE getPluginModule();
#else
std::string getResourcesPath(PF_InData* in_data);
#endif
}  // namespace ui

PF_Err LoadAboutImage(PF_InData* in_data, DrawbotCachedImage* image);

// ---- end of about image ---------------------------------------------------------------------

// ---- Custom UI drawing ----------------------------------------------------------------------

#include <memory>

#include "AE_EffectSuites.h"

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra);
PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                 PF_EventExtra* extra);
PF_Err DrawCompUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_EventExtra* extra);

namespace ui {

// Each wrapper lives for one draw event, keeps the result of its host calls in `status` and
// gives back what it created when it goes, on every path.
class ColoredBrush {
 public:
  ColoredBrush(const DRAWBOT_Suites& suites, DRAWBOT_SupplierRef supplier, DRAWBOT_ColorRGBA colour);
  ~ColoredBrush();
  ColoredBrush(const ColoredBrush&) = delete;
  ColoredBrush& operator=(const ColoredBrush&) = delete;

  A_long status = 0;
  DRAWBOT_ColorRGBA colour;
  DRAWBOT_SupplierRef supplier;
  DRAWBOT_BrushRef brush = nullptr;
  DRAWBOT_Suites suites;
};

class Path {
 public:
  Path(const DRAWBOT_Suites& suites, DRAWBOT_SupplierRef supplier, DRAWBOT_SurfaceRef surface);
  ~Path();
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;

  // Adds `rect` to the path and fills it with the brush; the first failure, or 0.
  A_long DrawBox(ColoredBrush& brush, DRAWBOT_RectF32 rect);

  A_long status = 0;
  DRAWBOT_PathRef path = nullptr;
  const DRAWBOT_Suites& suites;
  DRAWBOT_SurfaceRef surface;
  DRAWBOT_SupplierRef supplier;
};

class Font {
 public:
  // size 0 asks the host for its default size.
  Font(const DRAWBOT_Suites& suites, DRAWBOT_SupplierRef supplier, DRAWBOT_ColorRGBA colour, float size);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  A_long status = 0;
  float size;
  DRAWBOT_ColorRGBA colour;
  DRAWBOT_FontRef font = nullptr;
  DRAWBOT_BrushRef brush = nullptr;
  const DRAWBOT_Suites& suites;
};

// UTF-8 text as zero-terminated UTF-16 units; throws std::range_error on malformed UTF-8.
std::unique_ptr<DRAWBOT_UTF16Char[]> stringToUTF16Char(const std::string& text);
// Copies a zero-terminated wide string holding one UTF-16 unit per character into `out`,
// which holds its length + 1 units, and ends it with a zero unit.
void stringLiteralIntoUTF16(const wchar_t* text, DRAWBOT_UTF16Char* out);

}  // namespace ui

// ---- end of custom UI drawing ---------------------------------------------------------------
