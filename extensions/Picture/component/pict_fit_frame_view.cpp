/*
 * Draws a sample page whose text bars stop at a frame around a centred picture, and exchanges the
 * values behind it with the target of the enclosing panel. Load reads the mode and the four
 * distances once; the property calls and Draw run it before they use them. SetProperty notes what
 * differs in the changed bits, and RequestApply then either queues the view on the panel or has
 * Apply write the marked values. PictFitFrameLayout depends on nothing but its arguments, so Draw
 * works the geometry out afresh each time.
 */
#include "extensions/Picture/component/pict_fit_frame_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cmath>

TClass CFitFrameToPictView::sClass(kCFitFrameToPictViewClassTag, kCViewClassTag, 0,
                                   &CFitFrameToPictView::RegisterClass);

void CFitFrameToPictView::RegisterClass() {
    // Made by its dialog's template and never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CFitFrameToPictView), nullptr);
}

namespace {

constexpr Fixed kPt = 0x10000;
// A paragraph of the sample page: seven bars 3 pt high, 2 pt apart, 5 pt after the last.
constexpr Fixed kBarHeight = 3 * kPt;
constexpr Fixed kBarGap = 2 * kPt;
constexpr Fixed kParagraphGap = 5 * kPt;
// Seven bars of 3 pt, six gaps of 2 pt and the closing 5 pt: 21 + 12 + 5 = 38.
constexpr Fixed kParagraphHeight = 38 * kPt;
constexpr int kParagraphLines = 7;
// A distance is shown at a fifth of its size (0.2 in 16.16).
constexpr Fixed kDistanceFactor = 13107;
// The mode member starts at 0, which none of these uses, so 0 means that Load has not run yet.
constexpr uint8_t kModeNoChoice = 1, kModeBox = 2, kModeClipPath = 3;
constexpr uint8_t kChangedMode = 0x01;
constexpr uint16_t kPanelDefersCommands = 0x08;
constexpr uint32_t kTypeHLength = 0x01493800;
constexpr uint32_t kTypeVLength = 0x01494000;
// The panel target's document, for which the drawn frame is shown.
constexpr uint32_t kPropTargetDocument = 0x00067842;
constexpr uint16_t kViewBaseFlag = 0x20;
constexpr uint16_t kContentPass = 0x2000;
constexpr int kGreyStep = 3;
constexpr int32_t kStatusChanged = 0x0003C028;
// Answered by views whose values are set on them directly.
constexpr uint32_t kPropSetDirectly = 0x000A081A;

// The shape is given a pointer to its rectangle, so a local copy is passed that outlives the
// DrawShape call and leaves the caller's rectangle alone.
void Fill(IFocus* focus, const TRect& r, const RInk& ink, int16_t fill) {
    TRect box = r;
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetInk(ink.Record());
    shape.SetFill(fill);
    focus->DrawShape(shape);
}

// Cuts the bar where the frame lies across it.
void AddBar(std::vector<TRect>* bars, const TRect& bar, const TRect& frame) {
    // The comparisons are strict: a bar that merely touches the frame's edge stays whole.
    const bool across = bar.top < frame.bottom && bar.bottom > frame.top &&
                        bar.left < frame.right && bar.right > frame.left;
    if (!across) {
        bars->push_back(bar);
        return;
    }
    // A cut bar leaves a left piece, a right piece, both, or nothing when the frame covers its
    // full width.
    if (frame.left > bar.left) bars->push_back(TRect(bar.left, bar.top, frame.left, bar.bottom));
    if (frame.right < bar.right)
        bars->push_back(TRect(frame.right, bar.top, bar.right, bar.bottom));
}

} // namespace

