/*
 * Draws one picture in a view and keeps the screen representation that this needs. Draw works out
 * the size the device wants, asks the picture for a matching reader and paints through it, or
 * shows a frame with explanatory text when none is ready. Representations can also arrive between
 * paints; UpdateReader and ScreenRepGenerationFailed then update the cached reader, the state bits
 * and the failure text that the next Draw uses. lastRep remembers the last size asked for, so it
 * must be reset whenever the cached reader is thrown away. The rest of the code keeps the
 * selection ants and the frame of linked pictures in step with the view.
 */
#include "extensions/Picture/component/pict_view.h"
#include "ui/views/hierarchy_info.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/services/service_registry.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_module.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "ui/views/ants_interfaces.h"

#include <algorithm>
#include <climits>

using namespace Sorvex;

TClass CPictView::sClass(kCPictViewClassTag, kCMivoViewClassTag, 0, &CPictView::RegisterClass);

namespace {

// The status goes through uint32_t so that it is not sign-extended: 0x8003B018 is negative as an
// int32_t, and on a 64-bit platform a direct conversion would give 0xFFFFFFFF8003B018.
uintptr_t HitToTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    return static_cast<uint32_t>(static_cast<CPictView*>(self)->HitToToken(hit, token));
}

} // namespace

void CPictView::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictView), nullptr);
    // Hit tokens are reached through this handler table and not through a virtual method, so the
    // handler has to be registered together with the class.
    RegisterHitTokenHandler(&sClass, &HitToTokenHandler);
}

namespace {

// Everything a focus can show: what a view invalidates when all of it is to be drawn again.
constexpr TRect kPictEverywhere = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
// The whole-picture crop of a picture that cannot be cropped.
constexpr TRect kWholePicture = {0, 0, 0x7FFF0000, 0x7FFF0000};
// The shadow of the placeholder frame in the picture's own window.
constexpr Fixed kShadowOffset = 0x30000;
// Fixed values carry 16 fraction bits: 0x30000 is 3.0 and 0x18000 is 1.5. The shadow starts 3
// points in from the frame's corner and lies 1.5 points outside the frame.
constexpr Fixed kShadowInset = 0x18000;
// The view draws, and its picture in the pass after its sub-views: without it neither a window
// nor a printed page, which reach the view through its Display, would show the picture.
constexpr uint16_t kPictViewDrawNeeds = 0x3;

// The shape takes a pointer to a rectangle it could change, so it gets a local copy and the
// caller's rectangle stays const.
void DrawRect(IFocus* focus, const TRect& r, int16_t fill) {
    TRect rect = r;
    RShape shape(kShapeRect, &rect, kShapeCopy);
    shape.SetFill(fill);
    focus->DrawShape(shape);
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line;
    line.x0 = x0;
    line.y0 = y0;
    line.x1 = x1;
    line.y1 = y1;
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    focus->DrawShape(shape);
}

} // namespace

