/*
 * Two commands read and write the style-bits property of a target: one handles a single bit or
 * plain, the other a masked group of bits that can also be inherited or inverted. A read may be a
 * plain word, an on/off pair or an extended record, and OnOffWords reduces these to an on word and
 * an off word. The group command cuts the value it read down to its mask in Setup. GetInfo then
 * compares that stored value with what ItemValue builds for an item, and Perform sends the same
 * ItemValue result.
 */
#include "text/styles/std_style_commands.h"

#include "components/commands/command_script.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "components/commands/list_provider.h"
#include "core/strings/str.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"

#include <cstring>

TClass CInhStdStylesCmd::sClass(kCInhStdStylesCmdClassTag, kCEnumPropCommandClassTag, 0,
                                &CInhStdStylesCmd::RegisterClass);
TClass CStdCharStylesCmd::sClass(kCStdCharStylesCmdClassTag, kCBoolPropCommandClassTag, 0,
                                 &CStdCharStylesCmd::RegisterClass);

namespace {

// The arguments stand in the order of the rows in CStdCharStylesCmd::RegisterClass, so the two
// must change together. A script object that does not implement ICommandScript becomes null in the
// dynamic_cast.
CObject* MakeStyleBitCommand(uintptr_t resource, uintptr_t target, uintptr_t part, uintptr_t script,
                             uintptr_t bit, uintptr_t options) {
    return new CStdCharStylesCmd(static_cast<int16_t>(resource), reinterpret_cast<CObject*>(target),
                                 static_cast<uint32_t>(part),
                                 dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                                 static_cast<int16_t>(bit), static_cast<uint16_t>(options));
}

CObject* MakeInheritBitsCommand(uintptr_t target, uintptr_t script, uintptr_t items, uintptr_t mask,
                                uintptr_t title, uintptr_t options) {
    return new CInhStdStylesCmd(reinterpret_cast<CObject*>(target),
                                dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                                reinterpret_cast<const TResSpec*>(items),
                                static_cast<uint32_t>(mask), reinterpret_cast<const CStr*>(title),
                                static_cast<uint16_t>(options));
}

// The inherit item's texts: the item (^0 the setting) and "mixed".
constexpr int16_t kInheritTexts = 3014;
constexpr int32_t kTextInheritSetting = 7;
constexpr int32_t kTextInheritMixedSetting = 8;
// The command flags: the command lists the items of a provider; it resends its value.
constexpr uint16_t kInhCommandHasProvider = 0x80;
constexpr uint16_t kInhCommandFlag = 0x20;
// Marks: on, mixed, disabled.
constexpr uint16_t kInhMarkOn = 1;
constexpr uint16_t kInhMarkMixed = 2;
constexpr uint16_t kInhMarkDisabled = 0x4000;
constexpr uint32_t kTypeBitsMask = 0x35000;

// Works on a copy because a list is cut down to its first element; a record also has the list kind
// but is kept whole. A payload shorter than the structure is refused before the copy, and then the
// output stays untouched.
bool ExtWords(const TValue& given, TExtStyleBits* out) {
    TValue value(given);
    if (value.Kind() == kKindList && value.Type() != kTypeRecord)
        TValueList::ReplaceByFirst(&value);
    if (value.Type() != kTypeExtStyleBits || !value.payload ||
        value.size < static_cast<int16_t>(sizeof *out))
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), sizeof *out);
    return true;
}

} // namespace

void CInhStdStylesCmd::RegisterClass() {
    const int32_t maker = RegisterMaker(kCInhStdStylesCmdClassTag, &MakeInheritBitsCommand);
    const struct {
        uint32_t tag;
        uint32_t type;
    } parameters[] = {{kPropTargetObject, kTypeObjectPtr},
                      {kPropCommandScript, kTypeScriptRef},
                      {0x9684A, 0x1F7050},
                      {kParamStyleBitsMask, kTypeBitsMask},
                      {0x9701A, 0xC8052},
                      {0x6A017, kTypeUInt16}};
    for (const auto& p : parameters)
        gConstructorList->AddParameter(maker, p.tag, p.type, kParamOptional,
                                       static_cast<int16_t>(p.type == kTypeUInt16 ? 2 : 4), 0);
}

CInhStdStylesCmd::CInhStdStylesCmd(CObject* target, ICommandScript* script, const TResSpec* items,
                                   uint32_t mask_, const CStr* title, uint16_t commandFlags)
    : CEnumPropCommand(0, target, 0, script, kCharPropStyleBits, nullptr, 0, items, title, 0,
                       static_cast<uint16_t>(commandFlags | kInhCommandFlag)),
      mask(mask_) {}

