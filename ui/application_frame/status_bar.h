// CStatusbar: the status line at the bottom of the application frame, which shows the help text
// of the menu item under the mouse. It is measured at a width (its height does not depend on the
// width), keeps the text it shows and hands it to its platform part, the native status bar
// (IStatusbarImpl), which also shows the lock keys' indicators.
#pragma once

#include "ui/views/view.h"

#include <cstdint>

class CStr;
class IStatusbarImpl;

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
    // Forwards a command to the native bar (3 toggles its third indicator).
    void NativeCommand(int32_t command);
    IStatusbarImpl* Native() const { return native; }
    // The text shown (null: none; not counted) and whether one is shown.
    const CStr* Text() const { return shownText; }
    bool Shown() const { return shown; }

private:
    IStatusbarImpl* native = nullptr; // held by the aggregate
    CStr* shownText = nullptr;        // owned
    bool shown = false;
};
