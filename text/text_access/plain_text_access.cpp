#include "text/text_access/plain_text_access.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kUnitSeparator = 0x1F;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedByteOrderMark = 0xFFFE;
constexpr uint8_t kUTF8Mark[3] = {0xEF, 0xBB, 0xBF};

// The characters that stay composed, in ascending ranges (Unicode 15.0, the library's version):
// every run of at least 32 characters of the BMP with canonical combining class 0 and a
// composition quick check of Yes, which keeps out the marks, the characters that others
// compose with, the singletons and the excluded compositions. Surrogates and the specials
// at the end of the BMP are left to the normaliser.
constexpr struct TRange {
    char16_t first, last;
} kComposedRanges[] = {
    {0x0000, 0x02FF}, {0x0388, 0x0482}, {0x0488, 0x0590}, {0x05C8, 0x060F}, {0x061B, 0x064A},
    {0x0671, 0x06D5}, {0x06EE, 0x0710}, {0x074B, 0x07EA}, {0x082E, 0x0858}, {0x085C, 0x0897},
    {0x08A0, 0x08C9}, {0x0900, 0x093B}, {0x0960, 0x09BB}, {0x09FF, 0x0A32}, {0x0A5F, 0x0ABB},
    {0x0ACE, 0x0B3B}, {0x0B5E, 0x0BBD}, {0x0BD8, 0x0C3B}, {0x0C57, 0x0CBB}, {0x0CD7, 0x0D3A},
    {0x0D58, 0x0DC9}, {0x0DE0, 0x0E37}, {0x0E4C, 0x0EB7}, {0x0ECC, 0x0F17}, {0x0FC7, 0x102D},
    {0x103B, 0x108C}, {0x108E, 0x1160}, {0x1176, 0x11A7}, {0x11C3, 0x135C}, {0x1360, 0x1713},
    {0x1735, 0x17D1}, {0x17DE, 0x18A8}, {0x18AA, 0x1938}, {0x193C, 0x1A16}, {0x1A19, 0x1A5F},
    {0x1A80, 0x1AAF}, {0x1ACF, 0x1B33}, {0x1B45, 0x1B6A}, {0x1B74, 0x1BA9}, {0x1BAC, 0x1BE5},
    {0x1BF4, 0x1C36}, {0x1C38, 0x1CCF}, {0x1CFA, 0x1DBF}, {0x1E00, 0x1F70}, {0x1F7E, 0x1FBA},
    {0x2002, 0x20CF}, {0x20F1, 0x2125}, {0x212C, 0x2328}, {0x232B, 0x2ADB}, {0x2ADD, 0x2CEE},
    {0x2CF2, 0x2D7E}, {0x2D80, 0x2DDF}, {0x2E00, 0x3029}, {0x3030, 0x3098}, {0x309B, 0xA66E},
    {0xA67E, 0xA69D}, {0xA6A0, 0xA6EF}, {0xA6F2, 0xA805}, {0xA807, 0xA82B}, {0xA82D, 0xA8C3},
    {0xA8F2, 0xA92A}, {0xA92E, 0xA952}, {0xA954, 0xA9B2}, {0xA9C1, 0xAAAF}, {0xAAC2, 0xAAF5},
    {0xAAF7, 0xABEC}, {0xABEE, 0xD7FF}, {0xE000, 0xF8FF}, {0xFADA, 0xFB1C}, {0xFB4F, 0xFE1F},
    {0xFE30, 0xFFEF},
};
constexpr char16_t kFirstMark = 0x0300;

// Whether every unit of the text stream stays composed; the stream is put back at its start.
bool AllStayComposed(TStream* units) {
    const int32_t count = units->EoF() / 2;
    std::vector<char16_t> block(static_cast<size_t>(std::min(count, kPlainTextChunkUnits)));
    units->SetPos(0);
    bool composed = true;
    for (int32_t done = 0; done < count && composed;) {
        const int32_t n = std::min(kPlainTextChunkUnits, count - done);
        units->ReadSexed(n, 2, block.data());
        composed = std::all_of(block.begin(), block.begin() + n, StaysComposed);
        done += n;
    }
    units->SetPos(0);
    return composed;
}

