// Control scripts: the value stack, the lookup of handlers, the byte code's arithmetic, loops,
// lists and messages, and blocks that lie about their sizes or jump out of their entries.
#include "ui/scripts/script.h"

#include "components/commands/prop_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/kernel_fixture.h"
#include "ui/scripts/script_numbers.h"
#include "ui/tests/scripts/script_block.h"
#include "ui/views/controls/controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using ScriptTest = KernelTest;

// Entries hold a bit number while Execute and HasHandler take a mask, so a test passes 1u <<
// kBitRun, which is 1 << 15 = 0x8000, the same value as kScriptEventRun.
constexpr uint8_t kBitRun = 15;  // 0x8000
constexpr uint8_t kBitSetup = 5; // 0x20
constexpr uint8_t kEnd = 0;      // any unlisted opcode ends the run handled
// Ends the handler but leaves the event open: the next matching entry is still tried, and Execute
// answers false when no later one handles it.
constexpr uint8_t kEndNotHandled = 126;

// The error code of what the call throws, 0 when it throws nothing.
int32_t StatusOf(const std::function<void()>& call) {
    // Exceptions are thrown as pointers that carry a reference, so the handler must read the code
    // first and then release the object. Anything that is not a CException passes through and
    // fails the test.
    try {
        call();
    } catch (CException* x) {
        // Only an error exception has a code to read; the class check guards the cast, and an
        // exception of another class gives -1 so that it can't be mistaken for the 0 of a call
        // that threw nothing.
        const int32_t code =
            x->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(x)->ErrorCode() : -1;
        x->Release();
        return code;
    }
    return 0;
}

// Runs the code as the handler of the run event and answers the script (the caller releases it).
CScript* RunCode(const TCode& code) {
    // The code must end with kEnd or another ending opcode, since running off the entry throws,
    // and it must end as handled, since the result of Execute is expected to be true. The values
    // it leaves stay on the script's stack for the caller to inspect.
    CScript* script = TScriptBlock().Entry(kBitRun, 0, code).Make();
    EXPECT_TRUE(CScript::Execute(script, nullptr, nullptr, 1u << kBitRun, 0));
    return script;
}

TEST_F(ScriptTest, TheStackGivesBackWhatWasPushedLastFirst) {
    TScriptValueStack stack;
    const TValue one(kTypeInt32, 1);
    const TValue yes(kTypeBoolean, 1);
    // The boolean goes on last, so Peek(0) is the boolean and Peek(1) the integer: Peek counts
    // from the top down and removes nothing.
    stack.Push(&one, true);
    stack.Push(&yes, true);
    EXPECT_EQ(stack.Depth(), 2);
    EXPECT_EQ(stack.Peek(0)->Type(), kTypeBoolean);
    EXPECT_EQ(stack.Peek(1)->Type(), kTypeInt32);
    EXPECT_TRUE(stack.PopBoolean());
    TValue out;
    stack.Pop(&out);
    EXPECT_EQ(out.GetInt32(), 1);
    // The two values are gone by now, so both a pop and a mere look at the empty stack must throw
    // the underflow status.
    EXPECT_EQ(StatusOf([&] { stack.Pop(&out); }), kStatusScriptUnderflow);
    EXPECT_EQ(StatusOf([&] { stack.Peek(0); }), kStatusScriptUnderflow);
    EXPECT_EQ(one.GetInt32(), 1); // pushed as a copy
    // A reference to a message keeps the message alive until it is popped.
    TempRef<TMessage> message(new TMessage(0x1234, nullptr));
    stack.PushReference(message.Get());
    EXPECT_EQ(stack.Peek(0)->Type(), kTypeValueRef);
    stack.Drop();
    EXPECT_EQ(stack.Depth(), 0);
}

TEST_F(ScriptTest, OnlyTheEventsOfTheMaskRunAHandler) {
    TCode answer;
    answer.PushInt32(42).Op(kEnd);
    // Both entries share one body and carry code 0. An entry is chosen by event bit and code
    // together, which is why asking for the run event with code 1 finds nothing.
    TempRef<CScript> script(
        TScriptBlock().Entry(kBitRun, 0, answer).Entry(kBitSetup, 0, answer).Make());
    EXPECT_EQ(script->EventMask(), kScriptEventRun | kScriptEventSetup);
    EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
    EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventSetValue, 0));
    EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 1)); // code 1
    EXPECT_FALSE(CScript::Execute(nullptr, nullptr, nullptr, kScriptEventRun, 0));
    // Of the four calls above only the first may run the body. Each run would push another 42, so
    // a depth of 1 proves that the refused calls executed no code at all.
    EXPECT_EQ(script->Depth(), 1);
    EXPECT_EQ(script->Stack().Peek(0)->GetInt32(), 42);
    script->ClearStack();
    EXPECT_EQ(script->Depth(), 0);
    // The commands find the script through its reference.
    EXPECT_EQ(CommandScriptOf(script.Get()), static_cast<ICommandScript*>(script.Get()));
    TempRef<CObject> plain(new CObject);
    EXPECT_EQ(CommandScriptOf(plain.Get()), nullptr);
}

