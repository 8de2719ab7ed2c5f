// The formula service: formulas made by message become records of the receiver's formula list,
// deliver their values, give their text back, are replaced and deleted; changes run on through
// the recalculation thread; failures of a formula become the error values of the table; value
// formats, big changes, the damaged-version check and the time triggers.
#include "storage/address_lists/var_addr_list.h"
#include "calc/dependency/dependency_store.h"
#include "calc/format/format_list.h"
#include "calc/formula/formula_transfer.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_fixture.h"
#include "calc/tests/formula/formula_service_world.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/number_text/date_time.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "host/kernel/clock.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Functions whose calls fail in the ways an interpretation can fail.
enum : uint32_t {
    // The ids have to stay in one unbroken run, because GetFunctionDesc below accepts whatever
    // lies between the first and the last of them.
    kFnError10 = 1,
    kFnConversion = 2,
    kFnCancel = 3,
    kFnBusy = 4,
    kFnNoError = 5,
    kFnOther = 6,
    kFnErrorCode = 7,
};

// A function group whose calls all end in an exception and never fill in a result. SetUp registers
// a name for each id, so a test reaches a kind of failure by writing that name as a formula.
class CFailingGroup final : public CFunctionGroup {
public:
    CFailingGroup() : CFunctionGroup(0x4641494C, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        desc->flags = kFunctionFlagNoParameters;
        return id >= kFnError10 && id <= kFnErrorCode;
    }
    void StdFunctionCall(uint32_t id, TVStackElement*, TVStackElement*, int, CObject*,
                         uint32_t) override {
        // There is no break because every branch leaves by throwing. kFnNoError throws an error
        // with status 0, which the calculation has to tell apart from a real failure.
        switch (id) {
        case kFnError10:
            ThrowError(static_cast<int32_t>(0x800B88A8));
        case kFnConversion:
            ThrowConversionException(kTypeDouble, kTypeUnicodeText);
        case kFnCancel:
            Cancel();
        case kFnBusy:
            ThrowError(kStatusCalcDocumentBusy);
        case kFnNoError:
            ThrowError(0);
        case kFnOther:
            ThrowNotSupportedException();
        default:
            ThrowError(static_cast<int32_t>(0x800B8828));
        }
    }
};

// The time function of the minutes trigger, in a group under the built-in group's id (until
// the date functions come): it answers the minute of the host clock and keeps its users.
class CClockGroup final : public CFunctionGroup {
public:
    CClockGroup() : CFunctionGroup(kBuiltinFunctionGroupId, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        // The dependencies flag puts a formula that calls the function on the function's chain in
        // the module document; the timer test looks the chain up through GetFuncDeps.
        desc->flags = kFunctionFlagNoParameters | kFunctionFlagDependencies;
        return id == kFunctionTriggerMinutes;
    }
    void StdFunctionCall(uint32_t, TVStackElement* result, TVStackElement*, int, CObject*,
                         uint32_t) override {
        // Whole minutes as a number: at 125 seconds the answer is 2. Pinning the host clock
        // therefore fixes the value as well.
        result->SetNumber(kTypeDouble, std::floor(Sorvex::GetCurrentAbsoluteTime() / 60));
    }
};

// A timer service on the test's clock: timers fire when the test says so.
// Holds its function, as the desktop's timers do, until the last reference of it goes.
class XTestTimer final : public Sorvex::ITimer {
public:
    // The timer takes a reference on its function and gives it back when its own count reaches 0.
    // As long as somebody holds the timer, the function and whatever the function holds stay
    // alive.
    XTestTimer(double at, Sorvex::ITimerFunction* function) : fireTime(at), function(function) {
        function->AddRef();
    }
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    // Reaching 0 releases the function but does not delete the timer, so a test can still read
    // refs and invalidated afterwards.
    int32_t Release() override { // the timer service owns the memory
        if (--refs == 0) function->Release();
        return refs;
    }
    bool IsOneShot() override { return false; }
    // The interval itself is ignored. What counts for the tests is that setting it, like setting a
    // fire time, arms the timer again.
    void SetInterval(double) override { armed = true; }
    void SetTolerance(double) override {}
    void SetFireTime(double at) override {
        fireTime = at;
        armed = true;
    }
    void Invalidate() override {
        armed = false;
        invalidated = true;
    }
    void Fire() {
        // Cleared before the call, not after it: if armed is true once Fire returns, the function
        // has armed the timer again from inside its callback.
        armed = false;
        function->Fire(this);
    }
    double fireTime;
    Sorvex::ITimerFunction* function;
    bool armed = true;
    bool invalidated = false;
    // The first reference belongs to whoever called CreateTimerAt; the service's vector owns the
    // memory and counts for nothing here.
    int32_t refs = 1;
};

// Stands in for the timer service without any waiting. It lives as a member of TClockScope, so its
// reference counts are constants and a Release never deletes it.
class XTestTimerService final : public Sorvex::ITimerService {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == IID_ITimerService || iid == IID_IVLUnknown ? this : nullptr;
    }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    // The two forms with intervals answer no timer; the triggers under test use CreateTimerAt.
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    Sorvex::ITimer* CreateOneShotTimer(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    Sorvex::ITimer* CreateTimerAt(double at, Sorvex::ITimerFunction* function,
                                  const TGUID&) override {
        // The timers are held by pointer, so one handed out stays at its address when the vector
        // grows. They are kept until the service goes, also after being invalidated, which lets
        // tests count how many were ever made.
        timers.push_back(std::make_unique<XTestTimer>(at, function));
        return timers.back().get();
    }
    std::vector<std::unique_ptr<XTestTimer>> timers;
};

// Registers the test's timer service, the clock group and the trigger starter while it lives.
class TClockScope {
public:
    // Puts everything in place that a time trigger needs, in the order service, group, name,
    // starter. Construct it before creating a formula that calls MINUTE, since the name is known
    // from here on.
    TClockScope() {
        registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        if (registry) registry->RegisterService(kTimerServiceId, &timers);
        clock = new CClockGroup;
        CFunctionGroupList::Complete()->Add(clock);
        CFunctionNameList::Complete()->Add(u"MINUTE", u"MINUTE", clock, kFunctionTriggerMinutes);
        // The setter answers the starter that was installed before, so it is called with nullptr
        // first to learn what the destructor has to put back.
        before = SetCalcTriggerStarter(nullptr);
        CFormulaService::InstallTriggerStarter();
    }
    // Undoes the constructor. The timer service is unregistered in the body because the member
    // timers is destroyed right after it, and the registry would be left with a dead pointer.
    ~TClockScope() {
        PinHostClock(false);
        SetCalcTriggerStarter(before);
        if (CFunctionGroupList* groups = CFunctionGroupList::Existing()) groups->RemoveGroup(clock);
        clock->Release();
        if (registry) {
            registry->UnregisterService(kTimerServiceId, &timers);
            registry->Release();
        }
    }
    // The registry holds the address of the member timers, so a copied scope would unregister the
    // wrong object and release the group and registry twice.
    TClockScope(const TClockScope&) = delete;
    TClockScope& operator=(const TClockScope&) = delete;

    XTestTimerService timers;
    ISorvexServiceRegistry* registry = nullptr;
    CClockGroup* clock = nullptr;
    TStartCalcTrigger before = nullptr;
};

class FormulaServiceTest : public FormulaTest {
protected:
    // The base fixture's world must exist first, as the module document gets its store from it and
    // the sheet is made in that store. The service comes from scope, and the thread at the end is
    // given that service.
    void SetUp() override {
        FormulaTest::SetUp();
        scope = std::make_unique<TRecalcServiceScope>();
        CCalcModule::ModuleDoc(world->document)->SetStore(world->container);
        service = scope->service;
        sheet = MakeSheet(world->container, &sheetCluster);
        calc = &sheet->calc;
        failing = new CFailingGroup;
        CFunctionNameList* names = CFunctionNameList::Complete();
        const std::pair<const char16_t*, uint32_t> entries[] = {
            {u"ERRTEN", kFnError10},   {u"BADCONV", kFnConversion}, {u"CANCELS", kFnCancel},
            {u"BUSY", kFnBusy},        {u"NOERROR", kFnNoError},    {u"OTHER", kFnOther},
            {u"ERRCODE", kFnErrorCode}};
        for (const auto& [name, id] : entries)
            names->Add(name, name, failing, id);
        CFunctionGroupList::Complete()->Add(failing);
        // A thread without loom, driven by the test.
        thread = new CRecalcThread(nullptr, service);
    }
    // Takes things down roughly in the reverse order: the thread before the service it was given,
    // the interpreter's stacks before the world, and scope, which the service came from, after the
    // sheets. The base fixture is last because SetUp called it first.
    void TearDown() override {
        thread->Release();
        CInterpreter::CloseStacks();
        world.reset();
        failing->Release();
        sheetCluster.DisposeClusterObjects();
        sheetCluster = RClusterItem();
        for (RClusterItem& cluster : extraSheets)
            cluster.DisposeClusterObjects();
        extraSheets.clear();
        scope.reset();
        FormulaTest::TearDown();
    }