// Leaves in the stored value only bits of the group, because GetInfo compares whole words.
bool CInhStdStylesCmd::Setup(CObject* context, uint16_t flags) {
    if (ListProvider()) ListProvider()->Setup();
    bool enabled = CEnumPropCommand::Setup(context, flags);
    // Without a choice list the fixed items stand: the command reads the target itself.
    if (!ListProvider() || ListProvider()->Count() == 0) {
        // This read refreshes the stored value, and the enabled answer is then taken from
        // stateFlags in place of what the base setup returned.
        GetValue(context, &value, nullptr);
        enabled = (stateFlags & kStateEnabled) != 0;
    }
    // Only the bits of the group count.
    TExtStyleBits ext;
    // With a mask of 0x6, an on word of 0xB becomes 0x2. A list of extended records ends up here
    // as its first record alone.
    if (ExtWords(value, &ext)) {
        for (uint32_t* word :
             {&ext.on, &ext.off, &ext.inherited, &ext.inverted, &ext.baseBits, &ext.baseLacks})
            *word &= mask;
        value = TValue(kTypeExtStyleBits, &ext, static_cast<int16_t>(sizeof ext), false);
    } else if (value.Type() == kTypeOnOffStyleBits && value.payload &&
               value.size >= static_cast<int16_t>(sizeof(TOnOffStyleBits))) {
        // A pair stays a pair, since GetInfo disables the inherit item by the missing extended
        // form.
        TOnOffStyleBits pair;
        std::memcpy(&pair, reinterpret_cast<const void*>(value.payload), sizeof pair);
        pair.on &= mask;
        pair.off &= mask;
        value = TValue(kTypeOnOffStyleBits, &pair, static_cast<int16_t>(sizeof pair), false);
    }
    return enabled;
}

// Builds the extended record for an item: one word receives the whole mask, or a list choice
// divides the mask between on and off. On false the output is not written, and Perform then sends
// nothing.
bool CInhStdStylesCmd::ItemValue(int16_t item, TValue* out) {
    if (item <= 0) return false;
    TExtStyleBits ext;
    if (commandFlags & kInhCommandHasProvider) {
        if (item == kInhItemInherit) {
            ext.inherited = mask;
        } else {
            // A choice switches its bits of the group on and the group's others off.
            TValue choice;
            // The inherit item and the title come before the list, so item 3 asks the provider for
            // entry 1.
            if (!ListProvider() || !ListProvider()->GetValue(item - 2, &choice)) return false;
            uint32_t on = 0;
            uint32_t off = 0;
            if (!OnOffWords(choice, &on, &off)) on = static_cast<uint32_t>(choice.GetInt32());
            // With mask 0x7 and a choice of 0xA, on becomes 0x2 and off 0x5. Each bit of the group
            // lands in exactly one of the two words, so nothing of an earlier choice lingers.
            ext.on = on & mask;
            ext.off = mask & ~ext.on;
        }
    } else {
        switch (item) {
        case kInhItemInherit:
            ext.inherited = mask;
            break;
        case kInhItemOn:
            ext.on = mask;
            break;
        case kInhItemOff:
            ext.off = mask;
            break;
        case kInhItemInverted:
            ext.inverted = mask;
            break;
        default:
            return false;
        }
    }
    *out = TValue(kTypeExtStyleBits, &ext, static_cast<int16_t>(sizeof ext), false);
    return true;
}

int32_t CInhStdStylesCmd::Perform(CObject* context, const TValue* parameter, int16_t item,
                                  uint16_t flags) {
    if (parameter || item <= 0) return CEnumPropCommand::Perform(context, parameter, item, flags);
    TValue sent;
    if (!ItemValue(item, &sent)) return 0;
    // Stored before sending, so GetInfo can compare against the new choice without waiting for
    // another Setup.
    value = sent;
    SendValue(context, &sent, true, false);
    return 0;
}

void CInhStdStylesCmd::GetInfo(CObject* context, TCommandInfo* info) {
    if (info->item <= 0) {
        // The command as a whole: two more items stand before the enumeration's own.
        CEnumPropCommand::GetInfo(context, info);
        if (info->item == 0) info->itemBase = static_cast<int16_t>(info->itemBase + 2);
        return;
    }
    TExtStyleBits ext;
    const bool extended = ExtWords(value, &ext);
    // A bit in both the inherited and the inverted word fits no single setting, so the value
    // counts as mixed.
    const bool mixed = extended && (ext.inherited & ext.inverted) != 0;
    if (info->item == 1) {
        if (info->name) {
            CStr text;
            ResGetString(kTextInheritSetting, kInheritTexts, nullptr, &text);
            CStr setting;
            if (mixed) ResGetString(kTextInheritMixedSetting, kInheritTexts, nullptr, &setting);
            text.ReplaceParam(&setting, 0);
            // The value carries a pointer to the text, so a counted copy is made and held until
            // Set has returned.
            TempRef<CStr> held(new CStr(text));
            const TValue named(held.Get(), kCStrClassTag);
            info->name->Set(&named, false);
        }
        // The inherit item: unavailable for targets that give their bits only as a pair,
        // marked when the group's bits are inherited.
        if (info->state)
            *info->state = !extended                        ? kInhMarkDisabled
                           : mixed                          ? kInhMarkMixed
                           : (ext.inherited & mask) == mask ? kInhMarkOn
                                                            : 0;
        return;
    }
    // The items after the title are the list's, shifted by two; each is marked when the
    // target's bits are what it sends, and the inherit item is unavailable for targets that
    // give their bits only as an on/off pair.
    TCommandInfo shifted = *info;
    // The copy shares the caller's name and state pointers, so what the base writes through them
    // reaches the caller, while the caller's own item number stays unshifted.
    shifted.item = static_cast<int16_t>(info->item - 2);
    if (commandFlags & kInhCommandHasProvider) CEnumPropCommand::GetInfo(context, &shifted);
    if (!info->state) return;
    TValue sends;
    const int16_t item = info->item;
    // An item that sends nothing, such as the separator of the fixed items, gets no mark written
    // here.
    if (!ItemValue(item, &sends)) return;
    TExtStyleBits would;
    ExtWords(sends, &would);
    // An item is marked only if it describes the entire group. With mask 0x6, a choice sending on
    // 0x2 and off 0x4 does not match a target with on 0x2 and off 0. The base words are left out
    // because ItemValue does not set them. A target that gave a pair matches no item.
    const bool matches = extended && would.on == ext.on && would.off == ext.off &&
                         would.inherited == ext.inherited && would.inverted == ext.inverted;
    *info->state = matches ? (mixed ? kInhMarkMixed : kInhMarkOn) : 0;
}

