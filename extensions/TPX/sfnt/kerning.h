// Pair kerning of sfnt fonts: the kerning interfaces that text layout and the style code use,
// the subtable interfaces behind them, and the readers of the two forms of the 'kern' table:
// the classic form (version 0, 16-bit subtable headers) and the Apple form (version 1.0,
// 32-bit lengths). Both read format 0 pair subtables; every read stays inside the table.
#pragma once

#include "core/kernel/interfaces.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <vector>

namespace TPX {

// {A893C1BE-92A9-11D7-8D2C-000393A14038}
inline constexpr TGUID IID_ITPXKerning = {
    0xA893C1BE, 0x92A9, 0x11D7, {0x8D, 0x2C, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {CB28A1A8-500D-11D8-A03F-000A958A2DE0}
inline constexpr TGUID IID_IGetKernPairs = {
    0xCB28A1A8, 0x500D, 0x11D8, {0xA0, 0x3F, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {A135C777-B14F-4083-AB17-6E4A08D668D2}
inline constexpr TGUID IID_ITPXTTKernSubTable = {
    0xA135C777, 0xB14F, 0x4083, {0xAB, 0x17, 0x6E, 0x4A, 0x08, 0xD6, 0x68, 0xD2}};
// {C3FD819A-14C3-4D36-B236-46B0A2362767}
inline constexpr TGUID IID_ITPXTTKernSubTableHeader = {
    0xC3FD819A, 0x14C3, 0x4D36, {0xB2, 0x36, 0x46, 0xB0, 0xA2, 0x36, 0x27, 0x67}};

// One glyph of a run, kerned in place: the along-stream adjustment goes to the advance, the
// cross-stream one to the y offset. Ems; an advance of kUseFontAdvance stands for the font's.
struct GlyphRecord {
    uint16_t glyph = 0; // 0xFFFF: deleted
    uint16_t characterEnd = 0;
    float advance = 0;
    float xOffset = 0;
    float yOffset = 0;
};
static_assert(sizeof(GlyphRecord) == 16);

// One kerning pair of characters, the value in 1/4096 em.
struct KernPair {
    uint16_t left = 0;
    uint16_t right = 0;
    int16_t value = 0;
};
static_assert(sizeof(KernPair) == 6);

class ITPXKerning : public IVLUnknown {
public:
    // Whether there is anything to kern with.
    virtual bool HasKerning(int32_t reserved1, int32_t reserved2) = 0;
    // Kerns the records in place; true when any changed.
    virtual bool ApplyKerning(GlyphRecord* records, int32_t count, int32_t reserved1,
                              int32_t reserved2, int32_t options) = 0;

protected:
    ~ITPXKerning() = default;
};

class IGetKernPairs : public IVLUnknown {
public:
    // The pair count of the only subtable; 0 unless there is exactly one.
    virtual int32_t GetKernPairCount() = 0;
    // At most `capacity` pairs of the only subtable, sorted and without duplicates; a null
    // `pairs` throws 0x80041018.
    virtual int32_t GetKernPairs(int32_t capacity, KernPair* pairs) = 0;

protected:
    ~IGetKernPairs() = default;
};

class ITPXTTKernSubTable : public IVLUnknown {
public:
    // Adds the adjustments of neighbouring pairs into the arrays (at the pair's first glyph);
    // true when any was made.
    virtual bool Kern(const GlyphRecord* records, float* along, float* across, int32_t count) = 0;

protected:
    ~ITPXTTKernSubTable() = default;
};

class ITPXTTKernSubTableHeader : public IVLUnknown {
public:
    virtual int16_t GetHeaderSize() = 0;
    virtual uint16_t GetLength() = 0;
    virtual uint8_t GetFormat() = 0;
    virtual void AddKernValue(float value, float* along, float* across) = 0;
    virtual bool IsUsable() = 0;
    virtual ~ITPXTTKernSubTableHeader() = default;
};

class XTTKerning;

// A subtable of either form; the base kerns nothing and lists no pairs.
class XTTKernSubTable : public ITPXTTKernSubTable {
public:
    // `available` is how many bytes from `subtable` on lie in the table.
    XTTKernSubTable(XTTKerning* owner, ITPXTTKernSubTableHeader* header, const uint8_t* subtable,
                    uint32_t available);
    XTTKernSubTable(const XTTKernSubTable&) = delete;
    XTTKernSubTable& operator=(const XTTKernSubTable&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    bool Kern(const GlyphRecord*, float*, float*, int32_t) override { return false; }

    virtual ~XTTKernSubTable();
    virtual int32_t GetPairCount() { return 0; }
    // Writes at most `capacity` character pairs; answers how many.
    virtual int32_t CopyPairs(IInverseUnicodeMapping*, IFontHandler*, int32_t, KernPair*) {
        return 0;
    }

protected:
    int32_t refCount = 1;
    XTTKerning* owner;
    const uint8_t* subtable;
    uint32_t available;
    ITPXTTKernSubTableHeader* header;
};

class XTTKernSubTableFormat0 final : public XTTKernSubTable {
public:
    XTTKernSubTableFormat0(XTTKerning* owner, ITPXTTKernSubTableHeader* header,
                           const uint8_t* subtable, uint32_t available);

    bool Kern(const GlyphRecord* records, float* along, float* across, int32_t count) override;
    // The pairs the table really holds (nPairs, or fewer when they run past it).
    int32_t GetPairCount() override { return pairCount; }
    int32_t CopyPairs(IInverseUnicodeMapping* inverse, IFontHandler* handler, int32_t capacity,
                      KernPair* out) override;

    uint16_t StoredPairCount() const { return nPairs; }

private:
    uint16_t nPairs = 0;
    int32_t pairCount = 0;
    const uint8_t* pairs = nullptr;
};

// The state-table subtable of the Apple form: it kerns nothing and lists no pairs.
class XTPXAATKernSubTableFormat1 final : public XTTKernSubTable {
public:
    using XTTKernSubTable::XTTKernSubTable;
};

// The common base of both forms: the subtables in table order.
class XTTKerning : public IGetKernPairs, public ITPXKerning {
public:
    XTTKerning(ITTTableData* kern, double scale, IFontHandler* handler);
    XTTKerning(const XTTKerning&) = delete;
    XTTKerning& operator=(const XTTKerning&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    bool HasKerning(int32_t, int32_t) override { return !subtables.empty(); }
    bool ApplyKerning(GlyphRecord* records, int32_t count, int32_t, int32_t, int32_t) override;
    int32_t GetKernPairCount() override;
    int32_t GetKernPairs(int32_t capacity, KernPair* pairs) override;

    virtual ~XTTKerning();
    double Scale() const { return scale; }
    size_t SubTableCount() const { return subtables.size(); }

protected:
    // Takes over the creation reference of the subtable.
    void Append(XTTKernSubTable* subtable);

    int32_t refCount = 1;
    double scale;
    IFontHandler* handler;
    ITTTableData* kern;
    std::vector<XTTKernSubTable*> subtables;
};

// The classic form: version 0, nTables 16-bit, 6-byte subtable headers.
class XTTKerningOriginal final : public XTTKerning {
public:
    // A table shorter than 4 bytes or of another version throws 0x8313A018.
    XTTKerningOriginal(ITTTableData* kern, double scale, IFontHandler* handler);
};

// The Apple form: version 1.0, nTables 32-bit, 8-byte subtable headers.
class XTPXAATKerning final : public XTTKerning {
public:
    // A table shorter than 8 bytes or of another version throws 0x8313A018.
    XTPXAATKerning(ITTTableData* kern, double scale, IFontHandler* handler);
};

// The kerning object of a 'kern' table: the Apple form when the first field is not 0 or the
// classic subtable count is 0 or above 19, else the classic form; one reference.
XTTKerning* MakeKerning(ITTTableData* kern, double scale, IFontHandler* handler);

// Headers of the two forms.
class XTTKernSubTableHeader final : public ITPXTTKernSubTableHeader {
public:
    explicit XTTKernSubTableHeader(const uint8_t* subtable) : header(subtable) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    int16_t GetHeaderSize() override { return 6; }
    uint16_t GetLength() override;
    uint8_t GetFormat() override;
    void AddKernValue(float value, float* along, float* across) override;
    bool IsUsable() override { return true; }

private:
    int32_t refCount = 1;
    const uint8_t* header;
};

class XTPXAATKernSubTableHeader final : public ITPXTTKernSubTableHeader {
public:
    explicit XTPXAATKernSubTableHeader(const uint8_t* subtable) : header(subtable) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    int16_t GetHeaderSize() override { return 8; }
    uint16_t GetLength() override;
    uint8_t GetFormat() override;
    void AddKernValue(float value, float* along, float* across) override;
    bool IsUsable() override { return true; }
    // The whole 32-bit length, which the walk steps by.
    uint32_t GetFullLength() const;

private:
    int32_t refCount = 1;
    const uint8_t* header;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXKerning>) {
    return TPX::IID_ITPXKerning;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IGetKernPairs>) {
    return TPX::IID_IGetKernPairs;
}
