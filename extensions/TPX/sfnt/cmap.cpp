/*
 * Reads the character-to-glyph subtables of an sfnt 'cmap' table in formats 0, 4, 6 and 12.
 * TCMapDirectory checks the table header, ChooseUnicodeRecord picks an encoding record, and
 * MakeCMap reads the format number of the subtable behind a record and builds the matching object.
 * The constructors check the bounds of the subtable header and arrays; lookups then read the
 * big-endian table bytes in place, so each object keeps a reference to the table. Batch mapping
 * runs over GlyphOf, while iterators, Unicode ranges and the inverse mapping walk the segments or
 * groups directly. Formats 4 and 12 remember the last segment or group, so even const lookups
 * change the object.
 */
#include "extensions/TPX/sfnt/cmap.h"

#include "core/strings/unicode_conversion.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"

#include <algorithm>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kPlatformMicrosoft = 3;
constexpr uint16_t kEncodingSymbol = 0;
constexpr uint16_t kEncodingUnicodeBMP = 1;
constexpr uint16_t kEncodingUnicodeFull = 10;
constexpr uint16_t kSegmentWithoutGlyphs = 0xFFFF;
constexpr uint32_t kLastBMPCode = 0xFFFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFormat12GroupSize = 12;
// The last of the 128 bits in the four range words. It also takes the blocks for which the service
// gives no bit from 0 to 127.
constexpr int32_t kNoRangeBit = 127;

// The two non-characters at the top of the BMP, left out of the Unicode ranges.
bool IsBMPNonCharacter(uint32_t code) {
    return code == 0xFFFE || code == 0xFFFF;
}

// Sets the range bits of the mapped codes that `next` gives in increasing order; each block is
// looked up once, its remaining codes skipped.
class TRangeCollector {
public:
    explicit TRangeCollector(uint32_t ranges[4]) : out(ranges) {
        // The words are cleared before the service is asked for, so the caller finds zeros even
        // when the constructor throws.
        std::fill(out, out + 4, 0u);
        service.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
        if (!service) ThrowError(kStatusMissingObject);
    }
    // The next code worth asking about after `code`, which is mapped.
    uint32_t Take(uint32_t code) {
        const int32_t block = service->BlockOfCharacter(static_cast<int32_t>(code));
        // A code outside all blocks sets no bit and moves the walk on by one code only.
        if (block <= 0) return code + 1;
        int32_t bit = service->BlockRangeBit(block);
        if (bit < 0 || bit > kNoRangeBit) bit = kNoRangeBit;
        // Bit 57, for example, is bit 25 of the second word: 57 / 32 = 1 and 57 % 32 = 25.
        out[bit / 32] |= 1u << (bit % 32);
        int32_t first = 0, last = 0;
        service->BlockRange(block, &first, &last);
        // For code 0x41 in a block that ends at 0x7F the answer is 0x80, so the rest of the block
        // is not asked about. The lower bound of code + 1 makes sure the walk moves on whatever
        // block end the service reports; the loops in CollectRanges rely on that to finish.
        return std::max<uint32_t>(code + 1, static_cast<uint32_t>(std::max(last, 0)) + 1);
    }

private:
    uint32_t* out;
    TempRef<Sorvex::IUnicodeService> service;
};

// The common part of the subtable objects.
class XCMapBase : public ITPXCMap, public IUnicodeMapping, protected TCodeLookup {
public:
    // `record` is the encoding record that led to the subtable, with the platform at byte 0 and
    // the encoding at byte 2. Nothing of the subtable is read here: each derived constructor must
    // check its length first. When one of them throws, this base is already complete, so its
    // destructor gives the table reference back.
    XCMapBase(uint16_t glyphs, ITTTableData* table, const uint8_t* record, uint32_t subtable,
              int32_t formatNumber)
        : glyphCount(glyphs), cmap(table), bytes(BytesOf(table)), offset(subtable),
          platformID(U16(record)), encodingID(U16(record + 2)), format(formatNumber) {
        cmap->AddRef();
    }
    virtual ~XCMapBase() { cmap->Release(); }

