// The standard data messages of actors: setting and changing a property through a token, the
// undo records they leave, and handing a value to an object.
#include "core/collections/property_dict.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/hooks/selection_export.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"

#include <vector>

namespace {

constexpr uint32_t kPropLevel = 0x5551A;
constexpr int32_t kStatusTestFailure = static_cast<int32_t>(0x80F01018);

// An actor with one fixed-point property (whole numbers here); its read for undo can be made to
// fail.
class CLevelActor : public CActor {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override {
        if (tag != kPropLevel) return CActor::GetProperty(tag, out, parameter, forUndo);
        if (forUndo && undoReadAnswer != 0) return undoReadAnswer;
        out->AddToList(kTypeFixed, static_cast<uint32_t>(level) << 16, true);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropLevel) return CActor::SetProperty(tag, value, parameter);
        level = value->GetFixed() >> 16;
        return kStatusFlagChanged;
    }
    int32_t level = 0;
    int32_t undoReadAnswer = 0;
};

// Delivers the message; a thrown error becomes its code.
int32_t Deliver(CObject* to, TMessage* message) {
    try {
        return to->Message(message);
    } catch (CException* x) {
        const int32_t code = x->IsA(kCErrorExceptionClassTag)
                                 ? static_cast<CErrorException*>(x)->ErrorCode()
                                 : kStatusTestFailure;
        x->Release();
        return code;
    }
}

// A data message with the elements that are given.
TMessage DataMessage(uint32_t tag, const TValue* target, const TValue* amount,
                     const TValue* value) {
    TMessage m(tag, nullptr);
    if (target) m.SetElement(kElemDirectObject, const_cast<TValue*>(target), true);
    if (amount) m.SetElement(kElemChangeAmount, const_cast<TValue*>(amount), true);
    if (value) m.SetElement(kElemSetDataValue, const_cast<TValue*>(value), true);
    return m;
}

// The values handed over to objects while the test's exchange is installed.
struct THandedOver {
    CObject* object;
    int32_t value;
};
std::vector<THandedOver> gHandedOver;

void RecordHandOver(const TToken* token, TMessage*, const TValue* value, int16_t, const TValueList*,
                    TValueList*) {
    gHandedOver.push_back({**token, value ? value->GetInt32() : -1});
}

// A program on a user-interface thread (the test's main thread) with an undoing actor.
class DataMessagesTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        actor = new CLevelActor;
        undo = new CUndoBehavior;
        undo->AddTo(actor);
        previousExchange = SetTokenDataExchange(nullptr);
        gHandedOver.clear();
    }
    void TearDown() override {
        SetTokenDataExchange(previousExchange);
        undo->Remove();
        undo->Release();
        actor->Release();
        DispatchTest::TearDown();
    }

    CLevelActor* actor = nullptr;
    CUndoBehavior* undo = nullptr;
    TTokenSetData previousExchange = nullptr;
};

TEST_F(DataMessagesTest, ChangeDataTakesAnAmountOrAValue) {
    const TToken property(actor, kPropLevel, nullptr);
    const TToken object(actor, nullptr);
    const TValue amount(kTypeInt32, 5);
    const TValue value(kTypeInt32, 9);
    struct TCase {
        const TValue* target;
        const TValue* amount;
        const TValue* value;
        int32_t answer;
        int32_t level;
    };
    const TCase cases[] = {
        {&property, &amount, &value, kStatusAmountAndValue, 0},
        {&property, nullptr, nullptr, kStatusNoAmountNorValue, 0},
        {&object, &amount, nullptr, kStatusAmountNeedsProperty, 0},
        {&property, &amount, nullptr, kStatusFlagChanged, 5},
        {&property, nullptr, &value, kStatusFlagChanged, 9}, // set through SetData
    };
    for (const TCase& c : cases) {
        actor->level = 0;
        TMessage m = DataMessage(kMsgChangeData, c.target, c.amount, c.value);
        EXPECT_EQ(Deliver(actor, &m), c.answer);
        EXPECT_EQ(actor->level, c.level);
    }
}

TEST_F(DataMessagesTest, GetDataOfAPropertyTokenAnswersThePropertysValue) {
    // The property of another actor: its own value goes into the result element.
    auto* source = new CLevelActor;
    source->level = 17;
    const TToken property(source, kPropLevel, nullptr);
    TMessage get = DataMessage(kMsgGetPropertyData, &property, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &get), 0);
    {
        TempRef<TValue> result(get.LookupElement(kElemResult));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetFixed() >> 16, 17);
    }
    // A property the object refuses is refused; a token naming no property and a message
    // without a direct object are not the actor's.
    const TToken unknown(source, 0x5552A, nullptr);
    TMessage refused = DataMessage(kMsgGetPropertyData, &unknown, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &refused), kStatusRefused);
    EXPECT_FALSE(TempRef<TValue>(refused.LookupElement(kElemResult)));
    const TToken object(source, nullptr);
    TMessage whole = DataMessage(kMsgGetPropertyData, &object, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &whole), kStatusNotHandled);
    TMessage none = DataMessage(kMsgGetPropertyData, nullptr, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &none), kStatusNotHandled);
    source->Release();
}

