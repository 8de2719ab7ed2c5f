// The calculated-text lists stored with their text: the list fields of the text, each kind's
// records exactly as they lie in the stored item, read back from this program's byte order
// and from a machine that writes high byte first, and damaged lists refused or dropped.
#include "core/kernel/exception.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "components/kernel/tenants.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/word_ref_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

using cluster_byte_order::Bytes;
using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;
using word_testing::TStyledTextPlace;

// The 16-bit and 32-bit numbers of each kind's record behind the range's pointers and the flag
// word (the range's two bytes stand at 8 and 9): where they lie and how wide they are.
const std::map<uint32_t, std::vector<std::pair<int, int>>> kKindNumbers = {
    {kElemKindFormula, {{12, 4}}},
    {kElemKindFloating, {{12, 4}, {16, 4}, {20, 4}, {24, 2}, {26, 2}, {28, 4}}},
    {kElemKindFootnote, {{12, 4}, {16, 4}, {22, 2}}},
    {kElemKindEdition, {{12, 4}}},
    {kElemKindChapter, {{12, 2}}},
    {kElemKindMarker, {}},
    {kElemKindHyperLink, {{12, 4}, {16, 4}, {20, 4}}},
};

// One element as positions and data, comparable across a save.
struct TSeen {
    // Positions are resolved through PosOfTP, while data keeps the raw bytes behind the record's
    // head. For a footnote those bytes include two pointer numbers, so records only compare equal
    // across a save if the numbers themselves survive, not just the places they point at.
    int32_t start, end;
    uint16_t flags;
    std::vector<uint8_t> data;
    bool operator==(const TSeen&) const = default;
};

// Fixture around one text in its own cluster. A test usually runs Fill, takes Seen, calls Write,
// and takes Seen again; the second look is at objects built anew from the stored bytes. Pointers
// to the text or its lists fetched before Write must not be used after it.
class TextElementStoreTest : public KernelTest {
protected:
    // The base set-up comes first because the text place needs the running kernel. The sentence is
    // 37 characters long, which leaves room for the positions Fill uses: ranges reach up to 24 and
    // the footnotes' own text up to 33.
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        place->Insert(0, u"Numbers, notes and links in one text.");
    }
    // The place goes before the base tear-down, since its objects still need the kernel while they
    // are deleted.
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    // Passing false asks for the list without making one, so a kind the text has no list for
    // answers null. Callers that walk over the kinds have to check for that.
    CCalculatedText* List(int32_t kind) {
        return static_cast<CCalculatedText*>(Text()->ElementList(kind, false));
    }
    // Two elements of every kind, with data that tells the kinds apart.
    void Fill() {
        CTextBlockList* blocks = place->Blocks();
        for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
            auto* list = static_cast<CCalculatedText*>(Text()->ElementList(kind, true));
            for (int32_t k = 0; k < 2; ++k) {
                TTextElemRecord r;
                // Ranges differ by kind and by element. For list number 3 the first element covers
                // 6 to 7 and the second 16 to 18, so a record that ends up in the wrong list or
                // slot shows in its positions.
                const int32_t from = 2 * kind + 10 * k;
                r.head.range.start = blocks->NewTPAt(from, 0);
                r.head.range.end = blocks->NewTPAt(from + 1 + k, 0);
                // Only the second element carries a flag, so a save that loses or spreads flags is
                // noticed.
                r.head.flags = static_cast<uint16_t>(k ? kElemRefusePartial : 0);
                // Runs to the list's own ElementSize, so every byte of the kind's record is
                // filled, including bytes that belong to no number. Each value depends on list,
                // offset and element: list number 2, offset 22, second element gives 0x20 + 22 + 1
                // = 0x37.
                for (int i = kTextElemHeadBytes; i < list->ElementSize(); ++i)
                    r.data[i - kTextElemHeadBytes] = static_cast<uint8_t>(0x10 * kind + i + k);
                if (list->Kind() == kElemKindFootnote) {
                    // The footnote's own text: real pointers of the text.
                    r.SetData<int32_t>(kFootnoteTextAt, blocks->NewTPAt(30 + k, 0));
                    // These two pointers overwrite the pattern bytes written just above, so they
                    // have to be set after the loop.
                    r.SetData<int32_t>(kFootnoteTextAt + 4, blocks->NewTPAt(32 + k, 0));
                }
                // Done before the element is created, so that the record enters the list with its
                // pointers already in their stored form.
                list->PrepareForPassiveStorage(&r);
                list->CreateTextElem(&r);
            }
        }
    }
    // Keyed by the list's Kind() and not by the loop's list number. A kind without a list, or with
    // a list that holds no valid element, leaves no entry, so the size of the map counts the kinds
    // that really have elements.
    std::map<uint32_t, std::vector<TSeen>> Seen() {
        std::map<uint32_t, std::vector<TSeen>> seen;
        CTextBlockList* blocks = place->Blocks();
        for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
            CCalculatedText* list = List(kind);
            if (!list) continue;
            TTextElemIter it(list);
            TTextElemRecord r;
            while (it.NextValid(&r)) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
                seen[list->Kind()].push_back({blocks->PosOfTP(r.head.range.start),
                                              blocks->PosOfTP(r.head.range.end), r.head.flags,
                                              std::vector<uint8_t>(bytes + kTextElemHeadBytes,
                                                                   bytes + list->ElementSize())});
            }
        }
        return seen;
    }
    // Writes the text; answers the lists' stored items by kind.
    std::map<uint32_t, RItem> Write() {
        // The order matters: flattening writes the lists into their items, the items are then
        // collected while the list objects still exist, and only then are the objects disposed.
        // The next call of Text() has to read from the items, which is what lets a test change the
        // stored bytes in between.
        gClassList->FlattenCluster(&place->cluster);
        std::map<uint32_t, RItem> items;
        for (int32_t kind = 0; kind < kElementListKinds; ++kind)
            if (CCalculatedText* list = List(kind)) items[list->Kind()] = list->DataItem();
        place->cluster.DisposeClusterObjects();
        return items;
    }

    TStyledTextPlace* place = nullptr;
};

