// Style lists and the style base: the stored element, inheritance through bases, the flags of
// parents and children, invalidation and the document's style stamps, use counts, defaults and
// the properties of styles and of the list itself. A test style kind stands in for the real
// ones, with a second class of the kind reached by a trigger value.
#include "components/styles/style.h"
#include "components/styles/style_index_list.h"
#include "components/styles/style_list.h"
#include "components/tests/styles/test_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/text_expl_params.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A list that counts the child-status notices.
class CCountingStyleList : public CStyleList {
public:
    CCountingStyleList() : CStyleList(nullptr, nullptr, 0, 0) {}
    // The count goes up before the call is passed on, so tests compare childNotices before and
    // after an operation, and the base class still does its own work on the notice.
    void ChildStatusChanged(CStyle* style) override {
        ++childNotices;
        CStyleList::ChildStatusChanged(style);
    }
    int childNotices = 0;
    // Null until a test sets inherits, so a plain list stands alone. The transfer tests point it
    // at a second list, which is then the one that chain number 1 of a style reference names.
    CStyleList* InheritList() override { return inherits; }
    using CStyleList::SetStyleRefType;
    CStyleList* inherits = nullptr;
};

// Adds a style to a list: its name (none: unnamed), base and own width (none when negative).
int32_t AddTo(CStyleList* to, const char16_t* name, int32_t base, int32_t width,
              uint32_t styleClass = kTestKind) {
    // Stays empty when no width is asked for, so the element carries no own data and the style has
    // to take its width from its base. Width 0 is a real own value; a negative one means none.
    std::vector<uint8_t> data;
    if (width >= 0) {
        // The tagged block lives in a buffer that belongs to the access object, so its bytes are
        // copied out before the object goes at the end of this block.
        TTaggedMallocAccess access(0);
        access.SetTypedData(kPropWidth, kTypeInt32, &width, sizeof width);
        data.assign(access.Buffer(), access.Buffer() + access.BufferSize());
    }
    // Made even for an unnamed style so that its address can be handed over below and stays good
    // for the whole call. What marks the style as unnamed is the null pointer passed in its place,
    // not the empty string.
    CStr n(name ? name : u"");
    return to->AddStyleElement(styleClass, base, name ? &n : nullptr, data.data(),
                               static_cast<uint32_t>(data.size()));
}

class StyleListTest : public KernelTest {
protected:
    // A fresh document and list for each test, so the first style added has index 1 and the next
    // index 2; several tests rely on that. The deletion counter is static in the test style class
    // and would otherwise carry over from the test before.
    void SetUp() override {
        KernelTest::SetUp();
        document = new CMivoDocument;
        list = new CCountingStyleList;
        list->SetStyleDocument(document);
        CTestStyle::deletions = 0;
        gImportInProg = false;
    }
    // The import flag is a global and is cleared here too, because a test that stops early could
    // leave it set for the tests that follow. The list goes before the document it was given.
    void TearDown() override {
        gImportInProg = false;
        list->Release();
        document->Release();
        KernelTest::TearDown();
    }
    int32_t Add(const char16_t* name, int32_t base = 0, int32_t width = -1,
                uint32_t styleClass = kTestKind) {
        return AddTo(list, name, base, width, styleClass);
    }
    // Kind 0 asks for the style at the index whatever its kind. The style object is built on first
    // use and told to its base then, so many tests call this without using the answer, just to
    // have the style exist and its parent's flags brought up to date.
    CStyle* At(int32_t index) { return list->StyleAt(index, 0); }
    // On failure the status itself is answered in place of a width, so that a refused read shows
    // up in a comparison as an unexpected number instead of passing as 0.
    int32_t Width(int32_t index) {
        TValue out;
        const int32_t status = At(index)->GetProperty(kPropWidth, &out, nullptr, false);
        return status == 0 ? out.GetInt32() : status;
    }
    // Fails the test if the flag can't be read at all. A root style that was set up to refuse the
    // inherit flags must be asked through GetProperty directly.
    bool Inherited(int32_t index) {
        TValue out;
        EXPECT_EQ(At(index)->GetProperty(kPropWidthInherited, &out, nullptr, false), 0);
        return out.GetBoolean();
    }
    // Reads the stored element, not the style object. Tests check both, since a change that
    // reached only the object would be lost when the style is next built from its element.
    TStyleDataHeader Header(int32_t index) {
        TStyleDataHeader h;
        EXPECT_TRUE(list->ReadHeader(index, &h));
        return h;
    }

    CMivoDocument* document = nullptr;
    CCountingStyleList* list = nullptr;
};

// ---- making the style objects ----

// Every kind is made through the constructor list under its own function type (an object
// answered, no arguments): a sanitizer that checks call types (clang's function check) sees
// each call; here each class comes back whole and of its own class.
TEST_F(StyleListTest, EveryKindIsMadeThroughItsOwnConstructor) {
    // The tag of the class picks the constructor and the list goes along as the object of the
    // message. Comparing Class() by address proves that the exact class was made; a base class
    // object would pass the IsA check alone.
    for (TClass* cls : {&CTestStyle::sClass, &CTestPattern::sClass}) {
        TMessage message(cls->tag, list);
        CObject* made = gConstructorList->Construct(&message);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Class(), cls);
        EXPECT_TRUE(made->IsA(kCStyleClassTag));
        made->Release();
    }
    // And so does the list when it builds a style of each class from its element.
    const int32_t plain = Add(u"Plain");
    // The class is stored in the element, and it alone decides what the list builds: both styles
    // here are otherwise made the same way.
    const int32_t pattern = Add(u"Pattern", 0, -1, kTestPatternClass);
    EXPECT_EQ(At(plain)->Class(), &CTestStyle::sClass);
    EXPECT_EQ(At(pattern)->Class(), &CTestPattern::sClass);
}

// ---- the stored element ----

TEST_F(StyleListTest, ElementHeaderHasItsGoldenBytes) {
    const int32_t body = Add(u"Body");
    // The width has four different bytes, so a wrong byte order or a shifted read of the own data
    // further down can't give the right number by chance.
    const int32_t child = Add(nullptr, body, 0x01020304);
    ASSERT_EQ(child, 2);
    // Building the child is what marks the body as a parent in its stored element. Without this
    // call the flags checked at the end would still be 0.
    At(child);
    std::vector<uint8_t> bytes(64);
    uint32_t size = 0;
    list->Elements()->GetAt(child, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    bytes.resize(size);
    // Two bytes of flags, two of name index, four of class tag and two of base make the 10 bytes
    // of the header. Stored documents depend on this layout, so a failure here means that existing
    // elements would be misread.
    const std::vector<uint8_t> golden = {
        0x00, 0x00,             // flags
        0x00, 0x00,             // unnamed
        0x42, 0x00, 0x3D, 0x78, // the test class tag 0x783D0042, low byte first
        0x01, 0x00,             // based upon style 1
    };
    ASSERT_EQ(kTestKind, 0x783D0042u);
    // Makes sure that something follows the header before the pointer arithmetic below reads from
    // byte 10 on.
    ASSERT_GE(bytes.size(), golden.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), golden);
    // The own data follow as a tagged block.
    TTaggedMallocAccess own(0);
    own.ReadBytes(bytes.data() + 10, static_cast<int32_t>(bytes.size() - 10));
    int32_t width = 0;
    // The answer is the size of the value found, 4 bytes for this integer. A missing property
    // answers -1, as the range check test shows.
    EXPECT_EQ(own.GetTypedData(kPropWidth, kTypeInt32, &width, sizeof width), 4);
    EXPECT_EQ(width, 0x01020304);
    // The base became a parent in its element.
    EXPECT_EQ(Header(body).flags, kStyleIsParent);
    // The first name added to an empty list gets name index 1; 0 is kept for unnamed styles, as
    // the golden bytes of the child show.
    EXPECT_EQ(Header(body).nameIndex, 1);
}

TEST_F(StyleListTest, HeaderRecordIsRegisteredForByteOrderConversion) {
    // The header holds 16-bit and 32-bit fields, so a conversion between byte orders needs a
    // registered description of it. The test ties three things together that must stay equal: the
    // record's size, the list's data type and the header size the list works with.
    TStruct* record = TStruct::FindClassInfo(kRecordTypeStyleHeader);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->classIndex, 0);
    const TClassRecord* r = gClassList->Record(record->classIndex);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->instanceSize, kStyleHeaderSize);
    EXPECT_EQ(list->Elements()->DataType(), kRecordTypeStyleHeader);
    // Masked before comparing, so the list may carry further flags, but none of the required ones
    // may be missing.
    EXPECT_EQ(list->Elements()->ListFlags() & kStyleElementListFlags, kStyleElementListFlags);
    EXPECT_EQ(list->HeaderSize(), kStyleHeaderSize);
}

TEST_F(StyleListTest, StyleReferencesCarryIndexAndChain) {
    EXPECT_EQ(StyleReference(0, 5), 5u);
    // The chain number sits in the top seven bits and the index in the low 24. Chain 3 shifted up
    // by 25 is 0x06000000, and with index 0x123456 that makes 0x06123456.
    EXPECT_EQ(StyleReference(3, 0x123456), 0x06123456u);
    EXPECT_EQ(StyleReference(127, 0xFFFFFF) >> kStyleChainShift, 127u);
    // The index given has 25 bits set, one more than the field holds. After masking 24 remain,
    // 0xFFFFFF, so an index too large can't be read back at its full value.
    EXPECT_EQ(StyleReference(1, 0x1FFFFFF) & kStyleIndexMask, 0xFFFFFFu);
}

TEST_F(StyleListTest, ElementShorterThanItsHeaderIsRemovedOnFirstUse) {
    // Four bytes are fewer than the 10 of a header. They are put in through the element list
    // directly, since AddStyleElement would write a whole header.
    const uint8_t shortBytes[4] = {1, 2, 3, 4};
    const int32_t bad = list->Elements()->InsertInOrder(shortBytes, sizeof shortBytes);
    // Checked before the first use so that the change seen at the end is known to come from the
    // removal and not from the insertion.
    EXPECT_FALSE(document->IsChanged());
    EXPECT_EQ(list->StyleAt(bad, 0), nullptr);
    EXPECT_FALSE(list->Elements()->ElementValid(bad));
    EXPECT_TRUE(document->IsChanged());
}

TEST_F(StyleListTest, StoredBaseCycleFailsWhenBuilt) {
    // The base is stored as given, even though style 2 doesn't exist yet. That is how a cycle can
    // get into the elements without SetBasedUpon having a chance to refuse it.
    const int32_t a = Add(u"A", 2);
    const int32_t b = Add(u"B", 1);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    // Building style 1 needs its base 2, which needs 1 again. The failure must leave neither of
    // them in the cache, or a later call would be handed a style that was never finished.
    EXPECT_ERROR_STATUS(list->StyleAt(a, 0), kStatusStyleCycle);
    EXPECT_EQ(list->CachedStyle(a), nullptr);
    EXPECT_EQ(list->CachedStyle(b), nullptr);
}

