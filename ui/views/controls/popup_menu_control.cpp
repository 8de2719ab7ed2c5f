/*
 * Implements two menu controls: one that shows the current value out of a list of choices, and a
 * button with a text or picture title that opens a menu. Factory functions turn construction
 * messages or template records into controls, whose constructors set up command, title and text
 * style before attaching a platform implementation, if there is one. The first control reads its
 * choices and current value from its command and falls back on a string list and a stored number.
 * Changes of the command come back as notices or property changes, which refresh items, title and
 * availability.
 */
#include "ui/views/controls/popup_menu_control.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/item_box.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CENumPopUpMenu::sClass(kCENumPopUpMenuClassTag, kCControlClassTag, 0,
                              &CENumPopUpMenu::RegisterClass);

namespace {

// A list command's entry that is the current value: state byte 1.
constexpr uint16_t kPopUpEntryMarked = 1;
// Only the low byte of an entry's state is compared: 0x0101 counts as marked, 0x0003 does not.
constexpr uint16_t kPopUpEntryStateMask = 0x00FF;
// The most choices a string list gives.
constexpr int32_t kLargestPopUpChoices = 4096;

// The choices are loaded before the value is set, because SetProperty refuses a number that the
// list does not hold. Without a chosen element the first choice is asked for. The status is
// ignored, so a refused number leaves the menu as it was.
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

// The constructors from a command's parameters: the full one (with the implementation's extra
// unless `withExtra` is false) and the short one.
CObject* MakeCommandPopUpMenu(TMessage* m, bool withExtra) {
    // Each element is optional: without a frame the constructor gets null, and a missing or empty
    // measure becomes 0, which leaves the title width alone.
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    TempRef<TValue> measure(m ? m->LookupElement(kElemPopUpMeasure) : nullptr);
    TempRef<TValue> extra(withExtra && m ? m->LookupElement(kElemPopUpExtra) : nullptr);
    // The record is handed on only when it is a message of its own; when it is the construction
    // message itself, the constructor gets null.
    TMessage* record = ConstructionRecord(m);
    return new CENumPopUpMenu(
        TemplateObject(m, kElemCtlOwner), TemplateView(m, kElemCtlParent),
        hasFrame ? &frame : nullptr, TemplateTag(m, kElemCtlViewTag),
        measure && !measure->IsEmpty() ? measure->GetFixed() : 0,
        TemplateObject(m, kElemCtlCommand), TemplateTag(m, kElemCtlCommandTag),
        TemplateObject(m, kElemCtlCommandTarget), extra ? extra->payload : 0, TemplateScript(m),
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)),
        record != m ? record : nullptr);
}

// The class's entry serves the window templates (the record is the message itself) and the
// commands' full constructor.
CObject* MakePopUpMenu(uintptr_t argument) {
    // A message that carries a template record takes its values from that record; any other is
    // read as a command's parameters.
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TemplateRecordOf(m)) return MakeTemplatePopUpMenu(argument);
    return MakeCommandPopUpMenu(m, true);
}

CObject* MakePopUpMenuNoExtra(uintptr_t argument) {
    return MakeCommandPopUpMenu(reinterpret_cast<TMessage*>(argument), false);
}

// The short form: owner, enclosing view, command, control flags and view flags.
CObject* MakeShortPopUpMenu(uintptr_t argument) {
    // Frame, tag, measure, title and script are left out, so the title can come only from the
    // command and the text style only from the window.
    auto* m = reinterpret_cast<TMessage*>(argument);
    CObject* c = TemplateObject(m, kElemCtlCommand);
    return new CENumPopUpMenu(TemplateObject(m, kElemCtlOwner), TemplateView(m, kElemCtlParent),
                              nullptr, 0, 0, c, 0, nullptr, 0, nullptr, nullptr, 0,
                              static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                              static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)),
                              nullptr);
}

uintptr_t PopUpChangedHandler(CObject* self, TMessage* message, uintptr_t notice) {
    auto* menu = static_cast<CENumPopUpMenu*>(self);
    // A command going away is the control's business as for every control.
    if (static_cast<uint32_t>(notice) == kNoticeDeleted)
        return static_cast<uintptr_t>(menu->ChangedNotification(message, kNoticeDeleted));
    // Whatever other notice arrives, and also one without a tag, leads to the same full refresh.
    return static_cast<uintptr_t>(menu->ChangeNotice());
}

} // namespace

