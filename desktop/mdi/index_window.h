// A document's index window: a document window that lists the index entries of all the
// document's texts in three columns (the entry's text with its sort form, its upper levels,
// the pages it lies on). The entry's text and its levels are edited in place, each edit one
// undo step; Delete removes the selected entry and its mark from the text, or the selected
// synonym. Text > Index Entries… opens it for the front document.
#pragma once

#include <cstdint>

class CMivoDocument;
class CObject;
class CWindow;

// The window's template (and the window's tag), its tree list's view tag and its strings.
constexpr uint32_t kIndexWindowTemplate = 0x1485027;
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
