// The scripts of commands: the events they handle, their value stack, and a property command
// whose set handler (a script of this kind) replaces the value it sends.
#include "ui/scripts/script.h"

#include "components/commands/prop_command.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

namespace {

using ScriptTest = KernelTest;

TEST_F(ScriptTest, TheStackGivesBackWhatWasPushedLastFirst) {
    TScriptValueStack stack;
    const TValue one(kTypeInt32, 1);
    const TValue yes(kTypeBoolean, 1);
    stack.Push(&one, true);
    stack.Push(&yes, true);
    EXPECT_EQ(stack.Depth(), 2);
    ASSERT_NE(stack.Peek(), nullptr);
    EXPECT_EQ(stack.Peek()->Type(), kTypeBoolean);
    EXPECT_TRUE(stack.PopBoolean());
    TValue out;
    ASSERT_TRUE(stack.Pop(&out));
    EXPECT_EQ(out.GetInt32(), 1);
    EXPECT_FALSE(stack.Pop(&out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(stack.PopBoolean());
    EXPECT_EQ(one.GetInt32(), 1); // pushed as a copy
}

bool Handled(CScript* script, CCommand*, CObject*, uint32_t, void* data) {
    ++*static_cast<int*>(data);
    const TValue answer(kTypeInt32, 42);
    script->Stack().Push(&answer, true);
    return true;
}

TEST_F(ScriptTest, OnlyTheEventsOfTheMaskRunAHandler) {
    TempRef<CScript> script(new CScript);
    int runs = 0;
    script->SetHandler(kScriptEventRun | kScriptEventSetup, &Handled, &runs);
    EXPECT_EQ(script->EventMask(), kScriptEventRun | kScriptEventSetup);
    EXPECT_TRUE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventRun, 0));
    EXPECT_FALSE(CScript::Execute(script.Get(), nullptr, nullptr, kScriptEventSetValue, 0));
    EXPECT_FALSE(CScript::Execute(nullptr, nullptr, nullptr, kScriptEventRun, 0));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(script->Depth(), 1);
    script->ClearStack();
    EXPECT_EQ(script->Depth(), 0);
    // The commands find the script through its reference.
    EXPECT_EQ(CommandScriptOf(script.Get()), static_cast<ICommandScript*>(script.Get()));
    TempRef<CObject> plain(new CObject);
    EXPECT_EQ(CommandScriptOf(plain.Get()), nullptr);
}

TEST_F(ScriptTest, ACommandsRunHandlerGetsTheItemAsAValue) {
    TempRef<CScript> script(new CScript);
    int runs = 0;
    script->SetHandler(
        kScriptEventRun,
        [](CScript* s, CCommand*, CObject*, uint32_t, void* data) {
            TValue item;
            s->Stack().Pop(&item);
            // An item travels as a user-interface index (16 bits).
            *static_cast<int*>(data) =
                item.Type() == 0x45080 ? static_cast<int16_t>(item.payload) : -1;
            return true;
        },
        &runs);
    TempRef<CPropCommand> command(new CPropCommand(0, 0, nullptr, script.Get(), 0, 0));
    EXPECT_TRUE(command->CallRunHandler(nullptr, nullptr, 3));
    EXPECT_EQ(runs, 3);
}

} // namespace