void CENumPopUpMenu::RegisterClass() {
    EnterControlMaker(kCENumPopUpMenuClassTag, &MakePopUpMenu);
    EnterControlMaker(kENumPopUpNoExtraConstructor, &MakePopUpMenuNoExtra);
    EnterControlMaker(kENumPopUpShortConstructor, &MakeShortPopUpMenu);
    // The notice is declared as an optional tag in the message's direct object and reaches the
    // handler as its third argument.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PopUpChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CENumPopUpMenu::CENumPopUpMenu(const CObject* owner, CView* parent, const TRect* frame,
                               uint32_t viewTag, Fixed measure, CObject* command,
                               uint32_t commandTag, CObject* target, uintptr_t extra,
                               CScript* script, const CStr* title, int16_t style,
                               uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, style, controlFlags,
               static_cast<uint16_t>(viewFlags | kViewFlagMenuControl)) {
    // The command comes first, since the title may be taken from it, and it is in place when
    // MakeImpl attaches the implementation.
    MakeCommand(command, commandTag, target, message);
    if (title && title->ByteLength() > 0) SetTitle(title, 0);
    // Does nothing when the title given above was set, so an explicit title wins over the
    // command's name.
    TakeTitleFromCommand();
    // Means that the style is still to be taken from a window. It stays 1 when the enclosing view
    // has no window yet, and HierachyChange tries again once the control is added to one.
    styleFromWindow = 1;
    if (style == 0 && parent &&
        MenuControlStyleFromWindow(this, parent->GetWindow(), kPopUpPaletteLikeKind))
        styleFromWindow = 0;
    MakeImpl(extra);
    // Only the implementation knows the title width, so without one, or with a measure of 0 or
    // less, the value is dropped.
    if (impl && measure > 0) impl->SetTitleWidth(measure);
    // The base constructor was given no parent, so that the control enters the hierarchy only
    // here, with command, title, style and implementation ready.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

void CENumPopUpMenu::TakeTitleFromCommand() {
    // Fills an empty title only, so it can be called after every change of command without
    // overwriting a title already there. The control flag turns this off altogether.
    if (Title().ByteLength() > 0 || (ControlFlags() & kControlNoCommandTitle) || !Command()) return;
    TStrSpec name;
    if (!TitleFromCommand(0, nullptr, &name)) return;
    CStr text;
    name.AsString(&text);
    if (text.ByteLength() > 0) SetTitle(&text, 0);
}

int32_t CENumPopUpMenu::ChangeNotice() {
    // The holder takes over a reference without counting one, so the AddRef below supplies the one
    // it releases on return. The menu thus survives the calls in between even if they drop its
    // last other reference.
    TempRef<CENumPopUpMenu> hold(this);
    AddRef();
    // The items are renewed before IsEmpty is asked, as the answer would otherwise tell of the old
    // list.
    if (impl) impl->UpdateItems();
    CCommand* c = Command();
    // Without a command the menu becomes unavailable here, whereas Setup then leaves its
    // availability alone.
    int32_t available = c ? c->Available(this) : 0;
    if (impl && impl->IsEmpty()) available = 0;
    SetAvailable(available);
    return 0;
}

void CENumPopUpMenu::HierachyChange(THierachyInfo* info, int32_t kind) {
    // Asks the window for a style only while none has been settled and the text style is still 0,
    // so a style set in the meantime is kept. The flag is cleared only when a window was found.
    if (styleFromWindow && kind == kHierachyAdded && TextStyleIndex() == 0) {
        if (MenuControlStyleFromWindow(this, GetWindow(), kPopUpPaletteLikeKind))
            styleFromWindow = 0;
    }
    CControl::HierachyChange(info, kind);
}

CENumPopUpMenu::CENumPopUpMenu(const CObject* owner) : CControl(owner) {
    MakeImpl();
}

CENumPopUpMenu::~CENumPopUpMenu() {
    ReleaseImplementation(impl);
}

void CENumPopUpMenu::MakeImpl(uintptr_t extra) {
    // The platform's pop-up menu where the window layer makes one; a posed window shows the
    // choices with a host control of its own.
    if (!gConstructorList || gConstructorList->FindConstructor(kPopupMenuImplTag) <= 0) return;
    impl = static_cast<IENumPopUpMenuImpl*>(
        RequireImplementation(kPopupMenuImplTag, IID_IENumPopUpMenuImpl));
    impl->Attach(this, ControlFlags(), extra);
}

void CENumPopUpMenu::TakeChoices(int16_t listId) {
    // The old choices go even when the id is 0, which therefore means an empty list.
    choices.clear();
    if (listId == 0) return;
    TStringList list(listId, nullptr);
    list.Init();
    const int32_t count = std::min(list.Count(), kLargestPopUpChoices);
    // String lists count from 1, so choice n is stored at choices[n - 1].
    for (int32_t i = 1; i <= count; ++i) {
        CStr text;
        list.GetString(i, &text);
        choices.push_back(text.ToUTF16());
    }
}

std::vector<std::u16string> CENumPopUpMenu::Choices() {
    // With a command, the string list serves only as a fallback. The first GetInfo, which names no
    // item, gives the number of entries in itemBase; then each entry is asked for its name. An
    // itemBase of 3 leads to the items 1, 2 and 3.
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

// The command's own state wins over the stored number, so the menu follows a value that was
// changed elsewhere. If the second of three entries is marked the answer is 2, whatever `chosen`
// holds.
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
        // The command writes through this pointer. The local starts at 0, so an entry whose state
        // is not filled in counts as unmarked.
        entry.state = &state;
        c->GetInfo(this, &entry);
        // The first marked entry ends the search; with none marked, the stored number stands.
        if ((state & kPopUpEntryStateMask) == kPopUpEntryMarked) return i;
    }
    return chosen;
}

