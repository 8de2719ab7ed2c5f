// A focus for the drawing tests that records every shape drawn on it: its kind, the text of a
// text shape with its anchor, the line of a line shape and the colour of its ink.
#pragma once

#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include <string>
#include <vector>

namespace reflow_test {

class TRecordingFocus : public TDrawRecorder {
public:
    struct TShape {
        int16_t kind = 0;
        std::u16string text;
        TPoint anchor;
        TLine line;
        TDirectColor ink;
        TStyleData* style = nullptr; // the shape's style record, not a reference
    };
    static constexpr uint16_t kEightBitEncoding = 0x200;
    // An output focus (printing) or the screen.
    explicit TRecordingFocus(bool output = false) {
        if (output) SetFlags(kFocusPrinting, true);
    }
    int32_t DrawShape(RShape shape) override {
        TShape s;
        s.kind = shape.Type();
        if (const TTextRecord* t = shape.GetText()) {
            s.anchor = t->anchor;
            if (t->encoding == kEightBitEncoding) {
                // One byte a character (the symbols of invisible characters).
                for (int16_t k = 0; k < t->length; ++k)
                    s.text.push_back(t->characters[k]);
            } else {
                const auto* units = reinterpret_cast<const char16_t*>(t->characters);
                s.text.assign(units, units + t->length / 2);
            }
            s.style = shape.Record() ? shape.Record()->style.Record() : nullptr;
        }
        if (s.kind == kShapeLine) shape.GetLine(&s.line);
        // A shape without an ink of its own draws in the default black.
        if (shape.HasInk())
            shape.GetInk().GetColor(&s.ink);
        else
            s.ink = TDirectColor(kColorRGB, 0, 0, 0);
        shapes.push_back(s);
        return TDrawRecorder::DrawShape(shape);
    }
    std::vector<TShape> Of(int16_t kind) const {
        std::vector<TShape> out;
        for (const TShape& s : shapes)
            if (s.kind == kind) out.push_back(s);
        return out;
    }
    std::vector<TShape> shapes;
};

} // namespace reflow_test
