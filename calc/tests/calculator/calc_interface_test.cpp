// The calculation interface: the one-entry cache of the calculator's interface lookup (a refusal
// is remembered, any other failure is not, destroying the cached interface makes the next lookup
// ask again), the base behaviour of the interface's operations, the calculation-stop counter,
// the format records of formula values and the ready-made formulas with their formats.
#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/tests/format/document_object.h"
#include "calc/reference/reference_desc.h"
#include "core/collections/property_dict.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// An object that answers the interface property as told and counts the questions.
class TAskedObject : public CObject {
public:
    explicit TAskedObject(int32_t status) : status(status) {}
    // Counts interface questions and no others: a different tag is refused before the counter
    // moves, so `asked` tells how many lookups got past the cache. With status 0 the bare pointer
    // is handed out and no reference is taken here; with status 0 and no `answer` the out value
    // stays as it came.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kPropCalcInterface) return kStatusPropertyRefused;
        ++asked;
        if (status == 0 && answer)
            out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(answer));
        return status;
    }
    int32_t status;
    CCalcInterface* answer = nullptr;
    int asked = 0;
};

TEST(CalcInterfaceCache, ARefusalIsAskedOnce) {
    auto* refusing = new TAskedObject(kStatusPropertyRefused);
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    // Two lookups, one question: the second null came from the cache.
    EXPECT_EQ(refusing->asked, 1);
    // Another failure is not remembered.
    auto* failing = new TAskedObject(static_cast<int32_t>(0x80001018));
    EXPECT_EQ(CCalculator::CalcInterface(failing), nullptr);
    EXPECT_EQ(CCalculator::CalcInterface(failing), nullptr);
    // The status differs from kStatusPropertyRefused, so nothing was kept and both lookups reached
    // the object.
    EXPECT_EQ(failing->asked, 2);
    EXPECT_EQ(CCalculator::CalcInterface(nullptr), nullptr);
    // Asking another object forgets the refusal.
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    // One question from the first pair of lookups and one now: with a single entry, the lookups
    // made in between pushed the refusal out.
    EXPECT_EQ(refusing->asked, 2);
    // The cache must not outlive the test's objects: a failure leaves it empty.
    CCalculator::CalcInterface(failing);
    failing->Release();
    refusing->Release();
}

TEST(CalcInterfaceCache, DestroyingTheCachedInterfaceAsksAgain) {
    auto* component = new TAskedObject(0);
    component->answer = new CCalcInterface(component);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(component->asked, 1);
    // The test holds the reference from `new`, so this release destroys the interface while the
    // cache still names it. Should its successor land at the same address, the pointer comparison
    // alone would pass on a stale entry; the count of 2 is what proves that the component was
    // asked again.
    component->answer->Release();
    component->answer = new CCalcInterface(component);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(component->asked, 2);
    // The interface goes before the component it was made for, and the pointer is cleared so that
    // the component has no destroyed interface left to answer with.
    component->answer->Release();
    component->answer = nullptr;
    component->Release();
}

TEST(CalcInterfaceCache, ADestroyedRefusingObjectIsNotTakenForANewOne) {
    auto* refusing = new TAskedObject(kStatusPropertyRefused);
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    // Kept as a plain address to compare with; the object behind it is gone after the next line
    // and must not be read through it.
    const void* address = refusing;
    refusing->Release();
    // New objects of the same size never get the remembered object's memory, so each is asked.
    std::vector<TAskedObject*> made;
    // Twenty blocks of the same size give the freed memory many chances to be handed out again.
    // The objects all stay alive in `made` meanwhile, so none of them can reuse another's block.
    for (int i = 0; i < 20; ++i) {
        made.push_back(new TAskedObject(kStatusPropertyRefused));
        EXPECT_NE(static_cast<const void*>(made.back()), address);
    }
    for (TAskedObject* o : made) {
        CCalculator::CalcInterface(o);
        // A refusal matched by a reused address would have answered for the new object and left
        // its count at 0.
        EXPECT_EQ(o->asked, 1);
    }
    // Leave the cache empty before the objects go.
    auto* failing = new TAskedObject(static_cast<int32_t>(0x80001018));
    CCalculator::CalcInterface(failing);
    failing->Release();
    for (TAskedObject* o : made)
        o->Release();
}

