// A document's value format list: use counts and names, moving formats between the lists of
// documents, references along the chain of inherited documents, defaults, the user-interface
// list, clones and the errors of resolving and storing format references.
#include "calc/format/complete_picture.h"
#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "calc/tests/format/coloured_picture.h"
#include "calc/tests/format/document_object.h"
#include "calc/tests/format/stored_bytes.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/type_registry.h"
#include "core/tests/exception_expect.h"
#include "components/styles/style_index_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/value_format_access.h"

#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::u16string Text(const CStr& s) {
    return s.ToUTF16();
}

// The double of a number, date or duration value.
double ListDoubleOf(const TValue& v) {
    double d = 0;
    // The payload is the address of a double, not the number itself. A null payload reads as 0, so
    // an expected 0 could not be told from a value that holds nothing.
    if (v.payload) std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

// Tests build their chains with Document() and leave the objects to the fixture, which keeps a
// reference to each in documents and drops it in TearDown. The lists made there are empty, so the
// first Add gives index 1 and the indexes in the tests can be counted by hand.
class FormatListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resources.emplace();
    }
    // The documents go while the program resources and the kernel are still up, the reverse of the
    // order in SetUp.
    void TearDown() override {
        for (CMivoDocument* d : documents)
            d->Release();
        documents.clear();
        resources.reset();
        KernelTest::TearDown();
    }

    // A document inheriting from `from` (none for a home document) whose format list is an
    // empty one, so that the test fills it.
    CMivoDocument* Document(CMivoDocument* from = nullptr) {
        auto* d = new CMivoDocument;
        d->SetInheritDocu(from);
        // The list learns its document through SetFormatDocument and the document takes the list
        // through SetFormatList. With a list set by hand the document does not make its default
        // one; the tests that look at the defaults create their CMivoDocument directly.
        auto* list = new CFormatList(nullptr, 0);
        list->SetFormatDocument(d);
        d->SetFormatList(list);
        documents.push_back(d);
        return d;
    }
    // Gives back the index of a new entry that holds one use for the caller and, if it is named, a
    // second for the name. The use counts expected in the tests start from this: 2 after an Add
    // with a name, 1 after an Add without one.
    static int16_t Add(CFormatList* list, const char16_t* picture, const char16_t* name) {
        CStr text(picture);
        if (!name) return list->AddFormat(&text, 1, nullptr);
        CStr n(name);
        return list->AddFormat(&text, 1, &n);
    }
    static std::u16string Format(CFormatList* list, int16_t index, double number) {
        CStr out;
        list->ValueToText(index, number, &out);
        return Text(out);
    }

    // An optional lets the resources be made after the kernel is up and destroyed before it goes,
    // which a plain member could not do.
    std::optional<TEnglishProgramResources> resources;
    std::vector<CMivoDocument*> documents;
};

// Character styles reach the formats of a document through the access the calculation area
// installs: the use their record holds and the name they explain.
TEST_F(FormatListTest, TextStylesReachTheFormatsThroughTheInstalledAccess) {
    IValueFormatAccess* access = ValueFormatAccess();
    ASSERT_NE(access, nullptr);
    CMivoDocument* d = Document();
    const int16_t fixed = Add(d->FormatList(), u"0.00", u"Fixed");
    const int32_t uses = d->FormatList()->UseCountAt(fixed);
    // The flag says which way the use goes: true adds one, false takes one back.
    access->UseFree(d, fixed, true);
    EXPECT_EQ(d->FormatList()->UseCountAt(fixed), uses + 1);
    access->UseFree(d, fixed, false);
    EXPECT_EQ(d->FormatList()->UseCountAt(fixed), uses);
    access->UseFree(d, 99, true); // an index that addresses no format holds nothing
    EXPECT_EQ(d->FormatList()->UseCountAt(99), 0);
    access->UseFree(nullptr, fixed, true);
    // FormatName hands over a reference, which the TempRef gives back. Index 0 has no name and is
    // answered with null.
    TempRef<CStr> name(access->FormatName(d, fixed));
    ASSERT_NE(name.Get(), nullptr);
    EXPECT_EQ(Text(*name.Get()), u"Fixed");
    EXPECT_EQ(access->FormatName(d, 0), nullptr);
}

// The list's own row in the inventory (its part 0x1000000) is titled with the list's name.
TEST_F(FormatListTest, TheListsOwnRowAnswersItsTitle) {
    CFormatList* list = Document()->FormatList();
    const TValue row(0x1464800, uintptr_t{0x1000000});
    // Both tags give the title as a string, while the one asked for below gives it together with
    // an icon. AcquireStr yields a reference of the test's own, hence the TSafeObjPtr.
    for (uint32_t tag : {0x6A03Au, 0x145481Bu}) {
        TValue title;
        EXPECT_EQ(list->GetProperty(tag, &title, &row, false), 0x3C0A8) << std::hex << tag;
        TSafeObjPtr text(title.AcquireStr());
        ASSERT_NE(text.Get(), nullptr) << std::hex << tag;
        EXPECT_EQ(Text(*static_cast<CStr*>(text.Get())), u"Value formats");
    }
    TValue withIcon;
    EXPECT_EQ(list->GetProperty(0x7D01A, &withIcon, &row, false), 0x3C0A8);
    withIcon.ConvertToSingle();
    ASSERT_EQ(withIcon.Type(), kTypeIconTitle);
    auto* iconTitle = reinterpret_cast<TIconTitle*>(withIcon.payload);
    EXPECT_EQ(iconTitle->icon.id, 3313);
    ASSERT_NE(iconTitle->name, nullptr);
    EXPECT_EQ(Text(*iconTitle->name), u"Value formats");
    iconTitle->name->Release(); // the receiver owns the name
    iconTitle->name = nullptr;
}

// AddFormat does not look for an equal entry, so the same text and name give a second index. A
// search by name finds the lower of the two, and Name still answers for the second.
TEST_F(FormatListTest, OnePictureAddedTwiceUnderOneNameGivesTwoEntries) {
    CFormatList* a = Document()->FormatList();
    const int16_t first = Add(a, u"0.00", u"Fixed");
    const int16_t second = Add(a, u"0.00", u"Fixed");
    EXPECT_NE(first, second);
    EXPECT_EQ(a->UseCountAt(first), 2) << "the caller's use and the name's";
    EXPECT_EQ(a->FindNamedFormat(CStr(u"Fixed")), first);
    CStr name;
    ASSERT_NE(a->Name(second, &name), nullptr);
    EXPECT_EQ(Text(name), u"Fixed");
    EXPECT_TRUE(a->FormatHasNumberPart(first));
    EXPECT_FALSE(a->FormatHasDatePart(first));
    EXPECT_EQ(Add(a, nullptr, u"Plain"), 3) << "no text: the general format";
    int32_t size = 0;
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(a->Formats()->EntryPicture(3, &size)));
}

// TransferFormat looks in the receiving list for an entry with the same picture and name and adds
// a use to it instead of making a copy. The entry in b starts with 2 uses and has 4 after two
// transfers, while the list still counts one entry. An equal picture under a name does not serve a
// source without one, so there a new unnamed entry is made.
TEST_F(FormatListTest, TransfersReuseEqualEntries) {
    CFormatList* a = Document()->FormatList();
    CFormatList* b = Document()->FormatList();
    const int16_t named1 = Add(a, u"0.00", u"Fixed");
    const int16_t named2 = Add(a, u"0.00", u"Fixed");
    const int16_t unnamed = Add(a, u"#,##0", nullptr);
    const int16_t there = Add(b, u"0.00", u"Fixed");
    // Either named entry finds the equal named entry there: one use more each.
    EXPECT_EQ(b->TransferFormat(a, named1, kCloneKindCopyIn), there);
    EXPECT_EQ(b->TransferFormat(a, named2, kCloneKindCopyIn), there);
    EXPECT_EQ(b->UseCountAt(there), 4);
    EXPECT_EQ(b->Formats()->Count(), 1);
    // An unnamed entry is reused only by an unnamed one.
    const int16_t grouped = Add(b, u"#,##0", u"Grouped");
    const int32_t moved = b->TransferFormat(a, unnamed, kCloneKindCopyIn);
    EXPECT_NE(moved, grouped);
    EXPECT_EQ(b->NameIndex(static_cast<int16_t>(moved)), 0);
    CFormatList* c = Document()->FormatList();
    const int16_t plain = Add(c, u"#,##0", nullptr);
    EXPECT_EQ(c->TransferFormat(a, unnamed, kCloneKindCopyIn), plain);
    EXPECT_EQ(c->UseCountAt(plain), 2);
    // Within one list the index comes back with one use more; indexes <= 0 stay.
    EXPECT_EQ(a->TransferFormat(a, unnamed, kCloneKindCopyIn), unnamed);
    EXPECT_EQ(a->UseCountAt(unnamed), 2);
    EXPECT_EQ(b->TransferFormat(a, 0, kCloneKindCopyIn), 0);
}

