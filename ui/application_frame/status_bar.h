// CStatusbar: the status line at the bottom of the application frame, which shows the help text
// of the menu item under the mouse. So far the least the frame and the menus ask: it is measured
// at a width (its height does not depend on the width) and keeps the text it shows; the native
// bar and the delay before a first text come with the platform's status-bar control.
#pragma once

#include "ui/views/view.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCStatusbarClassTag = 0x1B3042;
constexpr uint32_t kStatusbarViewTag = 0x1B3017;
// The bar's height in pixels: the native status bar's at the standard resolution.
constexpr int32_t kStatusbarHeight = 22;

class CStatusbar : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A bar owned by `owner`; a given superview takes it in at once.
    CStatusbar(const CObject* owner, CView* superView);
    ~CStatusbar() override;

    // The bar's height when laid out at `width` (16.16).
    Fixed HeightAt(Fixed width) const;
    // Measures the bar: the width as asked, the height HeightAt it.
    void DesiredSizeSelf(TLayoutPB* request) override;

    // Shows the text (null or empty: shows nothing); `flags` bit 0 asks for the delay of a first
    // text, which the native bar brings.
    void SetText(const CStr* text, uint32_t flags);
    void Clear();
    // The text shown (null: none; not counted) and whether one is shown.
    const CStr* Text() const { return shownText; }
    bool Shown() const { return shown; }

private:
    CStr* shownText = nullptr; // owned
    bool shown = false;
};
