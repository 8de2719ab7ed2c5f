#include "ui/views/controls/controls.h"
#include "ui/views/controls/control_impl.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "components/commands/prop_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/strings/access_key_str.h"
#include "core/strings/str_spec.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "graphics/focus/window_access.h"
#include "host/window/window_calls.h"
#include "host/window/window_types.h"
#include "runtime/application/actors/context_target.h"
#include "text/styles/ui_text_styles.h"
#include "ui/scripts/script.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layout.h"
#include "ui/views/panels/panel.h"
#include "ui/views/panels/simple_selection.h"
#include "ui/views/sub_views.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/window_target_hold.h"

#include <cstring>

TClass CControl::sClass(kCControlClassTag, kCContainerClassTag, 0, &CControl::RegisterClass);

bool TemplateResourceContext(TMessage* message, TResSpec* out) {
    TempRef<TValue> constructorValue(message ? message->LookupElement(kElemConstructor) : nullptr);
    if (!constructorValue || constructorValue->Type() != kTypeConstructorPtr ||
        constructorValue->payload == 0)
        return false;
    reinterpret_cast<Sorvex::IConstructor*>(constructorValue->payload)->GetResourceContext(out);
    return true;
}

CView* TemplateSuperView(TMessage* message) {
    TempRef<TValue> parent(message ? message->LookupElement(kElemTemplateParent) : nullptr);
    if (!parent || parent->Type() != kTypeObjectPtr || parent->payload == 0) return nullptr;
    TempRef<TValue> constructorValue(message->LookupElement(kElemConstructor));
    if (!constructorValue || constructorValue->Type() != kTypeConstructorPtr) return nullptr;
    auto* constructor = reinterpret_cast<Sorvex::IConstructor*>(constructorValue->payload);
    // The element's bits could have been changed by a format: it is trusted only as the object
    // the level began with.
    TempRef<Sorvex::IConstructorObjects> objects(static_cast<Sorvex::IConstructorObjects*>(
        constructor->AcquireObjects(IID_IConstructorObjects)));
    CObject* first = nullptr;
    if (!objects || !objects->GetObject(1, &first) || !first) return nullptr;
    if (reinterpret_cast<uintptr_t>(first) != parent->payload) return nullptr;
    if (!first->IsA(kCViewClassTag)) return nullptr;
    auto* view = static_cast<CView*>(first);
    return view->CanContain() ? view : nullptr;
}

TMessage* ConstructionRecord(TMessage* message) {
    TempRef<TValue> record(message ? message->LookupElement(kElemConstructMessage) : nullptr);
    if (!record || record->Type() != kTypeMessagePtr || !record->payload) return nullptr;
    return reinterpret_cast<TMessage*>(record->payload);
}

void EnterControlMaker(uint32_t tag, CObject* (*make)(uintptr_t)) {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(tag, make);
    gConstructorList->AddParameter(maker, kParamMessage, kTypeMessagePtr, 0, 0, 0);
}

int32_t TemplateElement(TMessage* message, uint32_t tag, int32_t otherwise) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value ? value->GetInt32() : otherwise;
}

CObject* TemplateObject(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value ? value->ObjectPayload() : nullptr;
}

CStr* AcquireTemplateText(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value ? value->AcquireStr() : nullptr;
}

bool TemplateRect(TMessage* message, uint32_t tag, TRect* out) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    if (!value || value->Type() != kTypeFixedRect || !value->payload) return false;
    Fixed r[4];
    std::memcpy(r, reinterpret_cast<const void*>(value->payload), sizeof r);
    *out = TRect(r[0], r[1], r[2], r[3]);
    return true;
}

void TakeTemplateFrame(CView* view, TMessage* message) {
    TRect frame;
    if (!TemplateRect(message, kElemTemplateViewFrame, &frame)) return;
    view->SetLocation(TPoint(frame.left, frame.top));
    view->SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
}

namespace {

// The script runs with the control as its receiver; what it throws is dropped.
bool RunControlScript(CScript* script, CControl* control, uint32_t events) {
    if (!script) return false;
    try {
        return CScript::Execute(script, nullptr, control, events, 0);
    } catch (CException* x) {
        x->Release();
        return false;
    }
}

uintptr_t ScriptMessageHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CControl*>(self)->ScriptMessage(message));
}

