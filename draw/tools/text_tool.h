// CTextDTool: the tool of text frames, objects that show a short text in the drawing. The text
// of every frame is one part of the drawing's small text; the frame keeps the rectangle in
// which its text starts and the number of that part. A fixed frame lays its text out in its
// width; any other frame takes the size of its text.
#pragma once

#include "draw/drawings/draw_object.h"
#include "draw/tools/rect_tool.h"

// The flags of a frame: every new frame's (a frame of a given width has kTextFrameFixed).
constexpr uint32_t kTextFrameNew = 0x4;
// The frame's text origin (its rectangle's left-top) and its first baseline's origin.
constexpr uint32_t kPropTextOrigin = 0x014EA83A;
constexpr uint32_t kPropBaselineOrigin = 0x014EA81A;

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
    // A page's copy of a master page's frame shows the master's text from a part of the page's
    // own small text, made again whenever the page follows the master.
    int32_t DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                    int32_t position) override;
    void MasterUpdate(CDrawContents* master, const uint8_t* masterRecord, uint32_t masterSize,
                      CDrawContents* page, int32_t index) override;
    bool MasterCopyBehind(CDrawContents* master, const uint8_t* masterRecord, uint32_t masterSize,
                          CDrawContents* page, int32_t index) override;
    // The fill, then the text at the frame's origin.
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    // Lays the text out: a fixed frame keeps its width and takes the text's height, any other
    // takes the text's size; the bounds are the text rectangle, mapped when the frame has its
    // own matrix.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    // No hilite while the frame's text is edited (the edit view shows the text and its caret);
    // otherwise the rectangle's, for a fixed frame or a text rectangle of some width.
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // The bounds property makes the frame fixed when its corners differ.
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;

    // The frame's text origin and first baseline.
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    // A click on a frame edits it; a drag makes a frame of the dragged width, a click (or a
    // cancelled drag) one that grows with its text from the point; editing starts in the new
    // frame.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;

    // Editing of the frame's text, the caret put where the double click was.
    void DoubleClickAction(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                           const TPoint& where) override;

    // The number of the frame's part, 0 when it has none.
    static uint32_t PartOf(THandle* handle);
    // Opens the drawing's editing of the frame's text in the selection's view
    // (CDrawSelection::StartTextEdit). False when the frame has no part or no view can be had.
    static bool StartTextEdit(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                              const TPoint* click = nullptr);
    // Ends the drawing's editing: the typed text goes back into its part and the frame takes
    // its size.
    static void EndTextEdit(CDrawContents* contents, CDrawSelection* selection);
};
