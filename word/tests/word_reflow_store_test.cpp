// A text's reflows in its cluster: their persistent fields written and read back in either byte
// order, what reading sets and clears, and stored links and pointers that the text cannot have.
#include "core/kernel/exception.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;
using word_testing::TStyledTextPlace;

using Bytes = std::vector<uint8_t>;
// The field of a text that holds its reflows.
constexpr uint32_t kFieldReflows = 0x15E0825;

constexpr Fixed Pt(int32_t points) {
    return points << 16;
}

// The lines of a reflow as their starts and lengths, comparable across a save.
std::vector<std::pair<int32_t, int32_t>> LinesOf(CTextReflow* reflow, CTextBlockList* blocks) {
    std::vector<std::pair<int32_t, int32_t>> seen;
    TReflowLines* lines = reflow->Lines();
    for (int32_t box = 1; lines && box <= lines->BoxCount(); ++box)
        for (int32_t i = 1; i <= lines->LineCount(box); ++i) {
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            seen.emplace_back(blocks->PosOfTP(line->Run(0).start), line->Length());
        }
    return seen;
}

// What a reflow keeps across a save.
struct TKept {
    int32_t slot;
    uint16_t flags, pipe;
    TRect area, current;
    int32_t first, last;
    bool operator==(const TKept&) const = default;
};

class WordReflowStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        std::u16string chars;
        for (int i = 0; i < 12; ++i)
            chars += u"some words of a paragraph\r";
        place->Insert(0, chars);
    }
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    // A chain head over a narrow area and a reflow stacked below it, both laid out.
    void AddReflows() {
        auto* head = new CTextReflow(Text(), 3, 0);
        const TRect area(0, 0, Pt(90), Pt(60));
        head->SetArea(&area);
        head->SetFlags(kReflowAreaSet, kReflowAreaSet);
        auto* alone = new CTextReflow(Text(), 4, 0);
        Text()->AddReflow(head);
        Text()->AddReflow(alone);
        head->ReflowAll();
        alone->ReflowAll();
        auto* below = new CTextReflow(Text(), 3, 0, head);
        head->SetNext(below);
    }
    TKept Kept(CTextReflow* r) {
        CTextBlockList* blocks = place->Blocks();
        auto pos = [&](int32_t tp) { return tp ? blocks->PosOfTP(tp) : -1; };
        return {r->ContainerSlot(),    r->Flags(),
                r->PipeIndex(),        r->Area(),
                r->CurrentArea(),      pos(r->StoredFirstTP()),
                pos(r->StoredLastTP())};
    }
    void Write() {
        textClass = Text()->Class()->tag;
        gClassList->FlattenCluster(&place->cluster);
        place->cluster.DisposeClusterObjects();
    }
    // Where the stored elements of the text's reflow list (an index list of two: an object
    // index and a use count each) begin in the cluster `b` that Write wrote; 0 when they are not
    // found.
    size_t ReflowListElements(Bytes& b) {
        size_t found = 0;
        cluster_byte_order::EditObjectsOfClass(
            b, place->container->DocuClassList(), textClass, nullptr,
            [&](uint32_t tag, uint8_t*, uint8_t* data, size_t length) {
                if (tag != kFieldReflows || length < 5 + 12) return;
                if (cluster_byte_order::Get32At(Bytes(data, data + 4), 0) !=
                        kCIndexToObjectListClassTag ||
                    data[4] != 12)
                    return;
                found = static_cast<size_t>(data + 5 - b.data());
            });
        return found;
    }
    uint32_t textClass = 0;

    // Footnotes the text's footnote list knows, anchored in the first paragraphs.
    void AddFootnoteElements(int32_t n) {
        CFootnotes* list = Text()->Footnotes(true);
        CTextBlockList* blocks = place->Blocks();
        for (int32_t i = 0; i < n; ++i) {
            TTextElemRecord record;
            record.head.range.start = blocks->NewTPAt(3 + 26 * i, 0);
            record.head.range.end = blocks->NewTPAt(4 + 26 * i, 0);
            list->CreateTextElem(&record);
            list->PrepareForPassiveStorage(&record);
        }
    }
    // The chain head's footnote reflow with a sizing state part way through its search.
    CFootnoteReflow* AddFootnotes() {
        CTextReflow* head = Text()->ReflowAt(1);
        auto* notes = new CFootnoteReflow(Text(), 3, head);
        head->SetFootnoteReflow(notes);
        notes->SetWindow(2, 3);
        notes->SetSizing(Pt(30), Pt(18), Pt(40), Pt(52));
        return notes;
    }
    struct TSizing {
        int32_t first;
        int32_t count;
        Fixed goodTop, goodHeight, trial, target;
        bool operator==(const TSizing&) const = default;
    };
    static TSizing SizingOf(const CFootnoteReflow* n) {
        return {n->FirstNumber(),    n->NumberCount(), n->LastGoodTop(),
                n->LastGoodHeight(), n->TrialTop(),    n->Target()};
    }
    // The written cluster as a machine that writes high byte first stores it.
    Bytes HiLoBytes(bool* unexpected) {
        CDocuClassList* dict = place->container->DocuClassList();
        const auto lo = ItemBytes(place->cluster.Item());
        return cluster_byte_order::ToHiLo(
            lo, dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
            [&](uint32_t entry, uint8_t* p, size_t length) {
                if (entry == kFieldReflows) {
                    std::reverse(p, p + 4);
                    if (cluster_byte_order::Get32At(Bytes(p, p + 4), 0) != 0x42780D00u)
                        *unexpected = true;
                    const Bytes rest(p + 4, p + length);
                    size_t at = 0;
                    const uint32_t size = cluster_byte_order::Packed(rest, &at);
                    for (size_t k = 4 + at; k + 6 <= 4 + at + size && k + 6 <= length; k += 6) {
                        std::reverse(p + k, p + k + 2);
                        std::reverse(p + k + 2, p + k + 6);
                    }
                    return;
                }
                const size_t width = entry == kEntryTPChainHeads     ? 4
                                     : entry == kCObjectListClassTag ? 2
                                                                     : 0;
                if (width == 0) *unexpected = true;
                for (size_t k = 0; width && k + width <= length; k += width)
                    std::reverse(p + k, p + k + width);
            });
    }

    TStyledTextPlace* place = nullptr;
};

