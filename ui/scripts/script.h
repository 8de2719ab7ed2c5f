// CScript: a control script, a block of byte code with handlers for event bits that a control,
// a panel, a panel box or a command raises. CScript::Execute runs the matching handlers on the
// script's value stack through the interpreter (script_interpreter.cpp).
//
// The block (little-endian): a signed 16-bit total size, the 32-bit event mask, then entries of
// {code, event bit (0xFF: a subroutine), signed 16-bit entry size, byte code}. Blocks come from
// resource files and stored templates, so they are outside data: an entry size below 4 or past
// the block ends the entry walk; an operand read past the entry or a jump outside it ends the
// run with kStatusScriptOutsideEntry, and a run that exceeds its step budget ends with
// kStatusScriptLimit.
#pragma once

#include "components/commands/command_script.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <vector>

class RItem;
class TStream;

// The constructor tag of scripts read from a stream, and its parameters.
constexpr uint32_t kScriptConstructorTag = 0x197816;
constexpr uint32_t kElemScriptOwner = 0x3C037;
constexpr uint32_t kElemScriptStream = 0x44817;
// The resource type of control scripts.
constexpr uint32_t kResTypeScript = 0x53637243; // 'ScrC'

// A run that reads or jumps outside its entry, or runs past its limits (steps, stack, calls).
constexpr int32_t kStatusScriptOutsideEntry = static_cast<int32_t>(0x80197828);
constexpr int32_t kStatusScriptLimit = static_cast<int32_t>(0x80197838);

// How many opcodes one Execute may carry out (all its handlers together), how many values a stack
// may hold and how deep subroutine calls may nest: stored code can neither hang the program nor
// take all memory.
constexpr int64_t kScriptStepBudget = 1 << 18;
constexpr int32_t kScriptStackLimit = 1 << 16;
constexpr int32_t kScriptCallLimit = 256;

// The event bit that marks a subroutine entry, and the bit every bit of 32 or more counts as.
constexpr uint8_t kScriptSubroutineBit = 0xFF;
constexpr uint8_t kScriptHighestBit = 31;
// The block's head: total size and event mask; an entry's head: code, bit and size.
constexpr int32_t kScriptHeadSize = 6;
constexpr int32_t kScriptEntryHeadSize = 4;

// TScriptValueStack: the values a script's handlers and their callers exchange, last in first
// out. Every access states how many values it needs; fewer throw kStatusScriptUnderflow.
class TScriptValueStack {
public:
    TScriptValueStack() = default;
    ~TScriptValueStack();
    TScriptValueStack(const TScriptValueStack&) = delete;
    TScriptValueStack& operator=(const TScriptValueStack&) = delete;

    // A copy of the value, or the value taken over (left empty).
    void Push(const TValue* value, bool copy);
    void PushEmpty();
    // A value of type kTypeValueRef that holds a reference to the record or message.
    void PushReference(TValue* record);
    // Takes the top value into `out` (disposed when null); throws on an empty stack.
    void Pop(TValue* out);
    bool PopBoolean();
    // The value `depth` places below the top (0: the top); throws when there are fewer.
    TValue* Peek(int32_t depth);
    const TValue* Peek(int32_t depth) const;
    // Drops the top value.
    void Drop();
    // Drops every value.
    void Clear();
    int32_t Depth() const { return top + 1; }
    // Throws kStatusScriptUnderflow when fewer than `needed` values are there, and makes room
    // for `added` more.
    void Need(int32_t needed, int32_t added = 0);
    // Slot n from the bottom (0-based), grown with empty values when it is beyond the top.
    TValue* Slot(int32_t n);

private:
    TValue* values = nullptr; // `capacity` slots; slots above `top` are empty
    int32_t capacity = 0;
    int32_t top = -1;
};

class CScript : public CActor, public ICommandScript {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An empty script (no handlers).
    explicit CScript(const CObject* owner = nullptr);
    // Loads from the stream's position: the block's size in the stream's byte order, then the
    // block; fewer than 2 bytes make an empty script.
    CScript(const CObject* owner, TStream* stream);
    // Loads from the item's data.
    CScript(const CObject* owner, const RItem& item);
    // A script over the bytes of a block (tests, the assembler's output).
    CScript(const CObject* owner, const uint8_t* block, int32_t size);
    ~CScript() override;

    // The 'ScrC' resource with the id of the main program's domain; null when there is none.
    static CScript* FromResource(int16_t id, const CObject* owner = nullptr);

    // Runs the script's handlers for the events of the mask and the code; true when one
    // handled the event. The context of the run is `control`, else the command's context.
    static bool Execute(CScript* script, CCommand* command, CObject* control, uint32_t mask,
                        int32_t code);
    bool HasHandler(uint32_t mask, uint8_t code) const;
    void ClearStack() override { stack.Clear(); }
    TScriptValueStack& Stack() { return stack; }
    TScriptValueStack* Globals() const { return globals; }
    TScriptValueStack& MakeGlobals();
    const std::vector<uint8_t>& Data() const { return data; }
    // The block's total size as the walks use it: the size field, at most the bytes held.
    int32_t TotalSize() const;

    // The entry after `after` (from the first entry when negative) whose bit (read as 31 when
    // 32 or more, unless `exactBit`) is `bit` and whose code is `code`: its offset, or -1. The
    // walk ends at an entry whose size is below 4 or reaches past the block.
    int32_t FindHandler(int32_t after, uint8_t bit, uint8_t code, bool exactBit) const;
    // The entry's size (valid for offsets that FindHandler answered).
    int32_t EntrySize(int32_t entry) const;

    // The commands' face.
    CObject* ScriptObject() override { return this; }
    uint32_t EventMask() const override { return eventMask; }
    bool Execute(CCommand* command, CObject* context, uint32_t event) override {
        return Execute(this, command, context, event, 0);
    }
    void Push(const TValue* value, bool copy) override { stack.Push(value, copy); }
    // False (and `out` emptied) when the stack is empty.
    bool Pop(TValue* out) override;
    bool PopBoolean() override;
    int32_t Depth() const override { return stack.Depth(); }

private:
    void Load(const uint8_t* block, int32_t size);
    void LoadFrom(TStream* stream);

    uint32_t eventMask = 0;
    std::vector<uint8_t> data;
    TScriptValueStack stack;
    TScriptValueStack* globals = nullptr; // owned, made on the first store
};

// Runs one handler entry of the script (the interpreter); true when it ends handled. `steps`
// counts the opcodes of the whole Execute against kScriptStepBudget.
bool InterpretScriptEntry(CScript* script, int32_t entry, CCommand* command, CObject* control,
                          int64_t* steps);
