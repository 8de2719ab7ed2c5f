// The "Static" class: a text aligned left, centred or right, broken between words to fit, on
// the brush its parent gives in answer to WM_CTLCOLORSTATIC. It takes no focus.
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"

namespace HostControls {

namespace {

uint32_t AlignmentOf(HWND window) {
    switch (StyleOf(window) & kSSTypeMask) {
    case kSSCenter:
        return kTextCenter;
    case kSSRight:
        return kTextRight;
    default:
        return kTextLeft;
    }
}

void PaintStatic(HWND window, const TControlRecord& record, HDC context, const RECT& client) {
    const int32_t back =
        AskBackground(window, kWMCtlColorStatic, context, static_cast<int32_t>(kColorBtnFace));
    HostFillSystemColor(context, client, back);
    DrawControlText(context, TextOf(window), record.font, client,
                    AlignmentOf(window) | kTextWordWrap,
                    IsWindowEnabled(window) ? kColorWindowText : kColorGrayText);
}

LRESULT AnswerStatic(HWND window, TControlRecord&, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMNCCreate:
        // The pointer passes through a text (to the controls a placeholder lies over) unless
        // it asks to be told of clicks.
        if (!(StyleOf(window) & kSSNotify)) PassPointerThrough(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMGetDlgCode:
        return kDlgcStatic;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT StaticProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TControlRecord> parts{PaintStatic, AnswerStatic};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
