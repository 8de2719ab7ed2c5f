// A scanner's memory transfer of arbitrary bytes: the image's description, its pixel flavour
// and its strips (each with its row length, columns, offset, compression and bytes) as a
// source would report them, written into a TIFF by the picture component's scanner translator.
// Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/component/twain_shell.h"
#include "fuzz/fuzz_kernel.h"
#include "host/acquisition/image_acquisition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace acquisition;

constexpr size_t kMaxInput = 1 << 16;

// The source: what the input says, strip after strip.
struct TFuzzSource {
    // One cursor serves both the image description and the later calls to Entry, so reading one
    // byte more or less anywhere shifts the meaning of all that follows.
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint16_t flavor = 0;

    // Past the end it gives zeros, so callers need no length check.
    uint8_t Byte() { return at < end ? *at++ : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
};

// Entry has no parameter for its source, so it finds it here. It must be set before the shell
// makes its first call.
TFuzzSource* sSource = nullptr;

uint16_t Entry(TW_IDENTITY*, TW_IDENTITY*, uint32_t, uint16_t argument, uint16_t message,
               void* data) {
    TFuzzSource& s = *sSource;
    switch (argument) {
    case DAT_STATUS:
        static_cast<TW_STATUS*>(data)->ConditionCode = s.Byte() % 16;
        return 0;
    case DAT_PARENT:
    case DAT_IDENTITY:
        // Enumerations end at once; other messages succeed and leave the data untouched.
        return message == MSG_GETFIRST || message == MSG_GETNEXT ? TWRC_ENDOFLIST : 0;
    case DAT_CAPABILITY: {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        if (message != MSG_GETCURRENT && message != MSG_GET) return 0;
        // Whichever capability is asked for, the answer is the pixel flavour. The caller frees the
        // container, as TWAIN has it.
        auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(sizeof(TW_ONEVALUE)));
        *one = {TWTY_UINT16, s.flavor};
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = one;
        return 0;
    }
    case DAT_SETUPMEMXFER:
        *static_cast<TW_SETUPMEMXFER*>(data) = {s.Word(), 65536, uint32_t(s.Word()) * 4};
        return 0;
    case DAT_IMAGEMEMXFER: {
        auto* x = static_cast<TW_IMAGEMEMXFER*>(data);
        x->Compression = s.Byte() < 250 ? TWCP_NONE : 0xFFFF;
        x->BytesPerRow = s.Word();
        x->Columns = s.Word();
        x->XOffset = s.Byte() < 250 ? 0 : 1;
        // The copy is bounded by the caller's buffer and by the input left: a word of 1000 with
        // room for 512 and 300 bytes left copies 300.
        const uint32_t room = x->Memory.Length;
        const uint32_t length = std::min<uint32_t>(s.Word(), room);
        const uint32_t have = uint32_t(std::min<ptrdiff_t>(s.end - s.at, length));
        std::memcpy(x->Memory.TheMem, s.at, have);
        s.at += have;
        // From 250 up the reported count is unrelated to the bytes copied and can reach 65535 * 16
        // = 1048560.
        x->BytesWritten = s.Byte() < 250 ? have : s.Word() * 16u;
        const uint8_t rc = s.Byte();
        // Used-up input ends the transfer whatever rc says; otherwise the zeros from Byte would
        // report success for ever.
        if (s.at >= s.end) return TWRC_XFERDONE;
        return rc < 200   ? TWRC_SUCCESS
               : rc < 240 ? TWRC_XFERDONE
               : rc < 250 ? TWRC_CANCEL
                          : TWRC_FAILURE;
    }
    case DAT_PALETTE8: {
        auto* p = static_cast<TW_PALETTE8*>(data);
        p->NumColors = s.Word();
        p->PaletteType = s.Byte() % 3;
        // The whole array is filled, whatever NumColors claims.
        for (TW_ELEMENT8& c : p->Colors)
            c = {s.Byte(), s.Byte(), s.Byte(), s.Byte()};
        return s.Byte() < 128 ? TWRC_SUCCESS : TWRC_FAILURE;
    }
    default:
        return TWRC_FAILURE;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    // The description below takes 21 bytes, so at least three are left for the calls to Entry.
    if (size < 24 || size > kMaxInput) return 0;
    TFuzzSource source{data, data + size};
    sSource = &source;
    TW_IMAGEINFO info = {};
    info.XResolution.Whole = int16_t(source.Word());
    info.YResolution.Whole = int16_t(source.Word());
    // The remainder keeps its sign, so sizes run from -599 to 599: the word 65000 becomes -536.
    info.ImageWidth = int16_t(source.Word()) % 600;
    info.ImageLength = int16_t(source.Word()) % 600;
    info.SamplesPerPixel = int16_t(source.Byte() % 6);
    for (int16_t& bits : info.BitsPerSample)
        bits = int16_t(source.Byte() % 20);
    info.BitsPerPixel = int16_t(source.Byte());
    info.PixelType = int16_t(source.Byte() % 8);
    info.Compression = source.Byte() < 250 ? TWCP_NONE : 1;
    source.flavor = source.Byte() % 3;
    TW_IDENTITY identity = {};
    auto* shell = new CTWAINShell(nullptr, identity);
    shell->UseManager(&Entry);
    try {
        shell->OpenDS(0);
        TempRef<TStream> tiff;
        tiff.Attach(shell->MemoryTransfer(&info));
    } catch (CException* e) {
        // Only CException pointers are caught; another type would escape and end the run.
        e->Release();
    }
    // Released after either outcome, and before sSource is cleared, so a call made while closing
    // still finds its source.
    shell->Release();
    sSource = nullptr;
    return 0;
}
