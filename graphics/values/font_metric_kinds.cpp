/*
 * Holds the vertical, width and kerning tables of a font: builds them, reads and writes their
 * stored bytes, looks measures up and compares tables. FromStored refuses data that would break a
 * later shift or binary search, and StoredForm writes the same layout back. Width and kerning
 * lookups rest on sorted lists, so code that changes ranges or pairs must keep their order.
 * Kerning tables also share reference-counted presence records, kept in one ring, that turn most
 * absent pairs away before the search. Store writes in the machine's byte order, and the type
 * manager at the end swaps stored elements in place when the other order is wanted.
 */
#include "graphics/values/font_metric_kinds.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr bool kMachineBigEndian = std::endian::native == std::endian::big;

// Built byte by byte, so p needs no alignment; the vertical table's values start at the odd offset
// 5.
uint32_t Get32(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t Get16(const uint8_t* p, bool big) {
    return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

void Put32(std::vector<uint8_t>& out, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (big ? 24 - 8 * i : 8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v, bool big) {
    out.push_back(uint8_t(big ? v >> 8 : v));
    out.push_back(uint8_t(big ? v : v >> 8));
}

void StoreForm(Sorvex::ITaggedAccess* block, uint32_t tag, uint32_t type,
               const std::vector<uint8_t>& bytes) {
    if (block) block->SetTypedData(tag, type, bytes.data(), uint32_t(bytes.size()));
}

// The 16.16 quotient of a by b (both positive), saturated.
int64_t Quotient(int64_t a, int64_t b) { return (a << 16) / b; }

// Whether two 16.16 widths are close: the difference is at most 0.02 of the larger.
bool Close(int32_t a, int32_t b) {
    // The first operand is widened before subtracting, so widths of opposite sign cannot overflow
    // 32 bits.
    const int64_t diff = std::llabs(int64_t(a) - b);
    const int64_t larger = std::max(std::llabs(a), std::llabs(b));
    // Two zeros leave nothing to divide by. If just one side is zero, the difference equals the
    // larger value, and a zero width is never close to a real one.
    if (larger == 0 || larger == diff) return false;
    return Quotient(diff, larger) <= kMetricTolerance;
}

} // namespace

// ---- TFMVerticalMetric ----

TFMVerticalMetric::TFMVerticalMetric(int32_t sz, const int32_t v[4], uint8_t f)
    : TFMTable(kMetricVertical, (f & kMetricFlagRuntime) == 0) {
    size = sz;
    flags = f;
    std::copy(v, v + 4, values);
}

// The layout is size (4 bytes), flags (1 byte), then four 4-byte values at offsets 5, 9, 13 and
// 17, with no padding. Short data gives null, bytes past the layout are ignored, and flags outside
// kMetricStoredFlags are dropped.
TFMVerticalMetric* TFMVerticalMetric::FromStored(const uint8_t* data, size_t length, bool big) {
    if (!data || length < kStoredVerticalBytes) return nullptr;
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = int32_t(Get32(data + 5 + 4 * i, big));
    return new TFMVerticalMetric(int32_t(Get32(data, big)), v, data[4] & kMetricStoredFlags);
}

std::vector<uint8_t> TFMVerticalMetric::StoredForm(bool big) const {
    std::vector<uint8_t> out;
    Put32(out, uint32_t(size), big);
    out.push_back(flags & kMetricStoredFlags);
    for (int32_t v : values) Put32(out, uint32_t(v), big);
    return out;
}

TFMTable* TFMVerticalMetric::Clone() const {
    auto* copy = new TFMVerticalMetric(size, values, flags);
    // The constructor does not take the generation, so it is carried over by hand; Store then
    // returns the same number for the copy as for the original.
    copy->generation = generation;
    return copy;
}

uint16_t TFMVerticalMetric::Store(Sorvex::ITaggedAccess* block) const {
    StoreForm(block, kMetricVertical, kMetricTypeVertical, StoredForm(kMachineBigEndian));
    return generation;
}

// The match must be exact in size and in all four values, so this never answers "close";
// CheckAgainstFont is the one that applies a tolerance.
int32_t TFMVerticalMetric::Compare(const TFMTable& other, uint32_t) const {
    if (&other == this) return kMetricEqual;
    auto* o = dynamic_cast<const TFMVerticalMetric*>(&other);
    if (!o || o->size != size || !std::equal(values, values + 4, o->values))
        return kMetricDifferent;
    return kMetricEqual;
}

// ---- TFMWidthTable ----

TFMWidthTable::TFMWidthTable(int32_t sz, uint8_t prec, uint8_t f)
    : TFMTable(kMetricWidths, (f & kMetricFlagRuntime) == 0) {
    size = sz;
    precision = prec;
    flags = f;
    std::fill(std::begin(widths), std::end(widths), kMetricAbsent);
}

// Keeps as many fraction bits as the widest advance allows in a signed 16-bit entry. With size
// 12.0 (786432) and a widest advance of 0.5 em, the scaled width is 393216; four halvings bring it
// to 24576, below 0x8000, so the precision is 12 and the entry is 393216 >> 4 = 24576.
TFMWidthTable* TFMWidthTable::FromAdvances(const float advances[128], int32_t sz) {
    // A size of zero stands for 1.0 in 16.16, so the table then holds widths per em.
    if (sz == 0) sz = 0x10000;
    int32_t v[128];
    int64_t m = 0;
    for (int i = 0; i < 128; ++i) {
        const double scaled = double(sz) / 65536.0 * double(advances[i]) * 65536.0 + 0.5;
        v[i] = int32_t(std::clamp(std::trunc(scaled), -2147483648.0, 2147483647.0));
        m = std::max<int64_t>(m, v[i]);
    }
    int prec = 16;
    // One precision serves the whole table, so a single wide character costs all the others
    // fraction bits.
    while (m >= 0x8000 && prec > 0) {
        --prec;
        m >>= 1;
    }
    auto* table = new TFMWidthTable(sz, uint8_t(prec), kMetricFlagsFromFont);
    for (int i = 0; i < 128; ++i) table->widths[i] = int16_t(v[i] >> (16 - prec));
    return table;
}

// The layout is size, precision at byte 4, flags at byte 5, 128 widths from byte 6, then six-byte
// records of first, exclusive last and width. A precision above 16 is refused because 16 -
// precision is used as a shift count.
TFMWidthTable* TFMWidthTable::FromStored(const uint8_t* data, size_t length, bool big) {
    if (!data || length < kStoredWidthsFixedBytes || data[4] > 16) return nullptr;
    auto* table = new TFMWidthTable(int32_t(Get32(data, big)), data[4],
                                    data[5] & kMetricStoredFlags);
    for (int i = 0; i < 128; ++i) table->widths[i] = int16_t(Get16(data + 6 + 2 * i, big));
    // The division drops an incomplete record at the end.
    const size_t n = (length - kStoredWidthsFixedBytes) / kStoredRecordBytes;
    table->ranges.reserve(n);
    const uint8_t* p = data + kStoredWidthsFixedBytes;
    for (size_t i = 0; i < n; ++i, p += kStoredRecordBytes) {
        // Ranges may touch but not overlap: after 0x100..0x110 a range starting at 0x110 is
        // accepted, one starting at 0x10F is not.
        TFMRange r{Get16(p, big), Get16(p + 2, big), int16_t(Get16(p + 4, big))};
        // Empty, overlapping or unordered ranges would mislead the binary search.
        if (r.first >= r.last || (!table->ranges.empty() && table->ranges.back().last > r.first)) {
            table->Release();
            return nullptr;
        }
        table->ranges.push_back(r);
    }
    return table;
}

// Tries the direct entries, then the range of the last hit, then the binary search. Although
// const, it writes the cache, so a method that changes the ranges or their widths must reset the
// cache.
int16_t TFMWidthTable::Width(uint32_t c) const {
    if (c < 0x80) return widths[c];
    if (c >= cache.first && c < cache.last) return cache.width;
    // Finds the first range that ends after c. The ranges are sorted and apart, so it is the only
    // one that can hold c; if it starts beyond c, the character lies in a gap.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](uint32_t ch, const TFMRange& r) { return ch < r.last; });
    if (it == ranges.end() || it->first > c) return kMetricAbsent;
    cache = *it;
    return it->width;
}

// Only the 128 direct entries can be set here. A larger c changes nothing, the generation
// included; such characters go through InsertWidth.
void TFMWidthTable::SetEntry(uint32_t c, int16_t w) {
    if (c < 0x80) {
        widths[c] = w;
        ++generation;
    }
}

// Gives one character its width while keeping the ranges sorted and apart. Depending on the
// neighbours it splits the range holding c, lengthens the range before it, lengthens the one after
// it, or adds a range of one character.
void TFMWidthTable::InsertWidth(uint16_t c, int16_t w) {
    // Reset before the paths part, since a cached copy of a range that is about to be split would
    // go on answering with the old width.
    cache = {0, 0, kMetricAbsent};
    const uint32_t end = uint32_t(c) + 1;
    auto next = std::upper_bound(ranges.begin(), ranges.end(), uint32_t(c),
                                 [](uint32_t ch, const TFMRange& r) { return ch < r.last; });
    auto prev = next == ranges.begin() ? ranges.end() : next - 1;
    ++generation;
    if (next != ranges.end() && next->first <= c) { // already inside a range
        if (next->width == w) return;
        // Split the range around c.
        TFMRange r = *next;
        // Range 0x100..0x110 of width 5, given width 7 at 0x105, becomes 0x100..0x105 of 5,
        // 0x105..0x106 of 7 and 0x106..0x110 of 5. At either edge of the range the empty part is
        // left out, as FromStored would refuse it.
        std::vector<TFMRange> parts;
        if (r.first < c) parts.push_back({r.first, c, r.width});
        parts.push_back({c, uint16_t(end), w});
        if (end < r.last) parts.push_back({uint16_t(end), r.last, r.width});
        // Kept as an index, because erasing and inserting invalidate the vector's iterators.
        const auto at = next - ranges.begin();
        ranges.erase(next);
        ranges.insert(ranges.begin() + at, parts.begin(), parts.end());
        return;
    }
    if (prev != ranges.end() && prev->last == c && prev->width == w && end <= 0xFFFF) {
        prev->last = uint16_t(end);
        // The new character may close the gap between two ranges of one width: 0x100..0x105 and
        // 0x106..0x110 join to 0x100..0x110 when 0x105 is added. The joined range takes next's end
        // before next is erased.
        if (next != ranges.end() && next->first == end && next->width == w) {
            prev->last = next->last;
            ranges.erase(next);
        } else if (next != ranges.end()) {
            prev->last = std::min(prev->last, next->first);
        }
        return;
    }
    // At this point next starts after c, so the test holds only when it starts right behind c, and
    // the range grows down by one character.
    if (next != ranges.end() && next->first <= end && next->width == w) {
        next->first = std::max<uint16_t>(c, prev != ranges.end() ? prev->last : 0);
        return;
    }
    const uint32_t last = next != ranges.end() ? std::min<uint32_t>(end, next->first) : end;
    if (last > 0xFFFF) return; // U+FFFF has no exclusive end in 16 bits
    ranges.insert(next, TFMRange{c, uint16_t(last), w});
}

// Drops fraction bits from all widths alike, since the table has a single precision. The shift
// rounds toward minus infinity, and absent entries keep their marker.
void TFMWidthTable::LowerPrecision(int bits) {
    if (bits <= 0) return;
    // Capped so the precision stops at 0: asking for 20 bits at precision 12 drops 12.
    bits = std::min<int>(bits, precision);
    for (int16_t& w : widths)
        if (w != kMetricAbsent) w = int16_t(w >> bits);
    for (TFMRange& r : ranges)
        if (r.width != kMetricAbsent) r.width = int16_t(r.width >> bits);
    precision = uint8_t(precision - bits);
    // The cached range still holds its width at the old precision.
    cache = {0, 0, kMetricAbsent};
    ++generation;
}

// Must stay in step with FromStored and with the offsets in SwapMetricElement.
std::vector<uint8_t> TFMWidthTable::StoredForm(bool big) const {
    std::vector<uint8_t> out;
    out.reserve(kStoredWidthsFixedBytes + kStoredRecordBytes * ranges.size());
    Put32(out, uint32_t(size), big);
    out.push_back(precision);
    out.push_back(flags & kMetricStoredFlags);
    for (int16_t w : widths) Put16(out, uint16_t(w), big);
    for (const TFMRange& r : ranges) {
        Put16(out, r.first, big);
        Put16(out, r.last, big);
        Put16(out, uint16_t(r.width), big);
    }
    return out;
}

TFMTable* TFMWidthTable::Clone() const {
    auto* copy = new TFMWidthTable(size, precision, flags);
    std::copy(std::begin(widths), std::end(widths), copy->widths);
    copy->ranges = ranges;
    copy->generation = generation;
    // Goes through SetRelated so the copy holds its own reference, which its destructor gives
    // back. The lookup cache is not copied; the copy fills its own.
    copy->SetRelated(related);
    return copy;
}

TFMWidthTable::~TFMWidthTable() {
    if (related) related->Release();
}

// The table owns one reference to its related table. The new one is referenced before the old one
// is released, in case the old one holds the last reference to it.
void TFMWidthTable::SetRelated(TFMTable* table) {
    if (table == related) return;
    if (table) table->AddRef();
    if (related) related->Release();
    related = table;
}

uint16_t TFMWidthTable::Store(Sorvex::ITaggedAccess* block) const {
    StoreForm(block, kMetricWidths, kMetricTypeWidths, StoredForm(kMachineBigEndian));
    return generation;
}

// Answers "different" at the first width that is too far off; smaller differences make the answer
// "close". The sizes must be equal, but the precisions may differ.
int32_t TFMWidthTable::Compare(const TFMTable& other, uint32_t options) const {
    if (&other == this) return kMetricEqual;
    auto* o = dynamic_cast<const TFMWidthTable*>(&other);
    if (!o || o->size != size) return kMetricDifferent;
    const int prec = std::min(precision, o->precision);
    // Shifting to the coarser precision keeps lost bits from counting as a difference. The width
    // 1.5 is 6144 at precision 12 and 24576 at 14; the second is shifted right by 2 to 6144, and
    // both become 98304 in 16.16.
    const int shiftThis = precision - prec, shiftOther = o->precision - prec;
    // Both sides at the smaller precision, then as 16.16 values.
    auto fixedOf = [prec](int32_t entry, int shift) { return (entry >> shift) << (16 - prec); };
    int32_t answer = kMetricEqual;
    for (int i = 0; i < 128; ++i) {
        const int32_t a = fixedOf(widths[i], shiftThis), b = fixedOf(o->widths[i], shiftOther);
        if (a == b) continue;
        answer = kMetricClose;
        // Control characters never make two tables different.
        if (i >= 0x20 && !Close(a, b)) return kMetricDifferent;
    }
    // With bit 0 set the range lists must match one for one, with equal widths at the common
    // precision and no tolerance. The answer can still be "close" because of the direct entries.
    if (options & 1) {
        if (ranges.size() != o->ranges.size()) return kMetricDifferent;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const TFMRange& a = ranges[i];
            const TFMRange& b = o->ranges[i];
            if (a.first != b.first || a.last != b.last ||
                (a.width >> shiftThis) != (b.width >> shiftOther))
                return kMetricDifferent;
        }
        return answer;
    }
    // Without bit 0 only characters in this table's ranges are visited, and those the other table
    // lacks are skipped. Characters found only in the other table do not count, so the answer can
    // depend on which table is asked.
    for (const TFMRange& r : ranges)
        for (uint32_t c = r.first; c < r.last; ++c) {
            const int16_t ow = o->Width(c);
            if (ow == kMetricAbsent) continue;
            const int32_t a = fixedOf(r.width, shiftThis), b = fixedOf(ow, shiftOther);
            if (a == b) continue;
            answer = kMetricClose;
            if (!Close(a, b)) return kMetricDifferent;
        }
    return answer;
}

// Takes over widths only for characters in the other table's ranges that have none here; its
// direct entries are not read. Widths are converted to this table's size and precision first.
void TFMWidthTable::FillMissing(const TFMTable& other) {
    auto* o = dynamic_cast<const TFMWidthTable*>(&other);
    if (!o || o == this) return;
    // Gather first: inserting reorders nothing of the other table, but keeps this one simple.
    std::vector<std::pair<uint16_t, int16_t>> wanted;
    for (const TFMRange& r : o->ranges)
        for (uint32_t c = r.first; c < r.last; ++c)
            if (Width(c) == kMetricAbsent) wanted.emplace_back(uint16_t(c), r.width);
    for (auto [c, ow] : wanted) {
        int64_t w;
        if (o->size == size) {
            // The precision is read anew for each character, because the loop below may have
            // lowered it for an earlier one.
            const int diff = int(o->precision) - int(precision);
            w = diff >= 0 ? int64_t(ow) >> diff : int64_t(ow) * (int64_t(1) << -diff);
        } else if (o->size != 0) {
            // The other width as 16.16, scaled by the sizes, rounded half away from zero.
            const int64_t fixed = int64_t(ow) * (int64_t(1) << (16 - o->precision));
            // At precision 12 and size 12.0 the entry 6144 is 98304 in 16.16 (1.5). For a table of
            // size 24.0 it becomes 196608 (3.0), stored at precision 12 as 196608 >> 4 = 12288.
            const int64_t num = fixed * size;
            const int64_t half = std::llabs(int64_t(o->size)) / 2;
            int64_t q = (std::llabs(num) + half) / std::llabs(int64_t(o->size));
            if ((num < 0) != (o->size < 0)) q = -q;
            w = q >> (16 - precision);
        } else {
            w = -1;
        }
        // A width too large for 16 bits lowers the precision of the whole table one bit at a time,
        // and w is halved along with it: 40000 at precision 12 becomes 20000 at 11.
        while ((w > 0x7FFF || w < -0x7FFF) && precision > 0) {
            LowerPrecision(1);
            w >>= 1;
        }
        InsertWidth(c, int16_t(w));
    }
}

// ---- TFMKernTable ----

TFMKernTable::TFMKernTable(std::vector<TFMPair> p, uint8_t prec, uint8_t f)
    : TFMTable(kMetricKerning, (f & kMetricFlagRuntime) == 0), pairs(std::move(p)) {
    precision = prec;
    flags = f;
    // Amount trusts the two maxima, so they must be found again if the pairs ever change after
    // construction.
    FindLargest();
}

// The constructor takes the pairs as they come, so the sorting that Amount's binary search needs
// happens here.
TFMKernTable* TFMKernTable::FromPairs(std::vector<TFMPair> p, uint8_t prec, uint8_t f) {
    std::stable_sort(p.begin(), p.end());
    return new TFMKernTable(std::move(p), prec, f);
}

// The layout is a precision byte, a flags byte, then six-byte records of first, second and value.
// An incomplete last record is ignored, and a precision above 16 is refused because Kerning shifts
// by 16 - precision.
TFMKernTable* TFMKernTable::FromStored(const uint8_t* data, size_t length, bool big) {
    if (!data || length < kStoredKerningFixedBytes || data[0] > 16) return nullptr;
    const size_t count = (length - kStoredKerningFixedBytes) / kStoredRecordBytes;
    std::vector<TFMPair> p;
    p.reserve(count);
    const uint8_t* q = data + kStoredKerningFixedBytes;
    for (size_t i = 0; i < count; ++i, q += kStoredRecordBytes) {
        TFMPair pair{Get16(q, big), Get16(q + 2, big), int16_t(Get16(q + 4, big))};
        // Pairs out of key order (or repeated) would mislead the binary search.
        if (!p.empty() && !(p.back() < pair)) return nullptr;
        p.push_back(pair);
    }
    return new TFMKernTable(std::move(p), data[0], data[1] & kMetricStoredFlags);
}

namespace {

// The ring of presence records: a sentinel whose neighbours are the first and last record.
TFMPresence& PresenceRing() {
    static TFMPresence ring;
    // A null link marks the first use. Linking the sentinel to itself makes an empty ring, so
    // adding and removing records need no null checks.
    if (!ring.next) ring.prev = ring.next = &ring;
    return ring;
}

} // namespace

// Returns an existing record with the same two sets, or adds a new one at the end of the ring.
// Each call gives the caller one reference, to be returned with Release. A record may serve
// several tables, so its sets must not be changed afterwards.
TFMPresence* TFMPresence::Acquire(const uint8_t firstSet[64], const uint8_t secondSet[64]) {
    TFMPresence& ring = PresenceRing();
    for (TFMPresence* r = ring.next; r != &ring; r = r->next)
        if (std::equal(firstSet, firstSet + 64, r->first) &&
            std::equal(secondSet, secondSet + 64, r->second)) {
            ++r->refCount;
            return r;
        }
    auto* made = new TFMPresence;
    std::copy(firstSet, firstSet + 64, made->first);
    std::copy(secondSet, secondSet + 64, made->second);
    made->refCount = 1;
    made->prev = ring.prev;
    made->next = &ring;
    ring.prev->next = made;
    ring.prev = made;
    return made;
}

// Accepts null, which a table holds until its first Amount call. The last reference unlinks the
// record before deleting it.
void TFMPresence::Release(TFMPresence* record) {
    if (!record || --record->refCount > 0) return;
    record->prev->next = record->next;
    record->next->prev = record->prev;
    delete record;
}

size_t TFMPresence::RingSize() {
    TFMPresence& ring = PresenceRing();
    size_t n = 0;
    for (TFMPresence* r = ring.next; r != &ring; r = r->next) ++n;
    return n;
}

TFMKernTable::~TFMKernTable() {
    TFMPresence::Release(presence);
}

// Tracks only characters from 512 up, as the presence bits cover the smaller ones. With none that
// large the maximum stays 0, and Amount turns every such character away.
void TFMKernTable::FindLargest() {
    maxFirst = maxSecond = 0;
    for (const TFMPair& p : pairs) {
        if (p.first >= 512) maxFirst = std::max(maxFirst, p.first);
        if (p.second >= 512) maxSecond = std::max(maxSecond, p.second);
    }
}

// Each set has one bit for each of the characters 0 to 511, in 64 bytes: U+0041 is 65, so it sets
// bit 1 of byte 8. Call it only while presence is null, or the reference already held would be
// lost.
void TFMKernTable::BuildPresence() const {
    uint8_t firstSet[64] = {}, secondSet[64] = {};
    for (const TFMPair& p : pairs) {
        if (p.first < 512) firstSet[p.first >> 3] |= uint8_t(1 << (p.first & 7));
        if (p.second < 512) secondSet[p.second >> 3] |= uint8_t(1 << (p.second & 7));
    }
    presence = TFMPresence::Acquire(firstSet, secondSet);
}

// The presence bits and maxima can only rule a pair out. With the pairs A-V and T-o, the pair A-o
// passes both tests, and the search then finds nothing and gives 0. A missing pair and a stored
// amount of 0 look the same to the caller.
int16_t TFMKernTable::Amount(uint16_t a, uint16_t b) const {
    if (!presence) BuildPresence();
    const bool firstOk = a < 512 ? (presence->first[a >> 3] >> (a & 7)) & 1 : a <= maxFirst;
    const bool secondOk = b < 512 ? (presence->second[b >> 3] >> (b & 7)) & 1 : b <= maxSecond;
    if (!firstOk || !secondOk) return 0;
    const TFMPair wanted{a, b, 0};
    auto it = std::lower_bound(pairs.begin(), pairs.end(), wanted);
    return it != pairs.end() && it->first == a && it->second == b ? it->value : 0;
}

int32_t TFMKernTable::Kerning(const char16_t* text, int32_t n, int32_t sz, int32_t* positions,
                              IKernClassifier* classifier) const {
    int32_t sum = 0;
    if (!text || n < 2 || pairs.empty()) {
        if (positions && n >= 1) positions[n] = 0;
        return 0;
    }
    const int shift = 16 - precision;
    // positions[i] gets the kerning summed up to character i, and the total goes to positions[n],
    // so the array needs room for n + 1 entries. Element 0 is not written.
    for (int32_t i = 1; i < n; ++i) {
        int16_t v = Amount(text[i - 1], text[i]);
        if (v && classifier) {
            const uint8_t second = classifier->CharacterClass(text[i]);
            const uint8_t first = classifier->CharacterClass(text[i - 1]);
            // With a classifier, a pair is kerned only when both characters are of one class and
            // that class is neither of the two "never" ones. Without one, each amount found
            // counts.
            if (first != second || first == kKernClassNever1 || first == kKernClassNever3) v = 0;
        }
        // The amount is brought to 16.16, multiplied by the size in 64 bits and rounded. At
        // precision 12 the amount -205 becomes -3280; times size 12.0 (786432) it gives -39360,
        // about -0.6.
        if (v) sum += int32_t((int64_t(sz) * (int64_t(v) * (int64_t(1) << shift)) + 0x8000) >> 16);
        if (positions) positions[i] = sum;
    }
    if (positions) positions[n] = sum;
    return sum;
}

std::vector<uint8_t> TFMKernTable::StoredForm(bool big) const {
    std::vector<uint8_t> out;
    out.reserve(kStoredKerningFixedBytes + kStoredRecordBytes * pairs.size());
    out.push_back(precision);
    out.push_back(flags & kMetricStoredFlags);
    for (const TFMPair& p : pairs) {
        Put16(out, p.first, big);
        Put16(out, p.second, big);
        Put16(out, uint16_t(p.value), big);
    }
    return out;
}

TFMTable* TFMKernTable::Clone() const {
    auto* copy = new TFMKernTable(pairs, precision, flags);
    copy->generation = generation;
    // The copy shares the presence record.
    if (presence) ++presence->refCount;
    // The reference counted above is returned by the copy's destructor. If no record exists yet,
    // the copy builds its own on its first Amount call.
    copy->presence = presence;
    return copy;
}

uint16_t TFMKernTable::Store(Sorvex::ITaggedAccess* block) const {
    StoreForm(block, kMetricKerning, kMetricTypeKerning, StoredForm(kMachineBigEndian));
    return generation;
}

int32_t TFMKernTable::Compare(const TFMTable& other, uint32_t) const {
    if (&other == this) return kMetricEqual;
    auto* o = dynamic_cast<const TFMKernTable*>(&other);
    if (!o || o->pairs.size() != pairs.size()) return kMetricDifferent;
    // Both lists are in key order, so comparing them index by index is enough.
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].Key() != o->pairs[i].Key() || pairs[i].value != o->pairs[i].value)
            return kMetricDifferent;
    return kMetricEqual;
}