TEST_F(TextElementStoreTest, EveryListIsStoredWithItsTextAndReadBack) {
    Fill();
    // Makes the reference admin so that it is saved with the text; the checks after Write ask with
    // false and so find it only if it was read back.
    Text()->RefAdmin(true);
    const auto before = Seen();
    // Guards the comparison below: had Fill produced nothing, two empty maps would compare equal.
    ASSERT_EQ(before.size(), 7u);
    Write();
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(Seen(), before);
    ASSERT_NE(Text()->RefAdmin(false), nullptr);
    EXPECT_EQ(Text()->RefAdmin(false)->Text(), Text());
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        ASSERT_NE(List(kind), nullptr);
        // The link from list to text must lead to the text object that was read back, not to the
        // one disposed in Write.
        EXPECT_EQ(List(kind)->Owner(), Text());
    }
    EXPECT_TRUE(Text()->Footnotes(false)->IsA(kCFootnotesClassTag));
    EXPECT_TRUE(Text()->HyperLinks(false)->IsA(kCHyperLinksClassTag));
    // A text without lists reads back without them.
    delete place;
    place = new TStyledTextPlace;
    Write();
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        if (kind != kListEditions) { // a new text's end mark may be an edition of its own
            EXPECT_EQ(List(kind), nullptr);
        }
    }
    EXPECT_EQ(Text()->RefAdmin(false), nullptr);
}

// Takes the second element of Fill, read from the live list before the save, and checks the stored
// bytes one by one against it. The item has no header: two records lie back to back, so the second
// starts one record size in.
TEST_F(TextElementStoreTest, AFootnoteRecordLiesInItsItemLowByteFirst) {
    Fill();
    TTextElemRecord r;
    CFootnotes* notes = Text()->Footnotes(false);
    ASSERT_TRUE(notes->GetTextElem(ElementCode(kElemKindFootnote, 2), &r));
    const auto items = Write();
    const Bytes stored = ItemBytes(items.at(kElemKindFootnote));
    ASSERT_EQ(stored.size(), 2u * kFootnoteElemBytes);
    const uint8_t* e = stored.data() + kFootnoteElemBytes;
    auto le32 = [](const uint8_t* p) {
        // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
        // shifted by 24 does not fit a signed int.
        return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    };
    EXPECT_EQ(le32(e), r.head.range.start);
    EXPECT_EQ(le32(e + 4), r.head.range.end);
    EXPECT_EQ(e[8], 0);
    EXPECT_EQ(e[9], 0);
    // Fill set only the refuse-partial flag on this element; the valid flag was added when the
    // list took the record in. Both fit in the low byte, so the high byte at 11 is zero.
    EXPECT_EQ(e[10], kElemValid | kElemRefusePartial);
    EXPECT_EQ(e[11], 0);
    EXPECT_EQ(le32(e + 12), r.Data<int32_t>(kFootnoteTextAt));
    EXPECT_EQ(le32(e + 16), r.Data<int32_t>(kFootnoteTextAt + 4));
    // Bytes 22 and 23 still hold Fill's pattern for the second element, hence the offset plus 1.
    EXPECT_EQ(e[22], 0x10 * kListFootnotes + 22 + 1);
    EXPECT_EQ(e[23], 0x10 * kListFootnotes + 23 + 1);
}

