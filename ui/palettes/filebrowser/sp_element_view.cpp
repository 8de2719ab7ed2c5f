/*
 * Draws the tiles of the file browser, one for a kind of component or for a file, and turns
 * pointer moves, presses and menu commands into actions on them. The state they share is `hover`:
 * 0 at rest, 1 under the pointer, 2 pressed, 3 pressed with the pointer outside. A hit test starts
 * a mouse watch and sets 1, which may bring a pop-up with the full label and, for a file, a timer
 * for its path. A press ends all that before it tracks the mouse. Reports from watch, timer and
 * pop-up come through a link object that the destructor cuts first.
 */
#include "ui/palettes/filebrowser/sp_element_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/application/application.h"
#include "text/styles/ui_text_styles.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/palettes/filebrowser/sp_element_controller.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"
#include "core/kernel/message.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "graphics/shapes/bitmap_interface.h"
#include "core/kernel/interface_impl.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/text_style_data.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/views/help_window_interfaces.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_overlay_interfaces.h"

#include <algorithm>
#include <string>

using namespace Sorvex;

TClass CSPElementView::sClass(kCSPElementViewClassTag, kCViewClassTag, 0,
                              &CSPElementView::RegisterClass);
// Component and file tiles name kCSPElementViewClassTag as their parent class, the class on which
// RegisterClass puts the handler of the menu commands.
TClass CSPComponentView::sClass(kCSPComponentViewClassTag, kCSPElementViewClassTag, 0,
                                &CSPComponentView::RegisterClass);
TClass CSPFileView::sClass(kCSPFileViewClassTag, kCSPElementViewClassTag, 0,
                           &CSPFileView::RegisterClass);

namespace {

// The label's text style, the tiles' drawing passes and the caution of a file that is gone.
constexpr int32_t kLabelTextStyle = 15;
constexpr int16_t kCautionFileGone = 18;
constexpr uint16_t kPostForUser = 16;
// The side of a tile's picture.
constexpr int32_t kPictureSide = 48;
// A tile draws in the pass before its sub-views and takes presses of the first button.
constexpr uint16_t kTileDrawNeeds = 0x4;
constexpr uint8_t kTileMouseMask = 1;

// The messages of the tiles' context menus (their commands' tags with the low four bits clear).
constexpr uint32_t kMsgMakeDefault = 0x17F7070;
constexpr uint32_t kMsgAddToFavourites = 0x17F70B0;
constexpr uint32_t kMsgShowInFileManager = 0x17F7080;
constexpr uint32_t kMsgOpenTile = 0x17F7090;
constexpr uint32_t kMsgNewFromTemplate = 0x17F70A0;
constexpr uint32_t kMsgOpenOriginal = 0x17F70C0;
constexpr uint32_t kMsgRemove = 0x7D060;
// The create-element message a favourites panel takes files with.
constexpr uint32_t kMsgCreateElement = 0x7D034;
constexpr uint32_t kElemElementClass = 0x7D047;
constexpr uint32_t kElemValues = 0x7D017;
constexpr uint32_t kClassFileSpec = 0x1F6840;
constexpr uint32_t kTypeClassTag = 0x3E800;
// A press with these modifier bits shows the context menu.
constexpr uint32_t kMenuModifiers = 0x6;
constexpr int32_t kRightButton = 2;

// The unchecked cast holds because CSPElementView::RegisterClass registers this handler on the
// tile's own class. Errors thrown by a command are not caught here; they pass on to whoever sent
// the message.
uintptr_t TileCommandHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPElementView*>(self)->CommandMessage(message));
}

// Tells the user's cancelling apart from real failures. A press passes a cancellation on and
// swallows other errors, while CSPFileView::Open does the reverse: there a cancellation means that
// the entry stays, and other errors go on.
bool IsCancellation(CException* e) {
    return e->IsA(kCCancelExceptionClassTag);
}

void FillRect(IFocus* focus, TRect r, TInkData* ink) {
    RShape face(kShapeRect, &r, kShapeCopy);
    face.SetFill(kFillPaint);
    face.SetInk(ink);
    focus->DrawShape(face);
}

void FrameRect(IFocus* focus, TRect r, TInkData* ink) {
    RShape frame(kShapeRect, &r, kShapeCopy);
    frame.SetFill(kFillClosedFrame);
    frame.SetInk(ink);
    focus->DrawShape(frame);
}

// A page with a folded corner, the kind's short text on it.
void DrawPage(IFocus* focus, Fixed offset, const std::u16string& mark, bool dimmed,
              TInkData* band) {
    // From the 48-point square, 6 points come off at the left and the right, so the page is 36
    // points wide and 48 high. A null `band` leaves the strip out, which is how file tiles differ
    // from component tiles.
    const Fixed half = IntToFixed(kPictureSide / 2);
    const Fixed centre = IntToFixed(kSPPictureCentre) + offset;
    TRect page(centre - half + IntToFixed(6), centre - half, centre + half - IntToFixed(6),
               centre + half);
    FillRect(focus, page, kWhiteInk.Record());
    TRect strip(page.left, page.top + IntToFixed(8), page.right, page.top + IntToFixed(16));
    if (band) FillRect(focus, strip, band);
    FrameRect(focus, page, (dimmed ? kGrayInks[3] : kGrayInks[7]).Record());
    if (mark.empty()) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    const CStr text(mark.c_str());
    // The mark is centred by its measured width but not clipped to the page, so callers keep it
    // short: one character for a component, at most four for a file.
    const Fixed width = gSPLabelTextWidth(text);
    TPoint anchor(centre - width / 2, page.bottom - IntToFixed(10));
    RShape shape(&text, &anchor);
    shape.SetStyle(style.Record());
    shape.SetInk((dimmed ? kGrayInks[4] : kBlackInk).Record());
    focus->DrawShape(shape);
}

// A service of the registry, with a reference; null without it.
template <class I>
I* AcquireRegistered(const TGUID& service, const TGUID& iid) {
    // The result is merely cast to I, so `iid` must be the identifier of that same interface. The
    // caller owns the reference returned and has to release it; the callers here put it into a
    // TempRef or test it for null first.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    return registry ? static_cast<I*>(registry->AcquireService(service, iid)) : nullptr;
}