// ---- Byte order of the stored elements ----

namespace {

void Swap16(uint8_t* p) { std::swap(p[0], p[1]); }
void Swap32(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Every whole step-sized record from `from` on: its 16-bit number at `at`.
void Swap16Every(uint8_t* data, int32_t length, int32_t from, int32_t step, int32_t at) {
    // Stops before a record that would run past the length, so a partial one at the end keeps its
    // bytes.
    for (int32_t o = from; o + step <= length; o += step) Swap16(data + o + at);
}

} // namespace

// Swaps in place, and swapping twice restores the data. The length is tested before the first swap
// in each case, so false means nothing was changed. Only the old pairs heed the array argument.
bool SwapMetricElement(uint32_t typeId, uint8_t* data, int32_t length, bool array) {
    if (!data || length < 0) return false;
    switch (typeId) {
    case kMetricTypeVertical:
        if (length < int32_t(kStoredVerticalBytes)) return false;
        Swap32(data);
        // The flags byte at offset 4 has no byte order, so the four values follow at odd offsets.
        for (int32_t o : {5, 9, 13, 17}) Swap32(data + o);
        return true;
    case kMetricTypeWidths:
        if (length < 6) return false;
        Swap32(data);
        // The widths and the range records after them consist of 16-bit numbers throughout, so one
        // pass in steps of 2 covers both. Bytes 4 and 5, precision and flags, stay as they are.
        Swap16Every(data, length, 6, 2, 0);
        return true;
    case kMetricTypeKerning:
        if (length < 2) return false;
        Swap16Every(data, length, 2, 2, 0);
        return true;
    case kMetricTypeOldWidths:
    case kMetricTypeOldKerning:
        if (length < 12) return false;
        Swap32(data);
        Swap32(data + 4);
        Swap16(data + 8);
        // Old widths are 16-bit numbers from byte 12 on. Old kerning has four-byte records there,
        // of which only the last two bytes are swapped; the first two keep their order, as in the
        // old pairs below.
        if (typeId == kMetricTypeOldWidths) Swap16Every(data, length, 12, 2, 0);
        else Swap16Every(data, length, 12, 4, 2);
        return true;
    case kMetricTypeOldPairs:
        if (length < 4) return false;
        if (array) Swap16Every(data, length, 0, 4, 2);
        else Swap16(data + 2);
        return true;
    case kMetricTypeRecord14:
        if (length < 14) return false;
        Swap16(data);
        for (int32_t o : {2, 6, 10}) Swap32(data + o);
        return true;
    default:
        return false;
    }
}

namespace {

// Answers swaps of a single element for all its types, but swaps of an array only for the old
// pairs. Other operations, and arrays of the other types, go to the default manager.
uint32_t MetricTypeManager(int32_t operation, void* parameters) {
    auto* b = static_cast<TSwapBlock*>(parameters);
    if (operation == kOpSwapOne ||
        (operation == kOpSwapArray && b->typeId == kMetricTypeOldPairs)) {
        return SwapMetricElement(b->typeId, b->data + b->offset, b->length,
                                 operation == kOpSwapArray)
                   ? kManagerHandled
                   : kManagerNotHandled;
    }
    return DefaultLargeTypeManager(operation, parameters);
}

// One manager serves all seven types, because the typeId in the swap block selects the layout. A
// new type needs both a registrator here and a case in SwapMetricElement.
TTypeRegistrator sVerticalType(kMetricTypeVertical, &MetricTypeManager);
TTypeRegistrator sWidthsType(kMetricTypeWidths, &MetricTypeManager);
TTypeRegistrator sKerningType(kMetricTypeKerning, &MetricTypeManager);
TTypeRegistrator sOldWidthsType(kMetricTypeOldWidths, &MetricTypeManager);
TTypeRegistrator sOldKerningType(kMetricTypeOldKerning, &MetricTypeManager);
TTypeRegistrator sOldPairsType(kMetricTypeOldPairs, &MetricTypeManager);
TTypeRegistrator sRecord14Type(kMetricTypeRecord14, &MetricTypeManager);

} // namespace
