#include "extensions/rtfio/rtf_text_access.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "calc/format/format_list.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/plain_text_access.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr int16_t kIdParagraphEnd = 116;
constexpr int16_t kIdPageBreak = 149;
constexpr int16_t kIdSectionEnd = 313;
constexpr int16_t kIdUnicode = 405;
constexpr int16_t kIdFootnoteMark = 361;
constexpr int16_t kIdFontSize = 111;
constexpr int32_t kRtfSymbolFontKind = 2;
// The private-use codes of symbol-font characters.
constexpr uint16_t kSymbolCodeFirst = 0xF000;
constexpr uint16_t kSymbolCodeLast = 0xF0FF;
constexpr uint32_t kBreakNextPage = 0x6E787450; // 'nxtP'
constexpr uint32_t kTypeBreakCode = 0x8D000;
constexpr int32_t kReadBlock = 4096;

// A picture's height in twips for the paragraph's line height: its goal height when both goals
// are set, else its height in points, scaled when a vertical scale is set.
int32_t PictureHeightTwips(const TRTFPictureProperties& picture) {
    int64_t height = picture.goalWidth > 0 && picture.goalHeight > 0 ? int64_t(picture.goalHeight)
                                                                     : int64_t(picture.height) * 20;
    if (picture.scaleY > 0) height = height * picture.scaleY / 100;
    return int32_t(std::clamp<int64_t>(height, 0, std::numeric_limits<int32_t>::max()));
}

bool IsPictureDestination(int32_t d) {
    return d == kRtfDestPicture || d == kRtfDestPictureContainer || d == kRtfDestLinkedPicture;
}

// The bytes of a window on the stream, at most `most` of them.
std::string ReadWindow(TStream* input, int32_t start, int32_t length, int32_t most) {
    std::string bytes;
    const int32_t end = input->EoF();
    if (start < 0 || start >= end || length <= 0) return bytes;
    length = std::min({length, end - start, most});
    bytes.resize(size_t(length));
    TSubStream window(input, false, false, start, length);
    for (int32_t done = 0; done < length;) {
        const int32_t n = std::min(kReadBlock, length - done);
        window.Read(n, bytes.data() + done);
        done += n;
    }
    return bytes;
}

} // namespace

XRTFTextAccessInterface::XRTFTextAccessInterface(TStream* in, CMivoDocument* doc,
                                                 uint32_t optionBits, bool file)
    : options(optionBits), fromFile(file) {
    if (!in || !doc) ThrowError(kRtfStatusBadObject);
    input = in;
    input->AddRef();
    document = doc;
    // A failure lets go of what is made.
    struct THold {
        XRTFTextAccessInterface* access;
        bool done = false;
        ~THold() {
            if (done) return;
            if (access->conversion) access->conversion->Release();
            access->conversion = nullptr;
            access->input->Release();
            access->input = nullptr;
        }
    } hold{this};
    {
        TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
        if (!unicode) ThrowError(kStatusMissing);
        TempRef<Sorvex::IUnicodeConversion> c(unicode.Get(), IID_IUnicodeConversion);
        conversion = c.Forget();
    }
    input->SetPos(0);
    suffixes = RtfLoadFontSuffixes();
    parser = std::make_unique<TRTFParser>(input);
    // The module's language table; run outside the module (its tests, the fuzzer) an access
    // sets no languages.
    if (!RtfModuleEnded() && RtfModuleDomain())
        languages = std::make_unique<CRTFLanguageList>(CRTFLanguageList::kResourceId);
    sheet = std::make_unique<CRTFStyleSheet>(document->TextStyles(), document->DrawStyleList(),
                                             options);
    sheet->SetLanguages(languages.get());
    sheet->SetColours(&colours);
    run.reserve(kRtfRunReserve);
    Prescan();
    MarkSymbolFonts();
    std::vector<TRtfSheetFont> names;
    names.reserve(fonts.size());
    for (const TFont& f : fonts)
        names.push_back({f.entry.number, f.name});
    sheet->SetFonts(std::move(names));
    if (options & kRtfOptionStyleSheet) sheet->FinishStyles();
    hold.done = true;
}