    // Runs the thread until it has nothing left to do.
    void Run() {
        // Step answers false when nothing is left. The limit ends a recalculation that keeps
        // queuing itself, so that such an error shows up as a failed expectation and not as a test
        // that never returns.
        for (int n = 0; n < 100000 && thread->Step(); ++n) {
        }
    }

    TAddress At(uint32_t part) const { return TAddress(sheet, part); }

    // Sends the message to the service: the handler's answer, or the status it threw.
    int32_t Send(TMessage* m) {
        // Turns a thrown exception into a number that can be compared: the code of an error
        // exception, -1 for another class. The caught object belongs to the handler, which must
        // release it after reading the code.
        try {
            return service->Message(m);
        } catch (CException* e) {
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            return code;
        }
    }

    // Sends msgCreateFormula; answers the compiled flag (false when the message failed).
    bool Create(const std::u16string& text, uint32_t part, bool r1c1 = false, int16_t format = 0,
                uint16_t flags = 0) {
        // Builds the message by hand as a caller would and leaves the handler's status in the
        // field status. Flags, R1C1 and format are appended when they are not zero or false, so a
        // plain call also tests how their absence is handled.
        CStr* string = new CStr(text.c_str());
        TValue receiver;
        At(part).ToValue(&receiver);
        bool compiled = false;
        TValue compiledRef;
        // The handler reports through the address of the local flag. It starts as false and stays
        // so when the message fails, which is why the answer is false for a parse error and for an
        // empty text alike.
        compiledRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&compiled));
        TMessage m(kMsgCreateFormula, nullptr);
        m.AppendMessage(1, kElemDirectObject, kEncodeObject, static_cast<CObject*>(string),
                        uint32_t{0});
        m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
        m.AppendMessage(1, kElemCompiled, kEncodeCopy, &compiledRef);
        if (flags)
            m.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags, uint32_t{flags});
        if (r1c1) m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, 1u);
        if (format)
            m.AppendMessage(1, kElemFormatIndex, kEncode32, kTypeFormatIndex,
                            static_cast<uint32_t>(format));
        // The string is still needed by Send, so the message must hold its own reference; this
        // gives up the one from new.
        string->Release();
        status = Send(&m);
        return compiled;
    }

    std::u16string Text(uint32_t part, bool r1c1 = false) {
        // The text starts with a word that no test expects. If the handler left it untouched, the
        // result would be \"stale\" and not the empty text that stands for no formula.
        CStr* text = new CStr(u"stale");
        TValue receiver;
        At(part).ToValue(&receiver);
        TMessage m(kMsgGetFormulaText, nullptr);
        m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
        m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text),
                        uint32_t{0});
        if (r1c1) m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, 1u);
        status = Send(&m);
        std::u16string out = text->ToUTF16();
        text->Release();
        return out;
    }

    CFormulaList* List() {
        CFormulaList* list = calc->FormulaListField();
        // The sheet's field can hold a marker that means the list was not looked up yet. It is no
        // list to call, so it is answered as nullptr like a missing one.
        return list == CCalcInterface::kFormulaListNotLookedUp ? nullptr : list;
    }
    std::vector<uint8_t> RecordOf(uint32_t part) {
        std::vector<uint8_t> bytes;
        // Copies the record out of the list; the answer is empty if there is no list or the cell
        // has no valid record. Check the size before reading it with Word or Long, which do not
        // look at the bounds.
        if (List()) List()->RecordBytes(calc->GetFormulaAddr(part), &bytes);
        return bytes;
    }
    static uint16_t Word(const std::vector<uint8_t>& r, size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, r.data() + at, 2);
        return v;
    }
    static uint32_t Long(const std::vector<uint8_t>& r, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, r.data() + at, 4);
        return v;
    }
    // The parts in the order in which their values arrived, so a test can check the order of
    // calculation and that no formula ran twice.
    std::vector<uint32_t> DeliveredParts() const {
        std::vector<uint32_t> parts;
        for (const auto& d : calc->delivered)
            parts.push_back(d.part);
        return parts;
    }

    std::unique_ptr<TRecalcServiceScope> scope;
    CFormulaService* service = nullptr;
    RClusterItem sheetCluster;
    CSheet* sheet = nullptr;
    TSheetInterface* calc = nullptr;
    CFailingGroup* failing = nullptr;
    CRecalcThread* thread = nullptr;
    // What the last Create or Text got back from Send; a later call overwrites it.
    int32_t status = 0;

    // Another sheet of the world's document (or of the container given).
    CSheet* NewSheet(CMemoryClusterStore* container = nullptr) {
        // The cluster item is put into extraSheets first and filled in place. A deque does not
        // move its elements when it grows at the end, so the address given to MakeSheet stays good
        // as more sheets follow.
        extraSheets.emplace_back();
        return MakeSheet(container ? container : world->container, &extraSheets.back());
    }
    std::deque<RClusterItem> extraSheets;

    // Clones the sheet's list for `to` (whose owner copies the formula numbers, as a cloned
    // component does) and runs the transfer phase: the copy and the status the phase threw.
    CFormulaList* CloneTo(CSheet* to, int32_t* thrown) {
        // Cloning takes two calls with one parameter block. The first, on the source with the new
        // sheet as destination, makes a copy whose references are not taken yet. The second, on
        // the copy in the transfer phase, has the source list as destination and takes them.
        TClonePB pb;
        pb.destination = to;
        auto* copy = static_cast<CFormulaList*>(List()->Clone(&pb));
        EXPECT_TRUE(copy->ReferencesNotTaken());
        // The copy keeps the source's record indexes, so the new sheet can use the source's
        // cell-to-index table as it is. It must be there before the transfer phase works on the
        // records.
        to->calc.formulas = calc->formulas;
        pb.phase = kClonePhaseTransfer;
        pb.destination = List();
        *thrown = 0;
        try {
            copy->Clone(&pb);
        } catch (CException* e) {
            *thrown = e->IsA(kCErrorExceptionClassTag)
                          ? static_cast<CErrorException*>(e)->ErrorCode()
                          : -1;
            e->Release();
        }
        // The phase counts as done even if it threw, so the copy must not go on reporting
        // references that are still to be taken.
        EXPECT_FALSE(copy->ReferencesNotTaken());
        return copy;
    }
    // Asks the list directly and not through a message, which also works for a copied list that
    // its sheet does not have in its list field.
    std::u16string RecordText(CFormulaList* list, int32_t index) {
        CStr text;
        list->RecordText(index, 0, &text);
        return text.ToUTF16();
    }
};

constexpr uint32_t kA1 = SheetCell('A', 1);
constexpr uint32_t kB1 = SheetCell('B', 1);
constexpr uint32_t kC1 = SheetCell('C', 1);
constexpr uint32_t kD1 = SheetCell('D', 1);