// The shown component is set first because Contents() answers null without it. Joining the
// superview comes last, when the size and the link to the picture are in place. A null bounds
// leaves the size untouched, and a null superview leaves the view unattached.
CPictView::CPictView(const CObject* owner, CPictContents* picture, int16_t containerIndex,
                     CView* superView, const TRect* bounds)
    : CMivoView(owner, containerIndex), contents(picture) {
    SetShownComponent(picture);
    DeclareHINeeds(kPictViewDrawNeeds, 0);
    if (bounds) SetSize(bounds->left, bounds->top, bounds->right, bounds->bottom);
    if (picture) picture->AddView(this);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// Pending representation requests and the move tool's record name this view by pointer, so both
// are withdrawn before anything is torn down. The module may already be gone, hence the test.
// RemoveView undoes the AddView of the constructor.
CPictView::~CPictView() {
    if (CPictModule::sPictModule) {
        CPictModule::sPictModule->CancelRepCreation(this, nullptr, nullptr);
        CPictModule::sPictModule->ForgetMoveToolView(this);
    }
    ClearReaderCache();
    UpdateAnts(kPictAntsOff);
    if (contents) contents->RemoveView(this);
    if (failureText) failureText->Release();
}

// The contents pointer is not counted, so it is handed out only while the base class still reports
// a shown component. Callers must test the result for null.
CPictContents* CPictView::Contents() const {
    return ShownComponent() ? contents : nullptr;
}

// The member is cleared before the release, so code that runs during Release finds no half-dead
// reader here. Resetting lastRep makes the next Draw see a different size and request a
// representation again; without it the view would stay on its placeholder.
void CPictView::ClearReaderCache() {
    if (cachedReader) {
        CPictReader* old = cachedReader;
        cachedReader = nullptr;
        old->Release();
    }
    lastRep = TScreenRepInfo();
}

// The reference is taken before the access is given up, so the reader is held throughout. It is
// also taken before the old reader is released, which keeps the case where both are the same
// object correct.
void CPictView::TakeReader(CPictReader* reader) {
    // The reader comes with an access; the view keeps a reference only.
    reader->AddRef();
    reader->ReleaseAccess();
    if (cachedReader) cachedReader->Release();
    cachedReader = reader;
}

// The text is released here because the overload takes a reference of its own. The exception stays
// with the caller, and a null one gives a null text, which clears the failure shown.
void CPictView::ScreenRepGenerationFailed(CException* exception) {
    CStr* text = exception ? exception->ErrorText(nullptr, 2) : nullptr;
    ScreenRepGenerationFailed(text);
    if (text) text->Release();
}

// Ends the wait for a representation, whatever the text is. The failure bit is set again only for
// a non-null text, so the bit and failureText agree after the call.
void CPictView::ScreenRepGenerationFailed(CStr* text) {
    state &= uint8_t(~(kPictViewAwaitingRep | kPictViewHasFailure));
    if (failureText) failureText->Release();
    failureText = text;
    if (failureText) {
        failureText->AddRef();
        state |= kPictViewHasFailure;
    }
    AskRedraw();
}

void CPictView::AskRedraw() {
    InvalidateView(nullptr);
}

// A hidden view gives up both its pending request and its reader. Since the cache reset also
// clears lastRep, the first Draw after the view is shown again makes a new request.
void CPictView::VisibilityChanges(bool visible, CView* view) {
    if (!visible) {
        if (CPictModule::sPictModule)
            CPictModule::sPictModule->CancelRepCreation(this, nullptr, nullptr);
        ClearReaderCache();
    }
    CView::VisibilityChanges(visible, view);
}

void CPictView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // The ants hold the view: a view leaving its window lets them go, so that the window's
    // end frees it; the next hilite check makes them again.
    if (kind != kHierachyAdded) {
        UpdateAnts(kPictAntsOff);
        hiliteStored = false;
    }
    CMivoView::HierachyChange(info, kind);
}

// Leaves info untouched when it answers false. The sides are measured as lengths of the
// transformed edge vectors, so a rotated view asks for the same pixels as an upright one. Rounding
// is to the nearest pixel: a width of 100.5 at scale 1 is 0x648000, plus 0x8000 is 0x650000, which
// gives 101; at scale 2 it gives 201.
bool CPictView::CalcScreenRepInfo(IFocus* focus, TScreenRepInfo* info) {
    CPictContents* picture = Contents();
    if (!focus || !picture) return false;
    TRect rect;
    picture->GetPictDefRect(ContainerIndex(), &rect);
    uint8_t depth[2] = {0, 0};
    if (!focus->GetColorDepth(0, depth)) return false;
    info->depth = depth[0];
    info->color = depth[1];
    TSMatrix m;
    TempRef<IFocusCTM> ctm;
    if (ctm.AcquireFrom(focus, kIID_IFocusCTM)) ctm->GetCTM(&m);
    const Fixed w = rect.right - rect.left;
    const Fixed h = rect.bottom - rect.top;
    const int32_t wl = FxLen(PictFxMulRound(m.a, w), PictFxMulRound(m.b, w));
    const int32_t hl = FxLen(PictFxMulRound(m.c, h), PictFxMulRound(m.d, h));
    info->width = int16_t((wl + 0x8000) >> 16);
    info->height = int16_t((hl + 0x8000) >> 16);
    return true;
}

// The frame is pushed out by half a device point on each side so that its line lies around the
// picture, not over its edge. With a device point of 1.0, a rectangle from 0 to 100 is framed from
// -0.5 to 100.5, and the shadow lines run at 102 from 2.5 to 102.
void CPictView::DrawPlaceholder(IFocus* focus, const TRect& r, bool shadow) {
    TPoint device;
    GetDevicePointSize(&device);
    const Fixed half = device.x / 2;
    const TRect outset(r.left - half, r.top - half, r.right + half, r.bottom + half);
    if (shadow) {
        DrawLine(focus, outset.left + kShadowOffset, outset.bottom + kShadowInset,
                 outset.right + kShadowInset, outset.bottom + kShadowInset);
        DrawLine(focus, outset.right + kShadowInset, outset.bottom + kShadowInset,
                 outset.right + kShadowInset, outset.top + kShadowOffset);
    }
    DrawRect(focus, outset, kFillClosedFrame);
}