XRTFTextAccessInterface::~XRTFTextAccessInterface() {
    if (formulas) formulas->Release();
    if (floaters) floaters->Release();
    for (TFont& f : fonts)
        if (f.mapper) f.mapper->Release();
    sheet.reset();
    languages.reset();
    parser.reset();
    if (conversion) conversion->Release();
    if (input) input->Release();
}

IVLUnknown* XRTFTextAccessInterface::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextAccess) {
        AddRef();
        return static_cast<ISorvexTextAccess*>(this);
    }
    if (iid == IID_IVLTextAccessStyleInfo &&
        (options & (kRtfOptionCharacterFormat | kRtfOptionParagraphFormat))) {
        AddRef();
        return static_cast<IVLTextAccessStyleInfo*>(this);
    }
    return nullptr;
}

int32_t XRTFTextAccessInterface::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

bool XRTFTextAccessInterface::NextToken(TRTFToken* token) {
    if (hasPending) {
        *token = pending;
        hasPending = false;
        return true;
    }
    parser->Reader().NextToken(token);
    return true;
}

int32_t XRTFTextAccessInterface::SkipGroup() {
    int64_t depth = 1;
    for (;;) {
        TRTFToken token;
        NextToken(&token);
        if (token.kind == kRtfTokenEnd) return input->EoF();
        if (token.kind == kRtfTokenGroupOpen) {
            ++depth;
        } else if (token.kind == kRtfTokenGroupClose) {
            if (depth <= 1) {
                parser->PopState();
                firstInGroup = false;
                pendingIgnorable = false;
                return token.start;
            }
            --depth;
        }
    }
}

void XRTFTextAccessInterface::Prescan() {
    parser->ResetState();
    parser->SetDestination(kRtfDestBeforeHeader);
    bool encodingSet = false;
    for (;;) {
        const int32_t d = parser->Destination();
        if (d == kRtfDestBody || d == kRtfDestField || IsPictureDestination(d) ||
            d == kRtfDestIndexEntry)
            break;
        TRTFToken token;
        NextToken(&token);
        switch (token.kind) {
        case kRtfTokenEnd:
            ThrowError(kRtfStatusBadStructure);
        case kRtfTokenWord: {
            const bool first = firstInGroup;
            if (token.entry.id != kRtfIdIgnorable) firstInGroup = false;
            if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
                SkipGroup();
                break;
            }
            const int16_t id = token.entry.id;
            if (!encodingSet && (id == 2 || (id >= 8 && id <= 10))) {
                documentEncoding = uint16_t(parser->document.encoding);
                encodingSet = true;
            }
            if (parser->Destination() == kRtfDestBody &&
                (TRTFParser::IsTextWord(token.entry) || TRTFParser::IsFieldWord(id))) {
                pending = token;
                hasPending = true;
            }
            break;
        }
        case kRtfTokenGroupOpen:
            parser->PushState();
            firstInGroup = true;
            break;
        case kRtfTokenGroupClose:
            parser->PopState();
            firstInGroup = false;
            break;
        case kRtfTokenBinary:
            firstInGroup = false;
            break;
        case kRtfTokenText:
            firstInGroup = false;
            if (d == kRtfDestBeforeHeader || d == kRtfDestHeader) {
                parser->SetDestination(kRtfDestBody);
                pending = token;
                hasPending = true;
            } else {
                CollectHeaderText(token);
            }
            break;
        default:
            break;
        }
    }
    parser->bodyMode = true;
}

