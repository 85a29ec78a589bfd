// Drawbot, the host's 2D drawing interface for custom UI (our stand-in).
#pragma once
#include "A.h"

// Each handle is a pointer to an incomplete struct, so these four kinds are distinct types that
// cannot be passed in place of one another.
typedef struct _DRAWBOT_DrawRef* DRAWBOT_DrawRef;
typedef struct _DRAWBOT_SupplierRef* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_SurfaceRef* DRAWBOT_SurfaceRef;
typedef struct _DRAWBOT_ObjectRef* DRAWBOT_ObjectRef;
// Brush, pen, font, image and path are all the same object type, so the compiler does not tell
// them apart, and ReleaseObject accepts any of them.
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef uint16_t DRAWBOT_UTF16Char;

struct DRAWBOT_ColorRGBA {
  float red, green, blue, alpha;
};
// A rectangle is given by its corner plus a size, not by right and bottom edges as PF_LRect is.
struct DRAWBOT_RectF32 {
  float left, top, width, height;
};
struct DRAWBOT_PointF32 {
  float x, y;
};

typedef A_long DRAWBOT_PixelLayout;
// The codes count up from 0 in declaration order. The 24 layouts use three bytes per pixel and the
// 32 layouts four. Premul layouts hold colour already multiplied by alpha, and Straight layouts
// hold it unmultiplied.
enum : DRAWBOT_PixelLayout {
  kDRAWBOT_PixelLayout_24RGB = 0,
  kDRAWBOT_PixelLayout_24BGR,
  kDRAWBOT_PixelLayout_32RGB,  // fourth byte ignored
  kDRAWBOT_PixelLayout_32BGR,  // fourth byte ignored
  kDRAWBOT_PixelLayout_32ARGB_Straight,
  kDRAWBOT_PixelLayout_32ARGB_Premul,
  kDRAWBOT_PixelLayout_32BGRA_Straight,
  kDRAWBOT_PixelLayout_32BGRA_Premul,
};
typedef A_long DRAWBOT_FillType;
// Take a path holding one rectangle inside another. Even-odd leaves the inner region unfilled,
// because it lies inside two edges. Winding fills it when both rectangles run in the same
// direction.
enum : DRAWBOT_FillType { kDRAWBOT_FillType_EvenOdd = 0, kDRAWBOT_FillType_Winding = 1 };
typedef A_long DRAWBOT_TextAlignment;
enum : DRAWBOT_TextAlignment {
  kDRAWBOT_TextAlignment_Left = 0,
  kDRAWBOT_TextAlignment_Center,
  kDRAWBOT_TextAlignment_Right,
};
typedef A_long DRAWBOT_TextTruncation;
enum : DRAWBOT_TextTruncation { kDRAWBOT_TextTruncation_None = 0, kDRAWBOT_TextTruncation_End };

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1
// Both calls start from the reference that PF_GetDrawingReference yields. The supplier makes the
// objects, and the surface draws with them.
struct DRAWBOT_DrawbotSuite1 {
  A_Err (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
  A_Err (*GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
};

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1
struct DRAWBOT_SupplierSuite1 {
  // Every New call writes its object through an out pointer, and ReleaseObject is the only call
  // shown that takes an object back.
  A_Err (*NewBrush)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP,
                    DRAWBOT_BrushRef* out_brushP);
  A_Err (*GetDefaultFontSize)(DRAWBOT_SupplierRef in_supplier_ref, float* out_font_sizeF);
  A_Err (*NewDefaultFont)(DRAWBOT_SupplierRef in_supplier_ref, float in_font_sizeF,
                          DRAWBOT_FontRef* out_fontP);
  // in_row_bytes is the stride between rows, separate from the width. For example, 10 pixels in a
  // 32-bit layout need at least 40 bytes per row.
  A_Err (*NewImageFromBuffer)(DRAWBOT_SupplierRef in_supplier_ref, int in_width, int in_height,
                              int in_row_bytes, DRAWBOT_PixelLayout in_pl, const void* in_dataP,
                              DRAWBOT_ImageRef* out_imageP);
  A_Err (*NewPath)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP);
  A_Err (*ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref);
};

#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version1 1
struct DRAWBOT_SurfaceSuite1 {
  A_Err (*FillPath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref,
                    DRAWBOT_PathRef in_path_ref, DRAWBOT_FillType in_fill_type);
  A_Err (*DrawImage)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_image_ref,
                     const DRAWBOT_PointF32* in_originP, float in_alpha);
  // in_truncation_width goes with in_truncation_style, and in_alignment_style places the string
  // relative to in_originP.
  A_Err (*DrawString)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref,
                      DRAWBOT_FontRef in_font_ref, const DRAWBOT_UTF16Char* in_stringP,
                      const DRAWBOT_PointF32* in_originP, DRAWBOT_TextAlignment in_alignment_style,
                      DRAWBOT_TextTruncation in_truncation_style, float in_truncation_width);
};

#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"
#define kDRAWBOT_PathSuite_Version1 1
struct DRAWBOT_PathSuite1 {
  // A rectangle added here is drawn by passing the path to the surface suite's FillPath with a
  // brush.
  A_Err (*AddRect)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_RectF32* in_rectPR);
};

// The four Drawbot suites as one table, the way effects keep them for a draw event.
struct DRAWBOT_Suites {
  // One field per Drawbot suite above, so a draw routine can pass one struct instead of four
  // tables.
  DRAWBOT_DrawbotSuite1* drawbot_suiteP;
  DRAWBOT_SupplierSuite1* supplier_suiteP;
  DRAWBOT_SurfaceSuite1* surface_suiteP;
  DRAWBOT_PathSuite1* path_suiteP;
};
