// The picture reader framework: accesses and the kept stream, sources and their loss, readers
// that only answer information, the clip path read once, lazy streams, notes, the import into a
// picture component, and compressed screen representations (JPEG decoded by djpeg with its
// quality read from its tables, PNG passed by pngcheck).
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/readers/pict_in_stream.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "extensions/tests/Picture/user_thread_scope.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/writers/bitmap_iterator.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_context.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pict_reader_test {

using Bytes = std::vector<uint8_t>;

// The default 16 by 8 size is relied on by tests that expect 16 << 16 and 8 << 16 back from
// GetInfo, so changing it breaks them.
Bytes TestJPEG(int width = 16, int height = 8) {
    jpeg_fixtures::TPicture p;
    p.width = width;
    p.height = height;
    return jpeg_fixtures::Compress(p);
}

// New sets the record to the full length first, since the bytes are then written into it from
// offset 0 in one go.
RItem ItemOf(const Bytes& bytes) {
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    return item;
}

Bytes ItemBytes(const RItem& item) {
    Bytes b(size_t(item.Record()->Size()));
    // An empty vector may give a null data pointer, so an empty record is answered without a read.
    if (!b.empty()) item.Record()->Read(0, b.data(), int32_t(b.size()));
    return b;
}

class PictReaderTest : public KernelTest {
protected:
    // The reader starts without a source. Tests bind one themselves, which lets some of them check
    // what an unbound reader does.
    void SetUp() override {
        KernelTest::SetUp();
        reader = new TTestBitmapReader;
    }
    void TearDown() override {
        // A test may release the reader early to look at what it leaves behind. It must then set
        // the pointer to null, or this line would release it a second time.
        if (reader) reader->Release();
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the teardown, and the
        // empty check skips tests that made no files.
        if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ignored);
        KernelTest::TearDown();
    }
    void BindToItem(const Bytes& bytes) {
        // The local item ends with this call, yet the tests go on reading through the reader.
        // Initialize must therefore not rely on this variable staying alive.
        RItem item = ItemOf(bytes);
        reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    }
    std::string TempPath(const char* name) {
        // The process id keeps test programs running at the same time out of each other's
        // directory. Within one process the path is the same on each call, so a test can put
        // several files side by side.
        tempDir = std::filesystem::temp_directory_path() /
                  ("pict_reader_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(tempDir);
        return (tempDir / name).string();
    }

    TTestBitmapReader* reader = nullptr;
    std::filesystem::path tempDir; // the test's own files, removed when it ends
};

// ---- accesses and streams ----

TEST_F(PictReaderTest, TheLastAccessDisposesBeforeTheReferenceGoes) {
    BindToItem(TestJPEG());
    // Counted before the first access, so the later checks are relative: one reference more than
    // this at the moment of disposal, and exactly this many once both accesses are gone.
    const int32_t references = reader->RefCount();
    reader->AcquireAccess();
    reader->AcquireAccess();
    EXPECT_EQ(reader->AccessCount(), 2);
    // With two accesses open the first release must not dispose, or the other user would lose its
    // data while still reading.
    reader->ReleaseAccess();
    EXPECT_EQ(reader->disposals, 0);
    reader->ReleaseAccess();
    EXPECT_EQ(reader->disposals, 1);
    // Disposed while it still held the access's reference.
    EXPECT_EQ(reader->disposedWithReferences, references + 1);
    EXPECT_EQ(reader->RefCount(), references);
    // A data-item reader reads its item again.
    TTempPictReader again(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    // Sizes are 16.16 fixed point, so 16 pixels come back as 16 << 16.
    EXPECT_EQ(info.width, 16 << 16);
    EXPECT_EQ(info.type, kPictTypeJPEG);
}

TEST_F(PictReaderTest, AFileReaderThatLostItsFileAnswersAClearError) {
    const Bytes jpeg = TestJPEG();
    const std::string path = TempPath("lost.jpg");
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before the reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec spec;
    spec.SetNativePath(path);
    reader->Initialize(nullptr, &spec, nullptr, nullptr, kPictInitImport, 3);
    EXPECT_TRUE(reader->OwnFile());
    EXPECT_TRUE(reader->ImportFlag());
    EXPECT_EQ(reader->Options(), 3);
    EXPECT_EQ(reader->GetInfoFlags(), 0x244A);
    {
        // The inner scope makes this the one access to the file. Leaving it releases the access
        // and disposes the reader, which the checks after the block depend on.
        TTempPictReader access(reader->AcquireAccess());
        TPictDescription info;
        reader->GetInfo(nullptr, &info);
        EXPECT_EQ(info.height, 8 << 16);
    }
    // The last access let the file go: the reader cannot read again.
    EXPECT_EQ(reader->SrcFileSpec(), nullptr);
    EXPECT_FALSE(reader->ImportFlag());
    EXPECT_ERROR_STATUS(reader->AcquireAccess(), kStatusPictNoData);
    // A refused access must not be counted, or a later release would be out of step with the
    // accesses really given.
    EXPECT_EQ(reader->AccessCount(), 0);
    // A reader whose file was removed before the access is refused too.
    TTestBitmapReader* other = new TTestBitmapReader;
    // Initialize succeeds because the file still exists here. The removal comes afterwards, so the
    // error has to come from AcquireAccess, and with its own status: the file is not found,
    // whereas the first reader had no source left at all.
    other->Initialize(nullptr, &spec, nullptr, nullptr, 0, 0);
    std::filesystem::remove(path);
    EXPECT_ERROR_STATUS(other->AcquireAccess(), kFileSpecNotFound);
    // The fixture releases its own reader and knows nothing of this one.
    other->Release();
}

TEST_F(PictReaderTest, OneStreamIsKeptBetweenUses) {
    BindToItem(TestJPEG());
    // An access stays open for the whole test, because a released stream is kept for reuse just
    // while the reader has one.
    TTempPictReader access(reader->AcquireAccess());
    TStream* first = reader->AcquireStream();
    TStream* second = reader->AcquireStream();
    ASSERT_TRUE(first && second);
    // Two streams in use at once must be different objects, since each has a position of its own.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->BufferSize(), kPictStreamBuffer);
    // Moved off the start on purpose: the check for position 0 on the reused stream then proves
    // that it was rewound and not merely left untouched.
    first->SetPos(5);
    reader->ReleaseStream(first);
    TStream* third = reader->AcquireStream();
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->GetPos(), 0);
    reader->ReleaseStream(third);
    // The reader keeps one: the other goes at once.
    const int32_t before = second->RefCount();
    second->AddRef();
    reader->ReleaseStream(second);
    EXPECT_EQ(second->RefCount(), before);
    second->Release();
}

