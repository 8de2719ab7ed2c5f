// The index entries of a document as the index window lists them: one row per entry of every
// text (one per synonym for an entry that several synonyms stand for), with its texts as a
// user types them and the pages it lies on; and the edits made from the window: a changed text
// is one undo step, a deleted entry takes its mark out of its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMivoDocument;
class CUndoBehavior;
class CWordContents;

struct TIndexEntryRow {
    CWordContents* text = nullptr; // not counted: a component of the document
    uint32_t marker = 0;           // finds the entry again when the list has changed
    int32_t entry = 0;
    int32_t synonym = 0;        // 0: the entry itself, which has at most one synonym
    std::u16string typedText;   // the entry's text, with its sort form in angle brackets
    std::u16string typedLevels; // its upper levels, separated by ":"
    std::u16string pages;
};

// The rows in the order of the document's texts and their entries.
std::vector<TIndexEntryRow> IndexEntryRows(CMivoDocument* document);
// Gives the row's entry a new text and/or new levels (null: unchanged), typed as the window
// shows them; one undo step of the history (the document's while it records, when none is
// given). A malformed text throws before anything changes.
void ChangeIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row,
                         const std::u16string* text, const std::u16string* levels,
                         CUndoBehavior* history = nullptr);
// Deletes the row's synonym, or, for an entry itself, the entry with its mark in the text; the
// document's undo history is discarded (the mark cannot be brought back piecemeal).
void DeleteIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row);
// Called after an undo or redo has changed an entry of the document, so that what lists the
// entries lists them anew; the index window installs it.
extern void (*gIndexEntriesChanged)(CMivoDocument* document);
