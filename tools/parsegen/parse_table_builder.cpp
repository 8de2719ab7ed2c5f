/*
 * Turns bison's XML report of a grammar into a binary record of parse tables, and a keyword list
 * into a token table. ReadRuleMarks collects the R(number) marks of the grammar, and
 * BuildParseTables pairs them by position with the report's rules, which expat callbacks have
 * gathered into a TXmlReport. The actions and gotos then become sparse rows, which are packed into
 * one shared array and written behind a header of offsets. ResourceSource prints such bytes as
 * resource text. Input that breaks a checked rule ends in an exception, so no partial table is
 * returned.
 */
#include "tools/parsegen/parse_table_builder.h"

#include "calc/parser/parse_table_format.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace parsegen {

namespace F = ParseTableFormat;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// ---- the XML report ----

struct TXmlRule {
    // Bison's own number. Rule 0 is the start rule that bison adds, which has no mark in the
    // grammar.
    int number = -1;
    bool useful = true;
    std::string lhs;
    // Symbols on the right-hand side, counted by EndElement; an empty rule stays at 0.
    int length = 0;
};

// Terminals and non-terminals share one range of symbol numbers, while token is the id that the
// scanner delivers.
struct TXmlSymbol {
    int number = -1;
    int token = -1; // terminals only
    std::string name;
};

// A shift on a terminal or a goto on a non-terminal. The symbol is kept by name and turned into a
// number only when the whole report has been read.
struct TXmlTransition {
    bool shift = true;
    std::string symbol;
    int state = -1;
};

// A reduction with enabled false lost a conflict. It is counted but never enters the tables.
struct TXmlReduction {
    std::string symbol; // "$default" for the default reduction
    std::string rule;   // a number, or "accept"
    bool enabled = true;
};

// errors holds the symbols for which the report demands an error, as opposed to symbols it merely
// does not mention.
struct TXmlState {
    int number = -1;
    std::vector<TXmlTransition> transitions;
    std::vector<std::string> errors;
    std::vector<TXmlReduction> reductions;
};

struct TXmlReport {
    std::vector<TXmlRule> rules;
    std::vector<TXmlSymbol> terminals;
    std::vector<TXmlSymbol> nonterminals;
    std::vector<TXmlState> states;

    // Parsing state.
    std::vector<std::string> path;
    // Characters since the last start or end tag. Both handlers clear it, so at an end tag it
    // holds the text just before that tag.
    std::string text;
};

