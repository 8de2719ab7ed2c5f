// The spelling dialog of Edit > Check Spelling…: a window for each questionable word, with the
// word's status, the suggestions to choose the replacement from, and the buttons Change,
// Change All, Skip, Ignore All and Learn, which the spell-check handler carries out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSpellCheckHandler;
class CStr;
class CWindow;
class ISpellDialogHost;

// The command that opens the dialog, and the dialog's template.
constexpr uint32_t kMsgCheckSpelling = 0x01482004;
constexpr uint32_t kSpellingDialogTemplate = 0x01482097;

// The dialog's command and the handler's access to the dialog's views (at the desktop's
// start-up).
void InstallSpellingDialog();

// What the command's query answers: 0 when there is a text to walk (the document's selection or a
// text of the document in front), else the status that it is not available.
uintptr_t CheckSpellingAnswer();

// Sends the handler the action of one of the dialog's buttons (kMsgSpellChange ...), with what
// the user typed into the dialog's replacement field when it differs from the replacement it
// showed (null: the field was left as shown, and the suggestion chosen in the list stands).
// Change and Change All take the typed text as the replacement; an emptied field gives none
// (the word stays, with a beep).
int32_t SpellDialogAction(CSpellCheckHandler* handler, uint32_t action,
                          const std::u16string* typed);
// The dialog's host of the handler (InstallSpellingDialog installs it; tests install it alone).
ISpellDialogHost* SpellingDialogHost();
// What the replacement field shows for entry `entry` (from 1) of the dialog's list: the word
// itself for the keep entry, a suggestion as it stands; nothing for the note that there are no
// suggestions (`suggested` false) or an entry out of range.
std::u16string SuggestionFieldText(const std::vector<std::u16string>& choices, int32_t entry,
                                   const std::u16string& word, bool suggested);
// While the dialog is posed, a click on an entry of its list puts the entry's text into the
// replacement field (SuggestionFieldText); what the user types there afterwards stands.
void FollowSuggestionList(CWindow* window, const std::vector<std::u16string>& choices,
                          const std::u16string& word, bool suggested);
// An entry of the spelling check's texts (the dialog's, Find Words').
CStr SpellingText(int32_t entry);
