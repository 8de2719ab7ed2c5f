#include "extensions/dbfio/dbf_reader.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/number_text/arithmetic.h"

#include <cstring>

TClass CDBFReader::sClass(kCDBFReaderClassTag, kCObjectClassTag, 0, &CDBFReader::RegisterClass);

namespace {

constexpr uint8_t kVersionDBaseII = 0x02;
// A dBASE II header is 8 bytes and its descriptors 16; the records start at 520 (not 521).
constexpr int32_t kHeaderBytesII = 8;
constexpr int32_t kHeaderBytes = 32;
constexpr uint16_t kHeaderLengthII = 520;
constexpr int32_t kDescBytesII = 16;
constexpr int32_t kDescBytes = 32;
constexpr uint8_t kDescTerminator = 0x0D;
constexpr int32_t kNameBytes = 11;
constexpr int32_t kLargestRecord = 32767;
constexpr int32_t kLargestRecordII = 1000;
constexpr uint8_t kLargestMonth = 12;
constexpr uint8_t kLargestDay = 31;

// Field contents.
constexpr int32_t kDateChars = 8;
constexpr int32_t kBinaryNumberBytes = 8;
constexpr int32_t kIntegerBytes = 4;
constexpr int32_t kJulianDay1904 = 2416481;
constexpr int32_t kMillisecondsPerDay = 86400000;
// Number fields: signs, decimals, exponents and blanks around the digits, read as integers or
// reals with the exchange settings.
constexpr uint16_t kNumberScanFlags = kScanSign | kScanDecimals | kScanExponent | kScanTrimBlanks |
                                      kScanSylk | kScanWantInteger | kScanWantReal;
static_assert(kNumberScanFlags == 847);

// Memo files.
constexpr int32_t kMemoRefBinary = 4;
constexpr int32_t kMemoRefDigits = 10;
constexpr uint16_t kMemoBlockDefault = 512;
constexpr uint16_t kMemoBlockFoxDefault = 64;
constexpr int32_t kMemoPieceBytes = 512;
constexpr uint8_t kMemoEnd = 0x1A;
constexpr uint32_t kMemoBlockSignature = 0x0008FFFF;
constexpr int32_t kMemoBlockHeader = 8;
constexpr uint32_t kFoxMemoText = 1;

const int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

struct TMarkEncoding {
    uint8_t mark;
    uint16_t encoding;
};
const TMarkEncoding kMarkEncodings[] = {
    {0x01, 1024}, {0x02, 1874}, {0x03, 512},  {0x04, 256},  {0x64, 1876}, {0x65, 1889},
    {0x66, 1890}, {0x67, 1885}, {0x6A, 1761}, {0x6B, 1881}, {0x96, 263},  {0x97, 285},
    {0x98, 262},  {0xC8, 750},  {0xC9, 716},  {0xCA, 674},  {0xCB, 673},
};

TDBFDialect DialectOf(uint8_t version) {
    switch (version) {
    case 0x02:
    case 0x82:
        return kDbfDialectII;
    case 0x03:
    case 0x83:
        return kDbfDialectIII;
    case 0x04:
    case 0x7B:
    case 0x8A:
    case 0x8E:
        return kDbfDialectIV;
    case 0x05:
    case 0x8B:
        return kDbfDialectV;
    case 0x30:
    case 0xB0:
    case 0xF5:
        return kDbfDialectFoxPro;
    default:
        return kDbfDialectNone;
    }
}

bool Available(TStream* s, int64_t n) {
    return n >= 0 && static_cast<int64_t>(s->EoF()) - s->GetPos() >= n;
}

CObject* MakeDbfReader() {
    return new CDBFReader;
}

} // namespace

int32_t TDBFFieldDesc::NameLength() const {
    const void* zero = std::memchr(name, 0, kNameBytes);
    const int32_t n =
        zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - name) : kNameBytes;
    return n > 0 ? n : 1;
}

