/*
 * Keeps one label maker for the whole program in a static and calls it for each new label.
 */
#include "ui/mouse/position_label.h"

namespace {

TPositionLabelMaker sMaker = nullptr;

} // namespace

TPositionLabelMaker SetPositionLabelMaker(TPositionLabelMaker maker) {
    const TPositionLabelMaker before = sMaker;
    sMaker = maker;
    return before;
}

IPositionLabel* MakePositionLabel() {
    return sMaker ? sMaker() : nullptr;
}
