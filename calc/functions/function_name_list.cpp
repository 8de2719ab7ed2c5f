/*
 * Keeps the entries and the names list in step, both numbered from 1 in the order of entering, so
 * that an index once given out stays that function's. Add and RemoveGroup change the entries
 * together with the tag dictionary and the name indexes, and Retag then settles which entry of a
 * function answers for it. An entry counts as live while it has a group and nothing hides it;
 * look-ups by name, id or index pass over the others. A name that misses in the index is tried
 * once more through the aliases. Whoever holds only the names list reaches the functions through
 * its element filter.
 */
#include "calc/functions/function_name_list.h"

#include "calc/functions/function_aliases.h"
#include "calc/functions/function_group.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"

namespace {

// Null before the first Complete and again after Close. The element filter tests it, because a
// names list that is still held can be asked after the function list is gone.
CFunctionNameList* sNameList = nullptr;

// Stored keys and looked-up names both pass through here, which is what makes them comparable.
// Without a script manager only a to z are folded: 'b' becomes 'B', while an accented letter stays
// as it is.
char16_t Folded(char16_t c) {
    if (gScriptMngr) return gScriptMngr->Upper(c);
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The key of a name or an alias: its letters folded as the name look-ups fold them.
std::u16string FoldedName(const char16_t* name, int32_t length) {
    std::u16string folded(static_cast<size_t>(length), u'\0');
    for (int32_t i = 0; i < length; ++i)
        folded[static_cast<size_t>(i)] = Folded(name[i]);
    return folded;
}

std::u16string FoldedName(const std::u16string& name) {
    return FoldedName(name.data(), static_cast<int32_t>(name.size()));
}

// The names list's element filter: a function's token, description and call texts.
bool NameElementFilter(TListFilterData* d) {
    // Answering false leaves the request unhandled: another filter code, a property not known
    // here, or no function list at present.
    if (d->code != kFilterGetElementProperty || !sNameList) return false;
    if (d->tag != kPropFunctionToken && d->tag != kPropDescriptionText && d->tag != kPropCallTexts)
        return false;
    CFunctionGroup* group = nullptr;
    uint32_t function = 0;
    // The index means something only for the program-wide names list, so the list that asks is
    // compared first. A hidden or emptied entry has no function and is refused as well.
    if (sNameList->ElementList() != d->list || !sNameList->Function(d->index, &group, &function))
        return false;
    TempRef<TValue> tag(new TValue(kTypeTag, function));
    if (d->tag == kPropFunctionToken) {
        // The caller may pass no value to learn only whether the token exists; the result is 0
        // either way.
        if (d->value) {
            TToken token(group, tag.Get());
            d->value->AddToList(&token, true, false);
        }
        d->result = 0;
        return true;
    }
    // The group answers the text properties itself, with the function's tag as the key. A result
    // other than 0 is passed on in the data but reported as not handled.
    d->result = group->GetProperty(d->tag, d->value, tag.Get(), false);
    return d->result == 0;
}

} // namespace

CFunctionNameList* CFunctionNameList::Complete() {
    if (!sNameList) sNameList = new CFunctionNameList;
    return sNameList;
}

void CFunctionNameList::Close() {
    delete sNameList;
    sNameList = nullptr;
}

// The filter is set before the first element is entered, so the names list can answer for its
// functions from the start.
CFunctionNameList::CFunctionNameList() : names(new CStrList(nullptr, 0, 0)) {
    names->SetFilter(&NameElementFilter);
}

// Add took one use of the group per entry, so a group with three entries is released three times
// here. Emptied entries gave theirs back in RemoveGroup.
CFunctionNameList::~CFunctionNameList() {
    for (TEntry& e : entries)
        if (e.group) e.group->Release();
    // Index lists handed out keep the names they observe.
    names->Release();
}

CList* CFunctionNameList::ElementList() const {
    return names;
}

// Suppose group A of priority 5 has a function tag at index 3 and B enters the same tag as index
// 7. With priority 9, B hides entry 3 and gets 7 back. With priority 5 or less, entry 7 waits
// hidden by A and the answer is 3, since equal priority leaves the function with the group that
// came first.
int32_t CFunctionNameList::Add(std::u16string name, std::u16string sylkName, CFunctionGroup* group,
                               uint32_t function) {
    CFunctionGroup* over = nullptr; // a group that keeps the function, of no lower priority
    int32_t kept = 0;
    const int32_t index = Count() + 1;
    if (group) {
        TTagEntries& tagged = tags[function];
        // Only function tags are contested between groups. Other ids belong to their group, so two
        // groups may have live entries under the same id.
        for (size_t k = 0; IsFunctionTag(function) && k < tagged.entered.size(); ++k) {
            const int32_t i = tagged.entered[k];
            TEntry& e = At(i);
            // Entries that are hidden already, and the group's own earlier ones, have no say in
            // who keeps the function.
            if (!Live(e) || e.group == group) continue;
            if (e.group->Priority() >= group->Priority()) {
                over = e.group;
                kept = i;
                break;
            }
            // The higher priority takes the function over; the entry comes back when it goes.
            e.hiddenBy = group;
            names->ReplaceAt(i, CStr());
        }
        // Indexes only grow, so appending keeps this vector ascending; Retag relies on that to
        // find the lowest live one.
        tagged.entered.push_back(index);
        group->AddRef();
    }
    // A function kept by another group is entered hidden, for when that group goes.
    names->InsertBefore(index, over ? CStr() : CStr(name.c_str()));
    // The names list got its element just before, at the same index. Both must grow together, or
    // the filter would answer for the wrong function.
    entries.push_back({std::move(name), std::move(sylkName), group, function, over});
    // An entry without a group takes up a number but is never live, so it is left out of the
    // indexes. A hidden one is indexed, because it may show again without being entered anew.
    if (group) {
        IndexNames(index);
        Retag(function);
    }
    return over ? kept : index;
}

void CFunctionNameList::RemoveGroup(CFunctionGroup* group) {
    // Emptied entries have no group: there is nothing of a null group to remove.
    if (!group) return;
    // Indexes stay: the entries are emptied, not taken out.
    std::vector<uint32_t> touched;
    // Every entry of the group gives back the use that Add took. After this loop the pointer is
    // only compared, never followed, as the last use may have gone with it.
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (e.group != group) continue;
        const int32_t index = static_cast<int32_t>(i + 1);
        if (const auto at = tags.find(e.function); at != tags.end())
            std::erase(at->second.entered, index);
        touched.push_back(e.function);
        // This must come before the entry is emptied, because the index keys are made from the
        // names still in it.
        UnindexNames(index);
        e = TEntry{{}, {}, nullptr, 0, nullptr};
        names->ReplaceAt(index, CStr());
        group->Release();
    }
    // The functions the group took over go back to the group of the highest priority still
    // loaded (the first entered of equals), each shown once.
    for (size_t i = 0; i < entries.size(); ++i) {
        // The passes below clear hiddenBy or set it to the winner's group, so a function with
        // several waiting entries is settled at the first of them and skipped at the rest.
        if (!entries[i].group || entries[i].hiddenBy != group) continue;
        const uint32_t function = entries[i].function;
        const std::vector<int32_t>& tagged = tags[function].entered;
        int32_t winner = static_cast<int32_t>(i + 1);
        // Say entries 2 (priority 3) and 6 (priority 5) were both hidden by the leaving group. The
        // search starts with 2, and 6 replaces it on priority; entry 6 then shows its name and
        // entry 2 is hidden by the group of entry 6.
        for (const int32_t j : tagged) {
            const TEntry& e = At(j);
            // An entry hidden by some other group stays out of the contest, since that group is
            // still there.
            if (!e.group || (e.hiddenBy && e.hiddenBy != group)) continue;
            const int16_t priority = e.group->Priority();
            const int16_t best = At(winner).group->Priority();
            if (priority > best || (priority == best && j < winner)) winner = j;
        }
        for (const int32_t j : tagged) {
            TEntry& e = At(j);
            if (!e.group || (e.hiddenBy && e.hiddenBy != group)) continue;
            if (j == winner) {
                if (!e.hiddenBy) continue;
                e.hiddenBy = nullptr;
                names->ReplaceAt(j, CStr(e.name.c_str()));
            } else {
                // An entry that was showing until now loses its name in the list; one that was
                // hidden has an empty name already.
                if (!e.hiddenBy) names->ReplaceAt(j, CStr());
                e.hiddenBy = At(winner).group;
            }
        }
        touched.push_back(function);
    }
    // A function can be in the vector several times. That does no harm: Retag computes its answer
    // from scratch and returns at once when the function is already forgotten.
    for (const uint32_t function : touched)
        Retag(function);
}