// An interface that records what the base operations call.
class TRecordingInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    // Keeps part and direction in call order, true for a use taken and false for one given back,
    // so a test can check both at once.
    void UseFreeReference(uint32_t part, bool use) override { uses.push_back({part, use}); }
    // The 7 marks an answer that came through this override, and `textOf` shows which part reached
    // it. Overriding one CreateText hides the base's overloads of that name, which the
    // using-declaration below brings back.
    int32_t CreateText(const TAddress*, uint32_t part, uint16_t, CStr*) override {
        textOf = part;
        return 7;
    }
    using CCalcInterface::CreateText;
    std::vector<std::pair<uint32_t, bool>> uses;
    uint32_t textOf = 0;
};

// A calculator that counts the lists it is asked for and makes none.
class TCountingCalculator final : public CCalculator {
public:
    // Null tells the interface that there is no list. The recorded flags show how often it asked
    // and with what, which is how a remembered null can be told from a repeated question.
    CFormulaList* CreateFormulaList(CObject*, uint16_t flags) override {
        formulaFlags.push_back(flags);
        return nullptr;
    }
    CDependencyStore* CreateDepStore(CObject*, uint16_t flags) override {
        storeFlags.push_back(flags);
        return nullptr;
    }
    std::vector<uint16_t> formulaFlags, storeFlags;
};

class CalcInterfaceTest : public KernelTest {};

// A calculator without formulas behind it keeps none: every question it is asked has the
// empty answer, and nothing it is told changes what it holds or the values it is handed.
TEST_F(CalcInterfaceTest, ABaseCalculatorAnswersEmptyAndChangesNothing) {
    TempRef<CCalculator> calculator(new CCalculator);
    TAddress formula, receiver;
    // The parts differ so that a formula address copied into the receiver would be noticed: the
    // receiver must still read 7.
    formula.SetPart(5);
    receiver.SetPart(7);
    EXPECT_FALSE(calculator->GetValueReceiver(formula, &receiver));
    EXPECT_EQ(receiver.Part(), 7u);
    TValue out;
    // A preset 42 makes a write by any of the next three calls visible; with an empty value,
    // untouched and cleared would look the same. The 43 in the stack element below serves the same
    // purpose.
    out.Set(kTypeInt32, 42);
    EXPECT_EQ(calculator->CalcFormula(formula, receiver, &out), 0);
    calculator->ListOfReferences(&formula, &out);
    calculator->FastTransferFormula(formula, receiver, 0, &out);
    EXPECT_EQ(out.Type(), kTypeInt32);
    EXPECT_EQ(out.GetInt32(), 42);
    TVStackElement element;
    element.value.Set(kTypeInt32, 43);
    const CStr text(u"=1+2");
    EXPECT_EQ(calculator->CalcTextFormula(&text, receiver, &element, 0), 0);
    EXPECT_EQ(element.value.Type(), kTypeInt32);
    EXPECT_EQ(element.value.GetInt32(), 43);
    EXPECT_EQ(element.formats, nullptr);
    TExtFunctionCallPB call;
    // Preset as well: the call block goes in by address, and the base must leave its count at 2.
    call.windowCount = 2;
    EXPECT_EQ(calculator->TransferFormula(formula, receiver, 0, &call, 1), 0);
    EXPECT_EQ(call.windowCount, 2);
    calculator->SetupTransferFormulaCache(nullptr, nullptr, false);
    EXPECT_EQ(calculator->TransferCache(), nullptr);
    // The index is passed by address, so an implementation can store one in it. The base keeps no
    // dependencies, and the 9 has to survive both creating and removing.
    int32_t depIndex = 9;
    calculator->CreateDependency(&depIndex, nullptr, formula, 0, nullptr);
    calculator->RemoveDependency(&depIndex, nullptr, formula, 0, nullptr);
    EXPECT_EQ(depIndex, 9);
    TAddress moved;
    // Part 3 against the receiver's 7 shows that neither address is carried over into the other's
    // place.
    moved.SetPart(3);
    calculator->ChangeTAddress(&receiver, &moved, true, nullptr);
    EXPECT_EQ(moved.Part(), 3u);
    EXPECT_FALSE(calculator->ChangeFormat(&receiver, 2));
    EXPECT_FALSE(calculator->DoingBigChange(true));
    EXPECT_FALSE(calculator->InBigChange());
    EXPECT_FALSE(calculator->RCNotation());
    CStr name(u"kept");
    EXPECT_EQ(calculator->ResolveToFunctionName(nullptr, 0, &name, nullptr, nullptr), 0);
    EXPECT_FALSE(calculator->HandleNameTargetText(nullptr, &formula, &name));
    EXPECT_EQ(name.ToUTF16(), u"kept");
    EXPECT_EQ(calculator->CurrentRecalcThread(true), nullptr);
    EXPECT_FALSE(calculator->CalculationsStopped());
}

