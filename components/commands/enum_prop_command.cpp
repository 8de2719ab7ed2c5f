/*
 * Implements commands that set a property from a list of choices, and a continuous kind that also
 * takes typed or dialog values, converts them to a value type and checks limits. Setup reads the
 * target's value and matches the list provider's selection to it. Perform works out a new value
 * from a parameter, an item number or a script, marks it pending and sends it, unless the command
 * belongs to a dialog. The value, the provider's selection, uiSeed and the pending flag describe
 * one state, so code that changes the value has to bring the others along. The continuous class
 * builds on the enumerated one and replaces its Setup and Perform.
 */
#include "components/commands/enum_prop_command.h"

#include "components/commands/command_script.h"
#include "components/commands/list_provider.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/unit_list.h"
#include "components/values/text_to_value.h"
#include "components/values/value_utilities.h"
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/type_registry.h"
#include "core/number_text/decimal_record.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"

#include <cstring>
#include <string>

TClass CEnumPropCommand::sClass(kCEnumPropCommandClassTag, kCPropCommandClassTag, 0,
                                &CEnumPropCommand::RegisterClass);
TClass CContiPropCommand::sClass(kCContiPropCommandClassTag, kCEnumPropCommandClassTag, 0,
                                 &CContiPropCommand::RegisterClass);

namespace {

constexpr uint32_t kTypeListResourceRef = 0x1F7050;
constexpr uint32_t kTypeStringRef = 0xC8052;
constexpr uint32_t kTypeLimitsRef = 0x7E150;
constexpr uint32_t kParamListTarget = 0x9681A;
constexpr uint32_t kParamListProperty = 0x9683A;
constexpr uint32_t kParamListResource = 0x9684A;
constexpr uint32_t kParamHeaderText = 0x9701A;
constexpr uint32_t kParamOptions = 0x6A017;
constexpr uint32_t kParamValueTemplate = 0x9401A;
constexpr uint32_t kParamDialogTemplate = 0x940AA;
constexpr uint32_t kParamLimits = 0x9409A;
constexpr uint32_t kParamTextFilter = 0x940CA;
constexpr uint32_t kParamFilterCommand = 0x3C037;
// Every parameter is optional; pointer-wide, 32-bit or 16-bit.
constexpr uint16_t kCtorParamFlags = kParamOptional;
constexpr int16_t kCtorParam32 = 4;
constexpr int16_t kCtorParam16 = 2;
// Styles of the standard elements: a pop-up menu (wide with a positive size), an icon entry.
constexpr uint16_t kPopUpStyle = 0x2000;
constexpr uint16_t kPopUpWideStyle = 0x2800;
constexpr uint16_t kIconEntryStyle = 0x0800;
// Clone kind and type of the dialog's command.
constexpr int16_t kDialogCloneKind = 0x11;
constexpr uint32_t kDialogCloneType = 0xB5840;
// Mark states of the information record.
constexpr uint16_t kMarkOn = 0x0001;
constexpr uint16_t kMarkMixed = 0x0002;
constexpr uint16_t kMarkBoth = 0x0003;
// This bit lies above the low byte that GetInfo replaces in the caller's state, so it is added to
// whatever the upper byte already holds.
constexpr uint16_t kMarkNotAmongValues = 0x4000;
constexpr uint16_t kInfoNoEntryNames = 0x0080;
constexpr uint16_t kInfoEntryNamesAsked = 0x0100;
constexpr uint16_t kInfoEmptyChoice = 0x0008;
constexpr uint16_t kInfoKindValueTemplate = 0x0020;

// The pointer is cast across from CObject to the script interface. An object that does not
// implement it gives null, as a null pointer does, and the command then runs without a script.
ICommandScript* ScriptOf(uintptr_t object) {
    return dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(object));
}
const CStr* StrOf(uintptr_t p) {
    return reinterpret_cast<const CStr*>(p);
}

// The arguments stand in the order of kEnumParameters, and each comes as a pointer-wide integer
// that is cast back to its real type. A change of order or type has to be made in both places. The
// 16-bit casts drop the upper bits, so 0xFFFF as a resource number becomes -1.
CObject* MakeEnum(uintptr_t resource, uintptr_t target, uintptr_t part, uintptr_t script,
                  uintptr_t property, uintptr_t listTarget, uintptr_t listProperty,
                  uintptr_t listResource, uintptr_t header, uintptr_t size, uintptr_t options) {
    return new CEnumPropCommand(
        static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
        static_cast<uint32_t>(part), ScriptOf(script), static_cast<uint32_t>(property),
        reinterpret_cast<CObject*>(listTarget), static_cast<uint32_t>(listProperty),
        reinterpret_cast<const TResSpec*>(listResource), StrOf(header), static_cast<int16_t>(size),
        static_cast<uint16_t>(options));
}

// Takes the same eleven arguments as MakeEnum, followed by the two that RegisterClass adds in its
// second AddParameters call for this maker.
CObject* MakeEnumWithTemplate(uintptr_t resource, uintptr_t target, uintptr_t part,
                              uintptr_t script, uintptr_t property, uintptr_t listTarget,
                              uintptr_t listProperty, uintptr_t listResource, uintptr_t header,
                              uintptr_t size, uintptr_t options, uintptr_t valueTemplate,
                              uintptr_t dialog) {
    return new CEnumPropCommand(
        static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
        static_cast<uint32_t>(part), ScriptOf(script), static_cast<uint32_t>(property),
        reinterpret_cast<CObject*>(listTarget), static_cast<uint32_t>(listProperty),
        reinterpret_cast<const TResSpec*>(listResource), StrOf(header), static_cast<int16_t>(size),
        static_cast<uint16_t>(options), StrOf(valueTemplate), static_cast<uint32_t>(dialog));
}

// The order here is that of the table in CContiPropCommand::RegisterClass and differs from the
// enumerated makers: value type, limits, dialog and filter come before the list arguments, and the
// value template comes before the header.
CObject* MakeConti(uintptr_t resource, uintptr_t target, uintptr_t part, uintptr_t script,
                   uintptr_t property, uintptr_t valueType, uintptr_t limits, uintptr_t dialog,
                   uintptr_t filter, uintptr_t listTarget, uintptr_t listProperty,
                   uintptr_t listResource, uintptr_t valueTemplate, uintptr_t header,
                   uintptr_t size, uintptr_t options) {
    return new CContiPropCommand(
        static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
        static_cast<uint32_t>(part), ScriptOf(script), static_cast<uint32_t>(property),
        static_cast<uint32_t>(valueType), reinterpret_cast<const TMinMaxData*>(limits),
        static_cast<uint32_t>(dialog), static_cast<uint32_t>(filter),
        reinterpret_cast<CObject*>(listTarget), static_cast<uint32_t>(listProperty),
        reinterpret_cast<const TResSpec*>(listResource), StrOf(valueTemplate), StrOf(header),
        static_cast<int16_t>(size), static_cast<uint16_t>(options));
}

