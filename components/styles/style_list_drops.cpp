// What a style list needs when styles are dropped or pasted into it: the tokens that name its
// styles, and the user's choice between an incoming style and an existing one of its name.
#include "components/styles/style_list.h"
#include "components/styles/style_list_messages.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/types_array.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"

void CStyleList::MakeStyleToken(int32_t index, TToken* into) {
    if (!into) return;
    // The token keeps a reference of its part code.
    TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uint32_t>(index)));
    into->SetToken(kTypeStyleToken, this, part.Get());
}

CStyle* CStyleList::ResolveToken(const TValue* value) {
    const TToken* token = value ? TToken::Verify(value) : nullptr;
    CObject* owner = token ? token->Object() : nullptr;
    if (!owner || !owner->IsA(kCStyleListClassTag) || !token->PartCode()) return nullptr;
    return static_cast<CStyleList*>(owner)->ResolvePartCode(token->PartCode());
}

CStyle* CStyleList::ResolveStyleConflict(CStyle* source) {
    if (!source || source->List() == this) return nullptr;
    CStr name;
    if (!source->Named() || !source->Name(&name)) return nullptr;
    const int32_t found = FindNamedStyle(name, source->Class()->tag);
    CStyle* existing = found > 0 ? StyleAt(found, 0) : nullptr;
    if (!existing) return nullptr;
    TRecord record(kTypeRecord);
    TempRef<CStr> shown(CStr::Create(name));
    TValue nameValue(shown.Get(), kTypeCStr);
    record.SetElement(kStylePropName, &nameValue, true);
    // Without anyone to ask the existing style stays; the incoming one arrives as a copy.
    if (gApplication)
        gApplication->AskUser(kQuestionKeepStyle, this, &record);
    else if (gAskUserService)
        gAskUserService->AskUser(kQuestionKeepStyle, this, &record);
    else
        return nullptr;
    TempRef<TValue> keep(record.LookupElement(kQuestionKeepStyle));
    return keep.Get() && keep.Get()->GetBoolean() ? nullptr : existing;
}

int32_t StyleKindDropTest(IDropTypes* drag, TActaDropTestResult* result, uint32_t kind,
                          int32_t verdict) {
    const TTypesArray* types = drag ? drag->DropTypes() : nullptr;
    if (!types || !result) return 0;
    for (int32_t i = 0; i < types->Count(); ++i)
        if ((*types)[i].type == kind) {
            result->verdict = verdict;
            result->typeIndex = i;
            break;
        }
    return 0;
}

void AddStyleIconTitle(TValue* out, int16_t icon, CDomain* domain, CStr* name) {
    auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *title = TIconTitle{};
    title->icon.id = icon;
    title->icon.domain = domain;
    title->name = name;
    out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true, false);
}
