// The application's hyphenation commands: Hyphenate and Remove Hyphenation of the Edit menu run a
// hyphenation handler over the texts of the selection the user works in (the whole text that
// holds a caret or a selected range).
#pragma once

class TClass;

void RegisterHyphenationCommands(TClass* application);