TEST_F(StyleListTest, StoredBasePastTheListIsDropped) {
    // Index 40 lies past the end of the list, and there is no other style of the kind that could
    // take its place, so the style ends up with base 0. The repair is written to the element as
    // well and so isn't needed again.
    const int32_t a = Add(u"A", 40);
    CStyle* s = At(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BasedUpon(), 0);
    EXPECT_EQ(Header(a).basedUpon, 0) << "the element rewritten";
}

TEST_F(StyleListTest, StoredBaseThatIsGoneTakesTheKindsDefault) {
    const int32_t root = Add(u"Root");
    // The same lost base as in the test before, but now another style of the kind exists and is
    // taken instead. The replacement becomes a real base: it gets the parent flag like one chosen
    // on purpose.
    const int32_t child = Add(u"Child", 40);
    CStyle* s = At(child);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BasedUpon(), root);
    EXPECT_EQ(Header(child).basedUpon, root) << "the element rewritten";
    EXPECT_EQ(At(root)->StyleFlags() & kStyleIsParent, kStyleIsParent);
}

// ---- inheritance ----

TEST_F(StyleListTest, ValuesComeThroughTheBaseChain) {
    // Three levels, with the value at the bottom one, so a lookup that asked only the direct base
    // would miss it. The body has base 0 and reports its value as not inherited.
    const int32_t body = Add(u"Body", 0, 5);
    const int32_t heading = Add(u"Heading", body);
    const int32_t title = Add(u"Title", heading);
    EXPECT_EQ(Width(title), 5);
    EXPECT_TRUE(Inherited(title));
    EXPECT_FALSE(Inherited(body));
    // An own value hides the base's.
    TValue seven(kTypeInt32, 7);
    // A status above 0 means that something changed and 0 that nothing did; negative statuses are
    // failures. The title follows at once although it wasn't touched itself.
    EXPECT_GT(At(heading)->SetProperty(kPropWidth, &seven, nullptr), 0);
    EXPECT_EQ(Width(title), 7);
    EXPECT_FALSE(Inherited(heading));
    // Inheriting again removes the own value.
    TValue yes(kTypeBoolean, 1);
    EXPECT_EQ(At(heading)->SetProperty(kPropWidthInherited, &yes, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(Inherited(heading));
    EXPECT_EQ(Width(title), 5);
    // Not inheriting copies the value in effect in.
    TValue no(kTypeBoolean, 0);
    // The title takes a copy of the 5 it was inheriting. From then on a change at the body passes
    // it by: with 8 set there, the heading, which still inherits, shows 8 and the title stays at
    // 5.
    EXPECT_GT(At(title)->SetProperty(kPropWidthInherited, &no, nullptr), 0);
    EXPECT_FALSE(Inherited(title));
    TValue eight(kTypeInt32, 8);
    At(body)->SetProperty(kPropWidth, &eight, nullptr);
    EXPECT_EQ(Width(title), 5) << "its own copy now";
    EXPECT_EQ(Width(heading), 8);
}

TEST_F(StyleListTest, RootStylesRefuseInheritFlags) {
    const int32_t root = Add(u"Root", 0, 5);
    CStyle* s = At(root);
    // Base 0 alone isn't enough for the refusal: the body of the test above also has base 0 and
    // still answers the flag. Setting the style up again with -1 as its last argument makes the
    // difference.
    s->Initialize(list, root, 0, s->NameIndex(), -1); // a root with defaults of its own
    TValue out;
    EXPECT_EQ(s->GetProperty(kPropWidthInherited, &out, nullptr, false), kStatusPropertyRefused);
    TValue yes(kTypeBoolean, 1);
    EXPECT_EQ(s->SetProperty(kPropWidthInherited, &yes, nullptr), kStatusPropertyRefused);
}

// ---- bases ----

TEST_F(StyleListTest, BaseSetToADescendantIsRefused) {
    const int32_t a = Add(u"A");
    const int32_t b = Add(u"B", a);
    const int32_t c = Add(u"C", b);
    // Building the last style builds its bases as well, so the flags and the notice count taken
    // next already include what the building did.
    At(c);
    const uint16_t flagsA = At(a)->StyleFlags();
    const int notices = list->childNotices;
    // C is a descendant of A through B, so making it A's base would close a circle. A itself as
    // its own base is the shortest such circle and is refused with the same status.
    EXPECT_ERROR_STATUS(At(a)->SetBasedUpon(c), kStatusStyleCycle);
    EXPECT_ERROR_STATUS(At(a)->SetBasedUpon(a), kStatusStyleCycle);
    EXPECT_EQ(At(a)->BasedUpon(), 0);
    EXPECT_EQ(At(a)->StyleFlags(), flagsA);
    // The new base would have been marked as a parent. That its flags are still 0 shows that the
    // check for a cycle comes before any flag is changed.
    EXPECT_EQ(At(c)->StyleFlags(), 0);
    EXPECT_EQ(list->childNotices, notices);
    // Through the property too, and the use the reference took is given back.
    TValue ref(kTypeIndex, static_cast<uintptr_t>(c));
    const int32_t uses = list->UseCountAt(c);
    EXPECT_ERROR_STATUS(At(a)->SetProperty(kStylePropBase, &ref, nullptr), kStatusStyleCycle);
    EXPECT_EQ(list->UseCountAt(c), uses);
}

TEST_F(StyleListTest, SameBaseAnswersZeroWithoutNotices) {
    const int32_t a = Add(u"A");
    const int32_t b = Add(u"B", a);
    // Must come before the two snapshots, because building the style sends a notice of its own for
    // the named child.
    At(b);
    const int notices = list->childNotices;
    const uint16_t seed = document->LastChangeSeed();
    // Setting the base that is already set is no change: status 0, no notice and no new stamp in
    // the document. Callers can therefore set a base without comparing first and without causing
    // needless redrawing.
    EXPECT_EQ(At(b)->SetBasedUpon(a), 0);
    EXPECT_EQ(list->childNotices, notices);
    EXPECT_EQ(document->LastChangeSeed(), seed);
}

TEST_F(StyleListTest, ChildrenSetAndClearTheParentsFlags) {
    const int32_t parent = Add(u"Parent");
    const int32_t other = Add(u"Other");
    const int32_t named = Add(u"Named", other);
    At(named);
    // One notice, although the other style gained three flags at once: it goes out because the
    // style got its first named child.
    EXPECT_EQ(list->childNotices, 1);
    EXPECT_EQ(At(other)->StyleFlags(), kStyleIsParent | kStyleHasNamedChild | kStyleExpanded);
    EXPECT_EQ(Header(other).flags, kStyleIsParent | kStyleHasNamedChild | kStyleExpanded);
    // An unnamed child sets the parent bit only.
    const int32_t unnamed = Add(nullptr, parent);
    // An unnamed child isn't a branch that a list of names could show, so its parent gets neither
    // the named-child nor the expanded bit, and the notice count stays at 1.
    At(unnamed);
    EXPECT_EQ(At(parent)->StyleFlags(), kStyleIsParent);
    EXPECT_EQ(list->childNotices, 1);
    // Losing the last child clears the bits.
    At(parent)->SetStyleFlags(kStyleChildMark, false);
    EXPECT_EQ(At(unnamed)->SetBasedUpon(0), kStatusStyleChanged);
    EXPECT_EQ(At(parent)->StyleFlags(), 0);
    EXPECT_EQ(Header(parent).flags, 0);
    EXPECT_EQ(Header(unnamed).basedUpon, 0);
    // Losing one of two named children keeps them.
    const int32_t second = Add(u"Second", other);
    At(second);
    // The other style still has the second named child, so its flags must be worked out from the
    // children that are left and not simply cleared. The new parent gets its flags in the same
    // step.
    EXPECT_EQ(At(named)->SetBasedUpon(parent), kStatusStyleChanged);
    EXPECT_EQ(At(other)->StyleFlags() & (kStyleIsParent | kStyleHasNamedChild),
              kStyleIsParent | kStyleHasNamedChild);
    EXPECT_EQ(At(parent)->StyleFlags(), kStyleIsParent | kStyleHasNamedChild | kStyleExpanded);
    EXPECT_EQ(Header(named).basedUpon, parent);
}

// ---- invalidation ----

TEST_F(StyleListTest, InvalidationReachesEveryDescendant) {
    const int32_t a = Add(u"A");
    const int32_t b = Add(u"B", a);
    const int32_t c = Add(nullptr, b);
    const int32_t d = Add(u"D", a);
    // Makes them all valid first, so that an invalid style afterwards can only be the result of
    // the call below.
    for (int32_t i : {a, b, c, d})
        At(i)->Validate(0);
    At(a)->Invalidate(kPropWidth, 0);
    for (int32_t i : {a, b, c, d})
        EXPECT_FALSE(At(i)->IsValid()) << i;
    At(a)->Validate(0);
    // With this flag the invalidation runs but the style stays marked as valid. It is validated
    // just before, since the call above had left it invalid.
    At(a)->Invalidate(kPropWidth, kInvalKeepValid);
    EXPECT_TRUE(At(a)->IsValid());
}

TEST_F(StyleListTest, EveryDescendantIsToldOnceFromItsBase) {
    // a - b - c (unnamed) - x (below an unnamed style: not reached), a - d - e, f elsewhere.
    const int32_t a = Add(u"A");
    const int32_t b = Add(u"B", a);
    const int32_t c = Add(nullptr, b);
    const int32_t x = Add(u"X", c);
    const int32_t d = Add(u"D", a);
    const int32_t e = Add(nullptr, d);
    const int32_t f = Add(u"F");
    // The cast holds because the styles of this test are added with the default class, the test
    // style. The counter lies in that class.
    auto told = [&](int32_t i) { return static_cast<CTestStyle*>(At(i))->invalidations; };
    // Builds the whole tree before the counters are read, so that calls made while building don't
    // fall into the differences compared below.
    for (int32_t i : {a, b, c, x, d, e, f})
        At(i);
    std::vector<int> before;
    for (int32_t i : {a, b, c, x, d, e, f})
        before.push_back(told(i));
    At(a)->Invalidate(kPropWidth, 0);
    const std::vector<int32_t> all{a, b, c, x, d, e, f};
    // In the order of the indexes above: A itself and B, C, D and E once, X and F not at all. A
    // count of 2 would mean that a style was reached by two ways.
    const std::vector<int> expected{1, 1, 1, 0, 1, 1, 0};
    for (size_t k = 0; k < all.size(); ++k)
        EXPECT_EQ(told(all[k]) - before[k], expected[k]) << all[k];
    // A is left out because it was asked directly. The flag lets a style tell a change of its own
    // from one handed down, and the document report depends on that difference.
    for (int32_t i : {b, c, d, e})
        EXPECT_EQ(static_cast<CTestStyle*>(At(i))->lastInvalidateFlags & kInvalFromBase,
                  kInvalFromBase);
    // A middle style tells only its own descendants.
    At(d)->Invalidate(kPropWidth, 0);
    // Position 5 in the snapshot is E: one call came from A and one now from D. B, at position 1,
    // still has just the one from A.
    EXPECT_EQ(told(e) - before[5], 2);
    EXPECT_EQ(told(b) - before[1], 1);
}

TEST_F(StyleListTest, DocumentStyleChangesAreReportedForStylesInUse) {
    // The name of a style counts as one use. A style with no more than that isn't used by any text
    // or other piece, so nothing in the document could look different.
    const int32_t named = Add(u"Named");
    // One use (the name's): no report.
    At(named)->Invalidate(kPropWidth, 0);
    EXPECT_EQ(document->LastChangeSeed(), 0);
    EXPECT_TRUE(document->PendingStyleKinds().empty());
    // An unnamed child reports a change that came from its base.
    const int32_t unnamed = Add(nullptr, named);
    At(unnamed);
    // The unnamed style takes stamp 1 because its base changed. The named one still has a single
    // use, and its own stamp stays 0.
    At(named)->Invalidate(kPropWidth, 0);
    EXPECT_EQ(document->LastChangeSeed(), 1);
    EXPECT_EQ(At(unnamed)->DocuStyleStamp(), 1);
    EXPECT_EQ(At(named)->DocuStyleStamp(), 0);
    // Two uses: the named style reports (before its child does).
    list->UseFreeAt(named, true);
    At(named)->Invalidate(kPropWidth, 0);
    EXPECT_EQ(At(named)->DocuStyleStamp(), 2);
    EXPECT_EQ(At(unnamed)->DocuStyleStamp(), 3);
    // Three reports were made for this kind, yet it is listed once: the document keeps the kinds
    // that changed, not a record for each change.
    EXPECT_EQ(document->PendingStyleKinds(), std::vector<uint32_t>{kTestKind});
    // Not when asked not to, nor while importing.
    At(named)->Invalidate(kPropWidth, kInvalNoDocuReport);
    EXPECT_EQ(At(named)->DocuStyleStamp(), 2);
    // The flag is global. While it is set, styles take no stamp; the test clears it again so that
    // the checks after it see normal behaviour.
    gImportInProg = true;
    At(named)->Invalidate(kPropWidth, 0);
    EXPECT_EQ(At(named)->DocuStyleStamp(), 2);
    gImportInProg = false;
    // An unnamed style's own change is not reported.
    const uint16_t before = document->LastChangeSeed();
    At(unnamed)->Invalidate(kPropWidth, 0);
    EXPECT_EQ(document->LastChangeSeed(), before);
    EXPECT_TRUE(document->IsChanged());
}

TEST_F(StyleListTest, ClosingDocumentKeepsItsSeed) {
    // The answer is the new seed. Once the document is about to be closed, a further report gets
    // the same number back and its kind isn't added to the pending ones, since there will be no
    // update to serve.
    const uint16_t seed = document->DocuStyleChanged(kTestKind);
    document->SetDocuFlag(kDocuAboutToBeClosed, true);
    EXPECT_EQ(document->DocuStyleChanged(0x1234), seed);
    EXPECT_EQ(document->PendingStyleKinds(), std::vector<uint32_t>{kTestKind});
}

TEST_F(StyleListTest, StyleNotificationBracketsResumeListsOnce) {
    CUseVarList* elements = list->Elements();
    // Outside a bracket the list isn't suspended and the answer is false, so a caller learns that
    // notices will go out at once.
    EXPECT_FALSE(document->SuspendStyleListNotis(elements));
    EXPECT_FALSE(elements->NotificationsSuspended());
    {
        TStyleNotificationSuspender outer(document);
        {
            TStyleNotificationSuspender inner(document);
            // Asked twice on purpose: the list must be noted once, or it would be resumed more
            // often than it was suspended. The list was suspended within the inner bracket but
            // stays so until the outer one ends.
            EXPECT_TRUE(document->SuspendStyleListNotis(elements));
            EXPECT_TRUE(document->SuspendStyleListNotis(elements));
        }
        EXPECT_TRUE(elements->NotificationsSuspended());
    }
    EXPECT_FALSE(elements->NotificationsSuspended());
    EXPECT_FALSE(document->StyleNotificationsSuspended());
}

// ---- use counts ----

TEST_F(StyleListTest, LastUseKeepsNamedAndFreesUnnamedStyles) {
    const int32_t named = Add(u"Named");
    // Two uses now, the name's and one more. The first DeleteAt gives back the second use; the
    // next would take the last one, but a named style keeps it, so the count stops at 1.
    list->UseFreeAt(named, true);
    list->DeleteAt(named);
    list->DeleteAt(named);
    EXPECT_TRUE(list->Elements()->ElementValid(named));
    EXPECT_EQ(list->UseCountAt(named), 1);
    const int32_t unnamed = Add(nullptr, named);
    // More than a null check: without the object being built, the base wouldn't be marked as a
    // parent and no deletion would be counted below.
    ASSERT_NE(At(unnamed), nullptr);
    EXPECT_EQ(At(named)->StyleFlags() & kStyleIsParent, kStyleIsParent);
    // The unnamed style had one use. With that gone, its element, its cached object and its entry
    // with the base must go together; a base that kept the parent flag would look used for good.
    list->DeleteAt(unnamed);
    EXPECT_FALSE(list->Elements()->ElementValid(unnamed));
    EXPECT_EQ(list->CachedStyle(unnamed), nullptr);
    EXPECT_EQ(CTestStyle::deletions, 1);
    EXPECT_EQ(At(named)->StyleFlags() & kStyleIsParent, 0) << "its base lost the child";
}

TEST_F(StyleListTest, TearOffModeThreeDropsOneUseOfEveryUnnamedStyle) {
    const int32_t named = Add(u"Named");
    const int32_t once = Add(nullptr, named);
    const int32_t twice = Add(nullptr, named);
    // Gives this style two uses, so that one tear-off of mode 3 leaves it with one, while the
    // style with a single use is freed. The named style isn't counted down.
    list->UseFreeAt(twice, true);
    // Mode 1 first, to show that freeing the unnamed styles belongs to mode 3 and not to tearing
    // off as such.
    list->TearOff(nullptr, 1);
    EXPECT_TRUE(list->Elements()->ElementValid(once));
    list->TearOff(nullptr, 3);
    EXPECT_FALSE(list->Elements()->ElementValid(once));
    EXPECT_EQ(list->UseCountAt(twice), 1);
    EXPECT_EQ(list->UseCountAt(named), 1);
}

TEST_F(StyleListTest, ResolvingAReferenceTakesOneUse) {
    const int32_t named = Add(u"Named");
    const int32_t other = Add(u"Other");
    struct Case {
        const char* what;
        TValue value;
    };
    // The string and the index value are held by name outside the cases, because the values and
    // the token built from them refer to them and are used until the end of the loop.
    TempRef<CStr> name(new CStr(u"Named"));
    TValue partIndex(kTypeIndex, static_cast<uintptr_t>(named));
    TToken token(list, &partIndex);
    const uint32_t refType = 0x147C080;
    std::vector<Case> cases;
    cases.push_back({"index", TValue(kTypeIndex, static_cast<uintptr_t>(named))});
    cases.push_back({"name", TValue(name.Get(), kTypeCStr)});
    cases.push_back({"token", token});
    // Three ways to name the same style must behave alike: the count goes from 1 to 2, 3 and 4.
    // The caller owns the use it got and has to give it back with DeleteAt. The other style shows
    // that no use goes astray.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = list->UseCountAt(named);
        EXPECT_EQ(list->ResolveStyleReference(&c.value, kTestKind), named);
        EXPECT_EQ(list->UseCountAt(named), before + 1);
        EXPECT_EQ(list->UseCountAt(other), 1);
    }
    // An empty value names no style and answers 0 without an error, while a plain number is
    // treated as a mistake and throws. The two must stay apart, since 0 is a proper answer for
    // having no style.
    TValue nothing;
    EXPECT_EQ(list->ResolveStyleReference(&nothing, kTestKind), 0);
    TValue number(kTypeInt32, 5);
    EXPECT_NE(ErrorStatusOf([&] { list->ResolveStyleReference(&number, kTestKind); }), 0)
        << "a value that is no reference fails";
    TValue foreign(kTypeIndex, 1);
    // The part of this token is a valid index, but the object it belongs to is a document and not
    // a style list. An index means nothing without its list, so the token must fail instead of
    // being looked up here.
    TToken notAList(document, &foreign);
    EXPECT_ERROR_STATUS(list->ResolveStyleReference(&notAList, kTestKind), kStatusStyleNoReference);
    (void)refType;
}

// ---- transfer between lists ----

class StyleTransferTest : public StyleListTest {
protected:
    // Two lists on one document, with the parent as the next list in the chain. Body is style 1
    // there with width 5, and exception is an unnamed style 2 on top of it with width 7.
    void SetUp() override {
        StyleListTest::SetUp();
        parent = new CCountingStyleList;
        parent->SetStyleDocument(document);
        list->inherits = parent;
        list->SetStyleRefType(kRefType);
        body = AddTo(parent, u"Body", 0, 5);
        exception = AddTo(parent, nullptr, body, 7);
    }
    void TearDown() override {
        // The link is cut before the parent is released, so the list never holds a pointer to a
        // list that is gone while it is itself being taken down.
        list->inherits = nullptr;
        parent->Release();
        StyleListTest::TearDown();
    }
    int32_t WidthIn(CStyleList* l, int32_t index) {
        TValue out;
        const int32_t status = l->StyleAt(index, 0)->GetProperty(kPropWidth, &out, nullptr, false);
        return status == 0 ? out.GetInt32() : status;
    }
    CStr NameOf(int32_t index) {
        CStr name;
        list->StyleAt(index, 0)->Name(&name);
        return name;
    }

    // A value of this type has its payload read as chain number and index together.
    // SetStyleRefType tells the list so; a test that doesn't call it can't use such references.
    static constexpr uint32_t kRefType = 0x147C080;
    CCountingStyleList* parent = nullptr;
    int32_t body = 0;
    int32_t exception = 0;
};

TEST_F(StyleTransferTest, AChainReferenceBringsTheStyleAndItsBaseIn) {
    // Chain 1 and index 2 pack into 0x02000002: one list up, the second style there. This list has
    // no styles yet, so both the style and its base must be copied in.
    TValue reference(kRefType, StyleReference(1, exception));
    const int32_t here = list->ResolveStyleReference(&reference, kTestKind);
    ASSERT_GT(here, 0);
    CStyle* s = At(here);
    EXPECT_FALSE(s->Named());
    EXPECT_EQ(Width(here), 7);
    EXPECT_EQ(list->UseCountAt(here), 1);
    // The base index must be one of this list. Keeping the number from the parent list would point
    // at whatever style happens to have that index here.
    const int32_t base = s->BasedUpon();
    ASSERT_GT(base, 0);
    EXPECT_EQ(NameOf(base).ToUTF16(), u"Body");
    EXPECT_EQ(list->UseCountAt(base), 1) << "only its name's use";
    EXPECT_EQ(Width(base), 5);
    // The flag marks a style while it is being transferred. It must be gone afterwards, from the
    // stored element too.
    EXPECT_EQ(Header(here).flags & kStyleBeingCreated, 0);
    // The same reference again finds the equal exception: one more use, no copy.
    const int32_t count = list->Elements()->Count();
    EXPECT_EQ(list->ResolveStyleReference(&reference, kTestKind), here);
    EXPECT_EQ(list->UseCountAt(here), 2);
    EXPECT_EQ(list->Elements()->Count(), count);
    // The source list is untouched.
    EXPECT_EQ(parent->UseCountAt(exception), 1);
    EXPECT_EQ(parent->UseCountAt(body), 1);
    // A chain number past the chain names nothing.
    TValue far(kRefType, StyleReference(5, exception));
    EXPECT_EQ(list->ResolveStyleReference(&far, kTestKind), 0);
}

// A value naming a style of the list itself gives the index the resolve answers, without its
// use; anything the resolve would bring in or look up (a chained reference, a name, a token)
// gives 0 and changes nothing.
TEST_F(StyleTransferTest, TheOwnIndexOfAReferenceIsTheResolvesWithoutTheUse) {
    const int32_t here = AddTo(list, u"Here", 0, 3);
    TempRef<CStr> name(new CStr(u"Here"));
    TValue ownPart(kTypeIndex, static_cast<uintptr_t>(here));
    TToken token(list, &ownPart);
    struct Case {
        const char* what;
        TValue value;
        bool own;
    };
    std::vector<Case> cases;
    cases.push_back({"own reference", TValue(kRefType, StyleReference(0, here)), true});
    cases.push_back({"index", TValue(kTypeIndex, static_cast<uintptr_t>(here)), true});
    cases.push_back({"chained reference", TValue(kRefType, StyleReference(1, body)), false});
    cases.push_back({"name", TValue(name.Get(), kTypeCStr), false});
    cases.push_back({"token", token, false});
    cases.push_back({"nothing", TValue(), false});
    cases.push_back({"index 0", TValue(kTypeIndex, static_cast<uintptr_t>(0)), false});
    // OwnStyleIndex is a pure question: it is safe to ask for the index without owing a use, so
    // uses and element count are compared before and after in every case. Where it gives an index,
    // resolving the same value must give the same one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t uses = list->UseCountAt(here);
        const int32_t count = list->Elements()->Count();
        const int32_t own = list->OwnStyleIndex(&c.value, kTestKind);
        EXPECT_EQ(list->UseCountAt(here), uses);
        EXPECT_EQ(list->Elements()->Count(), count) << "nothing brought in";
        EXPECT_EQ(parent->UseCountAt(body), 1);
        if (!c.own) {
            EXPECT_EQ(own, 0);
            continue;
        }
        EXPECT_EQ(own, here);
        EXPECT_EQ(list->ResolveStyleReference(&c.value, kTestKind), own) << "as the resolve";
        EXPECT_EQ(list->UseCountAt(here), uses + 1);
        // Gives back the use that the resolve took, so that each case starts with the same count.
        list->DeleteAt(here);
    }
}