TEST_F(PictReaderTest, WithoutAccessesAReleasedStreamGoesAtOnce) {
    BindToItem(TestJPEG());
    // No access is open here, unlike in the test above, so there is nobody to keep the stream for.
    TStream* s = reader->AcquireStream();
    // Our own reference makes it valid to read the count after the reader has let go. The drop
    // from held to held - 1 is the reader's reference.
    s->AddRef();
    const int32_t held = s->RefCount();
    reader->ReleaseStream(s);
    EXPECT_EQ(s->RefCount(), held - 1);
    s->Release();
}

TEST_F(PictReaderTest, InitializeTakesTheFirstSourceAndNeedsOne) {
    // A refused call leaves the reader usable: the same reader is initialized with real sources
    // further down.
    EXPECT_ERROR_STATUS(reader->Initialize(nullptr, nullptr, nullptr, nullptr, 0, 0),
                        kStatusPictBadRequest);
    // Without a source CreateStream answers null and raises nothing, so its callers have to check
    // the result.
    EXPECT_EQ(reader->CreateStream(), nullptr);
    TempRef<CTransfer> transfer(new CTransfer());
    const TFileSpec spec;
    RItem item = ItemOf(TestJPEG());
    // Three sources are offered together. The data item wins, and the file and the transfer must
    // not be remembered beside it, as the null checks below show.
    reader->Initialize(&item, &spec, transfer.Get(), nullptr, 0, 0);
    EXPECT_FALSE(reader->DataItem().IsEmpty());
    EXPECT_EQ(reader->SrcFileSpec(), nullptr);
    EXPECT_EQ(reader->SourceObject(), nullptr);
    // Released by hand so that the item, which outlives the reader, can be looked at afterwards.
    // It must no longer name an owner. The null then tells TearDown that there is nothing left to
    // release.
    reader->Release();
    reader = nullptr;
    EXPECT_EQ(item.Owner(), nullptr);
}

TEST_F(PictReaderTest, AnInformationOnlyReaderRefusesItsData) {
    reader->SetForInformationOnly(true);
    // No source is bound, so the width of 30 expected below is the one set here. GetInfo has to
    // work in this mode although each way to the data is refused.
    reader->sizeOverride = true;
    reader->overrideWidth = 30;
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    EXPECT_EQ(info.width, 30 << 16);
    EXPECT_EQ(reader->GetInfoFlags(), 0x204A);
    RItem item = ItemOf(TestJPEG());
    // Plain and lazy streams are both refused when asked for. A lazy stream must not be handed out
    // first and fail later when read.
    EXPECT_ERROR_STATUS(reader->AcquireStream(), kStatusPictNoData);
    EXPECT_ERROR_STATUS(reader->AcquireLazyStream(nullptr), kStatusPictNoData);
    EXPECT_ERROR_STATUS(reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0),
                        kStatusPictNoData);
    TToken target;
    EXPECT_ERROR_STATUS(
        reader->DoTranslate(0x80, nullptr, &target, 0, nullptr, 0, nullptr, nullptr, nullptr),
        kStatusPictNoData);
}

