// The host side of custom UI: the "PF Effect Custom UI Suite" and the event records the host
// hands an effect with PF_Cmd_EVENT, for the effect panel's control and for a whole window.
#pragma once
#include "AE_EffectSuites.h"
#include "DrawingSession.h"

namespace drawbot {

const void* customUiSuite();

// A window context and the event that refers to it. Neither may move: the event points at the
// context. A null session gives a context without a drawing reference.
struct EventRecord {
  EventRecord(DrawingSession* session, PF_WindowType window, PF_EffectArea area, PF_Rect frame,
              PF_EventType type = PF_Event_DRAW);
  EventRecord(const EventRecord&) = delete;
  EventRecord& operator=(const EventRecord&) = delete;

  PF_Context context{};
  PF_EventExtra extra{};
};

// A draw event for the effect's control in the effect panel, `frame` being the control's rectangle.
EventRecord effectControlDrawEvent(DrawingSession* session, PF_Rect frame);
// A draw event for a composition or layer window of the canvas's whole size.
EventRecord windowDrawEvent(DrawingSession* session, PF_WindowType window);

}  // namespace drawbot