void XRTFTextAccessInterface::CollectHeaderText(const TRTFToken& token) {
    const int32_t d = parser->Destination();
    if (d == kRtfDestColourTable) {
        const std::string bytes = ReadWindow(input, token.start, token.length, token.length);
        if (bytes.find(';') != std::string::npos && int32_t(colours.size()) < kRtfMaxColours)
            colours.push_back(uint32_t(uint8_t(parser->red)) << 16 |
                              uint32_t(uint8_t(parser->green)) << 8 | uint8_t(parser->blue));
        return;
    }
    if (d != kRtfDestFontTable && d != kRtfDestStyleEntry) return;
    const std::string raw = ReadWindow(input, token.start, token.length, kRtfMaxNameBytes);
    std::string text;
    for (char ch : raw) {
        const uint8_t c = uint8_t(ch);
        if (c == ';') break;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        text.push_back(c < ' ' ? ' ' : char(c));
    }
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) return;
    text.resize(last + 1);
    text.erase(0, text.find_first_not_of(' '));

    if (d == kRtfDestFontTable) {
        TFont font;
        font.name = RtfDecodeFontName(conversion, suffixes, text, documentEncoding, &parser->font);
        font.entry = parser->font;
        auto at = std::lower_bound(
            fonts.begin(), fonts.end(), font.entry.number,
            [](const TFont& f, int16_t number) { return f.entry.number < number; });
        if (at != fonts.end() && at->entry.number == font.entry.number)
            *at = font;
        else
            fonts.insert(at, font);
        return;
    }
    if (parser->styleKind == 0 && parser->styleNumber == 0) parser->styleKind = kRtfStyleParagraph;
    sheet->AddStyleEntry(*parser, text, documentEncoding, conversion);
    parser->styleNumber = 0;
    parser->styleKind = 0;
    parser->basedOn = -1;
    parser->nextStyle = -1;
}

const XRTFTextAccessInterface::TFont* XRTFTextAccessInterface::FontOf(int32_t number) const {
    auto at = std::lower_bound(fonts.begin(), fonts.end(), number,
                               [](const TFont& f, int32_t n) { return f.entry.number < n; });
    return at != fonts.end() && at->entry.number == number ? &*at : nullptr;
}

void XRTFTextAccessInterface::MarkSymbolFonts() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IVLUnknown> service(
        registry ? registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService) : nullptr);
    if (!service) return;
    TempRef<IVLUnknown> collection(
        static_cast<TPX::IFontService*>(service.Get())
            ->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    if (!collection) return;
    auto* instances = static_cast<TPX::IFontInstanceCollection*>(collection.Get());
    // A font is looked up as a family, a full name, then a PostScript name.
    constexpr uint32_t kNameKinds[] = {TPX::kNameFamily, 0xA7017, 0xA7067};
    for (TFont& f : fonts) {
        if (f.kind == kRtfSymbolFontKind || f.name.empty()) continue;
        TempRef<CStr> name(new CStr(f.name.c_str()));
        const TValue value(name.Get(), kTypeCStr);
        for (uint32_t kind : kNameKinds) {
            TempRef<IVLUnknown> font(
                instances->AcquireFontInstance(&value, &kind, TPX::IID_IFontAccess));
            if (!font) continue;
            auto* access = static_cast<TPX::IFontAccess*>(font.Get());
            if (access->IsSymbolFont()) {
                f.kind = kRtfSymbolFontKind;
                f.mapper = static_cast<TPX::IUCS2Mapper*>(
                    access->AcquireSymbolMapping(TPX::kMapperCurrent, TPX::IID_IUCS2Mapper));
            }
            break;
        }
    }
}

TPX::IUCS2Mapper* XRTFTextAccessInterface::SymbolMapper() const {
    const TFont* font = FontOf(parser->State().character.font);
    return font && font->kind == kRtfSymbolFontKind ? font->mapper : nullptr;
}

uint16_t XRTFTextAccessInterface::RunEncoding() const {
    // A symbol font's bytes are read as Windows ANSI, then mapped.
    if (SymbolMapper()) return kRtfEncodingWindowsAnsi;
    const int32_t charset = parser->State().character.charset;
    if (charset != kRtfNoRunCharset) {
        const uint16_t encoding = RtfCharsetToEncoding(charset, 0);
        if (encoding > 0) return encoding;
    }
    const TFont* font = FontOf(parser->State().character.font);
    if (font && font->entry.encoding > 0) return uint16_t(font->entry.encoding);
    return documentEncoding;
}

void XRTFTextAccessInterface::Reset() {
    run.clear();
    readIndex = 0;
    input->SetPos(0);
    fieldMet = pictureRead = false;
}

