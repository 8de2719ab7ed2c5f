// The compound-file layer: files written and read back through it, read by the other readers on
// Debian (python3-olefile, libgsf's own gsf tool) and made by gsf, the open modes and their
// sharing, and damaged files.
#include "host/compound_files/compound_file.h"
#include "host/processes/process_run.h"
#include "host/text/utf_text.h"

#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using HostCompound::TClassId;
using HostCompound::TResult;
using HostCompound::TStorage;
using HostCompound::TStream;
using ProcessTest::ReadFile;
using ProcessTest::TTempFolder;

// What a storage holds, to build a file from and to compare a file with.
struct TModel {
    // Sorted maps make two models equal whatever order the elements were written or listed in.
    // Keys compare case-sensitively, so an expected name must have the spelling that ends up in
    // the file.
    std::map<std::u16string, std::string> streams;
    std::map<std::u16string, TModel> storages;
    // All zeros unless set, which the comparisons treat as a storage without a class.
    TClassId classId{};
    // Compares memberwise and so recursively through storages: one differing byte, name or class
    // at any depth makes the models unequal.
    bool operator==(const TModel&) const = default;
};

// The same size and seed give the same bytes on every run, so a test can rebuild expected contents
// instead of storing them, and different seeds make swapped streams show up.
std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps, which this relies on. Neighbouring seeds start far apart: seed 1
    // gives 2654435762, seed 2 gives 1013904227.
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of a generator of this kind repeat after short
        // periods.
        byte = char(state >> 24);
    }
    return bytes;
}

// Appends the decimal digits: u"S" and 63 give u"S63". The name is taken by value, so the caller's
// string is untouched.
std::u16string NumberedName(std::u16string name, size_t number) {
    name.append(HostText::Utf8ToUtf16(std::to_string(number)));
    return name;
}

// Consecutive bytes, so that a swapped or shifted byte is visible: 0x10 gives 0x10, 0x11 and so on
// up to 0x1F. The cast wraps a sum past 0xFF.
TClassId ClassIdFrom(uint8_t first) {
    TClassId id{};
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = uint8_t(first + i);
    return id;
}

// A model with every size class, the control-prefixed and non-ASCII names, nested storages with
// their own classes, and a stream of several MB (past the memory bound of created streams).
TModel SampleModel() {
    TModel model;
    model.classId = ClassIdFrom(0x10);
    // Every stream below takes the next seed, so inserting one in the middle changes the contents
    // of all that follow it.
    uint32_t seed = 1;
    // The sizes sit on both sides of the format's two limits: 64 bytes, one small sector, and 4096
    // bytes, from which a stream leaves the small-sector area for ordinary sectors. Size 0 needs
    // no sector at all.
    for (const size_t size : {0, 63, 64, 4095, 4096, 4097})
        model.streams[NumberedName(u"S", size)] = Bytes(size, seed++);
    model.streams[u"\u0001Ole10Native"] = Bytes(100, seed++);
    model.streams[u"\u0003META"] = Bytes(70, seed++);
    model.streams[u"Größe ünd 数据"] = Bytes(3000, seed++);
    // The reference stays valid while more elements are added, because std::map does not move its
    // nodes.
    TModel& nested = model.storages[u"ObjectPool"];
    nested.classId = ClassIdFrom(0x80);
    // The odd 7 bytes leave the last sector partly filled.
    nested.streams[u"Big"] = Bytes(3 * 1024 * 1024 + 7, seed++);
    TModel& deeper = nested.storages[u"_1234"];
    deeper.classId = ClassIdFrom(0xC0);
    deeper.streams[u"\u0001CompObj"] = Bytes(4097, seed++);
    // The lookup itself inserts the storage, with no elements and an all-zero class; without this
    // line no empty storage would be tested.
    deeper.storages[u"Empty storage"];
    return model;
}

// Recreates the model below storage, depth first. The ASSERT macros need a void function and leave
// just the current call, so after a failure the callers go on with the test already marked as
// failed.
void WriteModel(TStorage& storage, const TModel& model) {
    ASSERT_EQ(storage.SetClassId(model.classId), TResult::kOk);
    // An empty stream gets no write at all and must still exist through its creation alone. The
    // largest sample stream, 3145735 bytes, takes 79 pieces: 78 of 40009 bytes and a last one of
    // 25033.
    for (const auto& [name, bytes] : model.streams) {
        std::shared_ptr<TStream> stream;
        ASSERT_EQ(storage.CreateStream(name, &stream), TResult::kOk);
        // Written in pieces of odd sizes, so that pieces cross every boundary.
        for (size_t at = 0; at < bytes.size(); at += 40009)
            ASSERT_EQ(
                stream->Write(at, bytes.data() + at, std::min<size_t>(40009, bytes.size() - at)),
                TResult::kOk);
        // Checked before the file is finished, so the size has to follow the writes themselves.
        ASSERT_EQ(stream->Size(), bytes.size());
    }
    for (const auto& [name, child] : model.storages) {
        std::shared_ptr<TStorage> sub;
        ASSERT_EQ(storage.CreateStorage(name, &sub), TResult::kOk);
        WriteModel(*sub, child);
    }
}

// Uses EXPECT, not ASSERT, because a function that returns a value cannot hold a fatal assertion.
std::string ReadWhole(TStream& stream) {
    std::string bytes(size_t(stream.Size()), '\0');
    // A short read has to fail through this count: the buffer starts as zeros, and its unread tail
    // could otherwise pass for stream data. For an empty stream the count must be 0 with a result
    // of kOk.
    size_t done = 0;
    EXPECT_EQ(stream.Read(0, bytes.data(), bytes.size(), &done), TResult::kOk);
    EXPECT_EQ(done, bytes.size());
    return bytes;
}

