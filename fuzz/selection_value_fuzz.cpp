// Feeds raw bytes to the reader of a stored text selection value, as a text's cluster holds
// it. Byte 0: bit 0x1 the value is high byte first, bit 0x2 it comes with its length prefix;
// the rest is the value. Whatever reads must fail cleanly or give a value that resolves,
// copies, compares, is written again (also byte-swapped) and reads back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"

namespace {

void Run(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    place.Insert(0, u"Hello world\rA second paragraph");
    CWordContents* text = place.Text();
    // Live pointers for the stored value to name.
    for (int32_t i = 0; i < 8; ++i)
        place.Blocks()->NewTPAt(i * 3, 0);
    const bool highFirst = (data[0] & 0x1) != 0;
    const uint16_t flags = (data[0] & 0x2) ? kFlattenNoType : kFlattenNoType | kFlattenNoLength;
    TPtrStream in(data + 1, static_cast<int32_t>(size - 1));
    in.SetSex(highFirst);
    TValue value;
    value.Unflatten(&in, kTypeTextSelection, static_cast<int32_t>(size - 1), flags, text);
    const TTextSelectionRecord* record = TextSelectionRecord(&value);
    if (!record) return;
    if (record->text != text) __builtin_trap();
    TTextRangeInfo range;
    if (text->ValueToTextRange(&value, &range, false, false)) {
        const int32_t length = place.Blocks()->TextLength();
        const int32_t s = place.Blocks()->PosOfTP(range.start);
        const int32_t e = place.Blocks()->PosOfTP(range.end);
        if (s < 0 || e < s || e > length) __builtin_trap();
        place.Blocks()->FreeTP(range.start);
        place.Blocks()->FreeTP(range.end);
    }
    uint32_t startKind = 0, endKind = 0;
    TTextRange plain{record->start, record->end, 0};
    if (record->start && record->end) text->SelectionKinds(&plain, &startKind, &endKind);
    TValue copy(value);
    if (TextSelectionRecord(&copy) && value.Compare(copy) != 1 &&
        !(record->flags & kSelectionNoPointers))
        __builtin_trap();
    // Written again inside its cluster, byte-swapped, and read back.
    const int32_t n = value.FlattenSize(kFlattenNoType | kFlattenNoLength, text);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    TPtrStream out(bytes.data(), n, true);
    out.SetSex(highFirst);
    if (value.Flatten(&out, kFlattenNoType | kFlattenNoLength, text) != n) __builtin_trap();
    TSwapBlock swap{bytes.data(), 0, kTypeTextSelection, n, 0};
    TextSelectionManager(kOpSwapOne, &swap);
    TPtrStream back(bytes.data(), n);
    back.SetSex(!highFirst);
    TValue again;
    again.Unflatten(&back, kTypeTextSelection, n, kFlattenNoType | kFlattenNoLength, text);
    const TTextSelectionRecord* reread = TextSelectionRecord(&again);
    if (!reread || reread->flags != record->flags || reread->part != record->part)
        __builtin_trap();
    // The value read again names the same pointers: it gives them up before it goes.
    TTextSelectionRecord* held = TextSelectionRecord(&again);
    held->start = held->end = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 64) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            Run(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
