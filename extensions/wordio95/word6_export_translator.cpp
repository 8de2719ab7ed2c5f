/*
 * Writes a document's text, with its styles, fonts and sections, into the WordDocument stream of a
 * Word 6 file. HandleTranslate takes the request and has WriteDocument set up the state of one
 * export, which then hands the exporter itself to WriteWord6DocumentStream. WriteText has to come
 * first, because it records the run lengths, run styles and paragraph ends from which the section,
 * character and paragraph tables are built. WriteSectionProperties must precede WritePapxPages,
 * which adds the closing mark to textLength. WriteFontTable must follow WriteChpxPages and
 * WriteStyleSheet, since both enter fonts while they build exceptions.
 */
#include "extensions/wordio95/word6_export_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "extensions/wordio95/word6_export_props.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_language_list.h"
#include "extensions/wordio95/word6_records.h"
#include "extensions/wordio97/word97_export_page_template.h"
#include "extensions/wordio97/word97_export_style_sheet.h"
#include "extensions/wordio97/word_export_files.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/encodings/script_manager.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_export_request.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <string>

namespace Word97 {
// The Word 6 export's pages: a byte per run entry for characters, the offset byte and six
// zero bytes of paragraph height for paragraphs.
template class TWordExpPage<Word6::Word6ExportChpx, 72, 1>;
template class TWordExpPage<Word6::Word6ExportPapx, 38, 7>;
} // namespace Word97

namespace Word6 {

// The descriptor carries RegisterClass as its hook, and that in turn ties the class to its
// factory, MakeWord6Export, and its message handler, Word6ExportHandler.
TClass CWord6Exp::sClass(kCWord6ExpClassTag, kCObjectClassTag, 0, &CWord6Exp::RegisterClass);

namespace {

using Word97::Put16;
using TChpxPage = Word97::TWordExpPage<Word6ExportChpx, 72, 1>;
using TPapxPage = Word97::TWordExpPage<Word6ExportPapx, 38, 7>;

constexpr uint32_t kFileTypeWord6 = 0x5736424E; // 'W6BN'
constexpr const char16_t* kWordDocumentStream = u"WordDocument";
constexpr int32_t kTextChunk = 1024;
constexpr uint16_t kEncodingWindowsLatin1 = 512;
// Characters of the text.
constexpr char16_t kTab = 9, kLineBreak = 11, kParagraphMark = 13, kSectionMark = 12,
                   kNoBreakSpace = 0xA0, kEnSpace = 0x2002, kEmSpace = 0x2003,
                   kZeroWidthNonJoiner = 0x200C, kZeroWidthJoiner = 0x200D,
                   kNonBreakingHyphen = 0x2011;
constexpr uint8_t kWordNonBreakingHyphen = 30, kUnmappedSymbol = 0x3F;
// Fewer bytes than this left in a 512-byte block: a SEPX starts in the next one.
constexpr uint32_t kLastSepxStart = 500;
// Page numbers in a Word 6 bin table are 16 bits.
constexpr int32_t kWord6PageNumberBytes = 2;
// The style sheet as written.
constexpr uint16_t kStdBaseInFile = 8;
constexpr uint16_t kStiMaxWhenSaved = 75;
constexpr uint16_t kIstdMaxFixedWhenSaved = 1;
constexpr uint16_t kStdUserParagraph = 0x2FFE;
constexpr uint16_t kSgcParagraph = 1;
constexpr uint16_t kTwoUpx = 2;
// The fixed "Normal" style: its cbStd, base, name and two empty UPXs.
constexpr uint8_t kNormalStd[] = {24,  0,   0x00, 0x20, 0xF1, 0xFF, 2, 0, 24, 0, 6, 'N', 'o',
                                  'r', 'm', 'a',  'l',  0,    3,    0, 0, 0,  0, 0, 0,   0};
// A font entry: variable pitch, TrueType; normal weight; the symbol character set.
constexpr uint8_t kFontFlags = 0x06;
constexpr uint16_t kFontWeight = 400;
// A name cut to 64 characters becomes 64 bytes, which keeps the entry's length, at most 70, within
// its one byte.
constexpr size_t kMostFontName = 64;

// The status goes through uint32_t so that a negative code is not sign-extended on a 64-bit build:
// 0x80041018 stays 0x80041018 and does not become 0xFFFFFFFF80041018.
uintptr_t Word6ExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWord6Exp*>(self)->HandleTranslate(message));
}