// Adds the parameters to the maker in the order given. Only the two 16-bit integer types are
// registered as narrow; every other type, pointers included, gets the wide size.
void AddParameters(int32_t maker, std::initializer_list<std::pair<uint32_t, uint32_t>> params) {
    for (const auto& [tag, type] : params) {
        const bool narrow = type == kTypeInt16 || type == kTypeUInt16;
        gConstructorList->AddParameter(maker, tag, type, kCtorParamFlags,
                                       narrow ? kCtorParam16 : kCtorParam32, 0);
    }
}

// Both enumerated makers share this table. The array behind a namespace-scope initializer list
// lives as long as the list itself, so RegisterClass can read it more than once.
const std::initializer_list<std::pair<uint32_t, uint32_t>> kEnumParameters = {
    {kPropCommandResource, kTypeInt16}, {kPropTargetObject, kTypeObjectPtr},
    {kPropTargetViewTag, kTypeTag},     {kPropCommandScript, kTypeScriptRef},
    {kPropPropertyTag, kTypeTag},       {kParamListTarget, kTypeObjectPtr},
    {kParamListProperty, kTypeTag},     {kParamListResource, kTypeListResourceRef},
    {kParamHeaderText, kTypeStringRef}, {kPropUISize, kTypeInt16},
    {kParamOptions, kTypeUInt16}};

// The limits as a value: made from a pair of 32-bit limits, without limit flags.
void LimitPairToMinMax(const TValue* source, TValue* destination, uint32_t) {
    TMinMaxData data;
    // The payload is used as the address of two adjacent 32-bit limits, the minimum at byte 0 and
    // the maximum at byte 4. A null payload or fewer than 8 bytes leaves both at the defaults of
    // TMinMaxData.
    if (source->payload && source->size >= 8) {
        std::memcpy(&data.minimum, reinterpret_cast<const void*>(source->payload), 4);
        std::memcpy(&data.maximum, reinterpret_cast<const uint8_t*>(source->payload) + 4, 4);
    }
    destination->Set(kTypeMinMaxData, &data, sizeof data, false);
}
const TConverterRegistrator sLimitPairConverter(kTypeLimitPair, kTypeMinMaxData,
                                                &LimitPairToMinMax);

CPropertyDict* Preferences() {
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

bool IsNoValue(const TValue* v) {
    return !v || v->Type() == kTypeNoValue;
}

// Two empty values are the same, and an empty one never equals a filled one. The types must match
// before the contents are compared, so the text 12 and the number 12 count as different.
bool SameValue(const TValue& a, const TValue& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a.Type() == b.Type() && a.Equal(b);
}

// Whether the one selected entry of the provider is `entry`.
bool SelectionIsExactly(TListProvider* provider, int32_t entry) {
    int16_t count = 0;
    const int32_t* selected = provider ? provider->Selection(&count) : nullptr;
    return count == 1 && selected && selected[0] == entry;
}

// A null provider counts as having no selection, because count then stays 0.
// CContiPropCommand::GetInfo relies on this when the command has no list.
bool HasSelection(TListProvider* provider) {
    int16_t count = 0;
    if (provider) provider->Selection(&count);
    return count > 0;
}

// Single precision is kept as double. The constructor, LearnValueType and SetProperty all store
// the value type through here, which is why LimitValue tests for double alone.
uint32_t StoredValueType(uint32_t type) {
    return type == kTypeSinglePrecision ? kTypeDouble : type;
}

// Typed text as UTF-16.
std::u16string TextOf(const TValue& v) {
    TempRef<CStr> s(v.AcquireStr());
    return s ? s->ToUTF16() : std::u16string();
}

// One dialog function serves all continuous commands. While it is null, AskForValue returns false
// and a Perform that needs the dialog ends without a change.
CContiPropCommand::TValueDialog sValueDialog = nullptr;

} // namespace

// ---- enumerated commands ----

void CEnumPropCommand::RegisterClass() {
    // The class has two makers under two tags. The second takes the first one's parameters plus a
    // value text template and a dialog template.
    AddParameters(RegisterMaker(kCEnumPropCommandClassTag, &MakeEnum), kEnumParameters);
    const int32_t withTemplate = RegisterMaker(kCEnumPropCommandTemplateTag, &MakeEnumWithTemplate);
    AddParameters(withTemplate, kEnumParameters);
    AddParameters(withTemplate,
                  {{kParamValueTemplate, kTypeStringRef}, {kParamDialogTemplate, kTypeTag}});
}

CEnumPropCommand::CEnumPropCommand(int16_t resourceNumber_, CObject* target_, uint32_t partCode_,
                                   ICommandScript* script_, uint32_t propertyTag_,
                                   CObject* listTarget, uint32_t listProperty,
                                   const TResSpec* listResource, const CStr* headerText,
                                   int16_t size_, uint16_t commandFlags_, const CStr* valueTemplate,
                                   uint32_t dialogTemplate_)
    : CPropCommand(kUIKindChoice, resourceNumber_, target_, script_, propertyTag_, commandFlags_),
      size(size_), dialogTemplate(dialogTemplate_), partCode(partCode_) {
    // The base constructor has been given the target without a part. SetTarget runs again only
    // when a part code narrows the target down.
    if (partCode) SetTarget(target_, nullptr, partCode);
    MakeListProvider(listTarget, listProperty, listResource);
    // hasHeader is kept beside the text so that a header given as an empty string still differs
    // from none. GetInfo falls back to a string resource only when no header was given.
    if (headerText) {
        header = *headerText;
        hasHeader = true;
    }
    if (valueTemplate) {
        valueTextTemplate = *valueTemplate;
        hasValueTextTemplate = true;
    }
}

CEnumPropCommand::CEnumPropCommand(int16_t resourceNumber_, CObject* target_, uint32_t partCode_,
                                   ICommandScript* script_, uint32_t propertyTag_,
                                   TListProvider* provider, const CStr* headerText, int16_t size_,
                                   uint16_t commandFlags_)
    : CPropCommand(kUIKindChoice, resourceNumber_, target_, script_, propertyTag_, commandFlags_),
      size(size_), partCode(partCode_) {
    if (partCode) SetTarget(target_, nullptr, partCode);
    if (provider) {
        // The owner is set before the provider is attached, so the provider already knows its
        // command when SetListProvider runs.
        provider->SetOwner(this);
        SetListProvider(provider);
    }
    if (headerText) {
        header = *headerText;
        hasHeader = true;
    }
}

// Runs the script's handler for a changed list, if the script's event mask asks for it. The stack
// is cleared first so that the handler finds only the pushed value, and cleared afterwards because
// Perform takes anything left on the stack by a run handler as its answer.
void CEnumPropCommand::RunChangedEvent(const TValue* changed) {
    if (!script || !(script->EventMask() & kScriptEventListChanged)) return;
    script->ClearStack();
    script->Push(changed, true);
    script->Execute(this, performer, kScriptEventListChanged);
    script->ClearStack();
}

