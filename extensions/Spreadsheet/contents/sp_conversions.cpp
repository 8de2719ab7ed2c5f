// Conversions between cell records and the program's values and texts, the value type a cell
// style gives a cell, and the preparation of data from outside before it is stored.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"

#include "calc/format/format_list.h"
#include "calc/formula/formula_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "word/small_text.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTypeTime = 0x000AF840;
// The width a formatted number may take: no limit.
constexpr int32_t kSpWidestText = 0x7FFFFFFF;
// These four codes are used only by MatchDefCellType, as kinds of value a cell may accept. Scan
// and the conversion methods never produce them.
constexpr uint32_t kTypeTextAccess = 0x00070042;
constexpr uint32_t kTypeComponent = 0x01454842;
constexpr uint32_t kTypeScrap = 0x0164E842;
constexpr uint32_t kTypeCellPart = 0x01653840;

// Private Use code points that stand in for return, vertical tab and tab inside stored cell text.
// ConvertSpecWhiteChars swaps them in both directions, one character for one character.
constexpr char16_t kStoredReturn = 0xE832;
constexpr char16_t kStoredVerticalTab = 0xE831;
constexpr char16_t kStoredTab = 0xE830;

// The longest text a cell takes, in bytes, and the longest that is scanned as a number, in
// characters (from outside) and bytes (on entry).
constexpr int32_t kSpMaxTextBytes = 0x7FFF;
// The two scan limits describe the same length: 250 UTF-16 characters are 500 bytes. Longer text
// is not scanned and stays text.
constexpr int32_t kSpScanCharacters = 250;
constexpr uint32_t kSpScanEntryBytes = 500;
// Scanner modes: outside data, outside data in the second mode, entry, entry in the second mode.
constexpr uint16_t kScanOutside = 7943;
constexpr uint16_t kScanOutsideSecond = 8007;
constexpr uint16_t kScanEntry = 5895;
constexpr uint16_t kScanEntrySecond = 5959;
// Bits of the flags argument of TransferData2ValidType. The second one only picks the scanner
// mode, so it has no effect unless the first is set as well.
constexpr uint16_t kTransferScan = 0x01;
constexpr uint16_t kTransferSecondScan = 0x20;

// A text's value of UTF-16 bytes.
void SetText(TValue* out, const std::u16string& text) {
    out->Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
}

// The text as a number or a date, by the scanner, into *out; false when it reads as none.
bool Scan(const std::u16string& text, uint16_t mode, TValue* out) {
    THandle h(const_cast<char16_t*>(text.data()));
    TValue result;
    const int n =
        TArithmetic::TextToValue(&h, nullptr, static_cast<int>(text.size() * 2),
                                 static_cast<int16_t>(kEncodingUnicode), nullptr, mode, &result);
    // The scanner reports how many bytes it used, and a partial reading is refused. For a text of
    // 5 characters the count must be 10; if only the first 2 characters read as a number, the
    // count is 4 and the text stays text.
    if (n <= 0 || static_cast<size_t>(n) != text.size() * 2) return false;
    switch (result.Type()) {
    case kTypeFixed: {
        // Fixed is 16.16, so the raw value 0x18000 gives 98304 / 65536 = 1.5. A double holds each
        // 16.16 and 32-bit integer value exactly, so callers meet one number type without loss.
        const double d = result.GetFixed() / 65536.0;
        out->Set(kTypeDouble, &d, 8, false);
        return true;
    }
    case kTypeInt32: {
        const double d = result.GetInt32();
        out->Set(kTypeDouble, &d, 8, false);
        return true;
    }
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeTime:
        out->Set(&result, true);
        return true;
    default:
        // A result of another type counts as no reading. *out is written only on the successful
        // paths, so callers can go on with it as it was.
        return false;
    }
}

// Copies UTF-16 bytes into a string of its own, so the result can be edited and outlives the
// source buffer. The length is in bytes and an odd last byte is dropped: 5 bytes give 2
// characters. A null pointer gives an empty string.
std::u16string TextOf(const uint8_t* bytes, uint32_t length) {
    if (!bytes) return {};
    std::u16string s(length / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), bytes, s.size() * 2);
    return s;
}