// Beyond x = 0.9 of the room the result is room × (1 − 0.1 × (x / total)^9). At total = x this
// gives 0.9 of the room with slope 1, so the curve joins the unchanged part without a step or a
// kink. For a room of 100 pt, a total of 100 gives about 96.1 and a total of 180 about 99.98. The
// layout calls it with positive room, which the power needs.
Fixed PictSoftLimit(Fixed total, Fixed available) {
    const double t = total / 65536.0, room = available / 65536.0;
    const double x = 0.9 * room;
    if (t <= x || t <= 0) return total;
    const double tenth = std::nextafter(6553.6, 0.0) / 65536.0;
    const double power = std::nextafter(9.0, 10.0);
    const double soft = (1.0 - tenth * std::pow(x / t, power)) * room;
    return static_cast<Fixed>(std::floor(soft * 65536.0 + 0.5));
}

// Distances come in the order left, top, right, bottom. The text block is sized first, then the
// frame terms are limited to it, and the bars come last because they are cut by the finished text
// frame.
TPictFitFrameLayout PictFitFrameLayout(TPoint view, TPoint picture, const Fixed d[4]) {
    TPictFitFrameLayout l;
    const Fixed W = view.x, H = view.y;
    l.columnLeft = W / 10;
    l.columnWidth = W - 2 * (W / 10);
    // One gap is added because the last paragraph needs none after it. A view 200 pt high has 160
    // pt between its margins: 165 / 38 = 4.34 rounds to 4 paragraphs, 147 pt of text starting at
    // 26.5 pt.
    const Fixed q = FxDiv(H - 2 * (H / 10) + kParagraphGap, kParagraphHeight);
    const int32_t paragraphs = std::max<int32_t>(1, (q + 0x8000) >> 16);
    l.textHeight = paragraphs * kParagraphHeight - kParagraphGap;
    l.textTop = (H - l.textHeight) / 2;

    // The text frame uses one term for both opposite sides, made from the sum of their distances
    // plus 1 pt, which keeps it centred on the picture. Left 10 pt and right 20 pt give about 7 pt
    // on each side.
    l.termH = FixMul(d[0] + d[2], kDistanceFactor) + kPt;
    l.termV = FixMul(d[1] + d[3], kDistanceFactor) + kPt;
    l.offsetH = FixMul(d[0], kDistanceFactor);
    l.offsetV = FixMul(d[1], kDistanceFactor);
    const Fixed roomH = l.columnWidth - 2 * kPt, roomV = l.textHeight - 2 * kPt;
    const Fixed needH = picture.x + 2 * l.termH, needV = picture.y + 2 * l.termV;
    // The soft limit divides by neither room, but the comparison below does, so a view too small
    // for any room skips the shrinking.
    if ((needH > roomH || needV > roomV) && roomH > 0 && roomV > 0) {
        // The axis that overflows more keeps its frame inside the room; the other axis and the
        // drawn frame shrink in proportion.
        const bool horizontal = double(needH) / roomH > double(needV) / roomV;
        Fixed& term = horizontal ? l.termH : l.termV;
        const Fixed size = horizontal ? picture.x : picture.y;
        // With 100 pt of room, a 48 pt picture and a term of 40 pt, the need of 128 pt is limited
        // to about 99.6. The new term is then about 25.8 pt and the factor about 0.64.
        const Fixed soft = PictSoftLimit(horizontal ? needH : needV, horizontal ? roomH : roomV);
        const Fixed newTerm = (soft - size) / 2;
        // The 1 pt in each term can be cancelled by negative distances; a zero term gives factor 0
        // instead of a division by zero.
        const Fixed factor = term != 0 ? FxDiv(newTerm, term) : 0;
        term = newTerm;
        Fixed& other = horizontal ? l.termV : l.termH;
        other = FixMul(other, factor);
        // The offsets take the same factor as the terms, so the drawn frame keeps its proportion
        // to the text frame.
        l.offsetH = FixMul(l.offsetH, factor);
        l.offsetV = FixMul(l.offsetV, factor);
    }
    const Fixed px = (W - picture.x) / 2, py = (H - picture.y) / 2;
    l.picture = TRect(px, py, px + picture.x, py + picture.y);
    l.textFrame =
        TRect(px - l.termH, py - l.termV, px + picture.x + l.termH, py + picture.y + l.termV);

    const Fixed C = l.columnWidth;
    Fixed y = l.textTop;
    // The text height leaves out the last paragraph's gap, so the final bar ends exactly at the
    // bottom and the next position fails the test.
    for (int32_t n = 0; y + kBarHeight <= l.textTop + l.textHeight; ++n) {
        const int k = n % kParagraphLines;
        // The first line of a paragraph is indented by a tenth of the column.
        const Fixed left = l.columnLeft + (k == 0 ? C / 10 : 0);
        // The last line ends short by an amount that repeats every four paragraphs: in a column of
        // 360 pt it loses 45, 63, 9 and 27 pt.
        const Fixed shorter =
            k == kParagraphLines - 1 ? C / 40 + ((n / kParagraphLines + 2) % 4) * (C / 20) : 0;
        AddBar(&l.bars, TRect(left, y, l.columnLeft + C - shorter, y + kBarHeight), l.textFrame);
        y += kBarHeight + (k == kParagraphLines - 1 ? kParagraphGap : kBarGap);
    }
    return l;
}