// Turns the cluster and every list item to high byte first by hand, puts them back and reads them.
// Both parts must be turned, as the elements lie in items of their own outside the cluster's
// bytes.
TEST_F(TextElementStoreTest, ListsWrittenHighByteFirstReadTheSame) {
    Fill();
    // A URL string of the hyperlinks, its units turned with the rest.
    const std::u16string address = u"https://example.org/\u00FC";
    // The index is kept to fetch the string again after the turned bytes are read.
    const int32_t url = Text()->HyperLinks(false)->URLs()->InsertInOrder(CStr(address.c_str()));
    const auto before = Seen();
    const auto items = Write();
    // The text's cluster high byte first.
    CDocuClassList* dict = place->container->DocuClassList();
    // Set when the callback meets an entry or nested class it has no layout for. A new kind of
    // field then fails the test instead of passing through with its bytes unturned.
    bool unexpected = false;
    const Bytes lo = ItemBytes(place->cluster.Item());
    const Bytes hi = cluster_byte_order::ToHiLo(
        lo, dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
        [&](uint32_t entry, uint8_t* p, size_t length) {
            // The embedded string lists: the chapter list's formats (each string a use count
            // and UTF-16 units) and the hyperlinks' URL strings (16-bit units only).
            const bool chapters = entry == kFieldChapterFormats;
            if (chapters || (entry & cluster_byte_order::kEntryTagMask) ==
                                (kFieldHyperLinkURLs & cluster_byte_order::kEntryTagMask)) {
                // Worked on as a copy, because the helpers take a whole byte vector. Turning bytes
                // never changes the length, so the result can be copied back over the same place.
                Bytes nested(p, p + length);
                size_t at = 0;
                while (at + 4 <= nested.size()) {
                    // The nested tag is read before it is reversed, as Get32At has to see it in
                    // the original order. After the tag comes a packed length, which moves the
                    // index on to the object's first byte.
                    const uint32_t inner = cluster_byte_order::Get32At(nested, at);
                    cluster_byte_order::Reverse(&nested[at], 4);
                    at += 4;
                    const size_t size = cluster_byte_order::Packed(nested, &at);
                    if ((inner & cluster_byte_order::kEntryTagMask) == kCVarListClassTag)
                        cluster_byte_order::SwapVarElements(
                            nested, at, size, [chapters](uint8_t* e, size_t n) {
                                // A chapter format begins with a 32-bit use count that turns as
                                // one number, so its units start at byte 4; a URL string starts at
                                // 0. A chapter string of 10 bytes is thus one count and three
                                // units.
                                const size_t from = chapters ? 4 : 0;
                                if (chapters) cluster_byte_order::Reverse(e, 4);
                                for (size_t u = from; u + 2 <= n; u += 2)
                                    cluster_byte_order::Reverse(e + u, 2);
                            });
                    else
                        unexpected = true;
                    at += size;
                }
                std::copy(nested.begin(), nested.end(), p);
                return;
            }
            // Arrays of plain numbers: 32-bit for the pointer chain heads, 16-bit for the object
            // list. Anything else gets width 0 and is reported.
            const size_t width =
                entry == kEntryTPChainHeads ? 4 : (entry == kCObjectListClassTag ? 2 : 0);
            if (width == 0) unexpected = true;
            // The test of width is needed to end the loop: with width 0 the index would not
            // advance and the condition would stay true.
            for (size_t k = 0; width && k + width <= length; k += width)
                std::reverse(p + k, p + k + width);
        });
    EXPECT_FALSE(unexpected);
    // The last argument is false for bytes turned to high byte first and true where a test puts
    // back bytes in this program's order.
    SetItemBytes(place->cluster.Item(), hi, false);
    // Each list's records, field by field.
    for (const auto& [kind, item] : items) {
        Bytes b = ItemBytes(item);
        // Editions have no branch of their own and take the formula size; both kinds hold a single
        // 32-bit number at 12.
        const size_t size = static_cast<size_t>(kind == kElemKindFootnote    ? kFootnoteElemBytes
                                                : kind == kElemKindFloating  ? kFloatingElemBytes
                                                : kind == kElemKindChapter   ? kChapterElemBytes
                                                : kind == kElemKindMarker    ? kMarkerElemBytes
                                                : kind == kElemKindHyperLink ? kHyperLinkElemBytes
                                                                             : kFormulaElemBytes);
        // A size that did not match the stored records would make the loop below turn bytes across
        // record borders, so the test stops here.
        ASSERT_EQ(b.size() % size, 0u) << kind;
        for (size_t at = 0; at < b.size(); at += size) {
            // The common head: two 32-bit pointers at 0 and 4 and the 16-bit flags at 10. The
            // bytes at 8 and 9 are single bytes and stay as they are.
            std::reverse(&b[at], &b[at + 4]);
            std::reverse(&b[at + 4], &b[at + 8]);
            std::reverse(&b[at + 10], &b[at + 12]);
            for (const auto& [offset, width] : kKindNumbers.at(kind))
                std::reverse(&b[at + offset], &b[at + offset + width]);
        }
        SetItemBytes(item, b, false);
    }
    ASSERT_EQ(ReadError(place->cluster), 0);
    EXPECT_EQ(Seen(), before);
    CStr read;
    ASSERT_NE(Text()->HyperLinks(false)->URLs()->GetAt(url, &read), nullptr);
    EXPECT_EQ(read.ToUTF16(), address);
    // Written again in this program's order and read once more.
    place->Text()->SetClusterDirty();
    Write();
    EXPECT_EQ(Seen(), before);
}

