#include "desktop/dialogs/search_dialog.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "components/commands/action_command.h"
#include "core/strings/str.h"
#include "desktop/window_behaviors/native_controls.h"
#include "desktop/windows/modal_window.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "text/search/search_and_replace.h"
#include "ui/views/container.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/windows/window.h"

#include <utility>
#include <vector>

namespace {

// The texts the dialog edits, and the options it ticks.
constexpr uint32_t kTextTags[] = {kPropSaRSearchText, kPropSaRReplaceText};
constexpr uint32_t kOptionTags[] = {kPropSaRMatchCase, kPropSaRWholeWords, kPropSaRExactCharacters};
constexpr uint32_t kDescriptionTags[] = {kPropSaRSearchFormatsText, kPropSaRReplaceFormatsText};

// The message each of the template's buttons sends the search object (Close sends none).
constexpr std::pair<int32_t, uint32_t> kButtonMessages[] = {
    {kSearchDialogFindNext, kMsgSaRFindFromDialog},
    {kSearchDialogReplace, kMsgSaRReplaceFromDialog},
    {kSearchDialogReplaceAll, kMsgSaRReplaceAll},
    {kSearchDialogFindFormat, kMsgSaRFindFormatsFromDialog},
    {kSearchDialogReplaceFormat, kMsgSaRReplaceFormatsFromDialog},
    {kSearchDialogNoFormats, kMsgSaRNoFormatsFromDialog},
};

CSaR* SearchObject() {
    CObject* object = gApplication ? gApplication->LookupTargeteer(kCSaRClassTag) : nullptr;
    return CObject::IsA(object, kCSaRClassTag) ? static_cast<CSaR*>(object) : nullptr;
}

CWindow* WindowOf(CObject* dialog) {
    return CObject::IsA(dialog, kCWindowClassTag) ? static_cast<CWindow*>(dialog) : nullptr;
}

// The buttons of the window that act through commands.
std::vector<CPushButton*> CommandButtons(CView* window) {
    std::vector<CPushButton*> buttons;
    if (!CObject::IsA(window, kCContainerClassTag)) return buttons;
    auto* views = static_cast<CContainer*>(window);
    for (int32_t i = 1; i <= views->SubViewCount(); ++i)
        if (CView* view = views->Index2SubView(i); CObject::IsA(view, kCPushButtonClassTag))
            if (auto* button = static_cast<CPushButton*>(view); button->Command())
                buttons.push_back(button);
    return buttons;
}

// The buttons ask the search object again whether they can act (a text typed or cleared, the
// formats changed). Only marked (`now` false) while the search object is at work: asked in the
// middle of a search it cannot answer, and the click asks anyway.
void SetUpButtons(CView* window, bool now = true) {
    for (CPushButton* button : CommandButtons(window)) {
        button->Command()->MarkStateDirty(false);
        if (!now) continue;
        try {
            button->DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
}

// A field of the dialog: what it holds decides which buttons can act. A field of a modeless
// window takes Return and Escape itself, also when it stays the window's target while the
// keyboard has moved on to a button; it hands them on to the window's keyboard, where Return
// presses the button that has the keyboard, else the default one (Find Next) when it can act,
// and Escape closes the window as its Close button does.
class CSearchDialogField final : public CEditText {
public:
    explicit CSearchDialogField(CView* parent)
        : CEditText(nullptr, parent, nullptr, 0, kEditTextDefaultMaxLength, 0, 1, 0, 0, 0, 0) {}
    void TextChanged() override {
        CEditText::TextChanged();
        SetUpButtons(Window());
    }
    void OKOrCancel(bool ok) override {
        // Where the keyboard is before the end of entry can move it.
        HWND focus = GetFocus();
        // Return ends no entry: the keyboard stays in the field for the next search, where the
        // end would hand it to the control beneath the field's selection ("Search in").
        if (!ok) CEditText::OKOrCancel(false);
        HWND dialog = NativeControlDialogWindow(this);
        if (!dialog) return;
        if (ok)
            PressDialogReturn(dialog, focus);
        else
            PressDialogEscape(dialog);
    }
};

TRect FrameOf(CView* view) {
    TRect frame{};
    view->SizeInfo(0, &frame);
    return frame;
}

CStr RecordText(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
    return text ? *text.Get() : CStr();
}

template <typename T>
T* TaggedView(CWindow* window, uint32_t tag, uint32_t classTag) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
    return CObject::IsA(view, classTag) ? static_cast<T*>(view) : nullptr;
}

// The "Search in" pop-up offers the scopes by name, the current one (from 1) chosen.
void ShowScopes(CWindow* window, const std::vector<std::u16string>& names, int32_t current) {
    auto* scopes =
        TaggedView<CENumPopUpMenu>(window, kModalChoicePopupTag, kCENumPopUpMenuClassTag);
    if (!scopes) return;
    scopes->SetChoices(std::vector<std::u16string>(names));
    if (current >= 1) {
        TValue chosen(kTypeInt16, uintptr_t{static_cast<uint16_t>(current)});
        scopes->SetProperty(kPropControlValue, &chosen, nullptr);
    }
}

// The template's labels of the texts become edit fields, its buttons send messages.
void Build(CWindow* window, CSaR* saR) {
    for (const uint32_t tag : kTextTags) {
        CView* label = window->FindSubViewWithTag(tag, nullptr, 0);
        if (!label || !label->SuperView()) continue;
        CView* parent = label->SuperView();
        const TRect frame = FrameOf(label);
        parent->RemoveSubView(label, kRemoveForDisposal);
        TempRef<CSearchDialogField> field(new CSearchDialogField(parent));
        field->SetTag(tag);
        field->Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
    }
    std::vector<CPushButton*> buttons;
    const int32_t count = window->SubViewCount();
    for (int32_t i = 1; i <= count; ++i)
        if (CView* view = window->Index2SubView(i); CObject::IsA(view, kCPushButtonClassTag))
            buttons.push_back(static_cast<CPushButton*>(view));
    // A click ends nothing: the button's command asks the search object whether it can act,
    // and sends it its message while the dialog stays. Close keeps its answer, which closes.
    for (CPushButton* button : buttons) {
        uint32_t message = 0;
        for (const auto& [answer, sent] : kButtonMessages)
            if (button->Answer() == answer) message = sent;
        if (!message) continue;
        button->SetAnswer(0);
        TempRef<CActionCommand> command(new CActionCommand(0, saR, 0, message, nullptr, 0));
        button->SetCommand(command.Get());
    }
    // Where to search: the scopes the search object offers.
    int32_t current = 0;
    const std::vector<std::u16string> names = saR->ScopeNames(&current);
    ShowScopes(window, names, current);
}

void ShowRecord(CWindow* window, TRecord* record, uint32_t changeTag) {
    for (const uint32_t tag : kTextTags) {
        if (changeTag != tag) continue;
        if (auto* field = TaggedView<CEditText>(window, tag, kCEditTextClassTag)) {
            const CStr text = RecordText(record, tag);
            if (!(field->Text().Equal(text, 0) && field->Text().Len() == text.Len()))
                field->SetText(&text);
        }
    }
    for (const uint32_t tag : kTextTags)
        if (changeTag == tag) return;
    for (const uint32_t tag : kOptionTags)
        if (auto* box = TaggedView<CCheckBox>(window, tag, kCCheckBoxClassTag))
            box->SetState(RecordBoolean(record, tag) ? kButtonOn : kButtonOff);
    for (const uint32_t tag : kDescriptionTags)
        if (auto* label = TaggedView<CStaticText>(window, tag, kCStaticTextClassTag))
            label->SetText(RecordText(record, tag));
    bool formats = false;
    for (const uint32_t tag : kDescriptionTags)
        formats = formats || changeTag == tag;
    SetUpButtons(window, formats);
}

void ReadDialog(CObject* dialog, TRecord* record, int32_t* scope) {
    RunOnMainThread([&] {
        CWindow* window = WindowOf(dialog);
        if (!window) return;
        for (const uint32_t tag : kTextTags)
            if (auto* field = TaggedView<CEditText>(window, tag, kCEditTextClassTag))
                PutRecordField(record, tag, field->Text().ToUTF16());
        for (const uint32_t tag : kOptionTags)
            if (auto* box = TaggedView<CCheckBox>(window, tag, kCCheckBoxClassTag))
                PutRecordBoolean(record, tag, box->State() == kButtonOn);
        if (auto* scopes =
                TaggedView<CENumPopUpMenu>(window, kModalChoicePopupTag, kCENumPopUpMenuClassTag))
            *scope = scopes->Chosen();
    });
}

void ShowDialog(CObject* dialog, TRecord* record, uint32_t changeTag) {
    RunOnMainThread([&] {
        if (CWindow* window = WindowOf(dialog)) ShowRecord(window, record, changeTag);
    });
}

void ShowDialogScopes(CObject* dialog, const std::vector<std::u16string>* names, int32_t current) {
    RunOnMainThread([&] {
        if (CWindow* window = WindowOf(dialog)) ShowScopes(window, *names, current);
    });
}

void BindDialog(CObject* dialog, CObject* target) {
    CWindow* window = WindowOf(dialog);
    CContextTarget* context = window ? window->ContextTarget() : nullptr;
    if (!context) return;
    // The window's controls address the search object.
    TToken named(target, nullptr);
    context->GrapMainTarget(&named);
}

const TSearchDialogFace sFace{&ReadDialog, &ShowDialog, &BindDialog, &ShowDialogScopes};

void OpenSearchDialogWindow(CObject*) {
    OpenSearchDialog();
}

} // namespace

CWindow* OpenSearchDialog() {
    ITemplateWindows* windows = TemplateWindows();
    CSaR* saR = SearchObject();
    if (!windows || !saR) return nullptr;
    if (CObject* open = windows->FindWindow(kSearchDialog)) {
        windows->SelectWindow(open);
        return WindowOf(open);
    }
    TempRef<CObject> made(windows->CreateWindow(kSearchDialog, nullptr));
    CWindow* window = WindowOf(made.Get());
    if (!window) return nullptr;
    try {
        RunOnMainThread([&] {
            Build(window, saR);
            TRecord record(kTypeRecord);
            saR->FillDialogRecord(&record);
            for (const uint32_t tag : kTextTags)
                ShowRecord(window, &record, tag);
            ShowRecord(window, &record, 0);
        });
        windows->ShowWindow(window);
        // The user types the text to find. Shown, the window is the search object's open one:
        // its buttons ask it whether they can act (the template's own states say they can).
        RunOnMainThread([&] {
            SetUpButtons(window);
            if (auto* field = TaggedView<CEditText>(window, kPropSaRSearchText, kCEditTextClassTag))
                field->MakeTarget();
        });
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
    return window;
}

void InstallSearchDialog() {
    SetWindowOpener(kSearchDialog, &OpenSearchDialogWindow);
    SetSearchDialogFace(&sFace);
}
