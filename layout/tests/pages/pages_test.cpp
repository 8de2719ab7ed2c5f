// The page list: default names, page references and the page token, and the stored form read
// back with sizes, ordinals, offsets, references and contents.
#include "components/component_list/component_list.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "layout/tests/layout_fixture.h"
#include "print/driver/print_driver.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/clean_clusters_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PagesTest = LayoutTest;

// Each call uses up a number even though no layout is made with the name: the two calls here give
// 2 and 3. The strings returned belong to the caller.
TEST_F(PagesTest, DefaultNamesCountLayoutsOfTheDocument) {
    // The fixture's layout took the first number.
    CStr* second = layout->CreateDefaultName();
    CStr* third = layout->CreateDefaultName();
    EXPECT_EQ(second->ToUTF8(), "Layout 2");
    EXPECT_EQ(third->ToUTF8(), "Layout 3");
    second->Release();
    third->Release();
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    CStr first;
    EXPECT_EQ(list->GetComponentName(layout->ComponentIndex(), &first)->ToUTF8(), "Layout 1");
}

// Asking twice for the same flags and index gives one number with two uses, so it takes two frees
// before the number becomes invalid. A caller that frees once too often would take the reference
// away from another holder.
TEST_F(PagesTest, EqualRecordsShareOneReference) {
    const TPageRefData data{0, 1};
    const int16_t a = layout->MakePageRef(data);
    const int16_t b = layout->MakePageRef(data);
    EXPECT_EQ(a, b);
    EXPECT_EQ(layout->PageRefUses(a), 2);
    EXPECT_EQ(layout->ResolvePageRef(a), layout->PageAt(1));
    layout->FreePageRef(a);
    layout->FreePageRef(a);
    EXPECT_FALSE(layout->PageRefValid(a));
}

// A place before or after a page is not the page itself. The stored record reads back with its
// index 1, yet resolving gives null both by number and by record, so callers must be ready for a
// valid reference that yields no page.
TEST_F(PagesTest, InsertionPointsNeverResolveToPages) {
    for (uint16_t flags : {kPageRefBefore, kPageRefAfter}) {
        const int16_t r = layout->MakePageRef(TPageRefData{flags, 1});
        TPageRefData back;
        EXPECT_TRUE(layout->GetPageRef(r, &back));
        EXPECT_EQ(back.index, 1);
        EXPECT_EQ(layout->ResolvePageRef(r), nullptr);
        EXPECT_EQ(layout->PageRefToPage(back), nullptr);
    }
}

// For the page itself a second call gives the cached number and adds a use. The count is 2 after
// two calls, so the cache holds no use of its own. Insertion points get a new number on each call
// here, and making them leaves the cached number alone.
TEST_F(PagesTest, PageRefsOfAPageAreCachedButNotInsertionPoints) {
    CPage* page = layout->PageAt(1);
    const int16_t a = page->MakePageRef(0);
    EXPECT_EQ(page->MakePageRef(0), a);
    EXPECT_EQ(layout->PageRefUses(a), 2);
    const int16_t before1 = page->MakePageRef(kPageRefBefore);
    const int16_t before2 = page->MakePageRef(kPageRefBefore);
    EXPECT_NE(before1, before2);
    EXPECT_EQ(page->CachedPageRef(), a);
}

TEST_F(PagesTest, TokenCopiesHoldUsesAndADeletedPageResolvesToNull) {
    Grow(layout, 3);
    CPage* second = layout->PageAt(2);
    // Declared outside the block so that the number can still be checked once the token is gone.
    int16_t reference = 0;
    {
        TToken token;
        layout->MakeToken(&token, second);
        EXPECT_EQ(token.typeId, kPageTokenType);
        // The token's part code carries the reference number itself, not a pointer to the page,
        // which is why a token can outlive its page.
        reference = static_cast<int16_t>(token.PartCode()->payload);
        EXPECT_EQ(layout->PageRefUses(reference), 1);
        {
            // Copying a token adds a use and destroying the copy gives it back: 1, then 2, then 1
            // again.
            TToken copy(token);
            EXPECT_EQ(layout->PageRefUses(reference), 2);
        }
        EXPECT_EQ(layout->PageRefUses(reference), 1);
        // Deleting the page cuts what the reference names but not the reference. While the token
        // lives, the number stays valid and so cannot be mistaken for a freed one.
        layout->DeletePage(second);
        EXPECT_EQ(layout->ResolvePageRef(reference), nullptr);
        EXPECT_TRUE(layout->PageRefValid(reference)); // the token still holds its use
    }
    EXPECT_FALSE(layout->PageRefValid(reference)); // gone with the last use
}

