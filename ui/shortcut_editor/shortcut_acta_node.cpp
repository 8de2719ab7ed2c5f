#include "ui/shortcut_editor/shortcut_acta_node.h"

#include "components/commands/command_wrapper.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "ui/shortcut_editor/shortcut_command_list.h"
#include "ui/tree_list/acta.h"

#include <algorithm>

TClass CShortcutActaNode::sClass(kCShortcutActaNodeClassTag, kCStdActaNodeClassTag, 0,
                                 &CShortcutActaNode::RegisterClass);

namespace {

// The default user-interface text style's height, rounded up to whole points; 0 before the
// styles are filled.
int32_t ActaUITextStyleHeight() {
    RStyle* style = gUITextStyleHandle ? gUITextStyleHandle(kDefaultUITextStyle) : nullptr;
    if (!style || !style->Record()) return 0;
    TCharStyleMetric metric;
    style->CharStyleMetric(&metric);
    const int32_t height = metric.values[kMetricHeight];
    return height > 0 ? static_cast<int32_t>((static_cast<int64_t>(height) + 0xFFFF) >> 16) : 0;
}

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

int32_t (*gUITextStyleHeight)() = &ActaUITextStyleHeight;

void CShortcutActaNode::RegisterClass() {
    // The keyboard shortcuts window's command tree is made with the editor's classes.
    CShortcutCommandList::EnterRootConstructor();
    const int32_t at = RegisterMethod(&sClass, kMsgChanged, &SanChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, 0x10, kParamOptional, sizeof(void*), 0);
}

CShortcutActaNode::~CShortcutActaNode() {
    Show(nullptr);
    if (editing) CShortcuts::SetEditing(false);
}

void CShortcutActaNode::Install(CObject* intoTree) {
    tree = intoTree;
    const int32_t text = gUITextStyleHeight ? gUITextStyleHeight() : 0;
    SetTopicHeight(std::max(TopicHeight(), IntToFixed(text + kShortcutRowExtra)));
    textCentred = true;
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
    tree = nullptr;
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
    Relayout();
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
    Relayout();
}

void CShortcutActaNode::Relayout() {
    const int32_t rows = static_cast<int32_t>(records.size());
    if (!control) {
        topicCount = rows;
        return;
    }
    TActaChangeGroup group(control);
    const int32_t before = topicCount;
    InsertDeleteTopics(1, -before);
    topicCount = rows;
    InsertDeleteTopics(1, rows);
    group.Close();
}

int32_t CShortcutActaNode::GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) {
    if (tag == kPropTopicName) tag = kColumnShortcutName;
    return RowValue(topic, tag, out) ? 0 : kStatusRefused;
}

bool CShortcutActaNode::GetToken(int32_t topic, TValue* out) {
    TToken token;
    if (!RowToken(topic, &token)) return false;
    out->Set(&token, true);
    return true;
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
    return false;
}

bool CShortcutActaNode::RowToken(int32_t row, TToken* out) {
    const int32_t index = RecordIndex(row);
    if (!index || !table) return false;
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(index));
    out->SetToken(table, part);
    part->Release();
    return true;
}
