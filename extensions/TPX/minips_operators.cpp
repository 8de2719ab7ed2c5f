/*
 * Implements the PostScript operators of MiniPS as plain functions that take operands from the
 * stack of a TContext and leave results there. InstallOperators binds them to names in systemdict,
 * where name lookup finds them. The usual order is to check the operands, copy or build the result
 * while they are still on the stack, and only then pop and push; an error thrown before the pops
 * leaves the operands in place. eexec and closefile work as a pair on the execution stack: the
 * first pushes a scanner over a decrypting filter, and closing that filter takes its entry off
 * again.
 */
#include "extensions/TPX/minips_operators.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/minips_filters.h"
#include "extensions/TPX/minips_scanner.h"

#include <limits>

namespace MiniPS {

namespace {

// The kind of the object n places below the top.
int32_t KindAt(TContext& c, size_t n) {
    return c.ElementAt(n).Kind();
}

void NeedKind(TContext& c, size_t n, int32_t kind) {
    if (KindAt(c, n) != kind) ThrowPS(kTypeCheck);
}

// A count operand: an integer (typecheck) that is not negative (rangecheck).
size_t CountOperand(const TObject& object) {
    const int32_t n = GetInteger(object);
    // The sign must be tested before the cast, which would turn -1 into a huge size.
    if (n < 0) ThrowPS(kRangeCheck);
    return static_cast<size_t>(n);
}

// An index into a container of `size` elements.
size_t IndexOperand(const TObject& object, size_t size) {
    const int32_t i = GetInteger(object);
    // Size 3 admits 0 to 2; an empty container admits no index.
    if (i < 0 || static_cast<size_t>(i) >= size) ThrowPS(kRangeCheck);
    return static_cast<size_t>(i);
}

// A dictionary key: names only.
uint32_t KeyOperand(const TObject& object) {
    // Dictionaries are keyed by atom, so a key of another kind cannot be stored and gives
    // limitcheck, not typecheck. Literal and executable names with the same atom are the same key.
    if (object.Kind() != kKindName) ThrowPS(kLimitCheck);
    return object.Value().atom;
}

// An array in square brackets is literal and does not pass; the executable flag is what makes it a
// procedure.
bool IsProcedure(const TObject& object) {
    return object.Kind() == kKindArray && object.IsExecutable();
}

} // namespace

namespace Operators {

void pop(TContext& c) {
    c.Pop();
}

void exch(TContext& c) {
    c.Exch();
}

void dup(TContext& c) {
    c.NeedOperands(1);
    // A copy, because ElementAt returns a reference into the stack that Push is about to change.
    // For a composite both objects share the same contents.
    const TObject top = c.ElementAt(0);
    c.Push(top);
}

void index(TContext& c) {
    c.NeedOperands(1);
    const size_t n = CountOperand(c.ElementAt(0));
    // The count itself sits at 0, hence the + 1: for "a b c 1 index" the operand 1 selects
    // ElementAt(2), which is b.
    const TObject found = c.ElementAt(n + 1);
    c.Pop();
    c.Push(found);
}

void clear(TContext& c) {
    c.ClearOperands();
}

void count(TContext& c) {
    // The depth is taken before the push, so the result does not count itself.
    c.Push(TObject::Integer(static_cast<int32_t>(c.OperandDepth()), false));
}

void mark(TContext& c) {
    c.Push(TObject::Mark());
}

void cleartomark(TContext& c) {
    const size_t n = c.CountToMark();
    // The loop runs n + 1 times to take the mark as well: with two objects above the mark it pops
    // three.
    for (size_t i = 0; i <= n; ++i) c.Pop();
}

void counttomark(TContext& c) {
    c.Push(TObject::Integer(static_cast<int32_t>(c.CountToMark()), false));
}

void add(TContext& c) {
    c.NeedOperands(2);
    NeedKind(c, 0, kKindInteger);
    NeedKind(c, 1, kKindInteger);
    // Adding in 64 bits keeps the sum exact for the range test: 2147483647 + 1 is 2147483648,
    // which does not fit and is pushed as a real.
    const int64_t sum = int64_t{GetInteger(c.ElementAt(1))} + GetInteger(c.ElementAt(0));
    // A sum beyond 32 bits becomes a real, as in PostScript.
    const TObject result =
        sum >= std::numeric_limits<int32_t>::min() && sum <= std::numeric_limits<int32_t>::max()
            ? TObject::Integer(static_cast<int32_t>(sum), false)
            : TObject::Real(static_cast<float>(sum), false);
    c.Pop();
    c.Pop();
    c.Push(result);
}

// The container's kind selects the visitor method, and kinds not overridden here throw typecheck
// from TCheckedVisitor. A string yields the byte as an integer, so index 1 of (ABC) gives 66.
void get(TContext& c) {
    class TGetVisitor final : public TObject::TCheckedVisitor {
    public:
        TGetVisitor(TContext& context, const TObject& key) : context(context), key(key) {}
        void VisitString(const TObject&, XPSString* s) override {
            Deliver(TObject::Integer(s->bytes[IndexOperand(key, s->bytes.size())], false));
        }
        void VisitArray(const TObject&, XPSArray* a) override {
            Deliver(a->elements[IndexOperand(key, a->elements.size())]);
        }
        void VisitDictionary(const TObject&, XPSDict* d) override {
            const TObject* value = d->Find(KeyOperand(key));
            if (!value) ThrowPS(kUndefined);
            Deliver(*value);
        }

    private:
        void Deliver(TObject result) {
            context.Pop();
            context.Pop();
            context.Push(result);
        }
        TContext& context;
        TObject key;
    };
    c.NeedOperands(2);
    // This copy holds a reference, so the composite outlives the pops in Deliver while its
    // contents are being read.
    const TObject container = c.ElementAt(1);
    TGetVisitor visitor(c, c.ElementAt(0));
    container.Accept(visitor);
}

void put(TContext& c) {
    class TPutVisitor final : public TObject::TCheckedVisitor {
    public:
        TPutVisitor(const TObject& key, const TObject& value) : key(key), value(value) {}
        void VisitString(const TObject&, XPSString* s) override {
            const size_t i = IndexOperand(key, s->bytes.size());
            // Only the low eight bits are stored: 321 becomes 65 and -1 becomes 255.
            s->bytes[i] = static_cast<uint8_t>(GetInteger(value) & 0xFF);
        }
        void VisitArray(const TObject&, XPSArray* a) override {
            a->elements[IndexOperand(key, a->elements.size())] = value;
        }
        void VisitDictionary(const TObject&, XPSDict* d) override {
            d->Put(KeyOperand(key), value);
        }

    private:
        TObject key;
        TObject value;
    };
    c.NeedOperands(3);
    const TObject container = c.ElementAt(2);
    TPutVisitor visitor(c.ElementAt(1), c.ElementAt(0));
    // The store comes before the pops, so a bad index, key or value leaves all three operands in
    // place. The change is seen through every object that shares the composite.
    container.Accept(visitor);
    c.Pop();
    c.Pop();
    c.Pop();
}

void array(TContext& c) {
    c.NeedOperands(1);
    const size_t n = CountOperand(c.ElementAt(0));
    // TempRef gives up the creation reference at the end of the function; the pushed object has
    // taken its own by then. The elements start as literal nulls.
    TempRef<XPSArray> made(c.NewArray(n));
    c.Pop();
    c.Push(TObject::Array(made.Get(), false, 0));
}

void endarray(TContext& c) {
    const size_t n = c.CountToMark();
    TempRef<XPSArray> made(c.NewArray(n));
    // The top of the stack is the last element, so filling runs backwards: for "[ 7 8 9 ]" n is 3
    // and ElementAt(0), the 9, goes to elements[2]. The pops below run once more than n to remove
    // the mark.
    for (size_t i = 0; i < n; ++i) made->elements[n - 1 - i] = c.ElementAt(i);
    for (size_t i = 0; i <= n; ++i) c.Pop();
    c.Push(TObject::Array(made.Get(), false, 0));
}

void dict(TContext& c) {
    c.NeedOperands(1);
    // The size is checked but not used, since a dictionary grows as needed; a negative one is
    // still a rangecheck.
    CountOperand(c.ElementAt(0));
    TempRef<XPSDict> made(c.NewDictionary());
    c.Pop();
    c.Push(TObject::Dictionary(made.Get(), false));
}

void begin(TContext& c) {
    c.NeedOperands(1);
    NeedKind(c, 0, kKindDictionary);
    // The dictionary stack takes its reference while the operand still holds one, so the pop comes
    // after.
    c.BeginDictionary(c.ElementAt(0).Value().dictionary);
    c.Pop();
}

void end(TContext& c) {
    // The bottom entry can never be ended. After InstallOperators that is systemdict, so a program
    // may end userdict but not the operators beneath it.
    if (c.DictionaryDepth() < 2) ThrowPS(kDictStackUnderflow);
    c.EndDictionary();
}

void def(TContext& c) {
    c.NeedOperands(2);
    const uint32_t key = KeyOperand(c.ElementAt(1));
    c.Define(key, c.ElementAt(0));
    c.Pop();
    c.Pop();
}

void load(TContext& c) {
    c.NeedOperands(1);
    const TObject value = c.Lookup(KeyOperand(c.ElementAt(0)));
    c.Pop();
    c.Push(value);
}

void currentdict(TContext& c) {
    c.Push(TObject::Dictionary(c.DictionaryAt(0), false));
}

void known(TContext& c) {
    c.NeedOperands(2);
    const uint32_t key = KeyOperand(c.ElementAt(0));
    NeedKind(c, 1, kKindDictionary);
    // Looks only in the dictionary given, not along the dictionary stack. A stored null object
    // still counts as known, since Find returns a null pointer only for a missing key.
    const bool found = c.ElementAt(1).Value().dictionary->Find(key) != nullptr;
    c.Pop();
    c.Pop();
    c.Push(TObject::Boolean(found, false));
}

void string(TContext& c) {
    c.NeedOperands(1);
    const size_t n = CountOperand(c.ElementAt(0));
    TempRef<XPSString> made(c.NewString(n));
    c.Pop();
    c.Push(TObject::String(made.Get(), false, 0));
}

void if_(TContext& c) {
    c.NeedOperands(2);
    const bool condition = GetBoolean(c.ElementAt(1));
    const TObject procedure = c.ElementAt(0);
    // The procedure is checked even when the condition is false, so "false 5 if" is a typecheck.
    if (!IsProcedure(procedure)) ThrowPS(kTypeCheck);
    if (condition) procedure.Execute(c, false);
    c.Pop();
    c.Pop();
}

void ifelse(TContext& c) {
    c.NeedOperands(3);
    const bool condition = GetBoolean(c.ElementAt(2));
    const TObject whenTrue = c.ElementAt(1);
    const TObject whenFalse = c.ElementAt(0);
    if (!IsProcedure(whenTrue) || !IsProcedure(whenFalse)) ThrowPS(kTypeCheck);
    (condition ? whenTrue : whenFalse).Execute(c, false);
    c.Pop();
    c.Pop();
    c.Pop();
}

// Also bound to noaccess and readonly. It only requires an operand and leaves it as it is, its
// access value included.
void executeonly(TContext& c) {
    c.NeedOperands(1);
}

void currentfile(TContext& c) {
    TStream* file = c.CurrentFile();
    if (!file) ThrowPS(kUndefined);
    c.Push(TObject::File(file, false, 0));
}

void closefile(TContext& c) {
    c.NeedOperands(1);
    NeedKind(c, 0, kKindFile);
    // TempRef releases a reference that it does not add, so AddRef supplies it. Without it the
    // pop, or an eexec filter leaving the execution stack during Close, could destroy the file
    // while Close is still running.
    TempRef<TStream> file(c.ElementAt(0).Value().file);
    file->AddRef();
    c.Pop();
    file->Close();
}

void readstring(TContext& c) {
    c.NeedOperands(2);
    NeedKind(c, 1, kKindFile);
    NeedKind(c, 0, kKindString);
    // The bare pointers to string and file stay valid because both operands remain on the stack
    // during the read. The bytes go into the shared string itself, so its other copies see them
    // too.
    XPSString* s = c.ElementAt(0).Value().string;
    if (s->bytes.empty()) ThrowPS(kRangeCheck);
    TStream* file = c.ElementAt(1).Value().file;
    const auto wanted = static_cast<int32_t>(s->bytes.size());
    if (file->ReadMax(wanted, s->bytes.data()) < wanted) ThrowPS(kLimitCheck);
    const TObject filled = c.ElementAt(0);
    c.Pop();
    c.Pop();
    c.Push(filled);
    c.Push(TObject::Boolean(true, false));
}

// Drops the string and writes nothing.
void print(TContext& c) {
    c.NeedOperands(1);
    NeedKind(c, 0, kKindString);
    c.Pop();
}

void equalsequals(TContext& c) {
    c.Pop();
}

void definefont(TContext& c) {
    c.NeedOperands(2);
    // The font is on top and its key below; the exchange puts the key on top to be popped, which
    // leaves the font as the result.
    c.Exch();
    c.Pop();
}

void eexec(TContext& c) {
    c.NeedOperands(1);
    NeedKind(c, 0, kKindFile);
    TStream* file = c.ElementAt(0).Value().file;
    // The constructor already reads the lead bytes, so a bad start throws before either stack has
    // changed. It also takes its own reference to the file, which lets the operand be popped at
    // the end.
    TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(&c, file));
    TempRef<XScanner> scanner(new XScanner(c));
    scanner->SetStream(filter.Get());
    // Scanner and filter go on as one entry, which makes the filter the current file: currentfile
    // inside the section then yields the filter, and closefile on it brings reading back to the
    // outer text.
    c.PushSource(static_cast<IObjectSource*>(scanner.Get()), filter.Get());
    c.Pop();
}

} // namespace Operators

