// The sound component in a document of its own file: its stored form saved and read back, the
// device's command sequences against a fake device (play, pause, resume, stop, notices, a
// failed open or play, recording saved into the document), undo of a load and of a clear, the
// waveform check of the import and its refusals, and the real device's failure path.
#include "components/tests/failing_copy_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/import/snd_res_translator.h"
#include "extensions/Sound/import/wave_file.h"
#include "extensions/Sound/undo/sound_undoer.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "extensions/Sound/view/sound_view.h"
#include "extensions/Sound/view/sound_window.h"
#include "extensions/tests/Sound/sound_fixture.h"
#include "runtime/application/application.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/types_array.h"
#include "runtime/application/selections/selection.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"
#include "components/component_list/component_list.h"
#include "host/processes/child_process.h"
#include "host/sound/wave_device.h"
#include "host/window/window_calls.h"
#include "host/messages/message_numbers.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/tests/document_file_fixture.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace sound_test {

using SoundFileFixture = TDocumentFileTest<DispatchTest>;

// Gives each test one document, a waveform file of known bytes, and helpers that add sounds, send
// them messages and read them back from the saved file. A test that needs history calls WithUndo
// after the sound has been filled, so the filling leaves no step of its own. Fake devices are
// installed by the tests themselves, before the first command that would reach a device.
class SoundTest : public SoundFileFixture {
protected:
    SoundTest() : SoundFileFixture("sounds.vdoc", "C#+D", 0x6D042) {}
    // The base goes first because the document and the folder come from it. The file holds 144
    // bytes, a 44-byte header and 100 samples of 0x11, and many tests compare a sound's data with
    // exactly this waveform.
    void SetUp() override {
        SoundFileFixture::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        wavePath = folder.path + "/tone.wav";
        WriteFile(wavePath, Wave(100, 0x11));
    }
    // The history is taken apart before the document closes, since its steps refer to sounds that
    // the document holds. Killing the steps comes first, then the behavior leaves the sound, and
    // last the reference kept since WithUndo is released.
    void TearDown() override {
        if (undo) {
            undo->KillUndo();
            undo->Remove();
            undo->Release();
            // WithUndo set a group number on the shared main object; it goes back to 0 so that
            // nothing of it remains after the test.
            main->SetUndoGroupId(0);
            undo = nullptr;
        }
        Close();
        SoundFileFixture::TearDown();
    }
    // The list is fetched from the current document on each call, so after Reopened it is the list
    // of the document that was read back.
    CComponentList* List() const { return static_cast<CComponentList*>(document->ComponentList()); }
    // Builds a sound by hand in the document's container and enters it in the component list. The
    // order matters: the item takes the placeholder's address, the sound is constructed on that
    // placeholder, the item gets the sound as its head, and only a listed sound is prepared.
    CSoundContents* NewSound() {
        CObject* placeholder = nullptr;
        RClusterItem item(container, &placeholder, kCSoundContentsClassTag, 1);
        auto* sound = new CSoundContents(placeholder, 0);
        item.SetClusterHead(sound, &placeholder);
        // Gives up the reference from the construction. The returned pointer is borrowed from the
        // document and must not be released by a test.
        sound->Release();
        List()->AddComponent(item);
        // Remembers the newest sound only. A test that makes two sounds and then calls Reopened
        // gets the second one back.
        index = List()->IndexOfItem(item);
        sound->Prepare();
        return sound;
    }
    // Loads through a native path, as a file chosen by a user would be. The tests call it before
    // WithUndo, so undo can never take away the starting data.
    CSoundContents* SoundWithData(const std::string& path) {
        CSoundContents* sound = NewSound();
        TFileSpec file;
        file.SetNativePath(path);
        sound->LoadFile(&file, true);
        return sound;
    }
    // Saves, reads the file again and finds the sound by its list position, as its old pointer
    // belongs to the former document. A failed reading or an entry of another class gives null, so
    // callers assert before use.
    CSoundContents* Reopened() {
        Save(document);
        document = Reopen();
        if (!document) return nullptr;
        return dynamic_cast<CSoundContents*>(List()->ComponentObjectAt(index));
    }
    // Call it at most once in a test: it overwrites the undo member, whose reference TearDown
    // releases. The group number set here is reset there too.
    void WithUndo(CSoundContents* sound) {
        undo = new CUndoBehavior;
        sound->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }
    // A negative status is reported as a test failure; otherwise a property the sound cannot
    // answer would pass for false.
    static bool Boolean(CSoundContents* sound, uint32_t tag) {
        TValue v;
        EXPECT_GE(sound->GetProperty(tag, &v, nullptr, false), 0);
        return v.GetBoolean();
    }
    // The status is dropped on purpose. Callers judge a command by the sound's state and by the
    // calls that reached the device.
    static void Send(CSoundContents* sound, uint32_t tag) {
        TMessage message(tag, nullptr);
        sound->Message(&message);
    }

    CMivoDocument* document = nullptr;
    CUndoBehavior* undo = nullptr;
    int32_t index = 0;
    std::string wavePath;
};

TEST_F(SoundTest, TheStoredFormComesBackAfterSavingAndReading) {
    CSoundContents* sound = SoundWithData(wavePath);
    // A value other than the mode of a new sound, so finding it after the reading proves that the
    // mode was stored and not merely set by the constructor.
    const TValue mode(kTypeEnumeration, 0x61626364);
    sound->SetProperty(kPropSndMode, &mode, nullptr);
    ASSERT_TRUE(sound->IsPlayable());
    CSoundContents* back = Reopened();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ItemBytes(back->Data()), Wave(100, 0x11));
    EXPECT_EQ(back->DataType(), kSoundDataType);
    EXPECT_EQ(back->Mode(), 0x61626364u);
    EXPECT_EQ(back->Flags(), 0u);
    EXPECT_TRUE(back->IsPlayable());
    // Having data and being open are separate states: the bytes come back from the file, while no
    // device does.
    EXPECT_FALSE(back->IsOpen());
    TValue size;
    ASSERT_EQ(back->GetProperty(kPropSndSize, &size, nullptr, false), 0);
    // The size property counts the whole stored waveform with its header, so 100 samples give 144.
    EXPECT_EQ(size.GetInt32(), int32_t(Wave(100).size()));
}

