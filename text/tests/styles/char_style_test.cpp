// Character styles in a text style sheet: resolution along the bases and from the root
// defaults, the resolved record handed out by pointer, properties stored only where they differ
// from the base, the limits of the property table and the style bits in and out.
#include "components/styles/style.h"
#include "components/styles/style_use_counts.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/style_records/style_bits.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test starts with a new document and an empty text style sheet tied to it. The helpers work
// with sheet indices, not held pointers: Add returns an index, and At looks the style up again on
// each call, so a test can change the sheet between two steps without holding on to a style
// object.
class CharStyleTest : public KernelTest {
protected:
    // The kernel has to be up before the class is registered, and both come before the sheet,
    // because Add creates styles by their class tag. The sheet is built without a document and
    // receives it in the last step; the tests rely on that link, for instance when a repaired
    // record must mark the document as changed.
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
    }
    // This is the reverse of the order in SetUp: the sheet goes while its document still exists,
    // and the kernel base is torn down last, after both objects have been released.
    void TearDown() override {
        sheet->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // A character style with a name (none: unnamed), a base and its own elements.
    int32_t Add(const char16_t* name, int32_t base,
                void (*fill)(Sorvex::ITaggedAccess*) = nullptr) {
        // The element bytes are copied into this vector because the access that builds them ends
        // with the inner block. The vector lives until AddStyleElement returns. Without a fill
        // function it stays empty and the style gets a record of size 0.
        std::vector<uint8_t> data;
        if (fill) {
            TTaggedMallocAccess access(0);
            fill(&access);
            data.assign(access.Buffer(), access.Buffer() + access.BufferSize());
        }
        // A null name is passed on as a null pointer and not as an empty string, so the style is
        // unnamed. Several tests depend on that difference, because unnamed styles are rebased,
        // compared and marked in their own way.
        CStr n(name ? name : u"");
        return sheet->AddStyleElement(kCCharStyleClassTag, base, name ? &n : nullptr, data.data(),
                                      static_cast<uint32_t>(data.size()));
    }
    // The cast gives null when the entry is not a character style. Tests that are about creation
    // check for this, while the others use the result directly.
    CCharStyle* At(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }
    // Looks only in the style's own record and not at the resolved values, so an inherited size
    // answers false here although GetStyleInfo shows it. A style without an own record also
    // answers false.
    bool HasOwn(int32_t index, uint32_t tag) {
        TStyleOwnData own(At(index));
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, nullptr, false) != nullptr;
    }
    // The data is passed as unsigned, so callers cast negative amounts first. The result is what
    // the tests check: 0x3C028 when the style was changed, 0 when the value left it as it was.
    // Values out of range do not return at all but throw.
    int32_t Set(int32_t index, uint32_t tag, uint32_t type, uint32_t data) {
        TValue v(type, static_cast<uintptr_t>(data));
        return At(index)->SetProperty(tag, &v, nullptr);
    }

    // Both are created with new in SetUp, and the fixture gives up its reference in TearDown.
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
};

// Gives a look that is easy to tell from the defaults: 0x180000 is 24 points in 16.16, against 12
// at the root. Besides the size and bold it also stores a single underline, as a code in an
// element of its own and not in the bit pair, so the combined word of such a style holds both bold
// and underline.
void FillSizeAndBold(Sorvex::ITaggedAccess* a) {
    const Fixed size = 0x180000;
    a->SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    const TOnOffStyleBits bits{kStyleBold, 0};
    a->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    const uint32_t underline = kCodeUnderline;
    a->SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
}

// A base of 0 means no base: the style then hangs from the character group and resolves from the
// built-in defaults. In 16.16 these read as 0xC0000 for 12 points, 0xC000 for a scale of 0.75 and
// 0x10000 for a scale of 1.
TEST_F(CharStyleTest, RootStyleHasTheDefaults) {
    const int32_t body = Add(u"Body", 0);
    CCharStyle* s = At(body);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BasedUpon(), kCharStyleGroup);
    const TRCharProp* r = s->GetStyleInfo(0);
    EXPECT_EQ(const_cast<RStyle&>(r->style).GetSize(), 0xC0000);
    EXPECT_EQ(r->language, 0x8007);
    EXPECT_EQ(r->hyphenation.hyphenate, 1);
    EXPECT_EQ(r->hyphenation.count, 2);
    EXPECT_EQ(r->hyphenation.fewest, 2);
    EXPECT_EQ(r->hyphenation.minWord, 5);
    EXPECT_EQ(r->smallCapsHScale, 0xC000);
    EXPECT_EQ(r->smallCapsVScale, 0xC000);
    EXPECT_EQ(r->offsetSizeScale, 0xC000);
    EXPECT_EQ(r->caseCode, kCodeNone);
    EXPECT_EQ(r->underlineCode, kCodeNone);
    EXPECT_EQ(r->horScale, 0x10000);
    EXPECT_EQ(r->requestedFont, 1);
    // With no style bit set the word carries the plain mark. The inherits mark is there because
    // the style is named; an unnamed style with bits of its own lacks it.
    EXPECT_EQ(s->CombinedStyleWord(), kCombinedInherits | kStylePlain);
    // The same record each time, not a copy.
    EXPECT_EQ(s->GetStyleInfo(0), r);
}

TEST_F(CharStyleTest, EmptyOwnRecordResolvesToTheBaseByteForByte) {
    const int32_t body = Add(u"Body", 0, &FillSizeAndBold);
    const int32_t child = Add(u"Child", body);
    const TRCharProp* b = At(body)->GetStyleInfo(0);
    const TRCharProp* c = At(child)->GetStyleInfo(0);
    // The casts narrow the comparison to the plain fields of the record. Being a byte comparison
    // it also covers padding, so two records with equal values pass only if the bytes between the
    // fields are equal too. The comparison by operator follows separately.
    EXPECT_EQ(std::memcmp(static_cast<const TCharPropFields*>(b),
                          static_cast<const TCharPropFields*>(c), sizeof(TCharPropFields)),
              0);
    EXPECT_TRUE(*b == *c);
    EXPECT_EQ(const_cast<RStyle&>(c->style).GetSize(), 0x180000);
    // The child has no elements of its own, yet its word shows the base's bold and its underline
    // code turned into a bit. The plain mark is gone because bold is set.
    EXPECT_EQ(At(child)->CombinedStyleWord(), kStyleBold | kStyleUnderline | kCombinedInherits);
}

// The unnamed style in the middle carries 24 points, bold and an underline. The child must end up
// on Body and show 12 points, so nothing from the skipped style may leak into it.
TEST_F(CharStyleTest, StyleBasedOnAnUnnamedStyleIsRebasedOnTheNamedAncestor) {
    const int32_t body = Add(u"Body", 0);
    const int32_t exception = Add(nullptr, body, &FillSizeAndBold);
    const int32_t child = Add(u"Child", exception);
    // The style is resolved once before its base is read, so the check below sees the base after
    // any correction made while resolving.
    At(child)->GetStyleInfo(0);
    EXPECT_EQ(At(child)->BasedUpon(), body);
    EXPECT_EQ(const_cast<RStyle&>(At(child)->GetStyleInfo(0)->style).GetSize(), 0xC0000);
}

// The size goes from 12 to 16 points and back. Going back to the base's value takes the element
// out, which still counts as a change, so the second call returns 0x3C028 as well. Only the third
// call, with nothing left to remove, returns 0.
TEST_F(CharStyleTest, BaseValueRemovesTheElementAndTheStyleMatchesAFreshOneAgain) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(nullptr, body);
    const int32_t fresh = Add(nullptr, body);
    EXPECT_EQ(Set(child, kCharPropSize, kTypePoints, 0x100000), 0x3C028);
    EXPECT_TRUE(HasOwn(child, kCharPropSize));
    EXPECT_EQ(const_cast<RStyle&>(At(child)->GetStyleInfo(0)->style).GetSize(), 0x100000);
    EXPECT_EQ(Set(child, kCharPropSize, kTypePoints, 0xC0000), 0x3C028);
    EXPECT_FALSE(HasOwn(child, kCharPropSize));
    EXPECT_EQ(Set(child, kCharPropSize, kTypePoints, 0xC0000), 0);
    // The untouched sibling on the same base serves as the measure: the child must match its
    // record again, which would fail if the removed size had left anything behind.
    TStyleOwnData other(At(fresh));
    EXPECT_TRUE(At(child)->Matches(static_cast<XTaggedAccess*>(other.Get()), nullptr));
    EXPECT_EQ(Set(child, kCharPropCase, kTypeEnumeration, kCodeAllCaps), 0x3C028);
    EXPECT_FALSE(At(child)->Matches(static_cast<XTaggedAccess*>(other.Get()), nullptr));
    // The case was set as a code, but the combined word shows it as a bit.
    EXPECT_NE(At(child)->CombinedStyleWord() & kStyleAllCaps, 0u);
}