// The first transfer makes the entry with one use and the second adds another to it. A remembered
// index has to be checked against the list before it is given out: the two DeleteAt calls take
// both uses, the slot is free, and a stale answer would lead to an entry that is gone. The final
// count of 1 belongs to an entry made anew.
TEST_F(FormatListTest, TheTransferCacheAnswersTheSameIndexWithTwoUses) {
    CFormatList* a = Document()->FormatList();
    CFormatList* b = Document()->FormatList();
    const int16_t source = Add(a, u"0.000", nullptr);
    const int32_t first = b->TransferFormat(a, source, kCloneKindCopyIn);
    ASSERT_GT(first, 0);
    EXPECT_EQ(b->TransferFormat(a, source, kCloneKindCopyIn), first);
    EXPECT_EQ(b->UseCountAt(static_cast<int16_t>(first)), 2);
    // A freed target is forgotten: the next transfer makes it anew.
    b->DeleteAt(static_cast<int16_t>(first));
    b->DeleteAt(static_cast<int16_t>(first));
    EXPECT_EQ(b->UseCountAt(static_cast<int16_t>(first)), 0);
    const int32_t again = b->TransferFormat(a, source, kCloneKindCopyIn);
    ASSERT_GT(again, 0);
    EXPECT_EQ(b->UseCountAt(static_cast<int16_t>(again)), 1);
}

// The name holds a use of its own, so taking back the user's leaves the entry alive and findable.
// One more DeleteAt frees it, and the name goes with it: the search answers 0 and Name gives null.
TEST_F(FormatListTest, ANamedEntryOutlivesItsLastUser) {
    CFormatList* a = Document()->FormatList();
    const int16_t named = Add(a, u"0.0", u"One place");
    a->DeleteAt(named); // the user's use
    EXPECT_EQ(a->UseCountAt(named), 1);
    EXPECT_EQ(a->FindNamedFormat(CStr(u"One place")), named);
    a->DeleteAt(named); // the name's
    EXPECT_EQ(a->UseCountAt(named), 0);
    EXPECT_EQ(a->FindNamedFormat(CStr(u"One place")), 0);
    EXPECT_EQ(a->Name(named, nullptr), nullptr);
    a->DeleteAt(named); // a freed index: nothing
    a->DeleteAt(0);
    a->DeleteAt(-3);
    // An unnamed entry lives as long as its users.
    const int16_t unnamed = Add(a, u"0", nullptr);
    a->UseFreeAt(unnamed, true);
    a->UseFreeAt(unnamed, false);
    EXPECT_EQ(a->UseCountAt(unnamed), 1);
    a->UseFreeAt(unnamed, false);
    EXPECT_EQ(a->UseCountAt(unnamed), 0);
}

// Format 1 stands in where an index leads to no entry, which is why it is added first here. With
// 0.00 in that place, 2.5 reads 2.50 for index 0, for the freed index and for 99, whereas the
// freed entry's own picture would have shown a whole number.
TEST_F(FormatListTest, AMissingIndexFormatsWithFormatOne) {
    CFormatList* a = Document()->FormatList();
    ASSERT_EQ(Add(a, u"0.00", u"Fixed"), 1);
    const int16_t whole = Add(a, u"0", nullptr);
    EXPECT_EQ(Format(a, whole, 2.7), u"3");
    a->DeleteAt(whole);
    for (int16_t index : {int16_t{0}, whole, int16_t{99}})
        EXPECT_EQ(Format(a, index, 2.5), u"2.50") << index;
}

TEST_F(FormatListTest, TheHomeDocumentGetsTheDefaultFormats) {
    // No list is set on this document, so the first call of FormatList has to provide one.
    auto* home = new CMivoDocument;
    documents.push_back(home);
    CFormatList* list = home->FormatList();
    ASSERT_NE(list, nullptr);
    CStr name;
    ASSERT_NE(list->Name(1, &name), nullptr);
    EXPECT_EQ(Text(name), u"General");
    int32_t size = 0;
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(list->Formats()->EntryPicture(1, &size)));
    EXPECT_EQ(list->UseCountAt(1), 1) << "the name's use alone";
    const int16_t thousands = list->FindNamedFormat(CStr(u"Thousands"));
    ASSERT_GT(thousands, 0);
    // The picture divides by a thousand before it rounds: 1234567 becomes 1234.567 and shows as
    // 1,235.
    EXPECT_EQ(Format(list, thousands, 1234567), u"1,235");
    // A new document inheriting from it copies format 1.
    auto* child = new CMivoDocument;
    documents.push_back(child);
    // The inheritance is set before FormatList is first called, since the list provided by that
    // call takes its format 1 from the document inherited from. The other formats of the home
    // document stay there, so the count is 1.
    child->SetInheritDocu(home);
    CFormatList* own = child->FormatList();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->Name(1, &name), nullptr);
    EXPECT_EQ(Text(name), u"General");
    EXPECT_EQ(own->Formats()->Count(), 1);
    EXPECT_NE(own->NodeFlags() & 0x2, 0);
}

// Index 1 of the home list holds a date picture under a date as its name, and InitList does not
// take it as the new list's format 1. It takes the general format at index 3 instead. That arrives
// with the name's use alone, as nobody in the new document uses it yet.
TEST_F(FormatListTest, InitListPassesOverTheOldDateFormatOne) {
    CMivoDocument* home = Document();
    CFormatList* old = home->FormatList();
    ASSERT_EQ(Add(old, u"0/00/0000", u"8/21/1996"), 1);
    Add(old, u"0.00", u"Fixed");
    const int16_t general = Add(old, u"", u"Standard");
    CMivoDocument* child = Document(home);
    CFormatList* list = child->FormatList();
    list->InitList(0);
    CStr name;
    ASSERT_NE(list->Name(1, &name), nullptr);
    EXPECT_EQ(Text(name), u"Standard");
    EXPECT_EQ(list->UseCountAt(1), 1);
    int32_t size = 0;
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(list->Formats()->EntryPicture(1, &size)));
    EXPECT_EQ(old->UseCountAt(general), 2) << "the source keeps its uses";
}

// The second argument widens the search. With 0 the name in the home document is not found; with 1
// it is, and the format is copied here with two uses, the name's and the caller's; with 2 the
// default formats of the resources are found as well. A name that none of them has gives 0, even
// with 3.
TEST_F(FormatListTest, NamedFormatsFromTheChainAndTheDefaults) {
    CMivoDocument* home = Document();
    const int16_t there = Add(home->FormatList(), u"0.0000", u"Four places");
    CFormatList* list = Document(home)->FormatList();
    EXPECT_EQ(list->AquireNamedFormat(CStr(u"Four places"), 0, 0, nullptr), 0);
    const int16_t copied = list->AquireNamedFormat(CStr(u"Four places"), 1, 0, nullptr);
    ASSERT_GT(copied, 0);
    EXPECT_EQ(list->UseCountAt(copied), 2);
    EXPECT_EQ(home->FormatList()->UseCountAt(there), 2) << "not touched";
    // From the default formats of the resources.
    const int16_t brackets = list->AquireNamedFormat(CStr(u"Negative in brackets"), 2, 0, nullptr);
    ASSERT_GT(brackets, 0);
    EXPECT_EQ(Format(list, brackets, -2), u"(2.00)");
    EXPECT_EQ(list->AquireNamedFormat(CStr(u"Nowhere"), 3, 0, nullptr), 0);
}

