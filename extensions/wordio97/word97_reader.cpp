// The Word 97 document reader: the FIB, the tables of the table stream and the run lookups.
#include "extensions/wordio97/word97_reader.h"

#include "extensions/wordio97/word97_fields.h"

#include "extensions/wordio97/word97_language_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/typography/font_interfaces.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "extensions/wordio97/word_stream_reading.h"
#include "host/compound_files/compound_file.h"
#include "storage/documents/mivo_document.h"
#include "text/encodings/script_manager.h"
#include "text/styles/text_styles.h"
#include "transfer/ole/ole_storage.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Word97 {

namespace {

// Offsets in the FIB.
constexpr uint32_t kFibLid = 0x06;
constexpr uint32_t kFibFlags = 0x0A;
constexpr uint32_t kFibFcMin = 0x18;
constexpr uint32_t kFibFcMac = 0x1C;
constexpr uint32_t kFibCbMac = 0x40;
constexpr uint32_t kFibCcpText = 0x4C;
constexpr uint32_t kFibFndRef = 0xAA;
constexpr uint32_t kFibFndTxt = 0xB2;
constexpr uint32_t kFibSed = 0xCA;
constexpr uint32_t kFibHdd = 0xF2;
constexpr uint32_t kFibBteChpx = 0xFA;
constexpr uint32_t kFibBtePapx = 0x102;
constexpr uint32_t kFibFfn = 0x112;
constexpr uint32_t kFibDop = 0x192;
constexpr uint32_t kFibClx = 0x1A2;
constexpr uint32_t kFibEndRef = 0x20A;
constexpr uint32_t kFibEndTxt = 0x212;
constexpr uint32_t kFibTxbx = 0x25A;
constexpr uint32_t kFibSpaMom = 0x1DA;
constexpr uint32_t kFibSpaHdr = 0x1E2;
constexpr uint32_t kFibDggInfo = 0x22A;
constexpr uint32_t kFspaBytes = 26;
// One anchor at least: two CPs of 4 bytes around one 26-byte entry, 4 + 4 + 26 = 34.
constexpr uint32_t kLeastSpaBytes = 34;
constexpr uint32_t kFibHdrTxbx = 0x26A;
// The field tables by story kind.
constexpr uint32_t kFibFieldTables[kStoryKinds] = {0x11A, 0x12A, 0x21A, 0x122, 0x262, 0x272};
constexpr uint32_t kFldBytes = 2;

constexpr uint8_t kClxPrc = 1;
constexpr uint8_t kClxPlcPcd = 2;
// A piece entry holds its file position at byte 2 and its modifier at byte 6; ReadPieces reads
// nothing of the first two bytes.
constexpr uint32_t kPcdBytes = 8;
constexpr uint32_t kSedBytes = 12;
constexpr uint32_t kFrdBytes = 2;
constexpr uint32_t kFfnFixedBytes = 40; // before the name: 6 bytes, then PANOSE and signature
// A font table that begins with this word has a 6-byte header instead of the 4-byte one.
constexpr uint16_t kExtendedFontTable = 0xFFFF;
constexpr uint32_t kDopTabWidth = 10;
// The DOP's first flags byte (bit 0 facing pages) and the byte whose bit 5 mirrors margins.
constexpr uint32_t kDopFlags = 0;
constexpr uint8_t kDopFacingPages = 0x01;
constexpr uint32_t kDopMarginFlags = 6;
constexpr uint8_t kDopMirrorMargins = 0x20;
// The words of the first footnote and endnote numbers (above 2 bits of restart rule), and the
// word of the note positions and formats: 4 bits of the footnote format from bit 2, 4 bits of
// the endnote format from bit 6.
constexpr uint32_t kDopFootnoteFirst = 2;
constexpr uint32_t kDopEndnoteFirst = 0x34;
constexpr uint32_t kDopNoteFormats = 0x36;
constexpr int kDopNoteFirstShift = 2;
constexpr int kDopFootnoteFormatShift = 2;
constexpr int kDopEndnoteFormatShift = 6;
constexpr uint16_t kDopNoteFormatMask = 0xF;
// Marks a section without stored properties. FindSection still accepts such a section, and
// ApplySectionProperties applies nothing for it.
constexpr uint32_t kNoSepx = 0xFFFFFFFF;

// Opcodes of the one-byte piece modifiers by their index.
struct TPrmOpcode {
    uint8_t index;
    uint16_t opcode;
};
// ApplyPieceModifier searches this table in order. An index missing from it makes the modifier do
// nothing.
constexpr TPrmOpcode kPrmOpcodes[] = {
    {5, 0x2602},   {6, 0x2403},   {7, 0x2404},   {8, 0x2405},   {9, 0x2406},   {10, 0x2407},
    {11, 0x2408},  {12, 0x2409},  {13, 0x240A},  {15, 0x240C},  {25, 0x2416},  {26, 0x2417},
    {30, 0x261B},  {38, 0x2423},  {45, 0x242A},  {51, 0x2430},  {52, 0x2431},  {54, 0x2433},
    {55, 0x2434},  {56, 0x2435},  {57, 0x2436},  {58, 0x2437},  {59, 0x2438},  {62, 0x243B},
    {66, 0x0800},  {67, 0x0801},  {68, 0x0802},  {72, 0x0806},  {76, 0x080A},  {78, 0x2A0C},
    {79, 0x0858},  {80, 0x2859},  {84, 0x2A33},  {86, 0x0835},  {87, 0x0836},  {88, 0x0837},
    {89, 0x0838},  {90, 0x0839},  {91, 0x083A},  {92, 0x083B},  {93, 0x083C},  {95, 0x2A3E},
    {99, 0x2A42},  {101, 0x2A44}, {103, 0x2A46}, {105, 0x2A48}, {116, 0x2A53}, {117, 0x0854},
    {118, 0x0855}, {119, 0x0856}, {120, 0x2E00}, {121, 0x2640},
};

// The characters of bytes 0x80 to 0x9F, in order. Bytes without a character in the code page, such
// as 0x81 and 0x8D, stand for themselves, so the table has no holes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Whether [at, at + size) lies inside a buffer of `total` bytes.
bool Fits(uint64_t at, uint64_t size, size_t total) {
    // Written with a subtraction so that a huge `size` cannot wrap the sum. For at = 10, size = 5
    // and total = 12 the room left is 2, so the answer is false; a zero size at the very end fits.
    return at <= total && size <= total - at;
}

} // namespace

// Only 0x80 to 0x9F need the table; for other bytes the Latin-1 code point is the byte itself.
// 0x93 takes entry 0x13 and gives 0x201C, while 0xE9 stays 0x00E9.
char16_t Cp1252Char(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return char16_t(byte);
}

// Only the main stream is required here. Which table stream the document needs is known once
// ReadFib has seen the flags, so both are read and their presence is recorded for that check.
TWord97Streams ReadWord97Streams(HostCompound::TStorage& storage) {
    TWord97Streams s;
    if (!ReadCompoundStream(storage, u"WordDocument", &s.word, kWordErrorDamaged))
        ThrowError(kWordErrorNotWord);
    s.hasTable0 = ReadCompoundStream(storage, u"0Table", &s.table0, kWordErrorDamaged);
    s.hasTable1 = ReadCompoundStream(storage, u"1Table", &s.table1, kWordErrorDamaged);
    s.hasData = ReadCompoundStream(storage, u"Data", &s.data, kWordErrorDamaged);
    return s;
}

