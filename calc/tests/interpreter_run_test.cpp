// The formula interpreter: formulas compiled by the formula parser run against a component
// whose calculation interface answers cell values from a table, and a function group of the
// test's own that calls back into the interpreter for deferred parameters.
#include "calc/interpreter/formula_iterator.h"
#include "calc/interpreter/interpreter.h"

#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/extended80.h"
#include "runtime/application/threads/semaphore.h"
#include "calc/values/rich_text_server.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kCValueCellsClassTag = ClassId(0xF2441);
constexpr uint32_t kValueCellsCluster = 0x76616C73; // 'vals'
constexpr uint32_t kWithFormats = TCellInterface::kWithFormatsPart;
// A cell's part: column * 1000 + row.
constexpr uint32_t Cell(char column, uint32_t row) {
    // B3 becomes 2 * 1000 + 3 = 2003. Counting A as 1 keeps every cell's part nonzero, which
    // leaves 0 free to serve as an invalid part in the tests.
    return static_cast<uint32_t>(column - 'A' + 1) * 1000 + row;
}

// The values of cells, with the style index their formats record takes.
class TValueInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;

    TReferenceDesc* AnalyzeText(TStream* text, const TAddress*, uint16_t, uint16_t refFlags,
                                int32_t* errorPosition, CObject**) override {
        return ReadCellReference(text, DescriptorKind(), refFlags, errorPosition);
    }
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override {
        uint16_t size = 0;
        const uint8_t* data = desc->desc ? desc->desc->GetDataPtr(&size) : nullptr;
        if (size != sizeof(uint32_t)) return false;
        std::memcpy(part, data, sizeof *part);
        // The wish for formats travels inside the part number as an extra bit. Whoever looks up a
        // cell has to mask it out first, and GetReferenceFlags turns it back into the flag.
        if (desc->desc->flags & kRefDescWithFormats) *part |= kWithFormats;
        return true;
    }
    IRichTextServer* RichTextServer() override { return richText; }
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t) override {
        // Counts unset cells as well, so an unchanged count proves that no cell was asked for at
        // all.
        ++reads;
        const uint32_t cell = part & ~kWithFormats;
        auto v = values.find(cell);
        // A cell without an entry leaves `out` untouched, which a formula sees as an empty value.
        if (v != values.end()) out->Set(&v->second, true);
        auto s = styles.find(cell);
        if (info && s != styles.end()) info->styleIndex = s->second;
    }
    // A reference projects to the number of its cell.
    bool ProjectValue(uint32_t, void* value) override {
        auto* v = static_cast<TValue*>(value);
        if (v->Type() != kTypeToken) return false;
        // The token's part code is what DataPartToPartCode made of the part, so it carries the
        // bare cell number without the formats bit.
        TValue* code = static_cast<TToken*>(v)->PartCode();
        const uint32_t cell = code ? static_cast<uint32_t>(code->payload) : 0;
        // Fixed numbers keep 16 fraction bits, hence the shift: C4 is 3004, stored as 3004 << 16
        // and read as 3004.0.
        v->Set(kTypeFixed, static_cast<uint32_t>(cell << 16));
        return true;
    }
    bool DataPartToPartCode(uint32_t part, TValue* code) override {
        code->Set(kTypeUInt32, part & ~kWithFormats);
        return true;
    }
    uint16_t GetReferenceFlags(uint32_t part) override {
        return (part & kWithFormats) ? kRefDescWithFormats : 0;
    }

    std::map<uint32_t, TValue> values;
    std::map<uint32_t, int16_t> styles;
    int reads = 0;
    IRichTextServer* richText = nullptr; // not counted
};

constexpr uint32_t kCRunServerClassTag = ClassId(0xF2442);

// A rich-text server of the test's own: its parts are run lists, numbered from 1.
class CRunServer final : public CObject, public IRichTextServer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CObject* ServerObject() override { return this; }
    uint32_t NewRichPart(const std::u16string& text, int16_t style) override {
        // The slot is filled even when the text is empty; such a part exists and counts, but has
        // no runs.
        parts.emplace_back(TRuns());
        Append(&*parts.back(), {text, style});
        return static_cast<uint32_t>(parts.size());
    }
    void AppendRichPart(uint32_t target, uint32_t source) override {
        // Works on a copy of the source's runs, so that appending a part to itself doesn't walk a
        // list that grows under the loop.
        const TRuns copy = RichPartRuns(source);
        for (const TRun& run : copy)
            Append(&*parts[target - 1], run);
    }
    uint32_t CopyRichPart(uint32_t part) override {
        // RichPartRuns answers by value, so nothing refers into `parts` while emplace_back may
        // move its elements.
        parts.emplace_back(RichPartRuns(part));
        return static_cast<uint32_t>(parts.size());
    }
    // Empties the slot but keeps it, so the numbers of later parts stay right and no number is
    // given out twice. A deleted number must not be read again, as its optional holds nothing.
    void DeleteRichPart(uint32_t part) override { parts[part - 1].reset(); }
    std::u16string RichPartText(uint32_t part) override {
        std::u16string text;
        for (const TRun& run : RichPartRuns(part))
            text += run.text;
        return text;
    }
    std::vector<TRun> RichPartRuns(uint32_t part) override { return *parts[part - 1]; }
    // A balance of calls: each hold needs its release, and 0 means that they matched.
    void HoldRichNotifications(bool hold) override { held += hold ? 1 : -1; }

    // Counts the parts not yet deleted, which lets a test see a leaked part as well as one given
    // back too early.
    int32_t PartCount() const {
        int32_t n = 0;
        for (const auto& p : parts)
            n += p.has_value();
        return n;
    }
    int32_t held = 0;

private:
    using TRuns = std::vector<TRun>;
    // Keeps run lists in one canonical form: no empty run, and no two neighbours of one style.
    // After "bold" in style 2, the pieces " " and "italic" in style 3 end up as the two runs
    // "bold" and " italic". The tests compare whole lists and depend on this.
    static void Append(TRuns* runs, const TRun& run) {
        if (run.text.empty()) return;
        if (!runs->empty() && runs->back().style == run.style)
            runs->back().text += run.text;
        else
            runs->push_back(run);
    }
    // Part n lives at index n - 1. The vector only grows; a deleted part leaves an empty optional
    // behind.
    std::vector<std::optional<TRuns>> parts;
};

TClass CRunServer::sClass(kCRunServerClassTag, kCObjectClassTag, 0, &CRunServer::RegisterClass);

// The component that the formulas refer to. It answers the calculation interface property with the
// address of its own member, so the interface is valid exactly as long as the component is; other
// properties go to the base class.
class CValueCells final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CValueCells(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropCalcInterface) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
        return 0;
    }
    TValueInterface calc;
};
TClass CValueCells::sClass(kCValueCellsClassTag, kCObjectClassTag, 0, &CValueCells::RegisterClass);

// Functions by id.
enum : uint32_t {
    kFnAddAll = 1, // ADDALL(a; ...): the sum of its parameters
    kFnChoose = 2, // CHOOSEX(c; a; [b]): a when c is true, else b; a and b deferred
    kFnFirst3 = 3, // FIRST3(a; b; c): a
    kFnSource = 4, // SRC(a): a deferred with its token range; start * 1000 + length
    kFnBoth = 5,   // BOTH(a; b): both deferred, the second replacing the first
    kFnWindow = 6, // WINDOW(a; b; [c]): c deferred; the window's first value and size
};