TEST_F(SoundTest, ANewSoundIsEmptyWithTheModesAndKindsItAnswers) {
    CSoundContents* sound = NewSound();
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
    // Playing has an answer even for an empty sound, namely false, while the size and the paused
    // state have none and return a status of their own.
    EXPECT_FALSE(Boolean(sound, kPropSndPlaying));
    TValue v;
    EXPECT_EQ(sound->GetProperty(kPropSndSize, &v, nullptr, false), kStatusSndNotAvailable);
    EXPECT_EQ(sound->GetProperty(kPropSndPaused, &v, nullptr, false), kStatusSndNotAvailable);
    ASSERT_EQ(sound->GetProperty(kPropSndMode, &v, nullptr, false), 0);
    EXPECT_EQ(uint32_t(v.GetEnumeration()), kSndModeNew);
    TValue kinds;
    ASSERT_EQ(sound->GetProperty(kPropSndAccepted, &kinds, nullptr, false), 0);
    // The accepted kinds come packed as a value list, so they are counted through TValueList and
    // not read as a single value.
    EXPECT_EQ(TValueList::CountOf(&kinds), 2);
}

TEST_F(SoundTest, PlayPauseResumeAndStopGoToTheDeviceAndTheNoticeClosesIt) {
    TFakeDevices devices;
    CSoundContents* sound = SoundWithData(wavePath);
    Send(sound, kMsgSndPlay);
    EXPECT_TRUE(sound->IsOpen());
    EXPECT_TRUE(Boolean(sound, kPropSndPlaying));
    // The fake reads the file it is given at the moment of opening, so this also shows that the
    // sound's bytes were written to that file before the device was asked.
    EXPECT_EQ(devices.played, Wave(100, 0x11)) << "the device plays the sound's bytes";
    // Notices are posted to the window passed with the play command. If this were not the sound's
    // window, a finished play would never close the device.
    EXPECT_EQ(devices.window, reinterpret_cast<uintptr_t>(sound->NoticeWindow()));
    // The first play made two calls, open file and play. The count stays at 2 because an open
    // sound ignores another play.
    Send(sound, kMsgSndPlay);
    EXPECT_EQ(devices.calls.size(), 2u) << "playing again while open does nothing";
    // Pause is a toggle: the first message sends pause to the device and the second sends resume,
    // as the recorded list below shows.
    Send(sound, kMsgSndPause);
    EXPECT_TRUE(Boolean(sound, kPropSndPaused));
    Send(sound, kMsgSndPause);
    EXPECT_FALSE(Boolean(sound, kPropSndPaused));
    Send(sound, kMsgSndStop);
    EXPECT_TRUE(sound->IsOpen()) << "the device closes on its notice";
    // Stop only makes the fake post an aborted notice. The sound closes the device when its window
    // handles that notice, so close is recorded after stop and not during it.
    devices.Deliver();
    EXPECT_FALSE(sound->IsOpen());
    EXPECT_EQ(devices.calls,
              (std::vector<std::string>{"open file", "play", "pause", "resume", "stop", "close"}));
    // A play that ends on its own closes the device too; the temp file is not written again.
    Send(sound, kMsgSndPlay);
    // The second open has raised the fake's id to 2, and Post sends the latest id, so the notice
    // names the device that is open now.
    devices.Post(HostSound::kWaveNoticeSuccessful);
    devices.Deliver();
    EXPECT_FALSE(sound->IsOpen());
}

TEST_F(SoundTest, AQueryMessageActsOnNothing) {
    TFakeDevices devices;
    CSoundContents* sound = SoundWithData(wavePath);
    // The query bit turns the command into a question. Status 0 says Play is possible, and the
    // empty call list shows that even opening a device was avoided.
    TMessage query(kMsgSndPlay | kMsgQueryBit, nullptr);
    EXPECT_EQ(sound->Message(&query), 0);
    EXPECT_TRUE(devices.calls.empty());
}