// The value is signed so that the table can hold a negative drawing shift. The last member tells
// whether setting the value must go through without an exception.
struct TLimitCase {
    uint32_t tag;
    uint32_t type;
    int32_t value;
    bool passes;
};

// The cases sit on or just past the limits. A size may run from 0x10000, 1 point, to 0x8000000,
// 2048 points; one step more, or 0xFFFF, is refused. The offset scale takes 0x20000, exactly 2,
// but not 0x20001, and the shortest word to hyphenate takes 99 but not 100. A size of 0 is missing
// here because it has a meaning of its own, tested below.
TEST_F(CharStyleTest, PropertyLimits) {
    const TLimitCase cases[] = {
        {kCharPropSize, kTypePoints, 0x10000, true},
        {kCharPropSize, kTypePoints, 0x8000000, true},
        {kCharPropSize, kTypePoints, 0x8000001, false},
        {kCharPropSize, kTypePoints, 0xFFFF, false},
        {kCharPropHorScale, kTypeScaleFraction, 0xA0000, true},
        {kCharPropHorScale, kTypeScaleFraction, 0, false},
        {kCharPropSmallCapsH, kTypeScaleFraction, 0x20000, true},
        {kCharPropSmallCapsV, kTypeScaleFraction, 0, false},
        {kCharPropOffsetScale, kTypeScaleFraction, 0x20000, true},
        {kCharPropOffsetScale, kTypeScaleFraction, 0x20001, false},
        {kCharPropDrawShift, kTypePoints, -0x8000000, true},
        {kCharPropDrawShift, kTypePoints, 0x8000001, false},
        {kCharPropHyphenFewest, kTypeCharCount, 1, true},
        {kCharPropHyphenMinWord, kTypeCharCount, 99, true},
        {kCharPropHyphenMinWord, kTypeCharCount, 100, false},
        {kCharPropHyphenFewest, kTypeCharCount, 0, false},
    };
    const int32_t body = Add(u"Body", 0);
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value);
        bool threw = false;
        try {
            // The cast keeps the bit pattern of negative values, so -0x8000000 arrives as
            // 0xF8000000 and must be read as a signed amount to pass its lower limit.
            Set(body, c.tag, c.type, static_cast<uint32_t>(c.value));
        } catch (CException* e) {
            // Exceptions are thrown as pointers and the one who catches them releases them. The
            // flag lets the loop go on, so one wrong limit does not hide the cases after it.
            threw = true;
            e->Release();
        }
        EXPECT_EQ(threw, !c.passes);
    }
}

// Size 0 is not out of range but asks for the sheet's default font size. That is set to 0xA0000,
// 10 points, beforehand; since this differs from the 12 points of the root defaults, the call
// reports a change and the style then shows 10.
TEST_F(CharStyleTest, SizeZeroTakesTheCollectionsDefault) {
    const int32_t body = Add(u"Body", 0);
    sheet->SetDefaultFontSize(0xA0000);
    EXPECT_EQ(Set(body, kCharPropSize, kTypePoints, 0), 0x3C028);
    EXPECT_EQ(const_cast<RStyle&>(At(body)->GetStyleInfo(0)->style).GetSize(), 0xA0000);
}

// Three ways to give bad bits, each ending in an exception: a bit that is not among the settable
// ones, the same bit switched on and off in one pair, and single and double underline together in
// one word, which exclude each other.
TEST_F(CharStyleTest, StyleBitErrors) {
    const int32_t body = Add(u"Body", 0);
    EXPECT_ERROR_STATUS(Set(body, kCharPropStyleBits, kTypeStyleWord, 0x4),
                        kStatusStyleBitsOutside);
    TOnOffStyleBits both{kStyleBold, kStyleBold};
    TValue pair(kTypeOnOffStyleBits, &both, sizeof both, false);
    EXPECT_ERROR_STATUS(At(body)->SetProperty(kCharPropStyleBits, &pair, nullptr),
                        kStatusStyleBitsConflict);
    TOnOffStyleBits bits;
    TValue clash(kTypeStyleWord, static_cast<uintptr_t>(kStyleUnderline | kStyleDoubleUnderline));
    EXPECT_ERROR_STATUS(CCharStyle::ChangeStdStyleBits(&bits, &clash), kStatusStyleBitsConflict);
}

// Follows one italic bit through three states of the child: inherited as on, switched off by its
// own pair, and inherited again. Each state is checked in the resolved bits, and the last also by
// the element being gone.
TEST_F(CharStyleTest, StyleBitsInAndOut) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(nullptr, body);
    EXPECT_EQ(Set(body, kCharPropStyleBits, kTypeStyleWord, kStyleBold | kStyleItalic), 0x3C028);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->styleBits, kStyleBold | kStyleItalic);
    // Switching italic off in the child stores only that difference.
    TOnOffStyleBits off{0, kStyleItalic};
    TValue pair(kTypeOnOffStyleBits, &off, sizeof off, false);
    EXPECT_EQ(At(child)->SetProperty(kCharPropStyleBits, &pair, nullptr), 0x3C028);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->styleBits, kStyleBold);
    // Inherited flags of single bits.
    TValue out;
    // This tag answers whether the child takes its italic from the base. It is false here because
    // the child switches italic off itself; setting it to true below drops the child's own italic
    // bit.
    ASSERT_EQ(At(child)->GetProperty(0x149896A, &out, nullptr, false), 0);
    EXPECT_FALSE(out.GetBoolean());
    TValue yes(kTypeBoolean, 1u);
    EXPECT_EQ(At(child)->SetProperty(0x149896A, &yes, nullptr), 0x3C028);
    // Italic was the only bit in the child's pair, so once it is inherited the pair is empty and
    // the whole element is removed, not stored as two zero words.
    EXPECT_FALSE(HasOwn(child, kCharPropStyleBits));
    EXPECT_EQ(At(child)->GetStyleInfo(0)->styleBits, kStyleBold | kStyleItalic);
    // Styles asked in turn collect into one pair.
    const int32_t plain = Add(u"Plain", 0);
    // The same value goes into both calls without being cleared, because the second style adds its
    // answer to the first. Body has bold on and Plain has it off, so bold ends up in both words,
    // which is how a mixed selection shows.
    TValue collected;
    At(body)->GetStyleProp(kCharPropStyleBits, &collected, false);
    At(plain)->GetStyleProp(kCharPropStyleBits, &collected, false);
    ASSERT_EQ(collected.Type(), kTypeOnOffStyleBits);
    TOnOffStyleBits got;
    std::memcpy(&got, reinterpret_cast<const void*>(collected.payload), sizeof got);
    EXPECT_NE(got.on & kStyleBold, 0u);
    EXPECT_NE(got.off & kStyleBold, 0u);
}

