// Files and folders by name: make and remove folders, delete, rename without replacing, copy
// keeping the mode and last-write time, make a file under a name nobody else has, and replace a
// file in one step. Failures answer false (or -1) with the C library's error number in *error;
// HostError::WindowsErrorFromErrno turns it into the program's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace HostFile {

// The folder that holds path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
bool CreateFolder(const std::string& path, int* error);
// Flushes the folder that holds path to the disk, so that a name made or changed in it stays
// after a crash.
bool SyncFolderOf(const std::string& path, int* error);
// For tests: the recorder is told of every folder synced (empty: none is told); when it answers
// false the sync fails with EIO.
void SetFolderSyncRecorderForTesting(std::function<bool(const std::string& folder)> recorder);
// Removes an empty folder (ENOTEMPTY otherwise).
bool RemoveFolder(const std::string& path, int* error);
// Renames; an existing destination is never replaced (EEXIST).
bool RenameNoReplace(const std::string& from, const std::string& to, int* error);
// Copies a file with its mode and last-write time; with `failIfExists` an existing destination
// fails with EEXIST, else it is replaced in one step.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists, int* error);

// Writes all count bytes at the descriptor's position; false with errno set on failure.
bool WriteAll(int fd, const void* data, size_t count);

// The permission bits a new file gets from the process's file creation mask (0666 without the
// mask's bits), for a file first written under a private temporary name.
unsigned NewFileMode();

// Makes a new file that did not exist before (read and write access); -1 with EEXIST otherwise.
int CreateExclusive(const std::string& path, int* error);

// Makes a file under a free name in folder: the name itself, else the name with "-1", "-2" ...
// "-a" ... (hexadecimal) in front of its last dot. Where the path would be longer than
// `longestPath` characters, the name is shortened just in front of the number. Each try is an
// exclusive creation, so racing processes never get the same name. Answers the descriptor and
// the path, or -1.
int CreateUnderFreeName(const std::string& folder, const std::string& name, size_t longestPath,
                        std::string* path, int* error);

// Replaces the file at target in one step: `write` fills a new file in the same folder; that is
// flushed to the disk, given the old file's mode, renamed over the target (over the file a
// symbolic link leads to, the link stays) and the folder is flushed. When `write` answers false,
// throws or the process ends before the rename, the old file stays whole and the new one goes
// (a process that dies leaves only a hidden ".vln-replace" file beside it).
bool ReplaceFile(const std::string& target, const std::function<bool(int fd)>& write, int* error);

// The path a chain of symbolic links at path leads to (path itself when it is none); a missing
// final target is allowed. False on a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string* target, int* error);

// Moves the finished file `from` over `to` in one step (both in one file system): the file is
// flushed to the disk first and the folder after, so that `to` names either the old file or
// the whole new one, also after a crash. The new file takes the old one's owner (where
// permitted), mode and extended attributes; when `to` is a symbolic link the file it leads to
// is replaced and the link stays.
bool MoveReplacing(const std::string& from, const std::string& to, int* error);

// Symbolic links: makes one at link that leads to target (EEXIST when link exists); copies the
// link at from as a link to `to`; tells whether path is a link (false when it is none or is
// missing).
bool CreateSymbolicLink(const std::string& target, const std::string& link, int* error);
bool CopySymbolicLink(const std::string& from, const std::string& to, int* error);
bool IsSymbolicLink(const std::string& path);

} // namespace HostFile