namespace {

// The whole of a program stream from its start; one larger than a Word stream can be refuses.
std::vector<uint8_t> ReadWholeStream(TStream& stream) {
    stream.SetPos(0);
    const int32_t size = stream.EoF();
    // The size is signed, so a negative one must be refused before the cast turns it into a huge
    // allocation.
    if (size < 0 || uint64_t(size) > kMaxWordStreamBytes) ThrowError(kWordErrorDamaged);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty stream is not read at all, and a read that comes back short counts as damage
    // instead of leaving zero bytes at the end.
    if (size && stream.ReadMax(size, bytes.data()) != size) ThrowError(kWordErrorDamaged);
    return bytes;
}

// Returns false and leaves `out` as it was when the storage gives no stream of the name. Errors
// while reading go on to the caller.
bool ReadOleStream(COleStorage& storage, const char16_t* name, std::vector<uint8_t>* out) {
    TempRef<CStr> text(new CStr(name));
    TempRef<COleStream> stream(storage.OpenOleStream(*text.Get(), false));
    if (!stream) return false;
    *out = ReadWholeStream(*stream.Get());
    return true;
}

// Runs as the argument of the delegated constructor, before the object has any members, so it must
// check the three pointers itself. The table streams may be absent here; ReadFib refuses the
// document if the one it needs is missing.
TWord97Streams ReadStreamsOf(TStream* word, COleStorage* storage, CObject* document) {
    if (!word || !storage || !document) ThrowError(kWordErrorNoInput);
    TWord97Streams s;
    s.word = ReadWholeStream(*word);
    s.hasTable0 = ReadOleStream(*storage, u"0Table", &s.table0);
    s.hasTable1 = ReadOleStream(*storage, u"1Table", &s.table1);
    // A "Data" stream that cannot be read leaves the document without its inline pictures.
    try {
        s.hasData = ReadOleStream(*storage, u"Data", &s.data);
    } catch (CException* e) {
        // A cancel by the user must end the import, so it is passed on and not taken for an
        // unreadable stream.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        s.data.clear();
    }
    // ReadWholeStream left the position at the end; the caller gets its stream back at the start.
    word->SetPos(0);
    return s;
}

} // namespace

// The delegated constructor has parsed the whole document before this body runs. None of the Read
// methods may therefore rely on the document, the options or the storage.
TWord97HeaderHandler::TWord97HeaderHandler(TStream* word, COleStorage* storage, CObject* receiving,
                                           uint16_t importOptions)
    : TWord97HeaderHandler(ReadStreamsOf(word, storage, receiving)) {
    document = receiving;
    SetOptions(importOptions);
    SetStorage(storage);
}

// The order matters. ReadFib picks the table stream and reads the story lengths that the other
// steps use, and ReadStyles needs the tab width from ReadDop and the font count from ReadFonts.
// ReadNotes and ReadFields check their CPs against the story lengths. An error in a step leaves no
// reader behind.
TWord97HeaderHandler::TWord97HeaderHandler(TWord97Streams given) : streams(std::move(given)) {
    if (streams.word.size() < 2) ThrowError(kWordErrorNotWord);
    if (Get16(streams.word.data()) != kWordIdent) ThrowError(kWordErrorNotWord);
    ReadFib();
    ReadPieces();
    ReadDop();
    ReadFonts();
    ReadStyles();
    ReadBinTable(kFibBteChpx, chpFcs, chpPages);
    ReadBinTable(kFibBtePapx, papFcs, papPages);
    ReadSections();
    for (int k = 0; k < kStoryKinds; ++k)
        ReadFields(kFibFieldTables[k], k, fieldTables[size_t(k)]);
    ReadShapes(kFibSpaMom, mainAnchors);
    ReadShapes(kFibSpaHdr, headerAnchors);
    // The drawing group serves the anchored shapes, so a document without anchors never has it
    // parsed, and damage in it does not matter there.
    if (!mainAnchors.empty() || !headerAnchors.empty()) {
        const uint8_t* dgg = nullptr;
        uint32_t size = 0;
        if (TableBytes(kFibDggInfo, &dgg, &size)) drawingGroup.ReadDrawingGroup(dgg, size);
    }
    textBoxes = CountTextBoxes(kFibTxbx, 34, &textBoxCps);
    headerTextBoxes = CountTextBoxes(kFibHdrTxbx, 8, &headerTextBoxCps);
    ReadNotes(kFibFndRef, kFibFndTxt, kStoryFootnotes, footnotes);
    ReadNotes(kFibEndRef, kFibEndTxt, kStoryEndnotes, endnotes);
    for (const std::vector<TWordNote>* notes : {&footnotes, &endnotes})
        for (const TWordNote& n : *notes)
            noteRefCps.push_back(n.refCp);
    // Footnote and endnote references are mixed in the text but were appended kind by kind.
    // FindRun does a binary search in this list, which needs it in ascending order.
    std::sort(noteRefCps.begin(), noteRefCps.end());
    ReadHeaders();
}

// Gives back the references the reader holds. The mapper list has null entries for fonts that were
// not asked for or that have no mapping.
TWord97HeaderHandler::~TWord97HeaderHandler() {
    for (TPX::IUCS2Mapper* mapper : mappers)
        if (mapper) mapper->Release();
    if (languages) languages->Release();
    if (objectPool) objectPool->Release();
    if (storage) storage->Release();
}

// The new storage is referenced before the old one is released, so setting the same storage again
// cannot destroy it. The object pool was opened from the old storage, so it is dropped and
// ObjectPool may try again.
void TWord97HeaderHandler::SetStorage(COleStorage* compound) {
    if (compound) compound->AddRef();
    if (objectPool) objectPool->Release();
    if (storage) storage->Release();
    storage = compound;
    objectPool = nullptr;
    objectPoolTried = false;
}

// Opens the pool at the first call and keeps it; the reader holds the reference and releases it in
// SetStorage or the destructor. The flag is set before the attempt, so a pool that fails to open
// gives null from then on without another try.
COleStorage* TWord97HeaderHandler::ObjectPool() {
    if (objectPoolTried || !storage) return objectPool;
    objectPoolTried = true;
    // A pool that cannot be opened leaves the objects to their alternative pictures.
    try {
        TempRef<CStr> name(new CStr(kObjectPoolName));
        objectPool = storage->OpenSubStorage(*name.Get());
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        objectPool = nullptr;
    }
    return objectPool;
}

// Does nothing without a style sheet, without the create option, or when the receiving object is
// null or no CMivoDocument; the cast gives null in both of the last cases.
void TWord97HeaderHandler::CreateDocumentStyles() {
    auto* receiving = dynamic_cast<CMivoDocument*>(document);
    CTextStyles* styles = receiving ? receiving->TextStyles() : nullptr;
    if (!styleSheet || !styles || !(options & kStyleOptionCreate)) return;
    styleSheet->CreateStyles(styles, fonts.data(), fonts.size(), Languages(), options);
}

void TWord97HeaderHandler::ReleaseDocumentStyles() {
    if (styleSheet) styleSheet->ReleaseStyles();
}

