// Loads extension modules from the Extensions folder beside the main program library.
#pragma once

// Loads "<folder of libvorlano>/Extensions/<name>.vlx" once; true when it is loaded. The
// module stays loaded until the program ends.
bool LoadExtensionModule(const char* name);