// A style with a base answers more than a pair: which bits it sets, clears or inherits, and what
// its base has and lacks. Here Body has bold and italic, and the child switches shadow on and
// italic off.
TEST_F(CharStyleTest, BasedStyleAnswersTheExtendedForm) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(nullptr, body);
    Set(body, kCharPropStyleBits, kTypeStyleWord, kStyleBold | kStyleItalic);
    TOnOffStyleBits own{kStyleShadow, kStyleItalic};
    TValue pair(kTypeOnOffStyleBits, &own, sizeof own, false);
    ASSERT_EQ(At(child)->SetProperty(kCharPropStyleBits, &pair, nullptr), 0x3C028);
    TValue out;
    ASSERT_EQ(At(child)->GetProperty(kCharPropStyleBits, &out, nullptr, false), 0);
    ASSERT_EQ(out.Type(), kTypeExtStyleBits);
    TExtStyleBits got;
    std::memcpy(&got, reinterpret_cast<const void*>(out.payload), sizeof got);
    EXPECT_EQ(got.on, kStyleShadow);
    EXPECT_EQ(got.off, kStyleItalic);
    // The underline and case groups, kept as codes, are answered with the stored bits.
    const uint32_t answered = kStoredStyleBits | kUnderlineGroup | kCaseGroup;
    // The inherited bits are those answered minus the two the child decides itself, shadow and
    // italic. Bold is therefore among them, and the same masks with the base's own bits give the
    // last check in this group.
    EXPECT_EQ(got.inherited, answered & ~(kStyleShadow | kStyleItalic));
    EXPECT_EQ(got.inverted, 0u);
    EXPECT_EQ(got.baseBits, kStyleBold | kStyleItalic);
    EXPECT_EQ(got.baseLacks, answered & ~(kStyleBold | kStyleItalic));
    // The third word makes bits inherited again.
    TExtStyleBits give;
    // Only italic is named, so the child's own italic-off goes and Body's italic shows again.
    // Shadow is not mentioned and stays as the child's own, which leaves bold, italic and shadow.
    give.inherited = kStyleItalic;
    TValue ext(kTypeExtStyleBits, &give, sizeof give, false);
    EXPECT_EQ(At(child)->SetProperty(kCharPropStyleBits, &ext, nullptr), 0x3C028);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->styleBits, kStyleBold | kStyleItalic | kStyleShadow);
    // A bit in two of the words.
    give.on = kStyleShadow;
    // The structure is used again with shadow now in two words, switched on and inherited at once.
    // The request contradicts itself and is refused with the conflict status.
    give.inherited = kStyleShadow;
    TValue twice(kTypeExtStyleBits, &give, sizeof give, false);
    EXPECT_ERROR_STATUS(At(child)->SetProperty(kCharPropStyleBits, &twice, nullptr),
                        kStatusStyleBitsConflict);
}

// The menus and palettes read underline among the style bits: a style's underline code answers
// its bit on, a style without one answers it off (not "neither"), and what was read can be
// written back.
TEST_F(CharStyleTest, TheStyleBitsAnswerTheUnderlineAndCaseCodes) {
    const int32_t body = Add(u"Body", 0);
    const int32_t plain = Add(u"Plain", 0);
    Set(body, kCharPropUnderline, kTypeEnumeration, kCodeUnderline);
    // Meant for styles directly under the group, which answer with a plain pair. For another type
    // the result keeps its initial value and the checks after it fail, and the payload is not
    // copied as something it is not.
    const auto read = [this](int32_t index) {
        TValue out;
        EXPECT_EQ(At(index)->GetProperty(kCharPropStyleBits, &out, nullptr, false), 0);
        TOnOffStyleBits got;
        if (out.Type() == kTypeOnOffStyleBits && out.payload)
            std::memcpy(&got, reinterpret_cast<const void*>(out.payload), sizeof got);
        return got;
    };
    const TOnOffStyleBits underlined = read(body);
    EXPECT_EQ(underlined.on & kUnderlineGroup, kStyleUnderline);
    // Single and double underline form one group: with the single one on, the double one is
    // reported as off and not as undecided.
    EXPECT_EQ(underlined.off & kUnderlineGroup, kStyleDoubleUnderline);
    const TOnOffStyleBits none = read(plain);
    EXPECT_EQ(none.on & (kUnderlineGroup | kCaseGroup), 0u);
    EXPECT_EQ(none.off & (kUnderlineGroup | kCaseGroup), kUnderlineGroup | kCaseGroup);
    // A based style's read, written back, changes nothing and throws nothing.
    const int32_t child = Add(nullptr, body);
    // What is read from a based style is the extended form with everything inherited. Writing it
    // back must return 0, because otherwise reading and confirming the bits unchanged would count
    // as a change to the style.
    TValue out;
    ASSERT_EQ(At(child)->GetProperty(kCharPropStyleBits, &out, nullptr, false), 0);
    ASSERT_EQ(out.Type(), kTypeExtStyleBits);
    EXPECT_EQ(At(child)->SetProperty(kCharPropStyleBits, &out, nullptr), 0);
    TValue plainRead;
    ASSERT_EQ(At(plain)->GetProperty(kCharPropStyleBits, &plainRead, nullptr, false), 0);
    // Any result that is not negative will do here: the test asks only that the answer can be
    // written back, not that nothing changes.
    EXPECT_GE(At(plain)->SetProperty(kCharPropStyleBits, &plainRead, nullptr), 0);
}

// Underline and case arrive as bits but are kept as codes in elements of their own. Double
// underline replaces a single one, and switching underline off stores the code for none. An
// unrelated bit such as bold leaves the code as it was, and plain sets both codes to none.
TEST_F(CharStyleTest, StyleBitsWrittenIntoARecordCarryTheUnderlineAndCaseCodes) {
    const int32_t body = Add(u"Body", 0);
    // What a record holds after each change: its underline and case codes (0 for none).
    struct Case {
        TOnOffStyleBits given;
        uint32_t underlineBefore;
        uint32_t underline;
        uint32_t caseCode;
    } cases[] = {
        {{kStyleUnderline, 0}, 0, kCodeUnderline, 0},
        {{kStyleDoubleUnderline, 0}, kCodeUnderline, kCodeDoubleUnderline, 0},
        {{0, kStyleUnderline}, kCodeUnderline, kCodeNone, 0},
        {{kStyleBold, 0}, kCodeUnderline, kCodeUnderline, 0}, // another bit keeps the code
        {{kStyleAllCaps, 0}, 0, 0, kCodeAllCaps},
        {{kStylePlain, 0}, kCodeDoubleUnderline, kCodeNone, kCodeNone}, // plain takes them all
    };
    for (const Case& c : cases) {
        TTaggedMallocAccess record(0);
        // A case with 0 here starts from a record that has no underline element at all, which is
        // not the same as one that stores the code for none.
        if (c.underlineBefore)
            record.SetTypedData(kCharPropUnderline, kTypeEnumeration, &c.underlineBefore,
                                sizeof c.underlineBefore);
        TValue value(kTypeOnOffStyleBits, &c.given, sizeof c.given, false);
        // The change goes into the record passed in, and the results are read from there. This is
        // why one style can serve for all cases while each case begins with a new record.
        EXPECT_EQ(At(body)->SetStyleProp(kCharPropStyleBits, &value, nullptr, &record, 0),
                  kStatusStyleChanged)
            << c.given.on;
        // Both start at 0, so an element that was not written shows as 0 and can be compared with
        // the table.
        uint32_t underline = 0;
        uint32_t caseCode = 0;
        record.GetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
        record.GetTypedData(kCharPropCase, kTypeEnumeration, &caseCode, sizeof caseCode);
        EXPECT_EQ(underline, c.underline) << c.given.on;
        EXPECT_EQ(caseCode, c.caseCode) << c.given.on;
        // Only the stored bits stay in the record's own pair.
        TOnOffStyleBits pair;
        // The underline and case bits must not remain in the pair as well, or the same fact would
        // be stored twice and the two could disagree.
        record.GetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        EXPECT_EQ((pair.on | pair.off) & ~kStoredStyleBits, 0u) << c.given.on;
    }
}

// Italic is stored as on and off at once, which a valid pair may not hold. The repair takes it out
// of both words: of bold and italic on with italic off, only bold on remains.
TEST_F(CharStyleTest, OverlappingStoredBitsAreRepaired) {
    auto fill = [](Sorvex::ITaggedAccess* a) {
        const TOnOffStyleBits bits{kStyleBold | kStyleItalic, kStyleItalic};
        a->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    };
    const int32_t body = Add(u"Body", 0, fill);
    // The style is resolved first; the changed mark of the document and the stored pair are
    // checked after that.
    EXPECT_EQ(At(body)->GetStyleInfo(0)->styleBits, kStyleBold);
    EXPECT_TRUE(document->IsChanged()) << "the repaired record is to be saved";
    TStyleOwnData own(At(body));
    TOnOffStyleBits stored;
    own.Get()->GetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &stored, sizeof stored);
    EXPECT_EQ(stored.on, kStyleBold);
    EXPECT_EQ(stored.off, 0u);
}

// With display flags the style hands out a second record, here without its capitals, while the
// resolved one keeps them. Both pointers stay the same when asked for again in turn, so building
// one must not overwrite the other.
TEST_F(CharStyleTest, DisplayFlags) {
    const int32_t body = Add(u"Body", 0);
    Set(body, kCharPropCase, kTypeEnumeration, kCodeAllCaps);
    CCharStyle* s = At(body);
    const TRCharProp* own = s->GetStyleInfo(0);
    const TRCharProp* shown = s->GetStyleInfo(0x20);
    EXPECT_NE(shown, own);
    EXPECT_EQ(shown->caseCode, kCodeNone);
    EXPECT_EQ(s->GetStyleInfo(0x20), shown);
    EXPECT_EQ(s->GetStyleInfo(0), own);
    EXPECT_EQ(own->caseCode, kCodeAllCaps);
}

