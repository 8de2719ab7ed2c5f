/*
 * Measures, draws, hit-tests and resizes a chart's title, whose text is kept by the module
 * document and reached through a part number from the title helper. A new rectangle is either
 * posted as a property change or applied at once: fitted to the text by DesiredSizeSelf, stored
 * for this chart view by Resize, then passed to the titles of the chart's other views. The text
 * area is the view less the margin, and drawing, hit-testing and clicks all work it out the same
 * way. Clicks become title tokens handed to the shared section functions, except one that starts
 * editing in place.
 */
#include "extensions/Chartwork/views/title_container.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "ui/views/view_hit_test.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CGTitleContainer::sClass(kCGTitleContainerClassTag, kCUserSizeableViewClassTag, 0,
                                &CGTitleContainer::RegisterClass);

namespace {

// The view option and the needs of the title: the contents and the highlight layers.
constexpr uint16_t kTitleViewOption = 0x4000;
constexpr uint16_t kTitleNeeds = 0x10 | 0x4 | 0x2;
constexpr uint16_t kTitlePassContents = 0x4000;
TRect Inset(TRect r, Fixed d) {
    r.Inset(d, d);
    return r;
}

} // namespace

void CGTitleContainer::RegisterClass() {
    // Views are never stored.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGTitleContainer), nullptr);
}

CGTitleContainer::CGTitleContainer(const CObject* owner, CGContents* contents_, CView* superView,
                                   const TRect* frame)
    : CUserSizeableView(owner, nullptr, frame, kTitleViewOption), contents(contents_) {
    // The owner may be something other than a chart view. The pointer then stays null until the
    // super view is searched below, and it can remain null after that, so the methods that read
    // through it test it first.
    chartView = CObject::IsA(const_cast<CObject*>(owner), kCGContainerClassTag)
                    ? static_cast<CGContainer*>(const_cast<CObject*>(owner))
                    : nullptr;
    DeclareHINeeds(kTitleNeeds, 0);
    // A title's first view gives it its text, the module's default title.
    if (CGTitleHelper* helper = contents ? contents->TitleHelper() : nullptr)
        helper->MakeTextPart(frame, true);
    if (superView) {
        if (!chartView) chartView = CGContainer::Of(superView);
        superView->AddSubView(this, nullptr, 0);
    }
}

// A missing contents, a missing helper and a part number of zero or less all come back as 0, so
// callers have one value to test before they use the module document.
uint32_t CGTitleContainer::TextPart() const {
    CGTitleHelper* helper = contents ? contents->TitleHelper() : nullptr;
    return helper && helper->TextPart() > 0 ? static_cast<uint32_t>(helper->TextPart()) : 0;
}

// The kind of series to count comes from the legend container, so title and legend agree on what
// counts as a series.
bool CGTitleContainer::HasSeries() const {
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    return list &&
           list->CountSeries(static_cast<uint16_t>(CGLegendContainer::CountKind(contents))) > 0;
}

void CGTitleContainer::DesiredSizeSelf(TLayoutPB* block) {
    if (!block) return;
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    const uint32_t part = TextPart();
    // The wrap width leaves out both side margins, which are added back below. Text measured at
    // 100 by 12 pt asks for 108 by 20 pt; with a largest width of 90 pt the answer is 90 by 20. A
    // largest size of 0 or less sets no limit on the result in that direction.
    TRect text;
    if (module && part)
        module->GetSMMetrics(part, block->max.x - 2 * kCgTitleMargin, &text, nullptr, nullptr);
    const Fixed w = text.right - text.left + 2 * kCgTitleMargin;
    const Fixed h = text.bottom - text.top + 2 * kCgTitleMargin;
    block->desired.x = block->max.x > 0 ? std::min(w, block->max.x) : w;
    block->desired.y = block->max.y > 0 ? std::min(h, block->max.y) : h;
}