CObject* MakeWord6Export(uintptr_t) {
    return new CWord6Exp;
}

// A null gScriptMngr and one of another type both make the cast give null, so the built-in manager
// serves in either case.
CScriptManager* Scripts() {
    auto* manager = dynamic_cast<CScriptManager*>(gScriptMngr);
    return manager ? manager : CScriptManager::BuiltIn();
}

// Characters in Windows Latin 1, one byte each; those it lacks as the script manager's
// substitute.
void ToWindowsLatin1(const char16_t* characters, int32_t count, uint8_t* bytes) {
    const int32_t done =
        Scripts()->TranslateFromUnicode(kEncodingWindowsLatin1, characters, bytes, count);
    // A translation that stops early or reports a negative count leaves bytes unset; they become
    // '?', so that the output still has one byte per character. File positions are computed from
    // character counts and rely on this.
    for (int32_t i = std::max(done, 0); i < count; ++i)
        bytes[i] = kUnmappedSymbol;
}

// The result has as many bytes as the text has UTF-16 units, so callers may take its size for
// length fields.
std::string WindowsLatin1(const std::u16string& text) {
    std::string bytes(text.size(), '\0');
    if (!text.empty())
        ToWindowsLatin1(text.data(), int32_t(text.size()),
                        reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

// The byte a character of the first rows of the conversion is written as; -1 for an ordinary
// character. Control characters Word would take as marks of its own become spaces.
int32_t SpecialByte(char16_t c) {
    switch (c) {
    case kTab:
    case kLineBreak:
    case kParagraphMark:
        return c;
    // Returned as a special byte, the no-break space bypasses both the Latin 1 translation and the
    // symbol map, and so is written as 0xA0 in a symbol font too.
    case kNoBreakSpace:
        return kNoBreakSpace;
    case kEnSpace:
    case kEmSpace:
    case kZeroWidthNonJoiner:
    case kZeroWidthJoiner:
        return ' ';
    case kNonBreakingHyphen:
        return kWordNonBreakingHyphen;
    default:
        // A form feed (12) in the source text ends up here and becomes a space, so the section
        // marks in the stream are just those WriteText inserts itself. An ordinary space (0x20)
        // gives -1 and is translated with its neighbours.
        return c < 0x20 ? ' ' : -1;
    }
}

// The symbol mapper of a run's character style, when its font maps its characters.
TPX::IUCS2Mapper* AcquireSymbolMapper(CTextStyles* styles, int32_t charStyle,
                                      TempRef<IVLUnknown>* fontHeld) {
    // Null means that the run's text is written as Latin 1. A mapper that is returned carries a
    // reference the caller must release, and fontHeld is set only in that case. A number that does
    // not lead to a character style throws, and since this happens outside the try block below, it
    // ends the export.
    if (!styles || charStyle <= 0) return nullptr;
    CStyle* style = styles->StyleAt(charStyle, 0);
    if (!style || !style->IsA(kCCharStyleClassTag)) ThrowError(static_cast<int32_t>(0x80041018));
    TempRef<IVLUnknown> font;
    try {
        font.Attach(
            static_cast<CCharStyle*>(style)->AcquireStyleFontInstance(TPX::IID_IFontAccess));
    } catch (CException* e) {
        e->Release(); // a font that cannot be matched maps nothing
        return nullptr;
    }
    auto* access = static_cast<TPX::IFontAccess*>(font.Get());
    if (!access || !access->IsSymbolFont()) return nullptr;
    auto* mapper = static_cast<TPX::IUCS2Mapper*>(
        access->AcquireSymbolMapping(TPX::kMapperCurrent, TPX::IID_IUCS2Mapper));
    if (mapper) *fontHeld = font;
    return mapper;
}

} // namespace

void CWord6Exp::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeWord6Export, &Word6ExportHandler);
}

