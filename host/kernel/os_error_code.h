// The Windows error numbers the program reports for failures of the system: one table from the
// C library's error numbers to them.
#pragma once

#include <cstdint>

namespace HostError {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kTooManyOpenFiles = 4;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kInvalidDrive = 15;
constexpr uint32_t kNotSameDevice = 17;
constexpr uint32_t kNotReady = 21;
constexpr uint32_t kGeneralFailure = 31;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kBadNetworkPath = 53;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kInvalidName = 123;
constexpr uint32_t kFolderNotEmpty = 145;
constexpr uint32_t kBusy = 170;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kNameTooLong = 206;
constexpr uint32_t kFileTooLarge = 223;
constexpr uint32_t kNoMoreItems = 259;
constexpr uint32_t kIoDevice = 1117;
constexpr uint32_t kCancelled = 1223;

// The host layers report a sharing violation (an open that another open forbids) with this
// error number, which the table turns into kSharingViolation.
constexpr int kSharingErrno = 26; // ETXTBSY

// The Windows error for a C library error number (0 gives 0). A name that exists gives
// kFileExists for files; `existsAsFolderOrMove` gives kAlreadyExists, as folder creation and
// moves report it.
uint32_t WindowsErrorFromErrno(int error, bool existsAsFolderOrMove = false);

// The C library's error numbers run below this one.
constexpr int kErrnoLimit = 134;

// The C library error number that a Windows error stands for, whose text tells it (0 for none):
// where several numbers give the code, the common one (ENOSPC for a full disk, not EDQUOT).
int ErrnoOfWindowsError(uint32_t code);

} // namespace HostError