bool XRTFTextAccessInterface::NextRun() {
    run.clear();
    readIndex = 0;
    fieldMet = pictureRead = pictureTokenMet = false;
    fieldFormula = CStr();
    fieldPicture = CStr();
    breakBefore = false;
    if (formulas) formulas->StartRun();
    if (floaters) floaters->StartRun();
    if (pageBreak == 1 || pageBreak == 4) pageBreak = 2;
    if (resetTallest) {
        tallest = 0;
        resetTallest = false;
    }
    bool rangeBegan = false;
    while (run.empty() && !rangeBegan && !ended) {
        rangeBegan = SearchBoundary();
        if (!rangeBegan && !ended) CollectCharacters();
    }
    if (ended && run.empty() && !rangeBegan) return false;

    TRTFPropertyState& state = parser->State();
    runState.section = state.section;
    runState.paragraph = state.paragraph;
    runState.character = state.character;
    runState.picture = state.picture;
    runState.destination = state.destination;
    // The run's own size counts too: it may have been set before the first run (in the
    // prescan) or in an enclosing group.
    if (!run.empty() && state.character.fontSize > 0)
        tallest = std::max(tallest, 10 * int32_t(state.character.fontSize));

    if (rangeBegan) {
        if (fieldMet && formulas) {
            run.push_back(u' ');
            formulas->Add(int32_t(run.size()) - 1, int32_t(run.size()));
        } else if (floaters && (parser->Destination() == kRtfDestPicture ||
                                parser->Destination() == kRtfDestLinkedPicture)) {
            // The picture's place in the text is one placeholder; its range keeps its properties
            // and the bytes of its data.
            TRTFPictureProperties picture;
            int32_t dataStart = 0, dataEnd = 0;
            const bool hasData = parser->Destination() == kRtfDestPicture &&
                                 ReadPictureData(&picture, &dataStart, &dataEnd);
            // The placeholder text from the run's length on (a new run takes all of it).
            const std::u16string_view placeholder(kRtfPicturePlaceholder);
            const int32_t placed = int32_t(run.size());
            if (run.size() < placeholder.size()) run.append(placeholder.substr(run.size()));
            if (hasData) {
                floaters->AddPicture(placed, int32_t(run.size()), picture, dataStart, dataEnd);
                tallest = std::max(tallest, PictureHeightTwips(picture));
            }
            else
                floaters->Add(placed, int32_t(run.size()));
            pictureRead = true;
        }
        if (run.empty()) run.push_back(u' ');
    }
    Normalize();
    return true;
}

bool XRTFTextAccessInterface::SearchBoundary() {
    for (;;) {
        TRTFToken token;
        NextToken(&token);
        switch (token.kind) {
        case kRtfTokenEnd:
            ended = true;
            return false;
        case kRtfTokenWord: {
            const int16_t id = token.entry.id;
            if (TRTFParser::IsFieldWord(id)) {
                firstInGroup = false;
                if (!formulas) continue;
                fieldFormula = TRTFParser::FieldFormula(id);
                fieldPicture = TRTFParser::FieldPicture(id);
                fieldMet = true;
                return true;
            }
            if (TRTFParser::IsTextWord(token.entry)) {
                pending = token;
                hasPending = true;
                return false;
            }
            const bool first = firstInGroup;
            if (id != kRtfIdIgnorable) firstInGroup = false;
            if (id == kIdFontSize) {
                const int32_t p = std::clamp(token.parameter, 0, 0xFFFF);
                tallest = std::max(tallest, p == 0 ? 120 : 10 * p);
            }
            if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
                SkipGroup();
                continue;
            }
            if (first && token.entry.kind == kRtfKindDestination &&
                IsPictureDestination(parser->Destination())) {
                if (floaters) return true;
                SkipGroup();
            }
            continue;
        }
        case kRtfTokenGroupOpen:
            parser->PushState();
            firstInGroup = true;
            continue;
        case kRtfTokenGroupClose:
            parser->PopState();
            firstInGroup = false;
            continue;
        case kRtfTokenBinary:
            firstInGroup = false;
            if (floaters && (parser->Destination() == kRtfDestPicture ||
                             parser->Destination() == kRtfDestPictureContainer)) {
                pictureToken = token;
                pictureTokenMet = true;
                return true;
            }
            continue;
        case kRtfTokenText:
            firstInGroup = false;
            if (parser->Destination() == kRtfDestPicture ||
                parser->Destination() == kRtfDestPictureContainer) {
                if (!floaters) continue;
                pictureToken = token;
                pictureTokenMet = true;
                return true;
            }
            pending = token;
            hasPending = true;
            return false;
        default:
            continue;
        }
    }
}

