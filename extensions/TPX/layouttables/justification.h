// How far the glyphs of a justified line may grow or shrink, and where they stand once the extra
// space is spread: XTPXAATJustTable reads the Apple justification table 'just' (the width delta
// clusters of the horizontal direction); XTPXOTJustTable stands for the OpenType 'JSTF' table
// and offers no limits. Limits and positions are in the unit of the advances given (ems).
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/aat_lookup.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <memory>

namespace TPX {

// {1EA72675-0AF3-11D8-80B8-000393A14038}
inline constexpr TGUID IID_ITPXJustification = {
    0x1EA72675, 0x0AF3, 0x11D8, {0x80, 0xB8, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// A limit amount that stands for no limit.
constexpr float kUnlimitedJustification = 65535.0f;
// The priority of limits no glyph took part in.
constexpr int16_t kNoJustificationPriority = -1;

class ITPXJustification : public IVLUnknown {
public:
    // The grow and shrink limits of the glyphs and their priorities (smaller numbers first).
    // Glyph ids and advances are strided arrays over the same records, strides in 16-bit units.
    virtual void GetLimits(const uint16_t* glyphs, int32_t glyphStride, const float* advances,
                           int32_t advanceStride, uint16_t count, float* grow,
                           int16_t* growPriority, float* shrink, int16_t* shrinkPriority) = 0;
    // The positions of the glyphs (count + 1 values) when the glyphs of `priority` take
    // `factor` of their limits (negative: shrink).
    virtual void Distribute(const uint16_t* glyphs, int32_t glyphStride, const float* advances,
                            int32_t advanceStride, uint16_t count, double factor, int16_t priority,
                            float* positions) = 0;

protected:
    ~ITPXJustification() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXJustification>) {
    return TPX::IID_ITPXJustification;
}

namespace TPX {

constexpr uint32_t kTagJust = TableTag("just");
constexpr uint32_t kTagJSTF = TableTag("JSTF");

class XTPXAATJustTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXJustification>> {
public:
    // A null table: 0x80041018; shorter than its header, of another version than 1.0, or with a
    // class lookup that does not fit: 0x8313A018. The table is held.
    explicit XTPXAATJustTable(ITTTableData* just);

    void GetLimits(const uint16_t* glyphs, int32_t glyphStride, const float* advances,
                   int32_t advanceStride, uint16_t count, float* grow, int16_t* growPriority,
                   float* shrink, int16_t* shrinkPriority) override;
    void Distribute(const uint16_t* glyphs, int32_t glyphStride, const float* advances,
                    int32_t advanceStride, uint16_t count, double factor, int16_t priority,
                    float* positions) override;

private:
    // The width delta record (16 bytes after the class) of the glyph's class-0 entry, or null.
    const uint8_t* DeltaOf(uint16_t glyph) const;

    TempRef<ITTTableData> data;
    TOTBytes bytes;
    std::unique_ptr<TTTLookupTable<uint16_t>> classes;
    uint32_t clusters = 0; // offset of the width delta cluster table; 0: none
};

class XTPXOTJustTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXJustification>> {
public:
    // A null table: 0x80041018; shorter than 12 bytes: 0x8313A018.
    explicit XTPXOTJustTable(ITTTableData* jstf);

    void GetLimits(const uint16_t*, int32_t, const float*, int32_t, uint16_t, float* grow,
                   int16_t* growPriority, float* shrink, int16_t* shrinkPriority) override;
    void Distribute(const uint16_t*, int32_t, const float*, int32_t, uint16_t, double, int16_t,
                    float*) override {}

private:
    TempRef<ITTTableData> data;
};

} // namespace TPX
