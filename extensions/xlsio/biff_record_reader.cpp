// The BIFF record reader: the loop that walks one substream's records and hands each known one to
// its reader, and the three file layouts above it (a plain worksheet, a BIFF4 workbook of
// bundled worksheets, and a BIFF5/BIFF8 workbook stream of globals and one substream per sheet).
#include "extensions/xlsio/xcl_translator.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/xlsio/xcl_formats.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"
#include "ui/progress/progress.h"

#include <cstring>

namespace {

// Record ids.
constexpr uint16_t kRecFormula = 0x0006, kRecFormula4 = 0x0406;
constexpr uint16_t kRecEOF = 0x000A;
constexpr uint16_t kRecCalcCount = 0x000C;
constexpr uint16_t kRecCalcMode = 0x000D;
constexpr uint16_t kRecPrecision = 0x000E;
constexpr uint16_t kRecDelta = 0x0010;
constexpr uint16_t kRecIteration = 0x0011;
constexpr uint16_t kRecDateMode = 0x0022;
constexpr uint16_t kRecFilePass = 0x002F;
// Where a record has two ids, the file layouts number it differently, and the switch in
// ReadRecords sends both ids to the same reader.
constexpr uint16_t kRecFont = 0x0031, kRecFont4 = 0x0231;
constexpr uint16_t kRecCodePage = 0x0042;
constexpr uint16_t kRecBoundSheet = 0x0085;
constexpr uint16_t kRecBundleHeader = 0x008E;
constexpr uint16_t kRecBundleSheet = 0x008F;
constexpr uint16_t kRecPalette = 0x0092;
constexpr uint16_t kRecStyle = 0x0093, kRecStyle4 = 0x0293;
constexpr uint16_t kRecSkippedA3 = 0x00A3;
constexpr uint16_t kRecMulRK = 0x00BD;
constexpr uint16_t kRecXF = 0x00E0, kRecXF4 = 0x0443;
constexpr uint16_t kRecSST = 0x00FC;
constexpr uint16_t kRecSupBook = 0x01AE;
constexpr uint16_t kRecName = 0x0018, kRecName4 = 0x0218;
constexpr uint16_t kRecExternSheet = 0x0017;
constexpr uint16_t kRecExternName = 0x0023, kRecExternName8 = 0x0223;
constexpr uint16_t kRecBlank = 0x0201;
constexpr uint16_t kRecNumber = 0x0203;
constexpr uint16_t kRecLabel = 0x0204;
constexpr uint16_t kRecBoolErr = 0x0205;
constexpr uint16_t kRecRow = 0x0208;
constexpr uint16_t kRecWindow2 = 0x023E;
constexpr uint16_t kRecRK = 0x027E;
constexpr uint16_t kRecBOF4 = 0x0409;
constexpr uint16_t kRecBOF = 0x0809;
constexpr uint16_t kRecFormat = 0x041E;
constexpr uint16_t kRecDefColWidth = 0x0055;
constexpr uint16_t kRecColInfo = 0x007D;
constexpr uint16_t kRecMulBlank = 0x00BE;
constexpr uint16_t kRecRString = 0x00D6;
constexpr uint16_t kRecLabelSST = 0x00FD;
constexpr uint16_t kRecString = 0x0207;
constexpr uint16_t kRecArray = 0x0221;
constexpr uint16_t kRecDefaultRowHeight = 0x0225;
constexpr uint16_t kRecTable = 0x0236;
constexpr uint16_t kRecSharedFormula = 0x04BC;
constexpr uint16_t kRecMergedCells = 0x00E5;
constexpr size_t kMergedCellsLeast = 10;
// Both string ids must stay in the test that spares stringResultPending in ReadRecords as well as
// in its switch; an id left out of the test would clear the flag before ReadStringResult is
// called.
constexpr uint16_t kRecString2 = 0x0007;
constexpr uint16_t kRecDefaultRowHeight2 = 0x0025;
// A SUPBOOK body shorter than this is passed over without an error, so the walk goes on with the
// next record.
constexpr size_t kSupBookLeast = 4;

// Document properties of the calculation records.
constexpr uint32_t kPropCalcCount = 0x145A09A;
constexpr uint32_t kPropCalcMode = 0x145A07A;
constexpr uint32_t kPropDeltaNumber = 0x145A0AA;
constexpr uint32_t kPropDeltaFixed = 0x145A0BA;
constexpr uint32_t kPropIteration = 0x145A08A;
constexpr uint32_t kPropPrecisionAsShown = 0x16450AA;
constexpr uint32_t kPropShowZeros = 0x16450FA;
// A signed 16.16 fixed-point number: 65536 stands for 1.0, so a fraction is multiplied by 65536
// before it is stored under this type.
constexpr uint32_t kTypeFixed1616 = 0xB6000;
constexpr uint16_t kWindow2HideZeros = 0x0010;
// The 1900 date system's distance from the 1904 one.
constexpr double kDateOffset1900 = 1462;

// One row of the table that turns a file's code page number into the text encoding used for its
// 8-bit strings.
struct TCodePageEncoding {
    uint16_t codePage;
    uint16_t encoding;
};
constexpr TCodePageEncoding kCodePages[] = {
    {437, 0x0400},  {932, 0xA101},   {936, 0xA119},   {950, 0xA102},   {1200, 0x8000},
    {1252, 0x0200}, {10000, 0x0100}, {10001, 0xA101}, {32768, 0x0100},
};

constexpr uint16_t kCodePageUTF16 = 1200;
constexpr uint16_t kCodePageLatin = 1252;

// Searches the table from the top and falls back to gDefaultEncoding for a code page it does not
// list, so an unknown number is not an error. For example, 1252 gives 0x0200.
uint16_t EncodingOfXclCodePage(uint16_t codePage) {
    for (const TCodePageEncoding& entry : kCodePages)
        if (entry.codePage == codePage) return entry.encoding;
    return gDefaultEncoding;
}

// Answers 0 for an exception that carries no error code. It only looks at the exception: the
// caller still has to release it or throw it on.
int32_t ErrorCodeOf(CException* e) {
    auto* error = dynamic_cast<CErrorException*>(e);
    return error ? error->ErrorCode() : 0;
}

} // namespace

