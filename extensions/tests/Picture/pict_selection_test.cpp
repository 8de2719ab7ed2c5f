// The picture's selection: a last container stays selected, arrow keys move by one or ten device
// points and refuse locked and master-page pictures, container values need a selected container
// and reach every selected one, delete hides the selected containers undoably or empties the
// picture, the reveal shape and the drag outline follow the containers' picture rectangles, and
// the picture's deletion notice makes the selection forget it, and transfer requests go to the
// picture.
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/types_array.h"
#include "core/kernel/transfer.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_info_window.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "host/input/virtual_keys.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/tests/scrap_stand_in.h"
#include "runtime/application/selections/selection.h"
#include "core/kernel/token.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace pict_selection_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

constexpr Fixed kPt = 0x10000;
constexpr uint32_t kLeft = 0x0007D30A;
constexpr uint32_t kTypeX = 0x014A4000;
constexpr uint8_t kShift = 0x2;

// A selection whose user answers the delete question as the test says.
class TAnsweringSelection : public CPictSelection {
public:
    using CPictSelection::CPictSelection;
    uint32_t AskDeleteChoice(TRecord*) override {
        ++asked;
        return answer;
    }
    uint32_t answer = 0;
    int asked = 0;
};

// Answers the run-around question: keeps what it was asked, or sets the first distance.
class TAreaAnswer final : public IAskUserService {
public:
    TAreaAnswer() : previous(gAskUserService) { gAskUserService = this; }
    ~TAreaAnswer() override { gAskUserService = previous; }
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        TempRef<TValue> first(record->LookupElement(0x014E81CA));
        TempRef<TValue> last(record->LookupElement(0x014E819A));
        TempRef<TValue> clip(record->LookupElement(0x0170CD07));
        askedFirst = first ? Fixed(uint32_t(first->payload)) : -1;
        askedLast = last ? Fixed(uint32_t(last->payload)) : -1;
        askedClipPath = clip.Get() != nullptr;
        askedUseClipPath = clip && clip->payload != 0;
        if (clip && useClipPath >= 0) {
            TValue use(kTypeBoolean, uintptr_t(useClipPath));
            record->SetElement(0x0170CD07, &use, true);
        }
        if (newFirst) {
            TValue now(0x01493800, uintptr_t(uint32_t(newFirst)));
            record->SetElement(0x014E81CA, &now, true);
        }
    }
    IAskUserService* previous;
    std::vector<uint32_t> questions;
    Fixed askedFirst = 0;
    Fixed askedLast = 0;
    bool askedClipPath = false;
    bool askedUseClipPath = false;
    int useClipPath = -1; // the answer whether to follow the clip path; -1 as asked
    Fixed newFirst = 0;   // 0: the answers stay as asked
};

class PictSelectionTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/selection.vdoc");
        for (int i = 0; i < 3; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        for (CPictSelection* s : selections)
            s->Release();
        if (undo) {
            undo->KillUndo();
            undo->Remove();
            undo->Release();
            main->SetUndoGroupId(0);
        }
        hosts.clear();
        doc.reset();
        DispatchTest::TearDown();
    }
    // A present 40 x 20 pt picture in `containers` containers, not connected, at (2, 2).
    CPictContents* Picture(int containers) {
        CPictContents* p = doc->NewPicture();
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        for (int i = 0; i < containers; ++i) {
            const int32_t index = p->InstallInContainer(&hosts[size_t(i)]->token);
            p->SetConnected(index, false);
            p->SetPictDefRect(index, TRect(2 * kPt, 2 * kPt, 22 * kPt, 12 * kPt));
        }
        return p;
    }
    TAnsweringSelection* Select(CPictContents* picture, int16_t index) {
        auto* s = new TAnsweringSelection(picture, nullptr, index, nullptr);
        selections.push_back(s);
        return s;
    }
    void WithUndo(CPictContents* picture) {
        undo = new CUndoBehavior;
        picture->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }
    static Fixed Left(CPictContents* p, int32_t index) {
        TRect r;
        p->GetPictDefRect(index, &r);
        return r.left;
    }
    static bool Hidden(CPictContents* p, int32_t index) {
        return CContainers::ReadContFlag(p->Containers(), index, kContHidden);
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
    std::vector<CPictSelection*> selections;
    CUndoBehavior* undo = nullptr;
};

// The windows the application was asked to open through the picture's key.
int sInfoOpened = 0;
void CountInfoOpened(CObject*) {
    ++sInfoOpened;
}

// A double click on a picture asks its selection for the info window: the picture's own, which
// the application opens by the picture's class, with or without a container selected.
TEST_F(PictSelectionTest, TheDoubleClicksInfoRequestOpensThePicturesInfoWindow) {
    CPictContents* picture = Picture(1);
    sInfoOpened = 0;
    const TWindowOpener before = SetWindowOpener(kPictInfoWindow, &CountInfoOpened);
    for (int16_t index : {int16_t(1), int16_t(0)}) {
        CPictSelection* s = Select(picture, index);
        TValue window;
        EXPECT_EQ(s->GetProperty(kPropSelInfoWindow, &window, nullptr, false), 0);
        EXPECT_EQ(window.GetTag(), kPictInfoWindow);
        EXPECT_NO_THROW(s->SendOpenGetInfo());
    }
    SetWindowOpener(kPictInfoWindow, before);
    EXPECT_EQ(sInfoOpened, 2);
}

// The owner the info window's opener was given last.
CObject* sInfoOwner = nullptr;
void NoteInfoOwner(CObject* owner) {
    sInfoOwner = owner;
}

