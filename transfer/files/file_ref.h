// The interface of file references that can name their file or folder: values that yield it
// convert to file and folder specifications.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

class TFileSpec;
class TDirSpec;

namespace Sorvex {

inline constexpr TGUID IID_IFileRefToFileSpec = {
    0x219CB222, 0xBE17, 0x11D9, {0xB1, 0x40, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class IFileRefToFileSpec : public IVLUnknown {
public:
    // Fills the specification; false when the reference does not resolve.
    virtual bool FileSpec(TFileSpec* spec) = 0;
    // Fills the folder; false when that is not possible.
    virtual bool DirSpec(TDirSpec* folder) = 0;

protected:
    ~IFileRefToFileSpec() = default;
};

} // namespace Sorvex
