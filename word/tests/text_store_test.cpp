// The stored form of a text: saved and read back, and a stream written high byte first.
#include "core/kernel/class_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class TextStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(TextStoreTest, ASavedTextReadsTheSameCharactersAndRuns) {
    place->Insert(0, u"Hello world\rSecond");
    place->AddRun(6, place->emphasis);
    place->Blocks()->SplitBlock(place->Blocks()->Block(1), 8);
    const std::u16string before = place->Blocks()->Text();
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
    EXPECT_EQ(place->Blocks()->BlockCount(), 2);
    ASSERT_EQ(place->Runs()->Count(), 2);
    EXPECT_EQ(place->Blocks()->PosOfTP(place->Runs()->RunAt(2).start), 6);
    EXPECT_EQ(place->Runs()->RunAt(2).style, place->emphasis);
    EXPECT_NE(place->Text()->TextFlags() & kTextFlagWordsMarked, 0u);
}

TEST_F(TextStoreTest, CharactersWrittenHighByteFirstReadTheSame) {
    place->Insert(0, u"H\u00E9llo \u4E16\u754C");
    const std::u16string before = place->Blocks()->Text();
    gClassList->FlattenCluster(&place->cluster);
    const RItem chars = place->Blocks()->Block(1)->Characters();
    place->cluster.DisposeClusterObjects();
    std::vector<uint8_t> hiLo;
    for (char16_t c : before) {
        hiLo.push_back(static_cast<uint8_t>(c >> 8));
        hiLo.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    chars.Record()->SetSize(0, 0);
    chars.Record()->Write(0, hiLo.data(), static_cast<int32_t>(hiLo.size()));
    chars.Record()->SetByteOrder(true);
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
}

TEST_F(TextStoreTest, AnOddValueSizeIsRefused) {
    place->Insert(0, u"Hello");
    gClassList->FlattenCluster(&place->cluster);
    const RItem chars = place->Blocks()->Block(1)->Characters();
    place->cluster.DisposeClusterObjects();
    chars.Record()->SetSize(5, 0);
    EXPECT_EQ(ErrorStatusOf([&] { (void)*place->cluster; }), kStatusBadCluster);
}

} // namespace