// Scale, tracking and case are all set to something other than the default, so that a flag
// reaching beyond its own field would show. 0x20 clears only the case, 0x40 only the tracking and
// the extra space that follows from it, and 0x80 returns only the horizontal scale to 1, both in
// the record and in its drawing style.
TEST_F(CharStyleTest, DisplayFlagsChangeOnlyTheirOwnFields) {
    const int32_t body = Add(u"Body", 0);
    Set(body, kCharPropHorScale, kTypeScaleFraction, 0x20000);
    Set(body, kCharPropTracking, kTypePoints, 0x20000);
    Set(body, kCharPropCase, kTypeEnumeration, kCodeAllCaps);
    CCharStyle* s = At(body);
    const TRCharProp* own = s->GetStyleInfo(0);
    ASSERT_EQ(own->style.GetChExtra(), 0x20000);
    struct Case {
        uint16_t flags;
        uint32_t caseCode;
        Fixed recordScale, styleScale, extra;
    } const cases[] = {
        {0x08, kCodeAllCaps, 0x20000, 0x20000, 0x20000},
        {0x20, kCodeNone, 0x20000, 0x20000, 0x20000},
        {0x40, kCodeAllCaps, 0x20000, 0x20000, 0},
        {0x80, kCodeAllCaps, 0x10000, 0x10000, 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const TRCharProp* d = s->GetStyleInfo(c.flags);
        ASSERT_NE(d, own);
        // Asking again must not build another record, since callers hold the result by pointer.
        EXPECT_EQ(s->GetStyleInfo(c.flags), d) << "the same flags, the same record";
        EXPECT_EQ(d->caseCode, c.caseCode);
        EXPECT_EQ(d->horScale, c.recordScale);
        EXPECT_EQ(d->style.GetHorScale(), c.styleScale);
        EXPECT_EQ(d->style.GetChExtra(), c.extra);
        EXPECT_EQ(d->tracking.amount, c.flags == 0x40 ? 0 : 0x20000);
        // The resolved record itself stays as it was.
        EXPECT_EQ(own->caseCode, kCodeAllCaps);
        EXPECT_EQ(own->horScale, 0x20000);
        EXPECT_EQ(own->style.GetChExtra(), 0x20000);
    }
}

// Horizontal scale 1 and vertical scale 0x8000, one half, show that the two are applied apart from
// each other. The size stays at 12 points: small capitals come from scaling, not from a smaller
// size.
TEST_F(CharStyleTest, SmallCapitalsScaleOnlyWhereNotOne) {
    const int32_t body = Add(u"Body", 0);
    Set(body, kCharPropSmallCapsH, kTypeScaleFraction, 0x10000);
    Set(body, kCharPropSmallCapsV, kTypeScaleFraction, 0x8000);
    const TRCharProp* r = At(body)->GetStyleInfo(0);
    RStyle small = r->SmallCapsStyle(document);
    EXPECT_EQ(small.GetHorScale(), 0x10000);
    EXPECT_EQ(small.GetVerScale(), 0x8000);
    EXPECT_EQ(small.GetSize(), 0xC0000);
    // Kept until the record is rebuilt.
    EXPECT_EQ(r->smallCapsStyle.UseCount(), 1);
    // Setting the property makes the kept small capitals style out of date, so the record is
    // fetched again here and the old pointer is not used any more.
    Set(body, kCharPropSmallCapsV, kTypeScaleFraction, 0x10000);
    RStyle again = At(body)->GetStyleInfo(0)->SmallCapsStyle(document);
    EXPECT_EQ(again.GetVerScale(), 0x10000);
}

// Over one line the given scale 0x28000, 2.5, works in both directions. In the second call, for
// three lines with scale 1, the vertical scale becomes 3 times 1, which is 0x30000.
TEST_F(CharStyleTest, DropCapitalOverOneLineIsScaledByTheScale) {
    const int32_t body = Add(u"Body", 0);
    RStyle drop = At(body)->DropCapStyle(false, 1, 0x28000, 0);
    EXPECT_EQ(drop.GetHorScale(), 0x28000);
    EXPECT_EQ(drop.GetVerScale(), 0x28000);
    RStyle vertical = At(body)->DropCapStyle(true, 3, 0x10000, 0);
    EXPECT_EQ(vertical.GetVerScale(), 0x30000);
    // The style's own drawing style is untouched.
    EXPECT_EQ(At(body)->GetStyleInfo(0)->style.GetHorScale(), 0x10000);
}

TEST_F(CharStyleTest, InheritedFlagsOfProperties) {
    const int32_t body = Add(u"Body", 0, &FillSizeAndBold);
    const int32_t child = Add(u"Child", body);
    // The flag that tells whether the size comes from the base. Body stores 24 points and Child
    // stores nothing, so it first answers true.
    constexpr uint32_t kSizeInherited = 0x149882A;
    TValue out;
    ASSERT_EQ(At(child)->GetProperty(kSizeInherited, &out, nullptr, false), 0);
    EXPECT_TRUE(out.GetBoolean());
    TValue no(kTypeBoolean, 0u);
    // Ending the inheritance must not change how the text looks. The size shown at that moment, 24
    // points from Body, is therefore written into the child as its own element; setting the flag
    // back to true removes it.
    EXPECT_EQ(At(child)->SetProperty(kSizeInherited, &no, nullptr), 0x3C028);
    EXPECT_TRUE(HasOwn(child, kCharPropSize));
    TStyleOwnData own(At(child));
    Fixed size = 0;
    own.Get()->GetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    EXPECT_EQ(size, 0x180000) << "the value shown is pinned";
    TValue yes(kTypeBoolean, 1u);
    EXPECT_EQ(At(child)->SetProperty(kSizeInherited, &yes, nullptr), 0x3C028);
    EXPECT_FALSE(HasOwn(child, kCharPropSize));
    // A style hanging from the group has nothing to inherit.
    EXPECT_EQ(At(body)->GetProperty(kSizeInherited, &out, nullptr, false), kStatusPropertyRefused);
    // Setting such a flag is refused too for a style directly under the group, even when the new
    // value is true.
    EXPECT_EQ(At(body)->SetProperty(0x149895A, &yes, nullptr), kStatusPropertyRefused);
}

// An unnamed style with bits of its own gives just those bits, without the inherits mark. A named
// one keeps the mark, and its underline does not take away plain, because underline comes from a
// code and not from the stored bits.
TEST_F(CharStyleTest, CombinedWordMarksUnnamedStylesWithOwnBits) {
    const int32_t body = Add(u"Body", 0);
    const int32_t exception = Add(nullptr, body);
    Set(exception, kCharPropStyleBits, kTypeStyleWord, kStyleItalic);
    EXPECT_EQ(At(exception)->CombinedStyleWord(), kStyleItalic);
    Set(body, kCharPropUnderline, kTypeEnumeration, kCodeDoubleUnderline);
    EXPECT_EQ(At(body)->CombinedStyleWord(),
              kCombinedInherits | kStylePlain | kStyleDoubleUnderline);
}

// The record is stored with the old codes and both must be replaced by the present ones. The
// result tells whether anything was renewed, so a second run has to answer false.
TEST_F(CharStyleTest, UpdateFormatRenewsOldCodes) {
    auto fill = [](Sorvex::ITaggedAccess* a) {
        const uint32_t caseCode = kCodeOldAllCaps, underline = kCodeOldUnderline;
        a->SetTypedData(kCharPropCase, kTypeEnumeration, &caseCode, sizeof caseCode);
        a->SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
    };
    const int32_t body = Add(u"Body", 0, fill);
    EXPECT_TRUE(At(body)->UpdateFormat());
    EXPECT_EQ(At(body)->GetStyleInfo(0)->caseCode, kCodeAllCaps);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->underlineCode, kCodeUnderline);
    EXPECT_FALSE(At(body)->UpdateFormat());
}