TEST_F(DataMessagesTest, SetDataOfAPropertyTokenCopiesItsValue) {
    auto* source = new CLevelActor;
    source->level = 42;
    const TToken from(source, kPropLevel, nullptr);
    const TToken to(actor, kPropLevel, nullptr);
    TMessage m = DataMessage(kMsgSetData, &to, nullptr, &from);
    EXPECT_EQ(Deliver(actor, &m), kStatusFlagChanged);
    EXPECT_EQ(actor->level, 42);
    source->Release();
}

TEST_F(DataMessagesTest, APropertyChangeLeavesAnUndoerThatSwapsTheValues) {
    actor->level = 3;
    const TToken property(actor, kPropLevel, nullptr);
    const TValue value(kTypeInt32, 8);
    TMessage m = DataMessage(kMsgSetData, &property, nullptr, &value);
    EXPECT_EQ(Deliver(actor, &m), kStatusFlagChanged);
    EXPECT_EQ(actor->level, 8);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    auto* undoer = static_cast<CPropertyUndoer*>(undo->Undoers()[0]);
    EXPECT_EQ(undoer->Kind(), kMsgSetData);
    EXPECT_EQ(undoer->StoredValue().GetFixed(), 3 << 16);
    undoer->UndoRedo();
    EXPECT_EQ(actor->level, 3);
    undoer->UndoRedo();
    EXPECT_EQ(actor->level, 8);
}

TEST_F(DataMessagesTest, ARefusedUndoReadDiscardsTheHistoryAndStillSets) {
    const TToken property(actor, kPropLevel, nullptr);
    const TValue first(kTypeInt32, 1);
    TMessage m = DataMessage(kMsgSetData, &property, nullptr, &first);
    Deliver(actor, &m);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    struct TCase {
        int32_t readAnswer;
        int32_t answer;
        size_t undoers;
        int32_t level;
    };
    const TCase cases[] = {
        {kStatusRefused, kStatusFlagChanged, 0, 7},      // history gone, change made
        {kStatusNoUndoNeeded, kStatusFlagChanged, 1, 7}, // no record, change made
        {kStatusTestFailure, kStatusTestFailure, 1, 1},  // thrown, nothing changed
    };
    for (const TCase& c : cases) {
        actor->level = 1;
        if (undo->Undoers().empty()) Deliver(actor, &m); // one record to lose
        actor->undoReadAnswer = c.readAnswer;
        const TValue seven(kTypeInt32, 7);
        TMessage change = DataMessage(kMsgSetData, &property, nullptr, &seven);
        EXPECT_EQ(Deliver(actor, &change), c.answer);
        EXPECT_EQ(undo->Undoers().size(), c.undoers);
        EXPECT_EQ(actor->level, c.level);
        actor->undoReadAnswer = 0;
    }
}

TEST_F(DataMessagesTest, ASetDataWithoutAValueSetsAnEmptyOne) {
    actor->level = 5;
    const TToken property(actor, kPropLevel, nullptr);
    TMessage m = DataMessage(kMsgSetData, &property, nullptr, nullptr);
    // The property is handed an empty value, never none; this one reads it as 0.
    EXPECT_EQ(Deliver(actor, &m), kStatusFlagChanged);
    EXPECT_EQ(actor->level, 0);
}

TEST_F(DataMessagesTest, AChangeAmountIsRecordedAsTheChangeDataKind) {
    actor->level = 10;
    const TToken property(actor, kPropLevel, nullptr);
    const TValue amount(kTypeInt32, -4);
    TMessage m = DataMessage(kMsgChangeData, &property, &amount, nullptr);
    Deliver(actor, &m);
    EXPECT_EQ(actor->level, 6);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(undo->Undoers()[0]->Kind(), kMsgChangeData);
}

TEST_F(DataMessagesTest, AnObjectOrTheActorItselfGetsTheValueHandedOver) {
    const TValue value(kTypeInt32, 4);
    TMessage toSelf = DataMessage(kMsgSetData, nullptr, nullptr, &value);
    // Without a data exchange nothing can take the value.
    EXPECT_EQ(Deliver(actor, &toSelf), kStatusTypeNotOffered);
    SetTokenDataExchange(&RecordHandOver);
    EXPECT_EQ(Deliver(actor, &toSelf), 0);
    auto* other = new CLevelActor;
    const TToken object(other, nullptr);
    TMessage toOther = DataMessage(kMsgSetData, &object, nullptr, &value);
    EXPECT_EQ(Deliver(actor, &toOther), 0);
    ASSERT_EQ(gHandedOver.size(), 2u);
    EXPECT_EQ(gHandedOver[0].object, static_cast<CObject*>(actor));
    EXPECT_EQ(gHandedOver[1].object, static_cast<CObject*>(other));
    EXPECT_EQ(gHandedOver[1].value, 4);
    EXPECT_TRUE(undo->Undoers().empty()); // no property: nothing to undo here
    other->Release();
}