    // IVLUnknown and ITPXCMap are both answered through the ITPXCMap base, so they give the same
    // pointer. IUnicodeMapping is offered only when MapsUnicode() agrees; a caller gets null for
    // it from a format 0 subtable.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* found = nullptr;
        if (iid == IID_IVLUnknown || iid == IID_ITPXCMap)
            found = static_cast<ITPXCMap*>(this);
        else if (iid == IID_IUnicodeMapping && MapsUnicode())
            found = static_cast<IUnicodeMapping*>(this);
        if (found) found->AddRef();
        return found;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        // The last reference deletes the object without lowering the count, and 0 is returned as a
        // constant because no member may be read after the delete.
        if (refCount == 1) {
            delete this;
            return 0;
        }
        return --refCount;
    }

    uint16_t GetPlatformID() override { return platformID; }
    uint16_t GetEncodingID() override { return encodingID; }
    uint32_t GetLanguage() override { return language; }
    int32_t GetFormat() override { return format; }
    // False tells that the format does not offer the query; the output arguments are then left
    // untouched. Format 0 overrides both range queries.
    bool GetCodeRange(int32_t*, int32_t*) override { return false; }
    bool GetGlyphRange(uint32_t, uint32_t, uint16_t*) override { return false; }
    uint16_t TranslateCode(uint16_t code) override { return code; }
    uint16_t MapCodes(const void* codes, uint16_t count, uint16_t* glyphs, int32_t glyphStep,
                      uint16_t* positions, int32_t positionStep, int16_t* missing) override {
        // Starts each batch without the segment that format 4 kept from the previous one. Format
        // 12 does not override BeginCall and keeps its group from batch to batch.
        BeginCall();
        return MapCodesByRule(*this, codes, GetCodeSize(), count, glyphs, glyphStep, positions,
                              positionStep, missing);
    }
    IVLUnknown* AcquireIterator(const TGUID&) override { return nullptr; }

    uint16_t NarrowCodePoint(int32_t, int32_t codePoint) override {
        return static_cast<uint16_t>(codePoint);
    }
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                           uint16_t* positions, int16_t* missing) override {
        BeginCall();
        // The characters are passed as 2-byte codes whatever GetCodeSize() says, which is 4 in
        // format 12.
        return MapCodesByRule(*this, chars, 2, count, glyphs, 1, positions, 1, missing);
    }
    void GetUnicodeRanges(uint32_t ranges[4]) override {
        if (!ranges) return;
        TRangeCollector collector(ranges);
        CollectRanges(collector);
    }
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override {
        // The inverse is built from the whole subtable at each request and not kept here, so a
        // caller that needs it often should hold on to it.
        TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
        FillInverse(*inverse.Get());
        return inverse->AcquireInterface(iid);
    }

    // The glyph of a code in this format.
    virtual uint16_t GlyphOf(uint32_t code) const override = 0;

protected:
    virtual bool MapsUnicode() const { return true; }
    // Forgets what one mapping call remembered.
    virtual void BeginCall() {}
    virtual void CollectRanges(TRangeCollector&) {}
    virtual void FillInverse(XInverseBMPMapping&) {}

    // The creator owns the first reference; MakeCMap takes it over with Attach, without counting
    // again.
    int32_t refCount = 1;
    uint16_t glyphCount;
    ITTTableData* cmap;
    TTableBytes bytes;
    uint32_t offset;
    uint16_t platformID;
    uint16_t encodingID;
    int32_t format;
    uint32_t language = 0;
};

// ---- format 0 ----