// Both buffers have the same number of elements because one UTF-16 unit becomes one byte.
CWord6Exp::CWord6Exp() : charBuffer(kTextChunk), byteBuffer(kTextChunk) {}

CWord6Exp::~CWord6Exp() {
    if (styleInfo) styleInfo->Release();
}

void CWord6Exp::MapSymbolText(const char16_t* characters, int32_t count, uint8_t* bytes,
                              const std::map<char16_t, uint8_t>& map) {
    // Characters the font's map lacks become '?', never nothing, so the byte count stays equal to
    // the character count.
    for (int32_t i = 0; i < count; ++i) {
        const auto at = map.find(characters[i]);
        bytes[i] = at == map.end() ? kUnmappedSymbol : at->second;
    }
}

int32_t CWord6Exp::HandleTranslate(TMessage* message) {
    return Word97::RunWordTextExport(
        message, kFileTypeWord6, {kWordDocumentStream}, kStatusTextExportNotHandled,
        kWord6ErrorNoStream, &progress,
        [this](ISorvexTextAccess* access, CMivoDocument* source, TStream* stream) {
            WriteDocument(access, source, stream);
        });
}

Word6ExportFib CWord6Exp::WriteDocument(ISorvexTextAccess* textAccess, CMivoDocument* source,
                                        TStream* output) {
    if (!textAccess || !output) ThrowError(kStatusTextExportNotHandled);
    access = textAccess;
    document = source;
    textStyles = document ? document->TextStyles() : nullptr;
    drawStyles = document ? document->DrawStyleList() : nullptr;
    // An interface left from an earlier call is released before the member is overwritten, or its
    // reference would be lost.
    if (styleInfo) styleInfo->Release();
    styleInfo =
        static_cast<IVLTextAccessStyleInfo*>(access->AcquireInterface(IID_IVLTextAccessStyleInfo));
    // Without a style list the styles the text names cannot be read: its text is written
    // without formatting.
    if (styleInfo && !textStyles) {
        styleInfo->Release();
        styleInfo = nullptr;
    }
    // Runs when the function is left, also by an exception, and drops what belongs to this export
    // alone. The document stream is complete by then, because the return expression is evaluated
    // before locals are destroyed.
    struct TEnd {
        CWord6Exp* writer;
        ~TEnd() {
            if (writer->styleInfo) writer->styleInfo->Release();
            writer->styleInfo = nullptr;
            writer->access = nullptr;
            writer->styleSheet.reset();
            if (writer->languages) writer->languages->Release();
            writer->languages = nullptr;
        }
    } end{this};
    // The tables and run lists are appended to during an export, so a second document written by
    // the same object would otherwise inherit the first one's entries.
    sections.Reset();
    chpxBins.Reset();
    papxBins.Reset();
    paragraphEnds.clear();
    runLengths.clear();
    runStyles.clear();
    fonts = Word97::TWordExpFonts();
    progressShown = 0;
    if (progress) progress->StartProgress(100);
    // The default character style's font is font 0.
    if (textStyles) {
        // Without text styles there is no language list and no default font; the exceptions are
        // then built with a null list, and WriteFontTable supplies a font name itself.
        languages = new CWord6LanguageList(kWord6LanguageTableId);
        fonts.EnterDefault(textStyles, kWord6DefaultFontName);
    }
    styleSheet = std::make_unique<Word97::CWordExpStyleSheet>(textStyles, drawStyles);
    return WriteWord6DocumentStream(*output, *this);
}

