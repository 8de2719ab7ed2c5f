/*
 * Runs the file operations of TFileSpec against real files in temporary folders: creating,
 * opening, numbering, replacing, copying, renaming and deleting. SpecOf turns a path into a spec,
 * the spec hands out a stream, and after the stream is released ReadFile or NamesIn looks at the
 * disk itself. Failures are compared as the number CodeOf answers, 0 standing for no failure.
 * Situations that would harm the test process or need a second one, such as a file size limit, a
 * held file, a kill or a race, happen in forked children that report back by exit code or through
 * a pipe.
 */
#include "transfer/files/file_spec.h"

#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "host/files/file_access.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace TransferTest;

// The stream takes the length first and as int32_t; the longest text written this way here has
// 200000 bytes, far inside that range.
void Write(TStream* stream, const std::string& text) {
    stream->Write(static_cast<int32_t>(text.size()), text.data());
}

// The conversion stands in the return expression so that it runs while name, the string FileName
// is handed, is still alive.
std::string NameOf(const TFileSpec& spec) {
    CStr name;
    return spec.FileName(&name)->ToUTF8();
}

// Sets TMPDIR for the test's time and puts the old value back.
class TTemporaryFolderOverride {
public:
    explicit TTemporaryFolderOverride(const std::string& folder) {
        // The value is copied at once, as setenv may invalidate the pointer getenv gave.
        if (const char* old = std::getenv("TMPDIR")) saved = old, had = true;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // A variable that was unset is unset again rather than set to an empty string, since getenv
    // tells the two apart.
    ~TTemporaryFolderOverride() {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string saved;
    // An empty saved alone could mean either an unset TMPDIR or one set to nothing.
    bool had = false;
};

// Runs body in a child process and answers its exit code (-1 when it died of a signal).
template <class Body>
int InChild(Body body) {
    // The child works on a copy of the parent's memory: body can read the caller's variables, but
    // its changes to them are lost. What comes back is the exit code and whatever was done on the
    // disk.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        // No exception may leave the child, or it would unwind into its copy of the test runner
        // and go on with the tests there. Leaving by _exit also skips the destructors of the
        // caller's objects, which the parent still uses.
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, and then lies in 0 to 255, so -1
    // cannot be mistaken for a code of the body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Create and Open have three outcomes a caller must tell apart: a stream it has to release, null,
// and an exception with a code.
TEST(FileOperations, CreateOpenAndPermissions) {
    TTempFolder temp;
    TFileSpec spec = SpecOf(temp / "a.dat");
    TStream* s = spec.Create(false, kPermReadWriteShared);
    Write(s, "first");
    s->Release();
    // The first stream is already released, so 80 comes from the file being there and not from it
    // being in use.
    EXPECT_EQ(CodeOf([&] { spec.Create(false, kPermReadWriteShared); }), 80);
    s = spec.Create(true, kPermReadWriteShared);
    EXPECT_EQ(s->EoF(), 0) << "replacing empties the file";
    s->Release();

    WriteFile(temp / "ro.txt", "read only");
    TFileSpec readOnly = SpecOf(temp / "ro.txt");
    // The attribute is put on the file itself: from here a request for writing throws 5, while one
    // for reading still gets a stream.
    readOnly.Attributes(kFileAttributeReadOnly);
    EXPECT_EQ(CodeOf([&] { readOnly.Open(kPermReadWriteShared); }), 5);
    s = readOnly.Open(kPermReadShared);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->EoF(), 9);
    s->Release();

    // Null is the good outcome here: the file could be had with this permission, and there is no
    // stream to release. A refusal would be an exception.
    EXPECT_EQ(spec.Open(kPermReadWriteExclusive), nullptr) << "permission 0 only tests";
    // The code tells how much of the path is missing: 2 for the last name in an existing folder, 3
    // for a folder on the way. A spec that names nothing counts as the first.
    EXPECT_EQ(CodeOf([&] { SpecOf(temp / "missing").Open(kPermReadShared); }), 2);
    EXPECT_EQ(CodeOf([&] { SpecOf(temp / "no/missing").Open(kPermReadShared); }), 3);
    EXPECT_EQ(CodeOf([] { TFileSpec().Open(kPermReadShared); }), 2);
}

TEST(FileOperations, AFileAnotherProcessHoldsIsASharingViolation) {
    TTempFolder temp;
    WriteFile(temp / "held.dat", "x");
    // Two pipes fix the order of events. The child writes to ready once it has the file, then
    // waits on release until the parent has made its test. Without them the parent could come
    // before the child's Open or after its exit.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        TFileSpec held = SpecOf(temp / "held.dat");
        // The stream is not released here, because the file must stay held while the parent tests
        // it; the end of the process closes it.
        TStream* s = held.Open(kPermReadWriteOnly);
        // An Open that answered null is reported as n, so that the parent fails at its check of
        // the child and not later with a misleading code.
        const char c = s ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        char wait;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has reported, so the test below meets a file that is already held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    TFileSpec spec = SpecOf(temp / "held.dat");
    EXPECT_EQ(CodeOf([&] { spec.Open(kPermReadWriteExclusive); }), kFileSpecSharingViolation);
    (void)!::write(release[1], "g", 1);
    ::waitpid(pid, nullptr, 0);
    // The child has been waited for, so its hold on the file is gone and the same call answers
    // null with no exception.
    EXPECT_EQ(spec.Open(kPermReadWriteExclusive), nullptr);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(FileOperations, TemporaryFilesAreNumberedAndGoWhenClosed) {
    TTempFolder temp;
    // Declared after temp and therefore destroyed before it: TMPDIR has its old value back before
    // the folder object goes.
    TTemporaryFolderOverride tmp(temp.path);
    TFileSpec first, second;
    // With no name given the files are called Vln.tmp. The first is still open, and so still
    // there, when the second is made, which is why that one gets -1.
    TStream* a = first.CreateTempFile(nullptr, kPermReadWriteShared);
    TStream* b = second.CreateTempFile(nullptr, kPermReadWriteShared);
    EXPECT_EQ(first.NativePath(), temp / "Vln.tmp");
    EXPECT_EQ(second.NativePath(), temp / "Vln-1.tmp");
    EXPECT_TRUE(first.Exists());
    // Releasing the stream is what removes the file; the spec keeps the path, so Exists can be
    // asked afterwards.
    a->Release();
    b->Release();
    EXPECT_FALSE(first.Exists());
    EXPECT_FALSE(second.Exists());

    // A given name is used by its last component only.
    const CStr name(u"../../escape/name.txt");
    TFileSpec named;
    TStream* c = named.CreateTempFile(&name, kPermReadWriteShared);
    EXPECT_EQ(named.NativePath(), temp / "name.txt");
    c->Release();
}

TEST(FileOperations, FreeNamesCountInHexadecimal) {
    TTempFolder temp;
    WriteFile(temp / "x.dat", "");
    // With x.dat and x-1 to x-9 taken, the next free number is ten, which is written as the single
    // digit a.
    for (int i = 1; i <= 9; ++i)
        WriteFile(temp / ("x-" + std::to_string(i) + ".dat"), "");
    TFileSpec spec = SpecOf(temp / "x.dat");
    TStream* s = spec.CreateWithArbitrate(kPermReadWriteShared);
    // The spec is changed to the name that was found, so a caller learns from it which file it
    // got.
    EXPECT_EQ(NameOf(spec), "x-a.dat");
    s->Release();

    // A name at the longest length is shortened in front of the number.
    const std::string longName = std::string(251, 'n') + ".dat";
    // 251 letters and .dat make 255 bytes, the longest name common Linux file systems take. Adding
    // -1 needs two more, so the letters are cut to 249: 249 + 2 + 4 is 255 again.
    WriteFile(temp / longName, "");
    TFileSpec longSpec = SpecOf(temp / longName);
    s = longSpec.CreateWithArbitrate(kPermReadWriteShared);
    EXPECT_EQ(NameOf(longSpec), std::string(249, 'n') + "-1.dat");
    s->Release();
}

TEST(FileOperations, RacingProcessesNeverShareAFile) {
    TTempFolder temp;
    // All the children ask for race.dat at about the same time. Finding a free name and making the
    // file have to be one step, or two children could end up with the same one.
    constexpr int kChildren = 8;
    int names[2];
    ASSERT_EQ(::pipe(names), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            TFileSpec spec = SpecOf(temp / "race.dat");
            TStream* s = spec.CreateWithArbitrate(kPermReadWriteOnly);
            // Each child writes its own process number, so a proper file holds nothing but digits.
            const std::string mine = std::to_string(::getpid());
            Write(s, mine);
            s->Release();
            // The line goes out in one short write. Writes to a pipe up to PIPE_BUF bytes are not
            // split, so the lines of different children do not mix.
            const std::string line = spec.NativePath() + "\n";
            (void)!::write(names[1], line.data(), line.size());
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Waiting before reading works because eight short lines fit into the pipe's buffer. With much
    // more output the children would block in write and the parent here.
    for (pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
    ::close(names[1]);
    std::string all;
    char buffer[4096];
    ssize_t n;
    // The parent closed its own write end first; while that was open, read would wait for more and
    // not answer 0 at the end.
    while ((n = ::read(names[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<size_t>(n));
    ::close(names[0]);
    // Equal paths fall together in a set, so a size of eight means eight different files.
    std::set<std::string> distinct;
    size_t start = 0;
    // Cuts the text at each newline; start moves one past it, and the loop ends when no newline is
    // left.
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        distinct.insert(all.substr(start, end - start));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kChildren));
    for (const std::string& path : distinct)
        EXPECT_EQ(ReadFile(path).find_first_not_of("0123456789"), std::string::npos)
            << "one writer per file: " << ReadFile(path);
}

TEST(FileOperations, ReplaceMovesTheNewFileInAndKeepsTheStreamsPosition) {
    TTempFolder temp;
    WriteFile(temp / "doc.vld", "old contents");
    TFileSpec oldFile = SpecOf(temp / "doc.vld");
    TFileSpec newFile = SpecOf(temp / "doc-new.vld");
    auto* stream = static_cast<TFileStream*>(newFile.Create(false, kPermReadWriteOnly));
    Write(stream, "new contents");
    // Position 4 is the c of "new contents". After the replacement the same stream writes CONT
    // there, over bytes 4 to 7 of what is now doc.vld, and the file reads "new CONTents".
    stream->SetPos(4);
    oldFile.Replace(newFile, stream);
    EXPECT_EQ(stream->GetPos(), 4);
    Write(stream, "CONT");
    stream->Release();
    EXPECT_EQ(ReadFile(temp / "doc.vld"), "new CONTents");
    EXPECT_FALSE(newFile.Exists());
    // The spec of the old file still names the same path; what lies under it has changed.
    EXPECT_EQ(oldFile.NativePath(), temp / "doc.vld");

    // A missing new file leaves the old one as it was.
    EXPECT_EQ(CodeOf([&] { oldFile.Replace(SpecOf(temp / "gone.vld"), nullptr); }), 2);
    EXPECT_EQ(ReadFile(temp / "doc.vld"), "new CONTents");
}

TEST(FileOperations, ReplaceLeavesTheOldFileWholeWhenTheWriterIsKilled) {
    TTempFolder temp;
    const std::string old(100000, 'o');
    WriteFile(temp / "doc.vld", old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The writer saves a new version and dies before it replaces the old file.
        TFileSpec newFile = SpecOf(temp / "doc-new.vld");
        TStream* s = newFile.Create(false, kPermReadWriteOnly);
        Write(s, std::string(50000, 'n'));
        // Brings the bytes out of the stream before the parent is told, so the kill comes when the
        // new version is already written.
        s->Flush();
        (void)!::write(ready[1], "w", 1);
        // pause returns after a handled signal, hence the loop: the child stays until SIGKILL ends
        // it, with its stream still open.
        for (;;)
            ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(ReadFile(temp / "doc.vld"), old);
    // No backup took the old file's name or lies beside it.
    size_t entries = 0;
    // Counts the names beginning with doc: doc.vld and the unfinished doc-new.vld make two, and a
    // backup beside them would make three.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
        entries += entry.path().filename().string().find("doc") == 0;
    EXPECT_EQ(entries, 2u);
}

TEST(FileOperations, CopyFileCopiesAndDeletesAPartialTarget) {
    TTempFolder temp;
    const std::string contents(300000, 'c');
    WriteFile(temp / "source.bin", contents);
    const TFileSpec source = SpecOf(temp / "source.bin");
    TFileSpec target = SpecOf(temp / "copy.bin");
    source.CopyFile(&target, false);
    EXPECT_EQ(ReadFile(temp / "copy.bin"), contents);
    EXPECT_EQ(CodeOf([&] { source.CopyFile(&target, false); }), 80);

    // A copy that fails midway (the file size limit of the process) leaves no target.
    const int code = InChild([&] {
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error, which the copy can then report and clean up after.
        std::signal(SIGXFSZ, SIG_IGN);
        // A third of the 300000 bytes fits, so the copy fails midway. The hard limit is lowered
        // too and an ordinary process cannot raise it again, which is why a child does this.
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TFileSpec partial = SpecOf(temp / "partial.bin");
        const int32_t error = CodeOf([&] { source.CopyFile(&partial, false); });
        // The exit code tells the cases apart: 10 if the copy did not fail, 11 if it failed but
        // left a target, 0 if it failed and left none.
        return error == 0 ? 10 : partial.Exists() ? 11 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(SpecOf(temp / "partial.bin").Exists());
}

// The files in a folder, by name.
std::set<std::string> NamesIn(const std::string& folder) {
    // Looks at the one folder, not below it, and keeps the bare names, so that the sets compared
    // do not depend on where the temporary folder lies.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FileOperations, ReplacingCreationKeepsTheOldFileUntilTheNewOneIsClosed) {
    TTempFolder temp;
    const std::string old = "the old contents";
    for (const bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "abandoned" : "closed");
        WriteFile(temp / "doc.vld", old);
        TFileSpec spec = SpecOf(temp / "doc.vld");
        auto* s = static_cast<TFileStream*>(spec.Create(true, kPermReadWriteShareRead));
        // The stream starts empty although doc.vld still has its old text: the new bytes are kept
        // apart from it until the release.
        EXPECT_EQ(s->EoF(), 0);
        Write(s, "new");
        s->Flush();
        EXPECT_EQ(ReadFile(temp / "doc.vld"), old) << "nothing is cut before the new file is whole";
        // A writer that fails lets the new file go; the old one stays.
        if (abandoned) s->SetDeleteFile(true);
        // The release decides: the new file takes the name, or, marked for deletion, it goes and
        // the old one stays. Either way nothing else is left in the folder.
        s->Release();
        EXPECT_EQ(ReadFile(temp / "doc.vld"), abandoned ? old : "new");
        EXPECT_EQ(NamesIn(temp.path), std::set<std::string>{"doc.vld"});
    }
}

// A file written where there is too little room (a full disk, or the process's size limit)
// reports the system's error, and leaves no half-written file under the name: a new name stays
// free, and a file that had the name keeps its old contents.
TEST(FileOperations, AFileThatCannotBeWrittenWholeLeavesNoHalfOfItUnderItsName) {
    // Larger than both the 70000 bytes of room and the 100000 of the size limit, so each of these
    // cases breaks off partway.
    const std::string contents(200000, 'n');
    struct TCase {
        const char* name;
        bool existing;
        bool replace;  // Create(true), else Create(false)
        int64_t room;  // for the full disk; -1: the size limit of the process instead
        int32_t error; // the system's error told
        // The writer writes a short page (held in the buffer) and calls it whole
        // (SetDeleteFile(false)) before the close writes it, as the PostScript export does.
        bool calledWhole = false;
    };
    const TCase cases[] = {
        {"a new file on a full disk", false, true, 0, 112},
        {"a new file that fills the disk midway", false, true, 70000, 112},
        {"a new file made only when missing", false, false, 70000, 112},
        {"a new file past the size limit", false, true, -1, 223},
        {"a file replaced on a disk that fills midway", true, true, 70000, 112},
        {"a file replaced past the size limit", true, true, -1, 223},
        {"a new file called whole before a close that finds the disk full", false, true, 0, 112,
         true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        TTempFolder temp;
        if (test.existing) WriteFile(temp / "page.html", "the old page");
        // Does what a writer does: create, write, close, release. The outcome reaches CodeOf as an
        // exception or as none.
        auto write = [&] {
            TFileSpec spec = SpecOf(temp / "page.html");
            TStream* s = spec.Create(test.replace, kPermReadWriteShareRead);
            try {
                if (test.calledWhole) {
                    // These few bytes stay in the buffer, so Write succeeds even with no room at
                    // all and the failure first shows in Close.
                    Write(s, "a short page");
                    static_cast<TFileStream*>(s)->SetDeleteFile(false);
                } else {
                    Write(s, contents);
                }
                // Closed explicitly, before the release, so that an error in writing out the
                // buffer comes here as an exception.
                s->Close();
            } catch (...) {
                // The stream must be given back on this path too. After it the half-written file
                // has to be gone, which the checks of the folder rely on.
                s->Release();
                throw;
            }
            s->Release();
        };
        if (test.room >= 0) {
            // The disk counts as full while this object lives, so the write has to run inside its
            // scope.
            HostFile::TFullDiskForTesting full(test.room);
            EXPECT_EQ(CodeOf(write), test.error);
        } else {
            const int code = InChild([&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{100000, 100000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // Compared in the child, since an exit code carries just 8 bits and InChild uses 2
                // for an exception of its own.
                return CodeOf(write) == test.error ? 0 : 10;
            });
            EXPECT_EQ(code, 0);
        }
        if (test.existing) {
            EXPECT_EQ(ReadFile(temp / "page.html"), "the old page");
            EXPECT_EQ(NamesIn(temp.path), std::set<std::string>{"page.html"});
        } else {
            EXPECT_EQ(NamesIn(temp.path), std::set<std::string>{});
        }
    }
    // With room the file is written whole, and kept.
    TTempFolder temp;
    TFileSpec spec = SpecOf(temp / "page.html");
    TStream* s = spec.Create(true, kPermReadWriteShareRead);
    Write(s, contents);
    s->Release();
    EXPECT_EQ(ReadFile(temp / "page.html"), contents);
    // Once flushed whole (a document's file after its first save), a new file is the user's:
    // a later write that finds the disk full leaves it, and its bytes, in place.
    TFileSpec kept = SpecOf(temp / "doc.vld");
    s = kept.Create(true, kPermReadWriteShareRead);
    Write(s, "saved");
    // The flush makes the difference from the cases above: there a failure removed the new file,
    // here the file stays.
    s->Flush();
    {
        HostFile::TFullDiskForTesting full(0);
        EXPECT_EQ(CodeOf([&] { Write(s, contents); }), 112);
        EXPECT_EQ(CodeOf([&] { s->Close(); }), 112);
    }
    s->Release();
    // Five bytes are compared because the failed write may have left something behind them.
    EXPECT_EQ(ReadFile(temp / "doc.vld").substr(0, 5), "saved");
}

TEST(FileOperations, AReplacingCopyThatFailsKeepsTheOldTarget) {
    TTempFolder temp;
    const std::string contents(300000, 'c');
    WriteFile(temp / "source.bin", contents);
    WriteFile(temp / "copy.bin", "old copy");
    const TFileSpec source = SpecOf(temp / "source.bin");
    const int code = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TFileSpec target = SpecOf(temp / "copy.bin");
        // Any error will do here; what counts is the state of the folder afterwards.
        return CodeOf([&] { source.CopyFile(&target, true); }) == 0 ? 10 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(temp / "copy.bin"), "old copy");
    EXPECT_EQ(NamesIn(temp.path), (std::set<std::string>{"copy.bin", "source.bin"}));
    // The limit ended with the child, so the same copy now succeeds and replaces the old target.
    TFileSpec target = SpecOf(temp / "copy.bin");
    source.CopyFile(&target, true);
    EXPECT_EQ(ReadFile(temp / "copy.bin"), contents);
}

TEST(FileOperations, FolderCopiesKeepLinksAsLinks) {
    TTempFolder temp, outside;
    std::filesystem::create_directories(temp / "tree/sub");
    WriteFile(temp / "tree/sub/a.txt", "a");
    WriteFile(outside / "big.bin", "outside");
    // A link out of the tree. Following it would copy big.bin along, and a later removal through
    // the copied link could reach the file outside.
    std::filesystem::create_directory_symlink(outside.path, temp / "tree/out");
    TFileSpec target = SpecOf(temp / "copy");
    SpecOf(temp / "tree").CopyFile(&target, false);
    EXPECT_EQ(ReadFile(temp / "copy/sub/a.txt"), "a");
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "copy/out"));
    EXPECT_EQ(std::filesystem::read_symlink(temp / "copy/out"), outside.path);

    // With replace, the old target goes first; without, it stays.
    WriteFile(temp / "copy/extra.txt", "x");
    // Copying a folder onto an existing one without replace throws nothing, unlike the copy of a
    // single file, and leaves files that the source lacks.
    SpecOf(temp / "tree").CopyFile(&target, false);
    EXPECT_TRUE(SpecOf(temp / "copy/extra.txt").Exists());
    // The old target, removed first, holds the link out; big.bin must survive that removal.
    SpecOf(temp / "tree").CopyFile(&target, true);
    EXPECT_FALSE(SpecOf(temp / "copy/extra.txt").Exists());
    EXPECT_EQ(ReadFile(outside / "big.bin"), "outside");
}

TEST(FileOperations, DeleteDirContents) {
    TTempFolder temp, outside;
    const std::string folder = temp / "f";
    std::filesystem::create_directories(folder + "/sub/deeper");
    std::filesystem::create_directories(folder + "/.keep");
    WriteFile(folder + "/.keep/settings", "kept");
    WriteFile(folder + "/sub/deeper/x.txt", "x");
    WriteFile(folder + "/ro.txt", "read only");
    WriteFile(outside / "precious.txt", "precious");
    std::filesystem::create_directory_symlink(outside.path, folder + "/out");
    SpecOf(folder + "/ro.txt").Attributes(kFileAttributeReadOnly);

    const TFileSpec spec = SpecOf(folder);
    // Without leave to delete read-only files the call throws 5 at ro.txt. Whether the other
    // entries are gone by then is not checked.
    EXPECT_EQ(CodeOf([&] { spec.DeleteDirContents(false); }), 5);
    EXPECT_TRUE(SpecOf(folder + "/ro.txt").Exists());
    spec.DeleteDirContents(true);
    EXPECT_FALSE(SpecOf(folder + "/ro.txt").Exists());
    EXPECT_FALSE(SpecOf(folder + "/sub").Exists());
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "/out"));
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "precious") << "a link is not followed";
    EXPECT_EQ(ReadFile(folder + "/.keep/settings"), "kept") << "dot folders are kept";
    EXPECT_EQ(CodeOf([&] { SpecOf(temp / "none").DeleteDirContents(true); }), 2);
}

TEST(FileOperations, RenameDeleteCreateDirAndFileInDir) {
    TTempFolder temp;
    WriteFile(temp / "a.txt", "a");
    TFileSpec spec = SpecOf(temp / "a.txt");
    spec.Rename(CStr("b.txt"));
    EXPECT_EQ(spec.NativePath(), temp / "b.txt");
    EXPECT_EQ(ReadFile(temp / "b.txt"), "a");
    WriteFile(temp / "c.txt", "c");
    // The target name is taken, so Rename throws and spec goes on naming b.txt, which the Delete
    // below removes.
    EXPECT_EQ(CodeOf([&] { spec.Rename(CStr("c.txt")); }), 183) << "no replacing";

    TFileSpec bare;
    // A bare name has no folder to look in, so this Rename touches no file and throws nothing
    // either.
    bare.SetNameOnly(CStr("b.txt"));
    bare.Rename(CStr("d.txt"));
    EXPECT_TRUE(SpecOf(temp / "b.txt").Exists()) << "a bare name renames nothing";

    spec.Delete();
    EXPECT_FALSE(spec.Exists());
    spec.Delete(); // a missing file is no failure
    // A missing file is accepted, but a missing folder on the way to it still throws 3.
    EXPECT_EQ(CodeOf([&] { SpecOf(temp / "no/x").Delete(); }), 3);

    TFileSpec dir = SpecOf(temp / "d");
    dir.CreateDir(false, false);
    WriteFile(temp / "d/in.txt", "in");
    EXPECT_EQ(CodeOf([&] { dir.CreateDir(false, false); }), 183);
    // With true an existing folder is no error but is made anew: in.txt, written just above, is
    // gone.
    dir.CreateDir(true, false);
    EXPECT_TRUE(dir.IsDirectory());
    TDirSpec d;
    d.SetNativePath(temp / "d");
    EXPECT_TRUE(d.IsEmpty());

    TFileSpec inside = SpecOf(temp / "d");
    const CStr name("made.txt");
    // Adds the name to the folder the spec holds, turning d into d/made.txt. Done twice it fails,
    // as the spec then no longer names a folder.
    EXPECT_FALSE(inside.SetFileInDir(&name));
    EXPECT_EQ(inside.NativePath(), temp / "d/made.txt");
    EXPECT_EQ(CodeOf([&] { inside.SetFileInDir(&name); }), kFileSpecNotAFolder);
}

TEST(FileOperations, OpenFollowsALinkAndNamesItsTarget) {
    TTempFolder temp;
    WriteFile(temp / "target.txt", "target");
    std::filesystem::create_symlink(temp / "target.txt", temp / "link.txt");
    TFileSpec spec = SpecOf(temp / "link.txt");
    // Open changes the spec: it names target.txt afterwards. A caller that still needs the link's
    // own path has to keep it beforehand.
    TStream* s = spec.Open(kPermReadShared);
    EXPECT_EQ(s->EoF(), 6);
    s->Release();
    EXPECT_EQ(spec.NativePath(), temp / "target.txt");
}

} // namespace
