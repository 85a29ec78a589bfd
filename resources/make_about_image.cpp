// Draws resources/about_image.png: the product name on a dark panel, 250 x 70 RGBA.
// Usage: make_about_image <font.ttf> <out.png>
#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 250;
constexpr int kHeight = 70;
// Four bytes per pixel, RGBA.
constexpr int kChannels = 4;
constexpr const char* kTitle = "Quorvex";

struct Rgb {
  float r, g, b;
};

struct Canvas {
  // Every byte starts at 255, and Put never writes the fourth byte, so the finished image is fully
  // opaque.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight * kChannels, 255);

  // Writes outside the canvas are dropped; each channel is clamped to 0..255 and then truncated.
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    uint8_t* p = &pixels[static_cast<size_t>((y * kWidth + x) * kChannels)];
    p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
    p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
    p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
  }
  // Has no bounds check; Blend checks the position before calling it.
  Rgb Get(int x, int y) const {
    const uint8_t* p = &pixels[static_cast<size_t>((y * kWidth + x) * kChannels)];
    return {float(p[0]), float(p[1]), float(p[2])};
  }
  // A linear mix, where coverage 0 keeps the pixel and coverage 1 replaces it; 200 over 100 at
  // coverage 0.5 gives 150.
  void Blend(int x, int y, Rgb c, float coverage) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    Rgb under = Get(x, y);
    Put(x, y, {under.r + (c.r - under.r) * coverage, under.g + (c.g - under.g) * coverage,
               under.b + (c.b - under.b) * coverage});
  }
};

// Dark panel with a faint diagonal sheen and a thin accent line along the bottom.
void PaintBackground(Canvas& canvas) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // t runs from 0 toward 1 from top left to bottom right; at (125, 35), t is 0.3 + 0.2 = 0.5,
      // giving {25, 26, 41}.
      float t = float(x) / kWidth * 0.6f + float(y) / kHeight * 0.4f;
      canvas.Put(x, y, {18 + 14 * t, 20 + 12 * t, 30 + 22 * t});
    }
  }
  for (int x = 0; x < kWidth; ++x) {
    float t = float(x) / (kWidth - 1);
    // Row 67 fades from {40, 120, 255} at the left edge to {240, 160, 135} at the right.
    canvas.Put(x, kHeight - 3, {40 + 200 * t, 120 + 40 * t, 255 - 120 * t});
  }
}

// Glyph advances are in 26.6 fixed point, so shifting right by 6 gives whole pixels (640 becomes
// 10); glyphs that fail to load are skipped here just as DrawText skips them, so the measured
// width matches the drawn one.
int TextWidth(FT_Face face, const std::string& text) {
  int width = 0;
  for (char ch : text) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_DEFAULT) == 0)
      width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  return width;
}

void DrawText(Canvas& canvas, FT_Face face, const std::string& text, int penX, int baseline, Rgb colour) {
  for (char ch : text) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
      for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
        // Each byte of the rendered 8-bit bitmap is the glyph's coverage; pitch is the row stride
        // of the bitmap buffer.
        float coverage = glyph->bitmap.buffer[row * static_cast<unsigned>(glyph->bitmap.pitch) + col] / 255.0f;
        // bitmap_left and bitmap_top place the bitmap relative to the pen and the baseline, and
        // Blend clips any part that falls off the canvas.
        canvas.Blend(penX + glyph->bitmap_left + int(col), baseline - glyph->bitmap_top + int(row), colour,
                     coverage);
      }
    }
    penX += static_cast<int>(glyph->advance.x >> 6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <font.ttf> <out.png>\n", argv[0]);
    return 2;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "cannot load font %s\n", argv[1]);
    return 1;
  }
  // A width of 0 makes FreeType use the height, so glyphs are sized at 38 pixels.
  FT_Set_Pixel_Sizes(face, 0, 38);

  Canvas canvas;
  PaintBackground(canvas);
  // Centres the title; a measured width of 150 gives (250 - 150) / 2 = 50.
  const int textX = (kWidth - TextWidth(face, kTitle)) / 2;
  const int baseline = 48;
  // The shadow is drawn first so that the main text lands on top of it.
  DrawText(canvas, face, kTitle, textX + 2, baseline + 2, {0, 0, 0});  // soft drop shadow
  DrawText(canvas, face, kTitle, textX, baseline, {236, 240, 250});

  // The pixels already sit in the canvas, so the font can be released before writing.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The row stride is 250 × 4 = 1000 bytes; stbi_write_png returns 0 on failure.
  if (!stbi_write_png(argv[2], kWidth, kHeight, kChannels, canvas.pixels.data(), kWidth * kChannels)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
