#include "extensions/Sound/view/sound_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/application/actors/context_target.h"

TClass CSoundView::sClass(kCSoundViewClassTag, kCMivoViewClassTag, 0, &CSoundView::RegisterClass);

namespace {

// The pass in which a view draws its own content, and the passes the view needs.
constexpr uint16_t kDrawPassContent = 0x2000;
constexpr uint16_t kSndViewDrawNeeds = 0x3;
// The view flag the sound's views carry, and the mouse buttons they take.
constexpr uint16_t kSndViewFlag = 0x20;
constexpr uint8_t kSndMouseMask = 7;
// The icon: 32 points square; the cross over an unplayable sound reaches 3 points beyond it and
// is drawn 3 points wide in red.
constexpr Fixed kIconSide = 32 * kFixedOne;
constexpr Fixed kCrossReach = 3 * kFixedOne;
constexpr Fixed kCrossWidth = 3 * kFixedOne;
constexpr Fixed kIconLineWidth = kFixedOne;
// The main button, and the buttons that open the context menu.
constexpr int32_t kClickMain = 0x01;
constexpr int32_t kClickOthers = 0x06;

RShape LineShape(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line;
    line.x0 = x0;
    line.y0 = y0;
    line.x1 = x1;
    line.y1 = y1;
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

void DrawStyled(IFocus* focus, RShape shape, const RInk& ink, Fixed width) {
    shape.SetInk(ink.Record());
    RStyle style;
    style.SetLineWidth(width);
    shape.SetStyle(style.Record());
    focus->DrawShape(shape);
}

} // namespace

void CSoundView::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSoundView), nullptr);
}

CSoundView::CSoundView(CObject* home, CSoundContents* sound, int16_t containerNumber,
                       CView* superView, const TRect& frame)
    : CMivoView(home, containerNumber) {
    SetShownComponent(sound);
    SetMivoViewFlags(kSndViewFlag, true);
    DeclareHINeeds(kSndViewDrawNeeds, 0);
    SetMouseMask(kSndMouseMask);
    SetLocation(TPoint(frame.left, frame.top));
    SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSoundView::~CSoundView() {
    if (CSoundContents* sound = Sound()) sound->RemoveView(this);
}

CSoundContents* CSoundView::Sound() const {
    CMivoComponent* shown = ShownComponent();
    return CObject::IsA(shown, kCSoundContentsClassTag) ? static_cast<CSoundContents*>(shown)
                                                        : nullptr;
}

TPoint CSoundView::IconSize() {
    return TPoint(kIconSide, kIconSide);
}

uint8_t CSoundView::Look() const {
    CSoundContents* sound = Sound();
    if (!sound) return kSndLookEmpty;
    if (sound->HasData()) return sound->IsOpen() ? kSndLookActive : kSndLookReady;
    return sound->IsRecording() ? kSndLookActive : kSndLookEmpty;
}

TRect CSoundView::IconRect() const {
    const TPoint size = Size();
    const TPoint icon = IconSize();
    const Fixed left = (size.x - icon.x) / 2;
    const Fixed top = (size.y - icon.y) / 2;
    return TRect(left, top, left + icon.x, top + icon.y);
}

void CSoundView::DrawIcon(IFocus* focus, const TPoint& centre, uint8_t look) {
    const Fixed u = kIconSide / 16;
    // A loudspeaker: its box and its cone, and while it sounds, the waves before it.
    const RInk ink(TDirectColor(
        kColorRGB, look == kSndLookEmpty ? 0x9999 : 0, look == kSndLookEmpty ? 0x9999 : 0,
        look == kSndLookActive ? 0xCCCC : (look == kSndLookEmpty ? 0x9999 : 0)));
    const Fixed x = centre.x - 8 * u;
    const Fixed y = centre.y - 8 * u;
    TRect box(x + 1 * u, y + 5 * u, x + 5 * u, y + 11 * u);
    RShape body(kShapeRect, &box, kShapeCopy);
    body.SetFill(look == kSndLookEmpty ? kFillClosedFrame : kFillPaint);
    DrawStyled(focus, body, ink, kIconLineWidth);
    const Fixed coneX = x + 5 * u;
    const Fixed mouthX = x + 10 * u;
    DrawStyled(focus, LineShape(coneX, y + 5 * u, mouthX, y + 1 * u), ink, kIconLineWidth);
    DrawStyled(focus, LineShape(mouthX, y + 1 * u, mouthX, y + 15 * u), ink, kIconLineWidth);
    DrawStyled(focus, LineShape(mouthX, y + 15 * u, coneX, y + 11 * u), ink, kIconLineWidth);
    if (look == kSndLookEmpty) return;
    const int waves = look == kSndLookActive ? 3 : 1;
    for (int w = 0; w < waves; ++w) {
        const Fixed at = x + (12 + w * 2) * u;
        const Fixed reach = (3 + w * 2) * u;
        DrawStyled(focus, LineShape(at, centre.y - reach, at, centre.y + reach), ink,
                   kIconLineWidth);
    }
}

void CSoundView::DrawCross(IFocus* focus, const TPoint& centre) {
    const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0, 0));
    const TPoint icon = IconSize();
    const Fixed dx = icon.x + kCrossReach;
    const Fixed dy = icon.y + kCrossReach;
    DrawStyled(focus, LineShape(centre.x - dx, centre.y - dy, centre.x + dx, centre.y + dy), red,
               kCrossWidth);
    DrawStyled(focus, LineShape(centre.x - dx, centre.y + dy, centre.x + dx, centre.y - dy), red,
               kCrossWidth);
}

