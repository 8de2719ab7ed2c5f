/*
 * Draws a sound as an icon and turns mouse clicks on its view into playing, selecting, opening a
 * window or showing a menu. HandleMouseDown sends a main-button click on the icon through
 * PressIcon and TrackIcon to the sound's toggle, and other clicks to ClickBeside, which selects
 * the sound before anything else. The views share one icon model, kept with a count of its users
 * in two variables of this module; the constructor takes a reference and the destructor gives it
 * back. The look is worked out from the sound at each content draw, so the view stores no playing
 * state of its own.
 */
#include "extensions/Sound/view/sound_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/module_entry.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "extensions/Sound/view/sound_window.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/services/service_registry.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/ants_interfaces.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>

TClass CSoundView::sClass(kCSoundViewClassTag, kCMivoViewClassTag, 0, &CSoundView::RegisterClass);

namespace {

// The pass in which a view draws its own content, and the passes the view needs.
constexpr uint16_t kDrawPassContent = 0x2000;
constexpr uint16_t kSndViewDrawNeeds = 0x3;
// The view flag the sound's views carry, and the mouse buttons they take.
constexpr uint16_t kSndViewFlag = 0x20;
// 7 is kClickMain (0x01) and kClickOthers (0x06) together, so the clicks that ClickBeside tells
// apart all reach the view.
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
// The modifications of a click on the icon: the one that selects the sound instead of playing
// it, and the one of the release that asks for the play parameter.
constexpr uint32_t kModSndClick = 0x1D80814;
constexpr uint32_t kModSndSelects = 0x1D80817;
constexpr uint32_t kModSndRelease = 0x1D7F834;
constexpr uint32_t kModSndPlayParameter = 0x1D7F837;
// The message that names the sound a hit on the view finds.
constexpr uint32_t kMsgSndHitToToken = 0x65044;
constexpr uint32_t kElemSndHitValue = 0x65107;
constexpr uint32_t kElemSndHitToken = 0x65117;
constexpr uint32_t kTypeSndHitValuePtr = 0x41850;
constexpr uint32_t kTypeSndTokenPtr = 0x64050;

// The hit value is not looked at: a view shows a single sound, so the token names that sound
// wherever the hit was.
uintptr_t HitToTokenHandler(CObject* self, TMessage*, const TValue*, TToken* token) {
    if (token) token->SetToken(static_cast<CSoundView*>(self)->Sound(), nullptr);
    return 0;
}

// The sound's icon (resource 8500), one model for all views: made on first need, held by the
// module while a view holds it; without the icon service the view draws a loudspeaker itself.
constexpr int16_t kSndIconId = 8500;
// With two views alive the model carries three references: one for each view and this one. The
// count below leaves this one out.
Sorvex::ISorvexIconModel* sIconModel = nullptr; // the module's own reference
int32_t sIconModelViews = 0;                    // views that hold a reference too

// Gives null as soon as the module's domain, the registry or the icon service is missing. The
// registry and the service are let go on return, while the model's reference passes to the caller,
// which keeps it as the module's own.
Sorvex::ISorvexIconModel* MakeIconModel() {
    CDomain* domain = SndModuleDomain();
    if (!domain) return nullptr;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) return nullptr;
    TResSpec icon;
    icon.id = kSndIconId;
    icon.domain = domain;
    return static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
        Sorvex::kMultiStateIconModel, &icon, nullptr, 0, Sorvex::IID_ISorvexIconModel));
}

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
    // The parameters are added in the order in which the handler takes them: the hit value, then
    // the token.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgSndHitToToken, &HitToTokenHandler);
    AddParameter(&sClass, at, kElemSndHitValue, kTypeSndHitValuePtr, 0, 4, 0);
    AddParameter(&sClass, at, kElemSndHitToken, kTypeSndTokenPtr, 0, 4, 0);
}

Sorvex::ISorvexIconModel* CSoundView::AcquireIconModel() {
    // A failure is not remembered: the pointer stays null, so the next view made tries again.
    if (!sIconModel) {
        try {
            sIconModel = MakeIconModel();
        } catch (CException* e) {
            // Without the picture the view draws the icon itself.
            e->Release();
        }
    }
    if (!sIconModel) return nullptr;
    // This reference is the view's, on top of the module's own, and must be given back through
    // ReleaseIconModel so that the count of views follows.
    sIconModel->AddRef();
    ++sIconModelViews;
    return sIconModel;
}