// The test's functions. GetFunctionDesc describes the parameters, and a function with deferred
// ones arrives at ExtFunctionCall, the others at StdFunctionCall. The public fields record what
// the latest call saw, so a test has to read them before it evaluates the next formula.
class CInterpGroup final : public CFunctionGroup {
public:
    CInterpGroup() : CFunctionGroup(0x494E5450, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        // Sets the count together with the types, so that the two can't disagree.
        auto types = [&](std::initializer_list<uint8_t> list) {
            desc->typeCount = static_cast<uint8_t>(list.size());
            int i = 0;
            for (uint8_t t : list)
                desc->types[i++] = t;
        };
        switch (id) {
        case kFnAddAll:
            types({0});
            // The one described type repeats, which lets ADDALL take three parameters in one
            // formula and four in another.
            desc->repeat = 1;
            return true;
        case kFnChoose:
            types({0, 0, kParamOmittable});
            // A zero-based index: parameter 0, the condition, is evaluated before the call, while
            // 1 and 2 are left to the function.
            desc->firstDeferred = 1;
            return true;
        case kFnFirst3:
            types({0, 0, 0});
            return true;
        case kFnSource:
            types({kParamTokenRange});
            // With 0 nothing is evaluated beforehand, so the window is empty when the function
            // starts.
            desc->firstDeferred = 0;
            return true;
        case kFnBoth:
            types({0, 0});
            desc->firstDeferred = 0;
            return true;
        case kFnWindow:
            types({0, 0, kParamOmittable});
            desc->firstDeferred = 2;
            return true;
        default:
            return false;
        }
    }
    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject*, uint32_t) override {
        ++calls;
        if (id == kFnFirst3) {
            result->value.Set(&parameters[0].value, true);
            return;
        }
        if (id != kFnAddAll)
            return CFunctionGroup::StdFunctionCall(id, result, parameters, count, nullptr, 0);
        // The sum starts from a fixed 0, and ArithAdd then adds each parameter into the result in
        // place.
        result->value.Set(kTypeFixed, 0);
        for (int i = 0; i < count; ++i)
            TArithmetic::ArithAdd(&result->value, &parameters[i].value, false, nullptr);
    }
    void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         int deferredCount, TExtFunctionCallPB* call, CObject*, uint32_t) override {
        ++calls;
        lastDeferredCount = deferredCount;
        // EvalExtraParam gets the address of this pointer because evaluating can move the stack,
        // and the window with it. After such a call `parameters` may point to the old place, so
        // later reads go through `window`.
        TVStackElement* window = parameters;
        switch (id) {
        case kFnChoose: {
            const bool which = TArithmetic::ReadBoolean(&parameters[0].value, nullptr);
            // Deferred parameters are numbered from 1 among themselves: in CHOOSEX(c; a; b), a is
            // 1 and b is 2, although they are the second and third parameters of the call.
            TVStackElement* chosen =
                CInterpreter::EvalExtraParam(call, &window, which ? 1 : 2, false);
            result->MoveFrom(chosen);
            // The condition and the one evaluated parameter make 2.
            windowAfter = call->windowCount;
            return;
        }
        case kFnSource: {
            int32_t start = 0, length = 0;
            CInterpreter::GetParamCode(call, 1, &start, &length);
            TVStackElement* value = CInterpreter::EvalExtraParam(call, &window, 1, false);
            sourceValue = TArithmetic::ReadTNum(&value->value, nullptr);
            // Packs both numbers into one result: start 3 and length 4 give 3004. The test takes
            // them apart with / and % 1000, which works while the length stays below 1000.
            result->value.Set(kTypeInt32, static_cast<uint32_t>(start * 1000 + length));
            return;
        }
        case kFnBoth: {
            CInterpreter::EvalExtraParam(call, &window, 1, false);
            const int32_t once = call->windowCount;
            // The last argument asks for the previous deferred value to be replaced, where false
            // adds another one to the window.
            TVStackElement* second = CInterpreter::EvalExtraParam(call, &window, 2, true);
            // Holds the counts after the first and the second evaluation as two digits; 11 says
            // that the window had one value both times.
            windowAfter = once * 10 + call->windowCount;
            result->MoveFrom(second);
            return;
        }
        case kFnWindow: {
            // Enough deferred evaluations to move the stack: the window must follow it.
            for (int i = 0; i < 40; ++i)
                CInterpreter::EvalExtraParam(call, &window, 1, false);
            windowAfter = call->windowCount;
            // Reads the first parameter where the window is now; -1 stands for a window that was
            // lost.
            firstStillThere =
                window == nullptr ? -1 : TArithmetic::ReadTNum(&window->value, nullptr);
            TValue* values = CInterpreter::GetParamValues(call);
            // The first value of the window becomes the result, so the formula's own answer also
            // shows whether the window was followed correctly.
            result->value.Set(values, true);
            (void)count;
            return;
        }
        default:
            CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call,
                                            nullptr, 0);
        }
    }

    int calls = 0;
    int lastDeferredCount = -1;
    int32_t windowAfter = -1;
    double sourceValue = 0;
    double firstStillThere = 0;
};

// What a run answers: the status, or the result's type, number, text and style.
struct TRun {
    int32_t status = 0;
    uint32_t type = 0;
    double number = 0;
    std::u16string text;
    int16_t style = -1; // the formats record's style index; -1 without a record
};

class InterpreterTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        CObject* placeholder = nullptr;
        // The cluster needs a head before the component can exist: it starts with a placeholder,
        // the component is built on that, and SetClusterHead then puts the component in its place.
        cluster.New(world->container, &placeholder, kValueCellsCluster, 1);
        cells = new CValueCells(placeholder);
        cluster.SetClusterHead(cells, &placeholder);
        cells->Release(); // the cluster holds its head
        functions = new CInterpGroup;
        // Both lists have to know the functions: the name list gives the parser an id for a name,
        // and the group list makes the group known for the call.
        CFunctionNameList* names = CFunctionNameList::Complete();
        const std::pair<const char16_t*, uint32_t> entries[] = {
            {u"ADDALL", kFnAddAll}, {u"CHOOSEX", kFnChoose}, {u"FIRST3", kFnFirst3},
            {u"SRC", kFnSource},    {u"BOTH", kFnBoth},      {u"WINDOW", kFnWindow}};
        for (const auto& [name, id] : entries)
            names->Add(name, name, functions, id);
        CFunctionGroupList::Complete()->Add(functions);
    }
    // The order matters: the interpreter's stacks go first, since they may still hold values, then
    // the world with its documents, then the reference to the group that SetUp's `new` created,
    // and last the cluster with the component. `cells` must not be used after that.
    void TearDown() override {
        CInterpreter::CloseStacks();
        world.reset();
        functions->Release();
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        FormulaTest::TearDown();
    }

    void SetCell(uint32_t part, double d) {
        cells->calc.values[part] = TValue(kTypeDouble, &d, 8, false);
    }
    void SetCell(uint32_t part, const TValue& v) { cells->calc.values[part] = v; }

    TCompiled CompileHere(const std::u16string& text) {
        TCompiled c = Compile(text, 0, cells);
        // An expectation, not an assertion: a formula that fails to compile is reported and its
        // compilation is still returned, so the caller goes on with it.
        EXPECT_EQ(c.status, 0) << "compiling " << std::string(text.begin(), text.end());
        return c;
    }

    // Runs code with the lists of a compilation, holding the stack's semaphore; checks that
    // a failure leaves the stack at its level.
    // The code of a compilation with its tokens behind it (text operands point into them),
    // and its lists.
    struct TStored {
        std::vector<uint8_t> code;
        std::vector<uint16_t> numbers;
        // Holds bare pointers into `code` and `numbers` beside it and into the parts of the
        // compilation, which therefore has to outlive every run that reads references.
        TInterpreterPB pb;
    };
    TStored Store(const TCompiled& c, CObject* object = nullptr) {
        TStored s;
        s.code = c.code;
        // Seven bytes of code and four of tokens give a length of 11. The code keeps its place at
        // the front, so its offsets don't change.
        s.code.insert(s.code.end(), c.tokens.begin(), c.tokens.end());
        s.numbers.assign(c.functions.begin(), c.functions.end());
        s.pb.code = s.code.data();
        s.pb.length = static_cast<int32_t>(s.code.size());
        // An empty list is handed over as null, so that code without references needs nothing from
        // the compilation afterwards.
        s.pb.parts = c.parts.empty() ? nullptr : c.parts.data();
        s.pb.referenceCount = static_cast<int32_t>(c.parts.size());
        s.pb.functions = s.numbers.empty() ? nullptr : s.numbers.data();
        s.pb.functionCount = static_cast<int32_t>(s.numbers.size());
        s.pb.object = object ? object : cells;
        s.pb.part = 1;
        return s;
    }

    TRun Run(const TCompiled& c, CObject* object = nullptr) {
        TStored s = Store(c, object);
        // Points the block at the vectors of this very object again. A moved vector keeps its
        // buffer, but a copied one would leave the block looking at the old one.
        s.pb.code = s.code.data();
        s.pb.functions = s.numbers.empty() ? nullptr : s.numbers.data();
        return Run(&s.pb);
    }

    // Interprets a parameter block and copies the result off the stack. Text, number and style are
    // read before the stack is reset, because the answered element lies on the stack itself and is
    // gone afterwards.
    TRun Run(TInterpreterPB* pb) {
        TRun run;
        // Held to the end of the method, past the reading of the result, since the stack is shared
        // by whoever has the semaphore.
        TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
        const int32_t level = CInterpreter::CurrentLevel();
        try {
            TVStackElement* e = CInterpreter::Interpret(pb);
            // A run leaves exactly one element above the level it started from.
            EXPECT_EQ(CInterpreter::CurrentLevel(), level + 1);
            run.type = e->value.Type();
            if (run.type == kTypeUnicodeText) {
                // The size counts bytes, and a UTF-16 unit takes two.
                run.text.assign(reinterpret_cast<const char16_t*>(e->value.payload),
                                static_cast<size_t>(e->value.size) / 2);
            } else if ((run.type == kTypeDouble || run.type == kTypeDateTime) &&
                       e->value.size == sizeof(double)) {
                std::memcpy(&run.number, reinterpret_cast<const void*>(e->value.payload),
                            sizeof run.number);
            } else if (!e->value.IsEmpty() && e->value.Kind() == kKindNumeric) {
                // Fixed and integer results come this way. An empty or list result passes every
                // branch, so `number` stays 0 and a test has to look at `type` to tell it from a
                // real zero.
                run.number = TArithmetic::ReadTNum(&e->value, nullptr);
            }
            if (e->HasFormats()) run.style = e->formats->styleIndex;
            // Drops the result, so that successive runs start from the same level.
            CInterpreter::Reset(level);
        } catch (CException* e) {
            if (e->IsA(kCErrorExceptionClassTag))
                run.status = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
            // There is no Reset on this path: the interpreter itself has to have removed whatever
            // the failed run pushed.
            EXPECT_EQ(CInterpreter::CurrentLevel(), level) << "the stack is back at its level";
        }
        return run;
    }

    TRun Evaluate(const std::u16string& text) { return Run(CompileHere(text)); }

    // Iteration on or off in the cells' document.
    void SetIterations(bool on) { CCalcModule::ModuleDoc(cells, true)->SetIterationsOn(on); }

    RClusterItem cluster;
    // Not a reference of its own; the cluster keeps the component alive.
    CValueCells* cells = nullptr;
    CInterpGroup* functions = nullptr;
};

} // namespace

