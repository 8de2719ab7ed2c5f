#include "core/bit_array.h"
#include "core/class_list.h"
#include "core/type_registry.h"
#include "storage/cluster_container.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BitArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    void TearDown() override { CClassList::ShutDown(); }

    static std::vector<uint32_t> Values(CBitArray* a) {
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < a->Count(); ++i)
            v.push_back(a->Get(i));
        return v;
    }
    static CBitArray* Filled(int16_t width, const std::vector<uint32_t>& v) {
        auto* a = new CBitArray(nullptr, width, false, static_cast<int32_t>(v.size()), false);
        for (size_t i = 0; i < v.size(); ++i)
            a->SetValue(static_cast<int32_t>(i), v[i]);
        return a;
    }
};

TEST_F(BitArrayTest, EntriesStraddleWordsAndSignExtend) {
    auto* a = new CBitArray(nullptr, 3, false, 20, false);
    a->SetValue(10, 5); // bit positions 30 to 32
    EXPECT_EQ(a->Get(10), 5u);
    EXPECT_EQ(a->Get(9), 0u);
    EXPECT_EQ(a->Get(11), 0u);
    EXPECT_EQ(a->Get(20), 0u); // outside
    a->Release();

    auto* s = new CBitArray(nullptr, 4, true, 2, false);
    s->SetValue(0, 0xF);
    EXPECT_EQ(s->Get(0), 0xFFFFFFFFu);
    s->Release();
    auto* u = new CBitArray(nullptr, 4, false, 2, false);
    u->SetValue(0, 0xF);
    EXPECT_EQ(u->Get(0), 15u);
    EXPECT_FALSE(u->TstBit(0, 4));
    EXPECT_TRUE(u->TstBit(0, 3));
    u->ClrBit(0, 3);
    EXPECT_EQ(u->Get(0), 7u);
    u->Release();
}

TEST_F(BitArrayTest, InsertDeleteAndGrowKeepTheBits) {
    CBitArray* a = Filled(2, {1, 2, 3});
    a->Insert(0, 2);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 0, 1, 2, 3}));
    a->Delete(1, 1);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 1, 2, 3}));
    // A shrink leaves old bits in the last word; growing again shows zeros.
    a->SetEntryCount(2);
    a->SetEntryCount(4);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 1, 0, 0}));
    a->Release();

    // Many entries of an odd width move correctly across words.
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 100; ++i)
        v.push_back((i * 37) & 0x7F);
    CBitArray* b = Filled(7, v);
    b->Insert(33, 5);
    v.insert(v.begin() + 33, 5, 0);
    EXPECT_EQ(Values(b), v);
    b->Delete(10, 40);
    v.erase(v.begin() + 10, v.begin() + 50);
    EXPECT_EQ(Values(b), v);
    b->Release();
}

TEST_F(BitArrayTest, ScanFindsTheHitAskedFor) {
    CBitArray* a = Filled(3, {0, 0, 2, 0, 3});
    EXPECT_EQ(a->Scan(0, 0, false, true, 0xFFFFFFFF, 0), 2);
    EXPECT_EQ(a->Scan(0, 0, false, true, 0xFFFFFFFF, -2), 4);
    EXPECT_EQ(a->Scan(4, 0, true, false, 0xFFFFFFFF, 0), 3);
    EXPECT_EQ(a->Scan(0, 3, true, true, 0xFFFFFFFF, 3), -1);
    EXPECT_EQ(a->Scan(5, 0, true, true, 0xFFFFFFFF, 0), -1);
    a->Release();
}

TEST_F(BitArrayTest, MatrixRowsAndColumns) {
    auto* m = new CBitMatrix(nullptr, 3, 2, 5, false);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m->SetValue(c, r, static_cast<uint32_t>(10 * r + c));
    m->InsertCols(1, 1);
    EXPECT_EQ(m->Columns(), 4);
    EXPECT_EQ(m->Get(0, 1), 10u);
    EXPECT_EQ(m->Get(1, 1), 0u);
    EXPECT_EQ(m->Get(2, 1), 11u);
    m->InsertRows(0, 1);
    EXPECT_EQ(m->Get(3, 2), 12u);
    EXPECT_EQ(m->Get(3, 0), 0u);
    EXPECT_EQ(m->Get(4, 0), 0u); // column outside
    EXPECT_EQ(m->Scan(0, 0, 12, true, true, true, 0xFFFFFFFF), -1);
    EXPECT_EQ(m->Scan(0, 2, 12, true, true, true, 0xFFFFFFFF), 3);
    EXPECT_EQ(m->Scan(2, 0, 11, true, true, false, 0xFFFFFFFF), 2);
    m->DeleteCols(0, 2);
    EXPECT_EQ(m->Get(0, 2), 11u);
    m->DeleteRows(0, 1);
    EXPECT_EQ(m->Get(1, 1), 12u);
    m->Release();
}

TEST_F(BitArrayTest, MatrixOfMultiBitEntriesIsStoredAndReadBack) {
    auto* container = new CClusterContainer;
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, 1, 1);
    auto* m = new CBitMatrix(placeholder, 7, 5, 11, true);
    cluster.SetClusterHead(m, &placeholder);
    m->Release();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            m->SetValue(c, r, static_cast<uint32_t>(r * 100 - c * 9));
    cluster.UnloadCluster();
    EXPECT_EQ(cluster.ClusterHead(), nullptr);

    auto* back = static_cast<CBitMatrix*>(*cluster);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->IsA(kCBitMatrixClassTag));
    EXPECT_EQ(back->Columns(), 7);
    EXPECT_EQ(back->Rows(), 5);
    EXPECT_EQ(back->Width(), 11);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            // 11-bit signed entries: the value sign-extended from its low 11 bits.
            int32_t v = (r * 100 - c * 9) & 0x7FF;
            if (v & 0x400) v -= 0x800;
            EXPECT_EQ(static_cast<int32_t>(back->Get(c, r)), v) << c << "," << r;
        }
    cluster = RClusterItem();
    container->Release();
}

} // namespace