// Loads the list at the first call. A failure is remembered by the flag, so later calls return
// null at once and do not raise the same exception again.
const CWord97LanguageList* TWord97HeaderHandler::Languages() {
    if (!languages && !languagesTried) {
        languagesTried = true;
        try {
            languages = new CWord97LanguageList(kLanguageTableId);
        } catch (CException* e) {
            e->Release(); // without the table the import sets no languages
        }
    }
    return languages;
}

// Marks the list as tried even when it is null, so that passing null turns languages off and
// Languages does not load the default table.
void TWord97HeaderHandler::SetLanguages(CWord97LanguageList* list) {
    if (list) list->AddRef();
    if (languages) languages->Release();
    languages = list;
    languagesTried = true;
}

namespace {

// The symbol mapping the font service has for a font of the name, or null.
TPX::IUCS2Mapper* AcquireServiceMapper(const std::u16string& name) {
    // The way to a mapping goes from the registry to the font service, its default collection, the
    // font and last its symbol mapping. Any missing link gives null. The mapping returned carries
    // a reference that passes to the caller.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IVLUnknown> service(
        registry ? registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService) : nullptr);
    if (!service) return nullptr;
    TempRef<IVLUnknown> collection(
        static_cast<TPX::IFontService*>(service.Get())
            ->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    if (!collection) return nullptr;
    TempRef<CStr> text(new CStr(name.c_str()));
    const TValue value(text.Get(), kTypeCStr);
    // Tells the collection that the value is a family name.
    uint32_t kind = TPX::kNameFamily;
    TempRef<IVLUnknown> font(static_cast<TPX::IFontInstanceCollection*>(collection.Get())
                                 ->AcquireFontInstance(&value, &kind, TPX::IID_IFontAccess));
    if (!font) return nullptr;
    return static_cast<TPX::IUCS2Mapper*>(
        static_cast<TPX::IFontAccess*>(font.Get())
            ->AcquireSymbolMapping(TPX::kMapperCurrent, TPX::IID_IUCS2Mapper));
}

} // namespace

// Asks the font service at most once for a font and caches the answer, null included. A font
// outside the table or of another character set gives null, and MapSymbol then leaves its
// characters alone.
TPX::IUCS2Mapper* TWord97HeaderHandler::SymbolMapper(uint16_t ftc) {
    if (ftc >= fonts.size() || fonts[ftc].charset != kSymbolCharset) return nullptr;
    // FindOrAddSymbolFont can lengthen the font list after the first lookup, so both lists are
    // grown to match before they are indexed.
    if (mappers.size() < fonts.size()) {
        mappers.resize(fonts.size(), nullptr);
        mappersAsked.resize(fonts.size(), false);
    }
    if (!mappersAsked[ftc]) {
        mappersAsked[ftc] = true;
        try {
            mappers[ftc] = AcquireServiceMapper(fonts[ftc].name);
        } catch (CException* e) {
            // A font the service cannot give keeps its characters.
            e->Release();
        }
    }
    return mappers[ftc];
}

// A font that already has the name is returned whatever its character set. An added one goes to
// the end, so the font indices stored in the document keep their meaning.
uint16_t TWord97HeaderHandler::FindOrAddSymbolFont(const std::u16string& name) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].name == name) return uint16_t(i);
    // kNoFont is the failure answer, so a font is added only while its index would stay below that
    // value.
    if (name.empty() || name.size() > kMaxAddedFontName || fonts.size() >= kNoFont) return kNoFont;
    TWordFont font;
    font.charset = kSymbolCharset;
    font.name = name;
    fonts.push_back(std::move(font));
    return uint16_t(fonts.size() - 1);
}

// Overrides what the font service would give. The font counts as asked afterwards, so a null
// mapper means that its characters stay unmapped. The new mapper is referenced before the old one
// is released, in case they are the same.
void TWord97HeaderHandler::SetSymbolMapper(uint16_t ftc, TPX::IUCS2Mapper* mapper) {
    if (ftc >= fonts.size()) return;
    if (mappers.size() < fonts.size()) {
        mappers.resize(fonts.size(), nullptr);
        mappersAsked.resize(fonts.size(), false);
    }
    mappersAsked[ftc] = true;
    if (mapper) mapper->AddRef();
    if (mappers[ftc]) mappers[ftc]->Release();
    mappers[ftc] = mapper;
}

// Symbol characters come either as plain codes from 33 to 255 or in the private range from 0xF000;
// both are reduced to their low byte. 0xF093 gives 0x93, which goes to the mapper as 0x201C, and
// 0xF041 goes as 0x41.
char16_t TWord97HeaderHandler::MapSymbol(TPX::IUCS2Mapper* mapper, char16_t c) {
    if (!mapper || !((c >= 33 && c <= 255) || (c >= 0xF000 && c <= 0xF0FF))) return c;
    const uint8_t low = uint8_t(c);
    char16_t value = (low & 0x80) ? Cp1252Char(low) : char16_t(low);
    mapper->MapCharacters(&value, 1);
    // A result below 32 counts as no mapping, and the character comes back in its first form, the
    // private range included.
    return value < 32 ? c : value;
}