CFitFrameToPictView::CFitFrameToPictView(const CObject* owner, CView* superview,
                                         const TRect* bounds, uint16_t flags)
    : CView(owner, superview, bounds, uint16_t(flags | kViewBaseFlag)) {}

// Gives the nearest enclosing panel, or null outside one. Without a panel the values keep their
// defaults and Apply has nowhere to write.
CObject* CFitFrameToPictView::PanelOf() const {
    for (CView* v = SuperView(); v; v = v->SuperView())
        if (v->IsA(kCPanelClassTag)) return v;
    return nullptr;
}

// No panel, a negative status, an empty value and a thrown exception all count as no value. The
// exception is caught by pointer and must be released here.
bool CFitFrameToPictView::ReadTarget(uint32_t tag, TValue* out) const {
    auto* panel = static_cast<CPanel*>(PanelOf());
    if (!panel) return false;
    try {
        return panel->panelTarget.GetProperty(tag, out) >= 0 && !out->IsEmpty();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

void CFitFrameToPictView::Load() {
    if (loaded) return;
    // Set before the reads, so that a failed read is not tried again on the next call.
    loaded = true;
    mode = kModeNoChoice;
    TValue clip;
    // The mode stays at no choice unless the target answers with a boolean; false means the box.
    if (ReadTarget(kPictFitPropClipPath, &clip) && clip.Type() == kTypeBoolean)
        mode = clip.GetBoolean() ? kModeClipPath : kModeBox;
    for (int i = 0; i < 4; ++i) {
        TValue d;
        // Each distance is read on its own: one that fails stays 0 and the others still load.
        if (!ReadTarget(kPictFitPropDistances[i], &d)) continue;
        try {
            distances[i] = d.GetFixed();
        } catch (CException* e) {
            e->Release();
        }
    }
    // The sample contour of the clip-path frame is not among the module's resources: the frame
    // follows the picture's box in every mode.
}

int32_t CFitFrameToPictView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    // The mirrored values take no parameter, so a request with one goes to the base class.
    if (parameter) return CView::GetProperty(tag, out, parameter, flag);
    for (int i = 0; i < 4; ++i)
        if (tag == kPictFitPropDistances[i]) {
            Load();
            // A caller may pass no value to learn just the status. The cast through uint32_t keeps
            // a negative distance as its 32-bit pattern instead of widening its sign.
            if (out)
                out->Set(i % 2 == 0 ? kTypeHLength : kTypeVLength,
                         uintptr_t(uint32_t(distances[i])));
            return 0;
        }
    if (tag == kPictFitPropClipPath) {
        Load();
        if (out) out->Set(kTypeBoolean, uintptr_t(mode == kModeClipPath ? 1 : 0));
        // Box and no choice both give false; the status tells them apart.
        return mode == kModeNoChoice ? kStatusPropertyAdded : 0;
    }
    if (tag == kPropSetDirectly) return 0;
    return CView::GetProperty(tag, out, parameter, flag);
}

int32_t CFitFrameToPictView::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (parameter) return CView::SetProperty(tag, value, parameter);
    const uint8_t before = changed;
    bool mine = false;
    for (int i = 0; i < 4; ++i)
        if (tag == kPictFitPropDistances[i]) {
            // Loading comes before the comparison; a later Load would otherwise overwrite the
            // value set here.
            Load();
            mine = true;
            // A null or empty value sets the distance to 0.
            const Fixed v = value && !value->IsEmpty() ? value->GetFixed() : 0;
            if (v != distances[i]) {
                distances[i] = v;
                // Bits 0x02, 0x04, 0x08 and 0x10 mark left, top, right and bottom; Apply tests the
                // same bits.
                changed |= uint8_t(0x02 << i);
            }
        }
    if (tag == kPictFitPropClipPath) {
        Load();
        mine = true;
        const uint8_t now = !value || value->IsEmpty() ? kModeNoChoice
                            : value->GetBoolean()      ? kModeClipPath
                                                       : kModeBox;
        if (now != mode) {
            mode = now;
            changed |= kChangedMode;
        }
    }
    if (!mine) return CView::SetProperty(tag, value, parameter);
    if (changed == before) return 0;
    Changed(0, true);
    RequestApply();
    Invalidate(nullptr, nullptr, 0);
    return kStatusChanged;
}