// The pop-up's inner margin and a path row's icon, in points.
constexpr int32_t kPopUpMargin = 2;
constexpr int32_t kPathIconSide = 16;

Fixed MeasureLabelText(const CStr& text) {
    RStyle style(UITextStyle(kLabelTextStyle));
    return style.TextWidth(text);
}

void MeasureLabelMetric(TCharStyleMetric* out) {
    RStyle style(UITextStyle(kLabelTextStyle));
    style.CharStyleMetric(out);
}

} // namespace

// Label widths and metrics in this code are measured through these two pointers, which are called
// without a null check. A function put here has to measure in the style kLabelTextStyle that the
// text is drawn with, or centring, the test for truncation and the size of the pop-ups no longer
// fit the drawn text.
Fixed (*gSPLabelTextWidth)(const CStr& text) = &MeasureLabelText;
void (*gSPLabelTextMetric)(TCharStyleMetric* out) = &MeasureLabelMetric;

// The tile's link to its mouse watch, its path timer and its pop-up: they hold the link, the
// link holds the tile only by its pointer, and the tile has the link forget it when it goes, so
// that a report that comes late does nothing.
class XSPElementViewWatcher final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IMouseInRegionWatcherEvent, ITimerFunction, IViewOverlayEvents>> {
public:
    explicit XSPElementViewWatcher(CSPElementView* v) : view(v) {}
    // Called from the tile's destructor. The watch, timer or pop-up may keep the link alive longer
    // than the tile, and with `view` null Guarded returns before it touches the tile.
    void Forget() { view = nullptr; }

    void MouseLeft() override {
        Guarded([this] { view->MouseLeft(); });
    }
    void Fire(ITimer*) override {
        // The class is tested before the cast because the link serves component tiles too; only a
        // file tile has a path to show.
        Guarded([this] {
            if (view->IsA(kCSPFileViewClassTag)) static_cast<CSPFileView*>(view)->ShowPath();
        });
    }
    void DrawOverlay(IFocus* focus) override {
        if (focus) Guarded([this, focus] { view->DrawPopUp(focus); });
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }

private:
    template <class F>
    void Guarded(F&& work) {
        // The reports share this path. The tile is held for the length of the work, because a
        // report may set off calls that give up the last other reference, and the members are
        // still used after them. Exceptions stop here and do not reach the watch, timer or pop-up
        // that made the call.
        if (!view) return;
        view->AddRef();
        TempRef<CView> hold(view);
        try {
            work();
        } catch (CException* e) {
            e->Release(); // a hover that fails leaves the tile as it is
        }
    }
    CSPElementView* view; // not counted
};

// ---- the tile ----

void CSPElementView::RegisterClass() {
    // A command's tag must stand in this list and have a case in CommandMessage as well; with one
    // of the two missing the menu item has no effect.
    for (uint32_t tag : {kMsgMakeDefault, kMsgAddToFavourites, kMsgShowInFileManager, kMsgOpenTile,
                         kMsgNewFromTemplate, kMsgOpenOriginal, kMsgRemove})
        RegisterMessageMethod(&sClass, tag, &TileCommandHandler);
}

// Runs a command from the tile's context menu. A query is answered with 0 as soon as the tile is
// known to take the command, and nothing is carried out.
int32_t CSPElementView::CommandMessage(TMessage* message) {
    if (!message) return kStatusNotHandled;
    // The low four bits do not take part in telling commands apart: 0x17F7073, for example,
    // becomes 0x17F7070 and makes the tile's element the default.
    const uint32_t tag = message->MessageTag() & ~0xFu;
    const bool isFile = IsA(kCSPFileViewClassTag);
    // This test also protects the casts to CSPFileView below. A component tile gets past it just
    // for make default, open and remove, so a new command that needs a file must not be added to
    // these exceptions.
    if (!isFile && tag != kMsgMakeDefault && tag != kMsgOpenTile && tag != kMsgRemove)
        return kStatusNotHandled;
    if (message->IsQuery()) return 0;
    // Opening may close the window and removing takes the tile out of its panel, so the tile could
    // lose its last reference in the middle of its own method. The AddRef is paired with the
    // TempRef, which gives the reference back on return or on an exception.
    AddRef();
    TempRef<CView> hold(this);
    switch (tag) {
    case kMsgMakeDefault:
        MakeDefault();
        return 0;
    case kMsgAddToFavourites:
        static_cast<CSPFileView*>(this)->AddToFavourites();
        return 0;
    case kMsgShowInFileManager:
        static_cast<CSPFileView*>(this)->ShowInFileManager();
        return 0;
    case kMsgOpenTile:
    case kMsgNewFromTemplate:
        Open(false);
        return 0;
    case kMsgOpenOriginal:
        Open(true);
        return 0;
    case kMsgRemove:
        // The tile does not take itself away: the controller owns the list, and its status, 0 or a
        // refusal, becomes the answer to the command.
        return elementController ? elementController->RemoveElement(this) : kStatusNotAvailable;
    default:
        return kStatusNotHandled;
    }
}

// The content of the menu depends on the panel that made the tile, so the tile passes the request
// to its controller. Without a controller there is no menu.
bool CSPElementView::GetContextualMenu(CView*, TPoint*, TValue* menu) {
    return elementController && elementController->BuildContextMenu(this, menu);
}

// The controller may be null, and the methods test for that. Otherwise the tile holds a reference
// until its destructor, but the controller's own Controller() can become null earlier, once the
// panel is disconnected, so both steps need a test.
CSPElementView::CSPElementView(const CObject* owner, ISPElementController* controller)
    : CView(owner, nullptr, nullptr, kViewWantsMouseHits), elementController(controller) {
    if (elementController) elementController->AddRef();
    DeclareHINeeds(kTileDrawNeeds, kTileMouseMask);
    const TRect frame(0, 0, IntToFixed(kSPTileWidth), IntToFixed(kSPTileHeight));
    Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
}

CSPElementView::~CSPElementView() {
    // What the watch, the timer or the pop-up still report reaches the tile no more.
    if (link) link->Forget();
    StopWatch();
    if (popUp) popUp->Release();
    if (link) link->Release();
    if (elementController) elementController->Release();
}