TEST_F(WordReflowStoreTest, TheReflowsKeepTheirFieldsAndLayOutTheSameLinesAgain) {
    AddReflows();
    CTextReflow* head = Text()->ReflowAt(1);
    const TKept headBefore = Kept(head);
    const TKept aloneBefore = Kept(Text()->ReflowAt(2));
    const auto linesBefore = LinesOf(head, place->Blocks());
    ASSERT_GT(linesBefore.size(), 3u);
    Write();
    ASSERT_EQ(ReadError(place->cluster), 0);
    ASSERT_EQ(Text()->ReflowCount(), 2);
    CTextReflow* read = Text()->ReflowAt(1);
    CTextReflow* alone = Text()->ReflowAt(2);
    ASSERT_NE(read->Next(), nullptr);
    EXPECT_EQ(read->Next()->Previous(), read);
    EXPECT_EQ(read->Text(), Text());
    EXPECT_EQ(read->Next()->Text(), Text());
    // Read: the stop is derived from the end only where a reflow is alone, 0x1000 goes.
    TKept expect = headBefore;
    expect.flags = static_cast<uint16_t>(expect.flags & ~(kReflowAfterLoading | kReflowQueued));
    EXPECT_EQ(Kept(read), expect);
    TKept expectAlone = aloneBefore;
    expectAlone.flags = static_cast<uint16_t>(
        (expectAlone.flags & ~(kReflowAfterLoading | kReflowQueued)) | kReflowDeriveStop);
    EXPECT_EQ(Kept(alone), expectAlone);
    EXPECT_EQ(read->SizeState(), -1);
    EXPECT_FALSE(read->IsActive());
    EXPECT_EQ(read->Lines(), nullptr) << "lines are not stored";
    read->ReflowAll();
    EXPECT_EQ(LinesOf(read, place->Blocks()), linesBefore);
}