TEST_F(PagesTest, ReferencesFollowInsertionDeletionAndMove) {
    Grow(layout, 5);
    // Six entries for five pages, so that entry i belongs to page i; entry 0 is not used.
    std::vector<CPage*> page(6);
    std::vector<int16_t> ref(6);
    for (int i = 1; i <= 5; ++i) {
        page[i] = layout->PageAt(i);
        ref[i] = page[i]->MakePageRef(0);
    }
    // Compares by page object, not by position: after each change to the order, a number must
    // still lead to the page it was made for.
    auto expectAll = [&] {
        for (int i = 1; i <= 5; ++i) {
            if (page[i]) {
                EXPECT_EQ(layout->ResolvePageRef(ref[i]), page[i]) << i;
            }
        }
    };
    {
        // The insertion is done inside a bracket, which is closed before the references are
        // checked.
        TPagesBracket bracket(layout);
        auto* fresh = new CPage(layout);
        layout->InsertPage(fresh, 2);
        fresh->Release();
    }
    expectAll();
    layout->MovePage(1, 5);
    expectAll();
    // With the inserted page there are six pages by now, so this moves the last one forward; the
    // move above went the other way.
    layout->MovePage(6, 2);
    expectAll();
    layout->DeletePage(page[3]);
    EXPECT_EQ(layout->ResolvePageRef(ref[3]), nullptr);
    // The deleted page must not be compared again, and expectAll skips null entries.
    page[3] = nullptr;
    expectAll();
}

// The sizes are chosen to differ per side: the default is 0x2000000 by 0x3000000 and page 2 is
// 0x4000000 by 0x1000000. The largest size takes each side by itself, giving 0x4000000 by
// 0x3000000, which is the size of no page.
TEST_F(PagesTest, ALayoutComesBackFromItsFile) {
    Grow(layout, 4);
    layout->SetDefaultPageSize(TPoint(0x2000000, 0x3000000));
    layout->PageAt(2)->SetPageSize(TPoint(0x4000000, 0x1000000));
    layout->SetFirstPageNumber(3);
    const int16_t ref3 = layout->PageAt(3)->MakePageRef(0);
    std::vector<Sorvex::IItemRecord*> contents;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_NE(layout->PageAt(i)->Contents(), nullptr);
        contents.push_back(layout->PageAt(i)->ContentsAddress().Item());
    }
    // The ids are copied out before the document is closed, as the records belong to it. They are
    // what the pages read back can be compared with.
    const std::vector<uint32_t> ids = [&] {
        std::vector<uint32_t> out;
        for (auto* r : contents)
            out.push_back(r->ItemID());
        return out;
    }();
    // From here on layout is the object read back; pages and contents fetched earlier belong to
    // the old one.
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(layout->PageCount(), 4);
    // The offset is the first number less one: first number 3 gives offset 2, and page 1 shows
    // number 3.
    EXPECT_EQ(layout->NumberOffset(), 2);
    EXPECT_EQ(layout->DefaultPageSize(), TPoint(0x2000000, 0x3000000));
    EXPECT_EQ(layout->PageAt(2)->PageSize(), TPoint(0x4000000, 0x1000000));
    EXPECT_EQ(layout->LargestPageSize(), TPoint(0x4000000, 0x3000000));
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(layout->PageAt(1)->PageNumber(), 3);
    EXPECT_EQ(layout->ResolvePageRef(ref3), layout->PageAt(3));
    // The page finds its cached number again after the read, so it does not need a new reference
    // for itself.
    EXPECT_EQ(layout->PageAt(3)->CachedPageRef(), ref3);
    for (int i = 1; i <= 4; ++i) {
        CPage* page = layout->PageAt(i);
        EXPECT_EQ(page->PageIndex(), i);
        EXPECT_EQ(page->Pages(), layout);
        EXPECT_EQ(page->ContentsAddress().Item()->ItemID(), ids[static_cast<size_t>(i - 1)]);
        CMivoComponent* c = page->Contents();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassTag(), kPageContentsClassTag);
        EXPECT_TRUE(page->IsEmpty());
    }
}