TEST_F(ScriptTest, ACommandsRunHandlerGetsTheItemAsAValue) {
    TCode keep;
    // Opcode 4 pops the top into the global whose index is the next byte. The item must therefore
    // already be on the stack when the handler starts.
    keep.Op(4).Byte(0).Op(kEnd); // the item into global 0
    TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, keep).Make());
    TempRef<CPropCommand> command(new CPropCommand(0, 0, nullptr, script.Get(), 0, 0));
    EXPECT_TRUE(command->CallRunHandler(nullptr, nullptr, 3));
    // The globals are reached through a pointer, so it is checked before the item is read through
    // it. They outlast the run, which lets the test look at the value afterwards.
    ASSERT_NE(script->Globals(), nullptr);
    const TValue* item = script->Globals()->Peek(0);
    // An item travels as a user-interface index (16 bits).
    EXPECT_EQ(item->Type(), 0x45080u);
    EXPECT_EQ(static_cast<int16_t>(item->payload), 3);
}

// ---- arithmetic ----

struct TNumberCase {
    const char* name;
    std::function<void(TCode&)> code;
    // True when the result must be of type kTypeFixed, false when it must be kTypeDouble; the type
    // is checked as strictly as the value.
    bool fixed;
    double value;
};

TEST_F(ScriptTest, ArithmeticStaysInFixedPointWhileItIsExact) {
    // A fixed number has 16 whole and 16 fraction bits. 20000 + 20000 = 40000 passes the largest
    // whole part, 32767, and 1/65536 squared is finer than the smallest step, so both become
    // doubles. The two kinds also differ in the sign of a remainder: 7 mod -2 is 1 in fixed point,
    // while 7.5 mod -2 is -0.5 as a double, the quotient -3.75 being taken as -4.
    const TNumberCase cases[] = {
        {"3 + 4", [](TCode& c) { c.PushInt16(3).PushInt16(4).Op(100); }, true, 7.0},
        {"20000 + 20000", [](TCode& c) { c.PushInt16(20000).PushInt16(20000).Op(100); }, false,
         40000.0},
        {"int32 40000 + 1", [](TCode& c) { c.PushInt32(40000).PushInt16(1).Op(100); }, false,
         40001.0},
        {"7 mod -2", [](TCode& c) { c.PushInt16(7).PushInt16(-2).Op(104); }, true, 1.0},
        {"(15 / 2) mod -2",
         [](TCode& c) { c.PushInt16(15).PushInt16(2).Op(103).PushInt16(-2).Op(104); }, false, -0.5},
        {"1 / 3", [](TCode& c) { c.PushInt16(1).PushInt16(3).Op(103); }, false, 1.0 / 3.0},
        {"5 - 7", [](TCode& c) { c.PushInt16(5).PushInt16(7).Op(101); }, true, -2.0},
        {"1.5 * 2", [](TCode& c) { c.PushFixed(0x18000).PushInt16(2).Op(102); }, true, 3.0},
        {"0.5 * 0.5", [](TCode& c) { c.PushFixed(0x8000).PushFixed(0x8000).Op(102); }, true, 0.25},
        {"1/65536 * 1/65536", [](TCode& c) { c.PushFixed(1).PushFixed(1).Op(102); }, false,
         1.0 / 65536.0 / 65536.0},
        {"300 * 300", [](TCode& c) { c.PushInt16(300).PushInt16(300).Op(102); }, false, 90000.0},
        {"-(-32768.0)", [](TCode& c) { c.PushFixed(static_cast<int32_t>(0x80000000)).Op(105); },
         false, 32768.0},
        {"5 mod 0", [](TCode& c) { c.PushInt16(5).PushInt16(0).Op(104); }, false, NAN},
        {"unsigned 12 + 0", [](TCode& c) { c.Push(TValue(kTypeUInt32, 12)).PushInt16(0).Op(100); },
         true, 12.0},
    };
    for (const TNumberCase& c : cases) {
        TCode code;
        c.code(code);
        code.Op(kEnd);
        TempRef<CScript> script(RunCode(code));
        // A binary operation must take both operands off and leave one result. The check is fatal
        // because the lines below read the top of the stack.
        ASSERT_EQ(script->Depth(), 1) << c.name;
        TValue* top = script->Stack().Peek(0);
        EXPECT_EQ(top->Type(), c.fixed ? kTypeFixed : kTypeDouble) << c.name;
        const TScriptNumber n = ReadScriptNumber(top);
        // NaN is unequal to everything, itself included, so the row for 5 mod 0 can't go through
        // the comparison of values below.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(n.AsDouble())) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(n.AsDouble(), c.value) << c.name;
        }
    }
}

struct TTruthCase {
    const char* name;
    std::function<void(TCode&)> code;
    bool expected;
};