void CGTitleContainer::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || !contents || !CObject::TestZombie(contents) || !HasSeries()) return;
    CGModuleDocument* module = contents->ModuleDocument();
    const uint32_t part = TextPart();
    // The order in this pass is what stacks the title: background, then text, then selection marks
    // and handles, and last whatever CView::Draw adds. Moving the background later would paint
    // over the text.
    if (pass & kTitlePassContents) {
        // The frame and fill of the title, under its text.
        if (CGTitleHelper* helper = contents->TitleHelper()) {
            const TPoint size = Size();
            CGDrawPieceBackground(contents, focus, TRect(0, 0, size.x, size.y),
                                  helper->FrameStyle(), helper->FillStyle());
        }
    }
    if ((pass & kTitlePassContents) && module && part) {
        const TPoint size = Size();
        const TRect area = Inset(TRect(0, 0, size.x, size.y), kCgTitleMargin);
        // The module document is told the text's area before it draws there, so its record matches
        // the rectangle passed to DrawSmallText.
        module->AreaChange(part, nullptr, &area);
        module->DrawSmallText(part, &area, nullptr, focus, nullptr);
    }
    if (pass & kTitlePassContents) {
        // The selection marks of the piece, over its contents; the handles while it sizes.
        if (CGSelection* selection = contents->GetSelection(0, nullptr))
            selection->DrawSectionHilites(focus, this, kCgHiliteTitle);
        CgDrawSectionHandles(this, contents, contents->TitleHelper(), focus);
    }
    CView::Draw(focus, pass);
}

// The answer is true for whatever point is given, once there is a token to fill and a helper. A
// point outside the inset text area, even one beyond the view, gets the frame's sub-part; a point
// inside gets sub-part 0.
bool CGTitleContainer::HitTest(const TPoint& point, uint8_t, TToken* token) {
    CGTitleHelper* helper = contents ? contents->TitleHelper() : nullptr;
    if (!token || !helper) return false;
    const TPoint size = Size();
    const bool inText = Inset(TRect(0, 0, size.x, size.y), kCgTitleMargin).Contains(point);
    const TGSel sel{kPartCgText, inText ? 0u : kCgTitleFramePart, 0, 0};
    TempRef<TValue> code(sel.NewValue());
    token->SetToken(helper, code.Get());
    return true;
}

// ---- moving and sizing ----

namespace {

constexpr int16_t kTitleSizeOwn = 4;

// With null contents the token has a null object but still carries the title's part code.
TToken TitleToken(CGContents* contents, uint32_t sub) {
    const TGSel sel{kPartCgText, sub, 0, 0};
    TempRef<TValue> code(sel.NewValue());
    return TToken(contents ? contents->TitleHelper() : nullptr, code.Get());
}

} // namespace

void CGTitleContainer::SizeInfo(int16_t kind, TRect* out) {
    if (!out) return;
    // For a title at (10, 20) of size 100 by 30, kind 0 gives (10, 20, 110, 50), while the two
    // origin kinds give (0, 0, 100, 30).
    const TPoint location = Location(), size = Size();
    if (kind == 0) {
        *out = TRect(location.x, location.y, location.x + size.x, location.y + size.y);
        return;
    }
    if (kind == kTitleSizeOwn || kind == kCgSizeAtOrigin) {
        *out = TRect(0, 0, size.x, size.y);
        return;
    }
    CUserSizeableView::SizeInfo(kind, out);
}

void CGTitleContainer::Resize(const TRect& given) {
    TRect rect = given;
    rect.Validate();
    // The view's store is read, changed in its title rectangle alone and put back, so its other
    // values survive. This happens even when the frame already matches, because the stored
    // rectangle may still differ from it.
    if (contents && chartView) {
        TGStorePerView store;
        contents->GetStoreForView(chartView->ContainerIndex(), &store);
        store.SetTitleRect(contents, rect);
        contents->ReplaceStoreForView(chartView->ContainerIndex(), store);
    }
    // Kind 0 is in the super view's coordinates, the same as the given rectangle, so the two can
    // be compared. An equal frame skips the base class's resize.
    TRect frame;
    SizeInfo(0, &frame);
    if (frame != rect) CUserSizeableView::Resize(rect);
}

