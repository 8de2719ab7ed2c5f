// MiniPS: the small PostScript interpreter with which the font code reads Type 1 font
// programs. This header holds the object record with its per-kind type tables and visitors,
// the shared composites (strings, arrays, dictionaries), the machine state TContext with its
// three stacks, the object sources and the general interpreter.
//
// Font programs are outside data, so the interpreter bounds what a program can make: each
// bound below, when exceeded, throws PSException 14 (limitcheck).
#pragma once

#include "core/kernel/interfaces.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

class CStr;
class TStream;
namespace Sorvex {
class INameAtoms;
}

namespace MiniPS {

class TContext;
class TObject;
class XPSString;
class XPSArray;
class XPSDict;

// The PostScript error names numbered in alphabetical order from 1.
constexpr int32_t kDictStackUnderflow = 4;
constexpr int32_t kInvalidFont = 11;
constexpr int32_t kLimitCheck = 14;
constexpr int32_t kRangeCheck = 16;
constexpr int32_t kStackOverflow = 17;
constexpr int32_t kStackUnderflow = 18;
constexpr int32_t kSyntaxError = 19;
constexpr int32_t kTypeCheck = 21;
constexpr int32_t kUndefined = 22;
constexpr int32_t kUndefinedResult = 25;
constexpr int32_t kUnmatchedMark = 26;
constexpr int32_t kUnregistered = 27;

// The bounds of one program (the usual PostScript implementation limits, made generous).
constexpr size_t kMaxOperandDepth = 65535;
constexpr size_t kMaxDictionaryDepth = 256;
constexpr size_t kMaxExecutionDepth = 256;
constexpr size_t kMaxStringLength = 65535;
constexpr size_t kMaxArrayLength = 65535;
constexpr size_t kMaxDictionaryEntries = 65535;
constexpr int kMaxProcedureNesting = 256; // "{" inside "{" while scanning
constexpr size_t kMaxTokenLength = 65535; // bytes of one name or number
constexpr int kMaxNameChain = 256;        // a name whose value is a name whose value is ...
// Bytes of strings, arrays and dictionaries one context may make.
constexpr size_t kMaxProgramMemory = size_t{64} << 20;

// An error in a font program; the code is one of the error numbers above.
class PSException : public std::exception {
public:
    explicit PSException(int32_t c) : code(c) {}
    const char* what() const noexcept override { return "PSException"; }
    int32_t Code() const { return code; }

private:
    int32_t code;
};

[[noreturn]] void ThrowPS(int32_t code);

using TOperatorFunction = void (*)(TContext&);

// The value field of an object, read by its kind.
union TValueField {
    int32_t integer;
    float real;
    uint32_t atom;
    TOperatorFunction function;
    XPSString* string;
    XPSArray* array;
    XPSDict* dictionary;
    TStream* file;
};

// Kind codes (6 is unassigned).
enum : int32_t {
    kKindNull = 0,
    kKindMark = 1,
    kKindBoolean = 2,
    kKindInteger = 3,
    kKindReal = 4,
    kKindName = 5,
    kKindOperator = 7,
    kKindString = 8,
    kKindArray = 9,
    kKindDictionary = 10,
    kKindFile = 11,
};

// The object record: a small value; copies of a composite share it and count on it.
class TObject {
public:
    class TVisitor;

    class TVTable {
    public:
        virtual int32_t Kind() const = 0;
        virtual void ReleaseValue(TValueField value) const;
        virtual void CopyValue(const TValueField& source, TValueField& destination) const;
        virtual void Accept(const TObject& object, TVisitor& visitor) const = 0;
        virtual void Execute(const TObject& object, TContext& context, bool deferred) const = 0;
        virtual bool Reserved(const TObject&, const TObject&) const { return false; }

    protected:
        ~TVTable() = default;
    };

    class TVisitor {
    public:
        virtual void VisitNull(const TObject& object) = 0;
        virtual void VisitMark(const TObject& object) = 0;
        virtual void VisitBoolean(const TObject& object, bool value) = 0;
        virtual void VisitInteger(const TObject& object, int32_t value) = 0;
        virtual void VisitReal(const TObject& object, float value) = 0;
        virtual void VisitName(const TObject& object, uint32_t atom) = 0;
        virtual void VisitOperator(const TObject& object, TOperatorFunction function) = 0;
        virtual void VisitString(const TObject& object, XPSString* string) = 0;
        virtual void VisitArray(const TObject& object, XPSArray* array) = 0;
        virtual void VisitDictionary(const TObject& object, XPSDict* dictionary) = 0;
        virtual void VisitFile(const TObject& object, TStream* file) = 0;
        virtual void VisitOther(const TObject& object) = 0;