// Needs a performer, the preference flag and an application with preferences; without any one of
// them nothing is stored. The value is filed under the command's property tag, so commands for the
// same property share one preference.
void CEnumPropCommand::StoreValuePreference() {
    if (!performer || !(commandFlags & kPropCmdUIPreference)) return;
    if (CPropertyDict* prefs = Preferences()) prefs->SetDictProperty(PropertyTag(), &value);
}

// Turns an item number into a value: 1 and up is an entry of the list, 0 the default choice and -1
// the empty value where that is allowed. Other negative numbers give false and leave out
// untouched. Without a provider out is emptied and the answer is still true.
bool CEnumPropCommand::UIIndexToValue(int16_t index, TValue* out) {
    if (index < 0) {
        if (index == -1 && (commandFlags & kPropCmdEmptyAllowed)) {
            out->Dispose();
            return true;
        }
        return false;
    }
    out->Dispose();
    if (!listProviders) return true;
    listProviders->Setup();
    TListProvider* provider = listProviders; // Setup may have replaced the first provider
    provider = listProviders;
    if (index == 0) {
        // When the target holds several values, the default is the first list entry found among
        // them. With entries A, B, C and the values C and B, entry 2 is taken, since the list's
        // order decides. If no entry matches, out stays empty.
        if (multipleValues) {
            const int32_t count = provider->Count();
            for (int32_t n = 1; n <= count; ++n) {
                TValue entry;
                if (provider->GetValue(n, &entry) && multipleValues->FindElement(entry) > 0) {
                    out->Set(&entry, false);
                    break;
                }
            }
        } else {
            provider->GetValue(1, out);
        }
        return true;
    }
    provider->GetValue(index, out);
    return true;
}

// Takes a value from outside without running the script event or sending anything. The flag is
// turned round for Set, which this code calls with true where the source stays in use and with
// false where it is handed over.
void CEnumPropCommand::SetValue(TValue* given, bool adopt) {
    if (given)
        value.Set(given, !adopt);
    else
        value.Dispose();
    ++uiSeed;
    if (listProviders) {
        listProviders->Setup();
        listProviders->CalcSelection(&value, 0);
    }
    MarkStateUpToDate(true);
    // The value came from outside, so there is no choice left to send. Otherwise a later
    // kItemResendPending would send it to the target.
    commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
}

bool CEnumPropCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    // The enabled flag is cleared here and read again after GetValue, so a state left from an
    // earlier setup cannot survive. A command with no provider or an empty list returns at once
    // and stays disabled.
    stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    if (!listProviders || listProviders->Count() == 0) return false;
    const int32_t read = GetValue(context, &value, &multipleValues);
    const bool changed = read > 0;
    // The selection is worked out again only when the value read has changed or nothing is
    // selected yet.
    if (changed || !HasSelection(listProviders)) listProviders->CalcSelection(&value, 0);
    const bool enabled = (stateFlags & kStateEnabled) != 0;
    bool chosen = false;
    // An enabled command without a value takes the default choice. With the preference flag, so
    // does one whose value matches no entry. The choice is sent straight away, except in a
    // dialog's command, where it waits as a pending change.
    if (enabled && (value.IsEmpty() ||
                    (!HasSelection(listProviders) && (commandFlags & kPropCmdUIPreference)))) {
        UIIndexToValue(0, &value);
        listProviders->CalcSelection(&value, 0);
        StateChange(context);
        commandFlags |= kCmdChangesPending;
        if (!(commandFlags & kCmdDialog)) SendValue(performer, &value, true, false);
        chosen = true;
    }
    // The event runs once, after the default has been settled, so the script sees the final value
    // even when it was both read and replaced in this setup.
    if (chosen || changed) RunChangedEvent(&value);
    return enabled;
}

int32_t CEnumPropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                  uint16_t flags) {
    // The extra count belongs to hold, which gives it back on every way out. It keeps the command
    // alive while scripts, observers and the target run and may drop their own references.
    AddRef();
    TempRef<CEnumPropCommand> hold(this);
    // This item number chooses nothing. It only sends the value already held, and only if a change
    // is still pending.
    if (item == kItemResendPending) {
        if (commandFlags & kCmdChangesPending) SendValue(context, &value, true, true);
        return 0;
    }
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    StoreValuePreference();
    const bool hasValue = !IsNoValue(parameter);
    // Item -1 without a value asks for the empty value. The request is remembered in clearing and
    // the item becomes 0, so the run handler is not handed -1 as an entry number.
    const bool clearing = item == -1 && !hasValue && (commandFlags & kPropCmdEmptyAllowed);
    if (clearing) item = 0;
    bool changed = false;
    bool scriptAnswer = false;
    bool scripted = false;
    if (script && (script->EventMask() & kScriptEventRun)) {
        scriptAnswer = CallRunHandler(context, hasValue ? parameter : nullptr, item);
        // A value the handler leaves on the stack replaces both the parameter and the item. A
        // 16-bit index is looked up in the list: 3 chooses entry 3. Any other type becomes the
        // value itself, and counts as a change only if it differs from the present one.
        if (script->Depth() > 0) {
            TValue left;
            script->Pop(&left);
            if (left.Type() == kTypeIndex16) {
                changed = UIIndexToValue(left.GetInt16(), &value);
            } else if (!SameValue(left, value)) {
                value.Set(&left, false);
                changed = true;
            }
            script->ClearStack();
            scripted = true;
        }
    }
    // With toggling, choosing the present value again empties it. If entry 2 is the only selected
    // one and item 2 arrives with kPerformToggle, the value is disposed of; without the flag entry
    // 2 is simply chosen again.
    const bool toggles = (commandFlags & kPropCmdEmptyAllowed) && (flags & kPerformToggle);
    if (!scripted) {
        if (hasValue) {
            if (clearing) {
                value.Dispose();
                changed = true;
            } else if (!SameValue(*parameter, value)) {
                value.Set(const_cast<TValue*>(parameter), true);
                changed = true;
            } else if (toggles) {
                value.Dispose();
                changed = true;
            }
        } else if (clearing || (toggles && SelectionIsExactly(listProviders, item))) {
            value.Dispose();
            changed = true;
        } else {
            // Choosing the entry that is already current still counts as a change, so the value is
            // sent again.
            changed = UIIndexToValue(item, &value);
        }
    }
    if (changed) {
        // A handler that answered true keeps this change from being marked for sending. The value,
        // the selection and the script event are still brought up to date.
        if (!scriptAnswer) commandFlags |= kCmdChangesPending;
        ++uiSeed;
        if (listProviders) listProviders->CalcSelection(&value, 0);
        RunChangedEvent(&value);
    }
    performer = context;
    // A dialog's command keeps its change pending instead of sending it. A later call with
    // kItemResendPending sends it.
    if ((commandFlags & kCmdChangesPending) && !(commandFlags & kCmdDialog))
        SendValue(context, &value, true, false);
    if (changed) NotifyPerform(context);
    return 0;
}