// Made at the first use, so a tile that the pointer never reaches has none. The tile keeps one
// reference, which the destructor gives up after Forget.
XSPElementViewWatcher* CSPElementView::Link() {
    if (!link) link = new XSPElementViewWatcher(this);
    return link;
}

// True when the text is wider than the label area; a text of exactly kSPLabelWidth still fits.
// Draw comes to the same result from the text's starting position, so a change to one of them has
// to be made in both.
bool CSPElementView::LabelTruncated() const {
    if (label.IsEmpty()) return false;
    RStyle style(UITextStyle(kLabelTextStyle));
    return gSPLabelTextWidth(label) > IntToFixed(kSPLabelWidth);
}

// The height of one line rounded to whole points, plus 2. A style without a height of its own gets
// ascent plus descent: 10 and 3 make a line of 13 and a row of 15.
Fixed CSPElementView::RowHeight() {
    RStyle style(UITextStyle(kLabelTextStyle));
    TCharStyleMetric metric;
    gSPLabelTextMetric(&metric);
    const Fixed line = metric.values[kMetricHeight] > 0
                           ? metric.values[kMetricHeight]
                           : metric.values[kMetricAscent] + metric.values[kMetricDescent];
    return IntToFixed(FixedRound(line) + 2);
}

void CSPElementView::StopWatch() {
    if (!watch) return;
    // `watch` is cleared before Stop because the stop comes back through the link into MouseLeft,
    // which releases whatever `watch` holds. Left in place, the watch would be released there and
    // again below.
    IMouseInRegionWatcher* ended = watch;
    watch = nullptr;
    // The stop reports that the pointer left: the tile is no longer under it.
    try {
        ended->Stop();
    } catch (CException* e) {
        e->Release();
    }
    ended->Release();
}

void CSPElementView::MouseLeft() {
    if (watch) {
        watch->Release();
        watch = nullptr;
    }
    // The hover ends here only from state 1. During a press, states 2 and 3 belong to the loop in
    // HandleMouseDown, and a late report must not reset them.
    if (hover == 1) SetHover(false);
}

// Moves the tile between states 0 and 1, and does nothing when the state is already right. The
// full label is shown just for a label that is cut off. CSPFileView overrides this to run its path
// timer, so calls go through the virtual method.
void CSPElementView::SetHover(bool on) {
    const int32_t now = on ? 1 : 0;
    if (now == hover) return;
    hover = now;
    if (!on)
        HideOverlay();
    else if (LabelTruncated())
        ShowFullLabel();
    InvalidateView(nullptr);
}

void CSPElementView::HideOverlay() {
    popUpRows.clear();
    if (!popUp) return;
    // `popUp` is null before Hide is called, so anything that comes back to the tile during the
    // hiding finds no pop-up to use or to release a second time.
    IHelpWindow* gone = popUp;
    popUp = nullptr;
    gone->Hide();
    gone->Release();
}

// A pop-up that is already there is left alone, be it the label or a file's path. The size adds 6
// points to the text's width, 3 on each side, which matches the left edge of 3 that DrawPopUp uses
// without icons.
void CSPElementView::ShowFullLabel() {
    if (popUp) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    popUpRows = {label.ToUTF16()};
    const TPoint size(gSPLabelTextWidth(label) + IntToFixed(2 * kPopUpMargin + 2),
                      RowHeight() + IntToFixed(2 * kPopUpMargin));
    // The anchor is the middle of the label area, one point above its top. When no pop-up could be
    // shown the row is taken back, so that `popUpRows` does not describe something that is not on
    // the screen.
    if (!ShowPopUp(
            TPoint(IntToFixed(kSPLabelInset + kSPLabelWidth / 2), IntToFixed(kSPLabelTop - 1)),
            size))
        popUpRows.clear();
}

// Places the pop-up with its top centre at `anchor`, in the tile's coordinates, and makes the
// window when there is none yet. False means that the tile is in no window or that the pop-up
// service gave nothing; callers then clear their rows. `popUpRows` must be filled before the call,
// as the pop-up may draw at once.
bool CSPElementView::ShowPopUp(const TPoint& anchor, const TPoint& size) {
    CView* windowView = EnclosingWinWindowView();
    if (!windowView) return false;
    TempRef<Win::IWinWindowAccess> access(
        static_cast<Win::IWinWindowAccess*>(windowView->AcquireInterface(IID_IWinWindowAccess)));
    HWND owner = access ? access->WinWindow() : nullptr;
    if (!owner) return false;
    // Two corners are converted, not one corner and a size, so the scale between view units and
    // window pixels goes into width and height as well. Both are then kept at 1 pixel or more.
    TPoint corners[2] = {anchor, TPoint(anchor.x + size.x, anchor.y + size.y)};
    LocalToGlobal(corners, windowView, 2);
    const TIntPoint from = access->ViewPosToWinPos(corners[0]);
    const TIntPoint to = access->ViewPosToWinPos(corners[1]);
    POINT screen{from.x, from.y};
    ClientToScreen(owner, &screen);
    const int32_t width = std::max(to.x - from.x, 1);
    const int32_t height = std::max(to.y - from.y, 1);
    // A pop-up wider than the room beside the tile stays on the screen.
    const RECT desk = HostVirtualScreen();
    // `screen.x` is the middle of the pop-up, so the limits lie half a width inside the desktop.
    // On a desktop from 0 to 1920 with a width of 301, the middle stays between 150 and 1769. For
    // a pop-up wider than the desktop the inner maximum makes the left limit win, so that the
    // start of the text stays visible.
    screen.x = std::max(screen.x, desk.left + width / 2);
    screen.x =
        std::min(screen.x, std::max<int32_t>(desk.right - (width + 1) / 2, desk.left + width / 2));
    const float at[2] = {static_cast<float>(screen.x), static_cast<float>(screen.y)};
    const float pixels[2] = {static_cast<float>(width), static_cast<float>(height)};
    if (!popUp) {
        TempRef<IHelpWindowService> service(AcquireRegistered<IHelpWindowService>(
            CLSID_XWinHelpWindowService, IID_IHelpWindowService));
        if (!service) return false;
        // The pop-up draws through the link and not through the tile itself, so a draw request
        // that comes after the tile is gone is dropped.
        popUp = static_cast<IHelpWindow*>(
            service->CreateHelpWindow(static_cast<IViewOverlayEvents*>(Link()), kHelpAnchorCentre,
                                      kHelpAnchorStart, IID_IHelpWindow));
        if (!popUp) return false;
    }
    popUp->ShowAt(at, pixels);
    popUp->Invalidate();
    return true;
}

