// The script manager: translation of eight-bit and multi-byte texts to and from UTF-16. This
// build knows UTF-16 itself (0x8000), the Windows Latin-1 encoding (0x200) and UTF-8 (5).
#pragma once

#include "core/kernel/script_services.h"

#include <cstdint>

namespace Sorvex {
class IScriptTranslator;
}
class TDeltaMapper;
class TSortingTable;
class TUniBreakFinder;
class TUnicodeAliases;
class TUnicodeComposer;
class TUnicodeTable;

class CScriptManager final : public IScriptManager {
public:
    // The encodings the program supports, in the order in which they are tried, ending with 0;
    // their number goes to *count when asked.
    static const uint16_t* SupportedEncodings(int32_t* count);
    uint16_t Compare(const uint8_t* bytes1, int32_t length1, uint16_t encoding1,
                     const uint8_t* bytes2, int32_t length2, uint16_t encoding2,
                     uint16_t flags) const override;
    bool Equal(const uint8_t* bytes1, int32_t length1, uint16_t encoding1, const uint8_t* bytes2,
               int32_t length2, uint16_t encoding2, uint16_t options) const override;
    uint16_t HashValue(const uint8_t* bytes, int32_t length, uint16_t encoding,
                       uint16_t options) const override;
    uint32_t HashWholeText(const uint8_t* bytes, int32_t length, uint16_t encoding,
                           uint16_t options) const override;
    char16_t Upper(char16_t unit) const override;
    char16_t Lower(char16_t unit) const override;
    char16_t Simplify(char16_t unit) const override;
    bool IsWhiteSpace(char16_t unit) const override;
    bool IsWhiteSpaceNoTab(char16_t unit) const override;

    bool HasEncoding(uint16_t encoding) const override;
    int32_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, char16_t* units,
                               int32_t byteCount) const override;
    char16_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, int32_t byteCount,
                                int32_t* used) const override;
    int32_t TranslateFromUnicode(uint16_t encoding, const char16_t* units, uint8_t* bytes,
                                 int32_t count) const override;
    bool TranslateFromOneUnicode(uint16_t encoding, char16_t unit, uint8_t* buffer,
                                 int32_t* byteCount) const override;
    int32_t CountFromUnicode(uint16_t encoding, const char16_t* units,
                             int32_t count) const override;
    int32_t MaxDestBytesForString(uint16_t encoding, int32_t characters) const override;
    // The supported encodings, in the order in which they are tried: Windows Latin-1, UTF-16
    // and UTF-8.
    uint16_t WhichEncoding(const uint8_t* bytes, int32_t length, uint16_t encoding,
                           bool exact) const override;
    // Scores the first bytes for each supported encoding: a byte-order mark decides; UTF-16 is
    // recognised by the zero bytes of its ASCII characters, UTF-8 by well-formed sequences of
    // more than one byte; everything else is eight-bit text.
    uint16_t SniffEncoding(TStream* stream, int32_t length, uint16_t hint) const override;
    // Through the Unicode service; without it the text stays as it is.
    int32_t ComposeUnicodes(char16_t* units, int32_t count, int32_t room) const override;

    // The character class of a unit: 4 letter, 5 decimal digit, 1 space, 3 line end, 23 dash,
    // the punctuation of the first 128 characters their own classes, 0 for the rest. Above
    // 127 the character type table decides, without it the Unicode service's category;
    // without either that throws 0x80041018.
    static int32_t CharType(char16_t unit);
    // Word characters: letters and decimal digits.
    static bool IsWordCharType(int32_t type) { return type == 4 || type == 5; }
    // The length of the word that starts the text: a run of word characters, else a run of
    // the other characters; 0 for an empty text.
    static int32_t FindWord(const char16_t* text, int32_t length);

    // The character tables of the program's resources, each read on first use and kept until
    // FreeTables; null while the resource is missing. A damaged resource throws 0x8003B018.
    static const TUniBreakFinder* GetWordBreakFinder();
    static const TUniBreakFinder* GetLineBreakFinder();
    // The line breaks of static texts.
    static const TUniBreakFinder* GetStaticTextBreakFinder();
    // Character types (4 letters, 5 decimal digits, 3 line and paragraph separators, 1 spaces,
    // 23 dashes, 0 others) and character ranges (the Unicode block, 0 for none).
    static const TUnicodeTable* GetCharTyper();
    static const TUnicodeTable* GetCharRanges();
    static const TDeltaMapper* GetUpperMapper();
    // Simplification: the character without its accents.
    static const TDeltaMapper* GetSimplifier();
    static const TUnicodeComposer* GetUnicodeComposer();
    static const TSortingTable* GetSortingTable();
    static const TUnicodeAliases* GetAliases();
    // The translator of an encoding: for family 0x300 the program's own table ('ScUn' with the
    // encoding's key), for the others the Unicode service's, or the program's table where the
    // service is missing. Made once per key and kept (the caller takes no reference). When none
    // can be had, `fallBack` gives the default encoding's (0x80041018 when that fails too),
    // else null.
    static Sorvex::IScriptTranslator* MakeScriptTranslator(uint16_t encoding, bool fallBack);
    // Drops every table and translator (at shut-down, and by tests that read other
    // resources).
    static void FreeTables();
};