// The objects the test's export was handed, with their askers.
struct TExported {
    CObject* object;
    CObject* asker;
};
std::vector<TExported> gExported;

void RecordExport(const TToken* source, CObject* parent, TMessage*) {
    gExported.push_back({**source, parent});
}

// The save message exports the object its token names, or the actor itself without one (a
// chart, whose selection names its contents, answers File > Export… so); with no export
// installed it fails rather than doing nothing.
TEST_F(DataMessagesTest, SaveExportsTheNamedObjectOrTheActorItself) {
    const TExportSelection before = SelectionExport();
    SetSelectionExport(nullptr);
    TMessage toSelf = DataMessage(kMsgExportSelection, nullptr, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &toSelf), kStatusMissing);
    SetSelectionExport(&RecordExport);
    gExported.clear();
    EXPECT_EQ(Deliver(actor, &toSelf), 0);
    auto* other = new CLevelActor;
    const TToken object(other, nullptr);
    TMessage toOther = DataMessage(kMsgExportSelection, &object, nullptr, nullptr);
    EXPECT_EQ(Deliver(actor, &toOther), 0);
    SetSelectionExport(before);
    ASSERT_EQ(gExported.size(), 2u);
    EXPECT_EQ(gExported[0].object, static_cast<CObject*>(actor));
    EXPECT_EQ(gExported[1].object, static_cast<CObject*>(other));
    for (const TExported& e : gExported)
        EXPECT_EQ(e.asker, static_cast<CObject*>(actor));
    other->Release();
}

// Only what some format takes: the test's formats take every object but the actor.
CObject* gTakesNot = nullptr;
bool TakesAllButOne(const TToken* source, TMessage*) {
    return **source != gTakesNot;
}

// Asked whether File > Export… can be chosen, the actor answers for what it would export: not
// itself when no format takes it (a window, which was offered and then failed), nor anything
// while no test of the formats is installed.
TEST_F(DataMessagesTest, AskedTheSaveIsAvailableOnlyWhereAFormatTakesWhatItWouldExport) {
    const TExportAvailable before = SelectionExportAvailable();
    auto* other = new CLevelActor;
    const TToken object(other, nullptr);
    TMessage toSelf = DataMessage(kMsgExportSelection | kMsgQueryBit, nullptr, nullptr, nullptr);
    TMessage toOther = DataMessage(kMsgExportSelection | kMsgQueryBit, &object, nullptr, nullptr);
    SetSelectionExportAvailable(nullptr);
    EXPECT_EQ(Deliver(actor, &toSelf), kStatusNotAvailable);
    gTakesNot = actor;
    SetSelectionExportAvailable(&TakesAllButOne);
    EXPECT_EQ(Deliver(actor, &toSelf), kStatusNotAvailable);
    EXPECT_EQ(Deliver(actor, &toOther), 0);
    SetSelectionExportAvailable(before);
    gTakesNot = nullptr;
    other->Release();
}

// Undo records are made only at an undo level above 0 and on a user-interface thread.
class UndoConditionsTest : public KernelTest {};

TEST_F(UndoConditionsTest, RecordsNeedAnUndoLevelAndAUserInterfaceThread) {
    struct TCase {
        int16_t undoLevel;
        bool uiThread;
        size_t undoers;
    };
    const TCase cases[] = {{1, true, 1}, {0, true, 0}, {-1, true, 0}, {1, false, 0}};
    for (const TCase& c : cases) {
        CLoom* loom = nullptr;
        if (c.uiThread) {
            auto* main = new CMainThread;
            loom = new CLoom(main);
            main->Release();
        }
        auto* app = new CApplication;
        app->SetUndoLevel(c.undoLevel);
        auto* actor = new CLevelActor;
        auto* undo = new CUndoBehavior;
        undo->AddTo(actor);
        const TToken property(actor, kPropLevel, nullptr);
        const TValue value(kTypeInt32, 2);
        TMessage m = DataMessage(kMsgSetData, &property, nullptr, &value);
        EXPECT_EQ(Deliver(actor, &m), kStatusFlagChanged);
        EXPECT_EQ(actor->level, 2);
        EXPECT_EQ(undo->Undoers().size(), c.undoers) << c.undoLevel << " " << c.uiThread;
        EXPECT_EQ(actor->UndoBehavior() != nullptr, c.undoers == 1);
        undo->Remove();
        undo->Release();
        actor->Release();
        app->Release();
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
    }
}

TEST_F(UndoConditionsTest, TheUndoBehaviourIsFoundAlongTheNextActors) {
    auto* app = new CApplication;
    auto* document = new CActor;
    auto* window = new CActor(nullptr, document);
    auto* undo = new CUndoBehavior;
    undo->AddTo(document);
    EXPECT_EQ(window->UndoContext(), document);
    window->SuspendUndo(true);
    EXPECT_EQ(undo->Suspension(), 1);
    window->SuspendUndo(false);
    app->SetUndoLevel(0);
    EXPECT_EQ(window->UndoContext(), nullptr);
    undo->Remove();
    undo->Release();
    window->Release();
    document->Release();
    app->Release();
}

} // namespace
