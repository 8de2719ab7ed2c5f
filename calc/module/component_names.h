// The names by which formulas reach the other components of their document ("'Data'!R1C1"):
// the formula service asks them for the component of a name, and the calculation module
// installs them while it runs.
#pragma once

void InstallComponentNames();
void RemoveComponentNames();
