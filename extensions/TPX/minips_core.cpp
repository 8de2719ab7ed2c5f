/*
 * Runs a small PostScript-like language: it holds the values, the operand, dictionary and
 * execution stacks, and the loop that feeds objects from a source to their execution. A TObject
 * pairs a raw value with a type table, and that table decides how the value is copied, released,
 * visited and executed. TContext::Run puts a scanner on the execution stack; the interpreter then
 * reads the topmost source until the stack is empty, and procedures become further sources on top.
 * Composites are reference counted, and the context also keeps its own reference to each array and
 * dictionary it makes, so that cycles can be broken when it ends. Errors of the running program
 * travel as PSException, while missing services or arguments go through ThrowError.
 */
#include "extensions/TPX/minips_core.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/TPX/minips_interpreter.h"
#include "extensions/TPX/minips_scanner.h"

#include <memory>

namespace MiniPS {

// Must not return: CountToMark and Lookup end in this call with no return value after it.
void ThrowPS(int32_t code) {
    throw PSException(code);
}

// ---- type tables ----

void TObject::TVTable::ReleaseValue(TValueField) const {}

// The plain copy suits kinds whose value owns nothing. A kind that holds a counted pointer has to
// replace both this and ReleaseValue, or its counts drift apart.
void TObject::TVTable::CopyValue(const TValueField& source, TValueField& destination) const {
    destination = source;
}

namespace {

// Kinds whose value is a counted composite.
class TCompositeVTable : public TObject::TVTable {
public:
    // Takes the value by copy, so the caller may already have overwritten the field it came from.
    // A null pointer is passed over.
    void ReleaseValue(TValueField value) const override {
        if (IVLUnknown* p = Counted(value)) p->Release();
    }
    // The destination is overwritten without being released, so it must not hold a live reference.
    // TObject therefore copies into a new or local field and lets go of the old value separately.
    void CopyValue(const TValueField& source, TValueField& destination) const override {
        destination = source;
        if (IVLUnknown* p = Counted(destination)) p->AddRef();
    }

protected:
    // Gives the pointer to count for this kind without adding a reference; copying and releasing
    // both go through it, so they act on the same object.
    virtual IVLUnknown* Counted(const TValueField& value) const = 0;
    ~TCompositeVTable() = default;
};

// Mark, boolean, integer, real and dictionary: pushed however they are met.
void PushIt(const TObject& object, TContext& context) {
    context.Push(object);
}

} // namespace

// The visit argument is pasted in as the whole body of Accept and may name object and visitor.
// Execute is only declared here, so each table made this way needs its own definition below.
#define MINIPS_SIMPLE_TABLE(Class, code, visit)                                                 \
    class Class final : public TObject::TVTable {                                              \
    public:                                                                                    \
        int32_t Kind() const override { return code; }                                         \
        void Accept(const TObject& object, TObject::TVisitor& visitor) const override {        \
            visit;                                                                             \
        }                                                                                      \
        void Execute(const TObject& object, TContext& context, bool deferred) const override; \
    };

MINIPS_SIMPLE_TABLE(TTypeNullVTable, kKindNull, visitor.VisitNull(object))
MINIPS_SIMPLE_TABLE(TTypeMarkVTable, kKindMark, visitor.VisitMark(object))
MINIPS_SIMPLE_TABLE(TTypeBooleanVTable, kKindBoolean,
                    visitor.VisitBoolean(object, object.Value().integer != 0))
MINIPS_SIMPLE_TABLE(TTypeIntegerVTable, kKindInteger,
                    visitor.VisitInteger(object, object.Value().integer))
MINIPS_SIMPLE_TABLE(TTypeRealVTable, kKindReal, visitor.VisitReal(object, object.Value().real))
MINIPS_SIMPLE_TABLE(TTypeNameVTable, kKindName, visitor.VisitName(object, object.Value().atom))
MINIPS_SIMPLE_TABLE(TTypeOperatorVTable, kKindOperator,
                    visitor.VisitOperator(object, object.Value().function))
#undef MINIPS_SIMPLE_TABLE

#define MINIPS_COMPOSITE_TABLE(Class, code, field, visit)                                       \
    class Class final : public TCompositeVTable {                                              \
    public:                                                                                    \
        int32_t Kind() const override { return code; }                                         \
        void Accept(const TObject& object, TObject::TVisitor& visitor) const override {        \
            visitor.visit(object, object.Value().field);                                       \
        }                                                                                      \
        void Execute(const TObject& object, TContext& context, bool deferred) const override; \
                                                                                               \
    protected:                                                                                 \
        IVLUnknown* Counted(const TValueField& value) const override { return value.field; }  \
    };

MINIPS_COMPOSITE_TABLE(TTypeStringVTable, kKindString, string, VisitString)
MINIPS_COMPOSITE_TABLE(TTypeArrayVTable, kKindArray, array, VisitArray)
MINIPS_COMPOSITE_TABLE(TTypeDictionaryVTable, kKindDictionary, dictionary, VisitDictionary)
#undef MINIPS_COMPOSITE_TABLE

class TTypeFileVTable final : public TCompositeVTable {
public:
    int32_t Kind() const override { return kKindFile; }
    void Accept(const TObject& object, TObject::TVisitor& visitor) const override {
        visitor.VisitFile(object, object.Value().file);
    }
    void Execute(const TObject& object, TContext& context, bool deferred) const override;

protected:
    // A stream is counted through its IVLProperty base. AddRef and Release both take this path
    // because both start from Counted.
    IVLUnknown* Counted(const TValueField& value) const override {
        return static_cast<IVLProperty*>(value.file);
    }
};

// An executable null is a no-op; a literal one is an ordinary operand.
void TTypeNullVTable::Execute(const TObject& object, TContext& context, bool) const {
    if (!object.IsExecutable()) context.Push(object);
}
void TTypeMarkVTable::Execute(const TObject& object, TContext& context, bool) const {
    PushIt(object, context);
}
void TTypeBooleanVTable::Execute(const TObject& object, TContext& context, bool) const {
    PushIt(object, context);
}
void TTypeIntegerVTable::Execute(const TObject& object, TContext& context, bool) const {
    PushIt(object, context);
}
void TTypeRealVTable::Execute(const TObject& object, TContext& context, bool) const {
    PushIt(object, context);
}
// Follows a name to its value and executes that in turn, so a name whose value is another
// executable name recurses on the native stack. The chain guard bounds this.
void TTypeNameVTable::Execute(const TObject& object, TContext& context, bool) const {
    if (!object.IsExecutable()) {
        context.Push(object);
        return;
    }
    TContext::TNameChain chain(context);
    // Held as a copy because Lookup returns a reference into a dictionary, and the code run next
    // may redefine that very entry.
    const TObject value = context.Lookup(object.Value().atom);
    // Passing false makes a procedure reached by name run; with true it would only be pushed.
    value.Execute(context, false);
}
void TTypeOperatorVTable::Execute(const TObject& object, TContext& context, bool) const {
    if (!object.IsExecutable()) {
        context.Push(object);
        return;
    }
    object.Value().function(context);
}
void TTypeStringVTable::Execute(const TObject& object, TContext& context, bool) const {
    if (!object.IsExecutable()) context.Push(object);
}
// The one kind for which deferred matters. A procedure met directly in the program text is data to
// be pushed, while the same array reached through a name is run. It is not run at once: it becomes
// the topmost source, and the interpreter loop reads it next.
void TTypeArrayVTable::Execute(const TObject& object, TContext& context, bool deferred) const {
    if (deferred || !object.IsExecutable())
        context.Push(object);
    else
        context.PushProcedure(object.Value().array);
}
void TTypeDictionaryVTable::Execute(const TObject& object, TContext& context, bool) const {
    PushIt(object, context);
}
void TTypeFileVTable::Execute(const TObject& object, TContext& context, bool) const {
    if (!object.IsExecutable()) context.Push(object);
}

namespace {

const TTypeNullVTable sNullTable;
const TTypeMarkVTable sMarkTable;
const TTypeBooleanVTable sBooleanTable;
const TTypeIntegerVTable sIntegerTable;
const TTypeRealVTable sRealTable;
const TTypeNameVTable sNameTable;
const TTypeOperatorVTable sOperatorTable;
const TTypeStringVTable sStringTable;
const TTypeArrayVTable sArrayTable;
const TTypeDictionaryVTable sDictionaryTable;
const TTypeFileVTable sFileTable;

// The position is the kind number, so the order here must agree with the kind constants. Position
// 6 has no table.
const TObject::TVTable* const sTypeTables[12] = {
    &sNullTable,   &sMarkTable,  &sBooleanTable,    &sIntegerTable, &sRealTable,  &sNameTable,
    nullptr,       &sOperatorTable, &sStringTable, &sArrayTable, &sDictionaryTable, &sFileTable};

TValueField IntegerField(int32_t v) {
    TValueField f;
    f.integer = v;
    return f;
}

} // namespace

// Returns null for a number outside 0 to 11 and also for 6, so a caller has to test the result
// before using it.
const TObject::TVTable* TypeTableOf(int32_t kind) {
    return kind >= 0 && kind < 12 ? sTypeTables[kind] : nullptr;
}

// ---- visitors ----

void TObject::TCheckedVisitor::VisitNull(const TObject&) {
    // Each method of this base rejects its kind. A derived visitor overrides just the kinds it
    // accepts, and anything else becomes a type check error.
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitMark(const TObject&) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitBoolean(const TObject&, bool) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitInteger(const TObject&, int32_t) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitReal(const TObject&, float) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitName(const TObject&, uint32_t) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitOperator(const TObject&, TOperatorFunction) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitString(const TObject&, XPSString*) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitArray(const TObject&, XPSArray*) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitDictionary(const TObject&, XPSDict*) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitFile(const TObject&, TStream*) {
    ThrowPS(kTypeCheck);
}
void TObject::TCheckedVisitor::VisitOther(const TObject&) {
    ThrowPS(kTypeCheck);
}

// Takes integers alone: a real is rejected even when its value is whole, as 2.0 is.
class TObject::TIntegerVisitor final : public TObject::TCheckedVisitor {
public:
    void VisitInteger(const TObject&, int32_t v) override { result = v; }
    int32_t result = 0;
};

class TObject::TNumberVisitor final : public TObject::TCheckedVisitor {
public:
    // Integers widen to float, which is exact only up to 16777216 in magnitude; 16777217 comes out
    // as 16777216.
    void VisitInteger(const TObject&, int32_t v) override { result = static_cast<float>(v); }
    void VisitReal(const TObject&, float v) override { result = v; }
    float result = 0;
};

class TObject::TBooleanVisitor final : public TObject::TCheckedVisitor {
public:
    void VisitBoolean(const TObject&, bool v) override { result = v; }
    bool result = false;
};

class TObject::TStringVisitor final : public TObject::TCheckedVisitor {
public:
    explicit TStringVisitor(TContext& c) : context(c) {}
    // A name counts as text too, spelled out through the context's atom table; that is the only
    // use of the context here.
    void VisitName(const TObject&, uint32_t atom) override { result = context.AtomText(atom); }
    void VisitString(const TObject&, XPSString* s) override {
        result.assign(s->bytes.begin(), s->bytes.end());
    }
    TContext& context;
    std::string result;
};

int32_t GetInteger(const TObject& object) {
    TObject::TIntegerVisitor v;
    object.Accept(v);
    return v.result;
}

float GetNumber(const TObject& object) {
    TObject::TNumberVisitor v;
    object.Accept(v);
    return v.result;
}

bool GetBoolean(const TObject& object) {
    TObject::TBooleanVisitor v;
    object.Accept(v);
    return v.result;
}

// Fills the given text and returns it, or with null makes a new one that the caller then owns. An
// object that is neither a name nor a string throws before anything is allocated.
CStr* GetString(const TObject& object, TContext& context, CStr* text) {
    TObject::TStringVisitor v(context);
    object.Accept(v);
    std::unique_ptr<CStr> made;
    if (!text) {
        made = std::make_unique<CStr>();
        text = made.get();
    }
    text->Set(v.result.data(), static_cast<int32_t>(v.result.size()), 0x0500);
    // Ownership passes to the caller only now, so a throw from Set still frees the new text. When
    // the caller supplied the text, made is empty and this does nothing.
    made.release();
    return text;
}

// ---- objects ----

TObject::TObject() : type(&sNullTable), value(IntegerField(0)) {}

// Adopts the value as it is, without adding a reference. The factories for composites and files
// call AddRef first, and the destructor gives that reference back.
TObject::TObject(const TVTable* t, TValueField v, bool exec, uint8_t acc)
    : type(t), value(v), executable(exec ? 1 : 0), access(acc) {}

// The value is missing from the initializer list because the type's CopyValue fills it, adding a
// reference where the kind needs one. type is never null, as even a default object has the null
// table.
TObject::TObject(const TObject& other)
    : type(other.type), executable(other.executable), access(other.access) {
    type->CopyValue(other.value, value);
}

// The new value is copied and every field of other is read before the old value is released. That
// order matters when other lies inside the composite this object holds, as in replacing an array
// by its own first element: releasing first could destroy the source.
TObject& TObject::operator=(const TObject& other) {
    if (this == &other) return *this;
    TValueField copied;
    other.type->CopyValue(other.value, copied);
    const TVTable* oldType = type;
    const TValueField oldValue = value;
    type = other.type;
    value = copied;
    executable = other.executable;
    access = other.access;
    oldType->ReleaseValue(oldValue);
    return *this;
}

TObject::~TObject() {
    type->ReleaseValue(value);
}

TObject TObject::Null(bool exec) {
    return TObject(&sNullTable, IntegerField(0), exec, 0);
}
TObject TObject::Mark() {
    return TObject(&sMarkTable, IntegerField(0), false, 0);
}
TObject TObject::Boolean(bool v, bool exec) {
    return TObject(&sBooleanTable, IntegerField(v ? 1 : 0), exec, 0);
}
TObject TObject::Integer(int32_t v, bool exec) {
    return TObject(&sIntegerTable, IntegerField(v), exec, 0);
}
TObject TObject::Real(float v, bool exec) {
    TValueField f;
    f.real = v;
    return TObject(&sRealTable, f, exec, 0);
}
TObject TObject::Name(uint32_t atom, bool exec) {
    TValueField f;
    f.atom = atom;
    return TObject(&sNameTable, f, exec, 0);
}
TObject TObject::Operator(TOperatorFunction function, bool exec) {
    TValueField f;
    f.function = function;
    return TObject(&sOperatorTable, f, exec, 0);
}
// The object takes its own reference, so the caller's is untouched and remains the caller's to
// release.
TObject TObject::String(XPSString* s, bool exec, uint8_t acc) {
    TValueField f;
    f.string = s;
    s->AddRef();
    return TObject(&sStringTable, f, exec, acc);
}
TObject TObject::Array(XPSArray* a, bool exec, uint8_t acc) {
    TValueField f;
    f.array = a;
    a->AddRef();
    return TObject(&sArrayTable, f, exec, acc);
}
TObject TObject::Dictionary(XPSDict* d, bool exec) {
    TValueField f;
    f.dictionary = d;
    d->AddRef();
    return TObject(&sDictionaryTable, f, exec, 4);
}
TObject TObject::File(TStream* s, bool exec, uint8_t acc) {
    TValueField f;
    f.file = s;
    s->AddRef();
    return TObject(&sFileTable, f, exec, acc);
}

// ---- composites ----

IVLUnknown* TPSComposite::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown) return nullptr;
    AddRef();
    return this;
}

