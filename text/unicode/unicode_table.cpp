/*
 * Maps each 16-bit character to a byte or a word, keeping some pages of 256 as full arrays and the
 * rest as a sorted list of exceptions over a default for the page. A table is filled between
 * Initialize and Finish and read with Value; the setters throw once it is finished. The readers
 * build such tables from a stream, with aliases that share a value between two characters and
 * deltas that lead to a target character, and throw on damaged data.
 */
#include "text/unicode/unicode_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <algorithm>

namespace {

// A negative page index entry marks a sparse page; Finish replaces this one by the position where
// the page's exceptions start.
constexpr int16_t kUnfinishedSparse = static_cast<int16_t>(0x8001);
constexpr int kPageSize = 256;
// The page index holds offsets of dense pages as signed 16-bit numbers.
constexpr int32_t kMostDensePages = 0x8000 / kPageSize;
// Exception positions are kept as −(position + 1) in 16 bits.
constexpr size_t kMostExceptions = 0x7FFE;
constexpr size_t kExceptionGrowth = 32;
constexpr char16_t kSentinel = 0xFFFF;
// A stored table sets each character once; ranges that together cover the character set
// several times over are damaged data, not a table.
constexpr int64_t kMostRangeCharacters = 4 * 0x10000;

uint16_t Read16(TStream* s) {
    uint16_t v;
    *s >> v;
    return v;
}

// Counts the characters that the ranges of one stored table set.
class TRangeBudget {
public:
    void Spend(int64_t characters) {
        left -= characters;
        if (left < 0) ThrowBadUnicodeTable();
    }

private:
    int64_t left = kMostRangeCharacters;
};

// A range {first, last} of the stream; a reversed range is damaged data.
void ReadRange(TStream* s, TRangeBudget* budget, char16_t* first, char16_t* last) {
    *first = Read16(s);
    *last = Read16(s);
    if (*first > *last) ThrowBadUnicodeTable();
    budget->Spend(int64_t{*last} - *first + 1);
}

} // namespace

void ThrowBadUnicodeTable() {
    ThrowError(kStatusBadUnicodeTable);
}

// Any size but 2 gives a byte table. Clearing `finished` must come before SetPageDense, which
// throws on a finished table; page 0 is the first made dense and so starts at offset 0.
void TUnicodeTable::Initialize(int size, uint16_t defaultValue) {
    elementSize = size == 2 ? 2 : 1;
    std::fill(std::begin(pageIndex), std::end(pageIndex), kUnfinishedSparse);
    bytes.clear();
    words.clear();
    densePages = 0;
    exceptionChars.clear();
    exceptionValues.clear();
    finished = false;
    singleDefault = elementSize == 1 ? (defaultValue & 0xFF) : defaultValue;
    pageDefaults.clear();
    defaultMask = 0;
    SetPageDense(0, singleDefault);
}

void TUnicodeTable::Store(int32_t at, uint16_t value) {
    if (elementSize == 1)
        bytes[static_cast<size_t>(at)] = static_cast<uint8_t>(value);
    else
        words[static_cast<size_t>(at)] = value;
}

void TUnicodeTable::SetPageDense(uint8_t high, uint16_t value) {
    if (finished) ThrowBadUnicodeTable();
    int32_t start = pageIndex[high];
    if (start < 0) {
        // The last of the 128 pages starts at 127 * 256 = 32512; one more would start at 32768,
        // beyond a signed 16-bit number.
        if (densePages >= kMostDensePages) ThrowBadUnicodeTable();
        start = densePages++ * kPageSize;
        pageIndex[high] = static_cast<int16_t>(start);
        const size_t size = static_cast<size_t>(densePages) * kPageSize;
        if (elementSize == 1)
            bytes.resize(size);
        else
            words.resize(size);
        // Exceptions of the page while it was sparse answer no longer.
        const auto from = std::lower_bound(exceptionChars.begin(), exceptionChars.end(),
                                           static_cast<uint16_t>(high << 8));
        const auto to =
            std::upper_bound(from, exceptionChars.end(), static_cast<uint16_t>(high << 8 | 0xFF));
        // The values go first, because erasing the characters would invalidate the iterators that
        // give the offsets.
        exceptionValues.erase(exceptionValues.begin() + (from - exceptionChars.begin()),
                              exceptionValues.begin() + (to - exceptionChars.begin()));
        exceptionChars.erase(from, to);
    }
    for (int i = 0; i < kPageSize; ++i)
        Store(start + i, value);
}