int32_t CEnumPropCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (!parameter) {
        if (tag == kPropUISize) {
            // A size of 0 or less means that none was set, so the property is refused instead of
            // reported as a number.
            if (size <= 0) return kStatusRefused;
            out->AddToList(kTypeInt16, static_cast<uint16_t>(size), true);
            return 0;
        }
        if (tag == kPropUIValue) {
            // During a setup the availability test is skipped, because testing could start another
            // setup from inside the one that is running.
            if (!(stateFlags & kStateInSetup) && Available(nullptr) == 0) return kStatusRefused;
            out->AddToList(&value, true, true);
            return 0;
        }
        if (tag == kPropSetDirectly) return 0;
        // A command without a property has tag 0, so the second test keeps a request for tag 0
        // from being answered with the command's value.
        if (tag == PropertyTag() && tag != 0) {
            if (!(stateFlags & kStateInSetup)) DoSetup(nullptr, 0);
            out->AddToList(&value, true, true);
            return 0;
        }
    }
    return CPropCommand::GetProperty(tag, out, parameter, flag);
}

// Setting the command's own property performs the command, so the script, preference and sending
// rules apply as they do to a user's choice. The call has no context and uses item 0; an absent
// value therefore asks an enumerated command for its default entry.
int32_t CEnumPropCommand::SetProperty(uint32_t tag, const TValue* given, const TValue* parameter) {
    if (!parameter && tag == PropertyTag() && tag != 0) {
        Perform(nullptr, given, 0, 0);
        return kStatusFlagChanged;
    }
    return CPropCommand::SetProperty(tag, given, parameter);
}

int32_t CEnumPropCommand::RegisterUI(int operation, CObject* element, CObject* other,
                                     uint16_t flags) {
    if (operation == 1) StoreValuePreference();
    return CPropCommand::RegisterUI(operation, element, other, flags);
}

void CEnumPropCommand::GetInfo(CObject* context, TCommandInfo* info) {
    DoGetInfo(context, info, 0);
    // A caller that passes a parameter gets only what DoGetInfo fills in.
    // CContiPropCommand::GetInfo takes the parameter out before calling here, so that the rest
    // still runs.
    if (info->parameter) return;
    if (!(stateFlags & kStateSetUp) && !(info->contextFlags & kInfoNoSetup)) DoSetup(context, 0);
    const bool enabled = (stateFlags & kStateEnabled) != 0;
    // Item -1 describes the command as a whole, 0 the current value and a positive number one
    // entry of the list.
    if (info->item == -1) {
        if (info->state) {
            // Where the empty value is allowed, this state shows whether it is the current choice.
            // Elsewhere a list of several values gets the plain mark and everything else gets both
            // mark bits.
            if (commandFlags & kPropCmdEmptyAllowed)
                *info->state = (enabled && value.IsEmpty()) ? kMarkOn : 0;
            else
                *info->state = (enabled && value.Type() == kTypeValueList) ? kMarkOn : kMarkBoth;
        }
        if (info->name) {
            CStr name;
            // A value list holding exactly one value is named after the selected entry, whose name
            // is inserted into a string resource. HasSelection has to be tested first, since
            // selected[0] is read without a further check.
            if (value.Type() == kTypeValueList && TValueList::CountOf(&value) == 1 &&
                listProviders && HasSelection(listProviders)) {
                int16_t count = 0;
                const int32_t* selected = listProviders->Selection(&count);
                TStrSpec entry;
                TCommandInfo entryInfo;
                entryInfo.item = static_cast<int16_t>(selected[0]);
                entryInfo.name = &entry;
                listProviders->GetInfo(&entryInfo, 0);
                CStr entryName;
                entry.AsString(&entryName);
                ResGetString(kTextChosenEntry, kCommandStringList, nullptr, &name);
                name.ReplaceParam(&entryName, 0);
            } else if (hasHeader) {
                name = header;
            } else {
                ResGetString(kTextChoiceName, kCommandStringList, nullptr, &name);
            }
            TempRef<CStr> held(new CStr(name));
            const TValue named(held.Get(), kCStrClassTag);
            info->name->Set(&named, false);
            if (info->contextFlags & kInfoNoEntryNames) info->contextFlags |= kInfoEntryNamesAsked;
        }
        if (info->value) info->value->Set(&value, true);
        return;
    }
    if (info->item == 0) {
        if (info->value) info->value->Set(&value, true);
        return;
    }
    if (!listProviders) {
        if (info->value) info->value->Dispose();
        return;
    }
    if (info->state) {
        // While the command is notifying, its selection may not have been worked out yet, so it is
        // made good here before the marks are read from it.
        if (!HasSelection(listProviders) && (stateFlags & kStateNotifying))
            listProviders->CalcSelection(&value, 0);
        int16_t count = 0;
        const int32_t* selected = listProviders->Selection(&count);
        bool marked = false;
        for (int16_t i = 0; i < count; ++i)
            if (selected[i] == info->item) marked = true;
        // The mark replaces only the low byte of the caller's state. A state of 0x1203 with mark
        // 0x0001 becomes 0x1201, and with kMarkNotAmongValues as well it becomes 0x5201.
        uint16_t mark = 0;
        // A selected entry gets the mixed mark when the target holds several values and the full
        // mark when it holds one. With nothing chosen, an entry is shown as mixed only if the
        // command may be empty and the caller asked for that display.
        if (marked)
            mark = value.Type() == kTypeValueList ? kMarkMixed : kMarkOn;
        else if (count == 0 && value.IsEmpty() && (commandFlags & kPropCmdEmptyAllowed) &&
                 (info->contextFlags & kInfoEmptyChoice))
            mark = kMarkMixed;
        if (multipleValues) {
            TValue entry;
            if (listProviders->GetValue(info->item, &entry) &&
                multipleValues->FindElement(entry) == 0)
                mark |= kMarkNotAmongValues;
        }
        *info->state = static_cast<uint16_t>((*info->state & ~0x00FF) | mark);
    }
}

// Fills in a creation message that names no constructor yet; a message with a tag of its own is
// left alone. A message carrying an entry value becomes an icon control for that entry, any other
// a pop-up menu.
void CEnumPropCommand::AugmentUICreation(TMessage* creation) {
    if (!creation || creation->MessageTag() != 0) return;
    TempRef<TValue> entry(creation->LookupElement(kPropEntryValue));
    uint16_t style = 0;
    if (entry) {
        creation->SetMessageTag(kIconControlConstructor);
        style = kIconEntryStyle;
    } else {
        creation->SetMessageTag(kEnumPopUpConstructor);
        style = size > 0 ? kPopUpWideStyle : kPopUpStyle;
    }
    // A style the caller has already put into the message wins over the standard one.
    TempRef<TValue> present(creation->LookupElement(kElemCreationStyle));
    if (!present) {
        TValue s(kTypeUInt16, style);
        creation->SetElement(kElemCreationStyle, &s, true);
    }
}

