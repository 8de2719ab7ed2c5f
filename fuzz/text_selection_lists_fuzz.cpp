// Feeds raw bytes to the loading of a text's stored selection records and element lists. The
// text is a template with elements of every kind and a selection of two ranges. Byte 0 chooses:
// below 0x40 the rest are the selection's 14-byte records (bit 0x1 of byte 1: high byte first),
// loaded as a stored list is loaded (unsound records dropped); from 0x40 to 0x7F they replace
// the records of a selection the text keeps in its cluster, which is read again (the records
// are checked once the text's pointers are read); from 0x80 on the rest replace
// the records of element list (byte 0 & 0x7) in the text's cluster, which is read again. What
// loads must leave records that name live pointers of the text, in order, and a selection and
// lists that add, merge, type, find and remove without fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

namespace {

void SelFuzzTemplate(word_testing::TStyledTextPlace& place) {
    place.Insert(0, u"Ranges, notes\rand links in a text.");
    CTextBlockList* blocks = place.Blocks();
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        auto* list = static_cast<CCalculatedText*>(place.Text()->ElementList(kind, true));
        TTextElemRecord r;
        r.head.range.start = blocks->NewTPAt(3 * kind, 0);
        r.head.range.end = blocks->NewTPAt(3 * kind + 1, 0);
        if (list->Kind() == kElemKindFootnote) {
            r.SetData<int32_t>(kFootnoteTextAt, blocks->NewTPAt(28, 0));
            r.SetData<int32_t>(kFootnoteTextAt + 4, blocks->NewTPAt(31, 0));
        }
        list->PrepareForPassiveStorage(&r);
        list->CreateTextElem(&r);
    }
}

void SelFuzzCheck(CTextSelList* selection) {
    CTPList* tps = selection->TPs();
    TTextSelListIter it(selection->WordSelection());
    TTextSelection r;
    while (it.NextSelection(&r)) {
        if (!tps->GetTP(r.range.start).IsLive() || !tps->GetTP(r.range.end).IsLive())
            __builtin_trap();
        if (tps->CompareTPs(r.range.start, r.range.end) == 4) __builtin_trap();
    }
}

// The pointers of the text's own structures are still live: no selection freed one.
void SelFuzzTextIntact(CWordContents* text) {
    CTPList* tps = text->TextBlocks()->TPList();
    std::vector<int32_t> held;
    text->AddHeldPointers(&held);
    for (int32_t p : held)
        if (!tps->IsLiveTP(p)) __builtin_trap();
}

void SelFuzzExercise(CWordContents* text, CTextSelList* selection) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t length = blocks->TextLength();
    TTextSelection added;
    added.range.start = blocks->NewTPAt(length / 3, 0);
    added.range.end = blocks->NewTPAt(length / 2, 0);
    selection->MergeSelections(selection->AddSelection(added, false));
    SelFuzzCheck(selection);
    selection->WordSelection()->UpdateSelection(nullptr);
    int32_t at = blocks->NewTPAt(length / 3, kTPTemporary);
    const TTextRange caret{at, at, 0};
    text->ReplaceText(&caret, nullptr, u"xy", 2, 0);
    blocks->DisposeTP(&at);
    SelFuzzCheck(selection);
    selection->PrepareForPassiveStorage(true);
    selection->PrepareForPassiveStorage(false);
    while (selection->Count() > 1)
        selection->RemoveSelectionAt(1, true);
}

void SelFuzzRecords(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    CWordContents* text = place.Text();
    auto* selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr);
    struct TRelease {
        CTextSelList* s;
        ~TRelease() { s->Release(); }
    } release{selection};
    CMivoWordSelection* list = selection->WordSelection();
    const bool hiLo = (data[1] & 0x1) != 0;
    // The stored records go in as they lie, unsorted, as reading a list puts them.
    for (size_t at = 2; at + kTextSelectionBytes <= size; at += kTextSelectionBytes) {
        const TTextSelection r = LoadTextSelection(data + at, hiLo);
        list->InsertBefore(list->Count() + 1, &r, true);
    }
    list->DropUnsoundRecords(selection->PointersHeldElsewhere());
    SelFuzzCheck(selection);
    SelFuzzExercise(text, selection);
    SelFuzzTextIntact(text);
}