TEST_F(FormulaServiceTest, ACreatedFormulaIsARecordThatDeliversItsValueAndText) {
    calc->SetNumber(kB1, 2);
    EXPECT_TRUE(Create(u"B1+1", kA1));
    EXPECT_EQ(status, 0);
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(List()->BelongsToObject());
    const int32_t index = calc->GetFormulaAddr(kA1);
    // Indexes start at 1; GetFormulaAddr answers 0 for a cell without a formula, as the tests
    // below rely on.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(calc->resultFlags[kA1] & 1, 1);
    const std::vector<uint8_t> r = RecordOf(kA1);
    ASSERT_GE(r.size(), 16u);
    TFormulaRecord layout;
    ASSERT_TRUE(
        CFormulaList::RecordLayout(r.data(), static_cast<uint32_t>(r.size()), false, &layout));
    EXPECT_EQ(layout.headerSize, 12);
    EXPECT_EQ(Long(r, 8), kA1) << "the receiver part follows the four words";
    // The low 14 bits of the first word are the offset where the code ends. A value above 12 means
    // that there is code behind the 12-byte header of a sheet's record.
    EXPECT_GT(Word(r, 0) & 0x3FFF, 12) << "the code follows the header";
    EXPECT_EQ(Word(r, 2) & 0x8000, 0) << "a part table, not full addresses";
    EXPECT_EQ(layout.referenceCount, 1);
    // The low 15 bits of the second word are the offset of the reference table, and its single
    // entry is the part of B1. The sheet itself is not stored, because a list that belongs to an
    // object needs no item ids.
    EXPECT_EQ(Long(r, Word(r, 2) & 0x7FFF), kB1);
    EXPECT_EQ(Word(r, 4), 0) << "no functions";
    // One reference of 4 bytes ends the record: no bytes are left over behind the table.
    EXPECT_EQ(layout.referenceStart + 4, static_cast<int32_t>(r.size()));
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_EQ(calc->delivered[0].part, kA1);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 3);
    EXPECT_EQ(Text(kA1), u"B1+1");
    EXPECT_EQ(calc->lastTextFlags & kFormulaR1C1, 0);
    // The test's sheet prints a reference the same way in both notations, so the text cannot show
    // the difference. The flags that reached the sheet do.
    EXPECT_EQ(Text(kA1, true), u"B1+1");
    EXPECT_EQ(calc->lastTextFlags & (kFormulaR1C1 | kFormulaR1C1Asked),
              kFormulaR1C1 | kFormulaR1C1Asked)
        << "R1C1 asked for reaches the references";
    EXPECT_EQ(Text(kC1), u"") << "no formula: an empty text";
}

TEST_F(FormulaServiceTest, ANewFormulaReplacesTheRecordAndAnEmptyTextDeletesIt) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    ASSERT_TRUE(Create(u"5", kC1));
    const int32_t index = calc->GetFormulaAddr(kA1);
    // The sheet counts how often a cell is referred to. Following this count through replacing,
    // deleting and failing shows whether references are given back.
    EXPECT_EQ(calc->uses[kB1], 1);
    ASSERT_TRUE(Create(u"B1*10", kA1));
    EXPECT_EQ(calc->GetFormulaAddr(kA1), index) << "replaced at its index";
    // The new formula takes a use of B1 and the old one returns its own, so the count stays at 1.
    // A 2 would mean a leaked reference, a 0 one returned too often.
    EXPECT_EQ(calc->uses[kB1], 1) << "the old record's reference was given back";
    EXPECT_DOUBLE_EQ(calc->delivered.back().number, 20);
    EXPECT_EQ(Text(kA1), u"B1*10");
    // Nothing was compiled, so the flag is false, yet the message succeeded: status tells this
    // from a parse failure.
    EXPECT_FALSE(Create(u"", kA1));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calc->GetFormulaAddr(kA1), 0);
    EXPECT_FALSE(List()->ElementValid(index));
    EXPECT_EQ(calc->uses[kB1], 0);
    EXPECT_EQ(Text(kA1), u"");
    // A parse failure leaves no record and gives the references back.
    EXPECT_FALSE(Create(u"B1+", kD1));
    EXPECT_NE(status, 0);
    EXPECT_EQ(calc->GetFormulaAddr(kD1), 0);
    EXPECT_EQ(calc->uses[kB1], 0);
}

// Checking a text compiles it and keeps nothing: no record, no reference taken, nothing
// delivered; a text that does not compile throws the parser's exception.
TEST_F(FormulaServiceTest, ACheckedTextIsCompiledButKeptNowhere) {
    calc->SetNumber(kB1, 2);
    // An accepted text gives no answer at all; the empty text counts as accepted too. Refusal
    // comes as an exception, so returning normally is the first thing tested here.
    service->CheckFormulaText(u"B1+1", At(kA1), 0);
    service->CheckFormulaText(u"", At(kA1), 0);
    EXPECT_EQ(calc->GetFormulaAddr(kA1), 0);
    EXPECT_EQ(calc->uses[kB1], 0);
    EXPECT_TRUE(calc->delivered.empty());
    bool refused = false;
    try {
        service->CheckFormulaText(u"B1+", At(kD1), 0);
    } catch (CException* e) {
        // The exception's class matters: a caller of the check has to see that the text was at
        // fault, which another kind of error would not say.
        refused = e->IsA(kCFormulaParserExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(calc->GetFormulaAddr(kD1), 0);
    EXPECT_EQ(calc->uses[kB1], 0);
    // The parser is left ready for the next formula.
    EXPECT_TRUE(Create(u"B1+1", kA1));
    EXPECT_DOUBLE_EQ(calc->delivered.back().number, 3);
}

TEST_F(FormulaServiceTest, TheDocumentListKeepsTheReceiverItemInItsHeader) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(world->document);
    CFormulaList* list = module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->BelongsToObject());
    const uint8_t code[] = {1, 2, 3};
    // The three code bytes are filler, never run here; the test is about the header. The record is
    // built with the receiver's part, and the item comes with the address given to StoreRecord.
    const std::vector<uint8_t> record = CFormulaList::BuildRecord(
        true, 0, kC1, code, sizeof code, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    const int32_t index = list->StoreRecord(0, record, {TAddress(sheet, 0)});
    std::vector<uint8_t> stored;
    ASSERT_TRUE(list->RecordBytes(index, &stored));
    // A document list's header has 16 bytes, so the text offset is 16 + 3 = 19. The receiver's
    // item id lies at byte 8 and its part at 12, where a sheet's record has the part at 8.
    EXPECT_EQ(Word(stored, 0), 16 + sizeof code);
    EXPECT_EQ(Long(stored, 8),
              Sorvex::ReferredItemId(list->ClusterItem(), TAddress(sheet, 0).Item()));
    EXPECT_NE(Long(stored, 8), 0u) << "the receiver's stored id";
    EXPECT_EQ(Long(stored, 12), kC1);
    TAddress receiver;
    // Reading joins the two halves again: the item from the stored id and the part from the header
    // give back the sheet's cell C1.
    EXPECT_TRUE(list->RecordReceiver(index, &receiver));
    EXPECT_EQ(receiver, TAddress(sheet, kC1));
    list->RemoveRecord(index);
}

TEST_F(FormulaServiceTest, ValueFormulasTakeNumbersAndTextsOnly) {
    TValueList numbers;
    numbers.ConvertToList(3);
    for (double d : {1.0, 2.0, 3.0}) {
        TValue v(kTypeDouble, &d, 8, false);
        numbers.AddElement(&v, true);
    }
    std::vector<TValue*> held;
    const std::vector<uint8_t> source = CFormulaService::MakeValueSource(&numbers, &held);
    // A token is one byte followed by a field the size of a pointer, and one-byte separators stand
    // between tokens. With 8-byte pointers that makes 3 * 9 + 2 = 29 bytes, the first separator
    // being at offset 9.
    EXPECT_EQ(source.size(), 3 * (1 + sizeof(uintptr_t)) + 2) << "3 tokens, 2 separators";
    EXPECT_EQ(source[1 + sizeof(uintptr_t)], kValueSeparator);
    // The values handed out in held are the caller's to release, once the source built from them
    // is no longer needed.
    for (TValue* v : held)
        v->Release();
    held.clear();

    TValueList mixed;
    mixed.ConvertToList(2);
    double one = 1;
    TValue number(kTypeDouble, &one, 8, false);
    TValue other(kTypeBoolean, uintptr_t{1});
    mixed.AddElement(&number, true);
    mixed.AddElement(&other, true);
    // One element that is neither number nor text spoils the whole list. The number before it must
    // not stay behind in held, as a caller that sees an empty source has nothing to release.
    EXPECT_TRUE(CFormulaService::MakeValueSource(&mixed, &held).empty());
    EXPECT_TRUE(held.empty());

    // Through the message: a number arrives as the receiver's value; the mixed list makes no
    // formula.
    double seven = 7;
    TValue number7(kTypeDouble, &seven, 8, false);
    TValue receiver;
    At(kA1).ToValue(&receiver);
    TMessage m(kMsgCreateTValueFormula, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, &number7);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    EXPECT_EQ(Send(&m), 0);
    EXPECT_NE(calc->GetFormulaAddr(kA1), 0);
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 7);
    TMessage none(kMsgCreateTValueFormula, nullptr);
    none.AppendMessage(1, kElemDirectObject, kEncodeCopy, &mixed);
    none.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    EXPECT_EQ(Send(&none), 0);
    // The mixed list yields an empty source, which works like the empty text: the formula made
    // from the 7 just before is deleted and the message still succeeds.
    EXPECT_EQ(calc->GetFormulaAddr(kA1), 0) << "an empty source deletes the formula";

    // Three numbers through the message: one formula whose value is the list of the three.
    calc->delivered.clear();
    TMessage three(kMsgCreateTValueFormula, nullptr);
    three.AppendMessage(1, kElemDirectObject, kEncodeCopy, &numbers);
    three.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    EXPECT_EQ(Send(&three), 0);
    EXPECT_NE(calc->GetFormulaAddr(kA1), 0);
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_EQ(calc->delivered[0].part, kA1);
    // The value is read from the sheet's own table, since a list does not fit the single number
    // kept with a delivery.
    TValue& delivered = calc->values[kA1];
    ASSERT_EQ(delivered.Kind(), kKindList);
    auto* list = static_cast<TValueList*>(&delivered);
    ASSERT_EQ(list->ElementCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        // Elements are counted from 1, and NthElement hands out a reference that has to be
        // released.
        TValue* element = list->NthElement(i);
        ASSERT_NE(element, nullptr);
        EXPECT_DOUBLE_EQ(element->GetDouble(), i);
        element->Release();
    }
    // The values turn into an ordinary formula whose text can be asked for, written with the
    // language's separator.
    EXPECT_EQ(Text(kA1), u"1;2;3");
}

