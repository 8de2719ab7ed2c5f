// The framework's undoers: the property swap that keeps the clusters of its values in use, and
// the undo of a creation.
#include "runtime/application/undo/undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A cluster's item record that only counts its persistent uses.
class XCountingRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The count is kept but nothing is freed at 0, because the tests put these records on the
    // stack.
    int32_t AddRef() override { return ++references; }
    int32_t Release() override { return --references; }
    CItemContainer* ItemContainer() override { return nullptr; }
    // The count stops at 0, so a surplus decrement does not show as a negative number.
    void ChangeUseCount(bool increment) override {
        if (increment)
            ++uses;
        else if (uses > 0)
            --uses;
    }
    int32_t StoredUseCount() override { return uses; }
    int32_t references = 1;
    // One use stands for the object's own place in its cluster; an undoer that keeps the cluster
    // alive shows as 2.
    int32_t uses = 1;
};

// An object of a cluster.
class CInCluster : public CObject {
public:
    explicit CInCluster(XCountingRecord* record) : CObject(Item(record), TClassInstanceSize(0)) {}
    static RItem Item(XCountingRecord* record) {
        // Each item made here adds a reference of its own to the record.
        record->AddRef();
        return RItem(record);
    }
};

constexpr uint32_t kPropPart = 0x1230A;
constexpr uint32_t kPropNumber = 0x1231A;
// The literal is larger than the greatest int32, so the cast is needed; the status is a negative
// number.
constexpr int32_t kStatusRefused = static_cast<int32_t>(0x80777728);
constexpr uint32_t kMsgSeenRemove = kMsgRemoveCreated;

// Holds a reference to an object in its property kPropPart; counts removal requests.
class CHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgSeenRemove, &Remove);
        AddParameter(&sClass, at, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }
    // Only counts the request; the object itself stays, so the test can read the count afterwards
    // and must release it itself.
    static uintptr_t Remove(CObject* self, uintptr_t) {
        ++static_cast<CHolder*>(self)->removals;
        return 0;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropNumber) {
            out->Set(kTypeInt32, static_cast<uint32_t>(number));
            return 0;
        }
        // Tags other than the two known here go on to the base class, in the setter as well.
        if (tag != kPropPart) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(part, kCObjectClassTag);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropNumber) {
            // The refusal comes before the assignment, so a refused write leaves the number as it
            // was.
            if (refuses) return kStatusRefused;
            number = value->GetInt32();
            return 0;
        }
        if (tag != kPropPart) return CObject::SetProperty(tag, value, parameter);
        // A plain pointer is stored and no reference is added, so the test has to keep the object
        // alive for as long as the holder may hand it out.
        part = value->ObjectPayload();
        return 0;
    }
    CObject* part = nullptr;
    int32_t number = 0;
    bool refuses = false;
    int removals = 0;
};
TClass CHolder::sClass(ClassId(0xF3610), kCObjectClassTag, 0, &CHolder::RegisterClass);

using UndoerTest = KernelTest;

TEST_F(UndoerTest, ThePropertySwapKeepsTheClusterOfTheValueItMayBringBack) {
    // Both records are declared before the objects that point to them and live until the test
    // returns, after those objects are released.
    XCountingRecord first, second;
    auto* a = new CInCluster(&first);
    auto* b = new CInCluster(&second);
    auto* holder = new CHolder;
    holder->part = b; // the change made: a was replaced by b
    TToken property(holder, kPropPart, nullptr);
    TValue old;
    old.Set(a, kCObjectClassTag);
    // The undoer is given the old value "a" and takes a use of that cluster at once: the first
    // record goes from 1 to 2, and the second stays at 1 since "b" is the current value.
    auto* undoer = new CPropClustUndoer(nullptr, 0x4444, &property, true, &old, true);
    EXPECT_EQ(first.uses, 2);
    EXPECT_EQ(second.uses, 1);
    undoer->UndoRedo(); // a back: b's cluster is now the one that may come back
    EXPECT_EQ(holder->part, a);
    EXPECT_TRUE(undoer->Done());
    // The swap moves the held use along with the stored value: the first record falls back to 1
    // and the second rises to 2. The next swap reverses both.
    EXPECT_EQ(first.uses, 1);
    EXPECT_EQ(second.uses, 2);
    undoer->UndoRedo();
    EXPECT_EQ(holder->part, b);
    EXPECT_FALSE(undoer->Done());
    EXPECT_EQ(first.uses, 2);
    // Dropped: the held use goes, once.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(first.uses, 1);
    undoer->Release();
    EXPECT_EQ(first.uses, 1);
    EXPECT_EQ(second.uses, 1);
    holder->Release();
    a->Release();
    b->Release();
}

