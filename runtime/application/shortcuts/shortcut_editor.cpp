// What the shortcut editor asks of the tables: its nesting and expanded rows, the groups of
// its command tree, the check of a captured key, and the records of user commands.
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream_status.h"
#include "core/numeric/compare_bits.h"
#include "core/resources/resource_iterator.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>
#include <cstring>

std::vector<uint32_t>* CShortcuts::sExpandedState = nullptr;

namespace {

// The expanded rows as the preferences keep them: an array of 32-bit tags.
void EdLoadExpanded(std::vector<uint32_t>* rows) {
    CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr;
    TValue stored;
    if (!prefs || prefs->GetProperty(kPrefExpandedShortcutRows, &stored, nullptr, false) < 0 ||
        stored.Type() != kTypeTagArray)
        return;
    const int32_t size = stored.FlattenSize(kFlattenNoType | kFlattenNoLength);
    if (size <= 0 || size % 4 != 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    TPtrStream stream(bytes.data(), size, true);
    stored.Flatten(&stream, kFlattenNoType | kFlattenNoLength);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t tag = 0;
        std::memcpy(&tag, bytes.data() + i, 4);
        rows->push_back(tag);
    }
}

void EdStoreExpanded(const std::vector<uint32_t>& rows) {
    CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!prefs) return;
    TValue stored(kTypeTagArray, rows.data(), static_cast<int16_t>(rows.size() * 4), false);
    prefs->SetProperty(kPrefExpandedShortcutRows, &stored, nullptr);
}

// Renames the records of the list that name `oldName`; answers how many.
int32_t EdRename(CVarList* list, const CStr& newName, const CStr& oldName) {
    int32_t renamed = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        const std::vector<uint8_t> record = CShortcuts::RecordBytes(list, i);
        CStr name;
        if (!CShortcuts::UserCommandNameOf(record, &name) || !name.Equal(oldName, 0)) continue;
        TTaggedMallocAccess rest(0);
        rest.ReadBytes(record.data() + kShortcutFixedSize,
                       static_cast<int32_t>(record.size()) - kShortcutFixedSize);
        rest.SetString(kFieldUserCommandName, &newName, 0);
        std::vector<uint8_t> renamedRecord(record.begin(), record.begin() + kShortcutFixedSize);
        renamedRecord.insert(renamedRecord.end(), rest.Buffer(), rest.Buffer() + rest.BufferSize());
        list->ReplaceAt(i, renamedRecord.data(), static_cast<uint32_t>(renamedRecord.size()));
        ++renamed;
    }
    return renamed;
}

} // namespace

void CShortcuts::SetEditing(bool editing) {
    if (editing) {
        if (sEditing++ == 0) {
            sExpandedState = new std::vector<uint32_t>;
            EdLoadExpanded(sExpandedState);
        }
        return;
    }
    if (sEditing == 0) return;
    if (--sEditing > 0) return;
    if (sExpandedState) {
        try {
            EdStoreExpanded(*sExpandedState);
        } catch (CException* e) {
            e->Release(); // the rows open again collapsed
        }
        delete sExpandedState;
        sExpandedState = nullptr;
    }
    CShortcuts* defaults = sDefaultShortcuts;
    sDefaultShortcuts = nullptr;
    if (defaults) defaults->Release();
}

bool CShortcuts::IsExpanded(uint32_t commandTag) {
    SetEditing(true);
    const bool expanded = std::find(sExpandedState->begin(), sExpandedState->end(), commandTag) !=
                          sExpandedState->end();
    SetEditing(false);
    return expanded;
}

void CShortcuts::SetExpanded(uint32_t commandTag, bool expanded) {
    SetEditing(true);
    auto at = std::find(sExpandedState->begin(), sExpandedState->end(), commandTag);
    if (expanded && at == sExpandedState->end()) sExpandedState->push_back(commandTag);
    if (!expanded && at != sExpandedState->end()) sExpandedState->erase(at);
    SetEditing(false);
}

TShortcutGroup CShortcuts::ReadCommandGroup(const uint8_t* data, int32_t size) {
    constexpr int32_t kGroupHeader = 8; // tag, two bytes not read, order value
    if (!data || size < kGroupHeader + 1) ThrowError(kStatusStreamPastEnd);
    TShortcutGroup group;
    group.tag = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    group.order = static_cast<int16_t>(data[6] | (data[7] << 8));
    TPtrStream stream(static_cast<const void*>(data + kGroupHeader), size - kGroupHeader);
    stream.SetSex(false);
    const uint32_t length = stream.ReadPackedUInt32();
    const int32_t at = kGroupHeader + stream.GetPos();
    if (length < 2 || length > static_cast<uint32_t>(size - at)) ThrowError(kStatusStreamPastEnd);
    group.name.assign(data + at, data + at + length);
    return group;
}