bool TDBFHeader::HeaderFromStream(TStream* s) {
    if (!Available(s, 1)) ThrowError(kStatusDbfDamaged);
    version = s->ReadByte();
    if (version == kVersionDBaseII) {
        if (!Available(s, kHeaderBytesII - 1)) ThrowError(kStatusDbfDamaged);
        int16_t count = 0;
        *s >> count;
        recordCount = count;
        s->Read(3, date);
        *s >> recordLength;
        headerLength = kHeaderLengthII;
        transaction = encryption = index = codePageMark = 0;
    } else {
        if (!Available(s, kHeaderBytes - 1)) ThrowError(kStatusDbfDamaged);
        s->Read(3, date);
        *s >> recordCount >> headerLength >> recordLength;
        s->SetPos(2, 1);
        transaction = s->ReadByte();
        encryption = s->ReadByte();
        s->SetPos(12, 1);
        index = s->ReadByte();
        codePageMark = s->ReadByte();
        s->SetPos(2, 1);
    }
    encoding = kDbfDefaultEncoding;
    dialect = kDbfDialectNone;
    if (s->EoF() < headerLength) ThrowError(kStatusDbfDamaged);
    dialect = DialectOf(version);
    if (dialect == kDbfDialectNone) return false;
    if (date[1] > kLargestMonth || date[2] > kLargestDay) return false;
    if (recordCount < 0) return false;
    const int32_t largest = dialect == kDbfDialectII ? kLargestRecordII : kLargestRecord;
    if (recordLength < 1 || recordLength > largest) return false;
    if (transaction != 0 || encryption != 0) return false;
    if (const uint16_t e = CDBFReader::EncodingForCodePageMark(codePageMark))
        encoding = e;
    else
        codePageMark = 0;
    return true;
}

void CDBFReader::RegisterClass() {
    RegisterMaker(sClass.tag, &MakeDbfReader);
}

CDBFReader::CDBFReader() = default;

CDBFReader::CDBFReader(TStream* t, CFixedList* f) : table(t), fields(f) {
    if (table) table->AddRef();
    if (fields) fields->AddRef();
}

CDBFReader::~CDBFReader() {
    if (table) table->Release();
    if (fields) fields->Release();
}

int32_t CDBFReader::FieldCount() const {
    return fields ? fields->Count() : 0;
}

TDBFFieldDesc CDBFReader::Field(int32_t i) const {
    TDBFFieldDesc field;
    if (fields && i >= 1 && i <= fields->Count()) fields->GetAt(i, &field);
    return field;
}

void CDBFReader::SetField(int32_t i, const TDBFFieldDesc& field) {
    if (fields && i >= 1 && i <= fields->Count()) fields->ReplaceAt(i, &field);
}

uint16_t CDBFReader::EncodingForCodePageMark(uint8_t mark) {
    for (const TMarkEncoding& m : kMarkEncodings)
        if (m.mark == mark) return m.encoding;
    return 0;
}

void CDBFReader::ReadHeader() {
    if (!table || !fields) ThrowError(kStatusDbfDamaged);
    table->SetPos(0);
    if (!header.HeaderFromStream(table)) {
        if (header.dialect == kDbfDialectNone) ThrowError(kStatusDbfNotATable);
        if (header.encryption) ThrowError(kStatusDbfEncrypted);
        ThrowError(kStatusDbfDamaged);
    }
    const bool two = header.dialect == kDbfDialectII;
    const int32_t descBytes = two ? kDescBytesII : kDescBytes;
    const int32_t first = two ? kHeaderBytesII : kHeaderBytes;
    hasMemo = false;
    int32_t count = 0;
    int32_t last = table->GetPos();
    TDBFFieldDesc field;
    while (true) {
        last = table->GetPos();
        // Descriptors past the header length could never pass the length check below.
        if (last + 1 > header.headerLength) ThrowError(kStatusDbfDamaged);
        if (!ReadFieldDesc(&field)) break;
        fields->InsertBefore(fields->Count() + 1, &field, true);
        if (field.type == 'M') hasMemo = true;
        ++count;
    }
    table->SetPos(last);
    const uint8_t terminator = table->ReadByte();
    if (terminator != kDescTerminator && terminator != 0) ThrowError(kStatusDbfDamaged);
    if (count == 0) ThrowError(kStatusDbfDamaged);
    if (header.headerLength < descBytes * count + first + 1) ThrowError(kStatusDbfDamaged);
}

