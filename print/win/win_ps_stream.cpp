#include "print/win/win_ps_stream.h"

#include "host/printing/print_document.h"
#include "print/win/win_print_job.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CWinPSStream::sClass(kCWinPSStreamClassTag, kTStreamClassTag, 0,
                            &CWinPSStream::RegisterClass);

int64_t CWinPSStream::sBuffersMade = 0;

CWinPSStream::CWinPSStream(const HostGraphics::TDeviceContext* dc, CWinPrintJob* owner)
    : context(dc), job(owner) {
    flags |= kWinPSStreamMode;
}

CWinPSStream::~CWinPSStream() {
    if (!IsClosed()) {
        try {
            Close();
        } catch (CException* e) {
            // A destructor cannot pass the failure on; the job raises its pending error.
            e->Release();
        }
    }
}

void CWinPSStream::BSWrite(int32_t count, int32_t, const void* source) {
    if (job) job->CheckAbort();
    if (count <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(source);
    // One buffer, of the first (largest) piece, serves every piece; it goes on any exit.
    std::vector<uint8_t> record(static_cast<size_t>(std::min(count, kPassThroughPiece) +
                                                    HostPrinting::kPassThroughHeaderBytes));
    ++sBuffersMade;
    int32_t left = count;
    while (left > 0) {
        const int32_t piece = std::min(left, kPassThroughPiece);
        record[0] = static_cast<uint8_t>(piece & 0xFF);
        record[1] = static_cast<uint8_t>(piece >> 8);
        std::memcpy(record.data() + HostPrinting::kPassThroughHeaderBytes, bytes,
                    static_cast<size_t>(piece));
        // The escape's answer is not examined: a cancelled job answers through the check.
        if (context)
            HostPrinting::PassThrough(*context, record.data(),
                                      piece + HostPrinting::kPassThroughHeaderBytes);
        bytes += piece;
        left -= piece;
        if (job) job->CheckAbort();
    }
}
