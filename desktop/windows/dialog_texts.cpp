/*
 * Copies strings of one string list into a window, a table row at a time: tag 0 sets the window's
 * title, other tags a static text's text or a control's title.
 */
#include "desktop/windows/dialog_texts.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

void SetDialogTexts(CWindow* window, int16_t list, CDomain* domain, const TDialogText* texts,
                    size_t count) {
    if (!window) return;
    for (size_t i = 0; i < count; ++i) {
        CStr text;
        ResGetString(texts[i].entry, list, domain, &text);
        if (texts[i].tag == 0) {
            window->SetTitle(text);
            continue;
        }
        CView* view = window->FindSubViewWithTag(texts[i].tag, nullptr, 0);
        // A view of neither class keeps its text.
        if (view && view->IsA(kCStaticTextClassTag))
            static_cast<CStaticText*>(view)->SetText(text);
        else if (view && view->IsA(kCControlClassTag))
            static_cast<CControl*>(view)->SetTitle(text);
    }
}
