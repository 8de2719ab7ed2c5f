// The export's writing of the "WordDocument" stream of a Word 6/95 document: the parts of the
// document at the positions the header's layout pass gives them, each length recorded in the
// header as it is written, the stream padded to whole 512-byte pages and the header written
// last at position 0. The parts come encoded by the writers of the text, properties and tables.
#pragma once

#include "extensions/wordio95/word6_fib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HostCompound {
class TStorage;
}
class TStream;

namespace Word6 {

struct TWord6ExportParts {
    std::vector<uint8_t> text; // one byte a character
    std::vector<uint8_t> sectionProperties;
    uint32_t sectionCount = 1;
    std::vector<uint8_t> chpxPages; // whole 512-byte pages
    std::vector<uint8_t> papxPages;
    std::vector<uint8_t> styleSheet;
    std::vector<uint8_t> sectionTable;
    std::vector<uint8_t> chpxBinTable;
    std::vector<uint8_t> papxBinTable;
    std::vector<uint8_t> fontTable;
};

// Moves to `position`, filling the gap after the stream's end with zero bytes.
void MoveTo(TStream& stream, uint32_t position);

// The writer of the parts, asked in the order of the stream: each part is written at the
// stream's position (the one the layout gives it) and answers its length as the header counts
// it (characters, bytes, pages).
class TWord6ExportWriter {
public:
    virtual ~TWord6ExportWriter() = default;
    virtual uint32_t WriteText(TStream& stream) = 0;
    // The section properties at `position`, just after the text's closing paragraph mark.
    virtual uint32_t WriteSectionProperties(TStream& stream, uint32_t position) = 0;
    virtual uint32_t SectionCount() const = 0;
    // The pages at `position`; the page numbers are the positions / 512.
    virtual uint16_t WriteChpxPages(TStream& stream, uint32_t position) = 0;
    // May count the closing paragraph mark into the header's text length.
    virtual uint16_t WritePapxPages(TStream& stream, uint32_t position, Word6ExportFib& header) = 0;
    virtual uint32_t WriteStyleSheet(TStream& stream) = 0;
    virtual void WriteSectionTable(TStream& stream) = 0;
    virtual void WriteChpxBinTable(TStream& stream) = 0;
    virtual void WritePapxBinTable(TStream& stream) = 0;
    virtual uint32_t WriteFontTable(TStream& stream) = 0;
    // The share of the work done, 0 to 100.
    virtual void Progress(int32_t) {}
};

// Writes the document stream into `stream` (writable, growable, from position 0) and answers
// the header as written.
Word6ExportFib WriteWord6DocumentStream(TStream& stream, TWord6ExportWriter& writer);
Word6ExportFib WriteWord6DocumentStream(TStream& stream, const TWord6ExportParts& parts);
// Writes the document as the stream "WordDocument" of a new compound file at `path`; a failure
// throws kWord6ErrorNoStream.
void WriteWord6File(const std::string& path, const TWord6ExportParts& parts);

} // namespace Word6
