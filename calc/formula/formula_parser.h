// CFormulaParser: compiles a formula into byte code and a token stream (calc/formula/
// formula_code.h). One grammar and one code generator serve four inputs, which differ only in
// their scanner: formula text, a stored token stream (compiled again, for example into
// another document), one stored address and a sequence of values. Names in the text are bound
// to functions (the function-name list), to references in the receiver's notation and to
// other components of the document (their calculation interfaces).
#pragma once

#include "calc/functions/runtime_function.h"
#include "calc/parser/parser.h"
#include "runtime/text_errors/text_error_exception.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <string>
#include <vector>

class CActor;
class CDocument;
class CObject;
class TScannerOperatorTable;
class TTempStream;
struct TObjAndRefDesc;
struct TReferenceDesc;
struct TVListEleConvPB;

// Parser flags.
constexpr uint16_t kParseSylk = 0x0002;
constexpr uint16_t kParseTokens = 0x0004;
constexpr uint16_t kParseAllModules = 0x0020;
constexpr uint16_t kParseReferenceFlag4000 = 0x0800;
constexpr uint16_t kParseAddress = 0x2000;
constexpr uint16_t kParseValues = 0x4000;

// Kinds of the value parser's input: a value token (the kind byte, then a pointer-wide
// TValue*), a separator between two list elements, a list's brackets.
constexpr uint8_t kValueToken = 0;
constexpr uint8_t kValueSeparator = 18;
constexpr uint8_t kValueListOpen = 22;
constexpr uint8_t kValueListClose = 23;

// Result flags of a compilation.
constexpr uint16_t kResultFunctionFlag1 = 0x2;
constexpr uint16_t kResultFunctionFlag8 = 0x4;

// Descriptor flags the compiler sets.
constexpr uint16_t kRefDescReferenceParameter = 0x0800;
constexpr uint16_t kRefDescFlag2000 = 0x2000;
constexpr uint16_t kRefDescFlag4000 = 0x4000;
constexpr uint16_t kRefDescWithFormats = 0x8000;

// Statuses of formula compilation.
constexpr int32_t kStatusParseNoReceiver = static_cast<int32_t>(0x8019A028);
constexpr int32_t kStatusFormulaCloseParen = static_cast<int32_t>(0x81555058);
constexpr int32_t kStatusFormulaFunctionValue = static_cast<int32_t>(0x81555068);
constexpr int32_t kStatusFormulaSeparator = static_cast<int32_t>(0x81555078);
constexpr int32_t kStatusFormulaReferenceParameter = static_cast<int32_t>(0x81555088);
constexpr int32_t kStatusFormulaWithFormats = static_cast<int32_t>(0x81555098);
constexpr int32_t kStatusFormulaSpecial = static_cast<int32_t>(0x815550A8);
constexpr int32_t kStatusFormulaTooFew = static_cast<int32_t>(0x815550B8);
constexpr int32_t kStatusFormulaTooMany = static_cast<int32_t>(0x815550C8);
constexpr int32_t kStatusFormulaNotOmittable = static_cast<int32_t>(0x815550D8);
constexpr int32_t kStatusFormulaOmittedInList = static_cast<int32_t>(0x815550E8);
constexpr int32_t kStatusFormulaNoFunction = static_cast<int32_t>(0x815550F8);
constexpr int32_t kStatusFormulaParameterList = static_cast<int32_t>(0x81555108);
constexpr int32_t kStatusFormulaNoDataPart = static_cast<int32_t>(0x81555118);
constexpr int32_t kStatusFormulaBadName = static_cast<int32_t>(0x81555128);
constexpr int32_t kStatusFormulaUnknownName = static_cast<int32_t>(0x81555138);
constexpr int32_t kStatusFormulaNameNotFound = static_cast<int32_t>(0x81555148);
constexpr int32_t kStatusFormulaFileList = static_cast<int32_t>(0x81555158);
constexpr int32_t kStatusFormulaEmptyParentheses = static_cast<int32_t>(0x81555168);
constexpr int32_t kStatusFormulaTooManyReferences = static_cast<int32_t>(0x81555178);
constexpr int32_t kStatusFormulaTooManyFunctions = static_cast<int32_t>(0x81555188);
constexpr int32_t kStatusInvalidReference = static_cast<int32_t>(0x800B8848);