// On its way from Body to the group the child takes the values it showed as its own elements. That
// includes font and color, which Body did not store either, since they too must no longer depend
// on a base. Without this the size would fall from 24 to the default 12 points.
TEST_F(CharStyleTest, DetachingKeepsTheLook) {
    const int32_t body = Add(u"Body", 0, &FillSizeAndBold);
    const int32_t child = Add(u"Child", body);
    EXPECT_EQ(At(child)->SetBasedUpon(kCharStyleGroup), 0x3C028);
    EXPECT_TRUE(HasOwn(child, kCharPropSize));
    EXPECT_TRUE(HasOwn(child, kCharPropFont));
    EXPECT_TRUE(HasOwn(child, kCharPropColor));
    EXPECT_EQ(const_cast<RStyle&>(At(child)->GetStyleInfo(0)->style).GetSize(), 0x180000);
}

// Both conditions are needed: there must be an offset, and the scale must differ from 1. A scale
// of one half without an offset leaves the text at full size, and with an offset of 2 points both
// directions shrink to one half.
TEST_F(CharStyleTest, OffsetSizeScaleAppliesOnlyToOffsetText) {
    struct Case {
        int32_t offset;
        Fixed scale;
        Fixed expected;
    } const cases[] = {
        {0, 0x8000, 0x10000}, {0x20000, 0x10000, 0x10000}, {0x20000, 0x8000, 0x8000}};
    for (const Case& c : cases) {
        // Each case gets a new base and a new unnamed style, so no value from the case before it
        // is left over.
        const int32_t s = Add(nullptr, Add(u"Base", 0));
        Set(s, kCharPropOffsetScale, kTypeScaleFraction, static_cast<uint32_t>(c.scale));
        if (c.offset) Set(s, kCharPropBaselineOffset, kTypePoints, static_cast<uint32_t>(c.offset));
        const TRCharProp* r = At(s)->GetStyleInfo(0);
        EXPECT_EQ(r->style.GetHorScale(), c.expected);
        EXPECT_EQ(r->style.GetVerScale(), c.expected);
    }
}

// A width of 0 or a count of 0 adds nothing. After that, widths of 10 and 20 with a count of 1
// each must give exactly 15, so the average shown before any text was counted has no weight in the
// result.
TEST_F(CharStyleTest, StatisticsIgnoreEmptyArguments) {
    CCharStyle* s = At(Add(u"Body", 0));
    const Fixed before = s->AverageWidth();
    s->AddStatistics(0, 5);
    s->AddStatistics(12 << 16, 0);
    EXPECT_EQ(s->AverageWidth(), before);
    s->AddStatistics(10 << 16, 1);
    s->AddStatistics(20 << 16, 1);
    EXPECT_EQ(s->AverageWidth(), 15 << 16);
}

TEST_F(CharStyleTest, SheetHasTheCharacterGroupAndTheDefaultStyle) {
    CStyle* group = sheet->StyleAt(kCharStyleGroup, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(sheet->StyleAt(kCharStyleGroup, 0), group);
    EXPECT_EQ(group->Index(), kCharStyleGroup);
    const int32_t body = Add(u"Body", 0);
    sheet->SetDefaultCharStyle(body);
    // The count is taken before the default is asked for, because DefaultCharStyle adds a use to
    // the entry it returns and the caller has to give it back. The DeleteAt below does that, and
    // the entry is still there afterwards.
    const int32_t uses = sheet->UseCountAt(body);
    EXPECT_EQ(sheet->DefaultCharStyle(), body);
    EXPECT_EQ(sheet->UseCountAt(body), uses + 1);
    sheet->DeleteAt(body);
    EXPECT_EQ(sheet->DefaultSheet(kCCharStyleClassTag), At(body));
    // A class that has no default in this sheet answers null and not the character default.
    EXPECT_EQ(sheet->DefaultSheet(0x1475042), nullptr);
}

// The mark is given when the element is added but must not stay in the stored header. The header
// is read back from the sheet itself, as the style object alone would not show what is stored.
TEST_F(CharStyleTest, ChildMarkIsClearedInTheSheet) {
    CStr name(u"Marked");
    const int32_t marked =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0, kStyleChildMark);
    ASSERT_NE(At(marked), nullptr);
    TStyleDataHeader header;
    ASSERT_TRUE(sheet->ReadHeader(marked, &header));
    EXPECT_EQ(header.flags & kStyleChildMark, 0);
}

// Child already rests on Body. Basing Body on Child would close a ring in which resolving along
// the bases finds no end, so the change throws.
TEST_F(CharStyleTest, BaseLoopIsRefused) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(u"Child", body);
    EXPECT_ERROR_STATUS(At(body)->SetBasedUpon(child), kStatusStyleCycle);
}

// The list makes its styles through the constructor list, handing over the home of the
// style objects; the home is a required parameter.
TEST_F(CharStyleTest, ConstructorsTakeTheirHomeFromTheMessage) {
    // Both class tags must construct an object of the same class. The second differs only in how
    // the new style comes by its name, not in what it is.
    for (uint32_t cls : {kCCharStyleClassTag, kCNamingCharStyleClassTag}) {
        TMessage message(cls, sheet);
        TValue home(document, kTypeObjectPtr);
        message.AddElement(kParamStyleHome, &home, true);
        TempRef<CObject> made(gConstructorList->Construct(&message));
        ASSERT_NE(made.Get(), nullptr) << std::hex << cls;
        EXPECT_EQ(made->Class(), &CCharStyle::sClass);
        // The same message without the home parameter. The constructor then does not take it, and
        // the construct call throws with the not handled status.
        TMessage homeless(cls, sheet);
        EXPECT_ERROR_STATUS(gConstructorList->Construct(&homeless), kStatusNotHandled);
    }
}

// Two unnamed styles with equal records on one base, one without elements, and a named one with
// the same record elsewhere. Together they separate the modes: equal look alone, equal look on the
// same base, and matching records of the same kind.
TEST_F(CharStyleTest, CompareModes) {
    const int32_t body = Add(u"Body", 0);
    const int32_t a = Add(nullptr, body, &FillSizeAndBold);
    const int32_t b = Add(nullptr, body, &FillSizeAndBold);
    const int32_t plain = Add(nullptr, body);
    const int32_t other = Add(u"Other", 0, &FillSizeAndBold);
    struct Case {
        int32_t left, right;
        int mode;
        uint16_t equal;
    };
    const Case cases[] = {
        {a, b, 2, 1},     // two unnamed styles on one base with the same look
        {a, plain, 2, 0}, // the same base, another look
        {a, other, 1, 1}, // mode 1 asks only for the look
        {a, other, 2, 0}, // mode 2 also for the same base (or object)
        {a, b, 3, 1},     // same base, class and namelessness, matching records
        {a, plain, 3, 0}, // records that differ
        {a, b, 0, 0},     // other modes answer 0
        {a, b, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(c.left)->Compare(At(c.right), c.mode, 0), c.equal)
            << c.left << " " << c.right << " mode " << c.mode;
}

// The icon is named by its number and domain with no file of its own. The name comes as a counted
// string of which the receiver holds a reference.
TEST_F(CharStyleTest, TitleIsTheIconAndTheName) {
    const int32_t body = Add(u"Body", 0);
    TValue out;
    EXPECT_EQ(At(body)->CollectTitle(&out), 0);
    ASSERT_EQ(out.Type(), kTypeIconTitle);
    const auto* title = reinterpret_cast<const TIconTitle*>(out.payload);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->icon.id, kCharStyleTitleIcon);
    EXPECT_EQ(title->icon.file, nullptr);
    EXPECT_EQ(title->icon.domain, BaseDomain());
    ASSERT_NE(title->name, nullptr);
    EXPECT_EQ(title->name->ToUTF16(), u"Body");
    title->name->Release(); // the receiver's
}

