/*
 * Drives compound files through the manager, the storages it opens or creates, and the streams
 * those storages hand out by name. The fixture gives each of its tests a fresh manager and a
 * temporary folder. Files are written in one scope and reopened only after the writing objects
 * have been given up, so what is read back comes from the file. Two tests check the format against
 * olefile and the gsf command, which must be installed where they run. The last test calls the Stg
 * functions directly, without a manager.
 */
#include "transfer/ole/ole_storage.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_automation.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace TransferTest;

namespace {

CStr* Name(const char* text) {
    return CStr::Create(text);
}

class OleStorageTest : public ::testing::Test {
protected:
    // The manager is counted by references, so TearDown gives back the one from new with Release.
    // The TempRef locals of a test body have ended by then, and no storage is left using the
    // manager.
    void SetUp() override { manager = new COleMgr; }
    void TearDown() override { manager->Release(); }

    // A compound file made by us: a stream "alpha" and a storage "sub" with a stream "beta".
    void MakeFile(const std::string& path) {
        // ASSERT in this helper leaves only MakeFile, not the calling test, which goes on and
        // fails later when it opens the file.
        TempRef<COleStorage> root(manager->CreateOleStorage(SpecOf(path)));
        ASSERT_NE(root.Get(), nullptr);
        TempRef<CStr> alpha(Name("alpha"));
        TempRef<COleStream> stream(root->OpenOleStream(*alpha.Get(), true));
        ASSERT_NE(stream.Get(), nullptr);
        stream->Write(5, "hello");
        stream->Close();
        IStorage* sub = nullptr;
        ASSERT_EQ(root->Storage()->CreateStorage(u"sub", kOleCreateElementMode, 0, 0, &sub), kSOK);
        TempRef<COleStorage> inner(new COleStorage(manager, sub));
        // The wrapper has to hold its own reference, because inner goes on using the storage after
        // this one is given back.
        sub->Release();
        TempRef<CStr> beta(Name("beta"));
        TempRef<COleStream> second(inner->OpenOleStream(*beta.Get(), true));
        // This stream is not closed by hand. The locals end in reverse order, second before inner
        // and root last, so the file is complete only once MakeFile has returned.
        second->Write(3, "xyz");
    }

    TTempFolder folder;
    COleMgr* manager = nullptr;
};

// The bytes of a stream, read through the program's stream operations.
std::string Content(COleStream* stream) {
    // The string is sized from EoF and filled with zeros. The count that Read delivers is not
    // looked at, so a short read shows up as trailing zeros in the comparison.
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    stream->SetPos(0);
    stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

TEST_F(OleStorageTest, OpeningAMissingOrForeignFileFails) {
    const std::string missing = folder / "missing.doc";
    EXPECT_ERROR_STATUS(manager->OpenOleStorage(SpecOf(missing)), kFileSpecNotFound);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the file was not touched";

    const std::string text = folder / "plain.txt";
    // The text is longer than the 512 bytes of a compound file header, so the refusal can't come
    // from a file that is too short.
    WriteFile(text, std::string(2048, 'x'));
    try {
        TempRef<COleStorage> opened(manager->OpenOleStorage(SpecOf(text)));
        ADD_FAILURE() << "a text file opened as a compound file";
    } catch (CException* e) {
        // The class is checked before the cast, since Result belongs to the HRESULT exception
        // alone. The exception arrives as a counted pointer and the catcher releases it.
        ASSERT_TRUE(e->IsA(kCHRESULTExceptionClassTag));
        EXPECT_EQ(static_cast<CHRESULTException*>(e)->Result(), kSTGEFileAlreadyExists);
        e->Release();
    }
    EXPECT_EQ(ReadFile(text), std::string(2048, 'x'));

    // A file specification that names nothing is refused as a bad parameter, and a wrapper around
    // a null storage fails in its constructor.
    EXPECT_ERROR_STATUS(manager->CreateOleStorage(TFileSpec()), kStatusBadParameter);
    EXPECT_ERROR_STATUS(COleStorage(manager, nullptr), kStatusMissing);
}

TEST_F(OleStorageTest, AbsentElementsAreNullAndPresentOnesReadBack) {
    const std::string path = folder / "made.ole";
    MakeFile(path);
    TempRef<COleStorage> root(manager->OpenOleStorage(SpecOf(path)));
    TempRef<CStr> nothing(Name("nothing"));
    // With false as the second argument an absent name gives null and raises nothing, unlike the
    // creating call further down, which throws.
    EXPECT_EQ(root->OpenOleStream(*nothing.Get(), false), nullptr);
    EXPECT_EQ(root->OpenSubStorage(*nothing.Get()), nullptr);
    TempRef<CStr> alpha(Name("alpha"));
    TempRef<COleStream> stream(root->OpenOleStream(*alpha.Get(), false));
    ASSERT_NE(stream.Get(), nullptr);
    // Whether a stream can be written follows from how it was opened: here without creating, in a
    // file opened by OpenOleStorage.
    EXPECT_FALSE(stream->IsWritable());
    EXPECT_EQ(stream->BSEoF(), 5);
    EXPECT_EQ(Content(stream.Get()), "hello");
    TempRef<CStr> sub(Name("sub"));
    TempRef<COleStorage> inner(root->OpenSubStorage(*sub.Get()));
    ASSERT_NE(inner.Get(), nullptr);
    EXPECT_EQ(inner->Manager(), manager);
    TempRef<CStr> beta(Name("beta"));
    TempRef<COleStream> second(inner->OpenOleStream(*beta.Get(), false));
    ASSERT_NE(second.Get(), nullptr);
    EXPECT_EQ(Content(second.Get()), "xyz");
    // A stream is no storage and a storage no stream.
    EXPECT_EQ(root->OpenSubStorage(*alpha.Get()), nullptr);
    // A file that is read refuses new elements.
    TempRef<CStr> fresh(Name("fresh"));
    try {
        TempRef<COleStream> made(root->OpenOleStream(*fresh.Get(), true));
        ADD_FAILURE() << "a stream was made in a file opened for reading";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCErrorExceptionClassTag));
        e->Release();
    }
}