// The counterpart of WriteModel: builds a model from what the storage lists, recursing into
// substorages, so that a written and a read model can be compared with ==.
TModel ReadModel(TStorage& storage) {
    TModel model;
    model.classId = storage.ClassId();
    std::vector<HostCompound::TElement> elements;
    EXPECT_EQ(storage.Elements(&elements), TResult::kOk);
    for (const auto& element : elements) {
        if (element.isStorage) {
            std::shared_ptr<TStorage> sub;
            EXPECT_EQ(storage.OpenStorage(element.name, &sub), TResult::kOk);
            // A storage that failed to open is left out instead of being dereferenced; the failed
            // EXPECT above has already recorded it, and the comparison will miss the element too.
            if (sub) model.storages[element.name] = ReadModel(*sub);
        } else {
            std::shared_ptr<TStream> stream;
            EXPECT_EQ(storage.OpenStream(element.name, &stream), TResult::kOk);
            if (!stream) continue;
            // The size in the listing and the size of the opened stream are obtained separately
            // and have to agree.
            EXPECT_EQ(stream->Size(), element.size);
            model.streams[element.name] = ReadWhole(*stream);
        }
    }
    return model;
}

// Calls Finish itself instead of leaving it to the release of root, because a result can be
// checked here and a destructor has none to give.
void CreateModelFile(const std::string& path, const TModel& model) {
    std::shared_ptr<TStorage> root;
    ASSERT_EQ(HostCompound::CreateFile(path, &root), TResult::kOk);
    WriteModel(*root, model);
    ASSERT_EQ(root->Finish(), TResult::kOk);
}

TModel ReadModelFile(const std::string& path) {
    std::shared_ptr<TStorage> root;
    EXPECT_EQ(HostCompound::OpenFile(path, &root), TResult::kOk);
    // A file that does not open gives an empty model, so a comparison with a model that has
    // content fails as well.
    return root ? ReadModel(*root) : TModel{};
}

TEST(CompoundFile, RoundTripKeepsEveryElementSizeNameAndClass) {
    TTempFolder folder;
    const std::string path = folder.path + "/round.cfb";
    const TModel model = SampleModel();
    CreateModelFile(path, model);
    EXPECT_TRUE(ReadModelFile(path) == model);
    // Nothing of the temporary files is left beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(CompoundFile, StreamsAreWrittenAtAnyPositionResizedAndReadBack) {
    TTempFolder folder;
    const std::string path = folder.path + "/positions.cfb";
    std::shared_ptr<TStorage> root;
    ASSERT_EQ(HostCompound::CreateFile(path, &root), TResult::kOk);
    // Each row: the stream's writes (position, bytes) and size changes (npos: none), in order.
    struct TStep {
        // Used just by write steps; a step with a new size ignores both position and bytes.
        uint64_t position;
        std::string bytes;
        // The default npos marks a write, so a row gives a third value just when it means a
        // resize. A new size of 0 is a real resize, as in the row "Emptied".
        uint64_t newSize = std::string::npos;
    };
    // Row 1 writes 4 bytes at 9000, giving size 9004 with a gap of zeros, then fills parts of the
    // gap without changing the size. Row 2 goes from 5000 to 10 to 100 bytes: bytes 10 to 99 must
    // come back as zeros, not as the old data. Row 4 ends one byte above the 4096 limit. Row 5
    // writes its "z" into the last byte of the grown stream, so its size stays 1500000.
    const std::vector<std::pair<std::u16string, std::vector<TStep>>> table = {
        {u"Past end then back", {{9000, "tail"}, {0, "head"}, {4000, "middle"}}},
        {u"Shrunk and grown", {{0, Bytes(5000, 7)}, {0, "", 10}, {0, "", 100}}},
        {u"Emptied", {{0, Bytes(300, 8)}, {0, "", 0}}},
        {u"Spilled and shrunk", {{0, Bytes(2 * 1024 * 1024, 9)}, {5, "x"}, {0, "", 4097}}},
        {u"Grown past the bound", {{0, "abc"}, {0, "", 1500000}, {1499999, "z"}}},
    };
    std::map<std::u16string, std::string> expected;
    for (const auto& [name, steps] : table) {
        std::shared_ptr<TStream> stream;
        ASSERT_EQ(root->CreateStream(name, &stream), TResult::kOk);
        // A plain string goes through the same steps as the stream and serves as the reference.
        // The lookup creates it empty, as a new stream is.
        std::string& bytes = expected[name];
        for (const TStep& step : steps) {
            if (step.newSize != std::string::npos) {
                ASSERT_EQ(stream->SetSize(step.newSize), TResult::kOk);
                // std::string::resize fills with zero bytes, which is what the test demands of a
                // grown stream.
                bytes.resize(step.newSize);
            } else {
                ASSERT_EQ(stream->Write(step.position, step.bytes.data(), step.bytes.size()),
                          TResult::kOk);
                // Without this growth, replace would throw for a position past the end. The added
                // zeros also state what a gap must contain: a write of "tail" at 9000 into an
                // empty string makes it 9004 long.
                if (bytes.size() < step.position + step.bytes.size())
                    bytes.resize(step.position + step.bytes.size());
                bytes.replace(step.position, step.bytes.size(), step.bytes);
            }
            // The size follows each change, and the bytes read back at once.
            ASSERT_EQ(stream->Size(), bytes.size());
            // Reads through the handle that did the writing, while the file is still unfinished.
            ASSERT_EQ(ReadWhole(*stream), bytes);
        }
    }
    // Creating a stream that exists replaces it with an empty one; one still held keeps going.
    std::shared_ptr<TStream> old, replaced;
    ASSERT_EQ(root->CreateStream(u"Again", &old), TResult::kOk);
    ASSERT_EQ(old->Write(0, "old", 3), TResult::kOk);
    // Differs from "Again" in case alone and still counts as the same element. The file must end
    // up with the later spelling, as expected is keyed by "again".
    ASSERT_EQ(root->CreateStream(u"again", &replaced), TResult::kOk);
    EXPECT_EQ(replaced->Size(), 0u);
    // The write to the replaced stream is accepted, but its bytes must not reach the file: the
    // final comparison expects "again" to be empty.
    EXPECT_EQ(old->Write(3, "more", 4), TResult::kOk);
    expected[u"again"] = "";
    // A read past the end reads nothing.
    char byte;
    // Starts at 1 so that the 0 expected below proves that Read set the count.
    size_t done = 1;
    EXPECT_EQ(replaced->Read(10, &byte, 1, &done), TResult::kOk);
    EXPECT_EQ(done, 0u);
    old.reset();
    replaced.reset();
    ASSERT_EQ(root->Finish(), TResult::kOk);
    // Once finished, the storage refuses new elements with kReverted, although root still refers
    // to it.
    EXPECT_EQ(root->CreateStream(u"Late", &old), TResult::kReverted);
    // Comparing whole maps also catches surplus streams, such as a leftover "Again" or "Late".
    EXPECT_EQ(ReadModelFile(path).streams, expected);
}

