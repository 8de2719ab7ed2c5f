// The elements of a chain: reading them with and without their negative links, naming them by
// address part, and the data area and record type the contents chooses.
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "layout/tests/chains/chain_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test starts with a fresh chain, fills it through InsertElement, Build or the contents data
// calls, and reads it back through GetAt, the address resolvers or the element list. The tests
// check what a reader gets as well as what is stored, since the same element can read differently
// with the raw flag. Those that watch for changes save the document first, so that a dirty mark
// seen later comes from the call under test.
class PipeElementTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewChain();
    }
    bool Dirty() const { return (chain->Flags() & kObjClusterDirty) != 0; }
    CPipeline* chain = nullptr;
};

TEST_F(PipeElementTest, NegativeLinksReadAsZeroUnlessRaw) {
    TPipeElement stored;
    stored.next = -5;
    stored.hori = -2;
    stored.prev = 4;
    stored.extent = TPoint(IntToFixed(7), IntToFixed(9));
    // The index returned is kept because every later read names the element by it; this is the
    // chain's only element, so the index after it names nothing.
    const int16_t at = chain->InsertElement(TAddress(), stored);
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(at, nullptr, &e, false));
    EXPECT_EQ(e.next, 0);
    EXPECT_EQ(e.hori, 0);
    EXPECT_EQ(e.prev, 4) << "the predecessor is read as it is";
    EXPECT_EQ(e.extent, stored.extent);
    ASSERT_TRUE(chain->GetAt(at, nullptr, &e, true));
    EXPECT_EQ(e.next, -5);
    EXPECT_EQ(e.hori, -2);
    // An index that names no element leaves the outputs as they were.
    TPipeElement untouched;
    // The values 77 and 0x1234 are markers: a failed read that cleared or filled its outputs would
    // overwrite them and be noticed.
    untouched.next = 77;
    TAddress address(chain, 0x1234);
    EXPECT_FALSE(chain->GetAt(static_cast<int16_t>(at + 1), &address, &untouched, true));
    EXPECT_FALSE(chain->GetAt(0, &address, &untouched, true));
    EXPECT_EQ(untouched.next, 77);
    EXPECT_EQ(address, TAddress(chain, 0x1234));
}

TEST_F(PipeElementTest, AnElementAddressHasTopByteExactly0x80) {
    // Element 1 leads to 2 and 2 to 3, where a next of 0 ends the chain, so the valid indexes are
    // 1 to 3.
    Build(chain, {{1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
    const struct {
        uint32_t part;
        int16_t element;
    } cases[] = {
        {0x80000003, 3}, {0x80000001, 1}, {0x81000003, 0}, {0xC0000003, 0},
        {0x00000003, 0}, {0x80000004, 0}, {0x80000000, 0}, {0x08000000, 0},
    };
    // 0x80000003 gives 3. 0x81000003 and 0xC0000003 also have the highest bit set but give 0, so
    // testing that bit alone is not enough. 0x80000004 and 0x80000000 have the right top byte, but
    // their indexes lie outside 1 to 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.part);
        EXPECT_EQ(chain->ResolveAddrData(c.part), c.element);
    }
    const TAddress own(chain, 0x80000002);
    EXPECT_EQ(chain->ResolveAddr(&own), 2);
    CPipeline* other = NewChain();
    // The part is the same as in the chain's own address, so only the object can make the answer
    // differ.
    const TAddress foreign(other, 0x80000002);
    EXPECT_EQ(chain->ResolveAddr(&foreign), 0) << "an element of another chain";
    EXPECT_EQ(chain->ResolveAddr(nullptr), 0);
}

TEST_F(PipeElementTest, APartCodeIsKindAndIndex) {
    // Starting from 5 and 5 shows that a null code writes zeroes instead of leaving the output
    // alone.
    TPipeTokenData out{5, 5};
    CPipeline::ResolvePartCode(nullptr, &out);
    EXPECT_EQ(out.kind, 0);
    EXPECT_EQ(out.index, 0);
    TPipeTokenData code{kPipeKindAfterHori, 12};
    uint32_t payload;
    // The kind and index travel as the raw bytes of one 32-bit payload, so they are copied
    // bitwise, not converted.
    std::memcpy(&payload, &code, sizeof payload);
    const TValue value(kPipeTokenDataType, payload);
    CPipeline::ResolvePartCode(&value, &out);
    EXPECT_EQ(out.kind, kPipeKindAfterHori);
    EXPECT_EQ(out.index, 12);
}

TEST_F(PipeElementTest, TheRecordTypeKeepsItsClassIndexUntilAnotherIsChosen) {
    Build(chain, {{1, 2, 0}, {2, 0, 0}});
    EXPECT_EQ(chain->Elements()->DataType(), kRecPipeElementPlain);
    Save(document);
    CPipeElementList* list = chain->Elements();
    const int16_t index = list->ClassIndex();
    ASSERT_GT(index, 0) << "saving gave the record type a class index";
    ASSERT_FALSE(Dirty());

    chain->SetContentsDataSize(0, kRecPipeElementPlain);
    EXPECT_EQ(list->ClassIndex(), index) << "the same type keeps its index";
    EXPECT_FALSE(Dirty());

    // A new type drops the old class index at once, but the list gets another only at the next
    // save.
    chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    EXPECT_EQ(chain->ContentsDataSize(), kPipeTextDataSize);
    EXPECT_EQ(list->DataType(), kRecPipeElementText);
    EXPECT_FALSE(list->HoldsClassIndex()) << "the old type's index was given back";
    EXPECT_TRUE(Dirty());
    chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    EXPECT_EQ(list->DataType(), kRecPipeElementText) << "idempotent";

    Save(document);
    ASSERT_GT(list->ClassIndex(), 0);
    // Looking the index up in the document's class list shows that it stands for the text type,
    // not merely that some index was assigned.
    EXPECT_EQ(DocuClassListOf(chain)->ClassType(list->ClassIndex()), kRecPipeElementText);
}

TEST_F(PipeElementTest, TheContentsDataAreaLiesBehindTheRecord) {
    Build(chain, {{1, 2, 0}, {2, 0, 0}});
    // The data size is set before any data is written, as the chain was built without a contents
    // area.
    chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    const uint8_t data[kPipeTextDataSize] = {1, 2, 3, 4};
    chain->SetContentsDataAt(2, data);
    chain->SetContentsDataAt(9, data); // no such element: ignored
    uint8_t back[kPipeTextDataSize] = {};
    ASSERT_TRUE(chain->GetContentsDataAt(2, back));
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    ASSERT_TRUE(chain->GetContentsDataAt(1, back));
    // The OR of the four bytes is 0 only if each of them is 0.
    EXPECT_EQ(back[0] | back[1] | back[2] | back[3], 0) << "new elements start with zeroes";
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(2, nullptr, &e, true));
    EXPECT_EQ(e.prev, 1) << "the record stays as it was";
    // Too large a data area for the record is refused.
    EXPECT_ERROR_STATUS(chain->SetContentsDataSize(kPipeContentsBytes + 1, kRecPipeElementText),
                        kStatusBadParameter);
}

} // namespace
