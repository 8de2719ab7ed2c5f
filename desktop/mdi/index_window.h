// A document's index window: a document window that lists the index entries of all the
// document's texts in three columns (the entry's text with its sort form, its upper levels,
// the pages it lies on). The entry's text and its levels are edited in place, each edit one
// undo step; Delete removes the selected entry and its mark from the text, or the selected
// synonym; New Synonym gives the selected entry another text. The rows come in the order of
// the texts' names, then of the entries' headers, then of the synonyms' texts. It is the
// document's index component's window: Text > Index Entries… opens it through the component
// of the front document.
#pragma once

#include <cstdint>

class CMivoDocument;
class CObject;
class CWindow;

// The window's tree list's view tag and its strings (its template is the index component's).
constexpr uint32_t kIndexListViewTag = 0x1485037;
constexpr int16_t kStrListIndexWindow = 3034;
// The menu command that opens the window.
constexpr uint32_t kMsgOpenIndexWindow = 0x1485030;
// The columns: the entry's text, its levels (the index list's own property tags), its pages.
constexpr uint32_t kColumnIndexEntryText = 0x148401A;
constexpr uint32_t kColumnIndexEntryLevels = 0x148402A;
constexpr uint32_t kColumnIndexEntryPages = 0x148504A;

// The document's index window comes to the front, listing the entries anew, or a new one opens.
void OpenIndexWindow(CMivoDocument* document);
// The document's index window, or null.
CWindow* FindIndexWindow(CMivoDocument* document);
// Lists the document's entries anew in its index window, when it has one.
void RefreshIndexWindow(CMivoDocument* document);
// The selected row's entry is deleted (its mark taken from its text); false without one.
bool DeleteSelectedIndexEntry(CWindow* window);
// The selected row's entry gets a new synonym, whose text is edited next; false without one.
bool AddSynonymToSelectedEntry(CWindow* window);