// The info window a selection asks for is about that selection's picture, not the one the
// program has in front: the opener learns the selection.
TEST_F(PictSelectionTest, TheInfoWindowShowsTheAskingSelectionsPicture) {
    CPictContents* wide = Picture(1);
    CPictContents* tall = Picture(1);
    tall->PictInfo().size = TPoint(10 * kPt, 80 * kPt);
    const TWindowOpener before = SetWindowOpener(kPictInfoWindow, &NoteInfoOwner);
    for (CPictContents* picture : {tall, wide}) {
        CPictSelection* s = Select(picture, 1);
        sInfoOwner = nullptr;
        s->SendOpenGetInfo();
        EXPECT_EQ(sInfoOwner, static_cast<CObject*>(s));
        EXPECT_EQ(PictInfoPicture(sInfoOwner), picture);
    }
    SetWindowOpener(kPictInfoWindow, before);
    EXPECT_EQ(PictInfoPicture(tall), tall) << "a picture is its own";
}

// What the info window shows: the pixels from the natural size and the resolution, a drawn
// picture without pixels, and the natural size in points.
TEST_F(PictSelectionTest, TheInfoWindowCountsThePixelsOfTheNaturalSizeAtItsResolution) {
    CPictContents* picture = Picture(1);
    picture->PictInfo().resolution = TPoint(144 * kPt, 144 * kPt);
    const TPictInfoFacts facts = PictInfoFacts(picture);
    EXPECT_EQ(facts.pixels, u"80 \u00D7 40");
    EXPECT_EQ(facts.resolution.substr(0, 4), u"144 ");
    EXPECT_EQ(facts.size, u"40 pt \u00D7 20 pt");
    picture->PictInfo().resolution = TPoint(0, 0);
    EXPECT_EQ(PictInfoFacts(picture).pixels, PictInfoFacts(picture).resolution);
    EXPECT_EQ(PictInfoFacts(nullptr).size, u"");
}

TEST_F(PictSelectionTest, TheOnlyContainerShownStaysSelected) {
    CPictContents* picture = Picture(1);
    CPictSelection* s = Select(picture, 1);
    EXPECT_FALSE(s->SetSelected(1, false));
    EXPECT_TRUE(s->IsSelected(1));
    EXPECT_FALSE(s->SetSelected(1, true)) << "already selected";
    EXPECT_FALSE(s->SetSelected(0, true));
}