// Tracking and baseline offset travel as measure values: relative as a fraction, absolute as
// points, the choice telling which.
TEST_F(CharStyleTest, TrackingAndBaselineOffsetAsMeasureValues) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(u"Child", body);
    // The choice decides which of the two amounts is filled in. The other keeps its initial value,
    // so a test would notice if the wrong one were read.
    auto measure = [](int16_t choice, int32_t amount) {
        TMeasureValue m;
        m.absoluteType = kTypePoints;
        m.choice = choice;
        (choice == kMeasureRelative ? m.relative : m.absolute) = amount;
        return TValue(kTypeMeasureValue, &m, sizeof m, false);
    };
    auto read = [&](int32_t index, uint32_t tag) {
        TValue out;
        EXPECT_EQ(At(index)->GetProperty(tag, &out, nullptr, false), 0);
        TMeasureValue m;
        EXPECT_EQ(out.Type(), kTypeMeasureValue);
        if (out.Type() == kTypeMeasureValue)
            std::memcpy(&m, reinterpret_cast<const void*>(out.payload), sizeof m);
        return m;
    };
    TValue relative = measure(kMeasureRelative, 0x8000);
    EXPECT_EQ(At(body)->SetProperty(kCharPropTracking, &relative, nullptr), kStatusStyleChanged);
    TValue absolute = measure(kMeasureAbsolute, 0x20000);
    EXPECT_EQ(At(body)->SetProperty(kCharPropBaselineOffset, &absolute, nullptr),
              kStatusStyleChanged);
    const TRCharProp* r = At(body)->GetStyleInfo(0);
    // The second member of the tracking record holds the choice: 1 for the relative 0x8000, one
    // half, and 0 for the absolute 0x20000, 2 points.
    EXPECT_EQ(r->tracking, (TTrackInfo{0x8000, 1, 0}));
    EXPECT_EQ(r->baselineOffset, (TTrackInfo{0x20000, 0, 0}));

    const TMeasureValue tracking = read(body, kCharPropTracking);
    EXPECT_EQ(tracking.choice, kMeasureRelative);
    EXPECT_EQ(tracking.relative, 0x8000);
    EXPECT_EQ(tracking.absolute, 0);
    EXPECT_EQ(tracking.absoluteType, kTypePoints);
    EXPECT_EQ(tracking.relativeType, kTypeRelativeMeasure);
    EXPECT_EQ(tracking.kind, kMeasureKind);
    const TMeasureValue offset = read(body, kCharPropBaselineOffset);
    EXPECT_EQ(offset.choice, kMeasureAbsolute);
    EXPECT_EQ(offset.absolute, 0x20000);
    // The amount not chosen comes back with a neutral value: 0x10000, a factor of 1, for the
    // relative part here, and 0 for the absolute part in the tracking above.
    EXPECT_EQ(offset.relative, 0x10000);

    // The child shows the base's; its own value equal to the base's leaves no element.
    EXPECT_EQ(read(child, kCharPropTracking).relative, 0x8000);
    TValue other = measure(kMeasureRelative, 0x4000);
    EXPECT_EQ(At(child)->SetProperty(kCharPropTracking, &other, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(HasOwn(child, kCharPropTracking));
    // The child had 0x4000 of its own and now gets the 0x8000 that Body has. That takes out the
    // element and counts as a change; the same call once more finds nothing to do and returns 0.
    EXPECT_EQ(At(child)->SetProperty(kCharPropTracking, &relative, nullptr), kStatusStyleChanged);
    EXPECT_FALSE(HasOwn(child, kCharPropTracking));
    EXPECT_EQ(At(child)->SetProperty(kCharPropTracking, &relative, nullptr), 0);

    // A measure record too short is refused and nothing stored.
    const int32_t shortRecord = 0x1234;
    // Four bytes are less than a measure record, so the size has to be checked before any field is
    // read.
    TValue cut(kTypeMeasureValue, &shortRecord, sizeof shortRecord, false);
    EXPECT_EQ(At(child)->SetProperty(kCharPropTracking, &cut, nullptr), kStatusPropertyRefused);
    EXPECT_FALSE(HasOwn(child, kCharPropTracking));
}

// Style bits taken over from a piece are stored relative to the style's own base.
TEST_F(CharStyleTest, DefiningStyleBitsStoresThemAgainstTheBase) {
    const int32_t body = Add(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const TOnOffStyleBits bits{kStyleItalic, 0};
        a->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    });
    // Target starts without elements on a base that is italic. Source is bold and based elsewhere,
    // so taking over its bits needs both a bit switched on and one switched off.
    const int32_t target = Add(u"Target", body);
    const int32_t source = Add(u"Source", 0, &FillSizeAndBold);
    // Gives an empty pair when the element is missing or has another size, so that a check on a
    // missing element fails by its value.
    auto ownPair = [&] {
        TStyleOwnData own(At(target));
        TOnOffStyleBits pair;
        const int32_t n =
            own.Get()->GetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        return n == static_cast<int32_t>(sizeof pair) ? pair : TOnOffStyleBits{};
    };
    // From a piece's style: its resolved bits, bold here, and the base's italic switched off.
    EXPECT_EQ(At(target)->DefineProperty(kCharPropStyleBits, 0, nullptr, At(source), nullptr),
              kStatusStyleChanged);
    // Only bold was taken over, but storing just that would leave Body's italic showing. The pair
    // therefore also switches italic off, and the resolved bits equal those of Source: bold alone.
    EXPECT_EQ(ownPair().on, kStyleBold);
    EXPECT_EQ(ownPair().off, kStyleItalic);
    EXPECT_EQ(At(target)->GetStyleInfo(0)->styleBits, kStyleBold);
    // From the piece itself (here a style answering its bits as a pair): the same base's bits
    // leave no element.
    TToken piece(At(body), nullptr);
    // The bits now come from Body, which is also the base. There is no difference left to store,
    // so the element is removed and italic is inherited.
    EXPECT_EQ(At(target)->DefineProperty(kCharPropStyleBits, 0, &piece, nullptr, nullptr),
              kStatusStyleChanged);
    EXPECT_FALSE(HasOwn(target, kCharPropStyleBits));
    EXPECT_EQ(At(target)->GetStyleInfo(0)->styleBits, kStyleItalic);
    // The style object's own properties are not taken over; nothing to take from is refused.
    EXPECT_EQ(At(target)->DefineProperty(kCCharStyleClassTag, 0, &piece, nullptr, nullptr), 0);
    EXPECT_EQ(At(target)->DefineProperty(0x147411A, 0, &piece, nullptr, nullptr), 0);
    // With neither a piece nor a style there is no source for the value, and the call is refused
    // without an exception.
    EXPECT_EQ(At(target)->DefineProperty(kCharPropStyleBits, 0, nullptr, nullptr, nullptr),
              kStatusPropertyRefused);
}

// The fonts and style metrics a record names are entries of the same sheet: each element keeps
// one use of its entry.
TEST_F(CharStyleTest, UsesOfTheEntriesARecordNames) {
    const int32_t body = Add(u"Body", 0);
    const int32_t font = Add(nullptr, 0);
    const int32_t metricA = Add(nullptr, 0);
    const int32_t metricB = Add(nullptr, 0);
    const int32_t styled = Add(u"Styled", body);
    TTaggedMallocAccess record(0);
    const int32_t reference = StyleReference(0, font);
    record.SetTypedData(kCharPropFont, kTypeTextStyleRef, &reference, sizeof reference);
    const int16_t metrics[2] = {static_cast<int16_t>(metricA), static_cast<int16_t>(metricB)};
    record.SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    // The counts are taken before the first call, because the entries may already have uses. The
    // checks compare only with these numbers.
    const int32_t before[] = {sheet->UseCountAt(font), sheet->UseCountAt(metricA),
                              sheet->UseCountAt(metricB), sheet->UseCountAt(body)};
    At(styled)->UseFreeRefs(true, &record);
    EXPECT_EQ(sheet->UseCountAt(font), before[0] + 1);
    EXPECT_EQ(sheet->UseCountAt(metricA), before[1] + 1);
    EXPECT_EQ(sheet->UseCountAt(metricB), before[2] + 1);
    EXPECT_EQ(sheet->UseCountAt(body), before[3]) << "the base is no entry the record names";
    // Called with the same record, this must give back exactly what the first call took. If the
    // record changed in between, the counts of the old and new entries would no longer add up.
    At(styled)->UseFreeRefs(false, &record);
    EXPECT_EQ(sheet->UseCountAt(font), before[0]);
    EXPECT_EQ(sheet->UseCountAt(metricA), before[1]);
    EXPECT_EQ(sheet->UseCountAt(metricB), before[2]);
    // A reference past the sheet is left alone.
    const int32_t past = StyleReference(0, 999);
    record.SetTypedData(kCharPropFont, kTypeTextStyleRef, &past, sizeof past);
    // The metrics are taken out so that the reference past the end is the only one left. The call
    // must pass over it without failing and without touching the former font.
    record.Remove(kCharPropStyleMetrics);
    At(styled)->UseFreeRefs(true, &record);
    EXPECT_EQ(sheet->UseCountAt(font), before[0]);
}