TEST_F(WordReflowStoreTest, ReflowsWrittenHighByteFirstReadTheSame) {
    AddReflows();
    Text()->ReflowAt(1)->SetFlags(kReflowAfterLoading, kReflowAfterLoading);
    Write();
    ASSERT_EQ(ReadError(place->cluster), 0);
    const TKept before = Kept(Text()->ReflowAt(1));
    const TKept beforeAlone = Kept(Text()->ReflowAt(2));
    Text()->SetClusterDirty();
    Write();
    CDocuClassList* dict = place->container->DocuClassList();
    bool unexpected = false;
    const auto lo = ItemBytes(place->cluster.Item());
    const auto hi = cluster_byte_order::ToHiLo(
        lo, dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
        [&](uint32_t entry, uint8_t* p, size_t length) {
            if (entry == kFieldReflows) {
                // The embedded reflow list: its entry of object indexes (16 bits) and use
                // counts (32 bits) inside the field's entry.
                std::reverse(p, p + 4);
                if (cluster_byte_order::Get32At(Bytes(p, p + 4), 0) != 0x42780D00u)
                    unexpected = true;
                const Bytes rest(p + 4, p + length);
                size_t at = 0;
                const uint32_t size = cluster_byte_order::Packed(rest, &at);
                for (size_t k = 4 + at; k + 6 <= 4 + at + size && k + 6 <= length; k += 6) {
                    std::reverse(p + k, p + k + 2);
                    std::reverse(p + k + 2, p + k + 6);
                }
                return;
            }
            // The pointer chains of the text and the object lists' use counts.
            const size_t width = entry == kEntryTPChainHeads     ? 4
                                 : entry == kCObjectListClassTag ? 2
                                                                 : 0;
            if (width == 0) unexpected = true;
            for (size_t k = 0; width && k + width <= length; k += width)
                std::reverse(p + k, p + k + width);
        });
    EXPECT_FALSE(unexpected);
    SetItemBytes(place->cluster.Item(), hi, false);
    ASSERT_EQ(ReadError(place->cluster), 0);
    EXPECT_EQ(Kept(Text()->ReflowAt(1)), before);
    EXPECT_EQ(Kept(Text()->ReflowAt(2)), beforeAlone);
    EXPECT_FALSE(Text()->ReflowAt(1)->Flags() & kReflowAfterLoading);
}

TEST_F(WordReflowStoreTest, AFootnoteReflowKeepsItsSizingStateInEitherByteOrder) {
    AddReflows();
    // The footnote list knows the footnotes the reflow shows.
    AddFootnoteElements(4);
    const TSizing before = SizingOf(AddFootnotes());
    Write();
    ASSERT_EQ(ReadError(place->cluster), 0);
    ASSERT_NE(Text()->ReflowAt(1)->FootnoteReflow(), nullptr);
    EXPECT_EQ(SizingOf(Text()->ReflowAt(1)->FootnoteReflow()), before);
    Text()->SetClusterDirty();
    Write();
    bool unexpected = false;
    const Bytes hi = HiLoBytes(&unexpected);
    EXPECT_FALSE(unexpected);
    SetItemBytes(place->cluster.Item(), hi, false);
    ASSERT_EQ(ReadError(place->cluster), 0);
    CFootnoteReflow* read = Text()->ReflowAt(1)->FootnoteReflow();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(SizingOf(read), before) << "a :HiLo cluster loads to the same sizing state";
    EXPECT_EQ(read->PartFlags(), kFootnotePartFlags);
}