// Builds the pop-up menu with this command as its control command, using the same style rule as
// AugmentUICreation: wide when a positive size is set. Returns null when there is no constructor
// list.
CObject* CEnumPropCommand::CreateStdUI(CObject* parent) {
    TMessage creation(kEnumPopUpConstructor, this);
    creation.AppendMessage(1, kElemParentView, kEncodeObject, parent, 0);
    const TValue me(this, kCCommandClassTag);
    creation.SetElement(kElemControlCommand, const_cast<TValue*>(&me), true);
    const TValue tag(kTypeTag, CommandTag());
    creation.SetElement(kPropCommandTag, const_cast<TValue*>(&tag), true);
    const TValue style(kTypeUInt16, size > 0 ? kPopUpWideStyle : kPopUpStyle);
    creation.SetElement(kElemCreationStyle, const_cast<TValue*>(&style), true);
    return gConstructorList ? gConstructorList->Construct(&creation) : nullptr;
}

// Copies the fields that this class handles itself. A field added to the class has to be added
// here too, or clones will lose it.
void CEnumPropCommand::CopyFields(CEnumPropCommand* clone) const {
    clone->size = size;
    clone->header = header;
    clone->hasHeader = hasHeader;
    clone->valueTextTemplate = valueTextTemplate;
    clone->hasValueTextTemplate = hasValueTextTemplate;
    clone->dialogTemplate = dialogTemplate;
    clone->partCode = partCode;
}

// The exact class tag is tested, so a derived class has to supply its own object before calling
// this method, as CContiPropCommand::Clone does. Fields are copied in phase 0 only; in other
// phases the base class works alone.
CObject* CEnumPropCommand::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result && ClassTag() == kCEnumPropCommandClassTag)
        pb->result = new CEnumPropCommand;
    CObject* copy = CPropCommand::Clone(pb);
    if (pb->phase == 0 && CObject::IsA(copy, kCEnumPropCommandClassTag))
        CopyFields(static_cast<CEnumPropCommand*>(copy));
    return copy;
}

// ---- continuous commands ----

void CContiPropCommand::RegisterClass() {
    AddParameters(RegisterMaker(kCContiPropCommandClassTag, &MakeConti),
                  {{kPropCommandResource, kTypeInt16},
                   {kPropTargetObject, kTypeObjectPtr},
                   {kPropTargetViewTag, kTypeTag},
                   {kPropCommandScript, kTypeScriptRef},
                   {kPropPropertyTag, kTypeTag},
                   {kPropValueType, kTypeTag},
                   {kParamLimits, kTypeLimitsRef},
                   {kParamDialogTemplate, kTypeTag},
                   {kParamTextFilter, kTypeTag},
                   {kParamListTarget, kTypeObjectPtr},
                   {kParamListProperty, kTypeTag},
                   {kParamListResource, kTypeListResourceRef},
                   {kParamValueTemplate, kTypeStringRef},
                   {kParamHeaderText, kTypeStringRef},
                   {kPropUISize, kTypeInt16},
                   {kParamOptions, kTypeUInt16}});
}

void CContiPropCommand::SetValueDialog(TValueDialog dialog) {
    sValueDialog = dialog;
}

// A dialog template of 0 is replaced with kDefaultValueDialog, so a command made here has a
// template to hand to the value dialog.
CContiPropCommand::CContiPropCommand(int16_t resourceNumber_, CObject* target_, uint32_t partCode_,
                                     ICommandScript* script_, uint32_t propertyTag_,
                                     uint32_t valueType_, const TMinMaxData* limits_,
                                     uint32_t dialogTemplate_, uint32_t textFilter_,
                                     CObject* listTarget, uint32_t listProperty,
                                     const TResSpec* listResource, const CStr* valueTemplate,
                                     const CStr* headerText, int16_t size_, uint16_t commandFlags_)
    : CEnumPropCommand(resourceNumber_, target_, partCode_, script_, propertyTag_, listTarget,
                       listProperty, listResource, headerText, size_, commandFlags_, valueTemplate,
                       dialogTemplate_ ? dialogTemplate_ : kDefaultValueDialog),
      valueType(StoredValueType(valueType_)), textFilter(textFilter_) {
    if (limits_) limits = *limits_;
    // The typed kind is added to the choice kind set by the base constructor, so the command
    // counts as both.
    uiKind |= kUIKindTyped;
    // Only a measure type needs news of changed measures. A value type of 0, which means not yet
    // learned, is not looked up at all.
    ObserveMeasureChanges(valueType && TTypeRegistrator::TypeKind(valueType) == kKindMeasureNumber);
}

// Without this the informer would go on calling a command that no longer exists.
CContiPropCommand::~CContiPropCommand() {
    ObserveMeasureChanges(false);
}

// The flag keeps additions and removals in pairs. The destructor can therefore call this without
// knowing whether the command was ever registered, and a repeated request does nothing.
void CContiPropCommand::ObserveMeasureChanges(bool on) {
    if (on == observesMeasures) return;
    observesMeasures = on;
    if (on)
        gMeasureChangeInformer.AddObserver(this);
    else
        gMeasureChangeInformer.RemoveObserver(this);
}

// The filter tag doubles as the constructor tag of the message, and the new filter receives this
// command as a parameter. Null comes back when no filter is set, when there is no constructor list
// or when construction throws.
CObject* CContiPropCommand::AcquireTextFilter() {
    if (!textFilter || !gConstructorList) return nullptr;
    try {
        TMessage creation(textFilter, this);
        const TValue me(static_cast<CObject*>(this), kCObjectClassTag);
        TValue pointer(kTypeObjectPtr, reinterpret_cast<uintptr_t>(static_cast<CObject*>(this)));
        creation.SetElement(kParamFilterCommand, &pointer, true);
        (void)me;
        return gConstructorList->Construct(&creation);
    } catch (CException* e) {
        e->Release(); // no filter
        return nullptr;
    }
}

// Finds a value type for a command made without one. With a list, the first filled entry that is
// no enumeration decides: an enumeration followed by a single-precision entry gives double.
// Without a list, the first of several current values decides, or else the type of the single
// value. A type already set is kept.
void CContiPropCommand::LearnValueType() {
    if (valueType) return;
    uint32_t learned = 0;
    if (listProviders) {
        listProviders->Setup();
        const int32_t count = listProviders->Count();
        for (int32_t n = 1; n <= count && !learned; ++n) {
            TValue entry;
            if (listProviders->GetValue(n, &entry) && !entry.IsEmpty() &&
                entry.Type() != kTypeEnumeration)
                learned = entry.Type();
        }
    } else if (value.Type() == kTypeValueList) {
        TempRef<TValue> first(
            static_cast<TValueList*>(static_cast<TSimpleValue*>(&value))->NthElement(1));
        if (first) learned = first->Type();
    } else {
        learned = value.Type();
    }
    // All text types are reduced to the one kind that ConvertWorking tests for, and a command that
    // found nothing to learn from is treated as text.
    if (learned == 0 || TTypeRegistrator::TypeKind(learned) == kKindText) learned = kKindText;
    valueType = StoredValueType(learned);
}