TEST_F(StyleTransferTest, ATokenOfAnotherListBringsItsStyleIn) {
    TValue part(kTypeIndex, static_cast<uintptr_t>(body));
    // A token carries its list with it, so the index counts in the parent list and not here. The
    // style is copied in with its name, which makes two uses: the name's and the caller's.
    TToken token(parent, &part);
    const int32_t here = list->ResolveStyleReference(&token, kTestKind);
    ASSERT_GT(here, 0);
    EXPECT_EQ(NameOf(here).ToUTF16(), u"Body");
    EXPECT_EQ(list->UseCountAt(here), 2) << "its name's and the caller's";
    // Again: the equal named style is reused.
    EXPECT_EQ(list->ResolveStyleReference(&token, kTestKind), here);
    EXPECT_EQ(list->UseCountAt(here), 3);
    // A token of this list's own style needs no transfer.
    TValue ownPart(kTypeIndex, static_cast<uintptr_t>(here));
    TToken own(list, &ownPart);
    EXPECT_EQ(list->ResolveStyleReference(&own, kTestKind), here);
    EXPECT_EQ(list->UseCountAt(here), 4);
}

TEST_F(StyleTransferTest, NamedStylesComeFromTheInheritedListsWhenAsked) {
    const int32_t only = AddTo(parent, u"Only", body, 9);
    // With 0 as the last argument only this list is searched, and a style that exists further up
    // isn't found. With 1 the search goes on through the inherited lists, and a hit is brought in
    // with its base.
    EXPECT_EQ(list->AquireNamedStyle(CStr(u"Only"), kTestKind, 0), 0);
    const int32_t here = list->AquireNamedStyle(CStr(u"Only"), kTestKind, 1);
    ASSERT_GT(here, 0);
    EXPECT_EQ(NameOf(here).ToUTF16(), u"Only");
    EXPECT_EQ(Width(here), 9);
    EXPECT_EQ(list->UseCountAt(here), 2);
    EXPECT_EQ(NameOf(At(here)->BasedUpon()).ToUTF16(), u"Body");
    // Now it is here: found without a transfer.
    EXPECT_EQ(list->AquireNamedStyle(CStr(u"Only"), kTestKind, 1), here);
    EXPECT_EQ(list->UseCountAt(here), 3);
    // The source style keeps its count of 1. A transfer copies the style and leaves no use behind
    // in the list it came from.
    EXPECT_EQ(parent->UseCountAt(only), 1);
    // Neither an unknown name nor an empty one is an error; both answer 0.
    EXPECT_EQ(list->AquireNamedStyle(CStr(u"Nowhere"), kTestKind, 1), 0);
    EXPECT_EQ(list->AquireNamedStyle(CStr(u""), kTestKind, 1), 0);
}