uintptr_t ControlChangedHandler(CObject* self, TMessage* message, uintptr_t notice) {
    return static_cast<uintptr_t>(
        static_cast<CControl*>(self)->ChangedNotification(message, static_cast<uint32_t>(notice)));
}

} // namespace

void CControl::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ControlChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgScriptMessage | query, &ScriptMessageHandler);
}

CControl::CControl(const CObject* owner) : CContainer(owner) {}

CControl::CControl(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                   uint32_t layoutClass, const TResSpec* resSpec, CScript* s, int16_t style,
                   uint16_t flags, uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, viewFlags), controlFlags(flags), script(s),
      textStyle(style) {
    if (script) script->AddRef();
    if (tag) SetTag(tag);
    if (superView) superView->AddSubView(this, nullptr, 0);
    MakeLayoutFromClass(this, layoutClass, resSpec);
}

CControl::~CControl() {
    if (command) {
        try {
            command->RegisterUI(1, this, this, 0);
        } catch (CException* x) {
            x->Release();
        }
        command->Release();
    }
    if (title) title->Release();
    if (script) script->Release();
}

IVLUnknown* CControl::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IViewNotification) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<Sorvex::IViewNotification*>(this);
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

void CControl::VisibilityWillChange(bool visible) {
    // The control's own hooks and behaviours heard of the change already (the view update
    // scheduler dispatches them before it tells the notified parts).
    if (!command) return;
    if (visible) {
        command->RegisterUI(0, this, this, 0);
        DoSetup(0);
    } else if (!(controlFlags & kControlHiddenWhenUnavailable)) {
        command->RegisterUI(1, this, this, 0);
    }
}

void CControl::Setup(uint16_t) {
    if (!script || !(script->EventMask() & kScriptEventSetup)) return;
    script->ClearStack();
    RunControlScript(script, this, kScriptEventSetup);
}

int32_t CControl::SetValue(const TValue*, CObject*) {
    return kStatusValueNotSupported;
}

uint16_t CControl::HandleKeyEvent(CSelection*, int32_t, int32_t, uint16_t, const TEventData&,
                                  const TShortcutDesc*) {
    return 0;
}

const CStr* CControl::AcquireTitle() {
    if (title) title->AddRef();
    return title;
}

const CStr& CControl::Title() const {
    static const CStr* const kNoTitle = new CStr();
    return title ? *title : *kNoTitle;
}

int16_t CControl::GetNewControlID() {
    static int16_t next = kFirstControlID;
    const int16_t id = next;
    next = next == kLastControlID ? kFirstControlID : static_cast<int16_t>(next - 1);
    return id;
}

IVLUnknown* CControl::AcquireImplementation(uint32_t constructorTag, const TGUID& iid, bool swapped,
                                            bool* made) {
    if (made) *made = false;
    TGenericFunction fn = nullptr;
    if (!gConstructorList || gConstructorList->FindConstructor(constructorTag, &fn) <= 0 || !fn)
        return nullptr;
    TempRef<IVLUnknown> outer(AcquireAggregation(IID_IVLUnknown));
    TMessage message(constructorTag, nullptr);
    TValue controlValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this));
    TValue outerValue(kTypeControlImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
    if (swapped) message.AddElement(kElemControlImplOuter, &outerValue, true);
    message.AddElement(kElemControlImplControl, &controlValue, true);
    if (!swapped) message.AddElement(kElemControlImplOuter, &outerValue, true);
    CObject* object = gConstructorList->Construct(&message);
    if (!object) return nullptr;
    if (made) *made = true;
    IVLUnknown* answer = object->AcquireInterface(iid);
    // The aggregate keeps the implementation.
    object->Release();
    return answer;
}

IVLUnknown* CControl::RequireImplementation(uint32_t constructorTag, const TGUID& iid,
                                            bool swapped) {
    TGenericFunction fn = nullptr;
    if (!gConstructorList || gConstructorList->FindConstructor(constructorTag, &fn) <= 0 || !fn)
        ThrowError(kStatusMissing);
    const int32_t holders = HolderCount();
    IVLUnknown* answer = AcquireImplementation(constructorTag, iid, swapped);
    if (!answer) ThrowMissingInterface(iid);
    implementationCounted = HolderCount() == holders;
    if (!implementationCounted) answer->Release();
    return answer;
}

