#include "calc/functions/function_name_list.h"

#include "calc/functions/function_group.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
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
    for (size_t i = 0; group && IsFunctionTag(function) && i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (!e.group || e.function != function || e.group == group) continue;
        if (e.group->Priority() >= group->Priority()) return static_cast<int32_t>(i + 1);
        // The higher priority takes the function over.
        CFunctionGroup* was = e.group;
        e = TEntry{{}, {}, nullptr, 0};
        names->ReplaceAt(static_cast<int32_t>(i + 1), CStr());
        was->Release();
    }
    if (group) group->AddRef();
    names->InsertBefore(Count() + 1, CStr(name.c_str()));
    entries.push_back({std::move(name), std::move(sylkName), group, function});
    return Count();
}

void CFunctionNameList::RemoveGroup(CFunctionGroup* group) {
    // Indexes stay: the entries are emptied, not taken out.
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (e.group != group) continue;
        e.group = nullptr;
        e.name.clear();
        e.sylkName.clear();
        names->ReplaceAt(static_cast<int32_t>(i + 1), CStr());
        group->Release();
    }
}

int32_t CFunctionNameList::LookupName(const char16_t* name, int32_t length, bool sylk) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        if (e.group && SameName(sylk ? e.sylkName : e.name, name, length))
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t CFunctionNameList::LookupName(const CStr* name) const {
    const std::u16string text = name->ToUTF16();
    return LookupName(text.data(), static_cast<int32_t>(text.size()), false);
}

int32_t CFunctionNameList::LookupSylkName(const CStr* name) const {
    const std::u16string text = name->ToUTF16();
    return LookupName(text.data(), static_cast<int32_t>(text.size()), true);
}

CFunctionGroup* CFunctionNameList::GroupOfFunction(uint32_t function) const {
    for (const TEntry& e : entries)
        if (e.group && e.function == function) return e.group;
    return nullptr;
}

bool CFunctionNameList::Function(int32_t index, CFunctionGroup** group, uint32_t* function) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!e.group) return false;
    if (group) *group = e.group;
    if (function) *function = e.function;
    return true;
}

bool CFunctionNameList::GetFunctionDesc(int32_t index, TRuntimeFunctionDesc* desc) const {
    if (index < 1 || index > Count()) return false;
    const TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (!e.group) return false;
    *desc = TRuntimeFunctionDesc{};
    if (!e.group->GetFunctionDesc(e.function, desc)) return false;
    desc->group = e.group;
    desc->function = e.function;
    // A descriptor whose types lie elsewhere must say where.
    return desc->typeCount <= 4 || desc->moreTypes != nullptr;
}
