// CWordContents: the name a new text gets, numbered by the word module of its document.
#include "word/word_contents.h"

#include "core/strings/str.h"
#include "word/word_module.h"

CStr* CWordContents::CreateDefaultName() {
    // A text that goes with its container is never named on its own.
    if (ComponentFlags() & kCompAutoDelete) return nullptr;
    CWordModuleDocument* module = WordModuleDocument();
    if (!module) return nullptr;
    return module->CreateDefaultName(kStrListWordTexts, kStrTextDefaultName, nullptr);
}