TEST_F(InterpreterTest, ParsedFormulasEvaluate) {
    struct Case {
        const char16_t* text;
        // Comparisons and logical operators are checked as 1 and 0. MOD takes the sign of its
        // divisor: 5 = -3 * -2 - 1 gives -1, and -5 = 3 * -2 + 1 gives 1, where C++'s % would give
        // 2 and -2. 10% is 0.1 by itself, so 5+10% is 5.5.
        double expected;
    } cases[] = {
        {u"1+2*3", 7},
        {u"5 MOD -3", -1},
        {u"-5 MOD 3", 1},
        {u"2^0.5", std::sqrt(2.0)},
        {u"1.5^2", 2.25},
        {u"7-2.5", 4.5},
        {u"10/4", 2.5},
        {u"2.5*4", 10},
        {u"-(1+2)", -3},
        {u"+2.5", 2.5},
        {u"1<2", 1},
        {u"2<=1", 0},
        {u"1=1", 1},
        {u"1<>1", 0},
        {u"3>2", 1},
        {u"3>=4", 0},
        {u"1 AND 0", 0},
        {u"1 OR 0", 1},
        {u"NOT 0", 1},
        {u"5+10%", 5.5},
        {u"40000+1", 40001},
        {u"1.25+1.25", 2.5},
        {u"ADDALL(1;2.5;3)", 6.5},
    };
    for (const Case& c : cases) {
        const TRun run = Evaluate(c.text);
        EXPECT_EQ(run.status, 0) << std::string(
            c.text, c.text + std::char_traits<char16_t>::length(c.text));
        // Allows the last few bits to differ, which the root in 2^0.5 may need.
        EXPECT_DOUBLE_EQ(run.number, c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    EXPECT_EQ(Evaluate(u"'ab'&'cd'").text, u"abcd");
    EXPECT_EQ(Evaluate(u"'ab'&&'cd'").text, u"ab cd");
    EXPECT_EQ(Evaluate(u"'ab'&&''").text, u"ab") << "no separator beside an empty text";
    EXPECT_EQ(Evaluate(u"'\u20AC'&1").text, u"\u20AC1");
}

TEST_F(InterpreterTest, ReferencesReadTheirCellsThroughTheInterface) {
    SetCell(Cell('A', 1), 1.5);
    SetCell(Cell('A', 2), 2.0);
    SetCell(Cell('B', 3), TValue(kTypeFixed, 3u << 16));
    // 1.5 + 2 * 3: one cell value is a fixed number and the others doubles, so the types mix as
    // well.
    EXPECT_DOUBLE_EQ(Evaluate(u"A1+A2*B3").number, 7.5);
    EXPECT_EQ(Evaluate(u"A9").type, kTypeEmpty) << "an unset cell is empty";
    // The same cells named through addresses instead of the component's parts.
    const std::vector<TAddress> addresses = {TAddress(cells, Cell('A', 1)),
                                             TAddress(cells, Cell('B', 3))};
    // A reference operand counts from 1 in the list that goes with the code: 1 is A1 and 2 is B3,
    // so the result is 1.5 - 3.
    const uint8_t code[] = {kOpcodeReferenceValue, 1,         kOpcodeReferenceValue, 2,
                            kOpcodeSubtract,       kOpcodeEnd};
    TInterpreterPB pb;
    pb.code = code;
    pb.length = sizeof code;
    pb.addresses = addresses.data();
    pb.referenceCount = 2;
    // The document has no calculation interface of its own, so the values can only come through
    // the object named in each address.
    pb.object = world->document;
    EXPECT_DOUBLE_EQ(Run(&pb).number, -1.5);
    // A reference parameter is a token that the interface projects for arithmetic.
    const uint8_t reference[] = {kOpcodeReference, 1, kOpcodeInt8, 1, kOpcodeAdd, kOpcodeEnd};
    const uint32_t parts[] = {Cell('C', 4)};
    TInterpreterPB byToken;
    byToken.code = reference;
    byToken.parts = parts;
    byToken.referenceCount = 1;
    byToken.object = cells;
    const TRun projected = Run(&byToken);
    EXPECT_EQ(projected.status, 0);
    EXPECT_DOUBLE_EQ(projected.number, Cell('C', 4) + 1.0);
}

TEST_F(InterpreterTest, ErrorsAreThrownAndTheStackIsBackAtItsLevel) {
    // The second entry is deliberately part 0, so that a valid list position can lead to an
    // invalid part.
    const uint32_t parts[] = {Cell('A', 1), 0};
    // Takes the bytes by value, and they live until the call returns, which is long enough because
    // the status is a plain number.
    auto code = [&](std::vector<uint8_t> bytes, bool withParts = true, CObject* object = nullptr) {
        TInterpreterPB pb;
        pb.code = bytes.data();
        pb.length = static_cast<int32_t>(bytes.size());
        pb.parts = withParts ? parts : nullptr;
        pb.referenceCount = 2;
        pb.object = object ? object : cells;
        return Run(&pb).status;
    };
    // Something stays below, so that a reset to the wrong level would show.
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    const uint8_t below[] = {kOpcodeInt8, 9, kOpcodeEnd};
    TInterpreterPB belowPb;
    belowPb.code = below;
    // The 9 stays at level 0 under all the failing runs that follow. Each has to come back to this
    // level and must not use the 9 as an operand of its own.
    CInterpreter::Interpret(&belowPb);

    // The 1 in front gives the failing run something of its own to clear away.
    EXPECT_EQ(code({kOpcodeInt8, 1, kOpcodeLimit}), kStatusCalcNotImplemented);
    EXPECT_EQ(code({kOpcodeInt8, 1, 8, kOpcodeEnd}), kStatusCalcNotImplemented) << "unassigned";
    EXPECT_EQ(code({kOpcodeInt8, 1, 200}), kStatusCalcNotImplemented);
    // References count from 1, so 0 is outside the list.
    EXPECT_EQ(code({kOpcodeReferenceValue, 0, kOpcodeEnd}), kStatusInvalidReference);
    EXPECT_EQ(code({kOpcodeReferenceValue, 1, kOpcodeEnd}, false), kStatusInvalidReference);
    EXPECT_EQ(code({kOpcodeReferenceValue, 2, kOpcodeEnd}), kStatusInvalidReference) << "part 0";
    EXPECT_EQ(code({kOpcodeReferenceValue, 3, kOpcodeEnd}), kStatusInvalidReference)
        << "past the list";
    EXPECT_EQ(code({kOpcodeReferenceValue, 1, kOpcodeEnd}, true, world->document),
              kStatusInvalidReference)
        << "no calculation interface";
    // An opcode whose whole effect is to fail with the invalid reference status.
    EXPECT_EQ(code({kOpcodeInt8, 1, kOpcodeFail, kOpcodeEnd}), kStatusInvalidReference);
    // Damaged code: too few operands, too many results, a jump back, code past its end.
    EXPECT_EQ(code({kOpcodeInt8, 1, kOpcodeAdd, kOpcodeEnd}), kStatusCalcNotImplemented);
    // Two values are left at the end although a run must leave one, and the code of just an end
    // opcode leaves none.
    EXPECT_EQ(code({kOpcodeInt8, 1, kOpcodeInt8, 2, kOpcodeEnd}), kStatusCalcNotImplemented);
    EXPECT_EQ(code({kOpcodeEnd}), kStatusCalcNotImplemented);
    // A distance of 0 leads to the jump's own operand, so the jump makes no way forward.
    EXPECT_EQ(code({kOpcodeJump, 0, 0, kOpcodeEnd}), kStatusCalcNotImplemented);
    // The operand would reach past `length` here, and in the next case the end opcode is absent
    // from the given bytes.
    EXPECT_EQ(code({kOpcodeNumber, 0, 0}), kStatusCalcNotImplemented);
    EXPECT_EQ(code({kOpcodeInt8, 1}), kStatusCalcNotImplemented);
    EXPECT_EQ(code({kOpcodeCall, 0, 1, kOpcodeEnd}), kStatusCalcNotImplemented) << "no list";
    // Referenced error values.
    SetCell(Cell('A', 1), TValue(kKindError, static_cast<uint32_t>(kArithDivideByZero)));
    EXPECT_EQ(code({kOpcodeReferenceValue, 1, kOpcodeEnd}), kArithDivideByZero);
    // Results that are not finite.
    SetCell(Cell('A', 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(code({kOpcodeReferenceValue, 1, kOpcodeEnd}), kArithNotFinite);
    const double nan = std::nan("");
    // The value's type decides the status: a NaN in a date is reported as a bad date, not as a
    // number that isn't finite.
    SetCell(Cell('A', 1), TValue(kTypeDateTime, &nan, 8, false));
    EXPECT_EQ(code({kOpcodeReferenceValue, 1, kOpcodeEnd}), kArithBadDate);
    EXPECT_EQ(Evaluate(u"1/0").status, kArithDivideByZero);
    EXPECT_EQ(Evaluate(u"1.5/0").status, kArithDivideByZero);
    // 1E600 lies beyond the range of a double, about 1.8E308.
    EXPECT_EQ(Evaluate(u"1E300*1E300").status, kArithNotFinite);

    // Level 0 is one element and -1 an empty stack. After all the failures just the 9 is left.
    EXPECT_EQ(CInterpreter::CurrentLevel(), 0);
    EXPECT_DOUBLE_EQ(TArithmetic::ReadTNum(&CInterpreter::Interpret(&belowPb)->value, nullptr), 9);
    // Removes the 9 from the beginning together with the one just pushed.
    CInterpreter::Reset(-1);
}

TEST_F(InterpreterTest, CircularErrorsAreEmptyOnlyUnderIteration) {
    for (int32_t circular : {kStatusCalcCircular, kStatusCalcCircularMarked}) {
        SetCell(Cell('A', 1), TValue(kKindError, static_cast<uint32_t>(circular)));
        // Needed in each round, because the round before left iteration on.
        SetIterations(false);
        EXPECT_EQ(Evaluate(u"A1").status, circular);
        SetIterations(true);
        const TRun run = Evaluate(u"A1");
        EXPECT_EQ(run.status, 0);
        // With iteration on the circular error doesn't count as a failure: the status is 0 and the
        // cell reads like an unset one.
        EXPECT_EQ(run.type, kTypeEmpty);
    }
    SetCell(Cell('A', 1), TValue(kKindError, static_cast<uint32_t>(kArithNotANumber)));
    EXPECT_EQ(Evaluate(u"A1").status, kArithNotANumber) << "other errors stay errors";
    SetIterations(false);
}

TEST_F(InterpreterTest, FunctionsRunWithTheirParametersAndDeferredOnes) {
    EXPECT_DOUBLE_EQ(Evaluate(u"ADDALL(1;2;3;4)*2").number, 20);
    EXPECT_EQ(Evaluate(u"CHOOSEX(1;'yes';'no')").text, u"yes");
    // A condition of 0 takes the second deferred parameter.
    EXPECT_EQ(Evaluate(u"CHOOSEX(0;'yes';'no')").text, u"no");
    // Two deferred parameters were passed although one was evaluated: the count describes the
    // call, not the use.
    EXPECT_EQ(functions->lastDeferredCount, 2);
    EXPECT_EQ(functions->windowAfter, 2) << "one evaluated parameter joined the window";
    // The omitted parameter still has its place in the call, and asking for it gives an empty
    // value instead of an error.
    const TRun omitted = Evaluate(u"CHOOSEX(0;'yes';)");
    EXPECT_EQ(omitted.status, 0);
    EXPECT_EQ(omitted.type, kTypeEmpty);
    // A deferred parameter that is not asked for is never read.
    SetCell(Cell('A', 9), TValue(kKindError, static_cast<uint32_t>(kArithNotANumber)));
    // Taken just before the formula runs, so that the comparison covers this one evaluation. A9
    // holds an error, which would also fail the run if it were read.
    const int reads = cells->calc.reads;
    EXPECT_DOUBLE_EQ(Evaluate(u"CHOOSEX(1;2.5;A9)+1").number, 3.5);
    EXPECT_EQ(cells->calc.reads, reads);
    // The same cell, now chosen: its error comes out through the deferred evaluation and the outer
    // call.
    EXPECT_EQ(Evaluate(u"CHOOSEX(0;2.5;A9)").status, kArithNotANumber);
    // Nested calls inside deferred parameters.
    EXPECT_DOUBLE_EQ(Evaluate(u"CHOOSEX(1;CHOOSEX(0;1;ADDALL(2;3));4)").number, 5);
    // Replacing the previous deferred value keeps the window.
    EXPECT_DOUBLE_EQ(Evaluate(u"BOTH(1.5;2.5)").number, 2.5);
    EXPECT_EQ(functions->windowAfter, 11);
    // The window follows the stack when deferred values make it move.
    const TRun window = Evaluate(u"WINDOW(7.5;2;3)");
    EXPECT_DOUBLE_EQ(window.number, 7.5);
    // Two parameters evaluated before the call and 40 deferred values.
    EXPECT_EQ(functions->windowAfter, 42);
    EXPECT_DOUBLE_EQ(functions->firstStillThere, 7.5);
    // The token range of a deferred parameter.
    TCompiled source = CompileHere(u"SRC(1+2)");
    const TRun range = Run(source);
    EXPECT_EQ(range.status, 0);
    EXPECT_DOUBLE_EQ(functions->sourceValue, 3);
    const int32_t start = static_cast<int32_t>(range.number) / 1000;
    const int32_t length = static_cast<int32_t>(range.number) % 1000;
    // The tokens of "1+2": the integer 1 (a token of its own), the operator, the integer 2.
    EXPECT_EQ(length, 4);
    // An assertion, because the lines below index the tokens with these numbers.
    ASSERT_LE(static_cast<size_t>(start + length), source.tokens.size());
    EXPECT_EQ(source.tokens[static_cast<size_t>(start)], TokenByte(kTokenInteger, 0));
    EXPECT_EQ(source.tokens[static_cast<size_t>(start + 2)], TokenByte(kTokenInteger, 1));
}

TEST_F(InterpreterTest, UnknownFunctionsFail) {
    TCompiled c = CompileHere(u"ADDALL(1;2)");
    // The code still says "first function in the list"; the list now leads to a number that was
    // never registered.
    c.functions = {99};
    EXPECT_EQ(Run(c).status, kStatusCalcNotImplemented) << "a number the document does not know";
    c.functions.clear();
    EXPECT_EQ(Run(c).status, kStatusCalcNotImplemented) << "no function list";
    // A document without module document.
    c = CompileHere(u"ADDALL(1;2)");
    // Without a parent there is no document to be found from it. The function number is still
    // good, so the object alone makes this run fail.
    auto* loose = new CValueCells(nullptr);
    EXPECT_EQ(Run(c, loose).status, kStatusCalcNotImplemented);
    loose->Release();
    // The group's own refusal.
    c = CompileHere(u"FIRST3(1;2;3)");
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(cells, false);
    ASSERT_NE(module, nullptr);
    TRuntimeFunction f;
    // Compiling put the function under this number in the module document; looking it up has to
    // lead back to the same group.
    module->GetRuntimeFunction(c.functions[0], &f);
    EXPECT_EQ(f.group, functions);
}

TEST_F(InterpreterTest, AResultTakesTheFormatsOfItsLastParameterWithFormats) {
    SetCell(Cell('A', 1), 1.0);
    SetCell(Cell('A', 2), 2.0);
    SetCell(Cell('A', 3), 3.0);
    // Styles are set for all three cells, but a result gets one only where the formula asks with
    // @: a plain A1 brings no formats along.
    cells->calc.styles = {{Cell('A', 1), 11}, {Cell('A', 2), 12}, {Cell('A', 3), 13}};
    EXPECT_EQ(Evaluate(u"FIRST3(A1;A2;@A3)").style, 13);
    // @A1 offers 11 and @A2 offers 12, and the later wins; A3 without @ doesn't count, although it
    // comes last.
    EXPECT_EQ(Evaluate(u"FIRST3(@A1;@A2;A3)").style, 12);
    EXPECT_EQ(Evaluate(u"FIRST3(A1;A2;A3)").style, -1);
    // Operators: the lower operand keeps its formats, or takes the upper one's.
    EXPECT_EQ(Evaluate(u"@A1+@A2").style, 11);
    EXPECT_EQ(Evaluate(u"A1+@A2").style, 12);
    EXPECT_EQ(Evaluate(u"A1&@A2").style, 12);
    // The styles differ, yet the result is plain text in the first style, because no rich-text
    // server is set in this test.
    const TRun concat = Evaluate(u"@A1&&@A2");
    EXPECT_EQ(concat.style, 11);
    EXPECT_EQ(concat.text, u"1 2");
}

TEST_F(InterpreterTest, TheStackGrowsWithoutLosingInlineNumbers) {
    std::u16string text = u"0.5";
    // Every round leaves a 0.5 waiting on the stack while the parenthesis is evaluated, so 61
    // values of 0.5 pile up before the first addition; their sum is 30.5. Inline numbers sit in
    // the elements themselves and have to survive the stack's moves.
    for (int i = 0; i < 60; ++i)
        text = u"0.5+(" + text + u")";
    EXPECT_DOUBLE_EQ(Evaluate(text).number, 30.5);
    // Stacks in front of the program's own one start empty and go again.
    CInterpreter::PushStack();
    EXPECT_EQ(CInterpreter::CurrentLevel(), -1);
    EXPECT_DOUBLE_EQ(Evaluate(u"1.5+2").number, 3.5);
    CInterpreter::PopStack();
    // Back on the program's own stack, which the first formula left empty.
    EXPECT_EQ(CInterpreter::CurrentLevel(), -1);
}

TEST_F(InterpreterTest, ConcatCutsLongTextsAndHandsOnFormats) {
    // Sizes are bytes in 16 bits, so a text here can have at most 16383 units.
    auto text = [](TVStackElement* e, const std::u16string& t) {
        e->value.Set(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
    };
    auto read = [](const TVStackElement& e) {
        return std::u16string(reinterpret_cast<const char16_t*>(e.value.payload),
                              static_cast<size_t>(e.value.size) / 2);
    };
    constexpr size_t kUnits = kMaxConcatBytes / 2;
    struct Case {
        size_t first, second;
        bool separator;
        // With a separator 10 and 5 units give 16, but 0 and 5 give 5. At the limit, kUnits - 3
        // units and a separator leave room for two of the five b's. A first operand that is too
        // long by itself is cut to kUnits as well.
        size_t expected;
    } cases[] = {
        {kUnits, 5, false, kUnits},
        {kUnits + 7, 5, true, kUnits},
        {kUnits - 1, 5, false, kUnits},
        {kUnits - 3, 5, true, kUnits},
        {10, 5, true, 16},
        {0, 5, true, 5},
    };
    for (const Case& c : cases) {
        TVStackElement a, b;
        text(&a, std::u16string(c.first, u'a'));
        text(&b, std::u16string(c.second, u'b'));
        CInterpreter::Concat(cells, 0, &a, &b, c.separator, nullptr);
        const std::u16string joined = read(a);
        EXPECT_EQ(joined.size(), c.expected) << c.first << " + " << c.second;
        // Once the first text fills the room, nothing of the second may show up.
        if (c.first >= kUnits) {
            EXPECT_EQ(joined.find(u'b'), std::u16string::npos);
        }
    }
    // A surrogate pair is never split by the cut.
    TVStackElement a, b;
    // Leaves room for one unit, while the emoji needs two. It is dropped whole, so the result
    // stays one unit short of the limit.
    text(&a, std::u16string(kUnits - 1, u'a'));
    text(&b, u"\U0001F600");
    CInterpreter::Concat(cells, 0, &a, &b, false, nullptr);
    EXPECT_EQ(read(a).size(), kUnits - 1);
    // A separator element, and formats: the first keeps its own, or takes the second's, or
    // the separator's.
    TVStackElement x, y, separator;
    text(&x, u"x");
    text(&y, u"y");
    text(&separator, u", ");
    // Neither x nor y has formats, so the separator's style 3 is the one available and goes to the
    // result.
    TValueAndFormats::AddFormat(&separator.formats)->styleIndex = 3;
    CInterpreter::Concat(cells, 0, &x, &y, true, &separator);
    EXPECT_EQ(read(x), u"x, y");
    ASSERT_TRUE(x.HasFormats());
    EXPECT_EQ(x.formats->styleIndex, 3);
    // The record was handed on, not shared; the separator has none left.
    EXPECT_FALSE(separator.HasFormats());
    TVStackElement z;
    text(&z, u"z");
    // Styles 3 and 4 meet here. Without a rich-text server the text stays plain and can carry a
    // single style.
    TValueAndFormats::AddFormat(&z.formats)->styleIndex = 4;
    CInterpreter::Concat(cells, 0, &x, &z, false, nullptr);
    EXPECT_EQ(x.formats->styleIndex, 3) << "the first keeps its own";
    EXPECT_FALSE(z.HasFormats()) << "the others' are dropped";
}

TEST_F(InterpreterTest, ConcatOfDifferentlyStyledTextsKeepsEachStyleInARichText) {
    TempRef<CRunServer> server(new CRunServer);
    cells->calc.richText = server.Get();
    // Takes the server away from the interface even when an assertion leaves the test early. It is
    // declared after `server` and so destroyed before it, and the values declared later are
    // destroyed earlier still, while the interface can reach the server to give parts back.
    struct TServerGone {
        TValueInterface* calc;
        ~TServerGone() { calc->richText = nullptr; }
    } gone{&cells->calc};
    auto text = [](TVStackElement* e, const std::u16string& t, int16_t style) {
        e->value.Set(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
        // Style 0 means no formats record at all, not a record with index 0.
        if (style) TValueAndFormats::AddFormat(&e->formats)->styleIndex = style;
    };
    using TRuns = std::vector<IRichTextServer::TRun>;
    {
        // Equal formats stay plain text.
        TVStackElement a, b;
        text(&a, u"plain", 2);
        text(&b, u"text", 2);
        CInterpreter::Concat(cells, 0, &a, &b, true, nullptr);
        EXPECT_EQ(a.value.Type(), kTypeUnicodeText);
        EXPECT_EQ(server->PartCount(), 0);
    }
    TVStackElement a, b, c;
    text(&a, u"bold", 2);
    text(&b, u"italic", 3);
    // Two different styles and a server: this makes the first rich text, and `a` becomes the owner
    // of its part.
    CInterpreter::Concat(cells, 0, &a, &b, true, nullptr);
    IRichTextServer* holder = nullptr;
    uint32_t part = 0;
    ASSERT_TRUE(RichTextOf(&a.value, &holder, &part));
    EXPECT_EQ(holder, static_cast<IRichTextServer*>(server.Get()));
    // The separator takes the second operand's style; the temporary parts are gone.
    EXPECT_EQ(server->RichPartRuns(part), (TRuns{{u"bold", 2}, {u" italic", 3}}));
    // The part of the result is the sole survivor; whatever the joining created on the way was
    // deleted.
    EXPECT_EQ(server->PartCount(), 1);
    EXPECT_EQ(server->held, 0);
    EXPECT_EQ(a.formats->styleIndex, 2) << "the result keeps the first operand's formats";
    // A rich first operand goes on with a plain one (without formats: the default style); its
    // own part gives way to the result.
    text(&c, u"!", 0);
    // The "!" gets a run of its own with style 0 and isn't drawn into the italic run before it.
    CInterpreter::Concat(cells, 0, &a, &c, false, nullptr);
    ASSERT_TRUE(RichTextOf(&a.value, &holder, &part));
    EXPECT_EQ(server->RichPartRuns(part), (TRuns{{u"bold", 2}, {u" italic", 3}, {u"!", 0}}));
    EXPECT_EQ(server->PartCount(), 1);
    // Its data is the plain text; a copy owns a part of its own, and disposing gives it back.
    {
        // AcquireStr hands over a reference, which TempRef gives back at the end of the block.
        TempRef<CStr> plain(a.value.AcquireStr());
        ASSERT_NE(plain.Get(), nullptr);
        EXPECT_EQ(plain->ToUTF16(), u"bold italic!");
    }
    {
        TValue copy(a.value);
        IRichTextServer* copyHolder = nullptr;
        uint32_t copyPart = 0;
        ASSERT_TRUE(RichTextOf(&copy, &copyHolder, &copyPart));
        // The copy has the same runs under a different part number, so either value can be
        // disposed without taking the other's text away.
        EXPECT_NE(copyPart, part);
        EXPECT_EQ(server->RichPartRuns(copyPart), server->RichPartRuns(part));
        EXPECT_EQ(server->PartCount(), 2);
    }
    EXPECT_EQ(server->PartCount(), 1);
    // Without a separator an empty second operand adds nothing; with one, no separator
    // stands beside an empty text.
    TVStackElement empty;
    // Has a style of its own, so what is tested is that an empty text adds no run and no separator
    // even then.
    text(&empty, u"", 5);
    CInterpreter::Concat(cells, 0, &a, &empty, true, nullptr);
    ASSERT_TRUE(RichTextOf(&a.value, &holder, &part));
    EXPECT_EQ(server->RichPartText(part), u"bold italic!");
    // Done while the server is still set, since clearing the value is what deletes its part there.
    a.Clear();
    EXPECT_EQ(server->PartCount(), 0) << "the value gave its part back";
}

TEST_F(InterpreterTest, MoveFromTakesValueAndFormats) {
    TVStackElement from, to;
    from.SetNumber(kTypeDouble, 2.5);
    TValueAndFormats::AddFormat(&from.formats)->styleIndex = 8;
    // Gives the target formats of its own, so that the move has something to replace.
    TValueAndFormats::AddFormat(&to.formats)->styleIndex = 9;
    to.MoveFrom(&from);
    EXPECT_TRUE(to.HoldsInlineNumber());
    EXPECT_DOUBLE_EQ(to.value.GetDouble(), 2.5);
    EXPECT_EQ(to.formats->styleIndex, 8);
    // The record itself changes hands. If both elements kept the pointer, each would take itself
    // for the owner.
    EXPECT_EQ(from.formats, nullptr);
    EXPECT_TRUE(from.value.IsEmpty());
    TVStackElement text;
    text.value.Set(kTypeUnicodeText, u"ab", 4, false);
    // The source has no formats here, and the 8 from the first move must not stay behind on the
    // target.
    to.MoveFrom(&text);
    EXPECT_EQ(to.value.Type(), kTypeUnicodeText);
    EXPECT_FALSE(to.HoldsInlineNumber());
    EXPECT_EQ(to.formats, nullptr);
}

TEST_F(InterpreterTest, TheIteratorWalksTheCodeWithDeferredParameters) {
    SetCell(Cell('A', 1), 1.0);
    struct Step {
        uint8_t opcode;
        uint32_t type;
    };
    auto walk = [&](const std::u16string& formula) {
        // Has to stay in scope during the walk, as the block points to its parts.
        const TCompiled c = CompileHere(formula);
        TStored s = Store(c);
        s.pb.code = s.code.data();
        s.pb.functions = s.numbers.data();
        TFormulaIterator it(s.pb);
        std::vector<Step> steps;
        uint8_t opcode = 0;
        TValue operand;
        while (it.PlusPlus(&opcode, &operand))
            steps.push_back({opcode, operand.Type()});
        // PlusPlus answers false at the end as well as on damaged code; More and Failed together
        // tell that this was the regular end.
        EXPECT_FALSE(it.More());
        EXPECT_FALSE(it.Failed());
        return steps;
    };
    std::vector<Step> steps = walk(u"CHOOSEX(@A1;2;'x')");
    std::vector<uint8_t> opcodes;
    for (const Step& s : steps)
        opcodes.push_back(s.opcode);
    // The call comes before its deferred parameters, and each of those closes with an end opcode.
    // The two ends seen here belong to them: the end of the whole formula is not answered as a
    // step.
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{kOpcodeReferenceValueFormats, kOpcodeCallDeferred,
                                             kOpcodeInt8, kOpcodeEnd, kOpcodeText8, kOpcodeEnd}));
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].type, kTypeUInt32);
    EXPECT_EQ(steps[1].type, kTypeFunctionCall);
    EXPECT_EQ(steps[2].type, kTypeInt8);
    EXPECT_EQ(steps[4].type, kTypeUnicodeText);
    steps = walk(u"CHOOSEX(1;2;)+1.5");
    opcodes.clear();
    for (const Step& s : steps)
        opcodes.push_back(s.opcode);
    // The omitted parameter is nothing but its end opcode, hence two ends in a row. After the
    // deferred parameters the walk goes on behind the call with 1.5 and the addition.
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{kOpcodeInt8, kOpcodeCallDeferred, kOpcodeInt8,
                                             kOpcodeEnd, kOpcodeEnd, kOpcodeNumber, kOpcodeAdd}));
}

