/*
 * Gives a plain text stream of a named encoding out as composed UTF-16 characters, chunk by chunk.
 * The constructor drops a byte order mark, converts where the text is not UTF-16 already and
 * normalizes the result; the reading methods work on that stream alone. PlusPlus must fill a chunk
 * before GetCharacters can hand it out, in as many calls as the caller's buffer needs, and Reset
 * goes back to the state before the first chunk. Only PlusPlus moves the stream during reading, so
 * its place and the position field agree.
 */
#include "text/plain_text_access.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kUnitSeparator = 0x1F;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedByteOrderMark = 0xFFFE;
constexpr uint8_t kUTF8Mark[3] = {0xEF, 0xBB, 0xBF};

bool NameIs(const CStr* name, const char* text) {
    TempRef<CStr> other(CStr::Create(text));
    return name->Equal(*other.Get(), 0);
}

} // namespace

XPlainTextAccess::XPlainTextAccess(TStream* from, const CStr* encodingName) {
    if (!from || !encodingName) ThrowError(kStatusBadParameter);
    source = from;
    source->AddRef();
    // Holds what is made until the access is whole: a failure lets go of it all.
    struct THold {
        XPlainTextAccess* access;
        bool done = false;
        // The class's own destructor does not run when its constructor throws, so this one
        // releases in its place.
        ~THold() {
            if (done) return;
            if (access->text) access->text->Release();
            access->source->Release();
        }
    } hold{this};

    const bool utf16 = NameIs(encodingName, "UTF-16");
    const bool utf8 = NameIs(encodingName, "UTF-8");
    uint16_t firstUnit = 0;
    uint8_t firstBytes[3] = {};
    bool hasUnit = false, hasBytes = false;
    source->SetPos(0);
    if (utf16 || utf8) {
        const int32_t length = source->EoF();
        if (length >= 2) {
            *source >> firstUnit;
            hasUnit = true;
        }
        source->SetPos(0);
        if (length >= 3) {
            source->Read(3, firstBytes);
            hasBytes = true;
        }
        source->SetPos(0);
    }

    TStream* units = nullptr; // one reference
    TempRef<Sorvex::IUnicodeConversion> conversion;
    // Fetched at the first use and kept for the second: text that needs converting asks for it
    // twice, UTF-16 only for the composing.
    auto service = [&]() -> Sorvex::IUnicodeConversion* {
        if (!conversion) {
            TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
            if (!unicode) ThrowError(kStatusMissing);
            conversion.AcquireChecked(unicode.Get(), IID_IUnicodeConversion);
        }
        return conversion.Get();
    };
    if (utf16) {
        if (hasUnit && (firstUnit == kByteOrderMark || firstUnit == kSwappedByteOrderMark)) {
            auto* sub = new TSubStream(source, false, false, 2, source->EoF() - 2);
            // The mark read in the source's order tells whether the text is in the other.
            sub->SetSex(firstUnit == kSwappedByteOrderMark ? !source->Swapped()
                                                           : source->Swapped());
            units = sub;
        } else {
            units = source;
            units->AddRef();
        }
        // The reference held by units passes to text here, so from now on hold releases it on a
        // failure.
        text = units;
    } else {
        TStream* bytes = source;
        TempRef<TStream> afterMark;
        if (utf8 && hasBytes && std::equal(firstBytes, firstBytes + 3, kUTF8Mark)) {
            afterMark.Attach(new TSubStream(source, false, false, 3, source->EoF() - 3));
            bytes = afterMark.Get();
        }
        TempRef<CStr> to(CStr::Create("UTF-16"));
        text = service()->ConvertStream(bytes, encodingName, to.Get());
        if (!text) ThrowError(kStatusMissing);
    }
    TStream* composed = service()->NormalizeStream(text, kNormalizeCompose);
    if (!composed) ThrowError(kStatusMissing);
    // The uncomposed stream goes only after the composed one is known to exist; until then text
    // still belongs to hold.
    text->Release();
    text = composed;

    chunk.reserve(kPlainTextChunkUnits);
    // Counted in units of two bytes; an odd last byte is left out.
    total = text->EoF() / 2;
    text->SetPos(0);
    hold.done = true;
}

XPlainTextAccess::~XPlainTextAccess() {
    if (text) text->Release();
    if (source) source->Release();
}

IVLUnknown* XPlainTextAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextAccess) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XPlainTextAccess::Release() {
    // Kept in a local, as the member is gone after the delete.
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

uint16_t XPlainTextAccess::Encoding() {
    return kEncodingUnicode;
}

void XPlainTextAccess::Reset() {
    chunkStart = 0;
    position = 0;
    index = 0;
    chunk.clear();
    text->SetPos(0);
}

bool XPlainTextAccess::PlusPlus() {
    index = 0;
    chunkStart = position;
    if (position >= total) return false;
    chunk.clear();
    const int32_t n = std::min(kPlainTextChunkUnits, total - chunkStart);
    if (n < 1) return false;
    int32_t consumed = 0;
    auto next = [&](char16_t* u) {
        if (position + consumed >= total) return false;
        uint16_t v;
        *text >> v;
        ++consumed;
        *u = v;
        return true;
    };
    char16_t u;
    bool pending = false; // a unit read after a CR, still to be treated
    while (pending || consumed < n) {
        if (!pending && !next(&u)) break;
        pending = false;
        if (u == kCR) {
            chunk.push_back(kCR);
            // A CR LF pair is never split: the unit after a CR is read even past the limit.
            char16_t after;
            // For CR "a" the CR is stored and "a" waits as pending for the next turn, even when
            // the chunk is full, because the stream has already moved past it.
            if (!next(&after)) break;
            if (after == kLF) continue;
            u = after;
            pending = true;
            continue;
        }
        chunk.push_back(u == kLF || u == kLineSeparator || u == kParagraphSeparator ? kCR : u);
    }
    // Counts units read, not characters stored: CR LF is two units but one character, and the last
    // read may go beyond n.
    position += consumed;
    return true;
}

int32_t XPlainTextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer) return 0;
    int32_t copied = 0;
    const int32_t size = static_cast<int32_t>(chunk.size());
    while (index < size && copied < most) {
        const char16_t u = chunk[static_cast<size_t>(index++)];
        // A skipped separator takes no room in the buffer, so a result below most means that the
        // chunk is used up.
        if (u == kUnitSeparator && !keepUnitSeparator) continue;
        buffer[copied++] = u;
    }
    return copied;
}

int32_t XPlainTextAccess::ProgressUnitsRemaining() {
    // Measured from the chunk's start, so the current chunk counts as remaining until PlusPlus
    // moves on.
    const int32_t left = total - chunkStart;
    return left > 0 ? left : 0;
}