// Writes the text one byte per character and answers its length without the closing mark. That a
// character's offset in the text equals its byte offset from the start is what lets the later
// tables turn run lengths into file positions.
uint32_t CWord6Exp::WriteText(TStream& stream) {
    const uint32_t position = stream.GetPos();
    access->Reset();
    // Windows Latin 1 decoded, the table a symbol font's mapper turns into its characters.
    char16_t latin1[256];
    {
        uint8_t all[256];
        for (int b = 0; b < 256; ++b)
            all[b] = static_cast<uint8_t>(b);
        Scripts()->TranslateToUnicode(kEncodingWindowsLatin1, all, latin1, 256);
    }
    std::map<char16_t, uint8_t> symbolMap;
    IVLUnknown* mapFont = nullptr; // the font the map was built for (held by mapFontHeld)
    TempRef<IVLUnknown> mapFontHeld;
    Word6ExportSepx previous;
    int32_t written = 0;
    bool first = true;
    TRunStyles run;
    while (NextRun(&run)) {
        int32_t count = 0;
        // The first run opens the first section; a later change of column settings starts a
        // section with a section mark. A run without a paragraph style stays in its section.
        Word6ExportSepx current;
        if (first) {
            // The result is ignored here: the first section needs no mark in front of it, but its
            // settings are what later runs are compared with.
            current.Build(textStyles, run.para, previous);
            previous = current;
        } else if (run.para > 0 && current.Build(textStyles, run.para, previous)) {
            // The inserted mark counts as a character of the new run and ends a paragraph of its
            // own. After 10 characters it is character 10, the recorded end is position + 11, and
            // the run's count starts at 1.
            stream.WriteByte(kSectionMark);
            ++written;
            ++count;
            paragraphEnds.push_back(position + uint32_t(written));
            previous = current;
        }
        first = false;
        TempRef<IVLUnknown> font;
        TempRef<TPX::IUCS2Mapper> mapper;
        mapper.Attach(AcquireSymbolMapper(styleInfo ? textStyles : nullptr, run.chars, &font));
        // The map is rebuilt only when the font changes. mapFontHeld keeps the last font alive, so
        // a new font cannot appear at the same address and be mistaken for it.
        if (mapper && font.Get() != mapFont) {
            char16_t mapped[256];
            std::copy(latin1, latin1 + 256, mapped);
            // The mapper works from byte to symbol, and the loop below inverts that. If it turns
            // the character of byte 0x61 into U+03B1, the map holds U+03B1 with 0x61, and an alpha
            // in the text is written as 0x61.
            mapper->MapCharacters(mapped, 256);
            symbolMap.clear();
            for (int b = 0; b < 256; ++b)
                symbolMap.emplace(mapped[b], static_cast<uint8_t>(b)); // the lowest byte wins
            mapFontHeld = font;
            mapFont = font.Get();
        }
        for (;;) {
            const int32_t n = access->GetCharacters(charBuffer.data(), kTextChunk);
            if (n <= 0) break;
            // A count above the request would make the loop read past the end of charBuffer.
            if (n > kTextChunk) ThrowError(kStatusTextExportNotHandled);
            int32_t pending = 0; // ordinary characters since the last special one
            // Writes the ordinary characters that end just before upTo. For "ab", tab, "c", the
            // tab at index 2 flushes two characters from index 0, and flush(4) after the loop
            // writes the one at index 3.
            const auto flush = [&](int32_t upTo) {
                if (pending == 0) return;
                const char16_t* from = charBuffer.data() + upTo - pending;
                if (mapper)
                    MapSymbolText(from, pending, byteBuffer.data(), symbolMap);
                else
                    ToWindowsLatin1(from, pending, byteBuffer.data());
                stream.Write(pending, byteBuffer.data());
                pending = 0;
            };
            for (int32_t i = 0; i < n; ++i) {
                const char16_t c = charBuffer[size_t(i)];
                const int32_t special = SpecialByte(c);
                if (special < 0) {
                    ++pending;
                    continue;
                }
                flush(i);
                stream.WriteByte(static_cast<uint8_t>(special));
                // written still excludes the current chunk, so the end just behind the mark is
                // written + i + 1: with 1024 characters before the chunk and the mark at index 5,
                // it is position + 1030.
                if (c == kParagraphMark)
                    paragraphEnds.push_back(position + uint32_t(written + i + 1));
            }
            flush(n);
            written += n;
            count += n;
            ShowProgress(std::min<int32_t>(59, progressShown + 1));
        }
        // Even a run without characters is recorded, so that the same index finds a run's length
        // and its styles in the two lists.
        runLengths.push_back(count);
        runStyles.push_back(run);
    }
    stream.WriteByte(kParagraphMark); // the closing mark, not counted
    textLength = uint32_t(written);
    return textLength;
}