class XFormat0CMap final : public XCMapBase {
public:
    // 6 bytes of header and 256 glyph numbers of one byte each.
    static constexpr uint32_t kLength = 262;
    XFormat0CMap(uint16_t glyphs, ITTTableData* table, const uint8_t* record, uint32_t at)
        : XCMapBase(glyphs, table, record, at, kCMapFormat0) {
        if (!bytes.Has(offset, kLength)) ThrowError(kStatusFontTableMalformed);
        language = bytes.U16At(offset + 4);
        glyphArray = bytes.data + offset + 6;
    }
    int32_t GetCodeSize() override { return 1; }
    bool GetCodeRange(int32_t* first, int32_t* last) override {
        if (first) *first = 0;
        if (last) *last = 255;
        return true;
    }
    // Both ends of the range are included, so `glyphs` needs last - first + 1 entries. Codes above
    // 255 are filled with 0: the range 254 to 257 gives two glyphs and two zeros. With a null
    // `glyphs` the call only tells whether the range can be served.
    bool GetGlyphRange(uint32_t first, uint32_t last, uint16_t* glyphs) override {
        if (first > 255) return false;
        if (!glyphs) return true;
        for (uint32_t code = first; code <= last; ++code) {
            glyphs[code - first] = code <= 255 ? glyphArray[code] : 0;
            // With `last` at the largest 32-bit value the increment would wrap to 0 and the loop
            // condition would hold forever.
            if (code == UINT32_MAX) break;
        }
        return true;
    }
    IVLUnknown* AcquireIterator(const TGUID& iid) override;
    uint16_t GlyphOf(uint32_t code) const override { return code <= 255 ? glyphArray[code] : 0; }

protected:
    // The codes are single bytes of some encoding, not Unicode. Thus IUnicodeMapping is not
    // offered, and the empty defaults for ranges and inverse stay in place.
    bool MapsUnicode() const override { return false; }

private:
    const uint8_t* glyphArray = nullptr;
};

// Gives the codes 1 to 255 in order, including those whose glyph is 0. `last` is the code given
// most recently; starting it at 0 means that code 0 itself is not given.
class XFormat0CMapIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<I1ByteCMapIterator>> {
public:
    explicit XFormat0CMapIterator(XFormat0CMap* m) : map(m) { map->AddRef(); }
    ~XFormat0CMapIterator() override { map->Release(); }
    bool Next(uint8_t* code, uint16_t* glyph) override {
        if (last >= 255) return false;
        ++last;
        if (code) *code = static_cast<uint8_t>(last);
        if (glyph) *glyph = map->GlyphOf(last);
        return true;
    }
    void Reset() override { last = 0; }

private:
    XFormat0CMap* map;
    uint32_t last = 0;
};

IVLUnknown* XFormat0CMap::AcquireIterator(const TGUID& iid) {
    TempRef<XFormat0CMapIterator> iterator(new XFormat0CMapIterator(this));
    return iterator->AcquireInterface(iid);
}

// ---- format 4 ----

class XFormat4CMap final : public XCMapBase {
public:
    XFormat4CMap(uint16_t glyphs, ITTTableData* table, const uint8_t* record, uint32_t at)
        : XCMapBase(glyphs, table, record, at, kCMapFormat4) {
        // 14 bytes are needed to read the header; only then is segCountX2 known and the room for
        // the arrays can be checked.
        if (!bytes.Has(offset, 14)) ThrowError(kStatusFontTableMalformed);
        language = bytes.U16At(offset + 4);
        segCountX2 = bytes.U16At(offset + 6);
        searchRange = bytes.U16At(offset + 8);
        entrySelector = bytes.U16At(offset + 10);
        rangeShift = bytes.U16At(offset + 12);
        if (!bytes.Has(offset, 16 + 4 * uint64_t(segCountX2)))
            ThrowError(kStatusFontTableMalformed);
        // Four arrays of segCountX2 bytes follow, with 2 bytes of padding after the first. For
        // segCountX2 = 8 the offsets from the subtable are 14, 24, 32 and 40, and the glyph array
        // starts at 48. That glyph array is not covered by the check above, so SegmentGlyph tests
        // each address in it.
        segCount = segCountX2 / 2;
        endCodes = offset + 14;
        startCodes = offset + 16 + segCountX2;
        idDeltas = startCodes + segCountX2;
        idRangeOffsets = idDeltas + segCountX2;
        glyphIdArray = idRangeOffsets + segCountX2;
    }
    int32_t GetCodeSize() override { return 2; }
    IVLUnknown* AcquireIterator(const TGUID& iid) override;

