// The pattern fill: an 8 x 8 one-bit pattern painted in the fill colour over a background
// colour. A plain fill becomes one when it is given a pattern, and turns back into its
// parent's kind when the pattern goes.
#pragma once

#include "components/styles/draw_styles.h"
#include "graphics/values/style.h"

// Stored and answered pattern bytes (the rows of an 8 x 8 one-bit pattern, first row first).
constexpr uint32_t kTypePattern8 = 0xB0040;
// The tags with which a brightness modification draws a pattern fill plainly: in the
// background colour, or in the fill colour.
constexpr uint32_t kPatternOffBackground = 0x148C01A;
constexpr uint32_t kPatternOffFill = 0x148C03A;
constexpr uint32_t kPatternOffFillToo = 0x148C05A;

class CPatternFill : public CFillStyle {
    friend class CPreviewFillStyle;

public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CPatternFill(const CObject* owner) : CFillStyle(owner) {}

    // The properties of the pattern fill's class and every fill property.
    static bool IsPatternProp(uint32_t tag);
    // The pattern bytes a value gives: 'NPat' none; another code 0x8007D118.
    static int32_t PatternOfValue(const TValue* value, T8Pattern* out);

    void Validate(uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override { return IsPatternProp(tag); }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                           CStyle* pieceStyle, Sorvex::ITaggedAccess* data) override;
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    uint32_t Simplify(uint16_t flags) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
              const TDrawStyleModification* modification) override;
    bool GetInk(RInk* out) override;
    bool IsTransparent() override;
    bool GetStyle(RStyle* style) override;
    void SetupFocus(IFocus* focus) override;
    bool HasSecondColor() const override { return true; }
    const TSecondColor* SecondColor(bool* colourShown) override;

    // The pattern in effect; false when it has none (all zero).
    bool Pattern(T8Pattern* out);
    // The background colour, tint and alpha in effect.
    const TSecondColor& Background();

protected:
    void UpdateInk() override;
    void UpdateBackgroundInk();

private:
    int32_t SetPatternProp(uint32_t tag, const TValue* value, CStyle* parent,
                           Sorvex::ITaggedAccess* data, uint16_t flags);
    // A new pattern on a light fill: the fill colour becomes the background and the pattern is
    // drawn in the document's black.
    bool MoveFillToBackground(Sorvex::ITaggedAccess* data);
    // The pattern goes: the background becomes the fill colour again.
    bool MoveBackgroundToFill(CStyle* parent, Sorvex::ITaggedAccess* data);
    // Removes the background elements, giving back the use of its document colour.
    bool RemoveBackground(Sorvex::ITaggedAccess* data);
    // Puts the pattern on the shape's own copy of its style.
    void PutPattern(RShape& shape);

    T8Pattern pattern{};
    bool hasPattern = false;
    TSecondColor background;
};
