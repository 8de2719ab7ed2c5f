// CGroupDTool: the tool of group objects. A group's record lists its members by reference; the
// members stay ordinary objects of the drawing, drawn on their own, and the group draws nothing
// itself: it keeps the union of its members' bounds.
#pragma once

#include "draw/drawings/area_tool.h"

class CGroupDTool final : public CAreaDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CGroupDTool();

    // The border style, the member count and the member references in the stream's order.
    void EleConv(TVListEleConvPB* pb) override;
    // The members draw themselves.
    void Draw(CDrawContents*, int32_t, THandle*, uint32_t, IFocus*, uint16_t, bool) override {}
    // The union of the members' bounds; a group without members keeps the empty rectangle.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
};