// Limits are kept as 32 raw bits. For a double they are the bits of a float, and rounding removes
// the tail that widening adds: 0.1 widens to about 0.1000000015 and comes back as 0.1. Without
// this, a typed 0.1 would fall below a minimum of 0.1. Other types take the bits as their payload.
void CContiPropCommand::LimitValue(uint32_t limit, TValue* out) const {
    if (valueType == kTypeDouble) {
        float f = 0;
        std::memcpy(&f, &limit, sizeof f);
        const double widened = TDecimalRecord::RoundNumber(static_cast<double>(f), 0, 7, 0, 0);
        out->Set(kTypeDouble, &widened, static_cast<int16_t>(sizeof widened), false);
        return;
    }
    out->Set(valueType, static_cast<uintptr_t>(limit));
}

// Either limit may be absent. A limit belongs to the range unless its flag excludes it: bit 0x1
// for the minimum, 0x2 for the maximum. With limits 0 and 100 and flags 0x2, 0 passes and 100 is
// refused.
void CContiPropCommand::CheckRange(const TValue& work) const {
    const bool hasMinimum = limits.minimum != kNoLimit;
    const bool hasMaximum = limits.maximum != kNoLimit;
    if (!hasMinimum && !hasMaximum) return;
    TValue minimum;
    TValue maximum;
    if (hasMinimum) LimitValue(limits.minimum, &minimum);
    if (hasMaximum) LimitValue(limits.maximum, &maximum);
    bool lower = false;
    bool violated = false;
    if (hasMinimum) {
        const uint16_t order = work.Compare(minimum, TargetContext());
        violated = (order & kCompareLess) || ((limits.limitFlags & 0x1) && (order & kCompareEqual));
        // Tells the exception which end was missed. The maximum is tested only after the minimum
        // has passed, so at most one end is reported.
        lower = violated;
    }
    if (!violated && hasMaximum) {
        const uint16_t order = work.Compare(maximum, TargetContext());
        violated =
            (order & kCompareGreater) || ((limits.limitFlags & 0x2) && (order & kCompareEqual));
    }
    if (!violated) return;
    throw static_cast<CException*>(new CRangeException(hasMinimum ? &minimum : nullptr, false,
                                                       hasMaximum ? &maximum : nullptr, false,
                                                       lower, TargetContext(), limits.limitFlags));
}

// Brings work to the command's value type. Every return gives true; failure leaves as an
// exception. checkRange is cleared for text and for values accepted as list entries, because the
// limits do not apply to them.
bool CContiPropCommand::ConvertWorking(TValue* work, bool* checkRange) {
    CObject* context = TargetContext();
    if (valueType == kKindText || valueType == kTypeCStr) {
        // Anything that is not text is turned into a string, except a value found in the list,
        // which keeps its own type so that it still matches its entry.
        if (work->Kind() != kKindText && !(listProviders && listProviders->GetIndex(work) > 0)) {
            TempRef<CStr> text(work->AcquireStr());
            work->Dispose();
            if (text) work->Set(text.Get(), kCStrClassTag);
        }
        // With the raw flag, an empty string is stored as the empty value instead of as text.
        if ((commandFlags & kContiCmdRawValues) && work->Kind() == kKindText) {
            TempRef<CStr> text(work->AcquireStr());
            if (!text || text->IsEmpty()) work->Dispose();
        }
        *checkRange = false;
        return true;
    }
    bool convert = true;
    uint32_t unitKind = kText2ValuePlain;
    if (work->Kind() == kKindText) {
        const std::u16string text = TextOf(*work);
        TValue parsed;
        TText2ValuePB pb;
        pb.context = context;
        pb.text = text.c_str();
        pb.end = static_cast<int32_t>(text.size());
        pb.result = &parsed;
        // Typed text goes to the registered text readers first. A reader that succeeds also
        // reports the kind of unit it met, which is passed on below with the change.
        if (TText2ValueReg::Text2Value(&pb)) {
            unitKind = pb.resultKind;
            work->Set(&parsed, false);
            if (unitKind == kText2ValuePlain) {
                // Empty input is let through unconverted when raw values are allowed. Otherwise a
                // plain number for a measure type is passed on under the measure kind, as when 12
                // is typed without a unit.
                if (work->IsEmpty() && (commandFlags & kContiCmdRawValues)) {
                    *checkRange = false;
                    convert = false;
                } else if (TTypeRegistrator::TypeKind(valueType) == kKindMeasureNumber) {
                    unitKind = kKindMeasureNumber;
                }
            }
        } else {
            // Text that no reader understands may still be the name of a list entry; its value is
            // then accepted as it is, whatever the limits. Only after that is the general
            // conversion tried, and its failure is the one reported as unreadable.
            TValue listed;
            CStr typed(text.c_str());
            if (listProviders && listProviders->TextToValue(typed, &listed)) {
                work->Set(&listed, false);
                *checkRange = false;
                return true;
            }
            TempRef<TValue> converted(work->Convert(valueType, context));
            if (!converted) ThrowError(kStatusUnreadableText);
            work->Set(converted.Get(), true);
        }
    }
    if (!convert || work->Type() == valueType) return true;
    // kOpChangeValue works on an existing value of the target type, so one has to be prepared. The
    // current value is used if it has that type, or else the first of several. If neither fits,
    // the type's manager makes one from nothing, with a payload of 0 as the last resort.
    TValue result;
    if (value.Type() == valueType) {
        result.Set(&value, true);
    } else if (value.Type() == kTypeValueList) {
        TempRef<TValue> first(
            static_cast<TValueList*>(static_cast<TSimpleValue*>(&value))->NthElement(1));
        if (first && first->Type() == valueType) result.Set(first.Get(), true);
    }
    if (result.IsEmpty()) {
        TValue none;
        TConvertBlock make{&none, &result, valueType, context, 0};
        if (TTypeRegistrator::LookupManager(valueType)(kOpPromote, &make) == kManagerNotHandled ||
            result.Type() != valueType)
            result.Set(valueType, static_cast<uintptr_t>(0));
    }
    TValueChangeRecord change{valueType, &result, context, 0, work, unitKind, 0};
    if (TTypeRegistrator::LookupManager(valueType)(kOpChangeValue, &change) != kManagerNotHandled &&
        change.result >= 0) {
        work->Set(&result, false);
        return true;
    }
    // The type's manager could not apply the input. A value that the list contains is then
    // accepted with its own type and without a range check.
    if (listProviders && listProviders->GetIndex(work) > 0) {
        *checkRange = false;
        return true;
    }
    if (change.result < 0 && work->IsEmpty()) ThrowError(change.result);
    TempRef<TValue> converted(work->Convert(valueType, context));
    // The manager's own negative status is preferred over the general one, since it says more
    // precisely why the input was refused.
    if (!converted || converted->Type() != valueType)
        ThrowError(change.result < 0 ? change.result : kStatusUnreadableText);
    work->Set(converted.Get(), true);
    return true;
}