TEST_F(FormulaServiceTest, AChangeRunsThroughTheThreadInDependencyOrder) {
    calc->SetNumber(kB1, 2);
    // C1 is created first, so the order of creation differs from the order of dependency. If the
    // queue simply followed the indexes, C1 would be calculated from the old A1.
    ASSERT_TRUE(Create(u"A1*2", kC1)); // before its source exists
    ASSERT_TRUE(Create(u"B1+1", kA1));
    ASSERT_TRUE(Create(u"C1+A1", kD1));
    Run();
    calc->delivered.clear();
    calc->SetNumber(kB1, 10);
    service->RecalcDependee(At(kB1), true);
    Run();
    // B1 = 10 gives A1 = 11, then C1 = 22, then D1 = 22 + 11 = 33. D1 depends on both others, yet
    // it appears once and last: it waits until both are up to date.
    EXPECT_EQ(DeliveredParts(), (std::vector<uint32_t>{kA1, kC1, kD1}));
    EXPECT_DOUBLE_EQ(calc->Number(kA1), 11);
    EXPECT_DOUBLE_EQ(calc->Number(kC1), 22);
    EXPECT_DOUBLE_EQ(calc->Number(kD1), 33);
}

TEST_F(FormulaServiceTest, WithoutAutomaticCalculationOnlyRecalcAllRuns) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    TValue off(kTypeBoolean, uintptr_t{0});
    world->document->SetDocuProperty(kDocuPropAutoCalculation, &off);
    // SetDocuProperty changes the stored setting, and the service is told about it by hand. The
    // next test sets the property in the way that informs the service by itself.
    service->DocuPropChanged(kDocuPropAutoCalculation, world->document);
    calc->delivered.clear();
    calc->SetNumber(kB1, 5);
    service->RecalcDependee(At(kB1), true);
    Run();
    EXPECT_TRUE(calc->delivered.empty());
    // An explicit request for all formulas runs although automatic calculation is off. It reads B1
    // as it is now, so the result is 5 + 1 = 6.
    TMessage m(kMsgRecalcAllFormulas, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeObject, static_cast<CObject*>(world->document),
                    uint32_t{0});
    m.AppendMessage(1, kElemAllFormulas, kEncode32, kTypeBoolean, 1u);
    EXPECT_EQ(Send(&m), 0);
    Run();
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 6);
    // Turning automatic calculation on again recalculates every formula.
    calc->delivered.clear();
    // Nobody reports this change through RecalcDependee. The 8 delivered below therefore comes
    // from turning the setting on, which recalculates without being told what changed.
    calc->SetNumber(kB1, 7);
    TValue on(kTypeBoolean, uintptr_t{1});
    world->document->SetDocuProperty(kDocuPropAutoCalculation, &on);
    service->DocuPropChanged(kDocuPropAutoCalculation, world->document);
    Run();
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 8);
}

TEST_F(FormulaServiceTest, ADocumentSettingChangedAsAPropertyReachesTheCalculation) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    // Set as a property, the document tells the calculation without further help.
    TValue off(kTypeBoolean, uintptr_t{0});
    ASSERT_EQ(world->document->SetProperty(kDocuPropAutoCalculation, &off, nullptr), 0x3C028);
    calc->delivered.clear();
    calc->SetNumber(kB1, 5);
    // This request is dropped while calculation is off. Turning it on delivers 5 + 1 = 6 without a
    // second request.
    service->RecalcDependee(At(kB1), true);
    Run();
    EXPECT_TRUE(calc->delivered.empty()) << "automatic calculation is off";
    TValue on(kTypeBoolean, uintptr_t{1});
    ASSERT_EQ(world->document->SetProperty(kDocuPropAutoCalculation, &on, nullptr), 0x3C028);
    Run();
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 6);
}

TEST_F(FormulaServiceTest, AListOutsideEveryDocumentRegistersAndQueuesNothing) {
    // Made without a document, so the list counts as scrap although it has a sheet as its owner.
    CFormulaList* scrap = new CFormulaList(nullptr, sheet, 0, 0);
    EXPECT_TRUE(scrap->IsScrap());
    EXPECT_FALSE(scrap->RegistersDependencies());
    const uint8_t code[] = {kOpcodeInt8, 1, kOpcodeEnd};
    const std::vector<uint32_t> parts = {kB1};
    const std::vector<uint8_t> record = CFormulaList::BuildRecord(
        false, 0, kA1, code, sizeof code, nullptr, 0, nullptr, nullptr, &parts, nullptr, 0);
    const int32_t index = scrap->StoreRecord(0, record, {});
    // The record does refer to B1, and registering is asked for directly; the list itself has to
    // decline. The same holds for the request to recalculate it by list and index below.
    scrap->RecordDependencies(index, true);
    EXPECT_EQ(calc->deps.count(kB1), 0u) << "no dependency registered";
    service->RecalcDependee(scrap, static_cast<uint32_t>(index), false);
    Run();
    EXPECT_TRUE(calc->delivered.empty()) << "never queued";
    scrap->RemoveRecord(index);
    scrap->Release();
}

TEST_F(FormulaServiceTest, OwnerFlagsDecideWhatRecalcAllTakes) {
    ASSERT_TRUE(Create(u"1", kA1));
    ASSERT_TRUE(Create(u"2", kC1));
    calc->ownerFlags[kC1] = 2;
    struct Case {
        CObject* target;
        bool all;
        std::vector<uint32_t> parts;
    } cases[] = {{world->document, true, {kA1}}, {sheet, false, {kA1, kC1}}};
    // With the owner flag 2, C1 is left out when the whole document is recalculated with the all
    // flag, but taken when its sheet is recalculated without it. The parts are sorted because the
    // two formulas do not depend on each other and their order means nothing.
    for (const Case& c : cases) {
        calc->delivered.clear();
        service->RecalcAllFormulas(nullptr, c.target, c.all);
        Run();
        std::vector<uint32_t> parts = DeliveredParts();
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, c.parts) << c.all;
    }
}

TEST_F(FormulaServiceTest, SkippedDependentsAreListedButNotRecalculated) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    ASSERT_TRUE(Create(u"7", kC1));
    Run();
    // The dependents of B1 are kept in this store, and the sheet's deps table holds the index
    // where they are found.
    CDependencyStore* store = service->CreateDepStore(sheet, 0);
    ASSERT_NE(store, nullptr);
    const int32_t index = calc->deps[kB1];
    ASSERT_NE(index, 0);
    // The formula of C1 listed as skipped.
    calc->deps[kB1] = store->AddDependent(
        index, TAddress(List(), static_cast<uint32_t>(calc->GetFormulaAddr(kC1))), kRefFlagKind30);
    calc->delivered.clear();
    service->RecalcDependee(At(kB1), true);
    Run();
    EXPECT_EQ(DeliveredParts(), std::vector<uint32_t>{kA1});
    TValueList listed;
    listed.ConvertToList(2);
    // Listing counts both dependents, A1 and the skipped C1, while the recalculation above
    // delivered A1 alone.
    service->ListOfDependencies(store, calc->deps[kB1], 0, nullptr, &listed);
    EXPECT_EQ(listed.ElementCount(), 2);
}

