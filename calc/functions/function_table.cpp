#include "calc/functions/function_table.h"

#include "calc/functions/function_name_list.h"
#include "core/strings/str.h"

const TTableFunction* TFunctionTable::Find(uint32_t tag) const {
    for (const TTableFunction& f : functions)
        if (f.tag == tag) return &f;
    return nullptr;
}

void TFunctionTable::EnterNames(CFunctionNameList* names, CFunctionGroup* group) const {
    for (const TTableFunction& f : functions)
        names->Add(f.name, f.sylkName, group, f.tag);
}

bool TFunctionTable::Describe(uint32_t tag, CFunctionGroup* group,
                              TRuntimeFunctionDesc* desc) const {
    const TTableFunction* f = Find(tag);
    if (!f) return false;
    *desc = TRuntimeFunctionDesc{};
    desc->group = group;
    desc->function = tag;
    desc->typeCount = f->typeCount;
    desc->repeat = f->repeat;
    desc->firstDeferred = f->firstDeferred;
    desc->flags = f->flags;
    if (f->typeCount > 4)
        desc->moreTypes = f->types;
    else
        for (int i = 0; i < f->typeCount; ++i)
            desc->types[i] = f->types[i];
    return true;
}

CStr* TFunctionTable::Name(uint32_t tag, CStr* text, uint16_t flags) const {
    constexpr uint16_t kSylkName = 0x0002;
    const TTableFunction* f = Find(tag);
    if (!f) return nullptr;
    const char16_t* name = (flags & kSylkName) ? f->sylkName : f->name;
    if (!text) return new CStr(name);
    *text = name;
    return text;
}

void CTableFunctionGroup::EnterFunctionNames(CFunctionNameList* names) {
    table.EnterNames(names, this);
}

bool CTableFunctionGroup::GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) {
    return table.Describe(id, this, desc);
}

CStr* CTableFunctionGroup::GetFunctionName(uint32_t id, CStr* text, uint16_t flags) {
    return table.Name(id, text, flags);
}