void CFunctionNameList::Retag(uint32_t function) {
    const auto at = tags.find(function);
    if (at == tags.end()) return;
    if (at->second.entered.empty()) {
        tags.erase(at);
        return;
    }
    // Reset first, so that a function whose entries are all hidden ends up with 0.
    at->second.live = 0;
    for (const int32_t i : at->second.entered)
        if (Live(At(i))) {
            at->second.live = i;
            break;
        }
}

// Several entries may share a name, such as the same function from two groups, so each key leads
// to a vector of indexes. An empty name gets no key and cannot be looked up.
void CFunctionNameList::IndexNames(int32_t index) {
    const TEntry& e = At(index);
    if (!e.name.empty()) nameIndex[FoldedName(e.name)].push_back(index);
    if (!e.sylkName.empty()) sylkIndex[FoldedName(e.sylkName)].push_back(index);
}

void CFunctionNameList::UnindexNames(int32_t index) {
    const TEntry& e = At(index);
    const auto out = [index](auto& names, const std::u16string& name) {
        if (name.empty()) return;
        const auto at = names.find(FoldedName(name));
        if (at == names.end()) return;
        std::erase(at->second, index);
        // A key without entries is dropped, so the index does not grow as groups come and go.
        if (at->second.empty()) names.erase(at);
    };
    out(nameIndex, e.name);
    out(sylkIndex, e.sylkName);
}

