// The commands of a document that name one of its sounds (a command of the Sound menu with the
// sound's name in quotes), as a button's command: performed, they play or stop that sound
// whatever the context, the name finds the sound again once the document is saved and read back,
// and names of sounds that are not there, or of commands a sound does not answer, find nothing.
#include "components/commands/command_list.h"
#include "components/commands/component_command.h"
#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/tests/Sound/sound_document_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sound_command_test {

using sound_test::TFakeDevices;

// The message of File > Page Setup, which no sound answers.
constexpr uint32_t kPageSetupTag = 0x332024;

using sound_test::ComponentListOf;

class SoundCommandTest : public sound_test::TSoundDocumentTest {
protected:
    SoundCommandTest() : TSoundDocumentTest("sound commands.vld") {}
    // The application's commands of the names used here, as the menus' templates make them: the
    // Sound menu's play and stop, and a command whose message a sound does not answer.
    void SetUp() override {
        TSoundDocumentTest::SetUp();
        commands.Attach(new CCommandList(nullptr));
        const std::pair<uint32_t, const char16_t*> made[] = {{kMsgSndPlay, u"Play Sound"},
                                                             {kMsgSndStop, u"Stop Sound"},
                                                             {kPageSetupTag, u"Page Setup"}};
        for (const auto& [tag, name] : made) {
            TempRef<CCommand> command(new CCommand(nullptr));
            command->SetCommandTag(tag);
            command->SetCommandName(CStr(name));
            commands->AddCommand(command.Get());
        }
        SetApplicationCommandList(commands.Get());
    }
    void TearDown() override {
        SetApplicationCommandList(nullptr);
        commands = TempRef<CCommandList>();
        TDocumentFileTest::TearDown();
    }

    // A sound of the document holding the waveform, and its name: named as a user names it in
    // the inventory when the module gave it no default name.
    CSoundContents* NewSound(CMivoDocument* document, const sound_test::Bytes& wave,
                             std::u16string* name) {
        int32_t index = 0;
        CSoundContents* sound = TSoundDocumentTest::NewSound(document, wave, &index);
        if (!sound) return nullptr;
        CStr text;
        ComponentListOf(document)->GetComponentName(index, &text);
        if (text.IsEmpty()) ComponentListOf(document)->SetComponentName(index, CStr(u"Tone"));
        ComponentListOf(document)->GetComponentName(index, &text);
        *name = text.ToUTF16();
        return sound;
    }
    static CCommand* Lookup(CMivoDocument* document, const std::u16string& name) {
        return document->LookupDocuCommand(CStr(name.c_str()));
    }

    TempRef<CCommandList> commands;
};

TEST(ComponentCommandNameTest, TheCommandAndTheComponentAreCutAtTheQuotes) {
    struct TCase {
        std::u16string name;
        bool splits;
        std::u16string command;
        std::u16string component;
    };
    const TCase cases[] = {
        {u"Play Sound \"Sound 1\"", true, u"Play Sound", u"Sound 1"},
        {u"Stop Sound \"A \"quoted\" one\"", true, u"Stop Sound", u"A \"quoted\" one"},
        {u"Play Sound", false, {}, {}},
        {u"Play Sound \"\"", false, {}, {}},
        {u" \"Sound 1\"", false, {}, {}},
        {u"Play Sound \"Sound 1", false, {}, {}},
        {u"\"", false, {}, {}},
    };
    for (const TCase& c : cases) {
        std::u16string command;
        std::u16string component;
        EXPECT_EQ(SplitComponentCommandName(c.name, &command, &component), c.splits);
        if (!c.splits) continue;
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(component, c.component);
    }
}