// The library layout is a component index of another document, stored in 16 bits unsigned:
// kept whole in memory, stored as it is where it fits, as none (0) past them.
TEST_F(PagesTest, TheLibraryLayoutIsKeptWholeAndStoredWhereItFits) {
    // 40000 is past the signed 16-bit range and would come back as -25536 if read as signed; 65535
    // is the last that fits. 70000 cut to 16 bits would be 4464, a wrong but believable index, so
    // 0 is stored in its place.
    const struct {
        int32_t index, stored;
    } cases[] = {{5, 5}, {40000, 40000}, {UINT16_MAX, UINT16_MAX}, {70000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        layout->SetLibraryLayout(c.index);
        layout->SetClusterDirty();
        EXPECT_EQ(layout->LibraryLayout(), c.index);
        ASSERT_NE(SaveAndReopen(), nullptr);
        EXPECT_EQ(layout->LibraryLayout(), c.stored);
    }
    // Read into the same object: the index it held past the field does not come back.
    layout->SetLibraryLayout(70000);
    // Reads the stored fields again into the living object. The last case left 0 in the store, so
    // the 70000 held in memory must give way to it.
    layout->FlattenExtra(-16, nullptr);
    EXPECT_EQ(layout->LibraryLayout(), 0);
}

// The read's own bracket tells its views without marking; a read within a bracket already open
// leaves that bracket's end to tell and mark as any other.
TEST_F(PagesTest, AReadWithinAnOpenBracketLeavesTheMarkToThatBracketsEnd) {
    Grow(layout, 2);
    // Adding the page may have marked the cluster, so the mark is cleared to see what the read
    // does.
    layout->ClearClusterDirty();
    layout->FlattenExtra(-16, nullptr);
    EXPECT_EQ(layout->Flags() & kObjClusterDirty, 0) << "the read's own bracket";
    {
        // The same read as above, now with a bracket open around it. The mark is checked after the
        // block, because it is the bracket's end that sets it.
        TPagesBracket open(layout);
        layout->FlattenExtra(-16, nullptr);
    }
    EXPECT_NE(layout->Flags() & kObjClusterDirty, 0) << "the open bracket's end";
}

// The visible-page index lists the positions of the pages shown, here 1, 3 and 4. When read, the
// hidden page is gone for good, the rest are numbered 1 to 3, and the reference made for page 4
// must now name page 3.
TEST_F(PagesTest, HiddenPagesAreDroppedWhenRead) {
    Grow(layout, 4);
    CPage* kept = layout->PageAt(4);
    const int16_t keptRef = kept->MakePageRef(0);
    layout->ShowHidePage(layout->PageAt(2), false);
    ASSERT_EQ(VisibleIndex(layout), (std::vector<int32_t>{1, 3, 4}));
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(layout->PageCount(), 3);
    EXPECT_TRUE(VisibleIndex(layout).empty());
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(layout->ResolvePageRef(keptRef), layout->PageAt(3));
}

} // namespace

