/*
 * Puts an actor in front of a command so that an editor row can stand for the command or for one
 * variant of it. Messages come in through small static handlers registered on the class, which
 * call the methods and hand back their status. A plain row answers count, name and shortcut
 * queries from the command's list provider, while a variant row, marked by a number or a parameter
 * value, lists nothing further. Making a shortcut captures a key, packs it with the command's
 * identity into a record and posts a creation message to the document or, without one, the
 * application.
 */
#include "components/commands/command_wrapper.h"

#include "components/commands/command_list.h"
#include "components/commands/list_provider.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value_list.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/lists/list.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <cstring>
#include <vector>

TClass CCommandWrapper::sClass(kCCommandWrapperClassTag, kCActorClassTag, 0,
                               &CCommandWrapper::RegisterClass);

bool (*gCaptureShortcutKey)(TCapturedKey* out) = nullptr;

namespace {

// The status goes through uint32_t so that a negative one is not sign-extended in a 64-bit result:
// 0x801AF018 stays as it is instead of becoming 0xFFFFFFFF801AF018. The other handlers do the
// same.
uintptr_t CwForwardHandler(CObject* self, TMessage* message, TValue* directObject) {
    return static_cast<uint32_t>(
        static_cast<CCommandWrapper*>(self)->ForwardMessages(message, directObject));
}

uintptr_t CwDeleteHandler(CObject* self, TMessage*, TValue*) {
    return static_cast<uint32_t>(static_cast<CCommandWrapper*>(self)->DeleteCommand());
}

// A missing message counts as a real request, not as a query.
uintptr_t CwCreateShortcutHandler(CObject* self, TMessage* message, TValue*) {
    return static_cast<uint32_t>(
        static_cast<CCommandWrapper*>(self)->CreateShortcut(message && message->IsQuery()));
}

} // namespace

// Open and get data are registered with a direct object that is not optional, because forwarding
// may have to rewrite it; delete and make shortcut do not look at theirs.
void CCommandWrapper::RegisterClass() {
    const auto handler = [](uint32_t tag, auto fn, uint16_t directFlags) {
        const int32_t at = RegisterMessageMethod(&sClass, tag, fn);
        AddParameter(&sClass, at, kElemDirectObject, kElementItself, directFlags, sizeof(void*), 0);
    };
    handler(kMsgWrapperOpen, &CwForwardHandler, 0);
    handler(kMsgWrapperGetData, &CwForwardHandler, 0);
    handler(kMsgWrapperDelete, &CwDeleteHandler, kParamOptional);
    handler(kMsgCreateShortcut, &CwCreateShortcutHandler, kParamOptional);
}

// The command must not be null, since it is referenced without a test; the row may be. The
// destructor gives back both holds.
CCommandWrapper::CCommandWrapper(CCommand* command, CList* row, int32_t index, int16_t variant,
                                 const TValue* parameter)
    : CActor(command), command(command), row(row), rowIndex(index), variant(variant) {
    command->AddRef();
    if (row) row->ZombieHold();
    if (parameter) variantParameter = *parameter;
}

CCommandWrapper::~CCommandWrapper() {
    CObject::ZombieFree(row);
    command->Release();
}

CCommand* CCommandWrapper::AcquireCommand() const {
    command->AddRef();
    return command;
}

// The hold keeps the list's memory but not the list alive, so the pointer goes through TestZombie
// before a caller gets it.
CList* CCommandWrapper::Row() const {
    return static_cast<CList*>(CObject::TestZombie(row));
}

CObject* CCommandWrapper::DocumentOrApplication() const {
    if (CObject* document = DocumentObject(command->Document())) return document;
    return gApplication;
}

