// The small records of fixed layout in the "WordDocument" stream of a Word 6 or Word 95
// document: the document properties, section and piece descriptors, the header in front of a
// picture's data and the two fixed parts of the style sheet. Each is read and written field by
// field at the stream's position, in the stream's byte order; the tables that hold them decide
// where they stand.
#pragma once

#include "extensions/wordio97/word_stream_reading.h"

#include <cstdint>

class TStream;

namespace Word6 {

constexpr int32_t kWord6DopBytes = 84;
constexpr int32_t kWord6SedBytes = 12;
constexpr int32_t kWord6PcdBytes = 8;
constexpr int32_t kWord6PicfBytes = 58;
constexpr int32_t kWord6StshiBytes = 14;
constexpr int32_t kWord6StdBaseBytes = 8;

// The defaults of the document properties.
constexpr uint8_t kDopDefaultFlags = 0x22; // widow control, footnotes at the page's bottom
constexpr uint16_t kDopDefaultFootnoteNumbering = 4; // numbered from 1, never restarted
constexpr uint8_t kDopDefaultOutlineFlags = 0x01;    // fOutlineDirtySave
constexpr uint16_t kDopDefaultTab = 720;             // half an inch, in twips

using Word97::Word97DateTime;

// The document properties, 84 bytes.
// A new record holds the defaults.
struct Word6Dop {
    uint8_t flags = kDopDefaultFlags;
    uint8_t grpfIhdt = 0;
    uint16_t footnoteNumbering = kDopDefaultFootnoteNumbering; // bits 0-1 rncFtn, 2-15 nFtn
    uint8_t outlineFlags = kDopDefaultOutlineFlags;            // bit 0 fOutlineDirtySave
    uint8_t flags5 = 0, flags6 = 0, flags7 = 0;
    uint16_t copts = 0;
    uint16_t dxaTab = kDopDefaultTab;
    uint16_t wSpare = 0;
    uint16_t dxaHotZ = 0;
    uint16_t cConsecHypLim = 0;
    uint16_t wSpare2 = 0;
    Word97DateTime dttmCreated, dttmRevised, dttmLastPrint;
    uint16_t nRevision = 0;  // the save count
    Word97DateTime tmEdited; // a 32-bit count, low word first
    uint32_t cWords = 0;
    uint32_t cCh = 0;
    uint16_t cPg = 0;
    uint32_t cParas = 0;
    uint16_t endnoteNumbering = 0; // bits 0-1 rncEdn, 2-15 nEdn
    uint16_t endnoteOptions = 0;   // bits 0-1 epc
    uint32_t cLines = 0;
    uint32_t cWordsFtnEnd = 0;
    uint32_t cChFtnEdn = 0;
    uint16_t cPgFtnEdn = 0;
    uint32_t cParasFtnEdn = 0;
    uint32_t cLinesFtnEdn = 0;
    uint32_t lKeyProtDoc = 0;
    uint16_t viewState = 0;

    void SetDefaults() { *this = Word6Dop{}; }
    // Sets the defaults, then reads the 84 bytes.
    void Read(TStream& stream);
    // Sets the defaults, then writes them: every exported document carries the default
    // properties. Returns 84.
    int32_t Write(TStream& stream);
};

// A section descriptor, 12 bytes.
struct Word6Sed {
    uint16_t fn = 0;
    uint32_t fcSepx = 0;
    int16_t fnMpr = 0;
    uint32_t fcMpr = 0;

    void Read(TStream& stream);
    int32_t Write(TStream& stream) const; // 12
};

// A piece descriptor, read as both Word formats store it.
using Word6Pcd = Word97::Word97Pcd;

// The header in front of a picture's data, 58 bytes.
struct Word6Picf {
    uint32_t lcb = 0; // the picture data with this header
    uint16_t cbHeader = 0;
    int16_t mm = 0, xExt = 0, yExt = 0, hMF = 0; // the metafile's mapping mode and size
    Word97::Word97PicRect rect;                  // bitmap header or metafile rectangle
    int16_t dxaGoal = 0, dyaGoal = 0;
    uint16_t mx = 0, my = 0; // scale in thousandths
    int16_t dxaCropLeft = 0, dyaCropTop = 0, dxaCropRight = 0, dyaCropBottom = 0;
    uint16_t flags = 0;
    uint16_t brcTop = 0, brcLeft = 0, brcBottom = 0, brcRight = 0;
    int16_t dxaOrigin = 0, dyaOrigin = 0;

    void Read(TStream& stream);
};

// The style-sheet information at the start of the style sheet, seven 16-bit words.
struct Word6Stshi {
    uint16_t cstd = 0;
    uint16_t cbSTDBaseInFile = 0;
    uint16_t flags = 0; // bit 0 fStdStylenamesWritten
    uint16_t stiMaxWhenSaved = 0;
    uint16_t istdMaxFixedWhenSaved = 0;
    uint16_t nVerBuiltInNamesWhenSaved = 0;
    uint16_t ftcStandardChpStsh = 0;

    void Clear() { *this = Word6Stshi{}; }
    // Reads a record stored in `cb` bytes: a shorter one fills the first cb / 2 words and leaves
    // the rest 0; a longer one is read whole and its extra bytes are skipped.
    void Read(TStream& stream, uint16_t cb);
    int32_t Write(TStream& stream) const; // 14
};

// The fixed part of a style description, four 16-bit words.
struct Word6StdBase {
    uint16_t sti = 0;  // bits 0-11 the built-in style, 12-15 flags
    uint16_t sgc = 0;  // bits 0-3 the kind, 4-15 istdBase
    uint16_t cupx = 0; // bits 0-3 the exception blocks, 4-15 istdNext
    uint16_t bchUpe = 0;

    void Clear() { *this = Word6StdBase{}; }
    // As Word6Stshi::Read, for the 8 bytes of this record.
    void Read(TStream& stream, uint16_t cb);
    int32_t Write(TStream& stream) const; // 8
};

} // namespace Word6