// Terminal ids of the formula grammar that the scanners produce.
enum : int {
    kTermInteger = 258,
    kTermNumber = 259,
    kTermReference = 261,
    kTermBadReference = 262,
    kTermIdentifier = 263,
    kTermBadName = 264,
    kTermFunctionNoList = 265,
    kTermFunction = 266,
    kTermFunctionOrReference = 267,
    kTermParamSeparator = 321,
    kTermListOpen = 322,
    kTermListClose = 323,
};

constexpr uint32_t kCFormulaParserExceptionClassTag = ClassId(0x2ABC); // 0x155E042

class CFormulaParserException : public CTextErrorException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CFormulaParserException(int32_t code, int32_t start, int32_t end)
        : CTextErrorException(code, start, end) {}
};

// The semantic element of the formula grammar.
struct TFormulaSemantics : TSemantics {
    uint8_t opId;
    uint8_t variant; // operator variant, or number kind (1 number, 2 date, 3 time)
    double number;   // number constants
    TRuntimeFunctionDesc function;
};

class CFormulaParser : public CParser {
public:
    // The cached parsers; each keeps one instance for the program's run. Another language
    // number than the cached one discards the text and token parsers and the operator table.
    static CFormulaParser* GetTextParser(uint16_t flags, int language);
    static CFormulaParser* GetTokenParser(uint16_t flags, int language);
    static CFormulaParser* GetTAddressParser(uint16_t flags);
    static CFormulaParser* GetTValueParser(uint16_t flags);
    // The SYLK table with kParseSylk, else the language's.
    static TScannerOperatorTable* GetOperatorTable(uint16_t flags, int language);
    static void InitForLanguage(int language);
    // Frees the cached parsers and tables (at the end of the program, and of tests).
    static void FreeParsers();

    void SetFlags(uint16_t newFlags) { parserFlags = newFlags; }
    uint16_t Flags() const { return parserFlags; }
    void SetReceiver(const TAddress& receiver);
    const TAddress& ValueReceiver() const { return receiver; }
    // The token parser's source: the address the tokens were compiled for and that formula's
    // reference list (addresses, or parts of the source object when `parts` is given) and
    // function list (numbers of the source's module document).
    void SetSourceContext(const TAddress& source, const std::vector<TAddress>* addresses,
                          const std::vector<uint32_t>* parts,
                          const std::vector<int16_t>* functions);

    // A special parameter on the stack before a parse.
    void SetupForSpecialFunction(CFunctionGroup* group, uintptr_t value);
    TSpecialParameter* SpecialParameters() const { return specials; }

    // A component name (plain or quoted) followed by the name separator at the stream's
    // position: the document's component of that name, a reference taken, with the stream
    // behind the separator; else null with the stream unmoved.
    CActor* ScanComponent(TStream* stream, CDocument* document);

    // Results of the last parse. The references: parts only when all lie in the receiver,
    // else addresses; answers the count.
    int32_t GetReferenceList(std::vector<TAddress>* addresses, std::vector<uint32_t>* parts) const;
    bool ReferencesLeaveReceiver() const { return referencesLeave; }
    int32_t GetFunctionList(std::vector<int16_t>* functions) const;
    TTempStream* TokenStream() const { return tokens; }
    uint16_t ResultFlags() const { return resultFlags; }
    // Clears the lists, the receiver and the special parameters; with `releaseReferences`
    // every collected reference is given back to its component.
    virtual void Cleanup(bool releaseReferences);

    // Stored tokens: the size of the token at `token` (its byte included) with its kind and
    // variant.
    static int ExamineToken(const uint8_t* token, int* size, int* kind, int* variant);
    // Walks a stored token stream from its position. A positive length must be where the
    // tokens end (false otherwise or after an invalid token); a negative one measures up to
    // |length| bytes, stops at the first invalid token and stores the length measured. The
    // highest function and reference indexes met are raised into the outputs.
    static bool GetSizeInfo(TStream* stream, int32_t* length, int* maxFunction, int* maxReference);
    // Copies `length` bytes of stored tokens from the block's source into its target, every
    // multi-byte field in the machine's byte order. Throws on a token that is not one.
    static void EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat);

    CFormulaParser();
    ~CFormulaParser() override;