// Draws the rows of either pop-up. PopUpIconSide decides which: 0 gives plain text for the label,
// 16 gives an icon before each name of a path. The pop-up's size is worked out elsewhere, in
// ShowFullLabel and ShowPath, so margins and row height here must agree with those two.
void CSPElementView::DrawPopUp(IFocus* focus) {
    float size[2] = {0, 0};
    if (popUp) popUp->GetSize(size);
    TRect back(0, 0, IntToFixed(static_cast<int32_t>(size[0])),
               IntToFixed(static_cast<int32_t>(size[1])));
    FillRect(focus, back, kWhiteInk.Record());
    FrameRect(focus, back, kGrayInks[4].Record());
    RStyle style(UITextStyle(kLabelTextStyle));
    TCharStyleMetric metric;
    gSPLabelTextMetric(&metric);
    const int32_t side = PopUpIconSide();
    const Fixed text = RowHeight() - IntToFixed(2);
    // With icons a row is at least 17 points high, the icon and one point; ShowPath computes the
    // same value for the height of the pop-up. With a RowHeight of 15, four rows of a path take 68
    // points, and the margins of 2 above and below make 72.
    const Fixed row = std::max(RowHeight(), IntToFixed(side > 0 ? side + 1 : 0));
    const Fixed left = IntToFixed(side > 0 ? side + 6 : kPopUpMargin + 1);
    Fixed top = IntToFixed(kPopUpMargin);
    for (size_t k = 0; k < popUpRows.size(); ++k, top += row) {
        if (side > 0) {
            const Fixed iconTop = top + (row - IntToFixed(side)) / 2;
            DrawPopUpIcon(
                focus, k,
                TRect(IntToFixed(2), iconTop, IntToFixed(2 + side), iconTop + IntToFixed(side)));
        }
        // The text's line stands in the middle of its row, on whole points.
        const Fixed baseline =
            IntToFixed(FixedRound(top + (row - text) / 2 + metric.values[kMetricAscent]));
        const CStr line(popUpRows[k].c_str());
        TPoint anchor(left, baseline);
        RShape shape(&line, &anchor);
        shape.SetStyle(style.Record());
        shape.SetInk((disabled ? kGrayInks[4] : kBlackInk).Record());
        focus->DrawShape(shape);
    }
}

void CSPElementView::SetLabel(const CStr& text) {
    label = text;
    InvalidateView(nullptr);
}

void CSPElementView::SetEmphasis(bool on) {
    if (emphasis == on) return;
    emphasis = on;
    InvalidateView(nullptr);
}

void CSPElementView::SetDisabled(bool on) {
    if (disabled == on) return;
    disabled = on;
    InvalidateView(nullptr);
}

void CSPElementView::Draw(IFocus* focus, uint16_t pass) {
    CView::Draw(focus, pass);
    // The sub-views' other passes are skipped, so the picture and the label are drawn once,
    // beneath any sub-views.
    if (!focus || !(pass & kPassBefore)) return;
    // In state 2 picture and label move one point right and down, which makes the tile look
    // pressed. In state 3 the pointer has left during the press, and they go back although the
    // button is still down.
    const Fixed offset = hover == 2 ? IntToFixed(1) : 0;
    DrawPicture(focus, offset);
    DrawHoverFrame(focus);
    if (label.IsEmpty()) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    Fixed width = gSPLabelTextWidth(label);
    // Centres the label. A text 20 points wider than the label area would start 10 points left of
    // the inset; it is then set to begin at the inset, and the clip cuts off its end, so that the
    // beginning of a long name can be read.
    Fixed x = (IntToFixed(kSPLabelWidth) - width) / 2 + IntToFixed(kSPLabelInset);
    const bool truncated = x < IntToFixed(kSPLabelInset);
    if (truncated) x = IntToFixed(kSPLabelInset);
    const Fixed top = IntToFixed(kSPLabelTop);
    const Fixed baseline = top + IntToFixed(11);
    // The clip set below holds for the label alone; RestoreState takes it away again. Both calls
    // have to stay paired around everything drawn in between.
    focus->SaveState();
    TRect clip(IntToFixed(kSPLabelInset) - IntToFixed(3), top - IntToFixed(3),
               IntToFixed(kSPLabelInset + kSPLabelWidth + 3), top + IntToFixed(17));
    if (emphasis) {
        // The highlight reaches 3 points past the text on both sides. A truncated label gets it
        // over the whole clip width, since the text's own width would run out of the tile's label
        // area.
        TRect mark(truncated ? clip.left : x - IntToFixed(3), clip.top,
                   truncated ? clip.right : x + width + IntToFixed(3), clip.bottom);
        FillRect(focus, mark, kInkHilite.Record());
    }
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
    TPoint anchor(x + offset, baseline + offset);
    RShape text(&label, &anchor);
    text.SetStyle(style.Record());
    // Disabled comes before emphasis: the label of an emphasised file that is gone is gray on the
    // highlight, not white.
    text.SetInk((disabled ? kGrayInks[4] : (emphasis ? kWhiteInk : kBlackInk)).Record());
    focus->DrawShape(text);
    focus->RestoreState();
}

void CSPElementView::DrawHoverFrame(IFocus* focus) {
    if (hover < 1) return;
    // Lit from the top left: light edges there, dark ones at the bottom and the right.
    const Fixed right = Size().x - IntToFixed(1);
    const Fixed bottom = Size().y - IntToFixed(1);
    // The order counts: the first two edges, left and top, get the light ink, the other two the
    // dark one. The dark edges are drawn last and so take the corners that they share with the
    // light ones.
    const TRect edges[4] = {
        TRect(0, 0, IntToFixed(1), Size().y), TRect(0, 0, Size().x, IntToFixed(1)),
        TRect(0, bottom, Size().x, Size().y), TRect(right, 0, Size().x, Size().y)};
    for (int k = 0; k < 4; ++k)
        FillRect(focus, edges[k], (k < 2 ? kGrayInks[9] : kGrayInks[4]).Record());
}