// A reference holds a depth and an index: depth 0 is the list itself, 1 the list of the document
// it inherits from, 2 the one beyond. Resolving turns it into an index of this list and adds a
// use. At depth 0 the index stays and goes from 1 use to 2; at depth 2 the format is copied in
// first, because an index of another list has no meaning here.
TEST_F(FormatListTest, ReferencesAlongTheChain) {
    CMivoDocument* home = Document();
    CMivoDocument* middle = Document(home);
    CFormatList* list = Document(middle)->FormatList();
    const int16_t far = Add(home->FormatList(), u"0.000", u"Three");
    const int16_t own = Add(list, u"0", nullptr);
    TValue reference(kTypeFormatReference, FormatReference(0, own));
    EXPECT_EQ(list->ResolveFormatReference(&reference), own);
    EXPECT_EQ(list->UseCountAt(own), 2);
    TValue deep(kTypeFormatReference, FormatReference(2, far));
    const int16_t local = list->ResolveFormatReference(&deep);
    ASSERT_GT(local, 0);
    EXPECT_EQ(Format(list, local, 1), u"1.000");
    TempRef<CStr> three(new CStr(u"Three"));
    TValue byName(three.Get(), kTypeCStr);
    EXPECT_EQ(list->ResolveFormatReference(&byName), local) << "the copy is found by name";
    TValue empty;
    EXPECT_EQ(list->ResolveFormatReference(&empty), 0);
}

// The home document's format is copied into the document's own list before the reference is
// written. Both the value in memory and the four stored bytes then say depth 0 with the new index,
// so what is stored can be resolved without walking the chain.
TEST_F(FormatListTest, ADepthTwoReferenceIsFlattenedAsALocalIndex) {
    CMivoDocument* home = Document();
    CMivoDocument* middle = Document(home);
    CMivoDocument* document = Document(middle);
    const int16_t far = Add(home->FormatList(), u"0.000", u"Three");
    TempRef<TDocumentObject> owner(new TDocumentObject(document));
    TValue value(kTypeFormatReference, FormatReference(2, far));
    TempRef<TTempStream> stream(new TTempStream);
    TFlattenBlock block{};
    block.value = &value;
    block.stream = stream.Get();
    // With type and length left out, the stream holds the payload alone, hence the four bytes
    // expected below.
    block.flags = kFlattenNoType | kFlattenNoLength;
    // The manager reaches the document, and through it the list, by way of the object given as
    // context.
    block.context = owner.Get();
    TTypeRegistrator::LookupManager(kTypeFormatReference)(kOpFlattenToStream, &block);
    CFormatList* list = document->FormatList();
    const int16_t local = list->FindNamedFormat(CStr(u"Three"));
    ASSERT_GT(local, 0);
    EXPECT_EQ(value.payload, FormatReference(0, local));
    uint32_t stored = 0;
    stream->SetPos(0);
    ASSERT_EQ(stream->EoF(), 4);
    stream->Read(4, &stored);
    EXPECT_EQ(stored, FormatReference(0, local));
}

// Lists are taken from the nearest outwards, and a name already shown hides the same name further
// out: middle's Beta hides home's, and the document's own Gamma hides middle's. The unnamed entry
// is left out. Within one list the names come sorted and not by index, so Delta stands before
// Gamma although it was added later.
TEST_F(FormatListTest, TheUserInterfaceListHidesInheritedNames) {
    CMivoDocument* home = Document();
    CMivoDocument* middle = Document(home);
    CMivoDocument* document = Document(middle);
    Add(home->FormatList(), u"0", u"Alpha");
    Add(home->FormatList(), u"0.0", u"Beta");
    Add(home->FormatList(), u"0.00", nullptr);
    Add(middle->FormatList(), u"0.000", u"Beta");
    Add(middle->FormatList(), u"0.0000", u"Gamma");
    Add(document->FormatList(), u"#,##0", u"Gamma");
    Add(document->FormatList(), u"#,##0.0", u"Delta");
    TempRef<CIndList> ui(document->FormatList()->AcquireUIList(0));
    ASSERT_NE(ui.Get(), nullptr);
    std::vector<std::pair<int, std::u16string>> shown;
    for (int32_t i = 1; i <= ui->Count(); ++i) {
        const auto entry = static_cast<uint32_t>(ui->At(i));
        if ((entry & kFormatIndexMask) == 0) continue; // a separator
        // The bits from 25 up are the depth and the low bits the index in the list at that depth.
        // Middle's Beta is entry 1 at depth 1, so it is shown as 0x2000001.
        CFormatList* list = document->FormatList()->ChainList(static_cast<int>(entry >> 25));
        CStr name;
        ASSERT_NE(list->Name(static_cast<int16_t>(entry & kFormatIndexMask), &name), nullptr);
        shown.emplace_back(static_cast<int>(entry >> 25), Text(name));
    }
    const std::vector<std::pair<int, std::u16string>> expected = {
        {0, u"Delta"}, {0, u"Gamma"}, {1, u"Beta"}, {2, u"Alpha"}};
    EXPECT_EQ(shown, expected);
}

// A freed slot is carried over as a freed slot, since closing the gap would move entry 3 to index
// 2 and lead references held elsewhere to the wrong format. The users' uses of a named entry do
// not come along: Whole has two uses in the source and one in the clone.
TEST_F(FormatListTest, ACloneKeepsTheIndexes) {
    CFormatList* a = Document()->FormatList();
    Add(a, u"0", u"Whole");
    const int16_t gone = Add(a, u"0.0", nullptr);
    const int16_t kept = Add(a, u"0.00", nullptr);
    a->DeleteAt(gone);
    TClonePB pb;
    TempRef<CFormatList> clone(static_cast<CFormatList*>(a->Clone(&pb)));
    ASSERT_NE(clone.Get(), nullptr);
    ASSERT_EQ(clone->Formats()->Count(), 3);
    EXPECT_TRUE(clone->Formats()->SlotFree(gone));
    CStr name;
    ASSERT_NE(clone->Name(1, &name), nullptr);
    EXPECT_EQ(Text(name), u"Whole");
    EXPECT_EQ(clone->UseCountAt(1), 1) << "the name's use";
    EXPECT_EQ(clone->UseCountAt(kept), 1);
    EXPECT_EQ(Format(clone.Get(), kept, 1), u"1.00");
}

// The entry with the same name and picture is found and its index written to out. The first entry
// goes from 2 uses to 4, the second from 3 to 2. The return value is 0 whether an equal entry was
// found or not, so a caller has to look at out.
TEST_F(FormatListTest, MergeStyleMovesTheUsersToAnEqualEntry) {
    CFormatList* a = Document()->FormatList();
    const int16_t first = Add(a, u"0.00", u"Fixed");
    const int16_t second = Add(a, u"0.00", u"Fixed");
    a->UseAt(second); // three uses: the name's and two users'
    int16_t out = -1;
    EXPECT_EQ(a->MergeStyle(nullptr, second, &out), 0);
    EXPECT_EQ(out, first);
    EXPECT_EQ(a->UseCountAt(first), 4);
    EXPECT_EQ(a->UseCountAt(second), 2);
    // Nothing to merge with: 0; an unnamed entry: out is not written.
    const int16_t other = Add(a, u"0.000", u"Other");
    EXPECT_EQ(a->MergeStyle(nullptr, other, &out), 0);
    EXPECT_EQ(out, 0);
    const int16_t unnamed = Add(a, u"0.00", nullptr);
    // Set to -1 beforehand, so that an untouched out can be told from the 0 written when nothing
    // matches.
    out = -1;
    a->MergeStyle(nullptr, unnamed, &out);
    EXPECT_EQ(out, -1);
}

TEST_F(FormatListTest, RepairLeavesListsWithoutOldCurrencyNames) {
    CFormatList* a = Document()->FormatList();
    Add(a, u"0.00", u"Fixed");
    EXPECT_EQ(a->Repair(), 0);
    Add(a, u"#,##0.00", u"Valuta");
    EXPECT_EQ(a->Repair(), 0) << "no picture holds a negative exponent";
}

