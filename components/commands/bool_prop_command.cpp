/*
 * Runs commands that show and switch a boolean property, either one property of a target or the
 * same property on each item of a list. CBoolPropCommand keeps a state of on, off, mixed or
 * unknown: Setup reads it from the property, PerformHelper works out the next one, and SendState
 * writes it back. CListBoolPropCommand keeps no such state and reads the chosen item's token
 * afresh for each perform or information request. Both commands convert between property value and
 * state through an inverted flag, send mixed as an empty value, and let a script handler take over
 * the choice or the sending. Setup has to come before a perform, because a command found disabled
 * does nothing.
 */
#include "components/commands/bool_prop_command.h"

#include "components/commands/command_script.h"
#include "components/commands/list_provider.h"
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

TClass CBoolPropCommand::sClass(kCBoolPropCommandClassTag, kCPropCommandClassTag, 0,
                                &CBoolPropCommand::RegisterClass);
// Derives from the plain command class, not from the property command, so it carries its own
// property tag and part code and reads the inverted flag from its command flags.
TClass CListBoolPropCommand::sClass(kCListBoolPropCommandClassTag, kCCommandClassTag, 0,
                                    &CListBoolPropCommand::RegisterClass);

namespace {

// Keys of the constructor parameters. They matter in the RegisterClass tables, where each is
// paired with a type; the makers receive the values by position.
constexpr uint32_t kParamBaseName = 0x8E82A;
constexpr uint32_t kParamOnName = 0x8E81A;
constexpr uint32_t kParamMixedName = 0x8E83A;
constexpr uint32_t kParamBoolListTarget = 0x9681A;
constexpr uint32_t kParamBoolListProperty = 0x9683A;
constexpr uint32_t kParamBoolListResource = 0x9684A;
constexpr uint32_t kParamBoolOptions = 0x6A017;
constexpr uint32_t kTypeStringPointer = 0xC8052;
constexpr uint32_t kTypeResourcePointer = 0x1F7050;
// The marks of the information record, and the flag of a command with a name when on.
constexpr uint16_t kBoolMarkOn = 0x0001;
constexpr uint16_t kBoolMarkMixed = 0x0002;
// Combined with the on or mixed mark, or set alone when off: a command that is on and has an on
// name answers 0x8001, a mixed one 0x8002.
constexpr uint16_t kBoolMarkHasOnName = 0x8000;
// The UI kind bit of a command that names itself.
constexpr uint16_t kUIKindNamesItself = 0x0020;
// A deferred command's window hears of a change (views are of this class).
constexpr uint32_t kCViewClassTag = 0x65042;

// The arguments arrive as raw words in the order of the table in CBoolPropCommand::RegisterClass,
// so a parameter added or moved there must be added or moved here too. The script word is read as
// a CObject pointer first and then cast dynamically, since the interface may lie at another
// address inside the object; a null word stays null.
CObject* MakeBool(uintptr_t resource, uintptr_t target, uintptr_t part, uintptr_t script,
                  uintptr_t property, uintptr_t base, uintptr_t on, uintptr_t mixed,
                  uintptr_t options) {
    return new CBoolPropCommand(
        static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
        static_cast<uint32_t>(part),
        dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
        static_cast<uint32_t>(property), reinterpret_cast<const CStr*>(base),
        reinterpret_cast<const CStr*>(on), reinterpret_cast<const CStr*>(mixed),
        static_cast<uint16_t>(options));
}

// Its argument order follows the table in CListBoolPropCommand::RegisterClass, which differs from
// the other maker's: there is no resource number, and the script comes after the three list
// parameters.
CObject* MakeListBool(uintptr_t target, uintptr_t part, uintptr_t listTarget,
                      uintptr_t listProperty, uintptr_t listResource, uintptr_t script,
                      uintptr_t property, uintptr_t options) {
    return new CListBoolPropCommand(
        reinterpret_cast<CObject*>(target), static_cast<uint32_t>(part),
        reinterpret_cast<CObject*>(listTarget), static_cast<uint32_t>(listProperty),
        reinterpret_cast<const TResSpec*>(listResource),
        dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
        static_cast<uint32_t>(property), static_cast<uint16_t>(options));
}

// Registers the parameters in table order, each as optional. 16-bit types are entered with size 2
// and the rest with size 4, so a resource number takes 2 and a property tag 4.
void AddBoolParameters(int32_t maker,
                       std::initializer_list<std::pair<uint32_t, uint32_t>> parameters) {
    for (const auto& [tag, type] : parameters) {
        const bool narrow = type == kTypeInt16 || type == kTypeUInt16;
        gConstructorList->AddParameter(maker, tag, type, kParamOptional,
                                       static_cast<int16_t>(narrow ? 2 : 4), 0);
    }
}

// Null while there is no application object, so callers have to test the result.
CPropertyDict* Preferences() {
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

// The state a read value stands for: a single boolean on or off (against the inverted flag),
// several values mixed.
uint8_t StateOfValue(const TValue& value, bool inverted) {
    // Tested before the boolean is read, because several values have no single answer. With the
    // inverted flag a stored true gives true != true, hence off; the write paths apply the same
    // comparison, so off goes back as true.
    if (!value.IsSingleValue()) return kBoolMixed;
    return (value.GetBoolean() != inverted) ? kBoolOn : kBoolOff;
}

// The separate flag tells a missing name from an empty one: a null source leaves both untouched,
// while an empty string still counts as given.
void CopyName(const CStr* from, CStr* into, bool* has) {
    if (!from) return;
    *into = *from;
    *has = true;
}

} // namespace

// ---- on/off commands ----

void CBoolPropCommand::RegisterClass() {
    AddBoolParameters(RegisterMaker(kCBoolPropCommandClassTag, &MakeBool),
                      {{kPropCommandResource, kTypeInt16},
                       {kPropTargetObject, kTypeObjectPtr},
                       {kPropTargetViewTag, kTypeTag},
                       {kPropCommandScript, kTypeScriptRef},
                       {kPropPropertyTag, kTypeTag},
                       {kParamBaseName, kTypeStringPointer},
                       {kParamOnName, kTypeStringPointer},
                       {kParamMixedName, kTypeStringPointer},
                       {kParamBoolOptions, kTypeUInt16}});
}

CBoolPropCommand::CBoolPropCommand(int16_t resourceNumber_, CObject* target_, uint32_t partCode,
                                   ICommandScript* script_, uint32_t propertyTag_, const CStr* base,
                                   const CStr* on, const CStr* mixed, uint16_t commandFlags_)
    : CPropCommand(kUIKindChoice, resourceNumber_, target_, script_, propertyTag_, commandFlags_) {
    // A part code of 0 keeps the target as the base constructor set it.
    if (partCode) SetTarget(target_, nullptr, partCode);
    CopyName(base, &baseName, &hasBaseName);
    CopyName(on, &onName, &hasOnName);
    CopyName(mixed, &mixedName, &hasMixedName);
    // One name of the three is enough, even when it is just the one for the mixed state.
    if (base || on || mixed) uiKind |= kUIKindNamesItself;
}

CObject* CBoolPropCommand::Clone(TClonePB*) {
    return nullptr;
}

// Falls back from the state's own name to the base name, and to null when there is neither. With
// just an on name set, the off state yields null, and GetProperty then uses the general command
// name. An unknown state is named like off.
const CStr* CBoolPropCommand::NameFor(uint8_t described) const {
    if (described == kBoolMixed && hasMixedName) return &mixedName;
    if (described == kBoolOn && hasOnName) return &onName;
    return hasBaseName ? &baseName : nullptr;
}

// Does nothing until a perform has recorded a performer, so a state that was merely read by Setup
// is not written to the preferences before then. The value stored is the property's, with the
// inversion undone.
void CBoolPropCommand::StorePreference() {
    if (!performer || !(commandFlags & kPropCmdUIPreference)) return;
    if (CPropertyDict* prefs = Preferences()) {
        const TValue b(kTypeBoolean, static_cast<uintptr_t>((state == kBoolOn) != Inverted()));
        prefs->SetDictProperty(PropertyTag(), &b);
    }
}

// Reads the property again and reports a difference from the state held so far. The answer is the
// enabled bit as it stood right after the read, so whatever the change handler does to the flags
// no longer affects it.
bool CBoolPropCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    // Taken after the base setup but before the read, so that the flag below can be traced to the
    // read itself.
    const uint16_t before = stateFlags;
    TValue read;
    const int32_t result = GetValue(context, &read, nullptr);
    const bool enabled = (stateFlags & kStateEnabled) != 0;
    const uint8_t next = StateOfRead(read, result, enabled);
    if (next != state) {
        state = next;
        StateChange(context);
        if (script && (script->EventMask() & kScriptEventListChanged)) {
            script->ClearStack();
            // The handler gets the value as read, without inversion, and it may be empty.
            script->Push(&read, true);
            script->Execute(this, performer, kScriptEventListChanged);
            script->ClearStack();
        }
    } else if (!(before & kStateChangeAsked)) {
        // With no change of state, a change request that appeared during the read is withdrawn;
        // one that was already there before it stays.
        stateFlags &= static_cast<uint16_t>(~kStateChangeAsked);
    }
    return enabled;
}

