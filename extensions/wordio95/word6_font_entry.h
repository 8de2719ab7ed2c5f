// The font table of a Word 6 or Word 95 document: each entry (FFN) gives a font's name in the
// document's 8-bit character set with its character set, weight and family. Reading an entry
// decides the encoding of its name, cuts a trailing character-set word off, converts the name
// to Unicode and looks up the program's font of that name.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "text/encodings/font_name_suffix.h"

#include <cstdint>
#include <vector>

class IVLUnknown;
class TStream;

namespace Word6 {

// The module's list of trailing character-set words of font names.
constexpr int16_t kWord6StrListFontSuffixes = 21003;

constexpr uint8_t kWord6CharsetMacRoman = 77;
constexpr uint8_t kWord6CharsetSymbol = 2;
constexpr uint16_t kWord6EncodingMacRoman = 256;
constexpr uint16_t kWord6EncodingWindowsAnsi = 512;
// The Japanese encoding of a double-byte document's units that are neither Windows nor
// Macintosh ones.
constexpr uint16_t kWord6EncodingShiftJis = 0xA101;
constexpr uint8_t kWord6ShiftJisCharset = 128;

// The stored fields before the names.
constexpr int32_t kFfnFixedBytes = 6;
// The area that holds an entry's names and their closing zero: the names of entries of up to
// 71 bytes. Longer entries keep their first kFfnMaxNameBytes name bytes.
constexpr int32_t kFfnNamesBytes = 66;
constexpr int32_t kFfnMaxNameBytes = kFfnNamesBytes - 1;

struct Word6FontEntry {
    uint8_t cbFfnM1 = 0; // the stored entry's size minus 1
    uint8_t flags = 0;   // bits 0-1 prq, bit 2 fTrueType, bits 4-6 ff
    uint16_t wWeight = 0;
    uint8_t chs = 0;       // the character set of the name
    uint8_t ixchSzAlt = 0; // where the alternative name starts; 0 for none
    uint8_t names[kFfnNamesBytes] = {};
    TempRef<IVLUnknown> face; // the program's font of the name (its font access), or none
    uint16_t encoding = 0;    // of the stored names
    TempRef<CStr> name;       // the primary name without its character-set word

    // Reads the entry at the stream's position and resolves it; returns the stored size
    // cbFfnM1 + 1. Of the names, at most kFfnMaxNameBytes bytes are kept and the rest of the
    // entry is skipped; an entry below 6 bytes has no names. `suffixes` may be null.
    int32_t Read(TStream& stream, const TFontNameSuffixes* suffixes, bool macCharset);
    // Recomputes encoding, name and face from the stored fields. Without the Unicode service or
    // the font service throws kStatusMissing.
    void Resolve(const TFontNameSuffixes* suffixes, bool macCharset);
    // Writes the stored entry; returns cbFfnM1 + 1.
    int32_t Write(TStream& stream) const;
    // The bytes of the primary name as the entry stores them.
    int32_t PrimaryNameLength() const;
};

// The program's font of that name, looked up as a family, a full name, then a PostScript name;
// null when none has it. Without the font service throws kStatusMissing.
IVLUnknown* FindFontFace(const CStr& name);

// The module's suffix list (string list 21003); empty outside the module.
TFontNameSuffixes LoadWord6FontNameSuffixes();

// Reads the font table at fc: its 16-bit total size, then entries until their sizes add up to
// that size less 2. A size of 0 adds no entry.
void ReadWord6FontTable(TStream& stream, uint32_t fc, const TFontNameSuffixes* suffixes,
                        bool macCharset, std::vector<Word6FontEntry>* fonts);

} // namespace Word6
