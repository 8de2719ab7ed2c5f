// CDBFReader: reads the structure of a dBASE or FoxPro table (a ".DBF" file), decodes the values
// of its fields, reads the header of its memo file (".DBT" or ".FPT") and finds a memo's bytes in
// it. The import translator and the table's text access share one reader per table; it only
// reads.
//
// Every byte is outside data: the header is checked before any field descriptor is read, each
// decoder first checks that its field lies inside the table, and a memo's range is bounded by the
// memo file's length.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <string>

class CFixedList;
class TStream;

constexpr uint32_t kCDBFReaderClassTag = 0x1ABA042;

// Status codes of the reader.
constexpr int32_t kStatusDbfNotATable = static_cast<int32_t>(0x81AB9088);
constexpr int32_t kStatusDbfEncrypted = static_cast<int32_t>(0x803548A8);
constexpr int32_t kStatusDbfDamaged = static_cast<int32_t>(0x81AB90A8);

// The program encodings the reader names: DOS code page 437, the table's default, and Windows
// code page 1252, in which number fields are scanned.
constexpr uint16_t kDbfDefaultEncoding = 1024;
constexpr uint16_t kDbfNumberEncoding = 512;

// The format family, from the version byte.
enum TDBFDialect : int32_t {
    kDbfDialectNone = 0,
    kDbfDialectII = 1,
    kDbfDialectIII = 2,
    kDbfDialectIV = 3,
    kDbfDialectV = 4,
    kDbfDialectFoxPro = 6,
};

// The table header as the reader keeps it.
struct TDBFHeader {
    uint8_t version = 0;
    uint8_t date[3] = {};
    int32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t transaction = 0;
    uint8_t encryption = 0;
    uint8_t index = 0;
    uint8_t codePageMark = 0;
    uint16_t encoding = kDbfDefaultEncoding;
    TDBFDialect dialect = kDbfDialectNone;

    // Reads the header bytes at the stream's position (little-endian) and answers whether they
    // describe a table; throws kStatusDbfDamaged when the stream is shorter than the header
    // length read.
    bool HeaderFromStream(TStream* stream);
};

// One field descriptor: the 17-byte element of the reader's field list.
struct TDBFFieldDesc {
    uint8_t name[11] = {};
    uint8_t type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0; // the high byte of a 'C' field's length
    uint8_t workArea = 0;
    uint8_t flags = 0;
    uint8_t memoFormatted = 0; // set by the import once a long memo's column is prepared

    // A 'C' field's length: the decimal byte is its high byte.
    uint16_t TextLength() const { return static_cast<uint16_t>(decimals * 256 + length); }
    // The name's bytes up to the first 0 byte: 1 to 11.
    int32_t NameLength() const;
};
static_assert(sizeof(TDBFFieldDesc) == 17);
constexpr int16_t kDbfFieldDescSize = 17;

struct TDBFMemoHeader {
    int32_t nextFreeBlock = 0;
    uint32_t blockSizeWord = 0;
    uint8_t fileName[8] = {};
    uint8_t memoVersion = 0;
    uint16_t blockLength = 0;
};

class CDBFReader : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CDBFReader();
    // Takes a reference on both.
    CDBFReader(TStream* table, CFixedList* fields);
    ~CDBFReader() override;

    // Reads and checks the header and the field descriptors from the start of the table; throws
    // the reader's codes. The table then stands behind the descriptors' terminator.
    virtual void ReadHeader();
    // Reads the memo file's header for the table's dialect; false when the memo file cannot be
    // used.
    virtual bool ReadMemoHeader(TStream* memo);

    // Field decoders: each reads at the table's position, leaves it at the field's end and
    // answers whether a value was produced.
    bool ReadLogical(const TDBFFieldDesc& field, uint8_t* out);
    bool ReadDate(const TDBFFieldDesc& field, double* out);
    bool ReadDouble(const TDBFFieldDesc& field, double* out);
    bool ReadCurrency(const TDBFFieldDesc& field, double* out);
    bool ReadInteger(const TDBFFieldDesc& field, int32_t* out);
    bool ReadDateTime(const TDBFFieldDesc& field, double* out);
    bool ReadNumber(const TDBFFieldDesc& field, double* out);
    // Reads the field's bytes (`length` of them) into `bytes`; false, with the position at the
    // field's end, when the field passes the table's end.
    bool ReadFieldBytes(int32_t length, std::string* bytes);
    // Decodes an 'M' field's memo reference and finds the memo's bytes [start, end) in the memo
    // file; may replace the encoding by the memo's own. False when the field holds no usable
    // reference.
    bool LocateMemo(const TDBFFieldDesc& field, TStream* memo, int32_t* start, int32_t* end,
                    uint16_t* encoding);

    // The program encoding of a code-page mark; 0 for a mark the reader does not know.
    static uint16_t EncodingForCodePageMark(uint8_t mark);
    // CR LF becomes CR, LF becomes CR, tab and CR stay, other control characters become spaces;
    // the text is zero-terminated at the new count, which is answered.
    static int32_t NormalizeControlChars(char16_t* text, int32_t count);
    // The day number (from 1 January 1904) of a calendar date; days past a month's end run into
    // the next month.
    static double DayNumber(int32_t year, int32_t month, int32_t day);

    TStream* Table() const { return table; }
    CFixedList* Fields() const { return fields; }
    TDBFHeader& Header() { return header; }
    const TDBFMemoHeader& MemoHeader() const { return memoHeader; }
    bool HasMemo() const { return hasMemo; }
    int32_t FieldCount() const;
    TDBFFieldDesc Field(int32_t index) const; // 1-based
    void SetField(int32_t index, const TDBFFieldDesc& field);

private:
    // Reads one descriptor; false at the list's terminator (only its byte read).
    bool ReadFieldDesc(TDBFFieldDesc* field);
    // The field's end, or -1 (the position moved to the table's end) when it passes the table.
    int32_t FieldEnd(int32_t length);
    bool Refuse(int32_t end);
    int32_t MemoLengthIII(TStream* memo, int32_t offset);

    TStream* table = nullptr;
    CFixedList* fields = nullptr;
    TDBFHeader header;
    TDBFMemoHeader memoHeader;
    bool hasMemo = false;
};
