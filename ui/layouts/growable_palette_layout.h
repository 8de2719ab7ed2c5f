// CGrowablePaletteLayout: the layout of a palette window whose content is one view. The
// container takes the desired size of its first sub-view, which fills it from the top-left
// corner; a window keeps the room of its grow box free below the content.
#pragma once

#include "ui/views/layout/layout.h"

constexpr uint32_t kCGrowablePaletteLayoutClassTag = 0x74042;
constexpr uint32_t kGrowablePaletteLayoutConstructorTag = 0x74016;

class CGrowablePaletteLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGrowablePaletteLayout(const CObject* owner = nullptr) : CLayout(owner) {}
    void LayoutSelf(CView* container, TLayoutPB* request) override;
};