TEST(CompoundFile, NamesAreCheckedWhenCreated) {
    // Declared before root and therefore destroyed after it, so the file is released while the
    // folder object still exists.
    TTempFolder folder;
    std::shared_ptr<TStorage> root;
    ASSERT_EQ(HostCompound::CreateFile(folder.path + "/names.cfb", &root), TResult::kOk);
    std::shared_ptr<TStream> stream;
    // One name for each refusal: empty, one unit too long, and two with a character that is not
    // allowed.
    for (const std::u16string& name : {std::u16string(), std::u16string(32, u'n'),
                                       std::u16string(u"a/b"), std::u16string(u"a!b")})
        EXPECT_EQ(root->CreateStream(name, &stream), TResult::kInvalidName);
    // The longest valid name. The format's name field has 32 units, one of which is the
    // terminating zero.
    EXPECT_EQ(root->CreateStream(std::u16string(31, u'n'), &stream), TResult::kOk);
}

TEST(CompoundFile, CopyToCopiesEveryElementWithItsClasses) {
    TTempFolder folder;
    const std::string source = folder.path + "/source.cfb";
    const TModel model = SampleModel();
    CreateModelFile(source, model);
    std::shared_ptr<TStorage> from, to, objectPool, object;
    ASSERT_EQ(HostCompound::OpenFile(source, &from), TResult::kOk);
    ASSERT_EQ(HostCompound::CreateFile(folder.path + "/whole.cfb", &to), TResult::kOk);
    ASSERT_EQ(from->CopyTo(*to), TResult::kOk);
    ASSERT_EQ(to->Finish(), TResult::kOk);
    // Model equality includes the classes, so a copy that dropped the root's class or a nested one
    // fails here.
    EXPECT_TRUE(ReadModelFile(folder.path + "/whole.cfb") == model);
    // An embedded object's storage copied alone into a new file becomes that file's root.
    ASSERT_EQ(from->OpenStorage(u"ObjectPool", &objectPool), TResult::kOk);
    ASSERT_EQ(objectPool->OpenStorage(u"_1234", &object), TResult::kOk);
    // Reusing the variable releases the finished copy. The target is a fresh file, so whatever
    // object.cfb contains came from the copy below.
    ASSERT_EQ(HostCompound::CreateFile(folder.path + "/object.cfb", &to), TResult::kOk);
    ASSERT_EQ(object->CopyTo(*to), TResult::kOk);
    to.reset(); // the last reference finishes the file
    // The expected value is the subtree of "_1234" with its own class, starting at 0xC0, now in
    // the root's place.
    EXPECT_TRUE(ReadModelFile(folder.path + "/object.cfb") ==
                model.storages.at(u"ObjectPool").storages.at(u"_1234"));
    // A created storage copied into its own element would never end.
    std::shared_ptr<TStorage> created, inner;
    ASSERT_EQ(HostCompound::CreateFile(folder.path + "/self.cfb", &created), TResult::kOk);
    ASSERT_EQ(created->CreateStorage(u"Inner", &inner), TResult::kOk);
    // The target lies inside the source, so each copied level would itself become something to
    // copy. The call has to refuse instead of recursing.
    EXPECT_EQ(created->CopyTo(*inner), TResult::kAccessDenied);
    // A file opened for reading takes no changes.
    std::shared_ptr<TStream> stream;
    EXPECT_EQ(from->CreateStream(u"New", &stream), TResult::kAccessDenied);
    // Here the source is writable and the target is not, so the refusal has to come from the
    // target's mode.
    EXPECT_EQ(created->CopyTo(*from), TResult::kAccessDenied);
}

// ---- Modes ----