int32_t TWord97HeaderHandler::Release() {
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

// Has no bounds check. ReadFib compares the stream with kFibSize before it reads beyond the first
// 12 bytes, and later callers rely on that.
uint16_t TWord97HeaderHandler::Fib16(uint32_t at) const {
    return Get16(streams.word.data() + at);
}
uint32_t TWord97HeaderHandler::Fib32(uint32_t at) const {
    return Get32(streams.word.data() + at);
}

void TWord97HeaderHandler::ReadFib() {
    // The flags word at 0x0A ends at byte 12, which is the least needed to tell an encrypted
    // document from a damaged one.
    if (streams.word.size() < 12) ThrowError(kWordErrorDamaged);
    nFib = Fib16(2);
    lid = Fib16(kFibLid);
    flags = Fib16(kFibFlags);
    // Encryption is told before the rest of the FIB is looked at.
    if (flags & kFibFlagEncrypted) ThrowError(kWordErrorEncrypted);
    if (streams.word.size() < kFibSize) ThrowError(kWordErrorDamaged);
    complex = (flags & kFibFlagComplex) != 0;
    fcMin = Fib32(kFibFcMin);
    fcMac = Fib32(kFibFcMac);
    cbMac = Fib32(kFibCbMac);
    for (int i = 0; i < 8; ++i)
        ccp[i] = int32_t(Fib32(kFibCcpText + 4 * uint32_t(i)));
    if (ccp[0] < 1 || nFib < kLeastNFib || fcMin >= cbMac || fcMac >= cbMac)
        ThrowError(kWordErrorDamaged);
    // The starts of the stories are sums of these lengths, so one negative length would make
    // stories overlap.
    for (int i = 1; i < 8; ++i)
        if (ccp[i] < 0) ThrowError(kWordErrorDamaged);
    // The stories together must be addressable as CPs.
    int64_t total = 0;
    // Added in 64 bits, because eight lengths that are each valid can exceed 32 bits. After this
    // check ReadPieces and StoryStart can add the same lengths in 32 bits.
    for (int32_t c : ccp)
        total += c;
    if (total > 0x7FFFFFF0) ThrowError(kWordErrorDamaged);
    // The flag names the one table stream that belongs to this FIB. The other may be present as
    // well and is not used. TableBytes needs `table` to be set.
    if (flags & kFibFlagTable1) {
        if (!streams.hasTable1) ThrowError(kWordErrorMissingStream);
        table = &streams.table1;
    } else {
        if (!streams.hasTable0) ThrowError(kWordErrorMissingStream);
        table = &streams.table0;
    }
    fcClx = Fib32(kFibClx);
    lcbClx = Fib32(kFibClx + 4);
}

// Reads the offset and length pair at `fibAt`. A zero length means that the document has no such
// table: the answer is false and the outputs stay untouched. A table that runs out of the stream
// is damage and throws. The bytes returned point into the table stream and are not a copy.
bool TWord97HeaderHandler::TableBytes(uint32_t fibAt, const uint8_t** bytes, uint32_t* size) const {
    const uint32_t fc = Fib32(fibAt);
    const uint32_t lcb = Fib32(fibAt + 4);
    if (lcb == 0) return false;
    if (!Fits(fc, lcb, table->size())) ThrowError(kWordErrorDamaged);
    *bytes = table->data() + fc;
    *size = lcb;
    return true;
}

void TWord97HeaderHandler::ReadPieces() {
    auto piece = [](int32_t from, int32_t to, uint32_t fc, uint16_t prm) {
        TWordPiece p;
        p.cpStart = from;
        p.cpEnd = to;
        p.wide = !(fc & kFc8BitFlag);
        // An 8-bit piece stores twice its byte offset together with the flag: the flag plus 0x1000
        // means byte 0x800. A piece without the flag gives its byte offset directly and has two
        // bytes a character.
        p.fc = p.wide ? fc : (fc & ~kFc8BitFlag) / 2;
        p.prm = prm;
        return p;
    };
    // A document that is not complex and has no Clx is one stretch of text, so a single piece from
    // fcMin covers all the stories. The other methods then need no special case for it. A complex
    // document without a Clx ends in the error below.
    if (!complex && lcbClx == 0) {
        int32_t all = 0;
        for (int32_t c : ccp)
            all += c;
        pieces.push_back(piece(0, all, fcMin, 0));
        return;
    }
    const uint8_t* clx = nullptr;
    uint32_t size = 0;
    if (!TableBytes(kFibClx, &clx, &size)) ThrowError(kWordErrorDamaged);
    uint32_t at = 0;
    while (at < size) {
        const uint8_t type = clx[at];
        if (type == kClxPrc) {
            if (size - at < 3) ThrowError(kWordErrorDamaged);
            // A property group is one type byte, a 2-byte length and the data. The groups are
            // skipped here; ApplyPieceModifier walks them again when a piece refers to one.
            at += 3 + Get16(clx + at + 1);
        } else if (type == kClxPlcPcd) {
            if (size - at < 5) ThrowError(kWordErrorDamaged);
            const uint32_t s = Get32(clx + at + 1);
            // The check above left at least 5 bytes, so this subtraction cannot wrap.
            if (s < 4 || s > size - at - 5) ThrowError(kWordErrorDamaged);
            const uint8_t* plc = clx + at + 5;
            // The table holds n + 1 CPs of 4 bytes and then n entries of 8, which is 12n + 4
            // bytes. A length of 28 gives 2 pieces: three CPs, then the entries from byte 12.
            const uint32_t n = (s - 4) / 12;
            // If the Clx holds more than one piece table, the last one counts.
            pieces.clear();
            pieces.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                const int32_t from = int32_t(Get32(plc + 4 * i));
                const int32_t to = int32_t(Get32(plc + 4 * (i + 1)));
                const uint8_t* pcd = plc + 4 * (n + 1) + kPcdBytes * i;
                pieces.push_back(piece(from, to, Get32(pcd + 2), Get16(pcd + 6)));
            }
            at += 5 + s;
        } else {
            ThrowError(kWordErrorDamaged);
        }
    }
}

// Each field is read only if the table reaches that far, so a short or missing table leaves the
// remaining members at the values they had.
void TWord97HeaderHandler::ReadDop() {
    const uint8_t* dop = nullptr;
    uint32_t size = 0;
    if (!TableBytes(kFibDop, &dop, &size)) return;
    facingPages = size > kDopFlags && (dop[kDopFlags] & kDopFacingPages) != 0;
    mirrorMargins = size > kDopMarginFlags && (dop[kDopMarginFlags] & kDopMirrorMargins) != 0;
    if (size >= kDopTabWidth + 2) defaultTabWidth = Get16(dop + kDopTabWidth);
    // A first number of 0 is the writer's "not set": notes count from 1. A format this import
    // does not know shows decimal numbers.
    const auto first = [&](uint32_t at, TWordNoteNumbering* numbering) {
        if (size < at + 2) return;
        // The low 2 bits are the restart rule and are shifted out: a word of 0x0014 gives 5 as the
        // first number.
        const int32_t n = Get16(dop + at) >> kDopNoteFirstShift;
        numbering->first = n > 0 ? n : 1;
    };
    first(kDopFootnoteFirst, &footnoteNumbering);
    first(kDopEndnoteFirst, &endnoteNumbering);
    if (size >= kDopNoteFormats + 2) {
        // For a word of 0x0048 the footnote format is (0x48 >> 2) & 0xF = 2 and the endnote format
        // is (0x48 >> 6) & 0xF = 1.
        const uint16_t formats = Get16(dop + kDopNoteFormats);
        const auto format = [](uint16_t bits) {
            return bits <= kNoteFormatLowerLetter ? uint8_t(bits) : kNoteFormatDecimal;
        };
        footnoteNumbering.format =
            format((formats >> kDopFootnoteFormatShift) & kDopNoteFormatMask);
        endnoteNumbering.format = format((formats >> kDopEndnoteFormatShift) & kDopNoteFormatMask);
    }
}

// The entries follow each other without a list of offsets, so the walk goes from one length byte
// to the next until the table is used up; the count in the header is not read. The place of a font
// in the list is the index by which runs name it.
void TWord97HeaderHandler::ReadFonts() {
    const uint8_t* sttb = nullptr;
    uint32_t size = 0;
    if (!TableBytes(kFibFfn, &sttb, &size)) return;
    if (size < 4) ThrowError(kWordErrorDamaged);
    uint32_t header = 4;
    if (Get16(sttb) == kExtendedFontTable) {
        header = 6;
        if (size < 6) ThrowError(kWordErrorDamaged);
    }
    uint32_t at = header;
    while (at - header < size - header && at < size) {
        const uint8_t cbFfnM1 = sttb[at];
        const uint32_t entry = uint32_t(cbFfnM1) + 1;
        // The lower bound also keeps the subtraction in the next line from wrapping below zero.
        if (entry > size - at || cbFfnM1 < kFfnFixedBytes + 1) ThrowError(kWordErrorDamaged);
        // The length without the closing zero. A length byte of 53 means an entry of 54 bytes: 40
        // fixed ones and 14 of name, which are 6 characters and the zero.
        const uint32_t nameLength = (uint32_t(cbFfnM1) - 41) / 2;
        if (nameLength < 1 || nameLength > kMaxFontNameLength) ThrowError(kWordErrorDamaged);
        TWordFont font;
        font.charset = sttb[at + 4];
        font.altIndex = sttb[at + 5];
        // An alternative name that would start beyond the entry is dropped by setting its index to
        // 0.
        if (font.altIndex >= cbFfnM1 - 6) font.altIndex = 0;
        const uint8_t* name = sttb + at + kFfnFixedBytes;
        for (uint32_t i = 0; i < nameLength && 40 + 2 * i + 2 <= entry; ++i) {
            const char16_t c = Get16(name + 2 * i);
            // The name field can also hold the alternative name after the zero, which must not run
            // into this one.
            if (c == 0) break;
            font.name.push_back(c);
        }
        fonts.push_back(std::move(font));
        at += entry;
    }
}

