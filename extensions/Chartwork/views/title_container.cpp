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
#include "extensions/Chartwork/views/legend_container.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CGTitleContainer::sClass(kCGTitleContainerClassTag, kCViewClassTag, 0,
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
    : CView(owner, nullptr, frame, kTitleViewOption), contents(contents_) {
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

uint32_t CGTitleContainer::TextPart() const {
    CGTitleHelper* helper = contents ? contents->TitleHelper() : nullptr;
    return helper && helper->TextPart() > 0 ? static_cast<uint32_t>(helper->TextPart()) : 0;
}

bool CGTitleContainer::HasSeries() const {
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    return list &&
           list->CountSeries(static_cast<uint16_t>(CGLegendContainer::CountKind(contents))) > 0;
}

void CGTitleContainer::DesiredSizeSelf(TLayoutPB* block) {
    if (!block) return;
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    const uint32_t part = TextPart();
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
    if ((pass & kTitlePassContents) && module && part) {
        const TPoint size = Size();
        const TRect area = Inset(TRect(0, 0, size.x, size.y), kCgTitleMargin);
        module->AreaChange(part, nullptr, &area);
        module->DrawSmallText(part, &area, nullptr, focus, nullptr);
    }
    if (pass & kTitlePassContents) {
        // The selection marks of the piece, over its contents.
        if (CGSelection* selection = contents->GetSelection(0, nullptr))
            selection->DrawSectionHilites(focus, this, kCgHiliteTitle);
    }
    CView::Draw(focus, pass);
}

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
