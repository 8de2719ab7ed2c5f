/*
 * Asks for the records of a mail-merge print in a posed window whose template id is the question's
 * number. The record is both input and output: its values fill the controls, and any answer but
 * cancel writes them back into it. A callback sets the texts from a string list and the check
 * box's visibility, after the record's values are taken and before the host controls are made.
 */
#include "desktop/windows/mail_merge_dialog.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "print/loops/mail_merge_loop.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <string>
#include <vector>

namespace {

// The dialog's texts: the window's title, the two field labels and the check box.
constexpr int16_t kMailMergeTextList = 780;
constexpr int32_t kTextTitle = 1;
constexpr int32_t kTextFirstRecord = 2;
constexpr int32_t kTextLastRecord = 3;
constexpr int32_t kTextSeparateJobs = 4;
// The view tags of the field labels in the template.
constexpr uint32_t kViewFirstLabel = 1;
constexpr uint32_t kViewLastLabel = 2;

CStr Text(int32_t index) {
    CStr text;
    TStringList texts(kMailMergeTextList, nullptr);
    texts.GetString(index, &text);
    return text;
}

void SetLabel(CWindow* window, uint32_t tag, const CStr& text) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, kFindHiddenToo);
    if (view && view->IsA(kCStaticTextClassTag)) static_cast<CStaticText*>(view)->SetText(text);
}

} // namespace

bool AskMailMergeRecords(uint32_t question, CObject* asker, TRecord* record) {
    if (question != kAskMailMergeRecords || !record) return false;
    TempRef<TValue> choice(record->LookupElement(kElemMailMergeSeparateJobs));
    const bool offered = choice && !choice->IsEmpty();
    int32_t chosen = 0;
    // A hidden view gets no host control, so the box must be hidden here, before the controls are
    // made.
    const auto prepare = [offered](CWindow* window) {
        const CStr title = Text(kTextTitle);
        // An empty text leaves the template's title standing.
        if (!title.IsEmpty()) window->SetTitle(title);
        SetLabel(window, kViewFirstLabel, Text(kTextFirstRecord));
        SetLabel(window, kViewLastLabel, Text(kTextLastRecord));
        CView* box =
            window->FindSubViewWithTag(kElemMailMergeSeparateJobs, nullptr, kFindHiddenToo);
        if (!box) return;
        // A job that cannot end its output between records offers no choice.
        box->SetHidden(!offered);
        const CStr label = Text(kTextSeparateJobs);
        TempRef<CStr> copy(CStr::Create(label));
        TValue value;
        value.Set(copy.Get(), kTypeCStr);
        box->SetProperty(kPropControlTitle, &value, nullptr);
    };
    // With no choices given, no list is filled and chosen stays 0; only the answer counts.
    if (AskChoiceWithWindow(question, asker, {}, &chosen, prepare, record) == kModalCancelAnswer)
        Cancel();
    // A hidden check box still writes its state when the window ends, so a record that came
    // without the choice would otherwise leave with one.
    if (!offered) record->DeleteElement(kElemMailMergeSeparateJobs);
    return true;
}