void CSoundView::ReleaseIconModel(Sorvex::ISorvexIconModel* model) {
    if (!model) return;
    model->Release();
    // When only the module's own reference would remain, the module lets go of it too.
    if (--sIconModelViews <= 0 && model == sIconModel) ForgetIconModel();
}

void CSoundView::ForgetIconModel() {
    // The variables are reset before the release, so nothing that runs during it can find the
    // model here. A view that still holds its own reference can go on drawing with it.
    Sorvex::ISorvexIconModel* gone = sIconModel;
    sIconModel = nullptr;
    sIconModelViews = 0;
    if (gone) gone->Release();
}

CSoundView::CSoundView(CObject* home, CSoundContents* sound, int16_t containerNumber,
                       CView* superView, const TRect& frame)
    : CMivoView(home, containerNumber), iconModel(AcquireIconModel()) {
    SetShownComponent(sound);
    SetMivoViewFlags(kSndViewFlag, true);
    DeclareHINeeds(kSndViewDrawNeeds, 0);
    SetMouseMask(kSndMouseMask);
    // A frame from (10, 20) to (110, 60) gives the location (10, 20) and the size 100 by 40. Both
    // are set before the view joins its super view.
    SetLocation(TPoint(frame.left, frame.top));
    SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSoundView::~CSoundView() {
    // The outline is taken away first, while the view is still whole. The sound is asked for last
    // and may be null, since a sound that goes first detaches itself from its views.
    UpdateFeedback(kHiliteLevelNone);
    ReleaseIconModel(iconModel);
    if (CSoundContents* sound = Sound()) sound->RemoveView(this);
}

CSoundContents* CSoundView::Sound() const {
    CMivoComponent* shown = ShownComponent();
    return CObject::IsA(shown, kCSoundContentsClassTag) ? static_cast<CSoundContents*>(shown)
                                                        : nullptr;
}

TPoint CSoundView::IconSize() {
    TPoint size(kIconSide, kIconSide);
    // The shared model is asked, not a view's own, because this method is static; without a model
    // the 32 points stand.
    if (sIconModel) sIconModel->GetSize(&size);
    return size;
}

uint8_t CSoundView::Look() const {
    CSoundContents* sound = Sound();
    if (!sound) return kSndLookEmpty;
    // Data come before recording: a sound with data is active only while open, and IsRecording
    // counts only for a sound without data.
    if (sound->HasData()) return sound->IsOpen() ? kSndLookActive : kSndLookReady;
    return sound->IsRecording() ? kSndLookActive : kSndLookEmpty;
}

TRect CSoundView::IconRect() const {
    const TPoint size = Size();
    const TPoint icon = IconSize();
    // In a view of 100 by 40 points, an icon of 32 by 32 gets left 34, top 4, right 66 and bottom
    // 36. A view narrower than the icon gives a negative left, so the icon stays centred and
    // reaches over both edges.
    const Fixed left = (size.x - icon.x) / 2;
    const Fixed top = (size.y - icon.y) / 2;
    return TRect(left, top, left + icon.x, top + icon.y);
}

void CSoundView::DrawIcon(IFocus* focus, const TPoint& centre, uint8_t look) {
    if (iconModel) {
        iconModel->DrawAt(&centre, focus, look);
        return;
    }
    // The drawing uses a grid of 16 by 16 units with the centre at (8, 8); for an icon of 32
    // points a unit is 2 points.
    const Fixed u = kIconSide / 16;
    // A loudspeaker: its box and its cone, and while it sounds, the waves before it.
    const RInk ink(TDirectColor(
        kColorRGB, look == kSndLookEmpty ? 0x9999 : 0, look == kSndLookEmpty ? 0x9999 : 0,
        look == kSndLookActive ? 0xCCCC : (look == kSndLookEmpty ? 0x9999 : 0)));
    // The ink is black for the ready look, blue for the active one and grey for the empty one.
    // From this corner the box runs from 2 to 10 points across and from 10 to 22 down.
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
    // The empty look ends here: an outlined box and a cone in grey, without waves.
    if (look == kSndLookEmpty) return;
    const int waves = look == kSndLookActive ? 3 : 1;
    for (int w = 0; w < waves; ++w) {
        // The waves stand at 24, 28 and 32 points from the left of the grid and reach 6, 10 and 14
        // points above and below the centre. The ready look draws only the first.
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

void CSoundView::DrawPressed(IFocus* focus) {
    // The icon pressed in: its rectangle framed and the icon in its active look.
    const TRect icon = IconRect();
    TPoint device;
    GetDevicePointSize(&device);
    // The frame is one device point larger than the icon on each side, so a grey edge shows around
    // it. The grey is painted first, because the icon goes on top.
    TRect frame(icon.left - device.x, icon.top - device.y, icon.right + device.x,
                icon.bottom + device.y);
    const RInk grey(TDirectColor(kColorRGB, 0xCCCC, 0xCCCC, 0xCCCC, 0));
    RShape back(kShapeRect, &frame, kShapeCopy);
    back.SetFill(kFillPaint);
    DrawStyled(focus, back, grey, kIconLineWidth);
    const TPoint size = Size();
    // The active look is used whatever Look would answer, so an empty sound also seems pressed in.
    DrawIcon(focus, TPoint(size.x / 2, size.y / 2), kSndLookActive);
}

void CSoundView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kDrawPassContent)) {
        CView::Draw(focus, pass);
        return;
    }
    if (!focus) return;
    // Zero means that no hilite state has been noted yet. The first content draw notes it without
    // touching the outline, and from then on CheckHilite can see a change.
    if (hilite == 0) hilite = DesiredHilite();
    const TPoint size = Size();
    const TPoint centre(size.x / 2, size.y / 2);
    DrawIcon(focus, centre, Look());
    CSoundContents* sound = Sound();
    if (sound && sound->HasData() && !sound->IsPlayable()) DrawCross(focus, centre);
}