// An empty read is ambiguous, so the result code decides: a nonzero result on an enabled command
// means mixed, anything else off.
uint8_t CBoolPropCommand::StateOfRead(const TValue& read, int32_t result, bool enabled) {
    if (!read.IsEmpty()) return StateOfValue(read, Inverted());
    return result != 0 && enabled ? kBoolMixed : kBoolOff;
}

// Works out the next state in order of precedence: a value left by the script's run handler, then
// the given parameter, then a plain toggle. Answers whether the state changed. It sends nothing
// itself but marks the change as pending for Perform.
bool CBoolPropCommand::PerformHelper(CObject* performer_, const TValue* given, int16_t index,
                                     uint16_t flags) {
    // Has to come before state and performer are replaced below, as it stores the state held so
    // far and depends on the performer of an earlier perform.
    StorePreference();
    // A parameter of the no-value type counts as no parameter and so leads to the toggle.
    if (given && given->Type() == kTypeNoValue) given = nullptr;
    const uint8_t old = state;
    uint8_t next = old;
    bool scriptAnswer = false;
    bool scripted = false;
    if (script && (script->EventMask() & kScriptEventRun)) {
        scriptAnswer = CallRunHandler(performer_, given, index);
        // A handler that leaves nothing on the stack does not choose the state, and the normal
        // rules below still apply. Its boolean is taken as the state itself, without inversion.
        if (script->Depth() > 0) {
            TValue left;
            script->Pop(&left);
            next = left.Type() == kTypeBoolean ? (left.payload ? kBoolOn : kBoolOff) : kBoolMixed;
            script->ClearStack();
            scripted = true;
        }
    }
    const bool mixedAllowed = (commandFlags & kPropCmdEmptyAllowed) != 0;
    if (!scripted) {
        // An empty value means mixed where mixed is allowed; otherwise it is read as a boolean
        // like any other single value.
        const bool usable = given && given->IsSingleValue() && given->Type() != kTypeMixedValues &&
                            (!given->IsEmpty() || !mixedAllowed);
        if (given && usable) {
            next = (given->GetBoolean() != Inverted()) ? kBoolOn : kBoolOff;
            // Unknown is treated as off for this comparison. With mixed allowed and the toggle
            // flag set, giving true to a command that is already on (not inverted) turns it mixed,
            // where without the flag it would stay on.
            const uint8_t oldOnOff = old == kBoolUnknown ? kBoolOff : old;
            if (mixedAllowed && (flags & kPerformToggle) && old != kBoolMixed && next == oldOnOff)
                next = kBoolMixed;
        } else if (given) {
            next = kBoolMixed;
        } else if (old == kBoolOn) {
            next = kBoolOff;
        } else {
            // Without a parameter the states run off, mixed, on, off when mixed is allowed, and
            // off, on, off when it is not.
            next = (mixedAllowed && old != kBoolMixed) ? kBoolMixed : kBoolOn;
        }
    }
    state = next;
    // Recorded even when the state stays the same, since the preference is stored only once there
    // is a performer.
    performer = performer_;
    if (next == old) return false;
    ++uiSeed;
    // A true answer from the run handler means no message is due from here, so the change is not
    // marked as pending.
    if (!scriptAnswer) commandFlags |= kCmdChangesPending;
    if (script && (script->EventMask() & kScriptEventListChanged)) {
        TValue now;
        // Mixed is passed to the handler as an empty value; on and off are turned back into the
        // property's value.
        if (next != kBoolMixed)
            now.Set(kTypeBoolean, static_cast<uintptr_t>((next == kBoolOn) != Inverted()));
        script->ClearStack();
        script->Push(&now, true);
        script->Execute(this, performer_, kScriptEventListChanged);
        script->ClearStack();
    }
    // A dialog command's change is held back by Perform, so the view that performed it is told of
    // the change here.
    if ((commandFlags & kCmdDialog) && performer_ && performer_->IsA(kCViewClassTag)) {
        TMessage announce(kMsgAnnounceCommand, this);
        performer_->Message(&announce);
    }
    return true;
}