TEST_F(PictReaderTest, AMissingClipPathIsReadOnceUntilTheReaderIsDisposed) {
    BindToItem(TestJPEG());
    TTempPictReader access(reader->AcquireAccess());
    EXPECT_EQ(reader->AcquireClipPath(), nullptr);
    EXPECT_EQ(reader->AcquireClipPath(), nullptr);
    // Two requests cost one read. The null answer alone can't tell "not read yet" from "read, and
    // there is none", which is why the state is kept beside the path.
    EXPECT_EQ(reader->clipReads, 1);
    EXPECT_EQ(reader->ClipState(), kClipNone);
    // Assigning null ends the last access and so disposes the reader. The state must fall back to
    // unknown, because the source may be read afresh under the next access; hence the second read
    // counted below.
    access = nullptr;
    EXPECT_EQ(reader->ClipState(), kClipUnknown);
    TTempPictReader again(reader->AcquireAccess());
    EXPECT_EQ(reader->AcquireClipPath(), nullptr);
    EXPECT_EQ(reader->clipReads, 2);
}

TEST_F(PictReaderTest, TheModuleCachesTheReaderOfLazyStreamsWhileTheyLive) {
    BindToItem(TestJPEG());
    // The current module is a global pointer. It is saved here and put back at the end, so later
    // tests don't find the module made here.
    CPictModule* const previous = CPictModule::sPictModule;
    auto* module = new CPictModule();
    {
        TempRef<TStream> first(reader->AcquireLazyStream(nullptr));
        TempRef<TStream> second(reader->AcquireLazyStream(nullptr));
        EXPECT_EQ(module->CachedReader(), reader);
        // Both streams come from the same reader, so the module caches it once and counts two
        // uses.
        EXPECT_EQ(module->CachedReaderUses(), 2);
        // Dropping one stream lowers the uses from 2 to 1 and leaves the reader cached. The end of
        // the block drops the second, and the cache is empty.
        first.Attach(nullptr);
        EXPECT_EQ(module->CachedReaderUses(), 1);
    }
    EXPECT_EQ(module->CachedReader(), nullptr);
    // A cached reader goes with the module.
    TempRef<TStream> kept(reader->AcquireLazyStream(nullptr));
    // Taken after the lazy stream was made, so it includes the reference held by the module's
    // cache. Exactly that one must go with the module.
    const int32_t references = reader->RefCount();
    module->Release();
    EXPECT_EQ(reader->RefCount(), references - 1);
    // The stream in kept is still alive here and is released at the end of the test, after its
    // module. Its release therefore has to cope with a module that no longer caches the reader.
    CPictModule::sPictModule = previous;
}

TEST_F(PictReaderTest, ALazyStreamTakesTheRealStreamWhenRead) {
    const Bytes jpeg = TestJPEG();
    BindToItem(jpeg);
    TempRef<TStream> lazy(reader->AcquireLazyStream(nullptr));
    EXPECT_TRUE(lazy->StreamFlags() & kStreamLazyPicture);
    EXPECT_EQ(lazy->BufferSize(), kPictStreamBuffer);
    // Making the lazy stream must not open the source. The first real stream appears when EoF is
    // asked, since the length can't be known without it.
    EXPECT_TRUE(reader->HandedOutStreams().empty());
    EXPECT_EQ(lazy->EoF(), int32_t(jpeg.size()));
    ASSERT_EQ(reader->HandedOutStreams().size(), 1u);
    Bytes back(jpeg.size());
    lazy->SetPos(0);
    EXPECT_EQ(lazy->ReadMax(int32_t(back.size()), back.data()), int32_t(back.size()));
    EXPECT_EQ(back, jpeg);
    // Seeking and reading went through the stream opened for EoF. A second one would mean that the
    // lazy stream opens the source again on each call.
    EXPECT_EQ(reader->HandedOutStreams().size(), 1u);
}

