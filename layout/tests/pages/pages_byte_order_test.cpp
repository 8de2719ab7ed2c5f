// A layout stored by a machine that writes high byte first: the page list's and the pages'
// clusters and the page-reference table turned, read back here, and seen by the independent
// reader tools/cfdump as they lie in the file.
#include "core/kernel/storage_item.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/tests/cluster_byte_order.h"
#include "layout/tests/file_byte_order.h"
#include "layout/tests/layout_fixture.h"
#include "storage/container/cm_api.h"

#include "storage/tests/independent_dump.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using cluster_byte_order::Bytes;
using cluster_byte_order::Reverse;

// Entries of a cluster's list parts this test turns: the object list's 16-bit object indexes
// and a fixed list's 16-bit structure index.
constexpr uint32_t kEntryObjectIndices = kCObjectListClassTag;
constexpr uint32_t kEntryStructureIndex = 0xCF817;
// A page reference record in its table's item: the 32-bit use count, then {flags, index}.
constexpr size_t kStoredRefBytes = 8;

// A dump line with the type's packing mark left out: the data shown are the unpacked ones.
std::string Unpacked(std::string line) {
    const std::string mark = kPackSuffix;
    if (const size_t at = line.find(mark + " "); at != std::string::npos)
        line.erase(at, mark.size());
    return line;
}

uint32_t ItemId(Sorvex::IItemRecord* item) {
    return static_cast<Sorvex::IBentoItemRecord*>(item)->ItemID();
}

// The page-reference table's records as its item holds them in the given byte order.
std::string StoredRefs(CPages* pages, bool highByteFirst) {
    std::string hex;
    auto put = [&](uint32_t value, int bytes) {
        char two[3];
        for (int k = 0; k < bytes; ++k) {
            const int shift = 8 * (highByteFirst ? bytes - 1 - k : k);
            std::snprintf(two, sizeof two, "%02x", (value >> shift) & 0xFF);
            hex += two;
        }
    };
    CUseFixedList* refs = pages->PageRefs();
    for (int32_t r = 1; r <= refs->Count(); ++r) {
        TPageRefData data;
        refs->GetAt(r, &data);
        put(static_cast<uint32_t>(refs->UseCountAt(r)), 4);
        put(data.flags, 2);
        put(data.index, 2);
    }
    return hex;
}

// Turns one entry of a cluster's list parts; false for one this test does not know. The page
// list's embedded list of pages keeps its own entries inside an entry of its field.
bool TurnEntry(uint32_t tag, uint8_t* p, size_t size) {
    tag &= cluster_byte_order::kEntryTagMask;
    if (tag == kEntryObjectIndices || tag == kEntryStructureIndex) {
        for (size_t at = 0; at + 2 <= size; at += 2)
            Reverse(p + at, 2);
        return true;
    }
    // The pages' drawings are empty: their object list keeps its one offset, inside the entry
    // of the drawing's field as its reference list keeps its entries.
    if (tag == kCVarListClassTag) {
        if (size != 4) return false;
        Reverse(p, 4);
        return true;
    }
    constexpr uint32_t kDrawingLists[] = {0x014E6825, 0x014E6875};
    const bool drawingList = tag == (kDrawingLists[0] & cluster_byte_order::kEntryTagMask) ||
                             tag == (kDrawingLists[1] & cluster_byte_order::kEntryTagMask);
    if (!drawingList && tag != (kFldPagesList & cluster_byte_order::kEntryTagMask)) return false;
    return file_byte_order::TurnInnerEntries(p, size, &TurnEntry);
}

class PagesByteOrderTest : public LayoutTest {
protected:
    // Stores every cluster whose parts this test knows, and the page-reference table's item,
    // high byte first, as a machine of that order would have written them. Answers the ids of
    // the objects turned.
    std::set<uint32_t> TurnFileHighByteFirst(uint32_t refTableItem) {
        Close();
        using file_byte_order::TKind;
        return file_byte_order::TurnHighByteFirst(
            Path(), kFileType,
            [&](uint32_t id) { return id == refTableItem ? TKind::kItemData : TKind::kCluster; },
            [](uint32_t, TKind kind, Bytes& bytes, CDocuClassList* dict) {
                if (kind == TKind::kItemData) {
                    for (size_t at = 0; at + kStoredRefBytes <= bytes.size();
                         at += kStoredRefBytes) {
                        Reverse(&bytes[at], 4);
                        Reverse(&bytes[at + 4], 2);
                        Reverse(&bytes[at + 6], 2);
                    }
                    return true;
                }
                bool known = true, unexpected = false;
                bytes = cluster_byte_order::ToHiLo(
                    bytes, dict, [&](uint32_t, uint8_t*, size_t) { known = false; }, &unexpected,
                    [&](uint32_t tag, uint8_t* p, size_t size) {
                        known = TurnEntry(tag, p, size) && known;
                    });
                return known && !unexpected;
            });
    }

