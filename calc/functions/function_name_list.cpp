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

CFunctionNameList* sNameList = nullptr;

char16_t Folded(char16_t c) {
    if (gScriptMngr) return gScriptMngr->Upper(c);
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameName(const std::u16string& entry, const char16_t* name, int32_t length) {
    if (static_cast<int32_t>(entry.size()) != length || length == 0) return false;
    for (int32_t i = 0; i < length; ++i)
        if (Folded(entry[static_cast<size_t>(i)]) != Folded(name[i])) return false;
    return true;
}

// The names list's element filter: a function's token, description and call texts.
bool NameElementFilter(TListFilterData* d) {
    if (d->code != kFilterGetElementProperty || !sNameList) return false;
    if (d->tag != kPropFunctionToken && d->tag != kPropDescriptionText && d->tag != kPropCallTexts)
        return false;
    CFunctionGroup* group = nullptr;
    uint32_t function = 0;
    if (sNameList->ElementList() != d->list || !sNameList->Function(d->index, &group, &function))
        return false;
    TempRef<TValue> tag(new TValue(kTypeTag, function));
    if (d->tag == kPropFunctionToken) {
        if (d->value) {
            TToken token(group, tag.Get());
            d->value->AddToList(&token, true, false);
        }
        d->result = 0;
        return true;
    }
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

CFunctionNameList::CFunctionNameList() : names(new CStrList(nullptr, 0, 0)) {
    names->SetFilter(&NameElementFilter);
}

CFunctionNameList::~CFunctionNameList() {
    for (TEntry& e : entries)
        if (e.group) e.group->Release();
    // Index lists handed out keep the names they observe.
    names->Release();
}

CList* CFunctionNameList::ElementList() const {
    return names;
}

int32_t CFunctionNameList::Add(std::u16string name, std::u16string sylkName, CFunctionGroup* group,
                               uint32_t function) {
    CFunctionGroup* over = nullptr; // a group that keeps the function, of no lower priority
    int32_t kept = 0;
    for (size_t i = 0; group && IsFunctionTag(function) && i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (!Live(e) || e.function != function || e.group == group) continue;
        if (e.group->Priority() >= group->Priority()) {
            over = e.group;
            kept = static_cast<int32_t>(i + 1);
            break;
        }
        // The higher priority takes the function over; the entry comes back when it goes.
        e.hiddenBy = group;
        names->ReplaceAt(static_cast<int32_t>(i + 1), CStr());
    }
    if (group) group->AddRef();
    // A function kept by another group is entered hidden, for when that group goes.
    names->InsertBefore(Count() + 1, over ? CStr() : CStr(name.c_str()));
    entries.push_back({std::move(name), std::move(sylkName), group, function, over});
    return over ? kept : Count();
}

void CFunctionNameList::RemoveGroup(CFunctionGroup* group) {
    // Indexes stay: the entries are emptied, not taken out.
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (e.group != group) continue;
        e = TEntry{{}, {}, nullptr, 0, nullptr};
        names->ReplaceAt(static_cast<int32_t>(i + 1), CStr());
        group->Release();
    }
    // The functions the group took over go back to the group of the highest priority still
    // loaded (the first entered of equals), each shown once.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].group || entries[i].hiddenBy != group) continue;
        const uint32_t function = entries[i].function;
        size_t winner = i;
        for (size_t j = 0; j < entries.size(); ++j) {
            const TEntry& e = entries[j];
            if (!e.group || e.function != function || (e.hiddenBy && e.hiddenBy != group)) continue;
            const int16_t priority = e.group->Priority();
            const int16_t best = entries[winner].group->Priority();
            if (priority > best || (priority == best && j < winner)) winner = j;
        }
        for (size_t j = 0; j < entries.size(); ++j) {
            TEntry& e = entries[j];
            if (!e.group || e.function != function || (e.hiddenBy && e.hiddenBy != group)) continue;
            if (j == winner) {
                if (!e.hiddenBy) continue;
                e.hiddenBy = nullptr;
                names->ReplaceAt(static_cast<int32_t>(j + 1), CStr(e.name.c_str()));
            } else {
                if (!e.hiddenBy) names->ReplaceAt(static_cast<int32_t>(j + 1), CStr());
                e.hiddenBy = entries[winner].group;
            }
        }
    }
}

int32_t CFunctionNameList::Find(const char16_t* name, int32_t length, bool sylk) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        if (Live(e) && SameName(sylk ? e.sylkName : e.name, name, length))
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t CFunctionNameList::LookupName(const char16_t* name, int32_t length, bool sylk) {
    if (const int32_t index = Find(name, length, sylk)) return index;
    if (!aliasesRead) FillAliasLists();
    for (const auto& [alias, target] : sylk ? sylkAliases : nameAliases)
        if (SameName(alias, name, length))
            return Find(target.data(), static_cast<int32_t>(target.size()), sylk);
    return 0;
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
    aliasesRead = true;
    TResourceIterator resources(kResTypeFunctionAliases, false);
    RItem item;
    while (resources.PlusPlus(item))
        AddAliases(item);
}

bool CFunctionNameList::AddAliases(const RItem& resource) {
    const std::vector<uint8_t> bytes = ItemBytes(resource);
    TFunctionAliases aliases;
    if (!TFunctionAliases::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &aliases))
        return false;
    AddAliases(aliases);
    return true;
}

void CFunctionNameList::AddAliases(const TFunctionAliases& aliases) {
    auto& into = aliases.sylk ? sylkAliases : nameAliases;
    for (const auto& [alias, target] : aliases.pairs) {
        bool known = false;
        for (const auto& entered : into)
            if (SameName(entered.first, alias.data(), static_cast<int32_t>(alias.size()))) {
                known = true;
                break;
            }
        if (!known) into.emplace_back(alias, target);
    }
}

int32_t CFunctionNameList::LookupFunction(uint32_t function, const CFunctionGroup* group) const {
    const bool anyGroup = !group && IsFunctionTag(function);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        if (Live(e) && e.function == function && (anyGroup || e.group == group))
            return static_cast<int32_t>(i + 1);
    }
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

CFunctionGroup* CFunctionNameList::GroupOfFunction(uint32_t function) const {
    for (const TEntry& e : entries)
        if (Live(e) && e.function == function) return e.group;
    return nullptr;
}

bool CFunctionNameList::Function(int32_t index, CFunctionGroup** group, uint32_t* function) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!Live(e)) return false;
    if (group) *group = e.group;
    if (function) *function = e.function;
    return true;
}

bool CFunctionNameList::GetFunctionDesc(int32_t index, TRuntimeFunctionDesc* desc) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!Live(e)) return false;
    *desc = TRuntimeFunctionDesc{};
    if (!e.group->GetFunctionDesc(e.function, desc)) return false;
    desc->group = e.group;
    desc->function = e.function;
    // A descriptor whose types lie elsewhere must say where.
    return desc->typeCount <= 4 || desc->moreTypes != nullptr;
}
