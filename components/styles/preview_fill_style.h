// CPreviewFillStyle: a fill style edited without changing the document. It stands on a fill
// style of the document (its base) and keeps every change as an exception against it: colour,
// tint, opacity, non-printing, the pattern and a pattern's background colour. A working fill of
// its own, outside the list, holds the combined values and draws them. Applied, the preview
// sends its exceptions as property changes through a property command; the base and its entry
// are never touched.
#pragma once

#include "components/styles/draw_styles.h"
#include "graphics/values/style.h"

class CPatternFill;
class TRecord;

constexpr uint32_t kCPreviewFillStyleClassTag = 0x17FE042;
// Whether a preview differs from its base (or its base moved away from the previewed index).
constexpr uint32_t kPropPreviewChanged = 0x147F85A;
// A set of changes sent as one record, and the element naming the style they apply to.
constexpr uint32_t kPropStyleChangeRecord = 0x147F86A;
constexpr uint32_t kElemChangedStyle = 0x147F817;

class CPreviewFillStyle final : public CDrawStyle {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds the base (a reference and one use of its index) and builds the working fill.
    CPreviewFillStyle(const CObject* home, CStyleList* list, CFillStyle* base);
    ~CPreviewFillStyle() override;

    uint32_t Kind() const override { return kCFillStyleClassTag; }
    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
              const TDrawStyleModification* modification) override;
    bool GetInk(RInk* out) override;
    bool GetStyle(RStyle* style) override;
    bool SendPreviewChanges(IStyleChangeSender* command, CObject* target, TRecord* changes,
                            bool oneRecord) override;

    CFillStyle* BaseFill() const { return base; }
    CFillStyle* Working() const { return working; }
    bool HasExceptions();
    // -1 no pattern, 0 as the base, 1 a pattern.
    int8_t PatternState() const { return patternState; }

private:
    struct TColourPart {
        TDirectColor color;
        CDocuColor* docuColor = nullptr; // the colour list's object, not counted
        Fixed tint = kFillFull;
        Fixed alpha = kFillFull;
    };
    // Builds the working fill for the pattern state (plain or pattern), keeping the values.
    void BuildWorkingStyle();
    // The base's values, and its background when it is a pattern fill.
    TColourPart BaseFillPart() const;
    TColourPart BaseSecondPart() const;
    bool BaseHasPattern(T8Pattern* out) const;
    bool BaseMoved() const;
    int32_t SetColourException(const TValue* value, bool second);
    int32_t SetPercentException(const TValue* value, uint32_t tag);
    int32_t SetPattern(const TValue* value);
    int32_t SetBase(const TValue* value);
    void SwapColours();
    void ClearExceptions();
    // The colour as a property value: a token to its document colour, the colour, or 'Trns'.
    void ColourValue(const TDirectColor& colour, CDocuColor* docuColor, TValue* out) const;

    CFillStyle* base = nullptr;            // counted, with one use of its index
    CPatternFill* basePattern = nullptr;   // the base as a pattern fill, or null
    CFillStyle* working = nullptr;         // owned, outside the list
    CPatternFill* workingPattern = nullptr; // the working fill as a pattern fill, or null
    int16_t previewedIndex = 0;
    bool colourException = false;
    bool tintException = false;
    bool alphaException = false;
    bool nonPrintingException = false;
    int8_t patternState = 0;
    T8Pattern pattern{};
    bool secondColourException = false;
    bool secondTintException = false;
    bool secondAlphaException = false;
    bool hasExceptions = false;
    bool coloursSwapped = false;
    TColourPart fill;   // the preview's fill values (used where it has exceptions)
    TColourPart second; // the preview's second colour
    bool nonPrinting = false;
};
