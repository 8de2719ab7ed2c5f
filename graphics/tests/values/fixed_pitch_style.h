// A text style for tests that measures every character as the same width, so that positions
// along a text can be checked without a font.
#pragma once

#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"

class TFixedPitch final : public Sorvex::TTextStyleDataNormal {
public:
    explicit TFixedPitch(Fixed w) : width(w) {}
    TFixedPitch(const TFixedPitch& other) : TTextStyleDataNormal(other), width(other.width) {}
    TTextStyleData* Clone() const override { return new TFixedPitch(*this); }
    Fixed MeasureText(const char16_t*, int32_t count, TStyleData*, Fixed*, Fixed*,
                      IFocus*) override {
        return count * width;
    }

    // A 12-point drawing style that measures with it.
    static RStyle Style(Fixed width) {
        RStyle style;
        style.SetSize(0xC0000);
        delete style.Record()->textStyleData;
        style.Record()->textStyleData = new TFixedPitch(width);
        return style;
    }

private:
    Fixed width;
};
