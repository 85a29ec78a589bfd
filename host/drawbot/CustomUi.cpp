/*
 * Gives a plug-in its drawing reference through a one-function custom UI suite, and builds the
 * contexts and draw events that carry that reference; the suite accepts only a context stamped
 * with kContextMagic by the EventRecord constructor.
 */
#include "CustomUi.h"

#include "DrawbotObjects.h"

namespace drawbot {
namespace {

constexpr A_u_long kContextMagic = 0x43747848;  // marks contexts this host made

PF_Err GetDrawingReference(const PF_ContextH contextH, DRAWBOT_DrawRef* reference) {
  // Null handles and contexts without the stamp are rejected before anything is written to
  // reference.
  if (!contextH || contextH->magic != kContextMagic || !reference) return PF_Err_BAD_CALLBACK_PARAM;
  *reference = nullptr;
  auto* draw = static_cast<DRAWBOT_DrawRef>(contextH->reserved_drawref);
  // A context made with no session yields a null reference and success; otherwise the session may
  // return an injected fault, which leaves the reference null.
  if (draw) {
    if (A_Err fault = draw->session->enter(Call::GetDrawingReference)) return fault;
  }
  *reference = draw;
  return PF_Err_NONE;
}

PF_EffectCustomUISuite1 customUi{GetDrawingReference};

}  // namespace

const void* customUiSuite() { return &customUi; }

EventRecord::EventRecord(DrawingSession* session, PF_WindowType window, PF_EffectArea area, PF_Rect frame,
                         PF_EventType type) {
  context.magic = kContextMagic;
  context.w_type = window;
  context.reserved_drawref = session ? session->drawRef() : nullptr;
  extra.contextH = &context;
  extra.e_type = type;
  extra.u.draw.update_rect = frame;
  extra.u.draw.depth = 32;
  extra.effect_win.area = area;
  extra.effect_win.current_frame = frame;
  extra.evt_out_flags = PF_EO_NONE;
}

EventRecord effectControlDrawEvent(DrawingSession* session, PF_Rect frame) {
  return EventRecord(session, PF_Window_EFFECT, PF_EA_CONTROL, frame);
}

EventRecord windowDrawEvent(DrawingSession* session, PF_WindowType window) {
  // A null session gives a 0 by 0 rectangle.
  const PF_Rect whole{0, 0, session ? session->canvas().width() : 0, session ? session->canvas().height() : 0};
  return EventRecord(session, window, PF_EA_NONE, whole);
}

}  // namespace drawbot
