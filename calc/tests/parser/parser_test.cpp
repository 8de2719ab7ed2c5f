// The table-driven parser over the generated tables of both grammars, held against bison's own
// parser of the same grammars; its stacks, labels and failures.
#include "calc/parser/parse_table_format.h"
#include "calc/tests/grammar_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Terminals of the formula grammar.
enum : int {
    // Both parsers are fed these numbers directly, without a scanner, so they must equal the token
    // ids in the grammar's tables.
    INT = 258,
    NUM = 259,
    TXT = 260,
    REF = 261,
    BADREF = 262,
    IDENT = 263,
    BADNAME = 264,
    FUNC0 = 265,
    FUNC = 266,
    FUNCREF = 267,
    POW = 269,
    MUL = 275,
    // A combined operator can stand as an operator or as a function, and the tokens around it
    // decide: alone it reduces rule 136, between two operands rule 34.
    MUL_F0 = 278,
    MUL_F = 279,
    ADD = 281,
    CAT = 282,
    CMP = 288,
    AND = 294,
    OR = 300,
    NOT = 306,
    PCT = 313,
    LP = 319,
    RP = 320,
    SEP = 321,
    LO = 322,
    LC = 323,
};

// Terminals of the numbering grammar.
enum : int {
    // The numbers start at 258 again, so an id has a meaning only together with the grammar it is
    // run on. Separators such as '.' are passed as their character codes, which lie below this
    // range.
    STYLE_N = 258,
    STYLE_a = 259,
    STYLE_R = 264,
    DIGIT = 265,
    SET = 266,
    INC = 267,
    HIDE = 268,
    SHOW = 269
};

