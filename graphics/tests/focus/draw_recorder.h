// A focus for tests that records what is painted on it: each shape's kind, the line of a line
// shape and whether it had an ink of its own.
#pragma once

#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/shape.h"

#include <vector>

class TDrawRecorder : public CLegacyFocus {
public:
    TDrawRecorder() : CLegacyFocus(nullptr) {}
    struct TDrawn {
        int16_t kind;
        TLine line;
        bool inked;
        Fixed lineWidth; // of the shape's style
        int16_t fill;
    };
    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override {}
    void RestoreState() override {}
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return 0; }
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    void GetClipBounds(TRect* out) override { *out = TRect{}; }
    int32_t DrawShape(RShape shape) override {
        TDrawn d{shape.Type(), {}, shape.HasInk(), shape.GetStyle().LineWidth(), shape.GetFill()};
        if (shape.Type() == kShapeLine) shape.GetLine(&d.line);
        drawn.push_back(d);
        return 0;
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void InvalidateRect(const TRect&) override {}
    void Refresh() override {}

    std::vector<TDrawn> Lines() const {
        std::vector<TDrawn> lines;
        for (const TDrawn& d : drawn)
            if (d.kind == kShapeLine) lines.push_back(d);
        return lines;
    }
    int Texts() const {
        int n = 0;
        for (const TDrawn& d : drawn)
            n += d.kind == kShapeText;
        return n;
    }
    std::vector<TDrawn> drawn;
};