TEST_F(WordReflowStoreTest, AStoredSizingStateTheTextCannotHoldSizesAgainFromTheStart) {
    struct TCase {
        const char* what;
        int32_t first, count;
        Fixed goodTop, trial;
        bool keepsNumbers;
    };
    const TCase cases[] = {
        {"a negative count", 2, -4, Pt(30), Pt(40), false},
        {"a first footnote the list does not know", 9, 1, Pt(30), Pt(40), false},
        {"a trial top below the area", 2, 3, Pt(30), Pt(4000), true},
        {"a last good top above the area", 2, 3, -Pt(10), Pt(40), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AddReflows();
        AddFootnoteElements(4);
        CFootnoteReflow* notes = AddFootnotes();
        notes->SetWindow(c.first, std::max(c.count, 1));
        notes->SetSizing(c.goodTop, Pt(18), c.trial, Pt(52));
        Write();
        if (c.count < 0) {
            // The count in the stored fields turned negative: first, count, last good top.
            Bytes bytes = ItemBytes(place->cluster.Item());
            const Bytes fields = {static_cast<uint8_t>(c.first), 0, 0, 0, 1, 0, 0, 0, 30, 0};
            auto at = std::search(bytes.begin(), bytes.end(), fields.begin(), fields.end());
            ASSERT_NE(at, bytes.end());
            at[4] = static_cast<uint8_t>(c.count & 0xFF);
            at[5] = 0xFF;
            SetItemBytes(place->cluster.Item(), bytes, true);
        }
        ASSERT_EQ(ReadError(place->cluster), 0);
        CFootnoteReflow* read = Text()->ReflowAt(1)->FootnoteReflow();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->LastGoodTop(), kSizingUnset);
        EXPECT_EQ(read->LastGoodHeight(), kSizingUnset);
        EXPECT_EQ(read->TrialTop(), kSizingUnset);
        EXPECT_EQ(read->Target(), kSizingUnset);
        EXPECT_GE(read->NumberCount(), 0);
        if (c.keepsNumbers) {
            EXPECT_EQ(read->FirstNumber(), c.first);
        } else {
            EXPECT_EQ(read->FirstNumber(), 0) << "footnotes the list does not hold are dropped";
        }
        // Sizing again ends within its bound.
        read->LayoutFootnotes();
        EXPECT_LE(read->SizingAttempts(), kMaxSizingAttempts);
        TearDown();
        SetUp();
    }
}

TEST_F(WordReflowStoreTest, AStoredWindowKeepsOnlyTheFootnotesTheListHolds) {
    AddReflows();
    AddFootnoteElements(4);
    CFootnoteReflow* notes = AddFootnotes();
    notes->SetWindow(2, 40);
    Write();
    ASSERT_EQ(ReadError(place->cluster), 0);
    CFootnoteReflow* read = Text()->ReflowAt(1)->FootnoteReflow();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FirstNumber(), 2);
    EXPECT_EQ(read->NumberCount(), 3) << "2 to 4";
    EXPECT_EQ(read->TrialTop(), Pt(40)) << "a sizing state inside the area is kept";
}

TEST_F(WordReflowStoreTest, StoredPointersTheTextDoesNotKeepAreComputedAgain) {
    AddReflows();
    CTextReflow* head = Text()->ReflowAt(1);
    const int32_t last = place->Blocks()->PosOfTP(head->StoredLastTP());
    // A pointer of the text that is not stored: read back, the reflow names no pointer.
    place->Blocks()->TPList()->SetTPFlags(head->StoredFirstTP(), kTPTemporary, kTPTemporary);
    Write();
    ASSERT_EQ(ReadError(place->cluster), 0);
    CTextReflow* read = Text()->ReflowAt(1);
    EXPECT_EQ(read->StoredFirstTP(), 0);
    EXPECT_EQ(place->Blocks()->PosOfTP(read->StoredLastTP()), last) << "the other is kept";
    EXPECT_EQ(place->Blocks()->PosOfTP(read->FirstTP()), 0) << "made again";
}

TEST_F(WordReflowStoreTest, AStoredPipeIndexOutsideEveryPipelineIsRefused) {
    AddReflows();
    Text()->ReflowAt(2)->SetPipeIndex(0x8000);
    Write();
    EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster);
}

// A stored reflow list that names its own text in place of a reflow, with a use count beyond
// any reference the cluster holds: the list would own the text's references, and so keep the
// text for as long as the text keeps the list. The read refuses it and lets go of all it made
// (what stays, the sanitizer build's leak checker reports).
TEST_F(WordReflowStoreTest, AReflowListNamingItsOwnTextIsRefusedAndKeepsNothing) {
    AddReflows();
    Write();
    Bytes b = ItemBytes(place->cluster.Item());
    const size_t elements = ReflowListElements(b);
    ASSERT_NE(elements, 0u);
    b[elements] = 1; // the cluster's first object: the text
    b[elements + 1] = 0;
    // A use count of 1000, far beyond the references of the cluster.
    const uint8_t uses[] = {0xE8, 0x03, 0x00, 0x00};
    std::copy(std::begin(uses), std::end(uses), b.begin() + static_cast<ptrdiff_t>(elements + 2));
    SetItemBytes(place->cluster.Item(), b, true);
    EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster);
}

