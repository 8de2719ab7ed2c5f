// CPictView: a view of one picture, in the picture's own window (container index 0) or in one
// container of a page. It works out the pixel size, depth and colour the device needs, asks the
// picture for a matching screen representation, draws through the reader it receives with the
// picture's crop and colour, and falls back to placeholders when nothing can be drawn.
#pragma once

#include "extensions/Picture/component/pict_rep_choice.h"
#include "ui/component_views/mivo_view.h"

#include <cstdint>

class CException;
class CPictContents;
class CPictReader;
class CStr;
class IFocus;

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

    CPictReader* CachedReader() const { return cachedReader; }
    const TScreenRepInfo& LastRep() const { return lastRep; }
    uint8_t State() const { return state; }
    CStr* FailureText() const { return failureText; }
    // The rectangle that replaces the picture's while a drag runs; null ends it.
    void SetDragRect(const TRect* rect) { dragRect = rect; }

private:
    void TakeReader(CPictReader* reader);
    void DrawPlaceholder(IFocus* focus, const TRect& rect, bool shadow);
    void DrawCross(IFocus* focus, const TRect& rect);
    void AskRedraw();

    CPictContents* contents = nullptr; // not counted: the picture drops its views
    CPictReader* cachedReader = nullptr;
    const TRect* dragRect = nullptr;
    TScreenRepInfo lastRep;
    uint8_t state = 0;
    CStr* failureText = nullptr;
};
