// Feeds raw bytes to the reader of a small text's stored parts: its part element list, its
// area list and the markers of its hidden parts. The container first holds a template small
// text with parts of two sizes, an unbounded one, a hidden one with an index marker and a
// freed slot. Byte 0 chooses the list whose stored elements the rest replaces (bit 0x2 set:
// the hidden markers; else bit 0x1 clear: the part records, set: the areas); byte 1 bit 0x1:
// those elements are high byte first. Whatever reads must fail cleanly or give a small text whose parts lie
// in the text before their separators, and that reads, addresses, edits, adds and deletes
// parts, writes and reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"

namespace {

constexpr int32_t kOne = 0x10000;

void PartsFuzzSetText(CSmallText* text, uint32_t part, const std::u16string& chars) {
    const TValue v(kTypeUnicodeText, chars.data(), static_cast<int16_t>(chars.size() * 2), false);
    text->SetDataForPart(part, &v);
}

void PartsFuzzTemplate(CSmallText* text) {
    const TRect wide(0, 0, 40 * kOne, 12 * kOne);
    const TRect tall(0, 0, 8 * kOne, 30 * kOne);
    PartsFuzzSetText(text, text->NewPart(0x0A000101, 0, &wide, false), u"first");
    const uint32_t gone = text->NewPart(0x0A000102, 0, &tall, false);
    PartsFuzzSetText(text, text->NewPart(0x0A000103, kPartRealWhiteSpace, &wide, false),
                     u"two\tcells");
    PartsFuzzSetText(text, text->NewPart(0x0A000104, kPartVertical, nullptr, false), u"v");
    PartsFuzzSetText(text, text->NewPart(0, 0, &tall, false), u"");
    const uint32_t hidden = text->NewPart(0x0A000105, 0, nullptr, false);
    PartsFuzzSetText(text, hidden, u"hidden words");
    TTextElemRecord record;
    if (!text->Partitions()->GetTextElem(hidden, &record)) __builtin_trap();
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t start = blocks->PosOfTP(record.head.range.start);
    const int32_t a = blocks->NewTPAt(start, 0);
    const int32_t b = blocks->NewTPAt(start + 6, 0);
    text->CreateINDEXEntry({a, b, 0}, 0, 0);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    text->ShowHidePart(hidden, false);
    text->DeletePart(gone);
}

// Every part in use must lie in the text before its separator, with live pointers.
void PartsFuzzCheck(CSmallText* text) {
    CSmallPieces* parts = text->Partitions();
    if (!parts) __builtin_trap();
    try {
        parts->CheckStoredParts();
    } catch (CException* e) {
        e->Release();
        __builtin_trap();
    }
    // So must every hidden marker.
    CTPList* tps = text->TextBlocks()->TPList();
    if (CCalculatedText* hidden = text->HiddenMarkers()) {
        TTextElemIter it(hidden);
        TTextElemRecord r;
        while (it.NextValid(&r))
            if (!tps->IsLiveTP(r.head.range.start) || !tps->IsLiveTP(r.head.range.end))
                __builtin_trap();
    }
}

void PartsFuzzExercise(CSmallText* text) {
    PartsFuzzCheck(text);
    CSmallPieces* parts = text->Partitions();
    std::vector<uint32_t> codes;
    {
        TTextElemIter it(parts);
        TTextElemRecord r;
        while (it.NextValid(&r))
            codes.push_back(it.CurrentCode());
    }
    for (const uint32_t part : codes) {
        const std::u16string chars = text->Text(part);
        if (static_cast<int32_t>(chars.size()) != text->NumberOfChars(part)) __builtin_trap();
        text->Runs(part);
        TSmallTextInfo area{};
        parts->GetArea(part, &area);
        TempRef<TValue> whole(text->BuildPartCode(part, 0, -1));
        TempRef<TValue> some(text->BuildPartCode(part, 1, 2));
        text->ConvertSpecWhite(part, true);
        text->ConvertSpecWhite(part, false);
        // A hidden part grows hidden, then shows its markers; every other part hides them.
        const bool hidden = (text->PartFlags(part) & kPartHidden) != 0;
        if (hidden) text->Concat(part, u"!", 1, 0);
        text->ShowHidePart(part, hidden);
    }
    if (!codes.empty()) {
        PartsFuzzSetText(text, codes.front(), u"edited");
        text->Concat(codes.front(), u"+", 1, 0);
        text->DeletePart(codes.back());
    }
    const TRect area(0, 0, 5 * kOne, 5 * kOne);
    PartsFuzzSetText(text, text->NewPart(7, 0, &area, false), u"new");
    PartsFuzzCheck(text);
}

void PartsFuzzRun(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    RClusterItem cluster;
    CSmallText* made = CSmallText::NewInCluster(place.Text(), &cluster);
    if (!made) __builtin_trap();
    PartsFuzzTemplate(made);
    made->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    CSmallPieces* parts = made->Partitions();
    if (!made->HiddenMarkers()) __builtin_trap();
    const RItem elements = (data[0] & 0x2)   ? made->HiddenMarkers()->DataItem()
                           : (data[0] & 0x1) ? parts->Areas()->DataItem()
                                             : parts->DataItem();
    cluster.DisposeClusterObjects();
    if (elements.IsEmpty()) __builtin_trap();

    const size_t rest = size - 2;
    elements.Record()->SetSize(0, 0);
    if (rest > 0) elements.Record()->Write(0, data + 2, static_cast<int32_t>(rest));
    elements.Record()->SetByteOrder((data[1] & 0x1) != 0);

    CSmallText* read = CSmallText::OfCluster(cluster);
    if (!read) return;
    PartsFuzzExercise(read);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    if (!CSmallText::OfCluster(cluster)) __builtin_trap();
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > 2 + 20 * 64) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            PartsFuzzRun(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