IVLUnknown* CControl::ImplementationIfMade(uint32_t constructorTag, const TGUID& iid) {
    if (!gConstructorList || gConstructorList->FindConstructor(constructorTag) <= 0) return nullptr;
    const int32_t holders = HolderCount();
    bool made = false;
    IVLUnknown* answer = AcquireImplementation(constructorTag, iid, false, &made);
    if (!made) return nullptr;
    if (!answer) ThrowMissingInterface(iid);
    implementationCounted = HolderCount() == holders;
    if (!implementationCounted) answer->Release();
    return answer;
}

void CControl::ReleaseImplementation(IVLUnknown* answer) {
    if (answer && implementationCounted) answer->Release();
}

void CControl::SetScript(CScript* s) {
    if (s == script) return;
    if (s) s->AddRef();
    if (script) script->Release();
    script = s;
}

void CControl::MakeCommand(CObject* source, uint32_t commandTag, CObject* target,
                           TMessage* message) {
    CCommand* made = nullptr;
    if (source) {
        if (source->IsA(kCCommandClassTag)) {
            made = static_cast<CCommand*>(source);
            made->AddRef();
        } else if (source->IsA(kCControlClassTag)) {
            made = static_cast<CControl*>(source)->Command();
            if (made) made->AddRef();
        }
    } else if (commandTag == 0) {
        return;
    } else if ((commandTag & 0xF) == 2 || (commandTag & 0xF) == 6) {
        if (!message) return;
        const uint32_t before = message->MessageTag();
        message->SetMessageTag(commandTag);
        CObject* object = nullptr;
        try {
            object = gConstructorList->Construct(message);
        } catch (...) {
            message->SetMessageTag(before);
            throw;
        }
        message->SetMessageTag(before);
        if (object && !object->IsA(kCCommandClassTag)) {
            object->Release();
            object = nullptr;
        }
        made = static_cast<CCommand*>(object);
    } else {
        // The application's list knows its commands by their tag alone.
        (void)target;
        // The answer is counted already.
        if (CCommandList* list = ApplicationCommandList())
            made = list->LookupCommandObject(commandTag);
        if (Tag() == 0) SetTag(commandTag);
    }
    if (!made) return;
    TempRef<CCommand> hold(made);
    SetCommand(made);
}