// Besides finding the tile under a point, this is where hovering begins. Points outside the tile
// and other kinds of test go to CView.
bool CSPElementView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TRect bounds(0, 0, Size().x, Size().y);
    // The pointer over the tile: it is watched until it leaves, and the tile shows it is under
    // the pointer.
    if (test->message == kHitTestEveryView && hover < 2 && bounds.Contains(test->point)) {
        *hit = true;
        if (test->rect) *test->rect = bounds;
        if (!watch) {
            try {
                TRect area = bounds;
                TempRef<IVLUnknown> made(CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0));
                TempRef<IMouseInRegionWatcher> next(
                    made ? static_cast<IMouseInRegionWatcher*>(
                               made->AcquireInterface(IID_IMouseInRegionWatcher))
                         : nullptr);
                if (next) {
                    // The watch is stored with its own reference before Start. If the pointer is
                    // reported gone during Start, MouseLeft finds the watch and drops it, `next`
                    // keeps the object alive until the call returns, and the test below then finds
                    // no watch and shows no hover.
                    watch = next.Get();
                    watch->AddRef();
                    watch->Start(Link());
                }
            } catch (CException* e) {
                e->Release(); // without a watch the tile does not show the pointer
            }
            if (watch) SetHover(true);
        }
        return true;
    }
    if (test->message == kHitTestMouseDown && bounds.Contains(test->point)) {
        *hit = true;
        if (test->rect) *test->rect = bounds;
        return true;
    }
    return CView::DoHitTest(test, hit, goOn);
}

// Handles the whole press: a menu for the second button or the menu modifiers, otherwise a drag of
// the tile or a click that opens it. The method returns after the button has gone up or the
// tracking was cancelled, and it answers 1 for other buttons too.
int32_t CSPElementView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                        uint8_t, int16_t, int32_t, CMouseCommand*,
                                        TEventData* event) {
    // The press takes over from the watch; the pop-up goes.
    StopWatch();
    HideOverlay();
    // The second button, or a press with the menu modifiers, shows the element's menu.
    if ((button & (kRightButton | kTrackRightButton)) || (modifiers & kMenuModifiers)) {
        AddRef();
        TempRef<CView> hold(this);
        // `hover` is set directly and not through SetHover, so the tile shows its frame while the
        // menu is open but starts neither pop-up nor timer. The tile is held because a menu
        // command may remove it.
        hover = 1;
        DoContextualMenu(&where, static_cast<uint8_t>(button));
        hover = 0;
        InvalidateView(nullptr);
        InvalidateMousePos(true);
        return 1;
    }
    if (!(button & (1 | kTrackLeftButton))) return 1;
    // A press opens the element when the button goes up over it.
    bool opens = false;
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->NoAutoScrolling();
        // Moved, the press drags the tile itself (a favourites panel takes it); a drag that
        // ran opens nothing.
        try {
            tracker->DragData(UnknownInterface(), nullptr, nullptr, false);
        } catch (CException* e) {
            if (IsCancellation(e)) throw;
            e->Release(); // without the platform's drag and drop the press only opens
        }
        hover = 2;
        InvalidateView(nullptr);
        const TRect bounds(0, 0, Size().x, Size().y);
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            // Moved and released in one report stand for a drag that ran, and such a press opens
            // nothing even when the pointer ends over the tile.
            const bool dragged = (changes & kTrackMoved) && (changes & kTrackReleased);
            const int32_t now = bounds.Contains(tracker->CurrentPoint()) ? 2 : 3;
            if (now != hover) {
                hover = now;
                InvalidateView(nullptr);
            }
            // The click counts only if the pointer is over the tile when the button goes up; going
            // out and coming back before that is allowed, because the state is computed anew at
            // each change. A cancelled tracking leaves `opens` false.
            if (changes & (kTrackReleased | kTrackReleasedForever)) {
                opens = hover == 2 && !dragged;
                break;
            }
            if (changes & kTrackCancelled) break;
        }
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release(); // without a tracker the press opens at once
        opens = true;
    }
    // The pressed look is taken back before Open, which may show a message to the user or close
    // the window.
    hover = 0;
    InvalidateView(nullptr);
    if (opens) {
        AddRef();
        TempRef<CView> hold(this);
        Open(false);
    }
    return 1;
}

// ---- a kind of component ----

CSPComponentView::CSPComponentView(const CObject* owner, ISPElementController* controller,
                                   uint32_t classTag, const CStr& name, bool emphasis)
    : CSPElementView(owner, controller), tag(classTag) {
    SetLabel(name);
    SetEmphasis(emphasis);
}

// The argument has no meaning for a kind of component. The request for the new document is posted
// before the window is asked to close, while the tile and its window are certainly still there.
// CommandMessage and HandleMouseDown hold a reference to the tile during this call.
void CSPComponentView::Open(bool) {
    CSPService::PostNewDocument(tag, kPostForUser);
    if (CView* window = GetWindow(); window && window->IsA(kCWindowClassTag))
        static_cast<CWindow*>(window)->RequestClose(true);
}

void CSPComponentView::MakeDefault() {
    // The controller is null once the panel is disconnected; the command then has no effect.
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->Service()) controller->Service()->SetDefaultComponent(tag);
}

void CSPComponentView::DrawPicture(IFocus* focus, Fixed offset) {
    std::u16string mark;
    const std::u16string name = Label().ToUTF16();
    if (!name.empty()) mark = name.substr(0, 1);
    DrawPage(focus, offset, mark, Disabled(), kGrayInks[2].Record());
}

// ---- a file ----

CSPFileView::CSPFileView(const CObject* owner, ISPElementController* controller,
                         IFileReference* file, int16_t option, bool emphasis, int32_t fileMode)
    : CSPElementView(owner, controller), openOption(option), mode(fileMode) {
    // The base class is complete at this point, but `reference` is still unset, so this call takes
    // the path of a new file and asks for its name, its availability and its thumbnail.
    SetFileReference(file, emphasis);
}