// Takes the text by value because the conversion to the stored form edits it in place. Only the
// kind bits of the flags change; the others, such as the formula flag, are kept.
void StoreText(TExtendedDataParams* record, std::u16string text) {
    CSpContents::ConvertSpecWhiteChars(true, text.data(), static_cast<int32_t>(text.size()));
    record->SetPayload(text.data(), static_cast<uint32_t>(text.size() * 2));
    record->flags = static_cast<uint16_t>((record->flags & ~kCellKindMask) | kCellKindText);
}

// The part of several lines that the cell shows when it holds the text already (the text in
// its stored form), else 0.
uint32_t PartShowingText(CSpContents* sheet, int32_t index, const uint8_t* payload,
                         uint32_t length) {
    // Each condition guards the calls after it: there must be a cell list and a rich-text server,
    // and the index must name a cell in use whose kind is a part, before its value1 may be read as
    // a part number.
    CCellDataList* cells = sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
    CSmallText* server = sheet->RichTextServer();
    if (!cells || !server || index <= 0 || !cells->InUse(index) ||
        (cells->FlagsAt(index) & kCellKindMask) != kCellKindSmallText2)
        return 0;
    TCellDataSp record;
    cells->GetCellData(index, &record);
    if (!server->PartExists(record.value1)) return 0;
    // The payload holds stored marks while the server's text is compared with plain characters, so
    // a copy is converted back first. Without this, a text containing a tab or a return would
    // never match its own part.
    std::u16string text(reinterpret_cast<const char16_t*>(payload), length / 2);
    CSpContents::ConvertSpecWhiteChars(false, text.data(), static_cast<int32_t>(text.size()));
    return server->Text(record.value1) == text ? record.value1 : 0;
}

} // namespace

// Works in place and never changes the length, so buffers and byte counts stay valid. Text already
// in the target form passes through unchanged, which makes a repeated conversion harmless. A null
// text or a count of zero or less does nothing.
void CSpContents::ConvertSpecWhiteChars(bool toStored, char16_t* text, int32_t count) {
    if (!text || count <= 0) return;
    // The two tables are paired by position, so a new entry must go into both at the same index
    // and the loop bound must grow with them.
    static constexpr char16_t kPlain[] = {13, 11, 9};
    static constexpr char16_t kStored[] = {kStoredReturn, kStoredVerticalTab, kStoredTab};
    for (int32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            // No stored mark equals a plain character, so a character just replaced cannot match
            // again in the remaining passes of the inner loop.
            if (toStored && text[i] == kPlain[k])
                text[i] = kStored[k];
            else if (!toStored && text[i] == kStored[k])
                text[i] = kPlain[k];
        }
}

void CSpContents::DefaultValType2Value(uint32_t bits, TValue* out) {
    // Style bits other than the text and wrapped types are reported as the automatic type.
    const uint32_t code = bits == kStyleValueTypeText      ? kCellTypeText
                          : bits == kStyleValueTypeWrapped ? kCellTypeWrapped
                                                           : kCellTypeAuto;
    out->AddToList(kTypeEnumeration, code, true);
}

// Text and wrapped styles accept only text access. Styles below them, the automatic ones, accept
// any type in the table, and a type missing from it is refused.
bool CSpContents::MatchDefCellType(uint32_t bits, uint32_t valueType) {
    if (bits >= kStyleValueTypeText) return valueType == kTypeTextAccess;
    static constexpr uint32_t kAuto[] = {kTypeFixed,    kTypeDouble,  kTypeTextAccess,
                                         kTypeDateTime, kTypeTime,    kTypeComponent,
                                         kTypeScrap,    kTypeCellPart};
    for (uint32_t t : kAuto)
        if (t == valueType) return true;
    return false;
}

// Clears the value first, so a record whose kind has no case here leaves it empty. Text is handed
// over in its stored form, with the marks for tabs and returns still in it; Data2CStr is the
// method that turns them back.
void CSpContents::Data2Value(const TExtendedDataParams* record, TValue* value, bool) {
    value->Dispose();
    switch (record->Kind()) {
    case kCellKindError:
        value->Set(kTypeCalcError, record->value1);
        break;
    case kCellKindFixed:
        // value1 already is the raw 16.16 number, so it passes unscaled and the value stays a
        // fixed one.
        value->Set(kTypeFixed, record->value1);
        break;
    case kCellKindDouble:
    case kCellKindDate:
    case kCellKindTime: {
        const double d = record->Double();
        // The three kinds share one 8-byte double, and only the type code tells a number from a
        // date or a time.
        const uint32_t type = record->Kind() == kCellKindDouble ? kTypeDouble
                              : record->Kind() == kCellKindDate ? kTypeDateTime
                                                                : kTypeTime;
        value->Set(type, &d, 8, false);
        break;
    }
    case kCellKindText:
        value->Set(kTypeUnicodeText, record->payload, static_cast<int16_t>(record->payloadLength),
                   false);
        break;
    default:
        // Rich-text parts and components come with their stores; other kinds hold nothing.
        break;
    }
}

