// CWordEditions: the runs of a text that are sections of the document. The section list owns
// the sections; this list keeps them in step with the runs: a changed published run marks its
// section, a deleted run cancels its section, and a run copied into another text (or a text
// copied whole) takes a copy of its section along.
#include "core/kernel/exception.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "text/calculated/edition_owner.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <vector>

namespace {

// Bits of CTextBlockList::CompareRanges: the ranges overlap, the first lies inside the second.
constexpr int32_t kRangesOverlap = 0x01;
constexpr int32_t kRangeInside = 0x02;
// The first element is reserved: the editions' operations pass it by.
constexpr int32_t kReservedEdition = 1;
// The hilite kind of element outlines: a frame around each line's part of the run.
constexpr int16_t kOutlineHiliteKind = 10;
// How a border is hit: on its outline, within one point.
constexpr int32_t kBorderHitMode = 6;
constexpr Fixed kBorderHitTolerance = 0x10000;
// The hit parts that lie on a border.
constexpr int32_t kHitOnBorder = 0x06;
// The most reflows a walk of a chain looks at.

CSectionList* SectionsOf(CDocument* document, bool create) {
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) return nullptr;
    auto* mivo = static_cast<CMivoDocument*>(document);
    return create ? mivo->SectionList() : mivo->ExistingSectionList();
}

// The selection value of the text over new copies of the range's pointers, for a token of
// the text; false when the text cannot make one.
bool EditionPlace(CObject* text, const TTextRange& range, TValue* out) {
    auto* owner = dynamic_cast<ITextEditionOwner*>(text);
    if (!owner) return false;
    owner->EditionSelectionValue(range, out);
    return true;
}

// Copies the section for a copied run. A section that cannot be copied (gone, or the place
// refused) leaves the run a plain run of text: the copy itself goes on.
void CloneSectionQuietly(CSectionList* into, CSectionList* from, int32_t section,
                         const TToken* where, int32_t mode) {
    try {
        into->CloneSection(from, section, where, mode);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

CSectionList* CWordEditions::Sections(bool create) const {
    return SectionsOf(Document(), create);
}

void CWordEditions::MarkSectionsDirty(const TTextRange& range) {
    CSectionList* sections = Sections(false);
    CTextBlockList* blocks = Blocks();
    ITextContents* text = Text();
    if (!sections || !blocks || !text || !range.start || !range.end) return;
    TTextRange changed = range;
    text->OrderRange(&changed);
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        if (it.CurrentIndex() == kReservedEdition || !(record.head.flags & kEditionPublished))
            continue;
        TTextRange edition = record.head.Range();
        text->OrderRange(&edition);
        if (blocks->CompareRanges(changed, edition) & (kRangesOverlap | kRangeInside))
            sections->SetDirty(record.Data<int32_t>(kEditionSectionAt));
    }
}

void CWordEditions::TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                       uint16_t mode) {
    TTextElemRecord record;
    if (ElementIndex(code) <= kReservedEdition || !range.start || !range.end || !destination ||
        !GetTextElem(code, &record) || !record.head.Valid())
        return;
    const int32_t section = record.Data<int32_t>(kEditionSectionAt);
    if (section == 0) return;
    CSectionList* from = Sections(false);
    CSectionList* into = SectionsOf(destination->Document(), true);
    TValue at;
    if (!from || !into || !EditionPlace(destination, range, &at)) return;
    TToken where(destination, &at);
    CloneSectionQuietly(into, from, section, &where, mode);
}

void CWordEditions::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    if (ElementIndex(code) <= kReservedEdition) return;
    const uint32_t id = ElementCode(kElemKindEdition, ElementIndex(code));
    const bool wasBusy = ChangeBusyState(id, true);
    TTextElemRecord record;
    if (!GetTextElem(id, &record) || !record.head.Valid()) return;
    const int32_t section = record.Data<int32_t>(kEditionSectionAt);
    CSectionList* sections = Sections(false);
    // A section whose place is another one's is not this run's (a stored list may say
    // anything).
    const auto ownSection = [&] {
        if (section == 0 || !sections) return false;
        const TAddress place = sections->SectionPlace(section);
        return place.Object() == Owner() && place.Part() == id;
    };
    if (wasBusy) {
        // Deleted while it is being deleted or rebuilt: only the section goes.
        if (section == 0) return;
        record.SetData<int32_t>(kEditionSectionAt, 0);
        ReplaceTextElem(id, &record);
        if (ownSection()) sections->DeleteAt(section);
        return;
    }
    // Cancelling frees the section's place, this element, which the text then leaves to this
    // deletion since it is busy.
    if (ownSection()) {
        try {
            sections->CancelSection(section, false);
        } catch (CException* e) {
            ChangeBusyState(id, false);
            throw e;
        }
    }
    ChangeBusyState(id, false);
    CCalculatedText::DeleteTextElem(id, deleteText, keepSlot);
}

