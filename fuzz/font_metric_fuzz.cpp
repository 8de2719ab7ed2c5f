// Feeds raw bytes to the readers of stored font metric tables, as a document's style data hands
// them over. The first byte picks the byte order (bit 0) and the kind (bits 1-2: vertical, widths,
// kerning, older layout); the rest is the element's data after its type word. A table that reads
// must look up every character it names, kern every pair it holds, compare equal to itself and to
// its copy, and store the very bytes it was read from (less the bytes of no whole record).
// For the older layout the next byte picks the kind of the 12-byte header that follows, and the
// rest is the style's tagged block; a table it converts to must store and resolve back equal.
// With bit 3 also set the rest is one element of an older document's metric list (the header in
// front of the block), read as the style sheet reads that list and converted the same way.
#include "graphics/values/font_metric_kinds.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "core/lists/use_var_list.h"
#include "graphics/values/style.h"
#include "text/styles/legacy_metric_converter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

template <class T>
void CheckRoundTrip(T* table, const uint8_t* data, size_t size, bool big, size_t fixed) {
    if (!table) return;
    const std::vector<uint8_t> stored = table->StoredForm(big);
    const size_t whole = fixed == kStoredVerticalBytes
                             ? fixed
                             : fixed + (size - fixed) / kStoredRecordBytes * kStoredRecordBytes;
    // Only the six stored flag bits come back.
    if (stored.size() != whole) __builtin_trap();
    const size_t flagsAt = fixed == kStoredKerningFixedBytes ? 1
                           : fixed == kStoredVerticalBytes   ? 4
                                                             : 5;
    for (size_t i = 0; i < whole; ++i)
        if (stored[i] != (i == flagsAt ? data[i] & kMetricStoredFlags : data[i])) __builtin_trap();
    TFMTable* copy = table->Clone();
    if (table->Compare(*table, 0) != kMetricEqual || copy->Compare(*table, 1) != kMetricEqual)
        __builtin_trap();
    copy->Release();
    table->Release();
}

void ConvertOlderBlock(const TFMHeader& header, const uint8_t* data, size_t size) {
    TTaggedMallocAccess block(0);
    block.ReadBytes(data, int32_t(size));
    TFMTable* table = nullptr;
    try {
        table = RStyle::ConvertMetricFormat(header, &block);
    } catch (CException* e) { // a block whose lengths run past its end
        e->Release();
        return;
    }
    if (!table) return;
    if (table->Kind() != header.kind) __builtin_trap();
    TTaggedMallocAccess current(0);
    table->Store(&current);
    TFMTable* back = RStyle::ResolveMetric(&current);
    if (!back || back->Compare(*table, 1) != kMetricEqual) __builtin_trap();
    back->Release();
    table->Release();
}

void ConvertOlderLayout(const uint8_t* data, size_t size) {
    if (size < 1 + kFMHeaderBytes) return;
    constexpr uint32_t kinds[] = {kMetricVertical, kMetricWidths, kMetricKerning, 0};
    TFMHeader header = TFMHeader::Read(data + 1);
    header.kind = kinds[data[0] & 3];
    ConvertOlderBlock(header, data + 1 + kFMHeaderBytes, size - 1 - kFMHeaderBytes);
}

// The element as the second of a list whose first element is gone.
void ConvertOlderListElement(const uint8_t* data, size_t size) {
    auto* list = new CUseVarList(nullptr, 0, 0, 0, 0);
    list->InsertInOrder(data, uint32_t(size));
    list->InsertInOrder(data, uint32_t(size));
    list->DeleteAt(1);
    const std::vector<TLegacyMetricRecord> records = TLegacyMetricRecord::ReadList(list);
    list->Release();
    if (records.size() != 2 || records[0].valid) __builtin_trap();
    const TLegacyMetricRecord& r = records[1];
    if (r.valid != (size >= kFMHeaderBytes)) __builtin_trap();
    if (!r.valid) return;
    if (r.block.size() + kFMHeaderBytes != size ||
        (!r.block.empty() && std::memcmp(r.block.data(), data + kFMHeaderBytes, r.block.size())))
        __builtin_trap();
    ConvertOlderBlock(r.header, r.block.data(), r.block.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    StartKernelOnce();
    const bool big = data[0] & 1;
    const int kind = (data[0] >> 1) & 3;
    const bool listElement = (data[0] & 0x8) != 0;
    ++data;
    --size;
    if (kind == 0) {
        CheckRoundTrip(TFMVerticalMetric::FromStored(data, size, big), data, size, big,
                       kStoredVerticalBytes);
    } else if (kind == 1) {
        TFMWidthTable* t = TFMWidthTable::FromStored(data, size, big);
        if (t) {
            for (const TFMRange& r : t->Ranges())
                for (uint32_t c : {uint32_t(r.first), uint32_t(r.last) - 1})
                    // Characters below U+0080 are always answered from the entries.
                    if (c >= 0x80 && t->Width(c) != r.width) __builtin_trap();
            for (uint32_t c = 0; c < 0x80; ++c)
                (void)t->Width(c);
        }
        CheckRoundTrip(t, data, size, big, kStoredWidthsFixedBytes);
    } else if (kind == 3 && listElement) {
        ConvertOlderListElement(data, size);
    } else if (kind == 3) {
        ConvertOlderLayout(data, size);
    } else {
        TFMKernTable* t = TFMKernTable::FromStored(data, size, big);
        if (t) {
            std::vector<char16_t> text;
            for (const TFMPair& p : t->Pairs()) {
                if (t->Amount(p.first, p.second) != p.value) __builtin_trap();
                text.push_back(p.first);
                text.push_back(p.second);
            }
            std::vector<int32_t> positions(text.size() + 1);
            (void)t->Kerning(text.data(), int32_t(text.size()), 0xC0000, positions.data());
        }
        CheckRoundTrip(t, data, size, big, kStoredKerningFixedBytes);
    }
    return 0;
}
