/*
 * Reads, writes, moves and searches entries of 1 to 32 bits packed without gaps, so an entry may
 * straddle two words. An operation locks the storage item through LockWords, works on bit
 * positions with BitsAt and PutBitsAt, and unlocks again unless the cache is on. Insert and Delete
 * pair MoveBits with SetEntryCount, growing before the move and shrinking after it. The matrix
 * keeps no cell data of its own: it turns a cell into the index col + row * columns, so its
 * dimensions must stay in step with the entry count.
 */
#include "core/lists/bit_array.h"

#include "core/numeric/byte_order.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <bit>
#include <cstring>

TClass CBitArray::sClass(kCBitArrayClassTag, kCObjectClassTag, 0, &CBitArray::RegisterClass);
TClass CBitMatrix::sClass(kCBitMatrixClassTag, kCBitArrayClassTag, 0, &CBitMatrix::RegisterClass);

namespace {

constexpr uint32_t kTypeItemReference = 0x1F4000;

CObject* MakeBitArray(const RItem& item, TClassInstanceSize size) {
    return new CBitArray(item, size);
}
CObject* MakeBitMatrix(const RItem& item, TClassInstanceSize size) {
    return new CBitMatrix(item, size);
}

} // namespace

// Registers the fields that describe the stored data. The lock pointer and the cache and
// readLocked flags are left out, since they hold only the running state of one instance.
void CBitArray::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CBitArray), &MakeBitArray);
    gClassList->AddField(c, 0xD6815, kTypeInt16, 0, VL_FIELD_OFFSET(CBitArray, width));
    gClassList->AddField(c, 0xD6825, kTypeUInt32, 0, VL_FIELD_OFFSET(CBitArray, entryMask));
    gClassList->AddField(c, 0xD6835, kTypeItemReference, 0, VL_FIELD_OFFSET(CBitArray, dataItem));
    gClassList->AddField(c, 0xD6845, kTypeInt32, 0, VL_FIELD_OFFSET(CBitArray, count));
    gClassList->AddField(c, 0xD6855, kTypeBoolean, 0, VL_FIELD_OFFSET(CBitArray, isSigned));
}

void CBitMatrix::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CBitMatrix), &MakeBitMatrix);
    gClassList->AddField(c, 0xD7015, kTypeInt32, 0, VL_FIELD_OFFSET(CBitMatrix, columns));
    gClassList->AddField(c, 0xD7025, kTypeInt32, 0, VL_FIELD_OFFSET(CBitMatrix, rows));
}

CBitArray::CBitArray() = default;