void CSoundView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kDrawPassContent)) {
        CView::Draw(focus, pass);
        return;
    }
    if (!focus) return;
    if (hilite == 0) hilite = DesiredHilite();
    const TPoint size = Size();
    const TPoint centre(size.x / 2, size.y / 2);
    DrawIcon(focus, centre, Look());
    CSoundContents* sound = Sound();
    if (sound && sound->HasData() && !sound->IsPlayable()) DrawCross(focus, centre);
}

void CSoundView::SelectHere(const TPoint& where, bool menu) {
    CSoundContents* sound = Sound();
    if (!sound) return;
    uint16_t flags = 0;
    CContextTarget* target = DispatchTargetObject(&flags);
    if (!target) return;
    CSelection* current = target->TopSelection();
    CSoundSelection* selection = nullptr;
    TempRef<CSoundSelection> made;
    if (CObject::IsA(current, kCSoundSelectionClassTag) &&
        static_cast<CSoundSelection*>(current)->Sound() == sound) {
        selection = static_cast<CSoundSelection*>(current);
        selection->SetFocusView(this);
    } else {
        made.Attach(new CSoundSelection(sound, target, ContainerNumber(), this));
        target->SetSelection(made.Get(), 0);
        selection = made.Get();
    }
    if (menu) selection->DoContextMenu(this, &where, 0);
}

int32_t CSoundView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t, uint8_t clicks,
                                    int16_t, int32_t, CMouseCommand*, TEventData*) {
    AddRef();
    TempRef<CSoundView> hold(this);
    CSoundContents* sound = Sound();
    if (!sound) return 1;
    const TRect icon = IconRect();
    const bool onIcon = where.x >= icon.left && where.x < icon.right && where.y >= icon.top &&
                        where.y < icon.bottom;
    if (onIcon && (button & kClickMain)) {
        // Data the device cannot play stay, but the icon refuses them.
        if (sound->HasData() && !sound->IsPlayable()) {
            VHBeep();
            return 1;
        }
        sound->SendPlayStop(true, true);
        InvalidateView(nullptr);
        return 1;
    }
    // The sound has no window of its own to open yet: a double click beside the icon selects it
    // as a single one does.
    (void)clicks;
    SelectHere(where, (button & kClickOthers) != 0);
    return 1;
}

void CSoundView::CheckHilite() {
    const uint8_t desired = DesiredHilite();
    if (desired != hilite && hilite != 0) InvalidateView(nullptr);
    hilite = desired;
}