// Mixed travels as an empty value, matching the way an empty parameter is understood in
// PerformHelper.
void CBoolPropCommand::SendState(CObject* to, bool modalAllowed) {
    TValue sent;
    if (state != kBoolMixed)
        sent.Set(kTypeBoolean, static_cast<uintptr_t>((state == kBoolOn) != Inverted()));
    SendValue(to, &sent, false, modalAllowed);
}

int32_t CBoolPropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                  uint16_t flags) {
    // Holds a reference for the whole call, since scripts and receivers run inside it and could
    // drop the last one; the holder gives it back on every way out.
    AddRef();
    TempRef<CBoolPropCommand> hold(this);
    // Saved before the setup, which may itself change the state, so a failure goes back to what
    // the command held on entry.
    const uint8_t before = state;
    try {
        // The deferred half of a dialog command: it sends what an earlier perform left pending,
        // without a new setup or toggle.
        if (item == kItemResendPending) {
            if (commandFlags & kCmdChangesPending) SendState(context, true);
            return 0;
        }
        DoSetup(context, 0);
        if (!(stateFlags & kStateEnabled)) return 0;
        const bool changed = PerformHelper(context, parameter, item, flags);
        if ((commandFlags & kCmdChangesPending) && !(commandFlags & kCmdDialog))
            SendState(context, false);
        // Reached only if the send did not throw, so a change that failed is not announced.
        if (changed) NotifyPerform(context);
    } catch (CException* e) {
        e->Release(); // a failed change leaves the state as it was
        // The seed moves on again because PerformHelper or the setup may already have shown the
        // new state. The exception ends here and the caller still gets 0.
        if (state != before) ++uiSeed;
        state = before;
    }
    return 0;
}

