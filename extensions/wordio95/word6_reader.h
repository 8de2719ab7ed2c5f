// The reader of one Word 6 or Word 95 document over its "WordDocument" stream: set up, it checks
// the magic number; started, it reads the header and runs its checks, decides how the text is
// located, and reads the document properties and the font table. A document is outside data:
// every table's position and length is checked against the document's end and the stream
// before the table is read.
#pragma once

#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_records.h"

#include "core/kernel/temp_ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HostCompound {
class TStorage;
}
class TStream;

namespace Word6 {

// The document stream of a compound file, read whole into memory; no such stream throws
// kWord6ErrorNoStream, one that cannot be read kWord6ErrorDamaged. Little-endian.
TStream* OpenWord6DocumentStream(HostCompound::TStorage& storage);
// Whether the file is a compound file whose document stream starts as a document the
// translator offers to open. Any problem answers no.
bool RecognizeWord6File(const std::string& path);

class TWord6HeaderHandler {
public:
    // Set-up over the document stream (one reference is taken): reads wIdent at position 0;
    // anything but 0xA5DC and 0xA697 throws kWord6ErrorNotWord6.
    explicit TWord6HeaderHandler(TStream* stream);
    TWord6HeaderHandler(const TWord6HeaderHandler&) = delete;
    TWord6HeaderHandler& operator=(const TWord6HeaderHandler&) = delete;

    // Reads the header and runs its checks, then the document properties and the font table
    // (its character-set words from `suffixes`, which may be null).
    void StartReading(const TFontNameSuffixes* suffixes);

    const Word6Fib& Fib() const { return fib; }
    // Two bytes per character.
    bool WideText() const { return wide; }
    // The text is located through the piece table at fcClx.
    bool TextHasPieces() const { return pieces; }
    const Word6Dop& Dop() const { return dop; }
    const std::vector<Word6FontEntry>& Fonts() const { return fonts; }
    // Whether the table [fc, fc + lcb) lies inside the document and the stream.
    bool TableFits(uint32_t fc, int32_t lcb) const;

private:
    void ReadDop();
    void ReadFonts(const TFontNameSuffixes* suffixes);

    TempRef<TStream> stream;
    Word6Fib fib;
    bool wide = false;
    bool pieces = false;
    Word6Dop dop;
    std::vector<Word6FontEntry> fonts;
};

} // namespace Word6