// The same entries, counted for a sheet's repair of its use counts.
TEST_F(CharStyleTest, UseCountsCollectTheFontsAndStyleMetrics) {
    const int32_t font = Add(nullptr, 0);
    const int32_t metric = Add(nullptr, 0);
    const int32_t styled = Add(u"Styled", 0, [](Sorvex::ITaggedAccess*) {});
    TStyleOwnData own(At(styled));
    ASSERT_NE(own.Get(), nullptr);
    const int32_t requested = StyleReference(0, font);
    own.Get()->SetTypedData(kCharPropFont, kTypeTextStyleRef, &requested, sizeof requested);
    // The same entry is named under two tags. Each element counts for itself, so the font is
    // expected with 2 uses and not 1.
    own.Get()->SetTypedData(kCharPropResolvedFont, kTypeTextStyleRef, &requested, sizeof requested);
    const int16_t metrics[1] = {static_cast<int16_t>(metric)};
    own.Get()->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    TStyleUseCounts counts;
    At(styled)->CollectUseCounts(&counts);
    At(styled)->CollectUseCounts(nullptr); // nothing to count into
    EXPECT_EQ(counts.Count(font), 2) << "the requested and the resolved font";
    EXPECT_EQ(counts.Count(metric), 1);
    // Only the font and the metric appear; the style itself and its base are not counted among the
    // entries the record names.
    EXPECT_EQ(counts.All().size(), 2u);
}

TEST_F(CharStyleTest, TheFiveInterfacesAnswerByGuid) {
    const int32_t body = Add(u"Body", 0, &FillSizeAndBold);
    CCharStyle* s = At(body);
    // Values that differ from the defaults, so that an interface answering from the defaults and
    // not from this style would be noticed.
    Set(body, kCharPropLanguage, kTypeLanguage, 0x8009);
    Set(body, kCharPropHyphenMinWord, kTypeCharCount, 7);
    Set(body, kCharPropHorScale, kTypeScaleFraction, 0x18000);
    const TGUID ids[] = {Sorvex::kIID_INonTPXCharacterStyle, Sorvex::kIID_IHyphenationStyle,
                         Sorvex::kIID_ICharacterStyleToRStyle, TPX::kIID_IBasicCharacterStyle,
                         TPX::kIID_IExtendedCharacterStyle};
    for (const TGUID& id : ids) {
        IVLUnknown* i = s->AcquireInterface(id);
        ASSERT_NE(i, nullptr);
        // Every interface leads back to the same object.
        IVLUnknown* basic = i->AcquireInterface(TPX::kIID_IBasicCharacterStyle);
        // Both sides are cast to the same interface before they are compared. An object with
        // several bases has a different address for each of them, so the raw pointers could differ
        // although the object is the same.
        EXPECT_EQ(static_cast<TPX::IBasicCharacterStyle*>(basic),
                  static_cast<TPX::IBasicCharacterStyle*>(s));
        // Acquiring an interface adds a reference, so both the inner and the outer one are
        // released in each round.
        basic->Release();
        i->Release();
    }
    auto* nonTpx = static_cast<Sorvex::INonTPXCharacterStyle*>(
        s->AcquireInterface(Sorvex::kIID_INonTPXCharacterStyle));
    EXPECT_EQ(nonTpx->GetLanguage(), 0x8009);
    EXPECT_EQ(nonTpx->GetUnderlineCode(), kCodeUnderline);
    EXPECT_ERROR_STATUS(nonTpx->GetBaselineOffset(nullptr), kStatusMissing);
    // It starts as false and is expected as true, which shows that the call really writes it. The
    // null pointer above makes the same call throw.
    bool relative = false;
    EXPECT_EQ(nonTpx->GetBaselineOffset(&relative), 0);
    EXPECT_TRUE(relative);
    nonTpx->Release();
    auto* hyphen = static_cast<Sorvex::IHyphenationStyle*>(
        s->AcquireInterface(Sorvex::kIID_IHyphenationStyle));
    EXPECT_EQ(hyphen->GetMinimumWordLength(), 7);
    EXPECT_EQ(hyphen->GetFewestCharacters(), 2);
    hyphen->Release();
    auto* basic = static_cast<TPX::IBasicCharacterStyle*>(
        s->AcquireInterface(TPX::kIID_IBasicCharacterStyle));
    EXPECT_EQ(basic->GetSize(), 0x180000);
    EXPECT_TRUE(basic->GetBold());
    EXPECT_FALSE(basic->GetItalic());
    EXPECT_TRUE(basic->GetUnderline());
    basic->Release();
    auto* ext = static_cast<TPX::IExtendedCharacterStyle*>(
        s->AcquireInterface(TPX::kIID_IExtendedCharacterStyle));
    // The interface answers scales as floating point numbers: 0x18000 in 16.16 becomes 1.5, and
    // the untouched vertical scale 1.0.
    EXPECT_DOUBLE_EQ(ext->GetHorizontalScale(), 1.5);
    EXPECT_DOUBLE_EQ(ext->GetVerticalScale(), 1.0);
    EXPECT_ERROR_STATUS(ext->GetTracking(nullptr), kStatusMissing);
    EXPECT_FALSE(ext->GetExtendedFlag());
    ext->Release();
    auto* toStyle = static_cast<Sorvex::ICharacterStyleToRStyle*>(
        s->AcquireInterface(Sorvex::kIID_ICharacterStyleToRStyle));
    RStyle copy = toStyle->GetDrawingStyle();
    EXPECT_EQ(copy.GetSize(), 0x180000);
    EXPECT_EQ(copy.GetHorScale(), 0x18000);
    toStyle->Release();
    const TGUID other = {0x12345678, 0x1, 0x2, {0, 1, 2, 3, 4, 5, 6, 7}};
    // An id the style does not know gives null and no exception.
    EXPECT_EQ(s->AcquireInterface(other), nullptr);
}

// The program's own English texts of character styles.
class CharStyleTextsTest : public CharStyleTest {
protected:
    // The texts are loaded once the kernel is up, which is why they sit in an optional: as a plain
    // member they would be built before any SetUp had run.
    void SetUp() override {
        CharStyleTest::SetUp();
        resources.emplace();
    }
    void TearDown() override {
        // The texts go before the base is torn down, in reverse of SetUp.
        resources.reset();
        CharStyleTest::TearDown();
    }
    // A missing text gives a visible word, so the failure message tells it apart from a text that
    // exists but is empty.
    static std::u16string Text(int16_t list, int32_t index) {
        TempRef<CStr> text(NewResGetConstString(list, index, nullptr));
        return text.Get() ? text->ToUTF16() : u"<none>";
    }
    static std::u16string ValueName(int16_t list, uint32_t type, uint32_t data) {
        const TValue value(type, static_cast<uintptr_t>(data));
        CStr out;
        CStyle::GetStrFromValueList(list, &value, &out);
        return out.ToUTF16();
    }
    std::optional<TEnglishProgramResources> resources;
};

TEST_F(CharStyleTextsTest, TheStringListsOfCharacterStyles) {
    EXPECT_EQ(Text(3014, 1), u"Character Styles");
    EXPECT_EQ(Text(3014, 15), u"^0 (^1)");
    EXPECT_EQ(Text(3010, 7), u"English");
    EXPECT_EQ(Text(3010, 6), u"German");
    EXPECT_EQ(Text(3021, 2), u"Character style ");
    EXPECT_EQ(Text(3022, 2), u"Size ^0");
    EXPECT_EQ(Text(3023, 1), u"Bold");
    EXPECT_EQ(Text(3023, 16), u"Underline");
    EXPECT_EQ(Text(3028, 2), u"based on ^0");
    EXPECT_EQ(Text(700, 44), u"Variant of ^0");
    // A new text's language, the default, is the program's English (United States).
    EXPECT_EQ(ValueName(3015, kTypeLanguage, kDefaultLanguage), u"English (United States)");
    EXPECT_EQ(ValueName(3015, kTypeLanguage, 0x8006), u"German");
    EXPECT_EQ(ValueName(3018, kTypeEnumeration, kCodeDoubleUnderline), u"Double");
    EXPECT_EQ(ValueName(3019, kTypeEnumeration, kCodeAllCaps), u"All Capitals");
}