// The formula service overrides the operations; callers reach its answers through the
// calculator they look up.
TEST_F(CalcInterfaceTest, TheRegisteredServiceAnswersThroughTheCalculator) {
    class TBigChangeCalculator final : public CCalculator {
    public:
        // Answers the state before the call, as the checks below rely on: beginning from rest
        // gives false, ending gives true.
        bool DoingBigChange(bool begin) override {
            const bool was = big;
            big = begin;
            return was;
        }
        bool InBigChange() override { return big; }
        bool RCNotation() override { return true; }
        bool big = false;
    };
    auto* service = new TBigChangeCalculator;
    CMivoService::RegisterService(service, kServiceCalculator);
    // The registration keeps the service alive from here on, so the test gives up its own
    // reference at once and works with the looked-up pointer.
    service->Release();
    CCalculator* calculator = CCalculator::Service();
    ASSERT_NE(calculator, nullptr);
    EXPECT_FALSE(calculator->DoingBigChange(true));
    EXPECT_TRUE(calculator->InBigChange());
    EXPECT_TRUE(calculator->DoingBigChange(false));
    EXPECT_FALSE(calculator->InBigChange());
    EXPECT_TRUE(calculator->RCNotation());
    // Takes the service out again; otherwise a later test would find this calculator instead of
    // none.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    EXPECT_EQ(CCalculator::Service(), nullptr);
}

TEST_F(CalcInterfaceTest, StopsNest) {
    TempRef<CCalculator> calculator(new CCalculator);
    EXPECT_FALSE(calculator->CalculationsStopped());
    // `false` stops and `true` lets calculation run again. Two stops bring the nesting to 2, the
    // first start to 1, which still counts as stopped, and the second to 0.
    calculator->StartStopCalculations(false);
    calculator->StartStopCalculations(false);
    calculator->StartStopCalculations(true);
    EXPECT_TRUE(calculator->CalculationsStopped());
    calculator->StartStopCalculations(true);
    EXPECT_FALSE(calculator->CalculationsStopped());
    // A start without a stop goes past 0. A check for "not zero" instead of "above zero" would
    // report calculation as stopped here.
    calculator->StartStopCalculations(true);
    EXPECT_FALSE(calculator->CalculationsStopped()) << "below 0 calculation runs";
}