bool Has(const std::vector<int>& rules, int rule) {
    return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

// One token sequence with its expected outcome. The rule lists are checked for rejected input as
// well, so a case can demand a reduction that happens before the error. An empty list checks
// nothing.
struct TCase {
    const char* what;
    std::vector<int> tokens;
    bool accepted;
    std::vector<int> present; // rules the parse must reduce
    std::vector<int> absent;  // rules it must not
};

// Being accepted does not mean that a formula is well formed: an unbalanced close is accepted
// through rule 18, and an unknown name through rule 161. The percent cases show that the token
// behind the sign matters. INT ADD INT PCT reduces 186, but with MUL INT behind it the percent
// goes to the operand by 177, followed by 181 and 185.
const std::vector<TCase>& FormulaCases() {
    static const std::vector<TCase> cases = {
        {"empty", {}, true, {1}, {2}},
        {"integer", {INT}, true, {154, 2}, {}},
        {"sum", {INT, ADD, INT}, true, {154, 35, 185}, {186, 177}},
        {"percentage change", {INT, ADD, INT, PCT}, true, {186, 138}, {177, 185}},
        {"percent of a product", {INT, MUL, INT, PCT}, true, {177, 181}, {186}},
        {"percent then product", {INT, ADD, INT, PCT, MUL, INT}, true, {177, 181, 185}, {186}},
        {"power and sign", {ADD, INT, POW, NUM}, true, {175, 179, 27, 155}, {}},
        {"comparison", {INT, CMP, TXT}, true, {190, 49, 156}, {191}},
        {"chained comparison", {INT, CMP, INT, CMP, INT}, true, {190, 191}, {}},
        {"logic", {NOT, REF, AND, REF, OR, INT}, true, {66, 175, 193, 195, 63, 56, 158}, {}},
        {"concatenation", {TXT, CAT, TXT}, true, {182, 42}, {}},
        {"call without list", {FUNC0}, true, {136, 166}, {168}},
        {"call with empty list", {FUNC, LP, RP}, true, {117, 168, 169, 139, 141}, {143, 146, 152}},
        {"call", {FUNC, LP, INT, SEP, REF, RP}, true, {168, 143, 144, 142, 169}, {146, 152}},
        {"omitted parameters", {FUNC, LP, SEP, INT, SEP, RP}, true, {152, 146, 144, 169}, {}},
        {"nested calls", {FUNC, LP, FUNC, LP, INT, RP, RP}, true, {168, 169}, {}},
        {"function or reference as reference", {FUNCREF}, true, {159}, {117}},
        {"function or reference called", {FUNCREF, LP, INT, RP}, true, {117, 168, 169}, {159}},
        {"combined operator as function", {MUL_F0}, true, {136, 166}, {34}},
        {"combined operator as operator", {INT, MUL_F0, INT}, true, {34, 181}, {136}},
        {"combined operator called", {MUL_F, LP, INT, RP}, true, {117, 168}, {34}},
        {"list", {LO, INT, SEP, TXT, LC}, true, {140, 3, 7, 80}, {196, 197}},
        {"empty list", {LO, LC}, false, {}, {}},
        {"values", {INT, SEP, TXT, SEP, INT}, true, {196, 142, 197, 84}, {20, 3}},
        {"parentheses", {LP, INT, ADD, INT, RP, MUL, INT}, true, {139, 141, 181}, {}},
        {"unbalanced close", {INT, RP}, true, {18}, {}},
        {"separator outside a call", {INT, SEP}, true, {196, 20}, {197}},
        {"separator behind values", {INT, SEP, INT, SEP}, true, {197, 20}, {84}},
        {"unresolved reference", {BADREF}, true, {160}, {}},
        {"unknown name", {IDENT}, true, {161}, {}},
        {"bad user name", {BADNAME}, true, {162}, {}},
        {"empty parentheses", {LP, RP}, true, {163}, {}},
        {"unknown function", {IDENT, LP, INT, RP}, false, {164}, {}},
        {"reference called", {REF, LP}, true, {165}, {}},
        {"function without list", {FUNC}, true, {167}, {}},
        {"list after a no-list function", {FUNC0, LP}, true, {171}, {}},
        {"operator missing", {INT, INT}, false, {}, {}},
        {"operand missing", {INT, ADD, RP}, false, {}, {}},
        {"unclosed parenthesis", {LP, INT}, false, {}, {}},
        {"unclosed call", {FUNC, LP, INT}, false, {}, {}},
        {"unknown token", {999}, false, {}, {}},
        {"character token", {'?'}, false, {}, {}},
    };
    return cases;
}

const std::vector<TCase>& NumberingCases() {
    static const std::vector<TCase> cases = {
        {"empty", {}, true, {1}, {15}},
        {"one level", {STYLE_N}, true, {4, 11, 16, 15}, {}},
        {"levels apart", {STYLE_N, '.', STYLE_a, '.', STYLE_R}, true, {17, 18, 19, 5, 10}, {}},
        {"increment", {STYLE_N, INC}, true, {12}, {11}},
        {"set", {STYLE_a, SET, DIGIT, DIGIT}, true, {13, 2, 3}, {}},
        {"hidden", {HIDE, STYLE_N, SHOW, ' ', STYLE_N}, true, {14, 22}, {}},
        {"set without number", {STYLE_N, SET}, false, {}, {}},
        {"digit alone", {DIGIT}, false, {}, {}},
        {"unknown character", {'x'}, false, {}, {}},
    };
    return cases;
}

// Runs each case through both parsers and compares the outcome and the full order of reductions.
// One parser serves the whole list, so a case also shows that nothing is left over from the one
// before, rejected cases included.
void CheckAgainstBison(TGrammar grammar, const std::vector<TCase>& cases) {
    TTokenParser parser(grammar);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TTokenParser::TResult ours = parser.Run(c.tokens);
        const TBisonResult bison = RunBison(grammar, c.tokens);
        EXPECT_EQ(ours.accepted, c.accepted);
        EXPECT_EQ(bison.accepted, c.accepted);
        // The same reductions in the same order, up to an error where bison's are cut short.
        EXPECT_EQ(ours.rules, bison.rules);
        for (int r : c.present)
            EXPECT_TRUE(Has(ours.rules, r)) << "rule " << r;
        for (int r : c.absent)
            EXPECT_FALSE(Has(ours.rules, r)) << "rule " << r;
        // For accepted input the code is one byte per reduction, holding the rule number. The rule
        // numbers named in the cases stay below 256, so the cast keeps them whole.
        if (c.accepted) {
            std::vector<uint8_t> expected;
            for (int r : ours.rules)
                expected.push_back(static_cast<uint8_t>(r));
            EXPECT_EQ(ours.code, expected) << "the actions' code follows the reductions";
        } else {
            // Positions count tokens here, so a valid error range lies between 0 and the number of
            // tokens and may be empty. How far the reductions got is left open, but code without a
            // reduction would be wrong.
            EXPECT_EQ(ours.errorCode, kStatusParseSyntax);
            EXPECT_GE(ours.errorStart, 0);
            EXPECT_LE(ours.errorStart, ours.errorEnd);
            EXPECT_LE(ours.errorEnd, static_cast<int32_t>(c.tokens.size()));
            EXPECT_TRUE(ours.code.empty() || !ours.rules.empty());
        }
    }
}