    // What tools/cfdump reads of each object's item data, by the object's id:
    // "<type name> <data in hexadecimal>".
    std::map<uint32_t, std::string> IndependentDump() {
        const std::string script =
            "import json,sys\n"
            "d=json.load(sys.stdin)\n"
            "for o in d['objects']:\n"
            "  for p in o['properties']:\n"
            "    for v in p['values']:\n"
            "      if p['name']=='Varnholtia:ItemData':\n"
            "        print(o['id'],v['typeName'],v.get('unpacked',v)['data'])\n";
        const std::string out =
            IndependentDumpOf(TestSourcePath("tools/cfdump").c_str(), Path(), script);
        std::map<uint32_t, std::string> objects;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                objects[static_cast<uint32_t>(std::stoul(line.substr(0, space)))] =
                    line.substr(space + 1);
        }
        return objects;
    }
};

TEST_F(PagesByteOrderTest, ALayoutWrittenHighByteFirstComesBack) {
    Grow(layout, 5);
    layout->SetDefaultPageSize(TPoint(0x2540000, 0x34A0000));
    layout->PageAt(2)->SetPageSize(TPoint(0x4000000, 0x1000000));
    layout->SetFirstPageNumber(3);
    // Page 4 is named twice, the place before page 2 once; page 3 is hidden (an undoable
    // deletion left over) and goes when read.
    const int16_t ref4 = layout->PageAt(4)->MakePageRef(0);
    layout->PageAt(4)->MakePageRef(0);
    const int16_t before2 = layout->PageAt(2)->MakePageRef(kPageRefBefore);
    layout->ShowHidePage(layout->PageAt(3), false);
    std::vector<uint32_t> contents;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_NE(layout->PageAt(i)->Contents(), nullptr);
        contents.push_back(ItemId(layout->PageAt(i)->ContentsAddress().Item()));
    }
    const uint32_t layoutItem = ItemId(layout->ClusterItem());
    Save(document);
    const std::string refsLo = StoredRefs(layout, false), refsHi = StoredRefs(layout, true);
    ASSERT_EQ(refsLo.size(), 2 * 2 * kStoredRefBytes);
    const uint32_t refItem = ItemId(layout->PageRefs()->DataItem().Record());

    // The table as this machine wrote it: per record its use count, flags, index.
    const std::map<uint32_t, std::string> lo = IndependentDump();
    ASSERT_TRUE(lo.count(refItem));
    EXPECT_EQ(Unpacked(lo.at(refItem)), std::string(kItemDataLoHiType) + " " + refsLo);

    const std::set<uint32_t> turned = TurnFileHighByteFirst(refItem);
    ASSERT_TRUE(turned.count(layoutItem));
    ASSERT_TRUE(turned.count(refItem));
    for (const uint32_t id : contents)
        EXPECT_TRUE(turned.count(id)) << id;
    const std::map<uint32_t, std::string> hi = IndependentDump();
    EXPECT_EQ(Unpacked(hi.at(refItem)), std::string(kItemDataHiLoType) + " " + refsHi);
    EXPECT_EQ(hi.at(layoutItem).rfind(kClusterHiLoType, 0), 0u);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "high byte first" : "written again here");
        document = Reopen();
        ASSERT_NE(document, nullptr);
        layout = FirstLayout(document);
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(layout->PageCount(), 4);
        EXPECT_TRUE(VisibleIndex(layout).empty());
        EXPECT_EQ(layout->NumberOffset(), 2);
        EXPECT_EQ(layout->DefaultPageSize(), TPoint(0x2540000, 0x34A0000));
        EXPECT_EQ(layout->PageAt(2)->PageSize(), TPoint(0x4000000, 0x1000000));
        EXPECT_EQ(layout->LargestPageSize(), TPoint(0x4000000, 0x34A0000));
        EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3, 4}));
        EXPECT_EQ(layout->PageAt(1)->PageNumber(), 3);
        // The reference to page 4 follows it to index 3; the insertion point keeps its place.
        EXPECT_EQ(layout->ResolvePageRef(ref4), layout->PageAt(3));
        EXPECT_EQ(layout->PageRefUses(ref4), 2);
        EXPECT_EQ(layout->PageAt(3)->CachedPageRef(), ref4);
        TPageRefData place;
        ASSERT_TRUE(layout->GetPageRef(before2, &place));
        EXPECT_EQ(place.flags, kPageRefBefore);
        EXPECT_EQ(place.index, 2);
        const std::vector<uint32_t> kept = {contents[0], contents[1], contents[3], contents[4]};
        for (int i = 1; i <= 4; ++i) {
            CPage* page = layout->PageAt(i);
            EXPECT_EQ(page->PageIndex(), i);
            EXPECT_EQ(ItemId(page->ContentsAddress().Item()), kept[static_cast<size_t>(i - 1)]);
            ASSERT_NE(page->Contents(), nullptr);
            EXPECT_EQ(page->Contents()->ClassTag(), kPageContentsClassTag);
        }
        if (pass == 0) Save(document);
    }
    // Written again by this machine, in its own order.
    const std::map<uint32_t, std::string> again = IndependentDump();
    EXPECT_EQ(again.at(layoutItem).rfind(kClusterLoHiType, 0), 0u);
}

} // namespace