TEST_F(StyleTransferTest, ReasonsDecideBetweenNameMatchMergeAndCopy) {
    // Shares the name with the parent's body but has width 6 instead of 5, so a match by name and
    // a match by content give different results.
    const int32_t mine = Add(u"Body", 0, 6); // same name, other width
    struct Case {
        int reason;
        bool reused;
    };
    // For 16 and 29 the equal name is enough and the local style is used, although its width
    // differs. For 41 the width counts too, so a second style named Body with width 5 comes in
    // beside the first.
    for (const Case c : {Case{16, true}, Case{29, true}, Case{41, false}}) {
        SCOPED_TRACE(c.reason);
        const int32_t count = list->Elements()->Count();
        const int32_t got = list->Transfer(parent, body, c.reason, 0);
        if (c.reused) {
            EXPECT_EQ(got, mine);
            EXPECT_EQ(list->Elements()->Count(), count);
        } else {
            EXPECT_NE(got, mine);
            EXPECT_EQ(Width(got), 5);
            EXPECT_EQ(NameOf(got).ToUTF16(), u"Body");
        }
    }
    // One use for the name and one for each of the two transfers that reused it. The copy made for
    // 41 left it alone.
    EXPECT_EQ(list->UseCountAt(mine), 3);
    // The same list: one more use of the style itself.
    EXPECT_EQ(list->Transfer(list, mine, 41, 0), mine);
    EXPECT_EQ(list->UseCountAt(mine), 4);
    // Index 0 and an index past the end of the source list transfer nothing and answer 0.
    EXPECT_EQ(list->Transfer(parent, 0, 41, 0), 0);
    EXPECT_EQ(list->Transfer(parent, 99, 41, 0), 0);
}

TEST_F(StyleTransferTest, CompareAndMatches) {
    const int32_t a = Add(nullptr, 0, 4);
    const int32_t b = Add(nullptr, 0, 4);
    const int32_t c = Add(nullptr, 0, 5);
    const int32_t named = Add(u"Body", 0, 5);
    struct Case {
        int32_t first;
        CStyleList* otherList;
        int32_t second;
        int mode;
        uint16_t equal;
    };
    // Mode 3 compares the data: widths 4 and 4 are equal, 4 and 5 aren't, and styles in two
    // different lists can be equal. Mode 2 passes over the widths but still tells a named from an
    // unnamed style. Mode 1 is shown only for two unnamed ones.
    const Case cases[] = {
        {a, list, b, 3, 1},          {a, list, c, 3, 0}, {a, list, named, 3, 0},
        {named, parent, body, 3, 1}, {a, list, c, 2, 1}, {a, list, named, 2, 0},
        {named, list, named, 2, 1},  {a, list, c, 1, 1}, {c, parent, exception, 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.first << " " << k.second << " mode " << k.mode);
        EXPECT_EQ(At(k.first)->Compare(k.otherList->StyleAt(k.second, 0), k.mode, 0), k.equal);
    }
    // Flag 0x01 lets the bases differ.
    const int32_t based = Add(nullptr, named, 4);
    EXPECT_EQ(At(based)->Compare(At(a), 3, 0), 0);
    EXPECT_EQ(At(based)->Compare(At(a), 3, 1), 1);
}

// ---- merging a new style into an equal one ----

// Sends the merge message for the style at the index; answers the surviving index written, or
// -1 when the handler left it unwritten.
int16_t SendMerge(CStyleList* to, int32_t index, std::optional<uint16_t> flags) {
    // No style has index -1, so the value still being there afterwards proves that the handler
    // wrote nothing.
    int16_t surviving = -1;
    TMessage message(kMsgMergeStyle, nullptr);
    // The parameter is a 16-bit index. A negative index such as -3 wraps to 0xFFFD here and
    // reaches the handler as an index that no style has.
    TValue at(kTypeIndex16, static_cast<uintptr_t>(static_cast<uint16_t>(index)));
    message.AddElement(kParamMergeIndex, &at, true);
    // Left out entirely when no flags are given, which is a different case from passing 0: the
    // handler has to cope with the parameter missing.
    if (flags) {
        TValue f(kTypeUInt16, *flags);
        message.AddElement(kParamMergeFlags, &f, true);
    }
    // Passes the address of the local variable for the handler to write to, so the variable has to
    // live until the message has been handled.
    TValue out(kTypeIndex16Pointer, reinterpret_cast<uintptr_t>(&surviving));
    message.AddElement(kParamMergeSurviving, &out, true);
    // The message answers 0 whether or not styles were merged. Callers must look at the surviving
    // index to find out.
    EXPECT_EQ(to->Message(&message), 0);
    return surviving;
}