bool CDBFReader::ReadFieldDesc(TDBFFieldDesc* f) {
    if (!Available(table, 1)) ThrowError(kStatusDbfDamaged);
    uint8_t bytes[kNameBytes];
    bytes[0] = table->ReadByte();
    if (bytes[0] == kDescTerminator || bytes[0] == 0) return false;
    const bool two = header.dialect == kDbfDialectII;
    if (!Available(table, (two ? kDescBytesII : kDescBytes) - 1)) ThrowError(kStatusDbfDamaged);
    table->Read(kNameBytes - 1, bytes + 1);
    *f = TDBFFieldDesc();
    f->type = table->ReadByte();
    if (!two) table->SetPos(4, 1);
    f->length = table->ReadByte();
    if (two) table->SetPos(2, 1);
    f->decimals = table->ReadByte();
    if (!two) {
        table->SetPos(2, 1);
        f->workArea = table->ReadByte();
        table->SetPos(2, 1);
        f->flags = table->ReadByte();
        table->SetPos(8, 1);
    }
    // The name: blanks and zero bytes around it dropped, control characters shown as '?'.
    auto blank = [](uint8_t b) { return b == ' ' || b == 0; };
    int32_t start = 0;
    while (start < kNameBytes && blank(bytes[start]))
        ++start;
    if (start == kNameBytes) {
        f->name[0] = '?';
        return true;
    }
    int32_t end = kNameBytes - 1;
    while (end > start && blank(bytes[end]))
        --end;
    int32_t n = 0;
    for (int32_t i = start; i <= end; ++i) {
        const uint8_t b = bytes[i];
        if (b == 0) break;
        f->name[n++] = (b < 0x20 || b == 0x7F) ? '?' : b;
    }
    if (n < kNameBytes) f->name[n] = 0;
    return true;
}

int32_t CDBFReader::FieldEnd(int32_t length) {
    const int32_t end = table->GetPos() + length;
    if (length < 0 || end > table->EoF()) {
        table->SetPos(table->EoF());
        return -1;
    }
    return end;
}

bool CDBFReader::Refuse(int32_t end) {
    if (end >= 0) table->SetPos(end);
    return false;
}

bool CDBFReader::ReadFieldBytes(int32_t length, std::string* bytes) {
    const int32_t end = FieldEnd(length);
    if (end < 0) return false;
    bytes->resize(static_cast<size_t>(length));
    if (length) table->Read(length, bytes->data());
    return true;
}

bool CDBFReader::ReadLogical(const TDBFFieldDesc& field, uint8_t* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length < 1) return Refuse(end);
    const uint8_t b = table->ReadByte();
    table->SetPos(end);
    switch (b) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        *out = 1;
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        *out = 0;
        return true;
    default:
        return false;
    }
}

double CDBFReader::DayNumber(int32_t y, int32_t month, int32_t day) {
    const int32_t leap = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 1 : 0;
    int32_t days = 365 * y + y / 4 - y / 100 + y / 400 - leap - 695421;
    days += kDaysBeforeMonth[month - 1] + (month > 2 ? leap : 0) + day;
    return days;
}

bool CDBFReader::ReadDate(const TDBFFieldDesc& field, double* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length < kDateChars) return Refuse(end);
    uint8_t c[kDateChars];
    table->Read(kDateChars, c);
    table->SetPos(end);
    // Year digits, then a month tens digit 0-1 and a day tens digit 0-3.
    const char highest[kDateChars] = {'9', '9', '9', '9', '1', '9', '3', '9'};
    for (int32_t i = 0; i < kDateChars; ++i)
        if (c[i] < '0' || c[i] > highest[i]) return false;
    auto digits = [&](int from, int n) {
        int32_t v = 0;
        for (int i = from; i < from + n; ++i)
            v = v * 10 + (c[i] - '0');
        return v;
    };
    const int32_t year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    *out = DayNumber(year, month, day);
    return true;
}