TEST_F(PictReaderTest, TheTransferPropertyAnswersAStreamTransfer) {
    BindToItem(TestJPEG());
    TTempPictReader access(reader->AcquireAccess());
    TValue out;
    ASSERT_EQ(reader->GetProperty(kTypeTransferObject, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeTransferObject);
    // A null output asks whether the property exists, and the answer must be the same 0 as when
    // the value is fetched.
    EXPECT_EQ(reader->GetProperty(kTypeTransferObject, nullptr, nullptr, false), 0);
    // Without a source there is no stream.
    TTestBitmapReader* empty = new TTestBitmapReader;
    TValue none;
    // Here the missing source comes back as a status and is not raised, unlike the failures
    // checked with EXPECT_ERROR_STATUS.
    EXPECT_EQ(empty->GetProperty(kTypeTransferObject, &none, nullptr, false), kStatusPictNoData);
    empty->Release();
}

// A transfer that remembers what it learns.
class TTakenTransfer : public CTransfer {
public:
    // Answers 0 for other tags as well, so whatever else the reader sets on the transfer passes
    // quietly. A null value counts as not taken.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        if (tag == kPropTransferTaken) taken = value && value->payload != 0;
        return 0;
    }
    bool taken = false;
};

TEST_F(PictReaderTest, ASourceTransferLearnsItsDataWereTaken) {
    TempRef<TTakenTransfer> transfer(new TTakenTransfer);
    // With no item and no file before it, the transfer becomes the source, and ImportDone has
    // something to inform.
    reader->Initialize(nullptr, nullptr, transfer.Get(), nullptr, 0, 0);
    EXPECT_EQ(reader->SourceObject(), transfer.Get());
    reader->ImportDone(nullptr);
    EXPECT_TRUE(transfer->taken);
}

TEST(PictReaderPlacement, ModesBecomePlacementModes) {
    // Of the modes tried, 25 and 26 have a placement of their own. The rest fall to 10, among them
    // 0 and 10 itself.
    const std::pair<int16_t, int16_t> cases[] = {{25, 5}, {26, 6}, {0, 10}, {10, 10}, {3, 10}};
    for (auto [mode, placement] : cases)
        EXPECT_EQ(CPictReader::PlacementMode(mode), placement) << mode;
}

// ---- notes ----

class PictReaderNotesTest : public KernelTest {
protected:
    TEnglishProgramResources resources;
};

// The test goes through three states in order: no user thread, a user thread without a current
// alert, and a thread with one. Notes must arrive in the last state alone.
TEST_F(PictReaderNotesTest, NotesGoToTheCurrentAlertOfAUserThreadOnly) {
    TNoteAlert alert;
    // Without a user thread nothing is posted.
    CPictReader::PostNotes(kStrListProgram, 0x8008, nullptr);
    EXPECT_TRUE(alert.Text().empty());
    TUserThreadScope thread;
    // An assertion and not an expectation, because the following lines work through the thread's
    // loom.
    ASSERT_NE(CUIThread::Current(), nullptr);
    CPictReader::PostNotes(kStrListProgram, 0x8008, nullptr);
    EXPECT_TRUE(alert.Text().empty());
    TNoteAlert* previous = thread.loom->SetCurrentNoteAlert(&alert);
    CPictReader::PostNotes(kStrListProgram, 0x0008, nullptr);
    // The levels are given as a list because a string literal would end at its first zero
    // character.
    EXPECT_EQ(alert.Levels(), std::u16string({0, 0}));
    // A fresh alert, so the levels of this second run aren't appended to those of the first. The
    // call with 0x8008 and a name gives a third entry, at level 1.
    TNoteAlert both;
    thread.loom->SetCurrentNoteAlert(&both);
    CStr name("Picture 1");
    CPictReader::PostNotes(kStrListProgram, 0x8008, &name);
    EXPECT_EQ(both.Levels(), std::u16string({0, 0, 1}));
    // The alerts are locals of this test. Putting the previous one back keeps the loom from
    // pointing at a destroyed alert while the thread scope ends.
    thread.loom->SetCurrentNoteAlert(previous);
}

// ---- screening ----