TEST_F(StyleListTest, MergeStyleAnswersAnEqualStyleAndGivesUpTheNewOne) {
    // Six styles that are close to each other: the two named Body differ in their base, Other
    // differs in its name, one has no name, and one is of the second class. A merge that
    // overlooked one of these points would pick the wrong survivor.
    const int32_t root = Add(u"Root", 0, 1);
    const int32_t body = Add(u"Body", 0, 5);
    const int32_t onRoot = Add(u"Body", root, 5);
    const int32_t other = Add(u"Other", 0, 5);
    const int32_t unnamed = Add(nullptr, 0, 5);
    const int32_t otherClass = Add(u"Body", 0, 5, kTestPatternClass);
    struct Case {
        const char* what;
        const char16_t* name;
        int32_t base;
        int32_t width;
        std::optional<uint16_t> flags;
        int16_t surviving; // -1: no merge
    };
    // With the base counting, a new Body on Root matches the one on Root. With the base ignored,
    // both match and the one with the lower index, the root style, is answered. Only-roots on top
    // of that gives the same style, since it has no base.
    const Case cases[] = {
        {"same name, base and data", u"Body", 0, 5, std::nullopt, int16_t(body)},
        {"other data", u"Body", 0, 6, std::nullopt, -1},
        {"other name", u"Bodies", 0, 5, std::nullopt, -1},
        {"other base", u"Body", root, 5, uint16_t(0), int16_t(onRoot)},
        {"base ignored", u"Body", root, 5, kMergeIgnoreBase, int16_t(body)},
        {"only roots stay", u"Body", root, 5, uint16_t(kMergeIgnoreBase | kMergeOnlyRoots),
         int16_t(body)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t made = Add(c.name, c.base, c.width);
        const int32_t count = list->Elements()->Count();
        const int16_t got = SendMerge(list, made, c.flags);
        EXPECT_EQ(got, c.surviving);
        if (c.surviving > 0) {
            // Its name was its only use: the element is gone, the survivor stays named.
            EXPECT_FALSE(list->Elements()->ElementValid(made));
            ASSERT_TRUE(list->Elements()->ElementValid(c.surviving));
            EXPECT_TRUE(At(c.surviving)->Named());
        } else {
            EXPECT_TRUE(list->Elements()->ElementValid(made));
            EXPECT_EQ(list->Elements()->Count(), count);
            // A style that wasn't merged is removed again, or it would be a candidate for the
            // cases after it.
            list->DeleteStyle(made, false);
        }
    }
    // A base the survivor must not have.
    const int32_t based = Add(u"Body", root, 5);
    EXPECT_EQ(SendMerge(list, based, uint16_t(kMergeOnlyRoots)), -1);
    // Unnamed styles, other classes, bad and missing indexes merge nothing.
    for (int32_t index : {unnamed, otherClass, 0, -3, 999})
        EXPECT_EQ(SendMerge(list, index, std::nullopt), -1) << index;
    EXPECT_TRUE(list->Elements()->ElementValid(other));
    EXPECT_TRUE(list->Elements()->ElementValid(unnamed));
}

// A survivor with more users keeps them; the merged style's extra use stays with its holder
// until the holder lets go.
TEST_F(StyleListTest, MergeStyleReleasesOnlyTheNameUse) {
    const int32_t body = Add(u"Body", 0, 5);
    const int32_t made = Add(u"Body", 0, 5);
    // A second use, as a piece of text would hold it. The merge may take back the name's use only;
    // taking both would leave that holder with the index of a freed element.
    list->Elements()->UseAt(made);
    const int32_t bodyUses = list->UseCountAt(body);
    EXPECT_EQ(SendMerge(list, made, std::nullopt), body);
    EXPECT_EQ(list->UseCountAt(body), bodyUses);
    ASSERT_TRUE(list->Elements()->ElementValid(made));
    // The style lives on unnamed with the holder's use. Its use doesn't move to the survivor,
    // whose count must not change, and the holder's DeleteAt then frees it.
    EXPECT_EQ(list->UseCountAt(made), 1);
    EXPECT_FALSE(At(made)->Named());
    list->DeleteAt(made);
    EXPECT_FALSE(list->Elements()->ElementValid(made));
}

// ---- pieces, sets of styles and the list's answers ----

// A piece of a document: it holds its style of the test kind under the kind's first property.
class CTestPiece : public CObject {
public:
    CTestPiece() : CObject(nullptr) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        // Without a style set, the piece refuses the property just as an object that doesn't know
        // it would. PieceStyle must take that as having no style.
        if (tag != kTestProperties[0] || style.IsEmpty()) return kStatusPropertyRefused;
        out->AddToList(&style, true, false);
        return 0;
    }
    TValue style;
};

TEST_F(StyleTransferTest, APieceNamesItsStyleByIndexOrByToken) {
    const int32_t mine = Add(u"Mine", 0, 3);
    // The piece's style comes to hold a token on `part`, so `part` must outlive the piece.
    TValue part(kTypeIndex, static_cast<uintptr_t>(body));
    TempRef<CTestPiece> piece(new CTestPiece);
    // A token without a part stands for the whole piece, and the piece is then asked for its style
    // property.
    TToken token(piece.Get(), nullptr);
    EXPECT_EQ(list->PieceStyle(&token, kTestKind), nullptr) << "a piece without the property";
    // A bare index is looked up in the list that is asked. A token, set further down, names its
    // own list, and the style is then found there without being copied or getting a use in this
    // one.
    piece->style = TValue(kTypeIndex, static_cast<uintptr_t>(mine));
    EXPECT_EQ(list->PieceStyle(&token, kTestKind), At(mine));
    piece->style = TToken(parent, &part);
    EXPECT_EQ(list->PieceStyle(&token, kTestKind), parent->StyleAt(body, 0))
        << "the token's list is looked in";
    EXPECT_EQ(list->PieceStyle(&token, 0xF0999), nullptr) << "a kind without a record";
    EXPECT_EQ(list->PieceStyle(nullptr, kTestKind), nullptr);
}

TEST_F(StyleListTest, APropertyForASetOfStyles) {
    const int32_t five = Add(nullptr, 0, 5);
    const int32_t six = Add(nullptr, 0, 6);
    const int32_t freed = Add(nullptr, 0, 7);
    // The single use is given back, so the element is gone while the number still looks like an
    // index in range. It stands for a stale entry in the set.
    list->DeleteAt(freed);
    TStyleIndexList indexes;
    for (int32_t i : {0, five, 99, freed, six, five})
        indexes.InsertStyleIndex(static_cast<int16_t>(i));
    // The set drops 0 and repeats, but it doesn't check whether a style exists: 99 and the freed
    // index are kept and have to be dealt with by the reader.
    ASSERT_EQ(indexes.Count(), 4) << "0 and the second five left out";
    TValueList out;
    EXPECT_EQ(list->GetStylePropertyForList(&indexes, kPropWidth, &out), 0);
    // The two indexes without a style are passed over and widths 5 and 6 remain in the order of
    // insertion. A set is refused only when no index in it gives a value, as for the empty and the
    // invalid set below.
    ASSERT_EQ(out.ElementCount(), 2);
    TValue* second = out.NthElement(2);
    EXPECT_EQ(second->GetInt32(), 6);
    // NthElement hands over a reference of its own, which the caller gives back.
    second->Release();
    TStyleIndexList none;
    EXPECT_EQ(list->GetStylePropertyForList(&none, kPropWidth, &out), kStatusPropertyRefused);
    TStyleIndexList invalid;
    invalid.InsertStyleIndex(static_cast<int16_t>(freed));
    invalid.InsertStyleIndex(99);
    EXPECT_EQ(list->GetStylePropertyForList(&invalid, kPropWidth, &out), kStatusPropertyRefused);
    EXPECT_EQ(list->GetStyleProperty(static_cast<int16_t>(freed), kPropWidth, &out, false),
              kStatusPropertyRefused);
    // Sets join in order, each index once; a flushed set is empty.
    TStyleIndexList joined;
    joined.InsertStyleIndex(static_cast<int16_t>(six));
    joined.InsertStyles(&indexes);
    // Six comes first because it was there already, and the second six that arrives with the other
    // set is dropped. The remaining indexes keep their order.
    EXPECT_EQ(joined.indexes,
              (std::vector<int16_t>{static_cast<int16_t>(six), static_cast<int16_t>(five), 99,
                                    static_cast<int16_t>(freed)}));
    joined.FlushList();
    EXPECT_EQ(joined.Count(), 0);
}

// A list that has something to say about its styles.
class CInfoStyleList : public CStyleList {
public:
    CInfoStyleList() : CStyleList(nullptr, nullptr, 0, 0) {}
    uint32_t GetInfo(int selector, TStyleInfo* info) override {
        // Kept on every call, even when the answer is 0, so a test can check that the style passes
        // itself along as the subject of the question.
        asked = info ? info->style : nullptr;
        return selector == kStyleInfoTag && info && info->kind == kTestKind ? kAnswer : 0;
    }
    static constexpr uint32_t kAnswer = 0x1234A;
    CStyle* asked = nullptr;
};

TEST_F(StyleListTest, TheListAnswersForItsStyles) {
    const int32_t s = Add(u"S");
    TValue out;
    // An answer of 0 from GetInfo turns into a refused property. The style thus doesn't give out a
    // tag of 0 that a caller could take for real.
    EXPECT_EQ(At(s)->GetProperty(kStylePropInfoTag, &out, nullptr, false), kStatusPropertyRefused)
        << "the base list has nothing to say";
    TempRef<CInfoStyleList> informed(new CInfoStyleList);
    informed->SetStyleDocument(document);
    const int32_t t = AddTo(informed.Get(), u"T", 0, -1);
    CStyle* style = informed->StyleAt(t, 0);
    ASSERT_EQ(style->GetProperty(kStylePropInfoTag, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeTag);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), CInfoStyleList::kAnswer);
    EXPECT_EQ(informed->asked, style);
}

