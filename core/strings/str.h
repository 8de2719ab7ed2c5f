// CStr: the string object of the system. The text is kept in one of the script manager's
// encodings as it was given (0 for the empty string, 0x8000 UTF-16, otherwise an eight-bit
// encoding such as 0x200 Windows Latin-1); texts of up to 30 bytes live in the object itself.
// Comparison, equality and hashing work on the stored bytes; conversions happen only when an
// edit mixes encodings or a caller asks for another encoding.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream_status.h"

#include <cstdint>
#include <string>

struct THandle;
struct TChar;
class TValue;
class TValueList;
class TToken;
class TStream;
class RItem;

constexpr uint32_t kCStrClassTag = 0xC8042;
constexpr uint32_t kCStrFieldEncoding = 0xC8015;
constexpr uint32_t kCStrFieldSecondWord = 0xC8025;

// Encodings of strings.
constexpr int16_t kStrEncodingEmpty = 0;
constexpr int16_t kStrEncodingDefault = 0; // as a setter argument: gDefaultEncoding
constexpr int16_t kStrEncodingSystem = 2;  // as a setter argument: gSystemEncoding
// The script manager's encodings as the signed 16-bit encoding arguments of strings take them.
constexpr int16_t kStrEncodingUTF8 = static_cast<int16_t>(kEncodingUTF8);
// Plain texts, length-prefixed strings, numbers.
constexpr int16_t kStrEncoding8Bit = static_cast<int16_t>(kEncodingWinLatin1);
constexpr int16_t kStrEncodingUTF16 = static_cast<int16_t>(kEncodingUnicode);

constexpr int32_t kStrInlineBytes = 30;
constexpr int32_t kStrZeroTerminated = 0x7FFFFFFF; // a length meaning "up to the zero"

// Flags of the flattened form (with kFlattenNoLength of values: no length prefix).
constexpr uint16_t kFlattenNoEncoding = 0x4;
constexpr uint16_t kFlattenShortLength = 0x8; // the fixed two-byte length prefix
constexpr uint16_t kFlattenPlainStr = 0x10;   // an access-key string in the plain form

// Flags of Pos.
constexpr uint16_t kPosIgnoreCase = 0x1;
constexpr uint16_t kPosLast = 0x4;

// Separates the parts of a path held in a string.
constexpr char16_t kPathSeparator = 0xE81F;

// The stand-ins for white-space characters that ConvertSpecWhite puts in.
constexpr char16_t kSpecialTab = 0xE830;
constexpr char16_t kSpecialVerticalTab = 0xE831;
constexpr char16_t kSpecialReturn = 0xE832;
constexpr char16_t kSpecialE836 = 0xE836;
constexpr char16_t kSpecialE837 = 0xE837;

// Status codes of strings.
constexpr int32_t kStatusBadStringData = kStatusBadParameter;
constexpr int32_t kStatusPastEnd = kStatusStreamPastEnd;

// Where a placeholder was replaced: the 1-based character position (or -1) and the length of
// the text put in.
struct TReplRslt {
    int32_t position = -1;
    int32_t length = 0;
};

// A buffer that receives a length-prefixed string (a length byte, then the bytes).
struct TLengthPrefixed {
    explicit TLengthPrefixed(unsigned char* buffer) : bytes(buffer) {}
    unsigned char* bytes;
};

