// The file browser's services that documents tell about their files: the list of files used
// last, told of every document file written, and the availability of files, told before a
// document file is opened. The palette registers itself for both in the service registry; without
// it nobody is told anything.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class TFileSpec;

namespace Sorvex {

// {87F9A2A6-B59B-11D9-805E-000A95A27B30}
inline constexpr TGUID IID_IMRUFileList = {
    0x87F9A2A6, 0xB59B, 0x11D9, {0x80, 0x5E, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {98181463-8CD1-407A-9BDD-D72AE14366D7}
inline constexpr TGUID IID_IFileAvailability = {
    0x98181463, 0x8CD1, 0x407A, {0x9B, 0xDD, 0xD7, 0x2A, 0xE1, 0x43, 0x66, 0xD7}};

// The files used last.
class IMRUFileList : public IVLUnknown {
public:
    // The file goes to the front of the list.
    virtual void AddFile(const TFileSpec* file) = 0;
    // Every entry equal to the reference leaves the list.
    virtual void RemoveFile(IVLUnknown* reference) = 0;

protected:
    ~IMRUFileList() = default;
};

// Files in use by this program.
class IFileAvailability : public IVLUnknown {
public:
    // A stream on the file is about to be opened in the open mode (read only or read and write).
    virtual void BeginFileUse(const TFileSpec* file, int16_t openMode) = 0;
    // That use of the file has ended.
    virtual void EndFileUse(int16_t openMode) = 0;

protected:
    ~IFileAvailability() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMRUFileList>) {
    return IID_IMRUFileList;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFileAvailability>) {
    return IID_IFileAvailability;
}

} // namespace Sorvex

// Tells the file browser that a document file was written; nothing when no service answers.
void TellFileWritten(const TFileSpec& file);
// Tells the file browser that a document file is about to be opened in the mode, and that this
// use of it has ended; nothing when no service answers.
void TellFileOpening(const TFileSpec& file, int16_t openMode);
void TellFileUseEnded(int16_t openMode);

// A use of a document file told to the file browser for as long as the scope lasts.
class TToldFileUse {
public:
    TToldFileUse(const TFileSpec& file, int16_t openMode) : mode(openMode) {
        TellFileOpening(file, openMode);
    }
    ~TToldFileUse() { TellFileUseEnded(mode); }
    TToldFileUse(const TToldFileUse&) = delete;
    TToldFileUse& operator=(const TToldFileUse&) = delete;

private:
    int16_t mode;
};
