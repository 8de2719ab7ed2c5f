// The drag over our windows: the dragger the tracker makes is the current one while it lives; a
// window's drop target meets it, hit-tests its view with it, works out the effect from the keys
// and what the view accepted, and lets the dragger perform the drop at the token the view names.
#include "desktop/drag_drop/drop_target.h"
#include "desktop/drag_drop/win_dragger.h"
#include "desktop/tests/drag_drop/file_list_data.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "host/window/clipboard/clipboard.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/fixed_literal.h"
#include "host/messages/message_numbers.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/dispatch_fixture.h"
#include "transfer/files/file_spec.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drop_testing::TFileListData;

// The data a drag from inside the program offers the platform: none.
class TNoFormats final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {}; }
    bool Render(uint32_t, std::vector<uint8_t>*) override { return false; }
};

// A view of the class names itself, with the hit value as its part, as the target of a drop.
uintptr_t NameItself(CObject* self, const TValue* hit, TToken* token) {
    token->SetToken(self, const_cast<TValue*>(hit));
    return 0;
}

void RegisterNamingItself(TClass* cls, CView::THitTokenHandler naming = &NameItself) {
    CView::RegisterHitTokenHandler(cls, naming);
}

// A view that takes a dragged selection on its left half and names itself, with the hit value
// as its part, as the target of the drop.
class CTakingView : public CView {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterNamingItself(&sClass); }
    TClass* Class() const override { return &sClass; }
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CView::DoHitTest(test, hit, goOn);
        if (!inside || test->message != kHitTestDrag || !test->dragger) return inside;
        if (test->point.x >= Size().x / 2) return inside;
        auto* dragger = static_cast<CDragger*>(test->dragger);
        dragger->AcceptSourceSel();
        if (copyOnly) dragger->SetCantMove(true);
        const TValue answer(kTypeInt32, uintptr_t{7});
        dragger->SetCurrentDropData(&answer);
        test->dropHit = true;
        *hit = true;
        return true;
    }
    bool copyOnly = false;
};
TClass CTakingView::sClass(ClassId(0xF0B21), kCViewClassTag, 0, &CTakingView::RegisterClass);

// A selection that writes down where it was dropped and how.
class CDroppedSelection final : public CSelection {
public:
    void DropAt(const TToken* position, uint32_t effect, ISelectionDragger*) override {
        ++drops;
        at = position ? position->Object() : nullptr;
        operation = effect;
    }
    int32_t drops = 0;
    CObject* at = nullptr;
    uint32_t operation = 0;
};

using WinDraggerTest = DispatchTest;