// A stored reflow list that lost an entry: the chain it named (a head and the reflow below it,
// each naming the other and the text) is read but held by no list. Nothing reaches it from the
// text, so it must go with the read, not keep the text and itself alive for good.
TEST_F(WordReflowStoreTest, AChainItsReflowListLostGoesWithTheRead) {
    AddReflows();
    Write();
    const int32_t whole = Text()->RefCount();
    Bytes b = ItemBytes(place->cluster.Item());
    const size_t elements = ReflowListElements(b);
    ASSERT_NE(elements, 0u);
    place->cluster.DisposeClusterObjects();
    b[elements] = 0; // the first element, the chain head, names nothing
    b[elements + 1] = 0;
    SetItemBytes(place->cluster.Item(), b, true);
    ASSERT_EQ(ReadError(place->cluster), 0);
    EXPECT_EQ(Text()->ReflowAt(1), nullptr);
    ASSERT_NE(Text()->ReflowAt(2), nullptr);
    EXPECT_EQ(Text()->ReflowAt(2)->Next(), nullptr);
    // The text is held as before, less the two references of the lost chain.
    EXPECT_EQ(Text()->RefCount(), whole - 2);
}

TEST_F(WordReflowStoreTest, TheReflowFieldsAreRegisteredInTheirOrderWithTheirTypes) {
    const int32_t c = gClassList->IndexOf(kCTextReflowClassTag);
    ASSERT_GT(c, 0);
    const std::vector<TFieldRecord>& all = gClassList->ChainFields(c);
    // A rectangle is an embedded structure, named by its class index once consolidated.
    const auto rect = static_cast<uint32_t>(gClassList->IndexOf(0x74840));
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    for (const TFieldRecord& f : all)
        if ((f.fieldTag & 0xFFFFF000) == 0x15E8000)
            fields.emplace_back(f.fieldTag, f.typeId == rect ? 0x74840 : f.typeId);
    // The footnote reflow's own fields follow, with their widths.
    const int32_t n = gClassList->IndexOf(kCFootnoteReflowClassTag);
    ASSERT_GT(n, 0);
    std::vector<std::pair<uint32_t, uint32_t>> notes;
    for (const TFieldRecord& f : gClassList->ChainFields(n))
        if ((f.fieldTag & 0xFFFFF000) == 0x15E9000) notes.emplace_back(f.fieldTag, f.typeId);
    const std::vector<std::pair<uint32_t, uint32_t>> noteFields = {
        {0x15E9015, 0x35800}, {0x15E9025, 0x45080}, {0x15E9035, 0x33000}, {0x15E9045, 0x33000},
        {0x15E9055, 0x33000}, {0x15E9065, 0x33000}, {0x15E9075, 0x34800}};
    EXPECT_EQ(notes, noteFields);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x15E8815, 0x15E0852}, {0x15E8825, 0x35800},   {0x15E8835, 0x34080},
        {0x15E8845, 0x45080},   {0x15E8855, 0x34080},   {0x15E8865, 0x74840},
        {0x15E8875, 0x74840},   {0x15E8885, 0x15E8852}, {0x15E8895, 0x15E8852},
        {0x15E88A5, 0x15E9052}, {0x15E88B5, 0x35800},   {0x15E88C5, 0x35800},
        {0x15E88D5, 0x33000},   {0x15E88E5, 0x35800},   {0x15E88F5, 0x35800}};
    EXPECT_EQ(fields, expected);
    // The text's pipeline elements carry the reflow's index behind their own fields.
    const int32_t e = gClassList->IndexOf(0x15ED040);
    ASSERT_GT(e, 0);
    bool start = false;
    bool data = false;
    for (const TFieldRecord& f : gClassList->ChainFields(e)) {
        if (f.fieldTag == 0x15ED015) start = f.typeId == 0x35800 && f.offset == 16;
        if (f.fieldTag == 0x15ED025) data = f.typeId == 0x368C0 && f.count == 28;
    }
    EXPECT_TRUE(start);
    EXPECT_TRUE(data);
}

} // namespace
