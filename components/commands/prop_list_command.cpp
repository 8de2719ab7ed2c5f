#include "components/commands/prop_list_command.h"

#include "components/commands/command_script.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value_list.h"

TClass CPropListCommand::sClass(kCPropListCommandClassTag, kCPropCommandClassTag, 0,
                                &CPropListCommand::RegisterClass);

namespace {

constexpr uint32_t kParamListOptions = 0x6A017;

CObject* MakePropList(uintptr_t target, uintptr_t viewTag, uintptr_t script, uintptr_t property,
                      uintptr_t options) {
    return new CPropListCommand(reinterpret_cast<CObject*>(target), static_cast<uint32_t>(viewTag),
                                dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                                static_cast<uint32_t>(property), static_cast<uint16_t>(options));
}

uint32_t ControlTagOf(CObject* control) {
    TValue tag;
    if (control->HandleGetProp(kPropControlTag, &tag, nullptr, false) < 0 || tag.IsEmpty())
        return 0;
    return tag.GetTag();
}

} // namespace

void CPropListCommand::RegisterClass() {
    const int32_t maker = RegisterMaker(kCPropListCommandClassTag, &MakePropList);
    gConstructorList->AddParameter(maker, kPropTargetObject, kTypeObjectPtr, kParamOptional, 4, 0);
    gConstructorList->AddParameter(maker, kPropTargetViewTag, kTypeTag, kParamOptional, 4, 0);
    gConstructorList->AddParameter(maker, kPropCommandScript, kTypeScriptRef, kParamOptional, 4, 0);
    gConstructorList->AddParameter(maker, kPropPropertyTag, kTypeTag, kParamOptional, 4, 0);
    gConstructorList->AddParameter(maker, kParamListOptions, kTypeUInt16, kParamOptional, 2, 0);
}

CPropListCommand::CPropListCommand(CObject* target_, uint32_t viewTag, ICommandScript* script_,
                                   uint32_t propertyTag_, uint16_t commandFlags_)
    : CPropCommand(0, 0, target_, script_, propertyTag_, commandFlags_) {
    if (viewTag) SetTarget(target_, nullptr, viewTag);
}

CObject* CPropListCommand::Clone(TClonePB*) {
    return nullptr;
}

int32_t CPropListCommand::RegisterUI(int operation, CObject* element, CObject* other,
                                     uint16_t flags) {
    if (operation == 0 && other && other->IsA(kPropListCheckBoxClass)) {
        const uint32_t tag = ControlTagOf(other);
        for (TItem& item : items)
            if (item.tag == tag) {
                item.element = other;
                return 0;
            }
        items.push_back(TItem{tag, other, false});
        return 0;
    }
    if (operation == 1 && other && other->IsA(kPropListControlClass)) {
        for (TItem& item : items)
            if (item.element == other) item.element = nullptr;
        return 0;
    }
    if (operation == 0 || operation == 1) return 0;
    return CCommand::RegisterUI(operation, element, other, flags);
}

bool CPropListCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    TValue read;
    GetValue(context, &read, nullptr);
    const int32_t count = TValueList::CountOf(&read);
    for (int32_t n = 1; n <= count; ++n) {
        TempRef<TValue> element(
            read.Type() == kTypeValueList
                ? static_cast<TValueList*>(static_cast<TSimpleValue*>(&read))->NthElement(n)
                : nullptr);
        const TValue* single = element ? element.Get() : (count == 1 ? &read : nullptr);
        if (!single || single->Type() != kTypeTag) continue;
        const uint32_t tag = single->GetTag();
        bool found = false;
        for (TItem& item : items)
            if (item.tag == tag) {
                item.chosen = true;
                found = true;
            }
        if (!found) items.push_back(TItem{tag, nullptr, true});
    }
    return (stateFlags & kStateEnabled) != 0;
}

void CPropListCommand::ChosenTags(TValue* out) const {
    TValueList list;
    for (const TItem& item : items)
        if (item.chosen) {
            TValue tag(kTypeTag, item.tag);
            list.AddElement(&tag, true);
        }
    out->Set(&list, false);
}

int32_t CPropListCommand::Perform(CObject* context, const TValue*, int16_t item, uint16_t) {
    AddRef();
    TempRef<CPropListCommand> hold(this);
    if (context && context->IsA(kPropListCheckBoxClass) && !items.empty()) {
        bool toggled = false;
        for (TItem& entry : items)
            if (entry.element == context) {
                entry.chosen = !entry.chosen;
                toggled = true;
            }
        commandFlags |= kCmdChangesPending;
        if (toggled && script && (script->EventMask() & kScriptEventListChanged)) {
            TValue chosen;
            ChosenTags(&chosen);
            script->ClearStack();
            script->Push(&chosen, true);
            script->Execute(this, context, kScriptEventListChanged);
            script->ClearStack();
        }
        return 0;
    }
    if (commandFlags & kCmdChangesPending) {
        TValue chosen;
        ChosenTags(&chosen);
        SendValue(context, &chosen, true, item == kItemResendPending);
    }
    return 0;
}

void CPropListCommand::PerformPending(uint16_t flags) {
    CCommand::PerformPending(flags);
}

int32_t CPropListCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (!parameter && tag == kPropUIValue) {
        if (!(stateFlags & kStateInSetup) && Available(nullptr) == 0) return kStatusRefused;
        TValue chosen;
        ChosenTags(&chosen);
        out->AddToList(&chosen, false, true);
        return 0;
    }
    return CPropCommand::GetProperty(tag, out, parameter, flag);
}

void CPropListCommand::GetInfo(CObject* context, TCommandInfo* info) {
    CCommand::GetInfo(context, info);
    if (info->item != 0 || info->header || !info->state || !context) return;
    if (!(stateFlags & kStateSetUp) && !(info->contextFlags & kInfoNoSetup)) DoSetup(context, 0);
    for (const TItem& item : items)
        if (item.element == context) {
            *info->state = item.chosen ? 1 : 0;
            return;
        }
}