bool NameIs(const CStr* name, const char* text) {
    TempRef<CStr> other(CStr::Create(text));
    return name->Equal(*other.Get(), 0);
}

} // namespace

bool StaysComposed(char16_t unit) {
    if (unit < kFirstMark) return true;
    const TRange* end = std::end(kComposedRanges);
    const TRange* r =
        std::upper_bound(std::begin(kComposedRanges), end, unit,
                         [](char16_t u, const TRange& range) { return u < range.first; });
    return r != std::begin(kComposedRanges) && unit <= (r - 1)->last;
}

XPlainTextAccess::XPlainTextAccess(TStream* from, const CStr* encodingName) {
    if (!from || !encodingName) ThrowError(kStatusBadParameter);
    source = from;
    source->AddRef();
    // Holds what is made until the access is whole: a failure lets go of it all.
    struct THold {
        XPlainTextAccess* access;
        bool done = false;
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
    // The service is needed even where its normaliser would change nothing.
    Sorvex::IUnicodeConversion* normalizer = service();
    if (!AllStayComposed(text)) {
        TStream* composed = normalizer->NormalizeStream(text, kNormalizeCompose);
        if (!composed) ThrowError(kStatusMissing);
        text->Release();
        text = composed;
    }

    chunk.reserve(kPlainTextChunkUnits);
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
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

uint16_t XPlainTextAccess::SourceEncoding() {
    return kEncodingUnicode;
}

void XPlainTextAccess::Reset() {
    chunkStart = 0;
    position = 0;
    index = 0;
    chunk.clear();
    text->SetPos(0);
}

bool XPlainTextAccess::NextRun() {
    index = 0;
    chunkStart = position;
    if (position >= total) return false;
    chunk.clear();
    const int32_t n = std::min(kPlainTextChunkUnits, total - chunkStart);
    if (n < 1) return false;
    auto paragraphEnd = [](char16_t u) {
        return u == kLF || u == kLineSeparator || u == kParagraphSeparator ? kCR : u;
    };
    // The units are read in one piece and the line ends joined in place: the text only
    // shrinks.
    chunk.resize(static_cast<size_t>(n));
    text->ReadSexed(n, 2, chunk.data());
    size_t kept = 0;
    bool crAtEnd = false;
    for (size_t i = 0; i < chunk.size(); ++i) {
        const char16_t u = chunk[i];
        if (u == kCR) {
            chunk[kept++] = kCR;
            if (i + 1 == chunk.size())
                crAtEnd = true;
            else if (chunk[i + 1] == kLF)
                ++i;
            continue;
        }
        chunk[kept++] = paragraphEnd(u);
    }
    chunk.resize(kept);
    // A CR LF pair is never split: the unit after a CR is read even past the limit (and so is
    // a whole run of CRs).
    int32_t consumed = n;
    while (crAtEnd && position + consumed < total) {
        uint16_t after;
        *text >> after;
        ++consumed;
        crAtEnd = after == kCR;
        if (after != kLF) chunk.push_back(paragraphEnd(after));
    }
    position += consumed;
    return true;
}

int32_t XPlainTextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer) return 0;
    int32_t copied = 0;
    const int32_t size = static_cast<int32_t>(chunk.size());
    while (index < size && copied < most) {
        if (!keepUnitSeparator && chunk[static_cast<size_t>(index)] == kUnitSeparator) {
            ++index;
            continue;
        }
        // A run without separators in one copy.
        const char16_t* from = chunk.data() + index;
        const int32_t room = std::min(size - index, most - copied);
        const char16_t* to =
            keepUnitSeparator ? from + room : std::find(from, from + room, kUnitSeparator);
        std::copy(from, to, buffer + copied);
        copied += static_cast<int32_t>(to - from);
        index += static_cast<int32_t>(to - from);
    }
    return copied;
}

int32_t XPlainTextAccess::ProgressUnitsRemaining() {
    const int32_t left = total - chunkStart;
    return left > 0 ? left : 0;
}
