// The values the print dialog and the page-setup window show, read from the object whose
// properties they are (the print job of a run; the page-setup handler, which answers through
// its job) and written back to it as those properties, so that what the user chose reaches the
// run or the document's page setup. Only what the user changed is written: a dialog confirmed
// as it came changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CPrintJob;

// The print dialog: the printer, the copies (collated or not), the pages, how colour prints, the
// paper source and whether the output goes to a file.
struct TPrintDialogFields {
    std::vector<std::u16string> printers; // the printers to choose from
    int32_t printer = 0;                  // the chosen one, from 1 (0: none)
    int32_t copies = 1;
    bool collated = false;
    bool allPages = true;
    int32_t firstPage = 1; // the range printed when not all pages are
    int32_t lastPage = 1;
    std::vector<uint32_t> colourModes;   // the colour modes the printer offers ('prCo', ...)
    int32_t colourMode = 1;              // the chosen one, from 1
    bool toFile = false;                 // the output goes to a PostScript file
    bool canChooseFile = true;           // false for a printer that prints only to a file
    std::vector<std::u16string> sources; // the printer's paper sources (empty: it names none)
    int32_t source = 0;                  // the chosen one, from 1 (0: none)
};

// The sides of the page setup's margins, in the order of their properties.
enum TMarginSide : int32_t { kMarginLeft, kMarginTop, kMarginRight, kMarginBottom, kMarginSides };

// The page setup: the paper among the printer's papers, the orientation, the scale and the
// margins (16.16 points from the paper's edges, as the paper shows the way it is turned).
struct TPageSetupFields {
    std::vector<std::u16string> papers; // the printer's papers (empty when it names none)
    int32_t paper = 0;                  // the chosen one, from 1 (0: none)
    bool landscape = false;
    bool canTurn = true; // the printer can print turned pages
    int32_t scalePercent = 100;
    int32_t margins[kMarginSides] = {};
    // The paper's width and height as it is turned (16.16 points; 0 when not known).
    int32_t paperWidth = 0;
    int32_t paperHeight = 0;
};

// The margin properties of the sides, and whether a side is measured across the page.
uint32_t MarginProperty(int32_t side);
bool MarginAcross(int32_t side);

// The job's values, the page range that of its page loop (all the document's pages when it gives
// none).
void ReadPrintDialogFields(CPrintJob* job, TPrintDialogFields* fields);
// Sets what differs from the job's values. Copies outside 1 to 32767, a page range that does not
// start at 1 or more or ends before it begins, and a colour mode the printer does not offer throw
// the range error, before anything changes.
void ApplyPrintDialogFields(CPrintJob* job, const TPrintDialogFields& fields);

void ReadPageSetupFields(CObject* setup, TPageSetupFields* fields);
// Sets what differs; a scale outside 10 to 1000 percent, a negative margin, or margins that leave
// less than an inch of the paper between them throw the range error, before anything changes.
void ApplyPageSetupFields(CObject* setup, const TPageSetupFields& fields);
