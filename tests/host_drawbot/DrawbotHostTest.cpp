// The stand-in host's Drawbot rasterizer on its own: what the suites draw, count and refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "CustomUi.h"
#include "DrawingSession.h"
#include "Suites.h"

namespace {

using drawbot::Call;
using drawbot::ObjectKind;
using drawbot::Rgba8;

// Opaque fill for every fresh canvas; a pixel equal to it was never drawn on, and its red 10 and
// blue 30 are the inputs to the blending arithmetic below.
constexpr Rgba8 kBackground{10, 20, 30, 255};

// Looks up the four Drawbot suites at version 1 once per fixture; a member stays null if the
// lookup finds nothing, which the first test checks.
struct Suites {
  const DRAWBOT_DrawbotSuite1* draw = static_cast<const DRAWBOT_DrawbotSuite1*>(
      drawbot::findSuite(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1));
  const DRAWBOT_SupplierSuite1* supplier = static_cast<const DRAWBOT_SupplierSuite1*>(
      drawbot::findSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1));
  const DRAWBOT_SurfaceSuite1* surface = static_cast<const DRAWBOT_SurfaceSuite1*>(
      drawbot::findSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1));
  const DRAWBOT_PathSuite1* path = static_cast<const DRAWBOT_PathSuite1*>(
      drawbot::findSuite(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1));
};

// Members initialise in declaration order, so the canvas exists before the session is built over
// it, and the supplier and surface references are taken only after the session is.
class DrawbotHost : public ::testing::Test {
 protected:
  drawbot::Canvas canvas{40, 30, kBackground};
  drawbot::DrawingSession session{canvas};
  Suites suites;
  DRAWBOT_SupplierRef supplier = session.supplierRef();
  DRAWBOT_SurfaceRef surface = session.surfaceRef();

  // Makes a brush through the supplier suite and records a non-fatal failure if NewBrush returns
  // non-zero; each test releases the brush it gets back.
  DRAWBOT_BrushRef brush(DRAWBOT_ColorRGBA colour) {
    DRAWBOT_BrushRef made = nullptr;
    EXPECT_EQ(suites.supplier->NewBrush(supplier, &colour, &made), 0);
    return made;
  }
};

// Four Drawbot suites plus the custom UI suite are found; the draw suite at version 2 and an
// unknown suite name come back null.
TEST_F(DrawbotHost, FindsExactlyTheFiveSuites) {
  EXPECT_NE(suites.draw, nullptr);
  EXPECT_NE(suites.supplier, nullptr);
  EXPECT_NE(suites.surface, nullptr);
  EXPECT_NE(suites.path, nullptr);
  EXPECT_NE(drawbot::findSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1), nullptr);
  EXPECT_EQ(drawbot::findSuite(kDRAWBOT_DrawSuite, 2), nullptr);
  EXPECT_EQ(drawbot::findSuite("PF Handle Suite", 1), nullptr);
}