// The place comes from ReadStshPlace and not from an offset and length pair read by TableBytes, so
// the bounds are checked here. Without a style sheet the pointer stays null, which the style
// methods test for.
void TWord97HeaderHandler::ReadStyles() {
    const TWordStshPlace place = ReadStshPlace(streams.word.data(), streams.word.size());
    if (place.lcbStshf == 0) return;
    if (!Fits(place.fcStshf, place.lcbStshf, table->size()) || place.lcbStshf > kMaxStshBytes)
        ThrowError(kWordErrorDamaged);
    styleSheet = std::make_unique<CWordStyleSheet>(table->data() + place.fcStshf, place.lcbStshf,
                                                   nFib, defaultTabWidth, int(fonts.size()), 0, 0);
}

// Both bin tables have n + 1 file positions and then n page numbers. A size of 20 gives n = 2:
// three positions and two pages, where page i covers the text from position i up to position i +
// 1. A table under 12 bytes has no page and is read as empty.
void TWord97HeaderHandler::ReadBinTable(uint32_t fibAt, std::vector<uint32_t>& fcs,
                                        std::vector<uint32_t>& pages) {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(fibAt, &plc, &size) || size < 12) return;
    const uint32_t n = (size - 4) / 8;
    for (uint32_t i = 0; i <= n; ++i)
        fcs.push_back(Get32(plc + 4 * i));
    for (uint32_t i = 0; i < n; ++i)
        pages.push_back(Get32(plc + 4 * (n + 1) + 4 * i));
}

void TWord97HeaderHandler::ReadSections() {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(kFibSed, &plc, &size) || size < 4 + 4 + kSedBytes) return;
    // The entries are 12 bytes after n + 1 CPs of 4, so a size of 36 gives 2 sections. Section i
    // runs from sectionCps[i] to sectionCps[i + 1], and its property offset lies at byte 2 of its
    // entry.
    const uint32_t n = (size - 4) / (4 + kSedBytes);
    for (uint32_t i = 0; i <= n; ++i)
        sectionCps.push_back(int32_t(Get32(plc + 4 * i)));
    for (uint32_t i = 0; i < n; ++i)
        sectionSepx.push_back(Get32(plc + 4 * (n + 1) + kSedBytes * i + 2));
}

// The two tables must agree on the count. For n = 3 the reference table has 4 * 4 + 2 * 3 = 22
// bytes and the text table has 5 CPs, which is 20 bytes. If either does not fit, the notes of this
// kind are left out.
void TWord97HeaderHandler::ReadNotes(uint32_t refAt, uint32_t textAt, int story,
                                     std::vector<TWordNote>& notes) {
    const uint8_t* refs = nullptr;
    uint32_t refSize = 0;
    if (!TableBytes(refAt, &refs, &refSize) || refSize < 5 || (refSize - 4) % 6) return;
    const uint32_t n = (refSize - 4) / 6;
    const uint8_t* texts = nullptr;
    uint32_t textSize = 0;
    if (!TableBytes(textAt, &texts, &textSize) || textSize != 4 * n + 8) return;
    const int32_t storyLength = StoryEnd(story) - StoryStart(story);
    for (uint32_t i = 0; i < n; ++i) {
        TWordNote note;
        note.refCp = int32_t(Get32(refs + 4 * i));
        note.autoNumbered = Get16(refs + 4 * (n + 1) + kFrdBytes * i) != 0;
        const int32_t from = int32_t(Get32(texts + 4 * i));
        const int32_t to = int32_t(Get32(texts + 4 * (i + 1)));
        // A text outside its story is read as empty.
        if (from >= 0 && from <= to && to <= storyLength) {
            note.textStart = from;
            note.textLength = to - from;
        }
        // A note whose text was refused is added all the same, so that the place of a note in the
        // list still matches its reference.
        notes.push_back(note);
    }
}

void TWord97HeaderHandler::ReadFields(uint32_t fibAt, int story, std::vector<TWordField>& out) {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(fibAt, &plc, &size)) return;
    // Set before the table is checked, so a table that is dropped below still lets FieldLists load
    // the field words.
    anyFieldTable = true;
    // A table that is not whole entries is read as none: its fields lose their text.
    if (size < 4 + 4 + kFldBytes || (size - 4) % (4 + kFldBytes)) return;
    const uint32_t n = (size - 4) / (4 + kFldBytes);
    const int32_t storyLength = StoryEnd(story) - StoryStart(story);
    const uint8_t* flds = plc + 4 * (n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        TWordField f;
        f.cp = int32_t(Get32(plc + 4 * i));
        f.ch = flds[kFldBytes * i] & kFieldChMask;
        f.flt = flds[kFldBytes * i + 1];
        // An entry outside its story or out of order, or of no field character, is left out.
        if (f.cp < 0 || f.cp >= storyLength || (!out.empty() && f.cp <= out.back().cp)) continue;
        if (f.ch != kFieldChBegin && f.ch != kFieldChSeparator && f.ch != kFieldChEnd) continue;
        out.push_back(f);
    }
}

// Takes CPs of the whole document, not of a story. FindPiece cuts each step at the end of its
// piece: 20 characters from CP 10 with a piece ending at 15 are read as 5 and then 15. The step
// may change between one and two bytes a character. A CP in no piece is damage.
std::u16string TWord97HeaderHandler::ReadCps(int32_t cp, int32_t count) const {
    std::u16string out;
    while (count > 0) {
        TWordRun run;
        run.cp = cp;
        run.end = cp + count;
        if (FindPiece(run) == kNoPiece) ThrowError(kWordErrorDamaged);
        out += ReadText(run.fc, run.end - run.cp, run.wide);
        count -= run.end - run.cp;
        cp = run.end;
    }
    return out;
}

// Loads the lists by the document's language, once, and only if the FIB named a field table.
// Documents without fields get null.
const TWord97FieldLists* TWord97HeaderHandler::FieldLists() {
    if (!fieldLists && !fieldListsTried) {
        fieldListsTried = true;
        if (anyFieldTable) fieldLists = TWord97FieldLists::FromModule(FieldWordsListFor(lid));
    }
    return fieldLists.get();
}

// Counts as tried even for null, so FieldLists does not replace the given lists with its own.
void TWord97HeaderHandler::SetFieldLists(std::shared_ptr<const TWord97FieldLists> lists) {
    fieldLists = std::move(lists);
    fieldListsTried = true;
}

void TWord97HeaderHandler::ReadHeaders() {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(kFibHdd, &plc, &size) || size <= 11 || size % 4) return;
    // The table holds two CPs more than there are stories. A size of 60 gives 13 stories and 15
    // CPs.
    headerStories = int32_t((size - 8) / 4);
    for (int32_t i = 0; i < headerStories + 2 && uint32_t(4 * i + 4) <= size; ++i)
        headerCps.push_back(int32_t(Get32(plc + 4 * i)));
}

