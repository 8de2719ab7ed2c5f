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

// Writes the document stream into `stream` (writable, growable, from position 0) and answers
// the header as written.
Word6ExportFib WriteWord6DocumentStream(TStream& stream, const TWord6ExportParts& parts);
// Writes the document as the stream "WordDocument" of a new compound file at `path`; a failure
// throws kWord6ErrorNoStream.
void WriteWord6File(const std::string& path, const TWord6ExportParts& parts);

} // namespace Word6