TEST_F(ScriptTest, ComparisonsBitsAndLogicAnswerBooleans) {
    // Opcode 136 tests a bit by number, the value lying below the number on the stack. With -1
    // every bit of the 32 is on, so bit 31 is true, and the false for 32 and -1 can only come from
    // the range check on the number.
    const TTruthCase cases[] = {
        {"3 < 4", [](TCode& c) { c.PushInt16(3).PushInt16(4).Op(22); }, true},
        {"4 <= 4", [](TCode& c) { c.PushInt16(4).PushInt16(4).Op(24); }, true},
        {"int32 40000 > fixed 2", [](TCode& c) { c.PushInt32(40000).PushFixed(0x20000).Op(23); },
         true},
        {"fixed 2.5 >= 3", [](TCode& c) { c.PushFixed(0x28000).PushInt32(3).Op(25); }, false},
        {"fixed 32767.5 rounds to 32768, not above int32 32768",
         [](TCode& c) { c.PushFixed(0x7FFF8000).PushInt32(32768).Op(23); }, false},
        {"tag == tag", [](TCode& c) { c.PushTag(7).PushTag(7).Op(21); }, true},
        {"tag != tag", [](TCode& c) { c.PushTag(7).PushTag(8).Op(26); }, true},
        {"true and false", [](TCode& c) { c.PushBool(true).PushBool(false).Op(31); }, false},
        {"true or false", [](TCode& c) { c.PushBool(true).PushBool(false).Op(32); }, true},
        {"not false", [](TCode& c) { c.PushBool(false).Op(33); }, true},
        {"bit 32 of -1", [](TCode& c) { c.PushInt32(-1).PushInt32(32).Op(136); }, false},
        {"bit 31 of -1", [](TCode& c) { c.PushInt32(-1).PushInt32(31).Op(136); }, true},
        {"bit -1 of -1", [](TCode& c) { c.PushInt32(-1).PushInt32(-1).Op(136); }, false},
    };
    for (const TTruthCase& c : cases) {
        TCode code;
        c.code(code);
        code.Op(kEnd);
        // The script is handed out of the lambda through this pointer so that a throw is reported
        // with the name of the row. It is used only after the fatal check, when RunCode has surely
        // returned.
        CScript* made = nullptr;
        ASSERT_EQ(StatusOf([&] { made = RunCode(code); }), 0) << c.name;
        TempRef<CScript> script(made);
        ASSERT_EQ(script->Depth(), 1) << c.name;
        // The type is looked at before PopBoolean, which takes the value off the stack.
        EXPECT_EQ(script->Stack().Peek(0)->Type(), kTypeBoolean) << c.name;
        EXPECT_EQ(script->Stack().PopBoolean(), c.expected) << c.name;
    }
}

TEST_F(ScriptTest, BitOperationsOutsideTheWordLeaveTheValue) {
    struct TCase {
        uint8_t op;
        // `a` is pushed first and `n` on top of it. For 134, 135 and 137 `n` is a bit number; for
        // 130, 131 and 132 it is the second operand.
        int32_t a, n, expected;
    };
    // Bit 32 lies outside the word, where a plain C++ shift would be undefined, and the value
    // comes back as it was. Inside the word 134 with 5 and 1 gives 5 + 2 = 7, and 135 with 7 and 0
    // gives 6. The other three combine the operands bit by bit: 12 and 10 give 8 with 130 and 6
    // with 132. Turning on bit 31 of 0 makes the integer negative, which must not change its type.
    const TCase cases[] = {
        {134, 5, 32, 5},  {134, 5, 1, 7},
        {135, 7, 32, 7},  {135, 7, 0, 6},
        {137, 5, 32, 5},  {137, 5, 0, 4},
        {130, 12, 10, 8}, {131, 12, 3, 15},
        {132, 12, 10, 6}, {134, 0, 31, static_cast<int32_t>(0x80000000)},
    };
    for (const TCase& c : cases) {
        TCode code;
        code.PushInt32(c.a).PushInt32(c.n).Op(c.op).Op(kEnd);
        TempRef<CScript> script(RunCode(code));
        EXPECT_EQ(script->Stack().Peek(0)->Type(), kTypeInt32) << int(c.op);
        EXPECT_EQ(script->Stack().Peek(0)->GetInt32(), c.expected) << int(c.op) << " " << c.n;
    }
    TCode complement;
    complement.PushInt32(0).Op(133).Op(kEnd);
    TempRef<CScript> script(RunCode(complement));
    EXPECT_EQ(script->Stack().Peek(0)->GetInt32(), -1);
}

// A loop from a to b whose body adds one to global 0 and the counter to global 1.
TCode CountingLoop(int16_t a, int16_t b) {
    TCode c;
    // Both globals are set to zero first, since the body adds to them and the test reads them even
    // when the body never runs.
    c.PushInt16(0).Op(4).Byte(0).PushInt16(0).Op(4).Byte(1);
    // Opcode 123 finds the two bounds on the stack, the end on top. Its operand is the jump taken
    // when the loop has nothing to do.
    c.PushInt16(a).PushInt16(b).Op(123);
    const int32_t entryField = c.Here();
    // A placeholder of the right width: the target lies further on and isn't known yet, but the
    // bytes must be there so that the offsets of all later code are final.
    c.I16(0);
    const int32_t body = c.Here();
    c.Op(5).Byte(0).PushInt16(1).Op(100).Op(4).Byte(0);
    // The body starts with the counter on top of the stack. Opcode 65 with 0 copies it, so the
    // addition consumes the copy and the counter stays for opcode 127. The order matters: without
    // the copy the loop would lose its own state.
    c.Op(65).Byte(0).Op(5).Byte(1).Op(100).Op(4).Byte(1);
    c.Op(127);
    const int32_t stepField = c.Here();
    c.I16(0);
    // Distances are counted from the jump's own operand, not from the opcode or the byte after it,
    // so this one is negative and leads back to the first byte of the body.
    c.PatchJump(stepField, body);
    // Must come after all of the loop has been written, because Here() is now the first byte
    // behind it.
    c.PatchJump(entryField, c.Here());
    c.Op(109).Op(kEnd); // the depth after the loop
    return c;
}

