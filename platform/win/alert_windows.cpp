/*
 * Builds and runs the modal windows for cautions and alerts. FillAlertWindow puts the text and one
 * or two buttons into a posed window through AddControl and sets the answers for the keys, all of
 * which has to happen before ShowModal runs the window. The control ids of the buttons serve as
 * the modal answers too, and a caution turns an answer other than the first button into Cancel().
 * When filling fails, a caution closes its window and passes the exception on, while an alert
 * drops a CException and shows what was built.
 */
#include "platform/win/alert_windows.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "platform/host/window/controls/control_messages.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/input_state.h"
#include "platform/win/modal_window.h"
#include "runtime/alerts/alert_windows.h"
#include "ui/progress.h"
#include "ui/window.h"

#include <cstdint>
#include <string>

namespace {

// Button ids and modal answers are compared with each other, so these two must stay one number.
// Changing just one of them stops the build here.
static_assert(kAlertSecondButtonId == kModalCancelAnswer, "the second button cancels");

// Titles of the buttons when the caution brings none of its own.
constexpr char16_t kFirstTitle[] = u"OK";
constexpr char16_t kSecondTitle[] = u"Cancel";

// Layout in client pixels: with a text 296 wide, the parts and their margins take up 320 by 108.
constexpr int32_t kMargin = 12;
constexpr int32_t kTextHeight = 48;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonHeight = 24;

// Makes one visible child control or throws. For a child window the menu argument of
// CreateWindowExW carries the control id, hence the cast.
HWND AddControl(HWND host, const char16_t* cls, const std::u16string& title, uint32_t style,
                int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    HWND control = CreateWindowExW(0, cls, title.c_str(), kWSChild | kWSVisible | style, x, y,
                                   width, height, host,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                                   gActInstance, nullptr);
    if (!control) ThrowError(kStatusRefused);
    return control;
}

// Fills the posed window: the text above, one or two buttons below, right-aligned.
void FillAlertWindow(CWindow* window, const std::u16string& text, const std::u16string& first,
                     const std::u16string* second, bool secondIsDefault) {
    HWND host = window->WinWindow();
    if (!host) ThrowError(kStatusMissing);
    AddControl(host, kStaticClass, text, kSSLeft, kAlertTextId, kMargin, kMargin, 296,
               kTextHeight);
    const int32_t y = kMargin + kTextHeight + kMargin;
    // 296 + 12 - 88 = 220, so the rightmost button ends at 308, level with the text. With two
    // buttons the second takes 220 and the first moves left to 120.
    int32_t x = 296 + kMargin - kButtonWidth;
    if (second) {
        AddControl(host, kButtonClass, *second,
                   kWSTabStop | (secondIsDefault ? kBSDefPushButton : kBSPushButton),
                   kAlertSecondButtonId, x, y, kButtonWidth, kButtonHeight);
        x -= kButtonWidth + kMargin;
    }
    AddControl(host, kButtonClass, first,
               kWSTabStop | (second && secondIsDefault ? kBSPushButton : kBSDefPushButton),
               kAlertFirstButtonId, x, y, kButtonWidth, kButtonHeight);
    const int32_t defaultAnswer =
        second && secondIsDefault ? kAlertSecondButtonId : kAlertFirstButtonId;
    // Without a second button the cancelling answer is the first button's, so a window with one
    // button gives the same answer for both keys.
    SetModalKeyAnswers(window, defaultAnswer, second ? kAlertSecondButtonId : kAlertFirstButtonId);
}

class TWinAlertWindows final : public IAlertWindows {
public:
    void ShowHideProgress(bool show) override { TProgress::ShowHide(show); }

    void ShowCaution(uint32_t templateId, CObject*, const CStr& text, const CStr& firstTitle,
                     const CStr& secondTitle, bool secondIsDefault) override {
        TempRef<CWindow> window(PoseModalWindow(templateId));
        // An empty title selects the built-in one, so neither button is left blank.
        const std::u16string first =
            firstTitle.IsEmpty() ? std::u16string(kFirstTitle) : firstTitle.ToUTF16();
        const std::u16string second =
            secondTitle.IsEmpty() ? std::u16string(kSecondTitle) : secondTitle.ToUTF16();
        try {
            FillAlertWindow(window.Get(), text.ToUTF16(), first, &second, secondIsDefault);
        } catch (...) {
            // ShowModal is not reached on this path, so the posed window has to be closed here
            // before the exception goes on.
            window->CloseWindow(0);
            throw;
        }
        // The cancelling button (or closing the window) cancels what asked.
        if (ShowModal(window.Get()) != kAlertFirstButtonId) Cancel();
    }

    void ShowAlert(uint32_t templateId, const CStr* text, CObject*) override {
        TempRef<CWindow> window(PoseModalWindow(templateId));
        try {
            FillAlertWindow(window.Get(), text ? text->ToUTF16() : std::u16string(), kFirstTitle,
                            nullptr, false);
        } catch (CException* e) {
            // A window that cannot take its text is shown as it is.
            e->Release();
        }
        // The answer is dropped because an alert has one button and nothing to cancel.
        ShowModal(window.Get());
    }
};

} // namespace

// The object is made on the first call and lives until the program ends; callers do not own it.
IAlertWindows& WinAlertWindows() {
    static TWinAlertWindows windows;
    return windows;
}