CBitArray::CBitArray(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

CBitArray::CBitArray(const CObject* owner, int16_t w, bool s, int32_t n, bool noItem)
    : CObject(owner), width(w), entryMask(MaskOfWidth(w)), isSigned(s) {
    if (w < 1 || w > 32) ThrowError(kStatusBadParameter);
    // With noItem the count n is not used: the count stays 0 and there is no storage, so LockWords
    // throws kStatusMissing until Clone has supplied a data item.
    if (!noItem) {
        dataItem.New(owner ? owner->ItemContainer() : nullptr, 0, 0);
        SetEntryCount(n);
    }
}

CBitArray::~CBitArray() {
    // With the cache on, a lock can outlast the last operation; it is let go here while dataItem
    // still exists.
    UnlockWords();
}

uint32_t CBitArray::MaskOfWidth(int16_t w) {
    // Width 32 is a case of its own because shifting a 32-bit value by 32 is undefined. Width 5
    // gives 0x1F.
    return w >= 32 ? 0xFFFFFFFF : (uint32_t(1) << w) - 1;
}

int32_t CBitArray::WordCount(int32_t entries) const {
    return static_cast<int32_t>((static_cast<int64_t>(entries) * width + 31) / 32);
}

uint32_t* CBitArray::LockWords(bool forWriting) {
    if (dataItem.IsEmpty()) ThrowError(kStatusMissing);
    // A lock held for writing also serves reads, but one held for reading must be released and
    // taken again before a write. Pointers obtained from an earlier call may therefore be stale
    // after this one.
    if (words && (readLocked && forWriting)) {
        dataItem.Record()->UnlockPtr(false);
        words = nullptr;
    }
    if (!words) {
        words = static_cast<uint32_t*>(dataItem.Record()->LockPtr(forWriting));
        readLocked = !forWriting;
    }
    return words;
}

void CBitArray::UnlockWords() {
    if (!words) return;
    // The argument is true only for a lock taken for writing, so words and readLocked must still
    // describe the held lock at this point.
    dataItem.Record()->UnlockPtr(!readLocked);
    words = nullptr;
    readLocked = false;
}

void CBitArray::DisableCache() {
    UnlockWords();
    cache = false;
}

// n (1..32) bits from bit position p, the first bit the most significant.
uint32_t CBitArray::BitsAt(int64_t p, int n) const {
    const int64_t word = p >> 5;
    const int bit = static_cast<int>(p & 31);
    uint64_t two = static_cast<uint64_t>(words[word]) << 32;
    // The second word is read only when the bits reach into it, so an entry that ends in the last
    // word never reads past the storage. Five bits at position 30 take the last 2 bits of word 0
    // and the first 3 of word 1.
    if (bit + n > 32) two |= words[word + 1];
    return static_cast<uint32_t>((two << bit) >> (64 - n));
}

void CBitArray::PutBitsAt(int64_t p, int n, uint32_t value) {
    const int64_t word = p >> 5;
    const int bit = static_cast<int>(p & 31);
    // The mask is built at the top of a 64-bit pair of words and then shifted to the bit position:
    // 3 bits at position 4 give 0x0E000000 in the first word. Bits of the value above the lowest n
    // fall off the top in the same shift, and all bits outside the mask are kept.
    const uint64_t mask = ((n == 64 ? ~0ull : ((1ull << n) - 1)) << (64 - n)) >> bit;
    const uint64_t bits = (static_cast<uint64_t>(value) << (64 - n)) >> bit;
    uint64_t two = static_cast<uint64_t>(words[word]) << 32;
    const bool straddles = bit + n > 32;
    if (straddles) two |= words[word + 1];
    two = (two & ~mask) | (bits & mask);
    words[word] = static_cast<uint32_t>(two >> 32);
    if (straddles) words[word + 1] = static_cast<uint32_t>(two);
}

uint32_t CBitArray::RawGet(int32_t index) const {
    // The index is widened before the multiplication because a bit position can exceed 32 bits of
    // signed range: 100,000,000 entries of width 32 make 3,200,000,000 bits.
    return BitsAt(static_cast<int64_t>(index) * width, width);
}

void CBitArray::RawSet(int32_t index, uint32_t value) {
    PutBitsAt(static_cast<int64_t>(index) * width, width, value & entryMask);
}

// Source and destination may overlap, so the direction decides which end is copied first. The
// caller must hold a lock for writing, and both ranges must lie inside the storage. Bits of the
// source that the destination does not cover keep their old values; Insert and Delete clear or cut
// them off.
void CBitArray::MoveBits(int64_t from, int64_t to, int64_t bits) {
    if (bits <= 0 || from == to) return;
    const int offset = static_cast<int>(from & 31);
    // Only when source and destination start at the same bit within a word can whole words be
    // copied unshifted. The length test ensures that the range reaches past the second word, so
    // the head and tail computed below never belong to the same word.
    if (((to - from) & 31) == 0 && offset + bits > 64) {
        // A shift by whole words: the words between a partial first and last word move as
        // they are. Moving up, the end goes first; moving down, the start.
        const int head = offset == 0 ? 0 : 32 - offset;
        const int tail = static_cast<int>((from + bits) & 31);
        const int64_t firstWord = (from + head) >> 5;
        const int64_t wholeWords = (bits - head - tail) >> 5;
        const int64_t wordShift = (to - from) >> 5;
        auto moveHead = [&] {
            if (head) PutBitsAt(to, head, BitsAt(from, head));
        };
        auto moveTail = [&] {
            if (tail) PutBitsAt(to + bits - tail, tail, BitsAt(from + bits - tail, tail));
        };
        if (to > from)
            moveTail();
        else
            moveHead();
        std::memmove(words + firstWord + wordShift, words + firstWord,
                     static_cast<size_t>(wholeWords) * sizeof(uint32_t));
        if (to > from)
            moveHead();
        else
            moveTail();
        return;
    }
    // Otherwise each word wholly inside the destination is written at once from the two source
    // words it straddles, and the partial words at its ends bit by bit; in the order that reads
    // every source bit before it is overwritten (moving up the end goes first, moving down the
    // start).
    const int64_t firstWhole = (to + 31) >> 5;
    const int64_t endWhole = (to + bits) >> 5;
    // With fewer than two whole destination words the move goes in pieces of up to 32 bits, each
    // read completely before it is written.
    if (endWhole - firstWhole < 2) {
        if (to > from) {
            for (int64_t left = bits; left > 0;) {
                const int n = static_cast<int>(std::min<int64_t>(32, left));
                left -= n;
                PutBitsAt(to + left, n, BitsAt(from + left, n));
            }
        } else {
            for (int64_t done = 0; done < bits;) {
                const int n = static_cast<int>(std::min<int64_t>(32, bits - done));
                PutBitsAt(to + done, n, BitsAt(from + done, n));
                done += n;
            }
        }
        return;
    }
    const int64_t shift = from - to;
    const int head = static_cast<int>(firstWhole * 32 - to);
    const int tail = static_cast<int>(to + bits - endWhole * 32);
    const auto word = [&](int64_t w) {
        // Destination word w takes its 32 bits from bit position p. With from = 3 and to = 0, word
        // 0 is made of the last 29 bits of word 0 and the first 3 of word 1.
        const int64_t p = w * 32 + shift;
        const int64_t at = p >> 5;
        const int bit = static_cast<int>(p & 31);
        // An aligned source word is returned alone, as reading the word after it could pass the
        // end of the storage. This happens for a move of exactly 64 aligned bits, which the length
        // test of the whole-word path above does not let through.
        if (bit == 0) return words[at];
        const uint64_t two = (static_cast<uint64_t>(words[at]) << 32) | words[at + 1];
        return static_cast<uint32_t>((two << bit) >> 32);
    };
    const auto moveHead = [&] {
        if (head) PutBitsAt(to, head, BitsAt(from, head));
    };
    const auto moveTail = [&] {
        if (tail) PutBitsAt(endWhole * 32, tail, BitsAt(endWhole * 32 + shift, tail));
    };
    if (to > from) {
        moveTail();
        for (int64_t w = endWhole - 1; w >= firstWhole; --w)
            words[w] = word(w);
        moveHead();
    } else {
        moveHead();
        for (int64_t w = firstWhole; w < endWhole; ++w)
            words[w] = word(w);
        moveTail();
    }
}

// Sets the number of entries, taking a negative n as 0, and returns the new count. It keeps the
// unused bits of the last word at 0 both when growing and when shrinking, so new entries read as
// 0.
int32_t CBitArray::SetEntryCount(int32_t n) {
    if (n < 0) n = 0;
    if (n == count) return count;
    const int64_t oldBits = static_cast<int64_t>(count) * width;
    const int64_t words64 = (static_cast<int64_t>(n) * width + 31) / 32;
    // The byte size must fit the signed 32-bit size that SetSize is given. The check comes before
    // anything is changed, so a refused size leaves the array as it was.
    if (words64 * 4 > 0x7FFFFFFF) ThrowError(kStatusBadParameter);
    // A cached lock is dropped before the resize, so that no pointer into the old block is used
    // afterwards.
    UnlockWords();
    if (dataItem.IsEmpty()) ThrowError(kStatusMissing);
    dataItem.SetSize(static_cast<int32_t>(words64 * 4), kAllocThrow);
    const bool grew = n > count;
    count = n;
    SetClusterDirty();
    if (grew) {
        // Old bits past the former end (left by a shrink) become 0 in the last word that held
        // entries; the words the growth added are written whole, never read before: their bytes
        // are whatever the heap gave.
        LockWords(true);
        // Growing from 10 to 25 entries of width 3 goes from 30 bits in 1 word to 75 bits in 3
        // words: kept is 1, the last 2 bits of word 0 are cleared, and words 1 and 2 are zeroed.
        const int64_t kept = std::min<int64_t>((oldBits + 31) / 32, words64);
        if (oldBits < kept * 32) PutBitsAt(oldBits, static_cast<int>(kept * 32 - oldBits), 0);
        std::memset(words + kept, 0, static_cast<size_t>(words64 - kept) * sizeof(uint32_t));
        if (!cache) UnlockWords();
    } else if (const int64_t newBits = static_cast<int64_t>(n) * width; newBits < words64 * 32) {
        // The last word keeps no bits of the entries let go: the words are stored as they are.
        LockWords(true);
        PutBitsAt(newBits, static_cast<int>(words64 * 32 - newBits), 0);
        if (!cache) UnlockWords();
    }
    return count;
}

// An index outside the array reads as 0, which cannot be told from a stored 0.
uint32_t CBitArray::Get(int32_t index, uint32_t mask) {
    if (index < 0 || index >= count) return 0;
    LockWords(false);
    uint32_t v = RawGet(index) & mask & entryMask;
    if (!cache) UnlockWords();
    // The sign is taken from the masked value, so a mask without the top bit of the entry also
    // turns sign extension off. A signed 4-bit entry 1010 reads as 0xFFFFFFFA with the full mask,
    // but as 2 with mask 7.
    if (isSigned && width < 32 && (v & (uint32_t(1) << (width - 1)))) v |= ~entryMask;
    return v;
}

void CBitArray::SetValue(int32_t index, uint32_t value, uint32_t mask) {
    if (index < 0 || index >= count) return;
    const uint32_t m = mask & entryMask;
    LockWords(true);
    // The entry is read and written back whole, so its bits outside the mask survive. The lock for
    // writing covers the read as well.
    RawSet(index, (RawGet(index) & ~m) | (value & m));
    if (!cache) UnlockWords();
}

void CBitArray::SetRange(int32_t first, int32_t n, uint32_t value, uint32_t mask) {
    // A range that starts before the array loses the part that lies outside: first = -2 with n = 5
    // sets entries 0 to 2.
    if (first < 0) {
        n += first;
        first = 0;
    }
    n = std::min(n, count - first);
    if (n <= 0) return;
    const uint32_t m = mask & entryMask;
    const uint32_t v = value & m;
    LockWords(true);
    for (int32_t i = first; i < first + n; ++i)
        RawSet(i, (RawGet(i) & ~m) | v);
    if (!cache) UnlockWords();
}

void CBitArray::SetBit(int32_t index, int16_t bit, bool on) {
    if (index < 0 || index >= count || bit < 0 || bit >= width) return;
    // Bit 0 is the least significant bit of the entry's value, although entries are packed from
    // the most significant end of a word.
    const uint32_t m = uint32_t(1) << bit;
    SetValue(index, on ? m : 0, m);
}

bool CBitArray::TstBit(int32_t index, int16_t bit) {
    if (index < 0 || index >= count || bit < 0 || bit >= width) return false;
    LockWords(false);
    const bool on = (RawGet(index) >> bit) & 1;
    if (!cache) UnlockWords();
    return on;
}

int32_t CBitArray::Insert(int32_t at, int32_t n) {
    if (n <= 0) return count;
    at = std::clamp(at, 0, count);
    const int32_t old = count;
    // The storage grows first to make room for the move, and the words are locked again after it
    // because SetEntryCount leaves them unlocked when the cache is off. Inserting 2 entries at
    // index 1 of 4 entries of width 3 moves bits 3 to 11 up to 9 to 17, then clears bits 3 to 8.
    SetEntryCount(count + n);
    LockWords(true);
    const int64_t from = static_cast<int64_t>(at) * width;
    const int64_t shift = static_cast<int64_t>(n) * width;
    MoveBits(from, from + shift, static_cast<int64_t>(old - at) * width);
    for (int64_t p = from; p < from + shift;) {
        const int k = static_cast<int>(std::min<int64_t>(32, from + shift - p));
        PutBitsAt(p, k, 0);
        p += k;
    }
    if (!cache) UnlockWords();
    return count;
}

int32_t CBitArray::Delete(int32_t at, int32_t n) {
    if (n < 1) return count;
    at = std::clamp(at, 0, count);
    n = std::min(n, count - at);
    if (n < 1) return count;
    LockWords(true);
    const int64_t to = static_cast<int64_t>(at) * width;
    // The entries behind the gap move down before the array shrinks; shrinking first would cut
    // them off. SetEntryCount then clears what is left behind them in the last word.
    MoveBits(to + static_cast<int64_t>(n) * width, to,
             static_cast<int64_t>(count - at - n) * width);
    if (!cache) UnlockWords();
    return SetEntryCount(count - n);
}

int32_t CBitArray::Scan(int32_t start, uint32_t value, bool matchEqual, bool forward, uint32_t mask,
                        int32_t n) {
    if (forward ? start < 0 : start >= count) return -1;
    if (forward && start >= count) return -1;
    if (!forward && start < 0) return -1;
    // A positive n limits the search to n entries and asks for the first hit; a negative n asks
    // for hit number -n among all entries left in that direction; 0 asks for the first of these.
    int32_t wanted = n < 0 ? -n : 1;
    const int32_t span = n > 0 ? n : (forward ? count - start : start + 1);
    const uint32_t m = mask & entryMask;
    const uint32_t target = value & m;
    LockWords(false);
    // A search for any bit of the mask passes a whole word without one at once, when the
    // entries fill the words evenly (the widths that divide 32 are powers of two).
    const bool wordwise = target == 0 && !matchEqual && m != 0 && width > 0 && 32 % width == 0;
    const int32_t perWord = wordwise ? 32 / width : 1;
    const int shift = std::countr_zero(static_cast<uint32_t>(perWord));
    uint32_t wordMask = 0;
    for (int32_t b = 0; wordwise && b < 32; b += width)
        wordMask |= m << (32 - b - width);
    // The entries searched: [lo, hi).
    const int64_t lo = forward ? start : std::max<int64_t>(0, int64_t{start} - span + 1);
    const int64_t hi = forward ? std::min<int64_t>(count, int64_t{start} + span) : start + 1;
    int32_t answer = -1;
    for (int64_t i = forward ? lo : hi - 1; forward ? i < hi : i >= lo; i += forward ? 1 : -1) {
        if (wordwise && forward) {
            // A word is skipped only when i stands on its first entry and the whole word lies
            // inside the range; at ragged ends the entries are tested singly. The backward loop
            // needs i on the last entry of a word for the same reason.
            while ((i & (perWord - 1)) == 0 && i + perWord <= hi && !(words[i >> shift] & wordMask))
                i += perWord;
            if (i >= hi) break;
        } else if (wordwise) {
            while (((i + 1) & (perWord - 1)) == 0 && i + 1 - perWord >= lo &&
                   !(words[i >> shift] & wordMask))
                i -= perWord;
            if (i < lo) break;
        }
        const bool equal = (RawGet(static_cast<int32_t>(i)) & m) == target;
        if (equal == matchEqual && --wanted == 0) {
            answer = static_cast<int32_t>(i);
            break;
        }
    }
    if (!cache) UnlockWords();
    return answer;
}

int32_t CBitArray::CountAny(int32_t first, int32_t n, uint32_t mask) {
    if (first < 0) {
        n += first;
        first = 0;
    }
    n = std::min(n, count - first);
    const uint32_t m = mask & entryMask;
    if (n <= 0 || m == 0) return 0;
    LockWords(false);
    int32_t found = 0;
    int32_t i = first;
    const int32_t end = first + n;
    // Width 32 has one entry to a word and gains nothing from folding, so it goes to the plain
    // loop at the end, as do widths that do not divide 32.
    if (32 % width == 0 && width < 32) {
        const int32_t perWord = 32 / width;
        const int shift = std::countr_zero(static_cast<uint32_t>(perWord));
        // The mask in every entry of a word, and the lowest bit of every entry.
        uint32_t wordMask = 0, lowest = 0;
        for (int32_t b = 0; b < 32; b += width) {
            wordMask |= m << (32 - b - width);
            lowest |= uint32_t(1) << (32 - b - width);
        }
        for (; i < end && (i & (perWord - 1)) != 0; ++i)
            found += (RawGet(i) & m) != 0;
        for (; i + perWord <= end; i += perWord) {
            // Each entry's bits folded down into its lowest bit (the shifts stay inside it).
            uint32_t bits = words[i >> shift] & wordMask;
            // The shifts add up to width - 1, for width 8 as 4 + 2 + 1, so the lowest bit of an
            // entry gathers exactly the bits of its own entry. Higher bits may pick up bits of the
            // neighbour, which is why only the lowest ones are counted.
            for (int s = width / 2; s >= 1; s /= 2)
                bits |= bits >> s;
            found += std::popcount(bits & lowest);
        }
    }
    for (; i < end; ++i)
        found += (RawGet(i) & m) != 0;
    if (!cache) UnlockWords();
    return found;
}

void CBitArray::BitsMove(CBitArray* from, int32_t fromIndex, int32_t n, int32_t toIndex) {
    // Entries go one at a time in ascending order; sources out of range read as 0 and targets out
    // of range are dropped. The widths may differ: a signed 4-bit -1 is extended by Get and stored
    // as 0xFF in an 8-bit array.
    for (int32_t i = 0; i < n; ++i)
        SetValue(toIndex + i, from->Get(fromIndex + i), 0xFFFFFFFF);
}

void CBitArray::BitsInsert(CBitArray* from, int32_t fromIndex, int32_t n, int32_t toIndex) {
    Insert(toIndex, n);
    BitsMove(from, fromIndex, n, toIndex);
}

CObject* CBitArray::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CObject::Clone(pb);
    // A result that already exists is kept, which lets CBitMatrix::Clone create its own class
    // first and leave the copying of the data to this method.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CBitArray(pb->destination, width, isSigned, count, true);
    }
    CObject::Clone(pb);
    if (pb->phase != 0 || !pb->result) return pb->result;
    auto* copy = static_cast<CBitArray*>(pb->result);
    // The copy lets go of its lock before its data item is replaced, because unlocking goes
    // through that item.
    copy->UnlockWords();
    copy->width = width;
    copy->entryMask = entryMask;
    if (dataItem.IsEmpty()) {
        copy->dataItem = RItem();
    } else {
        // The item's own data are copied: a cached lock is let go first.
        UnlockWords();
        dataItem.CloneInto(&copy->dataItem,
                           pb->destination ? pb->destination->ItemContainer() : nullptr);
    }
    // The constructor call above passed noItem and so left the count at 0; it is set here, once
    // the data are in place.
    copy->count = count;
    copy->isSigned = isSigned;
    copy->cache = false;
    copy->readLocked = false;
    return copy;
}

