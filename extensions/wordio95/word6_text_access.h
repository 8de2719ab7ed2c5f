// The text accesses, range iterators and ranges through which the program pulls the text of a
// Word 6 or Word 95 document: its main text, one footnote's or end note's text, one header or
// footer story and one table cell, with their footnote, formula and floating-object ranges.
// The document is read through its Word 97 layout (word6_as_word97.h), whose runs, properties
// and tables are the Word 6 document's own, so the Word 97 import's accesses serve it as they
// stand: one piece of code turns the runs of both formats into text. The special and control
// characters, the note numbering (footnotes and end notes each a series of their own, numbers
// cycling after 30000),
// the tables as floating objects and the header characters are those of both formats.
#pragma once

#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_sub_text_importer.h"
#include "extensions/wordio97/word97_text_access.h"

namespace Word6 {

using XWord6TextAccess = Word97::XWord97TextAccess;
// The main text; the translator makes one for each request of the text component.
using XWord6MainTextAccess = Word97::XWord97MainTextAccess;
// One footnote's or end note's text, made by its footnote range.
using XWord6FootnoteTextAccess = Word97::XWord97FootnoteTextAccess;
// One header or footer story by its index, made by the page layout of a new document.
using XWord6HeaderTextAccess = Word97::XWord97HeaderTextAccess;
// One table cell's text, made by the table import.
using XWord6TableTextAccess = Word97::XWord97TableTextAccess;

using XWord6FormulaRangeIterator = Word97::XWord97FormulaRangeIterator;
using XWord6FloatingObjectRangeIterator = Word97::XWord97FloatingObjectRangeIterator;
using XWord6FootnoteRangeIterator = Word97::XWord97FootnoteRangeIterator;
using XWord6FormulaRange = Word97::XWord97FormulaRange;
using XWord6FloatingObjectRange = Word97::XWord97FloatingObjectRange;
using XWord6FootnoteRange = Word97::XWord97FootnoteRange;

// Hands a header, footer or cell story to a new text component (registered under this
// module's own class tag).
using CWord6SubTextImporter = Word97::CWord97SubTextImporter;

} // namespace Word6