// A focus that records what it is asked to write: the text's index in the module's list of
// PostScript texts is not known to it, so the texts are told apart by their values.
class TRecordingFocus : public Sorvex::Win::XGDIPlusFocus {
public:
    TRecordingFocus()
        : XGDIPlusFocus(HostGraphics::TGraphics::FromImage(Bitmap(), &status), nullptr) {}
    // The arguments carry no type information, so they must be read in the order and with the
    // types the caller passes: text pointer, value type, count, then the values. A null text is
    // still consumed and leaves the string empty. At most two values are kept.
    void Escape(uint32_t selector, ...) override {
        va_list arguments;
        va_start(arguments, selector);
        TWritten w;
        w.selector = selector;
        if (CStr* text = va_arg(arguments, CStr*)) w.text = text->ToUTF8();
        w.type = va_arg(arguments, uint32_t);
        const int32_t count = va_arg(arguments, int32_t);
        for (int32_t i = 0; i < count && i < 2; ++i)
            w.values.push_back(va_arg(arguments, Fixed));
        va_end(arguments);
        written.push_back(w);
    }
    struct TWritten {
        uint32_t selector = 0;
        std::string text;
        uint32_t type = 0;
        std::vector<Fixed> values;
    };
    std::vector<TWritten> written;

private:
    // Static because it is called while the base class is being constructed, before this object's
    // own members exist. The picture is a mere 2 by 2 pixels: the tests look at the recorded
    // texts, not at pixels.
    static std::shared_ptr<HostGraphics::TBitmap> Bitmap() {
        HostGraphics::TGraphicsStatus made = HostGraphics::TGraphicsStatus::kOk;
        return HostGraphics::TBitmap::Create(2, 2, HostGraphics::kPixelFormat32bppARGB, &made);
    }
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
};

TEST(PictScreening, TheToneRangeAndTheScreenAreWrittenThroughTheFocus) {
    auto* focus = new TRecordingFocus;
    TPSPrintProps props;
    // The full range and no spot function: nothing.
    CPictReader::SendPrintProps(focus, &props);
    EXPECT_TRUE(focus->written.empty());
    props.lower = 1000;
    props.upper = 7500;
    props.shape = 3;
    props.frequency = 60 << 16;
    props.screen = 0x2000; // an eighth of a turn: 45 degrees
    CPictReader::SendPrintProps(focus, &props);
    ASSERT_EQ(focus->written.size(), 3u);
    EXPECT_EQ(focus->written[0].selector, kFocusWriteText);
    EXPECT_EQ(focus->written[0].type, kTypeFixed);
    // (7500 - 1000) / 10000 and (10000 - 7500) / 10000.
    EXPECT_EQ(focus->written[0].values, std::vector<Fixed>({42598, 16384}));
    EXPECT_EQ(focus->written[1].values, std::vector<Fixed>({60 << 16, 45 << 16}));
    // The third write is a text alone, without numbers.
    EXPECT_TRUE(focus->written[2].values.empty());
    // An angle is rounded to hundredths of a degree: 1/3 turn is 120 degrees exactly, 1/7 of a
    // turn 51.43.
    focus->written.clear();
    props.lower = 0;
    props.upper = 10000;
    props.shape = 2;
    // The integer division gives 9362, and 9362 × 360 / 65536 is 51.427 degrees, rounded to 51.43.
    // As 16.16 fixed point that is (5143 × 65536 + 50) / 100 = 3370516.
    props.screen = 0x10000 / 7;
    CPictReader::SendPrintProps(focus, &props);
    // The range is full again, so the tone write drops out and the frequency and angle move from
    // index 1 to index 0.
    ASSERT_EQ(focus->written.size(), 2u);
    EXPECT_EQ(focus->written[0].values[1], Fixed((5143LL * 0x10000 + 50) / 100));
    // Separating without screening: only the tone range would be written.
    focus->written.clear();
    // The range is still the full one from above, so the tone write isn't due either and nothing
    // at all is left to record.
    focus->SetFlags(0x4000, true);
    CPictReader::SendPrintProps(focus, &props);
    EXPECT_TRUE(focus->written.empty());
    focus->Release();
}

// ---- screen representations ----