// Fills the record from a value. The payload pointer is reset without being freed, so the record
// must not own a buffer on entry. Only the kind bits of the flags are cleared, and a null or empty
// value leaves them at zero. Fixed numbers are stored as doubles, and what cannot be converted
// becomes the no-value error.
void CSpContents::Value2Data(const TValue* value, TExtendedDataParams* record) {
    record->payload = nullptr;
    record->payloadLength = 0;
    record->payloadCapacity = 0;
    record->flags = static_cast<uint16_t>(record->flags & ~kCellKindMask);
    record->value1 = record->value2 = 0;
    auto setKind = [&](uint16_t kind) {
        record->flags = static_cast<uint16_t>((record->flags & ~kCellKindMask) | kind);
    };
    auto error = [&] {
        setKind(kCellKindError);
        record->value1 = kCalcErrorNoValue;
    };
    if (!value || value->IsEmpty()) return;
    switch (value->Type()) {
    case kTypeFixed:
        setKind(kCellKindDouble);
        record->SetDouble(value->GetFixed() / 65536.0);
        return;
    case kTypeDouble:
        setKind(kCellKindDouble);
        record->SetDouble(value->GetDouble());
        return;
    case kTypeCalcError:
        setKind(kCellKindError);
        record->value1 = static_cast<uint32_t>(value->payload);
        return;
    case kTypeDateTime:
    case kTypeTime: {
        setKind(value->Type() == kTypeDateTime ? kCellKindDate : kCellKindTime);
        double d = 0;
        // For dates and times the payload is the address of an 8-byte double. A payload of zero
        // stores 0.
        if (value->payload) std::memcpy(&d, reinterpret_cast<const void*>(value->payload), 8);
        record->SetDouble(d);
        return;
    }
    case kTypeUnicodeText:
        StoreText(record, TextOf(reinterpret_cast<const uint8_t*>(value->payload),
                                 static_cast<uint32_t>(value->size)));
        return;
    default:
        break;
    }
    // Other numeric types go through a conversion to double. An exception is released here and
    // does not reach the caller; d then stays null and the record becomes an error.
    if (value->Kind() == kKindNumeric) {
        TValue* d = nullptr;
        try {
            d = value->Convert(kTypeDouble);
        } catch (CException* e) {
            e->Release();
        }
        if (!d) return error();
        setKind(kCellKindDouble);
        record->SetDouble(d->GetDouble());
        d->Release();
        return;
    }
    // Whatever is left is stored as the text it converts to, with the same handling of a failed
    // conversion.
    TValue* text = nullptr;
    try {
        text = value->Convert(kTypeUnicodeText);
    } catch (CException* e) {
        e->Release();
    }
    if (!text) return error();
    StoreText(record, TextOf(reinterpret_cast<const uint8_t*>(text->payload),
                             static_cast<uint32_t>(text->size)));
    // Released only now because TextOf reads from its payload.
    text->Release();
}

CFormatList* CSpContents::NumberFormats() const {
    CMivoDocument* document = MivoDocument();
    return document ? document->FormatList() : nullptr;
}

