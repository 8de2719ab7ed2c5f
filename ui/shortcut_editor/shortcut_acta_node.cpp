/*
 * Lists the shortcuts of one command as rows of a tree-list node. The command comes from the
 * selection of the tree it is installed in: a change notice leads to FollowTreeSelection, which
 * wraps the selected rows, and Show then picks the shortcut table to observe. Refilter collects
 * the indices of the matching table records, and Relayout brings the control's rows in line with
 * them. Rows hold indices rather than records, so each change of the table filters again. Shortcut
 * editing mode is on from Install to Remove.
 */
#include "ui/shortcut_editor/shortcut_acta_node.h"

#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "ui/shortcut_editor/shortcut_command_list.h"
#include "ui/shortcut_editor/shortcut_editor_window.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"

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
    // Rounds a 16.16 height up to whole points: 0xB4000 (11.25) plus 0xFFFF is 0xC3FFF, which
    // shifts down to 12.
    return height > 0 ? static_cast<int32_t>((static_cast<int64_t>(height) + 0xFFFF) >> 16) : 0;
}

// The observed table or the followed tree changed (or goes away).
uintptr_t SanChangedHandler(CObject* self, TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    // A message without a direct object, or with an empty one, counts as notice 0, which
    // ChangedMessage treats as an ordinary change.
    const uint32_t notice = change && !change->IsEmpty() ? change->GetTag() : 0;
    static_cast<CShortcutActaNode*>(self)->ChangedMessage(message ? message->Sender() : nullptr,
                                                         notice);
    return 0;
}

// The command of a row of the command tree, as the wrapper the node shows (counted), or null.
CObject* SanRowWrapper(CActaNode* node, int32_t topic) {
    CObject* list = node ? node->DataList() : nullptr;
    // A variant's row under its command: the command with the variant's value.
    if (CObject::IsA(list, kCCommandWrapperClassTag))
        return static_cast<CCommandWrapper*>(list)->NewVariantRow(topic);
    auto* rows = dynamic_cast<CShortcutCommandList*>(list);
    // Topics count from 1. A group heading stands for no command, so it gives null just as a topic
    // outside the list does.
    if (!rows || topic < 1 || topic > rows->Count() || rows->Row(topic).isGroup) return nullptr;
    CCommandList* commands = ApplicationCommandList();
    TSafeObjPtr command(commands ? commands->LookupCommandObject(rows->Row(topic).command.tag)
                                 : nullptr);
    if (!command.Get()) return nullptr;
    return new CCommandWrapper(static_cast<CCommand*>(command.Get()), nullptr, topic);
}

} // namespace

int32_t (*gUITextStyleHeight)() = &ActaUITextStyleHeight;

void CShortcutActaNode::RegisterClass() {
    // The keyboard shortcuts window's command tree is made with the editor's classes.
    CShortcutCommandList::EnterRootConstructor();
    EnterShortcutListConstructor();
    // Without this entry the notices of the observed tree and table would not reach
    // ChangedMessage.
    RegisterMessageMethod(&sClass, kMsgChanged, &SanChangedHandler);
}

CShortcutActaNode::~CShortcutActaNode() {
    // Ends editing mode, the observation and the references still held. After an earlier Remove
    // the `editing` flag is already false, so the mode is not switched off twice.
    Remove();
}

CObject* CShortcutActaNode::Tree() const {
    // The tree is not kept alive by this node, so the stored pointer may be a zombie; callers get
    // null then and must test for it.
    return CObject::TestZombie(tree);
}

void CShortcutActaNode::Install(CObject* intoTree) {
    // Installing into the same tree again skips this block and only refreshes the row height.
    // Another tree first goes through Remove, which also ends editing mode; it is started again
    // below.
    if (intoTree != Tree()) {
        Remove();
        // The zombie hold keeps the pointer testable after the tree has died; the ZombieFree in
        // Remove or ChangedMessage pairs with it.
        if (intoTree) intoTree->ZombieHold();
        tree = intoTree;
        // A tree-list control is followed: its selection is the command shown.
        if (CObject::IsA(intoTree, kCActaClassTag)) {
            intoTree->AddObserver(this);
            observingTree = true;
        }
    }
    const int32_t text = gUITextStyleHeight ? gUITextStyleHeight() : 0;
    // Only ever raises the height, so a taller one set before stays. An unknown text height of 0
    // leaves just the extra.
    SetTopicHeight(std::max(TopicHeight(), IntToFixed(text + kShortcutRowExtra)));
    textCentred = true;
    // The flag pairs each SetEditing(true) of this node with one SetEditing(false), however often
    // Install is called.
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
    CObject* old = tree;
    tree = nullptr;
    // A tree that has already died has no observer to remove. The zombie hold goes last, because
    // this test still needs the object.
    if (CObject* alive = CObject::TestZombie(old); alive && observingTree)
        alive->RemoveObserver(this);
    observingTree = false;
    CObject::ZombieFree(old);
}