// Records the element changes (kind 7) that list-change messages bring: index and change code.
class CStyleNoticeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The parameters are added in the order in which the method takes them: the sender goes to
        // the second argument of Seen and the change record to the third. Swapping the two would
        // make Seen walk the wrong object.
        const int32_t at = RegisterMethod(&sClass, kMsgListChange, &Seen);
        AddParameter(&sClass, at, kParamSender, 0x3C052, 0, 4, 0);
        AddParameter(&sClass, at, kElemListChange, kTypeListChangePtr, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    CStyleNoticeWatcher() : CObject(nullptr) {}
    static uintptr_t Seen(CObject* self, uintptr_t, uintptr_t record) {
        auto* watcher = static_cast<CStyleNoticeWatcher*>(self);
        ++watcher->messages;
        // The message may bring any record of a chain, so the walk first goes back to the oldest
        // and then follows newer. That keeps the changes in the order in which they happened, and
        // changes of other kinds are skipped.
        for (auto* r = TListChangeInfo::FirstChange(reinterpret_cast<TListChangeInfo*>(record)); r;
             r = r->newer)
            if (r->kind == kListChangeElement) watcher->changes.push_back({r->index, r->second});
        return 0;
    }
    int messages = 0;
    std::vector<std::pair<int32_t, int32_t>> changes;
};
TClass CStyleNoticeWatcher::sClass(ClassId(0xF07A4), kCObjectClassTag, 0,
                                   &CStyleNoticeWatcher::RegisterClass);

TEST_F(StyleListTest, ObserversOfTheListLearnWhichStyleChanged) {
    const int32_t a = Add(u"A", 0, 1);
    const int32_t b = Add(u"B", a);
    TempRef<CStyleNoticeWatcher> watcher(new CStyleNoticeWatcher);
    // Added after the styles were made, so their making isn't among the recorded changes.
    list->AddObserver(watcher.Get());
    TValue two(kTypeInt32, 2);
    // The list has no width of its own. The parameter says which of its styles is meant, here B.
    TValue parameter(kTypeIndex, static_cast<uintptr_t>(b));
    EXPECT_GT(list->SetProperty(kPropWidth, &two, &parameter), 0);
    const std::pair<int32_t, int32_t> widthOfB{b, static_cast<int32_t>(kPropWidth)};
    // Counted rather than just looked for: the style and the list both take part in the change,
    // and a notice from each would make observers do their work twice.
    EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), widthOfB), 1);
    // No change, no notice of one.
    const int before = watcher->messages;
    TValue same(kTypeBoolean, 0);
    // The flag is clear already, since B has no named child that would have expanded it. A status
    // of 0 goes with silence, so the message count must stand still.
    EXPECT_EQ(list->SetProperty(kStylePropExpanded, &same, &parameter), 0);
    EXPECT_EQ(watcher->messages, before);
    // A new name is a change of the style's name.
    TempRef<CStr> renamed(new CStr(u"Renamed"));
    TValue name(renamed.Get(), kTypeCStr);
    EXPECT_EQ(At(a)->SetProperty(kStylePropName, &name, nullptr), kStatusStyleChanged);
    const std::pair<int32_t, int32_t> nameOfA{a, static_cast<int32_t>(kStylePropName)};
    EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), nameOfA), 1);
    // Through the list, once as well.
    TempRef<CStr> other(new CStr(u"Other"));
    TValue otherName(other.Get(), kTypeCStr);
    EXPECT_EQ(list->SetProperty(kStylePropName, &otherName, &parameter), kStatusStyleChanged);
    const std::pair<int32_t, int32_t> nameOfB{b, static_cast<int32_t>(kStylePropName)};
    EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), nameOfB), 1);
    // The watcher goes at the end of the test but the list lives until TearDown, so it has to be
    // taken off first.
    list->RemoveObserver(watcher.Get());
}

// ---- texts ----

// The program's own resource files as the build compiled them, in English.
class StyleTextsTest : public StyleListTest {
protected:
    void SetUp() override {
        StyleListTest::SetUp();
        // Opened after the base class has set up the kernel and closed before that is taken down.
        // Texts can be read only between the two.
        resources.emplace();
    }
    void TearDown() override {
        resources.reset();
        StyleListTest::TearDown();
    }
    std::u16string Description(int32_t index) {
        TValue out;
        EXPECT_EQ(At(index)->GetProperty(kStylePropDescription, &out, nullptr, false), 0);
        TempRef<CStr> text(out.AcquireStr());
        return text.Get() ? text->ToUTF16() : u"<none>";
    }
    std::optional<TEnglishProgramResources> resources;
};

TEST_F(StyleTextsTest, NamedStylesDescribeThemselves) {
    const int32_t body = Add(u"Body", 0, 5);
    const int32_t quote = Add(u"Quote", body, 7);
    const int32_t plain = Add(u"Plain");
    EXPECT_EQ(Description(body), u"Body: width 5");
    // A style with a base names it and then lists only what it sets itself: 7, not the 5 it
    // overrides. A style with neither base nor own data keeps its name and the colon.
    EXPECT_EQ(Description(quote), u"Quote: Body + width 7");
    EXPECT_EQ(Description(plain), u"Plain: ");
    const int32_t unnamed = Add(nullptr, body, 3);
    TValue out;
    EXPECT_NE(At(unnamed)->GetProperty(kStylePropDescription, &out, nullptr, false), 0)
        << "unnamed styles have no description";
}

TEST_F(StyleTextsTest, TheCautionBeforeDeletingAUsedStyle) {
    TempRef<CStr> text(AcquireCautionText(kStyleCautionList, kStyleCautionDelete));
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text->ToUTF16(), u"Styles or text use this style. Delete it anyway?");
    // Entries count from 1, so with 20 of them both 0 and 21 lie outside. These and a list that
    // doesn't exist answer null, which callers have to check for.
    EXPECT_EQ(AcquireCautionText(kStyleCautionList, 21), nullptr) << "past the list's 20 cautions";
    EXPECT_EQ(AcquireCautionText(kStyleCautionList, 0), nullptr);
    EXPECT_EQ(AcquireCautionText(3999, 1), nullptr);
}

TEST_F(StyleTextsTest, RangeErrorsNameTheirLimits) {
    struct Case {
        bool minimum;
        bool maximum;
        uint16_t flags;
        const char16_t* text;
    };
    // Bit 1 of the flags takes the minimum itself out of the range and bit 2 the maximum. For
    // limits 1 and 9, flags 3 therefore leaves 2 to 8. A limit that isn't given drops out of the
    // sentence.
    const Case cases[] = {
        {true, true, 0, u"The value must lie between 1 and 9."},
        {true, true, 1, u"The value must be greater than 1 and at most 9."},
        {true, true, 2, u"The value must be at least 1 and less than 9."},
        {true, true, 3, u"The value must be greater than 1 and less than 9."},
        {false, true, 0, u"The value must be at most 9."},
        {false, true, 2, u"The value must be less than 9."},
        {true, false, 0, u"The value must be at least 1."},
        {true, false, 1, u"The value must be greater than 1."},
    };
    for (const Case& c : cases) {
        TValue one(kTypeInt32, 1);
        TValue nine(kTypeInt32, 9);
        // A null pointer stands for a limit that doesn't exist. It can't be expressed by a value,
        // since 0 is a proper limit.
        TempRef<CRangeException> e(new CRangeException(c.minimum ? &one : nullptr, false,
                                                       c.maximum ? &nine : nullptr, false, true,
                                                       nullptr, c.flags));
        TempRef<CStr> text(e->ErrorText(nullptr, 0));
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_EQ(text->ToUTF16(), c.text);
    }
}

TEST_F(StyleTextsTest, ExplanationsFormatEachPropertyByItsStoredType) {
    constexpr uint32_t kSmall = 0xF07A21A, kFlag = 0xF07A22A, kShort = 0xF07A23A,
                       kChoice = 0xF07A24A, kMeasure = 0xF07A25A, kOther = 0xF07A26A,
                       kMissing = 0xF07A27A;
    TTaggedMallocAccess data(0);
    const int8_t small = 7;
    const uint8_t yes = 1;
    const int16_t minus = -3;
    const uint32_t choice = 99;
    // A fixed number has 16 bits before and 16 after the point: 0x28000 divided by 0x10000 is 2.5.
    const int32_t measure = 0x28000; // 2.5
    const int32_t other = 1;
    data.SetTypedData(kSmall, 0x328C0, &small, 1);
    data.SetTypedData(kFlag, kTypeBoolean, &yes, 1);
    data.SetTypedData(kShort, kTypeInt16, &minus, 2);
    data.SetTypedData(kChoice, kTypeEnumeration, &choice, 4);
    data.SetTypedData(kMeasure, 0xB6000, &measure, 4);
    data.SetTypedData(kOther, kTypeInt32, &other, 4);
    CStr separator(u", ");
    CStr scratch;
    CStr result;
    TTextExplParams params;
    params.separator = &separator;
    params.scratch = &scratch;
    params.result = &result;
    // The phrase for every property in this test is the value followed by a percent sign, so the
    // result shows just how each value was turned into text.
    params.stringList = 700; // entry 20: "^0%"
    // While this is set, the next phrase is written without a separator before it. It goes off
    // with the first phrase that is added.
    params.first = true;
    params.data = &data;
    params.valueType = kTypeFixed;
    // Three of the five properties leave a phrase. The plain 32-bit integer isn't a type that is
    // explained here, and the last tag has no data; neither may leave a separator behind.
    for (uint32_t tag : {kSmall, kFlag, kShort, kOther, kMissing})
        CStyle::ExplainException(&params, tag, 20, 3017);
    EXPECT_EQ(result.ToUTF16(), u"7%, yes%, -3%");
    // An enumeration that no entry of its list holds gives an empty phrase.
    CStyle::ExplainException(&params, kChoice, 20, 3017);
    // The value 99 has no wording, but the property is present, so its phrase is still added with
    // nothing in front of the percent sign. A property that is missing adds no phrase at all.
    EXPECT_EQ(result.ToUTF16(), u"7%, yes%, -3%, %");
    CStyle::ExplainEnumException(&params, kMissing, 20, 3017);
    EXPECT_EQ(result.ToUTF16(), u"7%, yes%, -3%, %") << "nothing for a missing property";
    CStyle::ExplainIntException(&params, kShort, 20);
    EXPECT_EQ(result.ToUTF16(), u"7%, yes%, -3%, %, -3%");
    // A measure is filled in as a value of the params' type.
    result = CStr();
    // Both must be reset together. Clearing the text alone would make the next phrase start with a
    // separator.
    params.first = true;
    CStyle::ExplainException(&params, kMeasure, 20, 3017);
    EXPECT_EQ(result.ToUTF16(), u"2.5%");
}