TEST_F(OleStorageTest, AWrittenStreamGrowsEmptiesAndClosesAsAProgramStream) {
    const std::string path = folder / "written.ole";
    {
        TempRef<COleStorage> root(manager->CreateOleStorage(SpecOf(path)));
        TempRef<CStr> name(Name("data"));
        TempRef<COleStream> stream(root->OpenOleStream(*name.Get(), true));
        ASSERT_TRUE(stream->IsWritable());
        EXPECT_EQ(stream->BSEoF(), 0);
        stream->BSWrite(4, 0, "abcd");
        EXPECT_EQ(stream->BSEoF(), 4);
        // The size becomes offset plus count, 10 + 2 = 12, and bytes 4 to 9 between the old end
        // and the new data read as zeros.
        stream->BSWrite(2, 10, "zz");
        EXPECT_EQ(stream->BSEoF(), 12) << "a write past the end extends the stream";
        char buffer[16] = {};
        // The arguments are count, offset and buffer. Sixteen bytes are asked for from offset 2,
        // but only 12 - 2 = 10 exist: "cd", six zeros and "zz".
        EXPECT_EQ(stream->BSRead(16, 2, buffer), 10);
        // Both strings get an explicit length, because one built from a plain literal would end at
        // the first zero byte.
        EXPECT_EQ(std::string(buffer, 10), std::string("cd\0\0\0\0\0\0zz", 10));
        stream->BSSetEoF(0);
        EXPECT_EQ(stream->BSEoF(), 0);
        stream->SetSex(true);
        *stream.Get() << static_cast<uint32_t>(0x01020304);
        // Flush comes before the size is looked at, so that the value put with << has reached the
        // stream. The size of 4 also shows that the BSWrite calls at explicit offsets did not move
        // the position << writes at.
        stream->Flush();
        EXPECT_EQ(stream->BSEoF(), 4);
        EXPECT_EQ(stream->BSRead(4, 0, buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "\x01\x02\x03\x04") << "high byte first as asked";

        // Creating the stream again empties it.
        TempRef<COleStream> again(root->OpenOleStream(*name.Get(), true));
        EXPECT_EQ(again->BSEoF(), 0);
        again->BSWrite(3, 0, "new");
        again->Close();
        EXPECT_TRUE(again->IsClosed());
        EXPECT_EQ(again->BSRead(3, 0, buffer), 0) << "a closed stream reads nothing";
        EXPECT_EQ(again->BSEoF(), 0);
        again->BSWrite(3, 0, "old"); // nothing when closed
        // Neither this nor the write above may reach the file. The reopened stream below still
        // reads "new", not "old", and isn't seven bytes long.
        again->BSSetEoF(7);
    }
    TempRef<COleStorage> read(manager->OpenOleStorage(SpecOf(path)));
    TempRef<CStr> name(Name("data"));
    TempRef<COleStream> stream(read->OpenOleStream(*name.Get(), false));
    ASSERT_NE(stream.Get(), nullptr);
    EXPECT_EQ(Content(stream.Get()), "new");
}

// The elements olefile lists, "path size" a line, and the content of "alpha".
TEST_F(OleStorageTest, FilesWeWriteAreReadByOlefileAndGsf) {
    const std::string path = folder / "shared.ole";
    MakeFile(path);
    const std::string script = folder / "list.py";
    WriteFile(script, "import olefile, sys\n"
                      "ole = olefile.OleFileIO(sys.argv[1])\n"
                      "for e in sorted(ole.listdir()):\n"
                      "    print('/'.join(e), ole.get_size('/'.join(e)))\n"
                      "print(ole.openstream('alpha').read().decode())\n");
    // By default listdir gives streams and not storages, so "sub" appears only as part of the path
    // "sub/beta".
    const std::string listed = CommandOutput("/usr/bin/python3 " + script + " " + path);
    EXPECT_EQ(listed, "alpha 5\nsub/beta 3\nhello\n");
    // Error output is merged in, so a failing command explains itself in the assertion message.
    // Only the names are searched for, which leaves the layout of the listing open.
    const std::string gsfList = CommandOutput("gsf list " + path + " 2>&1");
    EXPECT_NE(gsfList.find("alpha"), std::string::npos) << gsfList;
    EXPECT_NE(gsfList.find("sub"), std::string::npos) << gsfList;
    EXPECT_EQ(CommandOutput("gsf cat " + path + " sub/beta"), "xyz");
}

TEST_F(OleStorageTest, FilesMadeByGsfAreReadByUs) {
    const std::string tree = folder / "tree";
    std::filesystem::create_directories(tree + "/inner");
    WriteFile(tree + "/WordDocument", "word bytes");
    WriteFile(tree + "/inner/deep", "deep");
    const std::string path = folder / "gsf.ole";
    CommandOutput("gsf createole " + path + " " + tree + " 2>&1");
    // The output of the command is dropped, so a failed or absent gsf is noticed here by the
    // missing file.
    ASSERT_TRUE(std::filesystem::exists(path));
    TempRef<COleStorage> root(manager->OpenOleStorage(SpecOf(path)));
    // gsf puts the folder itself into the root.
    TempRef<CStr> top(Name("tree"));
    TempRef<COleStorage> folderStorage(root->OpenSubStorage(*top.Get()));
    ASSERT_NE(folderStorage.Get(), nullptr);
    TempRef<CStr> word(Name("WordDocument"));
    TempRef<COleStream> stream(folderStorage->OpenOleStream(*word.Get(), false));
    ASSERT_NE(stream.Get(), nullptr);
    EXPECT_EQ(Content(stream.Get()), "word bytes");
    TempRef<CStr> inner(Name("inner"));
    // Each call goes down one level by a single name, so "deep" is reached through "tree" and then
    // "inner".
    TempRef<COleStorage> innerStorage(folderStorage->OpenSubStorage(*inner.Get()));
    ASSERT_NE(innerStorage.Get(), nullptr);
    TempRef<CStr> deep(Name("deep"));
    TempRef<COleStream> deepStream(innerStorage->OpenOleStream(*deep.Get(), false));
    ASSERT_NE(deepStream.Get(), nullptr);
    EXPECT_EQ(Content(deepStream.Get()), "deep");
}

TEST(OleStorageResults, TheHostsFailuresBecomeTheProgramsErrors) {
    // Opening an element maps the results as the table says; absent is no failure.
    IStorage* storage = nullptr;
    EXPECT_EQ(
        StgOpenStorage(u"/nonexistent/file.doc", nullptr, kOleOpenFileMode, nullptr, 0, &storage),
        kSTGEFileNotFound);
    // A failed open leaves the pointer null, so there is nothing to release.
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(StgOpenStorage(u"", nullptr, kOleOpenFileMode, nullptr, 0, &storage),
              kSTGEInvalidName);
    const uint8_t junk[600] = {1, 2, 3};
    EXPECT_EQ(StgOpenStorageOnBytes(junk, sizeof junk, &storage), kSTGEFileAlreadyExists);
    // Only the sign is checked: a failing HRESULT is negative, and the exact code is left open.
    EXPECT_EQ(StgCreateDocfile(u"/nonexistent-folder/x.ole", kOleCreateFileMode, 0, &storage) < 0,
              true);
}

} // namespace