// ---- matrix ----

CBitMatrix::CBitMatrix(const RItem& item, TClassInstanceSize size) : CBitArray(item, size) {}

CBitMatrix::CBitMatrix(const CObject* owner, int32_t c, int32_t r, uint8_t w, bool s)
    : CBitArray(owner, w, s, 0, false), columns(c < 0 ? 0 : c), rows(r < 0 ? 0 : r) {
    // The base is built with 0 entries, and the storage gets its size only now that columns and
    // rows are known and made non-negative: 5 columns and 3 rows give 15 entries.
    SetEntryCount(static_cast<int32_t>(static_cast<int64_t>(columns) * rows));
}

CBitMatrix::CBitMatrix(const CObject* owner, uint8_t w, bool s) : CBitArray(owner, w, s, 0, true) {}

CObject* CBitMatrix::Clone(TClonePB* pb) {
    if (pb->kind == 0 && pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // The matrix must exist before the base method runs, or that would create a plain
        // CBitArray.
        pb->result = new CBitMatrix(pb->destination, static_cast<uint8_t>(Width()), IsSigned());
    }
    CBitArray::Clone(pb);
    if (pb->kind == 0 && pb->phase == 0 && pb->result && pb->result->IsA(kCBitMatrixClassTag)) {
        auto* copy = static_cast<CBitMatrix*>(pb->result);
        copy->columns = columns;
        copy->rows = rows;
    }
    return pb->result;
}

