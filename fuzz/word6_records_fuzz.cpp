// Bytes as the Word 6/95 import reads them. The first byte chooses: 0 the "WordDocument" stream
// through the reader's set-up and start (the header with its checks, the document properties and
// the font table); 1 the same inside a compound file; 2 the fixed records read one after another
// (the style-sheet records by a stored length from the bytes); 3 a font table at the start, in
// a Windows or a Macintosh document. A header read and written again must give its bytes back.
// Fonts are found in a small collection of the test's own. Refusals throw the module's or the
// stream's codes; nothing may crash, hang or allocate beyond the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_reader.h"
#include "extensions/wordio95/word6_records.h"
#include "fuzz/fuzz_kernel.h"
#include "host/compound_files/compound_file.h"
#include "text/tests/styles/fake_fonts.h"

namespace {

using namespace Word6;

const TFontNameSuffixes kSuffixes = {u"CE", u"Cyr", u"Greek"};

void Document(TStream* stream) {
    Guarded([&] {
        TWord6HeaderHandler handler(stream);
        handler.StartReading(&kSuffixes);
        for (const Word6FontEntry& font : handler.Fonts())
            if (font.names[kFfnNamesBytes - 1] != 0) __builtin_trap();
    });
}

void RoundTrip(const uint8_t* data, size_t size) {
    if (size < size_t(kWord6FibBytes)) return;
    TempRef<TStream> in(new TPtrStream(data, kWord6FibBytes));
    in->SetSex(false);
    Word6Fib fib;
    fib.Read(*in.Get());
    TempRef<TVectorStream> out(new TVectorStream());
    out->SetSex(false);
    fib.Write(*out.Get());
    out->Flush();
    if (out->bytes.size() != size_t(kWord6FibBytes) ||
        std::memcmp(out->bytes.data(), data, size_t(kWord6FibBytes)) != 0)
        __builtin_trap();
}

void Records(TStream* stream) {
    Guarded([&] {
        while (!stream->EndOfStream()) {
            const uint8_t kind = stream->ReadByte();
            switch (kind % 6) {
            case 0: {
                Word6Dop dop;
                dop.Read(*stream);
                break;
            }
            case 1: {
                Word6Sed sed;
                sed.Read(*stream);
                break;
            }
            case 2: {
                Word6Pcd pcd;
                pcd.Read(*stream);
                break;
            }
            case 3: {
                Word6Picf picf;
                picf.Read(*stream);
                break;
            }
            case 4: {
                Word6Stshi stshi;
                stshi.Read(*stream, stream->ReadByte());
                break;
            }
            default: {
                Word6StdBase base;
                base.Read(*stream, stream->ReadByte());
                break;
            }
            }
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    static text_test::TRegisteredFakeFonts* fonts = new text_test::TRegisteredFakeFonts;
    (void)fonts;
    if (size < 2 || size > (1 << 20)) return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    TempRef<TStream> stream(new TPtrStream(rest, int32_t(length)));
    stream->SetSex(false);
    switch (mode) {
    case 0:
        RoundTrip(rest, length);
        Document(stream.Get());
        break;
    case 1: {
        std::shared_ptr<HostCompound::TStorage> root;
        if (HostCompound::OpenBytes(rest, length, &root) != HostCompound::TResult::kOk) break;
        Guarded([&] {
            TempRef<TStream> document(OpenWord6DocumentStream(*root));
            Document(document.Get());
        });
        break;
    }
    case 2:
        Records(stream.Get());
        break;
    default:
        Guarded([&] {
            std::vector<Word6FontEntry> read;
            ReadWord6FontTable(*stream.Get(), 0, &kSuffixes, (rest[0] & 1) != 0, &read);
            TempRef<TVectorStream> out(new TVectorStream());
            for (const Word6FontEntry& font : read)
                font.Write(*out.Get());
        });
        break;
    }
    return 0;
}