    uint16_t GlyphOf(uint32_t code) const override {
        if (code > kLastBMPCode) return 0;
        int32_t segment = -1;
        // Neighbouring characters of a text mostly lie in the same segment, so the last one is
        // tried before the binary search. A failed search leaves it as it was.
        if (lastSegment >= 0 && InSegment(lastSegment, code))
            segment = lastSegment;
        else
            segment = FindSegment(code);
        if (segment < 0) return 0;
        lastSegment = segment;
        const uint16_t glyph = SegmentGlyph(segment, code);
        // Glyph numbers that the font does not have are answered as 0, the missing glyph.
        return glyph >= glyphCount ? 0 : glyph;
    }

    uint16_t SegCount() const { return segCount; }
    uint16_t Start(int32_t s) const { return U16(bytes.data + startCodes + 2 * s); }
    uint16_t End(int32_t s) const { return U16(bytes.data + endCodes + 2 * s); }
    uint16_t RangeOffset(int32_t s) const { return U16(bytes.data + idRangeOffsets + 2 * s); }
    // The glyph of a code of the segment, without the glyph-count test.
    uint16_t SegmentGlyph(int32_t s, uint32_t code) const {
        const uint16_t delta = U16(bytes.data + idDeltas + 2 * s);
        const uint16_t rangeOffset = RangeOffset(s);
        // The sum is taken modulo 65536, which is how a delta moves codes down: 0x41 with delta
        // 0xFFE3 gives 0x10024, cut to glyph 0x24.
        if (rangeOffset == 0) return static_cast<uint16_t>(code + delta);
        if (rangeOffset == kSegmentWithoutGlyphs) return 0;
        // The offset counts bytes from its own entry in the idRangeOffsets array. With that array
        // at 40, segment 1 and offset 6, the glyphs of the segment start at 40 + 2 + 6 = 48, and
        // the third code of the segment reads at 52.
        const uint64_t at = uint64_t(idRangeOffsets) + 2 * uint64_t(s) + rangeOffset +
                            2 * (uint64_t(code) - Start(s));
        // An idRangeOffset that points past the table maps its codes to nothing.
        if (!bytes.Has(at, 2)) return 0;
        const uint16_t value = U16(bytes.data + at);
        // A stored 0 means that the code has no glyph. The delta must not be added to it, or the
        // code would turn into some other glyph.
        return value == 0 ? 0 : static_cast<uint16_t>(value + delta);
    }

protected:
    void BeginCall() override { lastSegment = -1; }
    void CollectRanges(TRangeCollector& collector) override {
        uint32_t next = 0;
        for (int32_t s = 0; s < segCount; ++s) {
            if (RangeOffset(s) == kSegmentWithoutGlyphs) continue;
            // `next` outlives the segment: Take may jump past its end, and later segments then
            // start behind the block already marked. Codes with glyph 0 and the two non-characters
            // set no bit.
            for (uint32_t c = std::max<uint32_t>(next, Start(s)); c <= End(s);) {
                if (!IsBMPNonCharacter(c) && SegmentGlyph(s, c) != 0)
                    c = collector.Take(c);
                else
                    ++c;
                next = std::max(next, c);
            }
        }
    }
    void FillInverse(XInverseBMPMapping& inverse) override {
        // Codes are taken once, in increasing order: overlapping segments add nothing more.
        uint32_t next = 0;
        for (int32_t s = 0; s < segCount; ++s) {
            // The counter has 32 bits so that a segment ending at 0xFFFF ends the loop; a 16-bit
            // counter would wrap to 0.
            for (uint32_t c = std::max<uint32_t>(next, Start(s)); c <= End(s); ++c) {
                const uint16_t glyph = SegmentGlyph(s, c);
                if (glyph != 0) inverse.Add(glyph, static_cast<uint16_t>(c));
            }
            next = std::max<uint32_t>(next, uint32_t(End(s)) + 1);
        }
    }

private:
    bool InSegment(int32_t s, uint32_t code) const { return code >= Start(s) && code <= End(s); }
    // The search needs the end codes in increasing order. With segments 0x20 to 0x7E and 0xA0 to
    // 0xFF, code 0x90 is above the end of the first and below the start of the second, so the
    // bounds cross and -1 is returned.
    int32_t FindSegment(uint32_t code) const {
        int32_t low = 0, high = int32_t(segCount) - 1;
        while (low <= high) {
            const int32_t mid = (low + high) / 2;
            if (End(mid) < code)
                low = mid + 1;
            else if (code >= Start(mid))
                return mid;
            else
                high = mid - 1;
        }
        return -1;
    }