void TWord97HeaderHandler::ReadShapes(uint32_t fibAt, std::vector<TWordAnchor>& anchors) {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(fibAt, &plc, &size) || size < kLeastSpaBytes) return;
    // An anchor takes 4 bytes of CP and 26 of entry, after one extra CP: a size of 64 gives 2
    // anchors, whose entries start at byte 12.
    const uint32_t n = (size - 4) / (4 + kFspaBytes);
    for (uint32_t i = 0; i < n; ++i) {
        TWordAnchor a;
        a.cp = int32_t(Get32(plc + 4 * i));
        const uint8_t* fspa = plc + 4 * (n + 1) + kFspaBytes * i;
        a.shapeId = Get32(fspa);
        a.xaLeft = int32_t(Get32(fspa + 4));
        a.yaTop = int32_t(Get32(fspa + 8));
        a.xaRight = int32_t(Get32(fspa + 12));
        a.yaBottom = int32_t(Get32(fspa + 16));
        anchors.push_back(a);
    }
}

// Returns the first anchor with the id. The pointer goes into the reader's own list.
const TWordAnchor* TWord97HeaderHandler::FindAnchor(bool headers, uint32_t shapeId) const {
    for (const TWordAnchor& a : Anchors(headers))
        if (a.shapeId == shapeId) return &a;
    return nullptr;
}

// Index 0 is the first story after the note separators, which come first in the table. The span is
// relative to the header story. An empty, reversed or overlong span gives false and leaves the
// outputs alone, so the caller sees no story there.
bool TWord97HeaderHandler::HeaderStorySpan(int32_t index, int32_t* start, int32_t* length) const {
    const int32_t at = index + kNoteSeparatorStories;
    if (index < 0 || index >= headerStories - kNoteSeparatorStories ||
        size_t(at) + 1 >= headerCps.size())
        return false;
    const int32_t from = headerCps[size_t(at)], to = headerCps[size_t(at) + 1];
    if (from < 0 || to <= from || to > StoryEnd(kStoryHeaders) - StoryStart(kStoryHeaders))
        return false;
    *start = from;
    *length = to - from;
    return true;
}

void TWord97HeaderHandler::TakeSectionProperties(const TWordSep& sep) {
    sectionTaken = true;
    firstSection = sep;
    // Once a usable height is known, later sections do not change it, although firstSection is
    // replaced at each call.
    if (availableHeight >= kFixedPoint) return;
    // The subtraction is done in 64 bits because the values come from the file. A page of 15840
    // with margins of 1440 each leaves 12960 twips. Margins larger than the page give a negative
    // height, which the lower limit below catches.
    const int64_t twips = int64_t(sep.yaPage) - int64_t(sep.dyaTop) - int64_t(sep.dyaBottom);
    availableHeight = std::max(TwipsToFixedPoints(twips), kLeastAvailableHeight);
}

// The first section with more than one column decides whether there is a line between columns;
// later sections change nothing.
void TWord97HeaderHandler::NoteColumns(const TWordSep& sep) {
    if (multiColumn || sep.ccolM1 == 0) return;
    multiColumn = true;
    lineBetween = sep.fLBetween == 1;
}

// Counts from 1 and passes each section that ends at or before `cp`. With section CPs 0, 100 and
// 250, CP 99 lies in section 1 and CP 100 in section 2. Without a section table the count stays 1.
int32_t TWord97HeaderHandler::SectionNumber(int32_t cp) const {
    int32_t number = 1;
    for (size_t i = 0; i + 1 < sectionCps.size(); ++i, ++number)
        if (sectionCps[i + 1] > cp) break;
    return WrapSectionNumber(number);
}

// The drawing group gives only the place of the picture; its bytes are in the main stream. Null
// means that the shape has no picture.
TStream* TWord97HeaderHandler::OpenPicture(uint32_t shapeId) const {
    uint32_t offset = 0, size = 0;
    uint8_t type = 0;
    if (!drawingGroup.GetBlipInfo(shapeId, &offset, &size, &type)) return nullptr;
    return TWordDrawingGroup::OpenBlipStream(streams.word.data(), streams.word.size(), offset, size,
                                             type);
}

int32_t TWord97HeaderHandler::CountTextBoxes(uint32_t fibAt, uint32_t least,
                                             std::vector<int32_t>* cps) const {
    const uint8_t* plc = nullptr;
    uint32_t size = 0;
    if (!TableBytes(fibAt, &plc, &size) || size < least) return 0;
    const int32_t count = int32_t((size - 4) / kTextBoxEntryBytes);
    // One CP more than the count is kept, so that the last box has an end as well.
    for (int32_t i = 0; i <= count; ++i)
        cps->push_back(int32_t(Get32(plc + 4 * i)));
    return count;
}

int32_t TWord97HeaderHandler::StoryStart(int kind) const {
    // The stories lie one after another in the order of the FIB lengths, not of the story kinds.
    // Lengths 3 and 4 have no story kind here but still take up CPs. For lengths 100, 20, 30, 0,
    // 0, 10, 5, 0 the headers start at 120, the endnotes at 150, the text boxes at 160 and the
    // header text boxes at 165.
    const int32_t endnotes = ccp[0] + ccp[1] + ccp[2] + ccp[3] + ccp[4];
    switch (kind) {
    case kStoryMain:
        return 0;
    case kStoryFootnotes:
        return ccp[0];
    case kStoryEndnotes:
        return endnotes;
    case kStoryHeaders:
        return ccp[0] + ccp[1];
    case kStoryTextBoxes:
        return endnotes + ccp[5];
    case kStoryHeaderTextBoxes:
        return endnotes + ccp[5] + ccp[6];
    default:
        return 0;
    }
}

int32_t TWord97HeaderHandler::StoryEnd(int kind) const {
    // Gives the FIB length that belongs to each kind; the orders differ, as kind 2 uses length 5
    // and kind 3 uses length 2. Change it together with StoryStart.
    static constexpr int kLengthField[kStoryKinds] = {0, 1, 5, 2, 6, 7};
    if (kind < 0 || kind >= kStoryKinds) return 0;
    return StoryStart(kind) + ccp[kLengthField[kind]];
}

// The caller sets `cp` and `end` first. The piece supplies the file position and may shorten
// `end`, never lengthen it. For a piece from CP 100 at byte 2048, CP 110 lies at byte 2068 if it
// is wide and at 2058 if not. When no piece holds the CP, the run stays as it was.
uint16_t TWord97HeaderHandler::FindPiece(TWordRun& run) const {
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TWordPiece& p = pieces[i];
        if (run.cp >= p.cpStart && run.cp < p.cpEnd) {
            run.piece = int(i);
            run.wide = p.wide;
            run.fc = p.fc + uint32_t(run.cp - p.cpStart) * (p.wide ? 2 : 1);
            run.end = std::min(run.end, p.cpEnd);
            return uint16_t(i);
        }
    }
    return kNoPiece;
}

// Returns one unit for each character, with 8-bit text read as Windows Latin. The range must lie
// in the main stream; a count of zero or less gives an empty string before any check.
std::u16string TWord97HeaderHandler::ReadText(uint32_t fc, int32_t count, bool wide) const {
    std::u16string out;
    if (count <= 0) return out;
    const uint64_t bytes = uint64_t(count) * (wide ? 2 : 1);
    if (!Fits(fc, bytes, streams.word.size())) ThrowError(kWordErrorDamaged);
    const uint8_t* p = streams.word.data() + fc;
    out.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = wide ? char16_t(Get16(p + 2 * i)) : Cp1252Char(p[i]);
    return out;
}

