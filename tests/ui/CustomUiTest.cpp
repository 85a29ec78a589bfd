// The About control and the status overlay, drawn by the plug-in into the stand-in host's
// rasterizer: pixels at known places, layout, failure paths and the bookkeeping of every path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "LogsController.h"
#include "UiTestHost.h"

namespace {

using drawbot::Call;
using drawbot::Rgba8;
using uitest::AboutPicture;
using uitest::SetStatus;

constexpr Rgba8 kPanelBackground{70, 70, 70, 255};
constexpr Rgba8 kBoxColour{28, 28, 28, 255};  // 0.11 of full scale
// Left, top, right, bottom: a 250 by 90 control at (12, 30), with right and bottom lying just
// outside it.
constexpr PF_Rect kControlFrame{12, 30, 12 + 250, 30 + 90};

// Strongly red only: (200, 40, 40) passes, while (200, 120, 40) fails because red is not twice
// green.
bool IsRed(Rgba8 pixel) { return pixel.red > 120 && pixel.red > 2 * pixel.green && pixel.red > 2 * pixel.blue; }

// Counts the pixels passing test in the half-open box [left, right) by [top, bottom).
int CountPixels(const drawbot::Canvas& canvas, int left, int top, int right, int bottom, bool (*test)(Rgba8)) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += test(canvas.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

class CustomUi : public ::testing::Test {
 protected:
  void SetUp() override {
    // One log per process, removed first so a file left by an earlier run cannot satisfy a log
    // check.
    logFile = std::filesystem::path(::testing::TempDir()) / ("qvx_ui_test_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(logFile);
    // Points the logger at this test's file, which Log reads back.
    CopyLoggerPath(Logger::getInstance().logFile, logFile.string());
    // The status is cleared before and after each test so one test's text never reaches the next.
    SetStatus("", "", "", "");
    // Every test starts with the RGB About picture; some replace it or drop it.
    host.MakeGlobalData(&uitest::kRgbPicture);
  }
  void TearDown() override {
    SetStatus("", "", "", "");
    std::filesystem::remove(logFile);
  }

  PF_Err DrawControl(drawbot::DrawingSession* on) {
    // Kept in a member so Flags can read the out flags after the handler returns; this event
    // targets the control area of the effect window.
    event = std::make_unique<drawbot::EventRecord>(on, PF_Window_EFFECT, PF_EA_CONTROL, kControlFrame);
    return HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, &event->extra);
  }
  PF_Err DrawOverlay(drawbot::DrawingSession* on) {
    // The overlay gets a window the size of the canvas, or an empty one when there is no session.
    const PF_Rect window{0, 0, on ? on->canvas().width() : 0, on ? on->canvas().height() : 0};
    event = std::make_unique<drawbot::EventRecord>(on, PF_Window_COMP, PF_EA_NONE, window);
    return HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, &event->extra);
  }
  PF_EventOutFlags Flags() const { return event->extra.evt_out_flags; }
  int TextStripInk() {
    // Counts the non-box pixels in the bottom 20 rows of the control, y 100 to 119, where the
    // status text goes.
    return CountPixels(panel, kControlFrame.left, kControlFrame.top + 70, kControlFrame.right, kControlFrame.bottom,
                       [](Rgba8 p) { return !(p == kBoxColour); });
  }
  std::string Log() const {
    std::ifstream file(logFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Every drawing object released, every suite given back, and every handle lock matched by an
  // unlock.
  void ExpectEverythingGivenBack() {
    EXPECT_EQ(session.liveObjects(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
    EXPECT_EQ(host.handles().locks, host.handles().unlocks);
  }

  std::filesystem::path logFile;
  uitest::UiTestHost host;
  drawbot::Canvas panel{280, 140, kPanelBackground};
  drawbot::DrawingSession session{panel};
  std::unique_ptr<drawbot::EventRecord> event;
};

// ---- The About control

class AboutPictureSource : public CustomUi, public ::testing::WithParamInterface<AboutPicture> {};

TEST_P(AboutPictureSource, DrawsTheBoxAndThePictureAtTheFrameOrigin) {
  host.MakeGlobalData(&GetParam());
  EXPECT_EQ(DrawControl(&session), PF_Err_NONE);
  // The picture is drawn from the frame's top-left corner.
  EXPECT_EQ(panel.pixel(kControlFrame.left, kControlFrame.top), uitest::kPictureFirstPixel);
  EXPECT_EQ(panel.pixel(kControlFrame.left + 1, kControlFrame.top), uitest::kPictureBody);
  EXPECT_EQ(panel.pixel(kControlFrame.left + 240, kControlFrame.top + 85), kBoxColour);
  // Column 11 and row 120 are just outside the frame, so the box must not reach them.
  EXPECT_EQ(panel.pixel(kControlFrame.left - 1, kControlFrame.top + 85), kPanelBackground);
  EXPECT_EQ(panel.pixel(kControlFrame.left + 100, kControlFrame.bottom), kPanelBackground);
  EXPECT_EQ(Flags(), PF_EO_HANDLED_EVENT);
  ExpectEverythingGivenBack();
}

INSTANTIATE_TEST_SUITE_P(BothLoaders, AboutPictureSource, ::testing::Values(uitest::kRgbPicture, uitest::kBgraPicture),
                         [](const auto& param) { return param.param.channels == 3 ? "Rgb24" : "Bgr32"; });

struct StatusLineCase {
  const char* name;
  const char* gpuName;
  const char* gpuFramework;
  const char* message;
  std::vector<std::string> strings;  // what reaches DrawString, in order
};

void PrintTo(const StatusLineCase& c, std::ostream* out) { *out << c.name; }

class StatusLine : public CustomUi, public ::testing::WithParamInterface<StatusLineCase> {};

TEST_P(StatusLine, ShowsTheMessageOrTheGpuLineOrNothing) {
  const StatusLineCase& line = GetParam();
  // The hint never reaches the control: only the message, or the GPU line, is drawn.
  SetStatus(line.gpuName, line.gpuFramework, line.message, "hint");
  ASSERT_EQ(DrawControl(&session), PF_Err_NONE);
  std::vector<std::string> drawn;
  for (const auto& text : session.strings()) drawn.push_back(text.utf8);
  EXPECT_EQ(drawn, line.strings);
  if (line.strings.empty()) {
    EXPECT_EQ(TextStripInk(), 0);
  } else {
    // More than 30 inked pixels in the text strip when anything was drawn, and none when nothing
    // was.
    EXPECT_GT(TextStripInk(), 30);
  }
  EXPECT_EQ(Flags(), PF_EO_HANDLED_EVENT);
  ExpectEverythingGivenBack();
}

// A message overrides the GPU line; without one, the framework follows the GPU name after a space,
// and empty fields draw no text.
INSTANTIATE_TEST_SUITE_P(
    States, StatusLine,
    ::testing::Values(StatusLineCase{"Nothing", "", "", "", {}},
                      StatusLineCase{"GpuAndFramework", "Radeon Pro", "OpenCL", "", {"GPU:", "Radeon Pro OpenCL"}},
                      StatusLineCase{"GpuWithoutFramework", "Radeon Pro", "", "", {"GPU:", "Radeon Pro"}},
                      StatusLineCase{"MessageWins", "Radeon Pro", "Metal", "GPU only", {"GPU only"}},
                      StatusLineCase{"MessageAlone", "", "", "GPU only", {"GPU only"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CustomUi, PlacesTheTextUnderThePictureInItsColours) {
  SetStatus("Radeon", "Metal", "", "");
  ASSERT_EQ(DrawControl(&session), PF_Err_NONE);
  ASSERT_EQ(session.strings().size(), 2u);
  const auto& label = session.strings()[0];
  const auto& name = session.strings()[1];
  // The label sits 5 pixels in and 84 down, at (17, 114); the name starts 32 pixels in, on the
  // same baseline.
  EXPECT_EQ(label.origin.x, static_cast<float>(kControlFrame.left + 5));
  EXPECT_EQ(label.origin.y, static_cast<float>(kControlFrame.top + 84));
  EXPECT_EQ(name.origin.x, static_cast<float>(kControlFrame.left + 32));
  EXPECT_EQ(name.origin.y, label.origin.y);
  EXPECT_EQ(label.fontSize, 11.0f);
  EXPECT_EQ(name.fontSize, 11.0f);
  EXPECT_FLOAT_EQ(label.colour.alpha, 0.9f);
  EXPECT_FLOAT_EQ(name.colour.green, 0.70f);

  SetStatus("", "", "Oops", "");
  drawbot::DrawingSession again{panel};
  ASSERT_EQ(DrawControl(&again), PF_Err_NONE);
  ASSERT_EQ(again.strings().size(), 1u);
  // A message is drawn in red, on the same baseline as the GPU line.
  EXPECT_FLOAT_EQ(again.strings()[0].colour.red, 1.0f);
  EXPECT_FLOAT_EQ(again.strings()[0].colour.green, 0.15f);
  EXPECT_EQ(again.strings()[0].origin.y, static_cast<float>(kControlFrame.top + 84));
}

TEST_F(CustomUi, WithoutAnAboutImageDrawsTheBoxAndTextOnly) {
  // With no About picture no image is made, and the box fills the frame's corner where the picture
  // would be.
  host.MakeGlobalData(nullptr);
  SetStatus("Radeon", "", "", "");
  ASSERT_EQ(DrawControl(&session), PF_Err_NONE);
  EXPECT_TRUE(session.images().empty());
  EXPECT_EQ(session.callCount(Call::NewImageFromBuffer), 0);
  EXPECT_EQ(panel.pixel(kControlFrame.left, kControlFrame.top), kBoxColour);
  ASSERT_EQ(session.strings().size(), 2u);
  EXPECT_EQ(session.strings()[0].origin.y, static_cast<float>(kControlFrame.top + 84));
  EXPECT_EQ(Flags(), PF_EO_HANDLED_EVENT);
  ExpectEverythingGivenBack();
}

// ---- The composition overlay

TEST_F(CustomUi, TheOverlayShowsMessageAndHintInRedOnlyWhileThereIsAMessage) {
  drawbot::Canvas window{320, 180, kPanelBackground};
  drawbot::DrawingSession windowSession{window};
  EXPECT_EQ(DrawOverlay(&windowSession), PF_Err_NONE);
  // With no message the overlay draws nothing and creates no drawing object.
  EXPECT_EQ(CountPixels(window, 0, 0, 320, 180, IsRed), 0);
  EXPECT_EQ(windowSession.createdObjects(), 0);

  SetStatus("", "", "GPU only", "Turn GPU rendering on");
  EXPECT_EQ(DrawOverlay(&windowSession), PF_Err_NONE);
  // The message band from y 10 to 30 must hold over 50 strongly red pixels.
  EXPECT_GT(CountPixels(window, 10, 10, 320, 31, IsRed), 50);
  ASSERT_EQ(windowSession.strings().size(), 2u);
  EXPECT_EQ(windowSession.strings()[0].utf8, "GPU only");
  // The message is size 20 with its origin at (10, 30); the hint is size 14 at y 44.
  EXPECT_EQ(windowSession.strings()[0].fontSize, 20.0f);
  EXPECT_EQ(windowSession.strings()[0].origin.x, 10.0f);
  EXPECT_EQ(windowSession.strings()[0].origin.y, 30.0f);
  EXPECT_EQ(windowSession.strings()[1].utf8, "Turn GPU rendering on");
  EXPECT_EQ(windowSession.strings()[1].fontSize, 14.0f);
  EXPECT_EQ(windowSession.strings()[1].origin.y, 44.0f);
  // Unlike the control, the overlay does not mark the event handled.
  EXPECT_EQ(Flags(), PF_EO_NONE);
  EXPECT_EQ(windowSession.liveObjects(), 0);
  EXPECT_EQ(host.suites().outstanding(), 0);
}

// ---- Events that draw nothing

TEST_F(CustomUi, OtherEventsAndOtherAreasDoNothing) {
  // Only a draw event does work; new context, click, drag and idle leave the flags unset.
  for (PF_EventType type : {PF_Event_NEW_CONTEXT, PF_Event_DO_CLICK, PF_Event_DRAG, PF_Event_IDLE}) {
    drawbot::EventRecord record(&session, PF_Window_EFFECT, PF_EA_CONTROL, kControlFrame, type);
    EXPECT_EQ(HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, &record.extra), PF_Err_NONE);
    EXPECT_EQ(record.extra.evt_out_flags, PF_EO_NONE);
  }
  // The host names the control area 2; every other area of the effect panel is not the effect's.
  for (PF_EffectArea area : {0, 1, 3}) {
    drawbot::EventRecord record(&session, PF_Window_EFFECT, area, kControlFrame);
    EXPECT_EQ(HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, &record.extra), PF_Err_NONE);
    EXPECT_EQ(record.extra.evt_out_flags, PF_EO_NONE) << area;
  }
  // Nothing was drawn, so no suite was ever acquired.
  EXPECT_TRUE(host.suites().acquired.empty());
  EXPECT_EQ(panel.pixel(kControlFrame.left, kControlFrame.top), kPanelBackground);
}

TEST_F(CustomUi, TheControlAreaTwoIsDrawnAndMarkedHandled) {
  drawbot::EventRecord record(&session, PF_Window_EFFECT, 2, kControlFrame);
  EXPECT_EQ(HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, &record.extra), PF_Err_NONE);
  EXPECT_EQ(record.extra.evt_out_flags, 1);  // the host's "handled" flag, whatever our SDK stand-in calls it
  // bottom - 1 is the frame's last row, which the box covers.
  EXPECT_EQ(panel.pixel(kControlFrame.left, kControlFrame.bottom - 1), kBoxColour);
}

TEST_F(CustomUi, AnEventWithoutExtraIsRefused) {
  // A missing extra is refused with PF_Err_INVALID_INDEX and logged.
  EXPECT_EQ(HandleEvent(host.in_data(), host.out_data(), nullptr, nullptr, nullptr), PF_Err_INVALID_INDEX);
  EXPECT_NE(Log().find("Something wrong. Extra is MULL"), std::string::npos);
}

// ---- Failures

TEST_F(CustomUi, WithoutADrawingReferenceNothingIsDrawnOrMarked) {
  // With no drawing session the handler still returns no error, but it marks nothing and locks no
  // handle.
  EXPECT_EQ(DrawControl(nullptr), PF_Err_NONE);
  EXPECT_EQ(Flags(), PF_EO_NONE);
  EXPECT_EQ(DrawOverlay(nullptr), PF_Err_NONE);
  const std::string log = Log();
  EXPECT_NE(log.find("Quorvex_UI_Handler"), std::string::npos);
  // Each of the two draw paths logs its own failure line.
  EXPECT_NE(log.find(":DrawEvent] :: Cannot acquire Drawing Reference"), std::string::npos);
  EXPECT_NE(log.find(":DrawCompUIEvent] :: Cannot acquire Drawing Reference"), std::string::npos);
  EXPECT_EQ(host.suites().outstanding(), 0);
  EXPECT_EQ(host.handles().locks, 0);
}

struct HostFault {
  Call call;
  int occurrence;
};

void PrintTo(const HostFault& fault, std::ostream* out) {
  *out << drawbot::callName(fault.call) << " #" << fault.occurrence;
}

class FailingHostCall : public CustomUi, public ::testing::WithParamInterface<HostFault> {};

TEST_P(FailingHostCall, ReturnsTheHostCodeAndGivesEverythingBack) {
  constexpr A_Err kCode = 1234;
  SetStatus("Radeon", "OpenCL", "", "");
  // The occurrence-th call of that kind fails with kCode, and the handler must pass kCode back
  // unchanged.
  session.failCall(GetParam().call, kCode, GetParam().occurrence);
  EXPECT_EQ(DrawControl(&session), kCode);
  EXPECT_EQ(Flags(), PF_EO_NONE);
  ExpectEverythingGivenBack();
  // At least one brush was made and released in every one of these failures.
  EXPECT_GT(session.tally(drawbot::ObjectKind::Brush).released, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AboutControl, FailingHostCall,
    ::testing::Values(HostFault{Call::GetSurface, 1}, HostFault{Call::NewImageFromBuffer, 1},
                      HostFault{Call::DrawImage, 1}, HostFault{Call::DrawString, 1}, HostFault{Call::DrawString, 2},
                      HostFault{Call::NewDefaultFont, 2}),
    [](const auto& param) {
      // Test names join the call's name and its occurrence, such as DrawString2.
      return std::string(drawbot::callName(param.param.call)) + std::to_string(param.param.occurrence);
    });

TEST_F(CustomUi, AFailedBackgroundBoxNeitherStopsNorFailsTheEvent) {
  // The background box is optional: a failed brush, rectangle or fill still lets the picture draw
  // and the event count as handled.
  for (Call call : {Call::NewBrush, Call::AddRect, Call::FillPath}) {
    SCOPED_TRACE(drawbot::callName(call));
    // A fresh session per call, so each failure is counted from zero.
    drawbot::DrawingSession fresh{panel};
    fresh.failCall(call, 99, 1);
    EXPECT_EQ(DrawControl(&fresh), PF_Err_NONE);
    EXPECT_EQ(Flags(), PF_EO_HANDLED_EVENT);
    EXPECT_EQ(fresh.images().size(), 1u);
    EXPECT_EQ(fresh.liveObjects(), 0);
  }
  EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST_F(CustomUi, AFailingDrawingReferenceCallIsReturnedUnmarked) {
  // The drawing reference call fails with 77, which comes back as the handler's result.
  session.failCall(Call::GetDrawingReference, 77);
  EXPECT_EQ(DrawControl(&session), 77);
  EXPECT_EQ(Flags(), PF_EO_NONE);
  EXPECT_NE(Log().find("Cannot acquire Drawing Reference"), std::string::npos);
  ExpectEverythingGivenBack();
}

TEST_F(CustomUi, AFailingOverlayCallGivesEverythingBack) {
  SetStatus("", "", "GPU only", "hint");
  drawbot::Canvas window{200, 100, kPanelBackground};
  drawbot::DrawingSession windowSession{window};
  // The second DrawString, the hint, fails; the three objects created by then must all be
  // released.
  windowSession.failCall(Call::DrawString, 55, 2);
  EXPECT_EQ(DrawOverlay(&windowSession), 55);
  EXPECT_EQ(windowSession.liveObjects(), 0);
  EXPECT_EQ(windowSession.createdObjects(), 3);
  EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST_F(CustomUi, AMissingDrawbotSuiteIsReportedWithoutReleasingWhatWasNeverHeld) {
  host.suites().missing.insert(kDRAWBOT_SurfaceSuite);
  EXPECT_NE(DrawControl(&session), PF_Err_NONE);
  EXPECT_EQ(Flags(), PF_EO_NONE);
  EXPECT_EQ(host.suites().outstanding(), 0);
  // Released never exceeds acquired for any suite, so nothing that was not held was given back.
  for (const auto& [name, count] : host.suites().released) EXPECT_LE(count, host.suites().acquired[name]) << name;
}

TEST_F(CustomUi, AMissingHandleSuiteThrowsAfterTheDrawbotSuitesAreGivenBack) {
  host.suites().missing.insert(kPFHandleSuite);
  // The missing handle suite surfaces as a thrown A_Err, not a return code, yet the drawbot suites
  // and objects must already be back.
  try {
    DrawControl(&session);
    ADD_FAILURE() << "no error thrown";
  } catch (A_Err thrown) {
    EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_EQ(host.suites().outstanding(), 0);
  EXPECT_EQ(session.liveObjects(), 0);
}

TEST_F(CustomUi, MalformedUtf8ThrowsAfterEverythingIsGivenBack) {
  SetStatus("", "", "bad \xC3\x28 text", "");
  // Malformed message bytes throw std::range_error from both the control and the overlay, after
  // all objects and suites are returned.
  EXPECT_THROW(DrawControl(&session), std::range_error);
  ExpectEverythingGivenBack();
  drawbot::Canvas window{200, 100, kPanelBackground};
  drawbot::DrawingSession windowSession{window};
  EXPECT_THROW(DrawOverlay(&windowSession), std::range_error);
  EXPECT_EQ(windowSession.liveObjects(), 0);
  EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST_F(CustomUi, TheDispatcherAnswersMalformedTextWithAnErrorCode) {
  SetStatus("", "", "\xFF", "");
  drawbot::EventRecord record = drawbot::effectControlDrawEvent(&session, kControlFrame);
  // Through EffectMain the same conversion failure becomes PF_Err_INTERNAL_STRUCT_DAMAGED instead
  // of an exception.
  EXPECT_EQ(EffectMain(PF_Cmd_EVENT, host.in_data(), host.out_data(), nullptr, nullptr, &record.extra),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(record.extra.evt_out_flags, PF_EO_NONE);
  ExpectEverythingGivenBack();
}

// ---- Text conversion

struct Utf16Case {
  const char* utf8;
  std::u16string units;
};

TEST(Utf16Text, ConvertsUtf8IntoZeroTerminatedUtf16Units) {
  // The cases cover ASCII, two- and three-byte sequences, and a four-byte one that becomes a
  // surrogate pair.
  const Utf16Case cases[] = {
      {"", u""},
      {"GPU: Radeon", u"GPU: Radeon"},
      {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
  };
  for (const Utf16Case& text : cases) {
    SCOPED_TRACE(text.utf8);
    const auto out = ui::stringToUTF16Char(text.utf8);
    for (std::size_t i = 0; i < text.units.size(); ++i) EXPECT_EQ(out[i], text.units[i]) << i;
    // The unit just past the expected text must be the terminating zero; the empty case checks
    // only that.
    EXPECT_EQ(out[text.units.size()], 0);
  }
}

TEST(Utf16Text, RefusesMalformedUtf8) {
  const char* malformed[] = {
      "\x80",              // continuation byte without a lead
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "ok \xE2\x82",       // cut short
      "\xC3\x28",          // lead without continuation
      "\xFF",
  };
  // Each input must throw std::range_error.
  for (const char* text : malformed) EXPECT_THROW(ui::stringToUTF16Char(text), std::range_error) << text;
}

TEST(Utf16Text, CopiesWideUnitsWithATerminatingZero) {
  const wchar_t wide[] = {L'A', 0x00E9, 0xD83D, 0xDE00, 0};
  // Filled with 9 so the copied terminator shows as a written 0.
  DRAWBOT_UTF16Char out[5] = {9, 9, 9, 9, 9};
  // Surrogate units pass through as they are, with no pairing or check.
  ui::stringLiteralIntoUTF16(wide, out);
  const DRAWBOT_UTF16Char expected[5] = {u'A', 0x00E9, 0xD83D, 0xDE00, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