// Expat passes names and values in turn, ended by a null. The result points into expat's memory
// and is valid only during the callback, so callers copy it.
const char* Attribute(const char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

int IntAttribute(const char** attributes, const char* name) {
    const char* v = Attribute(attributes, name);
    if (!v) Fail(std::string("the report lacks the attribute ") + name);
    return std::stoi(v);
}

// Looks at every open element, not just the innermost. StartElement asks before it pushes its own
// name and EndElement after it pops it, so both see only the elements around the current one.
bool Inside(const TXmlReport& r, const char* element) {
    return std::find(r.path.begin(), r.path.end(), element) != r.path.end();
}

// Appends a record for each element of interest. Transitions, errors and reductions go to the last
// state added, which relies on the report nesting them inside their state.
void StartElement(void* data, const char* name, const char** attributes) {
    auto& r = *static_cast<TXmlReport*>(data);
    const std::string n = name;
    r.text.clear();
    if (n == "rule" && Inside(r, "rules")) {
        TXmlRule rule;
        rule.number = IntAttribute(attributes, "number");
        const char* usefulness = Attribute(attributes, "usefulness");
        // A missing attribute counts as useful; any value other than "useful" marks the rule as
        // useless, which BuildParseTables refuses.
        rule.useful = !usefulness || std::strcmp(usefulness, "useful") == 0;
        r.rules.push_back(rule);
    } else if (n == "terminal") {
        TXmlSymbol s;
        s.number = IntAttribute(attributes, "symbol-number");
        s.token = IntAttribute(attributes, "token-number");
        s.name = Attribute(attributes, "name");
        r.terminals.push_back(s);
    } else if (n == "nonterminal") {
        TXmlSymbol s;
        s.number = IntAttribute(attributes, "symbol-number");
        s.name = Attribute(attributes, "name");
        r.nonterminals.push_back(s);
    } else if (n == "state" && Inside(r, "automaton")) {
        TXmlState s;
        s.number = IntAttribute(attributes, "number");
        r.states.push_back(s);
    } else if (n == "transition" && !r.states.empty()) {
        TXmlTransition t;
        const char* type = Attribute(attributes, "type");
        t.shift = type && std::strcmp(type, "shift") == 0;
        t.symbol = Attribute(attributes, "symbol");
        t.state = IntAttribute(attributes, "state");
        r.states.back().transitions.push_back(t);
    } else if (n == "error" && Inside(r, "errors") && !r.states.empty()) {
        r.states.back().errors.push_back(Attribute(attributes, "symbol"));
    } else if (n == "reduction" && Inside(r, "reductions") && !r.states.empty()) {
        TXmlReduction red;
        red.symbol = Attribute(attributes, "symbol");
        red.rule = Attribute(attributes, "rule");
        const char* enabled = Attribute(attributes, "enabled");
        red.enabled = !enabled || std::strcmp(enabled, "true") == 0;
        r.states.back().reductions.push_back(red);
    }
    r.path.push_back(n);
}

// Completes the last rule: lhs takes the collected text, and each symbol element within rhs adds
// one to the length. For a rule "a: b c" the length becomes 2.
void EndElement(void* data, const char* name) {
    auto& r = *static_cast<TXmlReport*>(data);
    const std::string n = name;
    r.path.pop_back();
    if (Inside(r, "rules") && !r.rules.empty() && !Inside(r, "automaton")) {
        if (n == "lhs")
            r.rules.back().lhs = r.text;
        else if (n == "symbol" && Inside(r, "rhs"))
            ++r.rules.back().length;
    }
    r.text.clear();
}

// Expat may deliver one run of text in several pieces, none of them null-terminated, so the pieces
// are appended by length.
void Characters(void* data, const char* s, int length) {
    static_cast<TXmlReport*>(data)->text.append(s, static_cast<size_t>(length));
}

TXmlReport ReadReport(const std::string& xml) {
    TXmlReport report;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &report);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, Characters);
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) != 0;
    // The error code belongs to the parser, so the message is made before the parser is freed.
    std::string message = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    if (!ok) Fail("the XML report does not read: " + message);
    return report;
}

// ---- packing ----

struct TVector {
    // One sparse row before packing. An action row belongs to a state and has terminals as
    // columns; a goto row belongs to a non-terminal and has states as columns.
    int row = 0; // state, or the non-terminal's index for gotos
    // Needed to tell the rows apart, since state 3 and non-terminal 3 may both have one.
    bool goto_ = false;
    std::vector<std::pair<int, int16_t>> entries; // column, value
};

// Refuses a value outside -32768 to 32767 instead of cutting it off: 40000 would otherwise turn
// into -25536 and read as a reduction.
int16_t Narrow(long v, const char* what) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        Fail(std::string(what) + " does not fit 16 bits");
    return static_cast<int16_t>(v);
}

void Put16(std::vector<uint8_t>* out, int16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2); // the machine's byte order, which the parser reads in place
    out->insert(out->end(), b, b + 2);
}

// Overwrites four bytes that must already exist; it does not grow the vector.
void Put32At(std::vector<uint8_t>* out, size_t at, int32_t v) {
    std::memcpy(out->data() + at, &v, 4);
}

// Pads with zeros to the next multiple: 10 bytes become 12 for to = 4, and 12 stay 12.
void Align(std::vector<uint8_t>* out, size_t to) {
    while (out->size() % to)
        out->push_back(0);
}

} // namespace

std::vector<int> ReadRuleMarks(const std::string& grammar) {
    // The rules section: between the first and the second line that is "%%".
    std::istringstream in(grammar);
    std::string line, section;
    int separators = 0;
    while (std::getline(in, line)) {
        // Tests only the start of the line, so a separator with more text behind it counts as
        // well. The rest of that line is dropped.
        if (line.rfind("%%", 0) == 0) {
            if (++separators == 2) break;
            continue;
        }
        if (separators == 1) section += line + "\n";
    }
    if (separators < 1) Fail("the grammar has no rules section");
    std::vector<int> marks;
    for (size_t at = section.find("R("); at != std::string::npos; at = section.find("R(", at + 2)) {
        // Skips an R that ends a longer name, such as FOR(3).
        if (at > 0 &&
            (std::isalnum(static_cast<unsigned char>(section[at - 1])) || section[at - 1] == '_'))
            continue;
        // For "R(12)" found at 0, end runs from 2 to 4, where the closing parenthesis must stand,
        // and the mark is 12. "R()" and "R(x)" have no digits and fail.
        size_t end = at + 2;
        while (end < section.size() && std::isdigit(static_cast<unsigned char>(section[end])))
            ++end;
        if (end == at + 2 || end >= section.size() || section[end] != ')')
            Fail("a rule mark is not R(number)");
        marks.push_back(std::stoi(section.substr(at + 2, end - at - 2)));
    }
    // In the order of the grammar text, on which BuildParseTables relies; a mark's position says
    // which rule it belongs to.
    return marks;
}

