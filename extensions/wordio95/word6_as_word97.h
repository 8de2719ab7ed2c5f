// A Word 6 or Word 95 document laid out as the streams of a Word 97 document, so that the text
// access, fields, tables, notes, headers and page layout of the Word 97 import read it. The
// text keeps its bytes (shifted behind a Word 97 header); the header, the piece table, the
// formatted disk pages, the section properties, the style sheet, the font table and the
// pictures' headers are written anew in the Word 97 layout, their property modifiers
// translated; the other tables (fields, notes, header stories, document properties) have the
// same layout in both and are copied.
//
// The document is outside data: every table's position and length is checked against the
// document before it is read, and a table that reaches past it refuses the file.
#pragma once

#include "extensions/wordio97/word97_reader.h"

#include <cstdint>
#include <vector>

namespace Word6 {

// Where the Word 6 stream starts in the Word 97 one: behind the larger header, on a page
// boundary so that page numbers stay page numbers.
constexpr uint32_t kWord6StreamShift = 1024;
// The version word of the header written.
constexpr uint16_t kWord6AsWord97NFib = 193;
// Bounds of the pages read from one bin table and of the runs of one page.
constexpr uint32_t kMostBinPages = 0x10000;
// The longest property group of a paragraph or style kept after translation.
constexpr size_t kMostParagraphGrpprl = 400;
constexpr size_t kMostStyleGrpprl = 4000;
constexpr size_t kMostRunGrpprl = 255;

// The Word 97 streams of the document stream `word6`, checked as the Word 6 reader checks its
// header: kWord6ErrorNotWord6 for another kind of stream, kWord6ErrorDamaged for a header or a
// table that does not agree with the stream, kWord6ErrorEncrypted for an encrypted document.
// The data stream holds the document's pictures, their headers widened to the Word 97 form.
Word97::TWord97Streams Word6AsWord97Streams(const std::vector<uint8_t>& word6);

} // namespace Word6
