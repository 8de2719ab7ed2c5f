// File > Print…'s dialog and File > Page Setup…'s window, posed over the program's window.
// The print dialog shows the print job's printer, copies and pages, and what the user chose there
// becomes the job's before it runs; the page setup shows the paper, the orientation and the
// scale of the document's page setup through a page-setup handler, which saves them into the
// document's print settings when the user confirms. Cancel changes nothing.
#pragma once

#include "print/handlers/print_handler.h"

#include <cstdint>

class CObject;
class CSpotSepLoop;

// The key of the page setup window's template (its command is kMsgPageSetup).
constexpr uint32_t kPageSetupWindow = 0x332047;

// The print dialog for the question of a print job (the job's class tag) asked by the job:
// false for any other question. The user's Cancel throws the cancel exception; values the job
// refuses (copies or pages out of range) are told and asked again.
bool AskPrintDialog(uint32_t question, CObject* asker);

// The page setup of the print handler's document in its window, until the user confirms or
// cancels it. Values the job refuses (a scale out of range) are told and asked again. With a
// screen target its Screen… button opens the screen settings of that object.
void RunPageSetup(CPrintHandler* printHandler, CObject* screenTarget = nullptr);

// The key of the screen settings' window.
constexpr uint32_t kScreenSettingsWindow = 0x14B0047;

// The halftone screen and the tone limits of the object's printed pages (a document) in their
// window, through a print-properties command: OK sends what changed to the object; values out
// of their range are told and asked again; Cancel changes nothing.
void RunScreenSettings(CObject* target);

// The separations of a print in their window: which plates print (or only the process plates,
// or black and the spot inks), the screen set among the printer's and each plate's own screen
// angle and frequency. OK gives the choices to the separation loop; Cancel throws the cancel
// exception and changes nothing; a screen that is no number, or a frequency outside 1 to 1000
// lines per inch, is told and asked again.
void RunSeparations(CSpotSepLoop* loop);