// The menus ask the sound whether Play, Stop and Pause can act: an empty sound has nothing to
// play (Record records into it), and only a device that plays can be stopped or paused.
TEST_F(SoundTest, PlayStopAndPauseAreOfferedOnlyWhereTheyCanAct) {
    TFakeDevices devices;
    const auto offered = [](CSoundContents* sound, uint32_t tag) {
        TMessage query(tag | kMsgQueryBit, nullptr);
        // Only the sign of the status counts here: zero or more means offered, negative means
        // refused.
        return int32_t(sound->Message(&query)) >= 0;
    };
    // The pauses column also tells whether to play: -1 leaves the sound alone, 0 plays it, and 1
    // plays it and pauses once. In the paused row Play stays refused because the device is still
    // open, while Pause stays offered because it would resume.
    const struct {
        const char* state;
        bool data;
        int pauses; // after play
        bool play, stop, pause;
    } cases[] = {{"empty", false, -1, false, false, false},
                 {"ready", true, -1, true, false, false},
                 {"playing", true, 0, false, true, true},
                 {"paused", true, 1, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CSoundContents* sound = c.data ? SoundWithData(wavePath) : NewSound();
        if (c.pauses >= 0) Send(sound, kMsgSndPlay);
        for (int i = 0; i < c.pauses; ++i)
            Send(sound, kMsgSndPause);
        EXPECT_EQ(offered(sound, kMsgSndPlay), c.play);
        EXPECT_EQ(offered(sound, kMsgSndStop), c.stop);
        EXPECT_EQ(offered(sound, kMsgSndPause), c.pause);
        EXPECT_FALSE(sound->IsRecording()) << "a question records nothing";
        // The rows share one fake device. Stopping and delivering the notice closes the sound of
        // this row before the next one uses the device.
        if (sound->IsOpen()) {
            Send(sound, kMsgSndStop);
            devices.Deliver();
        }
    }
}

TEST_F(SoundTest, SettingThePlayingPropertyTogglesOnlyAChange) {
    TFakeDevices devices;
    CSoundContents* sound = SoundWithData(wavePath);
    const TValue no(kTypeBoolean, uintptr_t(0));
    const TValue yes(kTypeBoolean, uintptr_t(1));
    // The sound is not playing, so setting false asks for what is already so: the result is 0 and
    // no device is touched. Setting true is a change, starts the play and returns the changed
    // status.
    EXPECT_EQ(sound->SetProperty(kPropSndPlaying, &no, nullptr), 0);
    EXPECT_TRUE(devices.calls.empty());
    EXPECT_EQ(sound->SetProperty(kPropSndPlaying, &yes, nullptr), kStatusSndChanged);
    EXPECT_TRUE(sound->IsOpen());
}

TEST_F(SoundTest, AFailedOpenOrPlayLeavesTheSoundClosedAndSaysNothing) {
    struct Row {
        bool opens;
        bool starts;
        std::vector<std::string> calls;
    };
    // A refused open gives no id, so there is nothing to play or close. A refused play happens
    // with an open device, which has to be closed again because no notice will come to do it.
    const Row rows[] = {
        {false, true, {"open file"}},
        {true, false, {"open file", "play", "close"}},
    };
    for (const Row& r : rows) {
        // A new fake for each row starts with an empty call list, and its destructor puts the
        // previous devices back before the next one is installed.
        TFakeDevices devices;
        devices.opens = r.opens;
        devices.starts = r.starts;
        CSoundContents* sound = SoundWithData(wavePath);
        Send(sound, kMsgSndPlay);
        EXPECT_FALSE(sound->IsOpen());
        EXPECT_EQ(devices.calls, r.calls);
        EXPECT_TRUE(sound->IsPlayable()) << "the data stay";
    }
}

TEST_F(SoundTest, PlayingAnEmptySoundRecordsAndTheRecordingBecomesItsDataKeptWhenSaved) {
    TFakeDevices devices;
    devices.recorded = Wave(40, 0x22);
    CSoundContents* sound = NewSound();
    WithUndo(sound);
    // No notice is delivered by hand here. The fake posts the end of the recording while Record is
    // still running, and the sound handles it before the message returns, so the states below are
    // already final.
    Send(sound, kMsgSndPlay);
    EXPECT_FALSE(sound->IsOpen());
    EXPECT_FALSE(sound->IsRecording());
    // The limit is in milliseconds: 300000 is five minutes. Save precedes close because the
    // recorded samples are taken from the device while it is still open.
    EXPECT_EQ(devices.calls,
              (std::vector<std::string>{"open new", "record 300000", "save", "close"}));
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(40, 0x22));
    EXPECT_TRUE(sound->IsPlayable());
    EXPECT_TRUE(undo->CanUndo()) << "a recording is a change that can be undone";
    // The undo step refers to the sound of the document being saved, so it is dropped before that
    // document is replaced by the one read back.
    undo->KillUndo();
    CSoundContents* back = Reopened();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ItemBytes(back->Data()), Wave(40, 0x22));
}

TEST_F(SoundTest, UndoingARecordingIntoANewSoundMarksItEmptyAndRedoBringsItBack) {
    TFakeDevices devices;
    devices.recorded = Wave(40, 0x22);
    CSoundContents* sound = NewSound();
    WithUndo(sound);
    Send(sound, kMsgSndRecord);
    // The record message is posted to the sound's window, as a menu command leaves it.
    MSG message{};
    // With both filter bounds 0 every message of the window is taken. The fake's Deliver would not
    // do, since it takes wave notices only and would leave the record message waiting.
    while (PeekMessageW(&message, reinterpret_cast<HWND>(sound->NoticeWindow()), 0, 0, kPMRemove))
        DispatchMessageW(&message);
    ASSERT_TRUE(sound->IsPlayable());
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    // The sound had no bytes before: the undo has nothing to put back and marks it empty.
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(40, 0x22)) << "the bytes wait for the redo";
    // Since the undo kept the bytes, the redo has only to remove the empty mark and needs neither
    // a file nor a device.
    undo->Redo();
    EXPECT_FALSE(Boolean(sound, kPropSndEmpty));
    EXPECT_TRUE(sound->IsPlayable());
}

TEST_F(SoundTest, CopyingAnotherSoundTakesItsBytesAsPlayableSoundData) {
    CSoundContents* source = SoundWithData(wavePath);
    // With a foreign type on the source, the sound data type found on the copy must have been set
    // by the copying and cannot have come across with the bytes.
    source->SetDataType(0x12345678);
    CSoundContents* copy = NewSound();
    TMessage message(0x7D1A4, nullptr);
    TToken self(copy, nullptr);
    TToken from(source, nullptr);
    // The direct object names the sound that receives the data and the second element names the
    // one it is taken from. Neither token has a part code, so both mean the whole sound.
    message.SetElement(kElemDirectObject, &self, true);
    message.SetElement(0x7D267, &from, true);
    ASSERT_EQ(copy->Message(&message), 0);
    EXPECT_EQ(ItemBytes(copy->Data()), Wave(100, 0x11));
    EXPECT_EQ(copy->DataType(), kSoundDataType) << "whatever the source's type";
    EXPECT_TRUE(copy->IsPlayable());
}

TEST_F(SoundTest, ARecordingThatCannotStartOrSaveLeavesTheSoundEmpty) {
    struct Row {
        bool opens;
        bool starts;
        bool saves;
    };
    // The rows fail one step later each time: at the open, at the start and at the save.
    for (const Row& r : {Row{false, true, true}, Row{true, false, true}, Row{true, true, false}}) {
        TFakeDevices devices;
        devices.opens = r.opens;
        devices.starts = r.starts;
        // The fake's Save fails when it has no recorded bytes, so leaving them out is how the
        // third row makes saving fail.
        if (r.saves) devices.recorded = Wave(10);
        CSoundContents* sound = NewSound();
        // In the row where the start fails the fake posts no notice, so Record has to return
        // without waiting for one.
        sound->Record();
        EXPECT_FALSE(sound->IsOpen());
        EXPECT_FALSE(sound->IsRecording());
        // In each of the three rows one flag is false, so the expected value is false every time.
        EXPECT_EQ(sound->HasData(), r.opens && r.starts && r.saves);
    }
}