int32_t CFunctionNameList::Find(const char16_t* name, int32_t length, bool sylk) const {
    if (!name || length <= 0) return 0;
    const auto& index = sylk ? sylkIndex : nameIndex;
    const auto at = index.find(FoldedName(name, length));
    if (at == index.end()) return 0;
    // The first of the name's entries that shows its function.
    for (const int32_t i : at->second)
        if (Live(At(i))) return i;
    return 0;
}

// A name in the list wins over an alias of the same spelling, because the aliases are consulted
// only after a miss.
int32_t CFunctionNameList::LookupName(const char16_t* name, int32_t length, bool sylk) {
    if (const int32_t index = Find(name, length, sylk)) return index;
    if (!aliasesRead) FillAliasLists();
    if (!name || length <= 0) return 0;
    const auto& aliases = sylk ? sylkAliases : nameAliases;
    const auto at = aliases.find(FoldedName(name, length));
    if (at == aliases.end()) return 0;
    // Find is used here instead of this method, so the look-up ends after one alias. The answer is
    // still 0 when the name the alias stands for has no live entry.
    return Find(at->second.data(), static_cast<int32_t>(at->second.size()), sylk);
}

int32_t CFunctionNameList::LookupName(const CStr* name) {
    const std::u16string text = name->ToUTF16();
    return LookupName(text.data(), static_cast<int32_t>(text.size()), false);
}

int32_t CFunctionNameList::LookupSylkName(const CStr* name) {
    const std::u16string text = name->ToUTF16();
    return LookupName(text.data(), static_cast<int32_t>(text.size()), true);
}

void CFunctionNameList::FillAliasLists() {
    // Set before reading, so that resources which yield nothing are not read again at every
    // unknown name.
    aliasesRead = true;
    TResourceIterator resources(kResTypeFunctionAliases, false);
    RItem item;
    while (resources.PlusPlus(item))
        AddAliases(item);
}

bool CFunctionNameList::AddAliases(const RItem& resource) {
    const std::vector<uint8_t> bytes = ItemBytes(resource);
    TFunctionAliases aliases;
    // The resource is read into a local first, so a damaged one leaves the alias maps untouched.
    if (!TFunctionAliases::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &aliases))
        return false;
    AddAliases(aliases);
    return true;
}

void CFunctionNameList::AddAliases(const TFunctionAliases& aliases) {
    auto& into = aliases.sylk ? sylkAliases : nameAliases;
    for (const auto& [alias, target] : aliases.pairs)
        if (!alias.empty())
            into.try_emplace(FoldedName(alias.data(), static_cast<int32_t>(alias.size())), target);
}

int32_t CFunctionNameList::LookupFunction(uint32_t function, const CFunctionGroup* group) const {
    const auto at = tags.find(function);
    if (at == tags.end()) return 0;
    // Retag has already worked out the live entry of a function tag, which saves the walk. For
    // another id without a group the loop finds nothing, because a live entry has a group, and the
    // answer is 0.
    if (!group && IsFunctionTag(function)) return at->second.live;
    for (const int32_t i : at->second.entered)
        if (Live(At(i)) && At(i).group == group) return i;
    return 0;
}

CStr* CFunctionNameList::EntryName(int32_t index, bool sylk, CStr* text) const {
    if (index < 1 || index > Count()) return nullptr;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    const std::u16string& name = sylk ? e.sylkName : e.name;
    if (!Live(e) || name.empty()) return nullptr;
    if (!text) return new CStr(name.c_str());
    *text = name.c_str();
    return text;
}

CStr* CFunctionNameList::GetFunctionName(int32_t index, CStr* text) const {
    return EntryName(index, false, text);
}

CStr* CFunctionNameList::GetSylkName(int32_t index, CStr* text) const {
    return EntryName(index, true, text);
}

// For an id that is not a function tag, several groups can have live entries; the one entered
// first answers.
CFunctionGroup* CFunctionNameList::GroupOfFunction(uint32_t function) const {
    const auto at = tags.find(function);
    return at != tags.end() && at->second.live ? At(at->second.live).group : nullptr;
}

bool CFunctionNameList::Function(int32_t index, CFunctionGroup** group, uint32_t* function) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!Live(e)) return false;
    // Either output may be null when the caller does not want it. No use of the group is added for
    // the caller.
    if (group) *group = e.group;
    if (function) *function = e.function;
    return true;
}

bool CFunctionNameList::GetFunctionDesc(int32_t index, TRuntimeFunctionDesc* desc) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!Live(e)) return false;
    *desc = TRuntimeFunctionDesc{};
    // The descriptor has been cleared by now, so after a refusal it no longer holds what the
    // caller had in it. For an index without a live function it is left alone.
    if (!e.group->GetFunctionDesc(e.function, desc)) return false;
    // Group and id are set after the group has answered, so they match the entry whatever the
    // group wrote there.
    desc->group = e.group;
    desc->function = e.function;
    // A descriptor whose types lie elsewhere must say where.
    return desc->typeCount <= 4 || desc->moreTypes != nullptr;
}
