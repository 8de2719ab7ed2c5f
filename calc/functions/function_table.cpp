/*
 * Answers a group's questions about its functions from constant arrays: the functions and,
 * separately, their palette texts. Both are searched by tag from the start, so the first of equal
 * tags wins and a function may lack texts. CTableFunctionGroup passes its overrides on to the
 * table and adds itself as the group.
 */
#include "calc/functions/function_table.h"

#include "calc/functions/function_name_list.h"
#include "core/strings/str.h"

const TTableFunction* TFunctionTable::Find(uint32_t tag) const {
    for (const TTableFunction& f : functions)
        if (f.tag == tag) return &f;
    return nullptr;
}

// The order of the table becomes the order of the indexes in the name list.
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
    // The descriptor holds up to four types itself. With five or six it points into the table
    // instead, so such a descriptor is good only as long as the table is.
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
    // A string made here belongs to the caller.
    if (!text) return new CStr(name);
    *text = name;
    return text;
}

const TFunctionText* TFunctionTable::Text(uint32_t tag) const {
    for (const TFunctionText& t : texts)
        if (t.tag == tag) return &t;
    return nullptr;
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

bool CTableFunctionGroup::GetFunctionCallText(uint32_t id, int32_t variant, CStr* text,
                                              int32_t* selStart, int32_t* selEnd) {
    const TTableFunction* function = table.Find(id);
    const TFunctionText* texts = table.Text(id);
    // A function without an entry among the texts has no call text, even though its name is known.
    if (!function || !texts || !text) return false;
    // One form of call: the arguments as the table writes them.
    constexpr int32_t kVariants = 1;
    *text = function->name;
    // Variants 0 and 1 are accepted and give the same text. For another number the answer is
    // false, but the text already holds the bare name.
    if (variant < 0 || variant > kVariants) return false;
    std::u16string call = function->name;
    call += u'(';
    call += texts->arguments ? texts->arguments : u"";
    call += u')';
    *text = call.c_str();
    // Variant 0 alone passes true for the selection.
    SetSel(text, selStart, selEnd, variant == 0);
    return true;
}

bool CTableFunctionGroup::FuncDescText(uint32_t id, CStr* text) {
    const TFunctionText* texts = table.Text(id);
    if (!texts || !text) return false;
    *text = texts->description ? texts->description : u"";
    return true;
}

bool CTableFunctionGroup::InCategory(uint32_t id, uint32_t category) {
    // Category 0 matches no function, not even one whose texts say 0.
    const TFunctionText* texts = table.Text(id);
    return texts && category != 0 && texts->category == category;
}
