#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/rtfio/rtf_tables.h"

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
#include "text/encodings/script_manager.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/plain_text_access.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <string_view>

namespace {

constexpr int16_t kIdParagraphEnd = 116;
constexpr int16_t kIdParagraphDefaults = 82;
constexpr int16_t kIdPageBreak = 149;
constexpr int16_t kIdSectionEnd = 313;
constexpr int16_t kIdLineBreak = 147;
constexpr int16_t kIdUnicode = 405;
constexpr int16_t kIdBackslash = 135;
// \chftn: an automatic footnote number.
constexpr int16_t kIdFootnoteMark = 409;
constexpr int16_t kIdFootnote = 339;
constexpr int16_t kIdField = 341;
constexpr int16_t kIdFieldResult = 346;
// A bookmark's end and start, each a group of its name.
constexpr int16_t kIdBookmarkEnd = 458;
constexpr int16_t kIdBookmarkStart = 459;
// In an index entry: "\:" parts the levels, "\txe" begins a text that stands for the page
// number, "\yxe" begins the levels' sort keys.
constexpr int16_t kIdIndexLevelBreak = 131;
constexpr int16_t kIdIndexText = 429;
constexpr int16_t kIdIndexSortKeys = 430;
// The longest field instruction looked at for a formula.
constexpr int32_t kMaxInstructionBytes = 256;
constexpr int16_t kIdFontSize = 111;
// \sect: the end of a section.
constexpr int16_t kIdSection = 90;
// \titlepg: the section's first page has a header and footer of its own.
constexpr int16_t kIdTitlePage = 431;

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

// Whether the bytes end in a lead byte whose trail byte is not among them, in a double-byte
// encoding: the encoding's translator leaves such a byte unread.
bool EndsInLeadByte(const std::string& bytes, uint16_t encoding) {
    if (!(encoding & kEncodingDoubleByteBit) || bytes.empty()) return false;
    std::u16string units(bytes.size(), u'\0');
    int32_t consumed = 0;
    try {
        CScriptManager::BuiltIn()->TranslateToUnicode(
            encoding, reinterpret_cast<const uint8_t*>(bytes.data()), units.data(),
            int32_t(bytes.size()), &consumed);
    } catch (CException* e) {
        // An encoding without a translator here: its bytes are not paired.
        e->Release();
        return false;
    }
    return consumed == int32_t(bytes.size()) - 1;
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
    ownSheet = std::make_unique<CRTFStyleSheet>(document->TextStyles(), document->DrawStyleList(),
                                                options);
    sheet = ownSheet.get();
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

XRTFTextAccessInterface::XRTFTextAccessInterface(TStream* window, XRTFTextAccessInterface* from,
                                                 int32_t leading,
                                                 const TRTFPropertySnapshot& snapshot)
    : options(from ? from->options : 0), fromFile(from && from->fromFile) {
    if (!window || !from || !from->document || !from->sheet) ThrowError(kRtfStatusBadObject);
    input = window;
    input->AddRef();
    parent = from;
    parent->AddRef();
    document = parent->document;
    sheet = parent->sheet;
    colours = parent->colours;
    fonts = parent->fonts;
    for (TFont& f : fonts)
        if (f.mapper) f.mapper->AddRef();
    suffixes = parent->suffixes;
    documentEncoding = parent->documentEncoding;
    conversion = parent->conversion;
    conversion->AddRef();
    leadingCount = std::max(leading, 0);
    input->SetPos(0);
    // The destructor lets go of what is held when the parser cannot be made.
    struct THold {
        XRTFTextAccessInterface* access;
        bool done = false;
        ~THold() {
            if (!done) access->ReleaseHeld();
        }
    } hold{this};
    parser = std::make_unique<TRTFParser>(input);
    TRTFPropertyState& state = parser->State();
    state.section = snapshot.section;
    state.paragraph = snapshot.paragraph;
    state.character = snapshot.character;
    parser->document = parent->parser->document;
    parser->bodyMode = true;
    parser->SetDestination(kRtfDestFootnote);
    run.reserve(kRtfRunReserve);
    hold.done = true;
}

XRTFTextAccessInterface::~XRTFTextAccessInterface() {
    ReleaseHeld();
}

void XRTFTextAccessInterface::ReleaseHeld() {
    for (XRTFRangeIterator** slot :
         {&footnotes, &formulas, &floaters, &indexEntries, &names, &urlLinks, &targetLinks}) {
        if (!*slot) continue;
        // The iterator may outlive the access: its ranges then give no note texts.
        (*slot)->DetachAccess();
        (*slot)->Release();
        *slot = nullptr;
    }
    for (TFont& f : fonts)
        if (f.mapper) f.mapper->Release();
    fonts.clear();
    ownSheet.reset();
    sheet = nullptr;
    languages.reset();
    parser.reset();
    if (conversion) conversion->Release();
    conversion = nullptr;
    if (input) input->Release();
    input = nullptr;
    if (parent) parent->Release();
    parent = nullptr;
}

ISorvexTextAccess* XRTFTextAccessInterface::AcquireNoteText(int32_t start, int32_t end,
                                                            int32_t leading,
                                                            const TRTFPropertySnapshot& snapshot) {
    if (!input) ThrowError(kRtfStatusBadObject);
    const int32_t length = std::max(end - start, 0);
    input->AddRef();
    TStream* window = nullptr;
    try {
        window = new TSubStream(input, true, false, start, length);
    } catch (...) {
        input->Release();
        throw;
    }
    XRTFTextAccessInterface* note = nullptr;
    try {
        note = new XRTFTextAccessInterface(window, this, leading, snapshot);
    } catch (...) {
        window->Release();
        throw;
    }
    window->Release();
    return static_cast<ISorvexTextAccess*>(note);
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
    referencePosition = token->start + token->length;
    if (token->kind == kRtfTokenWord && token->entry.id == kIdSection) firstSectionEnded = true;
    if (token->kind == kRtfTokenWord && token->entry.id == kIdTitlePage && !parent &&
        !firstSectionEnded)
        titlePage = true;
    return true;
}

const TRTFStoryWindow* XRTFTextAccessInterface::PageStory(int story) const {
    if (story < 0 || story >= kImportPageStories) return nullptr;
    if (stories[story]) return stories[story].get();
    // A group for both sides stands for the left and right pages, not for a first page of its
    // own.
    if (story == kImportLeftHeader || story == kImportRightHeader)
        return stories[kBothHeaders].get();
    if (story == kImportLeftFooter || story == kImportRightFooter)
        return stories[kBothFooters].get();
    return nullptr;
}

ISorvexTextAccess* XRTFTextAccessInterface::AcquireStoryText(int story) {
    const TRTFStoryWindow* window = PageStory(story);
    return window ? AcquireNoteText(window->start, window->end, 0, window->snapshot) : nullptr;
}

void XRTFTextAccessInterface::SkipDestination(int16_t id) {
    // \footer, \footerf, \footerl, \footerr, then \header, \headerf, \headerl, \headerr.
    static constexpr struct {
        int16_t word;
        int slot;
    } kStoryWords[] = {{169, kBothFooters},      {170, kImportFirstFooter},
                       {171, kImportLeftFooter}, {172, kImportRightFooter},
                       {174, kBothHeaders},      {175, kImportFirstHeader},
                       {176, kImportLeftHeader}, {177, kImportRightHeader}};
    const int32_t d = parser->Destination();
    const bool record = !parent && !firstSectionEnded && (d == kRtfDestBody || d == kRtfDestHeader);
    int slot = -1;
    if (record)
        for (const auto& w : kStoryWords)
            if (w.word == id) slot = w.slot;
    if (slot < 0 || stories[slot]) {
        SkipGroup();
        return;
    }
    auto window = std::make_unique<TRTFStoryWindow>();
    window->start = referencePosition;
    window->snapshot.section = parser->State().section;
    window->snapshot.paragraph = parser->State().paragraph;
    window->snapshot.character = parser->State().character;
    window->end = std::max(SkipGroup(), window->start);
    stories[slot] = std::move(window);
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
            if (d == kRtfDestHeader &&
                (token.entry.id == kRtfIdRowDefaults || token.entry.id == kRtfIdInTable)) {
                // A table's first word begins the body, as text does; it is left for the text
                // pass.
                firstInGroup = false;
                parser->SetDestination(kRtfDestBody);
                pending = token;
                hasPending = true;
                break;
            }
            if (d == kRtfDestHeader && firstInGroup &&
                (token.entry.id == kIdBookmarkStart || token.entry.id == kIdBookmarkEnd)) {
                // A bookmark begins the body too: it marks the text that follows.
                parser->SetDestination(kRtfDestBody);
                pending = token;
                hasPending = true;
                break;
            }
            const bool first = firstInGroup;
            if (token.entry.id != kRtfIdIgnorable) firstInGroup = false;
            if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
                SkipDestination(token.entry.id);
                break;
            }
            if (d == kRtfDestStyleEntry || d == kRtfDestFontTable) CollectNameWord(token);
            const int16_t id = token.entry.id;
            if (!encodingSet && (id == 2 || (id >= 8 && id <= 10))) {
                documentEncoding = uint16_t(parser->document.encoding);
                encodingSet = true;
            }
            // The code page that the header names is the document's own, after "\\ansi".
            if (id == kRtfIdAnsiCodePage && d == kRtfDestHeader) {
                const TWinEncodingInfo* row =
                    token.parameter > 0 && token.parameter <= 0xFFFF
                        ? CScriptManager::LookupWinCodePage(uint16_t(token.parameter))
                        : nullptr;
                if (row) documentEncoding = row->encoding;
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
            // An entry whose name lacks its ";" ends with its group.
            if ((d == kRtfDestStyleEntry || d == kRtfDestFontTable) && nameOpen &&
                parser->GroupDepth() <= nameDepth)
                EndName();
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
    if (d == kRtfDestStyleEntry || d == kRtfDestFontTable)
        CollectNameText(ReadWindow(input, token.start, token.length, kRtfMaxNameBytes));
}

void XRTFTextAccessInterface::CollectNameText(std::string_view raw) {
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t c = uint8_t(raw[i]);
        if (nameSkip > 0) {
            // The fallback of a "\u" word: one character, a byte or an escape of one.
            --nameSkip;
            if (c == '\\' && i + 1 < raw.size())
                i += raw[i + 1] == '\'' ? std::min<size_t>(3, raw.size() - 1 - i) : 1;
            continue;
        }
        if (c == ';') {
            EndName();
            return; // the rest of the run is no name
        }
        OpenName();
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (nameText.size() + nameBytes.size() >= size_t(kRtfMaxNameBytes)) continue;
        nameBytes.push_back(c < ' ' ? ' ' : char(c));
    }
}

void XRTFTextAccessInterface::CollectNameWord(const TRTFToken& token) {
    if (token.entry.id != kIdUnicode && token.entry.id != kIdBackslash) return;
    if (nameSkip > 0) {
        --nameSkip;
        return;
    }
    OpenName();
    if (nameText.size() + nameBytes.size() >= size_t(kRtfMaxNameBytes)) return;
    if (token.entry.id == kIdBackslash) {
        nameBytes.append("\\\\");
        return;
    }
    FlushNameBytes();
    nameText.push_back(char16_t(uint16_t(token.parameter)));
    nameHasWords = true;
    nameSkip = std::clamp(parser->State().character.unicodeSkip, 0, 0xFFFF);
}

void XRTFTextAccessInterface::OpenName() {
    if (nameOpen) return;
    nameOpen = true;
    nameDepth = parser->GroupDepth();
}

uint16_t XRTFTextAccessInterface::NameEncoding() const {
    if (parser->Destination() != kRtfDestFontTable) return documentEncoding;
    return uint16_t(RtfCharsetToEncoding(parser->font.charset, documentEncoding));
}

void XRTFTextAccessInterface::FlushNameBytes() {
    if (nameBytes.empty()) return;
    nameText += RtfDecodeBytes(conversion, RtfNameText(nameBytes), NameEncoding());
    nameBytes.clear();
}

void XRTFTextAccessInterface::EndName() {
    const bool font = parser->Destination() == kRtfDestFontTable;
    // A font's name of bytes alone is decoded whole, so that a character-set suffix at its end
    // decides how.
    std::string bytes;
    if (font && !nameHasWords)
        bytes = std::move(nameBytes);
    else
        FlushNameBytes();
    std::u16string name = std::move(nameText);
    nameText.clear();
    nameBytes.clear();
    nameSkip = 0;
    nameHasWords = false;
    nameOpen = false;
    if (font)
        EndFontEntry(std::move(name), std::move(bytes));
    else
        EndStyleEntry(std::move(name));
}

void XRTFTextAccessInterface::EndStyleEntry(std::u16string name) {
    const size_t last = name.find_last_not_of(u' ');
    if (last == std::u16string::npos) return;
    name.resize(last + 1);
    name.erase(0, name.find_first_not_of(u' '));
    if (parser->styleKind == 0 && parser->styleNumber == 0) parser->styleKind = kRtfStyleParagraph;
    sheet->AddStyleEntry(*parser, name);
    parser->styleNumber = 0;
    parser->styleKind = 0;
    parser->basedOn = -1;
    parser->nextStyle = -1;
    parser->linkedCharStyle = -1;
}

void XRTFTextAccessInterface::EndFontEntry(std::u16string name, std::string bytes) {
    TFont font;
    if (!bytes.empty()) {
        const size_t last = bytes.find_last_not_of(' ');
        if (last == std::string::npos) return;
        bytes.resize(last + 1);
        bytes.erase(0, bytes.find_first_not_of(' '));
        font.name = RtfDecodeFontName(conversion, suffixes, bytes, documentEncoding, &parser->font);
    } else {
        const size_t last = name.find_last_not_of(u' ');
        if (last == std::u16string::npos) return;
        name.resize(last + 1);
        name.erase(0, name.find_first_not_of(u' '));
        parser->font.encoding = int16_t(NameEncoding());
        font.name = std::move(name);
    }
    font.entry = parser->font;
    auto at =
        std::lower_bound(fonts.begin(), fonts.end(), font.entry.number,
                         [](const TFont& f, int16_t number) { return f.entry.number < number; });
    if (at != fonts.end() && at->entry.number == font.entry.number)
        *at = font;
    else
        fonts.insert(at, font);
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
    // The double-byte encodings have their top bit set: the code is read without its sign.
    if (font && font->entry.encoding != 0) return uint16_t(font->entry.encoding);
    return documentEncoding;
}

void XRTFTextAccessInterface::Reset() {
    // The runs count from the first again, as the bookmarks and links recorded their edges.
    runNumber = 0;
    spanInRun = false;
    run.clear();
    readIndex = 0;
    input->SetPos(0);
    fieldMet = pictureRead = false;
    indexPending.clear();
    spans.clear();
    fieldInstruction.clear();
}

bool XRTFTextAccessInterface::NextRun() {
    ++runNumber;
    spanInRun = false;
    run.clear();
    readIndex = 0;
    fieldMet = pictureRead = pictureTokenMet = tableRead = false;
    footnoteRead = footnoteBegan = automaticMark = false;
    indexRead = false;
    fieldFormula = CStr();
    fieldPicture = CStr();
    breakBefore = false;
    if (pageBreak == 1 || pageBreak == 4) pageBreak = 2;
    if (resetTallest) {
        tallest = 0;
        resetTallest = false;
    }
    bool rangeBegan = false;
    for (;;) {
        while (run.empty() && !rangeBegan && !ended && !automaticMark) {
            rangeBegan = SearchBoundary();
            if (!rangeBegan && !ended) CollectCharacters();
            if (leadingCount > 0) {
                const size_t n = std::min(run.size(), size_t(leadingCount));
                run.erase(0, n);
                leadingCount = 0;
            }
        }
        if (ended && run.empty() && !rangeBegan && !automaticMark) {
            // Entries after the last character have no run to stand in.
            indexPending.clear();
            // A bookmark or link that ends after the last character, behind words that the
            // look past the last run stopped at, ends in a run of no characters.
            if (!spanInRun) return false;
            break;
        }
        // A footnote that follows the text (or whose group the search took) is read here; the
        // run is the text before it, its marker at the end. A pending \chftn begins the next
        // run instead.
        if (footnotes && !footnoteRead) {
            const bool markPending =
                hasPending && pending.kind == kRtfTokenWord && pending.entry.id == kIdFootnoteMark;
            bool footnoteAhead = footnoteBegan;
            if (!footnoteAhead && !markPending && !rangeBegan && !ended)
                footnoteAhead =
                    parser->PeekDestination(hasPending && pending.kind == kRtfTokenGroupOpen) ==
                    kRtfDestFootnote;
            if (footnoteAhead) {
                const bool taken = footnoteBegan;
                footnoteBegan = false;
                if (taken) rangeBegan = false;
                footnoteRead = ReadFootnote(taken);
                // A note with neither text before nor a marker still needs a run to stand in.
                if (footnoteRead && run.empty()) run.push_back(u' ');
                if (footnoteRead || !run.empty()) break;
                continue;
            }
        }
        // A mark without its note stands for nothing.
        if (automaticMark && !footnoteRead) {
            automaticMark = false;
            run.clear();
            continue;
        }
        break;
    }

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
        if (tableRead) {
            // The table stands in a paragraph of its own: its placeholder, then the paragraph's
            // end. The range is recorded by where the table's reading ended.
            const int32_t at = int32_t(run.size());
            run.append(kRtfPicturePlaceholder);
            const int32_t end = int32_t(run.size());
            run.push_back(u'\r');
            floaters->AddTable(tableStart, referencePosition, at, end, std::move(tableRows));
            tableRows = TRTFTable();
            resetTallest = true;
            pictureRead = true;
        } else if (fieldMet && formulas) {
            const int32_t at = int32_t(run.size());
            run.push_back(u' ');
            formulas->AddFormula(fieldToken.start, fieldToken.start + fieldToken.length, at,
                                 int32_t(run.size()), fieldFormula);
        } else if (floaters && (parser->Destination() == kRtfDestPicture ||
                                parser->Destination() == kRtfDestLinkedPicture)) {
            TRTFPictureProperties picture = parser->State().picture;
            int32_t dataStart = 0, dataEnd = 0;
            const int32_t startByte = pictureTokenMet ? pictureToken.start : referencePosition;
            const bool hasData = parser->Destination() == kRtfDestPicture &&
                                 ReadPictureData(&picture, &dataStart, &dataEnd);
            // The placeholder text goes at the run's end; the range keeps the picture's
            // properties and the bytes of its data, recorded by where its reading ended, so that
            // the run hands it out.
            const int32_t at = int32_t(run.size());
            run.append(kRtfPicturePlaceholder);
            floaters->AddPicture(startByte, referencePosition, at, int32_t(run.size()), picture,
                                 hasData ? dataStart : 0, hasData ? dataEnd : 0);
            if (hasData) tallest = std::max(tallest, PictureHeightTwips(picture));
            pictureRead = true;
        }
        if (run.empty()) run.push_back(u' ');
    }
    RecordIndexEntries();
    Normalize();
    if (SpansWanted() && !spans.empty()) ReadSpanEndsAfterRun();
    RecordSpans();
    return true;
}