TEST_F(InterpreterTest, TheIteratorAnswersCallsAndReferencedObjects) {
    const TCompiled c = CompileHere(u"@A1+ADDALL(1;40000)");
    TStored s = Store(c);
    // A reference to the stored block, so that clearing its parts further down changes what the
    // second iterator gets.
    TInterpreterPB& pb = s.pb;
    pb.code = s.code.data();
    pb.functions = s.numbers.data();
    const std::vector<uint16_t>& numbers = s.numbers;
    TFormulaIterator it(pb);
    uint8_t opcode = 0;
    TValue operand;
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(opcode, kOpcodeReferenceValueFormats);
    EXPECT_EQ(operand.Type(), kTypeUInt32);
    EXPECT_EQ(static_cast<uint32_t>(operand.payload), Cell('A', 1));
    uint16_t flags = 0;
    // Refers to the reference the last PlusPlus answered, so it has to be called before the next
    // step.
    EXPECT_EQ(it.GetReferencedObject(&flags), cells);
    EXPECT_EQ(flags, kRefDescWithFormats);
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(operand.Type(), kTypeInt8);
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(opcode, kOpcodeNumber);
    // 40000 doesn't fit a signed 16-bit integer, and the compiler writes it as a number constant.
    EXPECT_DOUBLE_EQ(operand.GetDouble(), 40000);
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(opcode, kOpcodeCall);
    // Three 16-bit words: the function's number, already looked up in the list, the parameter
    // count, and a third that is 0 for this call without deferred parameters.
    ASSERT_EQ(operand.size, 6);
    uint16_t call[3];
    std::memcpy(call, reinterpret_cast<const void*>(operand.payload), sizeof call);
    EXPECT_EQ(call[0], numbers[0]);
    EXPECT_EQ(call[1], 2);
    EXPECT_EQ(call[2], 0);
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(opcode, kOpcodeAdd);
    // The closing end opcode isn't a step, so the walk is over right after the addition.
    EXPECT_FALSE(it.PlusPlus(&opcode, &operand));
    // Reset walks again from the start.
    it.Reset();
    EXPECT_TRUE(it.More());
    ASSERT_TRUE(it.PlusPlus(&opcode, &operand));
    EXPECT_EQ(opcode, kOpcodeReferenceValueFormats);
    // A reference without lists stops the walk as failed.
    pb.parts = nullptr;
    // Neither parts nor addresses are given now, so the very first step can't find its reference.
    // Failed tells this apart from a walk that merely ended.
    TFormulaIterator bare(pb);
    EXPECT_FALSE(bare.PlusPlus(&opcode, &operand));
    EXPECT_TRUE(bare.Failed());
}