// The last reference deletes the object and returns 0; otherwise the lowered count is returned.
int32_t TPSComposite::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

TObject* XPSDict::Find(uint32_t atom) {
    auto it = entries.find(atom);
    return it == entries.end() ? nullptr : &it->second;
}

// Replacing an existing entry skips the size check, so a full dictionary can still have its names
// redefined; only a new name can fail with a limit check.
void XPSDict::Put(uint32_t atom, const TObject& value) {
    if (TObject* old = Find(atom)) {
        *old = value;
        return;
    }
    if (entries.size() >= kMaxDictionaryEntries) ThrowPS(kLimitCheck);
    entries.emplace(atom, value);
}

// ---- context ----

TContext::TContext(Sorvex::INameAtoms* table) {
    // A table passed in is shared and gets a reference of its own; without one, a new table is
    // created through the factory service. Either way the destructor releases exactly one
    // reference.
    if (table) {
        table->AddRef();
        atoms = table;
        return;
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) ThrowError(kStatusMissing);
    atoms = static_cast<Sorvex::INameAtoms*>(
        factories->CreateInstance(Sorvex::CLSID_XNameAtoms, nullptr, Sorvex::IID_INameAtoms));
    if (!atoms) ThrowError(kStatusMissing);
}

// Unwinds in stages: first the stacks drop their references, including sources left behind by an
// exception, then the contents of the made composites go, then the composites themselves. The atom
// table goes last.
TContext::~TContext() {
    while (!execution.empty()) PopSource();
    while (!dictionaries.empty()) EndDictionary();
    operands.clear();
    // Cycles made through put and def end here.
    for (TPSComposite* c : made) {
        // An array put into itself has one reference from its own element and one from made.
        // Emptying it here leaves the one from made, and the Release in the next loop frees it. No
        // composite in the list dies during this loop, as made still holds each one.
        if (auto* a = dynamic_cast<XPSArray*>(c)) {
            std::vector<TObject> elements;
            elements.swap(a->elements);
        } else if (auto* d = dynamic_cast<XPSDict*>(c)) {
            d->Clear();
        }
    }
    // An entry is null when creating the composite threw after its slot had been reserved.
    for (TPSComposite* c : made)
        if (c) c->Release();
    atoms->Release();
}