// The dialog works on a clone and a record, so this command's value stays as it was until Perform
// stores the answer. The record goes in with the current value under the property tag, and the
// answer is read back from the same tag. False means that no answer was obtained, and work is then
// untouched.
bool CContiPropCommand::AskForValue(CObject* performer_, TValue* work) {
    if (!sValueDialog) return false;
    TRecord record;
    TValue current;
    current.Set(&value, true);
    record.SetElement(PropertyTag(), &current, false);
    TClonePB pb;
    pb.kind = kDialogCloneKind;
    pb.value1 = kDialogCloneType;
    TempRef<CObject> copy(Clone(&pb));
    auto* clone = CObject::IsA(copy.Get(), kCContiPropCommandClassTag)
                      ? static_cast<CContiPropCommand*>(copy.Get())
                      : nullptr;
    if (!clone) return false;
    // The clone is aimed at the target object directly, with the part code removed, so its part is
    // not looked up a second time.
    clone->partCode = 0;
    clone->SetTarget(clone->target.object, nullptr, 0);
    CStr title;
    CommandName(&title);
    sValueDialog(clone, dialogTemplate, &record, title);
    TempRef<TValue> answer(record.LookupElement(PropertyTag()));
    if (!answer) return false;
    work->Set(answer.Get(), true);
    // The dialog has run in the meantime, so a command that works through a targeteer has it
    // checked again before the answer is sent.
    if (stateFlags & kStateTargeteer) CheckTargeteer(performer_, 0);
    return true;
}

bool CContiPropCommand::Setup(CObject* context, uint16_t flags) {
    // In these states the held value must not be replaced by the target's. The setup ends with the
    // enabled flag as it stands and reads nothing.
    if (stateFlags & (kStateSticky | kStateNotifying | kStateMessagePending))
        return (stateFlags & kStateEnabled) != 0;
    CCommand::Setup(context, flags);
    const int32_t read = GetValue(context, &value, &multipleValues);
    // Unlike the enumerated command, this one needs no list and picks no default. A failed read
    // only fills in a missing selection; any other result refreshes the selection and tells the
    // script.
    if (read < 0) {
        if (listProviders && !HasSelection(listProviders)) listProviders->CalcSelection(&value, 0);
    } else {
        if (listProviders) listProviders->CalcSelection(&value, 0);
        RunChangedEvent(&value);
    }
    return (stateFlags & kStateEnabled) != 0;
}

int32_t CContiPropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                   uint16_t flags) {
    AddRef();
    TempRef<CContiPropCommand> hold(this);
    if (item == kItemResendPending) {
        // Observers hear of the pending command before its value is sent. The announcement depends
        // on its own flag and is made even when no change is pending.
        if (commandFlags & kContiCmdAnnounceResend) {
            TMessage pending(kMsgCommandPending, this);
            NotifyObservers(&pending, false);
        }
        if (commandFlags & kCmdChangesPending)
            SendValue(context ? context : performer, &value, true, true);
        return 0;
    }
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    // The sticky state follows the flag of the latest call. While it is set, Setup returns early
    // and the value is not read from the target again.
    if (flags & kPerformSticky)
        stateFlags |= kStateSticky;
    else
        stateFlags &= static_cast<uint16_t>(~kStateSticky);
    StoreValuePreference();
    try {
        // Input is worked on in a separate value. If conversion or the range check throws, the
        // command still holds its old value and nothing has been marked for sending.
        TValue work;
        bool hasValue = !IsNoValue(parameter);
        if (hasValue) work.Set(const_cast<TValue*>(parameter), true);
        // Has to run before any conversion, since ConvertWorking needs a value type to aim at.
        LearnValueType();
        bool scriptAnswer = false;
        bool clearing = false;
        if (item == -1 && !hasValue && (commandFlags & kPropCmdEmptyAllowed)) {
            clearing = true;
            item = 0;
        } else if (script && (script->EventMask() & kScriptEventRun)) {
            scriptAnswer = CallRunHandler(context, hasValue ? parameter : nullptr, item);
            // A handler that answers true has taken over the command: parameter and item are
            // dropped, and the test for missing input below ends the call without opening the
            // dialog. A handler that answers false may leave an index, which replaces the item, or
            // a value, which replaces the input.
            if (scriptAnswer) {
                hasValue = false;
                work.Dispose();
                item = 0;
            } else if (script->Depth() > 0) {
                TValue left;
                script->Pop(&left);
                if (left.Type() == kTypeIndex16) {
                    item = left.GetInt16();
                } else {
                    work.Set(&left, false);
                    hasValue = true;
                }
            }
            script->ClearStack();
        }
        bool changed = false;
        // Limits apply to input that comes without an item number. A list entry is accepted even
        // when it lies outside them.
        bool checkRange = item == 0;
        bool convert = true;
        bool asked = false;
        if (item != 0) {
            TValue choice;
            if (!UIIndexToValue(item, &choice)) {
                scriptAnswer = true;
            } else if (choice.Type() == kTypeOtherValue) {
                if (!AskForValue(context, &work)) return 0;
                asked = true;
            } else {
                work.Set(&choice, false);
                hasValue = true;
                changed = true;
                // Enumeration entries are stored as they are and are not forced into the command's
                // value type.
                if (work.Type() == kTypeEnumeration) convert = false;
            }
        }
        // Neither a value nor an item was given, so the value has to be asked for, unless the
        // script has already dealt with the command.
        if (!asked && !clearing && !hasValue && work.IsEmpty() && item == 0) {
            if (scriptAnswer) {
                performer = context;
                return 0;
            }
            if (!AskForValue(context, &work)) return 0;
            asked = true;
        }
        bool emptied = false;
        // The value is emptied on request, on empty input, or when toggling meets the present
        // value again. That comparison comes before conversion and needs equal types, so typed
        // text 12 does not toggle off the number 12.
        if (!asked && (commandFlags & kPropCmdEmptyAllowed) &&
            (clearing || work.IsEmpty() || ((flags & kPerformToggle) && SameValue(work, value)))) {
            value.Dispose();
            changed = true;
            emptied = true;
        }
        // An answer from the dialog is stored as it comes, without a further conversion or range
        // check here.
        if (!asked && !emptied) {
            const bool raw = work.Kind() == 0 && (commandFlags & kContiCmdRawValues);
            if (convert && !raw) {
                try {
                    ConvertWorking(&work, &checkRange);
                } catch (CException* e) {
                    // Only conversion errors for numeric and measure types are replaced with a
                    // message that fits the type. The others are thrown on with their exception
                    // still held, so Release comes only after both tests.
                    if (!e->IsA(kCConversionExceptionClassTag)) throw;
                    const uint32_t kind = TTypeRegistrator::TypeKind(valueType);
                    if (kind != kKindNumeric && kind != kKindMeasureNumber) throw;
                    e->Release();
                    ThrowError(kind == kKindNumeric ? kStatusNumberUnreadable
                                                    : kStatusMeasureUnreadable);
                }
                // Stands outside the inner try, so a range error is not mistaken for a conversion
                // error and reaches the caller as it is.
                if (checkRange) CheckRange(work);
            }
        }
        if (!emptied) {
            value.Set(&work, false);
            changed = true;
        }
        if (changed) {
            MarkStateUpToDate(true);
            ++uiSeed;
            if (listProviders) listProviders->CalcSelection(&value, 0);
            if (!scriptAnswer) commandFlags |= kCmdChangesPending;
            RunChangedEvent(&value);
        }
        performer = context;
        if ((commandFlags & kCmdChangesPending) && !(commandFlags & kCmdDialog))
            SendValue(context, &value, true, false);
        if (changed) NotifyPerform(context);
    } catch (...) {
        // A failed call leaves no performer behind, so a later resend cannot fall back on the
        // context of the failed one.
        performer = nullptr;
        throw;
    }
    return 0;
}