TEST(CompoundFile, ReadingLeavesTheFileAsItWasAndAbsentThingsAreNotFound) {
    TTempFolder folder;
    const std::string path = folder.path + "/read.cfb";
    CreateModelFile(path, SampleModel());
    // The contents and the modification time are both recorded, since a rewrite with identical
    // bytes would show in the time alone.
    const std::string before = ReadFile(path);
    struct stat statBefore {};
    ASSERT_EQ(::stat(path.c_str(), &statBefore), 0);
    std::shared_ptr<TStorage> root, missing;
    ASSERT_EQ(HostCompound::OpenFile(path, &root), TResult::kOk);
    // The result is dropped; the call is there to read every element and to run the checks inside
    // ReadModel.
    ReadModel(*root);
    // Absent elements, and elements of the other kind, are not found.
    std::shared_ptr<TStream> stream;
    EXPECT_EQ(root->OpenStream(u"Absent", &stream), TResult::kNotFound);
    EXPECT_EQ(root->OpenStorage(u"Absent", &missing), TResult::kNotFound);
    EXPECT_EQ(root->OpenStream(u"ObjectPool", &stream), TResult::kNotFound);
    EXPECT_EQ(root->OpenStorage(u"S64", &missing), TResult::kNotFound);
    ASSERT_EQ(root->OpenStream(u"s64", &stream), TResult::kOk); // names ignore ASCII case
    EXPECT_FALSE(stream->Writable());
    EXPECT_EQ(stream->Write(0, "x", 1), TResult::kAccessDenied);
    EXPECT_EQ(stream->SetSize(0), TResult::kAccessDenied);
    // The stream outlives the root handle for a moment. Both must be gone before the file is
    // compared, so that anything written on release would be noticed.
    root.reset();
    stream.reset();
    EXPECT_EQ(ReadFile(path), before);
    struct stat statAfter {};
    ASSERT_EQ(::stat(path.c_str(), &statAfter), 0);
    EXPECT_EQ(statAfter.st_mtim.tv_sec, statBefore.st_mtim.tv_sec);
    // Nanoseconds matter because the whole test can run within one second.
    EXPECT_EQ(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
    EXPECT_EQ(HostCompound::OpenFile(folder.path + "/absent.cfb", &root), TResult::kNotFound);
    // A missing folder answers the same as a missing file, for opening and, on the next line, for
    // creating.
    EXPECT_EQ(HostCompound::OpenFile(folder.path + "/no/such.cfb", &root), TResult::kNotFound);
    EXPECT_EQ(HostCompound::CreateFile(folder.path + "/no/such.cfb", &root), TResult::kNotFound);
    EXPECT_EQ(HostCompound::CreateFile("", &root), TResult::kNotFound);
}

TEST(CompoundFile, CreatingReplacesAFileAndKeepsItsPermissions) {
    TTempFolder folder;
    const std::string path = folder.path + "/replace.doc";
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // mode changes and the file is replaced.
    std::ofstream(path) << "some text that was here before";
    // A mode that differs from the 0644 a new file gets under the common umask 022, so permissions
    // that were not carried over are noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TModel model;
    model.streams[u"WordDocument"] = Bytes(700, 3);
    CreateModelFile(path, model);
    EXPECT_TRUE(ReadModelFile(path) == model);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type bits from st_mode and keeps the permission bits with setuid,
    // setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A child process that opens or creates path through the layer and holds it until killed.
struct THolder {
    // Stays -1 if the pipe or the fork fails, which the destructor tests for.
    pid_t pid = -1;
    // Starts as a failure, so a holder that could not be set up does not pass the tests' check for
    // kOk.
    TResult result = TResult::kDamaged;
    // Returns after the child has reported its result through the pipe, so the caller's own
    // attempt to open the file is certain to come while the child holds it.
    THolder(const std::string& path, bool create) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Lives as long as the child, because the loop below does not end; that is what keeps
            // the file held.
            std::shared_ptr<TStorage> root;
            const TResult held = create ? HostCompound::CreateFile(path, &root)
                                        : HostCompound::OpenFile(path, &root);
            (void)!::write(ready[1], &held, sizeof held);
            // Keeps the child from returning into the test program, where it would run the
            // remaining tests a second time.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // The child sends the raw enum value, which works because both processes are the same
        // program. If the child dies early, read returns 0 instead of blocking, since the parent
        // has closed its own copy of the write end.
        if (::read(ready[0], &result, sizeof result) != sizeof result) result = TResult::kDamaged;
        ::close(ready[0]);
    }
    // SIGKILL cannot be caught, so no destructor runs in the child and a created file stays
    // unfinished. Waiting afterwards ensures that the child is gone, with its descriptors closed,
    // before the test goes on.
    ~THolder() {
        // Needed before kill: a pid of -1 would signal every process the user may signal.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST(CompoundFile, AnotherProcessHoldingTheFileGivesTheSharingViolation) {
    TTempFolder folder;
    const std::string path = folder.path + "/held.cfb";
    const TModel model = SampleModel();
    CreateModelFile(path, model);
    const std::string before = ReadFile(path);
    std::shared_ptr<TStorage> root;
    {
        // Lives until the end of the block, where its destructor ends the child and frees the file
        // for the next block.
        THolder reader(path, false);
        ASSERT_EQ(reader.result, TResult::kOk);
        EXPECT_EQ(HostCompound::CreateFile(path, &root), TResult::kSharingViolation);
        ASSERT_EQ(HostCompound::OpenFile(path, &root), TResult::kOk); // readers share
        // Releases this process's own handle, so that the writer below meets no reader.
        root.reset();
    }
    {
        THolder writer(path, true);
        ASSERT_EQ(writer.result, TResult::kOk);
        EXPECT_EQ(HostCompound::OpenFile(path, &root), TResult::kSharingViolation);
        // A creator shuts out readers and other creators alike, whereas a reader shuts out
        // creators but admits further readers.
        EXPECT_EQ(HostCompound::CreateFile(path, &root), TResult::kSharingViolation);
    }
    // The killed creator never finished: the old file is as it was.
    EXPECT_EQ(ReadFile(path), before);
}

// Runs body in a child process without the right to write folder (as an unprivileged user when
// the tests run as root, who may write anywhere) and answers its exit code.
int RunWithoutWriteRight(const std::string& folder, const std::function<int()>& body) {
    // Mode 0555 still allows listing and entering the folder but not adding, renaming or removing
    // files in it.
    if (::chmod(folder.c_str(), 0555) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Exit code 100 reports that the rights could not be dropped. _exit skips
        // the exit handlers and destructors inherited from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(folder.c_str(), 0755);
    // A child ended by a signal gives -1, which no exit code can equal, as those run from 0 to
    // 255. The folder is writable again by now.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CompoundFile, ACreateThatFailsLeavesTheOldFileAndNoTemporaryFile) {
    TTempFolder folder;
    // Lets the unprivileged child enter the folder; otherwise the attempt could fail for lack of
    // access to the path instead of the missing write right.
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    const std::string path = folder.path + "/old.cfb";
    TModel model;
    model.streams[u"Kept"] = Bytes(5000, 4);
    CreateModelFile(path, model);
    // The file itself is writable by everyone, so the refusal expected below can be due to the
    // folder alone.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const std::string before = ReadFile(path);
    const int code = RunWithoutWriteRight(folder.path, [&] {
        std::shared_ptr<TStorage> root;
        // The result travels as the child's exit code, which carries 8 bits.
        return int(HostCompound::CreateFile(path, &root));
    });
    EXPECT_EQ(code, int(TResult::kAccessDenied));
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

// ---- Other readers and writers ----

// The Debian interpreter that python3-olefile is installed for.
constexpr const char* kDebianPython = "/usr/bin/python3";

// Lists every element of a compound file with olefile, one line each: the path of UTF-16LE names
// in hex joined by '/', the kind, the size, the class; and each stream's bytes into a file
// named by its line number.
constexpr const char* kOlefileLister = R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print('root', ole.root.clsid)
for n, path in enumerate(ole.listdir(streams=True, storages=True)):
    kind = ole.get_type(path)
    name = '/'.join(part.encode('utf-16-le').hex() for part in path)
    if kind == olefile.STGTY_STREAM:
        open(sys.argv[2] + '/' + str(n), 'wb').write(ole.openstream(path).read())
        print(n, name, 'stream', ole.get_size(path), '-')
    else:
        print(n, name, 'storage', 0, ole.getclsid(path))
)";

// Gives the text olefile prints, which is empty for an all-zero class. The first three groups are
// stored low byte first and are therefore reversed: the bytes 0x10 to 0x1F give
// 13121110-1514-1716-1819-1A1B1C1D1E1F.
std::string ClassIdText(const TClassId& id) {
    if (id == TClassId{}) return "";
    // The text takes 36 characters and the terminating zero.
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", id[3],
                  id[2], id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11],
                  id[12], id[13], id[14], id[15]);
    return text;
}

std::string HexName(const std::u16string& name) {
    std::string hex;
    char pair[8];
    for (char16_t unit : name) {
        // Low byte first, to match the script's utf-16-le encoding: u"S6" gives "53003600". In
        // hex, names with spaces or control characters stay one word in the listing.
        std::snprintf(pair, sizeof pair, "%02x%02x", unit & 0xFF, unit >> 8);
        hex += pair;
    }
    return hex;
}

// The lines olefile should print for model, and the bytes of each stream by element path.
void ExpectedListing(const TModel& model, const std::string& prefix,
                     std::map<std::string, std::string>* lines,
                     std::map<std::string, std::string>* bytes) {
    // For example, the stream S63 at the root becomes the key "530036003300" with the line "stream
    // 63 -".
    for (const auto& [name, data] : model.streams) {
        (*lines)[prefix + HexName(name)] = "stream " + std::to_string(data.size()) + " -";
        (*bytes)[prefix + HexName(name)] = data;
    }
    for (const auto& [name, child] : model.storages) {
        // Without a class the line ends in a space after the 0, and so does the line the test puts
        // together from olefile's output.
        const std::string id = ClassIdText(child.classId);
        (*lines)[prefix + HexName(name)] = "storage 0 " + (id.empty() ? "" : id);
        // The prefix grows by one name and a slash per level, as the script joins its paths.
        ExpectedListing(child, prefix + HexName(name) + "/", lines, bytes);
    }
}

// The first argument is the program to run. Output and errors are kept in memory, the errors for
// the failure messages; a caller that expects more than 1 MiB of output must raise the cap.
HostProcess::TRunResult RunTool(std::vector<std::string> arguments, size_t capBytes = 1 << 20) {
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = HostProcess::TSink::kMemory;
    request.output.capBytes = capBytes;
    request.errors.sink = HostProcess::TSink::kMemory;
    // One minute, so that a tool that hangs fails the test instead of blocking it.
    request.timeoutMs = 60 * 1000;
    return HostProcess::Run(request);
}

TEST(CompoundFile, OlefileReadsOurFilesElementForElement) {
    TTempFolder folder;
    const std::string path = folder.path + "/ours.cfb";
    const TModel model = SampleModel();
    CreateModelFile(path, model);
    const std::string script = folder.path + "/list.py";
    std::ofstream(script) << kOlefileLister;
    const std::string out = folder.path + "/streams";
    std::filesystem::create_directory(out);
    const auto run = RunTool({kDebianPython, script, path, out});
    ASSERT_TRUE(run.Succeeded()) << run.errors;
    std::map<std::string, std::string> expectedLines, expectedBytes, lines, bytes;
    ExpectedListing(model, "", &expectedLines, &expectedBytes);
    std::istringstream listing(run.output);
    std::string word, rootClass;
    // Relies on the sample's root having a class: with an empty one, >> would skip the line end
    // and take the next line's first word.
    listing >> word >> rootClass;
    EXPECT_EQ(word, "root");
    EXPECT_EQ(rootClass, ClassIdText(model.classId));
    for (std::string line; std::getline(listing, line);) {
        // The first getline returns the empty rest of the root line, which the extraction above
        // left behind.
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string number, name, kind, size, id;
        fields >> number >> name >> kind >> size >> id;
        // For a storage without a class, id stays empty and the line ends in a space, as in
        // ExpectedListing.
        lines[name] = kind + " " + size + " " + id;
        // The line number is also the name of the file into which the script wrote this stream.
        if (kind == "stream") bytes[name] = ReadFile(out + "/" + number);
    }
    EXPECT_EQ(lines, expectedLines);
    EXPECT_TRUE(bytes == expectedBytes);
}

TEST(CompoundFile, AStorageOfMoreElementsThanReadersRecurseOverIsReadByOlefileAndByUs) {
    // libgsf links the elements as one chain, which readers walk recursively; the layer links
    // them anew as a balanced tree.
    TTempFolder folder;
    const std::string path = folder.path + "/many.cfb";
    TModel model;
    // Sizes run from 0 to 69 and start over, so elements 0, 70, 140 and so on are empty streams.
    for (size_t i = 0; i < 1500; ++i)
        model.streams[NumberedName(u"e", i)] = Bytes(i % 70, uint32_t(i));
    model.storages[u"Sub"].streams[u"one"] = "1";
    CreateModelFile(path, model);
    EXPECT_TRUE(ReadModelFile(path) == model);
    const auto run = RunTool({kDebianPython, "-c",
                              "import olefile, sys\n"
                              "print(len(olefile.OleFileIO(sys.argv[1]).listdir()))",
                              path});
    // Cuts off long errors, such as the traceback of a deep recursion.
    ASSERT_TRUE(run.Succeeded()) << run.errors.substr(0, 2000);
    // listdir without arguments lists streams alone: the 1500 at the root and "one" inside Sub.
    // The storage itself is not counted.
    EXPECT_EQ(run.output, "1501\n");
}

// The elements gsf lists: path (UTF-8, '/' between names) to "d" or "f <size>". Each line is
// the kind, the time (files that have one), the size ending in column 34, and the path.
std::map<std::string, std::string> GsfListing(const std::string& output) {
    constexpr size_t kPathColumn = 35;
    std::map<std::string, std::string> entries;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Passes over headings and other lines that are not entries. The length test also ensures
        // that a path remains after the columns.
        if (line.size() <= kPathColumn || (line[0] != 'd' && line[0] != 'f')) continue;
        const std::string columns = line.substr(0, kPathColumn - 1);
        // Takes the last word of the columns, so it does not matter whether a time stands before
        // the size. With no space at all, npos + 1 wraps to 0 and the whole text is taken.
        const std::string size = columns.substr(columns.find_last_of(' ') + 1);
        const std::string path = line.substr(kPathColumn);
        if (path == "*root*") continue;
        entries[path] = line[0] == 'd' ? "d" : "f " + size;
    }
    return entries;
}