TEST_F(ScriptTest, LoopsRunFromTheFirstValueUpToTheSecond) {
    struct TCase {
        int16_t a, b;
        int32_t runs, sum;
    };
    // The end is included when the loop runs: 1 to 3 makes three rounds with the sum 1 + 2 + 3 =
    // 6, and -1 to 1 three rounds with the sum 0. Equal bounds make no round at all, just like an
    // end below the start.
    for (const TCase& c :
         {TCase{1, 3, 3, 6}, TCase{2, 2, 0, 0}, TCase{3, 1, 0, 0}, TCase{-1, 1, 3, 0}}) {
        TempRef<CScript> script(RunCode(CountingLoop(c.a, c.b)));
        TScriptValueStack* g = script->Globals();
        ASSERT_NE(g, nullptr);
        EXPECT_DOUBLE_EQ(ReadScriptNumber(g->Slot(0)).AsDouble(), c.runs) << c.a << ".." << c.b;
        EXPECT_DOUBLE_EQ(ReadScriptNumber(g->Slot(1)).AsDouble(), c.sum) << c.a << ".." << c.b;
        // The loop leaves nothing behind: only the depth it pushed.
        EXPECT_EQ(script->Stack().Peek(0)->GetInt32(), 0);
    }
}

TEST_F(ScriptTest, ListsRecordsAndMessagesAreBuiltFromTheStack) {
    TCode list;
    // The elements are pushed first and their count last; opcode 67 takes the count from the top
    // and then that many values.
    list.PushTag('a').PushTag('b').PushInt32(2).Op(67).Op(kEnd);
    TempRef<CScript> script(RunCode(list));
    TValue* made = script->Stack().Peek(0);
    // The count is checked before the cast below, which itself checks nothing. Elements are
    // numbered from 1.
    ASSERT_EQ(TValueList::CountOf(made), 2);
    auto* asList = static_cast<TValueList*>(made);
    TempRef<TValue> first(asList->NthElement(1));
    TempRef<TValue> second(asList->NthElement(2));
    EXPECT_EQ(first->GetTag(), uint32_t('b')); // the value that was on top comes first
    EXPECT_EQ(second->GetTag(), uint32_t('a'));

    // A record of two elements, then a message whose parameter is read back.
    TCode record;
    // A record takes two values for each element, its tag and then its value, with the number of
    // elements on top. Here a 2 stands for four values.
    record.PushTag(0x10).PushInt32(5).PushTag(0x20).PushInt32(6).PushInt32(2).Op(69);
    // For a message the count is in the code instead: opcode 51 has it as a 16-bit operand, here 1
    // for the pair 0x3B017 and 9, with the message's own tag pushed below the pair.
    record.PushTag(0x7777).PushTag(0x3B017).PushInt32(9).Op(51).I16(1);
    record.Op(55).I32(0x3B017).Op(kEnd);
    TempRef<CScript> second2(RunCode(record));
    // Opcode 55 replaces the message by the parameter it read, so the 9 lies directly on the
    // record that was built before it.
    ASSERT_EQ(second2->Depth(), 2);
    EXPECT_EQ(second2->Stack().Peek(0)->GetInt32(), 9);
    auto* rec = static_cast<TRecord*>(second2->Stack().Peek(1));
    TempRef<TValue> five(rec->LookupElement(0x10));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->GetInt32(), 5);
}

