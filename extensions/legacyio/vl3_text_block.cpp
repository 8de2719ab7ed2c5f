/*
 * Turns the bytes of a text container into text in two steps. ReadVL3TextBlock goes forward once
 * through a bounds-checked cursor over the characters, character runs, paragraph runs and object
 * entries; the last two sections may be absent. It leaves both run lists beginning at 0, with
 * starts that never decrease or pass the characters, and DecodeVL3Text relies on that when it
 * indexes them. The decoder cuts the text where paragraphs and runs meet. The only state carried
 * from one container to the next is the last character, which the caller keeps.
 */
#include "extensions/legacyio/vl3_text_block.h"

#include "core/kernel/exception.h"
#include "extensions/legacyio/vl3_file_header.h"

#include <algorithm>
#include <cstring>

namespace {

// A big-endian reader over the block that refuses to pass its end.
class TBlockCursor {
public:
    // The cursor borrows the bytes, so the block must outlive it and the pointers Take gives out.
    TBlockCursor(const uint8_t* d, int32_t n) : data(d), size(n) {}
    int32_t Left() const { return size - at; }
    void Need(int64_t n) const {
        // A negative length is refused as well, so a signed size from the file can be passed
        // straight in. Comparing with what is left avoids a sum that could overflow.
        if (n < 0 || n > Left()) ThrowError(kStatusVL3Unreadable);
    }
    uint8_t Byte() {
        Need(1);
        return data[at++];
    }
    int16_t Int16() {
        Need(2);
        const auto v = static_cast<int16_t>((data[at] << 8) | data[at + 1]);
        at += 2;
        return v;
    }
    int32_t Int32() {
        Need(4);
        // The bytes are widened to unsigned before the shift, since a first byte of 0x80 or more
        // would otherwise shift into the sign bit.
        const uint32_t v = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                           (uint32_t(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        return static_cast<int32_t>(v);
    }
    const uint8_t* Take(int32_t n) {
        Need(n);
        const uint8_t* p = data + at;
        at += n;
        return p;
    }

private:
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
};

// The order of the reads is the layout of the record: ten bytes, sixteen tabs of two bytes, then
// four single bytes, 46 in all. With the run's start in front this makes the 48 bytes of a
// paragraph run.
TVL3Ruler ReadRuler(TBlockCursor& in) {
    TVL3Ruler r;
    r.left = in.Int16();
    r.right = in.Int16();
    r.alignment = in.Byte();
    // Only the count is limited. All sixteen tab places are stored whatever it says, so the loop
    // below reads them all to stay in step with the record.
    r.tabCount = std::min<uint8_t>(in.Byte(), kVL3MostTabs);
    r.spacingValue = static_cast<int8_t>(in.Byte());
    r.spacingKind = in.Byte();
    r.first = in.Int16();
    for (uint16_t& tab : r.tabs)
        tab = static_cast<uint16_t>(in.Int16());
    r.spaceBefore = in.Byte();
    r.spaceAfter = in.Byte();
    r.reserved[0] = in.Byte();
    r.reserved[1] = in.Byte();
    return r;
}

// Run starts never go back and never pass the characters: a start out of order is held at
// the one before it.
int32_t HeldStart(int32_t first, int32_t previous, int32_t count) {
    // With 10 before it and 20 characters, a start of 5 becomes 10 and one of 25 becomes 20. The
    // inner maximum keeps the upper bound from falling below the lower one, which clamp requires.
    return std::clamp(first, previous, std::max(previous, count));
}

// The decoder also uses 0 to mean that a character goes. Codes 1, 2, 9, 11, 13 and 31 pass this
// test.
bool IsDropped(char16_t c) {
    return c == 0 || (c >= 3 && c <= 8) || c == 10 || c == 12 || (c >= 14 && c <= 30);
}

bool IsTrailingSpace(char16_t c) {
    return c == u' ' || c == kVL3Tab || c == kVL3LineBreak || c == 0xA0;
}

} // namespace

// Writes each field at the offset where ReadRuler found it, independent of the host's byte order.
// The tab count is the limited one, and tabs beyond it take part in the comparison too.
std::array<uint8_t, kVL3RulerBytes> TVL3Ruler::Key() const {
    std::array<uint8_t, kVL3RulerBytes> key{};
    auto put16 = [&](int at, uint16_t v) {
        key[size_t(at)] = static_cast<uint8_t>(v >> 8);
        key[size_t(at) + 1] = static_cast<uint8_t>(v);
    };
    put16(0, uint16_t(left));
    put16(2, uint16_t(right));
    key[4] = alignment;
    key[5] = tabCount;
    key[6] = static_cast<uint8_t>(spacingValue);
    key[7] = spacingKind;
    put16(8, uint16_t(first));
    for (int i = 0; i < kVL3MostTabs; ++i)
        put16(10 + 2 * i, tabs[i]);
    key[42] = spaceBefore;
    key[43] = spaceAfter;
    key[44] = reserved[0];
    key[45] = reserved[1];
    return key;
}

// Offsets count from the start of the entry, so the first value behind the kind is at 4. A value
// that is not wholly inside the entry reads as 0.
int16_t TVL3ObjectEntry::Int16At(int32_t offset) const {
    if (offset < 0 || offset + 2 > int32_t(bytes.size())) return 0;
    return static_cast<int16_t>((bytes[size_t(offset)] << 8) | bytes[size_t(offset) + 1]);
}

int32_t TVL3ObjectEntry::Int32At(int32_t offset) const {
    if (offset < 0 || offset + 4 > int32_t(bytes.size())) return 0;
    // The low half passes through uint16_t so that its sign does not spread: 0x0001 and 0xFFFE
    // give 0x0001FFFE.
    return static_cast<int32_t>((uint32_t(uint16_t(Int16At(offset))) << 16) |
                                uint16_t(Int16At(offset + 2)));
}

void ReadVL3TextBlock(const uint8_t* data, int32_t size, TVL3TextBlock* out) {
    *out = TVL3TextBlock();
    if (!data || size < 0) ThrowError(kStatusVL3Unreadable);
    TBlockCursor in(data, size);
    const int16_t count = in.Int16();
    if (count < 0) ThrowError(kStatusVL3Unreadable);
    out->count = count;
    const uint8_t* chars = in.Take(count);
    out->chars.assign(chars, chars + count);
    // An odd number of characters is followed by a filler byte. With 5 characters the run count
    // stands at offset 8, not 7.
    if (count & 1) in.Take(1);

    const int16_t runs = in.Int16();
    if (runs < 0) ThrowError(kStatusVL3Unreadable);
    // The whole table must be present before memory is reserved for it. The extra place is for the
    // leading run that may be inserted below.
    in.Need(int64_t(runs) * kVL3CharRunBytes);
    out->runs.reserve(size_t(runs) + 1);
    for (int32_t i = 0; i < runs; ++i) {
        TVL3CharRun run;
        const int32_t previous = out->runs.empty() ? 0 : out->runs.back().first;
        run.first = HeldStart(in.Int16(), previous, count);
        run.style.source = in.Int16();
        run.style.spacing = in.Int16();
        run.style.baseline = static_cast<int8_t>(in.Byte());
        run.style.language = static_cast<int8_t>(in.Byte());
        run.style.color = in.Int16();
        run.keep = run.style.source == kVL3KeepFormat;
        out->runs.push_back(run);
    }
    // Text before the first stored run, or a block without runs, gets a run that keeps the current
    // format, so every character belongs to a run.
    if (out->runs.empty() || out->runs.front().first != 0) {
        TVL3CharRun lead;
        lead.keep = true;
        out->runs.insert(out->runs.begin(), lead);
    }

    if (in.Left() > 0) {
        const int16_t paragraphs = in.Int16();
        if (paragraphs < 0) ThrowError(kStatusVL3Unreadable);
        in.Need(int64_t(paragraphs) * kVL3ParaRunBytes);
        out->paragraphs.reserve(size_t(paragraphs) + 1);
        for (int32_t i = 0; i < paragraphs; ++i) {
            TVL3ParaRun run;
            const int32_t previous = out->paragraphs.empty() ? 0 : out->paragraphs.back().first;
            run.first = HeldStart(in.Int16(), previous, count);
            // The marker stands in the ruler's first field.
            run.ruler = ReadRuler(in);
            // The marker is tested only after the full ruler is read, because the next run starts
            // behind it. The ruler is then reset so that the marker is not taken for a margin.
            run.keep = run.ruler.left == kVL3KeepFormat;
            if (run.keep) run.ruler = TVL3Ruler();
            out->paragraphs.push_back(run);
        }
    }
    if (out->paragraphs.empty() || out->paragraphs.front().first != 0) {
        TVL3ParaRun lead;
        lead.keep = true;
        out->paragraphs.insert(out->paragraphs.begin(), lead);
    }

    if (in.Left() > 0) {
        // This is the length of the object section in bytes, not a number of entries.
        const int32_t objects = in.Int32();
        if (objects < 0) ThrowError(kStatusVL3Unreadable);
        TBlockCursor entries(in.Take(objects), objects);
        while (entries.Left() > 0) {
            const int16_t entrySize = entries.Int16();
            // An entry holds at least its size and kind and lies inside the object block.
            if (entrySize < 4 || entrySize - 2 > entries.Left()) ThrowError(kStatusVL3Unreadable);
            TVL3ObjectEntry entry;
            entry.size = entrySize;
            entry.kind = entries.Int16();
            const uint8_t* rest = entries.Take(entrySize - 4);
            // The entry is put together again with its size and kind in front, because Int16At and
            // Int32At count from there.
            entry.bytes.resize(size_t(entrySize));
            entry.bytes[0] = static_cast<uint8_t>(entrySize >> 8);
            entry.bytes[1] = static_cast<uint8_t>(entrySize);
            entry.bytes[2] = static_cast<uint8_t>(uint16_t(entry.kind) >> 8);
            entry.bytes[3] = static_cast<uint8_t>(entry.kind);
            if (entrySize > 4) std::memcpy(entry.bytes.data() + 4, rest, size_t(entrySize - 4));
            out->objects.push_back(std::move(entry));
        }
    }
}

std::vector<TVL3TextPiece> DecodeVL3Text(const TVL3TextBlock& block, const TVL3CharTable& table,
                                         bool continuation, char16_t* lastChar) {
    std::vector<TVL3TextPiece> pieces;
    const int32_t count = block.count;
    // Markers take the entries in order across the whole block, not per paragraph.
    size_t nextObject = 0;
    bool breakPending = false;
    // A piece continuing a text whose first two bytes are 0 starts with a paragraph end.
    const bool leadingEnd =
        continuation && count >= 2 && block.chars[0] == 0 && block.chars[1] == 0;
    for (size_t p = 0; p < block.paragraphs.size(); ++p) {
        const int32_t pStart = block.paragraphs[p].first;
        const int32_t pEnd =
            p + 1 < block.paragraphs.size() ? block.paragraphs[p + 1].first : count;
        const uint8_t alignment = block.paragraphs[p].ruler.alignment;
        const bool dropMarks = alignment == 1 || alignment == 2;
        // Points into the vector, so any push_back may invalidate it; startPiece sets it anew
        // after each one.
        TVL3TextPiece* piece = nullptr;
        auto startPiece = [&](int32_t run) {
            pieces.push_back(TVL3TextPiece());
            piece = &pieces.back();
            piece->run = run;
            piece->paragraph = static_cast<int32_t>(p);
            piece->breakBefore = breakPending;
            breakPending = false;
        };
        for (size_t r = 0; r < block.runs.size(); ++r) {
            const int32_t rEnd = r + 1 < block.runs.size() ? block.runs[r + 1].first : count;
            // The piece is the overlap of run and paragraph. Paragraphs at 0 and 10 with runs at 0
            // and 4 in 20 characters give 0 to 4, 4 to 10 and 10 to 20.
            const int32_t s = std::max(block.runs[r].first, pStart);
            const int32_t e = std::min(rEnd, pEnd);
            if (s >= e) continue;
            startPiece(static_cast<int32_t>(r));
            for (int32_t i = s; i < e; ++i) {
                const uint8_t b = block.chars[size_t(i)];
                char16_t c = table[b];
                // The two zero bytes together become one paragraph end: the second turns into 0
                // and is dropped.
                if (leadingEnd && i < 2) c = i == 0 ? kVL3ParagraphEnd : 0;
                if (b == kVL3MergeMark) c = dropMarks ? 0 : kVL3MergeMarkUnicode;
                if (b == kVL3Tab) c = dropMarks ? 0 : kVL3Tab;
                if (c == kVL3ObjectMarker) {
                    // The object stands as a piece of its own between the run's pieces.
                    pieces.push_back(TVL3TextPiece());
                    pieces.back().run = static_cast<int32_t>(r);
                    pieces.back().paragraph = static_cast<int32_t>(p);
                    // A marker without an entry gets -1, and its piece, having no text either, is
                    // removed at the end.
                    pieces.back().object =
                        nextObject < block.objects.size() ? static_cast<int32_t>(nextObject++) : -1;
                    startPiece(static_cast<int32_t>(r));
                    continue;
                }
                if (IsDropped(c)) continue;
                if (c == kVL3ColumnBreak) {
                    piece->text.push_back(kVL3ParagraphEnd);
                    *lastChar = kVL3ParagraphEnd;
                    breakPending = true;
                    startPiece(static_cast<int32_t>(r));
                    continue;
                }
                piece->text.push_back(c);
                *lastChar = c;
            }
        }
        // A paragraph that ends before the text does ends with a paragraph end.
        if (pEnd < count && *lastChar != kVL3ParagraphEnd) {
            // A paragraph without characters, such as one whose successor starts at the same
            // offset, has no piece yet; its end mark is put in run 0.
            if (!piece) startPiece(block.runs.empty() ? -1 : 0);
            while (!piece->text.empty() && IsTrailingSpace(piece->text.back()))
                piece->text.pop_back();
            piece->text.push_back(kVL3ParagraphEnd);
            *lastChar = kVL3ParagraphEnd;
        }
    }
    // Pieces without characters go; a new column they start passes to the next piece.
    std::vector<TVL3TextPiece> kept;
    kept.reserve(pieces.size());
    bool carried = false;
    for (TVL3TextPiece& piece : pieces) {
        if (piece.text.empty() && piece.object < 0) {
            // When an object directly follows a column break, the empty piece between them holds
            // the break, which must move on to the object.
            carried = carried || piece.breakBefore;
            continue;
        }
        piece.breakBefore = piece.breakBefore || carried;
        carried = false;
        kept.push_back(std::move(piece));
    }
    return kept;
}
