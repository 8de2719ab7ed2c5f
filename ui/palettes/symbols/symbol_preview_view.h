// CSymbolPreviewView: the symbol palette's enlarged picture of the current character, drawn
// large and centred on its ink over light blue guides for the origin, the advance, the ascent,
// the descent and the baseline; after an Alt-click in the grid a light green box marks the
// glyph's ink. It reads everything from its target, the character panel.
#pragma once

#include "components/commands/command_target.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCSymbolPreviewViewClassTag = 0x11B842;
// The box the preview draws in, whatever its size.
constexpr int32_t kSymbolPreviewWidth = 108;
constexpr int32_t kSymbolPreviewHeight = 80;

class CSymbolPreviewView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSymbolPreviewView(const CObject* owner, CView* container, const TRect* frame,
                       CObject* targetObject, uint16_t controlFlags, uint16_t viewFlags);
    ~CSymbolPreviewView() override;

    void Setup(uint16_t flags) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void VisibilityChanges(bool visible, CView* view) override;
    int32_t TargetChanged(CObject* sender);

    uint16_t Character() const { return character; }
    bool ShowsInkBox() const { return showInkBox; }

    // The size (16.16 points) the preview draws a glyph at: 48 points, smaller when the font's
    // line is higher than 64 pixels or the ink wider than 72.
    struct TPreviewSize {
        Fixed size = 0;
        Fixed height = 0;
        Fixed descent = 0;
        Fixed width = 0;
        Fixed left = 0;
    };
    static TPreviewSize PreviewSize(IVLUnknown* font, uint16_t glyph);

private:
    // The font that has the character's glyph (one reference), or null.
    IVLUnknown* AcquireShownFont(uint16_t* glyph) const;
    bool TargetShowable() const;

    TTarget target;
    IVLUnknown* font = nullptr; // counted
    uint16_t character = 0xFFFF;
    bool showInkBox = false;
};