TEST_F(ScriptTest, FieldsOfARecordValueAreReadAndWrittenInsideItsData) {
    TRect bounds;
    // Four different whole numbers, 1.0 to 4.0, so that a read at a wrong offset shows at once.
    // Each side takes 4 bytes: left at 0, top at 4, right at 8 and bottom at 12, 16 bytes in all.
    bounds.left = 0x10000;
    bounds.top = 0x20000;
    bounds.right = 0x30000;
    bounds.bottom = 0x40000;
    const TValue rect(kTypeRect, &bounds, sizeof bounds, false);
    // Runs `code` over a stack holding the rectangle.
    const auto run = [&](const TCode& code) {
        CScript* script = TScriptBlock().Entry(kBitRun, 0, code).Make();
        // The rectangle is pushed before the run; Execute starts on the stack as it finds it, so
        // the handler has it as its first operand.
        script->Stack().Push(&rect, true);
        CScript::Execute(script, nullptr, nullptr, 1u << kBitRun, 0);
        return script;
    };
    // 111: the top, offset 4 of the rectangle's data, as a fixed-point number (4 bytes).
    TCode read;
    // The operands of 111 are the type of the record, the type of the field and the offset of the
    // field in bytes. The field takes the record's place on the stack, so the depth stays 1.
    read.Op(111).I32(int32_t(kTypeRect)).I32(int32_t(kTypeFixed)).I16(4).Op(kEnd);
    TempRef<CScript> top(run(read));
    ASSERT_EQ(top->Depth(), 1);
    EXPECT_EQ(top->Stack().Peek(0)->Type(), kTypeFixed);
    EXPECT_EQ(top->Stack().Peek(0)->GetFixed(), 0x20000);
    // A 16-bit field takes two bytes: the low half of the left side.
    TCode half;
    // At offset 2 lie the upper 16 bits of the left side: 0x10000 is stored with its low byte
    // first as 00 00 01 00, so the two bytes from offset 2 read as 1.
    half.Op(111).I32(int32_t(kTypeRect)).I32(int32_t(kTypeInt16)).I16(2).Op(kEnd);
    TempRef<CScript> high(run(half));
    EXPECT_EQ(high->Stack().Peek(0)->GetInt16(), 1);
    // 110: the right side becomes 5.0 in a copy; the rectangle pushed stays as it was.
    TCode write;
    // The new value lies on top of the record it goes into. Opcode 110 takes both and pushes the
    // changed record, so one value remains.
    write.PushFixed(0x50000).Op(110).I32(int32_t(kTypeRect)).I32(int32_t(kTypeFixed)).I16(8);
    write.Op(kEnd);
    TempRef<CScript> written(run(write));
    ASSERT_EQ(written->Depth(), 1);
    TValue* changed = written->Stack().Peek(0);
    ASSERT_EQ(changed->Type(), kTypeRect);
    TRect got;
    // The payload of a value of this size is the address of its data, not the data itself, so the
    // rectangle is copied out from there.
    std::memcpy(&got, reinterpret_cast<const void*>(changed->payload), sizeof got);
    EXPECT_EQ(got.right, 0x50000);
    EXPECT_EQ(got.left, 0x10000);
    EXPECT_EQ(got.bottom, 0x40000);
    EXPECT_EQ(bounds.right, 0x30000);

    // Fields outside the data, and fields that would hold an address, end the run.
    struct TCase {
        const char* name;
        uint32_t fieldType;
        int16_t offset;
    };
    // The range check must count the whole field, not just its start: offset 14 is inside the 16
    // bytes, but 14 + 4 = 18 is not. The last row starts at 0 and fails by its length, 20 bytes.
    const TCase refused[] = {{"past the end", kTypeFixed, 14},
                             {"before the start", kTypeFixed, -2},
                             {"an object pointer", kTypeObjectPtr, 0},
                             {"a block larger than the record", kTypeRect, 0}};
    for (const TCase& c : refused) {
        TCode code;
        code.Op(111).I32(int32_t(kTypeRect)).I32(int32_t(c.fieldType)).I16(c.offset);
        // A field of a block type has no fixed width, so the code carries its size as one more
        // 16-bit operand.
        if (c.fieldType == kTypeRect) code.I16(20);
        code.Op(kEnd);
        // The script is held before it runs, unlike in `run` above, because this run is expected
        // to throw and the reference must be released all the same.
        TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, code).Make());
        script->Stack().Push(&rect, true);
        EXPECT_EQ(
            StatusOf([&] { CScript::Execute(script.Get(), nullptr, nullptr, 1u << kBitRun, 0); }),
            static_cast<int32_t>(0x8003C098))
            << c.name;
    }
}

TEST_F(ScriptTest, SubroutinesReturnWhereTheyWereCalled) {
    TCode main;
    // Trace: 2 is pushed, subroutine 7 copies it with opcode 62 and adds the two to 4, opcode 118
    // returns, and the caller goes on behind the operand byte to add 1, giving 5. Caller and
    // subroutine share one stack.
    main.PushInt16(2).Op(117).Byte(7).PushInt16(1).Op(100).Op(kEnd);
    TCode doubling;
    doubling.Op(62).Op(100).Op(118);
    TempRef<CScript> script(
        TScriptBlock().Entry(kBitRun, 0, main).Entry(kScriptSubroutineBit, 7, doubling).Make());
    ASSERT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
    EXPECT_DOUBLE_EQ(ReadScriptNumber(script->Stack().Peek(0)).AsDouble(), 5.0);
    // A call of a subroutine that does not exist goes on after the operand.
    TCode missing;
    missing.Op(117).Byte(9).PushInt16(1).Op(kEnd);
    TempRef<CScript> other(RunCode(missing));
    EXPECT_EQ(other->Depth(), 1);
}