bool CDBFReader::ReadDouble(const TDBFFieldDesc& field, double* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length != kBinaryNumberBytes) return Refuse(end);
    uint32_t low = 0, high = 0;
    *table >> low >> high;
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
    std::memcpy(out, &bits, sizeof *out);
    return true;
}

bool CDBFReader::ReadCurrency(const TDBFFieldDesc& field, double* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length != kBinaryNumberBytes) return Refuse(end);
    uint32_t low = 0;
    int32_t high = 0;
    *table >> low >> high;
    *out = high * 429496.7296 + low * 0.0001;
    return true;
}

bool CDBFReader::ReadInteger(const TDBFFieldDesc& field, int32_t* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length != kIntegerBytes) return Refuse(end);
    *table >> *out;
    return true;
}

bool CDBFReader::ReadDateTime(const TDBFFieldDesc& field, double* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length != kBinaryNumberBytes) return Refuse(end);
    int32_t day = 0, ms = 0;
    *table >> day >> ms;
    if (ms < 0 || ms >= kMillisecondsPerDay) return false;
    *out =
        static_cast<double>(day) - kJulianDay1904 + static_cast<double>(ms) / kMillisecondsPerDay;
    return true;
}

bool CDBFReader::ReadNumber(const TDBFFieldDesc& field, double* out) {
    const int32_t end = FieldEnd(field.length);
    if (end < 0 || field.length < 1) return Refuse(end);
    TValue value;
    int answer = -1;
    try {
        table->MarkText(kDbfNumberEncoding);
        answer = TArithmetic::TextToValue(nullptr, table, field.length, kDbfNumberEncoding,
                                          TArithmetic::SylkScanInfo(), kNumberScanFlags, &value);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        answer = -1;
    }
    table->SetPos(end);
    if (answer <= 0 || value.IsEmpty()) return false;
    *out = value.GetDouble();
    return true;
}

bool CDBFReader::ReadMemoHeader(TStream* memo) {
    if (!memo) return false;
    memoHeader = TDBFMemoHeader();
    memo->SetPos(0);
    try {
        switch (header.dialect) {
        case kDbfDialectIII:
        case kDbfDialectIV:
        case kDbfDialectV: {
            if (!Available(memo, 22)) return false;
            *memo >> memoHeader.nextFreeBlock >> memoHeader.blockSizeWord;
            memo->Read(8, memoHeader.fileName);
            uint8_t v = memo->ReadByte();
            if (v < 3 || v > 5) v = static_cast<uint8_t>(header.dialect + 1);
            memoHeader.memoVersion = v;
            memo->SetPos(3, 1);
            *memo >> memoHeader.blockLength;
            break;
        }
        case kDbfDialectFoxPro: {
            memo->SetSex(true);
            if (!Available(memo, 8)) return false;
            *memo >> memoHeader.nextFreeBlock;
            memo->SetPos(2, 1);
            *memo >> memoHeader.blockLength;
            memoHeader.blockSizeWord = memoHeader.blockLength;
            break;
        }
        default:
            break;
        }
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return false;
    }
    uint16_t& length = memoHeader.blockLength;
    switch (header.dialect) {
    case kDbfDialectIII:
        length = kMemoBlockDefault;
        break;
    case kDbfDialectIV:
    case kDbfDialectV:
        if (!length) length = kMemoBlockDefault;
        break;
    case kDbfDialectFoxPro:
        if (!length) length = kMemoBlockFoxDefault;
        break;
    default:
        if (!length) length = kMemoBlockDefault;
        if (length != kMemoBlockDefault) return false;
        break;
    }
    return true;
}

