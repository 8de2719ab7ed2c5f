// The floating-point unit in the program's mode: double (53-bit) precision, rounding to nearest
// and every exception masked, so that overflow gives infinity, invalid operations NaN and
// nothing traps. A handler for the floating-point signal puts the unit back into that mode
// should anything unmask an exception.
#pragma once

// Sets the mode and installs the signal handler; called once by the program's entry.
void SetFloatUnitProgramMode();
// Puts the unit back into the program's mode without touching the signal handler; the event
// waits call it before they block for input, since outside code may have changed the mode.
void RestoreFloatUnitProgramMode();
// Whether the unit is in the program's mode now (rounding, masks, and on x86 the precision).
bool FloatUnitInProgramMode();