void CENumPopUpMenu::Choose(int32_t n) {
    // Numbers outside the current list are ignored, so the command is not performed for an entry
    // it does not offer.
    if (n < 1 || n > static_cast<int32_t>(Choices().size())) return;
    chosen = n;
    // Performed even when the same entry was chosen before. Setting the value property, by
    // contrast, stores the number without performing the command.
    if (CCommand* c = Command()) c->Perform(this, nullptr, static_cast<int16_t>(n), 0);
}

void CENumPopUpMenu::Setup(uint16_t flags) {
    CControl::Setup(flags);
    // Has to come before the question whether the implementation is empty, as in ChangeNotice.
    if (impl) impl->UpdateItems();
    CCommand* c = Command();
    if (!c) return;
    // Unavailable while the command is, or while it offers nothing.
    const bool empty = impl ? impl->IsEmpty() : Choices().empty();
    SetAvailable(empty ? 0 : c->Available(this));
}

void CENumPopUpMenu::SetCommand(CCommand* command) {
    // The base class takes the command first; the implementation is then told of the same one.
    CControl::SetCommand(command);
    if (impl) impl->SetCommand(command);
}

int32_t CENumPopUpMenu::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlValue) {
        // Asks Chosen() rather than the stored number, so the command's mark is respected. The
        // cast through uint16_t keeps a negative number from filling the upper bits of the
        // payload: -1 is passed as 0xFFFF.
        if (out) out->AddToList(kTypeInt16, uintptr_t{static_cast<uint16_t>(Chosen())}, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CENumPopUpMenu::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropUnavailable || tag == kPropUnavailable2) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // Redraws only on a real change; every other status of the base class is reported as 0.
        if (status != kStatusChanged) return 0;
        Invalidate(nullptr, nullptr, 0);
        return kStatusChanged;
    }
    if (tag == kPropControlCommand) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // Runs after the base class has set the new command, whose name is wanted, and fills the
        // title only if it is still empty.
        TakeTitleFromCommand();
        return status;
    }
    // A title that comes with a parameter is left to the base class.
    if (tag == kPropControlTitle && !parameter) {
        // A value without a string leaves the menu without a title.
        TempRef<CStr> text;
        CObject* object = value ? value->ObjectPayload() : nullptr;
        const bool holdsString =
            value && (value->Type() == kTypeCStr || value->Type() == kTypeUnicodeText ||
                      CObject::IsA(object, kCStrClassTag));
        if (holdsString) {
            try {
                // Attach takes over the reference that AcquireStr returns. If the conversion
                // throws, `text` stays null and the title becomes empty, just as for a value
                // without a string.
                text.Attach(value->AcquireStr());
            } catch (CException* x) {
                x->Release();
            }
        }
        const CStr none;
        SetTitle(text ? text.Get() : &none, 0);
        Invalidate(nullptr, nullptr, 0);
        return kStatusChanged;
    }
    if (tag == kPropControlValue) {
        if (!value || value->IsEmpty()) return kStatusBadParameter;
        const int32_t n = value->GetInt32();
        // A choice the list does not hold is refused; the one shown stays.
        if (n < 1 || n > static_cast<int32_t>(Choices().size())) return kStatusBadParameter;
        // Compared with the stored number, not with the command's marked entry. With a command,
        // the new number shows only while no entry is marked, as Chosen() looks at the marks
        // first.
        if (n == chosen) return 0;
        chosen = n;
        return kStatusChanged;
    }
    return CControl::SetProperty(tag, value, parameter);
}