bool XRTFTextAccessInterface::ReadPictureData(TRTFPictureProperties* picture, int32_t* dataStart,
                                              int32_t* dataEnd) {
    TRTFToken data;
    bool found = pictureTokenMet;
    if (found) data = pictureToken;
    pictureTokenMet = false;
    // The picture's words up to its data; groups inside it (its property list) are skipped
    // unless the parser reads them.
    int64_t depth = 1;
    while (!found) {
        TRTFToken token;
        NextToken(&token);
        switch (token.kind) {
        case kRtfTokenEnd:
            pending = token;
            hasPending = true;
            return false;
        case kRtfTokenGroupOpen:
            parser->PushState();
            firstInGroup = true;
            ++depth;
            continue;
        case kRtfTokenGroupClose:
            parser->PopState();
            firstInGroup = false;
            if (--depth == 0) return false;
            continue;
        case kRtfTokenWord: {
            const bool first = firstInGroup;
            if (token.entry.id != kRtfIdIgnorable) firstInGroup = false;
            if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
                SkipGroup();
                --depth;
            }
            if (depth == 0) return false;
            continue;
        }
        case kRtfTokenText:
        case kRtfTokenBinary:
            firstInGroup = false;
            if (depth == 1) {
                data = token;
                found = true;
            }
            continue;
        default:
            continue;
        }
    }
    *picture = parser->State().picture;
    *dataStart = data.start;
    // Hex digits run to the group's close (the hex stream stops at the first other character);
    // binary data is exactly its token.
    const int32_t close = SkipGroup();
    *dataEnd =
        data.kind == kRtfTokenBinary ? data.start + data.length : std::max(close, data.start);
    picture->binary = data.kind == kRtfTokenBinary;
    return true;
}

void XRTFTextAccessInterface::CollectCharacters() {
    collectionEnded = false;
    // A run of any length is delivered in pieces of bounded size.
    while (!collectionEnded && int32_t(run.size()) < kRtfMaxRunBytes) {
        TRTFToken token;
        NextToken(&token);
        if (token.kind == kRtfTokenWord && TRTFParser::IsTextWord(token.entry)) {
            firstInGroup = false;
            AppendWordCharacter(token);
        } else if (token.kind == kRtfTokenText) {
            firstInGroup = false;
            DecodeTextRun(&token);
        } else {
            pending = token;
            hasPending = true;
            return;
        }
    }
}

void XRTFTextAccessInterface::AppendWordCharacter(const TRTFToken& token) {
    const int16_t id = token.entry.id;
    // The automatic footnote mark stands for a note this access does not read.
    if (id == kIdFootnoteMark) return;
    if (skipCount > 0) {
        --skipCount;
        return;
    }
    const uint16_t c = TRTFParser::SpecialCharacter(id, token.parameter, options);
    if (c >= kSymbolCodeFirst && c <= kSymbolCodeLast)
        AppendSymbolCode(char16_t(c));
    else if (c != 0)
        run.push_back(char16_t(c));
    int16_t effect = id;
    if (id == kIdUnicode) {
        skipCount = std::clamp(parser->State().character.unicodeSkip, 0, 0xFFFF);
        switch (token.parameter) {
        case 10:
        case 13:
            effect = kIdParagraphEnd;
            break;
        case 12:
            effect = kIdPageBreak;
            break;
        case 14:
            effect = kIdSectionEnd;
            break;
        default:
            break;
        }
    }
    if (!(options & kRtfOptionParagraphFormat)) return;
    if (effect == kIdParagraphEnd || effect == kIdSectionEnd) {
        resetTallest = true;
        if (pageBreak == 2) pageBreak = 3;
        collectionEnded = true;
    } else if (effect == kIdPageBreak) {
        pageBreak = pageBreak == 2 ? 4 : 1;
        collectionEnded = true;
    }
}