uint32_t CBitMatrix::Get(int32_t col, int32_t row, uint32_t mask) {
    // The column is checked here because the index check of the base cannot catch it: with 5
    // columns, column 5 of row 0 would be index 5, the first cell of row 1.
    if (!ColumnOK(col) || row < 0 || row >= rows) return 0;
    return CBitArray::Get(col + row * columns, mask);
}

void CBitMatrix::SetValue(int32_t col, int32_t row, uint32_t value, uint32_t mask) {
    if (!ColumnOK(col) || row < 0 || row >= rows) return;
    CBitArray::SetValue(col + row * columns, value, mask);
}

void CBitMatrix::SetBit(int32_t col, int32_t row, int16_t bit, bool on) {
    if (!ColumnOK(col) || row < 0 || row >= rows) return;
    CBitArray::SetBit(col + row * columns, bit, on);
}

bool CBitMatrix::TstBit(int32_t col, int32_t row, int16_t bit) {
    if (!ColumnOK(col) || row < 0 || row >= rows) return false;
    return CBitArray::TstBit(col + row * columns, bit);
}

int32_t CBitMatrix::Scan(int32_t col, int32_t row, uint32_t value, bool matchEqual, bool forward,
                         bool inRow, uint32_t mask) {
    if (!ColumnOK(col)) return -1;
    if (inRow) {
        if (row < 0 || row >= rows) return -1;
        // The span is at least 1 and ends at the edge of the row, so the search cannot run into a
        // neighbouring row. With 5 columns, a forward search from column 2 of row 1 covers indexes
        // 7 to 9, and a hit at 8 is returned as column 3.
        const int32_t span = forward ? columns - col : col + 1;
        const int32_t hit =
            CBitArray::Scan(col + row * columns, value, matchEqual, forward, mask, span);
        return hit < 0 ? hit : hit - row * columns;
    }
    const uint32_t m = mask & (Width() >= 32 ? 0xFFFFFFFF : (uint32_t(1) << Width()) - 1);
    // Rows outside the matrix hold nothing: the walk starts at the nearest one inside.
    const int32_t first = forward ? std::max(row, 0) : std::min(row, rows - 1);
    // Without inRow the search walks down or up one column and returns a row, not a column.
    // Masking with m also removes the sign extension that Get may have added.
    for (int32_t r = first; forward ? r < rows : r >= 0; r += forward ? 1 : -1) {
        const bool equal = (CBitArray::Get(col + r * columns) & m) == (value & m);
        if (equal == matchEqual) return r;
    }
    return -1;
}