// Repeats the section decisions of WriteText from the recorded runs. Both must use the same test,
// or the section starts would no longer fall behind the marks in the text. The answer includes
// bytes skipped to reach a new block.
uint32_t CWord6Exp::WriteSectionProperties(TStream& stream, uint32_t position) {
    const uint32_t start = position;
    Word6ExportSepx previous;
    int32_t cp = 0;
    const Word97::TWordExpPageSetup page = Word97::WordExpPageSetupOf(document);
    const auto add = [&](Word6ExportSepx settings, int32_t sectionStart) {
        // Kept before SetPage, so the next comparison sees the column settings without the page
        // setup, just as in WriteText.
        previous = settings;
        settings.SetPage(page);
        // Offset 500 in a block is still used; at position 1525 the offset is 501, so the settings
        // go to 1536, the start of the next block.
        if (position % kWord6PageBytes > kLastSepxStart) {
            position = (position / kWord6PageBytes + 1) * kWord6PageBytes;
            MoveTo(stream, position);
        }
        const int32_t bytes = settings.Write(&stream);
        sections.Add(sectionStart, int32_t(textLength) + 1, position);
        position += uint32_t(bytes);
    };
    // A text without runs still needs one section, which starts at 0 and has no column settings
    // from a style.
    if (runStyles.empty()) {
        Word6ExportSepx plain;
        plain.Build(textStyles, 0, previous);
        add(plain, 0);
    }
    for (size_t k = 0; k < runStyles.size(); ++k) {
        Word6ExportSepx current;
        if (k == 0) {
            current.Build(textStyles, runStyles[k].para, previous);
            add(current, 0);
        } else if (runStyles[k].para > 0 &&
                   current.Build(textStyles, runStyles[k].para, previous)) {
            add(current, cp + 1); // after the section mark in front of the run
        }
        // runLengths includes the section mark, so cp is the position of the next run's mark when
        // it has one. With a first run of 10 characters, the second section starts at 11.
        cp += runLengths[k];
    }
    return position - start;
}

uint32_t CWord6Exp::SectionCount() const {
    return uint32_t(sections.Count());
}

uint16_t CWord6Exp::WriteChpxPages(TStream& stream, uint32_t position) {
    // The bin table holds page numbers, not offsets, so position must be a multiple of the page
    // size for the number to match where MoveTo puts the page.
    const uint32_t firstPage = position / kWord6PageBytes;
    uint16_t pages = 0;
    uint32_t pageStart = kWord6ExportFcMin;
    uint32_t fc = kWord6ExportFcMin;
    auto page = std::make_unique<TChpxPage>();
    const auto flush = [&](uint32_t end) {
        chpxBins.Add(pageStart, end, firstPage + pages);
        MoveTo(stream, position + kWord6PageBytes * pages);
        page->Write(&stream);
        ++pages;
        page->Reset();
    };
    const auto add = [&](uint32_t end, const TRunStyles& styles) {
        Word6ExportChpx exception;
        exception.Build(textStyles, drawStyles, &fonts, styles.para, styles.chars, languages);
        // A full page refuses the run. It is closed at fc, where the refused run begins, and the
        // same run then opens the next page, so the pages cover the text without a gap.
        if (!page->TryAdd(exception, fc, end)) {
            flush(fc);
            pageStart = fc;
            page->TryAdd(exception, fc, end);
        }
        fc = end;
    };
    for (size_t k = 0; k < runStyles.size(); ++k)
        add(fc + uint32_t(runLengths[k]), runStyles[k]);
    // The closing paragraph mark, with the last run's styles.
    add(fc + 1, runStyles.empty() ? TRunStyles() : runStyles.back());
    // The closing mark has always been added by now, so at least one page is written, even for an
    // empty text.
    flush(fc);
    return pages;
}