// The manager finds the name by going from the context's document along the chain; depth 1 is the
// home document here. Against a string a reference is compared by its format's name. Between two
// references depth and index decide, so the same index at depth 0 is unequal. The last part
// promotes the reference to a string, which again gives the format's name.
TEST_F(FormatListTest, AReferenceEqualsItsFormatsName) {
    CMivoDocument* home = Document();
    CMivoDocument* document = Document(home);
    const int16_t far = Add(home->FormatList(), u"0.0", u"One place");
    TempRef<CObject> owner(new TDocumentObject(document));
    TValue reference(kTypeFormatReference, FormatReference(1, far));
    TempRef<CStr> name(new CStr(u"One place"));
    TValue text(name.Get(), kTypeCStr);
    TTypeManager manager = TTypeRegistrator::LookupManager(kTypeFormatReference);
    TCompareBlock compare{};
    compare.first = &reference;
    compare.second = &text;
    compare.context = owner.Get();
    ASSERT_EQ(manager(kOpEqual, &compare), kManagerHandled);
    EXPECT_EQ(compare.result, 1);
    TValue same(kTypeFormatReference, FormatReference(1, far));
    TValue nearer(kTypeFormatReference, FormatReference(0, far));
    compare.second = &same;
    manager(kOpEqual, &compare);
    EXPECT_EQ(compare.result, 1);
    compare.second = &nearer;
    manager(kOpEqual, &compare);
    EXPECT_EQ(compare.result, 0) << "the depth counts";
    TValue converted;
    TConvertBlock convert{};
    convert.source = &reference;
    convert.destination = &converted;
    convert.target = kTypeCStr;
    convert.context = owner.Get();
    ASSERT_EQ(manager(kOpPromote, &convert), kManagerHandled);
    CObject* got = converted.ObjectPayload();
    ASSERT_TRUE(got && got->IsA(kTypeCStr));
    EXPECT_EQ(Text(*static_cast<CStr*>(got)), u"One place");
}

// A token names an entry by its list as the object and the index as the part. If the list is the
// one asked, the same index comes back with one use more. If it is another list, the format is
// copied over together with its name. An index that the list does not hold raises an error instead
// of giving 0.
TEST_F(FormatListTest, ATokenOfAnEntryNamesIt) {
    CFormatList* a = Document()->FormatList();
    CFormatList* b = Document()->FormatList();
    const int16_t there = Add(b, u"0.000", u"Three");
    const int16_t here = Add(a, u"0", nullptr);
    TValue ownPart(kTypeIndex, static_cast<uintptr_t>(here));
    TToken own(a, &ownPart);
    EXPECT_EQ(a->ResolveFormatReference(&own), here);
    EXPECT_EQ(a->UseCountAt(here), 2);
    TValue otherPart(kTypeIndex, static_cast<uintptr_t>(there));
    TToken other(b, &otherPart);
    const int16_t moved = a->ResolveFormatReference(&other);
    ASSERT_GT(moved, 0);
    EXPECT_EQ(a->FindNamedFormat(CStr(u"Three")), moved);
    TValue freed(kTypeIndex, uintptr_t{77});
    TToken missing(a, &freed);
    // This stays 0 if nothing is thrown or if the exception is of another class, and the
    // expectation below then fails. The exception is released by the handler that caught it.
    int32_t status = 0;
    try {
        a->ResolveFormatReference(&missing);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, static_cast<int32_t>(0x800CE018));
}

// The entries appear as they lie in the format list, in index order and with the unnamed one among
// them. AcquireUIList differs in that it sorts, leaves unnamed entries out and adds inherited
// ones. The code passed in is kept as the RefCon and comes back as the part of the token that the
// list answers for itself.
TEST_F(FormatListTest, AFormatListOfTheEntries) {
    CFormatList* a = Document()->FormatList();
    Add(a, u"0", u"Whole");
    Add(a, u"0.0", nullptr);
    Add(a, u"0.00", u"Fixed");
    TempRef<CIndList> list(a->CreateFormatList(0x3000000));
    ASSERT_NE(list.Get(), nullptr);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->RefCon(), 0x3000000);
    TValue token;
    ASSERT_EQ(list->GetProperty(0x7D11A, &token, nullptr, false), 0);
    ASSERT_EQ(token.Type(), kTypeToken);
    EXPECT_EQ(static_cast<TToken&>(token).Object(), a);
    const TValue* part = static_cast<TToken&>(token).PartCode();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Type(), 0x1464800u);
    EXPECT_EQ(part->payload, 0x3000000u);
    // In index order, separators none.
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(list->At(i), i);
    TValue kind;
    ASSERT_EQ(list->GetProperty(0x10481A, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.payload, 0x0102u);
}

// A freed index in a reference is an error, while ValueToText falls back on format 1 for the same
// index.
TEST_F(FormatListTest, Errors) {
    CFormatList* a = Document()->FormatList();
    const int16_t index = Add(a, u"0", nullptr);
    a->DeleteAt(index);
    TValue freed(kTypeFormatReference, FormatReference(0, index));
    int32_t status = 0;
    try {
        a->ResolveFormatReference(&freed);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, static_cast<int32_t>(0x800CE018));
    const int16_t fixed = Add(a, u"0.00", u"Fixed");
    // SetDirectProperty writes the index of the format into this variable and takes a use for it.
    // The named format goes from 2 uses to 3 on the first set. The second set finds the index
    // already there, answers 0 and takes no further use, so the count does not grow when the same
    // format is set again. An unknown name is reported through the status and not as an exception.
    int16_t slot = 0;
    TempRef<CStr> fixedName(new CStr(u"Fixed"));
    TValue name(fixedName.Get(), kTypeCStr);
    EXPECT_EQ(a->SetDirectProperty(&slot, 0x1469841, &name, 0), kStatusPropertyRefused);
    TempRef<CStr> unknownName(new CStr(u"No such format"));
    TValue unknown(unknownName.Get(), kTypeCStr);
    EXPECT_EQ(a->SetDirectProperty(&slot, kPropValueFormat, &unknown, 0),
              static_cast<int32_t>(0x8147F838));
    EXPECT_EQ(a->SetDirectProperty(&slot, kPropValueFormat, &name, 0), kStatusDoneWithChange);
    EXPECT_EQ(slot, fixed);
    EXPECT_EQ(a->UseCountAt(fixed), 3);
    EXPECT_EQ(a->SetDirectProperty(&slot, kPropValueFormat, &name, 0), 0) << "no change";
    EXPECT_EQ(a->UseCountAt(fixed), 3);
    TValue property;
    EXPECT_EQ(a->GetFormatProperty(fixed, kPropValueFormat, &property, false), 0);
    EXPECT_EQ(property.payload, FormatReference(0, fixed));
    EXPECT_EQ(a->GetFormatProperty(99, kPropValueFormat, &property, false), kStatusPropertyRefused);
}

// Two of the four distinct indexes address no entry, 99 and the freed one. They are passed over,
// and the output holds two references. When no valid index remains, because the list is empty or
// holds just a freed index, the call is refused instead of answering with an empty list.
TEST_F(FormatListTest, APropertyForAListOfStyleIndexes) {
    CFormatList* a = Document()->FormatList();
    const int16_t one = Add(a, u"0", nullptr);
    const int16_t two = Add(a, u"0.0", nullptr);
    const int16_t freed = Add(a, u"0.00", nullptr);
    a->DeleteAt(freed);
    TStyleIndexList indexes;
    indexes.InsertStyleIndex(one);
    indexes.InsertStyleIndex(99);
    indexes.InsertStyleIndex(freed);
    indexes.InsertStyleIndex(two);
    indexes.InsertStyleIndex(one); // once
    ASSERT_EQ(indexes.Count(), 4);
    TValueList out;
    EXPECT_EQ(a->GetStylePropertyForList(&indexes, kPropValueFormat, &out), 0);
    ASSERT_EQ(out.ElementCount(), 2);
    TValue* second = out.NthElement(2);
    EXPECT_EQ(second->payload, FormatReference(0, two));
    // NthElement hands out a reference that has to be given back.
    second->Release();
    TStyleIndexList none;
    EXPECT_EQ(a->GetStylePropertyForList(&none, kPropValueFormat, &out), kStatusPropertyRefused);
    TStyleIndexList invalid;
    invalid.InsertStyleIndex(freed);
    EXPECT_EQ(a->GetStylePropertyForList(&invalid, kPropValueFormat, &out), kStatusPropertyRefused);
    EXPECT_EQ(a->GetStylePropertyForList(&indexes, 0x1469841, &out), kStatusPropertyRefused);
}