class CStr : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStr();
    explicit CStr(const CObject* owner);
    CStr(const CStr& other);
    explicit CStr(const char* text);          // zero-terminated, encoding 0x200
    explicit CStr(const char16_t* text);      // zero-terminated UTF-16
    explicit CStr(const unsigned char* text); // length byte, then the bytes (0x200)
    explicit CStr(int32_t number);            // decimal digits
    CStr(const RItem& item, TClassInstanceSize size);
    ~CStr() override;

    // New strings owned by the caller.
    static CStr* Create(const CObject* owner, int16_t encoding);
    static CStr* Create(const void* bytes, int32_t length, int16_t encoding,
                        const CObject* owner = nullptr);
    static CStr* Create(const CStr& source);
    static CStr* Create(const char* text);
    // Reads a flattened string from a memory block of `length` bytes (see Unflatten).
    static CStr* Create(const CObject* owner, THandle* block, int32_t length, int16_t encoding,
                        uint16_t flags);

    CStr& operator=(const CStr& other); // text, encoding and second word
    CStr& operator=(const char* text);
    CStr& operator=(const char16_t* text);
    CStr& operator=(const unsigned char* text);
    CStr& operator=(int32_t number);

    // Setting: a null buffer or length 0 empties the string; encoding 0 means
    // gDefaultEncoding, 2 gSystemEncoding; kStrZeroTerminated measures up to the zero.
    void Set(const void* bytes, int32_t length, int16_t encoding);
    // The whole data of a storage item as text in the encoding (0 means gSystemEncoding); an
    // empty handle or an empty item empties the string.
    void Set(const RItem& item, int16_t encoding);

    // Getting. Each answers the bytes written; a size of 0 or less, or an empty string,
    // writes nothing.
    int32_t Get(THandle* out, int16_t* encoding) const; // the string's own bytes, no copy
    void UnGet() const {}
    int32_t Get(void* buffer, int32_t size, int16_t encoding) const;
    int32_t Get(char16_t* buffer, int32_t size) const;               // UTF-16, zero-terminated
    int32_t Get(char* buffer, int32_t size, int16_t encoding) const; // zero-terminated
    // A length byte, then at most min(size - 1, 255) bytes. The length-prefixed form is asked
    // for by name: a byte pointer of any other meaning (uint8_t*) must say which it wants, so
    // that it cannot pick this form by its type alone.
    int32_t Get(TLengthPrefixed buffer, int32_t size, int16_t encoding) const;
    int32_t Get(unsigned char* buffer, int32_t size, int16_t encoding) const = delete;
    // Sizes the item to the byte length and writes the bytes as stored; the stored encoding
    // goes to *encoding. An empty handle throws 0x80041018.
    void Get(RItem* item, int16_t* encoding) const;
    // UTF-16 into the handle's memory (room for Len() units); answers characters.
    int32_t GetAsUnicode(const THandle& out) const;
    int32_t GetWithEncoding(const THandle& out, int16_t encoding) const;
    std::u16string ToUTF16() const;
    std::string ToUTF8() const;

    int32_t Len() const { return (encoding & kEncodingTwoByteBit) ? length / 2 : length; }
    int32_t ByteLength() const { return length; }
    const uint8_t* Bytes() const { return data; }
    bool IsEmpty() const { return length == 0; }
    bool IsEmptyOrWhite() const;
    bool IsWhiteSpace(int32_t position) const;
    char16_t operator[](int32_t position) const; // 0xFFFF outside the string
    int16_t Encoding() const { return static_cast<int16_t>(encoding); }
    uint16_t SecondWord() const { return secondWord; }
    void SetSecondWord(uint16_t w) { secondWord = w; }
    int32_t EncodedSize(int16_t encoding) const;
    // The encoding that the script manager recognises as fit for the text (WhichEncoding).
    int16_t DisplayEncoding(bool exact) const;
    void Allocate(int32_t bytes);

    // Editing; positions are 1-based characters and are clamped to the string.
    void Copy(const CStr& source, int32_t start, int32_t count);
    void Delete(int32_t start, int32_t count);
    void Insert(const CStr& text, int32_t position);
    void Insert(TChar c, int32_t position);
    void Insert(char16_t c, int32_t position);
    void Concat(const CStr& text);
    void Concat(const char* text);
    void Concat(const char16_t* text);
    void Concat(TChar c);
    void Concat(char16_t c);

    int32_t Pos(char16_t c, int32_t start, uint16_t flags) const;
    int32_t Pos(const CStr& pattern, int32_t start, uint16_t flags) const;

    // Comparison answers of the script manager: 1 equal, 2 less, 4 greater, 8 nearly.
    uint16_t Compare(const CStr& other) const;
    uint16_t Compare(const uint8_t* bytes, int32_t length, int16_t encoding) const;
    // Compares with a flattened string in a memory block of `available` bytes.
    uint16_t CompareFlattened(THandle block, int32_t available) const;
    bool Equal(const CStr& other, uint16_t options) const;
    bool Equal(const uint8_t* bytes, int32_t length, int16_t encoding, uint16_t options) const;
    bool EqualFlattened(THandle block, int32_t available, uint16_t options) const;
    static uint16_t Compare(const uint8_t* bytes1, const uint8_t* bytes2, int32_t length1,
                            int32_t length2, int16_t encoding1, int16_t encoding2);
    uint16_t HashValue(uint16_t options) const;
    // Over the whole text, for indexes that live only in memory.
    uint32_t HashWholeText(uint16_t options) const;

    void Upper();
    void Lower();
    void Proper();
    // Canonical composition: combining sequences become their precomposed characters.
    void ComposeUnicodes();
    void Trim();
    void Clean();
    void ConvertSpecWhite(bool toSpecial);
    void ConvertToUnicode();
    void ConvertToEncoding(int16_t target);

    bool ToInteger(int32_t* out) const;
    bool ToFloat(double* out) const;
    TGUID ToGUID() const;

    bool IsPath() const;
    bool GetPartFromPath(int32_t n, CStr* out) const;
    void AddStrToPath(const CStr* part);

    // Placeholders.
    bool ReplaceParam(const CStr* replacement, int32_t n, TChar marker, TReplRslt* result);
    bool ReplaceParam(const CStr* replacement, int32_t n, TReplRslt* result = nullptr);
    bool ProcessParams(const TValueList* parameters, CObject* object, const TToken* token,
                       uint16_t flags);
    bool SelectAlter(int32_t number, int32_t parameterIndex, uint16_t flags);
    bool MatchesTemplate(const CStr* templ, int32_t n, uint16_t flags) const;

    // The flattened form: packed length, encoding word, text bytes.
    virtual int32_t FlattenSize(uint16_t flags) const;
    // Writes into the block at its cursor, at most `room` bytes; answers the bytes written and
    // moves the cursor past them.
    virtual int32_t Flatten(THandle* block, int32_t room, uint16_t flags) const;
    // Reads from the block at its cursor, never more than `available` bytes, and moves the
    // cursor past what it read. Data that ends early throws 0x800CC038; a UTF-16 text of an
    // odd byte count throws 0x8003B018.
    virtual void Unflatten(THandle* block, int32_t available, int16_t encoding, uint16_t flags);
    // The same through a stream: the encoding word and UTF-16 units in the stream's byte order.
    // `length` is the data length when there is no length prefix (kFlattenNoLength).
    virtual int32_t Flatten(TStream* stream, uint16_t flags) const;
    virtual void Unflatten(TStream* stream, int32_t length, int16_t encoding, uint16_t flags);

    CObject* Clone(TClonePB* pb) override;
    // In a cluster the text follows the object's fields as the entry kCStrClassTag: the
    // packed byte length and the bytes as stored (UTF-16 units in the stream's byte order).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // For the access adaptors.
    uint8_t AccessFlag() const { return accessFlag; }
    uint8_t ExtraFlag() const { return extraFlag; }