// The command a button names is looked up among its document's commands and performed with the
// button as its context; here a second sound stands in as the context.
TEST_F(SoundCommandTest, TheCommandThatNamesASoundPlaysAndStopsThatSoundAlsoAfterSaving) {
    StartModules();
    TFakeDevices devices;
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    std::u16string name;
    CSoundContents* sound = NewSound(document, sound_test::Wave(64, 0x33), &name);
    ASSERT_NE(sound, nullptr);
    ASSERT_FALSE(name.empty());
    std::u16string otherName;
    CSoundContents* other = NewSound(document, sound_test::Wave(8, 0x10), &otherName);
    ASSERT_NE(other, nullptr);
    if (otherName == name) {
        CComponentList* list = ComponentListOf(document);
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentObjectAt(i) == other)
                list->SetComponentName(i, CStr(u"Other"));
    }

    TempRef<CCommand> play(Lookup(document, u"Play Sound \"" + name + u"\""));
    ASSERT_NE(play.Get(), nullptr);
    EXPECT_EQ(play->CommandTag(), 0u) << "the command is the document's, not the menu's";
    EXPECT_EQ(play->Perform(other, nullptr, 0, 0), 0);
    EXPECT_EQ(devices.calls, (std::vector<std::string>{"open file", "play"}));
    EXPECT_EQ(devices.played, sound_test::Wave(64, 0x33)) << "the sound named, not the context";
    EXPECT_TRUE(sound->IsOpen());
    EXPECT_FALSE(other->IsOpen());
    devices.calls.clear();
    EXPECT_EQ(play->Perform(other, nullptr, 0, 0), 0);
    EXPECT_TRUE(devices.calls.empty()) << "a sound that plays is not started again";

    TempRef<CCommand> stop(Lookup(document, u"Stop Sound \"" + name + u"\""));
    ASSERT_NE(stop.Get(), nullptr);
    EXPECT_EQ(stop->Perform(other, nullptr, 0, 0), 0);
    EXPECT_EQ(devices.calls, (std::vector<std::string>{"stop"}));
    devices.Deliver();
    EXPECT_FALSE(sound->IsOpen()) << "the stop's notice closed the device";

    Save(document);
    play = TempRef<CCommand>();
    stop = TempRef<CCommand>();
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    TempRef<CCommand> again(Lookup(back, u"Play Sound \"" + name + u"\""));
    ASSERT_NE(again.Get(), nullptr) << "the name finds the sound read back";
    devices.calls.clear();
    EXPECT_EQ(again->Perform(back, nullptr, 0, 0), 0);
    EXPECT_EQ(devices.calls, (std::vector<std::string>{"open file", "play"}));
    devices.calls.clear();
    TempRef<CCommand> stopAgain(Lookup(back, u"Stop Sound \"" + name + u"\""));
    ASSERT_NE(stopAgain.Get(), nullptr);
    stopAgain->Perform(back, nullptr, 0, 0);
    devices.Deliver();
}

TEST_F(SoundCommandTest, NamesOfSoundsThatAreNotThereOrOfCommandsASoundDoesNotAnswerFindNothing) {
    StartModules();
    TFakeDevices devices;
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    std::u16string name;
    CSoundContents* sound = NewSound(document, sound_test::Wave(16, 0x40), &name);
    ASSERT_NE(sound, nullptr);
    const std::u16string wrongNames[] = {
        u"Play Sound \"No Such Sound\"",
        u"Play Sound " + name,
        u"No Such Command \"" + name + u"\"",
        u"Page Setup \"" + name + u"\"",
    };
    for (const std::u16string& wrong : wrongNames) {
        TempRef<CCommand> found(Lookup(document, wrong));
        EXPECT_EQ(found.Get(), nullptr);
    }
    EXPECT_TRUE(devices.calls.empty()) << "asking plays nothing";

    // A sound renamed after the command named it: performing only beeps.
    TempRef<CCommand> play(Lookup(document, u"Play Sound \"" + name + u"\""));
    ASSERT_NE(play.Get(), nullptr);
    CComponentList* list = ComponentListOf(document);
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentObjectAt(i) == sound)
            list->SetComponentName(i, CStr(u"Renamed"));
    EXPECT_EQ(play->Perform(document, nullptr, 0, 0), 0);
    EXPECT_TRUE(devices.calls.empty()) << "a sound no longer of that name is not played";
}

} // namespace sound_command_test