void CStdCharStylesCmd::RegisterClass() {
    const int32_t maker = RegisterMaker(kCStdCharStylesCmdClassTag, &MakeStyleBitCommand);
    // The rows follow the arguments of MakeStyleBitCommand; the 16-bit types are registered with 2
    // bytes, the others with 4.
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

// Masking with 31 keeps the number within what Bit can shift by: 33 becomes 1, and -1 becomes 31,
// which is plain.
CStdCharStylesCmd::CStdCharStylesCmd(int16_t resourceNumber, CObject* target, uint32_t partCode,
                                     ICommandScript* script, int16_t bitNumber_,
                                     uint16_t commandFlags)
    : CBoolPropCommand(resourceNumber, target, partCode, script, kCharPropStyleBits, nullptr,
                       nullptr, nullptr, commandFlags),
      bitNumber(static_cast<int16_t>(bitNumber_ & 31)) {}

// For bit number 2 the tested bit is 0x4. On 0x4 with off 0 gives on, on 0 with off 0x4 gives off,
// and the bit in both words or in neither gives mixed.
uint8_t CStdCharStylesCmd::StateOfRead(const TValue& read, int32_t result, bool enabled) {
    uint32_t on = 0;
    uint32_t off = 0;
    if (read.IsEmpty() || !OnOffWords(read, &on, &off))
        return result != 0 && enabled ? kBoolMixed : kBoolOff;
    // Plain looks at the on word alone, so one style bit that is on in only part of a selection
    // already makes it off.
    if (IsPlain()) return (on & ~kStylePlain) == 0 ? kBoolOn : kBoolOff;
    const bool isOn = (on & Bit()) != 0;
    const bool isOff = (off & Bit()) != 0;
    if (isOn == isOff) return kBoolMixed;
    return isOn ? kBoolOn : kBoolOff;
}

// The mixed state puts the bit in both words, the same form that StateOfRead takes as mixed. The
// other bits are in neither word.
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
        // Outside setup an unavailable command refuses the request; otherwise 0 is returned and
        // the output is not written.
        if (!(stateFlags & kStateInSetup) && Available(nullptr) == 0) return kStatusRefused;
        return 0;
    }
    return CBoolPropCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CStdCharStylesCmd::Perform(CObject* context, const TValue* parameter, int16_t item,
                                   uint16_t flags) {
    // Handled before DoSetup can run, because a new setup could replace the very state that is to
    // be sent.
    if (flags & kPerformUndoMode) {
        // The added reference is handed over to hold, which keeps the command alive until the send
        // is done.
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
        // Setup comes first so that the enabled flag tested next is current; a disabled command
        // sends nothing.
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

// On false neither output has been written, so the callers here set both words to 0 beforehand.
bool OnOffWords(const TValue& read, uint32_t* on, uint32_t* off) {
    const auto bytes = [&read](void* into, size_t size) {
        if (!read.payload || read.size < static_cast<int16_t>(size)) return false;
        std::memcpy(into, reinterpret_cast<const void*>(read.payload), size);
        return true;
    };
    switch (read.Type()) {
    // Here the payload is the word itself, not a pointer. Off is its complement, so each bit is in
    // exactly one word and cannot read as mixed.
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
        // With base bits 0x2, inherited 0x6 gives 0x2 on and 0x4 off, while inverted 0x6 gives 0x4
        // on and 0x2 off.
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

// Bits also present in the off word differ between characters and are removed: on 0x7 with off 0x2
// gives 0x5. A value of another type gives 0.
uint32_t StyleBitsOnThroughout(const TValue& read) {
    uint32_t on = 0;
    uint32_t off = 0;
    return OnOffWords(read, &on, &off) ? on & ~off : 0;
}