// The bytes map holds pointers into model, so the model must outlive the map and stay unchanged
// while it is used.
void GsfExpected(const TModel& model, const std::string& prefix,
                 std::map<std::string, std::string>* entries,
                 std::map<std::string, const std::string*>* bytes) {
    for (const auto& [name, data] : model.streams) {
        const std::string path = prefix + HostText::Utf16ToUtf8(name);
        (*entries)[path] = "f " + std::to_string(data.size());
        (*bytes)[path] = &data;
    }
    for (const auto& [name, child] : model.storages) {
        // gsf lists a storage without elements as an empty file.
        const bool empty = child.streams.empty() && child.storages.empty();
        (*entries)[prefix + HostText::Utf16ToUtf8(name)] = empty ? "f 0" : "d";
        // For an empty storage this call adds nothing, so the "f 0" entry stands alone and has no
        // bytes to compare.
        GsfExpected(child, prefix + HostText::Utf16ToUtf8(name) + "/", entries, bytes);
    }
}

TEST(CompoundFile, GsfListsAndCatsOurFiles) {
    TTempFolder folder;
    const std::string path = folder.path + "/ours.cfb";
    const TModel model = SampleModel();
    CreateModelFile(path, model);
    const auto list = RunTool({"gsf", "list", path});
    ASSERT_TRUE(list.Succeeded()) << list.errors;
    std::map<std::string, std::string> entries;
    std::map<std::string, const std::string*> bytes;
    GsfExpected(model, "", &entries, &bytes);
    EXPECT_EQ(GsfListing(list.output), entries);
    for (const auto& [element, data] : bytes) {
        // The cap is one byte above the expected size, so output that is too long still differs
        // from the data. The default cap of 1 MiB would be too small for the stream of 3 MiB.
        const auto cat = RunTool({"gsf", "cat", path, element}, data->size() + 1);
        ASSERT_TRUE(cat.Succeeded()) << element << ": " << cat.errors;
        EXPECT_TRUE(cat.output == *data) << element;
    }
}