// The timer is invalidated here, before the base destructor cuts the link, so it cannot fire into
// a file tile whose members are already gone.
CSPFileView::~CSPFileView() {
    if (pathTimer) {
        pathTimer->Invalidate();
        pathTimer->Release();
    }
    DropPathIcons();
    DropThumbnail();
    DropFileIcon();
    if (reference) reference->Release();
}

// The thumbnail interface is answered here with a new reference that the caller must release;
// other identifiers go to the base class.
IVLUnknown* CSPFileView::AcquireInterface(const TGUID& iid) {
    if (iid == RAVudoro::IID_IThumbnailDestination) {
        AddRef();
        return static_cast<RAVudoro::IThumbnailDestination*>(this);
    }
    return CSPElementView::AcquireInterface(iid);
}

// Goes back to kNone, the one state in which Refresh asks for a thumbnail. Code that wants no
// further request has to set another state after this call, as DrawPicture does.
void CSPFileView::DropThumbnail() {
    if (thumbnail) thumbnail->Release();
    thumbnail = nullptr;
    thumbnailState = TSPThumbnailState::kNone;
    thumbnailError = 0;
}

void CSPFileView::DropFileIcon() {
    if (fileIcon) fileIcon->Release();
    fileIcon = nullptr;
    fileIconAsked = false;
}

void CSPFileView::SetFileReference(IFileReference* file, bool emphasis) {
    SetEmphasis(emphasis);
    // For an equal file the tile keeps its old reference together with thumbnail and icon, so a
    // panel that is updated does not load the pictures again. Another file, or null, drops both.
    if (file && reference && file->Equals(reference)) {
        SetDisabled(!reference->Resolve()); // the same file: only its availability is new
        return;
    }
    // The new reference is taken before the old one is released, so the object survives even if
    // the tile was its only other holder.
    if (file) file->AddRef();
    if (reference) reference->Release();
    reference = file;
    DropThumbnail();
    DropFileIcon();
    Refresh();
}

// Brings label and availability up to date and asks for the thumbnail if that has not been done
// for this reference. Without a reference the tile is empty and disabled.
void CSPFileView::Refresh() {
    if (!reference) {
        SetLabel(CStr());
        SetDisabled(true);
        return;
    }
    TempRef<CStr> name(reference->AcquireDisplayName());
    SetLabel(name ? *name.Get() : CStr());
    const bool there = reference->Resolve();
    SetDisabled(!there);
    // A file that has come back may show another icon than the one of its name alone.
    if (there && fileIcon) {
        TempRef<IFinderIconAccess> access(
            static_cast<IFinderIconAccess*>(fileIcon->AcquireInterface(IID_IFinderIconAccess)));
        if (access) access->Refresh();
    }
    // A file that cannot be found gets no request, and its state stays kNone, so a later Refresh
    // asks once it is back. A request that failed is not repeated for the same reference.
    if (!there || thumbnailState != TSPThumbnailState::kNone) return;
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    CSPService* service = controller ? controller->Service() : CSPService::Current();
    if (!service) return;
    // The state changes before the request, because the answer may arrive during the call; set
    // afterwards, kAsked would overwrite kReady or kFailed. The tile is held for the same reason.
    thumbnailState = TSPThumbnailState::kAsked;
    AddRef();
    TempRef<CView> hold(this);
    service->RequestThumbnail(reference, mode > 0, static_cast<IThumbnailDestination*>(this));
}

void CSPFileView::ThumbnailReady(IBitmap* bitmap) {
    // The new bitmap is counted before the old one is released, in case both are the same object.
    // A null bitmap counts as a failure, and the tile goes on with the icon or the page.
    if (bitmap) bitmap->AddRef();
    if (thumbnail) thumbnail->Release();
    thumbnail = bitmap;
    thumbnailState = bitmap ? TSPThumbnailState::kReady : TSPThumbnailState::kFailed;
    thumbnailError = 0;
    Redraw();
}

void CSPFileView::Redraw() {
    // The window redraws a tile that changes outside its own events through the panel box.
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->PanelBox())
        controller->PanelBox()->InvalidateView(nullptr);
    else
        InvalidateView(nullptr);
}

void CSPFileView::ThumbnailPending() {
    // A late notice of waiting must not take back a thumbnail that is already there.
    if (thumbnailState != TSPThumbnailState::kReady) thumbnailState = TSPThumbnailState::kPending;
}

void CSPFileView::ThumbnailFailed(CException* error) {
    // A picture that has arrived stays, even if a later report speaks of a failure. The status
    // kept is the error's own code, kStatusMissing for an exception without one, and 0 when no
    // exception came.
    if (thumbnailState == TSPThumbnailState::kReady) return;
    thumbnailState = TSPThumbnailState::kFailed;
    thumbnailError = 0;
    if (error && error->IsA(kCErrorExceptionClassTag))
        thumbnailError = static_cast<CErrorException*>(error)->ErrorCode();
    else if (error)
        thumbnailError = kStatusMissing;
    Redraw();
}

// Tries three pictures in turn: the thumbnail, the icon of the file, and a drawn page with the
// name's extension.
void CSPFileView::DrawPicture(IFocus* focus, Fixed offset) {
    if (thumbnail) {
        // The thumbnail stands centred in its 64-point box, which stands in the picture area.
        try {
            // Width and height are each limited to the box. In the 64-point box a bitmap of 64 by
            // 40 starts at 0 + 9 = 9 points from the left and 12 + 7 = 19 from the top.
            const int32_t w = std::min(thumbnail->Width(), SPThumbnails::kSide);
            const int32_t h = std::min(thumbnail->Height(), SPThumbnails::kSide);
            const Fixed left = IntToFixed((SPThumbnails::kSide - w) / 2 + 9) + offset;
            const Fixed top = IntToFixed((SPThumbnails::kSide - h) / 2 + 7) + offset;
            TRect box(left, top, left + IntToFixed(w), top + IntToFixed(h));
            focus->SaveState();
            RShape picture(thumbnail, box);
            focus->DrawShape(picture);
            FrameRect(focus, box, kGrayInks[4].Record());
            focus->RestoreState();
            return;
        } catch (CException* e) {
            e->Release(); // a thumbnail that cannot be drawn leaves the file's icon
            focus->RestoreState();
            // DropThumbnail leaves kNone, so kFailed has to be set after it; otherwise the next
            // Refresh would ask again for a picture that cannot be drawn.
            DropThumbnail();
            thumbnailState = TSPThumbnailState::kFailed;
        }
    }
    if (DrawFileIcon(focus, offset)) return;
    std::u16string mark;
    const std::u16string name = Label().ToUTF16();
    // The mark is what follows the last dot, at most four characters: "ad.final.indd" gives "indd"
    // and "plan.sketch" gives "sket". A name without a dot, or with the dot at its end, gives an
    // empty page.
    const auto dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot + 1 < name.size()) mark = name.substr(dot + 1, 4);
    DrawPage(focus, offset, mark, Disabled(), nullptr);
}