    protected:
        ~TVisitor() = default;
    };

    // Every operation throws typecheck; the visitors below override what they accept.
    class TCheckedVisitor : public TVisitor {
    public:
        void VisitNull(const TObject&) override;
        void VisitMark(const TObject&) override;
        void VisitBoolean(const TObject&, bool) override;
        void VisitInteger(const TObject&, int32_t) override;
        void VisitReal(const TObject&, float) override;
        void VisitName(const TObject&, uint32_t) override;
        void VisitOperator(const TObject&, TOperatorFunction) override;
        void VisitString(const TObject&, XPSString*) override;
        void VisitArray(const TObject&, XPSArray*) override;
        void VisitDictionary(const TObject&, XPSDict*) override;
        void VisitFile(const TObject&, TStream*) override;
        void VisitOther(const TObject&) override;

    protected:
        ~TCheckedVisitor() = default;
    };
    class TIntegerVisitor;
    class TNumberVisitor;
    class TBooleanVisitor;
    class TStringVisitor;

    // A literal null.
    TObject();
    TObject(const TObject& other);
    TObject& operator=(const TObject& other);
    ~TObject();

    static TObject Null(bool executable);
    static TObject Mark();
    static TObject Boolean(bool value, bool executable);
    static TObject Integer(int32_t value, bool executable);
    static TObject Real(float value, bool executable);
    static TObject Name(uint32_t atom, bool executable);
    static TObject Operator(TOperatorFunction function, bool executable);
    // The composite gets a reference of the new object.
    static TObject String(XPSString* string, bool executable, uint8_t access);
    static TObject Array(XPSArray* array, bool executable, uint8_t access);
    static TObject Dictionary(XPSDict* dictionary, bool executable); // access 4
    static TObject File(TStream* stream, bool executable, uint8_t access);

    const TVTable* Type() const { return type; }
    int32_t Kind() const { return type->Kind(); }
    const TValueField& Value() const { return value; }
    bool IsExecutable() const { return executable != 0; }
    uint8_t Access() const { return access; }
    void Accept(TVisitor& visitor) const { type->Accept(*this, visitor); }
    void Execute(TContext& context, bool deferred) const {
        type->Execute(*this, context, deferred);
    }

private:
    TObject(const TVTable* t, TValueField v, bool exec, uint8_t acc);

