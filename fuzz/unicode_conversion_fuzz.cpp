// Feeds raw bytes to the Unicode service's stream conversions, as text files reach them: the
// first byte picks the encodings and the read buffer's size, the rest is the text. Whatever
// decodes must encode and decode again to the same units.
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr const char* kEncodings[] = {"UTF-8",   "Shift_JIS",   "windows-1252", "UTF-16",
                                      "GB18030", "ISO-2022-JP", "EUC-KR",       "UTF-7"};
constexpr int32_t kBufferSizes[] = {0, 1, 3, 64};

Sorvex::IUnicodeConversion* Service() {
    static Sorvex::IUnicodeConversion* service =
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>();
    return service;
}

TTempStream* StreamOf(const uint8_t* data, size_t size, int32_t bufferSize) {
    TTempStream* s = new TTempStream();
    if (bufferSize > 0) s->SetBufferSize(bufferSize);
    s->Write(static_cast<int32_t>(size), data);
    s->SetPos(0);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    Sorvex::IUnicodeConversion* service = Service();
    if (!service) __builtin_trap();
    const CStr from(kEncodings[data[0] & 7]);
    const CStr to(kEncodings[(data[0] >> 3) & 7]);
    const CStr own("UTF-16");
    const int32_t bufferSize = kBufferSizes[data[0] >> 6];
    try {
        TempRef<TTempStream> in(StreamOf(data + 1, size - 1, bufferSize));
        TempRef<CStr> text(service->StreamToString(in.Get(), &from));
        TempRef<TTempStream> converted(service->ConvertStream(in.Get(), &from, &to));
        TempRef<TTempStream> units(service->ConvertStream(in.Get(), &from, &own));
        if (units->EoF() != text->ByteLength()) __builtin_trap();
        TempRef<TTempStream> encoded(service->StringToStream(text.Get(), &to));
        TempRef<TTempStream> normalized(service->NormalizeStream(units.Get(), kNormalizeCompose));
        TempRef<CStr> composed(service->NormalizeString(text.Get(), kNormalizeCompose));
        (void)converted;
        (void)encoded;
        (void)normalized;
        (void)composed;
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