TEST_F(CalcInterfaceTest, BaseOperations) {
    TempRef<CObject> component(new CObject);
    TempRef<TRecordingInterface> held(new TRecordingInterface(component.Get()));
    // Borrowed from `held`, which keeps the interface for the whole test. `component` is declared
    // before it and so is destroyed after it, as the interface needs its component.
    TRecordingInterface& calc = *held.Get();
    EXPECT_EQ(calc.GetReferenceFlags(0), 0) << "an empty descriptor";
    EXPECT_EQ(calc.GetReferenceFlags(5), 0) << "no descriptor";
    // Cloning answers the same part and takes a use of it, while FreeOldReference gives one back.
    // Both pass through UseFreeReference, so the recorder ends up with {9, true} and {4, false} in
    // that order.
    EXPECT_EQ(calc.CloneReference(9), 9u);
    calc.FreeOldReference(4);
    const std::vector<std::pair<uint32_t, bool>> uses = {{9, true}, {4, false}};
    EXPECT_EQ(calc.uses, uses);
    // The part is taken out of the receiver's address and passed to CreateText, hence the
    // recorder's 7 here and 12 in `textOf`.
    EXPECT_EQ(calc.CreateTextForReceiver(TAddress(component.Get(), 12), 0, nullptr), 7);
    EXPECT_EQ(calc.textOf, 12u);
    EXPECT_TRUE(calc.EqualReference(3, 3));
    EXPECT_FALSE(calc.EqualReference(3, 4));
    EXPECT_EQ(calc.ResolveNameForInterface(nullptr, nullptr), &calc);
    // The base hands parts through unchanged: 6 stays 6 whether coordinates are kept or changed,
    // and 8 stays 8 when an old data part is converted.
    EXPECT_EQ(calc.NewRefKeepCoord(6), 6u);
    EXPECT_EQ(calc.NewRefChangeCoord(6, 2), 6u);
    EXPECT_EQ(calc.ConvertOldDataPart(8, 0x40, 2), 8u);
    // Descriptors are tagged with the class of the component, the value that TReferenceDesc keeps
    // in `kind`.
    EXPECT_EQ(calc.DescriptorKind(), component->ClassTag());
    // Starts with every bit set so that the 0 found afterwards proves that the call wrote it.
    uint16_t refFlags = 0xFFFF;
    EXPECT_EQ(calc.GetDepIndex(1, nullptr, nullptr, &refFlags, true), 0);
    EXPECT_EQ(refFlags, 0);
    EXPECT_EQ(calc.GetFormatIndex(1), 0);
    EXPECT_EQ(calc.RichTextServer(), nullptr);
    EXPECT_EQ(calc.TransferReference(&calc, 3, nullptr), 0u) << "part 3 has no descriptor";
}

TEST_F(CalcInterfaceTest, ListsAreLookedUpOnceUnlessAskedToMake) {
    auto* calculator = new TCountingCalculator;
    CMivoService::RegisterService(calculator, kServiceCalculator);
    calculator->Release();
    ASSERT_EQ(CCalculator::Service(), calculator);
    TempRef<CObject> component(new CObject);
    TempRef<CCalcInterface> calc(new CCalcInterface(component.Get()));
    EXPECT_EQ(calc->Calculator(), calculator);
    // The field starts with a mark of its own instead of null, because null is a real answer, "no
    // list", and must not lead to another lookup.
    EXPECT_EQ(calc->FormulaListField(), CCalcInterface::kFormulaListNotLookedUp);
    EXPECT_EQ(calc->DepList(), nullptr);
    EXPECT_EQ(calc->DepList(), nullptr);
    calc->MakeFormulaList(0);
    calc->MakeFormulaList(0);
    calc->MakeFormulaList(kMakeMissingList);
    calc->ShowHideFormula(1, true);
    // MakeFormulaList(0) asks once with 0x1, and its repetition is served by the remembered null.
    // kMakeMissingList asks again despite that null, now with 0x3, and ShowHideFormula adds no
    // question. The two DepList calls likewise cost a single question.
    EXPECT_EQ(calculator->formulaFlags, (std::vector<uint16_t>{0x1, 0x3}));
    EXPECT_EQ(calculator->storeFlags, (std::vector<uint16_t>{0x1}));
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    EXPECT_EQ(CCalculator::Service(), nullptr);
}