void XRTFTextAccessInterface::RecordIndexEntries() {
    if (indexEntries)
        for (const auto& [start, entry] : indexPending)
            indexRead =
                indexEntries->AddIndexEntry(start, referencePosition, 0, entry) || indexRead;
    indexPending.clear();
}

std::u16string XRTFTextAccessInterface::DecodeApart(TRTFToken token, int32_t most) {
    // The text is decoded into the run's buffer and taken from there; the run keeps what it had.
    std::u16string held;
    held.swap(run);
    token.length = std::clamp<int32_t>(token.length, 0, std::max(most, 0));
    try {
        DecodeTextRun(&token);
    } catch (...) {
        run.swap(held);
        throw;
    }
    run.swap(held);
    return held;
}

void XRTFTextAccessInterface::ReadBookmark(bool start, int32_t from) {
    std::u16string name;
    for (bool closed = false; !closed;) {
        TRTFToken token;
        NextToken(&token);
        switch (token.kind) {
        case kRtfTokenEnd:
            // A group that never closes names nothing.
            pending = token;
            hasPending = true;
            return;
        case kRtfTokenGroupOpen:
            parser->PushState();
            SkipGroup();
            continue;
        case kRtfTokenGroupClose:
            parser->PopState();
            closed = true;
            continue;
        case kRtfTokenText:
            if (name.size() < size_t(kRtfMaxNameBytes))
                name += DecodeApart(token, kRtfMaxNameBytes - int32_t(name.size()));
            continue;
        default:
            continue;
        }
    }
    firstInGroup = false;
    pendingIgnorable = false;
    // Controls and the blanks around it are no part of the name.
    std::erase_if(name, [](char16_t c) { return c < u' '; });
    const size_t first = name.find_first_not_of(u' ');
    if (first == std::u16string::npos) return;
    name = name.substr(first, name.find_last_not_of(u' ') - first + 1);
    if (start) {
        if (spans.size() < kRtfMostOpenSpans) spans.push_back({names, name, from, 0, 0, false, {}});
        return;
    }
    // The latest bookmark of the name still open ends here.
    for (size_t i = spans.size(); i-- > 0;) {
        if (spans[i].into != names || spans[i].ended || spans[i].target != name) continue;
        EndSpanAt(i, {runNumber, int32_t(run.size())});
        return;
    }
}