TEST(Parser, FormulaTablesAgreeWithBison) {
    CheckAgainstBison(TGrammar::kFormula, FormulaCases());
}

TEST(Parser, NumberingTablesAgreeWithBison) {
    CheckAgainstBison(TGrammar::kNumbering, NumberingCases());
}

TEST(Parser, SyntaxErrorsNameTheLastPartBeforeTheOffendingToken) {
    TTokenParser parser(TGrammar::kFormula);
    // "1 + )": the operator at 1 is the last symbol read when ")" at 2 has no action.
    const auto r = parser.Run({INT, ADD, RP});
    EXPECT_EQ(r.errorCode, kStatusParseSyntax);
    EXPECT_EQ(r.errorStart, 1);
    EXPECT_EQ(r.errorEnd, 2);
    // A whole sum read before the stray operand: its last part is the second integer.
    const auto s = parser.Run({INT, ADD, INT, INT});
    EXPECT_EQ(s.errorCode, kStatusParseSyntax);
    EXPECT_EQ(s.errorStart, 2);
    EXPECT_EQ(s.errorEnd, 3);
    EXPECT_EQ(parser.MatchedChars(), 3u) << "the offending token is still pending";
}

TEST(Parser, DefaultOnlyStatesReduceWithoutScanning) {
    TTokenParser parser(TGrammar::kFormula);
    // A separator's token rule reduces as soon as the separator is read: before the parser
    // asks for the token behind it.
    std::vector<std::vector<int>> seen;
    // The hook receives the rules reduced so far whenever a token is requested, and a copy is
    // kept. Entry i therefore shows the state before token i is read: seen[2] is taken after the
    // parenthesis, seen[4] after the separator, and seen[6] before the end of input.
    parser.onScan = [&](const std::vector<int>& rules) { seen.push_back(rules); };
    const auto r = parser.Run({FUNC, LP, INT, SEP, INT, RP});
    ASSERT_TRUE(r.accepted);
    ASSERT_EQ(seen.size(), 7u) << "one scan per token and one for the end";
    EXPECT_TRUE(Has(seen[4], 142)) << "the separator's rule ran before the next scan";
    EXPECT_TRUE(Has(seen[2], 139)) << "the parenthesis's rule ran before the next scan";
    EXPECT_TRUE(Has(seen[2], 168)) << "the call started before its first parameter was read";

    // The generated tables do mark such states.
    const auto bytes = ReadGrammarFile("formula.PaTa");
    int32_t at = 0, states = 0;
    std::memcpy(&at, bytes.data() + ParseTableFormat::kActionBaseAt, 4);
    int32_t constants = 0;
    std::memcpy(&constants, bytes.data() + ParseTableFormat::kConstantsAt, 4);
    int16_t stateCount = 0;
    std::memcpy(&stateCount, bytes.data() + constants + ParseTableFormat::kStateCount, 2);
    for (int16_t s = 0; s < stateCount; ++s) {
        int16_t base = 0;
        std::memcpy(&base, bytes.data() + at + 2 * s, 2);
        // The comparison yields 0 or 1, so this counts the states marked as having a default
        // action only.
        states += base == ParseTableFormat::kDefaultOnly;
    }
    EXPECT_GT(states, 20);
}

TEST(Parser, StacksGrowByTenAndAreKept) {
    TTokenParser parser(TGrammar::kFormula);
    std::vector<int> deep;
    // Forty open parentheses must all be on the stack before the first one closes, which forces
    // the capacity above 40.
    for (int i = 0; i < 40; ++i)
        deep.push_back(LP);
    deep.push_back(INT);
    for (int i = 0; i < 40; ++i)
        deep.push_back(RP);
    ASSERT_TRUE(parser.Run(deep).accepted);
    const int32_t capacity = parser.StackCapacity();
    const void* memory = parser.StackMemory();
    EXPECT_GT(capacity, 40);
    EXPECT_EQ(capacity % CParser::kStackGrowth, 0);
    ASSERT_TRUE(parser.Run(deep).accepted);
    EXPECT_EQ(parser.StackCapacity(), capacity) << "a parse of equal depth grows nothing";
    EXPECT_EQ(parser.StackMemory(), memory) << "and allocates no new stacks";
    // A single integer needs almost no depth, so an unchanged capacity shows that the stacks are
    // not shrunk between parses.
    ASSERT_TRUE(parser.Run({INT}).accepted);
    EXPECT_EQ(parser.StackCapacity(), capacity) << "the stacks are kept for the next parse";
}