void CControl::SetCommand(CCommand* c) {
    if (c == command) return;
    CCommand* old = command;
    if (old) old->RegisterUI(1, this, this, 0);
    if (c) c->AddRef();
    command = c;
    if (old) old->Release();
    if (!c) return;
    if (Tag() == 0 && c->IsA(kCPropCommandClassTag))
        SetTag(static_cast<CPropCommand*>(c)->PropertyTag());
    if (controlFlags & kControlPanelTarget) {
        if (CPanel* p = Panel()) {
            UsePanelTarget(c, p);
            if (p->PanelFlags() & kPanelDelaysCommands) p->AddDelayedCommand(c);
        }
    }
    if (VisibleOnScreen() || (controlFlags & kControlHiddenWhenUnavailable))
        c->RegisterUI(0, this, this, 0);
    if (old) {
        try {
            DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
}

void CControl::DoSetup(uint16_t flags) {
    ZombieHold();
    CException* failure = nullptr;
    RunOnMainThread([&] {
        if (!CObject::TestZombie(this)) return;
        try {
            Setup(flags);
            Changed(0, true);
        } catch (CException* x) {
            failure = x;
        }
    });
    // May free the control: nothing of it is touched afterwards.
    CObject::ZombieFree(this);
    if (failure) throw failure;
}

bool CControl::RunScript(uint32_t events) {
    return RunControlScript(script, this, events);
}

int32_t CControl::ScriptMessage(TMessage* message) {
    if (!script) return kStatusNotHandled;
    const uint32_t tag = message->MessageTag();
    const uint32_t event = (tag & kMsgQueryBit) ? kScriptEventQuery : kScriptEventMessage;
    if (!(script->EventMask() & event)) return kStatusNotHandled;
    script->ClearStack();
    script->Push(message, true);
    if (!CScript::Execute(script, nullptr, this, event, static_cast<int32_t>((tag >> 4) & ~0x80u)))
        return kStatusNotHandled;
    TValue top;
    if (!script->Pop(&top)) ThrowError(kStatusScriptUnderflow);
    return static_cast<int32_t>(top.payload);
}

int32_t CControl::ChangedNotification(TMessage*, uint32_t tag) {
    if (tag == kNoticeDeleted) {
        if (VisibleOnScreen() && gApplication) {
            TempRef<TMessage> notice(new TMessage(kMsgChanged, this));
            gApplication->PostNotification(notice.Get(), this);
        }
        return 0;
    }
    if (VisibleOnScreen() || (controlFlags & kControlHiddenWhenUnavailable)) {
        try {
            DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
    return 0;
}

bool CControl::SetTitle(const CStr* t, uint16_t flags) {
    if (t && t->IsA(kCAccessKeyStrClassTag) &&
        static_cast<const CAccessKeyStr*>(t)->IsOverwrite()) {
        const uint8_t key = static_cast<const CAccessKeyStr*>(t)->KeyByte();
        if (title && title->IsA(kCAccessKeyStrClassTag)) {
            auto* mine = static_cast<CAccessKeyStr*>(title);
            if (mine->KeyByte() == key) return false;
            mine->SetAccessKeyPos(key);
        } else {
            auto* keyed = new CAccessKeyStr();
            if (title) *keyed = *title;
            keyed->SetAccessKeyPos(key);
            if (title) title->Release();
            title = keyed;
        }
    } else {
        if (title && t && title->Equal(*t, 0) &&
            (title->IsA(kCAccessKeyStrClassTag) == t->IsA(kCAccessKeyStrClassTag)) &&
            (!t->IsA(kCAccessKeyStrClassTag) ||
             static_cast<const CAccessKeyStr*>(title)->KeyByte() ==
                 static_cast<const CAccessKeyStr*>(t)->KeyByte()))
            return false;
        if (!title && !t) return false;
        CStr* copy = nullptr;
        if (t)
            copy = t->IsA(kCAccessKeyStrClassTag)
                       ? new CAccessKeyStr(*static_cast<const CAccessKeyStr*>(t))
                       : CStr::Create(*t);
        if (title) title->Release();
        title = copy;
    }
    UpdateControlTitle(flags);
    return true;
}

void CControl::UpdateControlTitle(uint16_t flags) {
    TempRef<ISorvexDisplayTitle> display(
        static_cast<ISorvexDisplayTitle*>(AcquireInterface(IID_ISorvexDisplayTitle)));
    if (!display) return;
    TempRef<CStr> text(title ? (title->IsA(kCAccessKeyStrClassTag)
                                    ? new CAccessKeyStr(*static_cast<CAccessKeyStr*>(title))
                                    : CStr::Create(*title))
                             : new CStr());
    // Only the control's own values fill the placeholders.
    if (flags & 1) text->ProcessParams(nullptr, this, nullptr, 0);
    display->SetDisplayTitle(*text.Get());
}

bool CControl::TitleFromCommand(int32_t index, const TValue* value, TStrSpec* out) const {
    if (!command) return false;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoTitle;
    info.item = static_cast<int16_t>(index);
    info.parameter = value;
    info.name = out;
    command->GetInfo(const_cast<CControl*>(this), &info);
    return !out->IsEmpty();
}

void CControl::UpdateTitleFromCommand(int32_t index, const TValue* value) {
    if (!command) return;
    int32_t keyPos = 0;
    if (title) {
        if (!title->IsA(kCAccessKeyStrClassTag)) return;
        auto* keyed = static_cast<CAccessKeyStr*>(title);
        if (!keyed->IsEmpty() || keyed->KeyByte() == 0) return;
        keyPos = keyed->KeyByte();
    }
    TStrSpec spec;
    if (!TitleFromCommand(index, value, &spec)) return;
    CStr text;
    spec.AsString(&text);
    if (title) {
        *title = text;
        static_cast<CAccessKeyStr*>(title)->SetAccessKeyPos(keyPos);
    } else {
        title = CStr::Create(text);
    }
}

bool CControl::GetHelpText(uint32_t kind, TValue* out, const TValue* parameter, int16_t index) {
    TempRef<CStr> text(CView::AcquireHelpText(this, kind));
    if ((!text || text->IsEmpty()) && !(controlFlags & kControlNoCommandHelp) && command) {
        auto* filled = new CStr();
        text = TempRef<CStr>(filled);
        CCommand::TCommandInfo info;
        info.requestKind = kInfoHelp;
        info.item = index;
        info.parameter = parameter;
        if (kind == kPropToolTip)
            info.header = filled;
        else
            info.title = filled;
        command->GetInfo(this, &info);
    }
    if (!text || text->IsEmpty()) return false;
    out->AddToList(text.Get(), kTypeCStr, true);
    return true;
}

bool CControl::Dirty() {
    TValue value;
    if (HandleGetProp(kPropDirty, &value, nullptr, false) < 0) return false;
    return value.GetBoolean();
}

void CControl::ResetDirty() {
    TValue no(kTypeBoolean, 0);
    HandleSetProp(kPropDirty, &no, nullptr);
}

int32_t CControl::SetAvailable(int32_t available) {
    TValue value =
        available < 0 ? TValue(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(available)))
                      : TValue(kTypeBoolean, available == 0 ? 1u : 0u);
    return HandleSetProp(kPropUnavailable, &value, nullptr);
}

int32_t CControl::SetAvailability(uint32_t tag, const TValue* value) {
    uint16_t bits = 0;
    bool passOn = true;
    if (tag == kPropUnavailable2) {
        bits = static_cast<uint16_t>((controlFlags & kControlUnavailable) |
                                     (value->GetBoolean() ? kControlUnavailable2 : 0));
    } else if (value->Type() == kTypeInt32) {
        const int32_t v = value->GetInt32();
        bits = v == 0 ? kControlUnavailable : v < 0 ? kControlUnavailable2 : 0;
        passOn = false;
    } else {
        bits = value->GetBoolean() ? kControlUnavailable : 0;
    }
    const uint16_t old = controlFlags;
    uint16_t flags = static_cast<uint16_t>((old & ~kControlAvailabilityBits) | bits);
    if (flags == old) return 0;
    if (!(flags & kControlUnavailable)) {
        // A control cannot be available inside an unavailable control.
        for (CView* v = SuperView(); v; v = v->SuperView())
            if (v->IsA(kCControlClassTag))
                flags |= static_cast<CControl*>(v)->ControlFlags() & kControlAvailabilityBits;
        if (flags == old) return 0;
    }
    controlFlags = flags;
    if (controlFlags & kControlHiddenWhenUnavailable)
        DispatchSetVisible(!(controlFlags & kControlUnavailable));
    if (passOn) SetSubViewsProperty(tag, const_cast<TValue*>(value));
    Changed(tag, true);
    return kStatusChanged;
}

int32_t CControl::SetSubViewsProperty(uint32_t tag, TValue* value) {
    bool changed = false;
    ForEachSubView(this, 0, [&](CView* sub) {
        if (sub->HandleSetProp(tag, value, nullptr) == kStatusChanged) changed = true;
        return true;
    });
    return changed ? kStatusChanged : 0;
}

CPanel* CControl::Panel() {
    // A control is never a panel itself: the nearest panel above it.
    return EnclosingPanel(this);
}

CControl* CControl::GetControl(uint32_t tag, CControl*) {
    CView* scope = Panel();
    if (!scope) scope = GetWindow();
    if (!scope) scope = this;
    CView* found = scope->FindViewWithTag(tag, nullptr, 0);
    return found && found->IsA(kCControlClassTag) ? static_cast<CControl*>(found) : nullptr;
}

bool CControl::SendImmediate() {
    CPanel* p = Panel();
    return !(p && (p->PanelFlags() & kPanelDelaysCommands));
}

TStyleData* CControl::TextStyle() const {
    return UITextStyle(textStyle);
}

int32_t CControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropToolTip:
    case kPropStatusHelp:
        return GetHelpText(tag, out, parameter, 0) ? kStatusPropertyAdded : kStatusRefused;
    case kPropFourFifthsPoint: {
        // Each fifth truncated toward zero, as the 16.16 values divide.
        const TPoint& size = Size();
        const Fixed point[2] = {size.x - size.x / 5, size.y - size.y / 5};
        out->AddToList(kTypeFixedPointValue, point, sizeof point, false, true);
        return 0;
    }
    case kPropUnavailable2:
    case kPropUnavailable:
    case kPropDirty: {
        const uint16_t bit = tag == kPropUnavailable2  ? kControlUnavailable2
                             : tag == kPropUnavailable ? kControlUnavailable
                                                       : kControlDirty;
        out->AddToList(kTypeBoolean, uintptr_t{(controlFlags & bit) ? 1u : 0u}, true);
        return 0;
    }
    case kPropControlCommand:
        if (!command) return kStatusRefused;
        out->AddToList(command, kTypeObjectPtr, true);
        return 0;
    case kPropControlCommandTag:
        out->AddToList(kTypeTag, uintptr_t{command ? command->CommandTag() : 0u}, true);
        return 0;
    case kPropControlTitle: {
        TempRef<CStr> copy(title ? CStr::Create(*title) : new CStr());
        out->AddToList(copy.Get(), kTypeCStr, true);
        return 0;
    }
    case kPropSelectionToken:
    case kPropObjectToken:
        return kStatusRefused;
    default:
        break;
    }
    const int32_t status = CContainer::GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && command)
        return command->HandleGetProp(tag, out, parameter, flag);
    return status;
}