// The purpose in value1 decides. One that the list does not accept raises an exception before a
// result is set, so result is still null. A block left at its defaults is accepted too, as
// ACloneKeepsTheIndexes relies on.
TEST_F(FormatListTest, AFormatListIsClonedOnlyAsAPiece) {
    CFormatList* a = Document()->FormatList();
    Add(a, u"0", u"Whole");
    TClonePB other;
    other.value1 = 0x1234;
    EXPECT_EQ(ErrorStatusOf([&] { a->Clone(&other); }), static_cast<int32_t>(0x80050818));
    EXPECT_EQ(other.result, nullptr);
    TClonePB piece;
    piece.value1 = kClonePurposePiece;
    TempRef<CFormatList> clone(static_cast<CFormatList*>(a->Clone(&piece)));
    ASSERT_NE(clone.Get(), nullptr);
    EXPECT_EQ(clone->FindNamedFormat(CStr(u"Whole")), 1);
}

TEST_F(FormatListTest, ADiscardedStoredReferenceGivesItsUseBack) {
    CMivoDocument* document = Document();
    CFormatList* list = document->FormatList();
    const int16_t index = Add(list, u"0.0", nullptr);
    // The second use stands for the stored reference made below. Releasing the stored bytes takes
    // this one back and leaves the entry alive with the use from Add.
    list->UseAt(index);
    TempRef<TDocumentObject> owner(new TDocumentObject(document));
    // The block points at this variable as the stored element of four bytes, and its owner is how
    // the manager finds the document whose list holds the use.
    uint32_t stored = FormatReference(0, index);
    THandle data(&stored);
    TCloneFlattenedBlock block{&data, 4, 0, owner.Get()};
    const auto manager = TTypeRegistrator::LookupManager(kTypeFormatReference);
    // Copying the bytes alone moves nothing; discarding them gives the use back.
    manager(kOpCloneFlattened, &block);
    EXPECT_EQ(list->UseCountAt(index), 2);
    manager(kOpReleaseFlattened, &block);
    EXPECT_EQ(list->UseCountAt(index), 1);
    // Without a document nothing is given back.
    TCloneFlattenedBlock orphan{&data, 4, 0, nullptr};
    manager(kOpReleaseFlattened, &orphan);
    EXPECT_EQ(list->UseCountAt(index), 1);
}

// In a clone's last phase a copied element's format moves into the clone's document's list;
// in other phases, or within one document's list, the bytes stay as copied.
TEST_F(FormatListTest, ACopiedReferenceMovesIntoTheClonesListInTheLastClonePhase) {
    CMivoDocument* source = Document();
    CMivoDocument* target = Document();
    CFormatList* from = source->FormatList();
    CFormatList* to = target->FormatList();
    // With two entries here first, the moved format cannot get the index it has in the source
    // list, 1, so a rewritten reference can be told from an untouched one.
    Add(to, u"0", nullptr);
    Add(to, u"0.00", nullptr);
    const int16_t index = Add(from, u"0.0", nullptr);
    TempRef<TDocumentObject> original(new TDocumentObject(source));
    TempRef<TDocumentObject> copy(new TDocumentObject(target));
    const auto manager = TTypeRegistrator::LookupManager(kTypeFormatReference);
    uint32_t stored = FormatReference(0, index);
    THandle data(&stored);
    TClonePB pb;
    pb.phase = 0;
    TCloneFlattenedBlock block{&data, 4, 0, copy.Get(), &pb, original.Get()};
    manager(kOpCloneFlattened, &block);
    EXPECT_EQ(stored, FormatReference(0, index)) << "nothing moves while the copy is made";
    // In this phase the manager brings the format into the target's list and overwrites the stored
    // bytes with its new index at depth 0. The new entry has one use, that of the copied element,
    // and shows 1.26 as 1.3 just as the source's picture 0.0 would.
    pb.phase = 3;
    manager(kOpCloneFlattened, &block);
    const int32_t moved = static_cast<int32_t>(stored & kFormatIndexMask);
    EXPECT_EQ(stored >> kFormatDepthShift, 0u);
    EXPECT_NE(moved, index) << "the clone's list holds the format at its own index";
    EXPECT_EQ(Format(to, static_cast<int16_t>(moved), 1.26), u"1.3");
    EXPECT_EQ(to->UseCountAt(static_cast<int16_t>(moved)), 1);
    // Without the container copied from nothing is known of the element's list.
    uint32_t again = FormatReference(0, index);
    THandle other(&again);
    TCloneFlattenedBlock orphan{&other, 4, 0, copy.Get(), &pb, nullptr};
    manager(kOpCloneFlattened, &orphan);
    EXPECT_EQ(again, FormatReference(0, index));
}

// The bare entry has a name index and no picture behind it. Whether it is dropped depends on the
// first field of the conversion: with 0x400 it stays, with 0x300 it is freed. The entry with a
// picture keeps its use through both calls.
TEST_F(FormatListTest, ConvertingAnOlderDocumentDropsEntriesWithoutPictures) {
    CMivoDocument* home = Document();
    CMivoDocument* document = Document(home);
    CFormatList* list = document->FormatList();
    const int16_t kept = Add(list, u"0.0", nullptr);
    const uint8_t empty[kFormatEntryNameBytes] = {};
    const auto bare = static_cast<int16_t>(list->Formats()->InsertInOrder(empty, sizeof empty));
    ASSERT_EQ(list->UseCountAt(bare), 1);
    TFormatConversion recent{0x400, 0x500};
    list->FlattenExtra(kFlattenConvertFormat, &recent);
    EXPECT_EQ(list->UseCountAt(bare), 1) << "a recent document keeps it";
    TFormatConversion old{0x300, 0x500};
    list->FlattenExtra(kFlattenConvertFormat, &old);
    EXPECT_EQ(list->UseCountAt(bare), 0);
    EXPECT_EQ(list->UseCountAt(kept), 1);
    // The home document looks for format changes in the loaded resources (there are none).
    const int32_t before = home->FormatList()->Formats()->Count();
    home->FormatList()->FlattenExtra(kFlattenConvertFormat, &old);
    EXPECT_EQ(home->FormatList()->Formats()->Count(), before);
}

namespace {

// A format-change resource: version, string count, the flattened strings.
TTempStream* FormatChanges(uint16_t version, const std::vector<const char16_t*>& strings,
                           bool cut = false) {
    // The count is of single strings, not of formats. The tests pass a name and a picture text for
    // each format, so two formats are written with a count of 4.
    auto* stream = new TTempStream;
    *stream << version << static_cast<int16_t>(strings.size());
    for (const char16_t* s : strings)
        CStr(s).Flatten(stream, 0);
    // Taking three bytes off the end cuts into the last string while the count still promises it
    // whole.
    if (cut) stream->SetEoF(stream->EoF() - 3);
    stream->SetPos(0);
    return stream;
}

} // namespace

