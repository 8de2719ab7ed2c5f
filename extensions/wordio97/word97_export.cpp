/*
 * Turns the runs of a text access into the bytes of a Word 97 main document stream. WriteText
 * writes the characters and records run lengths, run styles and paragraph ends; the section,
 * character and paragraph writers work from those records and do not read the text again. Many
 * sizes are known only once a part is written, so WriteDocument stores them in the TWordFib and
 * calls ComputeLayout again to place what follows. The room for the file information block is
 * zeros until the end, when its positions are final. HandleTranslate and ExportToStream both lead
 * into WriteDocument.
 */
#include "extensions/wordio97/word97_export.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/word97_export_style_sheet.h"
#include "extensions/wordio97/word_export_files.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/text_access/text_access.h"
#include "text/styles/text_styles.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_export_request.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <memory>

namespace Word97 {

TClass CWord97Exp::sClass(kCWord97ExpClassTag, kCObjectClassTag, 0, &CWord97Exp::RegisterClass);

namespace {

constexpr uint32_t kFileTypeWord8 = 0x5738424E; // 'W8BN'
constexpr const char16_t* kWordDocumentStream = u"WordDocument";
// Holds the same bytes as the main stream, so an offset in the FIB leads to the same table in
// either.
constexpr const char16_t* kTableStream = u"0Table";
// Characters read from the text access at a time.
constexpr int32_t kTextChunk = 1024;
// Characters of the text.
constexpr char16_t kParagraphMark = 13;
constexpr char16_t kSectionBreak = 12;
constexpr char16_t kNonBreakingHyphen = 0x2011;
constexpr char16_t kWordNonBreakingHyphen = 0x1E;
constexpr char16_t kFirstPrivateCode = 0xE820, kLastPrivateCode = 0xE824;
// Fewer bytes than this left in a 512-byte block: a SEPX starts in the next one.
constexpr uint32_t kLastSepxStart = 500;

// FIB fields, by file offset.
constexpr uint32_t kFibIdent = 0x00, kFibNFib = 0x02, kFibProduct = 0x04, kFibLid = 0x06,
                   kFibNFibBack = 0x0C, kFibFcMin = 0x18, kFibFcMac = 0x1C, kFibCsw = 0x20,
                   kFibMagicCreated = 0x22, kFibCslw = 0x3E, kFibCbMac = 0x40, kFibCcpText = 0x4C,
                   kFibCpnBteChp = 0x74, kFibCpnBtePap = 0x80, kFibCfclcb = 0x98,
                   kFibStshfOrig = 0x9A, kFibStshf = 0xA2, kFibPlcffndRef = 0xAA,
                   kFibPlcfsed = 0xCA, kFibPlcfpad = 0xD2, kFibPlcfbteChpx = 0xFA,
                   kFibPlcfbtePapx = 0x102, kFibPlcfsea = 0x10A, kFibSttbfffn = 0x112,
                   kFibPlcffldMom = 0x11A, kFibPrDrvr = 0x172, kFibPrEnvPort = 0x17A,
                   kFibDop = 0x192;
// The piece table: Word 97 readers take a text without one as 8-bit characters, so the text
// is one piece of 16-bit characters at fcMin.
constexpr uint32_t kFibClx = 0x1A2;
constexpr uint8_t kClxPlcPcd = 2;
// The marker byte, the length, two character positions and one piece descriptor: 21 bytes, of
// which the length field counts the last 16.
constexpr int32_t kClxBytes = 1 + 4 + 2 * 4 + 8;
// The three counts must agree with the offsets above, since a reader steps over the arrays by
// them: 14 words from 0x22 reach 0x3E, 22 longs from 0x40 reach 0x98, and 93 pairs of 8 bytes from
// 0x9A end at 898, which is kWordFibBytes.
constexpr uint16_t kWIdent = 0xA5EC, kNFibOld = 0x0069, kNFib = 0x00C1, kNProduct = 0x0049,
                   kLidEnglish = 0x0409, kCsw = 14, kMagicCreated = 0x6A62, kCslw = 22,
                   kCfclcb = 93;
// The font table: the one font every text uses.
constexpr const char16_t* kFontName = u"Times";
constexpr uint8_t kFontFlags = 0x06; // variable pitch, TrueType
constexpr uint16_t kFontWeight = 400;
constexpr uint8_t kFontCharset = 77;
constexpr uint32_t kFfnFixedBytes = 40;
// Font names are cut to this many characters (an entry's length is one byte).
constexpr size_t kMostFontName = 64;
// The document properties written.
constexpr int32_t kDopBytes = 84;

// The status goes through uint32_t first, so a negative code is not sign-extended where uintptr_t
// has 64 bits.
uintptr_t Word97ExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWord97Exp*>(self)->HandleTranslate(message));
}