// On a sparse page this must come before SetValue: a value equal to the default of the moment is
// not stored, so a later default would change what that character answers.
void TUnicodeTable::SetPageDefault(uint8_t high, uint16_t value) {
    if (finished) ThrowBadUnicodeTable();
    if (pageIndex[high] >= 0) {
        for (int i = 0; i < kPageSize; ++i)
            Store(pageIndex[high] + i, value);
        return;
    }
    if (!defaultMask) {
        pageDefaults.assign(kPageSize, singleDefault);
        defaultMask = 0xFF;
    }
    pageDefaults[high] = value;
}

void TUnicodeTable::SetValue(char16_t c, uint16_t value) {
    if (finished) ThrowBadUnicodeTable();
    if (elementSize == 1) value &= 0xFF;
    const int high = c >> 8;
    if (pageIndex[high] >= 0) {
        Store(pageIndex[high] + (c & 0xFF), value);
        return;
    }
    if (value == PageDefault(high)) return;
    const auto at = std::lower_bound(exceptionChars.begin(), exceptionChars.end(), c);
    // On a sparse page the first exception stored for a character stays, while a dense page keeps
    // the last value set.
    if (at != exceptionChars.end() && *at == c) return;
    if (exceptionChars.size() >= kMostExceptions) ThrowBadUnicodeTable();
    const auto offset = at - exceptionChars.begin();
    if (exceptionChars.size() == exceptionChars.capacity()) {
        exceptionChars.reserve(exceptionChars.size() + kExceptionGrowth);
        exceptionValues.reserve(exceptionChars.capacity());
    }
    exceptionChars.insert(exceptionChars.begin() + offset, c);
    exceptionValues.insert(exceptionValues.begin() + offset, value);
}

void TUnicodeTable::Finish() {
    if (finished) return;
    // The sentinel bounds the scan in Value; it is not added when 0xFFFF already has an exception
    // of its own.
    if (exceptionChars.empty() || exceptionChars.back() != kSentinel) {
        exceptionChars.push_back(kSentinel);
        exceptionValues.push_back(PageDefault(kSentinel >> 8));
    }
    for (int h = 0; h < kPageSize; ++h) {
        if (pageIndex[h] >= 0) continue;
        const size_t position =
            static_cast<size_t>(std::lower_bound(exceptionChars.begin(), exceptionChars.end(),
                                                 static_cast<uint16_t>(h << 8)) -
                                exceptionChars.begin());
        // The 1 added keeps position 0 negative, as -1, apart from dense offset 0. A page without
        // exceptions gets the position of the next higher one, where the scan ends at once.
        pageIndex[h] = static_cast<int16_t>(-(static_cast<int32_t>(position) + 1));
    }
    exceptionChars.shrink_to_fit();
    exceptionValues.shrink_to_fit();
    finished = true;
}

// Printable ASCII counts as having its own value whatever is stored, so aliases never overwrite
// it. On a dense page any other character set to the page default counts as having none.
bool TUnicodeTable::HasOwnValue(char16_t c) const {
    if (c >= 0x20 && c <= 0x7E) return true;
    const int high = c >> 8;
    if (pageIndex[high] >= 0) return Value(c) != PageDefault(high);
    return std::binary_search(exceptionChars.begin(), exceptionChars.end(), c) &&
           (!finished || c != kSentinel);
}

uint16_t TUnicodeTable::Value(char16_t c) const {
    const int high = c >> 8;
    const int32_t p = pageIndex[high];
    if (p >= 0) return Stored(p + (c & 0xFF));
    if (!finished) {
        const auto at = std::lower_bound(exceptionChars.begin(), exceptionChars.end(), c);
        if (at != exceptionChars.end() && *at == c)
            return exceptionValues[static_cast<size_t>(at - exceptionChars.begin())];
        return PageDefault(high);
    }
    // The sentinel 0xFFFF ends every scan.
    size_t i = static_cast<size_t>(-p - 1);
    // An entry of -4 gives i = 3; from there the exceptions ascend, and no character lies above
    // 0xFFFF.
    while (exceptionChars[i] < c)
        ++i;
    return exceptionChars[i] == c ? exceptionValues[i] : PageDefault(high);
}

// ---- aliases ----