uint16_t CWord6Exp::WritePapxPages(TStream& stream, uint32_t position, Word6ExportFib& header) {
    const uint32_t firstPage = position / kWord6PageBytes;
    uint16_t pages = 0;
    uint32_t pageStart = kWord6ExportFcMin;
    uint32_t start = kWord6ExportFcMin;
    auto page = std::make_unique<TPapxPage>();
    const auto flush = [&](uint32_t end) {
        papxBins.Add(pageStart, end, firstPage + pages);
        MoveTo(stream, position + kWord6PageBytes * pages);
        page->Write(&stream);
        ++pages;
        page->Reset();
    };
    const auto add = [&](uint32_t end, int32_t para, uint16_t istd) {
        Word6ExportPapx exception;
        exception.Build(textStyles, drawStyles, para, istd);
        if (!page->TryAdd(exception, start, end)) {
            flush(start);
            pageStart = start;
            page->TryAdd(exception, start, end);
        }
        start = end;
    };
    // Every paragraph takes the style of the run that holds its mark.
    uint32_t runEnd = kWord6ExportFcMin;
    // i runs on across the runs, since both lists ascend. With runs ending at 10 and 20 and
    // paragraphs ending at 4, 9 and 15, the first two take the first run's style and the third
    // takes the second's. The ends count from where WriteText began, so the text must start at
    // kWord6ExportFcMin.
    size_t i = 0;
    int32_t para = 0;
    uint16_t istd = kWord6IstdNil;
    for (size_t k = 0; k < runStyles.size(); ++k) {
        para = runStyles[k].para;
        istd = styleSheet->ParagraphIstd(textStyles, para);
        runEnd += uint32_t(runLengths[k]);
        for (; i < paragraphEnds.size() && paragraphEnds[i] <= runEnd; ++i)
            add(paragraphEnds[i], para, istd);
    }
    // The closing paragraph mark belongs to the main text.
    header.textLength += 1;
    // The header and the member both count the closing mark from here on.
    textLength = header.textLength;
    // para and istd still hold the last run's values; without runs they are 0 and 4095, which
    // gives the empty exception.
    add(kWord6ExportFcMin + header.textLength, para, istd);
    flush(start);
    return pages;
}