CObject* CWordEditions::Clone(TClonePB* pb) {
    if (pb->phase != kClonePassTransfer) return CCalculatedText::Clone(pb);
    // The copy's elements still name the source document's sections.
    auto* source = dynamic_cast<CCalculatedText*>(pb->destination);
    CSectionList* from = source ? SectionsOf(source->Document(), false) : nullptr;
    std::vector<uint32_t> codes;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        if (it.CurrentIndex() == kReservedEdition || record.Data<int32_t>(kEditionSectionAt) == 0)
            continue;
        record.head.flags |= kElemBusy;
        ReplaceTextElem(it.CurrentCode(), &record);
        codes.push_back(it.CurrentCode());
    }
    CSectionList* into = codes.empty() ? nullptr : Sections(true);
    for (const uint32_t code : codes) {
        if (!GetTextElem(code, &record) || !record.head.Valid() || !(record.head.flags & kElemBusy))
            continue;
        const int32_t section = record.Data<int32_t>(kEditionSectionAt);
        record.SetData<int32_t>(kEditionSectionAt, 0);
        ReplaceTextElem(code, &record);
        TValue at;
        const bool placed = EditionPlace(Owner(), record.head.Range(), &at);
        ChangeBusyState(code, false);
        DeleteTextElem(code, false, false);
        // The section list makes the copy's edition over the run again.
        if (placed && from && into) {
            TToken where(Owner(), &at);
            CloneSectionQuietly(into, from, section, &where, pb->kind);
        }
    }
    return CCalculatedText::Clone(pb);
}

uint32_t CWordEditions::DrawOrHitBorders(CTextReflow* reflow, IFocus* focus, TTextElemFilter filter,
                                         const TPoint* hit) {
    CTextBlockList* blocks = Blocks();
    ITextContents* text = Text();
    if (!reflow || !focus || !blocks || !text || Count() == 0 || reflow->LineCount() == 0) return 0;
    const int32_t first = reflow->FirstTP();
    const int32_t last = reflow->LastTP();
    if (!first || !last) return 0;
    const TTextRange shown{first, last, 0};
    uint32_t found = 0;
    try {
        TTextElemIter it(this);
        TTextElemRecord record;
        while (!found && it.NextValid(&record, filter)) {
            // A published run has no border: it is the text's own.
            if (it.CurrentIndex() == kReservedEdition || (record.head.flags & kEditionPublished))
                continue;
            TTextRange range = record.head.Range();
            text->OrderRange(&range);
            if (!(blocks->CompareRanges(range, shown) & (kRangesOverlap | kRangeInside))) continue;
            RShape border;
            if (!reflow->HiliteRange(nullptr, blocks->PosOfTP(range.start),
                                     blocks->PosOfTP(range.end), kOutlineHiliteKind, 0,
                                     kModeLineAfter, &border) ||
                !border.Record())
                continue;
            if (!hit) {
                focus->DrawShape(border);
                continue;
            }
            RTransform t = border.GetTransform();
            if (!t.Record()) t.Init();
            t.SetHitTest(kBorderHitMode, kBorderHitTolerance);
            border.SetTransform(t.Record());
            TempRef<Sorvex::IFocusHitTest> hits;
            hits.AcquireChecked(focus, Sorvex::kIID_IFocusHitTest);
            TPoint at = *hit;
            THitDescription result;
            hits->BeginHitTest(&at, nullptr, 0, 0);
            try {
                focus->DrawShape(border);
            } catch (...) {
                hits->EndHitTest(&result, nullptr, nullptr);
                throw;
            }
            hits->EndHitTest(&result, nullptr, nullptr);
            if (result.part & kHitOnBorder) found = it.CurrentCode();
        }
    } catch (CException* e) {
        // Borders are an aid: what was found stands, a failure shows nothing.
        e->Release();
    }
    return found;
}

uint32_t CWordEditions::HitInView(CTextReflow* reflow, IFocus* focus, const TPoint& where) {
    // Only the reflow the view draws: the point is in its coordinates, and the borders of the
    // flow's other frames are neither shown here nor placed in this view's space.
    if (reflow->LineCount() == 0) return 0;
    return DrawOrHitBorders(reflow, focus, nullptr, &where);
}

bool CWordEditions::HitTestBorders(CTextReflow* reflow, IFocus* focus, const TPoint& where) {
    if (!reflow || !focus) return false;
    const uint32_t code = HitInView(reflow, focus, where);
    TTextElemRecord record;
    return code != 0 && GetTextElem(code, &record) && record.head.Valid();
}

bool CWordEditions::BorderClick(CTextReflow* reflow, IFocus* focus, const TPoint& where,
                                int32_t clicks) {
    if (!reflow || !focus) return false;
    const uint32_t code = HitInView(reflow, focus, where);
    TTextElemRecord record;
    if (code == 0 || !GetTextElem(code, &record) || !record.head.Valid()) return false;
    if (CSectionList* sections = Sections(false))
        sections->BorderClick(record.Data<int32_t>(kEditionSectionAt), clicks, nullptr);
    return true;
}
