// Reads arbitrary bytes as a picture's representation list and the match records of its
// entries, then chooses among them for a description made of the same bytes and disposes by a
// selection of them: every record is read within its bytes or refused, the choice names an
// entry that can be used or none, and the disposal names usable entries in list order.
#include "core/kernel/exception.h"
#include "extensions/Picture/component/pict_rep_choice.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr const char* kNames[] = {kTypeMatchData5,
                                  kTypeMatchData4,
                                  kTypeMatchData3,
                                  kTypeMatchData2,
                                  "Varnholtia:ScreenRepMatchDataColor:HiLo",
                                  "Varnholtia:Other"};
// The most entries a list of the program holds before it is pruned, with room to spare.
constexpr size_t kMaxEntries = 64;
constexpr size_t kHeader = 12;

int16_t I16(const uint8_t* p) {
    return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < kHeader || size > (1u << 16)) return 0;
    TScreenRepDescription desc;
    desc.width = I16(data);
    desc.height = I16(data + 2);
    desc.depthClass = I16(data + 4);
    const uint16_t selection = uint16_t(I16(data + 6));
    const int32_t minimum = int32_t(uint32_t(data[8]) << 9);
    const size_t count = std::min<size_t>(data[9] % kMaxEntries, (size - kHeader) / 2 + 1);
    const uint8_t lengthByte = data[10];
    const int8_t colorMode = int8_t(data[11] % 3);
    std::span<const uint8_t> rest(data + kHeader, size - kHeader);

    // The list: each entry one match record cut from the rest, of a length the bytes give.
    std::vector<TScreenRepEntry> entries;
    for (size_t i = 0; i < count && !rest.empty(); ++i) {
        const size_t length = std::min<size_t>(rest.size(), size_t(rest[0]) + lengthByte % 8);
        const char* name = kNames[rest[0] % std::size(kNames)];
        TScreenRepEntry entry;
        try {
            entry.match = ReadMatchData(name, rest.subspan(1, length - 1), (rest[0] & 1) != 0);
            entry.matchRead = true;
        } catch (CException* e) {
            e->Release();
        }
        entries.push_back(entry);
        rest = rest.subspan(length);
    }
    try {
        (void)ReadScreenRepList(rest);
    } catch (CException* e) {
        e->Release();
    }

    const auto usable = [](const TScreenRepEntry& e) { return (e.match.flags & 0x4) == 0; };
    for (const TScreenRepEntry& e : entries)
        if (e.matchRead) (void)CalcReaderMatch(e.match, &desc);
    const TScreenRepChoice choice = ChooseScreenRep(entries, desc, minimum, usable, nullptr);
    if (choice.index >= int(entries.size())) __builtin_trap();
    if (choice.index >= 0) {
        const TScreenRepEntry& chosen = entries[size_t(choice.index)];
        if (!chosen.matchRead || !usable(chosen)) __builtin_trap();
        if (choice.quick != ((chosen.match.flags & kMatchFlagQuick) != 0)) __builtin_trap();
    }

    TDisposeContext context;
    context.repColorMode = colorMode;
    context.usable = usable;
    context.open = [](int i) { return i % 3 == 0; };
    context.used = [](int i) { return i % 2 == 0; };
    context.hasUsedList = (selection & 1) != 0;
    const std::vector<int> gone = ScreenRepsToDispose(entries, selection, context);
    int last = -1;
    for (const int i : gone) {
        if (i <= last || i >= int(entries.size())) __builtin_trap();
        if (!entries[size_t(i)].matchRead || !usable(entries[size_t(i)])) __builtin_trap();
        last = i;
    }
    return 0;
}
