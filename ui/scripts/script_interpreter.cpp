// The byte-code interpreter of control scripts: one TScriptRun per handler run, with its call
// frames and local variables, on the script's value stack and global variables. Every operand
// read and every jump is checked against the entry that runs; every run has a step budget.
#include "ui/scripts/script.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "components/commands/command_target.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/scripts/script_numbers.h"
#include "ui/scripts/script_opcodes.h"
#include "ui/scripts/script_views.h"

#include <bit>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Set through SetScriptViews and null until then. Each use in the interpreter tests it first, so
// without it the view opcodes do nothing or push a value that stands for no view.
IScriptViews* sScriptViews = nullptr;

// Properties, messages and types the opcodes use.
constexpr uint32_t kPropScriptValue = 0x7110A;
constexpr uint32_t kPropScriptDisabled = 0x7106A;
constexpr uint32_t kPropScriptTargetToken = 0x9103A;
constexpr uint32_t kMsgScriptSelect = 0x7D134;
constexpr uint32_t kMsgScriptChanged = 0x3C334;
constexpr uint32_t kParamScriptToken = 0x3B017;
constexpr uint32_t kTypeScriptSender = 0x85000;
constexpr uint32_t kTypeScriptView = 0x65052;
constexpr uint32_t kTypeScriptPoint = 0x74040;
constexpr uint32_t kTypeScriptRect = 0x74840;
constexpr uint32_t kTypeScriptTokenRef = 0x64050;
constexpr uint32_t kTypeScriptCommand = 0x6A042;
constexpr uint16_t kScriptMessageFlags = 0x4000;
constexpr uint32_t kMsgScriptQueryBit = 0x8;
constexpr int32_t kStatusScriptFieldUnsupported = static_cast<int32_t>(0x8003C098);

// Whether `value`, followed through the records it references and the lists it holds, reaches
// `record`. Storing such a value in the record would make a ring of counted values that nothing
// ever frees. Walked with a work list, since a script can chain as many records as it likes.
bool ReachesRecord(const TSimpleValue* value, const TSimpleValue* record) {
    std::vector<TempRef<TValue>> held; // elements taken out stay pinned while they are walked
    std::vector<const TSimpleValue*> work{value};
    std::unordered_set<const TSimpleValue*> seen;
    while (!work.empty()) {
        const TSimpleValue* v = work.back();
        work.pop_back();
        if (v->Type() == kTypeValueRef) {
            v = reinterpret_cast<const TSimpleValue*>(v->payload);
            if (!v) continue;
            if (v == record) return true;
        }
        // `seen` stops a list reached by two paths from being walked twice, and ends the walk if
        // lists already refer to each other. It compares addresses, which stay distinct because
        // `held` keeps the elements that were queued alive until the function returns.
        if (v->Kind() != kKindList || !seen.insert(v).second) continue;
        const auto* list = static_cast<const TValueList*>(v);
        const int32_t n = TValueList::CountOf(v);
        for (int32_t i = 1; i <= n; ++i) {
            TValue* element = list->NthElement(i);
            if (!element) continue;
            // The reference from NthElement is handed to `held`. An element that is neither a list
            // nor a reference cannot lead further, so it is let go at once and `held` grows only
            // with queued elements.
            held.emplace_back(element);
            if (element->Type() == kTypeValueRef || element->Kind() == kKindList)
                work.push_back(element);
            else
                held.pop_back();
        }
    }
    return false;
}

// Tests the low four bits for 2 and bit 0x20 for 0. The command type 0x6A042 passes: its low byte
// 0x42 ends in 2 and lacks 0x20. A type ending in 0x62 would fail on the second test.
bool IsScriptObjectType(uint32_t type) {
    return (type & 0xF) == 2 && !(type & 0x20);
}

// Literal values a script may carry: plain inline numbers, tags and flags, doubles, strings and
// resource specifications; nothing that holds an address.
bool IsScriptLiteralType(uint32_t type) {
    if (type & kTypeArrayBit) return false;
    const bool inlineData = (type & kTypeStorageMask) != kTypeByReference;
    if (inlineData && !(type & kTypeLevelMask) && (type & 0xF) == 0) return true;
    return type == kTypeDouble || type == kTypeCStr || type == kTypeResSpec;
}

// The bytes of a value's data and their number: inline data lie in the payload, a block
// behind it.
uint8_t* ValueBytes(TValue* value, int32_t* length) {
    if (IsInlineType(value->Type())) {
        *length = int32_t(sizeof value->payload);
        return reinterpret_cast<uint8_t*>(&value->payload);
    }
    *length = value->size;
    return reinterpret_cast<uint8_t*>(value->payload);
}

// Values a field is read from or written with, and the types they become: plain data, never a
// value that holds an address, a reference or an object.
bool HoldsAddress(uint32_t type) {
    return (type & kTypeLevelMask) || HoldsObject(type) || (type & kTypeArrayBit);
}

// Runs before Convert, on the types as the script names them. The list test is separate because a
// list's elements could carry what the type bits of the list itself do not show.
void CheckFieldTypes(const TValue& value, uint32_t recordType, uint32_t fieldType) {
    if (HoldsAddress(value.Type()) || value.Kind() == kKindList || HoldsAddress(recordType) ||
        HoldsAddress(fieldType))
        ThrowError(kStatusScriptFieldUnsupported);
}

// A field a script may read or write: plain data of the record's own bytes, never a value that
// holds an address or an object, and always inside the record's data.
void CheckField(uint32_t recordType, uint32_t fieldType, int32_t offset, int32_t size,
                int32_t length) {
    const bool holdsAddress = (fieldType & kTypeLevelMask) || (recordType & kTypeLevelMask) ||
                              HoldsObject(fieldType) || HoldsObject(recordType) ||
                              (fieldType & kTypeArrayBit);
    // The bound is written as `length - offset`, which cannot overflow once the offset is known
    // not to be negative. With 8 bytes of data, offset 4 and size 4 pass, while offset 6 and size
    // 4 fail, since only 2 bytes are left.
    if (holdsAddress || offset < 0 || size <= 0 || size > length - offset)
        ThrowError(kStatusScriptFieldUnsupported);
}

// Keeps the caller's position together with the bounds of its entry. The bounds have to travel
// along because a subroutine is an entry of its own, and operand reads and jumps are checked
// against the entry that is running.
struct TFrame {
    int32_t returnPos; // -1: the outermost frame of the run
    int32_t returnBegin;
    int32_t returnEnd;
    TScriptValueStack* locals; // owned, made on the first store
};

class TScriptRun {
public:
    // `data` points straight into the script's byte vector and `stack` refers to the script's own
    // stack, so a run must not outlive the script; Execute holds a reference for that time.
    // `steps` is a reference as well, which lets the count carry on from one handler to the next.
    TScriptRun(CScript* script, CCommand* command, CObject* control, int64_t* steps)
        : steps(*steps), script(script), data(script->Data().data()), stack(script->Stack()),
          command(command), control(control),
          context(control ? control : (command ? command->TargetContext() : nullptr)) {}
    // A normal return deletes the locals of its own frame. What remains here are the frames of a
    // run that ended early, through a throw, a not-handled opcode or an unknown opcode, perhaps
    // deep inside subroutines.
    ~TScriptRun() {
        for (TFrame& f : frames)
            delete f.locals;
    }
    TScriptRun(const TScriptRun&) = delete;
    TScriptRun& operator=(const TScriptRun&) = delete;