uint32_t CWord6Exp::WriteStyleSheet(TStream& stream) {
    const auto& styles = styleSheet->Styles();
    const uint16_t cstd = static_cast<uint16_t>(styleSheet->StyleCount());
    Put16(&stream, kWord6StshiBytes);
    Word6Stshi header;
    header.cstd = cstd;
    header.cbSTDBaseInFile = kStdBaseInFile;
    header.stiMaxWhenSaved = kStiMaxWhenSaved;
    header.istdMaxFixedWhenSaved = kIstdMaxFixedWhenSaved;
    header.Write(stream);
    // These 26 bytes begin with their own count of 24 and fill slot 0, which is why the loop
    // starts at 1 and slot k is described by styles[k - 1].
    stream.Write(int32_t(sizeof kNormalStd), kNormalStd);
    uint32_t written = 2 + kWord6StshiBytes + sizeof kNormalStd;
    for (size_t k = 1; k < cstd; ++k) {
        const auto& entry = styles[k - 1];
        Word6ExportChpx chpx;
        // With no character style given, the paragraph style's own character properties are
        // compared with those of its based-on style.
        chpx.Build(textStyles, drawStyles, &fonts, entry.number, 0, languages);
        Word6ExportPapx papx;
        papx.Build(textStyles, drawStyles, entry.number, entry.istdBase);
        // Without modifiers the UPX still names the based-on style.
        papx.istd = entry.istdBase;
        // The sheet cuts names short enough for the one length byte.
        const std::string name = WindowsLatin1(entry.name);
        const uint8_t n = static_cast<uint8_t>(name.size());
        const uint32_t h = uint32_t(papx.length), m = chpx.length;
        // The 14 bytes are the base (8), the name's length byte and closing zero, and a 16-bit
        // length for each of the two exceptions. A four-letter name without modifiers has h = 2
        // and m = 0, which makes 20. The last three terms count the zero bytes that pad odd parts.
        const uint16_t cbStd = static_cast<uint16_t>(14 + n + h + m + (n & 1) + (h & 1) + (m & 1));
        Put16(&stream, cbStd);
        Word6StdBase base;
        base.sti = kStdUserParagraph;
        // The base style takes the upper 12 bits and the kind the lower 4. A base of 4095 gives
        // 0xFFF1, the same two bytes as in kNormalStd.
        base.sgc = static_cast<uint16_t>(16 * entry.istdBase + kSgcParagraph);
        // Packed likewise: the style's own number above the count of exceptions, so slot 3 gives
        // 50.
        base.cupx = static_cast<uint16_t>(16 * k + kTwoUpx);
        base.bchUpe = cbStd;
        base.Write(stream);
        stream.WriteByte(n);
        stream.Write(n, name.data());
        stream.WriteByte(0);
        // Length byte, name and closing zero make n + 2 bytes, so an odd n needs one more to keep
        // the exceptions at even offsets.
        if (n & 1) stream.WriteByte(0);
        papx.Write(&stream, true);
        chpx.Write(&stream, true);
        // cbStd does not count its own two bytes.
        written += 2 + uint32_t(cbStd);
    }
    return written;
}

void CWord6Exp::WriteSectionTable(TStream& stream) {
    sections.Write(&stream);
}

// The entries come from WriteChpxPages, which must have run before.
void CWord6Exp::WriteChpxBinTable(TStream& stream) {
    chpxBins.Write(&stream, kWord6PageNumberBytes);
}

void CWord6Exp::WritePapxBinTable(TStream& stream) {
    papxBins.Write(&stream, kWord6PageNumberBytes);
}

uint32_t CWord6Exp::WriteFontTable(TStream& stream) {
    std::vector<std::u16string> names = fonts.Names();
    std::vector<bool> symbols;
    for (size_t k = 0; k < names.size(); ++k)
        symbols.push_back(fonts.IsSymbol(k));
    // Happens when no font was entered, as in an export without text styles; the table then still
    // has a font 0.
    if (names.empty()) {
        names.push_back(kWord6DefaultFontName);
        symbols.push_back(false);
    }
    const int32_t at = stream.GetPos();
    Put16(&stream, 0); // the total, written when known
    uint32_t total = 2;
    for (size_t k = 0; k < names.size(); ++k) {
        std::u16string name = names[k];
        if (name.size() > kMostFontName) name.resize(kMostFontName);
        const std::string bytes = WindowsLatin1(name);
        Word6FontEntry entry;
        entry.cbFfnM1 = static_cast<uint8_t>(bytes.size() + 6);
        entry.flags = kFontFlags;
        entry.wWeight = kFontWeight;
        entry.chs = symbols[k] ? kWord6CharsetSymbol : 0;
        std::copy(bytes.begin(), bytes.end(), entry.names);
        total += uint32_t(entry.Write(stream));
    }
    // Goes back to fill in the total, which includes its own two bytes, then returns to the end so
    // that the caller can go on writing there.
    stream.SetPos(at);
    Put16(&stream, static_cast<uint16_t>(total));
    stream.SetPos(at + int32_t(total));
    return total;
}

} // namespace Word6
