#include "ui/views/controls/icon_control.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/templates/constructor_service.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/control_impl.h"

TClass CIconControl::sClass(kCIconControlClassTag, kCControlClassTag, 0,
                            &CIconControl::RegisterClass);

namespace {

// Information requests of the state: with the command set up first, and without.
constexpr uint16_t kInfoStateFull = 8;
constexpr uint16_t kInfoStateQuick = 10;
// The answered state flags: the low byte is the look, this bit makes the control unavailable,
// bit 3 of the low byte asks for the implementation with a menu.
constexpr uint16_t kCommandStateLook = 0x00FF;
constexpr uint16_t kCommandStateUnavailable = 0x4000;
constexpr uint16_t kCommandStateMenu = 0x0008;
// A flash of a state that carries bit 0x80 keeps only its low three bits.
constexpr int16_t kStateFlashReduced = 0x0080;
constexpr int16_t kStateFlashKept = 0x0007;
// The view flags every plain icon control gets: flexible width and height.
constexpr uint16_t kPlainViewFlags = kViewFlagsFlexible;

void WaitTillTick(uint32_t tick) {
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    if (thread) thread->WaitTill(tick);
}

CIconControl::TWaitTill gFlashWait = &WaitTillTick;

// The tag element of a construction message, or 0 when it has none.
uint32_t TemplateTag(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value && !value->IsEmpty() ? value->GetTag() : 0;
}

CObject* ObjectElement(TMessage* message, uint32_t tag) {
    return TemplateObject(message, tag);
}

// The icon element of a construction message (a specification, or a number).
bool IconElement(TMessage* message, uint32_t tag, TResSpec* out) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    if (!value || value->IsEmpty()) return false;
    value->GetResSpec(out);
    return out->id != 0;
}

CObject* MakePlainIconControl(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    CObject* parent = ObjectElement(message, kElemCtlParent);
    CObject* command = ObjectElement(message, kElemCtlCommand);
    TempRef<TValue> onValue(message ? message->LookupElement(kElemIconControlOnValue) : nullptr);
    TResSpec icon;
    const bool hasIcon = IconElement(message, kElemIconControlIcon, &icon);
    return new CIconControl(
        ObjectElement(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        CObject::IsA(command, kCCommandClassTag) ? static_cast<CCommand*>(command) : nullptr,
        onValue.Get(), static_cast<int16_t>(TemplateElement(message, kElemIconControlIndex, 0)),
        hasIcon ? &icon : nullptr,
        static_cast<uint16_t>(TemplateElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(message, kElemCtlViewFlags, 0)));
}

// From a template record (the message's record: tag, frame, command tag, icon, optional on-value
// and control flags) or from a message of the elements themselves.
CObject* MakeTemplateIconControl(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = ConstructionRecord(message)) {
        TResSpec icon;
        icon.id = static_cast<int16_t>(TemplateElement(record, kElemIconControlIcon, 0));
        // The number names a picture of the template's own module.
        if (icon.id) {
            const int16_t number = icon.id;
            TemplateResourceContext(record, &icon);
            icon.id = number;
        }
        TempRef<TValue> onValue(record->LookupElement(kElemIconControlOnValue));
        TempRef<CIconControl> control(new CIconControl(
            nullptr, nullptr, nullptr, 0, nullptr, TemplateTag(record, kElemCtlCommandTag), nullptr,
            onValue.Get(), icon.id ? &icon : nullptr, nullptr, nullptr,
            static_cast<uint16_t>(TemplateElement(record, kElemCtlControlFlags, 0)), 0, record));
        control->TakeTemplateValues(record);
        return control.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(message, kElemCtlFrame, &frame);
    TResSpec icon;
    const bool hasIcon = IconElement(message, kElemIconControlIcon, &icon);
    TempRef<TValue> onValue(message ? message->LookupElement(kElemIconControlOnValue) : nullptr);
    TempRef<TValue> keptElement(message ? message->LookupElement(kElemIconControlKept) : nullptr);
    const uint32_t kept = keptElement ? static_cast<uint32_t>(keptElement->GetInt32()) : 0;
    CObject* script = ObjectElement(message, kElemCtlScript);
    CObject* parent = ObjectElement(message, kElemCtlParent);
    return new CIconControl(
        ObjectElement(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr,
        static_cast<uint32_t>(TemplateElement(message, kElemCtlViewTag, 0)),
        ObjectElement(message, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(message, kElemCtlCommandTag, 0)),
        ObjectElement(message, kElemCtlCommandTarget), onValue.Get(), hasIcon ? &icon : nullptr,
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr,
        keptElement ? &kept : nullptr,
        static_cast<uint16_t>(TemplateElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(message, kElemCtlViewFlags, 0)), message);
}

uintptr_t PressHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CIconControl*>(self)->Press(message));
}

} // namespace