// The length of a dBASE III memo: its text runs to the first 0x1A 0x1A, read in pieces of 512.
int32_t CDBFReader::MemoLengthIII(TStream* memo, int32_t offset) {
    uint8_t piece[kMemoPieceBytes];
    int32_t length = 0;
    bool previousEnded = false;
    memo->SetPos(offset);
    while (true) {
        const int32_t got = memo->ReadMax(kMemoPieceBytes, piece);
        if (got <= 0) break;
        if (previousEnded && piece[0] == kMemoEnd) {
            --length;
            break;
        }
        if (got == kMemoPieceBytes) {
            int32_t p = 0;
            while (p < kMemoPieceBytes - 1 && !(piece[p] == kMemoEnd && piece[p + 1] == kMemoEnd))
                ++p;
            if (p < kMemoPieceBytes - 1) {
                length += p;
                break;
            }
            length += kMemoPieceBytes;
            previousEnded = piece[kMemoPieceBytes - 1] == kMemoEnd;
            continue;
        }
        // The file's end: its last two bytes stand for the terminator.
        if (got > 2) length += got - 2;
        break;
    }
    memo->SetPos(offset);
    return length;
}

bool CDBFReader::LocateMemo(const TDBFFieldDesc& field, TStream* memo, int32_t* start, int32_t* end,
                            uint16_t* encoding) {
    const int32_t fieldEnd = FieldEnd(field.length);
    if (fieldEnd < 0) return false;
    int64_t block = 0;
    bool valid = false;
    if (field.length == kMemoRefBinary) {
        uint32_t b = 0;
        *table >> b;
        block = b;
        valid = true;
    } else if (field.length == kMemoRefDigits) {
        uint8_t digits[kMemoRefDigits];
        table->Read(kMemoRefDigits, digits);
        valid = true;
        for (uint8_t d : digits) {
            if (d == ' ') continue;
            if (d < '0' || d > '9') {
                valid = false;
                break;
            }
            block = block * 10 + (d - '0');
        }
    }
    table->SetPos(fieldEnd);
    if (!valid || block == 0 || !memo) return false;
    try {
        const int64_t fileEnd = memo->EoF();
        const int64_t offset = block * memoHeader.blockLength;
        if (offset >= fileEnd) return false;
        int64_t from = offset, length = 0;
        switch (header.dialect) {
        case kDbfDialectIII:
            length = MemoLengthIII(memo, static_cast<int32_t>(offset));
            break;
        case kDbfDialectIV:
        case kDbfDialectV: {
            memo->SetPos(static_cast<int32_t>(offset));
            if (!Available(memo, kMemoBlockHeader)) break;
            uint32_t signature = 0, l = 0;
            *memo >> signature >> l;
            if (signature != kMemoBlockSignature) break;
            if (l <= kMemoBlockHeader || offset + l > fileEnd) break;
            from = offset + kMemoBlockHeader;
            length = l - kMemoBlockHeader;
            break;
        }
        case kDbfDialectFoxPro: {
            memo->SetPos(static_cast<int32_t>(offset));
            if (!Available(memo, kMemoBlockHeader)) break;
            uint32_t type = 0, l = 0;
            *memo >> type >> l;
            if (type != kFoxMemoText) break;
            from = offset + kMemoBlockHeader;
            int64_t n = l;
            if (n > 2 && Available(memo, 2)) {
                const uint8_t mark = memo->ReadByte();
                if (memo->ReadByte() == 0) {
                    if (const uint16_t e = EncodingForCodePageMark(mark)) *encoding = e;
                    from += 2;
                    n -= 2;
                } else {
                    memo->SetPos(static_cast<int32_t>(from));
                }
            }
            // A length past the file's end keeps to the file.
            length = n < fileEnd - from ? n : fileEnd - from;
            break;
        }
        default:
            break;
        }
        if (length < 0) length = 0;
        *start = static_cast<int32_t>(from);
        *end = static_cast<int32_t>(from + length);
        return true;
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return false;
    }
}

int32_t CDBFReader::NormalizeControlChars(char16_t* text, int32_t count) {
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        char16_t c = text[i];
        if (c < 32 || (c >= 127 && c <= 159)) {
            if (c == u'\r') {
                if (i + 1 < count && text[i + 1] == u'\n') ++i;
            } else if (c == u'\n') {
                c = u'\r';
            } else if (c != u'\t') {
                c = u' ';
            }
        }
        text[out++] = c;
    }
    if (out < count) text[out] = 0;
    return out;
}