    uint16_t segCountX2 = 0;
    uint16_t segCount = 0;
    uint16_t searchRange = 0;
    uint16_t entrySelector = 0;
    uint16_t rangeShift = 0;
    uint32_t endCodes = 0;
    uint32_t startCodes = 0;
    uint32_t idDeltas = 0;
    uint32_t idRangeOffsets = 0;
    uint32_t glyphIdArray = 0;
    // -1 when nothing is remembered. It is mutable because the const GlyphOf updates it.
    mutable int32_t lastSegment = -1;
};

class XFormat4CMapIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<I2ByteCMapIterator>> {
public:
    explicit XFormat4CMapIterator(XFormat4CMap* m) : map(m) { map->AddRef(); }
    ~XFormat4CMapIterator() override { map->Release(); }
    bool Next(uint16_t* code, uint16_t* glyph) override {
        // Runs on until a code has a glyph, so unlike the iterators of formats 0 and 6 this one
        // leaves out unmapped codes. `current > end` means that the present segment is used up.
        for (;;) {
            if (segment < 0 || current > end) {
                if (!NextSegment()) return false;
                continue;
            }
            const uint32_t c = current++;
            const uint16_t g = map->SegmentGlyph(segment, c);
            if (g == 0) continue;
            if (code) *code = static_cast<uint16_t>(c);
            if (glyph) *glyph = g;
            return true;
        }
    }
    void Reset() override {
        // Start 1 and end 0 form an empty range, which sends the following Next to NextSegment.
        // `next` must go back to 0 too, or the codes already given would be skipped.
        segment = -1;
        current = 1;
        end = 0;
        next = 0;
    }

private:
    bool NextSegment() {
        while (++segment < map->SegCount()) {
            if (map->RangeOffset(segment) == kSegmentWithoutGlyphs) continue;
            // Codes come once, in increasing order: overlapping segments give nothing more.
            current = std::max<uint32_t>(next, map->Start(segment));
            end = map->End(segment);
            next = std::max<uint32_t>(next, end + 1);
            if (current <= end) return true;
        }
        // Leaves a fixed state after the last segment. Further calls of Next come here again and
        // fail in the same way, without counting `segment` up from call to call.
        segment = map->SegCount();
        current = 1;
        end = 0;
        return false;
    }

    XFormat4CMap* map;
    int32_t segment = -1;
    uint32_t current = 1;
    uint32_t end = 0;
    uint32_t next = 0;
};

IVLUnknown* XFormat4CMap::AcquireIterator(const TGUID& iid) {
    TempRef<XFormat4CMapIterator> iterator(new XFormat4CMapIterator(this));
    return iterator->AcquireInterface(iid);
}

// ---- format 6 ----

class XFormat6CMap final : public XCMapBase {
public:
    XFormat6CMap(uint16_t glyphs, ITTTableData* table, const uint8_t* record, uint32_t at)
        : XCMapBase(glyphs, table, record, at, kCMapFormat6) {
        if (!bytes.Has(offset, 10)) ThrowError(kStatusFontTableMalformed);
        language = bytes.U16At(offset + 4);
        firstCode = bytes.U16At(offset + 6);
        entryCount = bytes.U16At(offset + 8);
        // The glyph array is covered completely here, which is why GlyphOf needs only the entry
        // count to stay inside the table.
        if (!bytes.Has(offset, 10 + 2 * uint64_t(entryCount)))
            ThrowError(kStatusFontTableMalformed);
        glyphArray = bytes.data + offset + 10;
    }
    int32_t GetCodeSize() override { return 2; }
    IVLUnknown* AcquireIterator(const TGUID& iid) override;
    // The codes run without gaps from firstCode, and the array index is the distance from it: with
    // firstCode 0x20 and 0x60 entries, codes 0x20 to 0x7F are covered and EndCode() is 0x80.
    uint16_t GlyphOf(uint32_t code) const override {
        if (code < firstCode || code - firstCode >= entryCount) return 0;
        return U16(glyphArray + 2 * (code - firstCode));
    }
    uint32_t FirstCode() const { return firstCode; }
    // One past the last code.
    uint32_t EndCode() const { return uint32_t(firstCode) + entryCount; }

protected:
    void CollectRanges(TRangeCollector& collector) override {
        for (uint32_t c = firstCode; c < EndCode();)
            c = GlyphOf(c) != 0 ? collector.Take(c) : c + 1;
    }
    void FillInverse(XInverseBMPMapping& inverse) override {
        for (uint32_t c = firstCode; c < EndCode(); ++c)
            if (const uint16_t glyph = GlyphOf(c)) inverse.Add(glyph, static_cast<uint16_t>(c));
    }

private:
    uint16_t firstCode = 0;
    uint16_t entryCount = 0;
    const uint8_t* glyphArray = nullptr;
};

