// Walking the item directory and the lists of a version-3 file, beside a plain big-endian loop
// over the same bytes. The directory's size field is 16-bit, so a directory holds at most 3276
// entries; a list's count is 16-bit too, so a list holds at most 32767 elements.
#include "extensions/legacyio/vl3_list_item_handler.h"

#include "core/kernel/ptr_stream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// With a 2-byte size field and 10-byte entries this is 32765 / 10 = 3276, which gives a directory
// size of 32762, still within a signed 16-bit field.
constexpr int32_t kLargestDirectory = (32767 - kVL3DirectorySizeField) / kVL3ItemEntrySize;
constexpr int32_t kLargestList = 32767;
constexpr int16_t kElementSize = 8;

// Stores the low 16 bits, high byte first: 10002 (0x2712) becomes 0x27, 0x12. The buffer must
// already reach at + 2, since nothing here grows it.
void Put16(std::vector<uint8_t>* b, size_t at, int32_t v) {
    (*b)[at] = static_cast<uint8_t>(v >> 8);
    (*b)[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>* b, size_t at, int32_t v) {
    // The shifts run 24, 16, 8, 0, so the high byte lands first. The value is made unsigned before
    // shifting so that a negative one keeps its bit pattern.
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}

uint32_t Get16(const uint8_t* p) {
    // The result is unsigned: bytes 0x80, 0x00 read as 32768, not as a negative number.
    return (uint32_t{p[0]} << 8) | p[1];
}

int32_t Get32(const uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before its shift, because a plain int would
    // overflow when a byte of 0x80 or more moves up by 24.
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                (uint32_t{p[2]} << 8) | p[3]);
}

// A directory of `n` entries, each naming a 4-byte item behind it.
std::vector<uint8_t> MakeDirectory(int32_t n) {
    const int32_t size = kVL3DirectorySizeField + kVL3ItemEntrySize * n;
    // Each item takes 8 bytes behind the directory, a 4-byte length and 4 data bytes left zero.
    // For 1000 entries the directory is 10002 bytes and the file 18002.
    std::vector<uint8_t> file(static_cast<size_t>(size + 8 * n), 0);
    Put16(&file, 0, size);
    for (int32_t i = 0; i < n; ++i) {
        // An entry holds the item's position in its first 4 bytes, a 4-byte value that is the same
        // throughout, and a 2-byte number equal to its index.
        const size_t entry = 2 + 10 * static_cast<size_t>(i);
        Put32(&file, entry, size + 8 * i);
        Put32(&file, entry + 4, 0x466F5461);
        Put16(&file, entry + 8, static_cast<int16_t>(i));
        Put32(&file, static_cast<size_t>(size + 8 * i), 4);
    }
    return file;
}

// A directory of one list item of `n` elements, each with 2 bytes of variable data.
std::vector<uint8_t> MakeListFile(int32_t n) {
    // One element more than n is laid out: its offset marks where the last real element's variable
    // data ends.
    const size_t elements = kVL3ListHeaderSize + static_cast<size_t>(n + 1) * kElementSize;
    const size_t itemLength = elements + 2 * static_cast<size_t>(n);
    std::vector<uint8_t> item(itemLength, 0);
    // The plain walk reads back the first element's offset at 0, the element size at 2, the count
    // at 4 and, at 8, where in an element its data offset lies.
    Put16(&item, 0, kVL3ListHeaderSize);
    Put16(&item, 2, kElementSize);
    Put16(&item, 4, n);
    Put16(&item, 8, 4);
    Put16(&item, 10, 4);
    Put32(&item, 12, 2 * n);
    // The bound is inclusive to fill the closing element too. Offsets count from the item's start;
    // for n = 1000 element 0 points 8008 bytes past the header, element 1 at 8010, and the closing
    // one at the item's end.
    for (int32_t i = 0; i <= n; ++i)
        Put32(&item, kVL3ListHeaderSize + static_cast<size_t>(i) * kElementSize + 4,
              static_cast<int32_t>(elements) + 2 * i);
    std::vector<uint8_t> file(12, 0);
    Put16(&file, 0, 12);
    Put32(&file, 2, 12);
    Put32(&file, 6, 0x46486661);
    Put16(&file, 10, 0);
    // Makes room for the item's length at 12, the position the entry names. The item's own bytes
    // therefore start at 16, where BM_ListWalkPlain begins reading.
    file.resize(16);
    Put32(&file, 12, static_cast<int32_t>(itemLength));
    file.insert(file.end(), item.begin(), item.end());
    return file;
}