int32_t CControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropViewFrame: {
        if (!value) return kStatusBadParameter;
        TempRef<TValue> rect(value->Convert(kTypeFixedRect));
        if (!rect || !rect->payload) return kStatusBadParameter;
        Fixed r[4];
        std::memcpy(r, reinterpret_cast<const void*>(rect->payload), sizeof r);
        if (TPoint(r[0], r[1]) != Location() || TPoint(r[2] - r[0], r[3] - r[1]) != Size())
            Resize(r[0], r[1], r[2], r[3], 0);
        return kStatusChanged;
    }
    case kPropControlCommandScript:
        return command ? command->HandleSetProp(tag, value, parameter) : kStatusRefused;
    case kPropScript: {
        if (!value) return kStatusBadParameter;
        CObject* object = value->ObjectPayload();
        if (object && !object->IsA(kCScriptClassTag)) return kStatusBadParameter;
        auto* s = static_cast<CScript*>(object);
        if (s == script) return 0;
        SetScript(s);
        return kStatusChanged;
    }
    case kPropUnavailable2:
    case kPropUnavailable:
        if (!value) return kStatusBadParameter;
        return SetAvailability(tag, value);
    case kPropDirty:
        if (!value) return kStatusBadParameter;
        return value->SetFlag(&controlFlags, kControlDirty);
    case kPropControlValue: {
        CObject* sender = parameter && parameter->Type() == kTypeSenderObject
                              ? parameter->ObjectPayload()
                              : nullptr;
        const int32_t status = SetValue(value, sender);
        return status == kStatusValueNotSupported ? kStatusRefused : status;
    }
    case kPropControlCommand: {
        if (!value) return kStatusBadParameter;
        CCommand* found = nullptr;
        if (value->Type() == kTypeTag) {
            if (CCommandList* list = ApplicationCommandList())
                found = list->LookupCommandObject(value->GetTag());
        } else if (CObject* object = value->ObjectPayload()) {
            if (object->IsA(kCCommandClassTag))
                found = static_cast<CCommand*>(object);
            else if (object->IsA(kCControlClassTag))
                found = static_cast<CControl*>(object)->Command();
        }
        if (!found) return 0;
        SetCommand(found);
        return kStatusChanged;
    }
    case kPropControlCommandTag: {
        if (!value) return kStatusBadParameter;
        CCommandList* list = ApplicationCommandList();
        CCommand* found = list ? list->LookupCommandObject(value->GetTag()) : nullptr;
        if (!found) return 0;
        SetCommand(found);
        return kStatusChanged;
    }
    case kPropControlTitle: {
        if (!value) return kStatusBadParameter;
        TempRef<CStr> text(value->AcquireStr());
        if (!text) return kStatusBadParameter;
        SetTitle(text.Get(), 0);
        return 0;
    }
    case kPropTargetObject: {
        if (!command) return kStatusRefused;
        command->SetTarget(value ? value->ObjectPayload() : nullptr, nullptr, 0);
        return 0;
    }
    default:
        break;
    }
    const int32_t status = CContainer::SetProperty(tag, value, parameter);
    if (status == kStatusRefused && command) return command->HandleSetProp(tag, value, parameter);
    return status;
}