// Only the width and height of the rectangle count; the diagonals start at the local origin.
void CPictView::DrawCross(IFocus* focus, const TRect& r) {
    const Fixed w = r.right - r.left;
    const Fixed h = r.bottom - r.top;
    DrawLine(focus, 0, 0, w, h);
    DrawLine(focus, 0, h, w, 0);
}

// The caller must hold an access to the reader. A failure is turned into the view's failure text
// and answered with false, so Draw can go on to its fallback; only a cancellation is passed on.
bool CPictView::DrawHelper(IFocus* focus, CPictReader* reader, const TRect& rect) {
    CPictContents* picture = Contents();
    if (!picture || !reader) return false;
    uint32_t flags = 0;
    // Colorizing is requested only when the picture's flag and bit 0 of the reader's info flags
    // differ. If both are set or both are clear, the reader's data already match and nothing is
    // added.
    if (((picture->PictInfo().contentFlags & kPictContentColorized) != 0) !=
        ((reader->GetInfoFlags() & 0x0001) != 0))
        flags |= kScreenRepColorize;
    TDirectColor colour;
    TDirectColor* useColour = picture->DrawStyleToColor(focus, &colour, false) ? &colour : nullptr;
    const TRect crop = (picture->PictInfo().infoFlags & kPictInfoNotCroppable)
                           ? kWholePicture
                           : picture->CropRect();
    // The clip set for the crop must not outlast this picture, so the focus state is restored on
    // the failing path as well, before the exception is looked at.
    focus->SaveState();
    bool drawn = false;
    try {
        reader->AdjustFocusClip(focus, rect, crop, picture);
        state &= uint8_t(~kPictViewHasFailure);
        drawn = reader->Draw(focus, useColour, rect, &crop, flags, this, picture);
    } catch (CException* e) {
        focus->RestoreState();
        if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
        HoldFailure(e);
        return false;
    }
    focus->RestoreState();
    return drawn;
}

// Passes without the content bit belong to the base class. The content pass picks one of several
// ways: printing, the error frame, the cross for an empty picture, or the reader with its
// fallback.
void CPictView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kDrawPassContent)) {
        CView::Draw(focus, pass);
        return;
    }
    CPictContents* picture = Contents();
    if (!focus || !picture) return;
    if (focus->IsPrinting()) {
        Print(focus);
        return;
    }
    TRect rect;
    // While a tool drag runs, its working rectangle replaces the stored one, so the picture
    // follows the mouse before anything is committed.
    if (dragRect) {
        rect = *dragRect;
    } else {
        try {
            picture->GetPictDefRect(ContainerIndex(), &rect);
        } catch (CException* e) {
            // A picture rectangle that cannot be had (a damaged container list, say) shows the
            // placeholder in the view's frame with what failed, and the window draws on.
            if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
            HoldFailure(e);
            const TPoint size = Size();
            DrawFallback(focus, TRect(0, 0, size.x, size.y));
            DrawBorderAndAnts(focus);
            return;
        }
    }
    // An empty or inverted rectangle has nothing to draw or to request a size for, but the border
    // and the ants belong to the view and are still updated.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        DrawBorderAndAnts(focus);
        return;
    }
    const bool ownWindow = ContainerIndex() == 0;
    if (!picture->HasPicture()) {
        const TPoint size = Size();
        DrawCross(focus, ownWindow ? rect : TRect(0, 0, size.x, size.y));
        if (ownWindow) DrawPlaceholder(focus, rect, true);
        return;
    }
    const Fixed w = rect.right - rect.left;
    const Fixed h = rect.bottom - rect.top;
    // Each side is raised to 4.0 by itself and centred on the picture. A picture 2 wide and 10
    // high at left 0 gets a frame from -1 to 3, with its height still 10, so that something
    // remains visible.
    if (w < kPictMinDrawn || h < kPictMinDrawn) {
        const Fixed sw = std::max(w, kPictMinDrawn);
        const Fixed sh = std::max(h, kPictMinDrawn);
        const Fixed cx = rect.left + w / 2;
        const Fixed cy = rect.top + h / 2;
        DrawRect(focus, TRect(cx - sw / 2, cy - sh / 2, cx + sw / 2, cy + sh / 2),
                 kFillClosedFrame);
    }
    if (ownWindow) DrawPlaceholder(focus, rect, true);
    bool awaiting = false;
    TScreenRepInfo info;
    try {
        // During a drag no new size is requested, and the cached reader is drawn into the changing
        // rectangle. Otherwise a request goes out only when the size, depth or colour differs from
        // the last one asked for.
        if (!dragRect && CalcScreenRepInfo(focus, &info) && !(info == lastRep)) {
            // Stored before the request, so paints that happen while the representation is being
            // made do not ask for the same one again.
            lastRep = info;
            state |= kPictViewAwaitingRep;
            CPictReader* reader = picture->RequestScreenRep(info, this);
            if (reader) {
                TakeReader(reader);
                state &= uint8_t(~(kPictViewAwaitingRep | kPictViewHasFailure));
            } else {
                awaiting = true;
            }
        }
    } catch (CException* e) {
        e->Release();
        awaiting = true;
    }
    bool drawn = false;
    if (!awaiting && cachedReader) {
        try {
            // Between paints the view holds a reference without an access, so one is acquired for
            // the length of this drawing.
            TTempPictReader access(cachedReader->AcquireAccess());
            state &= uint8_t(~kPictViewAwaitingRep);
            drawn = DrawHelper(focus, cachedReader, rect);
        } catch (CException* e) {
            if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
            e->Release();
        }
    }
    // Reached after a pending request, a missing reader, a failed draw or an access that could not
    // be had; all of them end in the same placeholder.
    if (!drawn) DrawFallback(focus, rect);
    DrawBorderAndAnts(focus);
}