CSoundSelection* CSoundView::SelectHere() {
    CSoundContents* sound = Sound();
    if (!sound) return nullptr;
    TWindowTargetHold target(this);
    if (!target.Open()) return nullptr;
    // A selection of the same sound is used again and only its focus moves here, so two views of
    // one sound in a window share it instead of replacing each other's.
    CSelection* current = target->TopSelection();
    if (CObject::IsA(current, kCSoundSelectionClassTag) &&
        static_cast<CSoundSelection*>(current)->Sound() == sound) {
        auto* selection = static_cast<CSoundSelection*>(current);
        selection->SetFocusView(this);
        return selection;
    }
    TempRef<CSoundSelection> made(
        new CSoundSelection(sound, target.Get(), ContainerNumber(), this));
    // The target holds the selection from now on, unless the window closed meanwhile.
    return target.Set(made.Get(), 0) ? made.Get() : nullptr;
}

bool CSoundView::TrackIcon(IPressInput* input, const TPoint& where) {
    return TrackPressWithLook(this, IconRect(), where, input,
                              [this](IFocus* focus) { DrawPressed(focus); });
}

bool CSoundView::PressIcon(IPressInput* input, const TPoint& where,
                           const uint8_t* releaseModifiers) {
    CSoundContents* sound = Sound();
    if (!sound) return false;
    // Data the device cannot play stay, but the icon refuses them.
    if (sound->HasData() && !sound->IsPlayable()) {
        VHBeep();
        return false;
    }
    // This runs until the press ends, and the input writes the release's modifiers meanwhile. That
    // is why they come in by pointer and are read only afterwards; a null pointer counts as no
    // modifiers.
    const bool inside = TrackIcon(input, where);
    // The release's modifiers are only known once the press ends.
    const std::vector<uint32_t> release =
        ModificationValues(kModSndRelease, releaseModifiers ? *releaseModifiers : 0, 0);
    const bool playParameter =
        std::find(release.begin(), release.end(), kModSndPlayParameter) != release.end();
    // Done for a release outside the icon as well, so that the view is drawn again with its
    // current look in either case.
    InvalidateView(nullptr);
    if (!inside) return false;
    sound->PlayStopToggle(playParameter, true);
    return true;
}