void CShortcutActaNode::ChangedMessage(CObject* sender, uint32_t change) {
    CObject* followed = Tree();
    // Two objects are observed, the tree and the table; whatever does not come from the tree is
    // taken as news of the table.
    if (followed && sender == followed) {
        if (change == kNoticeDeleted) {
            // The tree goes away: nothing is selected any more.
            observingTree = false;
            CObject* old = tree;
            tree = nullptr;
            CObject::ZombieFree(old);
            Show(nullptr);
        } else if (change == kNoticeActaSelectionChanged) {
            FollowTreeSelection();
        }
        return;
    }
    if (change == kNoticeDeleted) {
        // The wrapper stays, so a later Show can find a table for the command again.
        ForgetTable();
        return;
    }
    Refilter();
    // The followed tree shows each command's shortcut in a column of its own.
    if (CObject::IsA(followed, kCActaClassTag)) static_cast<CActa*>(followed)->InvalAll();
}

void CShortcutActaNode::FollowTreeSelection() {
    CObject* followed = Tree();
    CActaSelection* selection =
        CObject::IsA(followed, kCActaClassTag) ? static_cast<CActa*>(followed)->Selection() : nullptr;
    std::vector<CObject*> selected;
    for (int32_t i = 1; selection && i <= selection->CountSelection(); ++i) {
        CActaNode* node = nullptr;
        int32_t topic = 0;
        if (!selection->GetSelectedTopic(i, &node, &topic)) continue;
        if (CObject* wrapper = SanRowWrapper(node, topic))
            selected.push_back(wrapper);
        else
            selected.push_back(node); // a group: not a command
        // A wrapper arrives with a reference of its own and a node gets one here, so the release
        // loops can treat all entries alike. Groups are listed rather than skipped because they
        // count: a command selected together with a group makes two entries, and no command is
        // shown.
        if (selected.back() == node) node->AddRef();
    }
    // The entries are released on both ways out; a wrapper now shown survives because Show took
    // its own reference.
    try {
        TreeSelectionChanged(selected);
    } catch (...) {
        for (CObject* o : selected)
            o->Release();
        throw;
    }
    for (CObject* o : selected)
        o->Release();
}

void CShortcutActaNode::TreeSelectionChanged(const std::vector<CObject*>& selected) {
    // Shortcuts are listed for exactly one command; an empty selection, several entries or a lone
    // group show nothing.
    CObject* only = selected.size() == 1 ? selected.front() : nullptr;
    Show(CObject::IsA(only, kCCommandWrapperClassTag) ? static_cast<CCommandWrapper*>(only)
                                                      : nullptr);
}

void CShortcutActaNode::Show(CCommandWrapper* shown) {
    // The new reference is taken before the old one goes, so showing the same wrapper again cannot
    // destroy it.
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
    // The observation moves only when the table differs. Without a wrapper `wanted` is null, so
    // the table is dropped as well.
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
    // The pointer and the records are emptied before Relayout, so a row asked for meanwhile finds
    // nothing. The old table is released last, after the observation has ended.
    table = nullptr;
    records.clear();
    Relayout();
    if (!old) return;
    old->RemoveObserver(this);
    old->Release();
}

void CShortcutActaNode::Refilter() {
    records.clear();
    // No Relayout is needed here: whenever the wrapper or the table is missing, ForgetTable has
    // already taken the rows away or there were none.
    if (!wrapper || !table) return;
    CStr name;
    TShortcutMatch match;
    // A user command is matched by name with tag 0, the others by their tag. `match` only points
    // at `name`, which therefore has to live through the loop.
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
    // `records` already has the new size, so the deletion needs the count last given to the
    // control. Going from 3 rows to 2 deletes 3 and inserts 2, all within one change group.
    const int32_t before = topicCount;
    InsertDeleteTopics(1, -before);
    topicCount = rows;
    InsertDeleteTopics(1, rows);
    group.Close();
    // The rows' texts change in place as well (a record changed, not only the count).
    control->InvalAll();
}

int32_t CShortcutActaNode::GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) {
    // The topic's name is its shortcut column, so both tags take the same path through RowValue.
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
    // Table indices start at 1, which leaves 0 free to mean no such row.
    return row >= 1 && row <= RowCount() ? records[static_cast<size_t>(row - 1)] : 0;
}

bool CShortcutActaNode::RowValue(int32_t row, uint32_t column, TValue* out) {
    const int32_t index = RecordIndex(row);
    // The table may have shrunk before its notice led to a new filtering, so a stored index can
    // lie past its end.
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
        // The never-shown flag wins: a record that is also primary still reads as never shown.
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
    // The token names the record by table and index, so it holds only until records before it are
    // added or removed.
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(index));
    out->SetToken(table, part);
    part->Release();
    return true;
}