// The order matters: a query returns before any dialog opens, and a command whose variants take no
// shortcut is refused before the user is asked for a key.
int32_t CCommandWrapper::CreateShortcut(bool query) {
    if (query) return 0;
    CCommand::TCommandInfo info;
    command->GetInfo(gApplication, &info);
    if (info.kind & kCommandVariantsNoShortcut) ThrowError(kStatusShortcutNoVariant);
    TCapturedKey key;
    if (!gCaptureShortcutKey || !gCaptureShortcutKey(&key)) return 0;
    CheckCapturedKey(key.modifiers, key.character);
    // The fixed part, the character behind it, then the command's name (a user command) and
    // the variant's parameter or number.
    constexpr int32_t kWithCharacter = kShortcutFixedSize + 2;
    // The tagged fields start behind this space; the fixed part and the two-byte character are
    // written into it later, in the copied record.
    TTaggedMallocAccess fields(kWithCharacter);
    const bool user = IsUserCommand();
    if (user) {
        CStr name;
        command->CommandName(&name);
        fields.SetString(kFieldUserCommandName, &name, 0);
    }
    // A parameter value takes precedence over a variant number. With neither, the record has no
    // variant field and stands for the plain command.
    if (!variantParameter.IsEmpty())
        fields.SetValue(&variantParameter, kFieldCommandParameter, 0);
    else if (variant != 0)
        PutShortcutVariant(&fields, variant);
    std::vector<uint8_t> record(fields.Buffer(), fields.Buffer() + fields.BufferSize());
    // A user command is packed with tag 0, because the name field added above identifies it
    // instead.
    PackShortcut({0, key.modifiers, key.key, 0, user ? 0 : command->CommandTag()}, record.data());
    std::memcpy(record.data() + kShortcutFixedSize, &key.character, sizeof key.character);

    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return 0;
    TValue elementClass(kTypeTag, kClassCharacterShortcut);
    // The default position of the document (or the application), which receives the
    // creation and hands it to its table of shortcuts.
    CObject* owner = DocumentOrApplication();
    TToken container(owner, nullptr);
    TRecord position(kRecordTypePosition);
    position.AddElement(kElemPositionContainer, &container, true);
    TValue where(kTypeEnumeration, kPositionDefault);
    position.AddElement(kElemPosition, &where, true);
    TValue data(kTypeUInt8 | kTypeArrayBit, record.data(), static_cast<int16_t>(record.size()),
                false);
    auto* message = new TMessage(kMsgCreateElement, this);
    // Our reference to the message is released whether building and posting succeed or throw.
    try {
        message->SetElement(kElemElementClass, &elementClass, true);
        message->SetElement(kElemContainer, &position, true);
        message->SetElement(kElemData, &data, true);
        dispatcher->PostMessage(message, owner, nullptr, 0);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
    return 0;
}

bool CCommandWrapper::IsUserCommand() const {
    return command->IsA(kCUserCommandClassTag);
}

int32_t CCommandWrapper::DeleteCommand() const {
    return IsUserCommand() ? 0 : kStatusCommandNotDeletable;
}

// Replaces the direct object in the message itself, so the caller's message still names the
// command after the call.
int32_t CCommandWrapper::ForwardMessages(TMessage* message, TValue* directObject) {
    if (!message) return kStatusMissing;
    auto* token = static_cast<TToken*>(directObject);
    // The cast above is only a pointer conversion; IsToken has to pass before `token` is used. A
    // token without a part means this row, which the command would not recognise as itself, while
    // a token with a part goes on unchanged.
    if (directObject && TToken::IsToken(directObject) &&
        (!token->PartCode() || token->PartCode()->IsEmpty())) {
        TToken own(command, nullptr);
        // A token for a property of the row becomes one for the same property of the command.
        if (token->IsPropertyToken()) own.ConvertToPropertyToken(token->Property());
        message->SetElement(kElemDirectObject, &own, true);
    }
    return command->Message(message);
}

namespace {

// What a tree of rows asks of a list: the count, a row's name, its sub-tree and its shortcut.
constexpr uint32_t kPropVariantCount = 0x6A0AA;
constexpr uint32_t kPropVariantName = 0x7D01A;
constexpr uint32_t kPropVariantSubTree = 0x10482A;
constexpr uint32_t kPropVariantShortcut = 0x1AF02A;

} // namespace

int32_t CCommandWrapper::VariantCount() const {
    // Either mark makes this a variant row, and answering 0 there keeps the tree one level deep.
    if (variant != 0 || !variantParameter.IsEmpty() || !command) return 0;
    TListProvider* provider = command->ListProvider();
    return provider ? provider->Count() : 0;
}

CCommandWrapper* CCommandWrapper::NewVariantRow(int32_t n) const {
    if (n < 1 || n > VariantCount()) return nullptr;
    TValue value;
    // A count of at least 1 proves that the provider exists. An entry with an empty value gets no
    // row, since its empty parameter would make it look like a plain command row.
    if (!command->ListProvider()->GetValue(n, &value) || value.IsEmpty()) return nullptr;
    // The new row is known by its value, not by a variant number, so it passes 0 for the number
    // and keeps n as its row index.
    return new CCommandWrapper(command, nullptr, n, 0, &value);
}

// Without a parameter only the count is answered here; with one, the parameter is the variant's
// number from 1. For three variants, 1 to 3 are answered and 0 or 4 is refused. A row without
// variants leaves everything to CActor.
int32_t CCommandWrapper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    const int32_t count = VariantCount();
    if (count == 0) return CActor::GetProperty(tag, out, parameter, flag);
    if (!parameter || parameter->IsEmpty()) {
        if (tag != kPropVariantCount) return CActor::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeInt32, static_cast<uintptr_t>(count));
        return 0;
    }
    const int32_t n =
        parameter->Type() == kTypeIndex ? parameter->GetIndex() : parameter->GetInt32();
    if (n < 1 || n > count) return kStatusRefused;
    switch (tag) {
    case kPropVariantName: {
        const TValue entry(kTypeEntryNumber, static_cast<uintptr_t>(n));
        // Any success of the provider becomes 0 and any failure a refusal, so its own status codes
        // do not reach the caller.
        return command->ListProvider()->GetProperty(kPropEntryName, out, &entry, 0) >= 0
                   ? 0
                   : kStatusRefused;
    }
    case kPropVariantSubTree:
        out->Set(kTypeInt32, uintptr_t{0});
        return 0;
    // The lookup needs the command tag and the variant's value together, as variants of one
    // command share the tag. A variant without a shortcut is refused rather than given an empty
    // text.
    case kPropVariantShortcut: {
        CShortcuts* table = gApplication ? gApplication->Shortcuts() : nullptr;
        TValue value;
        if (!table || !command->ListProvider()->GetValue(n, &value)) return kStatusRefused;
        TShortcutSpecifier shown;
        if (!table->LookupDisplay(CommandTag(), nullptr, &value, 0, &shown)) return kStatusRefused;
        TempRef<CStr> text(new CStr(shown.text.c_str()));
        out->Set(text.Get(), kCStrClassTag);
        return 0;
    }
    default:
        return kStatusRefused;
    }
}

int32_t CCommandWrapper::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropRowExpanded) return CActor::SetProperty(tag, value, parameter);
    // The state is kept by command tag in CShortcuts, not in this row, so it outlives the row and
    // is shared by rows with the same tag. A null value collapses the row.
    CShortcuts::SetExpanded(CommandTag(), value && value->GetBoolean());
    return kStatusChanged;
}

int32_t CCommandWrapper::TokenAccessor(int32_t request, void* params) {
    if (request != kTokRequestInsertionPos) return CActor::TokenAccessor(request, params);
    auto* p = static_cast<TTokPositionParams*>(params);
    // Default, after and before are all accepted, yet each gives the same end position: where the
    // user points does not affect where a shortcut goes.
    if (p->position != kPositionDefault && p->position != kPositionAfter &&
        p->position != kPositionBefore)
        return kStatusBadInsertionPosition;
    // The end of the document (or the application): its token with the position as part.
    auto* end = new TValue(kTypeEnumeration, kPositionEnd);
    p->result->SetToken(DocumentOrApplication(), end);
    end->Release();
    return 0;
}