void TContext::InstallOperators() {
    TempRef<XPSDict> user(NewDictionary());
    TempRef<XPSDict> system(NewDictionary());
    struct TBinding {
        const char* name;
        TOperatorFunction function;
    };
    using namespace Operators;
    // "[" and "<<" push the same plain mark, which endarray, counttomark and cleartomark then look
    // for.
    static const TBinding kBindings[] = {
        {"pop", pop},
        {"exch", exch},
        {"dup", dup},
        {"index", index},
        {"clear", clear},
        {"count", count},
        {"mark", mark},
        {"[", mark},
        {"<<", mark},
        {"cleartomark", cleartomark},
        {"counttomark", counttomark},
        {"add", add},
        {"get", get},
        {"put", put},
        {"array", array},
        {"]", endarray},
        {"dict", dict},
        {"begin", begin},
        {"end", end},
        {"def", def},
        {"load", load},
        {"currentdict", currentdict},
        {"known", known},
        {"string", string},
        {"if", if_},
        {"ifelse", ifelse},
        {"executeonly", executeonly},
        {"noaccess", executeonly},
        {"readonly", executeonly},
        {"currentfile", currentfile},
        {"closefile", closefile},
        {"readstring", readstring},
        {"print", print},
        {"==", equalsequals},
        {"definefont", definefont},
        {"eexec", eexec},
    };
    for (const TBinding& b : kBindings)
        system->Put(Atomize(b.name), TObject::Operator(b.function, true));
    system->Put(Atomize("false"), TObject::Boolean(false, false));
    system->Put(Atomize("true"), TObject::Boolean(true, false));
    // systemdict now holds a reference to itself, a cycle that counting alone would never free; it
    // is broken when the context empties its dictionaries at its end.
    system->Put(Atomize("systemdict"), TObject::Dictionary(system.Get(), false));
    system->Put(Atomize("userdict"), TObject::Dictionary(user.Get(), false));
    const uint32_t standard = Atomize("StandardEncoding");
    // The value is the literal name itself, so a program gets a name to recognise here, not an
    // encoding array. An executable name would resolve to itself again and again.
    system->Put(standard, TObject::Name(standard, false));
    // The order matters: userdict has to end up on top, where it is the current dictionary, with
    // the operators below it.
    BeginDictionary(system.Get());
    BeginDictionary(user.Get());
}

} // namespace MiniPS
