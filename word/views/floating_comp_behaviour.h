// CFloatingCompBehaviour: what frames a floating component in a text. Attached to the
// component's view where a word view shows it inline, it paints the element's background with
// the element's fill style before the component draws, and its frame with the line style after.
#pragma once

#include "ui/views/view_behavior.h"

#include <cstdint>

class CDrawStyleList;
class CMivoView;

constexpr uint32_t kCFloatingCompBehaviourClassTag = 0x15F7042;
// The drawing phases: the background before the component, the frame after it.
constexpr uint16_t kFloatingPhaseFill = 0x0400;
constexpr uint16_t kFloatingPhaseFrame = 0x1000;
// Draw modes of the fill (a transparent style, an opaque one) and of the frame line.
constexpr int16_t kFloatingFillTransparent = 3;
constexpr int16_t kFloatingFillOpaque = 7;
constexpr int16_t kFloatingFrameMode = 2;
// The change a frame line is drawn with, so that it can be hit.
constexpr int16_t kFloatingFrameModification = 5;
constexpr uint32_t kFloatingFrameModificationBits = 8;

class CFloatingCompBehaviour : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The styles are the document's (not counted: the document outlives its views).
    CFloatingCompBehaviour(CMivoView* view, CDrawStyleList* styles);

    void Draw(IFocus* focus, uint16_t phase) override;
    CDrawStyleList* Styles() const { return styles; }
    // The mode a fill style paints in.
    static int16_t FillMode(CDrawStyleList* styles, int16_t fill);

private:
    CDrawStyleList* styles;
};