// An answer of 0 means that the Windows Latin reading stands, either because the character set is
// not listed or because the script manager does not know it. `doubleByte` is set in both cases.
uint16_t EightBitFontEncoding(uint8_t charset, bool* doubleByte) {
    // Greek, Turkish, Vietnamese, Hebrew, Arabic, Baltic, Cyrillic, Thai and Central European:
    // one byte a character; Japanese, Korean, simplified and traditional Chinese: one or two.
    constexpr uint8_t kOneByteCharsets[] = {161, 162, 163, 177, 178, 186, 204, 222, 238};
    constexpr uint8_t kDoubleByteCharsets[] = {128, 129, 134, 136};
    *doubleByte = std::find(std::begin(kDoubleByteCharsets), std::end(kDoubleByteCharsets),
                            charset) != std::end(kDoubleByteCharsets);
    if (!*doubleByte && std::find(std::begin(kOneByteCharsets), std::end(kOneByteCharsets),
                                  charset) == std::end(kOneByteCharsets))
        return 0;
    const TWinEncodingInfo* info = CScriptManager::LookupWinCharSetId(charset);
    return info ? info->encoding : 0;
}

namespace {

// Translates the bytes in a double-byte encoding into `out` (one unit a byte), each character
// at its first byte's place; bytes that make no character keep what `out` holds.
void TranslateDoubleBytes(uint16_t encoding, const uint8_t* bytes, int32_t count,
                          std::u16string& out) {
    Sorvex::IScriptTranslator* translator = CScriptManager::SlowGetScriptTranslator(encoding);
    // A translator for some other encoding would give wrong characters, so the Latin reading
    // stays.
    if (!translator || translator->Encoding() != encoding) return;
    for (int32_t i = 0; i < count;) {
        // ReadText has already put these bytes into `out` correctly.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t used = 0;
        const char16_t c =
            translator->TranslateToUnicode(0, bytes + i, std::min(count - i, 2), &used);
        if (used < 1) {
            ++i; // a lead byte without its second byte
            continue;
        }
        out[size_t(i)] = c;
        // The second byte keeps a unit of its own, so that unit i still belongs to byte i and the
        // CPs stay right. A byte 0x41 followed by a two-byte character gives three units: the
        // letter, the character and this marker.
        if (used >= 2) out[size_t(i) + 1] = kTrailBytePlace;
        i += std::min(used, 2);
    }
}

} // namespace

// Starts from the Windows Latin reading and replaces it only for 8-bit text whose font has another
// character set, and only if the streams ask for it. Every way out that keeps the first reading
// returns `out` unchanged, with one unit a byte.
std::u16string TWord97HeaderHandler::ReadRunText(uint32_t fc, int32_t count, bool wide,
                                                 uint16_t ftc) const {
    std::u16string out = ReadText(fc, count, wide);
    if (wide || !streams.eightBitInFontCharset || ftc >= fonts.size()) return out;
    bool doubleByte = false;
    const uint16_t encoding = EightBitFontEncoding(fonts[ftc].charset, &doubleByte);
    if (!encoding) return out;
    // ReadText checked that the bytes lie in the stream.
    const uint8_t* bytes = streams.word.data() + fc;
    // Bytes below 0x80 read the same either way, so plain text does not need a translator.
    if (std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; })) return out;
    try {
        if (doubleByte) {
            TranslateDoubleBytes(encoding, bytes, count, out);
            return out;
        }
        std::u16string translated(size_t(count), u'\0');
        int32_t consumed = 0;
        // One character a byte; anything else keeps the Windows Latin reading.
        if (CScriptManager::BuiltIn()->TranslateToUnicode(encoding, bytes, translated.data(), count,
                                                          &consumed) == count &&
            consumed == count)
            out.swap(translated);
    } catch (CException* e) {
        e->Release(); // no translator for the character set: the Windows Latin reading stays
    }
    return out;
}

bool TWord97HeaderHandler::ReadPage(uint32_t page, uint8_t* out) const {
    const uint64_t at = uint64_t(page) * kFkpSize;
    // The first test keeps the subtraction from wrapping. A page outside the file part that cbMac
    // covers gives false, and the run goes without properties; a page inside it but past the
    // stream is damage and throws.
    if (cbMac < kFkpSize || at >= cbMac - kFkpSize) return false;
    if (!Fits(at, kFkpSize, streams.word.size())) ThrowError(kWordErrorDamaged);
    std::copy_n(streams.word.data() + at, kFkpSize, out);
    return true;
}

// The reverse of the position sum in FindPiece, held within the piece. For a wide piece of CPs 100
// to 150 at byte 2048, byte 2068 gives 110 and byte 3000 gives 150.
int32_t TWord97HeaderHandler::CpOfFc(const TWordPiece& piece, uint32_t fc) const {
    if (fc <= piece.fc) return piece.cpStart;
    const int64_t cp = piece.cpStart + int64_t(fc - piece.fc) / (piece.wide ? 2 : 1);
    return int32_t(std::min<int64_t>(cp, piece.cpEnd));
}

// Needs the file position and piece set by FindPiece. The bin table gives the page and the page
// gives the run, and both searches look for the first end beyond the position. If either fails,
// the run keeps its end and has no character properties.
void TWord97HeaderHandler::FindCharRun(TWordRun& run) const {
    run.hasChpx = false;
    run.chpx.clear();
    size_t i = 0;
    while (i + 1 < chpFcs.size() && chpFcs[i + 1] <= run.fc)
        ++i;
    if (i + 1 >= chpFcs.size() || i >= chpPages.size()) return;
    uint8_t page[kFkpSize];
    if (!ReadPage(chpPages[i], page)) return;
    // The last byte of a page is its number of runs; the page starts with their file positions,
    // one more than the runs.
    const int crun = page[kFkpSize - 1];
    if (crun > kMaxCharRunsPerPage) return;
    int j = 0;
    while (j < crun && Get32(page + 4 * (j + 1)) <= run.fc)
        ++j;
    if (j >= crun) return;
    uint32_t endFc = Get32(page + 4 * (j + 1));
    // An end outside these limits is not used to cut the run, but the properties found are still
    // applied.
    if (endFc >= kLeastRunEndFc && endFc <= kLargestRunEndFc) {
        // The text of a complex file may lie anywhere up to cbMac, that of a plain one ends at
        // fcMac.
        endFc = std::min(endFc, complex ? cbMac : fcMac);
        if (run.piece >= 0) run.end = std::min(run.end, CpOfFc(pieces[size_t(run.piece)], endFc));
    }
    if (j >= kFkpNoExceptionsIndex) return;
    const int length = ChpxLength(page, j);
    if (length <= 0) {
        // The run was found and has no exceptions: `hasChpx` is true and `chpx` stays empty,
        // unlike a failed lookup, which leaves it false.
        run.hasChpx = true;
        return;
    }
    run.hasChpx = true;
    run.chpx.resize(size_t(length));
    ChpxCopy(page, j, length, run.chpx.data());
}

