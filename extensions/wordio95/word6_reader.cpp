/*
 * Opens a Word 6 document and reads its header tables in stages. The document stream is loaded
 * whole into memory; the handler's constructor looks only at the first word, and StartReading then
 * reads the header, whose positions and lengths lead ReadDop and ReadFonts to their tables. Until
 * StartReading has run, the accessors other than WideText return defaults and TableFits has no
 * document end to compare with.
 */
#include "extensions/wordio95/word6_reader.h"

#include "extensions/wordio97/word_stream_reading.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "host/compound_files/compound_file.h"

#include <utility>

namespace Word6 {

namespace {

constexpr const char16_t* kDocumentStreamName = u"WordDocument";

// A read-only stream over bytes it owns.
class TOwnedBytesStream final : public TPtrStream {
public:
    explicit TOwnedBytesStream(std::vector<uint8_t> data)
        : TPtrStream(nullptr, 0), bytes(std::move(data)) {
        // The base is constructed before the member, so it starts on nothing and gets the pointer
        // once the vector holds the bytes.
        SetPtr(bytes.data(), int32_t(bytes.size()));
    }

private:
    std::vector<uint8_t> bytes;
};

} // namespace

TStream* OpenWord6DocumentStream(HostCompound::TStorage& storage) {
    std::vector<uint8_t> bytes;
    if (!Word97::ReadCompoundStream(storage, kDocumentStreamName, &bytes, kWord6ErrorDamaged))
        ThrowError(kWord6ErrorNoStream);
    TStream* stream = new TOwnedBytesStream(std::move(bytes));
    stream->SetSex(false);
    return stream;
}

bool RecognizeWord6File(const std::string& path) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::OpenFile(path, &root) != HostCompound::TResult::kOk || !root) return false;
    try {
        TempRef<TStream> stream(OpenWord6DocumentStream(*root));
        return RecognizeWord6Stream(*stream.Get());
    } catch (CException* e) {
        e->Release(); // no document stream, or one that cannot be read
        return false;
    }
}

TWord6HeaderHandler::TWord6HeaderHandler(TStream* given) {
    given->AddRef();
    stream.Attach(given);
    stream->SetSex(false);
    stream->SetPos(0);
    uint16_t ident = 0;
    *stream.Get() >> ident;
    if (ident != kWord6Ident && ident != kWord6IdentWide) ThrowError(kWord6ErrorNotWord6);
    wide = ident == kWord6IdentWide;
}

void TWord6HeaderHandler::StartReading(const TFontNameSuffixes* suffixes) {
    stream->SetPos(0);
    fib.Read(*stream.Get());
    // The checks come before the header's values are used to decide on pieces or to find a table.
    CheckWord6Fib(fib);
    pieces = Word6TextHasPieces(fib);
    ReadDop();
    ReadFonts(suffixes);
}

bool TWord6HeaderHandler::TableFits(uint32_t fc, int32_t lcb) const {
    if (lcb < 0) return false;
    // Summed in 64 bits so that it cannot wrap: fc 0xFFFFFFF0 with lcb 0x20 ends at 0x100000010,
    // where 32 bits would give 0x10.
    const uint64_t end = uint64_t{fc} + uint32_t(lcb);
    return end <= fib.cbMac && end <= uint64_t(stream->EoF());
}

void TWord6HeaderHandler::ReadDop() {
    dop.SetDefaults();
    // A length of zero or less counts as no properties, not as damage, and leaves the defaults in
    // place.
    if (fib.lcbDop <= 0) return;
    if (!TableFits(fib.fcDop, fib.lcbDop)) ThrowError(kWord6ErrorDamaged);
    stream->SetPos(int32_t(fib.fcDop));
    dop.Read(*stream.Get());
}

void TWord6HeaderHandler::ReadFonts(const TFontNameSuffixes* suffixes) {
    fonts.clear();
    if (fib.lcbSttbfffn <= 0) return;
    if (!TableFits(fib.fcSttbfffn, fib.lcbSttbfffn)) ThrowError(kWord6ErrorDamaged);
    ReadWord6FontTable(*stream.Get(), fib.fcSttbfffn, suffixes, fib.chse == kWord6MacCharset,
                       &fonts);
}

} // namespace Word6
