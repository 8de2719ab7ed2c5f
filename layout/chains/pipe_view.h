// CPipeView: the view a container of a text chain shows when the chain's contents do not flow
// through it: a place holder for the chain's element, the view of the chain and the element.
// The link stubs it draws and the clicks on them come with the display of text chains.
#pragma once

#include "ui/component_views/mivo_view.h"

#include <cstdint>

class CPipeline;

constexpr uint32_t kCPipeViewClassTag = 0x0146C842;
// The view kind a chain view is made with, and its view option.
constexpr uint16_t kPipeViewKind = 0x4000;
constexpr uint16_t kPipeViewOption = 0x20;

class CPipeView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Made in `home` for element `element` of the chain, with the rectangle as frame.
    CPipeView(const CObject* home, CPipeline* chain, int16_t element, const TRect& frame);
    ~CPipeView() override;

    CPipeline* Chain() const { return chain; }
    int16_t Element() const { return ChainPosition(); }

private:
    CPipeline* chain; // counted
};
