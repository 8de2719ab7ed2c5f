// The horizontal metrics of an sfnt font in design units: the 'hhea' header values and each
// glyph's advance width and left side bearing from 'hmtx'.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX {

class ITPXTTMetric : public IVLUnknown {
public:
    virtual int16_t GetAscender() = 0;
    virtual int16_t GetDescender() = 0;
    virtual int16_t GetLineGap() = 0;
    virtual int16_t GetAdvanceWidthMax() = 0;
    virtual int16_t GetMinLeftSideBearing() = 0;
    virtual int16_t GetMinRightSideBearing() = 0;
    virtual int16_t GetXMaxExtent() = 0;
    virtual void GetCaretSlope(int16_t* rise, int16_t* run) = 0;
    // Null pointers are skipped; the glyph is not checked against the glyph count.
    virtual void GetHMetrics(uint16_t glyph, uint16_t* advance, int16_t* lsb) = 0;
    // With side bearings stored after the long metrics: the last long metric's index and its
    // advance (every glyph from there on has it); else 0 with `advance` not written.
    virtual uint16_t GetLastLongMetric(uint16_t* advance) = 0;

protected:
    ~ITPXTTMetric() = default;
};

constexpr int32_t kHheaLeastLength = 36;

class XTTMetricTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTTMetric>> {
public:
    // Reads 'hhea' and keeps 'hmtx'; a missing table throws 0x80041018, a short or unknown
    // 'hhea' 0x8313A018.
    explicit XTTMetricTable(ITTTableDataAccess* source);
    ~XTTMetricTable() override;

    int16_t GetAscender() override { return ascender; }
    int16_t GetDescender() override { return descender; }
    int16_t GetLineGap() override { return lineGap; }
    int16_t GetAdvanceWidthMax() override { return advanceWidthMax; }
    int16_t GetMinLeftSideBearing() override { return minLeftSideBearing; }
    int16_t GetMinRightSideBearing() override { return minRightSideBearing; }
    int16_t GetXMaxExtent() override { return xMaxExtent; }
    void GetCaretSlope(int16_t* rise, int16_t* run) override;
    void GetHMetrics(uint16_t glyph, uint16_t* advance, int16_t* lsb) override;
    uint16_t GetLastLongMetric(uint16_t* advance) override;

    uint16_t GetNumberOfHMetrics() const { return numberOfHMetrics; }
    // The long metrics the 'hmtx' data really holds (at most numberOfHMetrics).
    uint16_t GetStoredLongMetrics() const { return storedLongMetrics; }
    uint16_t GetTrailingCount() const { return trailingCount; }

private:
    ITTTableData* hmtx = nullptr;
    int16_t ascender = 0;
    int16_t descender = 0;
    int16_t lineGap = 0;
    int16_t advanceWidthMax = 0;
    int16_t minLeftSideBearing = 0;
    int16_t minRightSideBearing = 0;
    int16_t xMaxExtent = 0;
    int16_t caretSlopeRise = 0;
    int16_t caretSlopeRun = 0;
    uint16_t numberOfHMetrics = 0;
    const uint8_t* longMetrics = nullptr;
    const uint8_t* trailing = nullptr;
    uint16_t storedLongMetrics = 0;
    uint16_t trailingCount = 0;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXTTMetric>) {
    return TPX::IID_ITPXTTMetric;
}
