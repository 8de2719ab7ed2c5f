// CLayoutPaneSepView: the page buttons that a layout window puts at the end of its vertical
// scroll bar: a button to the previous page, a box with the number of the page at the top of
// the view, and a button to the next page. The buttons scroll the window's layout view page by
// page; they are disabled on the first and the last page, and all three with a single page.
#pragma once

#include "ui/views/view.h"

#include <cstdint>
#include <functional>

class CLayoutView;
class CPage;
class CPages;
class XLayoutScrollSynchronizer;

constexpr uint32_t kCLayoutPaneSepViewClassTag = 0x014C0042;
// The states of a control: normal, disabled, pressed.
constexpr uint16_t kPageButtonNormal = 0;
constexpr uint16_t kPageButtonDisabled = 0x100;
constexpr uint16_t kPageButtonPressed = 0x200;

class CLayoutPaneSepView : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The buttons for the page list (not counted: the page list outlives its windows).
    CLayoutPaneSepView(const CObject* owner, CPages* pages);
    ~CLayoutPaneSepView() override;

    enum class EControl { kNone, kPrevious, kNumber, kNext };

    bool StateChange(int32_t state) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The page at the top of the view is this one (the vertical synchroniser tells): the
    // controls are enabled or disabled to suit, and redrawn when anything changed.
    void UpdatePageButtons(int16_t pageNumber);
    // The window's vertical synchroniser (not counted); it sets and clears itself.
    void SetSynchronizer(XLayoutScrollSynchronizer* s) { synchronizer = s; }
    XLayoutScrollSynchronizer* Synchronizer() const { return synchronizer; }
    // Steps from the current page to the next or the previous one: each page in that
    // direction is revealed in turn until one reveal scrolls (`reveal` answers whether it
    // did). False when none did.
    bool StepPage(bool next, const std::function<bool(CPage*)>& reveal);

    int16_t CurrentPage() const { return current; }
    uint16_t ControlState(EControl control) const;
    CPages* Pages() const { return pages; }
    // The frames of the controls, from the bottom edge of the view up.
    TRect ControlRect(EControl control) const;
    EControl ControlAt(const TPoint& where) const;

    // The window's layout view: the one the synchroniser's ruler follows, else its first.
    CLayoutView* WindowLayoutView() const;
    // Brings the page's top into sight (even when it is in sight); true when it scrolled.
    bool RevealPageAtTop(CPage* page);

private:
    void DrawButton(IFocus* focus, EControl control);
    void Pressed(EControl control);

    XLayoutScrollSynchronizer* synchronizer = nullptr; // not counted
    CPages* pages = nullptr;                           // not counted
    int16_t current = 1;
    Fixed totalHeight = 0;
    Fixed boxHeight = 0;
    Fixed arrowHeight = 0;
    uint16_t previousState = kPageButtonNormal;
    uint16_t nextState = kPageButtonNormal;
    uint16_t numberState = kPageButtonNormal;
};