int32_t CBoolPropCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (!parameter && tag == kPropCommandName) {
        // Skipped during a setup, which may ask for the name itself and would otherwise start
        // over.
        if (!(stateFlags & kStateInSetup)) DoSetup(nullptr, 0);
        TempRef<CStr> name(new CStr);
        if (const CStr* own = NameFor(state))
            *name.Get() = *own;
        else
            CommandName(name.Get());
        out->AddToList(name.Get(), kCStrClassTag, true);
        return kStatusSecondAvailability;
    }
    if (!parameter && tag == kPropUIValue) {
        if (!(stateFlags & kStateInSetup) && Available(nullptr) == 0) return kStatusRefused;
        // This is the state as shown, so inversion is not undone. When mixed is allowed, a mixed
        // state adds nothing to the output and still answers 0; otherwise it is reported as the
        // mixed-values type.
        if (state != kBoolMixed)
            out->AddToList(kTypeBoolean, static_cast<uintptr_t>(state == kBoolOn), true);
        else if (!(commandFlags & kPropCmdEmptyAllowed))
            out->AddToList(kTypeMixedValues, 0, true);
        return 0;
    }
    return CPropCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CBoolPropCommand::RegisterUI(int operation, CObject* element, CObject* other,
                                     uint16_t flags) {
    // Stored before the base class acts on the operation.
    if (operation == 1) StorePreference();
    return CPropCommand::RegisterUI(operation, element, other, flags);
}