TEST_F(SoundTest, ALoadThatReplacesDataIsUndoneAndRedone) {
    CSoundContents* sound = SoundWithData(wavePath);
    WithUndo(sound);
    const std::string other = folder.path + "/other.wav";
    WriteFile(other, Wave(30, 0x33));
    TFileSpec file;
    file.SetNativePath(other);
    // Unlike the loads that fill the sounds, this one passes false, and with history attached it
    // leaves a step that can be undone.
    sound->LoadFile(&file, false);
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(30, 0x33));
    ASSERT_TRUE(undo->CanUndo());
    // The second round shows that a step which has been undone and redone still holds both sets of
    // bytes, 144 and 74 long, and can swap them again.
    for (int round = 0; round < 2; ++round) {
        undo->Undo();
        EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11));
        // The device plays from a file. When the bytes change back, that file has to count as out
        // of date, or the next play would sound the replaced data.
        EXPECT_TRUE(sound->TempFileStale());
        undo->Redo();
        EXPECT_EQ(ItemBytes(sound->Data()), Wave(30, 0x33));
    }
}

TEST_F(SoundTest, AClearMarksTheSoundEmptyUntilUndoneAndRemovesTheBytesWhenTheHistoryGoes) {
    TFakeDevices devices;
    CSoundContents* sound = SoundWithData(wavePath);
    WithUndo(sound);
    // The part code is counted by the token: it lives on the heap, longer than the message.
    TempRef<TValue> partOnly(new TValue(kTypeIndex, 1));
    TMessage clear(0x7D060, nullptr);
    // The part code makes the message mean the sound's content. A token without one names the
    // sound as a whole, which asks for its deletion instead.
    TToken part(sound, partOnly.Get());
    clear.SetElement(kElemDirectObject, &part, true);
    ASSERT_EQ(sound->Message(&clear), 0);
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11)) << "the bytes stay for the undo";
    // This recording yields nothing, because the fake has no recorded bytes to save. The old data
    // and the clear step therefore stay as they were, and the undo below still takes back the
    // clear.
    Send(sound, kMsgSndPlay);
    EXPECT_EQ(devices.calls.front(), "open new") << "a cleared sound records";
    devices.calls.clear();
    undo->Undo();
    EXPECT_FALSE(Boolean(sound, kPropSndEmpty));
    undo->Redo();
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
    // The step is dropped while the clear is in force, so nothing can bring the bytes back any
    // more. They are removed together with their type, and the cleared flag goes as well because
    // the sound is now truly empty.
    undo->KillUndo();
    EXPECT_EQ(sound->DataSize(), 0) << "dropped while cleared: the bytes go";
    EXPECT_EQ(sound->DataType(), 0u);
    EXPECT_EQ(sound->Flags() & kSndFlagCleared, 0u);
}

TEST_F(SoundTest, TransferredSoundDataReplaceTheDataAsAChangeThatCanBeUndone) {
    CSoundContents* sound = SoundWithData(wavePath);
    WithUndo(sound);
    const Bytes other = Wave(20, 0x44);
    // The same bytes are offered first without the sound data type on the stream. The refusal must
    // therefore come from the type offered and not from the content.
    TempRef<TStream> text(new TPtrStream(other.data(), int32_t(other.size())));
    TempRef<CStreamTransfer> plain(new CStreamTransfer(nullptr, text.Get()));
    const TToken self(sound, nullptr);
    // The call returns 0 whether or not it took anything. Only the unchanged bytes and the missing
    // undo step show that nothing was replaced.
    EXPECT_EQ(sound->SetDataFromTransfer(&self, kSoundDataType, plain.Get()), 0);
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11)) << "no sound data offered: no change";
    EXPECT_FALSE(undo->CanUndo());
    TempRef<TStream> data(new TPtrStream(other.data(), int32_t(other.size())));
    // The type set on the stream is what the transfer offers; with it the same waveform is
    // accepted.
    data->SetTextType(kSoundDataType);
    TempRef<CStreamTransfer> channel(new CStreamTransfer(nullptr, data.Get()));
    EXPECT_EQ(sound->SetDataFromTransfer(&self, kSoundDataType, channel.Get()), 0);
    EXPECT_EQ(ItemBytes(sound->Data()), other);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11));
    TempRef<TValue> partCode(new TValue(kTypeIndex, 1));
    const TToken part(sound, partCode.Get());
    // Transferred data replace the whole content, so a token with a part code is refused with a
    // status of its own.
    EXPECT_EQ(sound->SetDataFromTransfer(&part, kSoundDataType, channel.Get()), kStatusSndPartCode);
}

TEST_F(SoundTest, AClearWithoutHistoryRemovesTheBytesAtOnce) {
    CSoundContents* sound = SoundWithData(wavePath);
    // No history is attached, so no step could restore the bytes and there is no reason to keep
    // them behind a cleared flag.
    sound->ClearData(0x7D060);
    EXPECT_EQ(sound->DataSize(), 0);
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
}

TEST_F(SoundTest, AskingWhetherClearIsAvailableClearsNothing) {
    // The Edit menu asks the window's sound before it offers Clear.
    CSoundContents* sound = SoundWithData(wavePath);
    WithUndo(sound);
    CSoundContents* empty = NewSound();
    TMessage query(0x7D060 | kMsgQueryBit, nullptr);
    // An available clear answers 0 and an empty sound gives the not-available status, both without
    // touching data. The sound has history attached, so a clear carried out by mistake would show
    // in the empty property although its bytes remained.
    EXPECT_EQ(sound->Message(&query), 0);
    EXPECT_FALSE(Boolean(sound, kPropSndEmpty)) << "the question left the data";
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11));
    EXPECT_EQ(empty->Message(&query), kStatusSndNotAvailable) << "nothing to clear";
    // Naming the sound asks whether it would be deleted: it stays.
    TToken whole(sound, nullptr);
    // The same question is asked again with the whole sound as its object, which takes the
    // deletion path and not the clearing one.
    query.SetElement(kElemDirectObject, &whole, true);
    EXPECT_EQ(sound->Message(&query), 0);
    EXPECT_FALSE(Boolean(sound, kPropSndEmpty));
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11));
}