// The readers of this class check the bytes left before they touch the data, and throw
// kStatusXclUnreadable when there are too few. Inside ReadRecords that ends the substream quietly,
// so a truncated record costs the records after it but not those already read.
uint8_t TBIFFReader::U8() {
    if (at + 1 > size) ThrowError(kStatusXclUnreadable);
    return data[at++];
}

// Puts the value together from single bytes, low byte first, so neither the machine's byte order
// nor the alignment of the data matters: the bytes 34 12 give 0x1234.
uint16_t TBIFFReader::U16() {
    if (at + 2 > size) ThrowError(kStatusXclUnreadable);
    const uint16_t v = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return v;
}

uint32_t TBIFFReader::U32() {
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; with both calls in one expression the halves could be swapped.
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

double TBIFFReader::F64() {
    // As in U32, the low half must be read first. The 64 bits are then copied into the double with
    // memcpy, since reading them through a cast pointer would break the language's aliasing rules.
    const uint64_t low = U32();
    const uint64_t bits = low | (static_cast<uint64_t>(U32()) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void TBIFFReader::Skip(size_t n) {
    // Compares with what is left instead of adding n to the position, so a very large n cannot
    // wrap around and pass the test. This relies on the position never being beyond the size.
    if (n > size - at) ThrowError(kStatusXclUnreadable);
    at += n;
}

// Reads the record whose four-byte header (id, then body length) starts at `position`. It answers
// false, leaving `record` as it was, when the header or the body would pass the stream's end; the
// walking loops take that as their end. It sets the stream position itself, so callers may jump
// about freely. In a stream of 100 bytes, position 96 is the last that can hold a record, and only
// one with an empty body.
bool CXCLTranslator::ReadRecordAt(int32_t position, TBIFFRecord* record) {
    const int32_t end = stream->EoF();
    if (position < 0 || position > end - 4) return false;
    stream->SetPos(position);
    uint16_t id = 0, length = 0;
    *stream >> id >> length;
    if (length > end - position - 4) return false;
    record->id = id;
    record->position = position;
    record->body.resize(length);
    if (length) stream->Read(length, record->body.data());
    return true;
}

// Steps over the version field that opens a BOF body and returns the substream type after it, so
// the reader must stand at the start of the body.
uint16_t CXCLTranslator::BOFType(TBIFFReader& in) {
    in.U16();
    return in.U16();
}

void CXCLTranslator::SetDocProperty(uint32_t property, TValue* value) {
    CObject* document = documentToken.Object();
    if (!document) return;
    // Starts as a failure so that a setter that throws is handled like one that refuses: both go
    // on to the fallback below. Only a cancel leaves this method from the try block.
    int32_t status = -1;
    try {
        status = documentToken.SetProperty(property, value, 0);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    // A setting the document has no setter of its own for is kept among its document
    // properties, where the calculation looks for it.
    if (status < 0)
        if (auto* mivo = dynamic_cast<CMivoDocument*>(document))
            mivo->SetDocuProperty(property, value);
}

// Walks one substream from `start`, for the globals as well as for a sheet; which of the two it is
// shows only in the members that are set (importer, sheetList, the font and format tables). The
// walk ends at EOF, at FILEPASS, at the stream's end or at a record that fails. A cancel is thrown
// on at once, while encryption is reported after the clean-up at the bottom.
void CXCLTranslator::ReadRecords(int32_t start, TMessage* message) {
    TBIFFRecord record;
    int32_t position = start;
    bool encrypted = false;
    bool ended = false;
    while (!ended) {
        // A record that passes the stream's end ends the substream with what was read.
        if (!ReadRecordAt(position, &record)) break;
        // Worked out before the record is handled, because the SST and BOF cases move it past
        // further records they have used up. The sum cannot pass the stream's end, as ReadRecordAt
        // has checked the body against it.
        int32_t next = position + 4 + static_cast<int32_t>(record.body.size());
        bool skippedInner = false;
        // A STRING record belongs to the FORMULA before it; only the formula's own definitions
        // may come between them.
        if (record.id != kRecString && record.id != kRecString2 && record.id != kRecSharedFormula &&
            record.id != kRecArray && record.id != kRecTable)
            stringResultPending = false;
        try {
            // Serves the cases that decode their fields right here; the methods that are handed
            // the record itself do not share this reader's position.
            TBIFFReader in(record);
            // Without an importer there is no sheet to fill, so cell, row and column records met
            // in the globals are passed over.
            const bool sheet = importer != nullptr;
            switch (record.id) {
            case kRecFormula:
            case kRecFormula4:
                if (sheet) ReadFormula(record);
                break;
            case kRecString:
            case kRecString2:
                if (sheet) ReadStringResult(record);
                break;
            case kRecLabelSST:
                if (sheet) ReadLabelSST(record);
                break;
            case kRecRString:
                if (sheet) ReadRString(record);
                break;
            case kRecMulBlank:
                if (formatsOption && sheet) ReadMulBlank(record);
                break;
            case kRecColInfo:
                if (sheet) ReadColInfo(record);
                break;
            case kRecDefColWidth:
                if (formatsOption && sheet) ReadDefColWidth(record);
                break;
            case kRecDefaultRowHeight:
            case kRecDefaultRowHeight2:
                if (formatsOption && sheet) ReadDefaultRowHeight(record);
                break;
            case kRecMergedCells:
                if (formatsOption && sheet && version >= kBIFF8 &&
                    record.body.size() > kMergedCellsLeast)
                    ReadMergedCells(record);
                break;
            // Matches the count raised by the BOF that opened this substream. The EOF records of
            // embedded substreams do not arrive here, since the BOF case has already walked past
            // them.
            case kRecEOF:
                --bofLevel;
                ended = true;
                break;
            case kRecCalcCount: {
                TValue v(kTypeInt16, uintptr_t(in.U16()));
                SetDocProperty(kPropCalcCount, &v);
                break;
            }
            case kRecCalcMode: {
                // Any value other than 0 gives true, so 1 and 0xFFFF count alike.
                TValue v(kTypeBoolean, uintptr_t(static_cast<int16_t>(in.U16()) != 0));
                SetDocProperty(kPropCalcMode, &v);
                break;
            }
            case kRecPrecision: {
                // The record's flag means full precision and the property means precision as
                // shown, so the value is turned round: 0 in the file gives true. Inside a sheet it
                // is set through the importer, in the globals on the document.
                TValue v(kTypeBoolean, uintptr_t(in.U16() == 0));
                if (importer)
                    importer->SetImpProp(nullptr, 0, kPropPrecisionAsShown, &v);
                else
                    SetDocProperty(kPropPrecisionAsShown, &v);
                break;
            }
            case kRecDelta: {
                // Read before any property is set, so a record that is too short changes neither
                // of the two.
                const double delta = in.F64();
                double zero = 0;
                TValue number(kTypeDouble, &zero, sizeof zero, false);
                SetDocProperty(kPropDeltaNumber, &number);
                // Rounds to the nearest 1/65536: a delta of 0.001 becomes 65.536 + 0.5, cut to 66,
                // which stands for about 0.001007.
                const auto fixed = static_cast<int32_t>(delta * 65536 + 0.5);
                TValue v(kTypeFixed1616, uintptr_t(static_cast<uint32_t>(fixed)));
                SetDocProperty(kPropDeltaFixed, &v);
                break;
            }
            case kRecIteration: {
                TValue v(kTypeBoolean, uintptr_t(in.U16() != 0));
                SetDocProperty(kPropIteration, &v);
                break;
            }
            case kRecDateMode:
                // Only the value 1 selects the 1904 date system, which needs no offset. Any other
                // value gives 1462 days: day 1462 of the 1900 system is day 0 of the 1904 one, 1
                // January 1904.
                dateOffset = in.U16() == 1 ? 0 : kDateOffset1900;
                break;
            case kRecFilePass:
                // Only noted here. An exception thrown at this point would be caught below and end
                // the substream quietly, so the error waits until after the loop.
                encrypted = true;
                ended = true;
                break;
            case kRecFont:
            case kRecFont4:
                if (fontTable) fontTable->ReadFont(record);
                break;
            case kRecCodePage: {
                // Strings before BIFF8 are 8-bit: a workbook that names UTF-16 (as some
                // writers of BIFF5 do) has them in the Windows Latin code page.
                const uint16_t codePage = in.U16();
                // For example, a BIFF5 file that names 1200 is looked up as 1252 and gets 0x0200,
                // while a BIFF8 file that names 1200 gets 0x8000. The result depends on `version`,
                // so the BOF must have been read first.
                textEncoding = EncodingOfXclCodePage(
                    version < kBIFF8 && codePage == kCodePageUTF16 ? kCodePageLatin : codePage);
                break;
            }
            case kRecBoundSheet:
                // The list is set only while a workbook is being read; in a plain worksheet the
                // record is ignored. The fields must be taken in this order, as ReadBoundSheet
                // goes on with the same reader at the name's length byte.
                if (sheetList) {
                    const int32_t bof = static_cast<int32_t>(in.U32());
                    const uint8_t visibility = in.U8();
                    in.U8();
                    ReadBoundSheet(record, in, bof, visibility, message);
                }
                break;
            case kRecPalette:
                if (formatsOption) ReadPalette(&record);
                break;
            case kRecStyle:
            case kRecStyle4:
                if (formatsOption && xfTable) xfTable->ReadStyle(record);
                break;
            case kRecMulRK:
                if (sheet) ReadMulRK(record);
                break;
            case kRecXF:
            case kRecXF4:
                if (xfTable) xfTable->ReadXF(record);
                break;
            case kRecSST:
                // ReadSST answers where the walk goes on, which need not be directly after this
                // record.
                next = ReadSST(record);
                break;
            // The names and links: the print titles need them also without the formulas option.
            case kRecSupBook:
                if (record.body.size() >= kSupBookLeast) ReadSupBook(record);
                break;
            case kRecName:
            case kRecName4:
                ReadName(record);
                break;
            case kRecExternSheet:
                ReadExternSheet(record);
                break;
            case kRecExternName:
            case kRecExternName8:
                // Names from other workbooks matter only to formulas, unlike the names and links
                // above.
                if (formulasOption) ReadExternName(record);
                break;
            case kRecBlank:
                if (formatsOption && sheet) ReadBlank(record);
                break;
            case kRecNumber:
                if (sheet) ReadNumber(record);
                break;
            case kRecLabel:
                if (sheet) ReadLabel(record);
                break;
            case kRecBoolErr:
                if (sheet) ReadBoolErr(record);
                break;
            case kRecRow:
                if (sheet) ReadRow(record);
                break;
            case kRecWindow2:
                if (sheet) {
                    TValue v(kTypeBoolean, uintptr_t((in.U16() & kWindow2HideZeros) == 0));
                    importer->SetImpProp(nullptr, 0, kPropShowZeros, &v);
                }
                break;
            case kRecRK:
                if (sheet) ReadRK(record);
                break;
            case kRecBOF4:
            case kRecBOF: {
                const uint16_t bofVersion = in.U16();
                in.U16();
                if (record.id == kRecBOF4) {
                    // The BOF4 id alone settles the version. With the later id the first BOF
                    // settles it from its version field, and the BOFs of the following substreams
                    // leave it as it is.
                    version = kBIFF4;
                } else if (version == 0) {
                    version = bofVersion;
                    if (version > kBIFF8) ThrowError(kStatusXclUnreadable);
                }
                // Counts nesting. The substream's own BOF raises the level from 0 to 1 and the
                // loop below does not run. The BOF of an embedded chart raises it to 2; the loop
                // then follows headers until the matching EOF brings it back to 1, which leaves
                // `next` just after that EOF.
                ++bofLevel;
                // An inner substream (an embedded chart): walked by its headers alone.
                TBIFFRecord inner;
                while (bofLevel > 1 && ReadRecordAt(next, &inner)) {
                    next += 4 + static_cast<int32_t>(inner.body.size());
                    if (inner.id == kRecEOF)
                        --bofLevel;
                    else if (inner.id == kRecBOF4 || inner.id == kRecBOF)
                        ++bofLevel;
                }
                skippedInner = bofLevel > 1;
                if (skippedInner) ended = true; // the stream ended inside it
                break;
            }
            case kRecFormat:
                ReadFormat(record);
                break;
            default:
                break;
            }
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            // A failure with the row-limit code costs only the record that raised it: the walk
            // goes on with the next one, so later records of the substream are still read.
            if (ErrorCodeOf(e) != kStatusXclRowLimit) {
                // Any other failure ends the substream quietly, keeping what was read.
                e->Release();
                break;
            }
            e->Release();
        }
        position = next;
        if (progress && !skippedInner) progress->Progress(position);
    }
    // Must wait until the whole substream has been walked and its names are known, and must come
    // before those names are cleared below.
    if (sheetToken.Object()) ApplyPrintTitles();
    // The substream's own names, links (before BIFF8) and formula definitions end with it.
    substreamNames.clear();
    formulaDefinitions.clear();
    if (version < kBIFF8) ReleaseExternSheets();
    // Thrown outside the loop's try block so that it reaches the caller, and after the clean-up so
    // that nothing of this substream is left for the next one.
    if (encrypted) ThrowError(kStatusXclEncrypted);
}

// `setUp` is for a sheet that brings its own fonts and formats, as in a BIFF4 bundle: the tables
// are bound for this one substream and unbound again, also when reading throws. ReadWorkbook
// passes false because it keeps them bound from the globals to the last sheet, whose cells refer
// to the formats of the globals.
void CXCLTranslator::ReadSheet(int32_t start, bool setUp, TMessage* message) {
    if (!setUp) {
        ReadRecords(start, message);
        return;
    }
    xfTable->Bind(this);
    fontTable->Bind(this);
    try {
        ReadRecords(start, message);
    } catch (...) {
        xfTable->Unbind();
        fontTable->Unbind();
        throw;
    }
    xfTable->Unbind();
    fontTable->Unbind();
}

void CXCLTranslator::BeginSheet(const TToken& sheet, TMessage* message) {
    // The token is set first because the importer is made from the address of this member.
    sheetToken = sheet;
    importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
}

void CXCLTranslator::EndSheet() {
    // Taken down in the reverse order of BeginSheet: the importer goes before the token it was
    // made from is emptied.
    importer.reset();
    sheetToken = TToken();
}

TToken CXCLTranslator::NewSheetComponent() {
    TToken* made = CTCreateElementF(&documentToken, kXclSheetComponentClass);
    if (!made) ThrowError(kStatusXclUnreadable);
    // The token is copied out before the created element is released; the caller gets a plain
    // value and has nothing to free.
    TToken token = *made;
    made->Release();
    return token;
}

// Adds one entry to sheetList, from a BOUNDSHEET record or, in a BIFF4 workbook, from a bundle
// record. Both callers leave `in` at the name's length byte. Nothing of the sheet itself is read
// yet; FinishSheet does that later from bofPosition.
void CXCLTranslator::ReadBoundSheet(const TBIFFRecord&, TBIFFReader& in, int32_t bofPosition,
                                    uint8_t visibility, TMessage* message) {
    const uint8_t length = in.U8();
    TempRef<CStr> name(ReadBIFFString(in, length));
    TSheetEntry entry;
    entry.bofPosition = bofPosition;
    entry.name = name->ToUTF16();
    if (visibility == 0) {
        // The first visible sheet fills the import's target.
        if (sheetToken.Object()) {
            // The target passes to this entry and the member is emptied, so the next visible sheet
            // finds none and gets a new component.
            entry.token = sheetToken;
            sheetToken = TToken();
        } else {
            entry.token = NewSheetComponent();
        }
        entry.importer = std::make_unique<TSpImporter>(&entry.token, message, false);
        if (!name->IsEmpty()) {
            TValue named;
            named.Set(name.Get(), kTypeCStr);
            entry.token.SetProperty(kXclPropComponentName, &named, 0);
        }
    }
    // A hidden sheet is listed too, but without a token or an importer; the loops over the list
    // skip such entries, so its contents are not read.
    sheetList->push_back(std::move(entry));
}

// Makes the given sheet the current one, reads it if `read` is set, recalculates it and lets it
// go. An exception from reading is handed back through `failure` instead of thrown, so that the
// remaining sheets are finished too. Both callers pass `read` as false once a failure is held, so
// the first one is never overwritten and lost.
void CXCLTranslator::FinishSheet(const TToken& token, std::unique_ptr<TSpImporter>& sheetImporter,
                                 bool read, int32_t start, TMessage* message, bool setUp,
                                 CException** failure) {
    sheetToken = token;
    filledSheets.push_back(token);
    importer = std::move(sheetImporter);
    auto* component = dynamic_cast<CMivoComponent*>(token.Object());
    // The component stays marked as initializing while its cells arrive. The mark is taken off
    // after the try block, so also when reading failed, and before the recalculation.
    if (component) component->SetInitializing(true);
    if (read) {
        try {
            ReadSheet(start, setUp, message);
        } catch (CException* e) {
            *failure = e;
        }
    }
    if (component) component->SetInitializing(false);
    RecalcSheet(token);
    EndSheet();
}

// Works in two passes: the globals at position 0 fill the list of sheets through sheetList, then
// each visible sheet is read from its own BOF. The tables stay bound across both. A failure is
// held until all sheets are finished and the tables unbound, and only then thrown; otherwise the
// first visible sheet is left as the current one.
void CXCLTranslator::ReadWorkbook(TMessage* message) {
    stream->SetPos(0);
    xfTable->Bind(this);
    fontTable->Bind(this);
    std::vector<TSheetEntry> sheets;
    sheetList = &sheets;
    CException* failure = nullptr;
    TToken first;
    try {
        ReadRecords(0, message);
    } catch (CException* e) {
        failure = e;
    }
    // Clears what the globals pass left as the current sheet; FinishSheet sets its own for each
    // entry.
    EndSheet();
    const int32_t end = stream->EoF();
    for (TSheetEntry& entry : sheets) {
        if (!entry.token.Object()) continue;
        // A BOF outside the stream, or at the globals, names no sheet of this workbook.
        const bool inside = entry.bofPosition > 0 && entry.bofPosition < end;
        if (!inside && !failure) failure = new CErrorException(kStatusXclUnreadable);
        if (!first.Object()) first = entry.token;
        FinishSheet(entry.token, entry.importer, !failure, entry.bofPosition, message, false,
                    &failure);
    }
    // The list is a local of this method, so the member must not go on pointing at it after the
    // return.
    sheetList = nullptr;
    sheets.clear();
    xfTable->Unbind();
    fontTable->Unbind();
    if (failure) throw failure;
    if (!first.Object()) ThrowError(kStatusXclUnreadable);
    sheetToken = first;
}

// First looks for the bundle header and checks it, then walks again from the start to list the
// bundled worksheets, and only then reads them. Each bundled sheet is read with its own fonts and
// formats (setUp is true), since this layout has no globals to share them.
void CXCLTranslator::ReadBIFF4Workbook(TMessage* message) {
    TBIFFRecord record;
    int32_t position = 0;
    bool header = false;
    while (ReadRecordAt(position, &record)) {
        const int32_t next = position + 4 + static_cast<int32_t>(record.body.size());
        if (record.id == kRecBundleHeader) {
            TBIFFReader in(record);
            if (static_cast<int64_t>(in.U32()) < next) ThrowError(kStatusXclUnreadable);
            header = true;
            break;
        }
        position = next;
    }
    (void)header;
    std::vector<TSheetEntry> sheets;
    sheetList = &sheets;
    CException* failure = nullptr;
    try {
        position = 0;
        while (ReadRecordAt(position, &record) && record.id != kRecEOF) {
            int32_t next = position + 4 + static_cast<int32_t>(record.body.size());
            if (record.id == kRecBundleSheet) {
                TBIFFReader in(record);
                const uint32_t offset = in.U32();
                TBIFFRecord bof;
                // If no record can be read where the sheet should begin, the listing stops, but
                // the sheets found before it are still read.
                if (!ReadRecordAt(next, &bof)) break;
                TBIFFReader body(bof);
                uint16_t type = 0;
                if (bof.id == kRecBOF4) {
                    version = kBIFF4;
                    type = BOFType(body);
                } else {
                    const uint16_t bofVersion = body.U16();
                    if (version == 0) version = bofVersion;
                    if (bofVersion > kBIFF8) ThrowError(kStatusXclUnreadable);
                    type = body.U16();
                }
                // Only worksheets become entries. Chart and macro sheets are just counted, and the
                // walk steps over them like the rest.
                if (type == kBOFWorksheet)
                    ReadBoundSheet(record, in, next, 0, message);
                else if (type == kBOFChart)
                    ++counters[kXclChartSheets];
                else if (type == kBOFMacroSheet)
                    ++counters[kXclMacroSheets];
                // The offset counts from the end of the bundle record. With the record at 100 and
                // a body of 10 bytes, `next` is 114, and an offset of 500 leads on to 614. The sum
                // is made in 64 bits because the offset may use all 32; it is cut down again only
                // after the test against the stream's end.
                const int64_t following = static_cast<int64_t>(next) + offset;
                // The walk only goes forward; a bundle that points back ends it.
                if (following <= position || following > stream->EoF()) break;
                next = static_cast<int32_t>(following);
            } else if (record.id == kRecSkippedA3) {
                ++counters[kXclSkippedA3];
            }
            position = next;
        }
    } catch (CException* e) {
        failure = e;
    }
    TToken first;
    for (TSheetEntry& entry : sheets) {
        if (!entry.token.Object()) continue;
        if (!first.Object()) first = entry.token;
        // Each bundled sheet starts without the colours kept for the one before it.
        palette.clear();
        FinishSheet(entry.token, entry.importer, !failure, entry.bofPosition, message, true,
                    &failure);
    }
    sheetList = nullptr;
    sheets.clear();
    if (failure) throw failure;
    // A bundle without worksheets is not an error here, unlike in ReadWorkbook: the import's
    // target, or a new component if there is none, is returned as an empty sheet.
    if (!first.Object()) {
        first = sheetToken.Object() ? sheetToken : NewSheetComponent();
        filledSheets.push_back(first);
    }
    sheetToken = first;
}
