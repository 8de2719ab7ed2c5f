// Dispatch through the document's tool table, and the stored form of object records in both
// byte orders, with and without the head structure named by the class dictionary.
#include "draw/tests/draw_fixture.h"

#include "core/kernel/ptr_stream.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/exception_expect.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using DrawDispatch = DrawTest;

// A stored record: the head, the indexes and the bounds, the tool's field and one more byte.
std::vector<uint8_t> StoredRecord(bool highByteFirst, int16_t toolIndex) {
    // The whole record is 45 bytes: 18 for the flags, three references and tenant, 22 for the
    // three indexes and the bounds, 4 for the tool's field and 1 spare byte. The tests below use
    // these offsets, so a changed width here moves their limits.
    std::vector<uint8_t> out;
    auto put = [&](uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            // For a four-byte value stored high byte first the shifts run 24, 16, 8, 0, so
            // 0x00004008 goes out as 00 00 40 08; low byte first they run 0, 8, 16, 24 and give 08
            // 40 00 00.
            const int shift = highByteFirst ? 8 * (bytes - 1 - k) : 8 * k;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    put(0x00004008, 4); // flags
    put(0x00000007, 4); // own reference
    put(0x00000000, 4); // master link
    put(0x00000003, 4); // parent
    put(0x0002, 2);     // tenant
    // The index sits at offset 18, right behind the part of the head whose conversion depends on
    // the dictionary. An index of -1 would go out as FF FF in both orders.
    put(static_cast<uint16_t>(toolIndex), 2);
    put(0x0001, 2);     // transformation
    put(0x0005, 2);     // draw style
    // The four bounds are 1.0, 2.0, 3.0 and 4.5 in 16.16, all different, so exchanged edges would
    // show up in the comparison.
    put(0x00010000, 4); // bounds
    put(0x00020000, 4);
    put(0x00030000, 4);
    put(0x00048000, 4);
    // Four different bytes at offset 40, so that a missed or doubled swap cannot give the same
    // number.
    put(0x11223344, 4);  // the tool's own field
    out.push_back(0xAB); // a byte the tool leaves
    return out;
}

// The first parameter is the byte order, true for high byte first; the second tells whether a
// dictionary names the head structure.
class RecordStoredForm : public DrawTest,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(RecordStoredForm, GoldenHeadsReadInEitherByteOrder) {
    const auto [highByteFirst, named] = GetParam();
    // The tool is looked up and given its entry before the record is built, because the entry's
    // index becomes part of the stored bytes.
    module->LookupTool(kToolA, true);
    const int16_t a = moduleDoc->GetDrawToolInfoIndex(kToolA);
    std::vector<uint8_t> stored = StoredRecord(highByteFirst, a);
    // The test holds its own reference to the dictionary and gives it back at the end. Without
    // one, a null dictionary and structure index 0 are passed.
    CDocuClassList* dictionary = named ? new CDocuClassList : nullptr;
    int16_t index = 0;
    if (named)
        index =
            static_cast<int16_t>(dictionary->MakeDocuClassIndex(DrawObjHeadStructure(), nullptr));
    TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
    // The stream is told the order of its bytes; nothing in the record itself tells it.
    in.SetSex(highByteFirst);
    const std::vector<uint8_t> record =
        ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), dictionary, index, moduleDoc);
    // Conversion swaps bytes in place and adds or drops none. The check also has to stop the test
    // before the copies below read from a shorter vector.
    ASSERT_EQ(record.size(), stored.size());
    TDrawObjHeader h;
    std::memcpy(&h, record.data(), sizeof h);
    // Low byte first the stored bytes already are the values, so the named structure makes no
    // difference there. High byte first and unnamed, the flags stay 00 00 40 08, and the first 18
    // bytes are compared raw instead.
    if (named || !highByteFirst) {
        EXPECT_EQ(h.flags, 0x4008u);
        EXPECT_EQ(h.ownReference, 7u);
        EXPECT_EQ(h.parentRef, 3u);
        EXPECT_EQ(h.tenant, 2);
    } else {
        // Without the structure named the head is taken as it is.
        EXPECT_EQ(std::memcmp(record.data(), stored.data(), kDrawObjStoredHeadBytes), 0);
    }
    // From the tool index on, the fields come out right in all four combinations: their conversion
    // does not rest on the dictionary.
    EXPECT_EQ(h.toolInfoIndex, a);
    EXPECT_EQ(h.transformation, 1);
    EXPECT_EQ(h.drawStyle, 5);
    EXPECT_EQ(h.bounds, TRect(0x10000, 0x20000, 0x30000, 0x48000));
    uint32_t own;
    // The tool's field begins where the common header ends; it is copied out because a byte vector
    // promises no alignment for a 32-bit read.
    std::memcpy(&own, record.data() + kDrawObjHeaderBytes, 4);
    EXPECT_EQ(own, 0x11223344u) << "converted by the tool";
    EXPECT_EQ(record.back(), 0xAB);
    // The tool is called exactly once for the record, also when the bytes are already in low-first
    // order.
    EXPECT_EQ(gToolLog.converted, std::vector<uint32_t>{kToolA});
    if (dictionary) dictionary->Release();
}