TEST_F(StyleTextsTest, ValueListsGiveTheStringOfTheFirstEqualValue) {
    // Filled beforehand to show that the string is always overwritten: when no value matches or
    // the list has no values, the result is empty and not the old text.
    CStr out(u"stale");
    const TValue smooth(kTypeInt16, 4);
    CStyle::GetStrFromValueList(1704, &smooth, &out);
    EXPECT_EQ(out.ToUTF16(), u"Smooth");
    const TValue none(kTypeInt16, 3);
    CStyle::GetStrFromValueList(1704, &none, &out);
    EXPECT_EQ(out.ToUTF16(), u"");
    out = CStr(u"stale");
    CStyle::GetStrFromValueList(3017, &smooth, &out);
    EXPECT_EQ(out.ToUTF16(), u"") << "a list without values";
}

// ---- taking properties over ----

TEST_F(StyleListTest, DefinePropertyInheritsWhatTheBaseHasAndStoresTheRest) {
    const int32_t body = Add(u"Body", 0, 5);
    const int32_t child = Add(u"Child", body, 9);
    const int32_t five = Add(nullptr, 0, 5);
    const int32_t eight = Add(nullptr, 0, 8);
    {
        TStyleOwnData own(At(child));
        // The third style has another width, yet nothing is taken over. The caller must name the
        // inherit flag that belongs to the property for the method to do anything.
        EXPECT_EQ(At(child)->DefineProperty(kPropWidth, 0, nullptr, At(eight), own.Get()), 0)
            << "no inherit flag: nothing to take over";
        // The source has width 5, the same as the base, so the child's own 9 is removed and the
        // value inherited. The look stays the same, and the child will follow the body if that
        // changes later.
        EXPECT_EQ(At(child)->DefineProperty(kPropWidth, kPropWidthInherited, nullptr, At(five),
                                            own.Get()),
                  kStatusStyleChanged);
    }
    EXPECT_TRUE(Inherited(child));
    EXPECT_EQ(Width(child), 5);
    {
        TStyleOwnData own(At(child));
        // Width 8 isn't what the base gives, so it has to be stored as an own value and the
        // inheriting ends.
        EXPECT_GE(At(child)->DefineProperty(kPropWidth, kPropWidthInherited, nullptr, At(eight),
                                            own.Get()),
                  0);
    }
    EXPECT_FALSE(Inherited(child));
    EXPECT_EQ(Width(child), 8);
    // A root style keeps an equal value as it is.
    TStyleOwnData own(At(body));
    EXPECT_EQ(
        At(body)->DefineProperty(kPropWidth, kPropWidthInherited, nullptr, At(five), own.Get()), 0);
    EXPECT_EQ(Width(body), 5);
}

TEST_F(StyleListTest, StyleSheetsFillTheOwnData) {
    const int32_t s = Add(u"Sheet");
    TTempStream stream;
    // The layout is a 16-bit count and then, for each property, its tag followed by its value. The
    // stream is wound back before it is read.
    stream << static_cast<int16_t>(1) << kPropWidth;
    stream << TValue(kTypeInt32, 12);
    stream.SetPos(0);
    // Marked as valid so that the check below shows the reading itself makes the style invalid;
    // values worked out earlier no longer hold.
    At(s)->Validate(0);
    At(s)->InitFromStream(&stream);
    EXPECT_EQ(Width(s), 12);
    EXPECT_FALSE(At(s)->IsValid());
    // A count of 0 or below reads nothing more.
    TTempStream empty;
    empty << static_cast<int16_t>(-1) << kPropWidth;
    empty.SetPos(0);
    At(s)->InitFromStream(&empty);
    // Just the two bytes of the count were read and the tag after it was left alone, so a negative
    // count can't send the reader into the data that follows.
    EXPECT_EQ(empty.GetPos(), 2);
    EXPECT_EQ(Width(s), 12);
}

// ---- defaults ----

TEST_F(StyleListTest, StyleAtOfAnotherKindAnswersTheDefault) {
    const int32_t first = Add(u"First");
    const int32_t root = Add(u"Root");
    EXPECT_EQ(list->StyleAt(root, 0xF0999), nullptr) << "a kind without styles";
    // An index without a style gives the default of the kind when a kind is named. As no style is
    // marked yet, the first one is taken.
    EXPECT_EQ(list->StyleAt(99, kTestKind), At(first));
    // Asking for a root style by index makes it the default, and the same failed lookup then gives
    // Root instead of First.
    EXPECT_EQ(list->ValidateDefault(root, kTestKind), root);
    EXPECT_EQ(list->StyleAt(99, kTestKind), At(root));
    EXPECT_EQ(At(root)->StyleFlags() & 0x30, 0x30);
}

TEST_F(StyleListTest, ValidateDefaultLeavesExactlyOneDefault) {
    const int32_t a = Add(u"A");
    const int32_t b = Add(u"B");
    const int32_t based = Add(u"Based", a);
    const int32_t unnamed = Add(nullptr);
    // Two defaults at once, as a damaged or merged list could have. The first call has to settle
    // this, not just add another mark.
    At(a)->SetStyleFlags(kStyleDefault, false);
    At(b)->SetStyleFlags(kStyleDefault, false);
    struct Case {
        int32_t asked;
        int32_t chosen;
    };
    // A style with a base and an unnamed one can't be the default, so A is kept for both. B is a
    // named root and takes over when asked for; asking again changes nothing. In every round the
    // mark is also checked in the stored element.
    for (const Case& c : {Case{based, a}, Case{unnamed, a}, Case{b, b}, Case{b, b}}) {
        EXPECT_EQ(list->ValidateDefault(c.asked, kTestKind), c.chosen);
        int defaults = 0;
        for (int32_t i : {a, b, based, unnamed})
            defaults += (At(i)->StyleFlags() & kStyleDefault) ? 1 : 0;
        EXPECT_EQ(defaults, 1);
        EXPECT_EQ(Header(c.chosen).flags & 0x30, 0x30);
    }
}

// ---- deletion ----

// The user's answer to the caution, and how often it was asked.
bool sDeclines = false;
int sCautions = 0;
void AnswerCaution(int16_t list, int16_t index, CObject* object) {
    EXPECT_EQ(list, kStyleCautionList);
    EXPECT_EQ(index, kStyleCautionDelete);
    EXPECT_TRUE(CObject::IsA(object, kCStyleClassTag));
    ++sCautions;
    // Cancel throws, so the deletion is left from within the caution and never gets an answer.
    // Returning normally means going ahead.
    if (sDeclines) Cancel();
}

class StyleDeletionTest : public StyleListTest {
protected:
    void SetUp() override {
        StyleListTest::SetUp();
        // The caution function is shared by the whole program. The one in place is kept and put
        // back in TearDown, so that other tests don't get this one.
        before = SetStyleCaution(&AnswerCaution);
        sDeclines = false;
        sCautions = 0;
    }
    void TearDown() override {
        SetStyleCaution(before);
        StyleListTest::TearDown();
    }
    TStyleCaution before = nullptr;
};

TEST_F(StyleDeletionTest, DefaultsAndUnnamedStylesAreRefused) {
    const int32_t root = Add(u"Root");
    const int32_t unnamed = Add(nullptr, root);
    EXPECT_EQ(list->ValidateDefault(root, kTestKind), root);
    // The default is refused whatever the second argument is, since lookups that fail rely on
    // having one.
    EXPECT_EQ(list->DeleteStyle(root, true), kStatusDefaultStyle);
    EXPECT_EQ(list->DeleteStyle(root, false), kStatusDefaultStyle);
    EXPECT_EQ(list->DeleteStyle(unnamed, false), kStatusStyleNotHere);
    EXPECT_EQ(list->DeleteStyle(77, false), kStatusStyleNotHere);
    // A root style in use has nothing to stay on.
    const int32_t other = Add(u"Other");
    list->UseFreeAt(other, true);
    // Deleting works although the style has two uses, and no caution is asked on this way.
    // Afterwards the index no longer names a style that can be deleted, so the second call reports
    // that it isn't here.
    EXPECT_EQ(list->DeleteStyle(other, true), 0);
    EXPECT_EQ(list->DeleteStyle(other, false), kStatusStyleNotHere);
    EXPECT_EQ(sCautions, 0);
}

TEST_F(StyleDeletionTest, UnusedStyleWithNamedChildrenGoesWithoutCaution) {
    const int32_t root = Add(u"Root");
    const int32_t gone = Add(u"Gone", root);
    const int32_t child = Add(u"Child", gone);
    At(child);
    // The name is the only use of the style. A named child doesn't count as a use and so doesn't
    // bring up the caution; it moves to the base of the deleted style instead.
    EXPECT_EQ(list->DeleteStyle(gone, false), 0);
    EXPECT_EQ(sCautions, 0);
    EXPECT_FALSE(list->Elements()->ElementValid(gone));
    EXPECT_EQ(At(child)->BasedUpon(), root);
    EXPECT_EQ(Header(child).basedUpon, root);
    EXPECT_EQ(list->FindNamedStyle(CStr(u"Gone"), kTestKind), 0);
    // The root had a named child before and has another one now. Taking the old child off must not
    // clear the flag that the new one needs.
    EXPECT_EQ(At(root)->StyleFlags() & kStyleHasNamedChild, kStyleHasNamedChild);
}

TEST_F(StyleDeletionTest, CancellingTheCautionChangesNothing) {
    const int32_t root = Add(u"Root");
    const int32_t used = Add(u"Used", root, 4);
    const int32_t exception = Add(nullptr, used);
    At(exception);
    // With a use beside the name's, deleting would change something visible, and the caution has
    // to be asked.
    list->UseFreeAt(used, true);
    sDeclines = true;
    try {
        list->DeleteStyle(used, false);
        // Reached only if no exception came. Without it, a deletion that ignored the cancel could
        // pass until the checks below.
        ADD_FAILURE() << "the cancel was not thrown";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
        // Exceptions are thrown as pointers to counted objects, so the one that catches has to
        // release them.
        e->Release();
    }
    // The caution must come before the first change. Name, uses, children and data are all as
    // before, which holds only if nothing has been taken apart by then.
    EXPECT_EQ(sCautions, 1);
    EXPECT_TRUE(At(used)->Named());
    EXPECT_EQ(list->UseCountAt(used), 2);
    EXPECT_EQ(At(exception)->BasedUpon(), used);
    EXPECT_EQ(Width(used), 4);
}