// marks must come in grammar order, one for each rule. The result carries bison's automaton, but
// with rules numbered by their marks, so these numbers stay put when rules are added or moved.
TBuildResult BuildParseTables(const std::string& xml, const std::vector<int>& marks,
                              int expectedConflicts, const TTokenTableSpec& tokens) {
    const TXmlReport report = ReadReport(xml);

    // Symbols.
    std::map<std::string, int> symbolOf;
    int terminalCount = 0;
    int maxToken = 0;
    for (const auto& t : report.terminals) {
        symbolOf[t.name] = t.number;
        terminalCount = std::max(terminalCount, t.number + 1);
        maxToken = std::max(maxToken, t.token);
    }
    int firstNonterminal = std::numeric_limits<int>::max();
    int nonterminalEnd = 0;
    for (const auto& n : report.nonterminals) {
        symbolOf[n.name] = n.number;
        firstNonterminal = std::min(firstNonterminal, n.number);
        nonterminalEnd = std::max(nonterminalEnd, n.number + 1);
    }
    // The lowest non-terminal number serves below as the border between both kinds, so a terminal
    // at or above it would be taken for a non-terminal.
    if (report.nonterminals.empty() || firstNonterminal < terminalCount)
        Fail("the report's symbols are not numbered terminals first");
    terminalCount = firstNonterminal; // bison's undefined symbol counts among the terminals
    const int nonterminalCount = nonterminalEnd - firstNonterminal;

    // Rules: bison's rule i (from 1) carries the grammar's i-th mark.
    std::vector<TXmlRule> rules = report.rules;
    std::sort(rules.begin(), rules.end(),
              [](const TXmlRule& a, const TXmlRule& b) { return a.number < b.number; });
    // Rule 0 has no mark, so 50 rules in the report need 49 marks.
    if (rules.empty() || rules.size() - 1 != marks.size())
        Fail("the grammar has " + std::to_string(marks.size()) + " rule marks for " +
             std::to_string(rules.empty() ? 0 : rules.size() - 1) + " rules");
    // Marks serve as indexes of the rule tables, where a second use would overwrite the first.
    std::set<int> seen;
    int highestRule = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        // Once this holds, a rule's number is its index, and marks[i - 1] is the mark of rule i.
        if (rules[i].number != static_cast<int>(i)) Fail("the report's rules are not 0 to n");
        if (!rules[i].useful) Fail("rule " + std::to_string(i) + " is useless");
        if (i == 0) continue;
        const int mark = marks[i - 1];
        // A reduction is stored as its negated mark and a shift as its state, so mark 0 could not
        // be told from a shift to state 0.
        if (mark < 1 || mark > 32767)
            Fail("rule mark " + std::to_string(mark) + " is out of range");
        if (!seen.insert(mark).second) Fail("rule mark " + std::to_string(mark) + " is used twice");
        // Lengths are stored in signed bytes.
        if (rules[i].length > 127) Fail("a rule is longer than 127 symbols");
        highestRule = std::max(highestRule, mark);
    }
    // Turns bison's number into the mark: "3" gives marks[2]. "accept" is no number and must be
    // filtered out by the caller.
    auto ruleNumber = [&](const std::string& bisonRule) -> int {
        const int r = std::stoi(bisonRule);
        if (r < 1 || r >= static_cast<int>(rules.size())) Fail("a reduction names no rule");
        return marks[static_cast<size_t>(r - 1)];
    };
    auto symbol = [&](const std::string& name) -> int {
        auto it = symbolOf.find(name);
        if (it == symbolOf.end()) Fail("the report names an unknown symbol " + name);
        return it->second;
    };

    // States.
    std::vector<TXmlState> states = report.states;
    std::sort(states.begin(), states.end(),
              [](const TXmlState& a, const TXmlState& b) { return a.number < b.number; });
    // From here on a state's number is also its index in the tables.
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].number != static_cast<int>(i)) Fail("the report's states are not 0 to n");
    const int stateCount = static_cast<int>(states.size());
    int finalState = -1;
    int conflicts = 0;
    for (const auto& s : states)
        for (const auto& r : s.reductions) {
            if (r.rule == "accept") finalState = s.number;
            if (!r.enabled) ++conflicts;
        }
    if (finalState < 0) Fail("the automaton has no accepting state");
    // The count must match exactly. Fewer conflicts fail too, so a change of the grammar cannot
    // shift the number unnoticed.
    if (conflicts != expectedConflicts)
        Fail("the grammar has " + std::to_string(conflicts) + " reduce/reduce conflicts, " +
             std::to_string(expectedConflicts) + " expected");

    // Both tables start with the value for a state without entries; the loop below changes only
    // what the report provides.
    std::vector<int16_t> defaultAction(static_cast<size_t>(stateCount), F::kErrorAction);
    std::vector<int16_t> actionBase(static_cast<size_t>(stateCount), F::kDefaultOnly);
    // For each non-terminal, how many states go to each target.
    std::vector<std::map<int, int>> gotoCounts(static_cast<size_t>(nonterminalCount));
    std::vector<TVector> vectors;
    for (const auto& s : states) {
        TVector v;
        v.row = s.number;
        bool hasDefault = false;
        for (const auto& t : s.transitions) {
            const int sym = symbol(t.symbol);
            if (t.shift) {
                if (sym >= terminalCount) Fail("a shift on a non-terminal");
                v.entries.push_back({sym, Narrow(t.state, "a state")});
            } else {
                if (sym < firstNonterminal) Fail("a goto on a terminal");
                ++gotoCounts[static_cast<size_t>(sym - firstNonterminal)][t.state];
            }
        }
        // These symbols get entries of their own; without them they would look like symbols left
        // to the state's default reduction.
        for (const auto& e : s.errors)
            v.entries.push_back({symbol(e), F::kNoAction});
        for (const auto& r : s.reductions) {
            // A disabled reduction lost its conflict, and accepting is expressed by the final
            // state in the constants, so neither becomes an entry.
            if (!r.enabled || r.rule == "accept") continue;
            // With mark 12 the action is -12.
            const int16_t action = Narrow(-ruleNumber(r.rule), "a rule");
            if (r.symbol == "$default") {
                defaultAction[static_cast<size_t>(s.number)] = action;
                hasDefault = true;
            } else {
                v.entries.push_back({symbol(r.symbol), action});
            }
        }
        // A state whose only action is its default reduction reduces without reading a token.
        if (!v.entries.empty() || !hasDefault) {
            // Only a placeholder: the packing gives every vector either a base or kDefaultOnly. A
            // state with neither entries nor a default comes here too, with an empty vector.
            actionBase[static_cast<size_t>(s.number)] = 0; // placed below
            vectors.push_back(std::move(v));
        }
    }

    // Gotos: the most frequent target of each non-terminal is its default.
    std::vector<int16_t> defaultGoto(static_cast<size_t>(nonterminalCount), 0);
    std::vector<int16_t> gotoBase(static_cast<size_t>(nonterminalCount), F::kDefaultOnly);
    // Only a higher count replaces the best, and the map runs by ascending state, so a tie goes to
    // the lowest target: two gotos to 5 and two to 9 give 5.
    for (int n = 0; n < nonterminalCount; ++n) {
        const auto& counts = gotoCounts[static_cast<size_t>(n)];
        int best = 0, bestCount = 0;
        for (const auto& [target, count] : counts)
            if (count > bestCount) best = target, bestCount = count;
        defaultGoto[static_cast<size_t>(n)] = Narrow(best, "a state");
    }
    for (const auto& s : states)
        for (const auto& t : s.transitions) {
            if (t.shift) continue;
            const int n = symbol(t.symbol) - firstNonterminal;
            // Only exceptions from the default are stored. If three states go to 9 and state 4
            // goes to 5, the row holds the single entry (4, 5).
            if (t.state == defaultGoto[static_cast<size_t>(n)]) continue;
            auto it = std::find_if(vectors.begin(), vectors.end(),
                                   [&](const TVector& v) { return v.goto_ && v.row == n; });
            if (it == vectors.end()) {
                TVector v;
                v.row = n;
                v.goto_ = true;
                vectors.push_back(v);
                // push_back may move the vector's storage, so the iterator is taken anew.
                it = vectors.end() - 1;
            }
            it->entries.push_back({s.number, Narrow(t.state, "a state")});
        }

    // Comb packing: widest vectors first; every vector gets a base of its own, so that a
    // lookup can only ever match the entries of its own row.
    std::stable_sort(vectors.begin(), vectors.end(), [](const TVector& a, const TVector& b) {
        return a.entries.size() > b.entries.size();
    });
    // Parallel arrays: check holds the column that owns a cell, or -1 for a free one. An entry is
    // found at base + column and counts only if check holds that same column.
    std::vector<int16_t> packed, check;
    // Two rows with one base would find each other's entries, as the same column leads to the same
    // cell. With different bases, a foreign cell always holds another column.
    std::set<int> usedBases;
    for (auto& v : vectors) {
        if (v.entries.empty()) {
            // Nothing but errors or defaults: no lookup may match, so the base points below
            // every index.
            (v.goto_ ? gotoBase : actionBase)[static_cast<size_t>(v.row)] = F::kDefaultOnly;
            continue;
        }
        int lowest = std::numeric_limits<int>::max();
        for (const auto& e : v.entries)
            lowest = std::min(lowest, e.first);
        // Starts where the lowest column lands on cell 0, so no index is negative, and ends at the
        // latest past the end of the table. Take rows with the columns {2}, {2} and {3}: the first
        // gets base -2 and cell 0. The second may not reuse -2 and gets -1 and cell 1. For the
        // third, -3 hits the taken cell 0, -2 and -1 are used, and 0 gives cell 3.
        for (int base = -lowest;; ++base) {
            if (usedBases.count(base)) continue;
            bool fits = true;
            for (const auto& e : v.entries) {
                const size_t at = static_cast<size_t>(base + e.first);
                // Cells past the end are free, since the table grows on demand.
                if (at < check.size() && check[at] != -1) {
                    fits = false;
                    break;
                }
            }
            if (!fits) continue;
            for (const auto& e : v.entries) {
                const size_t at = static_cast<size_t>(base + e.first);
                if (at >= check.size()) {
                    // Cells skipped by the growth stay marked free, so a later, narrower row can
                    // take them.
                    check.resize(at + 1, -1);
                    packed.resize(at + 1, F::kNoAction);
                }
                check[at] = Narrow(e.first, "a column");
                packed[at] = e.second;
            }
            usedBases.insert(base);
            (v.goto_ ? gotoBase : actionBase)[static_cast<size_t>(v.row)] = Narrow(base, "a base");
            // A row placed at this base would be read as having no entries at all.
            if (base == F::kDefaultOnly) Fail("a base collides with the default-only mark");
            break;
        }
    }
    // Keeps one cell that no column matches, so that the highest index is 0 and not -1.
    if (packed.empty()) {
        packed.push_back(F::kNoAction);
        check.push_back(-1);
    }
    // Called for its check alone: indexes into the table must fit 16 bits.
    Narrow(static_cast<long>(packed.size()) - 1, "the packed table");

    // Translation: scanner token id -> grammar symbol.
    std::vector<int16_t> translation(static_cast<size_t>(maxToken + 1), F::kUndefinedSymbol);
    // Ids that the report does not name keep kUndefinedSymbol.
    for (const auto& t : report.terminals)
        if (t.token >= 0) translation[static_cast<size_t>(t.token)] = Narrow(t.number, "a symbol");

    // Indexed by mark, not by bison's number. Marks 1 and 5 give six slots, of which 0 and 2 to 4
    // stay zero.
    std::vector<int16_t> ruleLhs(static_cast<size_t>(highestRule + 1), 0);
    std::vector<int8_t> ruleLength(static_cast<size_t>(highestRule + 1), 0);
    for (size_t i = 1; i < rules.size(); ++i) {
        const int mark = marks[i - 1];
        ruleLhs[static_cast<size_t>(mark)] = Narrow(symbol(rules[i].lhs), "a symbol");
        ruleLength[static_cast<size_t>(mark)] = static_cast<int8_t>(rules[i].length);
    }

    // The record.
    TBuildResult result;
    result.ruleNumbers = marks;
    std::vector<uint8_t>& out = result.parseTables;
    // The header is reserved first and filled in as each table's place becomes known.
    out.assign(F::kHeaderSize, 0);
    // Aligns before noting the offset, which counts from the start of the record: at 102 bytes the
    // table begins at 104, and 104 goes into the header.
    auto table16 = [&](int32_t headerAt, const std::vector<int16_t>& t) {
        Align(&out, 4);
        Put32At(&out, static_cast<size_t>(headerAt), static_cast<int32_t>(out.size()));
        for (int16_t v : t)
            Put16(&out, v);
    };
    table16(F::kTranslationAt, translation);
    Put32At(&out, F::kTranslationCountAt, static_cast<int32_t>(translation.size()));
    table16(F::kRuleLhsAt, ruleLhs);
    // Lengths are single bytes, so table16 does not fit; the next table's alignment closes any gap
    // behind them.
    Align(&out, 4);
    Put32At(&out, F::kRuleLengthAt, static_cast<int32_t>(out.size()));
    for (int8_t v : ruleLength)
        out.push_back(static_cast<uint8_t>(v));
    table16(F::kDefaultActionAt, defaultAction);
    table16(F::kDefaultGotoAt, defaultGoto);
    table16(F::kActionBaseAt, actionBase);
    table16(F::kGotoBaseAt, gotoBase);
    table16(F::kPackedAt, packed);
    table16(F::kCheckAt, check);
    // The F names are byte offsets within the block, hence the halving to index 16-bit values.
    std::vector<int16_t> constants(F::kConstantsSize / 2, 0);
    constants[F::kAcceptAction / 2] = Narrow(finalState, "a state");
    constants[F::kStateCount / 2] = Narrow(stateCount, "the state count");
    constants[F::kTerminalCount / 2] = Narrow(terminalCount, "the terminal count");
    constants[F::kNonterminalCount / 2] = Narrow(nonterminalCount, "the non-terminal count");
    constants[F::kHighestIndex / 2] = Narrow(static_cast<long>(packed.size()) - 1, "an index");
    // The number of slots in the rule tables, not of rules: 6 for the marks 1 and 5.
    constants[F::kRuleCount / 2] = Narrow(highestRule + 1, "the rule count");
    table16(F::kConstantsAt, constants);
    Align(&out, 4);

    // The token table.
    std::vector<uint8_t>& tok = result.tokenTable;
    // The table opens with six 16-bit values, 12 bytes in all, and the keywords follow in the
    // order given.
    Put16(&tok, Narrow(static_cast<long>(tokens.keywords.size()), "the keyword count"));
    Put16(&tok, 0);
    Put16(&tok, tokens.integerToken);
    Put16(&tok, tokens.numberToken);
    Put16(&tok, tokens.textToken);
    Put16(&tok, tokens.identifierToken);
    for (const auto& k : tokens.keywords) {
        // The length of the name is stored in one byte.
        if (k.name.empty() || k.name.size() > 255) Fail("a keyword is empty or too long");
        Put16(&tok, k.token);
        uint8_t value[4];
        std::memcpy(value, &k.value, 4);
        tok.insert(tok.end(), value, value + 4);
        tok.push_back(static_cast<uint8_t>(k.name.size()));
        tok.insert(tok.end(), k.name.begin(), k.name.end());
        // An entry takes 7 bytes plus the name, so a name of even length needs a zero to keep the
        // next entry at an even offset: "IF" takes 9 + 1 bytes and "SUM" exactly 10. The length
        // byte does not count the zero.
        if (k.name.size() % 2 == 0) tok.push_back(0);
    }
    Align(&tok, 2);
    return result;
}

std::string ResourceSource(const std::string& type, int id, const std::vector<uint8_t>& data) {
    std::ostringstream out;
    out << "resource '" << type << "' " << id << "\n";
    // Sixteen bytes to a row: 20 bytes give rows of 16 and 4, and empty data gives only the first
    // and the last line.
    for (size_t i = 0; i < data.size(); i += 16) {
        out << "  u8";
        // The cast makes the stream print a number; a uint8_t would come out as a character.
        for (size_t j = i; j < std::min(data.size(), i + 16); ++j)
            out << ' ' << static_cast<int>(data[j]);
        out << "\n";
    }
    out << "end\n";
    return out.str();
}

} // namespace parsegen