    bool Run(int32_t entry);

private:
    // ---- reading the code ----
    void Need(int32_t bytes) const {
        if (bytes < 0 || pos < begin || pos > end - bytes) ThrowError(kStatusScriptOutsideEntry);
    }
    uint8_t Byte() {
        Need(1);
        return data[pos++];
    }
    int16_t Int16() {
        Need(2);
        const auto v = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    int32_t Int32() {
        Need(4);
        const uint32_t v = uint32_t{data[pos]} | (uint32_t{data[pos + 1]} << 8) |
                           (uint32_t{data[pos + 2]} << 16) | (uint32_t{data[pos + 3]} << 24);
        pos += 4;
        return static_cast<int32_t>(v);
    }
    uint32_t UInt32() { return static_cast<uint32_t>(Int32()); }
    void Literal(TValue* out);
    // Continues at the offset from the field that held it; the target must lie in the entry.
    void JumpFrom(int32_t field, int16_t distance) {
        const int32_t target = field + distance;
        if (target < begin || target >= end) ThrowError(kStatusScriptOutsideEntry);
        pos = target;
    }

    // ---- the stack ----
    void PushBool(bool b) {
        const TValue v(kTypeBoolean, uintptr_t{b ? 1u : 0u});
        stack.Push(&v, true);
    }
    void PushInt32(int32_t i) {
        const TValue v(kTypeInt32, uintptr_t{static_cast<uint32_t>(i)});
        stack.Push(&v, true);
    }
    void PushObject(CObject* object, uint32_t type) {
        if (!object) {
            stack.PushEmpty();
            return;
        }
        TValue v;
        if (type == kTypeScriptView)
            v.Set(type, reinterpret_cast<uintptr_t>(object));
        else
            v.Set(object, type);
        stack.Push(&v, false);
    }
    void PushToken(const TToken& token) {
        if (token.IsEmpty()) {
            stack.PushEmpty();
            return;
        }
        stack.Push(&token, true);
    }
    // The number is read while the value is still on the stack, since Drop disposes of it.
    int32_t PopInt32() {
        stack.Need(1);
        const int32_t v = ReadScriptInt32(stack.Peek(0));
        stack.Drop();
        return v;
    }
    // The token on top, taken; anything else throws 0x8003B018.
    void PopToken(TToken* out) {
        stack.Need(1);
        if (stack.Peek(0)->Type() != kTypeToken) ThrowError(kStatusBadParameter);
        stack.Pop(out);
    }
    // An empty value gives tag 0, so callers must be ready for 0 as the sign of no tag; ViewOfTag
    // answers null for it.
    uint32_t PopTag() {
        TValue v;
        stack.Pop(&v);
        return v.IsEmpty() ? 0 : v.GetTag();
    }
    // A reference to a record or message; anything else is disposed and 0x8003B018 thrown.
    TValue* PopRecordReference(TempRef<TValue>* hold);
    // Opcodes 111 and 110: a field of `size` bytes at `offset` in the data of a record value
    // read into a new value of the field type, or the field type's value written there.
    void ReadField(uint32_t recordType, uint32_t fieldType, int32_t offset, int32_t size);
    void WriteField(uint32_t recordType, uint32_t fieldType, int32_t offset, int32_t size);

    // ---- the opcode families ----
    void Binary(uint8_t op);
    void Compare(uint8_t op);
    void Bits(uint8_t op);
    void Variable(uint8_t op);
    void MakeList(int32_t count);
    void MakeRecord(int32_t count, uint32_t type);
    void MakeMessage(int16_t count, bool query);
    void CaseTable();
    void Call(uint8_t subroutine);
    // True when the run ends (the outermost frame returned).
    bool Return();

    // ---- views, targets, commands ----
    CObject* ViewOfTag(uint32_t tag) {
        return sScriptViews && tag ? sScriptViews->FindViewByTag(context, tag) : nullptr;
    }
    void GetProperty(CObject* object, uint32_t property, const TValue* parameter);
    void SetProperty(CObject* object, uint32_t property, TValue* value, const TValue* parameter);
    void SetValueOf(CObject* view, TValue* value);
    // Pops a target: an object (counted into `object`) or a token; false when none.
    bool PopTarget(TempRef<CObject>* object, TToken* token);
    void TargetProperty(uint8_t op);
    void SetTargetProperty(uint32_t property);
    void Send(bool post, uint16_t flags);
    void Select();
    // The command that the value stands for: a tag through the command list, an object that is
    // a command or a control; null for other objects.
    CCommand* CommandOf(TValue* value, TempRef<CCommand>* hold);
    void Perform(uint8_t op);
    void Notify(CObject* object);
    void PushTarget(bool ofContextPanel);
    void TargeteerToken(uint32_t kind, uint32_t property, bool withProperty);
    void AskUser();
    void Caution();
    void Place(uint32_t tag, int how);

    int64_t& steps; // of the whole Execute
    CScript* script;
    const uint8_t* data;
    TScriptValueStack& stack;
    CCommand* command;
    CObject* control;
    CObject* context;
    std::vector<TFrame> frames;
    int32_t pos = 0;
    int32_t begin = 0;
    int32_t end = 0;
};

// The type is looked at without moving `pos`, because Unflatten reads the literal again from its
// type onwards. Only after a successful read does `pos` move, by the number of bytes the stream
// used. The stream ends at the entry's end, so a literal with an overlong size cannot draw on
// bytes behind it.
void TScriptRun::Literal(TValue* out) {
    Need(4);
    const uint32_t type = uint32_t{data[pos]} | (uint32_t{data[pos + 1]} << 8) |
                          (uint32_t{data[pos + 2]} << 16) | (uint32_t{data[pos + 3]} << 24);
    if (!IsScriptLiteralType(type)) ThrowError(kStatusBadParameter);
    // Read through a stream over the rest of the entry alone, in the block's byte order.
    TPtrStream literal(static_cast<const void*>(data + pos), end - pos);
    literal.SetSex(std::endian::native == std::endian::big);
    out->Unflatten(&literal, 0, end - pos, 0);
    pos += literal.GetPos();
}

// The popped value `v` holds the script's reference and gives it up when this method ends. The
// extra reference in `hold` keeps the returned pointer valid, so the caller's `hold` must live as
// long as the pointer is used.
TValue* TScriptRun::PopRecordReference(TempRef<TValue>* hold) {
    TValue v;
    stack.Pop(&v);
    auto* record = v.Type() == kTypeValueRef ? reinterpret_cast<TValue*>(v.payload) : nullptr;
    if (!record || record->Kind() != kKindList || record->Type() != kTypeRecord)
        ThrowError(kStatusBadParameter);
    record->AddRef();
    *hold = TempRef<TValue>(record);
    return record;
}

// The right operand is on top. After pushing 7 and then 2, `a` is 7 and `b` is 2, so a subtraction
// gives 5. Both numbers are read before the drop, and the result replaces `a` in its slot, leaving
// the stack one value shorter.
void TScriptRun::Binary(uint8_t op) {
    stack.Need(2);
    const TScriptNumber b = ReadScriptNumber(stack.Peek(0));
    const TScriptNumber a = ReadScriptNumber(stack.Peek(1));
    TScriptNumber r;
    switch (op) {
    case kScriptOpAdd:
        r = ScriptAdd(a, b);
        break;
    case kScriptOpSubtract:
        r = ScriptSubtract(a, b);
        break;
    case kScriptOpMultiply:
        r = ScriptMultiply(a, b);
        break;
    case kScriptOpDivide:
        r = ScriptDivide(a, b);
        break;
    default:
        r = ScriptModulo(a, b);
        break;
    }
    stack.Drop();
    SetScriptNumber(stack.Peek(0), r);
}

void TScriptRun::Compare(uint8_t op) {
    stack.Need(2);
    TValue* b = stack.Peek(0);
    TValue* a = stack.Peek(1);
    bool result = false;
    if (op == kScriptOpEqual || op == kScriptOpNotEqual) {
        // Comparing the outcome with `op == kScriptOpEqual` turns it round for the not-equal
        // opcode: for two equal values the expression is true == true for one opcode and true ==
        // false for the other.
        result = a->Equal(*b) == (op == kScriptOpEqual);
    } else {
        int order = 0;
        // When the two values cannot be ordered, `result` stays false for all four ordering
        // opcodes. A script therefore cannot conclude from a failed "less" that "greater or equal"
        // would hold.
        if (CompareScriptNumbers(a, b, &order)) {
            result = (op == kScriptOpLess && order < 0) || (op == kScriptOpGreater && order > 0) ||
                     (op == kScriptOpLessEqual && order <= 0) ||
                     (op == kScriptOpGreaterEqual && order >= 0);
        }
    }
    stack.Drop();
    stack.Drop();
    PushBool(result);
}

// The first operand pushed is the number and the one on top is the mask or the bit index. With 5
// as the number, setting bit 1 gives 7, clearing bit 0 gives 4 and testing bit 2 gives true.
// Results replace the number in its slot.
void TScriptRun::Bits(uint8_t op) {
    if (op == kScriptOpBitNot) {
        stack.Need(1);
        const int32_t a = ReadScriptInt32(stack.Peek(0));
        stack.Peek(0)->Set(kTypeInt32, uintptr_t{~static_cast<uint32_t>(a)});
        return;
    }
    stack.Need(2);
    const int32_t b = ReadScriptInt32(stack.Peek(0));
    const auto a = static_cast<uint32_t>(ReadScriptInt32(stack.Peek(1)));
    stack.Drop();
    TValue* slot = stack.Peek(0);
    // Shifting by a negative count or by 32 and more is undefined in C++. Such an index yields the
    // empty mask 0 instead, so set, clear and toggle return the number unchanged and test answers
    // false.
    const bool inRange = b >= 0 && b <= 31;
    const uint32_t bit = inRange ? (1u << b) : 0u;
    uint32_t r = a;
    switch (op) {
    case kScriptOpBitAnd:
        r = a & static_cast<uint32_t>(b);
        break;
    case kScriptOpBitOr:
        r = a | static_cast<uint32_t>(b);
        break;
    case kScriptOpBitXor:
        r = a ^ static_cast<uint32_t>(b);
        break;
    case kScriptOpBitSet:
        r = a | bit;
        break;
    case kScriptOpBitClear:
        r = a & ~bit;
        break;
    case kScriptOpBitToggle:
        r = a ^ bit;
        break;
    default: // test
        slot->Set(kTypeBoolean, uintptr_t{(a & bit) ? 1u : 0u});
        return;
    }
    slot->Set(kTypeInt32, uintptr_t{r});
}

void TScriptRun::Variable(uint8_t op) {
    const uint8_t n = Byte();
    const bool global = op == kScriptOpSetGlobal || op == kScriptOpGetGlobal;
    // Points at the `locals` member inside the frame vector so that the first store can fill it
    // in. It stays valid only because nothing in this method adds or removes frames.
    TScriptValueStack** localSlot = global ? nullptr : &frames.back().locals;
    if (op == kScriptOpSetGlobal || op == kScriptOpSetLocal) {
        TValue v;
        stack.Pop(&v);
        TScriptValueStack* vars = global ? &script->MakeGlobals() : *localSlot;
        if (!vars) vars = *localSlot = new TScriptValueStack;
        // The index comes from one byte, so a variable stack has at most 256 slots. Slot creates
        // the ones up to `n` on demand, and the popped value is handed over rather than copied.
        vars->Slot(n)->Set(&v, false);
        return;
    }
    TScriptValueStack* vars = global ? script->Globals() : *localSlot;
    if (!vars) return; // never stored: nothing is pushed
    if (n >= vars->Depth()) {
        stack.PushEmpty(); // beyond what was stored: an empty value
        return;
    }
    // Pushed as a copy so that the variable keeps its value. `vars` is a different stack from
    // `stack`, so growth during the push cannot pull the source away.
    stack.Push(vars->Slot(n), true);
}

// Need runs before the list is built, which keeps a count taken from the script from reserving
// room for more elements than the stack holds. Elements are added from the top down: after pushing
// 1, 2 and 3, the list receives 3 first and 1 last.
void TScriptRun::MakeList(int32_t count) {
    if (count < 0) ThrowError(kStatusBadParameter);
    stack.Need(count);
    TValueList list(count, false);
    for (int32_t i = 0; i < count; ++i) {
        TValue v;
        stack.Pop(&v);
        list.AddElement(&v, false);
    }
    stack.Push(&list, false);
}

// Each element lies on the stack as a tag with its value above it, so the value is popped first
// and the tag after it. The pair pushed last goes into the record first.
void TScriptRun::MakeRecord(int32_t count, uint32_t type) {
    if (count < 0) ThrowError(kStatusBadParameter);
    stack.Need(2 * count);
    TRecord record(type, count);
    for (int32_t i = 0; i < count; ++i) {
        TValue v;
        stack.Pop(&v);
        const uint32_t tag = PopTag();
        record.AddElement(tag, &v, false);
    }
    stack.Push(&record, false);
}

// Takes `count` tag and value pairs and, beneath them, the message's own tag: two elements need 2
// * 2 + 1 = 5 values. Since that tag comes off last, the message starts with tag 0 and gets the
// real one after its elements. The pushed value holds a reference of its own, so `message` can let
// go at the end.
void TScriptRun::MakeMessage(int16_t count, bool query) {
    if (count < 0) ThrowError(kStatusBadParameter);
    stack.Need(2 * count + 1);
    TempRef<TMessage> message(
        new TMessage(0, command ? static_cast<CObject*>(command) : control, kScriptMessageFlags));
    for (int16_t i = 0; i < count; ++i) {
        TValue v;
        stack.Pop(&v);
        const uint32_t tag = PopTag();
        message->AddElement(tag, &v, false);
    }
    uint32_t tag = PopTag();
    if (query) tag |= kMsgScriptQueryBit;
    message->SetMessageTag(tag);
    stack.PushReference(message.Get());
}

// A table is its size field, then cases of a 32-bit value, a 16-bit length and code. Sizes count
// from the field that holds them. With the table at 10 and size 30 it ends at 40; the first case
// has its value at 12, its length field at 16 and its code at 18, and a length of 12 puts the next
// case at 28.
void TScriptRun::CaseTable() {
    const int32_t field = pos;
    const int16_t size = Int16();
    if (size < 2 || size > end - field) ThrowError(kStatusScriptOutsideEntry);
    const int32_t tableEnd = field + size;
    const int32_t value = PopInt32();
    int32_t at = field + 2;
    while (at < tableEnd) {
        pos = at;
        if (tableEnd - at < 6) ThrowError(kStatusScriptOutsideEntry);
        const int32_t caseValue = Int32();
        const int32_t lengthField = pos;
        const int16_t length = Int16();
        // A length of at least 2 covers its own field, so `at` moves forward with each case. That
        // bounds the loop by the table's size, which matters because these rounds are not counted
        // as steps.
        if (length < 2 || length > tableEnd - lengthField) ThrowError(kStatusScriptOutsideEntry);
        if (caseValue == value) {
            if (lengthField + 2 >= end) ThrowError(kStatusScriptOutsideEntry);
            pos = lengthField + 2;
            return;
        }
        at = lengthField + length;
    }
    if (tableEnd >= end) ThrowError(kStatusScriptOutsideEntry);
    // No case matched, so the run goes on behind the table, where the script can place its default
    // code. The test above makes sure that an opcode can still be read there.
    pos = tableEnd;
}

void TScriptRun::Call(uint8_t subroutine) {
    // The exact search compares the raw bit byte 0xFF. The other kind of search reads bits of 32
    // and more as 31 and would never match it.
    const int32_t entry = script->FindHandler(-1, kScriptSubroutineBit, subroutine, true);
    // Calling a subroutine that the block does not have is no error: the run goes on behind the
    // call with the stack untouched.
    if (entry < 0) return;
    if (static_cast<int32_t>(frames.size()) >= kScriptCallLimit) ThrowError(kStatusScriptLimit);
    // `pos` is already past the call's operand, so Return resumes at the next opcode. The new
    // frame starts without locals, and arguments and results pass over the shared value stack. The
    // outermost frame counts towards the limit of 256 too, which leaves 255 nested calls.
    frames.push_back({pos, begin, end, nullptr});
    begin = entry + kScriptEntryHeadSize;
    end = entry + script->EntrySize(entry);
    pos = begin;
}

// The frame leaves the vector before its locals are deleted, so the destructor cannot meet the
// same pointer again. Restoring `begin` and `end` along with `pos` puts the caller's bounds back
// in force.
bool TScriptRun::Return() {
    TFrame frame = frames.back();
    frames.pop_back();
    delete frame.locals;
    if (frame.returnPos < 0) return true;
    pos = frame.returnPos;
    begin = frame.returnBegin;
    end = frame.returnEnd;
    return false;
}

// ---- views, targets, commands ----

void TScriptRun::GetProperty(CObject* object, uint32_t property, const TValue* parameter) {
    TValue out;
    if (object) object->HandleGetProp(property, &out, parameter, false);
    stack.Push(&out, false);
}

void TScriptRun::SetProperty(CObject* object, uint32_t property, TValue* value,
                             const TValue* parameter) {
    if (object) object->HandleSetProp(property, value, parameter);
}

void TScriptRun::SetValueOf(CObject* view, TValue* value) {
    // Passes the run's context along as the sender, so the receiving view can tell where the
    // change came from.
    const TValue sender(kTypeScriptSender, reinterpret_cast<uintptr_t>(context));
    SetProperty(view, kPropScriptValue, value, &sender);
}

// The value leaves the stack even when the answer is false. On true, a tag or an object fills
// `object` while the two token forms fill `token`, and callers test `object` first.
bool TScriptRun::PopTarget(TempRef<CObject>* object, TToken* token) {
    TValue v;
    stack.Pop(&v);
    if (v.IsEmpty()) return false;
    if (v.Type() == kTypeTag) {
        CObject* view = ViewOfTag(v.GetTag());
        if (!view) return false;
        view->AddRef();
        *object = TempRef<CObject>(view);
        return true;
    }
    if (v.Type() == kTypeScriptTokenRef) {
        const auto* referenced = reinterpret_cast<const TValue*>(v.payload);
        if (!referenced || referenced->Type() != kTypeToken) return false;
        // The token belongs to whoever holds the referenced value, so it is copied; a token that
        // came directly from the stack can simply be taken over.
        token->Set(const_cast<TValue*>(referenced), true);
        return true;
    }
    if (v.Type() == kTypeToken) {
        token->Set(&v, false);
        return true;
    }
    CObject* found = HoldsObject(v.Type()) ? v.ObjectPayload() : nullptr;
    if (found) {
        // `v` may hold the last reference to the object and lets go of it on return, so the
        // caller's reference has to be added first. The same goes for the converted value below,
        // which `hold` releases.
        found->AddRef();
    } else {
        TValue* converted = v.Convert(kTypeObjectPtr);
        TempRef<TValue> hold(converted);
        found = converted ? converted->ObjectPayload() : nullptr;
        if (found) found->AddRef();
    }
    if (!found) return false;
    *object = TempRef<CObject>(found);
    return true;
}

void TScriptRun::TargetProperty(uint8_t op) {
    const bool operand =
        op == kScriptOpGetTargetPropertyOperand || op == kScriptOpHasTargetPropertyOperand;
    // The operand forms carry the property in the code, the others have it on the stack above the
    // target. It therefore has to be taken before PopTarget, or the tag would be mistaken for the
    // target.
    const uint32_t property = operand ? UInt32() : PopTag();
    const bool exists = op == kScriptOpHasTargetProperty || op == kScriptOpHasTargetPropertyOperand;
    TempRef<CObject> object;
    TToken token;
    TValue out;
    int32_t status = kStatusNotHandled;
    if (PopTarget(&object, &token)) {
        if (object)
            status = object->HandleGetProp(property, &out, nullptr, false);
        else
            status = token.GetProperty(property, &out, 0, false);
    }
    // The test opcodes share the whole lookup and differ only here: they push whether the property
    // could be read and drop the value that was read. A missing target counts as false.
    if (exists) {
        PushBool(status >= 0);
        return;
    }
    stack.Push(&out, false);
}

void TScriptRun::SetTargetProperty(uint32_t property) {
    TempRef<CObject> object;
    TToken token;
    const bool found = PopTarget(&object, &token);
    TValue value;
    // The value lies beneath the target and is popped before `found` is looked at. Returning
    // earlier would leave it on the stack and shift the operands of later opcodes.
    stack.Pop(&value);
    if (!found) return;
    if (object)
        object->HandleSetProp(property, &value, nullptr);
    else
        token.SetProperty(property, &value, 0);
}

void TScriptRun::Send(bool post, uint16_t flags) {
    stack.Need(1);
    const TValue* top = stack.Peek(0);
    TempRef<TValue> holdMessage;
    TempRef<CObject> object;
    TToken token;
    bool alone = false;
    // A message reference on top means no target was given. Otherwise the target lies on top with
    // the message below it. The type has to be checked before popping, since PopTarget would
    // consume the message.
    if (top->Type() == kTypeValueRef) {
        PopRecordReference(&holdMessage);
        alone = true;
    } else {
        PopTarget(&object, &token);
        PopRecordReference(&holdMessage);
    }
    auto* message = static_cast<TMessage*>(holdMessage.Get());
    CObject* sender = command ? static_cast<CObject*>(command) : control;
    // Posting pushes no result, while both ways of sending push a boolean. A script that swaps one
    // opcode for the other has to adjust its drops.
    if (post) {
        if (!gApplication || !gApplication->MsgDispatcher()) return;
        CObject* receiver = object ? object.Get() : nullptr;
        // For a token target the receiver is the object in the token's record. With neither an
        // object nor a token, the dispatcher is given a null receiver.
        if (!receiver && !token.IsEmpty()) {
            const TTokenRecord* record = reinterpret_cast<const TTokenRecord*>(token.payload);
            receiver = record ? record->object : nullptr;
        }
        gApplication->MsgDispatcher()->PostMessage(message, receiver, sender, flags);
        return;
    }
    if (alone) {
        // Without a target the message goes through the application and the pushed result is true,
        // whatever became of the message.
        if (gApplication) gApplication->DispatchMessage(message, nullptr, nullptr);
        PushBool(true);
        return;
    }
    int32_t status = kStatusNotHandled;
    if (object)
        status = object->Message(message);
    else if (!token.IsEmpty())
        status = token.Message(message, 0);
    // True takes both a target and a status that is not negative. With no target `status` keeps
    // its initial value, and the first half of the test settles the answer.
    PushBool((object || !token.IsEmpty()) && status >= 0);
}

void TScriptRun::Select() {
    TempRef<CObject> object;
    TToken token;
    // Does nothing without a target. An object gets the message directly; a token has no single
    // receiver here, so it travels as a parameter of a message that the application dispatches.
    if (!PopTarget(&object, &token)) return;
    TMessage select(kMsgScriptSelect, control);
    if (object) {
        object->Message(&select);
    } else if (gApplication) {
        select.AddElement(kParamScriptToken, &token, true);
        gApplication->DispatchMessage(&select, nullptr, nullptr);
    }
}

// The three ways lead to one rule: the command found is counted into `hold`, so it outlives the
// popped value it came from. Null means that nothing was found, but a value that is neither a tag
// nor an object type throws.
CCommand* TScriptRun::CommandOf(TValue* value, TempRef<CCommand>* hold) {
    if (value->Type() == kTypeTag) {
        CCommandList* list = ApplicationCommandList();
        CCommand* found = list ? list->LookupCommandObject(value->GetTag()) : nullptr;
        if (found) found->AddRef();
        *hold = TempRef<CCommand>(found);
        return found;
    }
    if (!IsScriptObjectType(value->Type())) ThrowError(kStatusBadParameter);
    CObject* object = value->ObjectPayload();
    if (!object) return nullptr;
    CCommand* found = nullptr;
    if (object->IsA(kCCommandClassTag)) {
        found = static_cast<CCommand*>(object);
    } else if (sScriptViews) {
        bool isControl = false;
        found = sScriptViews->ControlCommand(object, &isControl);
    }
    if (found) found->AddRef();
    *hold = TempRef<CCommand>(found);
    return found;
}

// The parameter or index lies above the target and has to come off first. Only the availability
// opcode pushes a result; the performing ones leave nothing, even when no command was found. The
// application opcode names the application as performer in place of the run's control.
void TScriptRun::Perform(uint8_t op) {
    TValue parameter;
    int16_t index = 0;
    if (op == kScriptOpPerformValue) stack.Pop(&parameter);
    if (op == kScriptOpPerformIndex) {
        TValue i;
        stack.Pop(&i);
        index = static_cast<int16_t>(i.IsEmpty() ? 0 : i.GetIndex());
    }
    TValue target;
    stack.Pop(&target);
    TempRef<CCommand> hold;
    CCommand* found = CommandOf(&target, &hold);
    if (op == kScriptOpAvailable) {
        PushBool(found && found->Available(control) > 0);
        return;
    }
    if (!found) return;
    CObject* performer = op == kScriptOpPerformApplication ? gApplication : control;
    found->Perform(performer, op == kScriptOpPerformValue ? &parameter : nullptr, index, 0);
}

void TScriptRun::Notify(CObject* object) {
    if (!object) return;
    CCommand* found = nullptr;
    if (object->IsA(kCCommandClassTag)) {
        found = static_cast<CCommand*>(object);
    } else if (sScriptViews) {
        bool isControl = false;
        found = sScriptViews->ControlCommand(object, &isControl);
        // A control without a command has nothing to mark and gets no message either. Objects that
        // are neither commands nor controls fall through to the change message at the end.
        if (isControl && !found) return;
    }
    if (found) {
        // Marks the command instead of messaging the object it was reached from, so notifying a
        // control acts on the command behind it.
        found->MarkStateDirty(true);
        return;
    }
    TMessage changed(kMsgScriptChanged, script);
    object->Message(&changed);
}

// A running command's own target comes first, unless the context's panel is asked for. Otherwise
// the views supply the target of the panel around the control or the context. If neither has one,
// the token stays empty and PushToken pushes an empty value, so one value is pushed in each case.
void TScriptRun::PushTarget(bool ofContextPanel) {
    TTarget target;
    bool have = false;
    if (!ofContextPanel && command) {
        target = command->Target();
        have = true;
    } else if (sScriptViews) {
        have =
            sScriptViews->PanelTarget(ofContextPanel ? context : control, ofContextPanel, &target);
    }
    TToken token;
    if (have) target.GetTarget(&token);
    PushToken(token);
}

void TScriptRun::TargeteerToken(uint32_t kind, uint32_t property, bool withProperty) {
    CObject* targeteer = gApplication ? gApplication->LookupTargeteer(kind) : nullptr;
    if (!targeteer) {
        stack.PushEmpty();
        return;
    }
    TToken token;
    TValue answer;
    // The targeteer may answer with a token of its own choosing. If it gives no answer, or one of
    // another type, a token for the targeteer itself takes its place.
    if (targeteer->HandleGetProp(kPropScriptTargetToken, &answer, nullptr, false) >= 0 &&
        answer.Type() == kTypeToken)
        token.Set(&answer, false);
    else
        token.SetToken(targeteer, nullptr);
    if (withProperty) {
        TToken applied;
        // A negative status means that the property cannot be applied, and the script sees an
        // empty value. A successful call that leaves `applied` empty keeps the original token, so
        // the script still gets a usable target.
        if (token.ApplyTargetTag(property, false, &applied) < 0) {
            stack.PushEmpty();
            return;
        }
        PushToken(applied.IsEmpty() ? token : applied);
        return;
    }
    PushToken(token);
}

// Accepts three layouts, from the top down: a question tag alone; a record and then the tag; or a
// record, another value and then the tag. A tag alone starts with an empty record.
void TScriptRun::AskUser() {
    TValue top;
    stack.Pop(&top);
    TRecord record;
    TValue second;
    uint32_t question = 0;
    if (top.Type() == kTypeTag) {
        question = top.GetTag();
        record.SetRecord(0, 0);
    } else {
        if (top.Type() != kTypeRecord) ThrowError(kStatusBadParameter);
        record.Set(&top, false);
        TValue next;
        stack.Pop(&next);
        if (next.Type() != kTypeTag) {
            second.Set(&next, false);
            question = PopTag();
        } else {
            question = next.GetTag();
        }
    }
    if (gApplication) gApplication->AskUser(question, context, &record);
    // In the layout with three values, the extra value is pushed back and the record is dropped.
    // In the other two the record is pushed, including whatever AskUser wrote into it.
    if (!second.IsEmpty())
        stack.Push(&second, false);
    else
        stack.Push(&record, false);
}

void TScriptRun::Caution() {
    // From the top down the stack holds the index, the id and the parameters. The numbers are cut
    // to 16 bits, so 65537 becomes 1. Parameters that are not a record are dropped, the caution
    // then runs without any, and nothing is pushed back.
    const int32_t index = static_cast<int16_t>(PopInt32());
    const auto id = static_cast<int16_t>(PopInt32());
    TValue parameters;
    stack.Pop(&parameters);
    TRecord record;
    const bool has = parameters.Type() == kTypeRecord;
    if (has) record.Set(&parameters, false);
    if (gApplication)
        gApplication->CautionUser(id, index, nullptr, has ? &record : nullptr, context, nullptr);
}

// The types are checked before the conversion, the bounds after it, because only the converted
// value shows how many bytes there are. `hold` has to outlive the building of `field`, which reads
// from the converted value's bytes.
void TScriptRun::ReadField(uint32_t recordType, uint32_t fieldType, int32_t offset, int32_t size) {
    TValue v;
    stack.Pop(&v);
    CheckFieldTypes(v, recordType, fieldType);
    TValue* converted = v.Convert(recordType);
    TempRef<TValue> hold(converted);
    if (!converted) ThrowError(kStatusScriptFieldUnsupported);
    int32_t length = 0;
    const uint8_t* bytes = ValueBytes(converted, &length);
    CheckField(converted->Type(), fieldType, offset, size, length);
    TValue field(fieldType, bytes + offset, static_cast<int16_t>(size), false);
    stack.Push(&field, false);
}

// The new field value is on top and the record below it. The changed record is pushed as a new
// value, so a script that wants to keep the change must store it again.
void TScriptRun::WriteField(uint32_t recordType, uint32_t fieldType, int32_t offset, int32_t size) {
    TValue v;
    stack.Pop(&v);
    TValue r;
    stack.Pop(&r);
    CheckFieldTypes(r, recordType, fieldType);
    CheckFieldTypes(v, fieldType, fieldType);
    TValue* record = r.Convert(recordType);
    TempRef<TValue> holdRecord(record);
    TValue* field = v.Convert(fieldType);
    TempRef<TValue> holdField(field);
    if (!record || !field) ThrowError(kStatusScriptFieldUnsupported);
    // The record written is a copy of its own: the one converted may be shared.
    TValue written;
    written.DoSet(record, true);
    int32_t length = 0;
    uint8_t* target = ValueBytes(&written, &length);
    CheckField(written.Type(), fieldType, offset, size, length);
    int32_t fieldLength = 0;
    const uint8_t* source = ValueBytes(field, &fieldLength);
    // CheckField guards the bytes written to; this guards the bytes read from. Without it a 2-byte
    // field value written with size 4 would copy two bytes that do not belong to it.
    if (size > fieldLength) ThrowError(kStatusScriptFieldUnsupported);
    std::memcpy(target + offset, source, static_cast<size_t>(size));
    stack.Push(&written, false);
}

void TScriptRun::Place(uint32_t tag, int how) {
    TValue where;
    // The position is popped before the view is looked up, so the stack ends up the same whether
    // or not the view exists. `how` 2 needs a rectangle and the other modes a point; a value that
    // does not convert leaves the view where it is.
    stack.Pop(&where);
    CObject* view = ViewOfTag(tag);
    if (!view || !sScriptViews) return;
    TValue* converted = where.Convert(how == 2 ? kTypeScriptRect : kTypeScriptPoint);
    TempRef<TValue> hold(converted);
    if (converted) sScriptViews->Place(view, how, *converted);
}

// Fetches an opcode and carries it out until a return from the outermost frame, a not-handled
// opcode, an unknown opcode or a throw ends the run. Opcodes that read operands must read them
// all, even when they end up doing nothing, because `pos` is what leads to the next opcode.
bool TScriptRun::Run(int32_t entry) {
    begin = entry + kScriptEntryHeadSize;
    end = entry + script->EntrySize(entry);
    pos = begin;
    // The -1 marks the frame whose return ends the run. It also gives the handler a place for its
    // own locals, so Variable can use the last frame without asking whether there is one.
    frames.push_back({-1, 0, 0, nullptr});
    for (;;) {
        // The budget is 1 << 18, or 262144 opcodes: the last of them still runs and the next one
        // throws. The counter belongs to Execute, so several matching handlers share it rather
        // than each getting a fresh one.
        if (++steps > kScriptStepBudget) ThrowError(kStatusScriptLimit);
        const int32_t at = pos;
        const uint8_t op = Byte();
        switch (op) {
        case kScriptOpSetGlobal:
        case kScriptOpGetGlobal:
        case kScriptOpSetLocal:
        case kScriptOpGetLocal:
            Variable(op);
            break;
        case kScriptOpDrop:
            stack.Drop();
            break;
        case kScriptOpDuplicate:
            // Reserves the room before Peek yields a pointer. If Push had to grow the array
            // itself, the value to copy would be deleted with the old one.
            stack.Need(1, 1);
            stack.Push(stack.Peek(0), true);
            break;
        case kScriptOpSwap: {
            // Checked up front so that a stack with a single value throws before anything has been
            // taken off.
            stack.Need(2);
            TValue a, b;
            stack.Pop(&b);
            stack.Pop(&a);
            stack.Push(&b, false);
            stack.Push(&a, false);
            break;
        }
        case kScriptOpDuplicateN: {
            const uint8_t n = Byte();
            stack.Need(n, n);
            // The same depth works in each round because the push moves everything down by one.
            // With a, b, c and n = 3, Peek(2) finds a, then b, then c, and the stack becomes a, b,
            // c, a, b, c.
            for (int i = 0; i < n; ++i)
                stack.Push(stack.Peek(n - 1), true);
            break;
        }
        case kScriptOpPick: {
            const uint8_t n = Byte();
            // Index 0 is the top, so n = 2 needs three values present. The extra slot is reserved
            // here for the same reason as when duplicating.
            stack.Need(n + 1, 1);
            stack.Push(stack.Peek(n), true);
            break;
        }
        case kScriptOpDepth:
            PushInt32(stack.Depth());
            break;

        case kScriptOpCall:
            Call(Byte());
            break;
        case kScriptOpReturn:
        case kScriptOpReturnToo:
            if (Return()) return true;
            break;
        case kScriptOpJump: {
            const int32_t field = pos;
            JumpFrom(field, Int16());
            break;
        }
        case kScriptOpJumpIfTrue:
        case kScriptOpJumpIfFalse: {
            const int32_t field = pos;
            const int16_t d = Int16();
            // The distance has been read by now, so a jump that is not taken carries on right
            // behind it. The condition is popped either way, and an empty value counts as false.
            if (stack.PopBoolean() == (op == kScriptOpJumpIfTrue)) JumpFrom(field, d);
            break;
        }
        case kScriptOpLoopEntry: {
            const int32_t field = pos;
            const int16_t d = Int16();
            stack.Need(2);
            const int32_t b = ReadScriptInt32(stack.Peek(0));
            const int32_t a = ReadScriptInt32(stack.Peek(1));
            // The script pushes the start and then the limit; the two change places here because
            // the step opcode looks for the counter on top. Both are rewritten as 32-bit integers.
            // A start that is not below the limit removes both values and jumps.
            if (a < b) {
                // The limit below, the counter on top.
                stack.Peek(1)->Set(kTypeInt32, uintptr_t{static_cast<uint32_t>(b)});
                stack.Peek(0)->Set(kTypeInt32, uintptr_t{static_cast<uint32_t>(a)});
            } else {
                stack.Drop();
                stack.Drop();
                JumpFrom(field, d);
            }
            break;
        }
        case kScriptOpLoopStep: {
            const int32_t field = pos;
            const int16_t d = Int16();
            stack.Need(2);
            const int32_t counter = ReadScriptInt32(stack.Peek(0));
            const int32_t limit = ReadScriptInt32(stack.Peek(1));
            // With limit 3, a counter of 2 becomes 3 and jumps back to the loop body; a counter of
            // 3 drops both values and falls through. Adding 1 cannot overflow, because the counter
            // is below another 32-bit number.
            if (counter < limit) {
                stack.Peek(0)->Set(kTypeInt32, uintptr_t{static_cast<uint32_t>(counter + 1)});
                JumpFrom(field, d);
            } else {
                stack.Drop();
                stack.Drop();
            }
            break;
        }
        case kScriptOpCase:
            CaseTable();
            break;
        case kScriptOpNotHandled:
            // Ends the whole run even from inside a subroutine, and Execute goes on with the next
            // matching entry. Values already pushed stay on the stack for that entry to find.
            return false;
        case kScriptOpThrow: {
            const int32_t s = Int32();
            // Only negative numbers count as errors; zero or a positive number is read and
            // skipped.
            if (s < 0) ThrowError(s);
            break;
        }

        case kScriptOpLiteral: {
            TValue v;
            Literal(&v);
            stack.Push(&v, false);
            break;
        }
        case kScriptOpHasValue:
            stack.Need(1);
            // A value that is there stays on the stack beneath the true, ready for use. An empty
            // one is removed, so the false branch has nothing to drop.
            if (!stack.Peek(0)->IsEmpty()) {
                PushBool(true);
            } else {
                stack.Drop();
                PushBool(false);
            }
            break;
        case kScriptOpConvert: {
            const uint32_t type = PopTag();
            TValue v;
            stack.Pop(&v);
            TValue* converted = nullptr;
            try {
                converted = v.Convert(type);
            } catch (CException* x) {
                x->Release();
            }
            TempRef<TValue> hold(converted);
            if (converted)
                stack.Push(converted, true);
            else
                stack.PushEmpty();
            break;
        }
        case kScriptOpFirstElement:
        case kScriptOpAsToken: {
            TValue v;
            stack.Pop(&v);
            // Unwraps nested lists step by step: {{5, 6}, 7} becomes {5, 6} and then 5. Records
            // and tokens are left whole although they are lists in kind. An empty list on the way
            // turns into an empty value, which the token opcode then rejects.
            while (v.Kind() == kKindList && v.Type() != kTypeRecord && v.Type() != kTypeToken &&
                   !v.IsEmpty()) {
                if (TValueList::CountOf(&v) == 0) {
                    v.Dispose();
                    break;
                }
                TValueList::ReplaceByFirst(&v);
            }
            if (op == kScriptOpAsToken && v.Type() != kTypeToken) ThrowError(kStatusBadParameter);
            stack.Push(&v, false);
            break;
        }
        case kScriptOpList:
            MakeList(PopInt32());
            break;
        case kScriptOpListN:
            MakeList(Int16());
            break;
        case kScriptOpRecord: {
            stack.Need(1);
            uint32_t type = 0;
            // The type tag is optional and lies above the count, so looking at the top value's
            // type decides which form the script used.
            if (stack.Peek(0)->Type() == kTypeTag) type = PopTag();
            MakeRecord(PopInt32(), type);
            break;
        }
        case kScriptOpRecordOfType: {
            const uint32_t type = UInt32();
            MakeRecord(PopInt32(), type);
            break;
        }
        case kScriptOpRecordN:
            MakeRecord(Int16(), 0);
            break;
        case kScriptOpMessage:
        case kScriptOpQuery:
            MakeMessage(Int16(), op == kScriptOpQuery);
            break;
        case kScriptOpNothing1:
        case kScriptOpNothing2:
            break;
        case kScriptOpParameter: {
            const uint32_t parameter = UInt32();
            TempRef<TValue> hold;
            auto* message = static_cast<TRecord*>(PopRecordReference(&hold));
            // Both the reference to the message and the element found are released at the end of
            // this case, so the script gets a copy. A parameter that is not there becomes an empty
            // value rather than an error.
            TempRef<TValue> found(message->LookupElement(parameter));
            if (found)
                stack.Push(found.Get(), true);
            else
                stack.PushEmpty();
            break;
        }
        case kScriptOpSetElement: {
            const uint32_t element = UInt32();
            TValue v;
            stack.Pop(&v);
            TempRef<TValue> hold;
            auto* record = static_cast<TRecord*>(PopRecordReference(&hold));
            // Checked before the store, while nothing has changed yet. Storing a reference to the
            // record in itself, directly or through a list, throws here.
            if (ReachesRecord(&v, record)) ThrowError(kStatusBadParameter);
            record->SetElement(element, &v, false);
            break;
        }
        case kScriptOpReadField:
        case kScriptOpWriteField: {
            const uint32_t recordType = UInt32();
            const uint32_t fieldType = UInt32();
            const int32_t offset = Int16();
            // Bits 6 and 7 of the field type encode the size: 0 means 4 bytes, 2 means 2 and 3
            // means 1, each worked out as 4 minus the bits. The value 1 means that the size
            // follows in the code as a 16-bit number, and only then may it be read.
            const uint32_t sizeBits = (fieldType >> 6) & 3;
            int32_t size = 4;
            if (!(fieldType & kTypeLevelMask) && sizeBits == 1)
                size = Int16();
            else if (!(fieldType & kTypeLevelMask))
                size = 4 - int32_t(sizeBits);
            if (op == kScriptOpReadField)
                ReadField(recordType, fieldType, offset, size);
            else
                WriteField(recordType, fieldType, offset, size);
            break;
        }

        case kScriptOpEqual:
        case kScriptOpNotEqual:
        case kScriptOpLess:
        case kScriptOpGreater:
        case kScriptOpLessEqual:
        case kScriptOpGreaterEqual:
            Compare(op);
            break;
        case kScriptOpAnd:
        case kScriptOpOr: {
            // Both values are popped into variables first. Calling PopBoolean inside the && or ||
            // would skip the second pop whenever the first value settles the result, and leave a
            // stray value behind.
            const bool b = stack.PopBoolean();
            const bool a = stack.PopBoolean();
            PushBool(op == kScriptOpAnd ? (a && b) : (a || b));
            break;
        }
        case kScriptOpNot:
            PushBool(!stack.PopBoolean());
            break;
        case kScriptOpAdd:
        case kScriptOpSubtract:
        case kScriptOpMultiply:
        case kScriptOpDivide:
        case kScriptOpModulo:
            Binary(op);
            break;
        case kScriptOpNegate:
            stack.Need(1);
            SetScriptNumber(stack.Peek(0), ScriptNegate(ReadScriptNumber(stack.Peek(0))));
            break;
        case kScriptOpTypeOf: {
            stack.Need(1);
            // The type is saved before Set overwrites the slot it comes from.
            const uint32_t type = stack.Peek(0)->Type();
            stack.Peek(0)->Set(kTypeTag, uintptr_t{type});
            break;
        }
        case kScriptOpBitAnd:
        case kScriptOpBitOr:
        case kScriptOpBitXor:
        case kScriptOpBitNot:
        case kScriptOpBitSet:
        case kScriptOpBitClear:
        case kScriptOpBitTest:
        case kScriptOpBitToggle:
            Bits(op);
            break;
        case kScriptOpReplaceParam: {
            // From the top down the stack holds the parameter number, the replacement and the
            // text. The text has to be available as a string, or the run ends with an error.
            const int32_t n = PopInt32();
            TValue replacement, text;
            stack.Pop(&replacement);
            stack.Pop(&text);
            TempRef<CStr> s(replacement.AcquireStr());
            TempRef<CStr> t(text.AcquireStr());
            if (!t) ThrowError(kStatusBadParameter);
            t->ReplaceParam(s.Get(), n);
            const TValue result(t.Get(), kTypeCStr);
            stack.Push(&result, true);
            break;
        }
        case kScriptOpListString: {
            const uint32_t list = UInt32();
            const int32_t n = PopInt32();
            TempRef<CStr> s(new CStr);
            TResourceDict::GetString(list, n, s.Get());
            const TValue result(s.Get(), kTypeCStr);
            stack.Push(&result, true);
            break;
        }

        case kScriptOpGetControlValue:
            GetProperty(ViewOfTag(UInt32()), kPropScriptValue, nullptr);
            break;
        case kScriptOpGetContextValue:
            GetProperty(context, kPropScriptValue, nullptr);
            break;
        case kScriptOpSetControlValue:
        case kScriptOpSetContextValue: {
            CObject* view = op == kScriptOpSetControlValue ? ViewOfTag(UInt32()) : context;
            TValue v;
            stack.Pop(&v);
            SetValueOf(view, &v);
            break;
        }
        case kScriptOpSetControlLiteral:
        case kScriptOpSetContextLiteral: {
            TValue v;
            // In the code the literal comes before the view's tag, so it is read first. Its length
            // is known only after it has been read.
            Literal(&v);
            CObject* view = op == kScriptOpSetControlLiteral ? ViewOfTag(UInt32()) : context;
            SetValueOf(view, &v);
            break;
        }
        case kScriptOpSetViewProperty:
        case kScriptOpSetViewPropertyParam: {
            const uint32_t property = UInt32();
            CObject* view = ViewOfTag(UInt32());
            TValue parameter, v;
            // The parameter lies above the value. Both are popped even when the view was not
            // found; SetProperty then simply does nothing.
            if (op == kScriptOpSetViewPropertyParam) stack.Pop(&parameter);
            stack.Pop(&v);
            SetProperty(view, property, &v,
                        op == kScriptOpSetViewPropertyParam ? &parameter : nullptr);
            break;
        }
        case kScriptOpSetContextProperty: {
            const uint32_t property = UInt32();
            TValue v;
            stack.Pop(&v);
            SetProperty(context, property, &v, nullptr);
            break;
        }
        case kScriptOpGetViewProperty:
        case kScriptOpGetViewPropertyParam: {
            const uint32_t property = UInt32();
            CObject* view = ViewOfTag(UInt32());
            TValue parameter;
            if (op == kScriptOpGetViewPropertyParam) stack.Pop(&parameter);
            GetProperty(view, property, op == kScriptOpGetViewPropertyParam ? &parameter : nullptr);
            break;
        }
        case kScriptOpGetContextProperty:
            GetProperty(context, UInt32(), nullptr);
            break;
        case kScriptOpGetTargetProperty:
        case kScriptOpGetTargetPropertyOperand:
        case kScriptOpHasTargetProperty:
        case kScriptOpHasTargetPropertyOperand:
            TargetProperty(op);
            break;
        case kScriptOpSetTargetProperty:
            SetTargetProperty(PopTag());
            break;
        case kScriptOpSetTargetPropertyOperand:
            SetTargetProperty(UInt32());
            break;
        case kScriptOpGetPreference: {
            const uint32_t tag = PopTag();
            TValue out;
            if (gApplication) gApplication->GetPropertyPreference(tag, &out);
            stack.Push(&out, false);
            break;
        }
        case kScriptOpSetPreference: {
            const uint32_t tag = PopTag();
            TValue v;
            stack.Pop(&v);
            if (gApplication) gApplication->SetPropertyPreference(tag, &v);
            break;
        }
        case kScriptOpShowView:
        case kScriptOpHideView: {
            CObject* view = ViewOfTag(UInt32());
            if (view && sScriptViews) sScriptViews->SetVisible(view, op == kScriptOpShowView);
            break;
        }
        case kScriptOpEnableView:
        case kScriptOpDisableView: {
            CObject* view = ViewOfTag(UInt32());
            // Both opcodes write the same disabled property, so enabling a view means writing
            // false.
            TValue disabled(kTypeBoolean, uintptr_t{op == kScriptOpDisableView ? 1u : 0u});
            SetProperty(view, kPropScriptDisabled, &disabled, nullptr);
            break;
        }
        case kScriptOpMoveView:
        case kScriptOpResizeView:
        case kScriptOpFrameView:
        case kScriptOpOffsetView: {
            const uint32_t tag = UInt32();
            Place(tag, op == kScriptOpMoveView     ? 0
                       : op == kScriptOpResizeView ? 1
                       : op == kScriptOpFrameView  ? 2
                                                   : 3);
            break;
        }
        case kScriptOpFitWindow:
            if (sScriptViews) sScriptViews->FitWindow(context);
            break;
        case kScriptOpFindView:
        case kScriptOpFindViewDeep: {
            const uint8_t scope = Byte();
            // The first opcode has a single operand byte and always searches deep. Only the second
            // carries another byte that decides, so reading it for both would swallow the next
            // opcode.
            const bool deep = op == kScriptOpFindView ? true : Byte() != 0;
            const uint32_t tag = PopTag();
            CObject* view =
                sScriptViews ? sScriptViews->FindViewInScope(context, tag, scope, deep) : nullptr;
            TValue v(kTypeScriptView, reinterpret_cast<uintptr_t>(view));
            stack.Push(&v, false);
            break;
        }
        case kScriptOpPanel: {
            CObject* panel = sScriptViews ? sScriptViews->PanelOf(context, false) : nullptr;
            TValue v(kTypeScriptView, reinterpret_cast<uintptr_t>(panel));
            stack.Push(&v, false);
            break;
        }
        case kScriptOpFrontWindow:
            PushObject(sScriptViews ? sScriptViews->FrontWindow() : nullptr, 0);
            break;
        case kScriptOpSend:
            Send(false, 0);
            break;
        case kScriptOpPost:
            Send(true, 0);
            break;
        case kScriptOpPostFlags:
            Send(true, static_cast<uint16_t>(Int16()));
            break;
        case kScriptOpSelect:
            Select();
            break;

        case kScriptOpPerform:
        case kScriptOpPerformValue:
        case kScriptOpPerformIndex:
        case kScriptOpPerformApplication:
        case kScriptOpAvailable:
            Perform(op);
            break;
        case kScriptOpNotify: {
            TempRef<CObject> object;
            TToken token;
            if (PopTarget(&object, &token)) Notify(object.Get());
            break;
        }
        case kScriptOpNotifyView:
            Notify(ViewOfTag(UInt32()));
            break;
        case kScriptOpCommandOfTag:
        case kScriptOpCommandOfTagOperand: {
            const uint32_t tag = op == kScriptOpCommandOfTagOperand ? UInt32() : PopTag();
            CCommandList* list = ApplicationCommandList();
            // Tag 0 is not looked up. A command that is not found is pushed as an empty value,
            // which a script can test with the has-value opcode.
            PushObject(list && tag ? list->LookupCommandObject(tag) : nullptr, kTypeScriptCommand);
            break;
        }
        case kScriptOpPanelCommand:
        case kScriptOpPanelCommandOperand: {
            const uint32_t tag = op == kScriptOpPanelCommandOperand ? UInt32() : PopTag();
            TempRef<CCommand> found(sScriptViews ? sScriptViews->FindPanelCommand(context, tag)
                                                 : nullptr);
            PushObject(found.Get(), kTypeScriptCommand);
            break;
        }
        case kScriptOpRunningCommand:
            PushObject(command, kTypeScriptCommand);
            break;
        case kScriptOpPerformThroughWindow: {
            const uint32_t tag = UInt32();
            if (sScriptViews) sScriptViews->PerformThroughWindow(context, tag);
            break;
        }
        case kScriptOpPushTarget:
        case kScriptOpPanelTarget:
            PushTarget(op == kScriptOpPanelTarget);
            break;
        case kScriptOpTargeteerToken:
            TargeteerToken(UInt32(), 0, false);
            break;
        case kScriptOpTargeteerPropertyToken: {
            // The property is on top and the kind beneath it. Taking it in a statement of its own
            // fixes the order, since C++ does not say in which order the arguments of a call are
            // evaluated.
            const uint32_t property = PopTag();
            TargeteerToken(PopTag(), property, true);
            break;
        }
        case kScriptOpApplicationToken: {
            TToken token;
            if (gApplication) token.SetToken(gApplication, nullptr);
            PushToken(token);
            break;
        }
        case kScriptOpPropertyToken:
        case kScriptOpPropertyTokenOperand: {
            // In the form without an operand the tag lies above the token, so it has to come off
            // before PopToken, which throws on anything but a token.
            const uint32_t tag = op == kScriptOpPropertyTokenOperand ? UInt32() : PopTag();
            TToken token;
            PopToken(&token);
            token.ConvertToPropertyToken(tag);
            stack.Push(&token, false);
            break;
        }
        case kScriptOpSetPartCode: {
            // The token keeps its part beyond this step (the stack, a posted message carry
            // it): the part is a counted value of its own.
            TempRef<TValue> part(new TValue);
            stack.Pop(part.Get());
            TToken token;
            PopToken(&token);
            token.SetPartCode(part.Get());
            stack.Push(&token, false);
            break;
        }
        case kScriptOpAskUser:
            AskUser();
            break;
        case kScriptOpCaution:
            Caution();
            break;

        default:
            // Every other opcode ends the run as handled.
            (void)at;
            return true;
        }
    }
}

} // namespace

IScriptViews* ScriptViews() {
    return sScriptViews;
}

// Keeps only the pointer and takes no ownership, so the views object has to stay alive until
// another one or null is set.
void SetScriptViews(IScriptViews* views) {
    sScriptViews = views;
}

bool InterpretScriptEntry(CScript* script, int32_t entry, CCommand* command, CObject* control,
                          int64_t* steps) {
    // Each handler gets a fresh run and so its own frames and locals, while stack values and
    // globals stay with the script. If Run throws, the destructor frees the locals and Execute
    // clears the stack.
    TScriptRun run(script, command, control, steps);
    return run.Run(entry);
}
