// CPictView: a view of one picture, in the picture's own window (container index 0) or in one
// container of a page. It works out the pixel size, depth and colour the device needs, asks the
// picture for a matching screen representation, draws through the reader it receives with the
// picture's crop and colour, and falls back to placeholders when nothing can be drawn.
#pragma once

#include "extensions/Picture/component/pict_rep_choice.h"
#include "graphics/values/colour.h"
#include "ui/component_views/mivo_view.h"

#include <cstdint>

namespace Sorvex {
class IAnts;
}

class CException;
class CMouseTracker;
class CPictContents;
class CPictSelection;
class CPictReader;
class CStr;
class IFocus;
class TToken;
class TValue;

constexpr uint32_t kCPictViewClassTag = 0x0170D842;
// The draw pass of a view's contents.
constexpr uint16_t kDrawPassContent = 0x2000;
// Pictures narrower or lower than this get a square of that size around them.
constexpr Fixed kPictMinDrawn = 0x40000;

// Bits of the view's state.
constexpr uint8_t kPictViewAwaitingRep = 0x01;
constexpr uint8_t kPictViewHasFailure = 0x02;
constexpr uint8_t kPictViewBorderShown = 0x04;
constexpr uint8_t kPictViewBorderMask = 0x0C;
// The information text a view shows in place of the picture: string 47 of the program's list
// (name, type, file and note), with every part.
constexpr int32_t kStrPictInfoText = 47;
constexpr uint16_t kPictInfoAllParts = 255;
// The ants level that removes them; the section border styles.
constexpr int kPictAntsOff = 2;
constexpr int kPictBorderKept = 3;
constexpr int kPictBorderLinked = 4;
// The selector a picture view names its container with under the mouse.
constexpr uint32_t kTypePictHitSelector = 0x0147B000;