void BM_DirectoryWalk(benchmark::State& state) {
    const std::vector<uint8_t> file = MakeDirectory(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        TPtrStream stream(file.data(), static_cast<int32_t>(file.size()));
        stream.SetSex(true);
        // The handler is built anew in each pass, so its construction is part of the measured
        // time, unlike in BM_ListWalk.
        CVL3ListItemHandler handler(&stream);
        int64_t sum = 0;
        const auto count = static_cast<int32_t>(handler.Entries().size());
        for (int32_t i = 0; i < count; ++i) {
            int32_t length = 0;
            // Item ids advance by the entry size, not by one. The length is added in a statement
            // of its own because this call fills it in.
            sum += handler.ItemDataPosition(kVL3FirstItemId + kVL3ItemEntrySize * i, &length);
            sum += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirectoryWalk)->Arg(1000)->Arg(kLargestDirectory);

// The same walk as a plain loop: the entries and each item's length read big-endian.
void BM_DirectoryWalkPlain(benchmark::State& state) {
    const std::vector<uint8_t> file = MakeDirectory(static_cast<int32_t>(state.range(0)));
    const int64_t fileLength = static_cast<int64_t>(file.size());
    for (auto _ : state) {
        const uint8_t* p = file.data();
        const auto size = static_cast<int32_t>(Get16(p));
        int64_t sum = 0;
        for (int32_t at = 2; at + kVL3ItemEntrySize <= size; at += kVL3ItemEntrySize) {
            const int32_t position = Get32(p + at);
            // Skips an entry whose position leaves no room for the 4-byte length.
            if (position <= 0 || position > fileLength - 4) continue;
            const int32_t length = Get32(p + position);
            // The last item made by MakeDirectory passes exactly: it starts 8 bytes before the
            // end, leaving 8 - 4 = 4 bytes for its length of 4.
            if (length <= 0 || length > fileLength - position - 4) continue;
            sum += position + 4 + length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirectoryWalkPlain)->Arg(1000)->Arg(kLargestDirectory);

void BM_ListWalk(benchmark::State& state) {
    const std::vector<uint8_t> file = MakeListFile(static_cast<int32_t>(state.range(0)));
    TPtrStream stream(file.data(), static_cast<int32_t>(file.size()));
    stream.SetSex(true);
    // Stream and handler are set up once, so the loop times only the iterator from Begin to End.
    CVL3ListItemHandler handler(&stream);
    for (auto _ : state) {
        TVL3ListIterator it;
        it.Begin(&handler, kVL3FirstItemId);
        int64_t sum = 0;
        int32_t at = 0, varOffset = 0, varLength = 0;
        while (it.Next(&at, &varOffset, &varLength))
            sum += at + varOffset + varLength;
        it.End();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListWalk)->Arg(1000)->Arg(10000)->Arg(kLargestList);

// The same walk as a plain loop over the item's bytes, the header read big-endian each time.
void BM_ListWalkPlain(benchmark::State& state) {
    const std::vector<uint8_t> file = MakeListFile(static_cast<int32_t>(state.range(0)));
    const uint8_t* item = file.data() + 16;
    const auto size = static_cast<int64_t>(file.size() - 16);
    for (auto _ : state) {
        const auto first = static_cast<int32_t>(Get16(item));
        const auto elementSize = static_cast<int32_t>(Get16(item + 2));
        const auto count = static_cast<int32_t>(Get16(item + 4));
        const auto field = static_cast<int32_t>(Get16(item + 8));
        int64_t sum = 0;
        int32_t current = Get32(item + first + field);
        for (int32_t i = 0; i < count; ++i) {
            // Place of the next element's data offset. For the last element this falls in the
            // closing one, so the walk reads count + 1 offsets.
            const int64_t next = first + int64_t{i + 1} * elementSize + field;
            // An offset beyond the item reads as 0, which fails the test below, so that element
            // adds only its own position.
            const int32_t following = next + 4 <= size ? Get32(item + next) : 0;
            const int32_t at = first + i * elementSize;
            if (current > 0 && following >= current && following <= size)
                sum += at + current + (following - current);
            else
                sum += at;
            // Carrying the offset over means each one is read once, although it ends one element's
            // data and starts the next.
            current = following;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListWalkPlain)->Arg(1000)->Arg(10000)->Arg(kLargestList);

} // namespace