TEST(CompoundFile, FilesGsfMakesFromAFolderTreeAreReadByteForByte) {
    TTempFolder folder;
    const std::string tree = folder.path + "/tree";
    TModel files; // gsf names the folder itself as the one element of the root
    TModel& top = files.storages[u"tree"];
    uint32_t seed = 40;
    // Ordinary files this time, again around the 4096-byte limit, with one large enough to need a
    // long chain of sectors.
    for (const size_t size : {0, 1, 4095, 4096, 4097, 300000}) {
        top.streams[NumberedName(u"f", size)] = Bytes(size, seed++);
    }
    top.storages[u"sub"].streams[u"inner"] = Bytes(5000, seed++);
    top.storages[u"sub"].storages[u"deeper"].streams[u"leaf"] = Bytes(77, seed++);
    // A std::function, because a lambda held in an auto variable could not call itself by name.
    std::function<void(const std::string&, const TModel&)> make = [&](const std::string& at,
                                                                      const TModel& model) {
        // The folder has to exist before the files are written into it.
        std::filesystem::create_directories(at);
        for (const auto& [name, data] : model.streams)
            std::ofstream(at + "/" + HostText::Utf16ToUtf8(name), std::ios::binary) << data;
        for (const auto& [name, child] : model.storages)
            make(at + "/" + HostText::Utf16ToUtf8(name), child);
    };
    make(tree, top);
    const std::string path = folder.path + "/made.ole";
    const auto made = RunTool({"gsf", "createole", path, tree});
    ASSERT_TRUE(made.Succeeded()) << made.errors;
    // The classes take part in the comparison as well; they match because files leaves its own at
    // zero.
    TModel read = ReadModelFile(path);
    // gsf gives its storages no class; compare the elements.
    EXPECT_TRUE(read == files);
}

