// CWinPSStream: the write-only stream a printed page's PostScript goes into on a printer that
// takes pass-through. Its bytes go to the printer as they are, in records of at most 32000
// bytes, each behind its length; between the records the job is asked whether the user
// cancelled, so that a long page stops at the next record.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

namespace HostGraphics {
struct TDeviceContext;
}
class CWinPrintJob;

constexpr uint32_t kCWinPSStreamClassTag = 0x325042;
// The stream's mode: writable, growing, without positioning, its length where it writes.
constexpr uint16_t kWinPSStreamMode = 0x416;
// The most bytes one pass-through record carries.
constexpr int32_t kPassThroughPiece = 32000;

class CWinPSStream : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Neither the context nor the job is owned; without a job nothing is checked.
    CWinPSStream(const HostGraphics::TDeviceContext* context, CWinPrintJob* job);
    ~CWinPSStream() override;

    int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override { return 0; }
    // The record buffers made so far, one for each write that sends anything.
    static int64_t BuffersMade() { return sBuffersMade; }

private:
    static int64_t sBuffersMade;
    const HostGraphics::TDeviceContext* context;
    CWinPrintJob* job;
};
