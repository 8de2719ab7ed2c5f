#include "ui/scripts/script.h"

#include "core/kernel/token_accessor.h"

TClass CScript::sClass(kCScriptClassTag, kCActorClassTag, 0, &CScript::RegisterClass);

void TScriptValueStack::Push(const TValue* value, bool copy) {
    auto held = std::make_unique<TValue>();
    if (value) held->Set(const_cast<TValue*>(value), copy);
    values.push_back(std::move(held));
}

bool TScriptValueStack::Pop(TValue* out) {
    if (values.empty()) {
        if (out) out->Dispose();
        return false;
    }
    std::unique_ptr<TValue> top = std::move(values.back());
    values.pop_back();
    if (out) out->Set(top.get(), false);
    return true;
}

bool TScriptValueStack::PopBoolean() {
    TValue top;
    if (!Pop(&top) || top.IsEmpty()) return false;
    return top.GetBoolean();
}

void CScript::SetHandler(uint32_t events, THandler handler, void* data) {
    handlers.push_back({events, handler, data});
    eventMask |= events;
}

bool CScript::Execute(CScript* script, CCommand* command, CObject* context, uint32_t event,
                      int32_t) {
    if (!script || !(script->eventMask & event)) return false;
    for (const TEntry& entry : script->handlers)
        if ((entry.events & event) && entry.handler)
            return entry.handler(script, command, context, event, entry.data);
    return false;
}