// ---- Damaged files ----

void PutU32(std::string& bytes, size_t at, uint32_t value) {
    // Low byte first, as the format stores its numbers: 0x7FFFFFF0 becomes F0 FF FF 7F. The string
    // must already reach to at + 3.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}
// The cast to uint8_t is needed where char is signed: a byte of 0xFF would otherwise widen to
// 0xFFFFFFFF and overwrite the bits already gathered.
uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// Opens bytes and reads every element, as the fuzz target does; answers the first failure.
TResult ReadEverything(const std::string& bytes) {
    std::shared_ptr<TStorage> root;
    TResult result = HostCompound::OpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size(), &root);
    if (result != TResult::kOk) return result;
    // The first failure passes up through all levels unchanged, so the caller sees the result of
    // the call that met the damage.
    std::function<TResult(TStorage&)> walk = [&](TStorage& storage) {
        std::vector<HostCompound::TElement> elements;
        if (TResult r = storage.Elements(&elements); r != TResult::kOk) return r;
        for (const auto& element : elements) {
            if (element.isStorage) {
                std::shared_ptr<TStorage> sub;
                if (TResult r = storage.OpenStorage(element.name, &sub); r != TResult::kOk)
                    return r;
                if (TResult r = walk(*sub); r != TResult::kOk) return r;
            } else {
                std::shared_ptr<TStream> stream;
                if (TResult r = storage.OpenStream(element.name, &stream); r != TResult::kOk)
                    return r;
                std::string data(size_t(stream->Size()), '\0');
                size_t done = 0;
                // Reading the data matters, not just opening: a broken sector chain may come to
                // light only here.
                if (TResult r = stream->Read(0, data.data(), data.size(), &done); r != TResult::kOk)
                    return r;
            }
        }
        return TResult::kOk;
    };
    return walk(*root);
}

TEST(CompoundFile, DamagedFilesAnswerNotACompoundFileOrDamaged) {
    TTempFolder folder;
    const std::string path = folder.path + "/good.cfb";
    TModel model;
    // Above 4096 bytes, so it lies in ordinary sectors with a chain in the FAT that can be
    // damaged; the two smaller streams are below that limit.
    model.streams[u"Big"] = Bytes(20000, 11);
    model.streams[u"Small"] = Bytes(100, 12);
    model.storages[u"Sub"].streams[u"Inner"] = Bytes(300, 13);
    CreateModelFile(path, model);
    const std::string good = ReadFile(path);
    // The control: if the unchanged file did not read, failures in the cases below would prove
    // nothing about the damage.
    ASSERT_EQ(ReadEverything(good), TResult::kOk);
    // Header fields: sector shift at 30, first directory sector at 48, the FAT's first sector
    // (the first entry of the list at 76).
    const uint32_t sector = 1u << uint8_t(good[30]);
    // The header fills the place before sector 0, hence the + 1: with sectors of 512 bytes, sector
    // 0 starts at 512 and sector 3 at 2048.
    const auto sectorAt = [&](uint32_t index) { return size_t(sector) * (index + 1); };
    const uint32_t directory = GetU32(good, 48);
    const uint32_t fatSector = GetU32(good, 76);
    // The directory entry of a name, found by its UTF-16 bytes.
    const auto entryOf = [&](const std::string& bytes, const std::u16string& name) {
        const std::string raw(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        // Starts at the directory, so that matching bytes in front of it are passed over. The
        // name's bytes in memory equal those in the file on a little-endian machine.
        const size_t at = bytes.find(raw, sectorAt(directory));
        // Rounds down to the start of the 128-byte entry, counted from the start of the directory.
        // A result of 0 stands for a name that was not found.
        return at == std::string::npos ? size_t(0) : at - ((at - sectorAt(directory)) % 128);
    };
    struct TCase {
        const char* what;
        std::function<std::string()> make;
        std::vector<TResult> allowed;
    };
    const std::vector<TResult> notCompound = {TResult::kNotCompoundFile};
    const std::vector<TResult> damaged = {TResult::kDamaged};
    const std::vector<TCase> cases = {
        {"empty file", [] { return std::string(); }, notCompound},
        {"text file", [] { return std::string("Just some text, not a compound file.\n"); },
         notCompound},
        {"wrong signature",
         [&] {
             // Every case damages its own copy, so good stays intact for the others.
             std::string bytes = good;
             bytes[0] = 'X';
             return bytes;
         },
         notCompound},
        {"cut at 700 bytes", [&] { return good.substr(0, 700); }, damaged},
        {"cut inside a stream", [&] { return good.substr(0, good.size() - 6000); }, damaged},
        {"looping FAT chain",
         [&] {
             std::string bytes = good;
             // The big stream's first sector points at itself.
             const size_t entry = entryOf(bytes, u"Big");
             // Offset 116 of a directory entry holds the stream's first sector. The FAT has 4
             // bytes for each sector, naming the one that follows, so a slot holding its own
             // number makes a chain without an end.
             const uint32_t start = GetU32(bytes, entry + 116);
             PutU32(bytes, sectorAt(fatSector) + 4 * start, start);
             return bytes;
         },
         damaged},
        {"entry that is its own sibling",
         [&] {
             std::string bytes = good;
             const size_t entry = entryOf(bytes, u"Small");
             // Siblings are linked by entry number, not by byte offset: an entry 256 bytes into
             // the directory is number 2. Offsets 68 and 72 are its left and right links.
             const uint32_t self = uint32_t((entry - sectorAt(directory)) / 128);
             PutU32(bytes, entry + 68, self);
             PutU32(bytes, entry + 72, self);
             return bytes;
         },
         damaged},
        {"stream size beyond the file",
         [&] {
             std::string bytes = good;
             // Offset 120 holds the stream's size. The new value is close to 2 GiB, in a file
             // built from little more than 20000 bytes.
             PutU32(bytes, entryOf(bytes, u"Big") + 120, 0x7FFFFFF0);
             return bytes;
         },
         damaged},
    };
    for (const TCase& row : cases) {
        const std::string bytes = row.make();
        const TResult result = ReadEverything(bytes);
        EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), result), row.allowed.end())
            << row.what << ": " << HostCompound::ResultName(result);
        // The same through a file.
        const std::string file = folder.path + "/bad.cfb";
        // Truncating removes the previous case's longer contents, and the temporary stream is
        // closed before the file is opened.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        std::shared_ptr<TStorage> root;
        const TResult opened = HostCompound::OpenFile(file, &root);
        // Opening may succeed where the damage lies in a part that is read later, so just a
        // failure is compared here.
        if (opened != TResult::kOk) {
            EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), opened), row.allowed.end())
                << row.what << " (file): " << HostCompound::ResultName(opened);
        }
    }
}