// Stream and interpreter are both required. The stream is recorded with the scanner's entry, which
// is how CurrentFile and RemoveCurrentFile find it.
void TContext::Run(TStream* stream, IInterpreter* interpreter) {
    if (!stream || !interpreter) ThrowError(kStatusMissing);
    TempRef<XScanner> scanner(new XScanner(*this));
    scanner->SetStream(stream);
    PushSource(static_cast<IObjectSource*>(scanner.Get()), stream);
    interpreter->Run();
    // An interpreter that runs until the stack is empty leaves nothing to pop; this covers one
    // that returns earlier.
    if (!execution.empty()) PopSource();
}

IInterpreter* TContext::CreateInterpreter() {
    return new XInterpreter(*this);
}

void TContext::Push(const TObject& object) {
    if (operands.size() >= kMaxOperandDepth) ThrowPS(kLimitCheck);
    operands.push_back(object);
}

void TContext::Pop() {
    if (operands.empty()) ThrowPS(kStackUnderflow);
    operands.pop_back();
}

void TContext::Exch() {
    NeedOperands(2);
    std::swap(operands[operands.size() - 1], operands[operands.size() - 2]);
}

// Counts from the top, so 0 is the topmost operand. The reference points into the operand vector
// and must not be used after a push or pop.
TObject& TContext::ElementAt(size_t n) {
    if (n >= operands.size()) ThrowPS(kStackUnderflow);
    return operands[operands.size() - 1 - n];
}