namespace {

using PagesStoredDataTest = LayoutTest;

// The first layout's stored cluster, read anew.
RClusterItem LayoutItem(CMivoDocument* in) {
    // Component indexes count from 1 and may have gaps, so an entry's validity is checked before
    // its class. An empty item comes back when there is no layout; callers test for that before
    // they follow it.
    auto* list = static_cast<CComponentList*>(in->ComponentList());
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            return list->ComponentItemAt(i);
    return RClusterItem();
}

// Each case damages one thing in a sound layout of two pages and saves it. The read must then fail
// as a whole rather than deliver a layout whose lists disagree.
TEST_F(PagesStoredDataTest, NamesOutsideTheListAreRefusedEveryTime) {
    const struct {
        // The page gets index 40 in a list of two.
        const char* what;
        void (*spoil)(CPages*);
    } cases[] = {
        {"page index", [](CPages* p) { p->PageAt(2)->SetPageIndex(40); }},
        {"visible-page index longer than the pages",
         [](CPages* p) {
             // Hiding page 2 leaves an index of one entry, 1. Adding 2 and 1 at the end makes it
             // 1, 2, 1: each entry names a real page, but there are three entries for two pages.
             p->ShowHidePage(p->PageAt(2), false);
             for (int32_t at : {2, 1})
                 p->VisibleIndex()->InsertBefore(p->VisibleIndex()->Count() + 1, at, true);
         }},
        {"contents naming no component",
         [](CPages* p) {
             // The document's own cluster holds the document, which is no component.
             p->PageAt(2)->SetContentsAddress(TAddress(p->Document()->ClusterItem(), 0));
         }},
        // Deleting a page would leave an empty slot, or the pages would be sorted.
        {"a page list that reuses slots",
         [](CPages* p) { p->PageList()->SetListFlags(kListReuseSlots); }},
        {"a page list kept sorted",
         [](CPages* p) { p->PageList()->SetListFlags(kListKeepSorted); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new document and layout, so damage from the case before cannot be what
        // is refused.
        Close();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        layout = NewLayout(document);
        Grow(layout, 2);
        c.spoil(layout);
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        RClusterItem item = LayoutItem(document);
        // Without this check an item that was not found could be taken for a read that was
        // refused.
        ASSERT_FALSE(item.Item().IsEmpty());
        // Refused, and refused again: no half-read page list stays behind.
        EXPECT_ERROR_STATUS(*item, kStatusBadPageData);
        EXPECT_ERROR_STATUS(*item, kStatusBadPageData);
    }
}

// Unlike a page index outside the list, a reference past the pages does not make the read fail.
// The layout has two pages and the reference is set to 9: it must name nothing afterwards, while
// the sound reference beside it still finds page 2.
TEST_F(PagesStoredDataTest, AReferencePastThePagesNamesNothingOnceRead) {
    Grow(layout, 2);
    const int16_t kept = layout->PageAt(2)->MakePageRef(0);
    // The page has to make its reference first, so that there is a cached number whose record can
    // be changed.
    layout->PageAt(1)->MakePageRef(0);
    const int16_t spoilt = layout->PageAt(1)->CachedPageRef();
    layout->ChangePageRef(spoilt, TPageRefData{0, 9});
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    RClusterItem item = LayoutItem(document);
    ASSERT_FALSE(item.Item().IsEmpty());
    auto* back = static_cast<CPages*>(*item);
    ASSERT_NE(back, nullptr);
    TPageRefData data;
    // Two outcomes are accepted: the entry is gone, or it is still there with index 0, which names
    // no page.
    if (back->GetPageRef(spoilt, &data)) {
        EXPECT_EQ(data.index, 0);
    }
    EXPECT_EQ(back->ResolvePageRef(spoilt), nullptr);
    EXPECT_EQ(back->ResolvePageRef(kept), back->PageAt(2));
}

// What the read of a layout changes of its stored fields marks its cluster, and the save after
// it writes that: the second read finds nothing more to change. A layout whose stored fields
// agree with its pages is read unmarked.
TEST_F(PagesStoredDataTest, WhatTheReadChangesOfTheStoredFieldsIsWritten) {
    // The table's lambdas capture nothing. They may use kPoint because it is constexpr, but could
    // not name large or older, so they build those sizes themselves.
    constexpr Fixed kPoint = 0x10000;
    const TPoint large(900 * kPoint, 900 * kPoint);
    const TPoint older(596 * kPoint, 841 * kPoint);
    const TPaperFormat a4{0x70464134, 595 * kPoint, 842 * kPoint, {9}};
    const struct {
        const char* what;
        void (*spoil)(CPages*);
        bool old; // stamped as a program before the paper formats wrote it
        bool changes;
        int32_t pages; // read back
    } cases[] = {
        {"nothing to change", [](CPages*) {}, false, false, 3},
        {"a hidden page", [](CPages* p) { p->ShowHidePage(p->PageAt(2), false); }, false, true, 2},
        {"a page index out of order", [](CPages* p) { p->PageAt(3)->SetPageIndex(1); }, false, true,
         3},
        {"a reference list no page uses",
         [](CPages* p) {
             // Adding a reference and freeing it at once leaves a reference list with no used
             // entry in it.
             p->FreePageRef(p->AddPageRef(TPageRefData{0, 2}));
         },
         false, true, 3},
        {"an older file's paper size",
         [](CPages* p) { p->SetDefaultPageSize(TPoint(596 * kPoint, 841 * kPoint)); }, true, true,
         3},
        {"a largest size the pages do not have",
         [](CPages* p) { p->PageAt(2)->SetPageSize(TPoint(900 * kPoint, 900 * kPoint)); }, false,
         true, 3},
        {"a visible-page index and no hidden page",
         [](CPages* p) {
             // Hiding through the layout makes the visible-page index; the second call is made on
             // the page alone and leaves that index behind with no page hidden. So three pages
             // come back, not two as in the hidden page's row.
             p->ShowHidePage(p->PageAt(2), false);
             p->PageAt(2)->HidePage(nullptr, true, 0);
         },
         false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        layout = NewLayout(document);
        Grow(layout, 3);
        c.spoil(layout);
        // Marked by hand, so that the damage is saved whether or not the change itself marked the
        // cluster.
        layout->SetClusterDirty();
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        // The stamp must be set before the layout is followed below, as the read goes by the
        // document's version. Major and minor are read first and passed back unchanged.
        if (c.old) {
            int major = 0, minor = 0;
            document->GetDocuVersion(kProductCodeName, &major, &minor);
            TCodeVersion code{};
            code.Set(5, 0x80, 0x60, 2);
            document->UpdateDocuVersion(kProductCodeName, code, major, minor);
        }
        auto* driver = new CPrintDriver;
        driver->AddPaperFormat(a4);
        // The driver must be in place while the layout is read, since an older paper size is
        // matched against its formats.
        CPrintDriver* before = CPrintDriver::Install(driver);
        RClusterItem item = LayoutItem(document);
        auto* read = static_cast<CPages*>(*item);
        // Putting the earlier driver back returns the test's own with a reference to drop; the
        // Release after it drops the one from new.
        CPrintDriver::Install(before)->Release();
        driver->Release();
        ASSERT_NE(read, nullptr);
        // Both directions count: a change left unmarked would be lost at the next save, and a mark
        // without a change would write a document that was merely opened.
        EXPECT_EQ((read->Flags() & kObjClusterDirty) != 0, c.changes) << "marked by the read";
        {
            // The look has to exist during the save, and its block ends before the document is
            // opened again. One save is expected, and each line it found is reported as a failure
            // of its own.
            clean_clusters_check::TCleanClustersLook look;
            look.step = c.what;
            Save(document);
            EXPECT_EQ(look.saves, 1);
            for (const std::string& line : look.found)
                ADD_FAILURE() << line;
        }
        document = Reopen();
        ASSERT_NE(document, nullptr);
        // Both the item and the layout are fetched again, because the earlier ones belong to the
        // document just replaced.
        item = LayoutItem(document);
        read = static_cast<CPages*>(*item);
        ASSERT_NE(read, nullptr);
        // An unmarked cluster after the second read shows that the first read's changes were
        // written; a field left as it was would be changed and marked again.
        EXPECT_EQ(read->Flags() & kObjClusterDirty, 0) << "written as the read left it";
        EXPECT_EQ(read->PageCount(), c.pages);
        for (int32_t i = 1; i <= read->PageCount(); ++i)
            EXPECT_EQ(read->PageAt(i)->PageIndex(), i);
        EXPECT_EQ(read->VisibleIndex(), nullptr);
        // Passes when there is no reference list or when the list has a used entry; a list that is
        // there but empty fails.
        EXPECT_EQ(read->PageRefs() != nullptr && read->PageRefs()->UsedCount() == 0, false);
        EXPECT_NE(read->DefaultPageSize(), older);
        // For this row alone the value is known: page 2 was made 900 by 900, so the largest size
        // must have been worked out from the pages.
        if (std::string(c.what) == "a largest size the pages do not have")
            EXPECT_EQ(read->LargestPageSize(), large);
    }
}

} // namespace