protected:
    // Replaces `count` bytes at byte offset `at` by `n` bytes from `source` (or, with a null
    // source, leaves them unwritten for the caller); answers the offset after the new bytes.
    int32_t MungerSelf(const uint8_t* source, int32_t n, int16_t encoding, int32_t at,
                       int32_t count);
    // The same for a source in another encoding (converting to UTF-16 where they differ);
    // positions are characters; answers the end of the new text as a character position.
    int32_t MungerChars(const uint8_t* source, int32_t n, int16_t sourceEncoding, int32_t at,
                        int32_t count);
    uint8_t* MutableBytes() { return data; }
    void MarkChanged();

private:
    friend class TCStringAccess;
    friend class TUStringAccess;
    friend class TPStringAccess;
    friend class TPlaceholderScan;
    friend class TStringAccessBase;

    void InitEmpty();
    // Makes room for `bytes` bytes (plus the spare terminator bytes), keeping the text.
    void Reserve(int32_t bytes);
    // Moves a short heap text back inline, or shrinks its block.
    void Shrink();
    void ReplaceAll(const uint8_t* bytes, int32_t n, int16_t encoding);
    void InsertBytes(const CStr& text, int32_t position, bool replaceWhole);
    void CaseMap(int kind);
    // The text bytes through a stream: UTF-16 units in the stream's byte order.
    void WriteText(TStream* stream) const;
    // Replaces the text by `n` bytes read from the stream in the encoding `enc`.
    void ReadText(TStream* stream, int32_t n, int16_t enc);

    uint16_t encoding = 0;
    uint16_t secondWord = 0;
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0; // bytes the heap block holds for text; 0 while inline
    // Two spare bytes beyond the 30 let an access adaptor put a terminator after a full text.
    uint8_t inlineBuffer[kStrInlineBytes + 2] = {};
    uint8_t accessFlag = 0;
    uint8_t extraFlag = 0;
};

// The length prefix of flattened strings: its size, and writing it (at most 4 bytes).
int32_t FlattenPrefixSize(uint32_t total, uint16_t flags);
int32_t WriteFlattenPrefix(uint8_t* out, uint32_t total, uint16_t flags);

// Turns an encoding argument into the encoding a string takes (0 → default, 2 → system).
int16_t EffectiveEncoding(int16_t encoding);

// The value managers of the text kinds: Unicode text (0x55040) and string objects (0xC8042).
uint32_t UnicodeTextTypeManager(int32_t operation, void* block);
uint32_t CStrTypeManager(int32_t operation, void* block);
