// The slide-show settings dialog (File > Slide Show Settings…): the front document's settings of
// how a page is scaled and placed on the screen and how long it stays, shown through the settings
// command (CPresentModalCmd) in the window of the module's template. OK gives the command what
// the dialog holds and performs it, which writes only the settings that changed into the
// document.
#pragma once

#include <cstdint>

class CMivoDocument;
class TRecord;

namespace Pagereel {

class CPresentModalCmd;

// The dialog's record: the scale and position modes (enumerations) under their settings' tags
// (the dialog's radio buttons), the user scale, the user offset and the page time as texts under
// the command's property tags (its edit fields) and automatic advance as a boolean (its check
// box).
void FillSettingsRecord(const CPresentModalCmd& command, TRecord* record);
// Gives the command what the record holds, the modes first, so that the values each mode
// unlocks are taken only when it is chosen. The command notes which values changed. A text
// that is no number, or a number outside the value's range, leaves that value as it was.
void TakeSettingsRecord(CPresentModalCmd* command, TRecord* record);
// The number a field's text holds (a comma may stand for the decimal point), or false.
bool ReadFieldNumber(const char16_t* text, double* out);

// Shows the dialog for the document's settings and answers how it ended; OK writes the changed
// settings into the document.
int32_t ShowSettingsDialog(CMivoDocument* document);

} // namespace Pagereel
