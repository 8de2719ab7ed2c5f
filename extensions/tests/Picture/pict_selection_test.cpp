// The picture's selection: a last container stays selected, arrow keys move by one or ten device
// points and refuse locked and master-page pictures, container values need a selected container
// and reach every selected one, and delete hides the selected containers undoably or empties
// the picture.
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "host/input/virtual_keys.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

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

} // namespace pict_selection_test