// The mark itself is not counted: with a mark, 1 and 2 on the stack, 2 on top, the result is 2. If
// several marks are present, the topmost one counts.
size_t TContext::CountToMark() const {
    for (size_t n = 0; n < operands.size(); ++n)
        if (operands[operands.size() - 1 - n].Kind() == kKindMark) return n;
    ThrowPS(kUnmatchedMark);
}

void TContext::ClearOperands() {
    operands.clear();
}

void TContext::NeedOperands(size_t n) const {
    if (operands.size() < n) ThrowPS(kStackUnderflow);
}

// Searches from the most recently begun dictionary down, so inner definitions hide outer ones. The
// reference refers to the stored entry; copy it before running anything that could change the
// dictionary.
const TObject& TContext::Lookup(uint32_t atom) const {
    for (size_t i = dictionaries.size(); i-- > 0;)
        if (TObject* found = dictionaries[i]->Find(atom)) return *found;
    ThrowPS(kUndefined);
}

// Same search order as Lookup, but a missing name gives null instead of an error. No reference is
// added to the dictionary returned.
XPSDict* TContext::Where(uint32_t atom) const {
    for (size_t i = dictionaries.size(); i-- > 0;)
        if (dictionaries[i]->Find(atom)) return dictionaries[i];
    return nullptr;
}

