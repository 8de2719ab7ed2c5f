// Feeds raw bytes to the reader of a text's stored reference administrator, and to the page
// references a drawing notes. The container first holds a text with a named marker, an index
// entry and three references. Byte 0 bit 0x1: the administrator's records are high byte first;
// byte 1 is how many of the following bytes are the administrator's records (times 2), the rest
// page-reference entries of 12 bytes. Whatever reads must fail cleanly or give a text whose
// references name only its own live markers, and that notifies, writes and reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "word/page_ref_list.h"
#include "word/testing/styled_text_place.h"
#include "word/word_ref_admin.h"

namespace {

void RefFuzzTemplate(word_testing::TStyledTextPlace& place) {
    place.Insert(0, u"A named place and an index entry.");
    CWordContents* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    TTextElemRecord named;
    named.head.range.start = blocks->NewTPAt(2, 0);
    named.head.range.end = blocks->NewTPAt(13, kTPAfter);
    named.head.flags = kMarkerIsName;
    CTextMarkersList* markers = text->TextMarkers(true);
    const uint32_t code = markers->CreateTextElem(&named);
    text->AddElementName(CStr(u"place"), code);
    const TTextRange entry{blocks->NewTPAt(21, 0), blocks->NewTPAt(32, 0), 0};
    const uint32_t index = text->CreateINDEXEntry(entry, 0, 0);
    blocks->FreeTP(entry.start);
    blocks->FreeTP(entry.end);
    CWordRefAdmin* admin = text->RefAdmin(true);
    admin->AddReference(0, code, 3);
    admin->AddReference(1, index, 4);
    admin->AddReference(2, ElementCode(kElemKindFormula, 1), 5);
}

void RefFuzzExercise(CWordContents* text) {
    CWordRefAdmin* admin = text->RefAdmin(false);
    if (!admin) return;
    CTPList* tps = text->TextBlocks()->TPList();
    CTextMarkersList* markers = text->TextMarkers(false);
    for (int32_t i = 0; i <= admin->Count() + 1; ++i) {
        const uint32_t marker = admin->MarkerOf(i, text);
        if (!marker) continue;
        TTextElemRecord record;
        if (ElementKind(marker) != kElemKindMarker || !markers ||
            !markers->GetTextElem(marker, &record) || !record.head.Valid() ||
            !tps->IsLiveTP(record.head.range.start) || !tps->IsLiveTP(record.head.range.end))
            __builtin_trap();
        TempRef<CStr> said(text->TextMarkerRangeText(marker, nullptr));
        uint32_t seen = 0, key = 0;
        if (!text->ReferenceAt(i, &seen, &key) || seen != marker) __builtin_trap();
        admin->NotifyReferences(text, static_cast<int32_t>(key));
        text->NotifyReferences(marker);
    }
}

void RefFuzzPageRefs(const uint8_t* data, size_t size) {
    auto* list = new XPageRefList;
    for (size_t at = 0; at + 12 <= size; at += 12) {
        int32_t v[3];
        std::memcpy(v, data + at, sizeof v);
        list->AddPageRef(v[0], v[1], v[2]);
        if (list->Number(v[0], v[1]) == 0 && v[2] != 0 && list->PageRefCount() == 1)
            __builtin_trap();
    }
    const TPageRef outside = list->PageRefAt(list->PageRefCount());
    if (outside.component || outside.index || outside.page) __builtin_trap();
    list->Release();
}

void RefFuzzRun(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    RefFuzzTemplate(place);
    size_t adminBytes = static_cast<size_t>(data[1]) * 2;
    if (adminBytes > size - 2) adminBytes = size - 2;
    RefFuzzPageRefs(data + 2 + adminBytes, size - 2 - adminBytes);
    gClassList->FlattenCluster(&place.cluster);
    const RItem records = place.Text()->RefAdmin(false)->DataItem();
    place.cluster.DisposeClusterObjects();
    records.Record()->SetSize(0, 0);
    if (adminBytes > 0) records.Record()->Write(0, data + 2, static_cast<int32_t>(adminBytes));
    records.Record()->SetByteOrder((data[0] & 0x1) != 0);

    auto* read = static_cast<CWordContents*>(*place.cluster);
    if (!read) return;
    RefFuzzExercise(read);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    if (!*place.cluster) __builtin_trap();
    place.cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > 2 + 512 + 12 * 64) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            RefFuzzRun(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