TEST_F(DrawbotHost, FillsARectangleWithItsColourAndLeavesTheRest) {
  DRAWBOT_BrushRef red = brush({1.0f, 0.0f, 0.0f, 1.0f});
  DRAWBOT_PathRef path = nullptr;
  ASSERT_EQ(suites.supplier->NewPath(supplier, &path), 0);
  // Left 5, top 4, width 10, height 6 covers x 5 to 14 and y 4 to 9; the checks at (15, 9), (4, 4)
  // and (5, 10) show that the right and bottom edges are excluded.
  const DRAWBOT_RectF32 rect{5.0f, 4.0f, 10.0f, 6.0f};
  ASSERT_EQ(suites.path->AddRect(path, &rect), 0);
  ASSERT_EQ(suites.surface->FillPath(surface, red, path, kDRAWBOT_FillType_Winding), 0);
  EXPECT_EQ(canvas.pixel(5, 4), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(canvas.pixel(14, 9), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(canvas.pixel(15, 9), kBackground);
  EXPECT_EQ(canvas.pixel(4, 4), kBackground);
  EXPECT_EQ(canvas.pixel(5, 10), kBackground);
  EXPECT_EQ(suites.supplier->ReleaseObject(path), 0);
  EXPECT_EQ(suites.supplier->ReleaseObject(red), 0);
  // Both releases bring the live count back to zero, so every object the suites create is tracked
  // until it is released.
  EXPECT_EQ(session.liveObjects(), 0);
}

TEST_F(DrawbotHost, BlendsTranslucentColoursOverTheBackground) {
  DRAWBOT_BrushRef half = brush({1.0f, 1.0f, 1.0f, 0.5f});
  DRAWBOT_PathRef path = nullptr;
  suites.supplier->NewPath(supplier, &path);
  const DRAWBOT_RectF32 rect{0.0f, 0.0f, 2.0f, 2.0f};
  suites.path->AddRect(path, &rect);
  suites.surface->FillPath(surface, half, path, kDRAWBOT_FillType_Winding);
  const Rgba8 mixed = canvas.pixel(0, 0);
  // Half-opaque white over the background gives red (255 + 10) / 2 = 132 and blue (255 + 30) / 2 =
  // 142, give or take one for rounding; alpha stays 255 because the canvas is opaque.
  EXPECT_NEAR(mixed.red, (255 + 10) / 2, 1);
  EXPECT_NEAR(mixed.blue, (255 + 30) / 2, 1);
  EXPECT_EQ(mixed.alpha, 255);
  suites.supplier->ReleaseObject(path);
  suites.supplier->ReleaseObject(half);
}

struct LayoutCase {
  DRAWBOT_PixelLayout layout;
  std::vector<uint8_t> firstPixel;
  Rgba8 expected;
};

TEST_F(DrawbotHost, DrawsImagesInEveryLayoutThePlugInUses) {
  // Each layout stores the same colour in its own byte order and must land as RGB 200, 100, 50; in
  // 32BGR the fourth byte 0 is not read as alpha, so the pixel is still opaque.
  const LayoutCase cases[] = {
      {kDRAWBOT_PixelLayout_24RGB, {200, 100, 50}, {200, 100, 50, 255}},
      {kDRAWBOT_PixelLayout_32BGR, {50, 100, 200, 0}, {200, 100, 50, 255}},  // fourth byte ignored
      {kDRAWBOT_PixelLayout_32BGRA_Straight, {50, 100, 200, 255}, {200, 100, 50, 255}},
  };
  for (const LayoutCase& layoutCase : cases) {
    SCOPED_TRACE(layoutCase.layout);
    const int bytes = static_cast<int>(layoutCase.firstPixel.size());
    // A 2 × 2 image with packed rows: the row stride is two pixels of `bytes` each, and only the
    // first pixel is non-zero.
    std::vector<uint8_t> buffer(static_cast<size_t>(2 * 2 * bytes), 0);
    std::copy(layoutCase.firstPixel.begin(), layoutCase.firstPixel.end(), buffer.begin());
    DRAWBOT_ImageRef image = nullptr;
    ASSERT_EQ(suites.supplier->NewImageFromBuffer(supplier, 2, 2, 2 * bytes, layoutCase.layout, buffer.data(), &image), 0);
    const DRAWBOT_PointF32 origin{7.0f, 3.0f};
    ASSERT_EQ(suites.surface->DrawImage(surface, image, &origin, 1.0f), 0);
    EXPECT_EQ(canvas.pixel(7, 3), layoutCase.expected);
    // The image's top-left pixel sits at the origin (7, 3), so the column just left of it stays
    // untouched.
    EXPECT_EQ(canvas.pixel(6, 3), kBackground);
    EXPECT_EQ(suites.supplier->ReleaseObject(image), 0);
  }
  // One image per layout is created and released inside the loop, so three are created and none
  // stays live.
  EXPECT_EQ(session.tally(ObjectKind::Image).created, 3);
  EXPECT_EQ(session.tally(ObjectKind::Image).live(), 0);
}

TEST_F(DrawbotHost, RefusesImageBuffersThatDoNotDescribeTheirPixels) {
  uint8_t pixels[12] = {};
  DRAWBOT_ImageRef image = nullptr;
  // A stride of 5 is less than two 3-byte pixels, and layout 99 is not a known layout; both are
  // refused before any object is made, and the output stays null.
  EXPECT_NE(suites.supplier->NewImageFromBuffer(supplier, 2, 2, 5, kDRAWBOT_PixelLayout_24RGB, pixels, &image), 0);
  EXPECT_NE(suites.supplier->NewImageFromBuffer(supplier, 2, 2, 6, 99, pixels, &image), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(session.createdObjects(), 0);
}

TEST_F(DrawbotHost, DrawsTextAboveTheBaselineFromTheOrigin) {
  DRAWBOT_BrushRef white = brush({1.0f, 1.0f, 1.0f, 1.0f});
  DRAWBOT_FontRef font = nullptr;
  ASSERT_EQ(suites.supplier->NewDefaultFont(supplier, 14.0f, &font), 0) << "needs " << drawbot::kDefaultFontPath;
  const DRAWBOT_UTF16Char text[] = {u'H', u'H', 0};
  // The y of the origin is the baseline: the loop below expects ink only above row 20 and at or
  // right of column 4.
  const DRAWBOT_PointF32 origin{4.0f, 20.0f};
  ASSERT_EQ(suites.surface->DrawString(surface, white, font, text, &origin, kDRAWBOT_TextAlignment_Left,
                                       kDRAWBOT_TextTruncation_None, 0.0f), 0);
  int inked = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.pixel(x, y) == kBackground) continue;
      ++inked;
      EXPECT_LT(y, 20) << "ink below the baseline at " << x << "," << y;
      EXPECT_GE(x, 4) << "ink left of the origin at " << x << "," << y;
    }
  }
  EXPECT_GT(inked, 20);
  // The session logs each DrawString call with its text converted to UTF-8 and the font size it
  // was given.
  ASSERT_EQ(session.strings().size(), 1u);
  EXPECT_EQ(session.strings()[0].utf8, "HH");
  EXPECT_EQ(session.strings()[0].fontSize, 14.0f);
  suites.supplier->ReleaseObject(font);
  suites.supplier->ReleaseObject(white);
  EXPECT_EQ(session.liveObjects(), 0);
}