TEST_F(ScriptTest, ACaseTableGoesToTheBodyOfTheMatchingValue) {
    for (int32_t v : {1, 2, 3}) {
        TCode c;
        c.PushInt32(v).Op(124);
        const int32_t table = c.Here();
        // The table's size comes before its cases, whose lengths are known only once they are
        // written, so two bytes are kept free for it.
        c.I16(0); // the table's size, patched below
        // Cases: value 1 pushes tag 0x11 and ends; value 2 pushes tag 0x22 and ends.
        for (int32_t value : {1, 2}) {
            TCode body;
            body.PushTag(value == 1 ? 0x11 : 0x22).Op(kEnd);
            // A case is its value in 4 bytes, a size in 2 and then the body. The size counts its
            // own two bytes, so from the size field it leads straight to the next case.
            c.I32(value).I16(static_cast<int16_t>(2 + body.bytes.size()));
            c.bytes.insert(c.bytes.end(), body.bytes.begin(), body.bytes.end());
        }
        // The table's size also counts its own two bytes. It leads to the first byte behind the
        // last case, where the code for a value without a case begins; with 3 that code pushes
        // 0x33.
        const int16_t size = static_cast<int16_t>(c.Here() - table);
        c.bytes[static_cast<size_t>(table)] = static_cast<uint8_t>(size & 0xFF);
        c.bytes[static_cast<size_t>(table) + 1] = static_cast<uint8_t>(size >> 8);
        c.PushTag(0x33).Op(kEnd);
        TempRef<CScript> script(RunCode(c));
        EXPECT_EQ(script->Stack().Peek(0)->GetTag(), v == 1 ? 0x11u : v == 2 ? 0x22u : 0x33u);
    }
}

TEST_F(ScriptTest, ATokensPartCodeStaysWithTheTokenAfterTheStep) {
    // A token of an object on the stack; the script gives it a part and leaves it there.
    TempRef<CObject> object(new CObject);
    TToken token;
    token.SetToken(object.Get(), nullptr);
    // A part whose data lies outside the value: a copy that went with the step frees it.
    const double half = 2.5;
    TCode code;
    // The double is pushed above the token that was there before the run. Opcode 153 takes it off
    // and makes it the token's part, which leaves the token alone on the stack.
    code.Push(TValue(kTypeDouble, &half, sizeof half, false)).Op(153).Op(kEnd);
    TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, code).Make());
    script->Push(&token, true);
    EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
    ASSERT_EQ(script->Depth(), 1);
    const TValue* top = script->Stack().Peek(0);
    ASSERT_EQ(top->Type(), kTypeToken);
    const TValue* part = static_cast<const TToken*>(top)->PartCode();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Type(), kTypeDouble);
    EXPECT_EQ(part->GetDouble(), 2.5);
    // `top` and `part` point into values that the stack holds, so nothing may read them after
    // this.
    script->ClearStack();
}

TEST_F(ScriptTest, OpcodeFourteenOneThrowsANegativeOperand) {
    TCode throws;
    // The operand of 141 is a 32-bit number in the code. A negative one is thrown as the error
    // code; the 5 further down is passed over and the code behind it runs.
    throws.Op(141).I32(kStatusPropertyRefused).Op(kEnd);
    TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, throws).Make());
    const TValue left(kTypeInt32, 1);
    // Something must lie on the stack before the run, or the depth of 0 afterwards would say
    // nothing.
    script->Push(&left, true);
    EXPECT_EQ(
        StatusOf([&] { CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0); }),
        kStatusPropertyRefused);
    EXPECT_EQ(script->Depth(), 0); // a failed run clears the stack
    TCode passes;
    passes.Op(141).I32(5).PushInt16(1).Op(kEnd);
    TempRef<CScript> fine(RunCode(passes));
    EXPECT_EQ(fine->Depth(), 1);
}

// ---- lookup ----

TEST_F(ScriptTest, ABlockOfSixBytesOrLessHasNoHandlers) {
    for (int32_t size : {0, 1, 2, 5, 6}) {
        // Size and mask alone take 2 + 4 = 6 bytes, so none of these sizes leaves room for an
        // entry. The mask has all its bits on, so the refusal must come from the size and not from
        // the mask.
        std::vector<uint8_t> b{static_cast<uint8_t>(size), 0, 0xFF, 0xFF, 0xFF, 0xFF};
        TempRef<CScript> script(new CScript(nullptr, b.data(), static_cast<int32_t>(b.size())));
        EXPECT_FALSE(script->HasHandler(0xFFFFFFFF, 0)) << size;
        EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, 0xFFFFFFFF, 0)) << size;
    }
}

TEST_F(ScriptTest, ABitByteOf32OrMoreAnswersBit31Only) {
    TCode body;
    body.PushInt16(1).Op(kEnd);
    TScriptBlock block;
    // The builder puts a bit of 32 or more, the subroutine bit aside, into the mask as bit 31, so
    // an entry with bit 40 is found only under 0x80000000.
    block.Entry(40, 0, body);
    block.mask |= 0x100; // the mask claims bit 8 too, but no entry answers it
    TempRef<CScript> script(block.Make());
    EXPECT_TRUE(script->HasHandler(0x80000000, 0));
    EXPECT_FALSE(script->HasHandler(0x100, 0));
    EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, 0x100, 0));
    EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, 0x80000000, 0));
}