// Changes apply when the resource's version is above the document's: 0x500 against 0x400 is
// carried out, 0x500 against 0x500 is not. Removing asks for name and picture to match, so
// Thousands goes, while Other stays because its picture is 0.0 and not 0.00. Adding asks for both
// to be new, so Kilos comes in, while Other fails by its name and Again by its picture.
TEST_F(FormatListTest, FormatChangesOfTheHomeDocument) {
    CFormatList* home = Document()->FormatList();
    const int16_t thousands = Add(home, u"#,##0,", u"Thousands");
    home->DeleteAt(thousands); // only the name's use
    const int16_t other = Add(home, u"0.0", u"Other");
    home->DeleteAt(other);
    // Removed: a name whose picture reads as the text.
    {
        TempRef<TTempStream> removed(
            FormatChanges(0x500, {u"Thousands", u"#,##0,", u"Other", u"0.00"}));
        home->ApplyFormatChanges(removed.Get(), true, 0x400);
    }
    EXPECT_TRUE(home->Formats()->SlotFree(thousands));
    EXPECT_EQ(home->UseCountAt(other), 1) << "another picture";
    // Added: a name and a picture the list has neither of, with just its name's use.
    {
        TempRef<TTempStream> added(
            FormatChanges(0x500, {u"Kilos", u"0' kg'", u"Other", u"0.000", u"Again", u"0.0"}));
        home->ApplyFormatChanges(added.Get(), false, 0x400);
    }
    const int16_t kilos = home->FindNamedFormat(CStr(u"Kilos"));
    ASSERT_GT(kilos, 0);
    EXPECT_EQ(home->UseCountAt(kilos), 1);
    EXPECT_EQ(Format(home, kilos, 3), u"3 kg");
    EXPECT_EQ(home->FindNamedFormat(CStr(u"Again")), 0) << "its picture is there";
    // A document as new as the resource is left alone.
    {
        TempRef<TTempStream> newer(FormatChanges(0x500, {u"Newer", u"0"}));
        home->ApplyFormatChanges(newer.Get(), false, 0x500);
    }
    EXPECT_EQ(home->FindNamedFormat(CStr(u"Newer")), 0);
    // A cut resource is refused.
    TempRef<TTempStream> cut(FormatChanges(0x500, {u"Cut", u"0"}, true));
    EXPECT_EQ(ErrorStatusOf([&] { home->ApplyFormatChanges(cut.Get(), false, 0x400); }),
              kStatusBadFormatResource);
    // This stream ends after the version, before the string count. The document's version is given
    // as 0, so that the resource counts as newer and is read up to the point where it breaks off.
    TempRef<TTempStream> shortOne(new TTempStream);
    *shortOne.Get() << static_cast<uint16_t>(1);
    shortOne->SetPos(0);
    EXPECT_EQ(ErrorStatusOf([&] { home->ApplyFormatChanges(shortOne.Get(), false, 0); }),
              kStatusBadFormatResource);
}

// The formats of the list and of the documents it inherits from are tried, and the one that reads
// the text best wins. If it is the list's own, it gets a use; if it lies further out, it is copied
// here with its name. The value read goes to out. When nothing fits, the answer is 0 and out keeps
// what it had.
TEST_F(FormatListTest, TypedTextFindsTheFormatThatReadsItBest) {
    CMivoDocument* home = Document();
    CMivoDocument* document = Document(home);
    CFormatList* theirs = home->FormatList();
    CFormatList* list = document->FormatList();
    Add(theirs, u"", u"General");
    Add(theirs, u"#,##0.00", u"Two places");
    Add(theirs, u"dd/mm/yyyy", u"Date");
    const int16_t whole = Add(list, u"0", nullptr);
    // The list's own format reads "12" exactly.
    TValue out;
    int32_t index = list->AcquireMatchingFormat(u"12", &out);
    EXPECT_EQ(index, whole);
    EXPECT_EQ(list->UseCountAt(whole), 2);
    list->DeleteAt(whole);
    EXPECT_EQ(ListDoubleOf(out), 12);
    // A closer reading in an inherited list is copied here.
    index = list->AcquireMatchingFormat(u"1,234.50", &out);
    ASSERT_GT(index, 0);
    EXPECT_NE(index, whole);
    CStr name;
    ASSERT_NE(list->Name(static_cast<int16_t>(index), &name), nullptr);
    EXPECT_EQ(Text(name), u"Two places");
    EXPECT_EQ(list->UseCountAt(static_cast<int16_t>(index)), 2) << "the name's and the caller's";
    EXPECT_EQ(ListDoubleOf(out), 1234.5);
    // A date.
    index = list->AcquireMatchingFormat(u"21/08/2024", &out);
    ASSERT_GT(index, 0);
    EXPECT_TRUE(list->FormatHasDatePart(static_cast<int16_t>(index)));
    EXPECT_EQ(out.Type(), kTypeDateTime);
    // Nothing reads it.
    out.Set(kTypeInt32, 5);
    EXPECT_EQ(list->AcquireMatchingFormat(u"not a number", &out), 0);
    EXPECT_EQ(out.Type(), kTypeInt32);
    // One format.
    EXPECT_TRUE(list->MatchesFormat(whole, u"7", &out, false));
    // The picture 0 has no decimal places, so it does not read 7.5. The missing index below is
    // refused as well: matching does not fall back on format 1, which would have read the 7.
    EXPECT_FALSE(list->MatchesFormat(whole, u"7.5", &out, false));
    EXPECT_FALSE(list->MatchesFormat(99, u"7", &out, false));
}

// Documents whose inheritance runs in a circle (damaged or badly made) end every search of the
// chain.
TEST_F(FormatListTest, SearchesOfACircularChainEnd) {
    CMivoDocument* b = Document();
    CMivoDocument* c = Document(b);
    CMivoDocument* a = Document(c);
    // Now b inherits from c and c from b, and a leads into the circle. A walk that followed the
    // links until it met null would never end.
    b->SetInheritDocu(c);
    Add(b->FormatList(), u"0.0", nullptr);
    TValue out;
    EXPECT_EQ(a->FormatList()->AcquireMatchingFormat(u"no reading", &out), 0);
    EXPECT_EQ(a->FormatList()->AquireNamedFormat(CStr(u"No such name"), 1, 0, nullptr), 0);
    // Opened again before TearDown, so that the circle is gone when the documents are released.
    b->SetInheritDocu(nullptr);
}

TEST_F(FormatListTest, RoundingAndFormattingValues) {
    CFormatList* list = Document()->FormatList();
    Add(list, u"", u"General");
    const int16_t two = Add(list, u"0.00", nullptr);
    const int16_t date = Add(list, u"dd/mm/yyyy", nullptr);
    // RoundNumber answers the type of the rounded number, or 0 for a missing format, and in that
    // case leaves the number as it was. Unlike formatting, it does not fall back on format 1.
    double number = 1.23456;
    EXPECT_EQ(list->RoundNumber(two, kTypeDouble, &number, nullptr), kTypeDouble);
    EXPECT_DOUBLE_EQ(number, 1.23);
    number = 1.23456;
    EXPECT_EQ(list->RoundNumber(99, kTypeDouble, &number, nullptr), 0u);
    EXPECT_DOUBLE_EQ(number, 1.23456);
    // In place: a fixed value with a fraction becomes a double; a string stays.
    const int16_t whole = Add(list, u"0", nullptr);
    // Fixed values are 16.16, so 0x30000 is 3 and 0x18000 is 1.5. The whole one needs no rounding
    // and keeps its type, while 1.5 becomes 2 under the picture 0 and turns into a double.
    TValue three(kTypeFixed, 0x30000);
    list->RoundNumber(whole, &three);
    EXPECT_EQ(three.Type(), kTypeFixed) << "a whole fixed value stays";
    EXPECT_EQ(three.payload, 0x30000u);
    TValue fixed(kTypeFixed, 0x18000); // 1.5
    list->RoundNumber(whole, &fixed);
    ASSERT_EQ(fixed.Type(), kTypeDouble);
    EXPECT_DOUBLE_EQ(ListDoubleOf(fixed), 2);
    TValue d;
    const double value = 2.345678;
    d.DoSet(kTypeDouble, &value, sizeof value, false);
    list->RoundNumber(two, &d);
    EXPECT_DOUBLE_EQ(ListDoubleOf(d), 2.35);
    TempRef<CStr> text(new CStr(u"2.345678"));
    TValue string(text.Get(), kTypeCStr);
    list->RoundNumber(two, &string);
    EXPECT_EQ(string.Type(), kTypeCStr);
    // The text of values.
    CStr out;
    int32_t width = -1, colour = -1;
    // The value shown is the 2 that the rounding above left in fixed, no longer 1.5.
    list->PictureFormatForNumber(&fixed, 100, nullptr, nullptr, &width, &out, two, false, nullptr,
                                 nullptr, nullptr, &colour, nullptr);
    EXPECT_EQ(Text(out), u"2.00");
    EXPECT_EQ(colour, 0);
    TValue half(kTypeFixed, 0x8000);
    list->PictureFormatForNumber(&half, 100, nullptr, nullptr, nullptr, &out, 99, false, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Text(out), u"0.5") << "format 1 for a missing one";
    TValue day;
    // Days count from 1 January 1904 as day 0. The 20 years up to 1924 have 7305 days, and the
    // remaining 233 lead from 1 January to 21 August in a leap year.
    const double when = 7538; // 21 August 1924
    day.DoSet(kTypeDateTime, &when, sizeof when, false);
    list->PictureFormatForDate(&day, 100, nullptr, nullptr, &width, &out, date, false, nullptr, 0,
                               nullptr);
    EXPECT_EQ(Text(out), u"21/08/1924");
    list->ValueToText(date, when, kTypeDateTime, &out);
    EXPECT_EQ(Text(out), u"21/08/1924");
}