TEST_F(StyleDeletionTest, UsedStyleStaysAsAnEmptyException) {
    const int32_t root = Add(u"Root", 0, 1);
    const int32_t used = Add(u"Used", root, 4);
    const int32_t exception = Add(nullptr, used);
    At(exception);
    list->UseFreeAt(used, true); // a piece
    // The piece holds the index of this style, so the element can't go. It gives up its name, its
    // data and its children and is left as an empty style on Root.
    EXPECT_EQ(list->DeleteStyle(used, false), 0);
    EXPECT_EQ(sCautions, 1);
    ASSERT_TRUE(list->Elements()->ElementValid(used)) << "the piece keeps its index";
    // Two uses before, the name's and the piece's; the name's is gone.
    EXPECT_EQ(list->UseCountAt(used), 1);
    EXPECT_FALSE(At(used)->Named());
    EXPECT_EQ(At(used)->State() & kStyleStateNamed, 0);
    EXPECT_EQ(Header(used).nameIndex, 0);
    EXPECT_EQ(At(used)->BasedUpon(), root);
    EXPECT_EQ(list->Elements()->ElementSize(used), 10u) << "its data cut back to the header";
    // The own width 4 was cut off with the data, so the lookup goes on to the root and finds 1.
    // The piece changes its look, which is what the caution is about.
    EXPECT_EQ(Width(used), 1) << "the replacement's value shows through";
    EXPECT_EQ(At(exception)->BasedUpon(), root);
    EXPECT_EQ(At(root)->StyleFlags() & kStyleIsParent, kStyleIsParent);
    // Both styles now on Root are unnamed, so it is a parent without named children.
    EXPECT_EQ(At(root)->StyleFlags() & kStyleHasNamedChild, 0);
    EXPECT_TRUE(document->IsChanged());
}

// ---- properties ----

TEST_F(StyleListTest, NamesAndLocks) {
    const int32_t s = Add(u"Body");
    TempRef<CStr> blank(new CStr(u"  \t"));
    TempRef<CStr> empty(new CStr(u""));
    TempRef<CStr> text(new CStr(u"Text"));
    // White space counts as no name. The status is different from that of a locked style, so the
    // user can be told what was wrong.
    for (CStr* bad : {blank.Get(), empty.Get()}) {
        TValue v(bad, kTypeCStr);
        EXPECT_EQ(At(s)->SetProperty(kStylePropName, &v, nullptr), kStatusStyleBlankName);
    }
    TValue good(text.Get(), kTypeCStr);
    EXPECT_EQ(At(s)->SetProperty(kStylePropName, &good, nullptr), kStatusStyleChanged);
    TValue name;
    EXPECT_EQ(At(s)->GetProperty(kStylePropName, &name, nullptr, false), 0);
    TempRef<CStr> got(name.AcquireStr());
    EXPECT_EQ(got->ToUTF16(), u"Text");
    TValue index;
    EXPECT_EQ(At(s)->GetProperty(kStylePropIndex, &index, nullptr, false), 0);
    EXPECT_EQ(index.GetIndex(), s);
    // The index is where the element lies in the list and can be read but not set, even on a style
    // that isn't locked and even to the same value.
    EXPECT_EQ(At(s)->SetProperty(kStylePropIndex, &index, nullptr), kStatusStyleLocked);
    // Locked: every change refused, the name read with its own answer.
    At(s)->SetStyleFlags(kStyleLocked, false);
    TValue seven(kTypeInt32, 7);
    EXPECT_EQ(At(s)->SetProperty(kPropWidth, &seven, nullptr), kStatusStyleLocked);
    EXPECT_EQ(At(s)->SetProperty(kStylePropName, &good, nullptr), kStatusStyleLocked);
    TValue again;
    // The name is still readable, but the status says that it can't be edited. Code that treats
    // any status other than 0 as a failure would wrongly show no name.
    EXPECT_EQ(At(s)->GetProperty(kStylePropName, &again, nullptr, false), kStatusLockedName);
    // An unnamed style has no name to change.
    const int32_t u = Add(nullptr);
    EXPECT_EQ(At(u)->SetProperty(kStylePropName, &good, nullptr), kStatusPropertyRefused);
}

TEST_F(StyleListTest, RefusedPropertyWithAValueOtherThanTheTriggerConvertsTheElement) {
    const int32_t s = Add(u"Fill");
    TValue pattern(kTypeEnumeration, kPatternFill);
    // The trigger value is what a plain style answers: giving it changes nothing.
    TValue plain(kTypeEnumeration, kNoPatternFill);
    TValue index(kTypeIndex, static_cast<uintptr_t>(s));
    EXPECT_EQ(list->SetProperty(kPropFillKind, &plain, &index), 0);
    EXPECT_EQ(Header(s).styleClass, kTestKind);
    EXPECT_GT(list->SetProperty(kPropFillKind, &pattern, &index), 0);
    EXPECT_EQ(Header(s).styleClass, kTestPatternClass);
    // Looked up again, since the object of the old class was replaced. A CStyle pointer kept from
    // before the change must not be used; the index stays good, and the kind is the same for both
    // classes.
    ASSERT_NE(At(s), nullptr);
    EXPECT_EQ(At(s)->Class(), &CTestPattern::sClass);
    EXPECT_EQ(At(s)->Kind(), kTestKind);
    TValue missing(kTypeIndex, 77);
    EXPECT_EQ(list->SetProperty(kPropFillKind, &pattern, &missing), kStatusNoStyleAtIndex);
}

TEST_F(StyleListTest, EmptyUnnamedStyleSimplifiesToNothing) {
    const int32_t named = Add(u"Named");
    const int32_t empty = Add(nullptr, named);
    const int32_t full = Add(nullptr, named, 3);
    // Having a name is reason enough to keep a style, even without data. An unnamed one with no
    // own value looks just like its base and answers 0, which tells the caller that it can do
    // without it.
    EXPECT_EQ(At(named)->Simplify(0), kTestKind);
    EXPECT_EQ(At(empty)->Simplify(0), 0u);
    EXPECT_EQ(At(full)->Simplify(0), kTestKind);
}

TEST_F(StyleListTest, FixedPropertiesAreRangeChecked) {
    const int32_t base = Add(u"Base");
    const int32_t s = Add(u"S", base);
    constexpr uint32_t kTag = 0xF07A14A;
    struct Case {
        int32_t number;
        uint16_t flags;
        int thrown; // 0 none, 1 lower, 2 upper
    };
    // The limits are 0 and 0x40000, which is 4.0. Both limits are allowed with flags 0, and flags
    // 0x1 and 0x2 take out the lower and the upper one. -1 and 0x40001 are the nearest numbers
    // outside.
    const Case cases[] = {
        {0, 0, 0}, {0, 0x1, 1}, {0x40000, 0, 0}, {0x40000, 0x2, 2}, {-1, 0, 1}, {0x40001, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Goes through the unsigned 32-bit type so that -1 becomes 0xFFFFFFFF in the payload. A
        // direct cast would set the upper half of a 64-bit payload as well.
        TValue v(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(c.number)));
        Sorvex::ITaggedAccess* own = At(s)->OwnData();
        int thrown = 0;
        try {
            EXPECT_EQ(
                At(s)->SetFixedProp(kTag, kTypeFixed, &v, 0, 0, 0x40000, c.flags, own, nullptr),
                kStatusStyleChanged);
            // Starts with a number that none of the cases uses, so a value that wasn't read can't
            // pass for a stored one.
            int32_t stored = -7;
            EXPECT_EQ(own->GetTypedData(kTag, kTypeFixed, &stored, sizeof stored), 4);
            EXPECT_EQ(stored, c.number);
        } catch (CException* e) {
            ASSERT_TRUE(e->IsA(kCRangeExceptionClassTag));
            auto* range = static_cast<CRangeException*>(e);
            thrown = range->LowerViolated() ? 1 : 2;
            // The exception carries both limits and the flags, whichever limit was crossed,
            // because the error text names the whole range.
            EXPECT_EQ(range->Minimum().payload, 0u);
            EXPECT_EQ(range->Maximum().payload, 0x40000u);
            EXPECT_EQ(range->LimitFlags(), c.flags);
            e->Release();
        }
        // Stands after the catch so that the own data are released whether the value was stored or
        // refused.
        own->Release();
        EXPECT_EQ(thrown, c.thrown);
    }
    // The base's value removes the own one.
    Sorvex::ITaggedAccess* own = At(s)->OwnData();
    const int32_t baseValue = 0x10000;
    TValue one(kTypeFixed, 0x10000);
    // The last case that passed left 0x40000 as an own value. Setting 1.0, which is what the base
    // has, removes it, so the style inherits again instead of storing a copy. The second time
    // there is nothing to remove and the answer is 0.
    EXPECT_EQ(At(s)->SetFixedProp(kTag, kTypeFixed, &one, 0, 0, 0x40000, 0, own, &baseValue),
              kStatusStyleChanged);
    EXPECT_EQ(own->GetTypedData(kTag, kTypeFixed, nullptr, 0), -1);
    EXPECT_EQ(At(s)->SetFixedProp(kTag, kTypeFixed, &one, 0, 0, 0x40000, 0, own, &baseValue), 0);
    // A value that is no number is answered, not thrown.
    TValue nothing(kTypeObjectPtr, 0);
    // A value of the wrong type answers a negative status. Exceptions are kept for numbers outside
    // the range, so callers need to look at both.
    EXPECT_LT(At(s)->SetFixedProp(kTag, kTypeFixed, &nothing, 0, 0, 0x40000, 0, own, nullptr), 0);
    own->Release();
}

TEST_F(StyleListTest, TheListsOwnPart) {
    // Index 0 names no style, so the part means the list itself: here the section with chain
    // number 2.
    TValue part(kTypeStyleListPart, StyleReference(2, 0));
    TValue out;
    EXPECT_EQ(list->GetProperty(kStyleListPropUnsupported1, &out, nullptr, false),
              kStatusStyleListUnsupported);
    EXPECT_EQ(list->GetProperty(kStyleListPropUnsupported2, &out, &part, false),
              kStatusStyleListUnsupported);
    EXPECT_EQ(list->SetProperty(kStylePropName, &out, &part), kStatusStyleListName);
    EXPECT_EQ(list->SetProperty(kStylePropName, &out, nullptr), kStatusStyleListName);
    TValue yes(kTypeBoolean, 1);
    EXPECT_EQ(list->SetProperty(kStylePropExpanded, &yes, &part), kStatusStyleChanged);
    // One bit for each section, counted from 0: section 2 gives 1 shifted up by 2, which is 4.
    // Setting it again changes nothing and answers 0.
    EXPECT_EQ(list->SectionFlags(), 0x4);
    EXPECT_EQ(list->SetProperty(kStylePropExpanded, &yes, &part), 0);
    TValue expanded;
    EXPECT_EQ(list->GetProperty(kStylePropExpanded, &expanded, &part, false), 0);
    // The property is read as a number and not as a boolean: 3 for an expanded section and 1 for a
    // collapsed one. Section 0 still gives 1, so the bits don't touch each other.
    EXPECT_EQ(expanded.GetInt32(), 3);
    TValue first(kTypeStyleListPart, StyleReference(0, 0));
    TValue collapsed;
    EXPECT_EQ(list->GetProperty(kStylePropExpanded, &collapsed, &first, false), 0);
    EXPECT_EQ(collapsed.GetInt32(), 1);
}

} // namespace
