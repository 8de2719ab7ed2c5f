// The application's hyphenation commands: Hyphenate and Remove Hyphenation of the Text menu run a
// hyphenation handler over the texts of the selection the user works in (the whole text that
// holds a caret or a selected range). They are offered only where there is such a selection.
#pragma once

class TClass;

void RegisterHyphenationCommands(TClass* application);