void TUnicodeAliases::Read(TStream* s) {
    pairs.clear();
    const uint16_t groups = Read16(s);
    for (uint16_t g = 0; g < groups; ++g) {
        const uint16_t first = Read16(s);
        const uint16_t count = Read16(s);
        // A first character 0xFFFE allows a count of 2, which ends at 0xFFFF; a count of 3 would
        // wrap round to 0.
        if (int32_t{first} + count - 1 > 0xFFFF) ThrowBadUnicodeTable();
        if (!s->BytesAvailable(2 * int32_t{count})) ThrowBadUnicodeTable();
        for (uint16_t i = 0; i < count; ++i) {
            pairs.push_back(static_cast<char16_t>(first + i));
            pairs.push_back(Read16(s));
        }
    }
}

void TUnicodeAliases::ApplyTo(TUnicodeTable* table) const {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const char16_t a = pairs[i], b = pairs[i + 1];
        // Only a pair with exactly one owner is filled, from that side to the other. Pairs are
        // taken in order, so a value can pass on through a later pair. The table must not be
        // finished yet.
        const bool ownA = table->HasOwnValue(a), ownB = table->HasOwnValue(b);
        if (ownA && !ownB)
            table->SetValue(b, table->Value(a));
        else if (!ownA && ownB)
            table->SetValue(a, table->Value(b));
    }
}

// ---- byte tables ----

void ReadByteTableHead(TStream* s, TUnicodeTable* table, uint8_t* classCount) {
    const uint8_t defaultClass = s->ReadByte();
    table->Initialize(1, defaultClass);
    // The byte is read only for a caller that asks for it: ReadByteTable passes null, and its form
    // goes on at once with the dense page count.
    if (classCount) *classCount = s->ReadByte();
    const uint8_t dense = s->ReadByte();
    for (uint8_t i = 0; i < dense; ++i)
        table->SetPageDense(s->ReadByte(), defaultClass);
    const uint8_t pageRanges = s->ReadByte();
    for (uint8_t i = 0; i < pageRanges; ++i) {
        const uint8_t first = s->ReadByte(), last = s->ReadByte(), value = s->ReadByte();
        if (first > last) ThrowBadUnicodeTable();
        for (int h = first; h <= last; ++h)
            table->SetPageDefault(static_cast<uint8_t>(h), value);
    }
    int16_t ranges;
    *s >> ranges;
    if (ranges < 0) ThrowBadUnicodeTable();
    TRangeBudget budget;
    for (int16_t i = 0; i < ranges; ++i) {
        char16_t first, last;
        ReadRange(s, &budget, &first, &last);
        const uint8_t value = s->ReadByte();
        for (int32_t c = first; c <= last; ++c)
            table->SetValue(static_cast<char16_t>(c), value);
    }
}

void ReadByteTable(TStream* s, TUnicodeTable* table, const TUnicodeAliases* aliases) {
    ReadByteTableHead(s, table, nullptr);
    const uint16_t singles = Read16(s);
    int32_t previous = -1;
    for (uint16_t i = 0; i < singles; ++i) {
        const char16_t c = Read16(s);
        const uint8_t value = s->ReadByte();
        // The list is in ascending order: anything else is damaged.
        if (int32_t{c} <= previous) ThrowBadUnicodeTable();
        previous = c;
        table->SetValue(c, value);
    }
    // Aliases need all values in place, and Finish closes the table to them.
    if (aliases) aliases->ApplyTo(table);
    table->Finish();
}

// ---- delta mappers ----

void TDeltaMapper::Read(TStream* s) {
    // Stores target minus character, so the default 0 stands for a character that maps to itself.
    table.Initialize(2, 0);
    for (uint8_t page : {0x00, 0x01, 0x04})
        table.SetPageDense(page, 0);
    TRangeBudget budget;
    // The first list sets every character of a range, the second every other one: 0x100 to 0x104
    // sets 0x100, 0x102 and 0x104. Both draw on one budget, which counts the full span.
    for (int step : {1, 2}) {
        const uint16_t count = Read16(s);
        for (uint16_t i = 0; i < count; ++i) {
            char16_t first, last;
            ReadRange(s, &budget, &first, &last);
            const uint16_t delta = Read16(s);
            for (int32_t c = first; c <= last; c += step)
                table.SetValue(static_cast<char16_t>(c), delta);
        }
    }
    const uint16_t pairs = Read16(s);
    for (uint16_t i = 0; i < pairs; ++i) {
        const char16_t c = Read16(s);
        const char16_t target = Read16(s);
        // The difference wraps in 16 bits: 0x61 to 0x41 is stored as 0xFFE0, and adding that to
        // 0x61 in 16 bits gives 0x41 again.
        table.SetValue(c, static_cast<uint16_t>(target - c));
    }
    table.Finish();
}