class CPictView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the picture's container `containerIndex` (0: its own window), added to the
    // picture's views and, when given, to the superview.
    CPictView(const CObject* owner, CPictContents* contents, int16_t containerIndex,
              CView* superView, const TRect* bounds);
    ~CPictView() override;

    CPictContents* Contents() const;
    int16_t ContainerIndex() const { return ContainerNumber(); }

    // The pixel size the picture takes on the focus's device, with its depth and colour; false
    // when the focus wants no representation.
    bool CalcScreenRepInfo(IFocus* focus, TScreenRepInfo* info);
    void Draw(IFocus* focus, uint16_t pass) override;
    // Draws through the reader with the picture's crop and colour; false when it failed (the
    // failure becomes the view's text).
    bool DrawHelper(IFocus* focus, CPictReader* reader, const TRect& rect);
    // A new representation arrived: the view asks again and redraws when its reader changed.
    void UpdateReader();
    void ClearReaderCache();
    void ScreenRepGenerationFailed(CException* exception);
    void ScreenRepGenerationFailed(CStr* text);
    void VisibilityChanges(bool visible, CView* view) override;
    // Leaving the window (removed or disposed) drops the ants.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;

    CPictReader* CachedReader() const { return cachedReader; }
    const TScreenRepInfo& LastRep() const { return lastRep; }
    uint8_t State() const { return state; }
    CStr* FailureText() const { return failureText; }
    // The rectangle that replaces the picture's while a drag runs; null ends it.
    void SetDragRect(const TRect* rect) { dragRect = rect; }
    const TRect* DragRect() const { return dragRect; }

    // ---- printing ----
    // Prints the picture at full quality through the reader that suits the device, in the
    // colour the device wants; the placeholder and the failure text when nothing drew.
    void Print(IFocus* focus);
    // The draw flags and colour of the last print (the colour's kind 0 when it had none).
    uint32_t LastPrintFlags() const { return lastPrintFlags; }
    const TDirectColor& LastPrintColour() const { return lastPrintColour; }
    // Whether a Ghostscript failure was already shown in this run (once per run).
    static bool GhostscriptErrorShown();
    static void SetGhostscriptErrorShown(bool shown);

    // ---- the mouse: hit tests, clicks and the move and size tool ----
    // Tool tests take the move and picture tools over an unlocked picture in a container;
    // cursor tests answer the handle's cursor (turned with the view) for the picture tool.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A click: the section border of a linked picture, the selection of the container, its
    // context menu, a tool drag (the tool's tag rides as `extra`), a selection drag, or the
    // information dialog on a double click. Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // The handle a click at `point` grabs (0 for none), clipped to `bounds`; a click near the
    // end of this view's last drag grabs none.
    uint32_t FindHit(const TPoint& point, const TRect& bounds, const TRect& picture,
                     uint16_t* sides);
    // The cursor of the zone as the window shows the view (turned with it).
    uint32_t FindRotatedCursor(uint32_t zone);
    // Adds the view's grid correction of the point.
    void MapAPointToGrid(TPoint* point);
    // Refuses a tool click on a picture of a locked master page and on a position-locked
    // one.
    void CheckToolClick();
    // A drag over the view: a picture selection (moved within its own picture, copied from
    // another), a draw style for a picture that takes colours (in a container only over the
    // picture), or data of a picture type the drag offers. Answers the base's `answer`, false
    // for a picture's own drag into a drawing's frame (it gets the global drop position).
    bool DropTest(TViewHitTest* test, bool* hit, bool answer);
    // A click on the section border of a linked picture while the document shows section
    // borders: the border is hit-tested on the focus at the point, and a hit goes to the
    // document's section list. True when the border was hit.
    bool SectBorderClick(IFocus* focus, const TPoint& where, uint8_t clicks);
    // Names this view's container as the hit under the mouse; an unchanged hit only sets the
    // test's unchanged flag.
    void UpdateHitSelector(TViewHitTest* test);
    // Hilites the picture's rectangle with a sparse dotted pattern in XOR for a selector
    // naming this view (or 0); drawing it again removes it.
    void DoHitHilite(const TValue& selector, int kind, IFocus* focus);
    // The token of a hit: the picture contents as a whole. A hit without a type answers
    // 0x8003B018.
    int32_t HitToToken(const TValue* hit, TToken* token);
    // Shows the cursor of a drag: the handle's, turned with the view, or the move cursor for
    // none (handle 0). Answers the cursor code shown (kPictMoveCursor for the move cursor).
    uint32_t ShowDragCursor(uint32_t handle);

    // What drives a tool drag: each call waits for the next change and answers its bits with
    // the mouse and the modifiers.
    class IToolInput {
    public:
        virtual uint16_t NextChange(TPoint* point, uint8_t* modifiers) = 0;

    protected:
        ~IToolInput() = default;
    };
    // The move and size tool run by the tracker.
    void MoveAndSizeTool(uint8_t modifiers, const TPoint& point, IFocus* focus,
                         CMouseTracker* tracker, CPictSelection* selection, bool scaling);
    // The same, driven by `input`: moves the picture in its frame or scales it by the handle
    // grabbed, shows the working rectangle while the drag runs and commits it when the mouse
    // is released; any failure ends the drag with the view and the module as they were.
    void MoveAndSizeTool(uint8_t modifiers, const TPoint& point, IFocus* focus, IToolInput* input,
                         CPictSelection* selection, bool scaling);

    // ---- the selected picture's ants and the linked picture's section border ----
    // The ants' box: the view's bounds inset by one device point.
    void SetupAntsBox(TRect* rect);
    // Level 2 stops and releases the ants; another level makes them when missing and shows
    // them at that level round the ants' box.
    void UpdateAnts(int level);
    // A changed hilite moves the ants to the new level (once a level was stored).
    void CheckHilite() override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    Sorvex::IAnts* Ants() const { return ants; }
    // The border of the view's bounds in the style (3: a picture whose data the document
    // keeps, 4: one whose data stay in the linked file); with `draw` false the bounds are
    // invalidated instead.
    void DrawSectBorder(int style, bool draw, IFocus* focus);
    // Shows (non-zero) or removes the border of a linked picture.
    void SwitchSectBorders(int on);
    // The border style of the picture.
    int SectBorderStyle() const;

private:
    void TakeReader(CPictReader* reader);
    void DrawPlaceholder(IFocus* focus, const TRect& rect, bool shadow);
    void DrawCross(IFocus* focus, const TRect& rect);
    void AskRedraw();
    void DrawBorderAndAnts(IFocus* focus);
    // The placeholder frame of the rectangle and the information text, which shows the
    // failure text held; nothing of a failure there passes on but a cancellation.
    void DrawFallback(IFocus* focus, const TRect& rect);
    // The exception's text becomes the failure text shown; the exception is released.
    void HoldFailure(CException* e);
    // The reader a print uses, with an access; null when none opens.
    CPictReader* AcquirePrintReader(IFocus* focus);
    // The colour of a print and its draw flags; false for none.
    bool PrintColour(IFocus* focus, TDirectColor* colour, uint32_t* drawFlags);
    // The picture's selection in the view's window: the one there (`made` false) or a new one.
    CPictSelection* AcquirePictSelection(bool* made);

    CPictContents* contents = nullptr; // not counted: the picture drops its views
    CPictReader* cachedReader = nullptr;
    const TRect* dragRect = nullptr;
    TScreenRepInfo lastRep;
    uint8_t state = 0;
    CStr* failureText = nullptr;
    Sorvex::IAnts* ants = nullptr; // counted
    uint8_t hilite = 0;
    bool hiliteStored = false;
    uint32_t lastPrintFlags = 0;
    TDirectColor lastPrintColour;
};