TEST_F(UndoerTest, TheUndoOfACreationActsOnlyOnce) {
    auto* created = new CHolder;
    const TToken token(created, nullptr);
    // The undoer knows the created object only by its token and asks it to remove itself.
    auto* undoer = new CCreateUndoer(nullptr, 0x5555, &token);
    EXPECT_EQ(undoer->Number(), kFrameworkUndoerNumber);
    EXPECT_TRUE(undoer->WillCauseChange());
    undoer->UndoRedo();
    EXPECT_TRUE(undoer->Done());
    // A second run sends no further request, since the object was already told to go; the count of
    // removals stays at 1.
    undoer->UndoRedo();
    EXPECT_EQ(created->removals, 1);
    undoer->Release();
    created->Release();
}

TEST_F(UndoerTest, TwoSwapsRestoreThePropertyAndLeaveTheUndoerNotDone) {
    auto* holder = new CHolder;
    holder->number = 7; // the change made: 5 became 7
    TToken property(holder, kPropNumber, nullptr);
    // The test plays the part of the program: the property already holds the new value 7, and the
    // undoer is handed the old one, 5.
    TValue old(kTypeInt32, 5);
    auto* undoer = new CPropertyUndoer(nullptr, 0x4444, &property, true, &old, true);
    EXPECT_EQ(undoer->Number(), kFrameworkUndoerNumber);
    EXPECT_TRUE(undoer->WillCauseChange());
    undoer->UndoRedo();
    EXPECT_EQ(holder->number, 5);
    EXPECT_TRUE(undoer->Done());
    // The value found in the property takes the place of the one written, so the same call serves
    // as undo and as redo: 5 goes in and 7 is stored, then 7 goes in and 5 is stored.
    EXPECT_EQ(undoer->StoredValue().GetInt32(), 7);
    undoer->UndoRedo();
    EXPECT_EQ(holder->number, 7);
    EXPECT_FALSE(undoer->Done());
    EXPECT_EQ(undoer->StoredValue().GetInt32(), 5);
    // A refused write is thrown and changes nothing.
    holder->refuses = true;
    // The holder returns a status and the undoer turns it into an exception. Property and Done()
    // both stay as they were before the call.
    EXPECT_ERROR_STATUS(undoer->UndoRedo(), kStatusRefused);
    EXPECT_EQ(holder->number, 7);
    EXPECT_FALSE(undoer->Done());
    undoer->Release();
    holder->Release();
}

// ---- the exchange ----

std::vector<std::string> gExchanges;

// A piece cloned out of a place: its text; it notes being told to delete itself.
class CPiece : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgDelete, &Delete); }
    TClass* Class() const override { return &sClass; }
    // The piece has its own copy of the text, so it is unaffected when the place is emptied later.
    explicit CPiece(std::string t) : text(std::move(t)) {}
    // Only notes the message; the object's lifetime is left to its references.
    static uintptr_t Delete(CObject* self, TMessage*) {
        gExchanges.push_back("piece gone " + static_cast<CPiece*>(self)->text);
        return 0;
    }
    std::string text;
};
TClass CPiece::sClass(ClassId(0xF3611), kCObjectClassTag, 0, &CPiece::RegisterClass);

// A place with text content: it clones its content as a piece, cuts it on the delete message
// and takes a piece's text on the insert message, answering itself as the new destination.
class CPlace : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kMsgDelete, &Cut);
        RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &Paste);
    }
    TClass* Class() const override { return &sClass; }
    CObject* Clone(TClonePB* pb) override {
        // These checks run inside the undoer's call and show that the clone is asked for as a
        // piece and with the group 15 given to the undoer's constructor.
        EXPECT_EQ(pb->value1, kClonePurposePiece);
        EXPECT_EQ(pb->kind, 15);
        return new CPiece(content);
    }
    // The fatal assertion below can only be used in a function that returns void, which is why
    // answering is kept apart from the two message methods. Without a result element it returns
    // before the pointer is used.
    static void Answer(CPlace* place, TMessage* message) {
        TempRef<TValue> result(message->LookupElement(kElemResult));
        ASSERT_TRUE(result) << "a result is asked for";
        TToken here(place, nullptr);
        // The place names itself as the destination, and the undoer uses that answer for its next
        // run, so undo and redo keep coming back to the same place.
        result->Set(&here, true);
        TempRef<TValue> noFlavor(message->LookupElement(kElemNoFlavorSelection));
        EXPECT_TRUE(noFlavor && noFlavor->GetBoolean());
    }
    static uintptr_t Cut(CObject* self, TMessage* m) {
        auto* place = static_cast<CPlace*>(self);
        // The note is written first because the next statement empties the text.
        gExchanges.push_back("cut " + place->content);
        place->content.clear();
        Answer(place, m);
        return 0;
    }
    static uintptr_t Paste(CObject* self, TMessage* message) {
        auto* place = static_cast<CPlace*>(self);
        // A refusal leaves before anything is noted or changed. The step through uint32 keeps the
        // negative status from being sign-extended when uintptr_t is 64 bits wide.
        if (place->refuses) return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusRefused));
        TempRef<TValue> source(message->LookupElement(kElemSourceToken));
        // The source element carries a token, which is followed to the piece. Without a source the
        // content becomes "?", which would show up in the compared notes.
        auto* piece = source ? static_cast<CPiece*>(**TToken::Verify(source.Get())) : nullptr;
        place->content = piece ? piece->text : "?";
        gExchanges.push_back("paste " + place->content);
        Answer(place, message);
        return 0;
    }
    std::string content;
    bool refuses = false;
};
TClass CPlace::sClass(ClassId(0xF3612), kCObjectClassTag, 0, &CPlace::RegisterClass);