CObject* MakeWord97Export(uintptr_t) {
    return new CWord97Exp;
}

// The character as the file holds it.
char16_t WordCharacter(char16_t c) {
    if (c == kNonBreakingHyphen) return kWordNonBreakingHyphen;
    if (c >= kFirstPrivateCode && c <= kLastPrivateCode) return u' ';
    // A 12 left in the text would read as a section break without an entry in the section table.
    // 9, 11, 13 and 31 pass unchanged, while 30 becomes a space, so 0x1E in the file stands for
    // the hyphen alone. One character gives exactly one, which keeps the positions counted by
    // WriteText true.
    if (c <= 8 || c == 10 || c == 12 || (c >= 14 && c <= 30)) return u' ';
    return c;
}

// The start of the block after the one holding `position`, even when that is itself a block start:
// with 512-byte blocks 1076 gives 1536, and so does 1024.
uint32_t NextBlock(uint32_t position) {
    return (position / kWordExpPageSize + 1) * kWordExpPageSize;
}

} // namespace

// ---- the FIB ----

void TWordFib::Set16(uint32_t at, uint16_t value) {
    // Low byte first, whatever the machine's own order: 0x00C1 is stored as C1 00. `at` and the
    // byte after it must lie inside the array.
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void TWordFib::Set32(uint32_t at, uint32_t value) {
    Set16(at, static_cast<uint16_t>(value));
    Set16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t TWordFib::Get16(uint32_t at) const {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t TWordFib::Get32(uint32_t at) const {
    return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16;
}

// The assignment also clears the sizes, page counts and markCounted of an earlier export, which
// ComputeLayout would otherwise build on.
void TWordFib::Reset() {
    *this = TWordFib();
    Set16(kFibNFib, kNFibOld);
    Set16(kFibNFibBack, kNFibOld);
    Set16(kFibCsw, kCsw);
    Set16(kFibMagicCreated, kMagicCreated);
    Set16(kFibCslw, kCslw);
    Set32(kFibCbMac, kWordExpFcMin);
    Set16(kFibCfclcb, kCfclcb);
    Set16(kFibIdent, kWIdent);
    Set16(kFibNFib, kNFib);
    Set16(kFibProduct, kNProduct);
    Set16(kFibLid, kLidEnglish);
    Set32(kFibFcMin, kWordExpFcMin);
}

// Can be called at any stage: a size still 0 only makes the positions behind it provisional, and
// those before it are already right. With 10 characters and 30 bytes of section properties, these
// start at 1024 + 22 = 1046 and end at 1076, so the character pages start at 1536; one page of
// each kind then puts the style sheet at 2560.
void TWordFib::ComputeLayout() {
    const uint32_t textEnd = kWordExpFcMin + 2 * static_cast<uint32_t>(textChars);
    // The final paragraph mark is in the stream from WriteText on but joins textChars only in
    // WriteParagraphPages. Adding it here until then keeps the section properties at one place
    // before and after: 10 + 1, later 11 + 0.
    const uint32_t withMark = static_cast<uint32_t>(textChars) + (markCounted ? 0 : 1);
    const uint32_t sepxStart = kWordExpFcMin + 2 * withMark;
    const uint32_t sepxEnd = sepxStart + static_cast<uint32_t>(sepxSize);
    // A table of n pages holds n + 1 file positions and n page numbers of four bytes each: 12
    // bytes for one page.
    chpBinSize = 8 * chpPages + 4;
    papBinSize = 8 * papPages + 4;
    chpPagesPos = NextBlock(sepxEnd);
    papPagesPos = chpPagesPos + kWordExpPageSize * static_cast<uint32_t>(chpPages);
    stshPos = papPagesPos + kWordExpPageSize * static_cast<uint32_t>(papPages);
    const uint32_t afterStsh = stshPos + static_cast<uint32_t>(stshSize);
    sedPos = afterStsh;
    // One section takes 12 bytes besides its four-byte position, and one closing position ends the
    // table.
    chpBinPos = sedPos + 16 * static_cast<uint32_t>(sectionCount) + 4;
    papBinPos = chpBinPos + static_cast<uint32_t>(chpBinSize);
    fontPos = papBinPos + static_cast<uint32_t>(papBinSize);
    const uint32_t printerPos = fontPos + static_cast<uint32_t>(fontTableSize);
    dopPos = printerPos;

    Set32(kFibFcMac, textEnd);
    Set32(kFibCbMac, dopPos + static_cast<uint32_t>(dopSize + clxSize));
    Set32(kFibCcpText, static_cast<uint32_t>(textChars));
    Set32(kFibCpnBteChp, static_cast<uint32_t>(chpPages));
    Set32(kFibCpnBtePap, static_cast<uint32_t>(papPages));
    const auto pair = [&](uint32_t at, uint32_t fc, uint32_t lcb) {
        Set32(at, fc);
        Set32(at + 4, lcb);
    };
    pair(kFibStshfOrig, stshPos, static_cast<uint32_t>(stshSize));
    pair(kFibStshf, stshPos, static_cast<uint32_t>(stshSize));
    // Parts that are not written get a length of 0 and the position of what comes next, so that
    // they read as empty.
    for (uint32_t at = kFibPlcffndRef; at < kFibPlcfsed; at += 8)
        pair(at, afterStsh, 0);
    pair(kFibPlcfsed, sedPos, 16 * static_cast<uint32_t>(sectionCount) + 4);
    for (uint32_t at = kFibPlcfpad; at < kFibPlcfbteChpx; at += 8)
        pair(at, chpBinPos, 0);
    pair(kFibPlcfbteChpx, chpBinPos, static_cast<uint32_t>(chpBinSize));
    pair(kFibPlcfbtePapx, papBinPos, static_cast<uint32_t>(papBinSize));
    pair(kFibPlcfsea, fontPos, 0);
    pair(kFibSttbfffn, fontPos, static_cast<uint32_t>(fontTableSize));
    for (uint32_t at = kFibPlcffldMom; at < kFibPrDrvr; at += 8)
        pair(at, printerPos, 0);
    pair(kFibPrDrvr, printerPos, 0);
    for (uint32_t at = kFibPrEnvPort; at < kFibDop; at += 8)
        pair(at, dopPos, 0);
    pair(kFibDop, dopPos, static_cast<uint32_t>(dopSize));
    pair(kFibClx, dopPos + static_cast<uint32_t>(dopSize), static_cast<uint32_t>(clxSize));
}

// ---- the translator ----

void CWord97Exp::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeWord97Export, &Word97ExportHandler);
}

// The buffer has its full size from the start, because GetCharacters is told it may fill
// kTextChunk characters.
CWord97Exp::CWord97Exp() : textBuffer(kTextChunk) {}

CWord97Exp::~CWord97Exp() {
    if (styleInfo) styleInfo->Release();
}

// The text access is only borrowed by the writer, so it is held here until WriteDocument is done.
void CWord97Exp::ExportToStream(const TToken& what, TStream* stream) {
    if (!stream) ThrowError(kStatusWord97ExportNotHandled);
    CObject* object = TextExportObject(what);
    TempRef<ISorvexTextAccess> access;
    access.Attach(AcquireExportTextAccess(object, what));
    if (!access) ThrowError(kStatusWord97ExportNotHandled);
    TempRef<CWord97Exp> writer(new CWord97Exp);
    writer->WriteDocument(access.Get(), TextExportDocument(object), stream);
}

int32_t CWord97Exp::HandleTranslate(TMessage* message) {
    // `progress` goes by address and WriteDocument reads the member afterwards, so a value stored
    // through the pointer reaches it.
    return RunWordTextExport(message, kFileTypeWord8, {kWordDocumentStream, kTableStream},
                             kStatusWord97ExportNotHandled, kStatusWord97ExportNotHandled,
                             &progress,
                             [this](ISorvexTextAccess* access, CMivoDocument* source,
                                    TStream* stream) { WriteDocument(access, source, stream); });
}

// ---- the writer ----

void CWord97Exp::SeekExtending(int32_t position) {
    // Fills the gap up to `position` with zeros instead of seeking past the end. In an empty
    // stream the first call writes 1024 zeros, the room the FIB later goes into.
    const int32_t end = stream->EoF();
    if (end < position) {
        stream->SetPos(end);
        for (int32_t at = end; at < position; ++at)
            stream->WriteByte(0);
    }
    stream->SetPos(position);
}

// The order of the steps is the order of the parts in the stream, and a part's size or count must
// be in the FIB before the ComputeLayout that places the next one. All positions count from the
// start of `output`.
void CWord97Exp::WriteDocument(ISorvexTextAccess* textAccess, CMivoDocument* source,
                               TStream* output) {
    if (!textAccess || !output) ThrowError(kStatusWord97ExportNotHandled);
    access = textAccess;
    stream = output;
    document = source;
    textStyles = document ? document->TextStyles() : nullptr;
    drawStyles = document ? document->DrawStyleList() : nullptr;
    if (styleInfo) styleInfo->Release();
    styleInfo =
        static_cast<IVLTextAccessStyleInfo*>(access->AcquireInterface(IID_IVLTextAccessStyleInfo));
    // Without a style sheet the styles the text names cannot be read: its text is written
    // without formatting.
    if (styleInfo && !textStyles) {
        styleInfo->Release();
        styleInfo = nullptr;
    }
    // Runs on a throw as well: it gives back the style interface and drops the borrowed access and
    // stream, so that the object keeps no pointer to them.
    struct TEnd {
        CWord97Exp* writer;
        ~TEnd() {
            if (writer->styleInfo) writer->styleInfo->Release();
            writer->styleInfo = nullptr;
            writer->access = nullptr;
            writer->stream = nullptr;
        }
    } end{this};
    // Has to come before the first write: the stream's numbers must have the same low-byte-first
    // order as the FIB's.
    stream->SetSex(false);
    // From here on everything an earlier export left is cleared, as the passes below append to
    // these lists.
    fib.Reset();
    sections.Reset();
    chpBins.Reset();
    papBins.Reset();
    sectionStarts.clear();
    runStyles.clear();
    paragraphEnds.clear();
    fonts = TWordExpFonts();
    fonts.EnterDefault(textStyles, kFontName);
    runLengths.clear();
    progressShown = 0;
    if (progress) progress->StartProgress(100);

    const CWordExpStyleSheet styleSheet(textStyles, drawStyles);
    fib.textChars = WriteText();
    ShowProgress(60);
    fib.ComputeLayout();
    // One past the text, behind the final mark that WriteText wrote but did not count;
    // ComputeLayout arrives at the same position.
    fib.sepxSize = WriteSections(kWordExpFcMin + 2 * static_cast<uint32_t>(fib.textChars + 1));
    fib.sectionCount = sections.Count();
    ShowProgress(65);
    fib.ComputeLayout();
    WriteCharacterPages(fib.chpPagesPos);
    ShowProgress(80);
    fib.ComputeLayout();
    WriteParagraphPages(fib.papPagesPos, styleSheet);
    ShowProgress(99);
    // Needed again because the paragraph pages have just been counted, and the style sheet starts
    // behind them.
    fib.ComputeLayout();
    SeekExtending(static_cast<int32_t>(fib.stshPos));
    fib.stshSize = styleSheet.Write(stream);
    fib.ComputeLayout();
    // The section table and both bin tables need no new layout between them: their sizes follow
    // from counts already known.
    SeekExtending(static_cast<int32_t>(fib.sedPos));
    sections.Write(stream);
    SeekExtending(static_cast<int32_t>(fib.chpBinPos));
    chpBins.Write(stream);
    SeekExtending(static_cast<int32_t>(fib.papBinPos));
    papBins.Write(stream);
    SeekExtending(static_cast<int32_t>(fib.fontPos));
    // Comes after the character pages, whose Compute calls are handed `fonts`; the table is
    // written from the names held at that point.
    fib.fontTableSize = WriteFontTable();
    fib.ComputeLayout();
    SeekExtending(static_cast<int32_t>(fib.dopPos));
    fib.dopSize = WriteDocumentProperties();
    // Written without a seek, directly behind the document properties, which is where
    // ComputeLayout points the FIB's piece table field.
    fib.clxSize = WritePieceTable();
    fib.ComputeLayout();
    const int32_t length = stream->EoF();
    // Pads the last block with zeros. Taking one off keeps a stream that already ends on a
    // boundary as it is: 1536 gives 1536, not 2048.
    SeekExtending(static_cast<int32_t>(NextBlock(static_cast<uint32_t>(length) - 1)));
    stream->SetPos(0);
    // Last, because only the layout just computed has all sizes; it overwrites the zeros at the
    // start.
    stream->Write(kWordFibBytes, fib.bytes);
    ShowProgress(100);
}

// Returns the characters written, section breaks included but the final paragraph mark left out.
int32_t CWord97Exp::WriteText() {
    SeekExtending(static_cast<int32_t>(kWordExpFcMin));
    access->Reset();
    TWordExpSectionDiff current;
    int32_t written = 0;
    bool first = true;
    TRunStyles run;
    while (NextRun(&run)) {
        int32_t length = 0;
        if (run.para >= 1) {
            TWordExpSectionDiff settings;
            // Compared with the settings of the section in force, so a run opens a new section
            // only when Compute reports a change. The first run opens the text and gets no break.
            if (settings.Compute(textStyles, run.para, current)) {
                if (!first) {
                    // The break is a character of the file and counts in this run's length;
                    // WriteSections relies on that to find where the section starts.
                    Put16(stream, kSectionBreak);
                    ++length;
                    sectionStarts.push_back(kWordExpFcMin + 2 * static_cast<uint32_t>(written + 1));
                    // The break ends the paragraph before it.
                    paragraphEnds.push_back({written + 1, run.para});
                }
                current = settings;
            }
        }
        first = false;
        for (;;) {
            const int32_t count = access->GetCharacters(textBuffer.data(), kTextChunk);
            if (count <= 0) break;
            // A larger count would take the loop below past the end of textBuffer.
            if (count > kTextChunk) ThrowError(kStatusWord97ExportNotHandled);
            for (int32_t i = 0; i < count; ++i) {
                const char16_t c = textBuffer[static_cast<size_t>(i)];
                Put16(stream, WordCharacter(c));
                // Tests the source character and records the position after it. With 10 characters
                // written before the run, a break in front and the mark fifth in the first chunk,
                // the end is 10 + 1 + 4 + 1 = 16.
                if (c == kParagraphMark)
                    paragraphEnds.push_back({written + length + i + 1, run.para});
            }
            length += count;
        }
        // An empty run is recorded too, so both lists keep the same indexes.
        runLengths.push_back(length);
        runStyles.push_back(run);
        written += length;
    }
    Put16(stream, kParagraphMark);
    return written;
}

int32_t CWord97Exp::WriteSections(uint32_t position) {
    uint32_t a = position;
    SeekExtending(static_cast<int32_t>(a));
    // The final mark is not yet in textChars at this stage, so it is added by hand.
    const int32_t ccpText = fib.textChars + 1;
    TWordExpSectionDiff previous;
    const TWordExpPageSetup page = WordExpPageSetupOf(document);
    const auto add = [&](TWordExpSectionDiff settings, int32_t cpStart) {
        // Kept before SetPage changes the copy, so that the next comparison sees the settings
        // without the page setup.
        previous = settings;
        settings.SetPage(page);
        // At 1526, for example, 502 bytes of the block are used and the properties move to 1536.
        if (a % kWordExpPageSize > kLastSepxStart) {
            a = NextBlock(a);
            SeekExtending(static_cast<int32_t>(a));
        }
        settings.Write(stream);
        sections.Add(cpStart, ccpText, a);
        // Two bytes of length and then cb bytes. cb is read only now, after SetPage and Write, and
        // the stream must stand exactly here for the next section.
        a += 2 + settings.cb;
    };
    // Every text has a section at its start: one without column settings when its first run
    // names no paragraph style.
    if (runStyles.empty() || runStyles.front().para < 1) {
        TWordExpSectionDiff plain;
        plain.Reset();
        plain.bkc = 0;
        plain.set = TWordExpSectionDiff::kSetBkc;
        // A single modifier: two bytes of opcode and one of operand.
        plain.cb = 3;
        add(plain, 0);
    }
    int32_t cum = 0;
    for (size_t i = 0; i < runStyles.size(); ++i) {
        if (runStyles[i].para >= 1) {
            TWordExpSectionDiff settings;
            // Past the first run the section starts after its break character: a run of 5 before
            // it gives position 6.
            if (settings.Compute(textStyles, runStyles[i].para, previous))
                add(settings, i == 0 ? cum : cum + 1);
        }
        cum += runLengths[i];
    }
    // Includes the bytes skipped at block ends, so that the character pages do not land on the
    // last section's properties.
    return static_cast<int32_t>(a - position);
}

int32_t CWord97Exp::WriteCharacterPages(uint32_t position) {
    // The bin table names pages by number, not by offset, so `position` has to be a multiple of
    // the page size, as NextBlock makes it.
    const uint32_t base = position / kWordExpPageSize;
    int32_t pages = 0;
    uint32_t pageStart = kWordExpFcMin;
    uint32_t runStart = kWordExpFcMin;
    auto page = std::make_unique<TWordExpChpPage>();
    const auto flush = [&](uint32_t end) {
        chpBins.Add(pageStart, end, base + static_cast<uint32_t>(pages));
        SeekExtending(static_cast<int32_t>(position + kWordExpPageSize * pages));
        page->Write(stream);
        ++pages;
        page->Reset();
    };
    const auto add = [&](uint32_t end, const TRunStyles& styles) {
        TWordExpCharDiff exception;
        exception.Compute(textStyles, drawStyles, styles.para, styles.chars, &fonts);
        // A page that has no room left is closed where this run starts, and the run is tried again
        // on the emptied page.
        if (!page->TryAdd(exception, runStart, end)) {
            flush(runStart);
            pageStart = runStart;
            page->TryAdd(exception, runStart, end);
        }
        runStart = end;
    };
    // Runs without characters are left out, as they would give an entry of no extent. Lengths 5
    // and 3 end at 1034 and 1040, and the mark added below ends at 1042.
    for (size_t k = 0; k < runStyles.size(); ++k)
        if (runLengths[k] > 0)
            add(runStart + 2 * static_cast<uint32_t>(runLengths[k]), runStyles[k]);
    // The final paragraph mark takes the styles of the last run. It also gives an empty text one
    // entry and so one page.
    add(runStart + 2, runStyles.empty() ? TRunStyles() : runStyles.back());
    flush(runStart);
    fib.chpPages = pages;
    return kWordExpPageSize * pages;
}

// Must run after WriteSections, which adds the final mark itself, and before WritePieceTable,
// which expects it counted.
int32_t CWord97Exp::WriteParagraphPages(uint32_t position, const CWordExpStyleSheet& styleSheet) {
    const uint32_t base = position / kWordExpPageSize;
    int32_t pages = 0;
    uint32_t pageStart = kWordExpFcMin;
    uint32_t entryStart = kWordExpFcMin;
    auto page = std::make_unique<TWordExpPapPage>();
    const auto flush = [&](uint32_t end) {
        papBins.Add(pageStart, end, base + static_cast<uint32_t>(pages));
        SeekExtending(static_cast<int32_t>(position + kWordExpPageSize * pages));
        page->Write(stream);
        ++pages;
        page->Reset();
    };
    const auto add = [&](uint32_t end, int32_t para) {
        TWordExpParaDiff exception;
        exception.Compute(textStyles, drawStyles, para, styleSheet.ParagraphIstd(textStyles, para));
        // Entries follow each other without gaps: on a full page both the old page's end and the
        // new one's start are entryStart.
        if (!page->TryAdd(exception, entryStart, end)) {
            flush(entryStart);
            pageStart = entryStart;
            page->TryAdd(exception, entryStart, end);
        }
        entryStart = end;
    };
    // One entry for every paragraph: up to its mark (or its section break), with the style of
    // the run that holds the mark; the last up to the final paragraph mark.
    for (const TParagraphEnd& end : paragraphEnds)
        add(kWordExpFcMin + 2 * static_cast<uint32_t>(end.cp), end.para);
    // Both change together, or ComputeLayout would count the mark twice or not at all.
    fib.textChars += 1;
    fib.markCounted = true;
    add(kWordExpFcMin + 2 * static_cast<uint32_t>(fib.textChars),
        runStyles.empty() ? 0 : runStyles.back().para);
    flush(entryStart);
    fib.papPages = pages;
    return kWordExpPageSize * pages;
}

int32_t CWord97Exp::WriteFontTable() {
    // The table as Word 97 keeps it: the count of fonts and no extra data, then each font's
    // fixed part and its UTF-16 name with a zero. The document's default font comes first.
    std::vector<std::u16string> names = fonts.Names();
    if (names.empty()) names.push_back(kFontName);
    Put16(stream, static_cast<uint16_t>(names.size()));
    Put16(stream, 0);
    int32_t written = 4;
    for (std::u16string& name : names) {
        if (name.size() > kMostFontName) name.resize(kMostFontName);
        // The entry's length without this byte itself: "Times" gives 39 + 2 * 6 = 51 and takes 52
        // bytes. The longest name allowed gives 169, which still fits the byte.
        const auto cbFfnM1 = static_cast<uint8_t>(kFfnFixedBytes - 1 + 2 * (name.size() + 1));
        stream->WriteByte(cbFfnM1);
        stream->WriteByte(kFontFlags);
        Put16(stream, kFontWeight);
        stream->WriteByte(kFontCharset);
        stream->WriteByte(0); // ixchSzAlt
        // Six bytes of the fixed part are out by now.
        for (uint32_t i = 6; i < kFfnFixedBytes; ++i)
            stream->WriteByte(0); // PANOSE and the font signature
        for (const char16_t c : name)
            Put16(stream, c);
        Put16(stream, 0);
        written += cbFfnM1 + 1;
    }
    return written;
}

int32_t CWord97Exp::WritePieceTable() {
    stream->WriteByte(kClxPlcPcd);
    Put32(stream, kClxBytes - 5);
    Put32(stream, 0);
    // The end of the one piece, with the final paragraph mark counted.
    Put32(stream, static_cast<uint32_t>(fib.textChars));
    Put16(stream, 0);             // the piece descriptor: no flags,
    Put32(stream, kWordExpFcMin); // its 16-bit text at fcMin,
    Put16(stream, 0);             // no modifiers
    return kClxBytes;
}

int32_t CWord97Exp::WriteDocumentProperties() {
    uint8_t dop[kDopBytes] = {};
    dop[0] = 0x22; // widow control; footnotes at the bottom of the page
    dop[2] = 4;    // footnotes numbered from 1
    dop[4] = 1;
    // In twentieths of a point, 1440 to the inch: 720 is 0x2D0, stored as D0 02.
    dop[10] = static_cast<uint8_t>(720 & 0xFF); // default tab stops every half inch
    dop[11] = static_cast<uint8_t>(720 >> 8);
    // The percentage sits above three lower bits, so 100 is stored as 100 * 8 = 800.
    dop[82] = static_cast<uint8_t>(800 & 0xFF); // zoom 100 %
    dop[83] = static_cast<uint8_t>(800 >> 8);
    stream->Write(kDopBytes, dop);
    return kDopBytes;
}

} // namespace Word97