TEST_F(ScriptTest, BitsAreTriedFromTheHighestDown) {
    TCode high;
    high.PushInt16(20).Op(4).Byte(0).Op(kEndNotHandled);
    TCode low;
    low.Op(5).Byte(0).PushInt16(100).Op(102).PushInt16(3).Op(100).Op(4).Byte(0).Op(kEndNotHandled);
    // The entry of bit 3 stands first in the block, so the order seen here comes from the bits and
    // not from the place. Bit 20 stores 20 in global 0, then bit 3 makes 20 * 100 + 3 = 2003 of
    // it. If bit 20 came last, it would overwrite the global with 20.
    TempRef<CScript> script(TScriptBlock().Entry(3, 0, low).Entry(20, 0, high).Make());
    EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, (1u << 3) | (1u << 20), 0));
    EXPECT_DOUBLE_EQ(ReadScriptNumber(script->Globals()->Slot(0)).AsDouble(), 2003.0);
}

TEST_F(ScriptTest, TheSecondHandlerOfABitRunsOnlyAfterNotHandled) {
    for (const uint8_t firstEnd : {kEndNotHandled, kEnd}) {
        TCode first;
        first.PushInt16(1).Op(firstEnd);
        TCode second;
        second.PushInt16(2).Op(kEnd);
        TempRef<CScript> script(
            TScriptBlock().Entry(kBitRun, 0, first).Entry(kBitRun, 0, second).Make());
        EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
        // After kEnd only the first body has pushed its value. After kEndNotHandled the second
        // runs on the same stack, which is not cleared in between, so both values are there.
        EXPECT_EQ(script->Depth(), firstEnd == kEnd ? 1 : 2) << int(firstEnd);
    }
}

TEST_F(ScriptTest, TooFewValuesThrowAndLeaveTheStackEmpty) {
    TCode pops;
    // Opcode 61 drops the top value. Two are pushed below, so the third drop is the one that
    // fails.
    pops.Op(61).Op(61).Op(61).Op(kEnd);
    TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, pops).Make());
    const TValue one(kTypeInt32, 1);
    script->Push(&one, true);
    script->Push(&one, true);
    EXPECT_EQ(
        StatusOf([&] { CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0); }),
        kStatusScriptUnderflow);
    EXPECT_EQ(script->Depth(), 0);
}

TEST_F(ScriptTest, AControlsSetUpCountsAFailingScriptAsNotHandled) {
    TCode pops;
    pops.Op(61).Op(kEnd);
    TempRef<CScript> script(TScriptBlock().Entry(kBitSetup, 0, pops).Make());
    TempRef<CControl> control(new CControl);
    control->SetScript(script.Get());
    EXPECT_NO_THROW(control->Setup(0));
    // The drop fails on the empty stack, but here the underflow comes back as false, whereas
    // Execute called directly lets the exception out.
    EXPECT_FALSE(control->RunScript(kScriptEventSetup));
    EXPECT_EQ(script->Depth(), 0);
}

TEST_F(ScriptTest, AWrongKindOfValueIsABadParameter) {
    struct TCase {
        const char* name;
        std::function<void(TCode&)> code;
    };
    // Objects are counted by reference, so a message that holds itself, directly, through a list
    // or through a second message, would keep its own count above zero. The check has to follow
    // the contents at any of these depths before it stores the value.
    const TCase cases[] = {
        {"perform an integer", [](TCode& c) { c.PushInt32(3).Op(40); }},
        {"an integer as a token", [](TCode& c) { c.PushInt32(3).Op(154); }},
        {"a parameter of no message", [](TCode& c) { c.PushInt32(3).Op(55).I32(1); }},
        {"a literal address",
         [](TCode& c) { c.Op(3).I32(static_cast<int32_t>(kTypeObjectPtr)).Byte(4).I32(0x1000); }},
        // A message or record put inside itself would never be freed.
        {"a message into itself",
         [](TCode& c) { c.PushTag(0x7777).Op(51).I16(0).Op(62).Op(56).I32(0x10); }},
        {"a message into a list inside itself",
         [](TCode& c) { c.PushTag(0x7777).Op(51).I16(0).Op(62).Op(68).I16(1).Op(56).I32(0x10); }},
        {"two messages into each other",
         [](TCode& c) {
             // Opcode 65 with 1 copies the value below the top; done twice, it lays a second pair
             // of references over the two messages. The first 56 may succeed, since nothing is
             // circular yet. The second tries the opposite direction, which would close the ring,
             // and must fail.
             c.PushTag(0x7777).Op(51).I16(0).PushTag(0x7778).Op(51).I16(0);
             c.Op(65).Byte(1).Op(65).Byte(1).Op(56).I32(0x10); // the first holds the second
             c.Op(63).Op(56).I32(0x10);
         }},
    };
    for (const TCase& c : cases) {
        TCode code;
        c.code(code);
        code.Op(kEnd);
        TempRef<CScript> script(TScriptBlock().Entry(kBitRun, 0, code).Make());
        EXPECT_EQ(
            StatusOf([&] { CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0); }),
            kStatusBadParameter)
            << c.name;
    }
}

// ---- malformed blocks ----