class XFormat6CMapIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<I1ByteCMapIterator, I2ByteCMapIterator>> {
public:
    explicit XFormat6CMapIterator(XFormat6CMap* m) : map(m) {
        map->AddRef();
        Reset();
    }
    ~XFormat6CMapIterator() override { map->Release(); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // The 1-byte face only while every code fits in a byte.
        if (iid == IID_I1ByteCMapIterator && map->EndCode() > 256) return nullptr;
        return XBase::AcquireInterface(iid);
    }
    // Steps with the 2-byte form and narrows the result. The cast loses nothing, since
    // AcquireInterface gives this face only while EndCode() is at most 256, so the last code is at
    // most 255.
    bool Next(uint8_t* code, uint16_t* glyph) override {
        uint16_t wide = 0;
        if (!Next(&wide, glyph)) return false;
        if (code) *code = static_cast<uint8_t>(wide);
        return true;
    }
    bool Next(uint16_t* code, uint16_t* glyph) override {
        if (current >= map->EndCode()) return false;
        if (code) *code = static_cast<uint16_t>(current);
        // Codes without a glyph are given as well, with glyph 0. Either pointer may be null, and
        // the position moves on all the same.
        if (glyph) *glyph = map->GlyphOf(current);
        ++current;
        return true;
    }
    // Code 0 is not given: a map that starts at 0 is walked from 1, one that starts at 0x20 from
    // 0x20.
    void Reset() override { current = std::max<uint32_t>(map->FirstCode(), 1); }

private:
    XFormat6CMap* map;
    uint32_t current = 1;
};

IVLUnknown* XFormat6CMap::AcquireIterator(const TGUID& iid) {
    TempRef<XFormat6CMapIterator> iterator(new XFormat6CMapIterator(this));
    return iterator->AcquireInterface(iid);
}

// ---- format 12 ----