void XRTFTextAccessInterface::EndSpanAt(size_t i, const TRTFRunPoint& at) {
    spanInRun = true;
    TSpanMark& mark = spans[i];
    if (mark.number == 0) {
        // Begun in this run and not recorded yet: it ends when it is.
        mark.ended = true;
        mark.end = at;
        return;
    }
    mark.into->EndSpan(mark.number, at);
    spans.erase(spans.begin() + std::ptrdiff_t(i));
}

namespace {

// The address or name a HYPERLINK field's instruction leads to: the first argument, with a
// "\l" location after it as "#location"; a location alone is a name of the text (internal).
bool ParseHyperlink(const std::u16string& instruction, std::u16string* target, bool* internal) {
    size_t i = 0;
    const size_t n = instruction.size();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    auto skipBlanks = [&] {
        while (i < n && blank(instruction[i]))
            ++i;
    };
    // An argument: quoted (a backslash takes the character after it as it is) or up to a blank.
    auto argument = [&] {
        std::u16string text;
        skipBlanks();
        if (i < n && instruction[i] == u'"') {
            for (++i; i < n && instruction[i] != u'"'; ++i) {
                if (instruction[i] == u'\\' && i + 1 < n) ++i;
                text.push_back(instruction[i]);
            }
            if (i < n) ++i;
        } else {
            while (i < n && !blank(instruction[i]))
                text.push_back(instruction[i++]);
        }
        return text;
    };
    skipBlanks();
    std::u16string word;
    for (; i < n && !blank(instruction[i]); ++i)
        word.push_back(char16_t(std::toupper(instruction[i] < 128 ? int(instruction[i]) : 0)));
    static const std::u16string kHyperlink = u"HYPERLINK";
    if (word != kHyperlink) return false;
    std::u16string address, location;
    for (;;) {
        skipBlanks();
        if (i >= n) break;
        if (instruction[i] == u'\\' && i + 1 < n) {
            const char16_t option = instruction[i + 1];
            i += 2;
            // Switches with an argument: the location, a tip, a target frame.
            if (option == u'l')
                location = argument();
            else if (option == u'o' || option == u't')
                argument();
            continue;
        }
        std::u16string text = argument();
        if (address.empty()) address = std::move(text);
    }
    if (!address.empty()) {
        *target = location.empty() ? address : address + u"#" + location;
        *internal = false;
        return true;
    }
    if (location.empty()) return false;
    *target = location;
    *internal = true;
    return true;
}

} // namespace