XPSDict* TContext::DictionaryAt(size_t n) const {
    if (n >= dictionaries.size()) ThrowPS(kDictStackUnderflow);
    return dictionaries[dictionaries.size() - 1 - n];
}

void TContext::BeginDictionary(XPSDict* dictionary) {
    if (dictionaries.size() >= kMaxDictionaryDepth) ThrowPS(kLimitCheck);
    dictionary->AddRef();
    dictionaries.push_back(dictionary);
}

// The dictionary leaves the stack before its reference is dropped, so the stack never holds a
// pointer that may already be freed.
void TContext::EndDictionary() {
    if (dictionaries.empty()) ThrowPS(kDictStackUnderflow);
    XPSDict* top = dictionaries.back();
    dictionaries.pop_back();
    top->Release();
}

// Writes to the topmost dictionary only, even if a lower one already has the name; with no
// dictionary begun it fails with a dictionary stack underflow.
void TContext::Define(uint32_t atom, const TObject& object) {
    DictionaryAt(0)->Put(atom, object);
}

std::string TContext::AtomText(uint32_t atom) const {
    std::string text;
    atoms->GetName(&text, atom);
    return text;
}

uint32_t TContext::Atomize(const std::string& text) {
    return atoms->Atomize(text);
}

void TContext::PushSource(IObjectSource* source, TStream* file) {
    if (!source) ThrowError(kStatusMissing);
    if (execution.size() >= kMaxExecutionDepth) ThrowPS(kLimitCheck);
    execution.push_back(TEntry{source, file}); // first: a failed growth holds nothing
    source->AddRef();
    if (file) file->AddRef();
}

