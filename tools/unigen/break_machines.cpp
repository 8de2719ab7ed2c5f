// The state machines of the line and word break finders. Each is written as a transition
// function over a small context (the class of the last character that counts, and what the
// rules need to remember of the characters before it); the states are the contexts reachable
// from the start, numbered in the order in which they are found.
//
// A transition answers whether a break lies before the character, and the next context or the
// end of the search. The finder keeps the last break it passed: a break before a character
// that only a later character can confirm or withdraw is marked at once and the search goes
// on; when a later character joins the run, a later break replaces it.
#include "tools/unigen/ucd.h"

#include <map>
#include <tuple>

namespace UniGen {

namespace {

// Numbers the contexts reachable from the start and writes the rows; false when the
// machine needs more states than the stored form holds.
template <class Context, class Transition>
bool BuildMachine(const Context& start, int classCount, Transition transition, TBreakMachine* out,
                  std::string* error) {
    constexpr int kMostStates = 127;
    std::map<Context, int> numbers;
    std::vector<Context> order;
    numbers[start] = 1;
    order.push_back(start);
    std::vector<std::vector<uint8_t>> rows;
    for (size_t i = 0; i < order.size(); ++i) {
        std::vector<uint8_t> row(static_cast<size_t>(classCount));
        for (int c = 0; c < classCount; ++c) {
            bool mark = false, end = false;
            const Context next = transition(order[i], c, &mark, &end);
            int state = 0;
            if (!end) {
                auto found = numbers.find(next);
                if (found == numbers.end()) {
                    state = int(order.size()) + 1;
                    numbers[next] = state;
                    order.push_back(next);
                } else {
                    state = found->second;
                }
            }
            if (state > kMostStates) {
                *error = "the break machine needs more than 127 states";
                return false;
            }
            row[size_t(c)] = uint8_t((mark ? 0x80 : 0) | state);
        }
        rows.push_back(row);
    }
    out->classCount = classCount;
    out->stateCount = int(rows.size());
    for (const auto& row : rows)
        out->rows.insert(out->rows.end(), row.begin(), row.end());
    return true;
}

// ---- line breaks ----

// Class 0 is AL, the class of unassigned and unknown characters.
enum ELine {
    AL,
    BK,
    CR,
    LF,
    NL,
    SP,
    ZW,
    ZWJ,
    CM,
    WJ,
    GL,
    CB,
    OP,
    OPEA,
    CL,
    CP,
    CPEA,
    QU,
    EX,
    IS,
    SY,
    BA,
    BB,
    B2,
    HY,
    NS,
    IN,
    PR,
    PO,
    NU,
    HL,
    ID,
    EB,
    EM,
    H2,
    H3,
    JL,
    JV,
    JT,
    RI,
    XPCN,
    kLineClasses
};

const std::map<std::string, int> kLineNames = {
    {"AL", AL},   {"BK", BK}, {"CR", CR}, {"LF", LF}, {"NL", NL}, {"SP", SP}, {"ZW", ZW},
    {"ZWJ", ZWJ}, {"CM", CM}, {"WJ", WJ}, {"GL", GL}, {"CB", CB}, {"OP", OP}, {"CL", CL},
    {"CP", CP},   {"QU", QU}, {"EX", EX}, {"IS", IS}, {"SY", SY}, {"BA", BA}, {"BB", BB},
    {"B2", B2},   {"HY", HY}, {"NS", NS}, {"IN", IN}, {"PR", PR}, {"PO", PO}, {"NU", NU},
    {"HL", HL},   {"ID", ID}, {"EB", EB}, {"EM", EM}, {"H2", H2}, {"H3", H3}, {"JL", JL},
    {"JV", JV},   {"JT", JT}, {"RI", RI}, {"CJ", NS}};

// The class before the spaces (or SP for spaces that follow nothing the rules remember),
// whether spaces follow it, whether the character before was a ZWJ, whether an odd number
// of regional indicators ends the text, whether a hyphen follows a Hebrew letter.
using TLineContext = std::tuple<int, bool, bool, bool, bool>;
constexpr int kLineStart = -1;

bool In(int c, std::initializer_list<int> set) {
    for (int s : set)
        if (s == c) return true;
    return false;
}

// Whether the rules allow a break between `prev` (with `base` before any spaces) and c.
bool LineBreakBetween(int base, bool spaces, bool riOdd, bool hlHyphen, int c) {
    const int prev = spaces ? SP : base;
    if (base == ZW) return true;
    if (c == WJ || prev == WJ || prev == GL) return false;
    if (c == GL && !In(prev, {SP, BA, HY})) return false;
    if (In(c, {CL, CP, CPEA, EX, IS, SY})) return false;
    if (In(base, {OP, OPEA})) return false;
    if (base == QU && In(c, {OP, OPEA})) return false;
    if (In(base, {CL, CP, CPEA}) && c == NS) return false;
    if (base == B2 && c == B2) return false;
    if (prev == SP) return true;
    if (c == QU || prev == QU) return false;
    if (c == CB || prev == CB) return true;
    if (In(c, {BA, HY, NS}) || prev == BB) return false;
    if (In(prev, {HY, BA}) && hlHyphen) return false;
    if (prev == SY && c == HL) return false;
    if (c == IN) return false;
    if ((In(prev, {AL, HL}) && c == NU) || (prev == NU && In(c, {AL, HL}))) return false;
    if ((prev == PR && In(c, {ID, EB, EM, XPCN})) || (In(prev, {ID, EB, EM, XPCN}) && c == PO))
        return false;
    if ((In(prev, {PR, PO}) && In(c, {AL, HL})) || (In(prev, {AL, HL}) && In(c, {PR, PO})))
        return false;
    if ((In(prev, {CL, CP, CPEA, NU}) && In(c, {PO, PR})) ||
        (In(prev, {PO, PR}) && In(c, {OP, OPEA, NU})) || (In(prev, {HY, IS, NU, SY}) && c == NU))
        return false;
    if ((prev == JL && In(c, {JL, JV, H2, H3})) || (In(prev, {JV, H2}) && In(c, {JV, JT})) ||
        (In(prev, {JT, H3}) && c == JT))
        return false;
    if ((In(prev, {JL, JV, JT, H2, H3}) && c == PO) || (prev == PR && In(c, {JL, JV, JT, H2, H3})))
        return false;
    if (In(prev, {AL, HL}) && In(c, {AL, HL})) return false;
    if (prev == IS && In(c, {AL, HL})) return false;
    if ((In(prev, {AL, HL, NU}) && c == OP) || (prev == CP && In(c, {AL, HL, NU}))) return false;
    if (prev == RI && c == RI && riOdd) return false;
    if ((prev == EB || prev == XPCN) && c == EM) return false;
    return true;
}

TLineContext LineAfter(int prev, bool riOdd, int c, bool zwj) {
    const bool odd = c == RI && !(prev == RI && riOdd);
    return {c, false, zwj, odd, In(c, {HY, BA}) && prev == HL};
}

TLineContext LineTransition(const TLineContext& ctx, int c, bool* mark, bool* end) {
    const auto [base, spaces, zwj, riOdd, hlHyphen] = ctx;
    if (base == kLineStart) {
        if (c == SP) return {SP, false, false, false, false};
        if (c == CM || c == ZWJ) return {AL, false, c == ZWJ, false, false};
        return LineAfter(kLineStart, false, c, false);
    }
    auto stop = [&]() {
        *mark = true;
        *end = true;
        return ctx;
    };
    if (base == BK || base == LF || base == NL) return stop();
    if (base == CR) return c == LF ? TLineContext{LF, false, false, false, false} : stop();
    if (In(c, {BK, CR, LF, NL, ZW})) return {c, false, false, false, false};
    if (c == SP) {
        if (spaces || base == SP) return ctx;
        if (In(base, {ZW, OP, OPEA, QU, CL, CP, CPEA, B2}))
            return {base, true, false, false, false};
        return {SP, false, false, false, false};
    }
    if (base == ZW) return stop();
    const bool afterSpace = spaces || base == SP;
    if (zwj) {
        if ((c == CM || c == ZWJ) && !afterSpace) return {base, false, c == ZWJ, riOdd, hlHyphen};
        return LineAfter(afterSpace ? SP : base, riOdd, c == CM || c == ZWJ ? AL : c, c == ZWJ);
    }
    int k = c;
    if (c == CM || c == ZWJ) {
        if (!afterSpace) return {base, false, c == ZWJ, riOdd, hlHyphen};
        k = AL;
    }
    if (LineBreakBetween(base, spaces, riOdd, hlHyphen, k)) return stop();
    return LineAfter(afterSpace ? SP : base, riOdd, k, c == ZWJ);
}

// ---- word breaks ----

enum EWord {
    WOther,
    WCR,
    WLF,
    WNewline,
    WExtend,
    WZWJ,
    WRI,
    WFormat,
    WKatakana,
    WHebrew,
    WALetter,
    WSingleQuote,
    WDoubleQuote,
    WMidNumLet,
    WMidLetter,
    WMidNum,
    WNumeric,
    WExtendNumLet,
    WSegSpace,
    WExtPict,
    kWordClasses
};

const std::map<std::string, int> kWordNames = {{"CR", WCR},
                                               {"LF", WLF},
                                               {"Newline", WNewline},
                                               {"Extend", WExtend},
                                               {"ZWJ", WZWJ},
                                               {"Regional_Indicator", WRI},
                                               {"Format", WFormat},
                                               {"Katakana", WKatakana},
                                               {"Hebrew_Letter", WHebrew},
                                               {"ALetter", WALetter},
                                               {"Single_Quote", WSingleQuote},
                                               {"Double_Quote", WDoubleQuote},
                                               {"MidNumLet", WMidNumLet},
                                               {"MidLetter", WMidLetter},
                                               {"MidNum", WMidNum},
                                               {"Numeric", WNumeric},
                                               {"ExtendNumLet", WExtendNumLet},
                                               {"WSegSpace", WSegSpace}};

// Pending lookahead after a mark that a later character may withdraw.
enum EPending { kNone, kAfterLetterMid, kAfterHebrewQuote, kAfterNumberMid, kHebrewApostrophe };

// The last class that counts, the pending lookahead, whether the last character was a ZWJ,
// whether it was a space itself (no extender since), whether an odd number of regional
// indicators ends the text.
using TWordContext = std::tuple<int, int, bool, bool, bool>;
constexpr int kWordStart = -1;

bool Letter(int c) {
    return c == WALetter || c == WHebrew;
}

TWordContext WordTransition(const TWordContext& ctx, int c, bool* mark, bool* end) {
    const auto [last, pending, zwj, bareSpace, riOdd] = ctx;
    auto to = [](int k, bool odd = false) {
        return TWordContext{k, kNone, k == WZWJ, k == WSegSpace, odd};
    };
    if (last == kWordStart) return to(c, c == WRI);
    const bool extender = c == WExtend || c == WFormat || c == WZWJ;
    if (pending != kNone && pending != kHebrewApostrophe) {
        if (extender && !In(last, {WCR, WLF, WNewline}))
            return {last, pending, c == WZWJ, false, riOdd};
        const bool joins = (pending == kAfterLetterMid && Letter(c)) ||
                           (pending == kAfterHebrewQuote && c == WHebrew) ||
                           (pending == kAfterNumberMid && c == WNumeric);
        if (joins) return to(c);
        *end = true;
        return ctx;
    }
    auto stop = [&]() {
        *mark = true;
        *end = true;
        return ctx;
    };
    if (last == WCR && c == WLF) return to(WLF);
    if (In(last, {WCR, WLF, WNewline}) || In(c, {WCR, WLF, WNewline})) return stop();
    if (zwj && c == WExtPict) return to(c);
    if (bareSpace && last == WSegSpace && c == WSegSpace) return to(c);
    if (extender) return {last, pending, c == WZWJ, false, riOdd};
    if (pending == kHebrewApostrophe && Letter(c)) return to(c);
    const bool midLetter = c == WMidLetter || c == WMidNumLet || c == WSingleQuote;
    const bool midNumber = c == WMidNum || c == WMidNumLet || c == WSingleQuote;
    if (Letter(last) && Letter(c)) return to(c);
    if (last == WHebrew && c == WSingleQuote)
        return {WSingleQuote, kHebrewApostrophe, false, false, false};
    if (Letter(last) && midLetter) {
        *mark = true;
        return {last, kAfterLetterMid, false, false, false};
    }
    if (last == WHebrew && c == WDoubleQuote) {
        *mark = true;
        return {last, kAfterHebrewQuote, false, false, false};
    }
    if ((last == WNumeric && c == WNumeric) || (Letter(last) && c == WNumeric) ||
        (last == WNumeric && Letter(c)))
        return to(c);
    if (last == WNumeric && midNumber) {
        *mark = true;
        return {last, kAfterNumberMid, false, false, false};
    }
    if (last == WKatakana && c == WKatakana) return to(c);
    if ((Letter(last) || In(last, {WNumeric, WKatakana, WExtendNumLet})) && c == WExtendNumLet)
        return to(c);
    if (last == WExtendNumLet && (Letter(c) || In(c, {WNumeric, WKatakana}))) return to(c);
    if (last == WRI && c == WRI && riOdd) return to(c, false);
    return stop();
}

} // namespace

bool BuildLineBreaker(const std::string& folder, const TCharData& data, TBreakMachine* out,
                      std::string* error) {
    std::array<std::string, kBMP> names;
    if (!ReadProperty(folder + "/LineBreak.txt", "XX", &names, error)) return false;
    for (int ch = 0; ch < kBMP; ++ch) {
        const std::string& n = names[ch];
        int k = AL;
        if (n == "SA") {
            k = data.category[ch] == "Mn" || data.category[ch] == "Mc" ? CM : AL;
        } else {
            auto found = kLineNames.find(n);
            if (found != kLineNames.end()) k = found->second;
        }
        if (k == OP && data.eastAsian[ch]) k = OPEA;
        if (k == CP && data.eastAsian[ch]) k = CPEA;
        if (k == ID && data.extPict[ch] && data.category[ch] == "Cn") k = XPCN;
        out->classes.value[ch] = uint8_t(k);
    }
    out->classes.Plan();
    return BuildMachine(TLineContext{kLineStart, false, false, false, false}, kLineClasses,
                        LineTransition, out, error);
}

bool BuildWordBreaker(const std::string& folder, const TCharData& data, TBreakMachine* out,
                      std::string* error) {
    std::array<std::string, kBMP> names;
    if (!ReadProperty(folder + "/auxiliary/WordBreakProperty.txt", "Other", &names, error))
        return false;
    for (int ch = 0; ch < kBMP; ++ch) {
        auto found = kWordNames.find(names[ch]);
        int k = found == kWordNames.end() ? WOther : found->second;
        if (k == WOther && data.extPict[ch]) k = WExtPict;
        out->classes.value[ch] = uint8_t(k);
    }
    out->classes.Plan();
    return BuildMachine(TWordContext{kWordStart, kNone, false, false, false}, kWordClasses,
                        WordTransition, out, error);
}

} // namespace UniGen