TEST_F(CalcInterfaceTest, FormatRecordsOfValues) {
    TCalcValueInfo* none = nullptr;
    // A field has two states without a record, null and kNoFormatsSet. AddFormat must turn this
    // one into a real record and store it in the field, while a null field address merely gets
    // null back.
    TCalcValueInfo* set = kNoFormatsSet;
    EXPECT_EQ(TValueAndFormats::AddFormat(nullptr), nullptr);
    TCalcValueInfo* made = TValueAndFormats::AddFormat(&set);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->useCount, 1);
    EXPECT_EQ(made->recordType, kTypeCalcValueInfo);
    EXPECT_EQ(TValueAndFormats::AddFormat(&set), made) << "one record per field";
    // A target of a source with a record gets one; of a source without, none.
    TValueAndFormats::ConditionalAddFormat(&set, &none);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(none, kNoFormatsSet);
    TCalcValueInfo* empty = nullptr;
    // `none` still points to the record from the step above, so this also shows that a source
    // without a record replaces what the target had by kNoFormatsSet.
    TValueAndFormats::ConditionalAddFormat(&empty, &none);
    EXPECT_EQ(none, kNoFormatsSet);
    // The count goes from 1 to 2, releasing through `other` brings it back to 1, and the record
    // stays readable for `set`. The release through `set` then gives up the last use and clears
    // the field, after which `made` must not be read.
    ++made->useCount; // a second holder
    TCalcValueInfo* other = made;
    TValueAndFormats::Release(&other);
    EXPECT_EQ(made->useCount, 1);
    TValueAndFormats::Release(&set);
    EXPECT_EQ(set, nullptr);
}

// Ready-made formulas need the program's string lists, a document with its format list and an
// application whose message dispatcher queues what is posted (it is not started).
class SpecialFormulaTest : public KernelTest {
protected:
    // The order matters: the kernel comes first, the dispatchers exist before anything can be
    // posted, and the target is made from a document that already exists.
    void SetUp() override {
        KernelTest::SetUp();
        resources.emplace();
        app = new CApplication;
        app->MakeDispatchers();
        document = new CMivoDocument;
        target = new TDocumentObject(document);
    }
    // The queue is emptied first, while the target and document its messages refer to are still
    // there. The rest goes in the reverse order of SetUp, with the kernel last.
    void TearDown() override {
        app->MsgDispatcher()->FlushQueue();
        target->Release();
        document->Release();
        app->Release();
        resources.reset();
        KernelTest::TearDown();
    }

    struct TPosted {
        // The property the message's token names, such as kElemValueFormat or kElemFormula; not to
        // be confused with the `kind` of the queue element.
        uint32_t elementKind;
        TValue value;
        uintptr_t part; // the part code's payload, 0 for none
    };
    // Reads the main queue from front to back without taking anything off it, so the result is in
    // posting order and the messages remain for TearDown. Besides collecting, it checks that each
    // message is a SetData for `target` and that the undo groups are well formed.
    std::vector<TPosted> Posted() {
        std::vector<TPosted> all;
        int groups = 0;
        for (auto* e = app->MsgDispatcher()->MainQueue()->First(); e;
             e = reinterpret_cast<TMsgQueueElement*>(e->link.next)) {
            // Each formula's messages run in an undo group of their own, opened before them.
            if (e->kind == kElementOpenUndoGroup || e->kind == kElementCloseUndoGroup) {
                // An even count expects an opening and an odd one a closing: open at 0, close at
                // 1, open at 2. Nested groups or a stray closing fail here.
                EXPECT_EQ(e->kind == kElementOpenUndoGroup, (groups++ % 2) == 0);
                continue;
            }
            EXPECT_EQ(e->message->MessageTag(), kMsgSetData);
            EXPECT_EQ(e->receiver, target);
            auto* token = static_cast<TToken*>(e->message->LookupElement(kElemDirectObject));
            TValue* value = e->message->LookupElement(kElemSetDataValue);
            if (token && value) {
                EXPECT_EQ(token->Object(), target);
                const TValue* part = token->PartCode();
                // The value is copied into the result because the looked-up one is released below.
                // A token without a part code addresses the whole object and is recorded as 0.
                all.push_back({token->Property(), *value, part ? part->payload : 0});
            } else {
                ADD_FAILURE() << "a SetData without its elements";
            }
            // Looked-up elements are counted copies.
            if (token) token->Release();
            if (value) value->Release();
        }
        EXPECT_EQ(groups % 2, 0) << "every group is closed";
        EXPECT_EQ(groups > 0, !all.empty()) << "what is posted is posted in a group";
        return all;
    }

