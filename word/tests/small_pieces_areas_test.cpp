// The parts list of a small text over a word text: the sizes of parts shared in a use-counted
// area list, a size change and a deletion freeing their entries, copies keeping their sizes,
// and stored parts checked against the area list and the part separators of the text.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

namespace {

using word_testing::TStyledTextPlace;

constexpr int32_t kOne = 0x10000;

class SmallPiecesAreasTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        // Three parts, each ended by its separator.
        place->Insert(0, u"ab\uE834cd\uE834efg\uE834");
        parts = new CSmallPieces(place->Text());
    }
    void TearDown() override {
        parts->Release();
        delete place;
        KernelTest::TearDown();
    }
    uint32_t Part(int32_t from, int32_t to, const TSmallTextInfo* area) {
        CTextBlockList* blocks = place->Blocks();
        TTextElemRecord r;
        r.head.range.start = blocks->NewTPAt(from, 0);
        r.head.range.end = blocks->NewTPAt(to, kTPAfter);
        return parts->CreateElem(&r, area);
    }
    int16_t AreaIndex(uint32_t part) {
        TTextElemRecord r;
        parts->GetTextElem(part, &r);
        return r.Data<int16_t>(kSmallPieceAreaAt);
    }
    TSmallTextInfo Area(uint32_t part) {
        TSmallTextInfo out{-1, -1};
        parts->GetArea(part, &out);
        return out;
    }

    TStyledTextPlace* place = nullptr;
    CSmallPieces* parts = nullptr;
};

TEST_F(SmallPiecesAreasTest, EqualSizesShareOneEntryAndChangesFreeTheOldOne) {
    const TSmallTextInfo wide{40 * kOne, 12 * kOne};
    const uint32_t a = Part(0, 2, &wide);
    const uint32_t b = Part(3, 5, &wide);
    const uint32_t c = Part(6, 9, nullptr);
    EXPECT_EQ(AreaIndex(a), AreaIndex(b));
    EXPECT_EQ(parts->Areas()->UseCountAt(AreaIndex(a)), 2);
    EXPECT_EQ(Area(a), wide);
    // A part made without a size has the entry of 0, 0 and reads as no size.
    EXPECT_NE(AreaIndex(c), 0);
    EXPECT_EQ(Area(c), (TSmallTextInfo{0, 0}));

    EXPECT_FALSE(parts->AreaChange(a, wide));
    const TSmallTextInfo narrow{10 * kOne, 12 * kOne};
    EXPECT_TRUE(parts->AreaChange(a, narrow));
    EXPECT_EQ(Area(a), narrow);
    EXPECT_EQ(Area(b), wide);
    EXPECT_EQ(parts->Areas()->UseCountAt(AreaIndex(b)), 1);
    // Deleting the last part of a size frees its entry.
    const int16_t shared = AreaIndex(b);
    parts->DeleteTextElem(b, false, false);
    EXPECT_EQ(parts->Areas()->UseCountAt(shared), 0);
    // A part that is not in use reads as missing.
    TSmallTextInfo out;
    EXPECT_FALSE(parts->GetArea(ElementCode(kElemKindSmallPiece, 9), &out));
    EXPECT_FALSE(parts->AreaChange(ElementCode(kElemKindSmallPiece, 9), narrow));
}

TEST_F(SmallPiecesAreasTest, StoredPartsEndBeforeASeparatorAndNameAnAreaEntry) {
    const TSmallTextInfo wide{40 * kOne, 12 * kOne};
    const uint32_t a = Part(0, 2, &wide);
    Part(3, 5, nullptr);
    parts->CheckStoredParts();

    struct Case {
        const char* what;
        int32_t from, to;
        int16_t area;
    };
    const Case cases[] = {
        {"no separator behind the part", 0, 1, 0},
        {"the separator inside the part", 0, 3, 0},
        {"an area index outside the list", 6, 9, 7},
        {"a negative area index", 6, 9, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextBlockList* blocks = place->Blocks();
        TTextElemRecord r;
        r.head.range.start = blocks->NewTPAt(c.from, 0);
        r.head.range.end = blocks->NewTPAt(c.to, kTPAfter);
        r.SetData<int16_t>(kSmallPieceAreaAt, c.area);
        const uint32_t bad = parts->CCalculatedText::CreateTextElem(&r);
        EXPECT_ERROR_STATUS(parts->CheckStoredParts(), kStatusBadCluster);
        // Deleting through the base: the bad record names no entry to free.
        parts->CCalculatedText::DeleteTextElem(bad, false, false);
        parts->CheckStoredParts();
    }
    // A freed entry is no longer one a part may name.
    TTextElemRecord r;
    parts->GetTextElem(a, &r);
    const int16_t entry = r.Data<int16_t>(kSmallPieceAreaAt);
    parts->CCalculatedText::DeleteTextElem(a, false, false);
    parts->Areas()->DeleteAt(entry);
    CTextBlockList* blocks = place->Blocks();
    TTextElemRecord stale;
    stale.head.range.start = blocks->NewTPAt(0, 0);
    stale.head.range.end = blocks->NewTPAt(2, kTPAfter);
    stale.SetData<int16_t>(kSmallPieceAreaAt, entry);
    parts->CCalculatedText::CreateTextElem(&stale);
    EXPECT_ERROR_STATUS(parts->CheckStoredParts(), kStatusBadCluster);
}

} // namespace