// Two degrees of damage: one bad pointer costs only its element, while a wrong kind in the list
// object makes the whole cluster unreadable.
TEST_F(TextElementStoreTest, StoredElementsNamingNoPointerAreDroppedAndAWrongKindIsRefused) {
    Fill();
    const auto before = Seen();
    auto items = Write();
    // The first marker's start names a pointer the text does not hold.
    Bytes b = ItemBytes(items.at(kElemKindMarker));
    const int32_t nowhere = 0x7FFFF0;
    std::memcpy(&b[0], &nowhere, 4);
    SetItemBytes(items.at(kElemKindMarker), b, true);
    ASSERT_EQ(ReadError(place->cluster), 0);
    auto after = Seen();
    // The second marker survives unchanged, so dropping an element does not disturb its
    // neighbours.
    ASSERT_EQ(after[kElemKindMarker].size(), 1u);
    EXPECT_EQ(after[kElemKindMarker][0], before.at(kElemKindMarker)[1]);
    after.erase(kElemKindMarker);
    auto others = before;
    others.erase(kElemKindMarker);
    EXPECT_EQ(after, others);
    EXPECT_EQ(place->Blocks()->Text(), u"Numbers, notes and links in one text.\uE835");
    // Lets go of the objects just read, so that the following read uses the edited cluster bytes.
    place->cluster.DisposeClusterObjects();
    // A list whose stored kind is not its class's is refused.
    CDocuClassList* dict = place->container->DocuClassList();
    Bytes cluster = ItemBytes(place->cluster.Item());
    int32_t changed = 0;
    cluster_byte_order::EditObjectsOfClass(
        cluster, dict, kCFormulasClassTag,
        [&](const TStoredField& f, uint8_t* p) {
            if (f.tag == 0x15F3825) {
                // The stored bytes are in this program's order, so the first byte is the lowest of
                // the number.
                p[0] = 9;
                ++changed;
            }
        },
        nullptr);
    // Shows that exactly one field was edited; without a hit, the read below would be judging
    // undamaged bytes.
    ASSERT_EQ(changed, 1);
    SetItemBytes(place->cluster.Item(), cluster, true);
    EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster);
}

} // namespace

namespace {

// The tenant list is a further object hanging on the element list. The test checks the link both
// ways after a save: from tenant to element code and from code back to tenant.
TEST_F(TextElementStoreTest, TheFloatingObjectsKeepTheirTenantListAcrossASave) {
    CTextBlockList* blocks = place->Blocks();
    CFloatingObjects* list = Text()->FloatingObjects(true);
    TTextElemRecord r;
    r.head.range.start = blocks->NewTPAt(3, 0);
    r.head.range.end = blocks->NewTPAt(4, 0);
    list->PrepareForPassiveStorage(&r);
    const uint32_t code = list->CreateTextElem(&r);
    TAddress tenantAddress;
    int32_t tenant = 0;
    // Run inside ErrorCodeOf so that an exception becomes a number to compare; 0 means that none
    // was thrown.
    EXPECT_EQ(ErrorCodeOf([&] {
                  tenant = list->AddTenant(code, TAddress(Text(), 0x80000001), &tenantAddress);
              }),
              0);
    ASSERT_GT(tenant, 0);
    EXPECT_EQ(ErrorCodeOf([&] { Write(); }), 0);
    // Fetched again, because Write disposed the list object the old pointer named.
    list = Text()->FloatingObjects(false);
    ASSERT_NE(list, nullptr);
    CTenants* tenants = list->Tenants(false);
    ASSERT_NE(tenants, nullptr) << "the list came back with its tenants";
    EXPECT_EQ(tenants->DataType(), kTypeIndex);
    int32_t data = 0;
    tenants->GetAt(tenant, &data);
    // The tenant's entry holds the element's code as its data, so both numbers have to come
    // through the save unchanged.
    EXPECT_EQ(static_cast<uint32_t>(data), code) << "the entry names its element";
    EXPECT_EQ(list->TenantOf(code), tenant);
}

} // namespace
