// CToolbarTextProxyView: the entry line as its toolbar knows it, a control bound to the window's
// target. While it lies in a window it owns an overlay view (made from a view template) with the
// entry line's text view and a CWinToolbarTextOverlay on it; on every target change it looks for
// the sheet selection among the target's selections and hands it the text view, so that the
// entry line edits the edit cell's text. At most one selection is linked at a time, through a
// zombie-safe hold.
#pragma once

#include "components/commands/command_target.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class CSpSelection;

constexpr uint32_t kCToolbarTextProxyViewClassTag = 0x1682842;
// The view template of the overlay.
constexpr uint32_t kEntryLineOverlayTemplate = 0x1660107;
// The feature the control reports, and its desired width.
constexpr uint32_t kFeatureToolbarText = 0x710C7;
constexpr Fixed kEntryLineWidth = 130 << 16;

class CToolbarTextProxyView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The entry line of `targetObject` (observed), a sub-view of `superView` when given.
    CToolbarTextProxyView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                          CObject* targetObject);
    ~CToolbarTextProxyView() override;

    // An insertion into a window hierarchy makes the overlay view, a removal removes it.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Hidden, the entry line lets its selection go and removes the overlay; shown with an
    // overlay, it links the target's selection.
    void VisibilityChanges(bool visible, CView* view) override;

    // The sheet selection among the target's selections (not counted), or null.
    CSpSelection* TargetSelection() const;
    // Makes the overlay view when there is none and the control lies in a window.
    bool CreateOverlayView();
    void RemoveOverlayView();
    // The change notice of the target object: a target change links the target's selection.
    int32_t TargetChanged(CObject* sender, uint32_t notice);
    // Lays the overlay out in the toolbar, `width` wide.
    void LayoutOverlay(Fixed width);

    CView* OverlayView() const { return overlay; }
    // The linked selection while it lives, else null.
    CSpSelection* LinkedSelection() const;

private:
    void Link(bool onlyWhenChanged);
    void Unlink();

    TTarget target;
    CView* overlay = nullptr;  // counted
    CObject* linked = nullptr; // zombie-held
};