void XRTFTextAccessInterface::DecodeTextRun(TRTFToken* token) {
    const uint16_t encoding = RunEncoding();
    // Room for an escape that starts just before the limit.
    const std::string bytes = ReadWindow(input, token->start, token->length, kRtfMaxRunBytes + 8);
    const uint8_t badHex = encoding == kRtfEncodingMacRoman      ? 0xA0
                           : encoding == kRtfEncodingWindowsAnsi ? 0x86
                                                                 : uint8_t('?');
    std::string out;
    out.reserve(bytes.size());
    auto emit = [&](uint8_t b) {
        if (skipCount > 0) {
            --skipCount;
            return;
        }
        out.push_back(char(b));
    };
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n && i < size_t(kRtfMaxRunBytes)) {
        const uint8_t c = uint8_t(bytes[i]);
        if (c == '\\' && i + 1 < n) {
            const uint8_t after = uint8_t(bytes[i + 1]);
            if (after == '\'') {
                const int high = i + 2 < n ? RtfHexDigit(uint8_t(bytes[i + 2])) : -1;
                const int low = i + 3 < n ? RtfHexDigit(uint8_t(bytes[i + 3])) : -1;
                i += std::min<size_t>(4, n - i);
                if (high < 0 || low < 0) {
                    emit(badHex);
                    continue;
                }
                const uint8_t b = uint8_t(high * 16 + low);
                if (b == '\t')
                    emit(b);
                else if (b == '\n' || b == '\r')
                    emit('\r');
                else if (b < ' ' || b == 127)
                    emit('_');
                else
                    emit(b);
                continue;
            }
            i += 2;
            if (after == '\\' || after == '{' || after == '}')
                emit(after);
            else if (after == '\n' || after == '\r')
                emit('\r');
            // Any other escaped byte is dropped.
            continue;
        }
        ++i;
        if (c == '\t')
            emit(c);
        else if (c == '\n' || c == '\r' || c == 0 || c == '\\')
            continue;
        else if (c < ' ' || c == 127)
            emit('_');
        else
            emit(c);
    }
    if (i < size_t(token->length)) {
        // The rest of the text comes in the next run.
        token->start += int32_t(i);
        token->length -= int32_t(i);
        pending = *token;
        hasPending = true;
        collectionEnded = true;
    }
    AppendUnits(RtfDecodeBytes(conversion, out, encoding));
}

void XRTFTextAccessInterface::AppendSymbolCode(char16_t code) {
    TPX::IUCS2Mapper* mapper = SymbolMapper();
    if (!mapper) {
        run.push_back(code);
        return;
    }
    // The font's mapping takes the code's low byte, as a Windows ANSI character above 127.
    char16_t candidate = char16_t(code & 0xFF);
    if (candidate & 0x80) {
        const std::u16string decoded =
            RtfDecodeBytes(conversion, std::string(1, char(candidate)), kRtfEncodingWindowsAnsi);
        if (decoded.size() == 1) candidate = decoded[0];
    }
    mapper->MapCharacters(&candidate, 1);
    run.push_back(candidate > 31 ? candidate : code);
}

void XRTFTextAccessInterface::AppendUnits(const std::u16string& units) {
    TPX::IUCS2Mapper* mapper = SymbolMapper();
    if (!mapper) {
        run.append(units);
        return;
    }
    // Each unit through the symbol font's mapping; a control character keeps the unit.
    for (char16_t unit : units) {
        char16_t mapped = unit;
        mapper->MapCharacters(&mapped, 1);
        run.push_back(mapped > 31 ? mapped : unit);
    }
}

void XRTFTextAccessInterface::Normalize() {
    if (std::all_of(run.begin(), run.end(), StaysComposed)) return;
    CStr text(run.c_str());
    TempRef<CStr> composed(conversion->NormalizeString(&text, kNormalizeCompose));
    if (composed) run = composed->ToUTF16();
}

bool XRTFTextAccessInterface::RunHasRanges() {
    return (fieldMet && formulas) || (pictureRead && floaters);
}