void CGTitleContainer::SetUserSizeableRect(const TRect& given, bool post) {
    TRect rect = given;
    rect.Validate();
    // Posting leaves the view as it is here: the rectangle goes out as a property change and
    // neither the fitting nor the resizing below runs.
    if (post) {
        CgPostSectionRect(contents, contents ? contents->TitleHelper() : nullptr, rect);
        return;
    }
    // The title is as high as its text wrapped to the width (in free placement at least so).
    TLayoutPB block;
    block.max.x = rect.right - rect.left;
    block.max.y = chartView ? chartView->Size().y : 0; // 0: no limit
    DesiredSizeSelf(&block);
    // With the top at 10 pt and a wanted height of 20 pt the text ends at 30 pt. A given bottom of
    // 50 pt stays in free placement and becomes 30 pt otherwise; a given bottom of 25 pt becomes
    // 30 pt in both.
    const Fixed textBottom = rect.top + block.desired.y;
    if (contents && contents->FreePlacement())
        rect.bottom = std::max(rect.bottom, textBottom);
    else
        rect.bottom = textBottom;
    Resize(rect);
    if (CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr)
        if (const uint32_t part = TextPart()) {
            // The size is read again after Resize, so the module document gets the area of the
            // fitted frame and not of the rectangle first asked for.
            const TPoint size = Size();
            const TRect area = Inset(TRect(0, 0, size.x, size.y), kCgTitleMargin);
            module->AreaChange(part, nullptr, &area);
        }
    if (!contents) return;
    // The other views get the fitted rectangle through Resize, which stores it under their own
    // container index. Calling SetUserSizeableRect on them instead would fit the text again and
    // start this loop anew from each view.
    for (CView* v : contents->ViewsPassing(nullptr, 0)) {
        auto* other =
            CObject::IsA(v, kCGContainerClassTag) ? static_cast<CGContainer*>(v) : nullptr;
        if (!other || other == chartView || !other->TitleContainer()) continue;
        other->TitleContainer()->Resize(rect);
    }
}

bool CGTitleContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside =
        CgSectionViewHitTest(this, contents, TitleToken(contents, 0), test, hit, goOn);
    const bool mouse =
        test && (test->message == kHitTestMouseDown || test->message == kHitTestEveryView);
    // The test's rectangle is filled in the view's own coordinates, and just for a hit on a
    // mouse-down or every-view test; for other tests it keeps its value.
    if (mouse && test->rect && inside) SizeInfo(kCgSizeAtOrigin, test->rect);
    return inside;
}

int32_t CGTitleContainer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // A tag taken as an edit notice ends here with 0 and does not reach the base class.
    if (CgSectionEditNotice(contents, tag)) return 0;
    return CUserSizeableView::SetProperty(tag, value, parameter);
}

int32_t CGTitleContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                          uint8_t clicks, int16_t part, int32_t extra,
                                          CMouseCommand* command, TEventData* event) {
    AddRef(); // the view lives through the click, whatever the selection does
    // The holder takes over the reference just added, so every return below gives it back.
    TempRef<CGTitleContainer> hold(this);
    if (!contents || !contents->TitleHelper()) return 1;
    const auto tool = static_cast<uint32_t>(extra);
    const bool context = (button & kCgButtonsContext) != 0;
    // The rotation command is taken without any effect: the title is neither selected nor turned.
    if (tool == kCgCommandRotation) return 1;
    TToken token;
    if (tool == kCgCommandSizing || tool == kCgCommandWholeChart) {
        // Moved or sized with its handles, then selected as an object (a context click only
        // selects it).
        if (!context)
            CUserSizeableView::HandleMouseDown(button, where, modifiers, clicks, part, extra,
                                               command, event);
        token = TitleToken(contents, 0);
        // The click count is passed as 1, so a double click under these commands selects like a
        // single one.
        CgSectionClick(chartView, contents, &token, button, modifiers, 1);
    } else {
        // A click on the text of the title selected alone edits the text in place.
        const TPoint size = Size();
        const bool inText = Inset(TRect(0, 0, size.x, size.y), kCgTitleMargin).Contains(where);
        CGSelection* selection = contents->GetSelection(0, nullptr);
        // The selection must hold exactly one token and its object must be this title's helper. A
        // first click therefore selects the title, and a later single, unmodified click on the
        // text starts the editing.
        const bool selectedAlone = selection && selection->Tokens().size() == 1 &&
                                   selection->Tokens().front().Object() == contents->TitleHelper();
        if (!context && inText && selectedAlone && clicks == 1 && (button & kCgButtonMain) &&
            modifiers == 0 && TextPart() != 0) {
            contents->TitleHelper()->StartEditSession(this, nullptr, nullptr);
            return 1;
        }
        // The text and its frame both select the title as an object.
        token = TitleToken(contents, 0);
        CgSectionClick(chartView, contents, &token, button, modifiers, clicks);
    }
    // The menu opens after the click has gone through the selection code, so it comes up with the
    // selection already updated.
    if (context) CgSectionContextMenu(this, contents, where, button);
    return 1;
}