TEST_F(WinDraggerTest, TheEffectFollowsTheDefaultTheKeysAndWhatIsAllowed) {
    constexpr uint32_t both = kDropEffectMove | kDropEffectCopy;
    struct TCase {
        bool canDrop, defaultCopy, cantMove;
        uint32_t keys, allowed, effect;
    } const cases[] = {
        {false, false, false, 0, both, kDropEffectNone},
        {true, false, false, 0, both, kDropEffectMove},
        {true, false, false, kMKControl, both, kDropEffectCopy},
        {true, false, false, 0, kDropEffectCopy, kDropEffectCopy},
        {true, true, false, 0, both, kDropEffectCopy},
        {true, true, false, kMKShift, both, kDropEffectMove},
        {true, true, true, kMKShift, both, kDropEffectCopy},
        {true, true, false, 0, kDropEffectMove, kDropEffectMove},
        {true, true, true, 0, kDropEffectMove, kDropEffectNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            TSorvexDropTarget::EffectFor(c.canDrop, c.defaultCopy, c.cantMove, c.keys, c.allowed),
            c.effect)
            << c.canDrop << c.defaultCopy << c.cantMove << " keys " << c.keys << " allowed "
            << c.allowed;
}

TEST_F(WinDraggerTest, TheLatestDraggerIsCurrentUntilItGoes) {
    EXPECT_EQ(CWinDragger::Current(), nullptr);
    {
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        EXPECT_EQ(CWinDragger::Current(), dragger.Get());
        EXPECT_TRUE(dragger->IsA(kCDraggerClassTag));
    }
    EXPECT_EQ(CWinDragger::Current(), nullptr);
    EXPECT_EQ(CWinDragger::ModifiersOfKeys(kMKControl | kMKShift | kMKAlt | kMKLButton), 0x13);
}

// A window 400 wide with a view 200 wide that takes drops on its left half (0 to 100).
template <class TView>
class WindowWithViewTest : public WinDraggerTest {
protected:
    void SetUp() override {
        WinDraggerTest::SetUp();
        window = new CWindow(nullptr, 0);
        window->Resize(0, 0, F(400), F(100), 0);
        view = new TView;
        view->Resize(0, 0, F(200), F(100), 0);
        window->AddSubView(view, nullptr, 0);
    }
    void TearDown() override {
        window->RemoveSubView(view, 0);
        view->Release();
        window->Release();
        WinDraggerTest::TearDown();
    }
    CWindow* window = nullptr;
    TView* view = nullptr;
};

class WinDropTest : public WindowWithViewTest<CTakingView> {
protected:
    void SetUp() override {
        WindowWithViewTest::SetUp();
        selection = new CDroppedSelection;
    }
    void TearDown() override {
        selection->Release();
        WindowWithViewTest::TearDown();
    }
    CDroppedSelection* selection = nullptr;
    TNoFormats data;
    const uint32_t both = kDropEffectMove | kDropEffectCopy;
};

TEST_F(WinDropTest, ADropOnAViewThatTakesTheSelectionGoesToTheSourceAtTheNamedToken) {
    struct TCase {
        uint32_t keys;
        bool copyOnly;
        uint32_t effect, operation;
    } const cases[] = {
        {0, false, kDropEffectMove, kDropOperationDefault},
        {kMKControl, false, kDropEffectCopy, kDropOperationCopy},
        {0, true, kDropEffectCopy, kDropOperationCopy},
    };
    for (const TCase& c : cases) {
        view->copyOnly = c.copyOnly;
        selection->drops = 0;
        TSorvexDropTarget target(window);
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        dragger->SetDragSelection(selection, nullptr, nullptr);
        EXPECT_EQ(target.DragEnter(data, c.keys, POINT{150, 50}, both), kDropEffectNone)
            << "the right half takes nothing";
        EXPECT_EQ(target.Dragger(), dragger.Get());
        EXPECT_EQ(target.DragOver(c.keys, POINT{50, 50}, both), c.effect);
        EXPECT_EQ(target.Drop(data, c.keys, POINT{50, 50}, both), c.effect);
        EXPECT_EQ(target.Dragger(), nullptr) << "dropped after the drop";
        ASSERT_EQ(selection->drops, 1);
        EXPECT_EQ(selection->at, view);
        EXPECT_EQ(selection->operation, c.operation);
    }
}

TEST_F(WinDropTest, NothingDropsWhereNothingWasTakenOrWithoutACurrentDrag) {
    TSorvexDropTarget target(window);
    // A drag from another program that carries no files is not taken.
    EXPECT_EQ(target.DragEnter(data, 0, POINT{50, 50}, both), kDropEffectNone);
    EXPECT_EQ(target.Dragger(), nullptr);
    EXPECT_EQ(target.DragOver(0, POINT{50, 50}, both), kDropEffectNone);
    EXPECT_EQ(target.Drop(data, 0, POINT{50, 50}, both), kDropEffectNone);
    TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
    dragger->SetDragSelection(selection, nullptr, nullptr);
    EXPECT_EQ(target.DragEnter(data, 0, POINT{50, 50}, both), kDropEffectMove);
    // Released where the view takes nothing: no drop.
    EXPECT_EQ(target.Drop(data, 0, POINT{150, 50}, both), kDropEffectNone);
    EXPECT_EQ(selection->drops, 0);
    // A drag that leaves lets its dragger go.
    EXPECT_EQ(target.DragEnter(data, 0, POINT{50, 50}, both), kDropEffectMove);
    target.DragLeave();
    EXPECT_EQ(target.Dragger(), nullptr);
    EXPECT_EQ(selection->drops, 0);
}

// A view that takes dragged files on its left half as the drop's target, and writes down the
// files of the drop it receives.
class CFileTakingView : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterNamingItself(&sClass);
        RegisterMessageMethod(&sClass, kMsgTargetDrop, &Dropped);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Dropped(CObject* self, TMessage* message) {
        auto* view = static_cast<CFileTakingView*>(self);
        TempRef<TValue> carried(message->LookupElement(kElemDropDragger));
        auto* types = carried ? dynamic_cast<IDropTypes*>(carried->ObjectPayload()) : nullptr;
        for (int32_t i = 0; types && i < types->DroppedFileCount(); ++i)
            view->dropped.push_back(types->DroppedFile(i));
        return 0;
    }
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CView::DoHitTest(test, hit, goOn);
        if (!inside || test->message != kHitTestDrag || !test->dragger) return inside;
        if (test->point.x >= Size().x / 2) return inside;
        auto* dragger = static_cast<CDragger*>(test->dragger);
        const int32_t files = dragger->DropTypes()->Find(kDropTypeFiles);
        if (files < 0) return inside;
        dragger->AcceptDropType(files, false);
        dragger->SetTargetDrop();
        dragger->SetCantMove(true);
        const TValue answer(kTypeInt32, uintptr_t{3});
        dragger->SetCurrentDropData(&answer);
        test->dropHit = true;
        *hit = true;
        return true;
    }
    std::vector<std::string> dropped;
};
TClass CFileTakingView::sClass(ClassId(0xF0B22), kCViewClassTag, 0,
                               &CFileTakingView::RegisterClass);

