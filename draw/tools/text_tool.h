// CTextDTool: the tool of text frames, objects that show a short text in the drawing. The text
// of every frame is one part of the drawing's small text; the frame keeps the rectangle in
// which its text starts and the number of that part. A fixed frame lays its text out in its
// width; any other frame takes the size of its text.
#pragma once

#include "draw/tools/rect_tool.h"

// The flags of a frame: every new frame's, and a frame of a given width.
constexpr uint32_t kTextFrameNew = 0x4;
constexpr uint32_t kTextFrameFixed = 0x2000;
// A frame's part is known to the small text by the frame's reference and this mark.
constexpr uint32_t kTextFrameOwnerMark = 0x2000000;
constexpr uint32_t kTextFrameOwnerMask = 0xFFFFFF;

class CTextDTool final : public CRectDefDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CTextDTool();

    // The rectangle base's conversion, then the part number.
    void EleConv(TVListEleConvPB* pb) override;
    // A frame at (10, 10) and its part at the end of the drawing's small text, holding the
    // value's text; the frame has no border.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    // The part goes with the frame.
    void Delete(CDrawContents* contents, int32_t index, int16_t tenant) override;
    // The fill, then the text at the frame's origin.
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    // Lays the text out: a fixed frame keeps its width and takes the text's height, any other
    // takes the text's size; the bounds are the text rectangle, mapped when the frame has its
    // own matrix.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    // The bounds property makes the frame fixed when its corners differ.
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;

    // The number of the frame's part, 0 when it has none.
    static uint32_t PartOf(THandle* handle);
};