TEST_F(SoundTest, TheIconLookFollowsTheSound) {
    TFakeDevices devices;
    CSoundContents* sound = NewSound();
    // Being local, the view is released when the test body ends, before TearDown closes the
    // document that holds its sound.
    TempRef<CSoundView> view;
    view.Attach(new CSoundView(nullptr, sound, 0, nullptr, TRect(0, 0, 0x640000, 0x640000)));
    // Nothing tells the view about the changes below. Each call of Look works out the appearance
    // from the sound's present state.
    EXPECT_EQ(view->Look(), kSndLookEmpty);
    TFileSpec file;
    file.SetNativePath(wavePath);
    sound->LoadFile(&file, true);
    EXPECT_EQ(view->Look(), kSndLookReady);
    Send(sound, kMsgSndPlay);
    EXPECT_EQ(view->Look(), kSndLookActive);
    const TRect icon = view->IconRect();
    // The icon sits in the middle of the view, with the space left over split evenly: in a view
    // 100 points wide an icon of 20 points would begin at 40.
    EXPECT_EQ(icon.left, (0x640000 - CSoundView::IconSize().x) / 2);
}

// ---- the view's press, its drops and the selection ----

// A press as a list of mouse points, the last one released (or the press cancelled).
class TScriptedPress final : public IPressInput {
public:
    TScriptedPress(std::vector<TPoint> points, bool cancelled)
        : points(std::move(points)), cancelled(cancelled) {}
    // Gives the next point and moves on; the last point also carries the release or the
    // cancelling. The path beside, centre yields a plain move first and then a move with release
    // at the centre. The list needs at least one point, and nothing may be read after the last.
    uint16_t NextChange(TPoint* point) override {
        *point = points[at];
        const bool last = ++at == points.size();
        if (!last) return kTrackMoved;
        return cancelled ? kTrackCancelled : uint16_t(kTrackMoved | kTrackReleased);
    }

private:
    std::vector<TPoint> points;
    size_t at = 0;
    bool cancelled;
};

// Adds one view at a time to the sound tests. Its square is 100 points wide, with one point over
// the icon and one clear of it, so that presses and clicks can be aimed.
class SoundViewTest : public SoundTest {
protected:
    void TearDown() override {
        // The view goes before its document.
        view = TempRef<CSoundView>();
        SoundTest::TearDown();
    }
    // The view is kept by the fixture and the returned pointer is borrowed. Another call replaces
    // the kept view, so earlier pointers should not be used after it.
    CSoundView* ViewOf(CSoundContents* sound) {
        view.Attach(new CSoundView(nullptr, sound, 0, nullptr, TRect(0, 0, kSide, kSide)));
        return view.Get();
    }
    // Fixed keeps 16 bits for the fraction: 0x640000 is 100 times 0x10000.
    static constexpr Fixed kSide = 0x640000; // 100 points
    const TPoint centre{kSide / 2, kSide / 2};
    // The icon reaches half its width to each side of the centre. A full width to the right is
    // therefore half a width beyond its edge, whatever size the icon has.
    const TPoint beside{kSide / 2 + CSoundView::IconSize().x, kSide / 2};
    TempRef<CSoundView> view;
};

TEST_F(SoundViewTest, APressPlaysOnlyWhenReleasedOverTheIcon) {
    struct Case {
        const char* what;
        std::vector<TPoint> path;
        bool cancelled;
        bool plays;
    };
    // Each press starts at the centre, and the path lists what follows. Only the last point
    // decides: leaving the icon and coming back still plays, and a cancelled press does nothing
    // even over the icon.
    const Case cases[] = {
        {"released on the icon", {centre}, false, true},
        {"moved out and released beside it", {beside, beside}, false, false},
        {"moved out and back before the release", {beside, centre}, false, true},
        {"cancelled over the icon", {centre}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeDevices devices;
        CSoundContents* sound = SoundWithData(wavePath);
        CSoundView* shown = ViewOf(sound);
        TScriptedPress press(c.path, c.cancelled);
        // The byte stays 0 during the whole press, so the end of the press comes from the scripted
        // input.
        const uint8_t released = 0;
        EXPECT_EQ(shown->PressIcon(&press, centre, &released), c.plays);
        EXPECT_EQ(sound->IsOpen(), c.plays);
        if (!c.plays) {
            EXPECT_TRUE(devices.calls.empty());
        }
        if (sound->IsOpen()) {
            // A second press on the icon stops it.
            TScriptedPress again({centre}, false);
            // A press that stops the sound also counts as done and returns true. The device closes
            // only when the posted notice has been delivered.
            EXPECT_TRUE(shown->PressIcon(&again, centre, &released));
            devices.Deliver();
            EXPECT_FALSE(sound->IsOpen());
            EXPECT_EQ(devices.calls,
                      (std::vector<std::string>{"open file", "play", "stop", "close"}));
        }
        // Each row has its own sound, so the view of this one is given up before the next is made.
        view = TempRef<CSoundView>();
    }
}

TEST_F(SoundViewTest, APressRecordsIntoAnEmptySoundAndRefusesDataItCannotPlay) {
    TFakeDevices devices;
    devices.recorded = Wave(40, 0x22);
    CSoundContents* empty = NewSound();
    TScriptedPress press({centre}, false);
    const uint8_t released = 0;
    // The fake ends the recording at once, so the new data can be checked as soon as the press
    // returns.
    EXPECT_TRUE(ViewOf(empty)->PressIcon(&press, centre, &released));
    ASSERT_FALSE(devices.calls.empty());
    EXPECT_EQ(devices.calls.front(), "open new");
    EXPECT_EQ(ItemBytes(empty->Data()), Wave(40, 0x22)) << "the recording became the data";

    devices.calls.clear();
    CSoundContents* other = SoundWithData(wavePath);
    // A foreign type makes the data unplayable without making the sound empty. The press must then
    // do nothing at all: taking the sound for empty would record over data that the user still
    // has.
    other->SetDataType(0x12345678);
    TScriptedPress refused({centre}, false);
    EXPECT_FALSE(ViewOf(other)->PressIcon(&refused, centre, &released));
    EXPECT_TRUE(devices.calls.empty()) << "unplayable data are not played";
    EXPECT_TRUE(other->HasData()) << "and stay";
}

// The program's window layer as far as the sound's window asks it: which windows are asked
// for, made and brought to the front.
class TSoundWindows final : public ITemplateWindows {
public:
    // Installs itself for its own lifetime and keeps the former window layer, which the destructor
    // puts back.
    TSoundWindows() : before(SetTemplateWindows(this)) {}
    ~TSoundWindows() { SetTemplateWindows(before); }
    // The open flag alone decides the answer, whichever window is asked for. This steers the view
    // either to making a window or to bringing one to the front.
    CObject* FindWindow(uint32_t) override { return open ? &window : nullptr; }
    void SelectWindow(CObject*) override { ++selected; }
    // Notes the template and returns null, so the view also has to cope with a window that could
    // not be made.
    CObject* CreateWindow(uint32_t templateId, CObject* owner) override {
        made.push_back(templateId);
        EXPECT_EQ(owner, nullptr);
        return nullptr;
    }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}

    bool open = false;
    std::vector<uint32_t> made;
    int selected = 0;
    CObject window;

private:
    ITemplateWindows* before;
};

