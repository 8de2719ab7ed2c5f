/*
 * Runs a table-driven shift-reduce parse over an input stream while the grammar's actions write
 * code to an output stream. Parse locks the tables, then loops: it scans a token when the state
 * needs one, looks up an action, and calls Shift or Reduce until the accept action turns up. The
 * state stack and the semantic stack move in step, and Reduce shows a rule's elements to DoAction
 * before folding them into one. Labels and Gen operations use positions relative to where the code
 * began. ExitParser releases the locks on success and failure alike, so table reads belong between
 * the two.
 */
#include "calc/parser/parser.h"

#include "calc/parser/parse_table_format.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"
#include "runtime/text_errors/text_error_exception.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace F = ParseTableFormat;

namespace {

constexpr char16_t kNoBreakSpace = 160;
constexpr char16_t kOldNoBreakSpace = 202; // skipped by the base scanner like white space
constexpr char16_t kQuote = 34;
constexpr char16_t kSlash = 47;
constexpr char16_t kReturn = 13;
constexpr char16_t kQuestionMark = 63;
// The integer of a number stays 32-bit while it is below this before a digit is added.
constexpr int32_t kIntegerLimit = 214748363;
// Deeper stacks than this are no input of 16-bit positions, but tables that do not hold
// together.
constexpr int32_t kMaxStackDepth = 0x40000;
// Below this capacity the stacks grow by kStackGrowth elements; from here on by half, rounded down
// to a multiple of it. A capacity of 1000 becomes 1500, and 2250 becomes 2250 + 1120 = 3370.
constexpr int32_t kLinearGrowthLimit = 1000;
// Scales the step limit in Parse: 100 input units allow 64 * (100 + 16) = 7424 steps, and an empty
// input still gets 1024.
constexpr int64_t kStepsPerInputUnit = 64;

[[noreturn]] void BadTables() {
    ThrowError(kStatusParseNoTables);
}

// Copies through memcpy because keyword entries have varying lengths, so their numbers can lie at
// odd addresses.
int16_t Load16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

int32_t Load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool IsLetter(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The tables while they are locked: pointers into the records' data, checked once against the
// records' sizes when they are locked.
struct CParser::TTables {
    const int16_t* translation = nullptr;
    int32_t translationCount = 0;
    const int16_t* ruleLhs = nullptr;
    const int8_t* ruleLength = nullptr;
    const int16_t* defaultAction = nullptr;
    const int16_t* defaultGoto = nullptr;
    const int16_t* actionBase = nullptr;
    const int16_t* gotoBase = nullptr;
    const int16_t* packed = nullptr;
    const int16_t* check = nullptr;
    int32_t acceptAction = 0;
    int32_t stateCount = 0;
    int32_t terminalCount = 0;
    int32_t nonterminalCount = 0;
    int32_t highestIndex = 0;
    int32_t ruleCount = 0;

    const uint8_t* tokenTable = nullptr;
    int32_t tokenTableSize = 0;
    int32_t keywordCount = 0;
    int16_t integerToken = 0;
    int16_t numberToken = 0;
    int16_t textToken = 0;
    int16_t identifierToken = 0;
};

CParser::CParser() = default;

// Disposes elements up to the capacity, not just up to the top: CheckStacks clears an element
// before counting it, so even one that was never used can be disposed.
CParser::~CParser() {
    if (lookahead) {
        lookahead->value.Dispose();
        Free(lookahead);
    }
    for (int32_t i = 0; i < capacity; ++i)
        ElementAt(i)->value.Dispose();
    Free(stateBase);
    Free(semanticBase);
    Free(labels);
    Free(auxiliary);
    delete tableStorage;
    if (scratchString) scratchString->Release();
    if (parseRecord) parseRecord->Release();
    if (tokenRecord) tokenRecord->Release();
}

// Takes the new references before dropping the old ones, so that passing a record already held
// does not release its last reference in between. Null is accepted here and refused later by
// LockTables.
void CParser::SetParseTables(Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable) {
    if (parseTables) parseTables->AddRef();
    if (tokenTable) tokenTable->AddRef();
    if (parseRecord) parseRecord->Release();
    if (tokenRecord) tokenRecord->Release();
    parseRecord = parseTables;
    tokenRecord = tokenTable;
}

uint32_t CParser::MatchedChars() const {
    // The token is stored after DoScan returns, so a call made during a scan falls through to the
    // stream position. After a parse that left no token pending, finalPosition answers, since the
    // stream is no longer held.
    if (lookaheadToken != -2) return static_cast<uint32_t>(pendingStart);
    return static_cast<uint32_t>(input ? input->GetPos() : finalPosition);
}

// Steps in bytes because a subclass element can be larger than TSemantics; plain pointer
// arithmetic would land inside an element.
TSemantics* CParser::ElementAt(int32_t index) const {
    return reinterpret_cast<TSemantics*>(semanticBase + static_cast<size_t>(index) * elementSize);
}

// For a rule of three symbols, n = 2 gives the first symbol and n = 0 the last.
TSemantics* CParser::Element(TSemantics* top, int n) const {
    return reinterpret_cast<TSemantics*>(reinterpret_cast<uint8_t*>(top) -
                                         static_cast<ptrdiff_t>(n) * elementSize);
}

// Overwrites the element without disposing its value. A value that is still owned must be disposed
// first; memory fresh from the allocator must come here before anything disposes it.
void CParser::ClearElement(TSemantics* element) const {
    std::memset(static_cast<void*>(element), 0, elementSize);
    element->value.ClearData();
}

// ---- tables ----

void CParser::LockTables() {
    // The tables member is set on the last line, so a failure on the way leaves it null and
    // UnlockTables would do nothing. That is why the failure paths here release the locks
    // themselves.
    if (!parseRecord || !tokenRecord) Sorvex::IHThrowNIL();
    if (elementSize < sizeof(TSemantics)) ThrowError(kStatusBadParameter);
    if (!tableStorage) tableStorage = new TTables;
    TTables* t = tableStorage;
    *t = TTables{};
    const auto* data = static_cast<const uint8_t*>(parseRecord->LockPtr(false));
    const int32_t size = parseRecord->Size();
    bool locked = data != nullptr;
    // Releases the parse record's lock and throws. Once the token record is locked too, that lock
    // has to be released before this is called.
    auto fail = [&]() {
        if (locked) parseRecord->UnlockPtr(false);
        BadTables();
    };
    // Tables are read in place as 16-bit numbers.
    if (!data || size < F::kHeaderSize || reinterpret_cast<uintptr_t>(data) % 2) fail();
    // Turns an offset in the header into a pointer after checking that the whole table lies in the
    // record. With 20 bytes left after the offset, ten 16-bit numbers fit and eleven fail. The
    // product is 64-bit so that a huge count cannot wrap around and pass.
    auto table = [&](int32_t headerAt, int32_t count, int32_t width) -> const uint8_t* {
        const int32_t at = Load32(data + headerAt);
        if (at < F::kHeaderSize || at % 2 || count < 0 || at > size ||
            static_cast<int64_t>(count) * width > size - at)
            fail();
        return data + at;
    };
    // Only places and sizes are checked in this function. States, rules and indices read from the
    // tables later are checked where they are used, in AccessTable, Shift and Reduce.
    const uint8_t* constants = table(F::kConstantsAt, F::kConstantsSize / 2, 2);
    t->acceptAction = Load16(constants + F::kAcceptAction);
    t->stateCount = Load16(constants + F::kStateCount);
    t->terminalCount = Load16(constants + F::kTerminalCount);
    t->nonterminalCount = Load16(constants + F::kNonterminalCount);
    t->highestIndex = Load16(constants + F::kHighestIndex);
    t->ruleCount = Load16(constants + F::kRuleCount);
    t->translationCount = Load32(data + F::kTranslationCountAt);
    // The terminal count must exceed kUndefinedSymbol because Translate returns that symbol for
    // unknown tokens, and it has to be a terminal of the grammar.
    if (t->stateCount <= 0 || t->terminalCount <= F::kUndefinedSymbol || t->nonterminalCount <= 0 ||
        t->highestIndex < 0 || t->ruleCount <= 0 || t->translationCount < 0)
        fail();
    t->translation =
        reinterpret_cast<const int16_t*>(table(F::kTranslationAt, t->translationCount, 2));
    t->ruleLhs = reinterpret_cast<const int16_t*>(table(F::kRuleLhsAt, t->ruleCount, 2));
    t->ruleLength = reinterpret_cast<const int8_t*>(table(F::kRuleLengthAt, t->ruleCount, 1));
    t->defaultAction =
        reinterpret_cast<const int16_t*>(table(F::kDefaultActionAt, t->stateCount, 2));
    t->defaultGoto =
        reinterpret_cast<const int16_t*>(table(F::kDefaultGotoAt, t->nonterminalCount, 2));
    t->actionBase = reinterpret_cast<const int16_t*>(table(F::kActionBaseAt, t->stateCount, 2));
    t->gotoBase = reinterpret_cast<const int16_t*>(table(F::kGotoBaseAt, t->nonterminalCount, 2));
    // The highest index is itself valid, hence one entry more than its value here and in the check
    // table.
    t->packed = reinterpret_cast<const int16_t*>(table(F::kPackedAt, t->highestIndex + 1, 2));
    t->check = reinterpret_cast<const int16_t*>(table(F::kCheckAt, t->highestIndex + 1, 2));

    const auto* tokens = static_cast<const uint8_t*>(tokenRecord->LockPtr(false));
    const int32_t tokenSize = tokenRecord->Size();
    if (!tokens || tokenSize < F::kKeywordsAt) {
        if (tokens) tokenRecord->UnlockPtr(false);
        fail();
    }
    t->tokenTable = tokens;
    t->tokenTableSize = tokenSize;
    t->keywordCount = Load16(tokens + F::kKeywordCountAt);
    t->integerToken = Load16(tokens + F::kIntegerTokenAt);
    t->numberToken = Load16(tokens + F::kNumberTokenAt);
    t->textToken = Load16(tokens + F::kTextTokenAt);
    t->identifierToken = Load16(tokens + F::kIdentifierTokenAt);
    // Every keyword entry must lie within the record.
    int32_t at = F::kKeywordsAt;
    for (int32_t k = 0; k < t->keywordCount; ++k) {
        // An entry is a 16-bit token, a 32-bit value, a length byte at offset 6 and the characters
        // from offset 7. The first test makes sure the length byte exists before the second one
        // reads it. LookupName relies on this walk and does not check again.
        if (at + 7 > tokenSize || at + F::KeywordEntrySize(tokens[at + 6]) > tokenSize) {
            tokenRecord->UnlockPtr(false);
            fail();
        }
        at += F::KeywordEntrySize(tokens[at + 6]);
    }
    // A negative count makes the loop above run zero times, so testing it afterwards is early
    // enough.
    if (t->keywordCount < 0) {
        tokenRecord->UnlockPtr(false);
        fail();
    }
    tables = t;
}

void CParser::UnlockTables() {
    // A null pointer means that nothing is locked, which makes a second call harmless. The storage
    // itself stays for the next parse.
    if (!tables) return;
    tables = nullptr;
    parseRecord->UnlockPtr(false);
    tokenRecord->UnlockPtr(false);
}

// Looks up a sparse matrix whose rows are laid over each other in one packed array. With base[row]
// = 10 and column 3 the candidate is index 13; it belongs to this row only if check[13] is 3,
// otherwise the row's default applies. Parse uses states as rows for actions, Reduce uses
// nonterminals as rows and states as columns for gotos.
int CParser::AccessTable(int row, int column, const int16_t* base, const int16_t* defaults,
                         int rowCount) const {
    if (row < 0 || row >= rowCount) BadTables();
    const int32_t index = column + base[row];
    // A base may push the index below zero or past the end for columns the row has no entry for,
    // so the range is tested before check is read.
    if (index >= 0 && index <= tables->highestIndex && tables->check[index] == column)
        return tables->packed[index];
    return defaults ? defaults[row] : F::kNoAction;
}

// Maps a scanner token to the grammar's symbol number. The token must not be negative; Parse turns
// such results into 0, the end of input, and does not call this for 0.
int CParser::Translate(int token) const {
    if (token < tables->translationCount) return tables->translation[token];
    return F::kUndefinedSymbol;
}

// ---- stacks ----

void CParser::CheckStacks() {
    // Leaves at least two free elements above the top. One step of the parse pushes at most one,
    // so a single call at the head of the loop is enough. The first call finds capacity 0 and
    // grows to 10.
    if (stateTop + 1 < capacity - 1) return;
    // Ten more elements at a time; deep stacks grow by half, so that deep nesting does not
    // copy the stacks over and over.
    const int32_t step =
        capacity < kLinearGrowthLimit ? kStackGrowth : capacity / 2 / kStackGrowth * kStackGrowth;
    const int32_t grown = capacity + step;
    if (grown > kMaxStackDepth) BadTables();
    auto* states =
        static_cast<int16_t*>(SiReAlloc(stateBase, static_cast<uint32_t>(grown) * sizeof(int16_t)));
    // Stored before the second reallocation, because the old block is gone by then. The capacity
    // changes last, so it counts only elements that have been cleared. Growth can move both
    // stacks, and element pointers from before it become invalid.
    stateBase = states;
    auto* elements =
        static_cast<uint8_t*>(SiReAlloc(semanticBase, static_cast<uint32_t>(grown) * elementSize));
    semanticBase = elements;
    for (int32_t i = capacity; i < grown; ++i)
        ClearElement(ElementAt(i));
    capacity = grown;
}

void CParser::MoveSemantics(TSemantics* from, TSemantics* to) {
    // Without this test, moving an element onto itself would dispose the value that is meant to be
    // kept.
    if (from == to) return;
    to->value.Dispose();
    // Copies the full element size, so the fields a subclass appended move along.
    std::memcpy(static_cast<void*>(to), from, elementSize);
    from->value.ClearData(); // the value belongs to the target now
}

// Moves the scanned element onto the semantic stack and pushes the state beside it. The lookahead
// keeps its positions but no longer owns the value. CheckStacks must have made room before.
void CParser::Shift(int state) {
    if (state >= tables->stateCount) BadTables();
    ++semanticTop;
    MoveSemantics(lookahead, ElementAt(semanticTop));
    stateBase[++stateTop] = static_cast<int16_t>(state);
    currentState = static_cast<int16_t>(state);
}

// Replaces the top n elements by one for the rule's left side. The first symbol's element becomes
// the result, so what DoAction leaves in that element survives and the values above it are
// disposed.
void CParser::Reduce(int rule) {
    if (rule <= 0 || rule >= tables->ruleCount) BadTables();
    const int n = tables->ruleLength[rule];
    // The length must stay below the number of states on the stack, so that state 0 at the bottom
    // remains to look up the goto from.
    if (n < 0 || n > stateTop) BadTables();
    TSemantics* top = ElementAt(semanticTop);
    // Runs while all n elements are still on the stack. The action reaches them through Element,
    // from depth 0 down to n - 1.
    DoAction(rule, n, top);
    const int32_t resultIndex = semanticTop - n + 1;
    TSemantics* result = ElementAt(resultIndex);
    // The reduced symbol spans its last part.
    const TSemantics* last = n == 0 ? lookahead : top;
    // An empty rule pushes a new element instead of reusing one, and it is cleared after the
    // action has run. It takes its place from the lookahead: with that at 5 to 8, the first part
    // is the empty range 5 to 5 and the last part is 5 to 8.
    if (n == 0) {
        result->value.Dispose();
        ClearElement(result);
        result->firstStart = last->lastStart;
        result->firstEnd = last->lastStart;
    }
    result->lastStart = last->lastStart;
    result->lastEnd = last->lastEnd;
    for (int32_t i = resultIndex + 1; i <= semanticTop; ++i)
        ElementAt(i)->value.Dispose();
    // Rule left sides are numbered after the terminals, while goto rows start at 0. With 50
    // terminals, symbol 53 is row 3.
    const int lhs = tables->ruleLhs[rule] - tables->terminalCount;
    // The state uncovered once the rule's n states are gone; together with the left side it
    // decides the next state.
    const int below = stateBase[stateTop - n];
    const int target =
        AccessTable(lhs, below, tables->gotoBase, tables->defaultGoto, tables->nonterminalCount);
    if (target < 0 || target >= tables->stateCount) BadTables();
    stateTop = stateTop - n + 1;
    semanticTop = resultIndex;
    stateBase[stateTop] = static_cast<int16_t>(target);
    currentState = static_cast<int16_t>(target);
}

// ---- parsing ----

void CParser::Parse(TStream* in, TStream* out) {
    // LockTables tests this as well, but the lookahead element is allocated with this size before
    // the tables are locked.
    if (elementSize < sizeof(TSemantics)) ThrowError(kStatusBadParameter);
    stateTop = -1;
    semanticTop = -1;
    if (!lookahead) {
        lookahead = static_cast<TSemantics*>(SiMalloc(elementSize));
        ClearElement(lookahead);
    }
    lookahead->value.Dispose();
    CheckStacks();
    auxiliaryUsed = 0;
    labelCount = 0;
    input = in;
    inputEnd = in->EoF();
    code = out;
    in->SetPos(0);
    // -2 means that no token is pending, 0 is the end of input, and other values are scanner
    // tokens.
    lookaheadToken = -2;
    try {
        // Positions are 16-bit: a longer input is refused rather than misreported.
        if (inputEnd > kMaxInput) {
            ParserException(kStatusParseSyntax, kMaxInput, inputEnd);
            ThrowError(kStatusParseSyntax); // an override that returns still refuses it
        }
        LockTables();
    } catch (...) {
        LeaveStreams();
        throw;
    }
    // Label and code positions count from here, so code appended to a stream that already has
    // content still starts at position 0.
    codeStart = out->GetPos();

    try {
        // The scanner's scratch string is kept for the next parse, as the stacks are.
        if (!scratchString) scratchString = new CStr();
        *scratchString = u"";
        CStr* scratch = scratchString;
        scanning = false;
        currentState = 0;
        // State 0 gets a semantic element of its own that stands for no symbol, which keeps both
        // stacks at the same index from the start.
        stateBase[++stateTop] = 0;
        ++semanticTop;
        ElementAt(semanticTop)->value.Dispose();
        ClearElement(ElementAt(semanticTop));
        // Called with the tables locked and the bottom in place, so an override can already use
        // TextToken and the Gen operations.
        InitParser();
        firstToken = true;
        // A parse takes a few steps per input unit: a step for each token and the reductions
        // that complete the symbols it ends. Empty rules (which push) are bounded by the
        // states between two shifts, and the end of input is shifted at most once. More means
        // that the tables do not hold together, and the parse fails rather than hang.
        const int64_t stepLimit = kStepsPerInputUnit * (static_cast<int64_t>(inputEnd) + 16);
        int64_t steps = 0;
        int32_t pushes = 0;
        bool endShifted = false;
        for (;;) {
            CheckStacks();
            int action;
            // Such a state acts the same whatever follows, so no token is read for it. The pending
            // actions then run before the next scan reuses the scratch string.
            if (tables->actionBase[currentState] == F::kDefaultOnly) {
                action = tables->defaultAction[currentState];
            } else {
                if (lookaheadToken == -2) {
                    const int32_t start = in->GetPos();
                    lookahead->value.Dispose();
                    // Set before DoScan, so with the base scanner a token's range includes the
                    // white space in front of it. A scanner may move the start; the end is
                    // overwritten afterwards.
                    lookahead->firstStart = lookahead->lastStart = static_cast<uint16_t>(start);
                    pendingStart = start;
                    // Makes SyntaxError report up to the read position. A throw from DoScan leaves
                    // the flag set, and the next parse resets it.
                    scanning = true;
                    int token = DoScan(lookahead, lineDesc, scratch);
                    scanning = false;
                    // Keeps the end within 16 bits, so that the cast below does not wrap around.
                    const int32_t end = std::min(in->GetPos(), kMaxInput);
                    lookahead->firstEnd = lookahead->lastEnd = static_cast<uint16_t>(end);
                    firstToken = false;
                    if (token <= 0) token = 0;
                    lookaheadToken = static_cast<int16_t>(token);
                    lookahead->token = lookaheadToken;
                    lookaheadSymbol = static_cast<int16_t>(token == 0 ? 0 : Translate(token));
                }
                action = AccessTable(currentState, lookaheadSymbol, tables->actionBase,
                                     tables->defaultAction, tables->stateCount);
            }
            if (action == F::kErrorAction || action == F::kNoAction)
                SyntaxError(kStatusParseSyntax);
            if (++steps > stepLimit) BadTables();
            // A negative action names a rule to reduce by: -12 reduces rule 12. Apart from the
            // accept action, the remaining values are states to shift to.
            if (action < 0) {
                const int rule = -action;
                if (rule < tables->ruleCount && tables->ruleLength[rule] == 0 &&
                    ++pushes > tables->stateCount)
                    BadTables();
                Reduce(rule);
            } else if (action == tables->acceptAction) {
                break;
            } else {
                // A shifted token is used up, so the next lookup scans again. The end of input
                // stays pending instead, which keeps DoScan from being called past the end.
                if (lookaheadToken != 0)
                    lookaheadToken = -2;
                else if (std::exchange(endShifted, true))
                    BadTables();
                Shift(action);
                pushes = 0;
            }
        }
        // Inside the try block, so an override that throws here is called once more with 1.
        ExitParser(0);
    } catch (...) {
        // Runs before the streams are let go, so an override can still reach the input and the
        // code.
        ExitParser(1);
        LeaveStreams();
        throw;
    }
    LeaveStreams();
}

void CParser::LeaveStreams() {
    // The streams are the caller's: what is asked after the parse is kept, not the streams.
    finalPosition = input ? input->GetPos() : 0;
    input = nullptr;
    code = nullptr;
}

// An override has to call this version, as nothing else unlocks the tables after a parse.
void CParser::ExitParser(int16_t) {
    UnlockTables();
    // The values of this parse are not kept: the next one starts from clean elements.
    for (int32_t i = 0; i <= semanticTop; ++i)
        ElementAt(i)->value.Dispose();
}

// Reports the last part of the symbol on top of the stack, extended to the read position while a
// token is being scanned. Before anything is shifted the top is the cleared bottom element, which
// gives position 0.
void CParser::SyntaxError(int32_t errorCode) {
    const TSemantics* top = semanticTop >= 0 ? ElementAt(semanticTop) : lookahead;
    const int32_t start = top ? top->lastStart : 0;
    if (scanning)
        ParserException(errorCode, start, input ? input->GetPos() : 0);
    else
        ParserException(errorCode, start, top ? top->lastEnd : 0);
    ThrowError(errorCode); // an override that returns still ends the parse
}

void CParser::ParserException(int32_t errorCode, int32_t start, int32_t end) {
    ThrowTextError(errorCode, start, end);
}

int16_t CParser::TextToken() const {
    return tables ? tables->textToken : 0;
}

bool CParser::EndOfInput() {
    return !input || input->GetPos() >= inputEnd;
}

// Walks the entries in order, comparing lengths before characters, so the first of two equal
// keywords wins. The comparison is exact, including case. When nothing matches, the element is
// left as it was.
bool CParser::LookupName(CStr* name, TSemantics* element) {
    if (!tables) return false;
    const int32_t length = name->Len();
    const uint8_t* entry = tables->tokenTable + F::kKeywordsAt;
    for (int32_t k = 0; k < tables->keywordCount; ++k) {
        const int32_t n = entry[6];
        if (n == length) {
            bool same = true;
            // Strings index from 1, the entry's characters from offset 7. Each keyword character
            // is a single byte, compared with a whole 16-bit unit.
            for (int32_t i = 0; i < n && same; ++i)
                same = (*name)[i + 1] == entry[7 + i];
            if (same) {
                element->token = Load16(entry);
                // Goes through an unsigned 32-bit type so that a value with its top bit set is not
                // sign-extended where pointers are 64 bits wide.
                element->scalar = static_cast<uintptr_t>(static_cast<uint32_t>(Load32(entry + 2)));
                return true;
            }
        }
        entry += F::KeywordEntrySize(n);
    }
    return false;
}

// ---- the base scanner ----

bool CParser::SkipWhiteSpace() {
    while (input->GetPos() < inputEnd) {
        const int32_t at = input->GetPos();
        const char16_t c = input->ReadUnicode();
        if (c == kNoBreakSpace || (gScriptMngr && gScriptMngr->IsWhiteSpace(c))) continue;
        input->SetPos(at);
        return true;
    }
    return false;
}

// Returns a token of the token table, the character's own code for other printable ASCII, a
// question mark for the rest, and 0 at the end. Names and texts are handed over in the scratch
// string, numbers in the element.
int CParser::DoScan(TSemantics* token, TLineDesc*, CStr* scratch) {
    if (!SkipWhiteSpace()) return 0;
    while (input->GetPos() < inputEnd) {
        const char16_t c = input->ReadUnicode();
        if (IsLetter(c)) {
            *scratch = u"";
            scratch->Concat(c);
            for (;;) {
                const int32_t at = input->GetPos();
                if (at >= inputEnd) break;
                const char16_t next = input->ReadUnicode();
                if (!IsLetter(next) && !IsDigit(next)) {
                    input->SetPos(at);
                    break;
                }
                // A longer name is read to its end but keeps its first 255 characters, so the
                // surplus does not become a second token.
                if (scratch->Len() < kIdentifierMax) scratch->Concat(next);
            }
            // Points at the shared scratch string, which the next name or text overwrites, so an
            // action that needs the characters later must copy them. For a keyword, LookupName
            // replaces the pointer with the keyword's value.
            token->scalar = reinterpret_cast<uintptr_t>(scratch);
            if (LookupName(scratch, token)) return token->token;
            return tables->identifierToken;
        }
        if (IsDigit(c)) {
            int32_t integer = c - '0';
            double mantissa = integer;
            int32_t decimals = 0;
            bool point = false;
            bool isInteger = true;
            for (;;) {
                const int32_t at = input->GetPos();
                if (at >= inputEnd) break;
                const char16_t next = input->ReadUnicode();
                // The first point makes the number a double, even in "3."; a second one ends it,
                // so "1.2.3" yields 1.2 first.
                if (next == '.' && !point) {
                    point = true;
                    isInteger = false;
                    continue;
                }
                if (!IsDigit(next)) {
                    input->SetPos(at);
                    break;
                }
                const int d = next - '0';
                // The largest integer that passes is 214748362, and 2147483629 still fits 32 bits.
                // For 2147483647 the first nine digits give 214748364, so it becomes a double; the
                // mantissa was kept alongside and loses nothing by the switch.
                if (isInteger && integer < kIntegerLimit)
                    integer = integer * 10 + d;
                else
                    isInteger = false;
                mantissa = mantissa * 10 + d;
                if (point) ++decimals;
            }
            if (isInteger) {
                token->scalar = static_cast<uintptr_t>(static_cast<uint32_t>(integer));
                return tables->integerToken;
            }
            // "12.5" collects mantissa 125 with one decimal and gives 125 / 10. Dividing once at
            // the end avoids a rounding for every decimal.
            double divisor = 1;
            for (int32_t i = 0; i < decimals; ++i)
                divisor *= 10;
            const double value = mantissa / divisor;
            token->value.DoSet(kTypeDouble, &value, sizeof value, false);
            return tables->numberToken;
        }
        if (c == kQuote) {
            // A quote as the very last character is returned as itself, not as an empty text.
            if (input->GetPos() >= inputEnd) return kQuote;
            *scratch = u"";
            while (input->GetPos() < inputEnd) {
                const char16_t next = input->ReadUnicode();
                // The text ends at a quote, a return or the end of input, and that closing
                // character is consumed. Characters past 255 are read but dropped.
                if (next == kQuote || next == kReturn) break;
                if (scratch->Len() < kIdentifierMax) scratch->Concat(next);
            }
            token->scalar = reinterpret_cast<uintptr_t>(scratch);
            return tables->textToken;
        }
        if (c == kSlash) {
            const int32_t at = input->GetPos();
            // Two slashes skip everything through the next return, and the loop then looks for a
            // token after it. Otherwise the character read to find out is put back.
            if (at < inputEnd && input->ReadUnicode() == kSlash) {
                while (input->GetPos() < inputEnd && input->ReadUnicode() != kReturn) {
                }
                continue;
            }
            input->SetPos(at);
            return kSlash;
        }
        // Reached for blanks after a comment, where SkipWhiteSpace is not called again, and for
        // those it does not count as white space.
        if (c == '\t' || c == kReturn || c == ' ' || c == kOldNoBreakSpace) continue;
        if (c >= 33 && c <= 126) return c;
        return kQuestionMark;
    }
    return 0;
}

void CParser::DoAction(int, int, TSemantics*) {}

void CParser::InitParser() {}

// ---- code output ----

void CParser::GenByte(char b) {
    code->WriteByte(static_cast<uint8_t>(b));
}

void CParser::GenWord(int16_t w) {
    *code << w;
}

void CParser::GenLong(int32_t l) {
    *code << l;
}

// Bytes go out as they are, and a count of zero or less writes nothing.
void CParser::GenData(const void* data, int count) {
    if (count > 0) code->Write(count, data);
}

void CParser::GenOpcode(int opcode) {
    code->WriteByte(static_cast<uint8_t>(opcode));
}

void CParser::GenCurrValue() {
    currentValue.Flatten(code, 0);
}

// With code that began at stream position 100, stream position 120 is reported as 20.
int32_t CParser::CodePosition() {
    return code->GetPos() - codeStart;
}

void CParser::SetCodePosition(int32_t position) {
    code->SetPos(codeStart + position);
}

void CParser::SetCodeEOF(int32_t position) {
    code->SetEoF(codeStart + position);
}

// ---- labels ----

int CParser::MakeLabel() {
    // The count restarts at 0 with every parse, and the array is kept. Growing it can move it, so
    // a reference to a label must not be held across this call.
    if (labelCount >= kMaxLabels) SyntaxError(kStatusParseCodeTooLarge);
    if (labelCount == labelCapacity) {
        const int32_t grown = labelCapacity + 64;
        labels =
            static_cast<TLabel*>(SiReAlloc(labels, static_cast<uint32_t>(grown) * sizeof(TLabel)));
        labelCapacity = grown;
    }
    // A new label is undefined, and -1 marks an empty chain of uses.
    labels[labelCount] = {0, -1};
    return labelCount++;
}

// Writes a 16-bit offset measured from the offset word itself. With the label at 10 and the word
// at 40 it is -30. For an undefined label the word holds the previous use instead and becomes the
// head of the chain: uses at 4 and 12 store -1 and 4, with 12 as the head.
void CParser::GenLabel(int label) {
    if (label < 0 || label >= labelCount) ThrowError(kStatusBadParameter);
    TLabel& l = labels[label];
    const int32_t p = CodePosition();
    if (l.defined) {
        const int32_t offset = l.position - p;
        if (offset < -kMaxCodePosition || offset > kMaxCodePosition)
            SyntaxError(kStatusParseCodeTooLarge);
        GenWord(static_cast<int16_t>(offset));
        return;
    }
    if (p > kMaxCodePosition) SyntaxError(kStatusParseCodeTooLarge);
    GenWord(l.position);
    l.position = static_cast<int16_t>(p);
}

// Fixes the label at the current position and replaces the chained words by offsets. Defined at 20
// with uses at 4 and 12, the word at 12 becomes 8 and the word at 4 becomes 16. Defining a label
// again changes later uses but not the offsets already written.
void CParser::DefineLabel(int label) {
    if (label < 0 || label >= labelCount) ThrowError(kStatusBadParameter);
    TLabel& l = labels[label];
    const int32_t p = CodePosition();
    if (p > kMaxCodePosition) SyntaxError(kStatusParseCodeTooLarge);
    // Each use lies before p and links to an earlier one; more links than positions means
    // the code under the chain was overwritten.
    int32_t link = l.defined ? -1 : l.position;
    for (int32_t steps = 0; link != -1; ++steps) {
        if (link < 0 || link + 2 > p || steps > kMaxCodePosition / 2)
            ThrowError(kStatusBadParameter);
        SetCodePosition(link);
        int16_t next = 0;
        *code >> next;
        // Reading the link moved the stream on, so it has to go back before the offset replaces
        // the link.
        SetCodePosition(link);
        GenWord(static_cast<int16_t>(p - link));
        link = next;
    }
    // Returns to where code output goes on, since the walk left the stream behind the last patched
    // word.
    SetCodePosition(p);
    l.position = static_cast<int16_t>(p);
    l.defined = 1;
}

// ---- auxiliary stack ----

void CParser::Push(const void* data, int count) {
    if (count <= 0) return;
    if (auxiliaryUsed + count > auxiliaryCapacity) {
        const int32_t grown = auxiliaryUsed + count + 64;
        auxiliary = static_cast<uint8_t*>(SiReAlloc(auxiliary, static_cast<uint32_t>(grown)));
        auxiliaryCapacity = grown;
    }
    std::memcpy(auxiliary + auxiliaryUsed, data, static_cast<size_t>(count));
    auxiliaryUsed += count;
}

void CParser::Pop(void* data, int count) {
    if (count <= 0) return;
    if (count > auxiliaryUsed) ThrowError(kStatusBadParameter);
    auxiliaryUsed -= count;
    std::memcpy(data, auxiliary + auxiliaryUsed, static_cast<size_t>(count));
}