TEST_F(FormulaServiceTest, WithTheStopCounterUpAFormulaIsStoredNotCalculated) {
    // While calculation is stopped, the formula compiles and is stored, but running the thread
    // afterwards delivers nothing: it was not queued either.
    service->StartStopCalculations(false);
    EXPECT_TRUE(Create(u"4", kA1));
    EXPECT_NE(calc->GetFormulaAddr(kA1), 0);
    Run();
    EXPECT_TRUE(calc->delivered.empty());
    service->StartStopCalculations(true);
    // After the restart the value arrives during Create itself, without a Run.
    EXPECT_TRUE(Create(u"4", kA1));
    EXPECT_EQ(calc->delivered.size(), 1u);
}

TEST_F(FormulaServiceTest, ASelfReferenceWithoutDependencyIsQueued) {
    // The sheet reports A1 as a cell that must not depend on itself. Without that, a formula in A1
    // that reads A1 would be its own dependent and start itself again with every result.
    calc->selfParts.insert(kA1);
    calc->SetNumber(kA1, 1);
    // Stored without calculating, so that the delivery seen below comes from the trigger and not
    // from the creation. The formula then reads A1 = 1 and delivers 2.
    ASSERT_TRUE(Create(u"A1+1", kA1, false, 0, kFormulaNoCalculation));
    EXPECT_TRUE(calc->delivered.empty());
    EXPECT_EQ(calc->deps.count(kA1), 0u) << "no dependency on itself";
    service->TriggerSelfForNoSelfDep(List(), calc->GetFormulaAddr(kA1));
    calc->propagate = false;
    Run();
    ASSERT_EQ(calc->delivered.size(), 1u);
    EXPECT_DOUBLE_EQ(calc->delivered[0].number, 2);
    // Without the flag nothing is queued.
    calc->selfParts.clear();
    calc->delivered.clear();
    service->TriggerSelfForNoSelfDep(List(), calc->GetFormulaAddr(kA1));
    Run();
    EXPECT_TRUE(calc->delivered.empty());
}

TEST_F(FormulaServiceTest, FailuresBecomeTheErrorValuesOfTheTable) {
    // The code delivered is not always the code thrown: ERRTEN throws 0x800B88A8 and arrives as
    // 0x800B88B8, while ERRCODE arrives unchanged as 0x800B8828. NOERROR throws status 0 and
    // delivers no value.
    struct Case {
        const char16_t* text;
        uint32_t code; // 0: no value
    } cases[] = {{u"ERRTEN", 0x800B88B8},
                 {u"BADCONV", 0x800B8838},
                 {u"OTHER", 0x800B88C8},
                 {u"ERRCODE", 0x800B8828},
                 {u"NOERROR", 0}};
    for (const Case& c : cases) {
        calc->delivered.clear();
        // Create answers true because the text compiles; failing is a matter of the calculation.
        // The label takes the first five characters, so a name added to the table needs at least
        // five.
        EXPECT_TRUE(Create(c.text, kA1)) << std::string(c.text, c.text + 5);
        if (c.code == 0) {
            EXPECT_TRUE(calc->delivered.empty());
            continue;
        }
        ASSERT_EQ(calc->delivered.size(), 1u);
        EXPECT_EQ(calc->delivered[0].type, kTypeCalcError);
        EXPECT_EQ(calc->delivered[0].code, c.code);
    }
    // A cancellation and a busy document reach the caller; the stack is back at its level.
    for (const char16_t* text : {u"CANCELS", u"BUSY"}) {
        // Created without calculating, so that the exception comes out of the direct call below,
        // where the interpreter's level can be compared before and after.
        ASSERT_TRUE(Create(text, kA1, false, 0, kFormulaNoCalculation));
        const int32_t level = CInterpreter::CurrentLevel();
        bool thrown = false;
        try {
            List()->CalculateAndStore(calc->GetFormulaAddr(kA1), 0);
        } catch (CException* e) {
            thrown = true;
            e->Release();
        }
        EXPECT_TRUE(thrown);
        // The exception passes through the interpreter, which has to take its stack back down on
        // the way. A level left raised would stay with every later formula.
        EXPECT_EQ(CInterpreter::CurrentLevel(), level);
        // The record was released and the list unlocked: the next formula calculates.
        calc->delivered.clear();
        ASSERT_TRUE(Create(u"9", kC1));
        ASSERT_EQ(calc->delivered.size(), 1u);
        EXPECT_DOUBLE_EQ(calc->delivered[0].number, 9);
    }
}

TEST_F(FormulaServiceTest, HiddenRecordsAreNotEvaluated) {
    ASSERT_TRUE(Create(u"3", kA1));
    const int32_t index = calc->GetFormulaAddr(kA1);
    List()->ShowHideRecord(index, false);
    calc->delivered.clear();
    // A hidden record is no error: the call answers 0 and simply does nothing.
    EXPECT_EQ(List()->CalculateAndStore(index, 0), 0);
    EXPECT_TRUE(calc->delivered.empty());
    double kept = 42;
    TValue value(kTypeDouble, &kept, 8, false);
    // Two cases answer 0 without calculating and differ in what they do to the value: a hidden
    // record leaves the 42 in place, an index without a record empties it.
    EXPECT_EQ(
        service->CalcFormula(TAddress(List(), static_cast<uint32_t>(index)), TAddress(), &value),
        0);
    EXPECT_DOUBLE_EQ(value.GetDouble(), 42) << "a hidden record leaves the value alone";
    EXPECT_EQ(service->CalcFormula(TAddress(List(), 99), TAddress(), &value), 0);
    EXPECT_EQ(value.Type(), 0u) << "an invalid index gives an empty value";
    List()->ShowHideRecord(index, true);
    EXPECT_EQ(
        service->CalcFormula(TAddress(List(), static_cast<uint32_t>(index)), TAddress(), &value),
        0);
    EXPECT_DOUBLE_EQ(value.GetDouble(), 3);
    // Sets the error without running the formula; the sheet receives it like any other result.
    List()->SetErrorValue(index);
    EXPECT_EQ(calc->delivered.back().code, 0x800B88A8u);
}

TEST_F(FormulaServiceTest, TextFormulasNeedAModuleDocument) {
    CSheet* loose = new CSheet(nullptr);
    CStr text(u"1+2");
    TVStackElement result;
    // The failure comes back as the answer and not as an exception, for the missing document here
    // as well as for a formula that fails at the end of this test.
    EXPECT_EQ(service->CalcTextFormula(&text, TAddress(loose, kA1), &result, 0),
              static_cast<int32_t>(0x800B8878));
    loose->Release();
    calc->SetNumber(kB1, 4);
    CStr sum(u"B1*2");
    // The text is compiled, calculated and dropped without entering a list. B1 is used in between,
    // and its count is back at 0 afterwards.
    EXPECT_EQ(service->CalcTextFormula(&sum, At(kA1), &result, 0), 0);
    EXPECT_DOUBLE_EQ(result.value.GetDouble(), 8);
    EXPECT_EQ(calc->uses[kB1], 0) << "the unstored record's references went back";
    CStr failing(u"ERRTEN");
    TVStackElement error;
    EXPECT_EQ(service->CalcTextFormula(&failing, At(kA1), &error, 0),
              static_cast<int32_t>(0x800B88B8));
}

