// Formulas of the SYLK files that LibreOffice (and OpenOffice) write: their E fields give
// references in A1 notation ("SUM(B2:B3)") and separate arguments by a doubled ";" where the
// sheet reads R1C1 references and commas. Turned into that notation, they calculate as the
// program that wrote them did, instead of naming other cells or failing.
#pragma once

#include <cstdint>
#include <string>

// The program id of the ID record ("P" field, its first four characters packed high byte
// first) of such files: "CALCOOO32".
constexpr uint32_t kSylkA1ProgramId = 0x43414C43; // "CALC"

// The formula of the cell at `column`, `row` (counted from 1) with its A1 references as R1C1
// references relative to that cell (or absolute where marked with "$") and its argument
// separators as commas; texts in double quotes, names, function names and references to other
// sheets stay as they are.
std::string SylkA1FormulaToR1C1(const std::string& formula, int32_t column, int32_t row);
