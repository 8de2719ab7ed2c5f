// The paper sources of a PostScript printer as its PPD file lists them: each "InputSlot" line
// names a source in its option ("Upper", translated "Upper Tray") and holds the PostScript that
// feeds the paper from it; "DefaultInputSlot" names the source the printer uses by itself.
#pragma once

#include "print/ppd/ppd_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A printer lists a handful of sources; more are not kept. A source's PostScript is short: one
// longer than this, or one that holds a document-structure comment, a NUL or a source name that
// is no single word, is passed over.
constexpr size_t kMostInputSlots = 64;
constexpr size_t kLongestInputSlotCode = 4096;
constexpr size_t kLongestInputSlotName = 40;

struct TPPDInputSlot {
    std::string option;  // the PPD's name of the source
    std::u16string name; // the translation shown, else the option
    std::string code;    // the PostScript that chooses the source
};

// Collects the sources into `slots` (not owned) in the file's order, the first of an option
// kept.
class TPPDInputSlotKey final : public TPPDKey {
public:
    explicit TPPDInputSlotKey(std::vector<TPPDInputSlot>* slots);
    bool Notify(TPPDObject* key) override;

private:
    std::vector<TPPDInputSlot>* slots;
};

// The sources of the parser's file and its default (empty when it names none).
std::vector<TPPDInputSlot> ReadPPDInputSlots(TPPDParser* parser, std::string* defaultOption);

// The job's setup lines that choose the source: the code bracketed as a feature of the document
// setup, stopped when the printer refuses it.
std::string InputSlotSetup(const TPPDInputSlot& slot);
