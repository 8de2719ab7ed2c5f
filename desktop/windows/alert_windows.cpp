#include "desktop/windows/alert_windows.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/windows/modal_window.h"
#include "runtime/hooks/alert_windows.h"
#include "ui/views/controls/controls.h"
#include "ui/progress/progress.h"
#include "ui/views/windows/window.h"

#include <cstdint>

namespace {

static_assert(kAlertSecondButtonId == kModalCancelAnswer, "the second button cancels");
static_assert(kAlertTextId == kModalFirstTextId, "the text is the window's first static text");

// The sub-view of the window with the tag, or null.
CView* Part(CWindow* window, uint32_t tag) {
    return window->FindSubViewWithTag(tag, nullptr, kFindHiddenToo);
}

// Puts the text into the window's text view; false when it has none that takes a text.
bool PutText(CWindow* window, const CStr& text) {
    CView* view = Part(window, kCautionTextView);
    if (!view || !view->IsA(kCStaticTextClassTag)) return false;
    static_cast<CStaticText*>(view)->SetText(text);
    return true;
}

void SetTitle(CWindow* window, uint32_t tag, const CStr& title) {
    if (title.IsEmpty()) return; // the template's title stays
    if (CView* button = Part(window, tag)) {
        TValue value;
        TempRef<CStr> copy(CStr::Create(title));
        value.Set(copy.Get(), kTypeCStr);
        button->SetProperty(kPropButtonTitle, &value, nullptr);
    }
}

void SetDefault(CWindow* window, uint32_t tag, bool on) {
    if (CView* button = Part(window, tag)) {
        TValue value(kTypeBoolean, uintptr_t{on ? 1u : 0u});
        button->SetProperty(kPropDefaultButton, &value, nullptr);
    }
}

class TWinAlertWindows final : public IAlertWindows {
public:
    void ShowHideProgress(bool show) override { TProgress::ShowHide(show); }

    void ShowCaution(uint32_t templateId, CObject* data, const CStr& text, const CStr& firstTitle,
                     const CStr& secondTitle, bool secondIsDefault) override {
        TempRef<CWindow> window(::PoseModalWindow(templateId, nullptr));
        try {
            window->SetWindowData(data);
            PutText(window.Get(), text);
            SetTitle(window.Get(), kCautionFirstButton, firstTitle);
            SetTitle(window.Get(), kCautionSecondButton, secondTitle);
            if (secondIsDefault) {
                SetDefault(window.Get(), kCautionFirstButton, false);
                SetDefault(window.Get(), kCautionSecondButton, true);
            }
        } catch (...) {
            window->CloseWindow(0);
            throw;
        }
        // The template's second button (or closing the window) cancels what asked.
        if (ShowModal(window.Get()) != kAlertFirstButtonId) Cancel();
    }

    void ShowAlert(uint32_t templateId, const CStr* text, CObject* owner) override {
        TempRef<CWindow> window(::PoseModalWindow(templateId, owner));
        if (text) {
            bool put = false;
            try {
                put = PutText(window.Get(), *text);
            } catch (CException* e) {
                e->Release();
            }
            // A window that cannot take its text is not shown.
            if (!put) {
                window->CloseWindow(0);
                return;
            }
        }
        ShowModal(window.Get());
    }

    CObject* PoseModalWindow(uint32_t templateId, CObject* owner) override {
        return ::PoseModalWindow(templateId, owner);
    }

    int32_t AskUser(uint32_t templateId, CObject* owner, CObject* data) override {
        return AskWithWindow(templateId, owner, data);
    }
};

} // namespace

IAlertWindows& WinAlertWindows() {
    static TWinAlertWindows windows;
    return windows;
}
