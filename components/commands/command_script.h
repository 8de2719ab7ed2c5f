// ICommandScript: what a command asks of the script attached to it. The scripts themselves
// live with the user interface above this area (CScript); a command holds one as a counted
// object and reaches its handlers and value stack through this face.
#pragma once

#include <cstdint>

class CCommand;
class CObject;
class TValue;

// The events a command runs its script for (bits of the script's event mask).
constexpr uint32_t kScriptEventListChanged = 0x08;
constexpr uint32_t kScriptEventSetup = 0x20;
constexpr uint32_t kScriptEventRun = 0x8000;
constexpr uint32_t kScriptEventSetValue = 0x10000;
constexpr uint32_t kScriptEventPropertyRead = 0x20000;
constexpr uint32_t kScriptEventPropertyWrite = 0x40000;

// A reference to a control script travels in values of this type; the script's class.
constexpr uint32_t kTypeScriptRef = 0x197852;
constexpr uint32_t kCScriptClassTag = 0x197842;
// Fewer values on a script's stack than an operation needs.
constexpr int32_t kStatusScriptUnderflow = static_cast<int32_t>(0x80197818);

class ICommandScript {
public:
    // The counted object that is the script.
    virtual CObject* ScriptObject() = 0;
    virtual uint32_t EventMask() const = 0;
    // Runs the script's handler for the event with the command and the context; true when the
    // script handled it.
    virtual bool Execute(CCommand* command, CObject* context, uint32_t event) = 0;
    // The value stack the command and the handlers exchange values through.
    virtual void ClearStack() = 0;
    virtual void Push(const TValue* value, bool copy) = 0;
    // Takes the top value into `out`; false (and `out` emptied) when the stack is empty.
    virtual bool Pop(TValue* out) = 0;
    // Takes the top value as a boolean; false when the stack is empty.
    virtual bool PopBoolean() = 0;
    virtual int32_t Depth() const = 0;

protected:
    ~ICommandScript() = default;
};

// The script face of an object (a script reference's payload), or null.
ICommandScript* CommandScriptOf(CObject* object);
