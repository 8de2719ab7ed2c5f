// CScript: a script attached to a command, with the events it handles (its event mask) and the
// value stack through which the command and the handlers exchange values. So far the least the
// commands ask: a script's handlers are functions given per event; the control-script language
// that compiles into them comes with the panels.
#pragma once

#include "components/commands/command_script.h"
#include "core/kernel/object.h"
#include "runtime/application/actors/actor.h"
#include "core/kernel/value.h"

#include <cstdint>
#include <memory>
#include <vector>

// TScriptValueStack: values pushed by the command and the handlers, last in first out.
class TScriptValueStack {
public:
    void Push(const TValue* value, bool copy);
    // The top value without taking it (null when empty).
    const TValue* Peek() const { return values.empty() ? nullptr : values.back().get(); }
    bool Pop(TValue* out);
    bool PopBoolean();
    void Clear() { values.clear(); }
    int32_t Depth() const { return static_cast<int32_t>(values.size()); }

private:
    std::vector<std::unique_ptr<TValue>> values;
};

class CScript : public CActor, public ICommandScript {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A handler: true when it handled the event; it reads and leaves values on the stack.
    using THandler = bool (*)(CScript* script, CCommand* command, CObject* context, uint32_t event,
                              void* data);

    explicit CScript(const CObject* owner = nullptr) : CActor(owner) {}

    // Gives the script a handler for the events of the mask (added to its event mask).
    void SetHandler(uint32_t events, THandler handler, void* data);

    // Runs the handler of the event; false when the script has none for it.
    static bool Execute(CScript* script, CCommand* command, CObject* context, uint32_t event,
                        int32_t);
    void ClearStack() override { stack.Clear(); }
    TScriptValueStack& Stack() { return stack; }

    // The commands' face.
    CObject* ScriptObject() override { return this; }
    uint32_t EventMask() const override { return eventMask; }
    bool Execute(CCommand* command, CObject* context, uint32_t event) override {
        return Execute(this, command, context, event, 0);
    }
    void Push(const TValue* value, bool copy) override { stack.Push(value, copy); }
    bool Pop(TValue* out) override { return stack.Pop(out); }
    bool PopBoolean() override { return stack.PopBoolean(); }
    int32_t Depth() const override { return stack.Depth(); }

private:
    struct TEntry {
        uint32_t events;
        THandler handler;
        void* data;
    };
    std::vector<TEntry> handlers;
    uint32_t eventMask = 0;
    TScriptValueStack stack;
};