// A text style that measures every character 6 points wide.
class TEvenTextStyle final : public Sorvex::TTextStyleDataNormal {
public:
    TEvenTextStyle() = default;
    TEvenTextStyle(const TEvenTextStyle& other) : TTextStyleDataNormal(other) {}
    // The clone has to be of this class, or a copied text style would lose the even widths the
    // test counts on.
    TTextStyleData* Clone() const override { return new TEvenTextStyle(*this); }
    Fixed MeasureText(const char16_t*, int32_t count, TStyleData*, Fixed*, Fixed*,
                      IFocus*) override {
        // Widths are 16.16 fixed numbers: ten characters give 60 * kFixedOne, the width used in
        // the test below.
        return count * 6 * kFixedOne;
    }
};

// A fill character shows once where the caller gives a width as a limit (a chart's label);
// only a field the fill stretches (a cell) repeats it to the width.
TEST_F(FormatListTest, OnlyAFieldToFillRepeatsTheFillCharacter) {
    CFormatList* list = Document()->FormatList();
    const int16_t filled = Add(list, u"*x0", nullptr);
    RStyle style;
    style.SetSize(12 * kFixedOne);
    // The old data is deleted here because the pointer to it is about to be overwritten; the new
    // data then stays with the style's record.
    delete style.Record()->textStyleData;
    style.Record()->textStyleData = new TEvenTextStyle;
    const double five = 5;
    TValue value;
    value.DoSet(kTypeDouble, &five, sizeof five, false);
    const int32_t width = 60 * kFixedOne; // room for ten characters
    CStr label;
    list->PictureFormatForNumber(&value, width, &style, nullptr, nullptr, &label, filled, false,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Text(label), u"x5");
    CStr field;
    // The field has room for ten characters. The text x5 takes two of them, so eight more x are
    // put in, which makes nine before the 5.
    list->NumberTextToWidth(&value, filled, width, &style, &field);
    EXPECT_EQ(Text(field), u"xxxxxxxxx5");
    // Without a style to measure with, the field keeps the one copy.
    list->NumberTextToWidth(&value, filled, width, nullptr, &field);
    EXPECT_EQ(Text(field), u"x5");
}

// The colour of a number is the fill style its section names; a section without one in a
// picture whose other sections name one answers -1, a picture without any 0.
TEST_F(FormatListTest, ANumberTakesTheColourItsSectionNames) {
    CFormatList* list = Document()->FormatList();
    // The numbers are the fill styles of the sections in order, 0 for none. Here the section for
    // negative numbers names style 7 and the first section names none, which is why 4 is answered
    // with -1 and -4 with 7.
    const std::vector<uint8_t> redNegatives = PictureWithFillStyles(u"0;-0", {0, 7});
    const std::vector<uint8_t> bothColoured = PictureWithFillStyles(u"0;-0", {3, 7});
    const int16_t plain = Add(list, u"0;-0", nullptr);
    const int16_t red =
        list->AddFormat(reinterpret_cast<const TCompletePicture*>(redNegatives.data()), nullptr);
    const int16_t both =
        list->AddFormat(reinterpret_cast<const TCompletePicture*>(bothColoured.data()), nullptr);
    struct Case {
        int16_t format;
        double number;
        int32_t colour;
        const char16_t* text;
    };
    // Format 99 does not exist and falls back on format 1, which is the plain one, so its colour
    // is 0.
    const Case cases[] = {{plain, -4, 0, u"-4"}, {red, -4, 7, u"-4"},  {red, 4, -1, u"4"},
                          {both, 4, 3, u"4"},    {both, -4, 7, u"-4"}, {99, 4, 0, u"4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(c.number);
        TValue value;
        value.DoSet(kTypeDouble, &c.number, sizeof c.number, false);
        CStr out;
        // Both start at a value that no case expects, so an answer that is not written fails the
        // check.
        int32_t colour = 12345, textStyle = 12345;
        list->PictureFormatForNumber(&value, 100, nullptr, nullptr, nullptr, &out, c.format, false,
                                     nullptr, nullptr, &textStyle, &colour, nullptr);
        EXPECT_EQ(Text(out), c.text);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(textStyle, 0) << "no section names a text style";
    }
}

// Decimal alignment and the drawn form are separate asks: only the drawn form keeps a '?'
// place's digit width; the decimal position answered stays 0 either way.
TEST_F(FormatListTest, OnlyTheDrawnFormKeepsADigitWideSpaceForAnEmptyPlace) {
    CFormatList* list = Document()->FormatList();
    const int16_t places = Add(list, u"0.0??", nullptr);
    const double number = 1.5;
    TValue value;
    value.DoSet(kTypeDouble, &number, sizeof number, false);
    const struct {
        bool alignDecimal, drawn;
        const char16_t* text;
    } cases[] = {{false, false, u"1.5  "},
                 {true, false, u"1.5  "},
                 {false, true, u"1.5\u2007\u2007"},
                 {true, true, u"1.5\u2007\u2007"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignDecimal);
        SCOPED_TRACE(c.drawn);
        CStr out;
        int32_t position = -1;
        list->PictureFormatForNumber(&value, 100, nullptr, nullptr, nullptr, &out, places,
                                     c.alignDecimal, &position, nullptr, nullptr, nullptr, nullptr,
                                     c.drawn);
        EXPECT_EQ(Text(out), c.text);
        EXPECT_EQ(position, 0);
    }
}

} // namespace