// The stack takes its own reference in PushSource, so the temporary one is dropped on return, and
// also when the depth limit throws.
void TContext::PushProcedure(XPSArray* procedure) {
    TempRef<XExecProcedure> source(new XExecProcedure(procedure));
    PushSource(static_cast<IObjectSource*>(source.Get()), nullptr);
}

IObjectSource* TContext::CurrentSource() const {
    return execution.empty() ? nullptr : execution.back().source;
}

// Procedures are pushed with a null file, so they are skipped and the innermost file being read is
// found beneath them.
TStream* TContext::CurrentFile() const {
    for (size_t i = execution.size(); i-- > 0;)
        if (execution[i].file) return execution[i].file;
    return nullptr;
}

void TContext::ReleaseEntry(TEntry entry) {
    entry.source->Release();
    if (entry.file) entry.file->Release();
}

void TContext::PopSource() {
    if (execution.empty()) return;
    const TEntry top = execution.back();
    execution.pop_back();
    ReleaseEntry(top);
}

// Only the innermost file entry can be removed: if that is a different file, nothing changes and
// the result is false. Procedures above it stay, so with a file at 0 and procedures at 1 and 2,
// entry 0 goes and both procedures still finish.
bool TContext::RemoveCurrentFile(TStream* file) {
    for (size_t i = execution.size(); i-- > 0;) {
        if (!execution[i].file) continue;
        if (execution[i].file != file) return false;
        // Copied out before the erase, since the releases need the pointers afterwards and may
        // destroy the source or the file.
        const TEntry entry = execution[i];
        execution.erase(execution.begin() + static_cast<std::ptrdiff_t>(i));
        ReleaseEntry(entry);
        return true;
    }
    return false;
}

// Comparing with the remainder avoids the overflow that adding first could cause; charged never
// passes the limit here, so the subtraction cannot wrap. The methods here never give memory back,
// so the limit is on the total ever requested, not on what is in use.
void TContext::Charge(size_t bytes) {
    if (bytes > kMaxProgramMemory - charged) ThrowPS(kLimitCheck);
    charged += bytes;
}

// Not entered in made: a string holds bytes rather than objects, so it cannot be part of a cycle
// and its count alone decides its life.
XPSString* TContext::NewString(size_t length) {
    if (length > kMaxStringLength) ThrowPS(kLimitCheck);
    Charge(length + sizeof(XPSString));
    return new XPSString(length);
}

XPSArray* TContext::NewArray(size_t length) {
    // Checked before the size is computed, which keeps the multiplication below within bounds.
    if (length > kMaxArrayLength) ThrowPS(kLimitCheck);
    Charge(length * sizeof(TObject) + sizeof(XPSArray));
    made.push_back(nullptr); // first: a failed growth leaks nothing
    auto* array = new XPSArray(length);
    // This reference belongs to made and lasts until the context is destroyed, so an array the
    // program has dropped still stays allocated until then.
    array->AddRef();
    made.back() = array;
    return array;
}

XPSDict* TContext::NewDictionary() {
    Charge(sizeof(XPSDict));
    made.push_back(nullptr);
    auto* dictionary = new XPSDict;
    dictionary->AddRef();
    made.back() = dictionary;
    return dictionary;
}

// Throws before counting, and an object whose constructor throws is never destroyed, so a refused
// link leaves the count as it was.
TContext::TNameChain::TNameChain(TContext& c) : context(c) {
    if (context.nameChain >= kMaxNameChain) ThrowPS(kLimitCheck);
    ++context.nameChain;
}

// ---- sources and the interpreter ----

