// What the foundation asks of the script manager: translation of eight-bit and multi-byte texts
// to and from UTF-16, and comparison, hashing and character classes of texts in any encoding.
// The text engine's script manager implements it and sets gScriptMngr.
#pragma once

#include <cstdint>
#include <cstring>

class TStream;

constexpr uint16_t kEncodingNone = 0; // plain codes without an encoding
constexpr uint16_t kEncodingUTF8 = 5;
constexpr uint16_t kEncodingWinLatin1 = 0x200; // Windows code page 1252
constexpr uint16_t kEncodingUnicode = 0x8000;  // 16-bit units in the machine's byte order
constexpr uint16_t kEncodingTwoByteBit = 0x8000;
constexpr uint16_t kEncodingMacRoman = 0x100;
// The parts of an encoding number: the key names the translator (0x100 Mac scripts, 0x200
// Windows character sets, 0x300 the program's own tables, 0x400 and above DOS code pages); the
// flags say how the bytes are laid out.
constexpr uint16_t kEncodingKeyMask = 0x0FFF;
constexpr uint16_t kEncodingFamilyMask = 0x0F00;
constexpr uint16_t kEncodingRawBit = 0x1000;         // compared byte by byte
constexpr uint16_t kEncodingDoubleByteBit = 0x2000;  // characters of one or two bytes
constexpr uint16_t kEncodingFakedDoubleBit = 0x4000; // every character in two bytes
constexpr uint16_t kEncodingMultiByteBit = kEncodingTwoByteBit;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// Comparison answers: 1 equal, 2 first less, 4 first greater; 8 is added when the texts differ
// only in letter case or accents.
constexpr uint16_t kTextEqual = 0x1;
constexpr uint16_t kTextLess = 0x2;
constexpr uint16_t kTextGreater = 0x4;
constexpr uint16_t kTextNearly = 0x8;

// Options of EqualTexts and HashText: bit 0 ignores letter case, bit 1 ignores accents.
constexpr uint16_t kEqualIgnoreCase = 0x1;
constexpr uint16_t kEqualIgnoreAccents = 0x2;
constexpr uint16_t kEqualRelaxed = kEqualIgnoreCase | kEqualIgnoreAccents;

class IScriptManager {
public:
    // Comparison, equality, hashing and character classes of texts in any of the encodings,
    // done on the stored bytes: neither text is converted to a copy.
    virtual uint16_t Compare(const uint8_t* bytes1, int32_t length1, uint16_t encoding1,
                             const uint8_t* bytes2, int32_t length2, uint16_t encoding2,
                             uint16_t flags) const = 0;
    virtual bool Equal(const uint8_t* bytes1, int32_t length1, uint16_t encoding1,
                       const uint8_t* bytes2, int32_t length2, uint16_t encoding2,
                       uint16_t options) const = 0;
    // A 16-bit hash of the text as UTF-16 units, over the units before the first space; texts
    // that Equal calls equal under the same options hash alike.
    virtual uint16_t HashValue(const uint8_t* bytes, int32_t length, uint16_t encoding,
                               uint16_t options) const = 0;
    // A 32-bit hash over the whole text, for indexes that live only in memory; texts that
    // Equal calls equal under the same options hash alike.
    virtual uint32_t HashWholeText(const uint8_t* bytes, int32_t length, uint16_t encoding,
                                   uint16_t options) const = 0;
    virtual char16_t Upper(char16_t unit) const = 0;
    virtual char16_t Lower(char16_t unit) const = 0;
    // The unit without its accent (Latin letters), else the unit itself.
    virtual char16_t Simplify(char16_t unit) const = 0;
    virtual bool IsWhiteSpace(char16_t unit) const = 0;
    virtual bool IsWhiteSpaceNoTab(char16_t unit) const = 0;

    virtual bool HasEncoding(uint16_t encoding) const = 0;
    // Translates byteCount bytes into UTF-16 and answers the units written; `units` has room
    // for byteCount units (byteCount / 2 for UTF-16). Bytes that are no character in the
    // encoding become U+FFFD; an unknown encoding is taken as Windows Latin-1.
    virtual int32_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, char16_t* units,
                                       int32_t byteCount) const = 0;
    // The first character of at most byteCount bytes; *used receives the bytes it took.
    virtual char16_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, int32_t byteCount,
                                        int32_t* used) const = 0;
    // Translates count units and answers the bytes written; `bytes` has room for
    // MaxDestBytesForString(encoding, count). Units without a code become '?' (Latin-1) or
    // U+FFFD (a lone surrogate in UTF-8).
    virtual int32_t TranslateFromUnicode(uint16_t encoding, const char16_t* units, uint8_t* bytes,
                                         int32_t count) const = 0;
    // Whether the encoding has a code for the unit; the code goes to buffer (room for 3 bytes)
    // and its length to *byteCount.
    virtual bool TranslateFromOneUnicode(uint16_t encoding, char16_t unit, uint8_t* buffer,
                                         int32_t* byteCount) const = 0;
    // Bytes the units take in the encoding.
    virtual int32_t CountFromUnicode(uint16_t encoding, const char16_t* units,
                                     int32_t count) const = 0;
    virtual int32_t MaxDestBytesForString(uint16_t encoding, int32_t characters) const = 0;

    // The encoding among the supported ones for a text of `length` bytes in `encoding`: the
    // text's own encoding when it is supported and not `exact`; else the default encoding when
    // it has a code for every character; else the text's own encoding when supported; else the
    // first supported encoding that holds every character; else the default encoding.
    virtual uint16_t WhichEncoding(const uint8_t* bytes, int32_t length, uint16_t encoding,
                                   bool exact) const = 0;
    // The encoding most likely for the text of `length` bytes that the stream holds from its
    // position on; `hint` wins a tie (0: none). The caller sets the stream's position back.
    virtual uint16_t SniffEncoding(TStream* stream, int32_t length, uint16_t hint) const = 0;
    // Canonical composition in place of `count` units in a buffer of `room` units; answers the
    // new count (the text unchanged when composing it is not possible).
    virtual int32_t ComposeUnicodes(char16_t* units, int32_t count, int32_t room) const = 0;

protected:
    ~IScriptManager() = default;
};

// The one script manager. The text engine defines it, constant-initialised to its own static
// manager, so that it is there for every static initialisation of the program.
extern IScriptManager* gScriptMngr;
// The system's eight-bit encoding and the encoding of new eight-bit text; set at start-up.
extern uint16_t gSystemEncoding;
extern uint16_t gDefaultEncoding;

// Reads the UTF-16 units of a text in its stored encoding, one at a time.
class TTextUnitReader {
public:
    TTextUnitReader(const uint8_t* bytes, int32_t length, uint16_t encoding);
    bool AtEnd() const { return at >= length; }
    // Inline for UTF-16 and for ASCII bytes, which every eight-bit encoding here keeps as they
    // are; other bytes go through the script manager.
    char16_t Next() {
        if (encoding & kEncodingTwoByteBit) {
            char16_t u;
            std::memcpy(&u, bytes + at, 2);
            at += 2;
            return u;
        }
        if (bytes[at] < 0x80) return bytes[at++];
        return NextEightBit();
    }

private:
    char16_t NextEightBit();

    const uint8_t* bytes;
    int32_t length;
    int32_t at = 0;
    uint16_t encoding;
};