// Writes the text of a record into the given string, or into a new one that the caller must
// release. A kind outside the range returns the argument unchanged, which may be null. Without
// coordinates no cell format applies. The range tests need the kind codes to keep their order. A
// rich-text part passes the range test but has no case, so the string comes back as it was.
CStr* CSpContents::Data2CStr(const TExtendedDataParams* record, const T3DCoords* coords, CStr* into,
                             bool drawn) {
    const uint16_t kind = record->Kind();
    if (kind < kCellKindError || kind > kCellKindSmallText2) return into;
    CStr* out = into ? into : new CStr;
    // Numbers, dates and times of a cell are shown in the cell's number format.
    int16_t format = 0;
    CFormatList* formats = nullptr;
    if (coords && kind >= kCellKindFixed && kind <= kCellKindTime) {
        format = CellStyleOf(*coords).numberFormat;
        // Format 0 means the cell has no number format of its own. The formatter pointer then
        // stays null, and the cases below use the general conversion.
        if (format != 0) formats = NumberFormats();
    }
    switch (kind) {
    case kCellKindError:
        TArithmetic::ErrorToText(static_cast<int32_t>(record->value1), out);
        break;
    case kCellKindFixed:
    case kCellKindDouble: {
        // The signed cast keeps negative fixed numbers right: 0xFFFF8000 is -32768, which gives
        // -0.5, where the unsigned value would give 65535.5.
        const double d = kind == kCellKindFixed ? static_cast<int32_t>(record->value1) / 65536.0
                                                : record->Double();
        if (formats) {
            const TValue v = kind == kCellKindFixed ? TValue(kTypeFixed, record->value1)
                                                    : TValue(kTypeDouble, &d, 8, false);
            formats->PictureFormatForNumber(&v, kSpWidestText, nullptr, nullptr, nullptr, out,
                                            format, false, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, drawn);
            break;
        }
        TValue v(kTypeDouble, &d, 8, false);
        if (CStr* s = v.AcquireStr()) {
            *out = *s;
            s->Release();
        }
        break;
    }
    case kCellKindText: {
        std::u16string text = TextOf(record->payload, record->payloadLength);
        // The string receives plain returns and tabs; the conversion runs on the copy, so the
        // record keeps its stored marks.
        ConvertSpecWhiteChars(false, text.data(), static_cast<int32_t>(text.size()));
        *out = text.c_str();
        break;
    }
    case kCellKindDate:
    case kCellKindTime: {
        const double d = record->Double();
        if (formats) {
            const TValue v(kind == kCellKindDate ? kTypeDateTime : kTypeTime, &d, 8, false);
            formats->PictureFormatForDate(&v, kSpWidestText, nullptr, nullptr, nullptr, out, format,
                                          false, nullptr, 0, nullptr);
            break;
        }
        if (CStr* s = TArithmetic::SecondsToSystemText(d, kind == kCellKindDate ? 6 : 8, nullptr)) {
            *out = *s;
            s->Release();
        }
        break;
    }
    default:
        break;
    }
    return out;
}

// Prepares an outside value for a cell of the given type and returns 0 or a status. The output is
// cleared before the input is read, so the two must not be the same value. Empty input succeeds
// with an empty output. Text results are in stored form, numbers for automatic cells are doubles,
// and numbers for text cells become strings.
int32_t CSpContents::TransferData2ValidType(const TValue* in, TValue* out, uint16_t valueType,
                                            uint16_t flags) {
    out->Dispose();
    if (!in || in->IsEmpty()) return 0;
    const bool textType = valueType >= kStyleValueTypeText;
    const uint32_t type = in->Type();
    if (type == kTypeFixed || type == kTypeDouble || type == kTypeInt32 || type == kTypeCalcError ||
        type == kTypeDateTime || type == kTypeTime) {
        if (valueType > kStyleValueTypeWrapped) return kStatusSpBadValueType;
        if (!textType) {
            // Fixed and integer numbers are widened to double; doubles, errors, dates and times
            // keep their type.
            if (type == kTypeFixed || type == kTypeInt32) {
                const double d = type == kTypeFixed ? in->GetFixed() / 65536.0 : in->GetInt32();
                out->Set(kTypeDouble, &d, 8, false);
            } else {
                out->Set(const_cast<TValue*>(in), true);
            }
            return 0;
        }
        // A text cell gets the number's general text. It goes through a temporary record without
        // coordinates, so no cell's number format influences it.
        TExtendedDataParams record;
        Value2Data(in, &record);
        if (type == kTypeCalcError) {
            record.flags = kCellKindError;
            record.value1 = static_cast<uint32_t>(in->payload);
        }
        CStr text;
        Data2CStr(&record, nullptr, &text);
        FreeExtendedData(&record);
        CStr* made = CStr::Create(text);
        out->Set(made, kTypeCStr);
        made->Release(); // the value holds its own reference
        return 0;
    }
    std::u16string text;
    if (type == kTypeCStr) {
        CStr* s = in->AcquireStr();
        if (!s) return kStatusSpBadValueType;
        text = s->ToUTF16();
        s->Release();
    } else if (type == kTypeUnicodeText) {
        text = TextOf(reinterpret_cast<const uint8_t*>(in->payload),
                      static_cast<uint32_t>(static_cast<uint16_t>(in->size)));
    } else {
        return kStatusSpBadValueType;
    }
    // The limit is 32767 bytes, so 16383 characters (32766 bytes) pass and 16384 (32768 bytes) are
    // refused.
    if (text.size() * 2 > static_cast<size_t>(kSpMaxTextBytes)) return kStatusSpRangeOutside;
    // Scanning happens only on request, for automatic cells and short, non-empty text. When Scan
    // fails it has not touched the output, and the text is stored below as it came.
    if ((flags & kTransferScan) && !textType && !text.empty() &&
        text.size() <= static_cast<size_t>(kSpScanCharacters) &&
        Scan(text, (flags & kTransferSecondScan) ? kScanOutsideSecond : kScanOutside, out))
        return 0;
    ConvertSpecWhiteChars(true, text.data(), static_cast<int32_t>(text.size()));
    SetText(out, text);
    return 0;
}