void XRTFTextAccessInterface::BeginLink(int32_t from) {
    std::u16string target;
    bool internal = false;
    const bool link = ParseHyperlink(fieldInstruction, &target, &internal);
    fieldInstruction.clear();
    XRTFRangeIterator* into = internal ? targetLinks : urlLinks;
    if (!link || !into || spans.size() >= kRtfMostOpenSpans) return;
    spans.push_back({into, target, from, parser->GroupDepth(), 0, false, {}});
}

void XRTFTextAccessInterface::EndClosedLinks() {
    for (size_t i = spans.size(); i-- > 0;)
        if (spans[i].depth > 0 && !spans[i].ended && parser->GroupDepth() < spans[i].depth)
            EndSpanAt(i, {runNumber, int32_t(run.size())});
}

bool XRTFTextAccessInterface::BookmarkEndAhead(const TRTFToken& open) {
    static constexpr std::string_view kIgnorable = "\\*", kWord = "\\bkmkend";
    const std::string bytes = ReadWindow(input, open.start, 48, 48);
    size_t i = 1;
    auto skipBlanks = [&] {
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n'))
            ++i;
    };
    if (bytes.empty() || bytes[0] != '{') return false;
    skipBlanks();
    if (bytes.compare(i, kIgnorable.size(), kIgnorable) != 0) return false;
    i += kIgnorable.size();
    skipBlanks();
    if (bytes.compare(i, kWord.size(), kWord) != 0) return false;
    i += kWord.size();
    return i >= bytes.size() || !std::isalpha(static_cast<unsigned char>(bytes[i]));
}