bool CSoundView::ClickSelects(uint8_t modifiers, uint8_t clicks) {
    const std::vector<uint32_t> actions = ModificationValues(kModSndClick, modifiers, clicks);
    return std::find(actions.begin(), actions.end(), kModSndSelects) != actions.end();
}

void CSoundView::ClickBeside(int32_t button, const TPoint& where, uint8_t clicks) {
    // The selection comes first for every button, so a double click also selects before the window
    // opens. The window opens even if no selection could be made, but the menu needs one.
    CSoundSelection* selection = SelectHere();
    if ((button & kClickMain) && clicks > 1) {
        OpenSoundWindow();
        return;
    }
    if (selection && (button & kClickOthers)) selection->DoContextMenu(this, &where, 0);
}

int32_t CSoundView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                    uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                    TEventData* event) {
    // The press runs a loop of its own, and playing, a window or a menu may follow; this reference
    // keeps the view alive until the method returns.
    AddRef();
    TempRef<CSoundView> hold(this);
    if (!Sound()) return 1;
    const auto mods = static_cast<uint8_t>(modifiers);
    const bool onIcon = IconRect().Contains(where);
    // A click on the icon with another button, or with modifiers that select, falls through to
    // ClickBeside and is treated like one next to the icon.
    if (onIcon && (button & kClickMain) && !ClickSelects(mods, clicks)) {
        // Made before the input, which keeps a plain pointer to it, and so destroyed after it.
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(this, kTrackLeftButton, where, mods, 0, event));
        tracker->PinAutoScrolling();
        // The input notes the modifiers as they are when the button goes up.
        struct TReleaseInput final : IPressInput {
            explicit TReleaseInput(CMouseTracker* t) : tracker(t), inner(t) {}
            uint16_t NextChange(TPoint* point) override {
                const uint16_t change = inner.NextChange(point);
                // Noted after each change, so the value left when the press ends belongs to the
                // last change read.
                released = tracker->CurrentModifiers();
                return change;
            }
            CMouseTracker* tracker;
            TTrackerPressInput inner;
            uint8_t released = 0;
        } input(tracker.Get());
        // If the press ends before a change is read, the modifiers of the mouse down stand in for
        // the release's.
        input.released = mods;
        PressIcon(&input, where, &input.released);
        return 1;
    }
    ClickBeside(button, where, clicks);
    return 1;
}

bool CSoundView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    // The base class decides first; tests other than a drag, and those it answers with false, keep
    // its result untouched.
    const bool answer = CMivoView::DoHitTest(test, hit, goOn);
    if (!test || !answer || test->message != kHitTestDrag) return answer;
    // Only a sound or sound data drop onto a sound, and always as a copy.
    auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    const TTypesArray* offered = types ? types->DropTypes() : nullptr;
    // The first fitting type wins: if sound data come second in the offer, k is 1 and later types
    // are not looked at. A dragger without both interfaces never enters the loop and ends as no
    // hit.
    for (int32_t k = 0; drag && offered && k < offered->Count(); ++k) {
        const uint32_t type = (*offered)[k].type;
        if (type != kCSoundContentsClassTag && type != kSoundDataType) continue;
        drag->AcceptDropType(k, false);
        drag->SetCantMove(true);
        test->dropHit = true;
        *hit = true;
        return answer;
    }
    *hit = false;
    return answer;
}

void CSoundView::UpdateFeedback(uint8_t state) {
    TRect box;
    if (state != kHiliteLevelNone) {
        TPoint device;
        GetDevicePointSize(&device);
        // The box lies one device point inside the view: with a device point of 1, a view of 100
        // by 40 gives (1, 1) to (99, 39). Taking the outline away needs no box, so it stays as
        // constructed.
        box = TRect(device.x, device.y, Size().x - device.x, Size().y - device.y);
    }
    Sorvex::UpdateViewAnts(feedback, this, state, box);
}

void CSoundView::CheckHilite() {
    const uint8_t desired = DesiredHilite();
    // Nothing is shown while the old state is still zero; the wanted state is only noted, and the
    // outline follows at the next change.
    if (desired != hilite && hilite != 0) UpdateFeedback(desired);
    hilite = desired;
}
