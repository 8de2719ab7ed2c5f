// Feeds raw bytes as a reference descriptor to a word text's calculation interface: the
// descriptor's header and name data come from outside (stored formulas), so the name's byte
// count is checked against what the block holds. Byte 0 bit 0x1 makes the descriptor of the
// text kind whatever its header says. Whatever reads must refuse cleanly or give an entry that
// takes and gives back its dependency and its use.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "word/testing/styled_text_place.h"
#include "word/word_calc_interface.h"

namespace {

void DescFuzzRun(const uint8_t* data, size_t size) {
    word_testing::TStyledTextPlace place;
    CWordContents* text = place.Text();
    place.Insert(0, u"Total 42");
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord record;
    record.head.range.start = text->TextBlocks()->NewTPAt(6, 0);
    record.head.range.end = text->TextBlocks()->NewTPAt(8, 0);
    record.head.flags = kMarkerIsName;
    const uint32_t marker = markers->CreateTextElem(&record);
    markers->PrepareForPassiveStorage(&record);
    const CStr name(u"Total");
    text->MakeMarkerName(marker, &name);
    auto* calc = static_cast<CCalcCWInterface*>(text->CalcInterface());
    // The block in memory the way a stored descriptor is: aligned, exactly the bytes given.
    std::vector<uint64_t> block((size - 1 + 7) / 8 + 1);
    std::memcpy(block.data(), data + 1, size - 1);
    auto* bytes = reinterpret_cast<uint8_t*>(block.data());
    if ((data[0] & 1) && size - 1 >= sizeof(TReferenceDesc)) {
        const uint32_t kind = kTextReferenceKind, type = kTypeTextReferenceName;
        std::memcpy(bytes, &kind, 4);
        std::memcpy(bytes + 4, &type, 4);
    }
    const TReferenceDesc* desc = TReferenceDesc::FromBytes(bytes, static_cast<int32_t>(size - 1));
    if (!desc) return;
    TObjAndRefDesc pair;
    pair.desc = const_cast<TReferenceDesc*>(desc);
    uint32_t part = 0;
    const bool made = calc->DescToDataPart(&pair, &part);
    pair.desc = nullptr;
    if (!made) return;
    if ((part & 0xFF000000) != kPartKindReference) __builtin_trap();
    calc->SetDepIndex(part, 3);
    calc->SetDepIndex(part, 0);
    calc->FreeReference(calc->CloneReference(part));
    calc->FreeReference(part);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 1 + 4096) return 0;
    try {
        DescFuzzRun(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