// The name is made from the base's name and the language, in the pattern "^0 (^1)": Body and
// English (United States) give "Body (English (United States))". The brackets double because the
// language name has its own.
TEST_F(CharStyleTextsTest, AStyleMadeToNameItselfIsNamedAfterItsBaseAndLanguage) {
    const int32_t body = Add(u"Body", 0);
    const int32_t made =
        sheet->AddStyleElement(kCNamingCharStyleClassTag, body, nullptr, nullptr, 0);
    CCharStyle* style = At(made);
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->Named());
    TempRef<CStr> name(style->Name(nullptr));
    ASSERT_NE(name.Get(), nullptr);
    EXPECT_EQ(name->ToUTF16(), u"Body (English (United States))");
    TStyleDataHeader header;
    ASSERT_TRUE(sheet->ReadHeader(made, &header));
    // The naming class matters only while the element is made. The header must hold the ordinary
    // class, together with the index of the new name.
    EXPECT_EQ(header.styleClass, kCCharStyleClassTag);
    EXPECT_EQ(header.nameIndex, style->NameIndex());
}

// An own record explained clause by clause, in the fixed order, each from its text with the
// value put in; an element stored under another type than expected gives no clause.
TEST_F(CharStyleTextsTest, ExplanationOfAnOwnRecord) {
    TTaggedMallocAccess data(0);
    const Fixed size = 0x180000;
    data.SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    // 0x8 stands in both words, and the explanation reads that as inverting the bit, shown as
    // Outline. 0x10 stands only in the off word and gives "without Shadow". One pair thus covers
    // the three kinds of clauses for style bits.
    const TOnOffStyleBits bits{kStyleBold | kStyleItalic | 0x8, 0x10 | 0x8};
    data.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    const uint32_t underline = kCodeDoubleUnderline;
    // Stored before the case, but explained after it: the order of the clauses does not follow the
    // order in which the elements were put in.
    data.SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
    const uint32_t caseCode = kCodeAllCaps;
    data.SetTypedData(kCharPropCase, kTypeEnumeration, &caseCode, sizeof caseCode);
    const uint16_t language = kDefaultLanguage;
    data.SetTypedData(kCharPropLanguage, kTypeLanguage, &language, sizeof language);
    const uint8_t off = 0;
    data.SetTypedData(kCharPropHyphenate, kTypeBoolean, &off, sizeof off);
    const int16_t fewest = 3;
    data.SetTypedData(kCharPropHyphenFewest, kTypeCharCount, &fewest, sizeof fewest);
    const int32_t wrongType = 0x20000; // the drawing shift under another type: no clause
    data.SetTypedData(kCharPropDrawShift, kTypeInt32, &wrongType, sizeof wrongType);
    CStr separator(u", ");
    CStr scratch;
    CStr result;
    TTextExplParams params;
    params.separator = &separator;
    params.scratch = &scratch;
    params.result = &result;
    // No clause has been written yet, so the separator must not be put before the first one.
    params.first = true;
    params.data = &data;
    EXPECT_EQ(ErrorStatusOf([&] { CCharStyle::ExplainExceptions(sheet, &params); }), 0);
    EXPECT_EQ(result.ToUTF16(),
              u"Size 24, with Bold, Italic; without Shadow; inverting Outline; Case All Capitals, "
              u"Underline Double, Language English (United States), Do not hyphenate, At least 3 "
              u"characters beside a hyphen");
}

TEST_F(CharStyleTextsTest, ExplanationOfAWholeStyleAndTheKindsName) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(u"Child", body, &FillSizeAndBold);
    auto text = [&](int32_t index, uint32_t tag) {
        TValue out;
        EXPECT_EQ(At(index)->GetProperty(tag, &out, nullptr, false), 0);
        TempRef<CStr> s(out.AcquireStr());
        return s.Get() ? s->ToUTF16() : u"<none>";
    };
    // A whole style begins with its kind and the name of its base, followed by its own elements.
    // Body hangs from the group and has no elements, so only the opening words remain, with their
    // trailing space.
    EXPECT_EQ(text(child, kCharPropExplanation),
              u"Character style Body, Size 24, with Bold; Underline Single");
    EXPECT_EQ(text(body, kCharPropExplanation), u"Character style ");
    EXPECT_EQ(text(child, kCharPropKindName), u"Character style");
}

TEST_F(CharStyleTextsTest, ANewStyleIsBasedOnTheDefaultAndNamed) {
    const int32_t standard = Add(u"Standard", 0);
    // Must be set before the new style is initialized, because that is where its base comes from.
    sheet->SetDefaultCharStyle(standard);
    // A new unnamed entry that came with stored style metrics.
    const int32_t made = Add(nullptr, 0, [](Sorvex::ITaggedAccess* a) {
        const int16_t metrics[2] = {3, 4};
        a->SetTypedData(kCharPropStyleMetrics, 0x80045080, metrics, sizeof metrics);
    });
    CCharStyle* style = At(made);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->BasedUpon(), kCharStyleGroup);
    // The call returns the flags it was given. With them the style moves from the group to the
    // default style, loses the metrics it came with and gets a name.
    EXPECT_EQ(style->InitializeNew(kNewStyleEntered | kNewStyleNoParent, nullptr, nullptr, nullptr),
              kNewStyleEntered | kNewStyleNoParent);
    EXPECT_EQ(style->BasedUpon(), standard);
    EXPECT_FALSE(HasOwn(made, kCharPropStyleMetrics));
    ASSERT_TRUE(style->Named());
    EXPECT_EQ(TempRef<CStr>(style->Name(nullptr))->ToUTF16(), u"Unnamed Style");
    // Without the flags nothing of that happens; the default style stays on its own.
    const int32_t plain = Add(nullptr, 0);
    EXPECT_EQ(At(plain)->InitializeNew(0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(At(plain)->BasedUpon(), kCharStyleGroup);
    EXPECT_FALSE(At(plain)->Named());
    // Basing the default style on the default would make it its own base, so it stays on the group
    // even though the flag asks for a parent.
    EXPECT_EQ(At(standard)->InitializeNew(kNewStyleNoParent, nullptr, nullptr, nullptr),
              kNewStyleNoParent);
    EXPECT_EQ(At(standard)->BasedUpon(), kCharStyleGroup);
}

TEST_F(CharStyleTextsTest, LanguageNames) {
    EXPECT_EQ(TempRef<CStr>(CCharStyle::LanguageName(kDefaultLanguage))->ToUTF16(),
              u"English (United States)");
    EXPECT_EQ(TempRef<CStr>(CCharStyle::LanguageName(0x7007))->ToUTF16(), u"English");
    EXPECT_EQ(TempRef<CStr>(CCharStyle::LanguageName(0x4006))->ToUTF16(), u"German (Switzerland)");
    // A code without a known name is shown as its decimal number: 0x70FE is 28926.
    EXPECT_EQ(TempRef<CStr>(CCharStyle::LanguageName(0x70FE))->ToUTF16(), u"28926");
}

// Typed tracking: a number or points set an absolute amount, a percentage a relative one; a
// bad unit, the automatic word or nothing are refused and the tracking stays.
TEST_F(CharStyleTextsTest, TypedTextSetsTracking) {
    const int32_t body = Add(u"Body", 0);
    struct Case {
        const char16_t* text;
        int32_t status;
        TTrackInfo now;
    };
    // The rows build on one another, as they all set the same style. "12 pt" returns 0 because
    // "12" has already stored 12 points, and the refused rows must still show the 150% set before
    // them, 0x18000 with the relative mark.
    const Case cases[] = {
        {u"12", kStatusStyleChanged, {0xC0000, 0, 0}},
        {u"12 pt", 0, {0xC0000, 0, 0}},
        {u"-1.5 pt", kStatusStyleChanged, {-0x18000, 0, 0}},
        {u"150%", kStatusStyleChanged, {0x18000, 1, 0}},
        {u"12 mm", static_cast<int32_t>(0x8006A018), {0x18000, 1, 0}},
        {u"Auto", kStatusPropertyRefused, {0x18000, 1, 0}},
        {u" ", kStatusPropertyRefused, {0x18000, 1, 0}},
        {u"40000 pt", kStatusPropertyRefused, {0x18000, 1, 0}}, // beyond 16.16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        TempRef<CStr> text(new CStr(c.text));
        TValue typed(text.Get(), kTypeCStr);
        // Both sides are compared as unsigned, since failing statuses such as 0x8006A018 have the
        // top bit set and would be negative as signed numbers.
        EXPECT_EQ(static_cast<uint32_t>(At(body)->SetProperty(kCharPropTracking, &typed, nullptr)),
                  static_cast<uint32_t>(c.status));
        EXPECT_EQ(At(body)->GetStyleInfo(0)->tracking, c.now);
    }
}

} // namespace