void CIconControl::RegisterClass() {
    EnterControlMaker(kIconControlPlainConstructor, &MakePlainIconControl);
    EnterControlMaker(kIconControlTemplateConstructor, &MakeTemplateIconControl);
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgPressButton | query, &PressHandler);
}

CIconControl::TWaitTill CIconControl::ExchangeFlashWait(TWaitTill wait) {
    TWaitTill old = gFlashWait;
    gFlashWait = wait ? wait : &WaitTillTick;
    return old;
}

void CIconControl::InitFields(const TResSpec* spec) {
    state = 0;
    tracking = 0;
    keptValue = 0;
    if (spec) icon = *spec;
    SetMouseMask(1);
}

CIconControl::CIconControl(const CObject* owner, CView* superView, CCommand* command,
                           const TValue* onValue_, int16_t index_, const TResSpec* spec,
                           uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, controlFlags,
               static_cast<uint16_t>(viewFlags | kPlainViewFlags)) {
    InitFields(spec);
    index = index_;
    if (onValue_ && !onValue_->IsEmpty()) onValue = new TValue(*onValue_);
    if (command) {
        SetCommand(command);
        EnsureImpl(command, nullptr);
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CIconControl::CIconControl(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                           CObject* commandSource, uint32_t commandTag, CObject* target,
                           const TValue* onValue_, const TResSpec* spec, CScript* script,
                           const uint32_t* kept, uint16_t controlFlags, uint16_t viewFlags,
                           TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, 0, controlFlags, viewFlags) {
    InitFields(spec);
    keptValue = kept ? *kept : 0;
    if (onValue_ && !onValue_->IsEmpty()) onValue = new TValue(*onValue_);
    MakeCommand(commandSource, commandTag, target, message);
    if (CCommand* c = Command()) EnsureImpl(c, message);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CIconControl::~CIconControl() {
    TValue::FreeValue(&onValue);
    TValue::FreeValue(&offValue);
    ReleaseImplementation(impl);
    impl = nullptr;
}

void CIconControl::SetOffValue(const TValue* value) {
    TValue::FreeValue(&offValue);
    if (value && !value->IsEmpty()) offValue = new TValue(*value);
}

void CIconControl::EnsureImpl(CCommand* command, TMessage* templateMessage) {
    const bool hasItem = index != 0 || onValue;
    uint16_t flags = 0;
    if (command) {
        if (icon.id == 0) {
            CCommand::TCommandInfo info;
            info.requestKind = kInfoStateFull;
            info.item = index;
            info.parameter = onValue;
            info.resource = &icon;
            info.state = &flags;
            command->GetInfo(this, &info);
            // A number alone names a resource of the template's module.
            if (!icon.file && !icon.domain && templateMessage) {
                const int16_t number = icon.id;
                TemplateResourceContext(templateMessage, &icon);
                icon.id = number;
            }
            if (hasItem) flags = 0;
        } else if (!hasItem) {
            CCommand::TCommandInfo info;
            info.requestKind = kInfoStateFull;
            info.state = &flags;
            command->GetInfo(this, &info);
        }
    }
    if (!impl) MakeImpl(icon.id ? &icon : nullptr, (flags & kCommandStateMenu) != 0);
}

IIconControlImpl* CIconControl::MakeImpl(const TResSpec* spec, bool withMenu) {
    const uint32_t tag = withMenu ? kIconMenuControlImplTag : kIconControlImplTag;
    impl = static_cast<IIconControlImpl*>(RequireImplementation(tag, IID_IIconControlImpl));
    impl->Init(this, ControlFlags(), spec);
    impl->SetState(state);
    return impl;
}

void CIconControl::UpdateState(bool full, uint16_t flags) {
    int16_t next = 0;
    if (CCommand* c = Command()) {
        SetAvailable(c->Available(this));
        uint16_t answered = 0;
        CCommand::TCommandInfo info;
        info.requestKind = full ? kInfoStateFull : kInfoStateQuick;
        info.item = index;
        info.parameter = onValue;
        info.state = &answered;
        c->GetInfo(this, &info);
        next = static_cast<int16_t>(state & ~(kIconStateOn | 0x0002 | kIconStateUnavailable));
        next = static_cast<int16_t>(next | (answered & kCommandStateLook));
        if (answered & kCommandStateUnavailable) next |= kIconStateUnavailable;
    } else {
        CControl::Setup(0);
        next = static_cast<int16_t>(tracking & kIconTrackOn);
    }
    if (ControlFlags() & kControlAvailabilityBits) next |= kIconStateUnavailable;
    SetState(next, flags);
}

void CIconControl::SetState(int16_t next, uint16_t) {
    if (next == state) return;
    state = next;
    if (!impl) MakeImpl(icon.id ? &icon : nullptr, false);
    impl->SetState(state);
}

void CIconControl::ShowState(int16_t next) {
    SetState(next, 0);
}

void CIconControl::SetIcon(const TResSpec* spec) {
    icon = spec ? *spec : TResSpec();
    if (!impl) {
        MakeImpl(icon.id ? &icon : nullptr, false);
        return;
    }
    impl->SetIcon(icon.id ? &icon : nullptr);
}

bool CIconControl::Matches(const TValue& value, const TValue& model, bool converted,
                           CObject* context) {
    if (!converted) return value.Equal(model, 0, context);
    try {
        TempRef<TValue> same(value.Convert(model.Type(), context));
        return same && same->Equal(model, 0, context);
    } catch (CException* e) {
        // A value that does not convert is not the model's.
        e->Release();
        return false;
    }
}

int32_t CIconControl::SetValue(const TValue* value, CObject*) {
    if (!onValue && !offValue) return kStatusBadParameter;
    TValue copy;
    if (value) copy = *value;
    CScript* s = Script();
    if (s && (s->EventMask() & kScriptEventIconValue)) {
        try {
            s->ClearStack();
            s->Push(&copy, false); // takes the copy over
            CScript::Execute(s, nullptr, this, kScriptEventIconValue, 0);
            s->Pop(&copy);
        } catch (CException* e) {
            // What the script did with the value is lost; the value then counts as none.
            e->Release();
            copy = TValue();
        }
    }
    if (!onValue) return 0;
    if (Matches(copy, *onValue, false, this)) {
        tracking |= kIconTrackOn;
    } else if (offValue) {
        if (Matches(copy, *offValue, false, this))
            tracking &= static_cast<uint16_t>(~kIconTrackOn);
        else if (Matches(copy, *onValue, true, this))
            tracking |= kIconTrackOn;
        else if (Matches(copy, *offValue, true, this))
            tracking &= static_cast<uint16_t>(~kIconTrackOn);
    } else {
        tracking &= static_cast<uint16_t>(~kIconTrackOn);
    }
    UpdateState(true, 0);
    return 0;
}

void CIconControl::WatchMouseInRegion(int32_t code, int16_t count) {
    if (!impl) MakeImpl(icon.id ? &icon : nullptr, false);
    const bool down = (tracking & kIconTrackDown) != 0;
    switch (code) {
    case kIconMouseEntered:
        tracking |= kIconTrackInside;
        if (!down) ShowState(static_cast<int16_t>(state | kIconStateLit));
        break;
    case kIconMouseLeft:
        tracking &= static_cast<uint16_t>(~kIconTrackInside);
        if (!down) ShowState(static_cast<int16_t>(state & ~kIconStateLit));
        break;
    case kIconMousePressed:
        tracking = kIconTrackDown;
        if (ControlFlags() & kIconControlClickOnDown)
            Click(0, count, 0);
        else
            ShowState(static_cast<int16_t>(state | kIconStateLit | kIconStatePressed));
        break;
    case kIconMouseBackInside:
        ShowState(static_cast<int16_t>(state | kIconStateLit));
        break;
    case kIconMouseWentOutside:
        ShowState(static_cast<int16_t>(state & ~kIconStateLit));
        break;
    case kIconMouseReleasedInside:
    case kIconMouseReleasedOutside:
    case kIconMouseCancelled: {
        tracking &= static_cast<uint16_t>(~kIconTrackDown);
        int16_t next = static_cast<int16_t>(state & ~kIconStatePressed);
        if (tracking & kIconTrackInside)
            next |= kIconStateLit;
        else
            next = static_cast<int16_t>(next & ~kIconStateLit);
        ShowState(next);
        if (code == kIconMouseReleasedInside) Click(0, count, 0);
        break;
    }
    default:
        break;
    }
}

void CIconControl::Click(uint8_t kind, int16_t count, uint8_t modifiers) {
    ZombieHold();
    CException* failure = nullptr;
    try {
        CCommand* c = Command();
        if (c && !RunScript(kScriptEventClick)) {
            TempRef<CCommand> held(c);
            c->AddRef();
            if (onValue) {
                c->Perform(this, onValue, index, kIconClickPerformFlags);
            } else if (count <= 1 && modifiers == 0) {
                c->Perform(this, nullptr, index, kIconClickPerformFlags);
            } else {
                UpdateState(false, 0);
                const uint32_t packed =
                    uint32_t{modifiers} | (uint32_t{uint8_t(count)} << 8) | (uint32_t{kind} << 16);
                TValue value(kTypeIconClick, uintptr_t{packed});
                c->Perform(this, &value, index, kIconClickPerformFlags);
            }
        }
    } catch (CException* e) {
        failure = e;
    }
    if (TestZombie(this)) {
        try {
            UpdateState(false, 0);
        } catch (CException* e) {
            if (failure)
                e->Release();
            else
                failure = e;
        }
    }
    ZombieFree(this);
    if (failure) throw failure;
}

void CIconControl::Flash() {
    TempRef<IFocus> focus(Focus(1));
    if (!focus) return;
    int16_t shown = state;
    if (shown & kStateFlashReduced) shown = static_cast<int16_t>(shown & kStateFlashKept);
    ShowState(static_cast<int16_t>(shown | kIconStateLit | kIconStatePressed));
    const uint32_t until = HostTickCount() + kIconFlashMs;
    DispatchDisplay(focus.Get(), 0);
    gFlashWait(until);
    ShowState(shown);
    DispatchDisplay(focus.Get(), 0);
}

int32_t CIconControl::Press(TMessage* message) {
    if (ControlFlags() & kControlAvailabilityBits) return kStatusNotAvailable;
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    Flash();
    Click(0, 0, 0);
    return 0;
}

void CIconControl::Setup(uint16_t) {
    UpdateState(true, 0);
}

int32_t CIconControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const TValue* answer = nullptr;
    switch (tag) {
    case kPropToolTip:
    case kPropStatusHelp:
        return GetHelpText(tag, out, onValue, index) ? kStatusPropertyAdded : kStatusRefused;
    case kPropIconOnValue:
        answer = onValue;
        break;
    case kPropIconOffValue:
        answer = offValue;
        break;
    case kPropControlValue:
        answer = (tracking & kIconTrackOn) ? onValue : offValue;
        break;
    default:
        break;
    }
    if (answer) {
        if (out) out->AddToList(const_cast<TValue*>(answer), true, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CIconControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t answer = CControl::SetProperty(tag, value, parameter);
    if (answer == kStatusChanged) {
        if (tag == kPropUnavailable) UpdateState(true, 0);
        if (tag == kPropControlCommand)
            if (CCommand* c = Command()) EnsureImpl(c, nullptr);
    }
    return answer;
}

bool CIconControl::HasFeature(uint32_t feature) {
    if (feature == kFeatureIconControl) return (ControlFlags() & kIconControlFeatureFlag) != 0;
    // Its platform part draws the whole button and takes its clicks.
    if (feature == kFeatureDrawsOwnFace) return true;
    return CControl::HasFeature(feature);
}