constexpr uint32_t kMsgCutText = 0x12344;
constexpr int16_t kCloneGroup = 15;

// The list of exchanges is global, as the static message methods have no access to the fixture, so
// it is emptied both before and after each test.
class XhgUndoerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        gExchanges.clear();
        place = new CPlace;
    }
    void TearDown() override {
        place->Release();
        gExchanges.clear();
        KernelTest::TearDown();
    }
    // The undoer of a cut of the place's content: undo pastes it back, redo cuts it again.
    CXhgUndoer* UndoerOfACut() {
        place->content = "abc";
        TMessage cut(kMsgCutText, nullptr);
        // The undoer takes its kind from the message, which is local to this helper; the tests
        // read Kind() after that message has gone.
        auto* undoer = new CXhgUndoer(nullptr, &cut, kCloneGroup, true, false);
        TToken where(place, nullptr);
        // The clone has to be taken while the text is still there: one line later the place is
        // empty, and undo would have nothing to paste.
        undoer->CloneForUndo(&where);
        place->content.clear(); // the cut itself
        // The emptied place is where the piece is to go back; without a destination the undoer
        // would exchange nothing.
        undoer->SetUndoDest(&where, true);
        return undoer;
    }
    CPlace* place = nullptr;
};

using Exchanges = std::vector<std::string>;

TEST_F(XhgUndoerTest, UndoPastesThePieceBackAndRedoCutsItAgain) {
    CXhgUndoer* undoer = UndoerOfACut();
    EXPECT_EQ(undoer->Kind(), kMsgCutText);
    EXPECT_EQ(undoer->Number(), kFrameworkUndoerNumber);
    EXPECT_TRUE(undoer->WillCauseChange());
    EXPECT_TRUE(TToken::IsToken(&undoer->Piece()));
    undoer->UndoRedo();
    EXPECT_TRUE(undoer->Done());
    EXPECT_EQ(place->content, "abc");
    // The piece is told to delete itself only after its text has been taken over by the place.
    EXPECT_EQ(gExchanges, (Exchanges{"paste abc", "piece gone abc"}));
    EXPECT_TRUE(undoer->Piece().IsEmpty()) << "nothing was cut on the way back";
    gExchanges.clear();
    undoer->UndoRedo();
    EXPECT_FALSE(undoer->Done());
    EXPECT_EQ(place->content, "");
    // Redo has no piece to paste, so the only exchange is the cut. The text was cloned for the
    // undoer before it went, which is what the third run pastes back.
    EXPECT_EQ(gExchanges, Exchanges{"cut abc"});
    EXPECT_TRUE(TToken::IsToken(&undoer->Piece())) << "the cut content is the piece now";
    gExchanges.clear();
    undoer->UndoRedo();
    EXPECT_EQ(place->content, "abc");
    EXPECT_EQ(gExchanges, (Exchanges{"paste abc", "piece gone abc"}));
    undoer->Release();
}

TEST_F(XhgUndoerTest, WithoutADestinationOnlyDoneChanges) {
    TMessage cut(kMsgCutText, nullptr);
    auto* undoer = new CXhgUndoer(nullptr, &cut, kCloneGroup, true, true);
    // No destination was ever set, so a run just flips Done() and sends no message.
    undoer->UndoRedo();
    EXPECT_TRUE(undoer->Done());
    undoer->UndoRedo();
    EXPECT_FALSE(undoer->Done());
    EXPECT_TRUE(gExchanges.empty());
    undoer->Release();
}

TEST_F(XhgUndoerTest, ARefusedInsertIsThrownAndADroppedUndoerDeletesItsPiece) {
    CXhgUndoer* undoer = UndoerOfACut();
    place->refuses = true;
    EXPECT_ERROR_STATUS(undoer->UndoRedo(), kStatusRefused);
    // The refused paste also leaves the piece alone: there is no "piece gone" note yet, so the
    // text is not lost with the failure.
    EXPECT_TRUE(gExchanges.empty());
    // Taking the undoer out of the history is what deletes the unused piece. The stored token is
    // emptied with it, so the release that follows finds no piece to delete.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(gExchanges, Exchanges{"piece gone abc"});
    EXPECT_TRUE(undoer->Piece().IsEmpty());
    undoer->Release();
}

} // namespace