    std::optional<TEnglishProgramResources> resources;
    CApplication* app = nullptr;
    CMivoDocument* document = nullptr;
    TDocumentObject* target = nullptr; // the object formulas go into
};

TEST_F(SpecialFormulaTest, NoTargetOrIndexPostsNothing) {
    // Index 0 and a null target are bad arguments, whereas 99 is a usable number that finds no
    // entry, so it gets a status of its own.
    EXPECT_EQ(CCalculator::CreateSpecialFormulaWithFormat(0, target, nullptr),
              kStatusBadSpecialFormula);
    EXPECT_EQ(CCalculator::CreateSpecialFormulaWithFormat(1, nullptr, nullptr),
              kStatusBadSpecialFormula);
    EXPECT_EQ(CCalculator::CreateSpecialFormulaWithFormat(99, target, nullptr),
              kStatusMissingSpecialFormula);
    // Posted also fails when groups were opened without messages, so a refused formula may not
    // leave an empty undo group behind.
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SpecialFormulaTest, TheDateEntryComesWithItsNamedFormat) {
    // The entry's text holds the time of its making. Reading the clock on both sides of the first
    // call gives the earliest and the latest text it can have.
    const double before = VHDateTime() / kSecondsPerDay;
    ASSERT_EQ(CCalculator::CreateSpecialFormulaWithFormat(1, target, nullptr), 0);
    const double after = VHDateTime() / kSecondsPerDay;
    ASSERT_EQ(CCalculator::CreateSpecialFormulaWithFormat(1, target, nullptr), 0);
    CFormatList* list = document->FormatList();
    const int16_t format = list->FindNamedFormat(CStr(u"Date and time"));
    ASSERT_GT(format, 0);
    // Two formulas have been made and their messages are still queued, yet the count is 1: the
    // second call found the format by its name, and a queued format reference does not count as a
    // use.
    EXPECT_EQ(list->UseCountAt(format), 1) << "added once, the name's use alone";
    const std::vector<TPosted> posted = Posted();
    // Two messages per call, the format before its formula: formats at 0 and 2, formulas at 1 and
    // 3.
    ASSERT_EQ(posted.size(), 4u);
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(posted[i].elementKind, kElemValueFormat);
        EXPECT_EQ(posted[i].value.Type(), kTypeFormatReference);
        EXPECT_EQ(posted[i].value.payload, FormatReference(0, format));
    }
    TempRef<CStr> early(TArithmetic::SecondsToSystemText(before, 9, nullptr));
    TempRef<CStr> late(TArithmetic::SecondsToSystemText(after, 9, nullptr));
    for (size_t i : {1u, 3u}) {
        EXPECT_EQ(posted[i].elementKind, kElemFormula);
        CObject* text = posted[i].value.ObjectPayload();
        // The payload is known only as a CObject, so its type is checked before the cast; a failed
        // assertion ends the test there.
        ASSERT_TRUE(text && text->IsA(kTypeCStr));
        const std::u16string got = static_cast<CStr*>(text)->ToUTF16();
        // Either text is accepted, since the clock may have moved on between reading it and making
        // the formula.
        EXPECT_TRUE(got == early->ToUTF16() || got == late->ToUTF16()) << i;
    }
}

TEST_F(SpecialFormulaTest, AFormulaWithoutFormatIsPostedAlone) {
    {
        // The inner scope destroys the element before the queue is read, so the 5 found below must
        // have been copied into the message's token and cannot depend on the caller's value.
        TValue element(kTypeIndex, uintptr_t{5}); // gone when the message runs
        ASSERT_EQ(CCalculator::CreateSpecialFormulaWithFormat(2, target, &element), 0);
    }
    const std::vector<TPosted> posted = Posted();
    // Entry 2 names no format, so the format message is left out and the formula message is alone
    // in its undo group.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].elementKind, kElemFormula);
    EXPECT_EQ(posted[0].part, 5u) << "the element narrows the target";
}

} // namespace
