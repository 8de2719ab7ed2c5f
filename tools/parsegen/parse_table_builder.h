// Packs an LALR(1) automaton, as bison describes it in its XML report, into the parse-table
// and token-table resources that the program's table-driven parser reads ('PaTa' and 'YNTa').
// The grammar's own rule numbers come from the R(n) marks that end every rule of the grammar
// file, so that the parser's actions do not depend on the order bison numbers rules in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parsegen {

struct TKeyword {
    std::string name; // 8-bit characters
    int16_t token = 0;
    int32_t value = 0;
};

struct TTokenTableSpec {
    int16_t integerToken = 0;
    int16_t numberToken = 0;
    int16_t textToken = 0;
    int16_t identifierToken = 0;
    std::vector<TKeyword> keywords;
};

struct TBuildResult {
    std::vector<uint8_t> parseTables; // the 'PaTa' record, 16-bit values in the machine's order
    std::vector<uint8_t> tokenTable;  // the 'YNTa' record
    std::vector<int> ruleNumbers;     // the grammar's number of each bison rule 1, 2, ...
};

// The R(n) marks between the grammar file's first and second "%%", in order.
std::vector<int> ReadRuleMarks(const std::string& grammarText);

// Builds both records from the XML report and the grammar's rule marks. `expectedConflicts`
// is the number of reduce/reduce conflicts that the grammar resolves by rule order. Throws
// std::runtime_error with a message naming what does not fit.
TBuildResult BuildParseTables(const std::string& xmlReport, const std::vector<int>& ruleMarks,
                              int expectedConflicts, const TTokenTableSpec& tokens);

// The record as a resource source ('type' id followed by its bytes as u8 fields).
std::string ResourceSource(const std::string& type, int id, const std::vector<uint8_t>& data);

} // namespace parsegen