bool CSPFileView::DrawFileIcon(IFocus* focus, Fixed offset) {
    if (!fileIconAsked && reference) {
        // Set before the attempt, so a service that is absent or fails is asked once for a
        // reference and not at each drawing. DropFileIcon clears it when the file changes.
        fileIconAsked = true;
        try {
            TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
            TempRef<IFinderIconService> icons(
                registry ? static_cast<IFinderIconService*>(registry->AcquireService(
                               kFinderIconServiceId, IID_IFinderIconService))
                         : nullptr);
            if (icons)
                fileIcon = static_cast<ISorvexIconModel*>(
                    icons->AcquireFileIcon(reference, 0, 1, IID_ISorvexIconModel));
        } catch (CException* e) {
            e->Release(); // without the service the tile shows its page
        }
    }
    if (!fileIcon) return false;
    const Fixed half = IntToFixed(kPictureSide / 2);
    const Fixed centre = IntToFixed(kSPPictureCentre) + offset;
    const TRect area(centre - half, centre - half, centre + half, centre + half);
    fileIcon->DrawInRect(&area, focus, Disabled() ? kIconStateDimmed : kIconStateNormal);
    // A model that found no picture for the file leaves its size unknown.
    TPoint size;
    // The size decides the answer: without a known size the result is false, and DrawPicture puts
    // the page in the same place.
    fileIcon->GetSize(&size);
    return size.x > 0 && size.y > 0;
}

void CSPFileView::SetHover(bool on) {
    CSPElementView::SetHover(on);
    // The base call may leave the state as it was, so the code goes by `hover` and not by `on`. In
    // state 1 a timer is started unless one is running; in the other states a waiting timer is
    // stopped, so a pointer that just passes over brings up no path.
    if (hover == 1) {
        if (pathTimer) return;
        TempRef<ITimerService> timers(
            AcquireRegistered<ITimerService>(kTimerServiceId, IID_ITimerService));
        try {
            if (timers) pathTimer = timers->CreateOneShotTimer(kSPPathDelay, Link(), IID_ITimer);
        } catch (CException* e) {
            e->Release(); // without a timer the path does not pop up
        }
        return;
    }
    if (!pathTimer) return;
    ITimer* stopped = pathTimer;
    pathTimer = nullptr;
    stopped->Invalidate();
    stopped->Release();
}

void CSPFileView::HideOverlay() {
    // The base takes away rows and pop-up first, while the icons they use still exist; then the
    // path's own state goes.
    CSPElementView::HideOverlay();
    pathShown = false;
    DropPathIcons();
}

void CSPFileView::DropPathIcons() {
    for (ISorvexIconModel* icon : pathIcons)
        if (icon) icon->Release();
    pathIcons.clear();
}