TEST_F(DrawbotHost, InjectedFaultsFailTheChosenCallOnlyAndCreateNothing) {
  // Only the second NewBrush call fails, with 42; the failed call makes no brush, so two are
  // created, while the call count still includes all three calls.
  session.failCall(Call::NewBrush, 42, 2);
  DRAWBOT_ColorRGBA colour{1, 1, 1, 1};
  DRAWBOT_BrushRef first = nullptr, second = nullptr, third = nullptr;
  EXPECT_EQ(suites.supplier->NewBrush(supplier, &colour, &first), 0);
  EXPECT_EQ(suites.supplier->NewBrush(supplier, &colour, &second), 42);
  EXPECT_EQ(suites.supplier->NewBrush(supplier, &colour, &third), 0);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(session.tally(ObjectKind::Brush).created, 2);
  EXPECT_EQ(session.callCount(Call::NewBrush), 3);
  // With no call number given, both GetSurface calls that follow fail with 7.
  session.failCall(Call::GetSurface, 7);
  DRAWBOT_SurfaceRef out = nullptr;
  EXPECT_EQ(suites.draw->GetSurface(session.drawRef(), &out), 7);
  EXPECT_EQ(suites.draw->GetSurface(session.drawRef(), &out), 7);
  suites.supplier->ReleaseObject(first);
  suites.supplier->ReleaseObject(third);
}

TEST_F(DrawbotHost, ADoubleOrStrayReleaseIsAnErrorAndCountsNothing) {
  DRAWBOT_BrushRef made = brush({0, 0, 0, 1});
  EXPECT_EQ(suites.supplier->ReleaseObject(made), 0);
  // A second release of the same brush and a release of null both return
  // PF_Err_BAD_CALLBACK_PARAM, and neither adds to the released tally, which stays at 1.
  EXPECT_EQ(suites.supplier->ReleaseObject(made), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(suites.supplier->ReleaseObject(nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(session.tally(ObjectKind::Brush).released, 1);
}

TEST_F(DrawbotHost, TheCustomUiSuiteGivesTheDrawingReferenceOfAContext) {
  const auto* customUi = static_cast<const PF_EffectCustomUISuite1*>(
      drawbot::findSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1));
  // A control event built over the session carries a context that yields the session's draw
  // reference; a window event with no session yields null while still returning 0.
  drawbot::EventRecord withSession = drawbot::effectControlDrawEvent(&session, PF_Rect{0, 0, 10, 10});
  DRAWBOT_DrawRef reference = nullptr;
  EXPECT_EQ(customUi->PF_GetDrawingReference(withSession.extra.contextH, &reference), 0);
  EXPECT_EQ(reference, session.drawRef());
  drawbot::EventRecord without = drawbot::windowDrawEvent(nullptr, PF_Window_COMP);
  EXPECT_EQ(customUi->PF_GetDrawingReference(without.extra.contextH, &reference), 0);
  EXPECT_EQ(reference, nullptr);
  session.failCall(Call::GetDrawingReference, 99);
  EXPECT_EQ(customUi->PF_GetDrawingReference(withSession.extra.contextH, &reference), 99);
}

// The effect panel's control is area 2 of the effect window, as the host sends it.
TEST_F(DrawbotHost, TheControlDrawEventNamesAreaTwoOfTheEffectWindow) {
  // The PF_Rect values are left, top, right and bottom; the event copies the rect into the effect
  // window's current frame, so its bottom reads back as 24.
  const drawbot::EventRecord control = drawbot::effectControlDrawEvent(&session, PF_Rect{3, 4, 13, 24});
  EXPECT_EQ(control.extra.e_type, 4);
  EXPECT_EQ(control.extra.effect_win.area, 2);
  EXPECT_EQ(control.extra.contextH->w_type, 2);
  EXPECT_EQ(control.extra.effect_win.current_frame.bottom, 24);
}

// The bytes the host writes out: RGBA, rows from the top with no gap.
TEST_F(DrawbotHost, CanvasBytesAreRowsOfRgba) {
  // Opaque (1, 0, 0.5) written at the last column of the second row; 0.5 becomes byte 128.
  canvas.blend(39, 1, drawbot::ColourF{1.0f, 0.0f, 0.5f, 1.0f}, 1.0f);
  // The byte offset is (row × width + column) × 4 = (1 × 40 + 39) × 4 = 316, with no padding
  // between rows.
  const uint8_t* pixel = canvas.rgba() + (1 * 40 + 39) * 4;
  const drawbot::Rgba8 expected = canvas.pixel(39, 1);
  EXPECT_EQ((drawbot::Rgba8{pixel[0], pixel[1], pixel[2], pixel[3]}), expected);
  EXPECT_EQ(expected, (drawbot::Rgba8{255, 0, 128, 255}));
  // Byte 0 is the red of pixel (0, 0), which is still the background.
  EXPECT_EQ(canvas.rgba()[0], kBackground.red);
}

}  // namespace