XExecProcedure::XExecProcedure(XPSArray* procedure) : array(procedure) {
    array->AddRef();
}

XExecProcedure::~XExecProcedure() {
    array->Release();
}

// Reads the array itself, not a snapshot, so elements changed while the procedure runs take effect
// if they are not yet reached. The element is copied out and therefore survives being overwritten
// during its own execution.
bool XExecProcedure::NextObject(TObject& out) {
    if (cursor >= array->elements.size()) return false;
    out = array->elements[cursor++];
    return true;
}

XInterpreter::XInterpreter(TContext& c) : context(c), deferring(*this, true), immediate(*this, false) {}

// Fetches the topmost source anew for each object, so whatever an operator pushes or removes takes
// effect at once. A procedure is popped only when asked for an object past its end; one called as
// the last element of another therefore still sits above its caller's entry and uses up depth.
void XInterpreter::Run() {
    while (IObjectSource* source = context.CurrentSource()) {
        // Keeps the source alive for this round, because reading or executing an object may remove
        // its entry and with it the stack's reference. The AddRef on the next line supplies the
        // reference that held releases.
        TempRef<IObjectSource> held(source);
        source->AddRef();
        TObject object;
        if (!source->NextObject(object)) {
            // Pops only if the finished source is still on top; if reading its end has already
            // removed it, a second pop would take its caller away.
            if (context.CurrentSource() == source) context.PopSource();
            continue;
        }
        try {
            ExecuteObject(object);
        } catch (const PSException&) {
            // Leaves the offending object on the operand stack for whoever handles the error. The
            // unchecked push is needed because the error may itself be a full stack, where Push
            // would throw again.
            context.PushUnchecked(object);
            throw;
        }
    }
}

void XInterpreter::ExecuteObject(const TObject& object) {
    // Objects coming straight from a source are visited with deferral, so a procedure body in the
    // text is pushed. For a program that defines f as {1} and then says f, the braces give an
    // operand, and the later name runs it.
    object.Accept(deferring);
}

void XInterpreter::TVisitor::VisitNull(const TObject& object) {
    if (!object.IsExecutable()) owner.context.Push(object);
}
void XInterpreter::TVisitor::VisitMark(const TObject& object) {
    owner.context.Push(object);
}
void XInterpreter::TVisitor::VisitBoolean(const TObject& object, bool) {
    owner.context.Push(object);
}
void XInterpreter::TVisitor::VisitInteger(const TObject& object, int32_t) {
    owner.context.Push(object);
}
void XInterpreter::TVisitor::VisitReal(const TObject& object, float) {
    owner.context.Push(object);
}
// Switches from the deferring to the immediate visitor, which is what turns a defined procedure
// from data into a call. The immediate visitor stays in use along a chain of names.
void XInterpreter::TVisitor::VisitName(const TObject& object, uint32_t atom) {
    if (!object.IsExecutable()) {
        owner.context.Push(object);
        return;
    }
    TContext::TNameChain chain(owner.context);
    // A copy for the same reason as in the name table's Execute: the definition may change while
    // its value is being run.
    const TObject value = owner.context.Lookup(atom);
    value.Accept(owner.immediate);
}
void XInterpreter::TVisitor::VisitOperator(const TObject& object, TOperatorFunction function) {
    if (!object.IsExecutable())
        owner.context.Push(object);
    else
        function(owner.context);
}
void XInterpreter::TVisitor::VisitString(const TObject& object, XPSString*) {
    if (!object.IsExecutable()) owner.context.Push(object);
}
// Mirrors the array table's Execute, with the visitor's own flag in the place of the argument; a
// change to one needs the same change in the other.
void XInterpreter::TVisitor::VisitArray(const TObject& object, XPSArray* array) {
    if (!object.IsExecutable() || deferred)
        owner.context.Push(object);
    else
        owner.context.PushProcedure(array);
}
void XInterpreter::TVisitor::VisitDictionary(const TObject& object, XPSDict*) {
    owner.context.Push(object);
}
void XInterpreter::TVisitor::VisitFile(const TObject& object, TStream*) {
    if (!object.IsExecutable()) owner.context.Push(object);
}
// A kind without a visit method of its own runs through its type table, which is handed the same
// deferral flag.
void XInterpreter::TVisitor::VisitOther(const TObject& object) {
    object.Execute(owner.context, deferred);
}

} // namespace MiniPS