void CBitMatrix::InsertRows(int32_t at, int32_t n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, rows);
    // Rows are stored one after another, so new rows are a single run of entries; rows changes
    // afterwards.
    Insert(at * columns, n * columns);
    rows += n;
}

void CBitMatrix::DeleteRows(int32_t at, int32_t n) {
    at = std::clamp(at, 0, rows);
    n = std::min(n, rows - at);
    if (n <= 0) return;
    Delete(at * columns, n * columns);
    rows -= n;
}

void CBitMatrix::InsertCols(int32_t at, int32_t n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, columns);
    // The last row goes first, because an insertion shifts only the entries behind it and so
    // leaves the offsets of earlier rows valid for the old column count. Adding a column at 1 to 3
    // columns and 2 rows inserts at index 4, then at 1. The field columns must not change until
    // the loop is done.
    for (int32_t r = rows - 1; r >= 0; --r)
        Insert(at + r * columns, n);
    columns += n;
}

void CBitMatrix::DeleteCols(int32_t at, int32_t n) {
    at = std::clamp(at, 0, columns);
    n = std::min(n, columns - at);
    if (n <= 0) return;
    // Going from the last row up keeps the offsets of the rows still to be cut valid, as in
    // InsertCols.
    for (int32_t r = rows - 1; r >= 0; --r)
        Delete(at + r * columns, n);
    columns -= n;
}