ISorvexTextRangeIterator* XRTFTextAccessInterface::AcquireRangeIterator(const TGUID& kind,
                                                                        const TGUID& iid) {
    if (iid != IID_ISorvexTextRangeIterator) return nullptr;
    XRTFRangeIterator** slot = nullptr;
    if (kind == kRtfFormulaRangeKind) {
        slot = &formulas;
    } else if (kind == kRtfFloaterRangeKind) {
        slot = &floaters;
        parser->picturesWanted = true;
    } else {
        // Footnotes and index entries are not read.
        return nullptr;
    }
    if (!*slot) *slot = new XRTFRangeIterator(kind);
    if (*slot == floaters) floaters->SetPictureSource({document, input, fromFile, pictureFolder});
    (*slot)->AddRef();
    return *slot;
}

void XRTFTextAccessInterface::SetPictureFolder(const std::string& path) {
    pictureFolder = path;
    if (floaters) floaters->SetPictureSource({document, input, fromFile, pictureFolder});
}

int32_t XRTFTextAccessInterface::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer) return 0;
    int32_t copied = 0;
    const int32_t size = int32_t(run.size());
    while (readIndex < size && copied < most) {
        const char16_t u = run[size_t(readIndex++)];
        if (u == 0x1F && !softHyphens) continue;
        buffer[copied++] = u;
    }
    return copied;
}

int32_t XRTFTextAccessInterface::ProgressUnitsRemaining() {
    return parser->Reader().BytesLeft();
}

int16_t XRTFTextAccessInterface::FieldFormat() {
    CFormatList* list = fieldPicture.IsEmpty() ? nullptr : document->FormatList();
    return list ? list->AcquirePictureFormat(fieldPicture) : 0;
}

int32_t XRTFTextAccessInterface::AcquireCharStyle(CDocument*) {
    CTextStyles* styles = document->TextStyles();
    if (options & kRtfOptionCharacterFormat) {
        // A field's picture becomes the value format of its run.
        const int16_t format = formulas && fieldMet ? FieldFormat() : 0;
        int32_t index = 0;
        try {
            index = sheet->AcquireCharacterStyleFrom(runState, format);
        } catch (...) {
            if (format > 0) document->FormatList()->DeleteAt(format);
            throw;
        }
        if (format > 0) document->FormatList()->DeleteAt(format);
        return index;
    }
    const int16_t index = sheet->DefaultCharStyle();
    if (styles && index > 0) styles->UseFreeAt(index, true);
    return index;
}

int32_t XRTFTextAccessInterface::AcquireParaStyle(CDocument*) {
    CTextStyles* styles = document->TextStyles();
    if (!(options & kRtfOptionParagraphFormat)) {
        const int16_t index = sheet->DefaultParaStyle();
        if (styles && index > 0) styles->UseFreeAt(index, true);
        return index;
    }
    // An exact line height below the paragraph's tallest text would cut it: automatic instead.
    TRTFPropertyState state;
    state.section = runState.section;
    state.paragraph = runState.paragraph;
    state.character = runState.character;
    TRTFParagraphProperties& paragraph = state.paragraph;
    if (paragraph.lineSpacing > 0 && !paragraph.lineSpacingMultiple &&
        paragraph.lineSpacing < tallest)
        paragraph.lineSpacing = 0;
    int32_t index = sheet->AcquireParagraphStyleFrom(state);
    if (pageBreak == 3 || pageBreak == 4) {
        breakBefore = true;
        pageBreak = pageBreak == 4 ? 1 : 0;
        if (styles) {
            // A variant of the paragraph's style that starts on a new page; the caller's use.
            TTaggedMallocAccess access(0);
            access.SetTypedData(kParaPropBreakBefore, kTypeBreakCode, &kBreakNextPage,
                                sizeof kBreakNextPage);
            const int32_t broken =
                styles->AddStyleElement(kCParaStyleClassTag, index, nullptr, access.Buffer(),
                                        uint32_t(access.BufferSize()));
            if (index > 0) styles->UseFreeAt(index, false);
            return broken;
        }
    }
    return index;
}