TEST_F(PictSelectionTest, ArrowKeysMoveByOneOrTenDevicePointsUnlessLocked) {
    CPictContents* picture = Picture(1);
    WithUndo(picture);
    CPictSelection* s = Select(picture, 1);
    EXPECT_EQ(s->HandleKeyEvent(false, kVKRight, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Left(picture, 1), 3 * kPt);
    EXPECT_EQ(s->HandleKeyEvent(false, kVKRight, kShift, nullptr, nullptr), 1);
    EXPECT_EQ(Left(picture, 1), 13 * kPt);
    main->SetUndoGroupId(5); // the next key press is a step of its own
    EXPECT_EQ(s->HandleKeyEvent(false, kVKLeft, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Left(picture, 1), 12 * kPt);
    undo->Undo();
    EXPECT_EQ(Left(picture, 1), 13 * kPt);
    // A locked position and a master-page picture refuse.
    picture->PictInfo().contentFlags |= kPictContentPositionLocked;
    EXPECT_ERROR_STATUS(s->HandleKeyEvent(false, kVKUp, 0, nullptr, nullptr),
                        kStatusPictPositionLocked);
    picture->SetComponentFlags(uint16_t(picture->ComponentFlags() | kCompOnMasterPage));
    EXPECT_ERROR_STATUS(s->HandleKeyEvent(false, kVKUp, 0, nullptr, nullptr),
                        kStatusPictMasterPage);
    EXPECT_EQ(Left(picture, 1), 13 * kPt);
}

TEST_F(PictSelectionTest, ContainerValuesNeedASelectedContainerAndReachEverySelectedOne) {
    CPictContents* picture = Picture(3);
    CPictSelection* none = Select(picture, 0);
    TValue out;
    EXPECT_EQ(none->GetProperty(0x0007D20A, &out, nullptr, false), kStatusNotAvailable);
    CPictSelection* s = Select(picture, 1);
    EXPECT_TRUE(s->SetSelected(3, true));
    const TValue x(kTypeX, uintptr_t(uint32_t(7 * kPt)));
    EXPECT_EQ(s->SetProperty(kLeft, &x, nullptr), kStatusChangeDone);
    EXPECT_EQ(Left(picture, 1), 7 * kPt);
    EXPECT_EQ(Left(picture, 2), 2 * kPt);
    EXPECT_EQ(Left(picture, 3), 7 * kPt);
    EXPECT_EQ(s->SetProperty(kLeft, &x, nullptr), 0);
    EXPECT_EQ(s->GetProperty(kLeft, &out, nullptr, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 7 * kPt);
}

TEST_F(PictSelectionTest, DeletingSomeContainersHidesThemUndoablyOrEmptiesThePicture) {
    for (uint32_t answer : {kPictAnswerOnlySelected, 0u}) {
        SCOPED_TRACE(answer);
        CPictContents* picture = Picture(3);
        WithUndo(picture);
        TAnsweringSelection* s = Select(picture, 1);
        s->SetSelected(2, true);
        s->answer = answer;
        EXPECT_EQ(s->Delete(nullptr), 0);
        EXPECT_EQ(s->asked, 1);
        if (answer == kPictAnswerOnlySelected) {
            EXPECT_TRUE(picture->HasPicture());
            EXPECT_TRUE(Hidden(picture, 1));
            EXPECT_TRUE(Hidden(picture, 2));
            EXPECT_FALSE(Hidden(picture, 3));
            undo->Undo();
            EXPECT_FALSE(Hidden(picture, 1));
            EXPECT_FALSE(Hidden(picture, 2));
            undo->Redo();
            EXPECT_TRUE(Hidden(picture, 2));
        } else {
            EXPECT_FALSE(picture->HasPicture());
            undo->Undo();
            EXPECT_TRUE(picture->HasPicture());
        }
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        undo = nullptr;
    }
}

// An undo history that counts the records it is given.
class CCountingUndo : public CUndoBehavior {
public:
    void AddUndo(CUndoer* undoer) override {
        ++added;
        CUndoBehavior::AddUndo(undoer);
    }
    int added = 0;
};

TEST_F(PictSelectionTest, AContainerValueSetThroughTheSelectionIsOneUndoRecord) {
    CPictContents* picture = Picture(3);
    picture->SetPictDefRect(3, TRect(5 * kPt, 2 * kPt, 25 * kPt, 12 * kPt));
    auto* counting = new CCountingUndo;
    undo = counting;
    CPictSelection* s = Select(picture, 1);
    ASSERT_TRUE(s->SetSelected(3, true));
    s->AttachBehavior(undo);
    main->SetUndoGroupId(4);
    // The set-data message on the selection's property: one record, and undo gives each
    // container its own value back.
    TToken left(s, kLeft, nullptr);
    TValue x(kTypeX, uintptr_t(uint32_t(9 * kPt)));
    TMessage set(kMsgSelSetData, nullptr);
    set.SetElement(kElemDirectObject, &left, true);
    set.SetElement(kElemSelValue, &x, true);
    EXPECT_EQ(s->Message(&set), kStatusChangeDone);
    EXPECT_EQ(counting->added, 1);
    EXPECT_EQ(Left(picture, 1), 9 * kPt);
    EXPECT_EQ(Left(picture, 2), 2 * kPt);
    EXPECT_EQ(Left(picture, 3), 9 * kPt);
    undo->Undo();
    EXPECT_EQ(Left(picture, 1), 2 * kPt);
    EXPECT_EQ(Left(picture, 3), 5 * kPt);
    undo->Redo();
    EXPECT_EQ(Left(picture, 1), 9 * kPt);
    EXPECT_EQ(Left(picture, 3), 9 * kPt);
    // A relative change through the change-data message, and a key step, are one record each
    // (a new step replaces the one before).
    main->SetUndoGroupId(5);
    TValue by(kTypeX, uintptr_t(uint32_t(-kPt)));
    TMessage change(kMsgSelChangeData, nullptr);
    change.SetElement(kElemDirectObject, &left, true);
    change.SetElement(kElemSelChangeAmount, &by, true);
    EXPECT_EQ(s->Message(&change), kStatusChangeDone);
    EXPECT_EQ(counting->added, 2);
    EXPECT_EQ(Left(picture, 3), 8 * kPt);
    undo->Undo();
    EXPECT_EQ(Left(picture, 1), 9 * kPt);
    EXPECT_EQ(Left(picture, 3), 9 * kPt);
    main->SetUndoGroupId(6);
    EXPECT_EQ(s->HandleKeyEvent(false, kVKRight, 0, nullptr, nullptr), 1);
    EXPECT_EQ(counting->added, 3);
    EXPECT_EQ(Left(picture, 1), 10 * kPt);
    undo->Undo();
    EXPECT_EQ(Left(picture, 1), 9 * kPt);
    EXPECT_EQ(Left(picture, 3), 9 * kPt);
    // A value that is not a container's is recorded as any selection records it.
    const int before = counting->added;
    s->MakePropertyUndo(0x0146086A, nullptr, undo, kMsgSelSetData);
    EXPECT_EQ(counting->added, before + 1);
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    undo = nullptr;
    main->SetUndoGroupId(0);
}

// A drag that started on the container it names and keeps what the selection gives it.
class TRecordingDragger final : public ISelectionDragger {
public:
    bool DoTargetDrop(uint32_t) override { return false; }
    CObject* DropView() override { return nullptr; }
    void AddDragToken(const TToken& token) override { tokens.push_back(*token); }
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        outline.push_back(TRect(left, top, right, bottom));
    }
    int32_t SourceReference() override { return reference; }

    int32_t reference = kSelDragNoSourceReference;
    std::vector<TRect> outline;
    std::vector<CObject*> tokens;
};

TEST_F(PictSelectionTest, RevealShapeAndDragOutlineFollowTheContainersPictureRectangles) {
    CPictContents* picture = Picture(3);
    picture->SetPictDefRect(3, TRect(30 * kPt, 5 * kPt, 50 * kPt, 40 * kPt));
    EXPECT_EQ(Select(picture, 0)->CalcRevealShape(0), nullptr) << "nothing selected";
    CPictSelection* s = Select(picture, 1);
    EXPECT_TRUE(s->SetSelected(3, true));
    TPolygon* shape = s->CalcRevealShape(0);
    ASSERT_NE(shape, nullptr);
    TRect bounds;
    shape->Bounds(&bounds);
    std::free(shape);
    EXPECT_EQ(bounds, TRect(2 * kPt, 2 * kPt, 50 * kPt, 40 * kPt)) << "both containers";

    struct Case {
        int32_t reference;
        bool withData;
        TRect outline;
    };
    const Case cases[] = {
        {int32_t(0x80000003), true, TRect(30 * kPt, 5 * kPt, 50 * kPt, 40 * kPt)},
        {int32_t(0x80000001), false, TRect(2 * kPt, 2 * kPt, 22 * kPt, 12 * kPt)},
        // No container, or one the picture does not have: the picture's own size.
        {kSelDragNoSourceReference, true, TRect(0, 0, 40 * kPt, 20 * kPt)},
        {int32_t(0x80000009), false, TRect(0, 0, 40 * kPt, 20 * kPt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        TRecordingDragger dragger;
        dragger.reference = c.reference;
        s->PrepareDrag(&dragger, c.withData);
        ASSERT_EQ(dragger.outline.size(), 1u);
        EXPECT_EQ(dragger.outline.front(), c.outline);
        // The drag carries the picture (the selection's token) only when data are asked for.
        EXPECT_EQ(dragger.tokens,
                  c.withData ? std::vector<CObject*>{picture} : std::vector<CObject*>{});
    }
}

TEST_F(PictSelectionTest, ChangeNoticesOfThePictureReachTheSelectionAndItsDeletionIsForgotten) {
    CPictContents* picture = Picture(1);
    CPictContents* other = Picture(0);
    CPictSelection* s = Select(picture, 1);
    s->SwitchNotifications(true);
    TMessage notice(kMsgChanged, other);
    EXPECT_EQ(s->ChangedNotification(&notice, other, 0), kStatusPassToBase) << "another object";
    picture->Changed(0x0007D30A, false);
    EXPECT_EQ(s->Picture(), picture) << "a change is passed on, the picture kept";
    picture->NotifyDelete();
    EXPECT_EQ(s->Picture(), nullptr);
    EXPECT_EQ(s->CalcRevealShape(0), nullptr);
    // Switched off, the selection hears no more of the picture.
    CPictSelection* quiet = Select(other, 0);
    quiet->SwitchNotifications(true);
    quiet->SwitchNotifications(false);
    other->NotifyDelete();
    EXPECT_EQ(quiet->Picture(), other);
}

TEST_F(PictSelectionTest, ATransferRequestGoesToThePictureAndNeedsIt) {
    CPictContents* picture = Picture(1);
    CPictSelection* s = Select(picture, 1);
    const auto sizeOf = [&](CPictSelection* selection) {
        TXferRequest request;
        request.kind = kXferSize;
        request.type = kPictTypePNG;
        TValue requestValue(0x000AB850, reinterpret_cast<uintptr_t>(&request));
        TMessage message(kMsgSelXferRequest, nullptr, 0, 1, kElemSelXferRequest, kEncodeCopy,
                         &requestValue);
        EXPECT_EQ(int32_t(selection->Message(&message)), 0);
        return request.size;
    };
    EXPECT_EQ(sizeOf(s), 64) << "the picture's data";
    s->SwitchNotifications(true);
    picture->NotifyDelete();
    EXPECT_ERROR_STATUS(sizeOf(s), kStatusMissing);
}

} // namespace pict_selection_test

namespace pict_selection_test {

constexpr uint32_t kMsgCrop = 0x0170C830;
constexpr uint32_t kMsgArrange = 0x0170C820;

TRect RectOf(CPictContents* p, int32_t index) {
    TRect r;
    p->GetPictDefRect(index, &r);
    return r;
}

// The arrange message with its three enumerations.
TMessage* ArrangeMessage(uint32_t mode, uint32_t horizontal, uint32_t vertical) {
    auto* m = new TMessage(kMsgArrange, nullptr);
    const uint32_t tags[] = {0x0170CB07, 0x0170CB17, 0x0170CB27};
    const uint32_t values[] = {mode, horizontal, vertical};
    for (int i = 0; i < 3; ++i) {
        TValue v(0x0008D000, uintptr_t(values[i]));
        m->SetElement(tags[i], &v, true);
    }
    return m;
}

// The picture overhangs its first container on the left: the crop keeps what the container
// shows, and the picture then fills exactly that part; undo brings both back.
TEST_F(PictSelectionTest, CropKeepsWhatTheSelectionsContainerShowsAndUndoes) {
    CPictContents* picture = Picture(2);
    WithUndo(picture);
    picture->SetPictDefRect(1, TRect(-10 * kPt, 0, 30 * kPt, 20 * kPt));
    CPictSelection* s = Select(picture, 1);
    TMessage crop(kMsgCrop, nullptr);
    EXPECT_EQ(s->Message(&crop), 0u);
    EXPECT_EQ(picture->CropRect(), TRect(10 * kPt, 0, 40 * kPt, 20 * kPt));
    EXPECT_EQ(RectOf(picture, 1), TRect(0, 0, 30 * kPt, 20 * kPt));
    // The other container shows the same part of the picture at its scale (0.5).
    EXPECT_EQ(RectOf(picture, 2), TRect(7 * kPt, 2 * kPt, 22 * kPt, 12 * kPt));
    // The same area again: nothing changes, and there is nothing more to undo.
    EXPECT_EQ(s->Message(&crop), 0u);
    undo->Undo();
    EXPECT_EQ(picture->CropRect(), kPictNotCropped);
    EXPECT_EQ(RectOf(picture, 1), TRect(-10 * kPt, 0, 30 * kPt, 20 * kPt));
    EXPECT_EQ(RectOf(picture, 2), TRect(2 * kPt, 2 * kPt, 22 * kPt, 12 * kPt));
    // A linked picture is not cropped; neither is an empty selection's or a query's.
    picture->PictInfo().contentFlags |= kPictContentLinked;
    EXPECT_EQ(s->Crop(&crop), int32_t(0x8170C868));
    picture->PictInfo().contentFlags &= uint16_t(~kPictContentLinked);
    CPictSelection* none = Select(picture, 0);
    EXPECT_EQ(none->Crop(&crop), 0);
    EXPECT_EQ(s->Crop(nullptr), 0);
    EXPECT_EQ(picture->CropRect(), kPictNotCropped);
}

TEST_F(PictSelectionTest, ArrangeAlignsAndFitsTheSelectedContainersUndoably) {
    // Fitting the container to the picture asks for the run-around distances: kept as asked.
    TAreaAnswer user;
    struct TCase {
        const char* what;
        uint32_t mode, horizontal, vertical;
        TPoint extent;
        TRect expected;
    };
    const TCase cases[] = {
        {"right, vertical kept", 0, kPictAlignRight, 0, TPoint(30 * kPt, 40 * kPt),
         TRect(10 * kPt, 2 * kPt, 30 * kPt, 12 * kPt)},
        {"centre, bottom", 0, kPictAlignCentre, kPictAlignBottom, TPoint(30 * kPt, 40 * kPt),
         TRect(5 * kPt, 30 * kPt, 25 * kPt, 40 * kPt)},
        {"fit", kPictArrangeFit, 0, 0, TPoint(30 * kPt, 40 * kPt), TRect(0, 0, 30 * kPt, 40 * kPt)},
        {"fit proportionally, wide", kPictArrangeFitProportionally, 0, 0,
         TPoint(200 * kPt, 100 * kPt), TRect(50 * kPt, 0, 150 * kPt, 100 * kPt)},
        {"fit proportionally, tall", kPictArrangeFitProportionally, 0, 0,
         TPoint(100 * kPt, 300 * kPt), TRect(0, 100 * kPt, 100 * kPt, 200 * kPt)},
        {"container to the picture", kPictArrangeFitContainer, kPictAlignLeft, kPictAlignTop,
         TPoint(30 * kPt, 40 * kPt), TRect(0, 0, 10 * kPt, 10 * kPt)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& h : hosts)
            h->host->extent = c.extent;
        CPictContents* picture = Picture(2);
        WithUndo(picture);
        picture->SetPictDefRect(1, TRect(2 * kPt, 2 * kPt, 12 * kPt, 12 * kPt));
        if (c.mode != kPictArrangeFitContainer)
            picture->SetPictDefRect(1, TRect(2 * kPt, 2 * kPt, 22 * kPt, 12 * kPt));
        if (c.mode == kPictArrangeFitProportionally)
            picture->SetPictDefRect(1, TRect(0, 0, 10 * kPt, 10 * kPt));
        const TRect before = RectOf(picture, 1);
        const TRect other = RectOf(picture, 2);
        CPictSelection* s = Select(picture, 1);
        TempRef<TMessage> m(ArrangeMessage(c.mode, c.horizontal, c.vertical));
        EXPECT_EQ(s->Message(m.Get()), 0u);
        EXPECT_EQ(RectOf(picture, 1), c.expected);
        EXPECT_EQ(RectOf(picture, 2), other) << "not selected";
        if (c.mode == kPictArrangeFitContainer) {
            EXPECT_EQ(hosts[0]->host->bounds, TRect(0, 0, 10 * kPt, 10 * kPt))
                << "the container takes the picture's bounds";
        }
        undo->Undo();
        EXPECT_EQ(RectOf(picture, 1), before);
        // Redone, the arrangement comes back; undone again, it goes.
        undo->Redo();
        EXPECT_EQ(RectOf(picture, 1), c.expected) << "redone";
        EXPECT_EQ(RectOf(picture, 2), other);
        undo->Undo();
        EXPECT_EQ(RectOf(picture, 1), before) << "undone again";
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        undo = nullptr;
        main->SetUndoGroupId(0);
    }
}

TEST_F(PictSelectionTest, ACropThatCannotBeMadeChangesNothing) {
    struct TCase {
        const char* what;
        void (*prepare)(CPictContents*);
        int32_t status;
        bool thrown;
    };
    const TCase cases[] = {
        {"less than 4 points of the picture",
         [](CPictContents* p) {
             p->SetPictDefRect(1, TRect(-1000 * kPt, 0, 1000 * kPt, 20 * kPt));
         },
         int32_t(0x8170C828), true},
        {"a kind that cannot be cropped",
         [](CPictContents* p) { p->PictInfo().infoFlags |= 0x0200; }, int32_t(0x8170C888), false},
        {"a linked picture",
         [](CPictContents* p) { p->PictInfo().contentFlags |= kPictContentLinked; },
         int32_t(0x8170C868), false},
        {"no picture", [](CPictContents* p) { p->BecomeEmpty(true); }, int32_t(0x8170C818), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPictContents* picture = Picture(2);
        c.prepare(picture);
        WithUndo(picture);
        const TRect first = RectOf(picture, 1);
        const TRect second = RectOf(picture, 2);
        CPictSelection* s = Select(picture, 1);
        TMessage crop(kMsgCrop, nullptr);
        if (c.thrown) {
            EXPECT_ERROR_STATUS(s->Crop(&crop), c.status);
        } else {
            EXPECT_EQ(s->Crop(&crop), c.status);
        }
        EXPECT_EQ(picture->CropRect(), kPictNotCropped);
        EXPECT_EQ(RectOf(picture, 1), first);
        EXPECT_EQ(RectOf(picture, 2), second);
        // The group rolled back: there is nothing to undo.
        bool nothingToUndo = false;
        try {
            undo->Undo();
        } catch (CException* e) {
            nothingToUndo = true;
            e->Release();
        }
        EXPECT_TRUE(nothingToUndo);
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        undo = nullptr;
        main->SetUndoGroupId(0);
    }
}

// Fitting the container to the picture asks whether to follow the clip path; a path that is
// not one closed outline, or a container that is no drawing, is fitted without an outline.
TEST_F(PictSelectionTest, AContainerThatCannotFollowTheClipPathIsFittedWithoutAnOutline) {
    // A closed outline of two cubic segments round the left half; and an open one.
    const TPoint a(0, 0), b(0x8000, 0), c(0x8000, 0x10000), d(0, 0x10000);
    const std::vector<TPoint> closed = {a, a, b, b, b, c, c, d, d, d, a, a, a};
    const std::vector<TPoint> open(closed.begin(), closed.end() - 3);
    for (const bool isClosed : {true, false}) {
        SCOPED_TRACE(isClosed);
        std::vector<uint32_t> words = {1, 0};
        for (const TPoint& p : isClosed ? closed : open) {
            words.push_back(uint32_t(p.x));
            words.push_back(uint32_t(p.y));
        }
        words[1] = uint32_t((words.size() - 2) / 2);
        CPictContents* picture = Picture(1);
        picture->AddClipPath(reinterpret_cast<const TCubics*>(words.data()), false);
        hosts[0]->host->bounds = TRect();
        TAreaAnswer user;
        user.useClipPath = 1;
        picture->ArrangePictMsg(nullptr, kPictArrangeFitContainer, kPictAlignLeft, kPictAlignTop);
        EXPECT_TRUE(user.askedClipPath);
        EXPECT_FALSE(user.askedUseClipPath) << "the picture does not use its path";
        EXPECT_EQ(RectOf(picture, 1), TRect(0, 0, 20 * kPt, 10 * kPt));
        EXPECT_EQ(hosts[0]->host->bounds, TRect(0, 0, 20 * kPt, 10 * kPt));
        picture->BecomeEmpty(true);
    }
}

// Fitting a drawing to a connected picture along its closed clip path: the drawing takes the
// path laid over its new bounds as its outline, and the picture is placed so that the path's
// part of it (the left half) fills the drawing, without keeping its proportions.
TEST_F(PictSelectionTest, ADrawingFittedAlongTheClipPathTakesItsOutline) {
    pict_test::THostCluster drawing(doc->container, true);
    drawing.host->extent = TPoint(30 * kPt, 40 * kPt);
    const TPoint a(0, 0), b(0x8000, 0), c(0x8000, 0x10000), d(0, 0x10000);
    const std::vector<TPoint> closed = {a, a, b, b, b, c, c, d, d, d, a, a, a};
    std::vector<uint32_t> words = {1, uint32_t(closed.size())};
    for (const TPoint& p : closed) {
        words.push_back(uint32_t(p.x));
        words.push_back(uint32_t(p.y));
    }
    CPictContents* picture = doc->NewPicture();
    picture->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
    picture->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
    const auto index = int16_t(picture->InstallInContainer(&drawing.token));
    picture->SetConnected(index, true);
    TCompletePictContainerInfo info;
    info.index = index;
    picture->GetContInfo(&info, true);
    info.info.flags |= kPictContKeepProportions;
    picture->PutContInfo(index, info.info);
    picture->AddClipPath(reinterpret_cast<const TCubics*>(words.data()), true);
    TAreaAnswer user;
    user.useClipPath = 1;
    picture->ArrangePictMsg(nullptr, kPictArrangeFitContainer, kPictAlignLeft, kPictAlignTop);
    const TRect bounds = drawing.host->bounds;
    ASSERT_GT(bounds.right - bounds.left, 0);
    const std::vector<uint32_t>& outline = drawing.host->outline;
    ASSERT_EQ(outline.size(), words.size());
    EXPECT_EQ(outline[0], 1u);
    EXPECT_EQ(outline[1], uint32_t(closed.size()));
    const Fixed bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
    for (size_t k = 0; k < closed.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Fixed(outline[2 + 2 * k]), bounds.left + Fixed(int64_t(closed[k].x) * bw >> 16));
        EXPECT_EQ(Fixed(outline[3 + 2 * k]), bounds.top + Fixed(int64_t(closed[k].y) * bh >> 16));
    }
    // The left half fills the drawing: the picture is twice its width.
    EXPECT_EQ(RectOf(picture, index), TRect(0, 0, 60 * kPt, 40 * kPt));
    picture->GetContInfo(&info, true);
    EXPECT_FALSE(info.info.flags & kPictContKeepProportions);
}

TEST_F(PictSelectionTest, ArrangeRefusesUnknownValuesAndFitClearsKeptProportions) {
    CPictContents* picture = Picture(2);
    TempRef<TMessage> bad(ArrangeMessage(0x41424344, 0, 0));
    EXPECT_ERROR_STATUS(picture->Message(bad.Get()), int32_t(0x8007D118));
    TempRef<TMessage> badAlign(ArrangeMessage(0, kPictAlignTop, 0));
    EXPECT_ERROR_STATUS(picture->Message(badAlign.Get()), int32_t(0x8007D118));
    // Through the picture: every container; keep-proportions goes where the aspect differs.
    TCompletePictContainerInfo info;
    info.index = 1;
    picture->GetContInfo(&info, true);
    info.info.flags |= kPictContKeepProportions;
    picture->PutContInfo(1, info.info);
    TempRef<TMessage> fit(ArrangeMessage(kPictArrangeFit, 0, 0));
    EXPECT_EQ(picture->Message(fit.Get()), 0u);
    for (int32_t index : {1, 2})
        EXPECT_EQ(RectOf(picture, index), TRect(0, 0, 30 * kPt, 40 * kPt)) << index;
    picture->GetContInfo(&info, true);
    EXPECT_FALSE(info.info.flags & kPictContKeepProportions);
    // No picture: refused.
    picture->BecomeEmpty(true);
    EXPECT_EQ(int32_t(picture->Message(fit.Get())), int32_t(0x8170C818));
}

} // namespace pict_selection_test

namespace pict_selection_test {

// A clipboard with or without data, counting its reads.
// Fitting the containers to the picture first asks for the run-around distances of the
// containers; a changed one goes to the container with its bounds, also when the bounds stay.
TEST_F(PictSelectionTest, FittingTheContainerToThePictureAsksForTheRunAroundDistances) {
    for (const Fixed answer : {Fixed(0), Fixed(9 * kPt)}) {
        SCOPED_TRACE(answer);
        CPictContents* picture = Picture(1);
        // The picture fills the container already: the bounds stay.
        const TPoint extent = hosts[0]->host->extent;
        picture->SetPictDefRect(1, TRect(0, 0, extent.x, extent.y));
        hosts[0]->host->bounds = TRect();
        TAreaAnswer user;
        user.newFirst = answer;
        picture->ArrangePictMsg(nullptr, kPictArrangeFitContainer, 0, 0);
        EXPECT_EQ(user.questions, std::vector<uint32_t>{0x0170CCF7});
        EXPECT_EQ(user.askedFirst, 3 * kPt) << "the container's own distances are asked";
        EXPECT_EQ(user.askedLast, 6 * kPt);
        EXPECT_FALSE(user.askedClipPath) << "a picture without a clip path";
        if (answer == 0) {
            EXPECT_EQ(hosts[0]->host->bounds, TRect()) << "nothing changed: nothing sent";
        } else {
            EXPECT_EQ(hosts[0]->host->bounds, TRect(0, 0, extent.x, extent.y));
            EXPECT_EQ(hosts[0]->host->area[0], answer);
        }
        picture->BecomeEmpty(true);
        hosts[0]->host->area[0] = 3 * kPt;
    }
    // The other arrangements ask nothing.
    CPictContents* picture = Picture(1);
    TAreaAnswer user;
    picture->ArrangePictMsg(nullptr, kPictArrangeFit, 0, 0);
    EXPECT_TRUE(user.questions.empty());
}

class TPictScrap final : public TScrapServiceStandIn {
public:
    bool HasData() override { return has; }
    int32_t GetData(TValue* out) override {
        ++reads;
        if (held)
            out->Set(held, true);
        else
            out->Set(kTypeInt32, uintptr_t(7));
        return 0;
    }
    TValue* held = nullptr; // the clipboard's value; a number without one
    bool has = false;
    int reads = 0;
};

std::vector<uint32_t>* gRecorded = nullptr;
std::vector<bool>* gRecordedLists = nullptr;

void Recorder(int, TMessage* message, CObject*) {
    gRecorded->push_back(message->MessageTag());
    TempRef<TValue> object(message->LookupElement(kElemDirectObject));
    gRecordedLists->push_back(object && TToken::IsTokenList(object.Get()));
}

TEST_F(PictSelectionTest, PasteNeedsClipboardDataAndRecordingNamesTheSelectedContainers) {
    CPictContents* picture = Picture(3);
    CPictSelection* s = Select(picture, 1);
    TPictScrap scrap;
    TMessage paste(kMsgSelPaste, nullptr);
    EXPECT_EQ(int32_t(s->Message(&paste)), int32_t(0x80067038)) << "an empty clipboard";
    scrap.has = true;
    TMessage query(kMsgSelPaste | kMsgQueryBit, nullptr);
    EXPECT_EQ(s->Paste(&query), 0);
    EXPECT_EQ(scrap.reads, 0) << "a query reads nothing";
    // The data go to the picture, whose own answer (here: no translator takes a number) is
    // the paste's.
    bool passedOn = false;
    try {
        s->Paste(&paste);
    } catch (CException* e) {
        passedOn = true;
        e->Release();
    }
    EXPECT_TRUE(passedOn);
    EXPECT_EQ(scrap.reads, 1);
    // A part naming a container that is not selected may not take a paste.
    TValue other(0x0147B000, uintptr_t(0x80000002));
    EXPECT_EQ(s->GetProperty(0x0008785A, nullptr, &other, false), 0) << "containers selected";
    CPictSelection* none = Select(picture, 0);
    EXPECT_EQ(none->GetProperty(0x0008785A, nullptr, &other, false), int32_t(0x80087818));
    EXPECT_EQ(none->GetProperty(0x0008785A, nullptr, nullptr, false), 0);

    std::vector<uint32_t> recorded;
    std::vector<bool> lists;
    gRecorded = &recorded;
    gRecordedLists = &lists;
    EXPECT_TRUE(s->SetSelected(3, true));
    s->RecordSelection(&Recorder);
    none->RecordSelection(&Recorder);
    gRecorded = nullptr;
    gRecordedLists = nullptr;
    EXPECT_EQ(recorded, (std::vector<uint32_t>{0x0007D134, 0x0007D134}));
    EXPECT_EQ(lists, (std::vector<bool>{true, false})) << "the containers, or the whole picture";
    EXPECT_FALSE(s->NeedsRecording());
    // The selection's token names the whole picture.
    TValue token;
    s->GetSelectionToken(&token);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(**static_cast<TToken*>(&token), picture);
}

// A picture view in a given window's context target that counts its redraws and hilite checks.
class TCountingPictView : public CPictView {
public:
    TCountingPictView(CPictContents* picture, int16_t index, CContextTarget* target)
        : CPictView(nullptr, picture, index, nullptr, &kBounds), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    void Invalidate(IFocus*, const TRect*, int32_t) override { ++invalidated; }
    void CheckHilite() override {
        ++hiliteChecks;
        CPictView::CheckHilite();
    }
    void Reset() { invalidated = hiliteChecks = 0; }
    static constexpr TRect kBounds{0, 0, 20 * kPt, 10 * kPt};
    CContextTarget* target;
    int invalidated = 0;
    int hiliteChecks = 0;
};

TEST_F(PictSelectionTest,
       SelectionNoticesRedrawTheSelectedContainersOfAPictureHiddenWhereNotInUse) {
    CPictContents* picture = Picture(3);
    TempRef<CContextTarget> window(new CContextTarget);
    TempRef<CContextTarget> otherWindow(new CContextTarget);
    TempRef<TCountingPictView> first(new TCountingPictView(picture, 1, window.Get()));
    TempRef<TCountingPictView> second(new TCountingPictView(picture, 2, window.Get()));
    TempRef<TCountingPictView> elsewhere(new TCountingPictView(picture, 1, otherWindow.Get()));
    const std::vector<TCountingPictView*> views = {first.Get(), second.Get(), elsewhere.Get()};
    const auto reset = [&] {
        for (TCountingPictView* v : views)
            v->Reset();
    };
    picture->SetComponentFlags(uint16_t(picture->ComponentFlags() | kCompFlag20));

    // Made in container 1: the views of that container (in any window) check and redraw.
    TempRef<TAnsweringSelection> s(new TAnsweringSelection(picture, window.Get(), 1, nullptr));
    EXPECT_EQ(first->hiliteChecks, 1);
    EXPECT_EQ(first->invalidated, 1);
    EXPECT_EQ(elsewhere->invalidated, 1);
    EXPECT_EQ(second->hiliteChecks, 0);
    EXPECT_EQ(s->GetView(), first.Get());

    struct Case {
        int32_t code;
        uint16_t flags;
        int firstRedraws; // the other views never redraw
    };
    const Case cases[] = {{0, 0x01, 1}, {2, 0x01, 1}, {1, 0x01, 0}, {3, 0x01, 0}, {0, 0x00, 0}};
    for (const Case& c : cases) {
        reset();
        s->Notify(c.code, c.flags, 0, nullptr);
        EXPECT_EQ(first->invalidated, c.firstRedraws) << c.code << "/" << c.flags;
        EXPECT_EQ(second->invalidated, 0) << "not selected";
        EXPECT_EQ(elsewhere->invalidated, 0) << "another window";
        for (TCountingPictView* v : views)
            EXPECT_EQ(v->hiliteChecks, 1) << "every view checks its hilite";
    }

    // Selecting and deselecting container 2 redraws its view.
    reset();
    ASSERT_TRUE(s->SetSelected(2, true));
    EXPECT_EQ(second->hiliteChecks, 1);
    EXPECT_EQ(second->invalidated, 1);
    EXPECT_EQ(first->invalidated, 0);
    reset();
    ASSERT_TRUE(s->ChangeSelected(1, false));
    EXPECT_EQ(second->invalidated, 1) << "told it is no longer selected";
    EXPECT_EQ(first->invalidated, 1);

    // A picture that always shows itself only checks hilites.
    picture->SetComponentFlags(uint16_t(picture->ComponentFlags() & ~kCompFlag20));
    reset();
    s->Notify(0, 0x01, 0, nullptr);
    ASSERT_TRUE(s->SetSelected(3, true));
    for (TCountingPictView* v : views)
        EXPECT_EQ(v->invalidated, 0);
    EXPECT_GE(first->hiliteChecks, 1);
}

} // namespace pict_selection_test

namespace pict_selection_test {

// A selection of a picture gives itself, the picture's contents and the component to a paste
// or a drop; copied into another picture it gives that one the same data, undoable in one step.
// The selection of an empty picture gives nothing.
TEST_F(PictSelectionTest, ASelectedPictureCopiedIntoAnotherGivesItTheSameData) {
    CPictContents* source = Picture(1);
    TAnsweringSelection* selection = Select(source, 1);
    TValue given;
    EXPECT_EQ(selection->GetProperty(kPropGivenFlavors, &given, nullptr, false), 0);
    TTypesArray types;
    types.AddTypes(&given);
    ASSERT_EQ(types.Count(), 3);
    EXPECT_EQ(types[0].type, kCPictSelectionClassTag);
    EXPECT_EQ(types[1].type, kCPictContentsClassTag);
    EXPECT_EQ(types[1].flags, 4);
    EXPECT_EQ(types[2].type, kCMivoComponentClassTag);
    EXPECT_EQ(types[2].flags, 4);

    CPictContents* target = doc->NewPicture();
    target->InstallInContainer(&hosts[1]->token);
    WithUndo(target);
    const TToken from(selection, nullptr);
    const TToken to(target, nullptr);
    TMessage copy(kMsgCopyData, nullptr);
    copy.SetElement(kElemTarget, const_cast<TToken*>(&from), true);
    copy.SetElement(kElemContainer, const_cast<TToken*>(&to), true);
    EXPECT_EQ(ErrorStatusOf([&] { HandleInsertDataMsg(&copy, kMsgCopyData); }), 0);
    EXPECT_EQ(target->PictType(), kPictTypePNG);
    EXPECT_EQ(target->PictInfo().size, TPoint(40 * kPt, 20 * kPt));
    EXPECT_TRUE(target->SharesDataWith(source));
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(target->HasPicture());

    TAnsweringSelection* nothing = Select(doc->NewPicture(), 0);
    TValue none;
    EXPECT_EQ(nothing->GetProperty(kPropGivenFlavors, &none, nullptr, false), 0);
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace pict_selection_test

namespace pict_selection_test {

// A picture on the clipboard pasted into a selected picture: the selected one shows the same
// data, and one undo step gives it back its own.
TEST_F(PictSelectionTest, APicturePastedIntoASelectedPictureGivesItTheSameData) {
    CPictContents* source = Picture(1);
    CPictContents* target = doc->NewPicture();
    target->SetPictData(pict_test::StreamOf(Bytes(48, 0x33)), kPictTypeJPEG);
    target->PictInfo().size = TPoint(12 * kPt, 8 * kPt);
    target->InstallInContainer(&hosts[1]->token);
    const RItem ownData = target->PictDataItem();
    TAnsweringSelection* s = Select(target, 1);
    WithUndo(target);
    TToken copied(source, nullptr);
    TPictScrap scrap;
    scrap.has = true;
    scrap.held = &copied;
    TMessage paste(kMsgSelPaste, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { EXPECT_EQ(s->Paste(&paste), 0); }), 0);
    EXPECT_EQ(target->PictType(), kPictTypePNG);
    EXPECT_EQ(target->PictInfo().size, TPoint(40 * kPt, 20 * kPt));
    EXPECT_TRUE(target->SharesDataWith(source));
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_FALSE(undo->CanUndo()) << "the paste is one step";
    EXPECT_EQ(target->PictType(), kPictTypeJPEG);
    EXPECT_EQ(target->PictDataItem().Record(), ownData.Record());
    EXPECT_EQ(target->PictInfo().size, TPoint(12 * kPt, 8 * kPt));
}

} // namespace pict_selection_test
