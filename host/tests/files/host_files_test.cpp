/*
 * Runs the host file layer against the real file system and compares results with Windows error
 * codes, POSIX calls and, for mounts, findmnt. Tests that touch files work in a fresh TTempFolder,
 * so a folder count can show a stray file. The layer's calls report failure through an errno-style
 * int, which most tests pass through WindowsErrorFromErrno before comparing. Where two processes
 * are needed, or one must die or be limited, the test forks: the child answers through a pipe or
 * its exit status, and the parent must reap it before checking what it left on disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/files/file_access.h"
#include "host/files/file_operations.h"
#include "host/files/file_sharing.h"
#include "host/files/folder_listing.h"
#include "host/kernel/os_error_code.h"
#include "host/text/utf_text.h"
#include "host/files/volume_info.h"
#include "host/tests/process_test_support.h"

namespace {

using ProcessTest::ReadFile;
using ProcessTest::TTempFolder;

// Replaces whatever path held. The stream is a temporary that closes at the end of the statement,
// so the text has been handed to the system when this returns.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives an open descriptor that the caller must close, or -1 with error set. A permission number
// with no share mode becomes EACCES, which translates to access denied and so can't pass for a
// sharing violation in the tests.
int OpenWithPermission(const std::string& path, int permission, int* error) {
    HostFile::TShareMode mode;
    if (!HostFile::ShareModeForPermission(permission, &mode)) {
        *error = EACCES;
        return -1;
    }
    return HostFile::OpenShared(path, mode, HostFile::TDisposition::kOpenExisting, error);
}

// A child process that opens path with a permission and holds it until it is killed.
struct TFileHolder {
    // Above zero only while there is a child to kill and reap; it stays -1 if the pipe or the fork
    // fails.
    pid_t pid = -1;
    // True only once the child has reported a successful open; a failed pipe, fork or open leaves
    // it false, so tests assert it before relying on the holder.
    bool opened = false;
    TFileHolder(const std::string& path, int permission) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            int error;
            // The descriptor isn't kept in a variable: it stays open for as long as the child
            // lives, and that is what holds the file.
            const char answer = OpenWithPermission(path, permission, &error) >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            // pause returns after a handled signal, hence the loop. Without it the child would
            // leave the constructor and run the rest of the test as a second copy.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // The read blocks until the child has tried its open, so the file is already held when the
        // constructor returns. If the child dies first, the read gives 0 instead of hanging,
        // because the parent has closed its own write end.
        opened = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    // Also ends the child when a failed ASSERT leaves the test early.
    ~TFileHolder() { Kill(); }
    void Kill() {
        // The guard matters because kill treats 0 as the caller's process group and -1 as every
        // process it may signal. Waiting after the kill makes sure the child's descriptors are
        // closed, and its hold gone, when Kill returns.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Makes the destructor's second call do nothing, so a number the system has since given to
        // another process is never signalled.
        pid = -1;
    }
};

// Tries every pair of permissions, the first open held by a child and the second made here. For
// example, with first 3 and second 33 the row {1, 3} lacks 33, so the open must fail with a
// sharing violation; with second 1 it must succeed.
TEST(FileSharing, SecondOpensFollowTheTableAndLocksGoWithTheirHolder) {
    TTempFolder folder;
    const std::string path = folder.path + "/shared.dat";
    WriteText(path, "data");
    const int permissions[] = {0, 1, 3, 33, 35, 51};
    // Which second opens another process's open allows, row by row (the first open's number).
    const std::map<int, std::set<int>> allowed = {
        {0, {}}, {51, {}}, {1, {1, 3, 33, 35}}, {3, {1, 3}}, {33, {1, 33}}, {35, {1}},
    };
    for (const int first : permissions) {
        TFileHolder holder(path, first);
        ASSERT_TRUE(holder.opened) << first;
        for (const int second : permissions) {
            int error = 0;
            const int fd = OpenWithPermission(path, second, &error);
            const bool expected = allowed.at(first).count(second) > 0;
            EXPECT_EQ(fd >= 0, expected) << "first " << first << ", second " << second;
            // Closed before the next try, so that each second open competes with the child's open
            // alone.
            if (fd >= 0) {
                ::close(fd);
            } else {
                // The reason is checked too: a refusal for any other cause, such as an unknown
                // permission, fails the test.
                EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kSharingViolation)
                    << "first " << first << ", second " << second;
            }
        }
        holder.Kill();
        int error = 0;
        // 51 is in no row of the table, so it is refused beside any other open. Its success here
        // shows that nothing of the killed holder's lock is left.
        const int fd = OpenWithPermission(path, 51, &error);
        EXPECT_GE(fd, 0) << "after the holder of " << first << " ended: " << error;
        if (fd >= 0) ::close(fd);
    }
}

TEST(FileSharing, ReadOnlyRefusesWritingAndCreateAlwaysKeepsAHeldFile) {
    TTempFolder folder;
    const std::string path = folder.path + "/file.dat";
    WriteText(path, "keep");
    HostFile::TShareMode write{true, true, true, true};
    int error = 0;
    ASSERT_TRUE(HostFile::SetReadOnly(path, true, &error));
    EXPECT_LT(HostFile::OpenShared(path, write, HostFile::TDisposition::kOpenExisting, &error), 0);
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kAccessDenied);
    // Lifted again so that the refusals below come from the holder and not from the read-only
    // state.
    ASSERT_TRUE(HostFile::SetReadOnly(path, false, &error));

    TFileHolder holder(path, 51);
    ASSERT_TRUE(holder.opened);
    // kCreateAlways empties an existing file, so the sharing check has to come before the
    // truncation. If the order were reversed the open would still fail, but the file would no
    // longer read "keep".
    EXPECT_LT(HostFile::OpenShared(path, write, HostFile::TDisposition::kCreateAlways, &error), 0);
    EXPECT_EQ(error, HostError::kSharingErrno);
    EXPECT_EQ(ReadFile(path), "keep");
    // For kCreateNew the existing name decides, even though the file is also held: the answer is
    // file exists, not a sharing violation.
    EXPECT_LT(HostFile::OpenShared(path, write, HostFile::TDisposition::kCreateNew, &error), 0);
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kFileExists);
}

// A short write counts as failure, as does -1, since neither equals the full size.
bool WriteString(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The result includes "." and "..", so the counts in the tests are two higher than the number of
// real entries.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<HostFile::TFileEntry> entries;
    int error;
    HostFile::ListFolder(folder, &entries, &error);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

TEST(FileReplace, KeepsTheModeAndFollowsALink) {
    TTempFolder folder;
    const std::string target = folder.path + "/doc.vln";
    const std::string link = folder.path + "/link.vln";
    WriteText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    ASSERT_EQ(::symlink("doc.vln", link.c_str()), 0);
    int error = 0;
    ASSERT_TRUE(HostFile::ReplaceFile(
        link, [](int fd) { return WriteString(fd, "new"); }, &error))
        << error;
    struct stat st;
    // lstat looks at the link itself. A replacement renamed onto the link's own path would have
    // turned it into a regular file and left doc.vln old.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(folder.path).size(), 4u); // ".", "..", the file and the link
}

TEST(FileReplace, ANewFileGetsTheModeTheMaskAllows) {
    TTempFolder folder;
    // With no old file to take a mode from, 0666 less the mask 027 gives 0640. The mask belongs to
    // the whole process, so it is put back before the first ASSERT, which could leave the
    // function.
    const mode_t saved = ::umask(027);
    int error = 0;
    const bool done = HostFile::ReplaceFile(
        folder.path + "/new.txt", [](int fd) { return WriteString(fd, "x"); }, &error);
    ::umask(saved);
    ASSERT_TRUE(done) << error;
    struct stat st;
    ASSERT_EQ(::stat((folder.path + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileReplace, TheOldFileStaysWholeWhenTheWriterFailsOrDies) {
    TTempFolder folder;
    const std::string target = folder.path + "/doc.vln";
    WriteText(target, "old contents");
    int error = 0;
    // The writer does write its bytes and then reports failure, so there is a half-written file to
    // clear away.
    EXPECT_FALSE(HostFile::ReplaceFile(
        target, [](int fd) { return WriteString(fd, "half") && false; }, &error));
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(Names(folder.path).size(), 3u); // no new file left

    const pid_t child = ::fork();
    if (child == 0) {
        // SIGKILL can't be caught, so the child dies after writing but before ReplaceFile can put
        // the new contents in place. Only the target is checked afterwards, since a killed process
        // gets no chance to tidy up.
        HostFile::ReplaceFile(
            target,
            [](int fd) {
                WriteString(fd, "half");
                ::raise(SIGKILL);
                return true;
            },
            nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(target), "old contents");
}

TEST(FreeNames, TwoRacingProcessesNeverGetTheSameName) {
    TTempFolder folder;
    constexpr int kEach = 40;
    pid_t children[2];
    // Both children are started before either is waited for, so that their searches for a free
    // name overlap.
    for (pid_t& child : children) {
        child = ::fork();
        if (child == 0) {
            for (int i = 0; i < kEach; ++i) {
                std::string path;
                int error;
                const int fd =
                    HostFile::CreateUnderFreeName(folder.path, "Vln.tmp", 260, &path, &error);
                // _exit skips the exit handlers and stream buffers copied from the parent, so a
                // child can't print test output twice. The status 1 reaches the parent's check
                // below.
                if (fd < 0) ::_exit(1);
                const std::string line = std::to_string(::getpid()) + "\n";
                (void)!::write(fd, line.data(), line.size());
                ::close(fd);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const auto& name : Names(folder.path)) {
        if (name == "." || name == "..") continue;
        names.insert(name);
        const std::string text = ReadFile(folder.path + "/" + name);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name << " was written twice";
    }
    // The plain name and the numbers 1 to 4f in hexadecimal make 1 + 79 = 80 names, with no gaps.
    // A name given to both processes would leave fewer, even where one write had covered the other
    // and the line count looked right.
    EXPECT_EQ(names.size(), 2u * kEach);
    for (const char* name : {"Vln.tmp", "Vln-1.tmp", "Vln-a.tmp", "Vln-4f.tmp"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(FreeNames, ANameTooLongIsShortenedInFrontOfTheNumber) {
    TTempFolder folder;
    const std::string name = "abcdefgh.txt";
    // The limit counts the whole path, with 1 for the slash.
    const size_t longest = folder.path.size() + 1 + name.size(); // the plain name just fits
    std::string first, second;
    int error;
    const int a = HostFile::CreateUnderFreeName(folder.path, name, longest, &first, &error);
    const int b = HostFile::CreateUnderFreeName(folder.path, name, longest, &second, &error);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_EQ(first, folder.path + "/abcdefgh.txt");
    // "abcdefgh-1.txt" would be two characters over, so the stem loses "gh": 6 + 2 + 4 is again
    // 12, and the extension survives whole.
    EXPECT_EQ(second, folder.path + "/abcdef-1.txt");
}

TEST(FolderListing, DotsComeFirstAndAttributesAndTimesRoundTrip) {
    TTempFolder folder;
    WriteText(folder.path + "/plain.txt", "12345");
    WriteText(folder.path + "/.hidden", "");
    WriteText(folder.path + "/locked.txt", "");
    ASSERT_EQ(::mkdir((folder.path + "/sub").c_str(), 0755), 0);
    int error = 0;
    ASSERT_TRUE(HostFile::SetReadOnly(folder.path + "/locked.txt", true, &error));
    // The digits run down to the last place, so a time rounded on the way to the disk or back
    // would not compare equal.
    const int64_t when = 1234567890123456789;
    ASSERT_TRUE(HostFile::SetLastWrite(folder.path + "/plain.txt", when, &error));

    std::vector<HostFile::TFileEntry> entries;
    ASSERT_TRUE(HostFile::ListFolder(folder.path, &entries, &error));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");
    EXPECT_EQ(entries[0].attributes & HostFile::kAttributeFolder, HostFile::kAttributeFolder);
    // Only the places of the two dot entries are fixed; the others are looked up by name, whatever
    // order they come in.
    std::map<std::string, HostFile::TFileEntry> byName;
    for (const auto& e : entries)
        byName[e.name] = e;
    EXPECT_EQ(byName["plain.txt"].attributes, HostFile::kAttributeNormal);
    EXPECT_EQ(byName["plain.txt"].size, 5);
    EXPECT_EQ(byName["plain.txt"].lastWrite, when);
    // Nothing but the leading dot in its name makes this file hidden.
    EXPECT_EQ(byName[".hidden"].attributes, HostFile::kAttributeHidden);
    EXPECT_EQ(byName["locked.txt"].attributes, HostFile::kAttributeReadOnly);
    EXPECT_EQ(byName["sub"].attributes, HostFile::kAttributeFolder);

    HostFile::TFileEntry one;
    ASSERT_TRUE(HostFile::GetEntry(folder.path + "/plain.txt", &one, &error));
    EXPECT_EQ(one.name, "plain.txt");
    EXPECT_EQ(one.lastWrite, when);
    // Listing a plain file must fail, and with path not found rather than an empty list.
    EXPECT_FALSE(HostFile::ListFolder(folder.path + "/plain.txt", &entries, &error));
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kPathNotFound);
}

TEST(FileOperations, CopyKeepsModeAndTimeAndNothingIsReplacedUnasked) {
    TTempFolder folder;
    const std::string from = folder.path + "/from.txt";
    const std::string to = folder.path + "/to.txt";
    WriteText(from, "copied");
    // An unusual mode, so that a copy made with ordinary default permissions would be noticed.
    ASSERT_EQ(::chmod(from.c_str(), 0604), 0);
    int error = 0;
    ASSERT_TRUE(HostFile::SetLastWrite(from, 1000000000000000000, &error));
    // The true forbids replacing an existing file: the same call fails further down once the
    // target exists, and passing false replaces it.
    ASSERT_TRUE(HostFile::CopyFile(from, to, true, &error)) << error;
    HostFile::TFileEntry entry;
    ASSERT_TRUE(HostFile::GetEntry(to, &entry, &error));
    EXPECT_EQ(entry.lastWrite, 1000000000000000000);
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_FALSE(HostFile::CopyFile(from, to, true, &error));
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kFileExists);
    WriteText(to, "other");
    // Gives the target a mode of its own, so the check after the copy shows that the source's mode
    // replaces it.
    ASSERT_EQ(::chmod(to.c_str(), 0600), 0);
    ASSERT_TRUE(HostFile::CopyFile(from, to, false, &error));
    EXPECT_EQ(ReadFile(to), "copied");
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    EXPECT_FALSE(HostFile::RenameNoReplace(from, to, &error));
    // The flag picks already exists for EEXIST, where the plain translation gives file exists.
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error, true), HostError::kAlreadyExists);
    EXPECT_EQ(ReadFile(to), "copied");
    ASSERT_TRUE(HostFile::RenameNoReplace(from, folder.path + "/moved.txt", &error));
}

// A write past the process's file size limit fails with EFBIG, a file too large, and the process
// goes on. (SIGXFSZ ended it: a program under `ulimit -f` lost its unsaved document at a save.)
TEST(FileAccess, AWritePastTheSizeLimitFailsAndTheProcessGoesOn) {
    TTempFolder folder;
    const std::string path = folder.path + "/big.bin";
    // The size limit and the signal setting last for the life of a process, so they are confined
    // to a child.
    const pid_t child = ::fork();
    if (child == 0) {
        // Has to come before the write: by default SIGXFSZ ends the process, and the parent would
        // then see a signal instead of an exit status.
        HostFile::FailWritesPastTheSizeLimit();
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        const HostFile::THandle file =
            HostFile::Open(path, HostFile::TAccess::kReadWrite, true, &error);
        const std::vector<char> bytes(10000, 'x');
        // The system accepts the first 4096 of the 10000 bytes as a short write and gives EFBIG
        // only when the rest is tried. WriteAt must therefore carry on after a short write to
        // report the error.
        const bool wrote = HostFile::WriteAt(file, bytes.data(), int64_t(bytes.size()), 0, &error);
        ::_exit(file == HostFile::kInvalid ? 3 : wrote ? 4 : error == EFBIG ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // 0 means the write failed with EFBIG, 3 that the file didn't open, 4 that the write claimed
    // success and 5 that it failed with another error.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(HostError::WindowsErrorFromErrno(EFBIG), HostError::kFileTooLarge);
}

TEST(OsErrorCodes, SystemFailuresGiveTheirWindowsCodes) {
    TTempFolder folder;
    WriteText(folder.path + "/file", "x");
    ASSERT_EQ(::mkdir((folder.path + "/full").c_str(), 0755), 0);
    WriteText(folder.path + "/full/inside", "x");
    struct TCase {
        const char* what;
        // Gives true on success, so each case expects false and then compares the error it left.
        std::function<bool(int*)> operation;
        uint32_t code;
    };
    const std::string path = folder.path;
    const std::vector<TCase> cases = {
        {"missing file",
         [&](int* e) {
             return HostFile::OpenShared(path + "/none", {true, false, true, true},
                                         HostFile::TDisposition::kOpenExisting, e) >= 0;
         },
         HostError::kFileNotFound},
        {"through a file",
         [&](int* e) {
             // "file" is a regular file, so the path breaks off in the middle. That gives path not
             // found, while a missing last part gives file not found.
             return HostFile::OpenShared(path + "/file/x", {true, false, true, true},
                                         HostFile::TDisposition::kOpenExisting, e) >= 0;
         },
         HostError::kPathNotFound},
        {"folder exists", [&](int* e) { return HostFile::CreateFolder(path + "/full", e); },
         HostError::kFileExists},
        {"not empty", [&](int* e) { return HostFile::RemoveFolder(path + "/full", e); },
         HostError::kFolderNotEmpty},
        {"name too long",
         [&](int* e) {
             // 300 characters are more than the 255 that Linux file systems commonly allow in one
             // name.
             return HostFile::CreateExclusive(path + "/" + std::string(300, 'n'), e) >= 0;
         },
         HostError::kNameTooLong},
        {"a folder opened as a file",
         [&](int* e) {
             // A plain POSIX open for reading succeeds on a folder, so OpenShared has to refuse it
             // itself.
             return HostFile::OpenShared(path + "/full", {true, false, true, true},
                                         HostFile::TDisposition::kOpenExisting, e) >= 0;
         },
         HostError::kAccessDenied},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(c.operation(&error)) << c.what;
        EXPECT_EQ(HostError::WindowsErrorFromErrno(error), c.code) << c.what;
    }
    // The codes are written as numbers, so a wrong value behind a HostError name shows up as well.
    // Several errors share a code, which means the mapping can't be undone exactly.
    const std::pair<int, uint32_t> table[] = {
        {0, 0},
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EACCES, 5},
        {EPERM, 5},
        {ETXTBSY, 32},
        {EEXIST, 80},
        {ENOSPC, 112},
        {EDQUOT, 112},
        {EFBIG, 223},
        {ENOTEMPTY, 145},
        {ENAMETOOLONG, 206},
        {EXDEV, 17},
        {EINVAL, 87},
        {EILSEQ, 123},
        {ENODEV, 15},
        {ENXIO, 21},
        {ENOMEDIUM, 21},
        {EHOSTUNREACH, 53},
        {ESTALE, 53},
        {ECANCELED, 1223},
    };
    for (const auto& [error, code] : table)
        EXPECT_EQ(HostError::WindowsErrorFromErrno(error), code) << error;
    EXPECT_EQ(HostError::WindowsErrorFromErrno(EEXIST, true), HostError::kAlreadyExists);
    // Each code's own number gives it back (a name that exists as a folder with the flag).
    for (int error = 1; error < HostError::kErrnoLimit; ++error) {
        const uint32_t code = HostError::WindowsErrorFromErrno(error);
        // Compares codes and not errno values, because the way back may pick another errno. EDQUOT
        // gives 112, which comes back as ENOSPC, and that gives 112 again.
        EXPECT_EQ(HostError::WindowsErrorFromErrno(HostError::ErrnoOfWindowsError(code)), code)
            << error;
    }
    EXPECT_EQ(HostError::ErrnoOfWindowsError(HostError::kAlreadyExists), EEXIST);
    EXPECT_EQ(HostError::ErrnoOfWindowsError(HostError::kFileTooLarge), EFBIG);
    EXPECT_EQ(HostError::ErrnoOfWindowsError(HostError::kDiskFull), ENOSPC);
    EXPECT_EQ(HostError::ErrnoOfWindowsError(0), 0);
    // A code with no errno gives 0, the same as success, so 0 alone doesn't tell the two apart.
    EXPECT_EQ(HostError::ErrnoOfWindowsError(1400), 0);
}

// The first string field of that name in findmnt's JSON (its paths need no escapes here).
bool JsonField(const std::string& json, const std::string& name, std::string* value) {
    // The quotes are part of the search, so a longer key that merely contains the name doesn't
    // match.
    size_t at = json.find("\"" + name + "\"");
    if (at == std::string::npos) return false;
    // From the key it goes to the colon and then to the value's opening quote. A search that finds
    // nothing gives npos, and searching on from npos gives npos again, so one test at the end
    // covers each missing piece and leaves value untouched.
    at = json.find('"', json.find(':', at));
    const size_t end = at == std::string::npos ? at : json.find('"', at + 1);
    if (end == std::string::npos) return false;
    *value = json.substr(at + 1, end - at - 1);
    return true;
}

// findmnt's answer for path: the mount point and the file system type.
bool FindmntOf(const std::string& path, std::string* target, std::string* type) {
    // The single quotes protect spaces from the shell, so path must not contain a single quote
    // itself.
    const std::string command =
        "findmnt --json --output TARGET,FSTYPE --target '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // A missing findmnt also ends here, because the shell then exits with a status other than 0.
    if (::pclose(pipe) != 0) return false;
    return JsonField(text, "target", target) && JsonField(text, "fstype", type);
}

TEST(Volumes, AgreeWithFindmnt) {
    TTempFolder folder;
    for (const std::string& path : {folder.path, std::string("/"), std::string("/proc/self"),
                                    std::string("/dev/shm"), std::string("/sys")}) {
        std::string target, type;
        if (!FindmntOf(path, &target, &type)) {
            // Only the test's own folder must get an answer; the other paths may be absent on a
            // machine and are skipped.
            if (path == folder.path) ADD_FAILURE() << "findmnt gave no answer for " << path;
            continue;
        }
        HostFile::TVolume volume;
        int error = 0;
        ASSERT_TRUE(HostFile::VolumeOf(path, &volume, &error)) << path << ": " << error;
        EXPECT_EQ(volume.mountPoint, target) << path;
        EXPECT_EQ(volume.fileSystem, type) << path;
        // Kernel and memory file systems such as /proc and /dev/shm count as fixed too.
        EXPECT_EQ(volume.kind, HostFile::TVolumeKind::kFixed) << path;
    }
    HostFile::TVolume volume;
    int error = 0;
    // VolumeOf needs an existing path, unlike MountCovering.
    EXPECT_FALSE(HostFile::VolumeOf(folder.path + "/missing", &volume, &error));
    EXPECT_EQ(HostError::WindowsErrorFromErrno(error), HostError::kFileNotFound);
}

TEST(Volumes, NetworkMountsNameServerAndShare) {
    // The type and the source follow the lone dash. The table writes a space in a path as \040,
    // and the last line mounts a tmpfs over the NFS mount at the same place.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /mnt/nfs rw - nfs4 files.example.org:/export/home rw\n"
        "41 22 0:51 / /mnt/my\\040share rw - cifs //server/public rw\n"
        "42 22 0:52 / /mnt/nfs rw - tmpfs tmpfs rw\n";
    struct TCase {
        const char* path;
        const char* mountPoint;
        const char* type;
        const char* server;
        const char* share;
    };
    // /mnt/nfsx must fall to the root, because a mount covers whole path parts and not just a
    // matching prefix. /mnt/nfs/x must give tmpfs, as the later of two mounts on one point hides
    // the earlier.
    for (const TCase& c :
         {TCase{"/home/user", "/", "ext4", "", ""}, TCase{"/mnt/nfsx", "/", "ext4", "", ""},
          TCase{"/mnt/my share/a", "/mnt/my share", "cifs", "server", "public"},
          TCase{"/mnt/nfs/x", "/mnt/nfs", "tmpfs", "", ""}}) {
        HostFile::TVolume volume;
        ASSERT_TRUE(HostFile::FindMount(mountinfo, c.path, &volume)) << c.path;
        EXPECT_EQ(volume.mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(volume.fileSystem, c.type) << c.path;
        // A case with a server name expects a network volume, and one with an empty name expects
        // any other kind.
        EXPECT_EQ(volume.kind == HostFile::TVolumeKind::kNetwork, *c.server != 0) << c.path;
        EXPECT_EQ(volume.server, c.server) << c.path;
        EXPECT_EQ(volume.share, c.share) << c.path;
    }
    HostFile::TVolume nfs;
    // Cuts off the last line, so the NFS mount is on top again.
    ASSERT_TRUE(HostFile::FindMount(mountinfo.substr(0, mountinfo.rfind("42 ")), "/mnt/nfs", &nfs));
    EXPECT_EQ(nfs.server, "files.example.org");
    // The NFS share keeps its leading slash, while the cifs share above comes without one.
    EXPECT_EQ(nfs.share, "/export/home");
    HostFile::TVolume none;
    EXPECT_FALSE(HostFile::FindMount("garbage\n", "/x", &none));
}

TEST(Volumes, SharesAreFoundByServerAndShare) {
    const std::string mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "40 22 0:50 / /mnt/nfs rw - nfs4 files.example.org:/export rw\n"
                                  "41 22 0:51 / /mnt/pub rw - cifs //Server/Public rw\n";
    struct TCase {
        const char* server;
        const char* share;
        const char* mountPoint; // null: none
    };
    // Server and share match without regard to case, and "export" finds the NFS share "/export"
    // although it lacks the slash.
    for (const TCase& c :
         {TCase{"server", "public", "/mnt/pub"}, TCase{"SERVER", "PUBLIC", "/mnt/pub"},
          TCase{"files.example.org", "export", "/mnt/nfs"}, TCase{"server", "private", nullptr},
          TCase{"other", "public", nullptr}}) {
        HostFile::TVolume volume;
        const bool found = HostFile::FindShareMount(mountinfo, c.server, c.share, &volume);
        EXPECT_EQ(found, c.mountPoint != nullptr) << c.server << "/" << c.share;
        // Both are needed: a wrong match has a null mountPoint, and comparing a std::string with
        // null is undefined.
        if (found && c.mountPoint) {
            EXPECT_EQ(volume.mountPoint, c.mountPoint);
        }
    }
    // A path need not exist to have its mount; the root covers everything.
    HostFile::TVolume volume;
    ASSERT_TRUE(HostFile::MountCovering("/no/such/path", &volume));
    EXPECT_FALSE(volume.mountPoint.empty());
    // A relative path is under no mount, not even the root.
    EXPECT_FALSE(HostFile::MountCovering("relative", &volume));
}

TEST(FileNames, BytesThatAreNoUtf8RoundTrip) {
    struct TCase {
        std::string bytes;
        std::u16string units;
    };
    // A byte that isn't part of valid UTF-8 becomes the unit 0xDC00 plus its value, so E9 alone
    // gives DCE9. ED A0 80 would spell a surrogate, which UTF-8 forbids, so its three bytes are
    // kept one by one. A valid four-byte sequence becomes a surrogate pair, which must be joined
    // again on the way back.
    for (const TCase& c :
         {TCase{"plain", u"plain"}, TCase{"caf\xC3\xA9", u"caf\u00e9"},
          TCase{"caf\xE9", std::u16string{u'c', u'a', u'f', 0xDCE9}},
          TCase{"\xED\xA0\x80", std::u16string{0xDCED, 0xDCA0, 0xDC80}},
          TCase{"\xF0\x9F\x98\x80", u"\U0001F600"}, TCase{"a\xC3", std::u16string{u'a', 0xDCC3}}}) {
        EXPECT_EQ(HostText::FileNameToUtf16(c.bytes), c.units);
        EXPECT_EQ(HostText::Utf16ToFileName(c.units), c.bytes);
    }
    // A lone surrogate that stands for no byte is written as U+FFFD.
    EXPECT_EQ(HostText::Utf16ToFileName(std::u16string{0xD800}), "\xEF\xBF\xBD");
    // DC41 would stand for the byte 41, an ordinary "A" that never needs this form. Turning it
    // into "A" would let two different names reach the same file.
    EXPECT_EQ(HostText::Utf16ToFileName(std::u16string{0xDC41}), "\xEF\xBF\xBD");
}

TEST(FileOperations, MovesReplaceInOneStepAndLinksAreCopiedAsLinks) {
    TTempFolder folder;
    const std::string oldFile = folder.path + "/doc", newFile = folder.path + "/doc.new";
    WriteText(oldFile, "old");
    WriteText(newFile, "new");
    int error = 0;
    ASSERT_TRUE(HostFile::MoveReplacing(newFile, oldFile, &error)) << error;
    EXPECT_EQ(ReadFile(oldFile), "new");
    // The first move used up newFile, so this one fails, and it must do so without touching the
    // file already in place.
    EXPECT_FALSE(HostFile::MoveReplacing(newFile, oldFile, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadFile(oldFile), "new");

    const std::string link = folder.path + "/link", copy = folder.path + "/copy";
    ASSERT_TRUE(HostFile::CreateSymbolicLink("doc", link, &error));
    EXPECT_FALSE(HostFile::CreateSymbolicLink("doc", link, &error));
    EXPECT_EQ(error, EEXIST);
    // The copy is in the same folder, so its relative target "doc" still resolves and reading
    // through it gives "new".
    ASSERT_TRUE(HostFile::CopySymbolicLink(link, copy, &error));
    EXPECT_TRUE(HostFile::IsSymbolicLink(copy));
    EXPECT_FALSE(HostFile::IsSymbolicLink(oldFile));
    // A missing path counts as not a link, with no error to handle.
    EXPECT_FALSE(HostFile::IsSymbolicLink(folder.path + "/missing"));
    EXPECT_EQ(ReadFile(copy), "new");
    EXPECT_FALSE(HostFile::CopySymbolicLink(oldFile, folder.path + "/x", &error));
}

} // namespace