class XFormat12CMap final : public XCMapBase {
public:
    XFormat12CMap(uint16_t glyphs, ITTTableData* table, const uint8_t* record, uint32_t at)
        : XCMapBase(glyphs, table, record, at, kCMapFormat12) {
        if (!bytes.Has(offset, 16)) ThrowError(kStatusFontTableMalformed);
        language = bytes.U32At(offset + 8);
        nGroups = bytes.U32At(offset + 12);
        // A header that announces no groups is an error, whereas one whose groups are cut off by
        // the end of the table is accepted.
        if (nGroups == 0) ThrowError(kStatusFontTableMalformed);
        groups = bytes.data + offset + 16;
        // Groups past the table are not read: their codes map to nothing.
        storedGroups = static_cast<uint32_t>(
            std::min<uint64_t>(nGroups, (bytes.length - offset - 16) / kFormat12GroupSize));
        // The first group is remembered in advance, so lookups in it need no search. Remember
        // reads the group's bytes, so at least one must be stored.
        if (storedGroups > 0) Remember(0);
    }
    int32_t GetCodeSize() override { return 4; }
    uint16_t GlyphOf(uint32_t code) const override {
        if (!hasRemembered || code < rememberedStart || code > rememberedEnd) {
            const int64_t found = FindGroup(code);
            if (found < 0) return 0;
            Remember(static_cast<uint32_t>(found));
        }
        // Glyphs run in step with the codes of a group: if it starts at 0x1F600 with glyph 500,
        // code 0x1F605 gives 505. The sum is cut to 16 bits.
        return static_cast<uint16_t>(rememberedGlyph + (code - rememberedStart));
    }
    // How many group searches were made, for tests of the remembered group.
    uint32_t SearchCount() const { return searches; }

protected:
    void CollectRanges(TRangeCollector& collector) override {
        uint32_t next = 0;
        for (uint32_t g = 0; g < storedGroups; ++g) {
            // Groups are followed up to the last Unicode code point. Only their bounds count here,
            // not their glyph numbers, so a block is marked as soon as a group reaches into it.
            const uint32_t end = std::min(GroupEnd(g), kLastCodePoint);
            for (uint64_t c = std::max(next, GroupStart(g)); c <= end;) {
                c = collector.Take(static_cast<uint32_t>(c));
                next = static_cast<uint32_t>(std::min<uint64_t>(c, kLastCodePoint + 1));
            }
        }
    }
    void FillInverse(XInverseBMPMapping& inverse) override {
        uint32_t next = 0;
        for (uint32_t g = 0; g < storedGroups; ++g) {
            const uint32_t start = GroupStart(g);
            // The inverse holds 16-bit codes, so groups are cut at 0xFFFF, and a group that starts
            // above it adds nothing.
            const uint32_t end = std::min(GroupEnd(g), kLastBMPCode);
            for (uint32_t c = std::max(next, start); c <= end; ++c) {
                // The distance is counted from the group's own start even when the walk enters it
                // later: with start 0x30, first glyph 100 and `next` 0x41, the first glyph added
                // is 117.
                const uint16_t glyph = static_cast<uint16_t>(GroupGlyph(g) + (c - start));
                if (glyph != 0) inverse.Add(glyph, static_cast<uint16_t>(c));
            }
            // `next` only grows, so a group inside the codes already done does not open them
            // again.
            if (end >= next) next = end + 1;
        }
    }

private:
    uint32_t GroupStart(uint32_t g) const { return U32(groups + kFormat12GroupSize * g); }
    uint32_t GroupEnd(uint32_t g) const { return U32(groups + kFormat12GroupSize * g + 4); }
    uint32_t GroupGlyph(uint32_t g) const { return U32(groups + kFormat12GroupSize * g + 8); }
    void Remember(uint32_t g) const {
        rememberedStart = GroupStart(g);
        rememberedEnd = GroupEnd(g);
        rememberedGlyph = GroupGlyph(g);
        hasRemembered = true;
    }
    // Needs groups sorted by code and free of overlap. The indices are signed 64-bit values: with
    // no stored groups `high` is -1 and the loop does not run, and any 32-bit group number still
    // fits.
    int64_t FindGroup(uint32_t code) const {
        ++searches;
        int64_t low = 0, high = int64_t(storedGroups) - 1;
        while (low <= high) {
            const int64_t mid = (low + high) / 2;
            if (GroupEnd(uint32_t(mid)) < code)
                low = mid + 1;
            else if (code >= GroupStart(uint32_t(mid)))
                return mid;
            else
                high = mid - 1;
        }
        return -1;
    }

    uint32_t nGroups = 0;
    uint32_t storedGroups = 0;
    const uint8_t* groups = nullptr;
    // Stays false only while no group is stored; the three values below mean nothing until it is
    // set.
    mutable bool hasRemembered = false;
    mutable uint32_t rememberedStart = 0;
    mutable uint32_t rememberedEnd = 0;
    mutable uint32_t rememberedGlyph = 0;
    mutable uint32_t searches = 0;
};

} // namespace

uint32_t Format12SearchCount(ITPXCMap* map) {
    // dynamic_cast gives null for a null map as well as for another format, so both answer 0.
    auto* format12 = dynamic_cast<XFormat12CMap*>(map);
    return format12 ? format12->SearchCount() : 0;
}