void XRTFTextAccessInterface::ReadSpanEndsAfterRun() {
    // What is read here belongs to the run just assembled: the ranges of the run keep the
    // position they are handed out by.
    const int32_t reference = referencePosition;
    for (;;) {
        TRTFToken token;
        NextToken(&token);
        if (token.kind == kRtfTokenGroupClose && !spans.empty()) {
            parser->PopState();
            firstInGroup = false;
            EndClosedLinks();
            continue;
        }
        if (token.kind == kRtfTokenGroupOpen && names && !spans.empty() &&
            parser->Destination() == OwnDestination() && BookmarkEndAhead(token)) {
            parser->PushState();
            // The mark and the word the look ahead saw.
            TRTFToken word;
            do {
                NextToken(&word);
            } while (word.kind == kRtfTokenWord && word.entry.id == kRtfIdIgnorable);
            if (word.kind == kRtfTokenWord && word.entry.id == kIdBookmarkEnd) {
                ReadBookmark(false, token.start);
                continue;
            }
            // Not what it looked like: the group is read on as any other.
            firstInGroup = true;
            pending = word;
            hasPending = true;
            break;
        }
        pending = token;
        hasPending = true;
        break;
    }
    referencePosition = reference;
}

void XRTFTextAccessInterface::RecordSpans() {
    for (size_t i = 0; i < spans.size();) {
        TSpanMark& mark = spans[i];
        if (mark.number == 0) {
            mark.number =
                mark.into->AddSpan(mark.startByte, referencePosition, {runNumber, 0}, mark.target);
            spanInRun = spanInRun || mark.number != 0;
            if (mark.number != 0 && mark.ended) mark.into->EndSpan(mark.number, mark.end);
            if (mark.number == 0 || mark.ended) {
                spans.erase(spans.begin() + std::ptrdiff_t(i));
                continue;
            }
        }
        ++i;
    }
}

void XRTFTextAccessInterface::ReadIndexEntry(int32_t start) {
    TRTFIndexEntry entry;
    entry.levels.emplace_back();
    // Where the characters go: the levels, their sort keys, or nowhere (the text that stands
    // for the page number, which the index does not keep); a "\txe" group's close ends it.
    enum TTarget { kLevels, kKeys, kNowhere };
    TTarget target = kLevels;
    int64_t depth = 1;
    int64_t nowhereDepth = 0;
    size_t units = 0;
    auto append = [&](const std::u16string& text) {
        if (target == kNowhere) return;
        std::vector<std::u16string>& into = target == kLevels ? entry.levels : entry.keys;
        for (char16_t c : text) {
            if (units >= kRtfMaxIndexEntryUnits) return;
            // Paragraph ends and other controls are no part of an entry's text.
            if (c < u' ') continue;
            into.back().push_back(c);
            ++units;
        }
    };
    bool first = false;
    while (depth > 0) {
        TRTFToken token;
        NextToken(&token);
        switch (token.kind) {
        case kRtfTokenEnd:
            // A group that never closes holds no entry.
            pending = token;
            hasPending = true;
            return;
        case kRtfTokenGroupOpen:
            parser->PushState();
            ++depth;
            first = true;
            continue;
        case kRtfTokenGroupClose:
            parser->PopState();
            if (nowhereDepth == depth) {
                target = kLevels;
                nowhereDepth = 0;
            }
            --depth;
            first = false;
            continue;
        case kRtfTokenText:
            first = false;
            append(DecodeApart(token, int32_t(kRtfMaxIndexEntryUnits)));
            continue;
        case kRtfTokenWord:
            break;
        default:
            first = false;
            continue;
        }
        const int16_t id = token.entry.id;
        const bool wasFirst = first;
        if (id != kRtfIdIgnorable) first = false;
        if (id == kIdIndexLevelBreak) {
            if (target == kNowhere) continue;
            std::vector<std::u16string>& into = target == kLevels ? entry.levels : entry.keys;
            // Beyond the deepest level the separator is part of the last level's text.
            if (into.size() < kRtfMaxIndexLevels)
                into.emplace_back();
            else
                append(u":");
        } else if (id == kIdIndexSortKeys) {
            target = kKeys;
            entry.keys.assign(1, std::u16string());
            nowhereDepth = 0;
        } else if (id == kIdIndexText) {
            target = kNowhere;
            nowhereDepth = wasFirst ? depth : 0;
        } else if (TRTFParser::IsTextWord(token.entry)) {
            if (skipCount > 0) {
                --skipCount;
                continue;
            }
            const uint16_t c = TRTFParser::SpecialCharacter(id, token.parameter, options);
            if (id == kIdUnicode)
                skipCount = std::clamp(parser->State().character.unicodeSkip, 0, 0xFFFF);
            if (c >= u' ' && !(c >= kSymbolCodeFirst && c <= kSymbolCodeLast))
                append(std::u16string(1, char16_t(c)));
        } else if (parser->HandleControlWord(token.entry, token.parameter, wasFirst,
                                             &pendingIgnorable)) {
            // A destination the entry does not read; its close is the group's.
            SkipGroup();
            --depth;
        }
    }
    firstInGroup = false;
    pendingIgnorable = false;
    // Empty levels (a separator at the end, say) are no levels; an entry without a level's
    // text names nothing.
    auto trim = [](std::vector<std::u16string>& of) {
        while (!of.empty() && of.back().empty())
            of.pop_back();
    };
    trim(entry.levels);
    trim(entry.keys);
    if (entry.levels.empty()) return;
    entry.keys.resize(std::min(entry.keys.size(), entry.levels.size()));
    indexPending.emplace_back(start, std::move(entry));
}

