// Format > Fonts…: the window of the fonts the front document uses (those not installed
// marked), from which the user replaces the family or the typeface of the font selected; and
// the two dialogs that ask for the installed family, or family and typeface, to put in its
// place. The dialogs read and write the properties of the document's font list, whose
// replacement then rewrites the styles.
#pragma once

#include <cstdint>

class CObject;

// The command of the menu item, and the window's template.
constexpr uint32_t kMsgShowDocumentFonts = 0x017DC864;
constexpr uint32_t kDocumentFontsWindow = 0x017DC867;

// Shows the dialog of the replacement question (kAlertReplaceFontFamily or
// kAlertReplaceTypeFace) for the font list `asker`: false for another question. A cancel throws
// the cancel exception.
bool AskFontReplacement(uint32_t question, CObject* asker);

// Enters the menu command (at the desktop's start-up).
void InstallDocumentFontsWindow();
