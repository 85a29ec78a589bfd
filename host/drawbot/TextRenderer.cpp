/*
 * Draws and measures text with FreeType from a single font file. The renderer owns one FreeType
 * library for its lifetime. openFace opens the font anew at a given pixel size and hands the face
 * to a FontFace, which closes it. measure sums glyph advances, and draw uses that sum to place the
 * pen for alignment before blending each glyph's coverage onto the canvas.
 */
#include "TextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "platform/common/Utf8.h"

namespace drawbot {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

FT_Face asFace(const FontFace& face) { return static_cast<FT_Face>(face.handle()); }

bool loadGlyph(FT_Face face, char32_t codePoint, FT_Int32 flags) {
  return FT_Load_Char(face, codePoint, flags) == 0;
}

// Advances are in 26.6 fixed point, so an advance of 640 sixty-fourths is 10 pixels.
float advanceOf(FT_Face face) { return static_cast<float>(face->glyph->advance.x) / 64.0f; }

void blitGlyph(Canvas& canvas, const FT_Bitmap& bitmap, int left, int top, const ColourF& colour) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      if (line[column] == 0) continue;
      canvas.blend(left + static_cast<int>(column), top + static_cast<int>(row), colour,
                   static_cast<float>(line[column]) / 255.0f);
    }
  }
}

}  // namespace

struct TextRenderer::Library {
  FT_Library handle = nullptr;
  ~Library() {
    if (handle) FT_Done_FreeType(handle);
  }
};

TextRenderer::TextRenderer(std::string fontPath) : fontPath_(std::move(fontPath)), library_(new Library) {
  // A failed start leaves the handle null, which makes every later openFace return null.
  if (FT_Init_FreeType(&library_->handle) != 0) library_->handle = nullptr;
}

TextRenderer::~TextRenderer() = default;

FontFace::~FontFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

std::unique_ptr<FontFace> TextRenderer::openFace(float pixelSize) {
  // The negated comparison also rejects NaN; sizes above 1000 pixels are refused.
  if (!library_->handle || !(pixelSize > 0.0f) || pixelSize > 1000.0f) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library_->handle, fontPath_.c_str(), 0, &face) != 0) return nullptr;
  // At 72 dpi a point equals a pixel, so 12 px becomes 768 in 26.6 fixed point.
  const auto size26_6 = static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0f));
  if (FT_Set_Char_Size(face, 0, size26_6, 72, 72) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return std::make_unique<FontFace>(face, pixelSize);
}

float TextRenderer::measure(FontFace& face, const std::u32string& text) {
  float width = 0.0f;
  for (char32_t codePoint : text) {
    if (loadGlyph(asFace(face), codePoint, FT_LOAD_DEFAULT)) width += advanceOf(asFace(face));
  }
  return width;
}

void TextRenderer::draw(Canvas& canvas, FontFace& face, const std::u32string& text, float x, float y,
                        const ColourF& colour, DRAWBOT_TextAlignment alignment, float maxWidth) {
  float pen = x;
  // With text 40 pixels wide at x 100, centre alignment starts the pen at 80 and right alignment
  // at 60.
  if (alignment == kDRAWBOT_TextAlignment_Center) pen -= measure(face, text) / 2.0f;
  if (alignment == kDRAWBOT_TextAlignment_Right) pen -= measure(face, text);
  const float start = pen;
  const int baseline = static_cast<int>(std::lround(y));
  FT_Face handle = asFace(face);
  for (char32_t codePoint : text) {
    if (!loadGlyph(handle, codePoint, FT_LOAD_RENDER)) continue;
    const float advance = advanceOf(handle);
    // Stops at the first glyph whose advance would end more than maxWidth past the start, so later
    // glyphs are not drawn even if they are narrower.
    if (maxWidth > 0.0f && pen + advance - start > maxWidth) break;
    const FT_GlyphSlot glyph = handle->glyph;
    blitGlyph(canvas, glyph->bitmap, static_cast<int>(std::lround(pen)) + glyph->bitmap_left,
              baseline - glyph->bitmap_top, colour);
    pen += advance;
  }
}

std::u32string decodeUtf16(const DRAWBOT_UTF16Char* units) {
  std::u32string text;
  if (!units) return text;
  for (size_t i = 0; units[i] != 0; ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high surrogate pairs only with a low one that follows it. The terminator is never in the
    // low range, so a high surrogate at the end is replaced.
    if (high && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      text.push_back(0x10000 + ((unit - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else {
      text.push_back(high || low ? kReplacement : unit);
    }
  }
  return text;
}

std::string encodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

}  // namespace drawbot
