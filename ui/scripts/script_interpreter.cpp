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
#include "ui/scripts/script_views.h"

#include <bit>
#include <vector>

namespace {

IScriptViews* sScriptViews = nullptr;

// Opcodes, by family.
enum : uint8_t {
    kOpGetControlValue = 1,
    kOpGetContextValue = 2,
    kOpLiteral = 3,
    kOpSetGlobal = 4,
    kOpGetGlobal = 5,
    kOpSetLocal = 6,
    kOpGetLocal = 7,
    kOpPushTarget = 8,
    kOpTargeteerToken = 9,
    kOpTargeteerPropertyToken = 10,
    kOpSetControlValue = 11,
    kOpSetContextValue = 12,
    kOpSetControlLiteral = 13,
    kOpSetContextLiteral = 14,
    kOpFrontWindow = 15,
    kOpPanelTarget = 16,
    kOpEqual = 21,
    kOpLess = 22,
    kOpGreater = 23,
    kOpLessEqual = 24,
    kOpGreaterEqual = 25,
    kOpNotEqual = 26,
    kOpAnd = 31,
    kOpOr = 32,
    kOpNot = 33,
    kOpHasValue = 36,
    kOpConvert = 37,
    kOpFirstElement = 38,
    kOpPerform = 40,
    kOpPerformValue = 41,
    kOpPerformIndex = 42,
    kOpNotify = 43,
    kOpNotifyView = 44,
    kOpCommandOfTag = 45,
    kOpCommandOfTagOperand = 46,
    kOpPanelCommand = 47,
    kOpPanelCommandOperand = 48,
    kOpRunningCommand = 49,
    kOpPerformThroughWindow = 50,
    kOpMessage = 51,
    kOpQuery = 52,
    kOpNothing1 = 53,
    kOpNothing2 = 54,
    kOpParameter = 55,
    kOpSetElement = 56,
    kOpSend = 57,
    kOpPost = 58,
    kOpAskUser = 59,
    kOpAvailable = 60,
    kOpDrop = 61,
    kOpDuplicate = 62,
    kOpSwap = 63,
    kOpDuplicateN = 64,
    kOpPick = 65,
    kOpPostFlags = 66,
    kOpList = 67,
    kOpListN = 68,
    kOpRecord = 69,
    kOpSetViewProperty = 70,
    kOpSetViewPropertyParam = 71,
    kOpGetViewProperty = 72,
    kOpGetViewPropertyParam = 73,
    kOpGetContextProperty = 74,
    kOpSetContextProperty = 75,
    kOpGetTargetProperty = 76,
    kOpGetTargetPropertyOperand = 77,
    kOpRecordOfType = 78,
    kOpRecordN = 79,
    kOpShowView = 80,
    kOpHideView = 81,
    kOpEnableView = 82,
    kOpDisableView = 83,
    kOpMoveView = 84,
    kOpResizeView = 85,
    kOpFrameView = 86,
    kOpOffsetView = 87,
    kOpSetTargetProperty = 88,
    kOpSetTargetPropertyOperand = 89,
    kOpFitWindow = 90,
    kOpFindView = 92,
    kOpCaution = 93,
    kOpPerformApplication = 94,
    kOpSelect = 95,
    kOpHasTargetProperty = 96,
    kOpHasTargetPropertyOperand = 97,
    kOpGetPreference = 98,
    kOpSetPreference = 99,
    kOpAdd = 100,
    kOpSubtract = 101,
    kOpMultiply = 102,
    kOpDivide = 103,
    kOpModulo = 104,
    kOpNegate = 105,
    kOpTypeOf = 106,
    kOpReplaceParam = 107,
    kOpListString = 108,
    kOpDepth = 109,
    kOpWriteField = 110,
    kOpReadField = 111,
    kOpPanel = 112,
    kOpCall = 117,
    kOpReturn = 118,
    kOpReturnToo = 119,
    kOpJump = 120,
    kOpJumpIfTrue = 121,
    kOpJumpIfFalse = 122,
    kOpLoopEntry = 123,
    kOpCase = 124,
    kOpNotHandled = 126,
    kOpLoopStep = 127,
    kOpBitAnd = 130,
    kOpBitOr = 131,
    kOpBitXor = 132,
    kOpBitNot = 133,
    kOpBitSet = 134,
    kOpBitClear = 135,
    kOpBitTest = 136,
    kOpBitToggle = 137,
    kOpThrow = 141,
    kOpApplicationToken = 150,
    kOpPropertyToken = 151,
    kOpPropertyTokenOperand = 152,
    kOpSetPartCode = 153,
    kOpAsToken = 154,
    kOpFindViewDeep = 160,
};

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

struct TFrame {
    int32_t returnPos; // -1: the outermost frame of the run
    int32_t returnBegin;
    int32_t returnEnd;
    TScriptValueStack* locals; // owned, made on the first store
};

class TScriptRun {
public:
    TScriptRun(CScript* script, CCommand* command, CObject* control)
        : script(script), data(script->Data().data()), stack(script->Stack()), command(command),
          control(control),
          context(control ? control : (command ? command->TargetContext() : nullptr)) {}
    ~TScriptRun() {
        for (TFrame& f : frames) delete f.locals;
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
    uint32_t PopTag() {
        TValue v;
        stack.Pop(&v);
        return v.IsEmpty() ? 0 : v.GetTag();
    }
    // A reference to a record or message; anything else is disposed and 0x8003B018 thrown.
    TValue* PopRecordReference(TempRef<TValue>* hold);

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
    int64_t steps = 0;
};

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

void TScriptRun::Binary(uint8_t op) {
    stack.Need(2);
    const TScriptNumber b = ReadScriptNumber(stack.Peek(0));
    const TScriptNumber a = ReadScriptNumber(stack.Peek(1));
    TScriptNumber r;
    switch (op) {
    case kOpAdd:
        r = ScriptAdd(a, b);
        break;
    case kOpSubtract:
        r = ScriptSubtract(a, b);
        break;
    case kOpMultiply:
        r = ScriptMultiply(a, b);
        break;
    case kOpDivide:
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
    if (op == kOpEqual || op == kOpNotEqual) {
        result = a->Equal(*b) == (op == kOpEqual);
    } else {
        int order = 0;
        if (CompareScriptNumbers(a, b, &order)) {
            result = (op == kOpLess && order < 0) || (op == kOpGreater && order > 0) ||
                     (op == kOpLessEqual && order <= 0) || (op == kOpGreaterEqual && order >= 0);
        }
    }
    stack.Drop();
    stack.Drop();
    PushBool(result);
}

void TScriptRun::Bits(uint8_t op) {
    if (op == kOpBitNot) {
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
    const bool inRange = b >= 0 && b <= 31;
    const uint32_t bit = inRange ? (1u << b) : 0u;
    uint32_t r = a;
    switch (op) {
    case kOpBitAnd:
        r = a & static_cast<uint32_t>(b);
        break;
    case kOpBitOr:
        r = a | static_cast<uint32_t>(b);
        break;
    case kOpBitXor:
        r = a ^ static_cast<uint32_t>(b);
        break;
    case kOpBitSet:
        r = a | bit;
        break;
    case kOpBitClear:
        r = a & ~bit;
        break;
    case kOpBitToggle:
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
    const bool global = op == kOpSetGlobal || op == kOpGetGlobal;
    TScriptValueStack** localSlot = global ? nullptr : &frames.back().locals;
    if (op == kOpSetGlobal || op == kOpSetLocal) {
        TValue v;
        stack.Pop(&v);
        TScriptValueStack* vars = global ? &script->MakeGlobals() : *localSlot;
        if (!vars) vars = *localSlot = new TScriptValueStack;
        vars->Slot(n)->Set(&v, false);
        return;
    }
    TScriptValueStack* vars = global ? script->Globals() : *localSlot;
    if (!vars) return; // never stored: nothing is pushed
    if (n >= vars->Depth()) {
        stack.PushEmpty(); // beyond what was stored: an empty value
        return;
    }
    stack.Push(vars->Slot(n), true);
}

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
        if (length < 2 || length > tableEnd - lengthField) ThrowError(kStatusScriptOutsideEntry);
        if (caseValue == value) {
            if (lengthField + 2 >= end) ThrowError(kStatusScriptOutsideEntry);
            pos = lengthField + 2;
            return;
        }
        at = lengthField + length;
    }
    if (tableEnd >= end) ThrowError(kStatusScriptOutsideEntry);
    pos = tableEnd;
}

void TScriptRun::Call(uint8_t subroutine) {
    const int32_t entry = script->FindHandler(-1, kScriptSubroutineBit, subroutine, true);
    if (entry < 0) return;
    if (static_cast<int32_t>(frames.size()) >= kScriptCallLimit) ThrowError(kStatusScriptLimit);
    frames.push_back({pos, begin, end, nullptr});
    begin = entry + kScriptEntryHeadSize;
    end = entry + script->EntrySize(entry);
    pos = begin;
}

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
    const TValue sender(kTypeScriptSender, reinterpret_cast<uintptr_t>(context));
    SetProperty(view, kPropScriptValue, value, &sender);
}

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
        token->Set(const_cast<TValue*>(referenced), true);
        return true;
    }
    if (v.Type() == kTypeToken) {
        token->Set(&v, false);
        return true;
    }
    CObject* found = HoldsObject(v.Type()) ? v.ObjectPayload() : nullptr;
    if (found) {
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
    const bool operand = op == kOpGetTargetPropertyOperand || op == kOpHasTargetPropertyOperand;
    const uint32_t property = operand ? UInt32() : PopTag();
    const bool exists = op == kOpHasTargetProperty || op == kOpHasTargetPropertyOperand;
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
    if (top->Type() == kTypeValueRef) {
        PopRecordReference(&holdMessage);
        alone = true;
    } else {
        PopTarget(&object, &token);
        PopRecordReference(&holdMessage);
    }
    auto* message = static_cast<TMessage*>(holdMessage.Get());
    CObject* sender = command ? static_cast<CObject*>(command) : control;
    if (post) {
        if (!gApplication || !gApplication->MsgDispatcher()) return;
        CObject* receiver = object ? object.Get() : nullptr;
        if (!receiver && !token.IsEmpty()) {
            const TTokenRecord* record = reinterpret_cast<const TTokenRecord*>(token.payload);
            receiver = record ? record->object : nullptr;
        }
        gApplication->MsgDispatcher()->PostMessage(message, receiver, sender, flags);
        return;
    }
    if (alone) {
        if (gApplication) gApplication->DispatchMessage(message, nullptr, nullptr);
        PushBool(true);
        return;
    }
    int32_t status = kStatusNotHandled;
    if (object)
        status = object->Message(message);
    else if (!token.IsEmpty())
        status = token.Message(message, 0);
    PushBool((object || !token.IsEmpty()) && status >= 0);
}

void TScriptRun::Select() {
    TempRef<CObject> object;
    TToken token;
    if (!PopTarget(&object, &token)) return;
    TMessage select(kMsgScriptSelect, control);
    if (object) {
        object->Message(&select);
    } else if (gApplication) {
        select.AddElement(kParamScriptToken, &token, true);
        gApplication->DispatchMessage(&select, nullptr, nullptr);
    }
}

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

void TScriptRun::Perform(uint8_t op) {
    TValue parameter;
    int16_t index = 0;
    if (op == kOpPerformValue) stack.Pop(&parameter);
    if (op == kOpPerformIndex) {
        TValue i;
        stack.Pop(&i);
        index = static_cast<int16_t>(i.IsEmpty() ? 0 : i.GetIndex());
    }
    TValue target;
    stack.Pop(&target);
    TempRef<CCommand> hold;
    CCommand* found = CommandOf(&target, &hold);
    if (op == kOpAvailable) {
        PushBool(found && found->Available(control) > 0);
        return;
    }
    if (!found) return;
    CObject* performer = op == kOpPerformApplication ? gApplication : control;
    found->Perform(performer, op == kOpPerformValue ? &parameter : nullptr, index, 0);
}

void TScriptRun::Notify(CObject* object) {
    if (!object) return;
    CCommand* found = nullptr;
    if (object->IsA(kCCommandClassTag)) {
        found = static_cast<CCommand*>(object);
    } else if (sScriptViews) {
        bool isControl = false;
        found = sScriptViews->ControlCommand(object, &isControl);
        if (isControl && !found) return;
    }
    if (found) {
        found->MarkStateDirty(true);
        return;
    }
    TMessage changed(kMsgScriptChanged, script);
    object->Message(&changed);
}

void TScriptRun::PushTarget(bool ofContextPanel) {
    TTarget target;
    bool have = false;
    if (!ofContextPanel && command) {
        target = command->Target();
        have = true;
    } else if (sScriptViews) {
        have = sScriptViews->PanelTarget(ofContextPanel ? context : control, ofContextPanel,
                                         &target);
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
    if (targeteer->HandleGetProp(kPropScriptTargetToken, &answer, nullptr, false) >= 0 &&
        answer.Type() == kTypeToken)
        token.Set(&answer, false);
    else
        token.SetToken(targeteer, nullptr);
    if (withProperty) {
        TToken applied;
        if (token.ApplyTargetTag(property, false, &applied) < 0) {
            stack.PushEmpty();
            return;
        }
        PushToken(applied.IsEmpty() ? token : applied);
        return;
    }
    PushToken(token);
}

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
    if (!second.IsEmpty())
        stack.Push(&second, false);
    else
        stack.Push(&record, false);
}

void TScriptRun::Caution() {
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

void TScriptRun::Place(uint32_t tag, int how) {
    TValue where;
    stack.Pop(&where);
    CObject* view = ViewOfTag(tag);
    if (!view || !sScriptViews) return;
    TValue* converted = where.Convert(how == 2 ? kTypeScriptRect : kTypeScriptPoint);
    TempRef<TValue> hold(converted);
    if (converted) sScriptViews->Place(view, how, *converted);
}

bool TScriptRun::Run(int32_t entry) {
    begin = entry + kScriptEntryHeadSize;
    end = entry + script->EntrySize(entry);
    pos = begin;
    frames.push_back({-1, 0, 0, nullptr});
    for (;;) {
        if (++steps > kScriptStepBudget) ThrowError(kStatusScriptLimit);
        const int32_t at = pos;
        const uint8_t op = Byte();
        switch (op) {
        case kOpSetGlobal:
        case kOpGetGlobal:
        case kOpSetLocal:
        case kOpGetLocal:
            Variable(op);
            break;
        case kOpDrop:
            stack.Drop();
            break;
        case kOpDuplicate:
            stack.Need(1, 1);
            stack.Push(stack.Peek(0), true);
            break;
        case kOpSwap: {
            stack.Need(2);
            TValue a, b;
            stack.Pop(&b);
            stack.Pop(&a);
            stack.Push(&b, false);
            stack.Push(&a, false);
            break;
        }
        case kOpDuplicateN: {
            const uint8_t n = Byte();
            stack.Need(n, n);
            for (int i = 0; i < n; ++i) stack.Push(stack.Peek(n - 1), true);
            break;
        }
        case kOpPick: {
            const uint8_t n = Byte();
            stack.Need(n + 1, 1);
            stack.Push(stack.Peek(n), true);
            break;
        }
        case kOpDepth:
            PushInt32(stack.Depth());
            break;

        case kOpCall:
            Call(Byte());
            break;
        case kOpReturn:
        case kOpReturnToo:
            if (Return()) return true;
            break;
        case kOpJump: {
            const int32_t field = pos;
            JumpFrom(field, Int16());
            break;
        }
        case kOpJumpIfTrue:
        case kOpJumpIfFalse: {
            const int32_t field = pos;
            const int16_t d = Int16();
            if (stack.PopBoolean() == (op == kOpJumpIfTrue)) JumpFrom(field, d);
            break;
        }
        case kOpLoopEntry: {
            const int32_t field = pos;
            const int16_t d = Int16();
            stack.Need(2);
            const int32_t b = ReadScriptInt32(stack.Peek(0));
            const int32_t a = ReadScriptInt32(stack.Peek(1));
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
        case kOpLoopStep: {
            const int32_t field = pos;
            const int16_t d = Int16();
            stack.Need(2);
            const int32_t counter = ReadScriptInt32(stack.Peek(0));
            const int32_t limit = ReadScriptInt32(stack.Peek(1));
            if (counter < limit) {
                stack.Peek(0)->Set(kTypeInt32, uintptr_t{static_cast<uint32_t>(counter + 1)});
                JumpFrom(field, d);
            } else {
                stack.Drop();
                stack.Drop();
            }
            break;
        }
        case kOpCase:
            CaseTable();
            break;
        case kOpNotHandled:
            return false;
        case kOpThrow: {
            const int32_t s = Int32();
            if (s < 0) ThrowError(s);
            break;
        }

        case kOpLiteral: {
            TValue v;
            Literal(&v);
            stack.Push(&v, false);
            break;
        }
        case kOpHasValue:
            stack.Need(1);
            if (!stack.Peek(0)->IsEmpty()) {
                PushBool(true);
            } else {
                stack.Drop();
                PushBool(false);
            }
            break;
        case kOpConvert: {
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
        case kOpFirstElement:
        case kOpAsToken: {
            TValue v;
            stack.Pop(&v);
            while (v.Kind() == kKindList && v.Type() != kTypeRecord &&
                   v.Type() != kTypeToken && !v.IsEmpty()) {
                if (TValueList::CountOf(&v) == 0) {
                    v.Dispose();
                    break;
                }
                TValueList::ReplaceByFirst(&v);
            }
            if (op == kOpAsToken && v.Type() != kTypeToken) ThrowError(kStatusBadParameter);
            stack.Push(&v, false);
            break;
        }
        case kOpList:
            MakeList(PopInt32());
            break;
        case kOpListN:
            MakeList(Int16());
            break;
        case kOpRecord: {
            stack.Need(1);
            uint32_t type = 0;
            if (stack.Peek(0)->Type() == kTypeTag) type = PopTag();
            MakeRecord(PopInt32(), type);
            break;
        }
        case kOpRecordOfType: {
            const uint32_t type = UInt32();
            MakeRecord(PopInt32(), type);
            break;
        }
        case kOpRecordN:
            MakeRecord(Int16(), 0);
            break;
        case kOpMessage:
        case kOpQuery:
            MakeMessage(Int16(), op == kOpQuery);
            break;
        case kOpNothing1:
        case kOpNothing2:
            break;
        case kOpParameter: {
            const uint32_t parameter = UInt32();
            TempRef<TValue> hold;
            auto* message = static_cast<TRecord*>(PopRecordReference(&hold));
            TempRef<TValue> found(message->LookupElement(parameter));
            if (found)
                stack.Push(found.Get(), true);
            else
                stack.PushEmpty();
            break;
        }
        case kOpSetElement: {
            const uint32_t element = UInt32();
            TValue v;
            stack.Pop(&v);
            TempRef<TValue> hold;
            auto* record = static_cast<TRecord*>(PopRecordReference(&hold));
            record->SetElement(element, &v, false);
            break;
        }
        case kOpReadField:
        case kOpWriteField: {
            UInt32();
            const uint32_t fieldType = UInt32();
            Int16();
            if (!(fieldType & kTypeLevelMask) && (fieldType & kTypeStorageMask) == kTypeByReference) Int16();
            ThrowError(kStatusScriptFieldUnsupported);
        }

        case kOpEqual:
        case kOpNotEqual:
        case kOpLess:
        case kOpGreater:
        case kOpLessEqual:
        case kOpGreaterEqual:
            Compare(op);
            break;
        case kOpAnd:
        case kOpOr: {
            const bool b = stack.PopBoolean();
            const bool a = stack.PopBoolean();
            PushBool(op == kOpAnd ? (a && b) : (a || b));
            break;
        }
        case kOpNot:
            PushBool(!stack.PopBoolean());
            break;
        case kOpAdd:
        case kOpSubtract:
        case kOpMultiply:
        case kOpDivide:
        case kOpModulo:
            Binary(op);
            break;
        case kOpNegate:
            stack.Need(1);
            SetScriptNumber(stack.Peek(0), ScriptNegate(ReadScriptNumber(stack.Peek(0))));
            break;
        case kOpTypeOf: {
            stack.Need(1);
            const uint32_t type = stack.Peek(0)->Type();
            stack.Peek(0)->Set(kTypeTag, uintptr_t{type});
            break;
        }
        case kOpBitAnd:
        case kOpBitOr:
        case kOpBitXor:
        case kOpBitNot:
        case kOpBitSet:
        case kOpBitClear:
        case kOpBitTest:
        case kOpBitToggle:
            Bits(op);
            break;
        case kOpReplaceParam: {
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
        case kOpListString: {
            const uint32_t list = UInt32();
            const int32_t n = PopInt32();
            TempRef<CStr> s(new CStr);
            TResourceDict::GetString(list, n, s.Get());
            const TValue result(s.Get(), kTypeCStr);
            stack.Push(&result, true);
            break;
        }

        case kOpGetControlValue:
            GetProperty(ViewOfTag(UInt32()), kPropScriptValue, nullptr);
            break;
        case kOpGetContextValue:
            GetProperty(context, kPropScriptValue, nullptr);
            break;
        case kOpSetControlValue:
        case kOpSetContextValue: {
            CObject* view = op == kOpSetControlValue ? ViewOfTag(UInt32()) : context;
            TValue v;
            stack.Pop(&v);
            SetValueOf(view, &v);
            break;
        }
        case kOpSetControlLiteral:
        case kOpSetContextLiteral: {
            TValue v;
            Literal(&v);
            CObject* view = op == kOpSetControlLiteral ? ViewOfTag(UInt32()) : context;
            SetValueOf(view, &v);
            break;
        }
        case kOpSetViewProperty:
        case kOpSetViewPropertyParam: {
            const uint32_t property = UInt32();
            CObject* view = ViewOfTag(UInt32());
            TValue parameter, v;
            if (op == kOpSetViewPropertyParam) stack.Pop(&parameter);
            stack.Pop(&v);
            SetProperty(view, property, &v, op == kOpSetViewPropertyParam ? &parameter : nullptr);
            break;
        }
        case kOpSetContextProperty: {
            const uint32_t property = UInt32();
            TValue v;
            stack.Pop(&v);
            SetProperty(context, property, &v, nullptr);
            break;
        }
        case kOpGetViewProperty:
        case kOpGetViewPropertyParam: {
            const uint32_t property = UInt32();
            CObject* view = ViewOfTag(UInt32());
            TValue parameter;
            if (op == kOpGetViewPropertyParam) stack.Pop(&parameter);
            GetProperty(view, property, op == kOpGetViewPropertyParam ? &parameter : nullptr);
            break;
        }
        case kOpGetContextProperty:
            GetProperty(context, UInt32(), nullptr);
            break;
        case kOpGetTargetProperty:
        case kOpGetTargetPropertyOperand:
        case kOpHasTargetProperty:
        case kOpHasTargetPropertyOperand:
            TargetProperty(op);
            break;
        case kOpSetTargetProperty:
            SetTargetProperty(PopTag());
            break;
        case kOpSetTargetPropertyOperand:
            SetTargetProperty(UInt32());
            break;
        case kOpGetPreference: {
            const uint32_t tag = PopTag();
            TValue out;
            if (gApplication) gApplication->GetPropertyPreference(tag, &out);
            stack.Push(&out, false);
            break;
        }
        case kOpSetPreference: {
            const uint32_t tag = PopTag();
            TValue v;
            stack.Pop(&v);
            if (gApplication) gApplication->SetPropertyPreference(tag, &v);
            break;
        }
        case kOpShowView:
        case kOpHideView: {
            CObject* view = ViewOfTag(UInt32());
            if (view && sScriptViews) sScriptViews->SetVisible(view, op == kOpShowView);
            break;
        }
        case kOpEnableView:
        case kOpDisableView: {
            CObject* view = ViewOfTag(UInt32());
            TValue disabled(kTypeBoolean, uintptr_t{op == kOpDisableView ? 1u : 0u});
            SetProperty(view, kPropScriptDisabled, &disabled, nullptr);
            break;
        }
        case kOpMoveView:
        case kOpResizeView:
        case kOpFrameView:
        case kOpOffsetView: {
            const uint32_t tag = UInt32();
            Place(tag, op == kOpMoveView ? 0 : op == kOpResizeView ? 1 : op == kOpFrameView ? 2 : 3);
            break;
        }
        case kOpFitWindow:
            if (sScriptViews) sScriptViews->FitWindow(context);
            break;
        case kOpFindView:
        case kOpFindViewDeep: {
            const uint8_t scope = Byte();
            const bool deep = op == kOpFindView ? true : Byte() != 0;
            const uint32_t tag = PopTag();
            CObject* view =
                sScriptViews ? sScriptViews->FindViewInScope(context, tag, scope, deep) : nullptr;
            TValue v(kTypeScriptView, reinterpret_cast<uintptr_t>(view));
            stack.Push(&v, false);
            break;
        }
        case kOpPanel: {
            CObject* panel = sScriptViews ? sScriptViews->PanelOf(context, false) : nullptr;
            TValue v(kTypeScriptView, reinterpret_cast<uintptr_t>(panel));
            stack.Push(&v, false);
            break;
        }
        case kOpFrontWindow:
            PushObject(sScriptViews ? sScriptViews->FrontWindow() : nullptr, 0);
            break;
        case kOpSend:
            Send(false, 0);
            break;
        case kOpPost:
            Send(true, 0);
            break;
        case kOpPostFlags:
            Send(true, static_cast<uint16_t>(Int16()));
            break;
        case kOpSelect:
            Select();
            break;

        case kOpPerform:
        case kOpPerformValue:
        case kOpPerformIndex:
        case kOpPerformApplication:
        case kOpAvailable:
            Perform(op);
            break;
        case kOpNotify: {
            TempRef<CObject> object;
            TToken token;
            if (PopTarget(&object, &token)) Notify(object.Get());
            break;
        }
        case kOpNotifyView:
            Notify(ViewOfTag(UInt32()));
            break;
        case kOpCommandOfTag:
        case kOpCommandOfTagOperand: {
            const uint32_t tag = op == kOpCommandOfTagOperand ? UInt32() : PopTag();
            CCommandList* list = ApplicationCommandList();
            PushObject(list && tag ? list->LookupCommandObject(tag) : nullptr, kTypeScriptCommand);
            break;
        }
        case kOpPanelCommand:
        case kOpPanelCommandOperand: {
            const uint32_t tag = op == kOpPanelCommandOperand ? UInt32() : PopTag();
            TempRef<CCommand> found(sScriptViews ? sScriptViews->FindPanelCommand(context, tag)
                                                 : nullptr);
            PushObject(found.Get(), kTypeScriptCommand);
            break;
        }
        case kOpRunningCommand:
            PushObject(command, kTypeScriptCommand);
            break;
        case kOpPerformThroughWindow: {
            const uint32_t tag = UInt32();
            if (sScriptViews) sScriptViews->PerformThroughWindow(context, tag);
            break;
        }
        case kOpPushTarget:
        case kOpPanelTarget:
            PushTarget(op == kOpPanelTarget);
            break;
        case kOpTargeteerToken:
            TargeteerToken(UInt32(), 0, false);
            break;
        case kOpTargeteerPropertyToken: {
            const uint32_t property = PopTag();
            TargeteerToken(PopTag(), property, true);
            break;
        }
        case kOpApplicationToken: {
            TToken token;
            if (gApplication) token.SetToken(gApplication, nullptr);
            PushToken(token);
            break;
        }
        case kOpPropertyToken:
        case kOpPropertyTokenOperand: {
            const uint32_t tag = op == kOpPropertyTokenOperand ? UInt32() : PopTag();
            TToken token;
            PopToken(&token);
            token.ConvertToPropertyToken(tag);
            stack.Push(&token, false);
            break;
        }
        case kOpSetPartCode: {
            TValue part;
            stack.Pop(&part);
            TToken token;
            PopToken(&token);
            token.SetPartCode(&part);
            stack.Push(&token, false);
            break;
        }
        case kOpAskUser:
            AskUser();
            break;
        case kOpCaution:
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

void SetScriptViews(IScriptViews* views) {
    sScriptViews = views;
}

bool InterpretScriptEntry(CScript* script, int32_t entry, CCommand* command, CObject* control) {
    TScriptRun run(script, command, control);
    return run.Run(entry);
}