// Two booleans combined give four runs: both byte orders, each with and without the named
// structure.
INSTANTIATE_TEST_SUITE_P(LoHiHiLo, RecordStoredForm,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(DrawDispatch, ARecordOfAnUnavailableToolIsConvertedAndDrawnByItsFallback) {
    CDrawTool* a = module->LookupTool(kToolA, true);
    CDrawToolInfoList* list = moduleDoc->ToolInfoList();
    // Called for its effect on the list: the tool gets entry 1, which the fallback below refers to
    // by number.
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    // The extension's entry as a document that had it stored it; its tool is missing here.
    TDrawToolInfo head{};
    head.toolClass = kToolExt;
    head.fallback = 1;
    // Entries count from 1, so inserting before 2 puts this one behind the entry of kToolA. Its
    // fallback of 1 then leads back to that entry.
    list->InsertBefore(2, &head, sizeof head, true);
    // The list was changed directly, so the document is told before entry 2 is used.
    moduleDoc->ListReplaced();
    std::vector<uint8_t> stored = StoredRecord(true, 2);
    TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
    in.SetSex(true);
    const std::vector<uint8_t> record =
        ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc);
    // The record names entry 2, whose class is kToolExt, yet the conversion is logged for kToolA:
    // the fallback is followed while reading, before the object is in the drawing.
    EXPECT_EQ(gToolLog.converted, std::vector<uint32_t>{kToolA});
    const int32_t index =
        contents->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
    // Dispatch in the drawing takes the same way through the fallback and arrives at the very tool
    // object looked up at the start.
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), a);
    // Having a fallback does not make the entry's own tool count as available.
    EXPECT_TRUE(moduleDoc->ToolIsNotAvailable(2));
}

TEST_F(DrawDispatch, ARecordNamingNoEntryHasNoTool) {
    module->LookupTool(kToolA, true);
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    // With one entry in the table, 0 lies below the first index, 2 is one past the last, and the
    // other two are a negative and the largest 16-bit value. Each gives a null tool.
    for (int16_t toolIndex : {int16_t{0}, int16_t{2}, int16_t{-1}, int16_t{0x7FFF}})
        EXPECT_EQ(contents->GetPrimitiveToolClass(Append(Record(toolIndex, TRect()))), nullptr)
            << toolIndex;
    // Ten bytes end before the tool index at offset 18, so there is no index to read and again no
    // tool.
    const uint8_t shortRecord[10] = {};
    EXPECT_EQ(contents->GetPrimitiveToolClass(contents->InsertBefore(1, shortRecord, 10)), nullptr);
}

TEST_F(DrawDispatch, TruncatedRecordsAreRefused) {
    const std::vector<uint8_t> stored = StoredRecord(false, 1);
    // Nothing at all, one byte less than the 18 before the tool index, and one byte less than the
    // 40-byte header.
    for (int32_t size : {0, 17, 39}) {
        SCOPED_TRACE(size);
        TPtrStream in(stored.data(), size);
        EXPECT_ERROR_STATUS(ReadDrawObjectRecord(in, size, nullptr, 0, moduleDoc),
                            kStatusBadDrawRecord);
    }
    // Here the requested size of 44 would hold a full header and the tool's field; the stream runs
    // out after 30 bytes, which has to end in the same status.
    TPtrStream in(stored.data(), 30);
    // The stream holds less than the record.
    EXPECT_ERROR_STATUS(ReadDrawObjectRecord(in, 44, nullptr, 0, moduleDoc), kStatusBadDrawRecord);
}

TEST_F(DrawDispatch, ReferencesFollowTheirObjectsAcrossInsertionAndDeletion) {
    // The first object only pushes the second to index 2, so that a reference and an index can be
    // told apart as things move.
    Append(Record(1, TRect()));
    const int32_t second = Append(Record(1, TRect()));
    const int32_t ref = contents->CreateObjectDataRef(second, 0);
    EXPECT_EQ(Header(second).ownReference, static_cast<uint32_t>(ref));
    // Asking again for the same object returns the same reference and adds a use, which makes two.
    EXPECT_EQ(contents->CreateObjectDataRef(second, 0), ref);
    EXPECT_EQ(contents->ReferenceUses(ref), 2);
    // Insertion at the front moves the object from 2 to 3, and the reference follows. The size 44
    // is the 40-byte header with 4 bytes of the tool's own.
    contents->InsertBefore(1, Record(1, TRect()).data(), 44);
    EXPECT_EQ(contents->GetRefObject(ref), 3);
    contents->DeleteAt(1);
    EXPECT_EQ(contents->GetRefObject(ref), 2);
    // The referenced object itself goes now. Its reference then resolves to 0, which is no object
    // because indexes start at 1.
    contents->DeleteAt(2);
    EXPECT_EQ(contents->GetRefObject(ref), 0) << "its object is gone";
}

} // namespace