// For "/work/ads/a.indd" the result is "a.indd", "ads", "work" and "/". A file that is gone is
// built from its folder and its display name; if the folder is unknown too, the display name
// stands alone. Without a reference or any name the result is empty.
std::vector<std::u16string> CSPFileView::PathNames() const {
    std::vector<std::u16string> names;
    if (!reference) return names;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
    TempRef<CStr> shown(reference->AcquireDisplayName());
    std::string path;
    TFileSpec spec;
    TDirSpec folder;
    if (named && named->FileSpec(&spec)) {
        path = spec.NativePath();
    } else if (named && named->DirSpec(&folder) && shown) {
        // A file that is gone: its folder and its name.
        path = folder.NativePath();
        if (path.empty() || path.back() != '/') path += '/';
        path += shown->ToUTF8();
    } else if (shown) {
        names.push_back(shown->ToUTF16());
        return names;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The file first, then each folder above it up to the top of the file system.
    while (!path.empty()) {
        const auto slash = path.rfind('/');
        // A path that does not begin with a slash ends here, and what is left becomes the last
        // name: "C:/ads/a.indd" gives "a.indd", "ads" and "C:".
        if (slash == std::string::npos) {
            names.push_back(CStr(path.c_str()).ToUTF16());
            break;
        }
        // The test skips the empty name between two slashes in a row.
        if (slash + 1 < path.size()) names.push_back(CStr(path.c_str() + slash + 1).ToUTF16());
        if (slash == 0) {
            names.push_back(u"/");
            break;
        }
        path.resize(slash);
    }
    return names;
}

// Runs when the path timer fires. The timer is one-shot and is dropped first, so that a later
// hover can start another one.
void CSPFileView::ShowPath() {
    if (pathTimer) {
        pathTimer->Invalidate();
        pathTimer->Release();
        pathTimer = nullptr;
    }
    // The pointer may have left or a press may have begun since the timer was started; then the
    // path is no longer wanted.
    if (pathShown || hover != 1 || !VisibleOnScreen()) return;
    const std::vector<std::u16string> names = PathNames();
    // Past this test `reference` is not null, since PathNames gives names only with a reference;
    // the lines below use it unchecked.
    if (names.empty()) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    Fixed widest = 0;
    for (const std::u16string& name : names)
        widest = std::max(widest, gSPLabelTextWidth(CStr(name.c_str())));
    const Fixed row = std::max(RowHeight(), IntToFixed(kPathIconSide + 1));
    // The 24 points beside the widest name are the icon of 16, its distance of 6 up to the text
    // and 2 at the right, as DrawPopUp lays them out; the 4 points of height are its upper and
    // lower margins.
    const TPoint size(IntToFixed(kPathIconSide + 8) + widest,
                      row * static_cast<int32_t>(names.size()) + IntToFixed(4));
    // The rows' small icons: the file's own, then its folders'.
    DropPathIcons();
    TempRef<IFinderIconService> icons(
        AcquireRegistered<IFinderIconService>(kFinderIconServiceId, IID_IFinderIconService));
    std::string folderPath;
    if (icons) {
        TempRef<IFileRefToFileSpec> named(
            static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
        TDirSpec folder;
        if (named && named->DirSpec(&folder)) folderPath = folder.NativePath();
    }
    for (size_t k = 0; k < names.size(); ++k) {
        ISorvexIconModel* icon = nullptr;
        if (icons) {
            TempRef<IFileReference> level;
            if (k == 0) {
                // The AddRef pays for the reference that `level` gives back at the end of the
                // step; without it each path shown would cost the tile's own reference.
                reference->AddRef();
                level.Attach(reference);
            } else {
                TDirSpec folder;
                // The folders follow the order of the names. From "/work/ads" the steps use
                // "/work/ads", then "/work", and then the empty path, which stands for "/".
                folder.SetNativePath(folderPath.empty() ? std::string("/") : folderPath);
                level.Attach(NewFolderReference(folder));
                const auto slash = folderPath.rfind('/');
                folderPath = slash == std::string::npos || slash == 0 ? std::string()
                                                                      : folderPath.substr(0, slash);
            }
            if (level)
                icon = static_cast<ISorvexIconModel*>(
                    icons->AcquireFileIcon(level.Get(), 0, kPathIconSide, IID_ISorvexIconModel));
        }
        // A row without an icon gets a null entry, so that the positions in `pathIcons` and
        // `popUpRows` stay the same; DrawPopUpIcon and DropPathIcons test for it.
        pathIcons.push_back(icon);
    }
    // The base method is named on purpose: the override would release the icons just collected.
    // The call also clears the rows of a label that may be showing, so the new rows are set after
    // it.
    CSPElementView::HideOverlay();
    popUpRows = names;
    // The pop-up may draw while it is being shown: the tile knows what it shows first.
    pathShown = true;
    pathShown = ShowPopUp(
        TPoint(IntToFixed(kSPLabelInset + kSPLabelWidth / 2), IntToFixed(kSPLabelTop - 1)), size);
    if (!pathShown) {
        popUpRows.clear();
        DropPathIcons();
    }
}

int32_t CSPFileView::PopUpIconSide() const {
    return pathShown ? kPathIconSide : 0;
}

void CSPFileView::DrawPopUpIcon(IFocus* focus, size_t row, const TRect& box) {
    if (row < pathIcons.size() && pathIcons[row])
        pathIcons[row]->DrawInRect(&box, focus, kIconStateNormal);
}

void CSPFileView::MakeDefault() {
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->Service() && reference)
        controller->Service()->SetDefaultFile(reference);
}

// Opens the folder that contains the file. Nothing happens for a file that cannot be found,
// because FileSpec then gives no location.
void CSPFileView::ShowInFileManager() {
    TempRef<IFileRefToFileSpec> named(
        reference
            ? static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec))
            : nullptr);
    TFileSpec spec;
    if (!named || !named->FileSpec(&spec)) return;
    TDirSpec folder;
    spec.GetParentDir(&folder);
    HostLaunch::OpenFile(folder.NativePath());
}

// The tile does not change the panel itself but posts a create-element message to the current
// favourites panel, with a file as the class of the element and this tile's reference as the
// value. Without such a panel or without a file it throws.
void CSPFileView::AddToFavourites() {
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    CSPFavouritePanel* favourites = controller ? controller->CurrentFavouritesPanel() : nullptr;
    if (!favourites || !reference) ThrowError(kStatusMissing);
    auto* create = new TMessage(kMsgCreateElement, nullptr);
    try {
        TValue kind(kTypeClassTag, kClassFileSpec);
        create->SetElement(kElemElementClass, &kind, true);
        TValue file(static_cast<IVLUnknown*>(reference));
        create->SetElement(kElemValues, &file, true);
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (!dispatcher) ThrowError(kStatusNotAvailable);
        dispatcher->PostMessage(create, favourites, nullptr, kPostForUser);
    } catch (...) {
        // The tile's own reference to the message is released on both ways out, here after a
        // failure and below after the posting.
        create->Release();
        throw;
    }
    create->Release();
}

// `original` asks for the file itself even if a click would do otherwise; an `openOption` of 1 has
// the same effect for each opening. A location from FileSpec means that the file is there, and the
// window is asked to close after the opening has been started.
void CSPFileView::Open(bool original) {
    if (!reference) return;
    TFileSpec spec;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
    if (named && named->FileSpec(&spec)) {
        SetDisabled(false);
        // PDF files, and pictures that the program does not open itself, are no documents of
        // the program: the desktop's application for them opens them.
        if (CSPFolderPanel::IsPDFFile(spec) ||
            (CSPService::IsPictureFile(&spec) && !CSPFolderPanel::ProgramOpens(spec)))
            HostLaunch::OpenFile(spec.NativePath());
        else
            CSPService::PostOpenFile(spec, original || openOption == 1, kPostForUser);
        if (CView* window = GetWindow(); window && window->IsA(kCWindowClassTag))
            static_cast<CWindow*>(window)->RequestClose(true);
        return;
    }
    // The tile is shown as disabled before the question appears, so the user sees which entry is
    // meant.
    SetDisabled(true);
    // The file is gone: the user hears of it, and the panel may drop it when the user agrees.
    if (CApplication* app = gApplication) {
        TRecord named2;
        TempRef<CStr> name(reference->AcquireDisplayName());
        TValue nameValue(name.Get(), kTypeCStr);
        named2.SetElement(kElemDirectObject, &nameValue, true);
        try {
            // The user's refusal comes back as a cancellation exception, and the entry then stays
            // in the panel, disabled. A normal return is the consent to remove it.
            app->CautionUser(kStrListSPMessages, kCautionFileGone, nullptr, &named2, this, nullptr);
        } catch (CException* e) {
            if (!IsCancellation(e)) throw;
            e->Release(); // the user keeps the entry
            return;
        }
    }
    // RemoveElement may release the panel's reference to this tile, so the tile is held until the
    // call is over.
    AddRef();
    TempRef<CView> hold(this);
    if (ElementController()) ElementController()->RemoveElement(this);
}
