// The profile pop-up's command: the choice of the tag 0 stands for a file of the user's; its
// title names the file chosen now (or says there is none) and is checked only then; choosing
// it asks for a file and sets that file as the property.
#include "product/profile_prop_command.h"

#include "components/commands/list_provider.h"
#include "components/commands/prop_command.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/actors/actor.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TAskedQuestions;

constexpr uint32_t kPropTestProfile = 0x145015A;
constexpr uint32_t kCodeSRGB = 0x73524742; // 'sRGB'

// A target whose profile property is set directly.
class CProfileTarget final : public CActor {
public:
    // A null out still gets status 0, so a caller can ask whether the property is there without
    // reading it. Tags other than the two named here go on to CActor.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropSetDirectly) return 0;
        if (tag != kPropTestProfile) return CActor::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(&value, true);
        return 0;
    }
    // Only writes of the test's own property are stored and counted, so sets stays 0 until a
    // command really sets the profile.
    int32_t SetProperty(uint32_t tag, const TValue* v, const TValue* parameter) override {
        if (tag != kPropTestProfile) return CActor::SetProperty(tag, v, parameter);
        value = *v;
        ++sets;
        return 0x3C028;
    }
    // The target starts with a built-in code and not a file, which is why the file choice begins
    // unchecked.
    TValue value{kTypeTag, uintptr_t{kCodeSRGB}};
    int sets = 0;
};

// A choice of the code.
void AddEntry(TValue* entries, uint32_t code) {
    TValue value(kTypeTag, uintptr_t{code});
    entries->AddToList(&value, true, true);
}

class ProfilePropCommandTest : public MivoAppTest {
protected:
    // The sRGB code is entered first and the tag 0 second, and rows count from 1. With the file
    // choice FileRow() is therefore 2, without it -1. Setup has run once before the command is
    // returned.
    TempRef<CProfilePropCommand> Command(CObject* target, bool withFileChoice) {
        TValue entries;
        AddEntry(&entries, kCodeSRGB);
        if (withFileChoice) AddEntry(&entries, 0);
        auto* provider = new TVListProvider(nullptr, nullptr, 0, &entries);
        TempRef<CProfilePropCommand> made(new CProfilePropCommand(
            0, target, 0, nullptr, kPropTestProfile, provider, nullptr, 0, 0));
        made->Setup(nullptr, 0);
        return made;
    }
    // The mark of a row.
    static uint16_t Mark(CProfilePropCommand* command, int16_t row) {
        // Starting from 0 lets a row that GetInfo leaves untouched read as unchecked.
        uint16_t mark = 0;
        CCommand::TCommandInfo info;
        info.item = row;
        info.state = &mark;
        command->GetInfo(nullptr, &info);
        return mark;
    }
};

TEST_F(ProfilePropCommandTest, TheFileChoiceIsCheckedOnlyWhileAFileIsChosen) {
    TempRef<CProfileTarget> target(new CProfileTarget);
    TempRef<CProfilePropCommand> command = Command(target.Get(), true);
    ASSERT_EQ(command->FileRow(), 2);
    EXPECT_NE(Mark(command.Get(), 2), 1) << "a built-in profile is chosen";
    // A file of the user's is the value now.
    const std::string path = temp.path + "/Press.icm";
    std::ofstream(path) << "profile";
    MakeFileValue(path, &target->value);
    // The file went straight into target->value, past SetProperty, so the command was not told.
    // Its state is marked dirty and set up again before the mark and the value are read.
    command->MarkStateDirty(false);
    command->Setup(nullptr, 0);
    EXPECT_EQ(Mark(command.Get(), 2), 1);
    CStr name;
    ASSERT_TRUE(CProfilePropCommand::FileNameOf(command->Value(), &name));
    // Only the last part of the path is the name: the temporary folder is dropped and Press.icm
    // remains.
    EXPECT_EQ(name.ToUTF8(), "Press.icm");
}

TEST_F(ProfilePropCommandTest, ChoosingTheFileChoiceAsksForAFileAndSetsIt) {
    TempRef<CProfileTarget> target(new CProfileTarget);
    TempRef<CProfilePropCommand> command = Command(target.Get(), true);
    const std::string path = temp.path + "/Proof.icm";
    std::ofstream(path) << "profile";
    TAskedQuestions questions;
    // The answer stands in for the user's pick and has to be in place before Perform, which asks
    // while it runs. Another question would get no answer here, and the checks on asked below
    // would show it.
    questions.answer = [&](uint32_t question, TRecord* record) {
        if (question != kDialogFindFile) return;
        TValue picked;
        MakeFileValue(path, &picked);
        record->SetElement(kElemFindFileAnswer, &picked, true);
    };
    command->Perform(nullptr, nullptr, 2, 0);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.front().first, kDialogFindFile);
    // At least one write is required, not exactly one; what counts is the file that the target
    // holds afterwards.
    ASSERT_GE(target->sets, 1);
    CStr name;
    ASSERT_TRUE(CProfilePropCommand::FileNameOf(target->value, &name));
    EXPECT_EQ(name.ToUTF8(), "Proof.icm");
}

TEST_F(ProfilePropCommandTest, WithoutAFileChoiceEveryRowIsAnOrdinaryChoice) {
    TempRef<CProfileTarget> target(new CProfileTarget);
    TempRef<CProfilePropCommand> command = Command(target.Get(), false);
    EXPECT_EQ(command->FileRow(), -1);
    TAskedQuestions questions;
    // Row 1 is the sRGB entry, the only one in this list. No answer is installed, as no question
    // is expected.
    command->Perform(nullptr, nullptr, 1, 0);
    EXPECT_TRUE(questions.asked.empty()) << "no row asks for a file";
}

} // namespace