TEST_F(SoundViewTest, ADoubleClickBesideTheIconOpensTheSoundsWindowAndASingleOneDoesNot) {
    TFakeDevices devices;
    TSoundWindows windows;
    CSoundView* shown = ViewOf(SoundWithData(wavePath));
    constexpr int32_t kMainButton = 0x11;
    // The point lies beside the icon, so no press on the icon begins. The argument after the 0 is
    // the click count: 1 here and 2 in the calls below.
    shown->HandleMouseDown(kMainButton, beside, 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(windows.made.empty()) << "a single click only selects";
    shown->HandleMouseDown(kMainButton, beside, 0, 2, 0, 0, nullptr, nullptr);
    EXPECT_EQ(windows.made, std::vector<uint32_t>{kSndWindowTemplate});
    // From here on the window is found, so the next double click must select it and leave the list
    // of made windows at one entry.
    windows.open = true;
    shown->HandleMouseDown(kMainButton, beside, 0, 2, 0, 0, nullptr, nullptr);
    EXPECT_EQ(windows.made.size(), 1u) << "an open window is not made again";
    EXPECT_EQ(windows.selected, 1) << "but brought to the front";
    EXPECT_TRUE(devices.calls.empty()) << "clicks beside the icon play nothing";
}

// A drag as the sound view sees it: its types, and what the view decided.
class CSoundTestDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    // Lends the drag's own list. A test fills it before the hit test and later reads which index
    // was accepted.
    const TTypesArray* DropTypes() const override { return &types; }
    void AcceptDropType(int32_t index, bool) override { acceptedType = index; }
    void AcceptSourceSel() override {}
    void SetTargetDrop() override {}
    void SetCantMove(bool on) override { cantMove = on; }
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }
    TTypesArray types;
    // Index 0 is a valid choice, so -1 stands for nothing accepted.
    int32_t acceptedType = -1;
    bool cantMove = false;
};

TEST_F(SoundViewTest, OnlyASoundOrSoundDataDropOntoTheViewAndAlwaysAsACopy) {
    constexpr uint32_t kText = 0x54455854, kPicture = 0x0170C842;
    struct Case {
        const char* what;
        std::vector<uint32_t> offered;
        // The zero-based position of the type the view should take, or -1. Text before sound data
        // gives 1, since the text is passed over; a sound before its data gives 0, since the first
        // usable type wins.
        int32_t taken;
    } cases[] = {
        {"text and a picture", {kText, kPicture}, -1},
        {"text, then sound data", {kText, kSoundDataType}, 1},
        {"a sound before its data", {kCSoundContentsClassTag, kSoundDataType}, 0},
        {"nothing", {}, -1},
    };
    // The sound already has data, so the accepted cases also show that a drop is allowed onto a
    // sound that is not empty.
    CSoundView* shown = ViewOf(SoundWithData(wavePath));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drag is a counted object, so it is created on the heap and given up with Release,
        // not delete.
        auto* drag = new CSoundTestDrag;
        for (uint32_t type : c.offered)
            drag->types.AddType(TTypeInfo{type, 0, 0});
        TViewHitTest test;
        test.point = centre;
        test.message = kHitTestDrag;
        test.dragger = drag;
        // The result starts as true, so a view that refuses the drag has to set it to false
        // itself.
        bool hit = true, goOn = true;
        shown->DoHitTest(&test, &hit, &goOn);
        EXPECT_EQ(drag->acceptedType, c.taken);
        EXPECT_EQ(hit, c.taken >= 0);
        EXPECT_EQ(test.dropHit, c.taken >= 0);
        // An accepted drop also forbids moving, so the place the sound was dragged from keeps it.
        EXPECT_EQ(drag->cantMove, c.taken >= 0);
        drag->Release();
    }
}