TEST_F(FormulaServiceTest, FormatsMarkTheMaskAndAreRecalculated) {
    ASSERT_TRUE(Create(u"1", kA1, false, 40));
    // The mask has 32 bits: formats 1 to 31 have a bit of their own, such as bit 5 for format 5,
    // and formats from 32 on share bit 0. A set bit says that records with such a format may
    // exist, not how many.
    EXPECT_EQ(List()->FormatMask() & 1u, 1u) << "format 40 shares bit 0";
    EXPECT_EQ(List()->RecordFormatIndex(calc->GetFormulaAddr(kA1)), 40);
    TAddress receiver = At(kA1);
    calc->delivered.clear();
    EXPECT_FALSE(service->ChangeFormat(&receiver, 40));
    Run();
    EXPECT_TRUE(calc->delivered.empty()) << "the same format recalculates nothing";
    EXPECT_TRUE(service->ChangeFormat(&receiver, 5));
    Run();
    EXPECT_EQ(calc->delivered.size(), 1u);
    EXPECT_EQ(List()->FormatMask() & (1u << 5), 1u << 5);
    // The record moved from format 40 to 5, so looking for format 40 finds no user and bit 0 has
    // to be clear afterwards. Bit 5 survives the same check below, until the record's format
    // becomes 0.
    service->RecalcFormat(sheet, 40);
    EXPECT_EQ(List()->FormatMask() & 1u, 0u) << "no record has a format of 32 or more";
    service->RecalcFormat(sheet, 5);
    EXPECT_NE(List()->FormatMask() & (1u << 5), 0u) << "still in use";
    EXPECT_TRUE(service->ChangeFormat(&receiver, 0));
    EXPECT_EQ(List()->RecordFormatIndex(calc->GetFormulaAddr(kA1)), 0);
    service->RecalcFormat(sheet, 5);
    EXPECT_EQ(List()->FormatMask() & (1u << 5), 0u);
}

TEST_F(FormulaServiceTest, BigChangesAndSuspending) {
    EXPECT_FALSE(service->SuspendRecalc(thread)) << "no big change: at once";
    // The answer is the state before the call, so the first start says false and the second true.
    // Starts are not counted: after two of them a single end is enough.
    EXPECT_FALSE(service->DoingBigChange(true));
    EXPECT_TRUE(service->DoingBigChange(true));
    EXPECT_TRUE(service->InBigChange());
    EXPECT_TRUE(service->DoingBigChange(false));
    EXPECT_FALSE(service->InBigChange()) << "one end ends it";
    EXPECT_FALSE(service->DoingBigChange(false));
    // Another thread is not unregistered by mistake.
    CRecalcThread* other = new CRecalcThread(nullptr, nullptr);
    // This thread was never the registered one. Unregistering must compare the threads and not
    // just clear the entry.
    service->UnregisterRecalcThread(other);
    EXPECT_EQ(service->RecalcThread(), thread);
    other->Release();
}

TEST_F(FormulaServiceTest, DamagedVersions) {
    struct Case {
        uint8_t stamp[4];
        bool damaged;
    } cases[] = {{{4, 0x10, 0x60, 1}, true},  {{4, 0x10, 0x60, 2}, false},
                 {{4, 0x10, 0x5F, 9}, true},  {{4, 0x09, 0x80, 9}, true},
                 {{4, 0x11, 0x00, 0}, false}, {{5, 0x00, 0x00, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CFormulaService::DamagedVersion(c.stamp), c.damaged)
            << int(c.stamp[0]) << "." << int(c.stamp[1]) << "." << int(c.stamp[2]) << "."
            << int(c.stamp[3]);
}

TEST_F(FormulaServiceTest, AServiceThatGoesStopsItsRunningTriggerTimers) {
    TClockScope scope;
    ASSERT_NE(scope.registry, nullptr);
    // A service of its own, so that it can go while the fixture's service stays.
    auto* own = new CFormulaService;
    own->TriggerHours();
    ASSERT_EQ(scope.timers.timers.size(), 1u);
    // The pointer is taken before the release, and the timer's memory belongs to the test's timer
    // service. That is why it can be read after the service under test has let go of it.
    const XTestTimer* timer = scope.timers.timers[0].get();
    // The running timer held the service through its function: neither ever went, and the
    // timer went on firing.
    own->Release();
    EXPECT_TRUE(timer->invalidated) << "the service went and stopped its timer";
    EXPECT_EQ(timer->refs, 0);
}

TEST_F(FormulaServiceTest, MinuteFormulasAreRefreshedByOneTimer) {
    TClockScope scope;
    ASSERT_NE(scope.registry, nullptr);
    XTestTimerService& timers = scope.timers;
    // The timers refresh the open documents.
    auto* application = new CApplication;
    application->AddDocument(world->document);
    // Takes the document out of the application again at the end of the scope, also when an ASSERT
    // leaves the test early. It is declared after the clock scope, so it runs before the clock is
    // unpinned.
    struct TApplicationEnd {
        CApplication* application;
        CDocument* document;
        ~TApplicationEnd() {
            application->RemoveDocument(document);
            application->Release();
        }
    } applicationEnd{application, world->document};
    // A whole minute: the first firing is now.
    const int64_t minute = 1800000000 / 60 * 60;
    // The clock must stand still before the formula is created, because creating it starts the
    // trigger, which works out its first firing from the current time.
    PinHostClock(true, minute, 0);
    const double now = Sorvex::GetCurrentAbsoluteTime();
    ASSERT_TRUE(Create(u"MINUTE", kA1)) << std::hex << status;
    ASSERT_EQ(timers.timers.size(), 1u);
    EXPECT_DOUBLE_EQ(timers.timers[0]->fireTime, now);
    {
        CCalcModuleDocument* module = CCalcModule::ModuleDoc(world->document);
        // The timer finds its formulas through the module's function table: 0 would mean that the
        // function is not in it, and an empty chain would leave nothing to refresh.
        const int32_t number = module->Functions().LookupFunction(kFunctionTriggerMinutes);
        EXPECT_NE(number, 0);
        EXPECT_GT(module->GetFuncDeps(number), 0) << "the formula is on the function's chain";
    }
    service->TriggerMinutes();
    EXPECT_EQ(timers.timers.size(), 1u) << "one timer";
    EXPECT_TRUE(service->TriggerRunning(CFormulaService::kTriggerMinutes));
    // Firing recalculates the formula and arms the next whole minute.
    PinHostClock(true, minute + 61, 0);
    calc->delivered.clear();
    timers.timers[0]->Fire();
    Run();
    EXPECT_EQ(DeliveredParts(), std::vector<uint32_t>{kA1});
    EXPECT_TRUE(timers.timers[0]->armed);
    EXPECT_DOUBLE_EQ(timers.timers[0]->fireTime, now + 120);
    // Once the formula goes, the next firing invalidates the timer.
    EXPECT_FALSE(Create(u"", kA1));
    timers.timers[0]->Fire();
    EXPECT_TRUE(timers.timers[0]->invalidated);
    EXPECT_FALSE(service->TriggerRunning(CFormulaService::kTriggerMinutes));
    // A stopped trigger can start again and makes a new timer for it. The clock still stands at 61
    // seconds, so the first firing is again at 120.
    service->TriggerMinutes();
    EXPECT_EQ(timers.timers.size(), 2u) << "it starts again";
    EXPECT_DOUBLE_EQ(timers.timers[1]->fireTime, now + 120);

    timers.timers[1]->Fire(); // unused: the service lets it go
    EXPECT_FALSE(service->TriggerRunning(CFormulaService::kTriggerMinutes));
}

} // namespace

// ---- cloning ----

TEST_F(FormulaServiceTest, AClonedListMovesItsFormulasToTheCopysOwner) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    ASSERT_TRUE(Create(u"A1*2", kC1));
    ASSERT_TRUE(Create(u"7", kD1));
    const int32_t a1 = calc->GetFormulaAddr(kA1), c1 = calc->GetFormulaAddr(kC1),
                  d1 = calc->GetFormulaAddr(kD1);
    // Hidden before cloning: the copy must leave D1 out, and the source must still have it at the
    // end.
    List()->ShowHideRecord(d1, false);
    Run();
    CSheet* to = NewSheet();
    // B1 is 5 here and 2 in the source. A copy that still read the source's cells would give A1 =
    // 3, where its own sheet gives 5 + 1 = 6 and C1 = 12.
    to->calc.SetNumber(kB1, 5);
    int32_t thrown = 0;
    CFormulaList* copy = CloneTo(to, &thrown);
    EXPECT_EQ(thrown, 0);
    EXPECT_NE(copy, List());
    EXPECT_EQ(copy->OwnerObject(), to);
    EXPECT_FALSE(copy->IsScrap());
    EXPECT_FALSE(copy->ElementValid(d1)) << "a hidden record is not cloned";
    ASSERT_TRUE(copy->ElementValid(a1));
    ASSERT_TRUE(copy->ElementValid(c1));
    TAddress receiver;
    EXPECT_TRUE(copy->RecordReceiver(c1, &receiver));
    EXPECT_EQ(receiver.Object(), to);
    EXPECT_EQ(receiver.Part(), kC1);
    EXPECT_EQ(RecordText(copy, a1), u"B1+1");
    EXPECT_EQ(to->calc.uses[kB1], 1) << "the copy's reference is made in its own sheet";
    EXPECT_NE(to->calc.deps[kB1], 0) << "dependencies in the copy's sheet";
    EXPECT_NE(to->calc.deps[kA1], 0);
    Run();
    EXPECT_EQ(to->calc.Number(kA1), 6);
    EXPECT_EQ(to->calc.Number(kC1), 12);
    EXPECT_EQ(calc->Number(kA1), 3) << "the source stays as it was";
    EXPECT_TRUE(List()->ElementValid(d1));
    // A change in the copy's sheet runs on through the copy's formulas.
    to->calc.SetNumber(kB1, 10);
    TAddress changed(to, kB1);
    // Checks that the dependencies registered by the transfer work as a chain: B1 = 10 gives A1 =
    // 11, and that gives C1 = 22.
    service->RecalcAllDependees(&changed, true);
    Run();
    EXPECT_EQ(to->calc.Number(kC1), 22);
    copy->Release();
}

