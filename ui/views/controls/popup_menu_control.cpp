#include "ui/views/controls/popup_menu_control.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "ui/views/controls/control_impl.h"

#include <algorithm>

TClass CENumPopUpMenu::sClass(kCENumPopUpMenuClassTag, kCControlClassTag, 0,
                              &CENumPopUpMenu::RegisterClass);

namespace {

// A list command's entry that is the current value: state byte 1.
constexpr uint16_t kPopUpEntryMarked = 1;
constexpr uint16_t kPopUpEntryStateMask = 0x00FF;
// The most choices a string list gives.
constexpr int32_t kLargestPopUpChoices = 4096;

CObject* MakeTemplatePopUpMenu(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CENumPopUpMenu> menu(new CENumPopUpMenu(nullptr));
    if (record) {
        menu->TakeTemplateValues(record);
        menu->TakeChoices(static_cast<int16_t>(TemplateElement(record, kElemPopUpChoices, 0)));
        TValue first(kTypeInt16, uintptr_t{static_cast<uint16_t>(
                                     TemplateElement(record, kElemPopUpChosen, 1))});
        menu->SetProperty(kPropControlValue, &first, nullptr);
    }
    return menu.Forget();
}

} // namespace

void CENumPopUpMenu::RegisterClass() {
    EnterControlMaker(kCENumPopUpMenuClassTag, &MakeTemplatePopUpMenu);
}

CENumPopUpMenu::CENumPopUpMenu(const CObject* owner) : CControl(owner) {
    MakeImpl();
}

CENumPopUpMenu::~CENumPopUpMenu() {
    ReleaseImplementation(impl);
}

void CENumPopUpMenu::MakeImpl() {
    // The platform's pop-up menu where the window layer makes one; a posed window shows the
    // choices with a host control of its own.
    if (!gConstructorList || gConstructorList->FindConstructor(kPopupMenuImplTag) <= 0) return;
    impl = static_cast<IENumPopUpMenuImpl*>(
        RequireImplementation(kPopupMenuImplTag, IID_IENumPopUpMenuImpl));
    impl->Attach(this, ControlFlags(), 0);
}

void CENumPopUpMenu::TakeChoices(int16_t listId) {
    choices.clear();
    if (listId == 0) return;
    TStringList list(listId, nullptr);
    list.Init();
    const int32_t count = std::min(list.Count(), kLargestPopUpChoices);
    for (int32_t i = 1; i <= count; ++i) {
        CStr text;
        list.GetString(i, &text);
        choices.push_back(text.ToUTF16());
    }
}

std::vector<std::u16string> CENumPopUpMenu::Choices() {
    CCommand* c = Command();
    if (!c) return choices;
    std::vector<std::u16string> entries;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    c->GetInfo(this, &info);
    for (int16_t i = 1; i <= info.itemBase; ++i) {
        CCommand::TCommandInfo entry;
        TStrSpec name;
        entry.requestKind = kInfoListForm;
        entry.item = i;
        entry.name = &name;
        c->GetInfo(this, &entry);
        CStr text;
        name.AsString(&text);
        entries.push_back(text.ToUTF16());
    }
    // A command that lists nothing leaves the choices given.
    return entries.empty() ? choices : entries;
}

int32_t CENumPopUpMenu::Chosen() {
    CCommand* c = Command();
    if (!c) return chosen;
    // The command's current value: its marked entry.
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    c->GetInfo(this, &info);
    for (int16_t i = 1; i <= info.itemBase; ++i) {
        CCommand::TCommandInfo entry;
        uint16_t state = 0;
        entry.requestKind = kInfoListForm;
        entry.item = i;
        entry.state = &state;
        c->GetInfo(this, &entry);
        if ((state & kPopUpEntryStateMask) == kPopUpEntryMarked) return i;
    }
    return chosen;
}

void CENumPopUpMenu::Choose(int32_t n) {
    if (n < 1 || n > static_cast<int32_t>(Choices().size())) return;
    chosen = n;
    if (CCommand* c = Command()) c->Perform(this, nullptr, static_cast<int16_t>(n), 0);
}

void CENumPopUpMenu::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (impl) impl->UpdateItems();
    CCommand* c = Command();
    if (!c) return;
    // Unavailable while the command is, or while it offers nothing.
    const bool empty = impl ? impl->IsEmpty() : Choices().empty();
    SetAvailable(empty ? 0 : c->Available(this));
}

void CENumPopUpMenu::SetCommand(CCommand* command) {
    CControl::SetCommand(command);
    if (impl) impl->SetCommand(command);
}

int32_t CENumPopUpMenu::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlValue) {
        if (out) out->AddToList(kTypeInt16, uintptr_t{static_cast<uint16_t>(Chosen())}, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CENumPopUpMenu::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropControlValue) {
        if (!value || value->IsEmpty()) return kStatusBadParameter;
        const int32_t n = value->GetInt32();
        // A choice the list does not hold is refused; the one shown stays.
        if (n < 1 || n > static_cast<int32_t>(Choices().size())) return kStatusBadParameter;
        if (n == chosen) return 0;
        chosen = n;
        return kStatusChanged;
    }
    return CControl::SetProperty(tag, value, parameter);
}
