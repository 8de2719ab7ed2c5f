// Lengths as the fields of dialogs show them and take them: in the unit a document (or its view)
// gives a measure kind, through the document's unit list; apart from any unit list, a number in
// points, or with one of the fixed units pt, mm, cm and in. The Tabs and Indents window, the
// picture size dialog and the sheet's cell sizes read and show their lengths through these, so
// that every field takes the same texts.
#pragma once

#include <cstdint>
#include <string>

class CObject;

// The text without the blanks (spaces, no-break spaces, tabs) around it.
std::u16string TrimmedFieldText(const std::u16string& text);

// A number as a field shows it: rounded to two decimals, without trailing zeros ("12.5", "0").
std::u16string FieldNumberText(double value);
// A length in points as a field shows it ("40.5 pt").
std::u16string FieldLengthText(double points);

// A typed text read as its number and the word after it.
struct TFieldNumber {
    double number = 0;
    std::u16string unit; // what follows the number, without blanks around it; may be empty
};
// Reads the number at the front of the text (one sign before it, a decimal comma read as a
// point) and the unit word after it, blanks around both removed. False when the text does not
// begin with a number or its number is malformed ("1..2", "-").
bool SplitFieldNumber(const std::u16string& text, TFieldNumber* out);
// The size in points of a unit word of the fields: none or "pt" 1, "mm", "cm", "in"; false for
// any other word.
bool FieldUnitPoints(const std::u16string& unit, double* points);
// A typed length in points: a number in one of those units; false for any other text.
bool ParseFieldLength(const std::u16string& text, double* points);

// A length in points as a window of the object's document shows it: in the unit the document
// (or its view) gives the measure kind, with that unit's abbreviation; as FieldLengthText where
// the object has no units or measures the kind in points.
std::u16string DocumentLengthText(CObject* context, uint32_t kind, double points);
// A typed length in points as a window of the object's document reads it: a number alone in the
// kind's unit, a number with a unit that the document's unit list knows (or one of the fixed
// units) in that unit; where the kind is measured in points, first as ParseFieldLength reads it.
// False for any other text.
bool ParseDocumentLength(CObject* context, uint32_t kind, const std::u16string& text,
                         double* points);