TEST_F(FormulaServiceTest, ACloneWhoseRecordFailsDeletesItAndTheLaterOnes) {
    ASSERT_TRUE(Create(u"B1+1", kA1));
    ASSERT_TRUE(Create(u"E1+1", kC1));
    ASSERT_TRUE(Create(u"F1+1", kD1));
    Run();
    const int32_t records[] = {calc->GetFormulaAddr(kA1), calc->GetFormulaAddr(kC1),
                               calc->GetFormulaAddr(kD1)};
    // In step with records: A1 reads B1, C1 reads E1 and D1 reads F1. No cell is read twice, so
    // each use or dependency left behind can be traced to one record.
    const uint32_t reads[] = {SheetCell('B', 1), SheetCell('E', 1), SheetCell('F', 1)};
    struct Case {
        uint32_t refused; // the cell the copy's sheet refuses
        int kept;         // the records that stay, in index order
    };
    // The transfer goes through the records in index order and stops at the first refusal. If E1
    // is refused, the formula of A1 is kept, and those of C1 and D1 are deleted, though F1 alone
    // would have been accepted.
    const Case cases[] = {
        {0, 3}, {SheetCell('B', 1), 0}, {SheetCell('E', 1), 1}, {SheetCell('F', 1), 2}};
    for (const Case& c : cases) {
        CSheet* to = NewSheet();
        if (c.refused) to->calc.failTransfer.insert(c.refused);
        int32_t thrown = 0;
        CFormulaList* copy = CloneTo(to, &thrown);
        EXPECT_EQ(thrown, c.refused ? kStatusTransferRefused : 0) << c.refused;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(copy->ElementValid(records[k]), k < c.kept) << c.refused << " " << k;
            EXPECT_EQ(to->calc.uses[reads[k]], k < c.kept ? 1 : 0) << "uses given back";
            EXPECT_EQ(to->calc.deps[reads[k]] != 0, k < c.kept) << "dependencies undone";
        }
        Run();
        // The records that stayed are complete formulas: they are calculated in the new sheet
        // although the transfer ended with an exception.
        EXPECT_EQ(to->calc.delivered.size(), static_cast<size_t>(c.kept));
        copy->Release();
    }
    EXPECT_EQ(List()->Count(), 3) << "the source keeps every record";
}

TEST_F(FormulaServiceTest, AClipboardDocumentsListRegistersNothingAlsoAfterCloning) {
    calc->SetNumber(kB1, 2);
    ASSERT_TRUE(Create(u"B1+1", kA1));
    Run();
    auto* clipboardStore = new CMemoryClusterStore;
    auto* clipboard = new CMivoScrapDocu;
    clipboardStore->SetDocument(clipboard);
    // The new document's module needs its store before a sheet with formulas can be made in it,
    // just as SetUp does it for the world's document.
    CCalcModule::ModuleDoc(clipboard)->SetStore(clipboardStore);
    EXPECT_TRUE(clipboard->IsScrap());
    EXPECT_FALSE(world->document->IsScrap());
    CSheet* pasted = NewSheet(clipboardStore);
    int32_t thrown = 0;
    CFormulaList* copy = CloneTo(pasted, &thrown);
    EXPECT_EQ(thrown, 0);
    // The source list belongs to an ordinary document. Whether the copy is scrap follows from the
    // document it was cloned into.
    EXPECT_TRUE(copy->IsScrap());
    EXPECT_FALSE(copy->RegistersDependencies());
    const int32_t a1 = calc->GetFormulaAddr(kA1);
    ASSERT_TRUE(copy->ElementValid(a1)) << "the formula is kept";
    EXPECT_EQ(RecordText(copy, a1), u"B1+1");
    EXPECT_TRUE(pasted->calc.deps.empty()) << "no dependency registered";
    service->RecalcDependee(copy, static_cast<uint32_t>(a1), false);
    Run();
    EXPECT_TRUE(pasted->calc.delivered.empty()) << "never queued";
    copy->Release();
    CCalcModule::DocumentClosed(clipboard);
    // This sheet lives in the clipboard's store, which is released below, so its cluster has to go
    // here and cannot wait for TearDown. Clearing extraSheets keeps TearDown from disposing it a
    // second time.
    for (RClusterItem& cluster : extraSheets)
        cluster.DisposeClusterObjects();
    extraSheets.clear();
    clipboardStore->Release();
    clipboard->Release();
}

TEST_F(FormulaServiceTest, TheTransferCacheIsSetUpAndResetBetweenTransfers) {
    EXPECT_EQ(service->TransferCache(), nullptr) << "made on first use";
    service->SetupTransferFormulaCache(world->document, world->book2, true);
    TFormulaTransferCache* cache = service->TransferCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->flags, kTransferCacheDocuments | kTransferCacheToClipboard);
    EXPECT_EQ(cache->targetDocument, world->book2);
    // The same object is filled anew: flags and documents of the earlier transfer must be gone, or
    // the next transfer would work with documents that are not its own.
    service->SetupTransferFormulaCache(nullptr, nullptr, false);
    EXPECT_EQ(service->TransferCache(), cache) << "reused";
    EXPECT_EQ(cache->flags, 0);
    EXPECT_EQ(cache->sourceDocument, nullptr);
}

// ---- damaged records of a read list ----

// The built-in group's function "not available", that a replaced formula calls.
class CNotAvailableGroup final : public CFunctionGroup {
public:
    // Uses the built-in group's id, because the formula put in place of a damaged record calls its
    // function by that id.
    CNotAvailableGroup() : CFunctionGroup(kBuiltinFunctionGroupId, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        desc->flags = kFunctionFlagNoParameters;
        return id == kFnNotAvailable;
    }
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t) override {
        if (id != kFnNotAvailable) return nullptr;
        // Without a text to fill, a new string is made and handed to the caller; with one, that
        // text is filled and answered.
        if (!text) return new CStr(u"NA");
        *text = u"NA";
        return text;
    }
    void StdFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, CObject*,
                         uint32_t) override {
        ThrowError(kStatusCalcNotAvailable);
    }
};