TEST(Parser, DeepNestingParsesWithoutCopyingTheStacksOverAndOver) {
    // Growing by ten elements at a time, a stack this deep would be copied some 20000 times.
    TTokenParser parser(TGrammar::kFormula);
    // The input has 60001 tokens, which keeps it under the limit on input length, so the nesting
    // depth is what is tested.
    std::vector<int> deep(30000, LP);
    deep.push_back(INT);
    deep.insert(deep.end(), 30000, RP);
    const auto r = parser.Run(deep);
    EXPECT_TRUE(r.accepted);
    EXPECT_GT(parser.StackCapacity(), 30000);
}

TEST(Parser, InputLongerThanPositionsCanNameIsRefused) {
    TTokenParser parser(TGrammar::kFormula);
    std::vector<int> tokens;
    // The loop adds 32767 pairs, and one more integer makes 65535 tokens, exactly the limit. The
    // sum must end in an operand to be accepted, which is why the integer is added separately.
    for (int i = 0; i < CParser::kMaxInput / 2; ++i) {
        tokens.push_back(INT);
        tokens.push_back(ADD);
    }
    tokens.push_back(INT); // 65535 tokens: every position fits 16 bits
    EXPECT_TRUE(parser.Run(tokens).accepted);
    tokens.push_back(ADD);
    // Two more tokens keep the formula well formed, so its length is the sole reason for refusal.
    // The error range covers the excess: 65535 to 65537.
    tokens.push_back(INT);
    const auto r = parser.Run(tokens);
    EXPECT_EQ(r.errorCode, kStatusParseSyntax);
    EXPECT_EQ(r.errorStart, CParser::kMaxInput);
    EXPECT_EQ(r.errorEnd, CParser::kMaxInput + 2);
    EXPECT_TRUE(r.rules.empty()) << "refused before anything is parsed";
}

// A parser whose InitParser runs a test body with the label and code operations.
class TLabelParser : public TTokenParser {
public:
    TLabelParser() : TTokenParser(TGrammar::kFormula) {}
    // Set before Run. Tests pass an empty token list, which the formula grammar accepts, so an
    // error code can come only from this body. What the body writes stands at the start of the
    // code, ahead of the bytes from the reductions.
    std::function<void(TLabelParser&)> body;
    using CParser::CodePosition;
    using CParser::DefineLabel;
    using CParser::GenByte;
    using CParser::GenData;
    using CParser::GenLabel;
    using CParser::MakeLabel;
    using CParser::Pop;
    using CParser::Push;

protected:
    void InitParser() override {
        // An empty std::function throws when called, so a parser without a body skips this.
        if (body) body(*this);
    }
};

// Writes zero bytes up to the code position `to`.
void Pad(TLabelParser& p, int32_t to) {
    // The target must not lie before the current position: the negative difference would turn into
    // a huge unsigned size.
    const std::vector<char> zeros(static_cast<size_t>(to - p.CodePosition()), 0);
    p.GenData(zeros.data(), static_cast<int>(zeros.size()));
}

// Copies the word because label words can lie at odd positions, such as 3 below. The caller must
// make sure that two bytes exist there.
int16_t WordAt(const std::vector<uint8_t>& code, size_t at) {
    int16_t w = 0;
    std::memcpy(&w, code.data() + at, 2);
    return w;
}

TEST(Parser, LabelChainsArePatchedWhenTheLabelIsDefined) {
    TLabelParser parser;
    // A label word takes two bytes, so the uses lie at 0, 3 and 7. Before the definition, each use
    // stores a link to the one before it; the definition follows the chain and replaces the links
    // with distances counted from the word itself. That gives 7 - 0 = 7 and 7 - 3 = 4, and the use
    // at the definition gets 0.
    parser.body = [](TLabelParser& p) {
        const int label = p.MakeLabel();
        p.GenLabel(label); // 0: first use, the chain ends here
        p.GenByte(7);
        p.GenLabel(label); // 3: links to 0
        p.GenByte(7);
        p.GenByte(7);
        p.DefineLabel(label); // at 7
        p.GenLabel(label);    // 7: a defined label is a backward offset
    };
    const auto r = parser.Run({});
    ASSERT_TRUE(r.accepted);
    ASSERT_GE(r.code.size(), 9u);
    EXPECT_EQ(WordAt(r.code, 0), 7);
    EXPECT_EQ(WordAt(r.code, 3), 4);
    EXPECT_EQ(WordAt(r.code, 7), 0);
    // The plain byte between the two label words must survive the patching.
    EXPECT_EQ(r.code[2], 7);
}