// Looks up the paragraph run at `fc` as FindCharRun does for characters. A false answer leaves the
// outputs alone, and FindParaRun may then try the next piece.
bool TWord97HeaderHandler::ParaRunAt(uint32_t fc, uint32_t limit, uint32_t* endFc,
                                     TWordRun& run) const {
    size_t i = 0;
    while (i + 1 < papFcs.size() && papFcs[i + 1] <= fc)
        ++i;
    if (i + 1 >= papFcs.size() || i >= papPages.size()) return false;
    uint8_t page[kFkpSize];
    if (!ReadPage(papPages[i], page)) return false;
    const int crun = page[kFkpSize - 1];
    if (crun > kMaxParaRunsPerPage) return false;
    int j = 0;
    while (j < crun && Get32(page + 4 * (j + 1)) <= fc)
        ++j;
    if (j >= crun) return false;
    uint32_t end = Get32(page + 4 * (j + 1));
    // The paragraph goes on beyond this piece, so the properties found here are not its own. With
    // a piece ending at byte 3000, a run ending at 3400 is refused.
    if (end > limit) return false;
    *endFc = end;
    run.hasPapx = true;
    run.papx.clear();
    run.istd = 0;
    // Found, but without stored exceptions: the paragraph has style 0 and no properties of its
    // own.
    if (j >= kFkpNoExceptionsIndex) return true;
    run.istd = PapxIstd(page, j);
    const int length = PapxLength(page, j);
    if (length > 0) {
        run.papx.resize(size_t(length));
        PapxCopy(page, j, length, run.papx.data());
    }
    return true;
}

void TWord97HeaderHandler::FindParaRun(TWordRun& run) const {
    run.hasPapx = false;
    if (run.piece < 0) return;
    // The paragraph ends where its page run ends; in a complex file that may lie in a later
    // piece, whose page then holds the paragraph's properties.
    uint32_t fc = run.fc;
    for (size_t k = size_t(run.piece); k < pieces.size(); ++k) {
        const TWordPiece& p = pieces[k];
        // The first piece is searched from the run itself, later ones from their start, where the
        // paragraph goes on.
        if (k != size_t(run.piece)) fc = p.fc;
        const uint64_t pieceEnd = p.fc + uint64_t(p.cpEnd - p.cpStart) * (p.wide ? 2 : 1);
        uint32_t endFc = 0;
        TWordRun found;
        if (ParaRunAt(fc, uint32_t(std::min<uint64_t>(pieceEnd, 0xFFFFFFFF)), &endFc, found)) {
            run.hasPapx = true;
            run.istd = found.istd;
            run.papx = std::move(found.papx);
            // Only an end in the run's own piece can shorten it; FindPiece has already cut the run
            // at the end of that piece. At least one character is kept, so that FindRun always
            // moves on.
            if (k == size_t(run.piece) && endFc >= kLeastRunEndFc && endFc <= kLargestRunEndFc)
                run.end = std::min(run.end, std::max(CpOfFc(p, endFc), run.cp + 1));
            return;
        }
        if (!complex) return;
    }
}

// Takes the first section that ends after `cp`. A section with an offset outside the file gives
// -1, as does a CP beyond the last section, and the run then has no section. A section marked as
// having no properties is valid.
int32_t TWord97HeaderHandler::FindSection(int32_t cp) const {
    for (size_t i = 0; i + 1 < sectionCps.size() && i < sectionSepx.size(); ++i)
        if (sectionCps[i + 1] > cp)
            return (sectionSepx[i] == kNoSepx || sectionSepx[i] < cbMac) ? int32_t(i) : -1;
    return -1;
}

// Gives the longest stretch from `storyCp` over which the properties do not change. FindPiece must
// come first, since the two lookups after it use its piece and file position. They only ever
// shorten the end. False means that the CP lies outside the story or in no piece.
bool TWord97HeaderHandler::FindRun(int kind, int32_t storyCp, TWordRun& run) const {
    run = TWordRun();
    const int32_t storyEnd = StoryEnd(kind);
    run.cp = StoryStart(kind) + storyCp;
    if (storyCp < 0 || run.cp >= storyEnd) return false;
    run.end = storyEnd;
    if (FindPiece(run) == kNoPiece) return false;
    FindParaRun(run);
    FindCharRun(run);
    run.section = FindSection(run.cp);
    if (run.section >= 0) {
        const int32_t next = sectionCps[size_t(run.section) + 1];
        // Compared with the end as the piece and the two property lookups left it, before a note
        // reference shortens it further.
        run.sectionEndsAtEnd = next == run.end;
        run.sectionEnds = next == run.cp + 1 || next == run.end;
    }
    if (kind == kStoryMain) {
        // A note reference is a run of its own.
        const auto next = std::lower_bound(noteRefCps.begin(), noteRefCps.end(), run.cp);
        if (next != noteRefCps.end()) {
            if (*next == run.cp)
                run.end = run.cp + 1;
            else if (*next < run.end)
                run.end = *next;
        }
    }
    run.end = std::min(run.end, storyEnd);
    return run.end > run.cp;
}

// A modifier has two forms, told apart by its lowest bit: set, it is the number of a property
// group in the Clx; clear, it is a single property with a one-byte operand.
void TWord97HeaderHandler::ApplyPieceModifier(int index, CSprmTable& properties) const {
    if (index < 0 || size_t(index) >= pieces.size()) return;
    const uint16_t prm = pieces[size_t(index)].prm;
    if (prm & 1) {
        // The group at prm / 2 among the Clx's property groups.
        const uint8_t* clx = nullptr;
        uint32_t size = 0;
        if (!TableBytes(kFibClx, &clx, &size)) return;
        uint32_t at = 0;
        uint32_t wanted = prm >> 1;
        // The groups stand before the piece table, so the walk ends at the first entry of another
        // type. A modifier of 5 asks for group 2 and skips two groups; a number beyond the last
        // group applies nothing.
        while (at < size && clx[at] == kClxPrc) {
            if (size - at < 3) ThrowError(kWordErrorDamaged);
            const uint16_t length = Get16(clx + at + 1);
            if (wanted == 0) {
                if (length > size - at - 3) ThrowError(kWordErrorDamaged);
                properties.ApplySprms(length, clx + at + 3, nullptr);
                return;
            }
            --wanted;
            at += 3 + length;
        }
        return;
    }
    // Bits 1 to 7 are the index and the high byte is the operand. A modifier of 0x010A has index 5
    // and operand 1, which becomes opcode 0x2602 and the bytes 02 26 01.
    const uint8_t index7 = uint8_t((prm >> 1) & 0x7F);
    for (const TPrmOpcode& e : kPrmOpcodes)
        if (e.index == index7) {
            const uint8_t operand[3] = {uint8_t(e.opcode), uint8_t(e.opcode >> 8),
                                        uint8_t(prm >> 8)};
            properties.ApplySprms(3, operand, nullptr);
            return;
        }
}

// Uses the section that FindRun stored in the run. The properties lie in the main stream, not in
// the table stream, as a 2-byte length and then the data.
void TWord97HeaderHandler::ApplySectionProperties(const TWordRun& run,
                                                  CSprmTable& properties) const {
    if (run.section < 0) return;
    const uint32_t at = sectionSepx[size_t(run.section)];
    if (at == kNoSepx) return;
    // FindSection compared the offset with cbMac only, so the length word and the data are checked
    // against the stream itself.
    if (!Fits(at, 2, streams.word.size())) ThrowError(kWordErrorDamaged);
    const uint16_t length = Get16(streams.word.data() + at);
    if (!Fits(uint64_t(at) + 2, length, streams.word.size())) ThrowError(kWordErrorDamaged);
    properties.ApplySprms(length, streams.word.data() + at + 2, nullptr);
}

} // namespace Word97
