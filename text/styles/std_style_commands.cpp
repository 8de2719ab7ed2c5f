#include "text/styles/std_style_commands.h"

#include "components/commands/command_script.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"

#include <cstring>

TClass CStdCharStylesCmd::sClass(kCStdCharStylesCmdClassTag, kCBoolPropCommandClassTag, 0,
                                 &CStdCharStylesCmd::RegisterClass);

namespace {

CObject* MakeStyleBitCommand(uintptr_t resource, uintptr_t target, uintptr_t part, uintptr_t script,
                             uintptr_t bit, uintptr_t options) {
    return new CStdCharStylesCmd(static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
                                 static_cast<uint32_t>(part),
                                 dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                                 static_cast<int16_t>(bit), static_cast<uint16_t>(options));
}

// The words a read of the style bits gives: the bits on and the bits off. A selection over
// characters that differ has a bit in both; the extended form of a style adds what it takes
// from its base.
bool OnOffWords(const TValue& read, uint32_t* on, uint32_t* off) {
    const auto bytes = [&read](void* into, size_t size) {
        if (!read.payload || read.size < static_cast<int16_t>(size)) return false;
        std::memcpy(into, reinterpret_cast<const void*>(read.payload), size);
        return true;
    };
    switch (read.Type()) {
    case kTypeStyleWord:
        *on = static_cast<uint32_t>(read.payload);
        *off = ~*on;
        return true;
    case kTypeOnOffStyleBits: {
        TOnOffStyleBits pair;
        if (!bytes(&pair, sizeof pair)) return false;
        *on = pair.on;
        *off = pair.off;
        return true;
    }
    case kTypeExtStyleBits: {
        TExtStyleBits ext;
        if (!bytes(&ext, sizeof ext)) return false;
        // Inherited bits are what the base has; inverted ones the opposite of it.
        const uint32_t fromBase = (ext.inherited & ext.baseBits) | (ext.inverted & ~ext.baseBits);
        const uint32_t notFromBase =
            (ext.inherited & ~ext.baseBits) | (ext.inverted & ext.baseBits);
        *on = ext.on | fromBase;
        *off = ext.off | notFromBase;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

void CStdCharStylesCmd::RegisterClass() {
    const int32_t maker = RegisterMaker(kCStdCharStylesCmdClassTag, &MakeStyleBitCommand);
    const struct {
        uint32_t tag;
        uint32_t type;
    } parameters[] = {{kPropCommandResource, kTypeInt16}, {kPropTargetObject, kTypeObjectPtr},
                      {kPropTargetViewTag, kTypeTag},     {kPropCommandScript, kTypeScriptRef},
                      {kParamStyleBitNumber, kTypeInt16}, {0x6A017, kTypeUInt16}};
    for (const auto& p : parameters) {
        const bool narrow = p.type == kTypeInt16 || p.type == kTypeUInt16;
        gConstructorList->AddParameter(maker, p.tag, p.type, kParamOptional,
                                       static_cast<int16_t>(narrow ? 2 : 4), 0);
    }
}

CStdCharStylesCmd::CStdCharStylesCmd(int16_t resourceNumber, CObject* target, uint32_t partCode,
                                     ICommandScript* script, int16_t bitNumber_,
                                     uint16_t commandFlags)
    : CBoolPropCommand(resourceNumber, target, partCode, script, kCharPropStyleBits, nullptr,
                       nullptr, nullptr, commandFlags),
      bitNumber(static_cast<int16_t>(bitNumber_ & 31)) {}

uint8_t CStdCharStylesCmd::StateOfRead(const TValue& read, int32_t result, bool enabled) {
    uint32_t on = 0;
    uint32_t off = 0;
    if (read.IsEmpty() || !OnOffWords(read, &on, &off))
        return result != 0 && enabled ? kBoolMixed : kBoolOff;
    if (IsPlain()) return (on & ~kStylePlain) == 0 ? kBoolOn : kBoolOff;
    const bool isOn = (on & Bit()) != 0;
    const bool isOff = (off & Bit()) != 0;
    if (isOn == isOff) return kBoolMixed;
    return isOn ? kBoolOn : kBoolOff;
}

void CStdCharStylesCmd::SendState(CObject* to, bool modalAllowed) {
    TOnOffStyleBits pair;
    const uint8_t now = State();
    if (now == kBoolOn || now == kBoolMixed) pair.on = Bit();
    if (now == kBoolOff || now == kBoolMixed) pair.off = Bit();
    const TValue sent(kTypeOnOffStyleBits, &pair, int16_t{sizeof pair}, false);
    SendValue(to, &sent, true, modalAllowed);
}

int32_t CStdCharStylesCmd::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // Mixed characters show no value: neither checked nor unchecked.
    if (!parameter && tag == kPropUIValue && State() == kBoolMixed && (stateFlags & kStateSetUp)) {
        if (!(stateFlags & kStateInSetup) && Available(nullptr) == 0) return kStatusRefused;
        return 0;
    }
    return CBoolPropCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CStdCharStylesCmd::Perform(CObject* context, const TValue* parameter, int16_t item,
                                   uint16_t flags) {
    if (flags & kPerformUndoMode) {
        AddRef();
        TempRef<CStdCharStylesCmd> hold(this);
        try {
            SendState(context, false);
        } catch (CException* e) {
            e->Release(); // a failed change leaves the text as it was
        }
        return 0;
    }
    if (!IsPlain()) return CBoolPropCommand::Perform(context, parameter, item, flags);
    // Plain is no toggle: choosing it always takes every style bit away.
    AddRef();
    TempRef<CStdCharStylesCmd> hold(this);
    try {
        DoSetup(context, 0);
        if (!(stateFlags & kStateEnabled)) return 0;
        const TOnOffStyleBits pair{kStylePlain, 0};
        const TValue sent(kTypeOnOffStyleBits, &pair, int16_t{sizeof pair}, false);
        SendValue(context, &sent, true, false);
        NotifyPerform(context);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