// Needs a non-null Contents(), which Draw has checked before it calls this. The state bits go into
// the text, so it can tell a wait from a failure.
void CPictView::DrawFallback(IFocus* focus, const TRect& rect) {
    CPictContents* picture = Contents();
    // The fallback never throws out of the draw: a text that cannot be set shows no text.
    try {
        DrawPlaceholder(focus, rect, false);
        TempRef<CStr> text;
        text.Attach(picture->InfoText(kStrListGeneric, kStrPictInfoText, state, kPictInfoAllParts,
                                      failureText));
        picture->DrawCenteredDescription(
            focus, TPoint(rect.right - rect.left, rect.bottom - rect.top), text.Get());
    } catch (CException* e) {
        if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
        e->Release();
    }
}

// Takes over the exception and releases it. The text from ErrorText is kept without a further
// AddRef because the reference it came with becomes the view's own.
void CPictView::HoldFailure(CException* e) {
    CStr* text = e->ErrorText(nullptr, 2);
    e->Release();
    if (failureText) failureText->Release();
    failureText = text;
    if (text) state |= kPictViewHasFailure;
}

void CPictView::DrawBorderAndAnts(IFocus* focus) {
    CPictContents* picture = Contents();
    if (picture && (state & kPictViewBorderShown) &&
        (picture->PictInfo().contentFlags & kPictContentLinked))
        DrawSectBorder(SectBorderStyle(), true, focus);
    if (ants && hiliteStored) ants->SetKind(hilite);
}

// Runs when a representation may have become available. It repeats the request with the current
// size and redraws only if the answer differs from the cached reader.
void CPictView::UpdateReader() {
    CPictContents* picture = Contents();
    if (!picture) return;
    // The view's own focus, when it is on a screen: the size asked for is taken again from it,
    // and it is what the window is told through that the picture must be drawn.
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    TScreenRepInfo info = lastRep;
    if (focus.Get()) {
        TScreenRepInfo now;
        if (CalcScreenRepInfo(focus.Get(), &now)) info = now;
    }
    // With neither a usable focus nor an earlier size there is nothing to ask for; the next Draw
    // makes the request itself.
    if (info.depth == 0) return;
    CPictReader* reader = nullptr;
    CException* failure = nullptr;
    try {
        reader = picture->RequestScreenRep(info, this);
    } catch (CException* e) {
        failure = e;
    }
    // The request answered with the reader already in use. Only the extra access it brought has to
    // be given back, and no redraw is needed.
    if (reader == cachedReader && !failure) {
        if (reader) reader->ReleaseAccess();
        return;
    }
    const bool hadReader = cachedReader != nullptr;
    if (reader) {
        TakeReader(reader);
        state &= uint8_t(~(kPictViewAwaitingRep | kPictViewHasFailure));
        lastRep = info;
    } else if (cachedReader) {
        cachedReader->Release();
        cachedReader = nullptr;
    }
    // The representation came from the picture thread, between two paints: the window is
    // told through the view's focus, which reaches its buffer and wakes its paint, so that
    // the picture shows without waiting for the next scroll or zoom.
    if (!hadReader && ContainerIndex() == 0 && focus.Get()) {
        const TRect everything = kPictEverywhere;
        try {
            Invalidate(focus.Get(), &everything, 1);
        } catch (CException* e) {
            e->Release();
            AskRedraw();
        }
    } else {
        AskRedraw();
    }
    // Thrown only now, so that the stale reader is dropped and the redraw is under way before the
    // caller learns of the failure.
    if (failure) throw failure;
}