TEST_F(ScriptTest, MalformedBlocksEndWithAClearErrorAndNeverReadPastTheBlock) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> block;
        bool runs;      // a handler is found and run
        int32_t status; // what the run throws
    };
    // Builds a block with a single entry whose size field may be false. The mask bytes 00 80 00 00
    // are 0x8000, the run event, so the lookup always gets as far as the entry. An honest size is
    // 4 for the entry's header plus the code bytes.
    const auto entry = [](int16_t size, std::initializer_list<uint8_t> code) {
        std::vector<uint8_t> b{0,
                               0,
                               0x00,
                               0x80,
                               0x00,
                               0x00,
                               0,
                               kBitRun,
                               static_cast<uint8_t>(size & 0xFF),
                               static_cast<uint8_t>(size >> 8)};
        b.insert(b.end(), code);
        // The total is set once the code is in. One byte is enough, as these blocks are far
        // shorter than 256 bytes.
        b[0] = static_cast<uint8_t>(b.size());
        return b;
    };
    const int16_t jumpBack = -10;
    // Jumps are counted from their operand, at code offset 1 when 120 comes first. So -10 leads to
    // -9, before the entry; 3 leads to 4, past the 3 bytes of code; and 0xFFFF, which is -1, leads
    // to 0, the jump itself. In the loop that pushes, the operand is at 2 and -2 leads back to the
    // 109. Such code never ends by itself, so a limit must stop it.
    const TCase cases[] = {
        {"truncated int32 operand", entry(7, {141, 1, 2}), true, kStatusScriptOutsideEntry},
        {"truncated jump", entry(6, {120, 1}), true, kStatusScriptOutsideEntry},
        {"truncated literal", entry(9, {3, 0, 0x30, 0x03, 0x00}), true, kStatusStreamPastEnd},
        {"code runs off the entry", entry(6, {62 /* underflow before end */, 61}), true,
         kStatusScriptUnderflow},
        {"no end opcode", entry(5, {109}), true, kStatusScriptOutsideEntry},
        {"entry size 0", entry(0, {0}), false, 0},
        {"entry size -4", entry(-4, {0}), false, 0},
        {"entry size past the end", entry(40, {0}), false, 0},
        {"a jump before the entry",
         entry(7,
               {120, static_cast<uint8_t>(jumpBack & 0xFF), static_cast<uint8_t>(jumpBack >> 8)}),
         true, kStatusScriptOutsideEntry},
        {"a jump past the entry", entry(7, {120, 3, 0}), true, kStatusScriptOutsideEntry},
        {"a jump to itself", entry(7, {120, 0xFF, 0xFF}), true, kStatusScriptLimit},
        {"a loop that pushes", entry(8, {109, 120, 0xFE, 0xFF}), true, kStatusScriptLimit},
        {"endless recursion", {}, true, kStatusScriptLimit},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> block = c.block;
        // The empty block stands for the recursion, which needs two entries and so can't come from
        // `entry`: the handler calls subroutine 1, which then calls itself without end.
        if (block.empty()) {
            TCode recurse;
            recurse.Op(117).Byte(1).Op(kEnd);
            block = TScriptBlock()
                        .Entry(kBitRun, 0, recurse)
                        .Entry(kScriptSubroutineBit, 1, recurse)
                        .Bytes();
        }
        // The exact bytes on the heap: the sanitizer sees any read past them.
        auto* bytes = new uint8_t[block.size()];
        std::copy(block.begin(), block.end(), bytes);
        TempRef<CScript> script(new CScript(nullptr, bytes, static_cast<int32_t>(block.size())));
        // Freed before the script is used, so the script has to work on a copy of its own; a
        // pointer kept to these bytes would show up as a read of freed memory.
        delete[] bytes;
        EXPECT_EQ(script->HasHandler(kScriptEventRun, 0), c.runs) << c.name;
        // Starts as true so that the rows without a handler prove something: Execute must return
        // and set it to false. When the run throws, it keeps this value, which is then not looked
        // at.
        bool handled = true;
        const int32_t status = StatusOf([&] {
            handled = CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0);
        });
        EXPECT_EQ(status, c.status) << c.name;
        if (!c.runs) {
            EXPECT_FALSE(handled) << c.name;
        }
        EXPECT_EQ(script->Depth(), 0) << c.name;
    }
}

TEST_F(ScriptTest, AStreamHoldingLessThanTheBlocksSizeLoadsWhatItHas) {
    TCode body;
    body.PushInt16(1).Op(kEnd);
    std::vector<uint8_t> block = TScriptBlock().Entry(kBitRun, 0, body).Bytes();
    // Only the size field is false; the mask and the entry stay whole. The size is stored low byte
    // first, so FF 00 is 255.
    block[0] = 0xFF; // claims 255 bytes
    block[1] = 0x00;
    TempRef<CScript> script(new CScript(nullptr, block.data(), static_cast<int32_t>(block.size())));
    // The size that was really loaded replaces the claimed one, so later checks against the
    // block's end use the true length. The entry lies inside it and still runs.
    EXPECT_EQ(script->TotalSize(), static_cast<int32_t>(block.size()));
    EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
}

} // namespace