// Describes either the state that a given parameter stands for or the command's current one, and
// fills in just the fields the caller supplied. Requests about a list item keep the base class's
// answer.
void CBoolPropCommand::GetInfo(CObject* context, TCommandInfo* info) {
    CCommand::GetInfo(context, info);
    if (info->item != 0) return;
    uint8_t described = state;
    if (info->parameter && !info->parameter->IsEmpty()) {
        // The parameter is a property value, so the inversion applies: with the flag set, a
        // parameter of true is described as off.
        described = StateOfValue(*info->parameter, Inverted());
    } else if (!(stateFlags & kStateSetUp) && !(info->contextFlags & kInfoNoSetup)) {
        // Sets up at most when that has not happened yet and the caller permits it; otherwise the
        // state may be one from an earlier setup.
        DoSetup(context, 0);
        described = state;
    }
    if (info->name) {
        if (const CStr* own = NameFor(described)) {
            TempRef<CStr> held(new CStr(*own));
            const TValue named(held.Get(), kCStrClassTag);
            info->name->Set(&named, false);
        }
    }
    if (info->value) {
        if (described == kBoolMixed) {
            // Mixed is expressed as a list holding both false and true, which StateOfValue would
            // read back as mixed because it is not a single value.
            TValueList both;
            TValue no(kTypeBoolean, 0);
            TValue yes(kTypeBoolean, 1);
            both.AddElement(&no, true);
            both.AddElement(&yes, true);
            info->value->Set(&both, false);
        } else {
            info->value->Set(kTypeBoolean, static_cast<uintptr_t>(described == kBoolOn));
        }
    }
    if (info->state) {
        uint16_t mark = 0;
        // While a change is pending, an entry whose parameter describes on is marked only if the
        // command's state is on too. After an unsent switch to off, such an entry therefore loses
        // its mark.
        if (described == kBoolMixed)
            mark = kBoolMarkMixed;
        else if (described == kBoolOn &&
                 (!info->parameter || !(commandFlags & kCmdChangesPending) || state == kBoolOn))
            mark = kBoolMarkOn;
        if (hasOnName) mark |= kBoolMarkHasOnName;
        *info->state = mark;
    }
}

// ---- on/off commands of a list ----

void CListBoolPropCommand::RegisterClass() {
    AddBoolParameters(RegisterMaker(kCListBoolPropCommandClassTag, &MakeListBool),
                      {{kPropTargetObject, kTypeObjectPtr},
                       {kPropTargetViewTag, kTypeTag},
                       {kParamBoolListTarget, kTypeObjectPtr},
                       {kParamBoolListProperty, kTypeTag},
                       {kParamBoolListResource, kTypeResourcePointer},
                       {kPropCommandScript, kTypeScriptRef},
                       {kPropPropertyTag, kTypeTag},
                       {kParamBoolOptions, kTypeUInt16}});
}

CListBoolPropCommand::CListBoolPropCommand(CObject* target_, uint32_t partCode_,
                                           CObject* listTarget, uint32_t listProperty,
                                           const TResSpec* listResource, ICommandScript* script_,
                                           uint32_t propertyTag_, uint16_t commandFlags_)
    : CCommand(nullptr, 0, 0, target_, script_, commandFlags_), propertyTag(propertyTag_),
      partCode(partCode_) {
    // The providers are built from the list target and property and from the string resource;
    // Setup disables the command when they yield nothing.
    MakeListProvider(listTarget, listProperty, listResource);
}

CObject* CListBoolPropCommand::Clone(TClonePB*) {
    return nullptr;
}

bool CListBoolPropCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    // An empty list disables the command whatever the base setup decided, as there is no item to
    // switch.
    if (!listProviders || listProviders->Count() == 0)
        stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    return (stateFlags & kStateEnabled) != 0;
}

// A value that is not a token, or a property that reads empty, counts as off, whereas a negative
// status is thrown. That differs from GetInfo, which leaves the mark alone when the read fails.
uint8_t CListBoolPropCommand::StateOf(const TValue& token) const {
    const TToken* t = TToken::Verify(&token);
    if (!t) return kBoolOff;
    TValue read;
    const int32_t status = t->GetProperty(propertyTag, &read, partCode, false);
    if (status < 0) ThrowError(status);
    if (read.IsEmpty()) return kBoolOff;
    return StateOfValue(read, (commandFlags & kBoolCmdInverted) != 0);
}