// ---- ants and section borders ----

namespace {

// The component flag that keeps a picture from drawing its section border.
constexpr uint16_t kCompNoSectBorder = kCompFlag20;

} // namespace

void CPictView::SetupAntsBox(TRect* rect) {
    const TPoint size = Size();
    *rect = TRect(0, 0, size.x, size.y);
    TPoint device;
    GetDevicePointSize(&device);
    rect->Inset(device.x, device.y);
}

// The box is worked out only for a level other than kHiliteLevelNone; otherwise an untouched one
// is passed along.
void CPictView::UpdateAnts(int level) {
    TRect box;
    if (level != kHiliteLevelNone) SetupAntsBox(&box);
    Sorvex::UpdateViewAnts(ants, this, level, box);
}

// Ants are updated only when a stored level changes. With no level stored, the first check merely
// records one, and later changes are measured against it.
void CPictView::CheckHilite() {
    const uint8_t desired = DesiredHilite();
    if (hiliteStored && desired == hilite) return;
    if (hiliteStored) UpdateAnts(desired);
    hilite = desired;
    hiliteStored = true;
}

// The base handles the change first, so the box is taken from the view's bounds as they are
// afterwards. Ants that exist are given the new shape in place.
uint16_t CPictView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t answer = CMivoView::DeltaNotification(changed, delta, layouter);
    if (ants && (delta & 0x0005)) {
        TRect box;
        SetupAntsBox(&box);
        RShape shape(kShapeRect, &box, kShapeCopy);
        ants->SetShape(&shape, 1);
    }
    return answer;
}

// The linked style needs three things at once: the picture is linked, does not keep its data, and
// its data may be dropped. Failing any of them, or without a picture, the kept style is answered.
int CPictView::SectBorderStyle() const {
    CPictContents* picture = Contents();
    if (!picture) return kPictBorderKept;
    const TPictDataInfo& info = picture->PictInfo();
    const bool linked = (info.contentFlags & kPictContentLinked) != 0;
    if (!linked || (info.contentFlags & kPictContentKeepsData) ||
        !(info.infoFlags & kPictInfoDataDroppable))
        return kPictBorderKept;
    return kPictBorderLinked;
}

void CPictView::DrawSectBorder(int style, bool draw, IFocus* focus) {
    const TPoint size = Size();
    const TRect bounds(0, 0, size.x, size.y);
    // Removing a border needs no focus, so this comes before the tests below; the repaint simply
    // leaves the border out.
    if (!draw) {
        InvalidateView(nullptr);
        return;
    }
    CPictContents* picture = Contents();
    if (!focus || (picture && (picture->ComponentFlags() & kCompNoSectBorder))) return;
    // Both styles frame the bounds until the styled outlines exist.
    (void)style;
    DrawRect(focus, bounds, kFillClosedFrame);
}

// Either bit of the mask 0x0C counts as shown, and a call that asks for the present state does
// nothing. An unlinked picture leaves the bits clear, so a later call can still succeed once it is
// linked. Switching off clears both bits but repaints only if 0x04 was set.
void CPictView::SwitchSectBorders(int on) {
    const bool shown = (state & kPictViewBorderMask) != 0;
    if (shown == (on != 0)) return;
    CPictContents* picture = Contents();
    if (on) {
        if (!picture || !(picture->PictInfo().contentFlags & kPictContentLinked)) return;
        state |= kPictViewBorderShown;
        InvalidateView(nullptr);
        return;
    }
    if (state & kPictViewBorderShown) InvalidateView(nullptr);
    state &= uint8_t(~kPictViewBorderMask);
}