bool XRTFTextAccessInterface::ReadFootnote(bool groupTaken) {
    std::u16string before = std::move(run);
    run.clear();
    TRTFPropertySnapshot snapshot;
    snapshot.section = parser->State().section;
    snapshot.paragraph = parser->State().paragraph;
    snapshot.character = parser->State().character;
    auto restore = [&] {
        run = std::move(before);
        return false;
    };
    if (!groupTaken) {
        // Takes the group open and the \footnote word.
        const bool began = SearchBoundary();
        footnoteBegan = false;
        if (!began || parser->Destination() != kRtfDestFootnote) return restore();
    }
    // The note's leading text: the reference repeated, or \chftn for an automatic number. Its
    // words change nothing in the state, and the page-break tracking stays as it was.
    const int32_t savedBreak = pageBreak;
    const bool savedReset = resetTallest;
    TRTFToken token;
    NextToken(&token);
    const int32_t startByte = token.start;
    int64_t depth = 1;
    bool automatic = false;
    bool dataEnded = false;
    bool closed = false;
    int32_t endByte = 0;
    for (bool done = false; !done;) {
        switch (token.kind) {
        case kRtfTokenWord:
            if (token.entry.id == kIdFootnoteMark) {
                automatic = true;
                done = true;
                continue;
            }
            if (TRTFParser::IsTextWord(token.entry)) {
                AppendWordCharacter(token);
                if (!run.empty()) {
                    done = true;
                    continue;
                }
            }
            break;
        case kRtfTokenGroupOpen:
            parser->PushState();
            ++depth;
            break;
        case kRtfTokenGroupClose:
            parser->PopState();
            if (depth <= 1) {
                closed = true;
                endByte = token.start;
                done = true;
                continue;
            }
            --depth;
            break;
        case kRtfTokenEnd:
            dataEnded = true;
            done = true;
            continue;
        default: // a text or binary run
            done = true;
            continue;
        }
        NextToken(&token);
    }
    if (!automatic && token.kind == kRtfTokenText) DecodeTextRun(&token);
    hasPending = false;
    pageBreak = savedBreak;
    resetTallest = savedReset;
    collectionEnded = false;
    skipCount = 0;
    if (dataEnded) {
        ended = true;
        endByte = input->EoF();
    } else if (!closed) {
        // The note's groups still open, then its own.
        for (; depth > 1; --depth)
            SkipGroup();
        endByte = SkipGroup();
    }
    firstInGroup = false;

    TRTFFootnoteMarker marker;
    if (automatic) {
        before.push_back(u'*');
        marker.text.assign(1, u'*');
        marker.start = int32_t(before.size()) - 1;
        marker.length = 1;
        marker.kind = kNoteMarkerNumber;
    } else {
        // The longest end of the text before that the note's text begins with.
        size_t n = std::min(before.size(), run.size());
        for (; n > 0; --n)
            if (before.compare(before.size() - n, n, run, 0, n) == 0) break;
        marker.text = run.substr(0, n);
        marker.start = int32_t(before.size() - n);
        marker.length = int32_t(n);
    }
    run = std::move(before);
    footnotes->AddFootnote(startByte, endByte, marker, snapshot);
    return true;
}

