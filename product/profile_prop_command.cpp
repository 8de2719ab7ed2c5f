/*
 * Adds one special row, the file choice, to the pop-up its base class provides. Setup finds that
 * row by asking the list provider where a zero tag value stands; GetInfo and Perform compare their
 * item with the stored row and leave other rows to the base class. For the file row, GetInfo works
 * the current file's name into the title, and Perform asks for a file and hands it to the base
 * class as a parameter. Until Setup has found a row, the command behaves just as its base does.
 */
#include "product/profile_prop_command.h"

#include "components/commands/list_provider.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

TClass CProfilePropCommand::sClass(kCProfilePropCommandClassTag, kCEnumPropCommandClassTag, 0,
                                   &CProfilePropCommand::RegisterClass);

namespace {

constexpr int16_t kProgramTexts = 700;
// Profiles on disk: their type and extension.
constexpr uint32_t kProfileFileCode = 0x70726F66; // 'prof'
constexpr const char* kProfileExtension = "icm";
// A row request, and its flag that asks for the provider's own text first.
constexpr uint16_t kInfoForRow = 0x80;
constexpr uint16_t kMarkChecked = 1;

} // namespace

void CProfilePropCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CProfilePropCommand), nullptr);
}

CProfilePropCommand::CProfilePropCommand(int16_t id, CObject* target, uint32_t partCode,
                                         ICommandScript* script, uint32_t propertyTag,
                                         TListProvider* provider, const CStr* header,
                                         int16_t size, uint16_t commandFlags)
    : CEnumPropCommand(id, target, partCode, script, propertyTag, provider, header, size,
                       commandFlags) {}

CObject* CProfilePropCommand::Clone(TClonePB* pb) {
    // A derived class may have put its own object into the block already, so one is made only when
    // there is none. The copy starts with fileRow at -1 and finds the row in its own Setup.
    if (pb && !pb->result) pb->result = new CProfilePropCommand;
    return CEnumPropCommand::Clone(pb);
}

bool CProfilePropCommand::Setup(CObject* context, uint16_t flags) {
    const bool enabled = CEnumPropCommand::Setup(context, flags);
    // A row once found is kept for later calls. An answer of 0 or less leaves fileRow at -1, so
    // the next Setup looks again.
    if (fileRow < 0 && ListProvider()) {
        const TValue other(kTypeTag, uintptr_t{0});
        const int32_t row = ListProvider()->GetIndex(&other);
        if (row > 0) fileRow = static_cast<int16_t>(row);
    }
    return enabled;
}

bool CProfilePropCommand::FileNameOf(const TValue& given, CStr* out) {
    TValue value(given);
    // A list stands for its first element, but a record is left whole although its kind is a list
    // too.
    if (value.Kind() == kKindList && value.Type() != kTypeRecord) TValueList::ReplaceByFirst(&value);
    if (value.Type() == kFileSpecValueType && value.payload) {
        reinterpret_cast<const TFileSpec*>(value.payload)->FileName(out);
        return true;
    }
    if (value.Type() == kTypeToken) {
        const auto* token = static_cast<const TToken*>(static_cast<const TSimpleValue*>(&value));
        CObject* object = token->Object();
        const TValue* part = token->PartCode();
        // A token names a file only as an entry of a file list, its part code being the entry's
        // index.
        if (CObject::IsA(object, kCFileListClassTag) && part) {
            static_cast<CFileList*>(object)->GetFileName(part->GetInt32(), out);
            return true;
        }
    }
    return false;
}

void CProfilePropCommand::GetInfo(CObject* context, TCommandInfo* info) {
    const bool rowRequest = (info->contextFlags & kInfoForRow) && info->item > 0;
    // The two conditional calls make sure the base class answers exactly once on each path: here
    // for everything but a row request on the file row, which gets its call below.
    if (!rowRequest || info->item != fileRow) CEnumPropCommand::GetInfo(context, info);
    if (fileRow <= 0 || info->item != fileRow) return;
    if (rowRequest) CEnumPropCommand::GetInfo(context, info);
    // The file choice names the file chosen now, or says that there is none.
    TValue current;
    // A value already in the info goes before the command's own value.
    if (info->value && !info->value->IsEmpty()) current = *info->value;
    else current = Value();
    CStr fileName;
    const bool isFile = FileNameOf(current, &fileName);
    if (!isFile) ResGetString(kStrProfileNoFile, kProgramTexts, nullptr, &fileName);
    if (info->name) {
        CStr title;
        try {
            info->name->AsString(&title);
        } catch (CException* e) {
            e->Release(); // a name that gives no text: the file's name alone
        }
        // The row's text serves as a pattern whose parameter 0 becomes the file name, or the
        // no-file text.
        title.ReplaceParam(&fileName, 0);
        TempRef<CStr> held(new CStr(title));
        const TValue named(held.Get(), kCStrClassTag);
        info->name->Set(&named, false);
    }
    if (info->state && isFile) *info->state = kMarkChecked;
}

int32_t CProfilePropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                     uint16_t flags) {
    // The first test matters while there is no file row: an item of -1 would otherwise equal the
    // unset fileRow. A given parameter means the choice is already made, so nobody is asked.
    if (fileRow <= 0 || item != fileRow || parameter)
        return CEnumPropCommand::Perform(context, parameter, item, flags);
    // The user picks a profile file; cancelling ends the operation.
    TRecord pick(kTypeRecord);
    TValue type;
    type.Set(kFileTypeValueType,
             reinterpret_cast<uintptr_t>(new TFileType(kProfileFileCode, kProfileExtension)));
    pick.SetElement(kElemFindFileType, &type, true);
    CStr prompt;
    ResGetString(kStrProfileChooseFile, kProgramTexts, nullptr, &prompt);
    TempRef<CStr> held(new CStr(prompt));
    TValue promptValue(held.Get(), kTypeCStr);
    pick.SetElement(kElemFindFilePrompt, &promptValue, true);
    // The record carries the question out and the answer back, so the lookup below reads the same
    // object.
    if (gApplication) gApplication->AskUser(kDialogFindFile, this, &pick);
    TempRef<TValue> picked(pick.LookupElement(kElemFindFileAnswer));
    if (!picked || picked->Type() != kFileSpecValueType || !picked->payload) return 0;
    // Item 0 goes with the picked file, so the base class works from the parameter and not from a
    // row.
    const int32_t status = CEnumPropCommand::Perform(context, picked.Get(), 0, flags);
    if (gApplication) {
        TempRef<TMessage> notice(new TMessage(kMsgChanged, this));
        gApplication->PostNotification(notice.Get(), Target().object);
    }
    return status;
}