TEST_F(InterpreterTest, ConstantsAndArithmeticKeepNumbersInline) {
    // Covers the reading of `top` as well, which lies on the stack.
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    for (const char16_t* text :
         {u"1.5", u"1.5*2+0.25", u"2^0.5", u"-2.5", u"7 MOD 2.5", u"3/2.5"}) {
        // The compilation is gone after this line. That is all right here because these formulas
        // have no references, so the block has no pointer into it.
        TStored s = Store(CompileHere(text));
        s.pb.code = s.code.data();
        TVStackElement* top = CInterpreter::Interpret(&s.pb);
        EXPECT_TRUE(top->HoldsInlineNumber()) << std::string(text, text + 3);
        EXPECT_EQ(top->value.Type(), kTypeDouble);
        // Empties the stack before the next formula.
        CInterpreter::Reset(-1);
    }
}

TEST_F(InterpreterTest, ConstantsOfEveryFormPushTheirValues) {
    auto bytes = [](const auto& v) {
        std::vector<uint8_t> b(sizeof v);
        // Copies the value in the machine's byte order, the form in which these constants stand in
        // the code.
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    TExtended80 extended;
    TNumToExtended80(-2.75, &extended);
    const double date = 36000.5;
    struct Case {
        std::vector<uint8_t> code;
        // Integers come out as fixed numbers where 16 bits before the point are enough: -300 does,
        // while -70000 turns into a double. The byte 0x80 is signed and gives -128.
        uint32_t type;
        // The token range opcode only passes its two words, and the 4 behind it is the result. A
        // jump counts from its own operand: at offset 1 a distance of 3 leads to offset 4, past
        // the fail opcode at 3.
        double number;
    } cases[] = {
        {Join({{kOpcodeExtended}, bytes(extended), {kOpcodeEnd}}), kTypeDouble, -2.75},
        {Join({{kOpcodeInt16}, Word(-300), {kOpcodeEnd}}), kTypeFixed, -300},
        {Join({{kOpcodeInt32}, Long(-70000), {kOpcodeEnd}}), kTypeDouble, -70000},
        {Join({{kOpcodeInt8}, {0x80}, {kOpcodeEnd}}), kTypeFixed, -128},
        {Join({{kOpcodeDate}, bytes(date), {kOpcodeEnd}}), kTypeDateTime, date},
        {Join({{kOpcodeTime}, bytes(0.25), {kOpcodeEnd}}), kTypeDateTime, 0.25},
        {{kOpcodeOmitted, kOpcodeEnd}, kTypeEmpty, 0},
        {Join({{kOpcodeTokenRange}, Word(1), Word(2), {kOpcodeInt8, 4, kOpcodeEnd}}), kTypeFixed,
         4},
        {Join({{kOpcodeJump}, Word(3), {kOpcodeFail, kOpcodeInt8, 5, kOpcodeEnd}}), kTypeFixed, 5},
    };
    for (Case& c : cases) {
        // No object, lists or position: constants need nothing but their code.
        TInterpreterPB pb;
        pb.code = c.code.data();
        pb.length = static_cast<int32_t>(c.code.size());
        const TRun run = Run(&pb);
        EXPECT_EQ(run.status, 0) << static_cast<int>(c.code[0]);
        EXPECT_EQ(run.type, c.type) << static_cast<int>(c.code[0]);
        EXPECT_DOUBLE_EQ(run.number, c.number) << static_cast<int>(c.code[0]);
    }
    // A list parameter gathers its values.
    const std::vector<uint8_t> list = {kOpcodeInt8,       1, kOpcodeListStart, kOpcodeInt8, 2,
                                       kOpcodeListAppend, 0, kOpcodeEnd};
    TInterpreterPB pb;
    pb.code = list.data();
    // Six bytes end right after the append, so the end opcode lies outside and the run must not
    // read on to it.
    pb.length = 6;
    EXPECT_EQ(Run(&pb).status, kStatusCalcNotImplemented) << "code past its length";
    pb.length = static_cast<int32_t>(list.size());
    const std::vector<uint8_t> gathered = {
        kOpcodeInt8, 1, kOpcodeListStart, kOpcodeInt8, 2, kOpcodeListAppend, kOpcodeEnd};
    pb.code = gathered.data();
    pb.length = static_cast<int32_t>(gathered.size());
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    TVStackElement* top = CInterpreter::Interpret(&pb);
    EXPECT_EQ(top->value.Kind(), kKindList);
    // The 1 was already on the stack when the list started and became its first element; the
    // append added the 2.
    EXPECT_EQ(TValueList::CountOf(&top->value), 2);
    CInterpreter::Reset(-1);
}

// A list in braces and values separated at the top level compile to the first value, the
// list start, then each further value with its append; run, they make one list of the values.
TEST_F(InterpreterTest, ListValuesCompileAndRunToOneList) {
    SetCell(Cell('B', 2), 20);
    struct {
        const char16_t* text;
        std::vector<double> values;
    } cases[] = {
        {u"{1;B2;3}", {1, 20, 3}},
        {u"1;B2+1;3", {1, 21, 3}},
        {u"4;5", {4, 5}},
    };
    for (const auto& k : cases) {
        const std::string name(k.text, k.text + std::char_traits<char16_t>::length(k.text));
        const TCompiled c = CompileHere(k.text);
        ASSERT_EQ(c.status, 0) << name;
        ASSERT_GE(c.code.size(), 3u) << name;
        EXPECT_NE(c.code[0], kOpcodeListStart) << name << ": the first value comes first";
        // The last byte is the end opcode, so the one before it has to be the append of the last
        // value.
        EXPECT_EQ(c.code[c.code.size() - 2], kOpcodeListAppend) << name;
        TStored stored = Store(c);
        TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
        const int32_t level = CInterpreter::CurrentLevel();
        TVStackElement* top = CInterpreter::Interpret(&stored.pb);
        ASSERT_EQ(top->value.Kind(), kKindList) << name;
        // Valid because the kind was asserted just before.
        auto* list = static_cast<TValueList*>(&top->value);
        ASSERT_EQ(list->ElementCount(), static_cast<int16_t>(k.values.size())) << name;
        for (size_t i = 0; i < k.values.size(); ++i) {
            // Elements count from 1, and each one comes with a reference that the loop has to
            // release.
            TValue* e = list->NthElement(static_cast<int32_t>(i + 1));
            ASSERT_NE(e, nullptr) << name;
            EXPECT_DOUBLE_EQ(TArithmetic::ReadTNum(e, nullptr), k.values[i]) << name << " " << i;
            e->Release();
        }
        CInterpreter::Reset(level);
    }
    // The compiled form of a braced list of two constants, byte for byte.
    EXPECT_EQ(CompileHere(u"{1;2}").code,
              (std::vector<uint8_t>{kOpcodeInt8, 1, kOpcodeListStart, kOpcodeInt8, 2,
                                    kOpcodeListAppend, kOpcodeEnd}));
    // A separator with nothing behind it, and an empty list, are refused.
    EXPECT_EQ(Compile(u"1;2;", 0, cells).status, kStatusFormulaSeparator);
    // Calls Compile directly, since CompileHere would report the intended error as a failed
    // expectation.
    EXPECT_EQ(Compile(u"1;", 0, cells).status, kStatusFormulaSeparator);
    EXPECT_NE(Compile(u"{}", 0, cells).status, 0);
}

TEST_F(InterpreterTest, DamagedDeferredParametersEndInAnError) {
    // Compiling a real call is what registers BOTH in the module document; the damaged code below
    // then uses the number it got.
    const uint16_t both = static_cast<uint16_t>(CompileHere(u"BOTH(1;2)").functions[0]);
    auto run = [&](std::vector<uint8_t> code, int32_t position) {
        TInterpreterPB pb;
        pb.code = code.data();
        pb.length = static_cast<int32_t>(code.size());
        // The offset of the call, where the run begins; parameter code may stand in front of it.
        pb.position = position;
        pb.functions = &both;
        pb.functionCount = 1;
        pb.object = cells;
        TRun result = Run(&pb);
        // Walks the same bytes without running them. Every step uses up at least one byte, so more
        // steps than bytes would mean that the walk went round in circles.
        TFormulaIterator walk(pb);
        uint8_t opcode = 0;
        TValue operand;
        int steps = 0;
        while (walk.PlusPlus(&opcode, &operand))
            ++steps;
        EXPECT_LE(steps, pb.length) << "every walk ends";
        return result.status;
    };
    // A deferred parameter at its call or behind it would run the call again.
    const std::vector<uint8_t> head = {kOpcodeCallDeferred, 0, 1};
    // The distances start at offset 5, so -5 leads to 0, the call itself.
    EXPECT_EQ(run(Join({head, Word(2), Word(-5), Word(-5), {kOpcodeEnd}}), 0),
              kStatusCalcNotImplemented);
    // From offset 5 a distance of 4 leads to 9, which lies behind the call.
    EXPECT_EQ(
        run(Join({head, Word(2), Word(4), Word(4), {kOpcodeEnd, kOpcodeInt8, 1, kOpcodeEnd}}), 0),
        kStatusCalcNotImplemented);
    // A parameter must end before its call: here its code runs into the call.
    EXPECT_EQ(run(Join({{kOpcodeInt8, 1}, head, Word(2), Word(-7), Word(-7), {kOpcodeEnd}}), 2),
              kStatusCalcNotImplemented);
    // Two deferred parameters at one place would run the same code twice for every call
    // around them.
    EXPECT_EQ(
        run(Join({{kOpcodeInt8, 1, kOpcodeEnd}, head, Word(2), Word(-8), Word(-8), {kOpcodeEnd}}),
            3),
        kStatusCalcNotImplemented);
    // The valid form for comparison: the distances start at 11, so -11 leads to offset 0 and -8 to
    // offset 3. Each parameter has its own code and its own end, both before the call at 6.
    EXPECT_EQ(run(Join({{kOpcodeInt8, 1, kOpcodeEnd, kOpcodeInt8, 2, kOpcodeEnd},
                        head,
                        Word(2),
                        Word(-11),
                        Word(-8),
                        {kOpcodeEnd}}),
                  6),
              0);
    // Functions that evaluate a parameter again and again, nested: the step limit ends it.
    EXPECT_DOUBLE_EQ(Evaluate(u"BOTH(BOTH(1;2);BOTH(3;4.5))").number, 4.5);
    // Each WINDOW evaluates its deferred parameter 40 times, so four nested ones would reach the 5
    // as often as 40^4 = 2,560,000 times. The lower limit stops that early. The call answers the
    // previous limit, which is put back afterwards because it would apply to later tests as well.
    const int64_t limit = CInterpreter::SetStepLimit(100000);
    EXPECT_EQ(Evaluate(u"WINDOW(1;2;WINDOW(1;2;WINDOW(1;2;WINDOW(1;2;5))))").status,
              kStatusCalcNotImplemented);
    CInterpreter::SetStepLimit(limit);
}