// ---- the pop-down menu ----

TClass CPopDownMenu::sClass(kCPopDownMenuClassTag, kCControlClassTag, 0,
                            &CPopDownMenu::RegisterClass);

namespace {

// A resource id of 0 counts as no resource, though `out` has been written by then; callers must go
// by the result. Without a value `out` keeps what it held.
bool MessageResSpec(TMessage* m, uint32_t tag, TResSpec* out) {
    TempRef<TValue> value(m ? m->LookupElement(tag) : nullptr);
    if (!value || value->IsEmpty()) return false;
    value->GetResSpec(out);
    return out->id != 0;
}

// A template's button: tag, frame and title from the record and the command of the record's
// command tag from the application's list; a construction message gives everything.
CObject* MakePopDownMenu(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // The two forms are kept apart by `fromTemplate`: the menu resource and the command tag are
    // read from `source` in both, while everything else comes from one form only.
    TMessage* record = ConstructionRecord(m);
    const bool fromTemplate = TemplateRecordOf(m) != nullptr;
    TMessage* source = fromTemplate ? record : m;
    TRect frame;
    const bool hasFrame = !fromTemplate && TemplateRect(m, kElemCtlFrame, &frame);
    TResSpec menu{}, picture{};
    const bool hasMenu = MessageResSpec(source, kElemPopDownMenuResource, &menu);
    // A template's menu is of the template's module.
    if (hasMenu && fromTemplate && !menu.file && !menu.domain) {
        // Only a menu that names neither file nor domain takes those of the template; one that
        // names either of them is left as it is.
        TResSpec context;
        if (TemplateResourceContext(record, &context)) {
            menu.file = context.file;
            menu.domain = context.domain;
        }
    }
    const bool hasPicture = !fromTemplate && MessageResSpec(m, kElemPopDownTitlePicture, &picture);
    TempRef<CStr> title(fromTemplate ? nullptr : AcquireTemplateText(m, kElemCtlTitle));
    CObject* parent = fromTemplate ? nullptr : TemplateObject(m, kElemCtlParent);
    // The parent is used only if it is a view, so another object in that element gives a button
    // without an enclosing view. Held by a TempRef, the button is released if reading the
    // template's values throws.
    TempRef<CPopDownMenu> made(new CPopDownMenu(
        fromTemplate ? nullptr : TemplateObject(m, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr, fromTemplate ? 0 : TemplateTag(m, kElemCtlViewTag),
        fromTemplate ? nullptr : TemplateObject(m, kElemCtlCommand),
        TemplateTag(source, kElemCtlCommandTag),
        fromTemplate ? nullptr : TemplateObject(m, kElemCtlCommandTarget), title.Get(),
        hasMenu ? &menu : nullptr,
        fromTemplate ? int16_t{0} : static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        hasPicture ? &picture : nullptr,
        fromTemplate ? uint16_t{0}
                     : static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        // A template's 0x65037 is its frame.
        fromTemplate ? uint16_t{0}
                     : static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)),
        fromTemplate ? nullptr : record));
    // The constructor got neutral values for a template, so these are filled in on the finished
    // button, and Forget then passes its reference to the caller.
    if (fromTemplate) made->TakeTemplateValues(record);
    return made.Forget();
}

} // namespace

void CPopDownMenu::RegisterClass() {
    EnterControlMaker(kCPopDownMenuClassTag, &MakePopDownMenu);
}

