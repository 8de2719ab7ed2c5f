// The chart's reference list and the old form it is converted from.
#include "chart_fixture.h"

#include "core/kernel/exception.h"
#include "core/lists/object_list.h"
#include "core/kernel/stream.h"
#include "core/persistence/cluster.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Chartwork/model/reference_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ReferenceListTest : public ChartTest {
protected:
    CGReferenceList* Refs() { return contents->ReferenceList(); }
    CGSeries* Series() {
        if (!series) series = AddSeries({1.0, 2.0});
        return series;
    }
    CGSeries* series = nullptr;
};

constexpr uint32_t kTagA = 0x16B4A15;

TEST_F(ReferenceListTest, OnePairIsOneEntryWhoseOwnerGoesAtItsLastUse) {
    CGSeries* s = Series();
    const int32_t first = Refs()->AddReference(s, kTagA);
    EXPECT_EQ(Refs()->AddReference(s, kTagA), first);
    EXPECT_EQ(Refs()->UseCountAt(first), 2);
    EXPECT_EQ(Refs()->CountUsed(), 1);
    Refs()->DeleteAt(first);
    uint32_t tag = 0;
    EXPECT_EQ(Refs()->GetReference(first, &tag), s) << "one use left keeps the owner";
    EXPECT_EQ(tag, kTagA);
    Refs()->DeleteAt(first);
    EXPECT_EQ(Refs()->UseCountAt(first), 0);
    EXPECT_EQ(Refs()->Owners()->At(first), nullptr) << "the slot's owner is cleared";
    EXPECT_EQ(Refs()->GetReference(first, &tag), nullptr);
    EXPECT_EQ(tag, 0u) << "an unused entry answers tag 0";
    EXPECT_EQ(Refs()->FindReference(s, kTagA), 0);
}

TEST_F(ReferenceListTest, OneTagForTwoOwnersIsTwoEntries) {
    CGSeries* a = Series();
    CGSeries* b = AddSeries({3.0});
    const int32_t ea = Refs()->AddReference(a, kTagA);
    const int32_t eb = Refs()->AddReference(b, kTagA);
    EXPECT_NE(ea, eb);
    EXPECT_EQ(Refs()->ReferenceOwner(ea), a);
    EXPECT_EQ(Refs()->ReferenceOwner(eb), b);
    Refs()->ForgetOwner(a);
    EXPECT_EQ(Refs()->ReferenceOwner(ea), nullptr);
    EXPECT_EQ(Refs()->UseCountAt(ea), 1) << "forgetting the owner keeps the entry";
    EXPECT_EQ(Refs()->NextUsed(0), ea);
    EXPECT_EQ(Refs()->NextUsed(ea), eb);
    EXPECT_EQ(Refs()->NextUsed(eb), 0);
}

TEST_F(ReferenceListTest, CloneWithAnUnexpectedStatusIsRefused) {
    TClonePB pb;
    pb.value1 = 0x1234;
    try {
        Refs()->Clone(&pb);
        FAIL() << "the clone went ahead";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), static_cast<int32_t>(0x80050818));
        e->Release();
    }
}

// The old block as a document kept it: tag, 4-byte length, then size, owner and value bytes.
std::vector<uint8_t> OldBlock(bool highFirst,
                              const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& elements,
                              int32_t sizeOverride = -1) {
    TBufferStream s(512, true);
    s.SetSex(highFirst);
    s << kCgEntryOldReferences;
    s.WritePseudoPackedUInt32(0); // the length is not used
    for (const auto& [owner, value] : elements) {
        s.WritePackedUInt32(sizeOverride >= 0 ? static_cast<uint32_t>(sizeOverride)
                                              : static_cast<uint32_t>(4 + value.size()));
        s << owner;
        if (!value.empty()) s.Write(static_cast<int32_t>(value.size()), value.data());
    }
    const auto* p = static_cast<const uint8_t*>(s.Buffer(nullptr));
    return std::vector<uint8_t>(p, p + s.GetPos());
}

std::vector<CGOldRefereList::TReadElement> Read(const std::vector<uint8_t>& bytes, int32_t entries,
                                                bool highFirst) {
    TBufferStream stream(static_cast<int32_t>(bytes.size()), true);
    std::memcpy(stream.Buffer(nullptr), bytes.data(), bytes.size());
    stream.SetSex(highFirst);
    uint32_t tag = 0;
    stream >> tag;
    return CGOldRefereList::ReadBlock(stream, static_cast<int32_t>(bytes.size()), entries, true);
}

