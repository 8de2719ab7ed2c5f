/*
 * Reads collation weights from a stream into a direct array for U+0000..U+00FF and an
 * open-addressing hash, and compares texts by those weights. Insert places a head entry, and Link
 * chains a second weight or followers to it along the head's own probe sequence. Lookups retrace
 * the steps that reading took, so Insert, Link, Find and the walker must agree on start slot and
 * step. Compare runs one walker over each text, which turns its characters into a stream of
 * weights.
 */
#include "text/encodings/sorting_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "text/unicode/unicode_table.h"

namespace {

// Kinds 0 to 3 are the numbers stored in the stream; 4 and 5 are made while reading, and Read
// rejects them in a record.
enum EKind {
    kPlain = 0,
    kIgnorable = 1,
    kExpansion = 2,
    kContraction = 3,
    kSecondWeight = 4, // linked: the second weight of an expansion
    kFollower = 5,     // linked: a following character of a contraction and its weight
};
constexpr int kKindMask = 0x7;
constexpr int kLinkShift = 3;
constexpr int kLinkMask = 0xFFF;
constexpr int kLinkedFlag = 0x8000;

int KindOf(int16_t word) {
    return word & kKindMask;
}
int LinkOf(int16_t word) {
    return (word >> kLinkShift) & kLinkMask;
}
int16_t KindWord(int kind, int link, bool linked) {
    return static_cast<int16_t>((linked ? kLinkedFlag : 0) | (link << kLinkShift) | kind);
}

} // namespace

TSortingTable::TSortingTable() {
    for (uint32_t c = 0; c < 256; ++c)
        direct[c] = c << 16;
}

// Makes 10n/7 odd and tries odd numbers until one has no divisor: for n = 10, 14 | 1 gives 15,
// which 3 divides, so 17 is taken. With a prime size a probe sequence reaches every slot, whatever
// its step.
int32_t TSortingTable::HashSizeFor(int32_t n) {
    int64_t m = ((int64_t{n} * 10) / 7) | 1;
    for (;; m += 2) {
        bool prime = true;
        for (int64_t d = 3; d < m / 2 && prime; d += 2)
            prime = m % d != 0;
        if (prime) return static_cast<int32_t>(m);
    }
}

int32_t TSortingTable::Insert(char16_t c, int kind, uint32_t weight) {
    const int32_t size = HashSize();
    if (used >= size) ThrowBadUnicodeTable();
    const int32_t start = c % size;
    // Stepping down by size - start visits the multiples of start: with size 17 and start 5 the
    // slots are 5, 10, 15, 3 and so on. Start 0 would give a step of the full size, which stays in
    // place, so it takes 1.
    const int32_t step = start != 0 ? size - start : 1;
    int32_t slot = start;
    for (int32_t tries = 0; hash[size_t(slot)].character != 0; ++tries) {
        if (tries >= size) ThrowBadUnicodeTable();
        slot -= step;
        if (slot < 0) slot += size;
    }
    hash[size_t(slot)] = {c, KindWord(kind, 0, false), weight};
    ++used;
    return slot;
}

// A linked entry in the next free slot of the head character's probe sequence after `from`;
// the link of the entry at `from` counts the steps to it.
int32_t TSortingTable::Link(int32_t from, int32_t step, char16_t c, int kind, uint32_t weight) {
    const int32_t size = HashSize();
    if (used >= size) ThrowBadUnicodeTable();
    int32_t slot = from;
    for (int32_t d = 1; d <= kLinkMask && d < size; ++d) {
        slot -= step;
        if (slot < 0) slot += size;
        if (hash[size_t(slot)].character != 0) continue;
        hash[size_t(slot)] = {c, KindWord(kind, 0, true), weight};
        TEntry& previous = hash[size_t(from)];
        // The link bits are still 0 here, since an entry gets at most one successor, so OR is
        // enough to set them.
        previous.kind = static_cast<int16_t>(previous.kind | (d << kLinkShift));
        ++used;
        return slot;
    }
    ThrowBadUnicodeTable();
}

int32_t TSortingTable::StepOf(char16_t c) const {
    const int32_t start = c % HashSize();
    return start != 0 ? HashSize() - start : 1;
}

