// The paragraph settings of the tab and indent window, which a double click on a text's ruler
// opens: the selected paragraphs' left, first-line and right indents, their line spacing and
// their spacing before and after, each shown as a text to edit ("36 pt", "1.5 lines") and each
// one that the user changed set on every selected paragraph, all of it one undo step.
#pragma once

#include "text/style_records/para_records.h"

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CWordRuler;
class TRecord;
class TValue;
struct TRParaProp;

// The window (a template of the program's resources) and the message that opens it for the
// ruler that sends it.
constexpr uint32_t kTabIndentWindow = 0x0145D517;
constexpr uint32_t kMsgTabIndentWindow = 0x0145D514;

// A length typed into one of the window's fields, read in the units of the context's document
// (a number alone in the unit of its indents or spacings; points, mm, cm or in without a
// context, or where the document measures in points). Where lines are allowed (the spacing
// fields) a number alone or with "line" or "lines" counts lines: for the line spacing the whole
// line ("1.5"), for the spacing before and after what is added to a line ("0.5 lines"). False
// for a text that is no such length.
struct TParaTypedLength {
    int32_t value = 0;  // 16.16 points, or 16.16 lines
    bool lines = false; // a multiple of the line height
};
bool ParseParaLength(const std::u16string& text, bool linesAllowed, TParaTypedLength* out,
                     CObject* context = nullptr);

// The six fields (under the tags of the paragraph properties they show) for paragraphs of these
// formats, in the units of the context's document: each setting they all share as a text, a
// setting in which they differ as an empty text.
void PutParaFormatFields(TRecord* record, const std::vector<const TRParaProp*>& props,
                         CObject* context);
// A field the user changed between the record shown and the one confirmed: its property and
// the value read.
struct TParaFieldChange {
    uint32_t tag;
    TRLineInfo spacing; // for the spacing fields
    int32_t length;     // for the indents
};
// The fields changed, all read before any is used: a field emptied or unchanged is left out; a
// text that is no length, a negative one or a line spacing of 0 is thrown. A left indent changed
// with the first-line indent left as it was takes the first-line indent along by as much (not
// left of the column's edge), so that the whole paragraph moves.
std::vector<TParaFieldChange> ParaFieldChanges(const TRecord& shown, const TRecord& confirmed,
                                               CObject* context);
// The value a change sends for its property.
void ParaFieldValue(const TParaFieldChange& change, TValue* out);

// What the fields show for the selected paragraphs: each setting they all share as a text, a
// setting in which they differ left out (its field stays empty).
TRecord TabIndentRecord(CWordRuler* ruler);
// Sets on the selected paragraphs each field the user changed between the record shown and the
// one confirmed, as one undo step (a left indent takes an unchanged first-line indent along).
// A field emptied or unchanged is left as it was; a text that
// is no length, a negative one (each indent counts from the column's edge) or a line spacing of
// 0 is thrown before anything changes.
void ApplyTabIndentRecord(CWordRuler* ruler, const TRecord& shown, const TRecord& confirmed);