// Adapts a new cell content to the value type of the cell's style and returns the kind that the
// record's content now has, which may differ from the one passed in. Automatic cells may turn
// typed text into a number, date or time; text cells turn numbers into text; wrapped cells turn
// text into a rich-text part.
uint16_t CSpContents::ApplyCellValueType(int32_t index, TUpdACellUpdParams* params, uint16_t kind,
                                         uint32_t typeBits, uint16_t options) {
    TExtendedDataParams* rec = params->record;
    // The style is looked up once per update and kept in params, where MatchTypedText and
    // NumberAsText read it; both need this step to come first.
    if (!(params->state & kUpdStyleLooked)) {
        params->style = CellStyleOf(params->coords);
        params->state |= kUpdStyleLooked;
    }
    if (typeBits < kStyleValueTypeText) {
        if (kind != kCellKindText || !(options & kSetCellApplyType) || rec->payloadLength == 0 ||
            rec->payloadLength > kSpScanEntryBytes)
            return kind;
        std::u16string text = TextOf(rec->payload, rec->payloadLength);
        // The payload has stored marks, while the scanner and the formats are given plain
        // characters.
        ConvertSpecWhiteChars(false, text.data(), static_cast<int32_t>(text.size()));
        TValue v;
        bool read = Scan(text, (options & kSetCellSecondScan) ? kScanEntrySecond : kScanEntry, &v);
        if (!(options & kSetCellNoFormatMatch))
            read = MatchTypedText(text, read, params, &v) || read;
        if (!read) return kind;
        const uint16_t scanned = v.Type() == kTypeDateTime ? kCellKindDate
                                 : v.Type() == kTypeTime   ? kCellKindTime
                                                           : kCellKindDouble;
        double d = 0;
        // The number is taken from v before the record's text is freed and replaced by it.
        std::memcpy(&d, reinterpret_cast<const void*>(v.payload), 8);
        FreeExtendedData(rec);
        rec->SetDouble(d);
        return scanned;
    }
    // Text cells take numbers as their texts.
    if (kind >= kCellKindFixed && kind <= kCellKindTime) kind = NumberAsText(params, kind);
    // A wrapped cell holds its text, typed or a formula's result, as a styled text of several
    // lines. A result that a recalculation gives again keeps the part that shows it.
    if (typeBits == kStyleValueTypeWrapped && kind == kCellKindText && rec->payloadLength > 0 &&
        rec->payloadLength <= INT16_MAX) {
        TValue text(kTypeUnicodeText, rec->payload, static_cast<int16_t>(rec->payloadLength),
                    false);
        // Only formula results look for an existing part to reuse; typed text gets a new part each
        // time.
        uint32_t part =
            (rec->flags & kCellHasFormula)
                ? PartShowingText(this, index, static_cast<const uint8_t*>(rec->payload),
                                  rec->payloadLength)
                : 0;
        if (!part) part = NewMultilinePart(&text, params->coords);
        if (part) {
            // The payload is freed only once a part exists. If none could be made, the record
            // keeps its text and the kind stays text.
            FreeExtendedData(rec);
            rec->value1 = part;
            rec->value2 = 0;
            return kCellKindSmallText2;
        }
    }
    return kind;
}

