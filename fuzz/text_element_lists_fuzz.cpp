// Feeds raw bytes to the reader of a text's stored element lists (formulas, floating objects,
// footnotes, editions, chapters, markers, hyperlinks). The container first holds a template
// text with two elements of every kind. Byte 0 chooses the list whose records the rest
// replaces; byte 1 bit 0x1: those records are high byte first. Whatever reads must fail
// cleanly or give a text whose elements all name live pointers of their own text, and that
// finds, checks, edits, deletes, writes and reads back; its links answer their properties.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

namespace {

CCalculatedText* ElemFuzzList(CWordContents* text, int32_t kind) {
    return static_cast<CCalculatedText*>(text->ElementList(kind, false));
}

void ElemFuzzTemplate(word_testing::TStyledTextPlace& place) {
    place.Insert(0, u"Formulas, notes\rand links in a text.");
    CTextBlockList* blocks = place.Blocks();
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        auto* list = static_cast<CCalculatedText*>(place.Text()->ElementList(kind, true));
        for (int32_t k = 0; k < 2; ++k) {
            TTextElemRecord r;
            r.head.range.start = blocks->NewTPAt(3 * kind + 12 * k, 0);
            r.head.range.end = blocks->NewTPAt(3 * kind + 12 * k + 1 + k, 0);
            r.head.flags = static_cast<uint16_t>(k ? kElemRefusePartial : 0);
            if (list->Kind() == kElemKindFootnote) {
                r.SetData<int32_t>(kFootnoteTextAt, blocks->NewTPAt(30, 0));
                r.SetData<int32_t>(kFootnoteTextAt + 4, blocks->NewTPAt(33, 0));
            }
            list->PrepareForPassiveStorage(&r);
            list->CreateTextElem(&r);
        }
    }
}

void ElemFuzzExercise(CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    CTPList* tps = blocks->TPList();
    const int32_t length = blocks->TextLength();
    int32_t from = blocks->NewTPAt(length / 4, kTPTemporary);
    int32_t to = blocks->NewTPAt(length / 2, kTPTemporary);
    const TTextRange range{from, to, 0};
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        CCalculatedText* list = ElemFuzzList(text, kind);
        if (!list) continue;
        if (text->AnyTenants(ElementCode(list->Kind(), 1)) != list) __builtin_trap();
        TTextElemIter it(list);
        TTextElemRecord r;
        while (it.NextValid(&r))
            if (!tps->GetTP(r.head.range.start).IsLive() || !tps->GetTP(r.head.range.end).IsLive())
                __builtin_trap();
        TPastePreflightInfo info;
        list->PastePreflight(&range, &info);
        if (info.kind != list->Kind()) __builtin_trap();
        list->FindFirstTextElem(range);
        list->FindTextElem(range);
        list->FindElementAtOffset(from);
        list->FindElementStartingAt(to);
        list->ChangeBusyState(ElementCode(list->Kind(), 1), true);
        list->ChangeBusyState(ElementCode(list->Kind(), 1), false);
    }
    // Stored links name their strings and targets by index: every reading checks them.
    if (CHyperLinks* links = text->HyperLinks(false)) {
        TTextElemIter walk(links);
        TTextElemRecord r;
        while (walk.NextValid(&r)) {
            const uint32_t code = walk.CurrentCode();
            for (const uint32_t tag : {kPropLinkURL, kPropLinkInternal, kPropLinkKind}) {
                TValue value;
                links->GetElementProperty(code, tag, &value);
            }
            links->HasTarget(code);
        }
        links->DeleteTextElem(ElementCode(kElemKindHyperLink, 1), false, false);
    }
    TTextElemRecord note;
    text->FootnoteInRange(2, &range, &note);
    text->LastFootnoteBefore(to, &note);
    // Typing at the range's edges, then removing what lies inside it.
    text->ReplaceText(&range, nullptr, u"xy", 2, 0);
    const TTextRange after{from, to, 0};
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        if (CCalculatedText* list = ElemFuzzList(text, kind))
            list->PasteRemoveElements(&after, true);
    blocks->DisposeTP(&from);
    blocks->DisposeTP(&to);
    if (CCalculatedText* list = ElemFuzzList(text, kListFootnotes))
        list->DeleteTextElem(ElementCode(kElemKindFootnote, 1), true, false);
}

void ElemFuzzRun(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    ElemFuzzTemplate(place);
    const int32_t kind = data[0] % kElementListKinds;
    gClassList->FlattenCluster(&place.cluster);
    CCalculatedText* list = ElemFuzzList(place.Text(), kind);
    const RItem records = list->DataItem();
    place.cluster.DisposeClusterObjects();

    const size_t rest = size - 2;
    records.Record()->SetSize(0, 0);
    if (rest > 0) records.Record()->Write(0, data + 2, static_cast<int32_t>(rest));
    records.Record()->SetByteOrder((data[1] & 0x1) != 0);

    auto* read = static_cast<CWordContents*>(*place.cluster);
    if (!read) return;
    ElemFuzzExercise(read);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    if (!*place.cluster) __builtin_trap();
    place.cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > 2 + 32 * 64) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            ElemFuzzRun(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
