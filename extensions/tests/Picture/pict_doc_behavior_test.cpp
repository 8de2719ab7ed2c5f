// The picture overview: a picture's row code and sub-node by its link and profile state, the
// sub-node's entries and their answers, its notice when the picture changes, and the document
// behaviour's answer.
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_doc_behavior.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace pict_doc_behavior_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;

constexpr uint32_t kPropEntryCount = 0x0006A0AA;
constexpr uint32_t kPropEntryToken = 0x0007D11A;
constexpr uint32_t kPropEntryInOrder = 0x0170C02A;
constexpr uint32_t kPropEntryStatus = 0x0170C03A;

// A picture whose linked file is found as the test says (1 unchanged, 2 changed, else missing).
class CLocatedPicture : public CPictContents {
public:
    explicit CLocatedPicture(CObject* placeholder) : CPictContents(placeholder, 0) {}
    int32_t LocateLinkedFile() override { return located; }
    static int32_t located;
};
int32_t CLocatedPicture::located = 1;

// Notes the list changes it is told of.
class CListWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgListChange, &Heard); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CListWatcher* self, TMessage*) {
        ++self->heard;
        return 0;
    }
    int heard = 0;
};
TClass CListWatcher::sClass(ClassId(0xF3791), kCObjectClassTag, 0, &CListWatcher::RegisterClass);

class PictDocBehaviorTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/overview.vdoc");
    }
    void TearDown() override {
        doc.reset();
        KernelTest::TearDown();
    }
    // A present picture, linked (found as `located`) or not.
    CPictContents* Picture(bool linked, int32_t located) {
        CLocatedPicture::located = located;
        CPictContents* p = doc->NewPicture([](CObject* placeholder) -> CPictContents* {
            return new CLocatedPicture(placeholder);
        });
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        if (linked) p->PictInfo().contentFlags |= kPictContentLinked;
        p->InvalidateLinkAndProfileState();
        return p;
    }
    static TValue Entry(int32_t n) { return TValue(kTypeIndex, uintptr_t(n)); }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
};

TEST_F(PictDocBehaviorTest, ARowHasASubNodeWhenLinkedOrOutOfOrder) {
    const struct {
        bool linked;
        int32_t located;
        int16_t code;
        int32_t subNode; // the sub-node's status
        int32_t entries;
        bool linkInOrder;
    } cases[] = {
        {false, 1, 0, kStatusNotAvailable, 0, true}, // nothing of its own, in order
        {true, 1, 1, 0, 1, true},                    // linked, the file unchanged
        {true, 2, 3, 0, 1, false},                   // linked, the file changed
        {true, 0, 3, 0, 1, false},                   // linked, the file missing
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.linked << " " << k.located);
        CPictContents* picture = Picture(k.linked, k.located);
        TValue code;
        ASSERT_EQ(picture->GetProperty(kPropPictEntryCode, &code, nullptr, false), 0);
        EXPECT_EQ(code.GetInt16(), k.code);
        TValue node;
        ASSERT_EQ(picture->GetProperty(kPropPictSubNode, &node, nullptr, false), k.subNode);
        if (k.subNode != 0) continue;
        TempRef<CObject> object(node.AcquireObject(kCPictOverviewSubNodeClassTag));
        ASSERT_TRUE(object);
        TValue count;
        ASSERT_EQ(object->GetProperty(kPropEntryCount, &count, nullptr, false), 0);
        EXPECT_EQ(count.GetIndex(), k.entries);
        const TValue first = Entry(1);
        TValue inOrder;
        ASSERT_EQ(object->GetProperty(kPropEntryInOrder, &inOrder, &first, false), 0);
        EXPECT_EQ(inOrder.GetBoolean(), k.linkInOrder);
        // The link entry names the picture; there is no second entry.
        TValue token;
        EXPECT_EQ(object->GetProperty(kPropEntryToken, &token, &first, false), 0);
        const TValue second = Entry(2);
        EXPECT_EQ(object->GetProperty(kPropEntryInOrder, &inOrder, &second, false), kStatusRefused);
    }
}

TEST_F(PictDocBehaviorTest, TheSubNodeTellsItsWatchersWhenThePictureChangesAndLetsItGo) {
    CPictContents* picture = Picture(true, 1);
    auto* node = new CPictOverviewSubNode(nullptr, picture);
    TempRef<CListWatcher> watcher(new CListWatcher);
    node->AddObserver(watcher.Get());
    node->PictureChanged(picture);
    EXPECT_EQ(watcher->heard, 1);
    node->PictureChanged(nullptr); // another object's change
    EXPECT_EQ(watcher->heard, 1);
    node->RemoveObserver(watcher.Get());
    node->Release(); // leaves the picture's observers
    EXPECT_FALSE(picture->HasObservers());
}

TEST_F(PictDocBehaviorTest, TheBehaviourWithoutADocumentAnswersNothingAndPassesOtherTags) {
    TempRef<CPictDocBehavior> behavior(new CPictDocBehavior);
    TValue out;
    EXPECT_EQ(behavior->GetProperty(kDocuPropPictOverview, &out, nullptr, false), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(behavior->GetProperty(0x0007D01A, &out, nullptr, false), kStatusRefused);
}

} // namespace pict_doc_behavior_test