// The written text goes; the records item takes the bytes after the first two (byte 1 bit 0x1:
// high byte first) and the text is read again (null when it is refused).
CWordContents* ReadWithRecords(word_testing::TStyledTextPlace& place, const RItem& records,
                               const uint8_t* data, size_t size) {
    const RItem kept = records;
    place.cluster.DisposeClusterObjects();
    kept.Record()->SetSize(0, 0);
    if (size > 2) kept.Record()->Write(0, data + 2, static_cast<int32_t>(size - 2));
    kept.Record()->SetByteOrder((data[1] & 0x1) != 0);
    return static_cast<CWordContents*>(*place.cluster);
}

void SelFuzzElements(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    const int32_t kind = (data[0] & 0x7) % kElementListKinds;
    gClassList->FlattenCluster(&place.cluster);
    auto* list = static_cast<CCalculatedText*>(place.Text()->ElementList(kind, false));
    CWordContents* read = ReadWithRecords(place, list->DataItem(), data, size);
    if (!read) return;
    auto* selection = new CTextSelList(read, nullptr, nullptr, 0, nullptr, nullptr);
    struct TRelease {
        CTextSelList* s;
        ~TRelease() { s->Release(); }
    } release{selection};
    CTPList* tps = read->TextBlocks()->TPList();
    for (int32_t k = 0; k < kElementListKinds; ++k) {
        auto* l = static_cast<CCalculatedText*>(read->ElementList(k, false));
        if (!l) continue;
        TTextElemIter it(l);
        TTextElemRecord r;
        while (it.NextValid(&r))
            if (!tps->GetTP(r.head.range.start).IsLive() || !tps->GetTP(r.head.range.end).IsLive())
                __builtin_trap();
        l->FindTextElemAt(selection->RecordAt(1).range.start);
    }
    SelFuzzExercise(read, selection);
}

void SelFuzzStored(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    CWordContents* text = place.Text();
    TempRef<CTextSelList> selection(new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr));
    CTextBlockList* blocks = place.Blocks();
    TTextSelection second;
    second.range.start = blocks->NewTPAt(8, 0);
    second.range.end = blocks->NewTPAt(12, 0);
    selection->AddSelection(second, true);
    // No typing style: its use would be the style sheet's, which is not read again.
    selection->WordSelection()->UpdateSelection(nullptr);
    selection->WordSelection()->SetTypingStyle(0);
    TAddress saved;
    text->MakeGenericAddr(&saved, selection.Get(), nullptr);
    gClassList->FlattenCluster(&place.cluster);
    selection->TextGone();
    CWordContents* read =
        ReadWithRecords(place, selection->WordSelection()->DataItem(), data, size);
    if (!read) return;
    // The text read goes while the style sheet that its selection's typing style uses is there.
    struct TDispose {
        RClusterItem& cluster;
        ~TDispose() { cluster.DisposeClusterObjects(); }
    } dispose{place.cluster};
    CObject* kept = read->ResolveGenericAddr(saved);
    if (!CObject::IsA(kept, kCTextSelListClassTag)) return;
    {
        auto* stored = static_cast<CTextSelList*>(kept);
        stored->AddRef();
        TempRef<CTextSelList> holdStored(stored);
        CTPList* tps = read->TextBlocks()->TPList();
        const TSimpleTextSelection part = stored->PartRange();
        if (part.start != 0 && (!tps->IsLiveTP(part.start) || !tps->IsLiveTP(part.end)))
            __builtin_trap();
        SelFuzzCheck(stored);
        stored->EnsureCaret();
        SelFuzzCheck(stored);
        SelFuzzExercise(read, stored);
        stored->Detach();
        SelFuzzTextIntact(read);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > 2 + 32 * 64) return 0;
    try {
        word_testing::TStyledTextPlace place;
        SelFuzzTemplate(place);
        try {
            if (data[0] & 0x80)
                SelFuzzElements(place, data, size);
            else if (data[0] & 0x40)
                SelFuzzStored(place, data, size);
            else
                SelFuzzRecords(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