TEST_F(SoundViewTest, TheSelectionOffersTheSoundsMenuAndItsCommandsAsTheSoundAllows) {
    TFakeDevices devices;
    CSoundContents* sound = SoundWithData(wavePath);
    TempRef<CSoundSelection> selection(new CSoundSelection(sound, nullptr, 0, ViewOf(sound)));
    // Lets the selection go on every way out of the test, a failed ASSERT included, before
    // TearDown drops the view and the document it refers to.
    struct TDrop {
        TempRef<CSoundSelection>* held;
        ~TDrop() { *held = TempRef<CSoundSelection>(); }
    } drop{&selection};
    TValue menu;
    ASSERT_EQ(selection->GetProperty(kPropContextMenu, &menu, nullptr, false), 0);
    // One menu comes as the reference itself.
    ASSERT_EQ(menu.Type(), kTypeMenuResource);
    TResSpec spec;
    menu.GetResSpec(&spec);
    EXPECT_EQ(spec.id, kSndContextMenu) << "the sound's own menu, not the generic one";

    // Asks through the selection and not the sound, so it covers both the selection's own commands
    // and those it passes on.
    const auto available = [&](uint32_t tag) {
        TMessage query(tag | kMsgQueryBit, nullptr);
        return selection->Message(&query) >= 0;
    };
    EXPECT_TRUE(available(kMsgSndPlay));
    EXPECT_FALSE(available(kMsgSndStop));
    EXPECT_TRUE(available(kMsgSndSelClear | 0x4u));
    TMessage play(kMsgSndPlay, nullptr);
    selection->Message(&play);
    EXPECT_TRUE(sound->IsOpen()) << "the menu's play reaches the sound";
    EXPECT_FALSE(available(kMsgSndPlay));
    EXPECT_TRUE(available(kMsgSndStop));
    EXPECT_TRUE(available(kMsgSndPause));
    TMessage stop(kMsgSndStop, nullptr);
    selection->Message(&stop);
    // Until the stop's notice has been handled the sound is still open, and the check below would
    // fail.
    devices.Deliver();
    EXPECT_FALSE(sound->IsOpen());

    // A clear through the selection can be undone; the cleared sound offers no clear.
    WithUndo(sound);
    TMessage clear(kMsgSndSelClear | 0x4u, nullptr);
    selection->Message(&clear);
    EXPECT_TRUE(Boolean(sound, kPropSndEmpty));
    // The bytes are still there for the undo, so neither clearing nor copying may be decided from
    // the data size; both follow the empty state.
    EXPECT_FALSE(available(kMsgSndSelClear | 0x4u));
    TValue canCopy;
    EXPECT_EQ(selection->GetProperty(kPropSndSelCanCopy, &canCopy, nullptr, false),
              kStatusSndSelNothing);
    EXPECT_EQ(view->Look(), kSndLookEmpty) << "a cleared sound looks empty, its bytes kept";
    undo->Undo();
    EXPECT_FALSE(Boolean(sound, kPropSndEmpty));
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(100, 0x11));
    EXPECT_EQ(view->Look(), kSndLookReady);

    // The sound's own change notices go on to what shows the selection; others are not its.
    CSoundContents* other = NewSound();
    // Both senders are sounds of the same document, so only the sender named in the notice tells
    // them apart. The selected one gives 0, and the other is passed to the base class.
    for (CSoundContents* sender : {sound, other}) {
        TMessage notice(kMsgSelChanged, nullptr);
        const TValue from(sender, kCObjectClassTag);
        notice.SetElement(0x3B027, const_cast<TValue*>(&from), true);
        EXPECT_EQ(selection->ForwardComponentNotice(&notice),
                  sender == sound ? 0 : kStatusPassToBase);
    }
}

// ---- the import's check ----

Bytes Cut(Bytes b, size_t n) {
    // The waveform was taken by value, so the caller's copy stays whole. Every use passes a length
    // below the original size, as a longer one would append zeros.
    b.resize(n);
    return b;
}

TEST(WaveFileTest, TheCheckTellsWholeFilesFromOthersAndDamagedOnes) {
    // Nine samples give 54 bytes: 44 of header, 9 of data and 1 that pads the odd length. The odd
    // count brings the padding rule into the check.
    const Bytes whole = Wave(9);
    Bytes notWave = whole;
    // Offset 8 holds the form name, after the RIFF mark and its size. The container stays valid
    // and only its kind changes.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes bigData = whole;
    // The size field starts at offset 40 and its low byte goes from 9 to 255, while only 10 bytes
    // follow it.
    bigData[40] = 0xFF; // the data chunk's size reaches beyond the file
    Bytes noFormat;
    PutId(&noFormat, "RIFF");
    // The size is right for what follows: 4 bytes of form name, 8 of chunk header and 2 of data.
    // The file is refused for its missing format and not for a wrong length.
    PutLE32(&noFormat, 4 + 8 + 2);
    PutId(&noFormat, "WAVE");
    PutId(&noFormat, "data");
    PutLE32(&noFormat, 2);
    PutLE16(&noFormat, 0);
    Bytes noChannels = whole;
    // The channel count is stored at offsets 22 and 23, low byte first. The high byte is already
    // 0, so this makes the count 0.
    noChannels[22] = 0;
    struct Row {
        const char* name;
        Bytes bytes;
        TWaveFileKind kind;
    };
    // Content that does not start as a waveform is not a wave, whereas anything that does but
    // cannot be used counts as truncated, even with no bytes missing. A cut to 6 ends inside the
    // RIFF size, a cut to 30 inside the format, and 3 bytes off the end take the padding and two
    // samples.
    const Row rows[] = {
        {"whole", whole, TWaveFileKind::kWave},
        {"empty", {}, TWaveFileKind::kNotWave},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         TWaveFileKind::kNotWave},
        {"another RIFF form", notWave, TWaveFileKind::kNotWave},
        {"cut in the header", Cut(whole, 6), TWaveFileKind::kTruncated},
        {"cut in the format", Cut(whole, 30), TWaveFileKind::kTruncated},
        {"cut in the samples", Cut(whole, whole.size() - 3), TWaveFileKind::kTruncated},
        {"data beyond the end", bigData, TWaveFileKind::kTruncated},
        {"samples without format", noFormat, TWaveFileKind::kTruncated},
        {"no channels", noChannels, TWaveFileKind::kTruncated},
    };
    for (const Row& r : rows) {
        TempRef<TStream> stream(new TPtrStream(r.bytes.data(), int32_t(r.bytes.size())));
        EXPECT_EQ(CheckWaveStream(stream.Get()), r.kind) << r.name;
    }
    // This test works on bytes in memory and only has to tell a waveform from another RIFF form.
    EXPECT_TRUE(LooksLikeWave(whole.data(), int32_t(whole.size())));
    EXPECT_FALSE(LooksLikeWave(notWave.data(), int32_t(notWave.size())));
}

TEST_F(SoundTest, TheImportRefusesABadOrDamagedFileWithItsOwnError) {
    struct Row {
        const char* name;
        Bytes bytes;
        int32_t status;
    };
    // The text is 13 bytes long, enough for a RIFF header of 12, so it is refused for its content.
    // The other file keeps 60 of 94 bytes, which is the header and 16 of 50 samples.
    const Row rows[] = {
        {"no.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '!', '!'},
         kStatusSndNotWave},
        {"cut.wav", Cut(Wave(50), 60), kStatusSndDamaged},
    };
    for (const Row& r : rows) {
        const std::string path = folder.path + "/" + r.name;
        WriteFile(path, r.bytes);
        TFileSpec file;
        file.SetNativePath(path);
        SCOPED_TRACE(r.name);
        // The check reports through an exception, and the status in it separates a file of another
        // kind from a damaged waveform.
        EXPECT_ERROR_STATUS(CSndResTranslator::CheckFile(&file), r.status);
    }
    TFileSpec good;
    good.SetNativePath(wavePath);
    EXPECT_NO_THROW(CSndResTranslator::CheckFile(&good));
}