using WinFileDropTest = WindowWithViewTest<CFileTakingView>;

TEST_F(WinFileDropTest, FilesFromAnotherProgramDropAsCopiesInTheirOrder) {
    TFileListData data({u"/tmp/a b.vld", u"/tmp/\u00E9t\u00E9.txt"});
    TSorvexDropTarget target(window);
    // Files are copied (the program cannot move another program's files): Shift asks for a
    // move in vain, and a drag that allows only a move drops nothing.
    struct TCase {
        uint32_t keys, allowed, effect;
    } const cases[] = {
        {0, kDropEffectMove | kDropEffectCopy, kDropEffectCopy},
        {kMKShift, kDropEffectMove | kDropEffectCopy, kDropEffectCopy},
        {0, kDropEffectMove, kDropEffectNone},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(target.DragEnter(data, c.keys, POINT{50, 50}, c.allowed), c.effect);
        ASSERT_NE(target.Dragger(), nullptr);
        EXPECT_EQ(CWinDragger::Current(), target.Dragger());
        EXPECT_EQ(target.Dragger()->DroppedFileCount(), 2);
        EXPECT_EQ(target.DragOver(c.keys, POINT{150, 50}, c.allowed), kDropEffectNone)
            << "the right half takes nothing";
        target.DragLeave();
        EXPECT_EQ(target.Dragger(), nullptr);
        EXPECT_EQ(CWinDragger::Current(), nullptr) << "the drag's own dragger goes with it";
    }
    EXPECT_EQ(target.DragEnter(data, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectCopy);
    EXPECT_EQ(target.Drop(data, 0, POINT{60, 50}, kDropEffectCopy), kDropEffectCopy);
    EXPECT_EQ(view->dropped, (std::vector<std::string>{"/tmp/a b.vld", "/tmp/\u00E9t\u00E9.txt"}));
    EXPECT_EQ(CWinDragger::Current(), nullptr);
}

TEST_F(WinFileDropTest, FilesDeliveredOnlyAtTheDropAreTakenThen) {
    TFileListData data({u"/tmp/late.vld"});
    data.delivered = false;
    TSorvexDropTarget target(window);
    EXPECT_EQ(target.DragEnter(data, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectCopy);
    ASSERT_NE(target.Dragger(), nullptr);
    EXPECT_EQ(target.Dragger()->DroppedFileCount(), 0);
    data.delivered = true;
    EXPECT_EQ(target.Drop(data, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectCopy);
    EXPECT_EQ(view->dropped, (std::vector<std::string>{"/tmp/late.vld"}));
    // A drop whose data brings no file after all drops nothing.
    TFileListData none({});
    none.delivered = false;
    EXPECT_EQ(target.DragEnter(none, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectCopy);
    none.delivered = true;
    EXPECT_EQ(target.Drop(none, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectNone);
    EXPECT_EQ(view->dropped.size(), 1u);
    EXPECT_EQ(CWinDragger::Current(), nullptr);
}

TEST_F(WinFileDropTest, ADragWithoutFilesIsNotTaken) {
    TSorvexDropTarget target(window);
    TFileListData empty({});
    TFileListData broken({u"/tmp/x"});
    broken.record[0] = 0xFF; // its paths would lie past its end
    for (TFileListData* data : {&empty, &broken}) {
        EXPECT_EQ(target.DragEnter(*data, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectNone);
        EXPECT_EQ(target.Dragger(), nullptr);
        EXPECT_EQ(target.Drop(*data, 0, POINT{50, 50}, kDropEffectCopy), kDropEffectNone);
        EXPECT_EQ(CWinDragger::Current(), nullptr);
    }
    EXPECT_TRUE(view->dropped.empty());
}

// A view that takes dragged files as files to set (or, with `create`, to make) at the point of
// the drop, and writes down the messages that reach it.
class CPlaceTakingView : public CView {
public:
    static TClass sClass;
    // The token names the view with its own copy of the hit value, as the program's views do.
    static uintptr_t NameItselfWithACopy(CObject* self, const TValue* hit, TToken* token) {
        // A place that cannot be named at the drop, for data of no form it takes.
        if (static_cast<CPlaceTakingView*>(self)->unnamable)
            ThrowConversionException(kTypePoint, kTypeToken);
        auto* copy = new TValue(*hit);
        token->SetToken(self, copy);
        copy->Release();
        return 0;
    }
    static void RegisterClass() {
        RegisterNamingItself(&sClass, &NameItselfWithACopy);
        RegisterMessageMethod(&sClass, kMsgSetData, &Received);
        RegisterMessageMethod(&sClass, kMsgCreateElement, &Received);
    }
    TClass* Class() const override { return &sClass; }
    struct TReceived {
        uint32_t message = 0;
        std::string file;
        TPoint at;
        uint32_t kind = 0;
        int16_t count = 0; // the file's count among those given to the place, 0 for none
    };
    static uintptr_t Received(CObject* self, TMessage* message) {
        TReceived got;
        got.message = message->MessageTag();
        TempRef<TValue> data(message->LookupElement(kElemData));
        if (data && data->Type() == kFileSpecValueType)
            got.file = reinterpret_cast<const TFileSpec*>(data->payload)->NativePath();
        TempRef<TValue> place(message->LookupElement(
            got.message == kMsgCreateElement ? kElemCreatePlace : kElemTarget));
        if (place && TToken::IsToken(place.Get())) {
            const TValue* part = static_cast<const TToken*>(place.Get())->PartCode();
            if (part && part->Type() == kTypePoint)
                got.at = *reinterpret_cast<const TPoint*>(part->payload);
        }
        TempRef<TValue> count(message->LookupElement(kElemPlaceCount));
        if (count) got.count = count->GetInt16();
        TempRef<TValue> kind(message->LookupElement(kElemCreateClass));
        if (kind) got.kind = kind->GetTag();
        static_cast<CPlaceTakingView*>(self)->received.push_back(got);
        // A file the place cannot read into anything it takes.
        if (got.file.ends_with("unconvertible.txt"))
            ThrowConversionException(kFileSpecValueType, kTypePoint);
        return 0;
    }
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CView::DoHitTest(test, hit, goOn);
        if (!inside || test->message != kHitTestDrag || !test->dragger) return inside;
        auto* dragger = static_cast<CDragger*>(test->dragger);
        const int32_t files = dragger->DropTypes()->Find(kDropTypeFiles);
        if (files < 0) return inside;
        dragger->AcceptDropType(files, create);
        dragger->SetCantMove(true);
        // The place is a point of the view (here the one the drag hovered at first).
        const TValue point(kTypePoint, &test->point, static_cast<int16_t>(sizeof(TPoint)), false);
        dragger->SetCurrentDropData(&point);
        test->dropHit = true;
        *hit = true;
        return true;
    }
    bool create = false;
    bool unnamable = false;
    std::vector<TReceived> received;
};
TClass CPlaceTakingView::sClass(ClassId(0xF0B23), kCViewClassTag, 0,
                                &CPlaceTakingView::RegisterClass);

using WinFilePlaceTest = WindowWithViewTest<CPlaceTakingView>;

TEST_F(WinFilePlaceTest, FilesTakenAsFilesGoEachToThePlaceOfTheDrop) {
    TFileListData data({u"/tmp/one.txt", u"/tmp/two.txt"});
    dispatcher->Start(); // the posted messages run in a user thread
    for (const bool create : {false, true}) {
        view->create = create;
        view->received.clear();
        TSorvexDropTarget target(window);
        EXPECT_EQ(target.DragEnter(data, 0, POINT{20, 30}, kDropEffectCopy), kDropEffectCopy);
        EXPECT_EQ(target.Drop(data, 0, POINT{60, 50}, kDropEffectCopy), kDropEffectCopy);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(view->received.size(), 2u) << create;
        const char* files[] = {"/tmp/one.txt", "/tmp/two.txt"};
        for (size_t k = 0; k < 2; ++k) {
            const CPlaceTakingView::TReceived& got = view->received[k];
            EXPECT_EQ(got.message, create ? kMsgCreateElement : kMsgSetData);
            EXPECT_EQ(got.file, files[k]);
            // The place's point is where the files were let go, not where they came in; each
            // file comes with its count, by which the place cascades the later ones.
            EXPECT_EQ(got.at, TPoint(F(60), F(50)));
            EXPECT_EQ(got.count, static_cast<int16_t>(k + 1));
            EXPECT_EQ(got.kind, create ? kDropTypeFiles : 0u);
        }
    }
}

// Many files let go at one point stay near it: the count by which the place cascades them
// starts again after ten, however many files come.
TEST_F(WinFilePlaceTest, TheCascadeOfManyFilesStartsAgainAtThePoint) {
    std::vector<std::u16string> paths;
    constexpr int kFiles = 23;
    for (int k = 0; k < kFiles; ++k) {
        const std::string number = std::to_string(k);
        paths.push_back(u"/tmp/file" + std::u16string(number.begin(), number.end()) + u".txt");
    }
    TFileListData data(paths);
    dispatcher->Start();
    TSorvexDropTarget target(window);
    ASSERT_EQ(target.DragEnter(data, 0, POINT{20, 30}, kDropEffectCopy), kDropEffectCopy);
    ASSERT_EQ(target.Drop(data, 0, POINT{60, 50}, kDropEffectCopy), kDropEffectCopy);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(view->received.size(), size_t{kFiles});
    const struct {
        int file, step;
    } cases[] = {{0, 0}, {1, 1}, {9, 9}, {10, 0}, {11, 1}, {19, 9}, {20, 0}, {22, 2}};
    for (const auto& c : cases) {
        const CPlaceTakingView::TReceived& got = view->received[static_cast<size_t>(c.file)];
        EXPECT_EQ(got.file, "/tmp/file" + std::to_string(c.file) + ".txt");
        EXPECT_EQ(got.at, TPoint(F(60), F(50))) << c.file;
        EXPECT_EQ(got.count, c.step + 1) << c.file;
    }
}

// A dropped file whose message fails later, where nothing would tell of it (data of no form the
// place takes), is told to the user; the dragger no longer stands for a drag once it dropped,
// and goes once its messages ran.
TEST_F(WinFilePlaceTest, AFileThatThePlaceCannotTakeIsToldToTheUser) {
    dispatcher->Start();
    for (const bool unconvertible : {false, true}) {
        SCOPED_TRACE(unconvertible);
        view->received.clear();
        TFileListData data(
            {u"/tmp/one.txt", unconvertible ? u"/tmp/unconvertible.txt" : u"/tmp/two.txt"});
        TSorvexDropTarget target(window);
        ASSERT_EQ(target.DragEnter(data, 0, POINT{20, 30}, kDropEffectCopy), kDropEffectCopy);
        CWinDragger* dragger = CWinDragger::Current();
        ASSERT_NE(dragger, nullptr);
        const TToken watched(dragger, nullptr); // a zombie hold: it tells when the dragger went
        ASSERT_EQ(target.Drop(data, 0, POINT{60, 50}, kDropEffectCopy), kDropEffectCopy);
        EXPECT_EQ(CWinDragger::Current(), nullptr) << "the drag is over";
        testing::internal::CaptureStderr();
        const bool settled = Settle();
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled);
        EXPECT_EQ(view->received.size(), 2u);
        // Without windows an alert is a line on standard error (its text is the error table's
        // for data of no form the place takes, where the table is loaded).
        EXPECT_EQ(!told.empty(), unconvertible) << told;
        EXPECT_EQ(*watched, nullptr) << "the dragger goes with its messages";
    }
}

// A drop that fails as it is made is no drop for the source, and the user, who let go and sees
// nothing come, is told why.
TEST_F(WinFilePlaceTest, ADropThatFailsAsItIsMadeIsToldToTheSourceAndTheUser) {
    dispatcher->Start();
    view->unnamable = true;
    TFileListData data({u"/tmp/one.txt"});
    TSorvexDropTarget target(window);
    ASSERT_EQ(target.DragEnter(data, 0, POINT{20, 30}, kDropEffectCopy), kDropEffectCopy);
    EXPECT_EQ(target.Drop(data, 0, POINT{60, 50}, kDropEffectCopy), kDropEffectNone);
    testing::internal::CaptureStderr();
    const bool settled = Settle();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    EXPECT_FALSE(told.empty()) << told;
    EXPECT_TRUE(view->received.empty());
    EXPECT_EQ(CWinDragger::Current(), nullptr);
}

TEST(HostFileLists, PathsAreReadWithinTheRecord) {
    const TFileListData wide({u"/a", u"/b c"});
    EXPECT_EQ(HostPathsOfFileList(wide.record), (std::vector<std::u16string>{u"/a", u"/b c"}));
    // Code-page paths, an unended last path, a short record and a bad offset.
    std::vector<uint8_t> narrow(kClipboardDropFilesSize, 0);
    narrow[0] = static_cast<uint8_t>(kClipboardDropFilesSize);
    for (uint8_t byte : {0x2F, 0x78, 0x00, 0x2F, 0xE9}) // "/x", "/é"
        narrow.push_back(byte);
    EXPECT_EQ(HostPathsOfFileList(narrow), (std::vector<std::u16string>{u"/x", u"/\u00E9"}));
    std::vector<uint8_t> odd = wide.record;
    odd.resize(kClipboardDropFilesSize + 5); // "/a" and half a unit
    EXPECT_EQ(HostPathsOfFileList(odd), (std::vector<std::u16string>{u"/a"}));
    EXPECT_TRUE(HostPathsOfFileList({1, 2, 3}).empty());
    std::vector<uint8_t> badOffset = wide.record;
    badOffset[0] = 4;
    EXPECT_TRUE(HostPathsOfFileList(badOffset).empty());
}

} // namespace