// Switches the property on the object that the chosen item's token names. Unlike the single
// command, it passes exceptions on to the caller after clearing its notifying flag.
int32_t CListBoolPropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                      uint16_t) {
    AddRef();
    TempRef<CListBoolPropCommand> hold(this);
    // Changes are sent or posted within the perform itself, so there is nothing held back to
    // resend.
    if (item == kItemResendPending) return 0;
    stateFlags |= kStateNotifying;
    try {
        // The flag is lifted around the setup and raised again after it, so the setup runs without
        // it. Every later way out has to clear it.
        stateFlags &= static_cast<uint16_t>(~kStateNotifying);
        DoSetup(context, 0);
        stateFlags |= kStateNotifying;
        if (!(stateFlags & kStateEnabled)) {
            stateFlags &= static_cast<uint16_t>(~kStateNotifying);
            return 0;
        }
        TValue token;
        if (parameter) token.Set(const_cast<TValue*>(parameter), true);
        // For a numbered item the value comes from the list, and the number is then reset to 0, so
        // the run handler gets the token as its parameter and no item number.
        if (item != 0 && listProviders) {
            listProviders->GetValue(item, &token);
            item = 0;
        }
        const uint8_t old = StateOf(token);
        uint8_t next;
        bool scriptAnswer = false;
        bool scripted = false;
        if (script && (script->EventMask() & kScriptEventRun)) {
            scriptAnswer = CallRunHandler(context, &token, item);
            if (script->Depth() > 0) {
                TValue left;
                script->Pop(&left);
                next =
                    left.Type() == kTypeBoolean ? (left.payload ? kBoolOn : kBoolMixed) : kBoolOff;
                scripted = true;
            }
            script->ClearStack();
        }
        if (!scripted) {
            if (old == kBoolOn)
                next = kBoolOff;
            else
                next = ((commandFlags & kPropCmdEmptyAllowed) && old != kBoolMixed) ? kBoolMixed
                                                                                    : kBoolOn;
        }
        if (next != old) {
            ++uiSeed;
            const TToken* t = TToken::Verify(&token);
            if (!scriptAnswer && t) {
                TValue sent;
                if (next != kBoolMixed)
                    sent.Set(kTypeBoolean,
                             static_cast<uintptr_t>((next == kBoolOn) !=
                                                    ((commandFlags & kBoolCmdInverted) != 0)));
                // The direct way writes at once and throws on a negative status, so no message can
                // be outstanding afterwards. The other way posts a set-data message for a property
                // token made from a copy, leaving the item's token unchanged.
                if (commandFlags & kPropCmdAlwaysDirect) {
                    const int32_t status = t->SetProperty(propertyTag, &sent, partCode);
                    if (status < 0) ThrowError(status);
                    stateFlags &= static_cast<uint16_t>(~(kStateSticky | kStateMessagePending));
                } else {
                    TToken property(*t);
                    property.ConvertToPropertyToken(propertyTag);
                    uint16_t post = 0;
                    if (commandFlags & kPropCmdRecordable) post |= kPostRecord;
                    if (commandFlags & kPropCmdOnMainThread) post |= kPostOnMainThread;
                    // A selection targeteer as target lets the posted message run while a modal
                    // window is in front.
                    if (target.object == &gSelTargeteer || target.object == &gTempSelTargeteer)
                        post |= kPostWhileModal;
                    CPropCommand::PostSetData(this, &property, &sent, true, context, post);
                    if (stateFlags & kStateSticky) stateFlags |= kStateMessagePending;
                }
            }
        }
        performer = context;
        // Cleared before the notification, so those who hear of the perform find the command no
        // longer marked as notifying.
        stateFlags &= static_cast<uint16_t>(~kStateNotifying);
        if (next != old) NotifyPerform(context);
    } catch (...) {
        stateFlags &= static_cast<uint16_t>(~kStateNotifying);
        throw;
    }
    return 0;
}

void CListBoolPropCommand::GetInfo(CObject* context, TCommandInfo* info) {
    CCommand::GetInfo(context, info);
    // Items count from 1 here; for 0 or less, or when no state is wanted, the base class's answer
    // stands.
    if (info->item <= 0 || !info->state || !listProviders) return;
    if (!(stateFlags & kStateSetUp) && !(info->contextFlags & kInfoNoSetup)) DoSetup(context, 0);
    TValue token;
    if (!listProviders->GetValue(info->item, &token)) return;
    const TToken* t = TToken::Verify(&token);
    if (!t) return;
    TValue read;
    // A failed or empty read leaves the state word as the base class set it, and so does a
    // property that reads as off.
    if (t->GetProperty(propertyTag, &read, partCode, false) < 0 || read.IsEmpty()) return;
    if (!read.IsSingleValue())
        *info->state = kBoolMarkMixed;
    else if (read.GetBoolean() != ((commandFlags & kBoolCmdInverted) != 0))
        *info->state = kBoolMarkOn;
}