int32_t CControl::AquireSel(uint16_t how) {
    if (!VisibleOnScreen() || (controlFlags & kControlUnavailable)) return 0;
    HWND native = nullptr;
    if (TempRef<Sorvex::Win::IWinWindowAccess> access{
            static_cast<Sorvex::Win::IWinWindowAccess*>(AcquireInterface(IID_IWinWindowAccess))})
        native = access->WinWindow();
    // A control takes the keyboard itself only through a native window that takes tab stops.
    if (!native || !(static_cast<uint32_t>(GetWindowLongW(native, kGWLStyle)) & kWSTabStop) ||
        !IsWindowEnabled(native))
        return CContainer::AquireSel(how);
    if (!(how & kAquireSelMake)) return kAquireSelTakenByControl;
    TWindowTargetHold target(this);
    const uint16_t flags =
        static_cast<uint16_t>(how | ((how & kAquireSelNotForView) ? kSelectionFlagFromControl : 0));
    // A window that closed while it was asked takes no selection.
    if (!target.Find(this) && target.Open()) {
        TempRef<CSimpleSelection> selection(new CSimpleSelection(nullptr, this, target.Get()));
        target.Set(selection.Get(), flags);
    }
    return kAquireSelTakenByControl;
}

void CControl::HierachyChange(THierachyInfo* info, int32_t kind) {
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CPanel* entry[2] = {nullptr, nullptr};
    while (info->Next(&cursor, &recordTag, entry, sizeof entry)) {
        if (recordTag != kHierachyRecordPanel) continue;
        CPanel* p = entry[0];
        if (kind != kHierachyAdded) {
            if (command && (controlFlags & kControlPanelTarget) &&
                !(command->CommandFlags() & kCmdDialog)) {
                CPanel* mine = Panel();
                if (mine && (mine == p || mine->MainPanel() == p))
                    command->SetFullTarget(nullptr, nullptr, nullptr);
            }
            if (panel == p) panel = nullptr;
        } else {
            if (!panel) panel = p;
            if ((controlFlags & kControlPanelTarget) && command) {
                CPanel* q = Panel();
                if (q && (q == p || (q->PanelFlags() & kPanelUsesParentTarget)))
                    UsePanelTarget(command, q);
                if (q && (q->PanelFlags() & kPanelDelaysCommands)) q->AddDelayedCommand(command);
            }
        }
    }
    CContainer::HierachyChange(info, kind);
}

