/*
 * Splits the corner between the inherited ruler-setting behaviour and a select-all square, and
 * works out that split anew for each press and each draw. Ruler finds the two sheet rulers among
 * the sibling views, LabelSquare turns their measuring thickness into the square's top left, and
 * HandleMouseDown and Draw both start from that square, so the part that answers and the part that
 * is drawn agree. No ruler is remembered between calls, so one that comes or goes is picked up at
 * the next.
 */
#include "extensions/Spreadsheet/views/sp_ruler_corner.h"

#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/class_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "ui/views/container.h"

#include <algorithm>

TClass CSpRulerCorner::sClass(kCSpRulerCornerClassTag, kCRulerSettingClassTag, 0,
                              &CSpRulerCorner::RegisterClass);

namespace {

constexpr Fixed kCornerOnePoint = IntToFixed(1);
constexpr int kCornerShadow = 3;
constexpr int kCornerLine = 7;
constexpr int kCornerWhite = -1;
constexpr int kCornerEdge = 4;

RShape CornerLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(kGrayInks[kCornerLine].Record());
    return shape;
}

} // namespace

void CSpRulerCorner::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpRulerCorner), nullptr);
}

CSpRulerCorner::CSpRulerCorner(const CObject* owner, IVLUnknown* controller, CView* superView)
    : CRulerSetting(owner, controller, superView) {}

// Sibling views count from 1 and the walk ends at the first null. Without a container as super
// view it ends at once and the answer is null, so callers must test it.
COpenSpRuler* CSpRulerCorner::Ruler(bool vertical) const {
    auto* box = dynamic_cast<CContainer*>(SuperView());
    for (int32_t i = 1; CView* v = box ? box->Index2SubView(i) : nullptr; ++i)
        if (CObject::IsA(v, kCOpenSpRulerClassTag)) {
            auto* ruler = static_cast<COpenSpRuler*>(v);
            if (ruler->Vertical() == vertical) return ruler;
        }
    return nullptr;
}

TRect CSpRulerCorner::LabelSquare() {
    const COpenSpRuler* v = Ruler(true);
    const COpenSpRuler* h = Ruler(false);
    const auto measuring = [](const COpenSpRuler* r) {
        // Breadth is in points and becomes 16.16 fixed point, rounded: 13.5 gives 884736. A
        // missing ruler counts as 0, which stretches the square to that edge of the corner.
        return r ? static_cast<Fixed>(r->Breadth() * 65536.0 + 0.5) : 0;
    };
    return TRect{measuring(v), measuring(h), Size().x, Size().y};
}

uint32_t CSpRulerCorner::Validate() {
    if (!IsHidden()) return 0;
    DispatchSetVisible(true);
    return 1;
}

int32_t CSpRulerCorner::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                        uint8_t clicks, int16_t part, int32_t extra,
                                        CMouseCommand* command, TEventData* event) {
    const TRect square = LabelSquare();
    if (where.x < square.left || where.y < square.top)
        return CRulerSetting::HandleMouseDown(button, where, modifiers, clicks, part, extra,
                                              command, event);
    COpenSpRuler* ruler = Ruler(true) ? Ruler(true) : Ruler(false);
    CSpView* view = ruler ? ruler->SheetView() : nullptr;
    // A press in the square counts as handled even when there is no sheet to select in.
    if (!view) return 1;
    // The selection is acquired first, because WindowSel is read straight afterwards and must then
    // be the sheet's.
    view->AquireSel(kAquireSelMake);
    if (CMivoSel* s = view->WindowSel(); CObject::IsA(s, kCSpSelectionClassTag))
        static_cast<CSpSelection*>(s)->SelectAll();
    return 1;
}

void CSpRulerCorner::Draw(IFocus* focus, uint16_t pass) {
    const TRect square = LabelSquare();
    // Over the measuring parts, the ordinary corner.
    if (square.left > 0 || square.top > 0) CRulerSetting::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || square.Empty()) return;
    drawer.DrawBackground(focus, square, false);
    TRect frame = square;
    // The bevel stops one point short at the right and bottom, where the two closing lines go.
    frame.right -= kCornerOnePoint;
    frame.bottom -= kCornerOnePoint;
    DrawRuler3DFrame(focus, CoordUnit(), frame, kCornerEdge, kCornerEdge, kCornerEdge, kCornerEdge,
                     kCornerWhite, kCornerShadow);
    focus->DrawShape(CornerLine(square.right - kCornerOnePoint, square.top,
                                square.right - kCornerOnePoint, square.bottom));
    focus->DrawShape(CornerLine(square.left, square.bottom - kCornerOnePoint, square.right,
                                square.bottom - kCornerOnePoint));
}