TCMapDirectory::TCMapDirectory(const TTableBytes& cmap) : bytes(cmap) {
    // Versions 0 and 1 are accepted. The check of 4 bytes also covers the subtraction two lines
    // below.
    if (!bytes.Has(0, 4) || bytes.U16At(0) > 1) ThrowError(kStatusFontTableMalformed);
    const uint16_t stored = bytes.U16At(2);
    // A record count larger than the table has room for is cut down, not refused: in a table of 28
    // bytes with records of 8 bytes, at most 3 are used.
    count = static_cast<uint16_t>(std::min<uint32_t>(stored, (bytes.length - 4) / kCMapRecordSize));
}

const uint8_t* TCMapDirectory::ChooseUnicodeRecord() const {
    // The record pointer is formed only when there is a record; an empty directory has no choice
    // to offer.
    return count ? TPX::ChooseUnicodeRecord(Record(0), count) : nullptr;
}

// Goes through the records once and prefers, from high to low, Microsoft full Unicode, Microsoft
// BMP, the Unicode platform with the highest encoding number, and Microsoft symbol. Records (0,3),
// (3,0), (3,1) give (3,1). The result points into `records`, and is null when no record is of
// these kinds.
const uint8_t* ChooseUnicodeRecord(const uint8_t* records, uint16_t count) {
    const uint8_t* candidate = nullptr;
    bool unicodeTaken = false;
    bool microsoftUnicodeTaken = false;
    uint16_t highestUnicodeEncoding = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* record = records + kCMapRecordSize * i;
        const uint16_t platform = U16(record);
        const uint16_t encoding = U16(record + 2);
        if (platform == kPlatformUnicode) {
            // Among equal encoding numbers the later record wins. Once a Microsoft BMP record has
            // been seen, no record of the Unicode platform replaces it, wherever it stands.
            if (encoding >= highestUnicodeEncoding && !microsoftUnicodeTaken) {
                candidate = record;
                unicodeTaken = true;
                highestUnicodeEncoding = encoding;
            }
        } else if (platform == kPlatformMicrosoft) {
            if (encoding == kEncodingSymbol) {
                // A symbol record serves only as long as nothing better has come up, and a Unicode
                // record after it takes its place.
                if (!unicodeTaken) candidate = record;
            } else if (encoding == kEncodingUnicodeBMP) {
                candidate = record;
                unicodeTaken = true;
                microsoftUnicodeTaken = true;
            } else if (encoding == kEncodingUnicodeFull) {
                // Nothing ranks higher, so the remaining records need not be looked at.
                return record;
            }
        }
    }
    return candidate;
}

// The record's last four bytes are the offset of the subtable from the start of the table. Only
// the two bytes of the format number are checked here; the constructor of the chosen format checks
// the rest and throws when the subtable is too short.
IVLUnknown* MakeCMap(const uint8_t* encodingRecord, uint16_t glyphCount, ITTTableData* cmap,
                     uint16_t* languageOut, const TGUID& iid) {
    if (!encodingRecord || !cmap) ThrowError(kStatusMissingObject);
    const TTableBytes bytes = BytesOf(cmap);
    const uint32_t offset = U32(encodingRecord + 4);
    if (!bytes.Has(offset, 2)) ThrowError(kStatusFontTableMalformed);
    TempRef<XCMapBase> map;
    switch (bytes.U16At(offset)) {
    case 0:
        map.Attach(new XFormat0CMap(glyphCount, cmap, encodingRecord, offset));
        break;
    case 4:
        map.Attach(new XFormat4CMap(glyphCount, cmap, encodingRecord, offset));
        break;
    case 6:
        map.Attach(new XFormat6CMap(glyphCount, cmap, encodingRecord, offset));
        break;
    case 12:
        map.Attach(new XFormat12CMap(glyphCount, cmap, encodingRecord, offset));
        break;
    default:
        // An unknown format is no error: the caller gets null, and `languageOut` is not written.
        return nullptr;
    }
    // Format 12 stores a language of 32 bits, of which the lower 16 are passed on.
    if (languageOut) *languageOut = static_cast<uint16_t>(map->GetLanguage());
    // The caller receives a reference of its own, and `map` gives up the creating one on return.
    // An interface the object does not offer thus gives null and leaves no object behind.
    return map->AcquireInterface(iid);
}

} // namespace TPX
