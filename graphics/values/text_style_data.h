// The text side of a style: a polymorphic object that the style record owns. A normal text style
// holds a font, a size and standard style bits; a text style with metric tables measures text
// from width, kerning and vertical tables that a document can store. Every object is linked
// into one program-wide list, so that fonts can be dropped from all text styles at once.
//
// Fonts come from the typography service. Until it is there, a font is any object that answers
// the font-access interface; what needs the service itself (measuring through it, the font's
// metrics, styled variants, Windows fonts) answers error 0x80041018, or nothing.
#pragma once

#include "core/kernel/double_linked.h"
#include "core/kernel/guid.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

class IFocus;
class IVLUnknown;
class TFMTable;
struct TStyleData;

namespace TPX {
// {86DB882B-0E00-11D8-A193-000A958A2DE0}
inline constexpr TGUID IID_IFontAccess = {
    0x86DB882B, 0x0E00, 0x11D8, {0xA1, 0x93, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
} // namespace TPX

// Standard style bit that turns pair kerning on for measuring through metric tables.
constexpr uint32_t kStyleBitKerning = 0x80000;

// Four 16.16 vertical metrics of a style's font.
struct TCharStyleMetric {
    Fixed values[4] = {};
};

namespace Sorvex {

class TTextStyleData;

// A text-style object's node in the program-wide list.
struct TTextStyleLink : TDoubleLinked {
    TTextStyleData* owner = nullptr;
};

class TTextStyleData {
public:
    TTextStyleData(const TTextStyleData&) = delete;
    TTextStyleData& operator=(const TTextStyleData&) = delete;

    virtual TTextStyleData* Clone() const = 0;
    virtual ~TTextStyleData();
    virtual void ReleaseFonts();
    // Takes the object's font-access interface as the font: a null object throws 0x80041018,
    // one without the interface the missing-interface error. Answers whether it took one.
    virtual bool SetFontInstance(IVLUnknown* object);
    virtual void PrepareFont();
    virtual Fixed GetSize() const = 0;
    virtual bool SetSize(Fixed size) = 0;
    virtual uint32_t GetStdStyles() const = 0;
    virtual bool SetStdStyles(uint32_t bits) = 0;
    virtual void CharStyleMetric(TCharStyleMetric* out);
    // The width of `count` UTF-16 characters, 16.16.
    virtual Fixed MeasureText(const char16_t* text, int32_t count, TStyleData* style, Fixed* widths,
                              Fixed* extra, IFocus* focus);
    virtual int32_t GetMetricKinds(uint32_t kinds[3]) const { return (void)kinds, 0; }
    virtual TFMTable* AcquireMetric(uint32_t kind) { return (void)kind, nullptr; }

    IVLUnknown* Font() const { return font; }
    IVLUnknown* PreparedFont() const { return preparedFont; }
    bool MetricsValid() const { return metricsValid; }

    Fixed spaceExtra = 0;
    Fixed charExtra = 0;
    Fixed horScale = 0; // 0 means 1.0
    Fixed verScale = 0;

    // Every text-style object alive, oldest first.
    static TDoubleLinked& AllTextStyles();
    static TTextStyleData* Of(TDoubleLinked* node);
    // Drops the fonts of every text-style object.
    static void ReleaseAllFonts();

    void InvalidateMetrics() {
        metricsValid = false;
        secondFlag = false;
    }

protected:
    TTextStyleData();
    // Shares the font, copies spacing and scales, takes its own reference to each counted member.
    explicit TTextStyleData(const TTextStyleData& other, bool);

    void SetPreparedFont(IVLUnknown* f);

    TTextStyleLink link;
    IVLUnknown* font = nullptr;
    IVLUnknown* preparedFont = nullptr;
    bool metricsValid = false;
    bool secondFlag = false;
    IVLUnknown* attachment = nullptr;
};

class TTextStyleDataNormal : public TTextStyleData {
public:
    TTextStyleDataNormal() = default;
    TTextStyleDataNormal(const TTextStyleDataNormal& other);

    TTextStyleData* Clone() const override { return new TTextStyleDataNormal(*this); }
    bool SetFontInstance(IVLUnknown* object) override;
    void PrepareFont() override;
    Fixed GetSize() const override { return size; }
    bool SetSize(Fixed s) override;
    uint32_t GetStdStyles() const override { return stdStyles; }
    bool SetStdStyles(uint32_t bits) override;

    bool MustRederive() const { return rederive; }

protected:
    Fixed size = 0;
    uint32_t stdStyles = 0;
    bool rederive = false;
};

class TTextStyleWithMetricTableData : public TTextStyleDataNormal {
public:
    TTextStyleWithMetricTableData() = default;
    // Keeps the settings of a normal text style, without tables.
    explicit TTextStyleWithMetricTableData(const TTextStyleDataNormal& normal);
    TTextStyleWithMetricTableData(const TTextStyleWithMetricTableData& other);
    ~TTextStyleWithMetricTableData() override;

    TTextStyleData* Clone() const override { return new TTextStyleWithMetricTableData(*this); }
    bool SetFontInstance(IVLUnknown* object) override;
    bool SetSize(Fixed s) override;
    bool SetStdStyles(uint32_t bits) override;
    void CharStyleMetric(TCharStyleMetric* out) override;
    // Through the width table; 0 without one.
    Fixed MeasureText(const char16_t* text, int32_t count, TStyleData* style, Fixed* widths,
                      Fixed* extra, IFocus* focus) override;
    int32_t GetMetricKinds(uint32_t kinds[3]) const override;
    TFMTable* AcquireMetric(uint32_t kind) override;

    // Stores the table in the slot of its kind (counted); a kern table sets the kern flag.
    void StoreTable(TFMTable* table);
    // Drops the vertical (kind 0 or vertical) and width (0 or widths) tables that are not
    // permanent; the kern table stays.
    void ResetTables(uint32_t kind);
    void DropAllTables();

    bool KernStored() const { return kernStored; }

private:
    IVLUnknown* classifier = nullptr;
    TFMTable* vertical = nullptr;
    TFMTable* widths = nullptr;
    TFMTable* kerning = nullptr;
    bool kernStored = false;
};

} // namespace Sorvex