// Tries number formats on typed text, the cell's own first and then the document's. Returning
// false leaves *out untouched, so the caller's scanned value stays valid. Success by a document
// format may also change the cell's style, with an undo step saved before the change.
bool CSpContents::MatchTypedText(const std::u16string& text, bool scanned,
                                 TUpdACellUpdParams* params, TValue* out) {
    CFormatList* formats = NumberFormats();
    if (!formats) return false;
    // Text the scanner reads as a plain number only goes through the cell's own format; text
    // with more than digits, signs, a decimal point and spaces (thousands separators, percent
    // signs, date separators), or that the scanner did not read, may also find the format of
    // the document that reads it.
    // The signs and the decimal point are the ones numbers are read with.
    const TScanValueInfo* chars =
        MivoDocument() ? MivoDocument()->ScanControlChars() : TArithmetic::ApplScanInfo();
    // With a point as the decimal separator, "-12.5" is plain and "12%" is not, because the
    // percent sign is not in the list. Without scan information a fixed set of signs and the point
    // is used.
    const bool plain = std::all_of(text.begin(), text.end(), [chars](char16_t c) {
        if ((c >= u'0' && c <= u'9') || c == u' ' || c == u'e' || c == u'E') return true;
        if (!chars) return c == u'+' || c == u'-' || c == u'.';
        return c == chars->decimalSeparator || c == chars->minusSign || c == chars->plusSign ||
               c == chars->exponentLetter || c == chars->exponentLetterAlt || c == u'+' ||
               c == u'-';
    });
    const int16_t own = params->style.numberFormat;
    TValue value;
    if (own > 0 && formats->MatchesFormat(own, text.c_str(), &value, false)) {
        *out = value;
        return true;
    }
    if (scanned && plain) return false;
    const int32_t found = formats->AcquireMatchingFormat(text.c_str(), &value);
    if (found <= 0) return false;
    // Only numbers, dates and times go into the cell: another reading (a duration) changes
    // neither the value the scanner read nor the cell's format.
    if (value.Type() != kTypeDouble && value.Type() != kTypeDateTime && value.Type() != kTypeTime) {
        // The format found is given back on this path too, as it is after a successful match
        // below.
        formats->DeleteAt(static_cast<int16_t>(found));
        return false;
    }
    // The cell takes the format that read its text, unless its style keeps its formatting.
    if (found != own && found <= INT16_MAX && !(params->style.flags & kStyleFormatProtected) &&
        cellStyles) {
        T3DRange cell;
        cell = params->coords;
        // The entry's undo step gives the cell its style back.
        if (CUndoSp* undo = Undoer()) undo->SaveStylesFor(TRangeList(cell));
        // A format that changes is the entry's change even where the value stays.
        if (cellStyles->ChangeRangeStyles(cell, [&](TCellStyle* style) {
                // Returning 0 for a style that already has the format keeps it out of the count,
                // so a change is recorded only when a style really changed.
                if (style->numberFormat == found) return 0;
                style->numberFormat = static_cast<int16_t>(found);
                return kStatusCellStyleChanged;
            }) > 0)
            CountStoredChange();
        // Keeps the cached style in step with the cell, since later steps of the same update read
        // it from params and do not look it up again.
        params->style.numberFormat = static_cast<int16_t>(found);
    }
    formats->DeleteAt(static_cast<int16_t>(found));
    *out = value;
    return true;
}

// Turns a number, date or time into the text its format shows and returns the new kind. In a style
// that shows zero as empty, 0 becomes an empty cell, except for a date, whose 0 is still written
// out as text.
uint16_t CSpContents::NumberAsText(TUpdACellUpdParams* params, uint16_t kind) {
    TExtendedDataParams* rec = params->record;
    const double number =
        kind == kCellKindFixed ? static_cast<int32_t>(rec->value1) / 65536.0 : rec->Double();
    if ((params->style.flags & kStyleZeroAsEmpty) && number == 0 && kind != kCellKindDate) {
        rec->value1 = rec->value2 = 0;
        return kCellKindNone;
    }
    // The text the cell's number format shows (the general format for a cell without one).
    CStr text;
    if (CFormatList* formats = NumberFormats()) {
        const uint32_t type = kind == kCellKindDate   ? kTypeDateTime
                              : kind == kCellKindTime ? kTypeTime
                                                      : kTypeDouble;
        formats->ValueToText(params->style.numberFormat, number, type, &text);
    } else {
        Data2CStr(rec, nullptr, &text);
    }
    // The number and its text have been read out by now, so the old content can go before
    // StoreText puts the new payload in.
    FreeExtendedData(rec);
    rec->value1 = rec->value2 = 0;
    StoreText(rec, text.ToUTF16());
    return kCellKindText;
}