TEST_F(FormulaServiceTest, DamagedRecordsAreReplacedByNotAvailableOrFreed) {
    auto* builtin = new CNotAvailableGroup;
    CFunctionGroupList::Complete()->Add(builtin);
    CFunctionNameList::Complete()->Add(u"NA", u"NA", builtin, kFnNotAvailable);
    EXPECT_EQ(CFunctionGroupList::MakeStdFunctionGroup(kBuiltinFunctionGroupId), builtin);
    EXPECT_EQ(CFunctionGroupList::MakeStdFunctionGroup(0x7E57E57E), nullptr) << "no entry";
    ASSERT_TRUE(Create(u"1", kA1));
    const int32_t good = calc->GetFormulaAddr(kA1);
    const std::vector<uint8_t> intact = RecordOf(kA1);
    // Text offsets beyond the record: one whose receiver the sheet still knows, one it does
    // not.
    std::vector<uint8_t> lying(14, 0);
    // The text offset becomes 64 in a record of 14 bytes. The record is long enough for the
    // 12-byte header, so it is the offset that gives it away.
    lying[0] = 0x40;
    // Inserted as plain bytes, past StoreRecord, which is how a damaged record can get into the
    // list at all.
    const int32_t known = List()->InsertInOrder(lying.data(), static_cast<uint32_t>(lying.size()));
    const int32_t unknown =
        List()->InsertInOrder(lying.data(), static_cast<uint32_t>(lying.size()));
    // The record's own header names no usable cell, so the sheet is asked which cell the record
    // belongs to. Here it knows the answer for the first of the two.
    sheet->recordParts[known] = kC1;
    bool changed = false;
    const std::vector<int32_t> replaced = List()->RepairRecords(&changed);
    // The answer names the records that were replaced, while changed reports that the other one
    // was freed. A caller needs both to know what became of the list.
    EXPECT_EQ(replaced, std::vector<int32_t>{known});
    EXPECT_TRUE(changed) << "a record was freed";
    EXPECT_FALSE(List()->ElementValid(unknown));
    EXPECT_EQ(RecordOf(kA1), intact) << "a sound record is left as it is";
    TAddress receiver;
    ASSERT_TRUE(List()->RecordReceiver(known, &receiver));
    EXPECT_EQ(receiver.Part(), kC1);
    EXPECT_EQ(RecordText(List(), known), u"NA");
    // The replacement is a working formula and not just a marker: calculating it delivers the
    // \"not available\" error to C1.
    List()->CalculateAndStore(known, 0);
    ASSERT_FALSE(calc->delivered.empty());
    EXPECT_EQ(calc->delivered.back().part, kC1);
    EXPECT_EQ(calc->delivered.back().code, static_cast<uint32_t>(kStatusCalcNotAvailable));
    List()->RemoveRecord(known);
    EXPECT_TRUE(List()->ElementValid(good));
    // A document list cannot be repaired.
    CFormulaList* documentList =
        CCalcModule::ModuleDoc(world->document)
            ->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    ASSERT_NE(documentList, nullptr);
    // The same bytes as before, but a document list belongs to no object that could be asked for
    // the receiver, so the repair throws instead of freeing records.
    const int32_t bad =
        documentList->InsertInOrder(lying.data(), static_cast<uint32_t>(lying.size()));
    int32_t code = 0;
    try {
        documentList->RepairRecords(nullptr);
    } catch (CException* e) {
        code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(code, kStatusBadFormulaList);
    documentList->DeleteAt(bad);
    // CClockGroup uses the same id, so this group is taken out of the list before the test ends.
    CFunctionGroupList::Existing()->RemoveGroup(builtin);
    builtin->Release();
}

// ---- notices, finishing, formats ----

TEST_F(FormulaServiceTest, ShowingADocumentWithImportsEndsTheBigChangeItBegan) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(world->document);
    ASSERT_NE(module->ImportList(true), nullptr);
    // DocumentShown may start a big change of its own for the imports and has to end it again. As
    // ends are not counted, it must first look whether one was already running, which the second
    // call below checks.
    service->DocumentShown(world->document);
    EXPECT_FALSE(service->InBigChange());
    service->DoingBigChange(true);
    service->DocumentShown(world->document);
    EXPECT_TRUE(service->InBigChange()) << "a big change begun before stays";
    service->DoingBigChange(false);
    // Neither call has an expectation: the test is that they return normally, with a document
    // whose import list is present and with nullptr for the calculation.
    service->DocumentClosed(world->document);
    service->FinishCalculation(nullptr);
}

TEST_F(FormulaServiceTest, AFormattedValueIsRoundedByTheDocumentsFormat) {
    CFormatList* formats = world->document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr picture(u"0.0");
    const int16_t oneDecimal = formats->AddFormat(&picture, 1, nullptr);
    ASSERT_GT(oneDecimal, 0);
    calc->SetNumber(kB1, 1);
    ASSERT_TRUE(Create(u"B1/3", kA1, false, oneDecimal));
    // The rounding changes the value itself and not just its display: 1/3 is stored as 0.3 under
    // the format 0.0. Formulas that read A1 would go on with 0.3.
    EXPECT_DOUBLE_EQ(calc->Number(kA1), 0.3);
    ASSERT_TRUE(Create(u"B1/3", kC1));
    EXPECT_DOUBLE_EQ(calc->Number(kC1), 1.0 / 3) << "no format, no rounding";
}

TEST_F(FormulaServiceTest, TheSpecialGroupComesAsAnObjectOrAsItsId) {
    enum TGiven { kNone, kGroupObject, kGroupId, kOtherObject, kUnknownId };
    struct Case {
        TGiven given;
        bool compiles; // a special function compiles only for a parser set up for it
    };
    // The group is accepted as an object or as its id. An object of another class (the text itself
    // is passed) and an id without a group must fail like no group at all, and must not be taken
    // for one.
    const Case cases[] = {{kNone, false},
                          {kGroupObject, true},
                          {kGroupId, true},
                          {kOtherObject, false},
                          {kUnknownId, false}};
    for (const Case& c : cases) {
        CStr* text = new CStr(u"CHECKED()");
        TValue receiver;
        At(kA1).ToValue(&receiver);
        bool compiled = false;
        TValue compiledRef;
        compiledRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&compiled));
        TMessage m(kMsgCreateFormula, nullptr);
        m.AppendMessage(1, kElemDirectObject, kEncodeObject, static_cast<CObject*>(text),
                        uint32_t{0});
        m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
        m.AppendMessage(1, kElemCompiled, kEncodeCopy, &compiledRef);
        switch (c.given) {
        case kGroupObject:
            m.AppendMessage(1, kElemSpecialGroup, kEncodeObject, static_cast<CObject*>(group),
                            uint32_t{0});
            break;
        case kGroupId:
            m.AppendMessage(1, kElemSpecialGroup, kEncode32, kTypeUInt32, group->GroupId());
            break;
        case kOtherObject:
            m.AppendMessage(1, kElemSpecialGroup, kEncodeObject, static_cast<CObject*>(text),
                            uint32_t{0});
            break;
        case kUnknownId:
            m.AppendMessage(1, kElemSpecialGroup, kEncode32, kTypeUInt32, uint32_t{0x7E57E57E});
            break;
        case kNone:
            break;
        }
        if (c.given != kNone) m.AppendMessage(1, kElemSpecialFunction, kEncode32, kTypeUInt32, 7u);
        text->Release();
        const int32_t answer = Send(&m);
        EXPECT_EQ(compiled, c.compiles) << c.given;
        // The flag and the status have to agree: the message answers 0 exactly when the text
        // compiled.
        EXPECT_EQ(answer == 0, c.compiles) << c.given << " " << std::hex << answer;
    }
}

TEST_F(FormulaServiceTest, AClonedDocumentListKeepsReceiversThatWereNotCloned) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(world->document);
    CFormulaList* source =
        module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    ASSERT_NE(source, nullptr);
    const uint8_t code[] = {kOpcodeInt8, 1, kOpcodeEnd};
    const std::vector<uint32_t> parts = {kB1};
    // Part kB1 refers to the receiver's own sheet, so no further item is needed, and StoreRecord
    // gets the receiver's address alone.
    const std::vector<uint8_t> record = CFormulaList::BuildRecord(
        true, 0, kC1, code, sizeof code, nullptr, 0, nullptr, nullptr, &parts, nullptr, 0);
    const int32_t index = source->StoreRecord(0, record, {TAddress(sheet, 0)});
    // Any object of the other document names where the copy goes.
    CSheet* there = NewSheet(world->container2);
    TClonePB pb;
    // A document list has no owner object to move to. The sheet given here just leads to the
    // document the copy is made in, book2.
    pb.destination = there;
    auto* copy = static_cast<CFormulaList*>(source->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->BelongsToObject());
    EXPECT_EQ(copy->Document(), world->book2);
    pb.phase = kClonePhaseTransfer;
    pb.destination = source;
    copy->Clone(&pb);
    TAddress receiver;
    ASSERT_TRUE(copy->RecordReceiver(index, &receiver));
    // The copy lies in the other document, but its receiver was not cloned along with it. The
    // address therefore still names C1 of the first document's sheet, and the formula keeps its
    // target.
    EXPECT_EQ(receiver, TAddress(sheet, kC1)) << "no clone of the receiver: the receiver stays";
    std::vector<TAddress> references;
    std::vector<uint32_t> partsOut;
    ASSERT_TRUE(copy->RecordReferences(index, &references, &partsOut, nullptr));
    EXPECT_EQ(partsOut, parts);
    EXPECT_EQ(calc->uses[kB1], 1) << "the copy made its reference";
    // Records are removed before the list is released, so that the uses they took of B1 are
    // returned while the sheet still exists.
    copy->RemoveRecord(index);
    copy->Release();
    source->RemoveRecord(index);
}
