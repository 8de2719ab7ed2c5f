// Reference descriptors and the object-and-descriptor record: sizes, flags, the byte-order
// rule of the data block, and the balanced uses of copies.
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "runtime/hooks/mivo_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The header takes 12 bytes and the data follow it directly, so a block with 4 bytes of data
// measures 16.
TEST(ReferenceDesc, SizesAndFlags) {
    EXPECT_EQ(TReferenceDesc::SizeNeeded(0), 12);
    EXPECT_EQ(TReferenceDesc::SizeNeeded(0xFFFF), 0xFFFF + 12);
    TReferenceDesc* d = TReferenceDesc::New(4);
    EXPECT_EQ(d->Size(), 16);
    d->flags = 0x1234 | kRefDescOtherByteOrder;
    // The flags passed are 0x1042, but only 0x0042 is kept: bit 0x1000 is dropped, and the earlier
    // 0x1234 is replaced, not merged.
    d->Set(0x15E0842, 0xC8042, 0x1000 | 0x0042);
    EXPECT_EQ(d->kind, 0x15E0842u);
    EXPECT_EQ(d->dataType, 0xC8042u);
    EXPECT_EQ(d->flags, 0x0042) << "Set clears the byte-order flag";
    EXPECT_EQ(d->Size(), 12) << "and the data";
    d->flags |= kRefDescOtherByteOrder;
    const char16_t name[2] = {u'N', u'o'};
    // The two characters take 4 bytes, just the room New(4) reserved; d stays in use afterwards,
    // so the data must fit the existing block.
    d->AddData(name, sizeof name);
    EXPECT_EQ(d->flags, 0x0042) << "data added are in the machine's order";
    uint16_t size = 0;
    EXPECT_EQ(std::memcmp(d->GetDataPtr(&size), name, sizeof name), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(d->GetDataPtr(), reinterpret_cast<uint8_t*>(d) + 12);
    Free(d);
}

TEST(ReferenceDesc, SwappedDataReadsBackAfterTheConsumersSwap) {
    TReferenceDesc* d = TReferenceDesc::New(2);
    d->Set(1, 0xC8042, 0);
    // The character A written high byte first, as the other byte order stores it.
    const uint8_t stored[2] = {0x00, 0x41};
    d->AddData(stored, 2);
    d->flags |= kRefDescOtherByteOrder;
    // On a machine of that byte order the flag is never set; here it is, and the unit swaps.
    d->UnitsInMachineOrder();
    char16_t c = 0;
    std::memcpy(&c, d->GetDataPtr(), 2);
    // The character is compared on little-endian machines only, since the swap would spoil it on
    // others; the flag must be cleared on both.
    if (std::endian::native == std::endian::little) {
        EXPECT_EQ(c, u'A');
    }
    EXPECT_EQ(d->flags & kRefDescOtherByteOrder, 0);
    // The cleared flag is what prevents a double swap: swapping again would bring back 00 41.
    d->UnitsInMachineOrder(); // without the flag nothing changes
    std::memcpy(&c, d->GetDataPtr(), 2);
    if (std::endian::native == std::endian::little) {
        EXPECT_EQ(c, u'A');
    }
    Free(d);
}

// A module that keeps the base's comparison of descriptors.
class CPlainModule final : public CMivoModule {
public:
    CPlainModule() : CMivoModule(0) {}
};

TEST(ReferenceDesc, ModulesCompareDescriptorsBySizeAndBytes) {
    // Each call makes a separate block with room for exactly n bytes, which the test has to free
    // itself.
    auto make = [](uint32_t kind, const char* data, uint16_t n) {
        TReferenceDesc* d = TReferenceDesc::New(n);
        d->Set(kind, 7, 0);
        d->AddData(data, n);
        return d;
    };
    TReferenceDesc* a = make(0x1230042, "A1B2", 4);
    TReferenceDesc* same = make(0x1230042, "A1B2", 4);
    TReferenceDesc* otherByte = make(0x1230042, "A1B3", 4);
    // The three bytes are a prefix of the other data, so comparing bytes over the shorter length
    // alone would wrongly call them equal.
    TReferenceDesc* shorter = make(0x1230042, "A1B", 3);
    auto* module = new CPlainModule;
    EXPECT_TRUE(module->EqualDescriptors(a, a));
    EXPECT_TRUE(module->EqualDescriptors(a, same)) << "two blocks, one descriptor";
    EXPECT_FALSE(module->EqualDescriptors(a, otherByte));
    EXPECT_FALSE(module->EqualDescriptors(a, shorter));
    EXPECT_FALSE(module->EqualDescriptors(a, nullptr));
    module->Release();
    for (TReferenceDesc* d : {a, same, otherByte, shorter})
        Free(d);
}

TEST(ReferenceDesc, TruncatedDescriptorsAreRefused) {
    // Aligned because the bytes are read in place as a descriptor with 32-bit fields.
    alignas(4) uint8_t block[16] = {};
    auto* d = reinterpret_cast<TReferenceDesc*>(block);
    // A size of 4 asks for 12 + 4 = 16 bytes, exactly the block, so one byte less must already
    // fail.
    d->dataSize = 4;
    // The answer points into the block itself; nothing is copied, so there is nothing to free.
    EXPECT_EQ(TReferenceDesc::FromBytes(block, 16), d);
    EXPECT_EQ(TReferenceDesc::FromBytes(block, 15), nullptr) << "the data are cut short";
    EXPECT_EQ(TReferenceDesc::FromBytes(block, 11), nullptr) << "the header is cut short";
    EXPECT_EQ(TReferenceDesc::FromBytes(nullptr, 16), nullptr);
    // This asks for 65535 + 12 = 65547 bytes; a sum kept in 16 bits would wrap to 11 and pass as
    // fitting.
    d->dataSize = 0xFFFF;
    EXPECT_EQ(TReferenceDesc::FromBytes(block, 16), nullptr);
}

// Counts the uses of list entries per (object, index).
class TCountingUses final : public IReferenceListUses {
public:
    bool UseFileEntry(CObject* o, uint16_t i) override { return Change(files, o, i, +1); }
    void ReleaseFileEntry(CObject* o, uint16_t i) override { Change(files, o, i, -1); }
    bool UseVirtualEntry(CObject* o, uint16_t i) override { return Change(virtuals, o, i, +1); }
    void ReleaseVirtualEntry(CObject* o, uint16_t i) override { Change(virtuals, o, i, -1); }

    std::map<std::pair<CObject*, uint16_t>, int> files, virtuals;

private:
    static bool Change(std::map<std::pair<CObject*, uint16_t>, int>& m, CObject* o, uint16_t i,
                       int by) {
        // A missing entry starts at 0 and may go below it, so a release without a matching use
        // shows up as -1.
        m[{o, i}] += by;
        // Every use is granted; refusals are not covered by this counter.
        return true;
    }
};

class ObjAndRefDescTest : public ::testing::Test {
protected:
    // The counter is a member of the fixture, so the previous one must be put back before the
    // fixture is destroyed.
    void SetUp() override { previous = SetReferenceListUses(&uses); }
    void TearDown() override { SetReferenceListUses(previous); }

    // The object's reference count (AddRef and Release answer it).
    static int32_t Count(CObject* o) {
        // The pair leaves the count as it was, but the caller must hold a reference, or the
        // Release would destroy the object.
        o->AddRef();
        return o->Release();
    }

    TCountingUses uses;
    IReferenceListUses* previous = nullptr;
};

TEST_F(ObjAndRefDescTest, CopiesAndReleasesKeepTheUsesBalanced) {
    CObject* object = new CObject();
    TObjAndRefDesc record;
    record.object = object; // the record's own reference
    // The indexes are written directly, without asking for a use, so the counts still start at 0
    // although the record will later give one back.
    record.fileIndex = 3;
    record.virtualIndex = 2;
    record.desc = TReferenceDesc::New(2);
    record.desc->Set(7, 8, 0);
    {
        TValue value;
        // The value takes a copy with its own reference and its own use of each entry: the count
        // goes from 1 to 2 and the uses from 0 to 1.
        SetObjAndRefDescValue(&value, record);
        EXPECT_EQ(Count(object), 2);
        EXPECT_EQ((uses.files[{object, 3}]), 1);
        EXPECT_EQ((uses.virtuals[{object, 2}]), 1);
        TValue copy(value);
        EXPECT_EQ(Count(object), 3);
        EXPECT_EQ((uses.files[{object, 3}]), 2);
        // The payload is the address of the record that the copy owns, so held is valid only
        // inside this block.
        const auto* held = reinterpret_cast<const TObjAndRefDesc*>(copy.payload);
        ASSERT_NE(held->desc, nullptr);
        EXPECT_NE(held->desc, record.desc) << "every copy owns its descriptor";
        EXPECT_EQ(held->desc->kind, 7u);
        EXPECT_FALSE(copy.CanBeFlattened()) << "pointers are never written";
    }
    // Both values are gone here, each having returned one reference and one use of each entry; the
    // original record is untouched.
    EXPECT_EQ(Count(object), 1);
    EXPECT_EQ((uses.files[{object, 3}]), 0);
    EXPECT_EQ((uses.virtuals[{object, 2}]), 0);
    object->AddRef(); // kept alive to look at after the record lets go
    record.Release();
    EXPECT_EQ(record.object, nullptr);
    EXPECT_EQ(record.desc, nullptr);
    EXPECT_EQ((uses.files[{object, 3}]), -1) << "the record gives back the use it was made with";
    record.Release(); // a second release finds nothing to give back
    EXPECT_EQ((uses.files[{object, 3}]), -1);
    EXPECT_EQ(Count(object), 1);
    object->Release();
}

TEST_F(ObjAndRefDescTest, ARecordWithoutDescriptorCopiesNone) {
    TObjAndRefDesc record;
    TValue value;
    SetObjAndRefDescValue(&value, record);
    TValue copy(value);
    const auto* held = reinterpret_cast<const TObjAndRefDesc*>(copy.payload);
    EXPECT_EQ(held->desc, nullptr);
    EXPECT_EQ(held->object, nullptr);
    // An empty map says more than a count of 0: even a balanced use and release would have left an
    // entry behind.
    EXPECT_TRUE(uses.files.empty());
}

} // namespace