int32_t CContiPropCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (!parameter && tag == kPropContiName) {
        TempRef<CStr> name(new CStr);
        CommandName(name.Get());
        out->AddToList(name.Get(), kCStrClassTag, true);
        return 0;
    }
    if (!parameter && tag == kPropValueType) {
        out->AddToList(kTypeTag, valueType, true);
        return 0;
    }
    return CEnumPropCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CContiPropCommand::SetProperty(uint32_t tag, const TValue* given, const TValue* parameter) {
    if (!parameter && tag == kPropValueType) {
        // An absent or empty value gives type 0, which makes the next Perform learn the type
        // again. The held value is not converted here; the state is marked dirty and a change
        // pending instead.
        const uint32_t next = StoredValueType(given && !given->IsEmpty() ? given->GetTag() : 0);
        if (next == valueType) return 0;
        valueType = next;
        commandFlags |= kCmdChangesPending;
        MarkStateDirty(true);
        return kStatusFlagChanged;
    }
    return CEnumPropCommand::SetProperty(tag, given, parameter);
}

void CContiPropCommand::GetInfo(CObject* context, TCommandInfo* info) {
    const TValue* given = info->parameter;
    // The base method stops early when it sees a parameter, so the parameter is hidden for that
    // call and put back afterwards for the caller.
    info->parameter = nullptr;
    CEnumPropCommand::GetInfo(context, info);
    info->parameter = given;
    if (info->item != 0) return;
    if (hasValueTextTemplate) info->kind |= kInfoKindValueTemplate;
    if (info->name) {
        CStr text;
        // The template is the starting text into which the value's text is inserted. A value
        // passed by the caller is shown on its own, without the template.
        if (hasValueTextTemplate && !given) text = valueTextTemplate;
        SendValueText(given ? given : &value, 0, &InsertValueSendProc,
                      reinterpret_cast<uintptr_t>(&text), 0);
        TempRef<CStr> held(new CStr(text));
        const TValue named(held.Get(), kCStrClassTag);
        info->name->Set(&named, false);
    }
    if (info->state && (stateFlags & kStateEnabled)) {
        // Item 0 is the free value. Without a parameter it is marked when no list entry is
        // selected, which means the current value is not in the list. With one, it is marked when
        // the two are the same, and shown as mixed when the target holds several values.
        uint16_t mark = 0;
        if (!given) {
            if (!HasSelection(listProviders)) mark = kMarkOn;
        } else if (value.Type() == kTypeValueList) {
            mark = kMarkMixed;
        } else if (SameValue(*given, value)) {
            mark = kMarkOn;
        }
        *info->state = static_cast<uint16_t>((*info->state & ~0x00FF) | mark);
    }
}

// Follows the same rule as the enumerated command, but the standard element is a text field
// instead of a pop-up menu. A size is added to either element if one is set and the caller gave
// none.
void CContiPropCommand::AugmentUICreation(TMessage* creation) {
    if (!creation || creation->MessageTag() != 0) return;
    TempRef<TValue> entry(creation->LookupElement(kPropEntryValue));
    if (entry) {
        creation->SetMessageTag(kIconControlConstructor);
        TempRef<TValue> present(creation->LookupElement(kElemCreationStyle));
        if (!present) {
            TValue s(kTypeUInt16, kIconEntryStyle);
            creation->SetElement(kElemCreationStyle, &s, true);
        }
    } else {
        creation->SetMessageTag(kEditTextConstructor);
    }
    TempRef<TValue> sized(creation->LookupElement(kElemCreationSize));
    if (size > 0 && !sized) {
        TValue s(kTypeInt16, static_cast<uint16_t>(size));
        creation->SetElement(kElemCreationSize, &s, true);
    }
}

CObject* CContiPropCommand::CreateStdUI(CObject* parent) {
    TMessage creation(kEditTextConstructor, this);
    creation.AppendMessage(1, kElemParentView, kEncodeObject, parent, 0);
    const TValue me(this, kCCommandClassTag);
    creation.SetElement(kElemControlCommand, const_cast<TValue*>(&me), true);
    // A size of 0 or less is left out of the message, so the field's constructor is not handed a
    // meaningless width.
    if (size > 0) {
        const TValue s(kTypeInt16, static_cast<uint16_t>(size));
        creation.SetElement(kElemCreationSize, const_cast<TValue*>(&s), true);
    }
    return gConstructorList ? gConstructorList->Construct(&creation) : nullptr;
}

CObject* CContiPropCommand::Clone(TClonePB* pb) {
    // The object is made before the base method runs, which then finds a result in place and adds
    // its own fields to it.
    if (pb->phase == 0 && !pb->result && ClassTag() == kCContiPropCommandClassTag)
        pb->result = new CContiPropCommand;
    CObject* copy = CEnumPropCommand::Clone(pb);
    if (pb->phase == 0 && CObject::IsA(copy, kCContiPropCommandClassTag)) {
        auto* clone = static_cast<CContiPropCommand*>(copy);
        clone->valueType = valueType;
        clone->limits = limits;
        clone->textFilter = textFilter;
        // The clone registers itself instead of copying the flag. A copied flag would claim a
        // registration that was never made, and the clone would miss changes of measure.
        clone->ObserveMeasureChanges(observesMeasures);
    }
    return copy;
}
