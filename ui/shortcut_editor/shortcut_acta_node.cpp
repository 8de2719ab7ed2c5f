#include "ui/shortcut_editor/shortcut_acta_node.h"

#include "components/commands/command_wrapper.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>

TClass CShortcutActaNode::sClass(kCShortcutActaNodeClassTag, kCStdActaNodeClassTag, 0,
                                 &CShortcutActaNode::RegisterClass);

namespace {

// The observed table changed (or goes away).
uintptr_t SanChangedHandler(CObject* self, TValue* change) {
    auto* node = static_cast<CShortcutActaNode*>(self);
    if (change && !change->IsEmpty() && change->GetTag() == kNoticeDeleted)
        node->ForgetTable();
    else
        node->Refilter();
    return 0;
}

} // namespace

void CShortcutActaNode::RegisterClass() {
    const int32_t at = RegisterMethod(&sClass, kMsgChanged, &SanChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, 0x10, kParamOptional, sizeof(void*), 0);
}

CShortcutActaNode::~CShortcutActaNode() {
    Show(nullptr);
    if (editing) CShortcuts::SetEditing(false);
}

void CShortcutActaNode::Install(CObject* intoTree) {
    CStdActaNode::Install(intoTree);
    const int32_t text = gUITextStyleHeight ? gUITextStyleHeight() : 0;
    SetRowHeight(std::max(RowHeight(), text + kShortcutRowExtra));
    SetTextCentred(true);
    if (!editing) {
        CShortcuts::SetEditing(true);
        editing = true;
    }
}

void CShortcutActaNode::Remove() {
    Show(nullptr);
    if (editing) {
        editing = false;
        CShortcuts::SetEditing(false);
    }
    CStdActaNode::Remove();
}

void CShortcutActaNode::TreeSelectionChanged(const std::vector<CObject*>& selected) {
    CObject* only = selected.size() == 1 ? selected.front() : nullptr;
    Show(CObject::IsA(only, kCCommandWrapperClassTag) ? static_cast<CCommandWrapper*>(only)
                                                        : nullptr);
}

void CShortcutActaNode::Show(CCommandWrapper* shown) {
    if (shown) shown->AddRef();
    CCommandWrapper* old = wrapper;
    wrapper = shown;
    if (old) old->Release();
    // A tagged command's shortcuts are the application's table's (the current one until the
    // application has its own); a user command's the current table's.
    CShortcuts* wanted = nullptr;
    if (wrapper && gApplication) {
        wanted = wrapper->IsUserCommand() ? nullptr : gApplication->GlobalShortcuts();
        if (!wanted) wanted = gApplication->Shortcuts();
    }
    if (wanted != table) {
        ForgetTable();
        if (wanted) {
            wanted->AddRef();
            wanted->AddObserver(this);
            table = wanted;
        }
    }
    Refilter();
}

void CShortcutActaNode::ForgetTable() {
    CShortcuts* old = table;
    table = nullptr;
    records.clear();
    if (!old) return;
    old->RemoveObserver(this);
    old->Release();
}

void CShortcutActaNode::Refilter() {
    records.clear();
    if (!wrapper || !table) return;
    CStr name;
    TShortcutMatch match;
    match.commandTag = wrapper->IsUserCommand() ? 0 : wrapper->CommandTag();
    if (wrapper->IsUserCommand()) {
        wrapper->CommandName(&name);
        match.name = &name;
    }
    match.variant = wrapper->Variant();
    if (!wrapper->VariantParameter().IsEmpty()) match.parameter = &wrapper->VariantParameter();
    for (int32_t i = 1; i <= table->Count(); ++i)
        if (table->MatchShortcut(i, &match)) records.push_back(i);
}

int32_t CShortcutActaNode::RecordIndex(int32_t row) const {
    return row >= 1 && row <= RowCount() ? records[static_cast<size_t>(row - 1)] : 0;
}

bool CShortcutActaNode::RowValue(int32_t row, uint32_t column, TValue* out) {
    const int32_t index = RecordIndex(row);
    if (!index || !table || index > table->Count()) return false;
    if (column == kColumnShortcutName) {
        TShortcutSpecifier text;
        if (!table->ShortcutText(index, &text)) return false;
        auto* shown = new CStr(text.text.c_str());
        out->Set(shown, kCStrClassTag);
        shown->Release();
        return true;
    }
    if (column == kColumnDisplayOption) {
        const uint8_t flags = table->RecordAt(index).flags;
        const uint32_t option = (flags & kShortcutNeverShown) ? kDisplayNeverShown
                                : (flags & kShortcutPrimary)  ? kDisplayPrimary
                                                              : kDisplayAutomatic;
        out->Set(kTypeEnumeration, option);
        return true;
    }
    return CStdActaNode::RowValue(row, column, out);
}

bool CShortcutActaNode::RowToken(int32_t row, TToken* out) {
    const int32_t index = RecordIndex(row);
    if (!index || !table) return false;
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(index));
    out->SetToken(table, part);
    part->Release();
    return true;
}
