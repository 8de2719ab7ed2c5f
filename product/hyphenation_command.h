// The application's hyphenation commands: Hyphenate and Remove Hyphenation of the Edit menu run a
// hyphenation handler over the scope that the front window's selection gives (the component its
// window shows, else its document).
#pragma once

class TClass;

void RegisterHyphenationCommands(TClass* application);
