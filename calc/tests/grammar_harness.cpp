/*
 * Feeds one token list to bison's parser or to the table-driven one and reduces what happens to
 * plain results that can be compared. Bison's callbacks take no context argument, so tokens, read
 * position and rule sink reach them through file-level variables that a run sets before the parse
 * and clears after it; two runs must not overlap. The table-driven parser instead scans a dummy
 * byte stream as long as the token list, and the stream position picks the token. Exceptions
 * thrown by that parser end here, turned into a status and released.
 */
#include "calc/tests/grammar_harness.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "runtime/text_errors/text_error_exception.h"
#include "testing/test_paths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
int formula_parse(void);
int numbering_parse(void);
}

namespace {

const std::vector<int>* gBisonTokens = nullptr;
size_t gBisonNext = 0;
std::vector<int>* gBisonRules = nullptr;

// Past the last token this answers 0, bison's end-of-input token, and keeps answering it however
// often the parser asks.
int NextBisonToken() {
    if (!gBisonTokens || gBisonNext >= gBisonTokens->size()) return 0;
    return (*gBisonTokens)[gBisonNext++];
}

} // namespace

extern "C" {
int formula_lex(void) {
    return NextBisonToken();
}
int numbering_lex(void) {
    return NextBisonToken();
}
// The parse function's nonzero return already tells of the failure, so the message is dropped.
void formula_error(const char*) {}
void numbering_error(const char*) {}
void GrammarRule(int rule) {
    // The sink is null during a quiet run, where reductions go unrecorded.
    if (gBisonRules) gBisonRules->push_back(rule);
}
}

std::vector<uint8_t> ReadGrammarFile(const std::string& name) {
    std::ifstream in(TestBuildPath("grammar/" + name), std::ios::binary);
    if (!in) throw std::runtime_error("no generated table " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RItem MemoryItem(const std::vector<uint8_t>& bytes) {
    RItem item;
    item.New(static_cast<int32_t>(bytes.size()), kItemZeroFill);
    item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return item;
}

TGrammarTables LoadGrammarTables(TGrammar grammar) {
    const std::string name = grammar == TGrammar::kFormula ? "formula" : "numbering";
    return {MemoryItem(ReadGrammarFile(name + ".PaTa")),
            MemoryItem(ReadGrammarFile(name + ".YNTa"))};
}

TBisonResult RunBison(TGrammar grammar, const std::vector<int>& tokens) {
    TBisonResult result;
    gBisonTokens = &tokens;
    gBisonNext = 0;
    gBisonRules = &result.rules;
    result.accepted = (grammar == TGrammar::kFormula ? formula_parse() : numbering_parse()) == 0;
    gBisonRules = nullptr;
    gBisonTokens = nullptr;
    return result;
}

bool RunBisonQuietly(TGrammar grammar, const std::vector<int>& tokens) {
    gBisonTokens = &tokens;
    gBisonNext = 0;
    const bool accepted =
        (grammar == TGrammar::kFormula ? formula_parse() : numbering_parse()) == 0;
    gBisonTokens = nullptr;
    return accepted;
}

TTokenParser::~TTokenParser() {
    if (quietCode) quietCode->Release();
}

TTokenParser::TTokenParser(TGrammar grammar) : tables(LoadGrammarTables(grammar)) {
    elementSize = sizeof(TTokenSemantics);
    // Both records belong to `tables`, a member, so they stay alive while the parser uses them.
    SetParseTables(tables.parseTables.Record(), tables.tokenTable.Record());
}

int TTokenParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    ++scans;
    if (onScan) onScan(rules);
    // The position before the read is the token's index. For three tokens the scans see 0, 1 and
    // 2; the fourth finds `inputEnd` and reports the end without reading.
    const int32_t at = input->GetPos();
    if (at >= inputEnd) return 0;
    input->ReadByte();
    token->scalar = static_cast<uintptr_t>(at);
    return (*tokens)[static_cast<size_t>(at)];
}

void TTokenParser::DoAction(int rule, int, TSemantics*) {
    if (!record) return;
    rules.push_back(rule);
    // The cast keeps the low byte: rule 300 is written as 44.
    GenByte(static_cast<char>(rule));
}

TTokenParser::TResult TTokenParser::Run(const std::vector<int>& input) {
    TResult result;
    std::vector<uint8_t> bytes(input.size(), 0);
    TempRef<TPtrStream> in(
        new TPtrStream(static_cast<const void*>(bytes.data()), static_cast<int32_t>(bytes.size())));
    TempRef<TTempStream> out(new TTempStream);
    tokens = &input;
    rules.clear();
    record = true;
    scans = 0;
    const TTextError error = TextErrorOf([&] { Parse(in.Get(), out.Get()); });
    result.accepted = error.code == 0;
    result.errorCode = error.code;
    result.errorStart = error.start;
    result.errorEnd = error.end;
    // Rules and code are taken over after an error too, so a refused input still shows the
    // reductions made before it.
    result.rules = rules;
    const int32_t length = out->EoF();
    result.code.resize(static_cast<size_t>(length));
    out->SetPos(0);
    if (length > 0) out->Read(length, result.code.data());
    tokens = nullptr;
    return result;
}

bool TTokenParser::ParseQuietly(const std::vector<int>& input) {
    // One shared buffer does for every input, because scanning looks at positions and never at the
    // byte values.
    static const std::vector<uint8_t> bytes(kQuietTokens, 0);
    if (input.size() > kQuietTokens) return false;
    TPtrStream in(static_cast<const void*>(bytes.data()), static_cast<int32_t>(input.size()));
    if (!quietCode) quietCode = new TTempStream;
    // Rewinding lets each call write over the last one's output instead of creating a stream.
    quietCode->SetPos(0);
    tokens = &input;
    record = false;
    bool ok = true;
    try {
        Parse(&in, quietCode);
    } catch (CException* e) {
        e->Release();
        ok = false;
    }
    tokens = nullptr;
    return ok;
}

TTextError TextErrorOf(const std::function<void()>& body) {
    TTextError error;
    try {
        body();
    } catch (CException* e) {
        // Asked first, because a text error that also answers to the general class would otherwise
        // lose its range.
        if (e->IsA(kCTextErrorExceptionClassTag)) {
            auto* t = static_cast<CTextErrorException*>(e);
            error.code = t->ErrorCode();
            error.start = t->Start();
            error.end = t->End();
        } else if (e->IsA(kCErrorExceptionClassTag)) {
            error.code = static_cast<CErrorException*>(e)->ErrorCode();
        } else {
            error.code = -1;
        }
        e->Release();
    }
    return error;
}