TEST(Parser, CodeTooLargeFailsAsItShould) {
    struct TLimitCase {
        const char* what;
        std::function<void(TLabelParser&)> body;
        int32_t expected;
    };
    // Most limits come as a pair, the last value that works and the first that fails. An expected
    // code of 0 means that the parse succeeds.
    const TLimitCase cases[] = {
        {"8000 labels",
         [](TLabelParser& p) {
             for (int i = 0; i < 8000; ++i)
                 p.MakeLabel();
         },
         0},
        {"the 8001st label",
         [](TLabelParser& p) {
             // The bound is inclusive, so this makes 8001 labels, one more than the case above.
             for (int i = 0; i <= 8000; ++i)
                 p.MakeLabel();
         },
         kStatusParseCodeTooLarge},
        {"a forward use at 32767",
         [](TLabelParser& p) {
             const int l = p.MakeLabel();
             Pad(p, 32767);
             p.GenLabel(l);
         },
         0},
        {"a forward use at 32768",
         [](TLabelParser& p) {
             const int l = p.MakeLabel();
             Pad(p, 32768);
             p.GenLabel(l);
         },
         kStatusParseCodeTooLarge},
        {"a definition at 32768",
         [](TLabelParser& p) {
             // The label is never used, yet defining it beyond 32767 is refused: the position
             // itself is limited, not just the distance to a use.
             const int l = p.MakeLabel();
             Pad(p, 32768);
             p.DefineLabel(l);
         },
         kStatusParseCodeTooLarge},
        {"a backward jump of 32767",
         [](TLabelParser& p) {
             const int l = p.MakeLabel();
             p.DefineLabel(l);
             Pad(p, 32767);
             p.GenLabel(l);
         },
         0},
        {"a backward jump of 32768",
         [](TLabelParser& p) {
             // The offset would be -32768, which a signed 16-bit word could hold, but the limit is
             // the same as for forward positions.
             const int l = p.MakeLabel();
             p.DefineLabel(l);
             Pad(p, 32768);
             p.GenLabel(l);
         },
         kStatusParseCodeTooLarge},
        {"the auxiliary stack",
         [](TLabelParser& p) {
             // Push and Pop work on blocks of bytes, and the sizes must match. Finding 3 in the
             // last place shows that a block comes back in its original order and not reversed.
             const int32_t in[3] = {1, 2, 3};
             p.Push(in, sizeof in);
             int32_t out[3] = {};
             p.Pop(out, sizeof out);
             if (out[2] != 3) throw 1;
         },
         0},
    };
    for (const auto& c : cases) {
        // A new parser for each case keeps labels and code of one case from counting towards the
        // limits of the next.
        TLabelParser parser;
        parser.body = c.body;
        EXPECT_EQ(parser.Run({}).errorCode, c.expected) << c.what;
    }
}

TEST(Parser, MissingOrDamagedTablesFailClearly) {
    TTokenParser parser(TGrammar::kFormula);
    // Null tables are accepted when they are set; the failure appears when a parse is run.
    parser.SetParseTables(nullptr, nullptr);
    EXPECT_EQ(parser.Run({INT}).errorCode, kStatusParseNoTables);

    const auto bytes = ReadGrammarFile("formula.PaTa");
    RItem tokens = MemoryItem(ReadGrammarFile("formula.YNTa"));
    // The cuts go from a few bytes of header to a table that lacks just its last two bytes. The
    // token table stays whole, so the parse table alone causes the failure, which must be reported
    // before damaged data is used for parsing.
    for (size_t cut : {size_t{4}, size_t{20}, size_t{48}, bytes.size() / 2, bytes.size() - 2}) {
        RItem truncated = MemoryItem(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        parser.SetParseTables(truncated.Record(), tokens.Record());
        EXPECT_EQ(parser.Run({INT, ADD, INT}).errorCode, kStatusParseNoTables) << cut;
    }
    // After a failure the parser works again with good tables.
    RItem good = MemoryItem(bytes);
    parser.SetParseTables(good.Record(), tokens.Record());
    EXPECT_TRUE(parser.Run({INT, ADD, INT}).accepted);
}

} // namespace
