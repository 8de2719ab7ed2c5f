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
#include "graphics/typography/font_interfaces.h"

#include <cstdint>

class IFocus;
class IVLUnknown;
class TFMTable;
struct TStyleData;

// Standard style bit that turns pair kerning on for measuring through metric tables.
constexpr uint32_t kStyleBitKerning = 0x80000;

// The character metric of a style's font, 16.16 points: ascent, descent, height, depth below
// the base line, average and maximum character width.
struct TCharStyleMetric {
    Fixed values[6] = {};
};
constexpr int kMetricAscent = 0;
constexpr int kMetricDescent = 1;
constexpr int kMetricHeight = 2;
constexpr int kMetricDepth = 3;
constexpr int kMetricAverageWidth = 4;
constexpr int kMetricMaximumWidth = 5;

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
    // The width of `count` UTF-16 characters, 16.16; with `widths` (count + 1 entries), the
    // width before each character and after the last.
    virtual Fixed MeasureText(const char16_t* text, int32_t count, TStyleData* style, Fixed* widths,
                              Fixed* extra, IFocus* focus);
    // The width of the characters laid out by the typography service's text object in the
    // style (the standard one when null), as the drawing focus draws them; 0x80041018 while
    // the service is not there. With `positions` (count + 1 entries), the width before each
    // character and after the last, as drawn.
    static Fixed MeasureLaidOut(TStyleData* style, const char16_t* text, int32_t count,
                                Fixed* positions = nullptr);
    // The character metric of the face that text object lays the style's text out in; false,
    // with nothing written, while the service is not there or finds no face.
    static bool LaidOutMetric(TStyleData* style, TCharStyleMetric* out);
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
    // A style of the font (one reference taken), size and style bits of a user-interface style;
    // the prepared font is derived on first use.
    TTextStyleDataNormal(IVLUnknown* font, Fixed size, uint32_t stdStyles);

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

// One of the user-interface text styles: its font, size and style bits are those of a
// user-interface font of the font service, and cannot be changed. A copy is a normal style.
class TTextStyleDataUIStyle : public TTextStyleData {
public:
    // Takes the object's user-interface font interface and its font: a null object throws
    // 0x80041018, one without the interfaces the missing-interface error.
    explicit TTextStyleDataUIStyle(IVLUnknown* uiStyle);
    ~TTextStyleDataUIStyle() override;

    TTextStyleData* Clone() const override;
    void ReleaseFonts() override;
    bool SetFontInstance(IVLUnknown* object) override;
    // The font's size in 16.16, 0 once the fonts were released.
    Fixed GetSize() const override;
    bool SetSize(Fixed) override { return false; }
    uint32_t GetStdStyles() const override;
    bool SetStdStyles(uint32_t) override { return false; }

    TPX::ICommonUIFontInstance* UIFont() const { return uiFont; }

private:
    TPX::ICommonUIFontInstance* uiFont = nullptr;
};

} // namespace Sorvex