void CFitFrameToPictView::RequestApply() {
    if (delayed) return;
    auto* panel = static_cast<CPanel*>(PanelOf());
    if (panel && (panel->PanelFlags() & kPanelDefersCommands)) {
        panel->AddDelayedCommand(this);
        delayed = true;
        return;
    }
    // This is also reached without a panel, where Apply just clears the changed bits.
    Apply();
}

int32_t CFitFrameToPictView::Apply() {
    auto* panel = static_cast<CPanel*>(PanelOf());
    if (panel) {
        // Writing what is marked and nothing else leaves the target's other values as they are.
        if (changed & kChangedMode) {
            const TValue on(kTypeBoolean, uintptr_t(mode == kModeClipPath ? 1 : 0));
            panel->panelTarget.SetProperty(kPictFitPropClipPath, &on);
        }
        for (int i = 0; i < 4; ++i)
            if (changed & (0x02 << i)) {
                const TValue d(i % 2 == 0 ? kTypeHLength : kTypeVLength,
                               uintptr_t(uint32_t(distances[i])));
                panel->panelTarget.SetProperty(kPictFitPropDistances[i], &d);
            }
    }
    changed = 0;
    return 0;
}

void CFitFrameToPictView::Draw(IFocus* focus, uint16_t pass) {
    CView::Draw(focus, pass);
    // Other passes stop here, after the base class has had its turn.
    if (!focus || !(pass & kContentPass)) return;
    // The distances go to the layout straight from the member, so they must be loaded first.
    Load();
    const TPictFitFrameLayout l = PictFitFrameLayout(Size(), kSampleSize, distances);
    // Later shapes cover earlier ones: the page, the bars, the picture and last the frame's
    // outline.
    Fill(focus, TRect(0, 0, Size().x, Size().y), kWhiteInk, kFillPaint);
    for (const TRect& bar : l.bars)
        Fill(focus, bar, kGrayInks[kGreyStep], kFillPaint);
    // The sample picture, and the frame the document would draw around it.
    Fill(focus, l.picture, kGrayInks[kGreyStep + 1], kFillPaint);
    TValue document;
    // The document itself is not used; its presence alone decides whether the frame is drawn.
    if (ReadTarget(kPropTargetDocument, &document)) {
        // Opposite sides use the same offset, so the outline stays centred on the picture.
        const TRect drawn(l.picture.left - l.offsetH, l.picture.top - l.offsetV,
                          l.picture.right + l.offsetH, l.picture.bottom + l.offsetV);
        Fill(focus, drawn, kBlackInk, kFillClosedFrame);
    }
}
