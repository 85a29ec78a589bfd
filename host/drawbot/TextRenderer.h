// Text for the Drawbot suites: FreeType glyphs from one TrueType font, drawn on the baseline.
#pragma once
#include <memory>
#include <string>

#include "Canvas.h"
#include "DrawbotSuite.h"

namespace drawbot {

class FontFace;

class TextRenderer {
 public:
  explicit TextRenderer(std::string fontPath);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // A face at `pixelSize`; null when FreeType or the font file is not available.
  std::unique_ptr<FontFace> openFace(float pixelSize);

  // Draws `text` with its origin (left, centre or right end by `alignment`) on the baseline at
  // (x, y); when `maxWidth` > 0, glyphs that would end past it are left out.
  void draw(Canvas& canvas, FontFace& face, const std::u32string& text, float x, float y,
            const ColourF& colour, DRAWBOT_TextAlignment alignment, float maxWidth);
  float measure(FontFace& face, const std::u32string& text);

 private:
  struct Library;
  std::string fontPath_;
  std::unique_ptr<Library> library_;
};

class FontFace {
 public:
  FontFace(void* face, float pixelSize) : face_(face), size_(pixelSize) {}
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  void* handle() const { return face_; }
  float size() const { return size_; }

 private:
  void* face_;  // FT_Face, kept opaque so FreeType's headers stay inside TextRenderer.cpp
  float size_;
};

// UTF-16 units up to the terminating zero, as code points; unpaired surrogates become U+FFFD.
std::u32string decodeUtf16(const DRAWBOT_UTF16Char* units);
std::string encodeUtf8(const std::u32string& text);

}  // namespace drawbot