// ---- the real device ----

TEST(WaveDeviceTest, TheRealDeviceRefusesWhatItCannotPlayAndFailsWithoutASoundCard) {
    // The installed devices are the real ones here because every fake puts back what it replaced
    // when it is destroyed.
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    // A missing file is refused at the open already and does not wait for the play to fail.
    EXPECT_EQ(devices.OpenFile("/nonexistent/sound.wav"), 0u);
    // An id that no open has returned is answered with false, for playing as for closing.
    EXPECT_FALSE(devices.Play(12345, 0));
    EXPECT_FALSE(devices.Close(12345));
    // The player program is looked up at run time, so this branch runs only on machines without
    // it. There even an existing path cannot be opened.
    if (HostProcess::FindProgram(HostSound::kWavePlayProgram).empty()) {
        // Without alsa-utils nothing opens.
        EXPECT_EQ(devices.OpenFile("/dev/null"), 0u);
        EXPECT_EQ(devices.OpenNew(), 0u);
    }
}

// A window of the test's thread that keeps the notices it gets.
std::vector<std::pair<uintptr_t, intptr_t>> gNotices;

// A window procedure carries no object of the test, so it stores the notices in a global list. The
// first value of each pair is the notice code and the second the device id; all other messages get
// the default handling.
LRESULT NoticeKeeper(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == HostSound::kMsgWaveNotify) {
        gNotices.emplace_back(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WaveDeviceTest, WithAplayAPlayEndsWithANoticeEvenWithoutASoundCard) {
    if (HostProcess::FindProgram(HostSound::kWavePlayProgram).empty())
        GTEST_SKIP() << "alsa-utils are not installed";
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/short.wav";
    // 80 samples at 8000 a second last 10 milliseconds, so the play is over almost at once.
    WriteFile(path, Wave(80));
    WNDCLASSEXW description;
    description.lpfnWndProc = &NoticeKeeper;
    description.lpszClassName = u"VorlanoWaveNoticeKeeper";
    ASSERT_NE(RegisterClassExW(&description), 0);
    HWND window = CreateWindowExW(0, u"VorlanoWaveNoticeKeeper", u"", 0, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The list is global, so it is emptied before a play whose notices are to be counted.
    gNotices.clear();
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    const HostSound::TWaveDeviceId device = devices.OpenFile(path);
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(devices.Play(device, reinterpret_cast<uintptr_t>(window)));
    // A tenth of a second of sound, or a failure at once without a card: the notice comes well
    // within the bound, which only keeps a broken run from hanging.
    auto awaitNotice = [&] {
        // At most 600 waits of 50 milliseconds, which is 30 seconds, and the loop ends as soon as
        // a notice is in the list.
        for (int waits = 0; gNotices.empty() && waits < 600; ++waits) {
            MSG message{};
            while (PeekMessageW(&message, window, 0, 0, kPMRemove))
                DispatchMessageW(&message);
            // Waits only when the queue has been emptied without a notice. A posted message ends
            // the wait early, and the timeout lets the loop count its tries.
            if (gNotices.empty()) MsgWaitForMultipleObjects(0, nullptr, 50, kQSPostMessage);
        }
    };
    awaitNotice();
    // Exactly one notice per play: a second one could reach a sound that has already closed this
    // device.
    ASSERT_EQ(gNotices.size(), 1u);
    // Both outcomes are right, depending on whether the machine has a sound card. An aborted
    // notice is not, since nobody stopped the play.
    EXPECT_TRUE(gNotices[0].first == HostSound::kWaveNoticeSuccessful ||
                gNotices[0].first == HostSound::kWaveNoticeFailure);
    EXPECT_EQ(gNotices[0].second, intptr_t(device));
    EXPECT_FALSE(devices.Save(device, folder.path + "/never.wav")) << "a play saves nothing";
    // The notice reports the end but does not close the device; the id stays valid until its owner
    // closes it.
    EXPECT_TRUE(devices.Close(device));
    // A recording without a microphone fails the same way and leaves nothing to save.
    if (!HostProcess::FindProgram(HostSound::kWaveRecordProgram).empty()) {
        // Without this the notice of the play would still be in the list and awaitNotice would
        // return before the recording had ended.
        gNotices.clear();
        const HostSound::TWaveDeviceId recorder = devices.OpenNew();
        ASSERT_NE(recorder, 0u);
        // The recording is limited to 100 milliseconds, so with a working microphone it also ends
        // by itself well within the wait.
        ASSERT_TRUE(devices.Record(recorder, 100, reinterpret_cast<uintptr_t>(window)));
        awaitNotice();
        ASSERT_EQ(gNotices.size(), 1u);
        // Only a failed recording must refuse to save. With a microphone the notice reports
        // success, and the test then asks nothing of the saved file.
        if (gNotices[0].first == HostSound::kWaveNoticeFailure) {
            EXPECT_FALSE(devices.Save(recorder, folder.path + "/recorded.wav"));
        }
        EXPECT_TRUE(devices.Close(recorder));
    }
    // The window goes first, because a window class cannot be unregistered while a window of it
    // exists.
    DestroyWindow(window);
    UnregisterClassW(u"VorlanoWaveNoticeKeeper", nullptr);
}

// A sound whose copy fails after it was entered (a list of its own fails to be copied) leaves
// no half copy behind: no entry of the document's list names it and no object stays for it in
// the file.
TEST_F(SoundTest, ASoundWhoseCopyFailsHalfWayLeavesNoHalfCopy) {
    CSoundContents* sound = SoundWithData(wavePath);
    // The sound must have data for the copy to have something to leave behind.
    ASSERT_TRUE(sound->HasData());
    // The helper makes the copies fail and compares the document before and after. Saving and
    // listing the file's objects are handed in as functions, so that it can look at the written
    // file as well as at the component list.
    failing_copy_list::ExpectFailedCopiesLeaveNothing(
        sound, document, [&] { Save(document); }, [&] { return FileObjects(); });
}

} // namespace sound_test