bool CShortcuts::GroupBefore(const TShortcutGroup& a, const TShortcutGroup& b) {
    if (a.order != b.order) return a.order < b.order;
    if (!gScriptMngr || a.name.size() < 2 || b.name.size() < 2) return a.name < b.name;
    return gScriptMngr->Compare(a.name.data() + 2, static_cast<int32_t>(a.name.size()) - 2,
                                a.Encoding(), b.name.data() + 2,
                                static_cast<int32_t>(b.name.size()) - 2, b.Encoding(),
                                0) == kCompareLess;
}

std::vector<TShortcutGroup> CShortcuts::CommandGroups() {
    std::vector<TShortcutGroup> groups;
    // A damaged group is left out.
    ForEachResourceBytes(kResTypeCommandGroups, [&](const uint8_t* bytes, int32_t size) {
        groups.push_back(ReadCommandGroup(bytes, size));
    });
    std::stable_sort(groups.begin(), groups.end(), &GroupBefore);
    return groups;
}

bool CShortcuts::ReadCommandRow(const uint8_t* data, int32_t size, TShortcutCommandRow* row,
                                uint32_t* group) {
    const auto word = [data](int32_t at) {
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) |
               (static_cast<uint32_t>(data[at + 3]) << 24);
    };
    if (!data || size < kCommandTemplateHeader) ThrowError(kStatusStreamPastEnd);
    if ((word(0) & kCommandTemplateClassMask) != kCommandTemplateClass) return false;
    row->tag = word(8);
    if (group) *group = word(12);
    if (size <= kCommandTemplateHeader) ThrowError(kStatusStreamPastEnd);
    TPtrStream stream(static_cast<const void*>(data + kCommandTemplateHeader),
                      size - kCommandTemplateHeader);
    stream.SetSex(false);
    const uint32_t length = stream.ReadPackedUInt32();
    const int32_t at = kCommandTemplateHeader + stream.GetPos();
    if (length > static_cast<uint32_t>(size - at)) ThrowError(kStatusStreamPastEnd);
    row->bytes.assign(data + at, data + at + length);
    return true;
}

bool CShortcuts::CommandRowBefore(const TShortcutCommandRow& a, const TShortcutCommandRow& b) {
    // The name: after the first byte, a 16-bit encoding and the text up to the row's end.
    constexpr size_t kNameAt = 3;
    if (!gScriptMngr || a.bytes.size() < kNameAt || b.bytes.size() < kNameAt)
        return a.bytes < b.bytes;
    return gScriptMngr->Compare(a.bytes.data() + kNameAt,
                                static_cast<int32_t>(a.bytes.size() - kNameAt), a.Encoding(),
                                b.bytes.data() + kNameAt,
                                static_cast<int32_t>(b.bytes.size() - kNameAt), b.Encoding(),
                                0) == kCompareLess;
}

std::vector<TShortcutCommandRow> CShortcuts::CommandRows(uint32_t groupTag) {
    std::vector<TShortcutCommandRow> rows;
    ForEachResourceBytes(kResTypeTemplate, [&](const uint8_t* bytes, int32_t size) {
        TShortcutCommandRow row;
        uint32_t group = 0;
        if (ReadCommandRow(bytes, size, &row, &group) && group == groupTag)
            rows.push_back(std::move(row));
    });
    std::stable_sort(rows.begin(), rows.end(), &CommandRowBefore);
    return rows;
}

void CheckCapturedKey(uint8_t modifiers, char16_t character) {
    const bool controlOrAlt = (modifiers & (kShortcutModControl | kShortcutModAlt)) != 0;
    const bool any = (modifiers & (kShortcutModControl | kShortcutModAlt | kShortcutModShift)) != 0;
    if (character >= 32 && !controlOrAlt) ThrowError(kStatusShortcutKeyTypes);
    if (character > 0 && character < 32 && !any) ThrowError(kStatusShortcutKeyTypes);
}

void CShortcuts::CmdNameChanged(const CStr& newName, const CStr& oldName) {
    EdRename(this, newName, oldName);
    EdRename(userList, newName, oldName);
    if (userList) userList->SetClusterDirty();
    if (auto* inherited = dynamic_cast<CShortcuts*>(NextList()))
        inherited->CmdNameChanged(newName, oldName);
}

void CShortcuts::CmdDeleted(const CStr& name) {
    for (int32_t i = 1; i <= Count(); ++i) {
        CStr named;
        if (!CShortcuts::UserCommandNameOf(RecordBytes(this, i), &named) || !named.Equal(name, 0)) continue;
        DeleteShortcut(i);
        break;
    }
    if (auto* inherited = dynamic_cast<CShortcuts*>(NextList())) inherited->CmdDeleted(name);
}