namespace {

constexpr uint32_t kListClusterType = 0x666D746C;

// The stored cluster of a format list of three entries ("General", a freed slot, "Fixed"
// with a user's use), low byte first: the list with its component fields, its entries, its
// element-name dictionary (keys, hash table and names).
const std::vector<uint8_t> kListGoldenLoHi = {
    0x6C, 0x74, 0x6D, 0x66, 0x01, 0x00, 0x03, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x13, 0x12, 0x00, 0x00,
    0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x03, 0xC0, 0x00, 0x00, 0x25, 0x24, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x1A, 0xD0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00,
    0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0xC0, 0x00, 0x00, 0x61, 0x1E,
    0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x27, 0xE8, 0x46, 0x01, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00,
    0x0D, 0x00, 0x33, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x23,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x06, 0x01, 0x02, 0x00, 0x00, 0x03,
    0x00, 0x04, 0x02, 0x05, 0x02, 0x02, 0x17, 0xE0, 0x0C, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x04,
    0x09, 0xC0, 0x00, 0x00, 0x2A, 0x1C, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x42, 0xE8, 0x0C, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09,
    0xC0, 0x00, 0x00, 0x96, 0x1C, 0x10, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x58, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x42, 0xE8, 0x0C, 0x00, 0x74, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0xC0, 0x00, 0x00, 0x4A, 0x1C,
    0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x0D, 0x00,
    0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x80, 0x47,
    0x00, 0x65, 0x00, 0x6E, 0x00, 0x65, 0x00, 0x72, 0x00, 0x61, 0x00, 0x6C, 0x00, 0x00, 0x80, 0x46,
    0x00, 0x69, 0x00, 0x78, 0x00, 0x65, 0x00, 0x64, 0x00,
};

// The same list as a machine writing high byte first stores it.
const std::vector<uint8_t> kListGoldenHiLo = {
    0x66, 0x6D, 0x74, 0x6C, 0x00, 0x01, 0x00, 0x03, 0x01, 0xC0, 0x00, 0x00, 0x13, 0x12, 0x00, 0x00,
    0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
    0x03, 0xC0, 0x00, 0x00, 0x25, 0x24, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x07, 0xD0, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x06, 0xC0, 0x00, 0x00, 0x61, 0x1E,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x46, 0xE8, 0x27, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D,
    0x00, 0x42, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x01, 0x06, 0x01, 0x02, 0x00, 0x00, 0x03,
    0x00, 0x04, 0x02, 0x05, 0x02, 0x02, 0x00, 0x0C, 0xE0, 0x17, 0x05, 0x00, 0x00, 0x00, 0x01, 0x04,
    0x09, 0xC0, 0x00, 0x00, 0x2A, 0x1C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0xE8, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x0C, 0xE8, 0x42, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x09,
    0xC0, 0x00, 0x00, 0x96, 0x1C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x1D, 0x00, 0x03, 0x58, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0C, 0xE8, 0x42, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0xC0, 0x00, 0x00, 0x4A, 0x1C,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x42,
    0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x1C, 0x80, 0x00, 0x00,
    0x47, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x65, 0x00, 0x72, 0x00, 0x61, 0x00, 0x6C, 0x80, 0x00, 0x00,
    0x46, 0x00, 0x69, 0x00, 0x78, 0x00, 0x65, 0x00, 0x64,
};

// A format list stored as the head of its own cluster in a document's container.
class FormatListStoreTest : public FormatListTest, protected TStoredListCluster {
protected:
    // The cluster is opened after the base fixture has started the kernel and closed before that
    // goes down.
    void SetUp() override {
        FormatListTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        FormatListTest::TearDown();
    }
    // The helper supplies the placeholder that the list is built around and makes the list the
    // head of its cluster. The list comes back already tied to the helper's document, which the
    // first check in SavedAndReopened confirms.
    CFormatList* NewList() {
        return NewHead<CFormatList>(
            kListClusterType, [](CObject* placeholder) { return new CFormatList(placeholder, 0); });
    }
};

// Writing and reading are each checked against fixed bytes and not just against each other, so a
// mistake made alike in both directions cannot cancel itself out. The freed slot in the middle is
// part of the stored form and has to come back as such, or Fixed would lose its index 3.
TEST_F(FormatListStoreTest, SavedAndReopened) {
    CFormatList* list = NewList();
    EXPECT_EQ(list->FormatDocument(), document);
    Add(list, u"", u"General");
    const int16_t gone = Add(list, u"0.0", nullptr);
    const int16_t fixed = Add(list, u"0.00", u"Fixed");
    list->DeleteAt(gone);
    ASSERT_TRUE(list->Formats()->SlotFree(gone));
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> first = StoredBytes();
    EXPECT_EQ(first, kListGoldenLoHi);
    const std::vector<uint8_t> hiLo = ToHighByteFirst(first, container->DocuClassList());
    EXPECT_EQ(hiLo, kListGoldenHiLo);
    for (const std::vector<uint8_t>* stored : {&kListGoldenLoHi, &kListGoldenHiLo}) {
        SCOPED_TRACE(stored == &kListGoldenLoHi ? "low byte first" : "high byte first");
        // The second argument says whether the bytes are high byte first.
        Reopen(*stored, stored != &kListGoldenLoHi);
        auto* read = static_cast<CFormatList*>(*cluster);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Class(), &CFormatList::sClass);
        EXPECT_EQ(read->FormatDocument(), document);
        EXPECT_EQ(read->ComponentFlags() & kCompListsOwnEntries, kCompListsOwnEntries);
        ASSERT_EQ(read->Formats()->Count(), 3);
        EXPECT_TRUE(read->Formats()->SlotFree(gone));
        CStr name;
        ASSERT_NE(read->Name(fixed, &name), nullptr);
        EXPECT_EQ(Text(name), u"Fixed");
        EXPECT_EQ(read->FindNamedFormat(CStr(u"General")), 1);
        // Both uses come back from the store, the name's and the user's, whereas a clone keeps the
        // name's alone for a named entry.
        EXPECT_EQ(read->UseCountAt(fixed), 2);
        EXPECT_EQ(Format(read, fixed, 3), u"3.00");
        // The entries' filter is there again: a transfer into another list works.
        CFormatList* other = Document()->FormatList();
        const int32_t moved = other->TransferFormat(read, fixed, kCloneKindCopyIn);
        ASSERT_GT(moved, 0);
        ASSERT_NE(other->Name(static_cast<int16_t>(moved), &name), nullptr);
        EXPECT_EQ(Text(name), u"Fixed");
        // Written again by this machine, the list has the low-byte-first golden bytes.
        EXPECT_EQ(Rewritten(read), kListGoldenLoHi);
    }
}

} // namespace

namespace {

// Stored lists whose chain or dictionary do not fit what the list is are refused before
// anything walks or grows them; an undamaged chain of two lists still reads.
TEST_F(FormatListStoreTest, DamagedNameChainsAndDictionariesAreRefused) {
    struct Case {
        const char* what;
        // Damages the list before it is written; undoes what would hold the objects alive.
        void (*damage)(CFormatList* list, CUDict* names, CList* extra);
        void (*undo)(CFormatList* list, CUDict* names, CList* extra);
        int32_t status;
    };
    const auto none = [](CFormatList*, CUDict*, CList*) {};
    const std::vector<Case> cases = {
        {"an undamaged chain of two lists", none, none, 0},
        {"a chain that comes back to its head",
         [](CFormatList*, CUDict* names, CList* extra) { extra->SetNextList(names); },
         [](CFormatList*, CUDict*, CList* extra) { extra->SetNextList(nullptr); },
         kStatusBadCluster},
        {"a name dictionary counting more elements than its keys",
         [](CFormatList*, CUDict* names, CList*) { names->CList::SetArrayCount(1000000, 0); },
         [](CFormatList*, CUDict* names, CList*) { names->CList::SetArrayCount(2, 0); },
         kStatusBadCluster},
        {"a name dictionary whose names are no strings",
         [](CFormatList*, CUDict* names, CList*) {
             names->SetValueList(new CList32(names, 0, 0, 0, 0));
         },
         none, kStatusBadCluster},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFormatList* list = NewList();
        Add(list, u"", u"General");
        Add(list, u"0.00", u"Fixed");
        // The name dictionary is the head of the list's chain of property lists, and extra, added
        // next, stands behind it under a key of its own. Tying extra back to names makes the
        // circle of the second case.
        auto* names = static_cast<CUDict*>(list->PropertyLists());
        ASSERT_NE(names, nullptr);
        ASSERT_EQ(names->Count(), 2);
        auto* extra = new CList32(list, 0, 0, 0, 0);
        extra->SetListKey(0x100);
        list->AddPropertyList(extra);
        c.damage(list, names, extra);
        gClassList->FlattenCluster(&cluster);
        // The damage is needed in the stored bytes alone. The false count goes back to 2, the
        // number of names added, so that the live objects can be disposed of in their proper
        // state.
        c.undo(list, names, extra);
        cluster.DisposeClusterObjects();
        // ErrorStatusOf gives 0 when nothing is thrown, so the undamaged chain goes through the
        // same check.
        EXPECT_EQ(ErrorStatusOf([&] { *cluster; }), c.status);
        if (c.status != 0) {
            // A refused read must not leave a partly read list behind as the cluster's head.
            EXPECT_EQ(cluster.ClusterHead(), nullptr);
            continue;
        }
        auto* read = static_cast<CFormatList*>(*cluster);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->PropertyLists()->NextList()->ListKey(), 0x100u);
        EXPECT_EQ(read->FindNamedFormat(CStr(u"Fixed")), 2);
        // Clears the objects away for the next case, which puts a new head into the cluster.
        cluster.DisposeClusterObjects();
    }
}

} // namespace