class ScreenRepTest : public PictReaderTest {
protected:
    // Makes one representation under an access of its own, so the reader is disposed again between
    // calls. If CreateScreenRep raises an error, the access is still released as the scope
    // unwinds, and the check of pending is not reached.
    uint32_t Make(RItem* out, int16_t w, int16_t h) {
        TTempPictReader access(reader->AcquireAccess());
        TScreenRepDescription d;
        d.width = w;
        d.height = h;
        // Set to a nonzero value so that the 0 expected afterwards proves CreateScreenRep cleared
        // it.
        d.pending = 1;
        const uint32_t flavour =
            reader->CreateScreenRep(out, &d, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(d.pending, 0);
        return flavour;
    }
    // The outside tools want a path, so the item is written to the test's own directory, which
    // TearDown removes.
    std::string Write(const RItem& item, const char* name) {
        const Bytes b = ItemBytes(item);
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
};

// The first value of the first quantisation table of a JPEG, or -1.
int FirstQuantValue(const Bytes& b) {
    // The scan starts at 2, behind the two-byte start marker. After the marker FF DB come two
    // length bytes and one byte for precision and table number, so the first value lies at i + 5.
    // The loop condition keeps that index inside the data.
    for (size_t i = 2; i + 5 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDB) return b[i + 5];
    return -1;
}

TEST_F(ScreenRepTest, AnOpaquePictureAtItsOwnSizeIsStoredAsJPEGQuality60) {
    BindToItem(TestJPEG(16, 8));
    RItem out;
    EXPECT_EQ(Make(&out, 16, 8), kScreenRepJPEG);
    ASSERT_FALSE(out.IsEmpty());
    // One drawing, at the picture's own width: the requested size equals it, so no scaling is
    // involved.
    ASSERT_EQ(reader->drawnFrames.size(), 1u);
    EXPECT_EQ(reader->drawnFrames[0].right, 16 << 16);
    const Bytes b = ItemBytes(out);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    // Quality 60 scales the standard luminance table by 80 %: its first value 16 becomes 13.
    EXPECT_EQ(FirstQuantValue(b), 13);
    const std::string djpeg = TestChild::OutsideProgram("/usr/bin/djpeg", "djpeg");
    // The checks that need no outside tool have already run by now, so a machine without djpeg
    // still tests the format and the quality.
    if (djpeg.empty()) GTEST_SKIP() << "djpeg is not installed";
    const auto run = TestChild::RunOutsideTool({djpeg, "-pnm", Write(out, "rep.jpg")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test. P6
    // is the header of a binary colour picture, followed by width and height.
    EXPECT_EQ(run.output.rfind("P6\n16 8\n", 0), 0u);
}

TEST_F(ScreenRepTest, APictureWithTransparencyIsStoredAsPNG) {
    png_memory::TPicture p;
    p.width = 6;
    p.height = 4;
    // The alpha channel is what matters here: JPEG can't store one, so the representation has to
    // be a PNG.
    p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    BindToItem(png_memory::Write(p));
    RItem out;
    EXPECT_EQ(Make(&out, 6, 4), kScreenRepPNG);
    const Bytes b = ItemBytes(out);
    // A PNG starts with an eight-byte signature, of which the first two bytes are compared below.
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(b[0], 0x89);
    EXPECT_EQ(b[1], 'P');
    const std::string pngcheck = TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck");
    if (pngcheck.empty()) GTEST_SKIP() << "pngcheck is not installed";
    const auto run = TestChild::RunOutsideTool({pngcheck, Write(out, "rep.png")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(ScreenRepTest, AReaderThatAsksForPNGGetsPNGAndScaledPicturesAreScaled) {
    BindToItem(TestJPEG(16, 8));
    // The source is opaque and would be stored as JPEG at this point. The reader's own wish
    // overrides that choice.
    reader->flavour = kScreenRepPNG;
    RItem out;
    EXPECT_EQ(Make(&out, 8, 4), kScreenRepPNG);
    // Drawn at its own size, then scaled.
    ASSERT_EQ(reader->drawnFrames.size(), 1u);
    EXPECT_EQ(reader->drawnFrames[0].right, 16 << 16);
    EXPECT_EQ(reader->drawnFrames[0].bottom, 8 << 16);
    // Without a drawing nothing is made.
    reader->drawAnswer = false;
    // A new item, because the one above already holds a PNG and couldn't show that nothing was
    // stored.
    RItem none;
    EXPECT_EQ(Make(&none, 8, 4), 0u);
    EXPECT_TRUE(none.IsEmpty());
}

// The pixels of a stored PNG representation, straight ARGB row by row.
std::vector<uint32_t> PNGPixels(const RItem& item, int32_t* width, int32_t* height) {
    TempRef<TItemStream> stream(new TItemStream(&item));
    TempRef<Sorvex::XPNGBitmap> bitmap;
    bitmap.Attach(new Sorvex::XPNGBitmap(stream.Get(), nullptr, 0));
    *width = bitmap->Width();
    *height = bitmap->Height();
    TempRef<Sorvex::XBitmapOffscreenIterator> pixels;
    pixels.Attach(
        new Sorvex::XBitmapOffscreenIterator(static_cast<Sorvex::IBitmap*>(bitmap.Get())));
    // The iterator takes no coordinates. It moves one pixel on with each call, so it has to be
    // called width × height times, in the order in which the vector is filled.
    std::vector<uint32_t> out(size_t(*width) * size_t(*height));
    for (uint32_t& pixel : out)
        pixels->NextPixel(&pixel);
    return out;
}

// The representation carries the reader's picture, at its own size and scaled to half: every
// pixel opaque and near the mean of the pattern's samples it stands for (swapped or missing
// colours are far off).
TEST_F(ScreenRepTest, RepresentationsCarryThePicture) {
    BindToItem(TestJPEG(16, 8));
    // PNG is lossless, so the tolerances below have to cover the loss of the source JPEG and the
    // scaling, but no second JPEG compression.
    reader->flavour = kScreenRepPNG;
    struct TCase {
        int16_t width;
        int16_t height;
        int step;
        int tolerance;
    };
    // The step is the number of source pixels per stored pixel in each direction: 16 / 8 = 2 for
    // the half size, where one stored pixel stands for a block of 2 by 2.
    for (const TCase c : {TCase{16, 8, 1, 10}, TCase{8, 4, 2, 16}}) {
        SCOPED_TRACE(c.width);
        RItem out;
        ASSERT_EQ(Make(&out, c.width, c.height), kScreenRepPNG);
        int32_t w = 0;
        int32_t h = 0;
        const std::vector<uint32_t> pixels = PNGPixels(out, &w, &h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t pixel = pixels[size_t(y) * size_t(w) + size_t(x)];
                // Opacity is checked for the pixels left out below as well, since the sharp edge
                // affects their colours and not their alpha.
                ASSERT_EQ(pixel >> 24, 0xFFu) << x << "," << y;
                for (int k = 0; k < 3; ++k) {
                    // The mean of the source pixels this one stands for; pixels within two of
                    // where the blue wraps round (a sharp edge the JPEG blurs into every
                    // channel) are left out.
                    const int lastX = c.step * x + c.step - 1 + 2;
                    const int lastY = c.step * y + c.step - 1 + 2;
                    // The test uses the offset 2 * 60 for all three channels, so a pixel is
                    // compared in full or not at all. At full size, pixel (10, 5) gives 12 × 7 + 7
                    // × 5 + 120 = 239 and is compared; pixel (15, 7) gives 17 × 7 + 9 × 5 + 120 =
                    // 284 and is left out.
                    if (lastX * 7 + lastY * 5 + 2 * 60 > 255) continue;
                    int sum = 0;
                    for (int dy = 0; dy < c.step; ++dy)
                        for (int dx = 0; dx < c.step; ++dx)
                            sum += jpeg_fixtures::Sample(c.step * x + dx, c.step * y + dy, k);
                    const int expected = sum / (c.step * c.step);
                    // Shifts of 16, 8 and 0 pick red, green and blue out of the ARGB word for k =
                    // 0, 1 and 2.
                    const int got = int((pixel >> (16 - 8 * k)) & 0xFF);
                    EXPECT_NEAR(got, expected, c.tolerance) << x << "," << y << " " << k;
                }
            }
        }
    }
}

TEST_F(ScreenRepTest, EmptySizesFailAndLargePicturesAreDrawnAtTheRepresentationSize) {
    BindToItem(TestJPEG());
    RItem out;
    // Width and height are tried separately, so a check of just one of them would not pass.
    EXPECT_ERROR_STATUS(Make(&out, 0, 4), kStatusPictBadRequest);
    EXPECT_ERROR_STATUS(Make(&out, 4, 0), kStatusPictBadRequest);
    reader->sizeOverride = true;
    // One column more than 4096 × 4096, the smallest step over the limit in width. Together with
    // the exact 4096 case below it pins the limit from both sides.
    reader->overrideWidth = 4097;
    reader->overrideHeight = 4096;
    // The list grows with each drawing, so it is emptied before each measured call to keep index 0
    // the frame of that call.
    reader->drawnFrames.clear();
    Make(&out, 20, 10);
    ASSERT_EQ(reader->drawnFrames.size(), 1u);
    EXPECT_EQ(reader->drawnFrames[0].right, 20 << 16);
    EXPECT_EQ(reader->drawnFrames[0].bottom, 10 << 16);
    // Exactly 4096 × 4096 is still drawn at its own size.
    reader->overrideWidth = 4096;
    reader->drawnFrames.clear();
    Make(&out, 20, 10);
    ASSERT_EQ(reader->drawnFrames.size(), 1u);
    EXPECT_EQ(reader->drawnFrames[0].right, 4096 << 16);
    // Not a bitmap reader: drawn at the representation's size; nothing drawn is transparent.
    reader->bitmapReader = false;
    reader->drawnFrames.clear();
    EXPECT_EQ(Make(&out, 20, 10), kScreenRepPNG);
    EXPECT_EQ(reader->drawnFrames[0].right, 20 << 16);
    // Opaque but for the last pixel: still PNG.
    reader->allButLastPixel = true;
    EXPECT_EQ(Make(&out, 4, 2), kScreenRepPNG);
    int32_t w = 0;
    int32_t h = 0;
    const std::vector<uint32_t> pixels = PNGPixels(out, &w, &h);
    // 4 × 2 pixels. Index 7 is the last one, so the search for transparency must run right to the
    // end; stopping one pixel short would wrongly choose JPEG.
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels[6] >> 24, 0xFFu);
    EXPECT_NE(pixels[7] >> 24, 0xFFu);
}

TEST(ScreenRepScale, TheScaleIsLoweredWhenItOvershoots) {
    struct Case {
        int32_t to, from;
        Fixed scale;
    };
    // The last three rows overshoot when merely rounded. For 20990 / 65760 the rounded scale is
    // 0x51B7 = 20919, and 20919 × 65760 / 65536 rounds to 20991, one pixel too many. The scale is
    // then lowered by 655, about a hundredth. For 2 / 3 the scale is rounded up to 0xAAAB, yet 3 ×
    // 0xAAAB still rounds to 2, so it stays.
    const Case cases[] = {
        {10, 10, 0x10000},
        {5, 10, 0x8000},
        {1, 3, 0x5555},
        {2, 3, 0xAAAB},
        {7, 9, 0xC71C},
        {20990, 65760, 0x51B7 - 655},
        {2999, 66187, 0xB9A - 655},
        {10995, 66250, 0x2A7D - 655},
    };
    for (const Case& c : cases) {
        const Fixed s = CPictReader::RepScale(c.to, c.from);
        EXPECT_EQ(s, c.scale) << c.to << "/" << c.from;
        // The rule behind the table: the scaled size, rounded to whole pixels, must not exceed the
        // target.
        EXPECT_LE((int64_t(s) * c.from + 0x8000) >> 16, c.to);
    }
    // Sizes are in points of 1/72 inch and the second argument is the resolution: 16 points at 144
    // per inch give 32 pixels, and 10 at 100 give 13.9, rounded to 14. With a resolution of 0 the
    // size is taken as it stands, so 1.5 becomes 2.
    EXPECT_EQ(CPictReader::PixelsOf(16 << 16, 72 << 16), 16);
    EXPECT_EQ(CPictReader::PixelsOf(16 << 16, 144 << 16), 32);
    EXPECT_EQ(CPictReader::PixelsOf(0x18000, 0), 2);
    EXPECT_EQ(CPictReader::PixelsOf(10 << 16, 100 << 16), 14);
}

} // namespace pict_reader_test

namespace pict_reader_test {

constexpr Fixed Pt(int32_t points) {
    return points << 16;
}

// Where the whole picture lies when its cropped part fills the frame; a crop whose whole picture
// lies beyond what a frame can hold leaves the picture in its frame.
TEST_F(PictReaderTest, TheUncroppedFrameHoldsTheWholePictureOrStaysTheFrame) {
    const TRect frame(Pt(10), Pt(20), Pt(110), Pt(120));
    // The picture is 200 by 200 points and the frame 100 by 100. The quarter crop fills the frame
    // at scale 1, so the whole starts 100 points before it: 10 - 100 = -90 and 20 - 100 = -80. The
    // left half is scaled by 1 across and by 1/2 down, giving 200 by 100. A crop 1/65536 point
    // wide would need a picture of about 1.3 billion points, far beyond 16.16, and an empty crop
    // has no scale, so both keep the frame.
    const struct {
        const char* what;
        TRect crop;
        TRect whole;
    } cases[] = {
        {"not cropped", kPictNotCropped, frame},
        {"the right bottom quarter", TRect(Pt(100), Pt(100), Pt(200), Pt(200)),
         TRect(Pt(-90), Pt(-80), Pt(110), Pt(120))},
        {"the left half", TRect(0, 0, Pt(100), Pt(200)), TRect(Pt(10), Pt(20), Pt(210), Pt(120))},
        {"the narrowest crop", TRect(0, 0, 1, 1), frame},
        {"the narrowest crop at the far corner", TRect(Pt(199), Pt(199), Pt(199) + 1, Pt(199) + 1),
         frame},
        {"an empty crop", TRect(Pt(50), Pt(50), Pt(50), Pt(60)), frame},
    };
    // The holder owns the contents. The plain pointer beside it is good for as long as the holder
    // lives.
    TSafeObjPtr held(new CPictContents(nullptr, 0));
    auto* contents = static_cast<CPictContents*>(held.Get());
    // Set by hand because the contents are made without a picture; the crops in the table are
    // measured against this size.
    contents->PictInfo().size = TPoint(Pt(200), Pt(200));
    for (const auto& c : cases)
        EXPECT_EQ(CPictReader::UncroppedFrame(frame, c.crop, contents), c.whole) << c.what;
}

} // namespace pict_reader_test
