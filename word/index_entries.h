// The index entries of a document as the index window lists them: one row per entry of every
// text (one per synonym for an entry that several synonyms stand for), with its texts as a
// user types them and the pages it lies on; and the edits made from the window: a changed text
// is one undo step, a deleted entry takes its mark out of its text.
#pragma once

#include "storage/documents/index_list.h"

#include <cstdint>
#include <string>
#include <vector>

class CMivoDocument;
class TValue;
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

// The entry or synonym the row shows, found anew by its mark (the list null when it is gone).
TINDEXAddress IndexEntryRowAddress(const TIndexEntryRow& row);
// The rows: the texts in the order of their names (the index component's order), in each the
// entries in the order of their marked texts (their own terms where the mark covers none), an
// entry's synonyms in the order of their texts.
std::vector<TIndexEntryRow> IndexEntryRows(CMivoDocument* document);
// Gives the row's entry a new text and/or new levels (null: unchanged), typed as the window
// shows them; one undo step of the history (the document's while it records, when none is
// given). A malformed text throws before anything changes.
void ChangeIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row,
                         const std::u16string* text, const std::u16string* levels,
                         CUndoBehavior* history = nullptr);
// Deletes the row's synonym, or, for an entry itself, the entry with its mark in the text,
// through the document's index component; the document's undo history is discarded (the mark
// cannot be brought back piecemeal).
void DeleteIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row);
// The header of the mark (an index value) for the text's index list: a record whose direct
// object is the text the mark covers; refused for a mark without entry.
int32_t IndexHeaderProperty(CWordContents* text, TValue* out, const TValue* mark);
// Enters the texts' handler that removes an index mark with its entry.
void RegisterIndexMarkMessages();
// Called after an undo or redo has changed an entry of the document, so that what lists the
// entries lists them anew; the index window installs it.
extern void (*gIndexEntriesChanged)(CMivoDocument* document);
