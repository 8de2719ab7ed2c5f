// Drives the table-driven parser and bison's own parser of the same grammar with one sequence
// of scanner tokens, so that the tests and the benchmark can hold one against the other. The
// table-driven side reads the tables the build generated; its input is one byte per token, so
// that input positions are token indexes.
#pragma once

#include "calc/parser/parser.h"
#include "core/kernel/storage_item.h"
#include "core/streams/temp_stream.h"

#include <functional>
#include <string>
#include <vector>

enum class TGrammar { kFormula, kNumbering };

// The generated 'PaTa' and 'YNTa' records of a grammar as memory items.
struct TGrammarTables {
    RItem parseTables;
    RItem tokenTable;
};
TGrammarTables LoadGrammarTables(TGrammar grammar);
std::vector<uint8_t> ReadGrammarFile(const std::string& name);
// A memory item holding the bytes.
RItem MemoryItem(const std::vector<uint8_t>& bytes);

struct TBisonResult {
    bool accepted = false;
    std::vector<int> rules;
};
TBisonResult RunBison(TGrammar grammar, const std::vector<int>& tokens);
// The same without recording the rules: whether bison's parser accepts.
bool RunBisonQuietly(TGrammar grammar, const std::vector<int>& tokens);

// The semantic element of the token parser.
struct TTokenSemantics : TSemantics {
    int32_t extra;
};

class TTokenParser : public CParser {
public:
    explicit TTokenParser(TGrammar grammar);

    struct TResult {
        bool accepted = false;
        std::vector<int> rules;
        std::vector<uint8_t> code; // one byte per reduction: the rule number's low byte
        int32_t errorCode = 0;
        int32_t errorStart = -1;
        int32_t errorEnd = -1;
    };
    TResult Run(const std::vector<int>& tokens);
    // Parses without recording anything, into a code stream kept for the next call: the
    // benchmark's loop. At most kQuietTokens tokens.
    static constexpr size_t kQuietTokens = 4096;
    bool ParseQuietly(const std::vector<int>& tokens);

    // Called at every scan with the rules reduced so far.
    std::function<void(const std::vector<int>& rulesSoFar)> onScan;
    int scans = 0;

protected:
    int DoScan(TSemantics* token, TLineDesc*, CStr*) override;
    void DoAction(int rule, int length, TSemantics* top) override;

private:
    const std::vector<int>* tokens = nullptr;
    std::vector<int> rules;
    bool record = true;
    TGrammarTables tables;
    TTempStream* quietCode = nullptr;

public:
    ~TTokenParser() override;
};

// The status and text range of the CTextErrorException that `body` throws (0 and -1 when it
// throws none, the code alone for another CException).
struct TTextError {
    int32_t code = 0;
    int32_t start = -1;
    int32_t end = -1;
};
TTextError TextErrorOf(const std::function<void()>& body);