TEST(OldReferenceBlock, ElementsReadInEitherByteOrder) {
    for (bool high : {false, true}) {
        const auto read = Read(OldBlock(high, {{2, {9, 8, 7}}, {-1, {}}, {0, {}}}), 3, high);
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[0].ownerIndex, 2);
        EXPECT_EQ(read[0].value, (std::vector<uint8_t>{9, 8, 7}));
        EXPECT_TRUE(read[1].empty);
        EXPECT_FALSE(read[2].empty);
        EXPECT_TRUE(read[2].value.empty());
    }
}

TEST(OldReferenceBlock, SizesOrCountsPastTheBlockAreRefused) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t entries;
    };
    const TCase cases[] = {
        {"an element size past the block", OldBlock(false, {{1, {1, 2}}}, 100), 1},
        {"more entries than the block holds", OldBlock(false, {{1, {1, 2}}}), 3},
        {"a count beyond the limit", OldBlock(false, {}), kCgOldReferencesMax + 1},
    };
    for (const TCase& c : cases) {
        try {
            Read(c.bytes, c.entries, false);
            ADD_FAILURE() << c.what << " was read";
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBadCluster) << c.what;
            e->Release();
        }
    }
}

TEST_F(ReferenceListTest, OldElementsConvertWithTheirUsesAndTags) {
    CGSeries* s = Series();
    auto* old = new CGOldRefereList(contents, 0);
    // A tag value (type, packed length 4, payload) and a value of another type.
    TValue tag;
    tag.Set(kTypeTag, kTagA);
    TValue number;
    number.Set(kTypeInt32, 5);
    auto flat = [](const TValue& v) {
        TBufferStream stream(64, true);
        v.Flatten(&stream);
        const int32_t n = stream.GetPos();
        const auto* p = static_cast<const uint8_t*>(stream.Buffer(nullptr));
        return std::vector<uint8_t>(p, p + n);
    };
    const int32_t first = old->AppendElement(s, flat(tag));
    old->UseAt(first);
    old->UseAt(first); // three uses in all
    old->AppendElement(s, flat(number));
    old->AppendElement(nullptr, {});
    contents->ConvertOldReferences(old);
    uint32_t got = 0;
    EXPECT_EQ(Refs()->GetReference(1, &got), s);
    EXPECT_EQ(got, kTagA);
    EXPECT_EQ(Refs()->UseCountAt(1), 3);
    EXPECT_EQ(Refs()->GetReference(2, &got), s);
    EXPECT_EQ(got, kCgOldReferenceOtherTag) << "a value that is no tag";
    EXPECT_EQ(Refs()->GetReference(3, &got), nullptr);
    EXPECT_EQ(got, 0u);
}

} // namespace

namespace {

// An owner that only the old list holds goes with it: the converted entry keeps its tag and
// uses but names no owner, instead of an object that is gone.
TEST_F(ReferenceListTest, AnOwnerOnlyTheOldListHoldsIsNotKept) {
    auto* old = new CGOldRefereList(contents, 0);
    auto* lonely = new CGValueList(contents, nullptr, 0x16C1A15, 0, contents);
    old->AppendElement(lonely, {});
    lonely->Release(); // the old list's hold is the only one now
    CGSeries* s = Series();
    const int32_t kept = Refs()->AddReference(s, kTagA);
    contents->ConvertOldReferences(old);
    EXPECT_EQ(Refs()->ReferenceOwner(kept), s);
    EXPECT_EQ(Refs()->ReferenceOwner(kept + 1), nullptr);
    EXPECT_EQ(Refs()->UseCountAt(kept + 1), 1);
}

// An old list refused midway (a use count beyond the limit, as a damaged cluster stores) is
// freed all the same, and so is the owner only it held: neither is left once the chart no
// longer names the list.
TEST_F(ReferenceListTest, AnOldListRefusedMidwayIsFreedWithTheOwnersItHolds) {
    auto* old = new CGOldRefereList(contents, 0);
    auto* lonely = new CGValueList(contents, nullptr, 0x16C1A15, 0, contents);
    const int32_t damaged = old->AppendElement(lonely, {});
    old->ResetUseCount(damaged, kCgOldUsesMax + 1);
    old->AppendElement(Series(), {});
    old->AddRef(); // the test's own holds, to see what the conversion gave back
    try {
        contents->ConvertOldReferences(old);
        ADD_FAILURE() << "the damaged list was converted";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBadCluster);
        e->Release();
    }
    EXPECT_EQ(old->RefCount(), 1) << "the list's own reference is given back";
    old->Release(); // the list goes, and with it its hold on the owner
    EXPECT_EQ(lonely->RefCount(), 1);
    lonely->Release();
}

} // namespace