bool XRTFTextAccessInterface::ReadFieldInstruction(const TRTFToken& token) {
    const std::string text = ReadWindow(input, token.start, token.length, kMaxInstructionBytes);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const size_t last = text.find_first_of(" \t\r\n\\", first);
    std::string name = text.substr(first, last == std::string::npos ? last : last - first);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // The instructions that stand for what the field words give. A date or time field keeps
    // the result it was written with: a writer's fixed dates look the same as live ones.
    static constexpr struct {
        const char* name;
        int16_t word;
    } kInstructions[] = {{"PAGE", 150}};
    for (const auto& known : kInstructions) {
        if (name != known.name) continue;
        fieldFormula = TRTFParser::FieldFormula(known.word);
        fieldPicture = TRTFParser::FieldPicture(known.word);
        return true;
    }
    return false;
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
                fieldToken = token;
                return true;
            }
            if (TRTFParser::IsTextWord(token.entry) && (urlLinks || targetLinks) &&
                parser->Destination() == kRtfDestFieldInstruction) {
                // A character of the instruction ("\\" before a switch): no text of the run.
                firstInGroup = false;
                const uint16_t c = TRTFParser::SpecialCharacter(id, token.parameter, options);
                if (c >= u' ' && fieldInstruction.size() < size_t(kRtfMaxInstructionUnits))
                    fieldInstruction.push_back(char16_t(c));
                continue;
            }
            if (TRTFParser::IsTextWord(token.entry) || id == kIdFootnoteMark) {
                pending = token;
                hasPending = true;
                return false;
            }
            // A row definition or a paragraph in a table in the access's own text (the main
            // text, or a note's, header's or footer's) begins a table, when the reader takes
            // floating objects.
            if ((id == kRtfIdRowDefaults || id == kRtfIdInTable) && floaters &&
                parser->Destination() == OwnDestination()) {
                firstInGroup = false;
                ReadTable(token);
                if (tableRead) return true;
                continue;
            }
            const bool first = firstInGroup;
            if (id != kRtfIdIgnorable) firstInGroup = false;
            if (first && (id == kIdBookmarkStart || id == kIdBookmarkEnd) && names &&
                parser->Destination() == OwnDestination()) {
                ReadBookmark(id == kIdBookmarkStart, groupStart);
                continue;
            }
            if (id == kIdFontSize) {
                const int32_t p = std::clamp(token.parameter, 0, 0xFFFF);
                tallest = std::max(tallest, p == 0 ? 120 : 10 * p);
            }
            if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
                SkipDestination(id);
                continue;
            }
            if (first && id == kIdField) fieldInstruction.clear();
            if (first && id == kIdFieldResult && skipFieldResult) {
                // The formula stands for the field: its last result is not the text.
                skipFieldResult = false;
                SkipGroup();
                continue;
            }
            if (first && id == kIdFieldResult && (urlLinks || targetLinks)) BeginLink(groupStart);
            if (first && token.entry.kind == kRtfKindDestination &&
                parser->Destination() == kRtfDestFootnote) {
                if (footnotes) {
                    footnoteBegan = true;
                    return true;
                }
                SkipGroup();
                continue;
            }
            if (first && token.entry.kind == kRtfKindDestination &&
                parser->Destination() == kRtfDestIndexEntry) {
                if (indexEntries)
                    ReadIndexEntry(groupStart);
                else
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
            groupStart = token.start;
            continue;
        case kRtfTokenGroupClose:
            parser->PopState();
            firstInGroup = false;
            if (!spans.empty()) EndClosedLinks();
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
            if (parser->Destination() == kRtfDestFieldInstruction) {
                // An instruction is no text: a known one becomes a formula in the field's
                // place, any other leaves its result as the text (a link's over it). Text after
                // a known instruction is its switches ("PAGE \* MERGEFORMAT").
                if ((urlLinks || targetLinks) &&
                    fieldInstruction.size() < size_t(kRtfMaxInstructionUnits))
                    fieldInstruction += DecodeApart(token, kRtfMaxInstructionUnits -
                                                               int32_t(fieldInstruction.size()));
                if (skipFieldResult) continue;
                skipFieldResult = formulas && ReadFieldInstruction(token);
                if (!skipFieldResult) continue;
                fieldMet = true;
                fieldToken = token;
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

void XRTFTextAccessInterface::ReadTable(const TRTFToken& first) {
    // The tables being read, the outermost first, each with its reader and the format of the
    // cell it reads. The innermost table's cell text is assembled in the run (empty while the
    // search runs); the cell text of a table around it waits in its frame.
    struct TFrame {
        explicit TFrame(const std::vector<uint32_t>* colours) : reader(colours) {}
        TRTFTableReader reader;
        std::u16string text;
        // The character format of the cell's first text and the paragraph style it stands in,
        // and the formats of the cell's runs.
        bool formatKnown = false, formatted = false;
        TRTFCharacterProperties character;
        int16_t paragraphStyle = -1;
        std::vector<TRTFCellRun> runs;
    };
    std::vector<TFrame> frames;
    frames.emplace_back(&colours);
    const auto frame = [&]() -> TFrame& { return frames.back(); };
    tableStart = first.start;
    const int32_t own = OwnDestination();
    frame().reader.Word(first.entry.id, first.parameter);
    run.clear();
    // The nesting depth the paragraph gives, which the tables follow at its next text or mark.
    int32_t level = 1;
    bool betweenRows = false; // after a row's end, before the next row's first word
    // After a paragraph's defaults in the body, until the paragraph says it is in the table: text
    // there is no cell's and ends the table.
    bool outsideCell = false;
    // Group depth within the table, and that of a note read into its cell (0 outside notes).
    int64_t depth = 0;
    int64_t noteDepth = 0;
    const auto capRun = [&] {
        if (run.size() > kRtfMostCellUnits) run.resize(kRtfMostCellUnits);
    };
    // A cell's text in the format in force before the table has none of its own: it shows in
    // the sheet's. A note's text goes on in the run of its place.
    const TRTFCharacterProperties before = parser->State().character;
    const auto noteFormat = [&] {
        if (noteDepth > 0) return;
        TFrame& f = frame();
        const TRTFPropertyState& state = parser->State();
        if (f.runs.empty() || !(f.runs.back().character == state.character) ||
            f.runs.back().paragraphStyle != state.paragraph.styleNumber)
            f.runs.push_back({run.size(), state.paragraph.styleNumber, state.character});
        if (f.formatKnown) return;
        f.formatKnown = true;
        f.character = state.character;
        f.paragraphStyle = state.paragraph.styleNumber;
        f.formatted = !(f.character == before);
    };
    const auto endCell = [&] {
        TFrame& f = frame();
        std::u16string text;
        text.swap(run);
        f.reader.EndCell(std::move(text), f.formatted ? &f.character : nullptr, f.paragraphStyle,
                         std::move(f.runs));
        f.runs.clear();
        f.formatKnown = f.formatted = false;
    };
    // A row that never reached its end keeps the cells read so far and the text after the last
    // of them, so that no text of the file is lost.
    const auto endRows = [&] {
        while (!run.empty() && run.back() == u' ')
            run.pop_back();
        if (!run.empty() || frame().reader.CellHasObject()) endCell();
        if (frame().reader.InRow()) frame().reader.EndRow();
    };
    // A nested table ends where the text of the table around it goes on: it goes to the cell
    // being read there.
    const auto closeNested = [&] {
        endRows();
        TRTFTable nested = frame().reader.Take();
        frames.pop_back();
        run = std::move(frame().text);
        frame().text.clear();
        frame().reader.CellTable(std::move(nested), run.size());
    };
    // The tables follow the paragraph's nesting depth: a deeper one opens tables in the cell being
    // read, a shallower one ends the tables nested deeper.
    const auto nest = [&](int32_t wanted) {
        wanted = std::clamp(wanted, 1, kRtfMostTableDepth);
        while (int32_t(frames.size()) > wanted)
            closeNested();
        while (int32_t(frames.size()) < wanted) {
            frame().text = std::move(run);
            run.clear();
            frames.emplace_back(&colours);
        }
    };
    const auto endTable = [&](const TRTFToken& token) {
        pending = token;
        hasPending = true;
        while (frames.size() > 1)
            closeNested();
        if (!betweenRows) endRows();
    };
    for (;;) {
        TRTFToken token;
        NextToken(&token);
        if (token.kind == kRtfTokenEnd) {
            endTable(token);
            break;
        }
        if (token.kind == kRtfTokenGroupOpen) {
            parser->PushState();
            firstInGroup = true;
            groupStart = token.start;
            ++depth;
            continue;
        }
        if (token.kind == kRtfTokenGroupClose) {
            parser->PopState();
            firstInGroup = false;
            if (--depth < noteDepth) {
                noteDepth = 0;
                while (!run.empty() && run.back() == u' ')
                    run.pop_back();
                run.push_back(u']');
                capRun();
            }
            continue;
        }
        const bool first = firstInGroup;
        if (!(token.kind == kRtfTokenWord && token.entry.id == kRtfIdIgnorable))
            firstInGroup = false;
        const int32_t destination = parser->Destination();
        // Text of a cell stands in the access's own text, in a field's shown result or in a
        // note of the cell.
        const bool cellText = destination == own || destination == kRtfDestField ||
                              (noteDepth > 0 && (destination == kRtfDestFootnote ||
                                                 destination == kRtfDestFootnoteText));
        if (token.kind == kRtfTokenText) {
            if (!cellText) continue;
            if (betweenRows || outsideCell) {
                endTable(token);
                break;
            }
            if (noteDepth == 0) nest(level);
            noteFormat();
            DecodeTextRun(&token);
            capRun();
            continue;
        }
        if (token.kind != kRtfTokenWord) continue;
        const int16_t id = token.entry.id;
        if (id == kRtfIdRowDefaults || id == kRtfIdInTable) betweenRows = outsideCell = false;
        if (id == kIdParagraphDefaults && noteDepth == 0 &&
            (destination == own || destination == kRtfDestField)) {
            outsideCell = true;
            level = 1;
        }
        if (noteDepth == 0) {
            if (id == kRtfIdNestingDepth) {
                level = std::clamp(token.parameter, 1, kRtfMostTableDepth);
                continue;
            }
            // A nested table's row definitions stand in a group of their own; the text written
            // for readers without nested tables is not read.
            if (first && id == kRtfIdNestedRowProperties) {
                pendingIgnorable = false;
                continue;
            }
            if (first && id == kRtfIdNoNestedTables) {
                SkipGroup();
                --depth;
                continue;
            }
            if (id == kRtfIdNestedCell || id == kRtfIdNestedRow) {
                nest(level);
                if (frames.size() < 2) continue;
                if (id == kRtfIdNestedCell) {
                    endCell();
                } else {
                    run.clear();
                    frame().runs.clear();
                    frame().formatKnown = frame().formatted = false;
                    frame().reader.EndRow();
                }
                continue;
            }
            // A row definition belongs to the table of the paragraph's depth; a row's end ends
            // the tables nested in it.
            if (id == kRtfIdRowDefaults || id == kRtfIdCellRight) nest(level);
            if (id == kRtfIdRow || id == kRtfIdCell) nest(1);
        }
        if (frame().reader.Word(id, token.parameter)) continue;
        if (TRTFParser::IsTextWord(token.entry) || id == kIdFootnoteMark) {
            if (!cellText) continue;
            if (betweenRows || outsideCell) {
                endTable(token);
                break;
            }
            // Cell and row marks inside a note break the note's text, not the table.
            const bool inNote = noteDepth > 0;
            if (id == kRtfIdCell && !inNote) {
                endCell();
            } else if (id == kRtfIdRow && !inNote) {
                // Text after the last cell mark belongs to no cell.
                run.clear();
                frame().runs.clear();
                frame().formatKnown = frame().formatted = false;
                frame().reader.EndRow();
                betweenRows = true;
            } else if ((id == kIdParagraphEnd || id == kIdLineBreak) && !inNote) {
                // A cell keeps its paragraphs and lines apart.
                while (!run.empty() && run.back() == u' ')
                    run.pop_back();
                if (!run.empty()) run.push_back(kRtfCellBreak);
            } else if (id == kIdParagraphEnd || id == kIdPageBreak || id == kIdSectionEnd ||
                       id == kIdLineBreak || id == kRtfIdCell || id == kRtfIdRow) {
                // A note's paragraphs, and breaks of pages and sections, run on in the line.
                if (!run.empty() && run.back() != u' ') run.push_back(u' ');
            } else if (id != kIdFootnoteMark) {
                if (!inNote) nest(level);
                noteFormat();
                AppendWordCharacter(token);
            }
            capRun();
            continue;
        }
        if (TRTFParser::IsFieldWord(id)) continue;
        if (first && (betweenRows || outsideCell) && noteDepth == 0 && cellText &&
            TRTFParser::BeginsPicture(id)) {
            // A picture after the last row begins the text after the table, as text does: the
            // group's word is read again there.
            firstInGroup = true;
            endTable(token);
            break;
        }
        if (first && id == kIdFootnote && noteDepth == 0 && cellText) {
            // A cell holds one line: a note in it keeps its text there, in brackets after its
            // place.
            parser->SetDestination(kRtfDestFootnote);
            noteDepth = depth;
            if (!run.empty() && run.back() != u' ') run.push_back(u' ');
            run.push_back(u'[');
            capRun();
            continue;
        }
        if (parser->HandleControlWord(token.entry, token.parameter, first, &pendingIgnorable)) {
            SkipGroup();
            --depth;
            continue;
        }
        const int32_t now = parser->Destination();
        // A picture stands in its cell, also inside a picture container; one in a note of the
        // cell, linked pictures and index entries are left out.
        if (first && now == kRtfDestPicture && noteDepth == 0) {
            TRTFPictureProperties picture = parser->State().picture;
            int32_t dataStart = 0, dataEnd = 0;
            pictureTokenMet = false;
            nest(level);
            if (ReadPictureData(&picture, &dataStart, &dataEnd))
                frame().reader.CellPicture(picture, dataStart, dataEnd);
            --depth;
            continue;
        }
        if (first && now == kRtfDestPictureContainer && noteDepth == 0) continue;
        if (first && token.entry.kind == kRtfKindDestination && now != own &&
            now != kRtfDestField && now != kRtfDestFieldInstruction) {
            SkipGroup();
            --depth;
        }
    }
    run.clear();
    collectionEnded = false;
    tableRows = frames.front().reader.Take();
    tableRead = !tableRows.rows.empty();
}

void XRTFTextAccessInterface::CollectCharacters() {
    collectionEnded = false;
    // A run of any length is delivered in pieces of bounded size.
    while (!collectionEnded && int32_t(run.size()) < kRtfMaxRunBytes) {
        TRTFToken token;
        NextToken(&token);
        if (token.kind == kRtfTokenWord && token.entry.id == kIdFootnoteMark) {
            // An automatic footnote number: it ends the text before it, or marks the note
            // that follows.
            firstInGroup = false;
            if (!run.empty()) {
                pending = token;
                hasPending = true;
            } else {
                automaticMark = true;
            }
            return;
        }
        if (parser->Destination() == kRtfDestFieldInstruction &&
            (token.kind == kRtfTokenText ||
             (token.kind == kRtfTokenWord && TRTFParser::IsTextWord(token.entry)))) {
            // A field's instruction is no text.
            firstInGroup = false;
            continue;
        }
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
    // Where in the source the byte being read, and the last byte put out, begin.
    size_t from = 0, lastFrom = 0;
    auto emit = [&](uint8_t b) {
        if (skipCount > 0) {
            --skipCount;
            return;
        }
        out.push_back(char(b));
        lastFrom = from;
    };
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n && i < size_t(kRtfMaxRunBytes)) {
        from = i;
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
        // The rest of the text comes in the next run; a double-byte character cut there goes
        // with it whole.
        if (lastFrom > 0 && EndsInLeadByte(out, encoding)) {
            out.pop_back();
            i = lastFrom;
        }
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
    return (footnoteRead && footnotes) || (fieldMet && formulas) || (pictureRead && floaters) ||
           (indexRead && indexEntries) || spanInRun;
}

ISorvexTextRangeIterator* XRTFTextAccessInterface::AcquireRangeIterator(const TGUID& kind,
                                                                        const TGUID& iid) {
    if (iid != IID_ISorvexTextRangeIterator) return nullptr;
    XRTFRangeIterator** slot = nullptr;
    if (kind == kTextnotesRangeKind) {
        // A footnote's own text holds no footnotes.
        if (parent) return nullptr;
        slot = &footnotes;
        parser->footnotesWanted = true;
    } else if (kind == kRtfFormulaRangeKind) {
        slot = &formulas;
    } else if (kind == kRtfFloaterRangeKind) {
        slot = &floaters;
        parser->picturesWanted = true;
    } else if (kind == kIndexEntryRangeKind) {
        slot = &indexEntries;
        parser->indexEntriesWanted = true;
    } else if (kind == kNameRangeKind) {
        slot = &names;
    } else if (kind == kURLRefRangeKind) {
        slot = &urlLinks;
    } else if (kind == kXRefRangeKind) {
        slot = &targetLinks;
    } else {
        return nullptr;
    }
    if (!*slot) *slot = new XRTFRangeIterator(this, kind);
    if (*slot == floaters) floaters->SetPictureSource(PictureSource());
    (*slot)->AddRef();
    return *slot;
}

void XRTFTextAccessInterface::SetPictureFolder(const std::string& path) {
    pictureFolder = path;
    if (floaters) floaters->SetPictureSource(PictureSource());
}

TRTFPictureSource XRTFTextAccessInterface::PictureSource() const {
    return {document, input, fromFile, pictureFolder,
            (options & kRtfOptionCharacterFormat) ? sheet : nullptr};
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
    // A footnote's text is read within its parent's progress.
    if (parent && parent->parser) return parent->ProgressUnitsRemaining();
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
