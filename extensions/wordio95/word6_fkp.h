// The formatted disk pages of a Word 6 or Word 95 document: 512-byte pages of run positions and,
// per run, the grpprl of its character (CHPX) or paragraph (PAPX) properties. Byte 511 holds the
// run count. A page comes from the file: every offset and count it gives is checked against the
// page, and one that reaches past byte 511 answers an empty grpprl.
#pragma once

#include <cstddef>
#include <cstdint>

class TStream;

namespace Word6 {

constexpr size_t kFkpBytes = 512;
constexpr int kFkpRunCountAt = 511;
constexpr int kFkpNoRunIndex = 127; // indices from here on have no properties
constexpr int kPapxEntryBytes = 7;

// Reads one page at the stream's position; fewer than 512 bytes throw kWord6ErrorDamaged.
void ReadFkpPage(TStream& stream, uint8_t* page);

struct Word6ChpxPage {
    uint8_t bytes[kFkpBytes];

    int RunCount() const { return bytes[kFkpRunCountAt]; }
    // The run's grpprl length cb; 0 for a run without a CHPX or outside the page.
    int16_t GrpprlLength(int run) const;
    // Copies at most n grpprl bytes (no more than the run has); returns the count copied.
    int16_t CopyGrpprl(int run, int16_t n, uint8_t* out) const;
};

struct Word6PapxPage {
    uint8_t bytes[kFkpBytes];

    int RunCount() const { return bytes[kFkpRunCountAt]; }
    // 2·cw − 2: −2 when cw is 0, 0 for a run without a PAPX or outside the page.
    int16_t GrpprlLength(int run) const;
    // The PAPX's style index; 0 when it has none.
    uint16_t Istd(int run) const;
    // Copies at most n grpprl bytes (no more than the run has); returns the count copied.
    int16_t CopyGrpprl(int run, int16_t n, uint8_t* out) const;

private:
    // Where the run's PAPX starts (its cw byte), or 0 for none.
    int PapxAt(int run) const;
};

} // namespace Word6