    const TVTable* type;
    TValueField value;
    uint8_t executable = 0;
    uint8_t access = 0;
};

// The type table of a kind code; null for 6 and codes outside 0 to 11.
const TObject::TVTable* TypeTableOf(int32_t kind);

// What the composites share: an IVLUnknown counted from 1 that answers only IVLUnknown.
class TPSComposite : public IVLUnknown {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    TPSComposite(const TPSComposite&) = delete;
    TPSComposite& operator=(const TPSComposite&) = delete;

protected:
    TPSComposite() = default;
    virtual ~TPSComposite() = default;

private:
    int32_t refCount = 1;
};

class XPSString final : public TPSComposite {
public:
    explicit XPSString(size_t length = 0) : bytes(length, 0) {}
    std::vector<uint8_t> bytes;
};

class XPSArray final : public TPSComposite {
public:
    explicit XPSArray(size_t length = 0) : elements(length) {}
    std::vector<TObject> elements;
};

class XPSDict final : public TPSComposite {
public:
    // The size asked for is not used.
    explicit XPSDict(size_t = 0) {}
    // The value under the atom, or null.
    TObject* Find(uint32_t atom);
    // Stores a copy; a new key beyond the entry bound throws limitcheck.
    void Put(uint32_t atom, const TObject& value);
    size_t Size() const { return entries.size(); }
    // Drops every entry (the context breaks reference cycles with it).
    void Clear() { entries.clear(); }

private:
    std::unordered_map<uint32_t, TObject> entries;
};

// {15FEF4D8-E84F-11D7-BB92-000A958A2DE0}
inline constexpr TGUID IID_IObjectSource = {
    0x15FEF4D8, 0xE84F, 0x11D7, {0xBB, 0x92, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {CD94C405-E9DF-11D7-8ACE-000A958A2DE0}
inline constexpr TGUID IID_IInterpreter = {
    0xCD94C405, 0xE9DF, 0x11D7, {0x8A, 0xCE, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// Delivers objects one by one: true with the next object in `out`, false when exhausted.
class IObjectSource : public IVLUnknown {
public:
    virtual bool NextObject(TObject& out) = 0;

protected:
    ~IObjectSource() = default;
};

class IInterpreter : public IVLUnknown {
public:
    // Processes objects until the execution stack is empty.
    virtual void Run() = 0;
    virtual void ExecuteObject(const TObject& object) = 0;

protected:
    ~IInterpreter() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IObjectSource>) {
    return IID_IObjectSource;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IInterpreter>) {
    return IID_IInterpreter;
}

// The machine state of one font program.
class TContext {
public:
    // Keeps a reference to the table; with null, makes its own name table through the
    // class-factory service (0x80041018 when there is none).
    explicit TContext(Sorvex::INameAtoms* atoms);
    ~TContext();
    TContext(const TContext&) = delete;
    TContext& operator=(const TContext&) = delete;

    // Makes systemdict with the operators and userdict, and pushes both (userdict on top).
    void InstallOperators();
    // Runs the program of `stream` with the interpreter (both needed: 0x80041018).
    void Run(TStream* stream, IInterpreter* interpreter);
    // A new XInterpreter over this context, owned by the caller.
    IInterpreter* CreateInterpreter();

    // Operand stack; ElementAt(0) is the top.
    void Push(const TObject& object);
    void Pop();
    void Exch();
    TObject& ElementAt(size_t n);
    size_t CountToMark() const;
    void ClearOperands();
    size_t OperandDepth() const { return operands.size(); }
    // Throws stackunderflow when fewer than n operands are there.
    void NeedOperands(size_t n) const;

    // Dictionary stack and names.
    const TObject& Lookup(uint32_t atom) const;
    XPSDict* Where(uint32_t atom) const;
    XPSDict* DictionaryAt(size_t n) const;
    void BeginDictionary(XPSDict* dictionary);
    void EndDictionary();
    size_t DictionaryDepth() const { return dictionaries.size(); }
    void Define(uint32_t atom, const TObject& object);
    std::string AtomText(uint32_t atom) const;
    uint32_t Atomize(const std::string& text);
    Sorvex::INameAtoms* Atoms() const { return atoms; }

    // Execution stack.
    void PushSource(IObjectSource* source, TStream* file);
    void PushProcedure(XPSArray* procedure);
    IObjectSource* CurrentSource() const;
    TStream* CurrentFile() const;
    void PopSource();
    size_t ExecutionDepth() const { return execution.size(); }
    // Removes the entry of the current file when it is `file` (a decrypting filter closed
    // while being read); false when the current file is another.
    bool RemoveCurrentFile(TStream* file);

    // New composites that count against the program's memory; arrays and dictionaries are
    // kept until the context ends, which empties them so that cycles made by put and def
    // do not outlive it.
    XPSString* NewString(size_t length);
    XPSArray* NewArray(size_t length);
    XPSDict* NewDictionary();
    // Counts bytes against the program's memory (limitcheck beyond the bound).
    void Charge(size_t bytes);

    // Bounds a chain of names resolved through names.
    class TNameChain {
    public:
        explicit TNameChain(TContext& c);
        ~TNameChain() { --context.nameChain; }

    private:
        TContext& context;
    };

private:
    struct TEntry {
        IObjectSource* source;
        TStream* file;
    };
    void ReleaseEntry(TEntry entry);
    friend class XInterpreter;
    // The interpreter leaves the offending object on the stack even when it is full.
    void PushUnchecked(const TObject& object) { operands.push_back(object); }

    Sorvex::INameAtoms* atoms = nullptr;
    std::vector<TObject> operands;      // top last
    std::vector<XPSDict*> dictionaries; // top last, counted
    std::vector<TEntry> execution;      // top last, counted
    std::vector<TPSComposite*> made;    // counted, emptied at the end
    size_t charged = 0;
    int nameChain = 0;
};

// Runs the elements of an array one by one.
class XExecProcedure;

// The extraction helpers; kinds they do not take throw typecheck.
int32_t GetInteger(const TObject& object);
float GetNumber(const TObject& object);
bool GetBoolean(const TObject& object);
// A name's text or a string's bytes into `text` (a new CStr for the caller when null).
CStr* GetString(const TObject& object, TContext& context, CStr* text);

} // namespace MiniPS