CPopDownMenu::CPopDownMenu(const CObject* owner, CView* parent, const TRect* frame,
                           uint32_t viewTag, CObject* command, uint32_t commandTag, CObject* target,
                           const CStr* title, const TResSpec* menuResource, int16_t style,
                           const TResSpec* titlePicture, uint16_t controlFlags, uint16_t viewFlags,
                           TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, nullptr, style, controlFlags,
               static_cast<uint16_t>(viewFlags | kViewFlagMenuControl)) {
    MakeCommand(command, commandTag, target, message);
    if (titlePicture && titlePicture->id != 0) {
        // Works on a copy, so that filling in the base domain for a picture without file or domain
        // does not alter the caller's spec.
        TResSpec spec = *titlePicture;
        if (!spec.file && !spec.domain) spec.domain = BaseDomain();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<Sorvex::ISorvexIconService> service(
            registry ? static_cast<Sorvex::ISorvexIconService*>(registry->AcquireService(
                           Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService))
                     : nullptr);
        // A missing registry or service, or a model that is not made, leaves `titleGraphic` null,
        // and the text title below takes over. The registry and service are released at the end of
        // the block; the model is kept until the destructor.
        if (service)
            titleGraphic = service->CreateIconModel(Sorvex::kSingleIconModel, &spec, nullptr, 0,
                                                    Sorvex::IID_ISorvexIconModel);
    }
    if (!titleGraphic && title && title->ByteLength() > 0) SetTitle(title, 0);
    // Runs after the given title, which therefore wins over the command's name; a picture rules
    // out both.
    if (!titleGraphic) TakeTitleFromCommand();
    styleFromWindow = 1;
    if (style == 0 && parent && MenuControlStyleFromWindow(this, parent->GetWindow(), 0))
        styleFromWindow = 0;
    // The platform's button where the window layer makes one; a posed window shows the
    // control with a host button of its own.
    if (gConstructorList && gConstructorList->FindConstructor(kPopDownMenuImplTag) > 0) {
        impl = static_cast<IPopDownMenuImpl*>(
            RequireImplementation(kPopDownMenuImplTag, IID_IPopDownMenuImpl));
        // Called when command, title and style are settled, but before the button joins the view
        // hierarchy below.
        impl->Attach(this, ControlFlags(), target, menuResource);
    }
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CPopDownMenu::~CPopDownMenu() {
    if (titleGraphic) titleGraphic->Release();
    ReleaseImplementation(impl);
}

IVLUnknown* CPopDownMenu::AcquireTitleGraphic() {
    // The caller gets a reference of its own and must release it; the button keeps the one that
    // its destructor gives back. Null means that the title is text.
    if (titleGraphic) titleGraphic->AddRef();
    return titleGraphic;
}

void CPopDownMenu::TakeTitleFromCommand() {
    // Keeps any title already there, so a later change of command does not rename a button that
    // has one.
    if (Title().ByteLength() > 0 || (ControlFlags() & kControlNoCommandTitle) || !Command()) return;
    TStrSpec name;
    if (!TitleFromCommand(0, nullptr, &name)) return;
    CStr text;
    name.AsString(&text);
    if (text.ByteLength() > 0) SetTitle(&text, 0);
}

bool MenuControlStyleFromWindow(CControl* control, CView* window, int8_t alsoKind) {
    // False tells the caller that no window was found and that it should ask again later.
    if (!window || !window->IsA(kCWindowClassTag)) return false;
    const int8_t kind = static_cast<CWindow*>(window)->Kind();
    // A kind within the palette range gets the palette text style, and so does `alsoKind`. There 0
    // means no further kind, and without that test a window of kind 0 would match it.
    if ((kind >= kFirstPaletteKind && kind <= kLastPaletteKind) ||
        (alsoKind != 0 && kind == alsoKind))
        control->SetTextStyleIndex(kPaletteControlTextStyle);
    // True also for a window that is no palette: the question is settled, and the control keeps
    // the style it has.
    return true;
}

int32_t CPopDownMenu::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropUnavailable || tag == kPropUnavailable2) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // A positive status means a change and redraws the button; the status itself goes back to
        // the caller as it came.
        if (status > 0) Invalidate(nullptr, nullptr, 0);
        return status;
    }
    if (tag == kPropControlCommand) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // A picture stands for the title for good.
        if (!titleGraphic) TakeTitleFromCommand();
        // Passes on the command read back from the control after the base class has handled the
        // value, not the value itself.
        if (impl) impl->SetCommand(Command());
        return status;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CPopDownMenu::HierachyChange(THierachyInfo* info, int32_t kind) {
    // Covers a button made before its window was known. The style is looked up before the base
    // class handles the change, and no longer once a window has been found.
    if (styleFromWindow && kind == kHierachyAdded && TextStyleIndex() == 0) {
        if (MenuControlStyleFromWindow(this, GetWindow(), 0)) styleFromWindow = 0;
    }
    CControl::HierachyChange(info, kind);
}