protected:
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
    void DoAction(int rule, int length, TSemantics* top) override;
    void InitParser() override;
    void ExitParser(int16_t failed) override;
    void ParserException(int32_t code, int32_t start, int32_t end) override;

    // The code generator.
    void GenIntConstant(int32_t v);
    void GenFloatConstant(double value, int kind);
    void GenStringValue(const std::u16string& text);
    void CompileReference(TFormulaSemantics* element);
    void StartFunctionCall(const TRuntimeFunctionDesc* desc);
    void StartFunctionParam();
    void EndFunctionParam();
    void FunctionParamOmitted();
    void EndFunctionCall();
    int32_t AddReference(CObject* object, uint32_t part);
    int32_t AddFunction(int16_t number);
    void RelocateableCode();
    int16_t Stored16(int32_t v);
    void WriteTokenID(int kind, int variant);
    void WriteToken(const TFormulaSemantics* element);
    void WriteToken_Function(const TRuntimeFunctionDesc* desc);
    void WriteToken_Integer(int32_t v);

    // Scanner helpers shared by the scanners.
    [[noreturn]] void ScanError(int32_t code, int32_t start, int32_t end);
    // The scanned element with the fields of the last token cleared.
    static TFormulaSemantics* Fresh(TSemantics* token);
    // A text constant kept for the element (its scalar is the index).
    void SetText(TFormulaSemantics* element, std::u16string text);
    const std::u16string& TextOf(const TSemantics* element) const;
    // The element carries the record, which is released here whatever happens; answers the
    // reference terminal.
    int AdoptReference(TFormulaSemantics* element, TObjAndRefDesc* record);
    static void SetNumber(TFormulaSemantics* element, double value, int kind);
    // The double that a date, time or duration value holds in its block (they convert to no
    // other type); 0 for a value without one.
    static double DateTimeDouble(const TValue& value);
    static int OperatorTerminal(int opId);
    // A reference read from stored code of another document moves into the receiver's: true
    // when it is there already or was moved with its links (the record then names the new
    // target), false when it cannot be moved.
    bool MoveIntoReceiver(TObjAndRefDesc* record, uint32_t part);
    // The function number of the receiver's module document for the descriptor.
    int16_t FunctionNumber(const TRuntimeFunctionDesc* desc);
    CObject* ReceiverObject() const { return receiverObject; }

    // The data of encoded special functions met in this parse (and of functions that come
    // from another document), kept by the receiver's module document when the function is
    // numbered there.
    struct TFunctionData {
        CFunctionGroup* group; // no use held: the descriptor's
        uint32_t id;
        std::vector<uint8_t> block;
    };
    void KeepFunctionData(CFunctionGroup* group, uint32_t id, std::vector<uint8_t> block);

    uint16_t parserFlags = 0;
    TAddress receiver;
    CObject* receiverObject = nullptr; // while a receiver is set; one reference
    TScannerOperatorTable* operators = nullptr;
    TTempStream* tokens = nullptr;
    // The source context of the token and address parsers.
    TAddress source;
    std::vector<TAddress> sourceAddresses;
    std::vector<uint32_t> sourceParts;
    std::vector<int16_t> sourceFunctions;
    bool hasSourceReferences = false;
    std::vector<TFunctionData> functionData;

