// CWordContents: a piece of the text cloned into a place that another text (or this one) made
// for it, as a document's piece clone asks: the characters with their character styles, the
// formulas, markers and hyperlinks of the piece come over. Every other clone is the component's.
#include "word/word_contents.h"
#include "word/word_text_copy.h"

#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/piece_clone.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The pointers of a range, freed when the scope ends.
struct TRangeFree {
    CTextBlockList* blocks;
    TTextRange range;
    ~TRangeFree() {
        if (range.start) blocks->FreeTP(range.start);
        if (range.end) blocks->FreeTP(range.end);
    }
};

// A selection value of the text's whole body, with pointers of its own.
TValue* WholeBodyValue(CWordContents* text) {
    const TTextRange body = text->BodyRange();
    CTPList* list = text->TextBlocks()->TPList();
    const TTextRange own{list->CloneTP(body.start, 0, 0), list->CloneTP(body.end, kTPAfter, 0), 0};
    return text->SelectionValue(&own, nullptr, 0);
}

} // namespace

namespace {

// A new text of the source's class in `into`, made as every new component of the class is:
// constructed, initialised and entered.
RClusterItem NewTextLike(CWordContents* source, CMivoDocument* into) {
    auto* list = into ? dynamic_cast<CComponentList*>(into->ComponentList()) : nullptr;
    if (!source || !list || !source->TextBlocks()) ThrowError(kStatusMissing);
    return list->CreateComponent(into, source->Class()->tag, 0, nullptr, nullptr, nullptr);
}

// A new text like the source's in `into` (as NewTextLike makes it), filled by `fill`. A text
// that is made without its storage, or whose filling fails, goes again, its cluster with its
// item and its list entry, so that no half copy stays in the document before the failure is
// passed on.
template <class Fill>
RClusterItem FilledTextLike(CWordContents* source, CMivoDocument* into, Fill&& fill) {
    RClusterItem made = NewTextLike(source, into);
    auto* component = dynamic_cast<CMivoComponent*>(*made);
    try {
        auto* copy = dynamic_cast<CWordContents*>(component);
        if (!copy || !copy->TextBlocks()) ThrowError(kStatusMissing);
        fill(copy);
    } catch (...) {
        if (component) {
            component->AddRef(); // the reference its dropping lets go of; the cluster holds its own
            component->DropFailedCopyQuietly();
        }
        throw;
    }
    return made;
}

// The source's whole body cloned into the empty body of `copy`, a piece of the operation of
// `into` under way.
void CloneWholeBodyInto(CWordContents* source, CWordContents* copy, CMivoDocument* into) {
    TempRef<TValue> from(WholeBodyValue(source));
    TempRef<TValue> to(WholeBodyValue(copy));
    const TToken piece(source, from.Get());
    TToken result;
    into->ClonePiece(&piece, &result, copy, to.Get());
}

} // namespace

RClusterItem CopyWholeWordText(CWordContents* source) {
    CMivoDocument* document = source ? source->MivoDocument() : nullptr;
    return FilledTextLike(source, document, [&](CWordContents* copy) {
        document->CloneControl(kClonePhaseBegin, kCloneKindPieceCopy, nullptr);
        try {
            CloneWholeBodyInto(source, copy, document);
        } catch (...) {
            document->CloneControl(kClonePhaseFailed, kCloneKindPieceCopy, nullptr);
            throw;
        }
        document->CloneControl(kClonePhaseEnd, kCloneKindPieceCopy, nullptr);
    });
}

RClusterItem CopyWordTextInClone(CWordContents* source, CMivoDocument* into) {
    return FilledTextLike(source, into,
                          [&](CWordContents* copy) { CloneWholeBodyInto(source, copy, into); });
}

CObject* CWordContents::Clone(TClonePB* pb) {
    // The whole text asked for by its address (a frame that shows it copied into another
    // drawing): a copy of the whole text in the destination, whose address keeps the part.
    if (TPieceClonePB* whole = TPieceClonePB::Of(pb);
        whole && pb->phase == kClonePassMake && !pb->result && textBlocks) {
        if (auto* document = dynamic_cast<CMivoDocument*>(pb->destination)) {
            RClusterItem made = CopyWordTextInClone(this, document);
            CObject* copy = *made;
            if (!copy) ThrowError(kStatusMissing);
            if (whole->outAddress)
                *whole->outAddress =
                    TAddress(copy, whole->inAddress ? whole->inAddress->Part() : 0);
            copy->AddRef();
            return copy;
        }
    }
    const bool intoPlace = pb->phase == kClonePassMake && pb->value1 == kClonePurposePiece &&
                           pb->element && pb->cloneElement;
    auto* into = intoPlace ? dynamic_cast<CWordContents*>(pb->result) : nullptr;
    if (!into && pb->phase == kClonePassMake && pb->value1 == kClonePurposePiece && pb->element &&
        !pb->cloneElement && !pb->result && textBlocks)
        return CopyPieceIntoNewText(pb);
    if (!into || !into->textBlocks || !textBlocks) return CMivoComponent::Clone(pb);
    CopyPieceInto(pb->element, into, pb->cloneElement);
    return into;
}

CObject* CWordContents::CopyPieceIntoNewText(TClonePB* pb) {
    // A piece on its own (a copy for the clipboard): a new text of the same class in the
    // destination document takes the piece as its body.
    auto* document = dynamic_cast<CMivoDocument*>(pb->destination);
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return CMivoComponent::Clone(pb);
    RClusterItem made = FilledTextLike(this, document, [&](CWordContents* copy) {
        TempRef<TValue> to(WholeBodyValue(copy));
        CopyPieceInto(pb->element, copy, to.Get());
    });
    CObject* copy = *made;
    copy->AddRef();
    return copy;
}

void CWordContents::CopyPieceInto(const TValue* element, CWordContents* into,
                                  const TValue* intoElement) {
    TTextRangeInfo from;
    ValueToTextRange(element, &from, false, false);
    const TRangeInfoFree freeFrom{textBlocks, &from};
    TTextRangeInfo to;
    into->ValueToTextRange(intoElement, &to, false, false);
    const TRangeInfoFree freeTo{into->textBlocks, &to};
    const int32_t s = textBlocks->PosOfTP(from.start);
    const int32_t e = textBlocks->PosOfTP(from.end);
    const int32_t at = into->textBlocks->PosOfTP(to.start);
    // Read before the copy goes in: within one text the copy may move the source.
    const TRangeFree source{textBlocks,
                            {textBlocks->NewTPAt(s, 0), textBlocks->NewTPAt(e, kTPAfter), 0}};
    into->CopyTextFrom({to.start, to.end, 0}, this, {from.start, from.end, 0});
    const TRangeFree placed{
        into->textBlocks,
        {into->textBlocks->NewTPAt(at, 0), into->textBlocks->NewTPAt(at + (e - s), kTPAfter), 0}};
    // A copy's formulas are the service's to give: it moves each one to its new element.
    if (CFormulas* list = Formulas(false))
        list->TransferParts(source.range, into, placed.range, kTransferWithinText);
    if (CTextMarkersList* markers = TextMarkers(false))
        markers->TransferParts(source.range, into, placed.range, kTransferWithinText);
}