TEST(CompoundFile, AChainOfSiblingsTooLongForLibgsfIsDamaged) {
    // Elements linked as one chain of right siblings, longer than the path the layer lets
    // libgsf's recursive reader walk.
    TTempFolder folder;
    const std::string path = folder.path + "/chain.cfb";
    constexpr uint32_t kElements = 4200;
    {
        std::shared_ptr<TStorage> root;
        ASSERT_EQ(HostCompound::CreateFile(path, &root), TResult::kOk);
        // The streams stay empty: the test is about directory entries, of which each takes one
        // however small it is.
        for (uint32_t i = 0; i < kElements; ++i) {
            std::shared_ptr<TStream> stream;
            ASSERT_EQ(root->CreateStream(NumberedName(u"c", i), &stream), TResult::kOk);
        }
        ASSERT_EQ(root->Finish(), TResult::kOk);
    }
    std::string bytes = ReadFile(path);
    std::shared_ptr<TStorage> root;
    // Opens the file before the links are changed, which shows that the number of elements alone
    // is no reason for a refusal.
    ASSERT_EQ(HostCompound::OpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      &root),
              TResult::kOk);
    const size_t sector = size_t(1) << uint8_t(bytes[30]);
    const auto offsetOf = [&](uint32_t index) { return sector * (index + 1); };
    // The directory's sectors, through the allocation table (whose sectors the header lists).
    const auto fatEntry = [&](uint32_t index) {
        // With sectors of 512 bytes a table sector has 128 entries: index 300 uses the header's
        // third slot, at 84, and entry 44 there. The header has room for 109 table sectors, ample
        // for a directory of about 1051 sectors.
        const uint32_t fatSector = GetU32(bytes, 76 + 4 * (index / (sector / 4)));
        return GetU32(bytes, offsetOf(fatSector) + 4 * (index % (sector / 4)));
    };
    std::vector<size_t> entries;
    // 0xFFFFFFFE marks the end of a chain. Following the chain is needed because entry numbers
    // count along it, wherever its sectors lie in the file.
    for (uint32_t at = GetU32(bytes, 48); at != 0xFFFFFFFE; at = fatEntry(at))
        for (size_t i = 0; i < sector / 128; ++i)
            entries.push_back(offsetOf(at) + 128 * i);
    // Entry 0 is the root, so the elements need entries 1 to 4200, and at least 4201 must exist
    // for the loop below.
    ASSERT_GT(entries.size(), size_t(kElements));
    // Offset 76 is the link from a storage to its first element, here entry 1 as the head of the
    // chain.
    PutU32(bytes, entries[0] + 76, 1);
    // Each element gets no left sibling, written as 0xFFFFFFFF, and the next entry as its right
    // one: 1 leads to 2, and 4200 ends the chain. The tree thus becomes 4200 levels deep, while
    // names and contents are unchanged.
    for (uint32_t i = 1; i <= kElements; ++i) {
        PutU32(bytes, entries[i] + 68, 0xFFFFFFFF);
        PutU32(bytes, entries[i] + 72, i < kElements ? i + 1 : 0xFFFFFFFF);
    }
    EXPECT_EQ(ReadEverything(bytes), TResult::kDamaged);
}

} // namespace