private:
    struct TParamState {
        uint8_t type;
        int32_t tokenStart;
        int32_t rangeAt;      // code position of the token range's end, -1 without
        int32_t referenceEnd; // token position behind a reference parameter's reference
        bool omitted;
    };
    struct TCallState {
        TRuntimeFunctionDesc desc;
        int32_t given;
        bool inList;
        int32_t label;
        int32_t deferredBase; // index into deferredStarts
        uint8_t inherited;    // kParamReferenceFlag4000 of the enclosing parameter
        TParamState param;
    };
    struct TReference {
        TAddress address;
        CObject* object; // one reference
    };

    // The text scanner's steps.
    int ScanQuoted(TFormulaSemantics* e, int32_t p, int32_t afterQuote, int quoteVariant);
    bool QuoteAt(int32_t at, int quoteVariant, int32_t* end);
    bool ReadQuotedText(int32_t from, int quoteVariant, std::u16string* text, int32_t* end);
    int32_t ReadName(int32_t p, std::u16string* name);
    int32_t LookupMivoFunc(int32_t p, TRuntimeFunctionDesc* desc);
    // The encoded special function behind the prefix at `at` ("name;group;function;" in
    // hexadecimal, then "tag;data;" pairs ended by the tag 0): its end, or 0 when malformed or
    // not resolved.
    int32_t LookupSpecialFunc(int32_t at, TRuntimeFunctionDesc* desc);
    // A qualified name whose object name ends at `separatorAt`: true with the element set and
    // the input behind the reference; false with nothing set.
    bool ResolveQualified(TFormulaSemantics* e, const std::u16string& name, int32_t nameStart,
                          int32_t separatorAt);
    // The same for the object of another document (`other`, or the file-list entry `fileEntry`
    // of the receiver's document, whose one use this takes over): the reference goes through
    // the receiver's import list. Null and 0 stand for the receiver's document.
    bool BindQualified(TFormulaSemantics* e, CDocument* other, int32_t fileEntry,
                       const std::u16string& name, int32_t nameStart, int32_t separatorAt);
    // A document, separator, object, separator, reference: the document by name among the
    // open ones, else an entry of the receiver's file list ("_kTFileListIndex" and four
    // hexadecimal digits) or a file entered there. The object name ends at `separatorAt`.
    bool ResolveDocumentQualified(TFormulaSemantics* e, const std::u16string& document,
                                  const std::u16string& name, int32_t nameStart,
                                  int32_t firstSeparatorAt, int32_t separatorAt);
    // The entry number a "_kTFileListIndex" name gives, else 0.
    static int32_t FileListIndexName(const std::u16string& name);
    // `narrowed` (when given) receives the object the reference is read of: the object itself,
    // or the one its interface names in its place (a drawing names its small text); no
    // reference taken.
    TReferenceDesc* AnalyzeText(CObject* object, int32_t at, int32_t* end, int32_t* errorAt,
                                CObject** narrowed = nullptr);
    // A name of the receiver's document's user-defined names at `at`: the descriptor of the
    // first component that reads it, that component in *object (a reference taken); else
    // null, with the first error position a component reported in *errorAt.
    TReferenceDesc* ResolveUserName(int32_t at, int32_t* end, int32_t* errorAt, CObject** object);
    int32_t ReadNumber(int32_t p, TFormulaSemantics* e, int* terminal);
    bool IsOperatorAt(int32_t at, int opId, int32_t* end);
    void ReleaseLists(bool releaseReferences);
    void FreeSpecials();
    uint8_t CurrentType() const { return inCall ? call.param.type : 0; }

    std::vector<std::u16string> texts;
    TCallState call{};
    bool inCall = false;
    std::vector<int32_t> deferredStarts;
    std::vector<int32_t> relocations;
    std::vector<TReference> references;
    bool referencesLeave = false;
    std::vector<int16_t> functions;
    uint16_t resultFlags = 0;
    TSpecialParameter* specials = nullptr;
    bool equalsSkipped = false;

public:
    // ---- Printing stored formulas (formula_printer.cpp); flags as in formula_printer.h ----
    // The formula's text from its stored tokens (`text` is emptied first). References index
    // `addresses`, or `parts` of the owner's object; functions index `functions`. Tokens that
    // run past `length`, and indexes outside the lists, throw 0x800B8848.
    static void DecompileCode(CStr* text, const TAddress& owner, const uint8_t* tokenBytes,
                              int32_t length, const std::vector<TAddress>* addresses,
                              const std::vector<uint32_t>* parts,
                              const std::vector<int16_t>* functions, uint16_t flags);
    // Appends one reference: qualified by its object's name when that is not the owner's.
    static void DecompileRef(CObject* object, uint32_t part, const TAddress& owner, uint16_t flags,
                             CStr* text);
    // The object's qualifying name, ending in the name separator; false without one.
    static bool ObjNameToText(CObject* object, uint32_t part, CStr* text, uint16_t flags);
    // Quotes the name as the flags ask and appends the name separator.
    static void WrapObjectName(CStr* name, uint16_t flags);
    // Appends the name wrapped: a path part by part, else the whole.
    static void AppendObjectName(std::u16string* out, const CStr& name, uint16_t flags);
    // Whether the text scanner reads the whole of `name` as one plain name.
    static bool ReadsAsPlainName(const std::u16string& name);
    // The language of the cached parsers and operator table.
    static int CachedLanguage();
};

// The parser of stored tokens.
class CTokenizedFormulaParser : public CFormulaParser {
public:
    CTokenizedFormulaParser() = default;

protected:
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
};

// The parser of one stored address: the formula becomes a reference to it. The input holds
// the item pointer (pointer-wide) and the 32-bit part in the machine's order.
class CTAddressFormulaParser : public CFormulaParser {
public:
    CTAddressFormulaParser() = default;

protected:
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
};

// The parser of values and separators: per token a kind byte; kind 0 is followed by a
// pointer-wide TValue*.
class CTValueFormulaParser : public CFormulaParser {
public:
    CTValueFormulaParser() = default;

protected:
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
};