IVLUnknown* MakeViewImplementation(CView* view, uint32_t constructorTag, const TGUID& iid,
                                   const char* where) {
    IVLUnknown* answer = nullptr;
    try {
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        TMessage message(constructorTag, view);
        TValue viewValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(view));
        TValue outerValue(kTypeControlImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
        message.AddElement(kElemControlImplControl, &viewValue, true);
        message.AddElement(kElemControlImplOuter, &outerValue, true);
        CObject* made = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
        if (!made) ThrowError(kStatusMissing);
        answer = made->AcquireInterface(iid);
        made->Release(); // the aggregate keeps the implementation
        if (!answer) ThrowMissingInterface(iid, where);
        // Held by the aggregate as long as the view lives: a count here would keep the view
        // alive for ever.
        answer->Release();
        return answer;
    } catch (...) {
        // The half-made view counts on itself again, so that its memory can go.
        if (view->Aggregate()) view->LeaveAggregation();
        throw;
    }
}

void MakeLayoutFromClass(CView* view, uint32_t layoutClass, const TResSpec* resSpec) {
    if (!layoutClass) return;
    TempRef<TMessage> message(new TMessage(layoutClass, view));
    TValue owner(view, kTypeObjectPtr);
    message->AddElement(kElemLayoutOwner, &owner, true);
    if (resSpec) {
        TValue spec(kTypeResSpec, resSpec, sizeof(TResSpec), false);
        message->AddElement(kElemLayoutResSpec, &spec, true);
    }
    CObject* made = gConstructorList->Construct(message.Get());
    if (!made) return;
    TempRef<CObject> hold(made);
    if (made->IsA(kCLayoutClassTag)) view->SetLayout(static_cast<CLayout*>(made));
}

void UsePanelTarget(CCommand* command, CPanel* panel) {
    if (!command || !panel) return;
    TTarget target;
    panel->GetPanelTarget(&target);
    command->SetFullTarget(target.object, target.token, &target.targetTag);
}

void CControl::TakeTemplateValues(TMessage* message) {
    if (!message) return;
    SetTag(static_cast<uint32_t>(TemplateElement(message, kElemTemplateViewTag, 0)));
    TakeTemplateFrame(this, message);
    if (TempRef<TValue> text{message->LookupElement(kElemTemplateTitle)}) {
        if (TempRef<CStr> s{text->AcquireStr()}) SetTitle(s.Get(), 0);
    }
    // A control script named by its 'ScrC' resource id.
    if (const int32_t scriptId = TemplateElement(message, kPropScript, 0))
        if (TempRef<CScript> s{CScript::FromResource(static_cast<int16_t>(scriptId), this)})
            SetScript(s.Get());
    if (CView* super = TemplateSuperView(message)) super->AddSubView(this, nullptr, 0);
}