void TSortingTable::Read(TStream* s) {
    for (uint32_t c = 0; c < 256; ++c)
        direct[c] = c << 16;
    uint16_t n;
    *s >> n;
    // Each record takes at least three bytes.
    if (!s->BytesAvailable(3 * int32_t{n})) ThrowBadUnicodeTable();
    // The size goes by records alone. Second weights and followers take slots too, and Insert and
    // Link throw when none is left.
    hash.assign(size_t(HashSizeFor(n)), TEntry{});
    used = 0;
    smallestHashed = 0xFFFF;
    anyHashed = false;
    for (uint16_t r = 0; r < n; ++r) {
        const uint8_t kind = s->ReadByte();
        uint16_t c;
        *s >> c;
        uint32_t weight = 0, second = 0;
        if (kind == kPlain || kind == kExpansion || kind == kContraction) *s >> weight;
        if (kind == kExpansion) *s >> second;
        if (kind > kContraction) ThrowBadUnicodeTable();
        // Expansions and contractions below U+0100 need links and so go to the hash, where the
        // walker looks before it turns to the direct weights.
        if (c <= 0xFF && (kind == kPlain || kind == kIgnorable)) {
            direct[c] = kind == kPlain ? weight : 0;
            continue;
        }
        if (c == 0) ThrowBadUnicodeTable(); // 0 marks a free slot
        const int32_t slot = Insert(c, kind, weight);
        if (!anyHashed || c < smallestHashed) smallestHashed = c;
        anyHashed = true;
        const int32_t step = StepOf(c);
        if (kind == kExpansion) Link(slot, step, c, kSecondWeight, second);
        if (kind == kContraction) {
            const uint8_t m = s->ReadByte();
            int32_t at = slot;
            for (uint8_t k = 0; k < m; ++k) {
                uint16_t next;
                uint32_t w;
                *s >> next >> w;
                // Each follower hangs on the one before it, but all use the head's step, because
                // the walker follows the whole chain with that step.
                at = Link(at, step, next, kFollower, w);
            }
        }
    }
}

int32_t TSortingTable::Find(char16_t c) const {
    // Characters below the smallest hashed one skip the hash. The test also keeps a table that was
    // never read, whose hash is empty, from a modulo by zero.
    if (!anyHashed || c < smallestHashed) return -1;
    const int32_t size = HashSize();
    const int32_t start = c % size;
    const int32_t step = start != 0 ? size - start : 1;
    int32_t slot = start;
    for (int32_t tries = 0; tries < size; ++tries) {
        ++probes;
        const TEntry& e = hash[size_t(slot)];
        if (e.character == 0) return -1;
        // A second weight carries the same character as its head, so linked entries must be passed
        // over.
        if (e.character == c && !(e.kind & kLinkedFlag)) return slot;
        slot -= step;
        if (slot < 0) slot += size;
    }
    return -1;
}

// Walks the weights of one text.
class TSortingTable::TWalker {
public:
    TWalker(const TSortingTable& t, const char16_t* text, int32_t count)
        : table(t), chars(text), n(count < 0 ? 0 : count) {}
    bool AtEnd() const { return i >= n && !pending; }
    // Callers test AtEnd first, as the character is read without a check. An expansion gives its
    // first weight now and its second on the following call, before the text moves on.
    uint32_t Next() {
        if (pending) {
            pending = false;
            return pendingWeight;
        }
        const char16_t c = chars[i++];
        const int32_t slot = table.Find(c);
        if (slot < 0) return c <= 0xFF ? table.direct[c] : uint32_t{c} << 16;
        const TEntry& e = table.hash[size_t(slot)];
        const int32_t size = table.HashSize();
        const int32_t step = table.StepOf(c);
        auto linked = [&](const TEntry& from) -> const TEntry* {
            const int d = LinkOf(from.kind);
            if (!d) return nullptr;
            int32_t at = int32_t(&from - table.hash.data());
            for (int k = 0; k < d; ++k) {
                at -= step;
                if (at < 0) at += size;
            }
            return &table.hash[size_t(at)];
        };
        switch (KindOf(e.kind)) {
        case kIgnorable:
            return 0;
        case kExpansion:
            if (const TEntry* second = linked(e)) {
                pending = true;
                pendingWeight = second->weight;
            }
            return e.weight;
        case kContraction:
            // The next character is consumed only when a follower matches; otherwise it is weighed
            // by itself on the next call.
            if (i < n)
                for (const TEntry* f = linked(e); f; f = linked(*f))
                    if (f->character == chars[i]) {
                        ++i;
                        return f->weight;
                    }
            return e.weight;
        default:
            return e.weight;
        }
    }

private:
    const TSortingTable& table;
    const char16_t* chars;
    int32_t n;
    int32_t i = 0;
    bool pending = false;
    uint32_t pendingWeight = 0;
};

uint16_t TSortingTable::Compare(const char16_t* a, int32_t na, const char16_t* b,
                                int32_t nb) const {
    constexpr uint16_t kEqual = 1, kLess = 2, kGreater = 4, kSecondaryOnly = 8;
    constexpr uint32_t kPrimary = 0xFFFFFF00;
    TWalker first(*this, a, na), second(*this, b, nb);
    uint16_t remembered = 0;
    for (;;) {
        // Weights of 0 (ignorable characters) are passed over on both sides, so that the
        // answer does not depend on which text holds them.
        uint32_t h = 0;
        while (!first.AtEnd() && (h = first.Next()) == 0) {
        }
        uint32_t l = 0;
        while (!second.AtEnd() && (l = second.Next()) == 0) {
        }
        if (h == 0)
            return l != 0
                       ? kLess
                       : (remembered ? static_cast<uint16_t>(remembered | kSecondaryOnly) : kEqual);
        if (l == 0) return kGreater;
        if (h == l) continue;
        const uint16_t answer = h < l ? kLess : kGreater;
        // The low byte is the secondary weight. 0x00410001 against 0x00410002 is only remembered
        // as 2 and gives 10 if the rest is equal; a later primary difference or a text that ends
        // first decides instead.
        if ((h & kPrimary) != (l & kPrimary)) return answer;
        if (!remembered) remembered = answer;
    }
}
