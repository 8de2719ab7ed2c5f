// ISorvexTextAccess: the text-access interface through which a text component pulls the
// characters of text handed to it (imported plain text, text of other components): chunk by
// chunk, as UTF-16 units, with its style runs where it has them.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

// {B1CEE1FC-4D38-11D6-83A6-000A27D760C8}
inline constexpr TGUID IID_ISorvexTextAccess = {
    0xB1CEE1FC, 0x4D38, 0x11D6, {0x83, 0xA6, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

class ISorvexTextAccess : public IVLUnknown {
public:
    // The style run of the kind at the current chunk; false for text without runs.
    virtual bool GetRunInfo(int32_t kind, void* out) = 0;
    virtual void SetOptions(uint8_t value) = 0;
    // Back to the start of the text.
    virtual void Reset() = 0;
    // Reads the next chunk; false when nothing is left.
    virtual bool PlusPlus() = 0;
    virtual bool HasStyleRuns() = 0;
    // The encoding of the delivered characters (0x8000: UTF-16).
    virtual uint16_t Encoding() = 0;
    virtual int32_t StyleRunCount() = 0;
    // Units not yet read into a chunk.
    virtual int32_t Remaining() = 0;
    // Copies at most `most` units of the chunk from the read index on; answers the count.
    virtual int32_t GetCharacters(char16_t* buffer, int32_t most) = 0;
    virtual int32_t ProgressUnitsRemaining() = 0;

protected:
    ~ISorvexTextAccess() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextAccess>) {
    return IID_ISorvexTextAccess;
}
