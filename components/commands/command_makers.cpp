// The constructors of the action, mouse and hyperlink commands for the command templates: each
// takes the construction message and reads the elements its template record gave.
#include "components/commands/action_command.h"
#include "components/commands/hyperlink_command.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kElemResourceNumber = 0x6A08A;
constexpr uint32_t kElemTargetObject = 0x9101A;
constexpr uint32_t kElemTargetViewTag = 0x9104A;
constexpr uint32_t kElemMessageTag = 0x9281A;
constexpr uint32_t kElemCommandFlags = 0x6A017;
constexpr uint32_t kElemFollowUp = 0xA102A;
constexpr uint32_t kElemListOwner = 0x9681A;
constexpr uint32_t kElemListTag = 0x9683A;
constexpr uint32_t kElemListStrings = 0x9684A;
constexpr uint32_t kElemFileListName = 0x24501A;
constexpr uint32_t kElemFileListFolder = 0x24502A;
constexpr uint32_t kElemFileListFlags = 0x24503A;
constexpr uint32_t kElemFileListExtra = 0x24504A;
constexpr uint32_t kElemFileListOption = 0x24505A;
constexpr uint32_t kElemHyperlinkFlags = 0x202017;
constexpr uint32_t kElemAddress = 0x20201A;
constexpr uint32_t kElemLinkText = 0x20202A;
constexpr uint32_t kElemExtraText = 0x20203A;

TMessage* MakerMessage(uintptr_t argument) {
    return reinterpret_cast<TMessage*>(argument);
}

// A whole number or tag of the record: the plain number types are read as they are stored.
uint32_t Word(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    if (!value || value->IsEmpty()) return 0;
    switch (value->Type()) {
    case kTypeUInt16:
    case kTypeInt16:
        return static_cast<uint16_t>(value->payload);
    case kTypeUInt32:
    case kTypeInt32:
    case kTypeTag:
        return static_cast<uint32_t>(value->payload);
    default:
        return static_cast<uint32_t>(value->GetInt32());
    }
}

// An object given by value (not counted): the target, the list owner; objects named by number
// arrive later as properties.
CObject* ObjectOf(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    return value ? value->ObjectPayload() : nullptr;
}

CObject* TargetOf(TMessage* message) {
    return ObjectOf(message, kElemTargetObject);
}

// A resource the record names (in the template's module); false when it names none.
bool ResSpecOf(TMessage* message, uint32_t key, TResSpec* out) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    if (!value || value->Type() != kTypeResSpec) return false;
    value->GetResSpec(out);
    return true;
}

CStr* TextOf(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    return value ? value->AcquireStr() : nullptr;
}

CObject* MakeActionCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    return new CActionCommand(static_cast<int16_t>(Word(m, kElemResourceNumber)), TargetOf(m),
                              Word(m, kElemTargetViewTag), Word(m, kElemMessageTag), nullptr,
                              static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeListActionCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    TResSpec strings;
    const bool haveStrings = ResSpecOf(m, kElemListStrings, &strings);
    return new CListActionCommand(TargetOf(m), Word(m, kElemTargetViewTag),
                                  ObjectOf(m, kElemListOwner), Word(m, kElemListTag),
                                  haveStrings ? &strings : nullptr, Word(m, kElemMessageTag),
                                  nullptr, static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeFileListActionCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    TResSpec strings;
    const bool haveStrings = ResSpecOf(m, kElemListStrings, &strings);
    TempRef<CStr> name(TextOf(m, kElemFileListName));
    TempRef<CStr> extra(TextOf(m, kElemFileListExtra));
    TempRef<TValue> folder(m ? m->LookupElement(kElemFileListFolder) : nullptr);
    std::vector<std::string> folders;
    TListProvider* provider =
        gMakeFileListProvider
            ? gMakeFileListProvider(name.Get(), folder.Get(), Word(m, kElemFileListOption),
                                    static_cast<uint16_t>(Word(m, kElemFileListFlags)),
                                    ObjectOf(m, kElemListOwner), Word(m, kElemListTag),
                                    haveStrings ? &strings : nullptr, &folders)
            : nullptr;
    // The command owns the provider from here on.
    return new CFileListActionCommand(TargetOf(m), Word(m, kElemTargetViewTag),
                                      Word(m, kElemMessageTag), provider, std::move(folders),
                                      extra.Get(), nullptr,
                                      static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeOpenWindowCmd(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    return new COpenWindowCmd(static_cast<int16_t>(Word(m, kElemResourceNumber)), TargetOf(m),
                              Word(m, kElemTargetViewTag), Word(m, kElemMessageTag), nullptr,
                              static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeMouseCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    return new CMouseCommand(static_cast<int16_t>(Word(m, kElemResourceNumber)), TargetOf(m),
                             nullptr, nullptr, Word(m, kElemFollowUp),
                             static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeArrowCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    return new CArrowCommand(static_cast<int16_t>(Word(m, kElemResourceNumber)),
                             static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

CObject* MakeHyperlinkCommand(uintptr_t argument) {
    TMessage* m = MakerMessage(argument);
    TempRef<CStr> address(TextOf(m, kElemAddress));
    TempRef<CStr> text(TextOf(m, kElemLinkText));
    TempRef<CStr> extra(TextOf(m, kElemExtraText));
    return new CHyperlinkCommand(static_cast<int16_t>(Word(m, kElemResourceNumber)), TargetOf(m),
                                 Word(m, kElemTargetViewTag), nullptr,
                                 static_cast<uint16_t>(Word(m, kElemCommandFlags)),
                                 static_cast<uint16_t>(Word(m, kElemHyperlinkFlags)),
                                 address.Get(), text.Get(), extra.Get());
}

void RegisterCommandMaker(uint32_t classTag, CObject* (*make)(uintptr_t)) {
    const int32_t maker = RegisterMaker(classTag, make);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

} // namespace

void CActionCommand::RegisterClass() {
    if (!gConstructorList) return;
    RegisterCommandMaker(kCActionCommandClassTag, &MakeActionCommand);
    RegisterCommandMaker(kCListActionCommandClassTag, &MakeListActionCommand);
    RegisterCommandMaker(kCFileListActionCommandClassTag, &MakeFileListActionCommand);
    RegisterCommandMaker(kCOpenWindowCmdClassTag, &MakeOpenWindowCmd);
    RegisterCommandMaker(kCMouseCommandClassTag, &MakeMouseCommand);
    RegisterCommandMaker(kCArrowCommandClassTag, &MakeArrowCommand);
    RegisterCommandMaker(kCHyperlinkCommandClassTag, &MakeHyperlinkCommand);
}
