// Paragraph styles in a text style sheet: resolution along the bases with the tabs merged in,
// the limits of the property table, line spacing, drop capitals, tab changes and the tab cache
// of one line width; and the sheet's side: the group placeholders, the defaults, the inventory
// and the character style a paragraph style still reads.
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/text_expl_params.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/module_resources.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Whole points as a 16.16 fixed number: Pt(36) is 0x240000. The product is an int, so n must stay
// from -32768 to 32767; the largest used here is 10000.
constexpr Fixed Pt(int n) {
    return static_cast<Fixed>(n * 65536);
}

// The usual path is: AddPara stores a style element and gives its index, At builds or finds the
// style for that index, and GetStyleInfo resolves its record along the bases. Changes go through
// Set or through the sheet, and own data are inspected with OwnTabs or TStyleOwnData. The sheet
// stands alone, without a cluster.
class ParaStyleTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
    }
    void TearDown() override {
        // The sheet goes before the document it was attached to, and both before the kernel is
        // taken down.
        sheet->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // A null name makes an unnamed style, and base 0 puts the style directly under its group. The
    // filled record is stored exactly as written: no property limit is applied and no use is added
    // for a style it names. The tests of clamping, damaged references and use repair depend on
    // that; use Set where limits and uses must be kept.
    int32_t Add(uint32_t kind, const char16_t* name, int32_t base,
                const std::function<void(Sorvex::ITaggedAccess*)>& fill = nullptr) {
        std::vector<uint8_t> data;
        if (fill) {
            TTaggedMallocAccess access(0);
            fill(&access);
            // The bytes are copied out because the access object that owns them ends with this
            // block.
            data.assign(access.Buffer(), access.Buffer() + access.BufferSize());
        }
        CStr n(name ? name : u"");
        return sheet->AddStyleElement(kind, base, name ? &n : nullptr, data.data(),
                                      static_cast<uint32_t>(data.size()));
    }
    int32_t AddPara(const char16_t* name, int32_t base,
                    const std::function<void(Sorvex::ITaggedAccess*)>& fill = nullptr) {
        return Add(kCParaStyleClassTag, name, base, fill);
    }
    // Gives null when the element at the index isn't a paragraph style, so a test that may meet
    // one asserts the pointer first.
    CParaStyle* At(int32_t index) {
        return dynamic_cast<CParaStyle*>(sheet->StyleAt(index, kCParaStyleClassTag));
    }
    // The 32-bit data are widened without sign, so negative numbers arrive as their 32-bit
    // pattern: -1 becomes 0xFFFFFFFF. The result is 0x3C028 when something changed; a value
    // outside the limits is thrown as an exception instead.
    int32_t Set(int32_t index, uint32_t tag, uint32_t type, uint32_t data) {
        TValue v(type, static_cast<uintptr_t>(data));
        return At(index)->SetProperty(tag, &v, nullptr);
    }
    // Reads the style's own tab element and nothing inherited, with removal entries of kind
    // kTabNone included. An absent element gives an empty list. The own data must stay open until
    // the bytes are copied, since the found pointer leads into them.
    std::vector<TRTabInfo> OwnTabs(int32_t index) {
        TStyleOwnData own(At(index));
        std::vector<TRTabInfo> tabs;
        int32_t size = 0;
        const void* p = own.Get()->FindTyped(kParaPropTabs, kTypeTabList, &size, false);
        if (p) {
            tabs.resize(static_cast<size_t>(size) / sizeof(TRTabInfo));
            std::memcpy(tabs.data(), p, tabs.size() * sizeof(TRTabInfo));
        }
        return tabs;
    }

    CMivoDocument* document = nullptr;
    // Elements are numbered from 1 in the order in which they are added; one test relies on the
    // third being 3.
    CTextStyles* sheet = nullptr;
};

// Writes the tabs in the order given, without sorting or checking them. The list is taken by value
// so that callers can pass braces.
void PutTabs(Sorvex::ITaggedAccess* a, std::vector<TRTabInfo> tabs) {
    a->SetTypedData(kParaPropTabs, kTypeTabList, tabs.data(),
                    static_cast<uint32_t>(tabs.size() * sizeof(TRTabInfo)));
}

// Each value checked here is what a style without data or base gets, and so what a child falls
// back to at the end of its chain.
TEST_F(ParaStyleTest, RootStyleHasTheDefaults) {
    const int32_t body = AddPara(u"Body", 0);
    CParaStyle* s = At(body);
    ASSERT_NE(s, nullptr);
    // Base 0 was passed in, but the style reports the paragraph group as its base.
    EXPECT_EQ(s->BasedUpon(), kParaStyleGroup);
    const TRParaProp* r = s->GetStyleInfo(0);
    EXPECT_EQ(r->defaultTab, (TRTabInfo{Pt(36), kTabLeft, 0}));
    // Kind 0 with 0x10000 is 100 % of the line height; later tests write this same default with
    // kSpacingFraction.
    EXPECT_EQ(r->lineSpacing, (TRLineInfo{0, 0x10000}));
    EXPECT_EQ(r->dropCaps, (TDropCaps{1, 1, 1, 0x10000}));
    EXPECT_EQ(r->breakBefore, kParaCodeNone);
    EXPECT_EQ(r->justMin, 0x10000);
    EXPECT_EQ(r->linesAtEnd, 1);
    EXPECT_EQ(r->columns, 1);
    EXPECT_TRUE(r->tabs.empty());
    EXPECT_EQ(s->GetStyleInfo(0), r); // the style's own record, not a copy
}

// The child has no data at all, so whatever it answers has come from the base.
TEST_F(ParaStyleTest, EmptyOwnRecordResolvesToTheBaseTabsIncluded) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const Fixed indent = Pt(20);
        a->SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &indent, sizeof indent);
        const TRLineInfo spacing{kSpacingPoints, Pt(14)};
        a->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &spacing, sizeof spacing);
        const uint32_t centred = 0x63656E74;
        a->SetTypedData(kParaPropAlignment, kTypeEnumeration, &centred, sizeof centred);
        // Stored out of order, the negative tab last, and still counted as one negative tab after
        // resolution.
        PutTabs(a, {{Pt(50), kTabRight, u'.'}, {-Pt(72), kTabLeft, 0}});
    });
    const int32_t child = AddPara(u"Child", body);
    const TRParaProp* b = At(body)->GetStyleInfo(0);
    const TRParaProp* c = At(child)->GetStyleInfo(0);
    EXPECT_TRUE(*b == *c);
    EXPECT_EQ(c->tabs, b->tabs);
    EXPECT_NE(c->tabs.data(), b->tabs.data()); // a copy of its own
    EXPECT_EQ(c->leftIndent, Pt(20));
    // The code stored above resolves to the number 1.
    EXPECT_EQ(c->alignment, 1);
    EXPECT_EQ(c->negativeTabs, 1);
}

// The two lists are merged by position. The own removal at 30 meets no base tab and vanishes, the
// one at 50 cancels the base's tab and vanishes with it, and 70 is placed before the base's 100.
// Two tabs remain.
TEST_F(ParaStyleTest, OwnKindZeroTabHidesTheBasesTab) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(50), kTabLeft, 0}, {Pt(100), kTabRight, 0}});
    });
    const int32_t child = AddPara(u"Child", body, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(30), kTabNone, 0}, {Pt(50), kTabNone, 0}, {Pt(70), kTabCentred, 0}});
    });
    const TRParaProp* r = At(child)->GetStyleInfo(0);
    ASSERT_EQ(r->tabs.size(), 2u);
    EXPECT_EQ(r->tabs[0], (TRTabInfo{Pt(70), kTabCentred, 0}));
    EXPECT_EQ(r->tabs[1], (TRTabInfo{Pt(100), kTabRight, 0}));
    EXPECT_EQ(r->TabAt(Pt(50)), nullptr);
    EXPECT_NE(r->TabAt(Pt(100)), nullptr);
}

// A negative position is measured back from the line width: at 500 points, -72 becomes 428. A tab
// is already set there, so the two count as one and the array has 2 entries. At 300 points it
// becomes 228, and 100, 228 and 428 make 3.
TEST_F(ParaStyleTest, NegativeTabsCountFromTheRightEdgeOnce) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{-Pt(72), kTabRight, 0}, {Pt(100), kTabLeft, 0}, {Pt(428), kTabLeft, 0}});
    });
    const TRParaProp* r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(r->negativeTabs, 1);
    // The array belongs to the record and is made again for another width, so these entries are
    // read before the call with 300.
    const TRTabInfo* t = r->TransformTabs(Pt(500));
    ASSERT_EQ(r->TabCount(Pt(500)), 2);
    EXPECT_EQ(t[0].position, Pt(100));
    EXPECT_EQ(t[1].position, Pt(428));
    // Another width makes the array again.
    EXPECT_EQ(r->TransformTabs(Pt(300))[1].position, Pt(228));
    EXPECT_EQ(r->TabCount(Pt(300)), 3);
}

// Adding a width of -1 point to a position 0x500 above the smallest 32-bit number would pass below
// the range. That tab is left out rather than wrapped round to a large positive position, and only
// the one at 10 points remains.
TEST_F(ParaStyleTest, PositionsPastTheNumberRangeHaveNoPlace) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{INT32_MIN + 0x500, kTabLeft, 0}, {Pt(10), kTabLeft, 0}});
    });
    const TRParaProp* r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(r->TabCount(-Pt(1)), 1);
    EXPECT_EQ(r->TransformTabs(-Pt(1))[0].position, Pt(10));
    XTabListCache* cache = At(body)->AcquireTabCache(-Pt(1));
    // The cache goes further than the array: for this negative width it holds no tab at all.
    EXPECT_EQ(cache->Count(), 0);
    cache->Release();
}

TEST_F(ParaStyleTest, DamagedReferencesHoldNoUses) {
    // A record naming the style itself, and a paragraph style, as its character style.
    const int32_t other = AddPara(nullptr, 0);
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t self = AddPara(nullptr, 0, [&](Sorvex::ITaggedAccess* a) {
        // The index can be written before the style exists because two styles were added before
        // it; the assertion after this call guards that assumption.
        const int32_t reference = 3; // this style's own index
        a->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference, sizeof reference);
        const int32_t linked = other;
        a->SetTypedData(kParaPropOldCharStyle, kTypeStyleRef, &linked, sizeof linked);
    });
    ASSERT_EQ(self, 3);
    const int32_t otherUses = sheet->UseCountAt(other);
    // Replacing a reference normally gives back the use of the style named before. Here that is
    // the style itself, and giving back a use it never took would delete it in the middle of its
    // own change.
    EXPECT_EQ(Set(self, kParaPropCharStyle, kTypeStyleRef, static_cast<uint32_t>(text)), 0x3C028);
    EXPECT_TRUE(sheet->Elements()->ElementValid(self));
    EXPECT_EQ(At(self)->GetStyleInfo(0)->charStyle, text);
    sheet->DeleteAt(self);
    // Deleting the style must not take a use from the paragraph style that it names wrongly as a
    // character style.
    EXPECT_EQ(sheet->UseCountAt(other), otherUses);
}

// Resolution reads a reference under the old tag too, so the style looks the same before and after
// the update; only the own data show that the element moved.
TEST_F(ParaStyleTest, OldCharacterStyleTagMovesOnFormatUpdate) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t body = AddPara(u"Body", 0, [&](Sorvex::ITaggedAccess* a) {
        const int32_t reference = text;
        a->SetTypedData(kParaPropOldCharStyle, kTypeStyleRef, &reference, sizeof reference);
    });
    EXPECT_EQ(At(body)->GetStyleInfo(0)->charStyle, text);
    EXPECT_TRUE(At(body)->UpdateFormat());
    // The second call finds nothing under the old tag and reports no change, so the update can be
    // run again without effect.
    EXPECT_FALSE(At(body)->UpdateFormat());
    TStyleOwnData own(At(body));
    int32_t size = 0;
    EXPECT_EQ(own.Get()->Find(kParaPropOldCharStyle, &size, nullptr, false), nullptr);
    EXPECT_NE(own.Get()->Find(kParaPropCharStyle, &size, nullptr, false), nullptr);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->charStyle, text);
}

// The answer works as two bits, 1 for a character property and 2 for a paragraph property. A tag
// in both tables gives 3 and one in neither gives 0.
TEST_F(ParaStyleTest, PropertyInfoTellsTheKinds) {
    EXPECT_EQ(sheet->PropertyInfo(kCharPropSize), 0x1);
    EXPECT_EQ(sheet->PropertyInfo(kParaPropLeftIndent), 0x2);
    EXPECT_EQ(sheet->PropertyInfo(kCCharStyleClassTag), 0x3); // both tables list it
    EXPECT_EQ(sheet->PropertyInfo(0x12345), 0);
}

// The values are written straight into the record, past the limits that Set would apply, as a
// stored document might hold them. Resolution brings 900 points down to 864 and 50 columns down to
// 9.
TEST_F(ParaStyleTest, StoredValuesAreClampedOnResolution) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const Fixed indent = Pt(900);
        a->SetTypedData(kParaPropRightIndent, kTypeParaPoints, &indent, sizeof indent);
        const uint8_t columns = 50;
        a->SetTypedData(kParaPropColumns, kTypeInt8, &columns, 1);
        const uint32_t bad = 0x41424344;
        a->SetTypedData(kParaPropAlignment, kTypeEnumeration, &bad, sizeof bad);
    });
    const TRParaProp* r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(r->rightIndent, Pt(864));
    EXPECT_EQ(r->columns, 9);
    EXPECT_EQ(r->alignment, 0); // an unknown code leaves the alignment
}

// A case that doesn't pass must make Set throw; its returned status is not looked at.
struct TParaLimitCase {
    uint32_t tag;
    uint32_t type;
    int32_t value;
    bool passes;
};

// The pairs sit on either side of a limit, which itself still passes: 864 points for an indent,
// 2048 either way for added space, 99 lines carried, 0x50000 or 500 % for justification. 0x1998 is
// just under a tenth and too small for the drop-capital scale.
TEST_F(ParaStyleTest, PropertyLimits) {
    const TParaLimitCase cases[] = {
        {kParaPropLeftIndent, kTypeParaPoints, Pt(864), true},
        {kParaPropLeftIndent, kTypeParaPoints, Pt(864) + 1, false},
        {kParaPropFirstIndent, kTypeParaPoints, -1, false},
        {kParaPropAddedLine, kTypeParaSigned, -Pt(2048), true},
        {kParaPropAddedBefore, kTypeParaSigned, Pt(2048) + 1, false},
        {kParaPropAddedAfter, kTypeParaSigned, -Pt(2048) - 1, false},
        {kParaPropLinesAtEnd, kTypeInt32, 0, true},
        {kParaPropLinesCarried, kTypeInt32, 99, true},
        {kParaPropLinesCarried, kTypeInt32, 100, false},
        {kParaPropColumns, kTypeInt32, 0, false},
        {kParaPropColumns, kTypeInt32, 50, true},
        {kParaPropJustMax, kTypeParaFraction, 0x50000, true},
        {kParaPropJustMax, kTypeParaFraction, 0x50001, false},
        {kParaPropJustMin, kTypeParaFraction, 0, false},
        {kParaPropColumnGap, kTypeParaPoints, Pt(10000), true},
        {kParaPropDropHeight, kTypeInt32, 20, false},
        {kParaPropDropScale, kTypeParaFraction, 0x1998, false},
    };
    const int32_t body = AddPara(u"Body", 0);
    // The cases share one style, and values that pass stay set for the cases after them.
    for (const TParaLimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value);
        bool threw = false;
        try {
            Set(body, c.tag, c.type, static_cast<uint32_t>(c.value));
        } catch (CException* e) {
            threw = true;
            // Exceptions are thrown as counted pointers, so the catcher has to give back the
            // reference.
            e->Release();
        }
        EXPECT_EQ(threw, !c.passes);
    }
    EXPECT_EQ(At(body)->GetStyleInfo(0)->columns, 9); // 50 stored, read as 9
}

// An unknown alignment code is thrown as an error here, unlike one found in a stored record, which
// resolves to 0. The linked style can be set to a style or to the code for none, and its use count
// follows.
TEST_F(ParaStyleTest, CodesAndLinkedStyle) {
    const int32_t body = AddPara(u"Body", 0);
    const int32_t other = AddPara(u"Other", 0);
    EXPECT_ERROR_STATUS(Set(body, kParaPropAlignment, kTypeEnumeration, 0x41424344),
                        kStatusBadAlignment);
    EXPECT_EQ(Set(body, kParaPropAlignment, kTypeEnumeration, kAlignCodeFullLast), 0x3C028);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->alignment, 4);
    const int32_t uses = sheet->UseCountAt(other);
    EXPECT_EQ(Set(body, kParaPropLinked, kTypeStyleRef, static_cast<uint32_t>(other)), 0x3C028);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->linkedStyle, other);
    EXPECT_EQ(sheet->UseCountAt(other), uses + 1); // the element keeps one use
    // The code for none drops the reference and gives back the use that the element held.
    EXPECT_EQ(Set(body, kParaPropLinked, kTypeEnumeration, kParaCodeNone), 0x3C028);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->linkedStyle, 0);
    EXPECT_EQ(sheet->UseCountAt(other), uses);
    // The same number is a valid code for the break before a paragraph, yet the linked style
    // refuses it: codes are checked per property.
    EXPECT_ERROR_STATUS(Set(body, kParaPropLinked, kTypeEnumeration, 0x6E787450), kStatusBadCode);
}

// 12 points at 1.5 give 18, plus 2 added is 20. An amount of 14 points ignores the line height,
// and 3 more make 17. A factor of 1 keeps an odd height exactly. Half of 12 less 10 would be -4,
// and the result stops at 0.
TEST_F(ParaStyleTest, CalculateLineSpacing) {
    struct TCase {
        TRLineInfo spacing;
        Fixed added;
        int32_t lineHeight;
        int32_t expected;
    } cases[] = {
        {{kSpacingFraction, 0x18000}, Pt(2), Pt(12), Pt(20)},
        {{kSpacingPoints, Pt(14)}, Pt(3), Pt(12), Pt(17)},
        {{kSpacingFraction, 0x10000}, 0, Pt(12) + 1, Pt(12) + 1},
        {{kSpacingFraction, 0x8000}, -Pt(10), Pt(12), 0},
    };
    for (const TCase& c : cases) {
        // A new unnamed style per case, so no spacing is carried over from the one before.
        const int32_t s = AddPara(nullptr, 0, [&](Sorvex::ITaggedAccess* a) {
            a->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &c.spacing, sizeof c.spacing);
            a->SetTypedData(kParaPropAddedLine, kTypeParaSigned, &c.added, sizeof c.added);
        });
        EXPECT_EQ(At(s)->CalculateLineSpacing(c.lineHeight, 0), c.expected);
        // Without spacing for display: the line height itself.
        EXPECT_EQ(At(s)->CalculateLineSpacing(Pt(12), kParaDisplayNoSpacing), Pt(12));
    }
}

// The depth may not exceed the height, and whichever is set last wins. From 3 and 3, setting the
// height to 2 pulls the depth down to 2; later, setting the depth to 4 pushes the height up to 4.
TEST_F(ParaStyleTest, DropCapitalHeightAndDepthAreCoupled) {
    const int32_t body = AddPara(u"Body", 0);
    EXPECT_EQ(Set(body, kParaPropDropHeight, kTypeInt32, 3), 0x3C028);
    EXPECT_EQ(Set(body, kParaPropDropDepth, kTypeInt32, 3), 0x3C028);
    EXPECT_EQ(Set(body, kParaPropDropHeight, kTypeInt32, 2), 0x3C028);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->dropCaps.height, 2);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->dropCaps.depth, 2);
    EXPECT_EQ(Set(body, kParaPropDropHeight, kTypeInt32, 3), 0x3C028);
    EXPECT_EQ(Set(body, kParaPropDropDepth, kTypeInt32, 4), 0x3C028);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->dropCaps.height, 4);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->dropCaps.depth, 4);
    EXPECT_TRUE(At(body)->GetStyleInfo(0)->dropCaps.On());
    // Back to the base's record: the element goes.
    const int32_t child = AddPara(u"Child", body);
    // A single member set on the child makes a whole drop-capital element of its own. Setting the
    // count back to 1 makes that element equal to the base's, and an element that says nothing new
    // is removed.
    EXPECT_EQ(Set(child, kParaPropDropCount, kTypeInt32, 2), 0x3C028);
    EXPECT_EQ(Set(child, kParaPropDropCount, kTypeInt32, 1), 0x3C028);
    TStyleOwnData own(At(child));
    int32_t size = 0;
    EXPECT_EQ(own.Get()->Find(kParaPropDropCaps, &size, nullptr, false), nullptr);
}

// A display flag gives a variant of the resolved record in which only the flagged part is reset:
// without indents the tab is still there, without tabs the first indent is still 20 points.
TEST_F(ParaStyleTest, DisplayFlagsChangeOnlyTheirFields) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const Fixed indent = Pt(20);
        a->SetTypedData(kParaPropFirstIndent, kTypeParaPoints, &indent, sizeof indent);
        PutTabs(a, {{Pt(50), kTabLeft, 0}});
        const uint32_t right = 0x72676874;
        a->SetTypedData(kParaPropAlignment, kTypeEnumeration, &right, sizeof right);
    });
    CParaStyle* s = At(body);
    const TRParaProp* plain = s->GetStyleInfo(0);
    const TRParaProp* noIndent = s->GetStyleInfo(kParaDisplayNoIndents);
    EXPECT_EQ(noIndent->firstIndent, 0);
    EXPECT_EQ(noIndent->tabs.size(), 1u);
    // A displayed record is kept, so asking again with the same flags gives the same pointer.
    EXPECT_EQ(s->GetStyleInfo(kParaDisplayNoIndents), noIndent);
    const TRParaProp* noTabs = s->GetStyleInfo(kParaDisplayNoTabs | kParaDisplayLeft);
    EXPECT_TRUE(noTabs->tabs.empty());
    EXPECT_EQ(noTabs->alignment, 0);
    EXPECT_EQ(noTabs->firstIndent, Pt(20));
    // The resolved record itself was not touched by the displays made from it.
    EXPECT_EQ(plain->alignment, 2);
    EXPECT_EQ(s->GetStyleInfo(0x1), plain); // flags outside 0x1F00 give the resolved record
}

// The steps build on one another in the child's own list, so their order matters. The base keeps
// its tab at 100 throughout, which is what the removal and the return to inheritance work against.
TEST_F(ParaStyleTest, TabChanges) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(100), kTabLeft, 0}});
    });
    const int32_t child = AddPara(u"Child", body);
    auto change = [&](int32_t index, std::vector<std::pair<uint32_t, TValue>> elements,
                      bool direct) {
        TRecord request(1);
        for (auto& e : elements)
            request.AddElement(e.first, &e.second, true);
        TStyleOwnData own(At(index));
        const int32_t status =
            CParaStyle::DoTabChange(&request, At(index), own.Get(), sheet, direct);
        // DoTabChange is called directly and works on the own data only. The resolved record has
        // to be dropped here, or GetStyleInfo could still answer with the tabs from before.
        At(index)->Invalidate(kParaPropTabChange, 0);
        return status;
    };
    auto pos = [](Fixed p) { return TValue(kTypeParaSigned, static_cast<uintptr_t>(p)); };
    auto kind = [](uint32_t code) { return TValue(kTypeEnumeration, code); };
    // New, move, retype, remove in the child's own list.
    EXPECT_EQ(change(child, {{kTabElementPosition, pos(Pt(40))}}, false), 0x3C028);
    // A position alone makes a new tab, and without a kind it is a left tab. The base's tab at 100
    // isn't copied into the own list.
    EXPECT_EQ(OwnTabs(child), (std::vector<TRTabInfo>{{Pt(40), kTabLeft, 0}}));
    // An old position with a new one moves the tab; its kind and fill character stay.
    EXPECT_EQ(change(child,
                     {{kTabElementOldPosition, pos(Pt(40))}, {kTabElementPosition, pos(Pt(60))}},
                     false),
              0x3C028);
    EXPECT_EQ(OwnTabs(child), (std::vector<TRTabInfo>{{Pt(60), kTabLeft, 0}}));
    // An old position with a kind changes the tab where it stands.
    EXPECT_EQ(
        change(child,
               {{kTabElementOldPosition, pos(Pt(60))}, {kTabElementKind, kind(kTabCodeDecimal)}},
               false),
        0x3C028);
    EXPECT_EQ(OwnTabs(child), (std::vector<TRTabInfo>{{Pt(60), kTabDecimal, 0}}));
    // Removing the base's tab leaves a removal entry that hides it.
    EXPECT_EQ(
        change(child,
               {{kTabElementOldPosition, pos(Pt(100))}, {kTabElementKind, kind(kTabCodeNone)}},
               false),
        0x3C028);
    EXPECT_EQ(OwnTabs(child),
              (std::vector<TRTabInfo>{{Pt(60), kTabDecimal, 0}, {Pt(100), kTabNone, 0}}));
    // The removal entry exists only in the own list; in the resolved record no tab is found at
    // 100.
    EXPECT_EQ(At(child)->GetStyleInfo(0)->TabAt(Pt(100)), nullptr);
    // Inheriting it again, directly on the sheet's style.
    EXPECT_EQ(change(child,
                     {{kTabElementOldPosition, pos(Pt(100))},
                      {kTabElementInherited, TValue(kTypeBoolean, 1u)}},
                     true),
              0x3C028);
    // Inheriting takes away the own removal entry, and the base's tab shows through again.
    EXPECT_NE(At(child)->GetStyleInfo(0)->TabAt(Pt(100)), nullptr);
    // A move of a tab that is not there changes nothing.
    EXPECT_EQ(change(child,
                     {{kTabElementOldPosition, pos(Pt(7))}, {kTabElementPosition, pos(Pt(8))}},
                     false),
              0);
    // Left open by the rules: a retype at an old position without a tab makes the tab there.
    EXPECT_EQ(change(child,
                     {{kTabElementOldPosition, pos(Pt(9))}, {kTabElementKind, kind(kTabCodeRight)}},
                     true),
              0x3C028);
    // So an old position without a tab is treated differently by the two requests: a move does
    // nothing and returns 0, while a retype creates a tab.
    EXPECT_NE(At(child)->GetStyleInfo(0)->TabAt(Pt(9)), nullptr);
}

// Neither the child nor its base has a tab, so each request fails because of its elements or
// because nothing lies at the position it names.
TEST_F(ParaStyleTest, TabChangeErrors) {
    const int32_t body = AddPara(u"Body", 0);
    const int32_t child = AddPara(u"Child", body);
    auto change = [&](std::vector<std::pair<uint32_t, TValue>> elements, bool direct) {
        TRecord request(1);
        for (auto& e : elements)
            request.AddElement(e.first, &e.second, true);
        TStyleOwnData own(At(child));
        // The change is expected to throw, so its returned status is dropped and the status of the
        // exception is compared instead.
        return ErrorStatusOf(
            [&] { CParaStyle::DoTabChange(&request, At(child), own.Get(), sheet, direct); });
    };
    auto pos = [](Fixed p) { return TValue(kTypeParaSigned, static_cast<uintptr_t>(p)); };
    const TValue yes(kTypeBoolean, 1u);
    struct TCase {
        std::vector<std::pair<uint32_t, TValue>> elements;
        bool direct;
        uint32_t status;
    };
    // Refused in turn: a kind without a position, a new tab with the kind for removal, a new tab
    // that is to be inherited, an old position with nothing to do there, inheriting where there is
    // no own entry, an element tag that is not known, and a kind code that is not known.
    const TCase cases[] = {
        {{{kTabElementKind, TValue(kTypeEnumeration, kTabCodeRight)}}, false, 0x81475048},
        {{{kTabElementPosition, pos(Pt(5))},
          {kTabElementKind, TValue(kTypeEnumeration, kTabCodeNone)}},
         false,
         0x81475038},
        {{{kTabElementPosition, pos(Pt(5))}, {kTabElementInherited, yes}}, false, 0x81475038},
        {{{kTabElementOldPosition, pos(Pt(5))}}, true, 0x81475038},
        {{{kTabElementOldPosition, pos(Pt(5))}, {kTabElementInherited, yes}}, true, 0x81475058},
        {{{kTabElementPosition, pos(Pt(5))}, {0x7D01A, yes}}, true, 0x8003B018},
        {{{kTabElementPosition, pos(Pt(5))},
          {kTabElementKind, TValue(kTypeEnumeration, 0x41424344u)}},
         true,
         0x8007D118},
    };
    // The requests share one child, which works because each is refused.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        EXPECT_EQ(static_cast<uint32_t>(change(c.elements, c.direct)), c.status);
    }
}

// The cache is built by hand here, without a style, to test the search for one line width. NextTab
// looks for a stop strictly after the given position and returns false when the line has none;
// kind and fill may be passed as null.
TEST_F(ParaStyleTest, TabCacheStops) {
    const TRTabInfo defaultTab{Pt(36), kTabLeft, 0};
    const TRTabInfo tabs[] = {{-Pt(20), kTabRight, 0}, {Pt(350), kTabLeft, 0}};
    // On a line of 300 points, -20 becomes 280. The tab at 350 lies past the end of the line.
    auto* cache = new XTabListCache(Pt(300), defaultTab, 2, tabs);
    int32_t at = 0;
    int16_t kind = 0;
    EXPECT_TRUE(cache->NextTab(Pt(100), &at, &kind, nullptr));
    EXPECT_EQ(at, Pt(280));
    EXPECT_EQ(kind, kTabRight);
    // With a tab set at 350 there are no automatic stops before it: the next multiple of 36 after
    // 280 would be 288, still within the line, yet the following search finds nothing.
    EXPECT_FALSE(cache->AutomaticTabs());
    EXPECT_FALSE(cache->NextTab(Pt(280), &at, nullptr, nullptr));
    cache->Release();

    cache = new XTabListCache(Pt(300), defaultTab, 0, nullptr);
    EXPECT_TRUE(cache->NextTab(Pt(40), &at, &kind, nullptr));
    // Without set tabs the stops are multiples of the default distance: after 40 comes 72.
    EXPECT_EQ(at, Pt(72));
    EXPECT_FALSE(cache->NextTab(Pt(290), &at, nullptr, nullptr)); // 324 is beyond the line
    cache->Release();

    // A distance of 0 or below gives no automatic tabs.
    cache = new XTabListCache(Pt(300), TRTabInfo{0, kTabLeft, 0}, 0, nullptr);
    EXPECT_FALSE(cache->NextTab(0, &at, nullptr, nullptr));
    cache->Release();

    // A removal tab takes out the tab at its position; one at a free position is dropped.
    const TRTabInfo more[] = {{Pt(50), kTabLeft, 0}, {Pt(50), kTabNone, 0}, {Pt(60), kTabNone, 0}};
    cache = new XTabListCache(Pt(300), defaultTab, 3, more);
    EXPECT_EQ(cache->Count(), 0);
    cache->Release();
}

// A second request for the same width shares the first cache, and each request takes a reference
// of its own, so both must be released.
TEST_F(ParaStyleTest, StyleHandsOutItsTabCache) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(50), kTabLeft, 0}});
    });
    XTabListCache* a = At(body)->AcquireTabCache(Pt(300));
    XTabListCache* b = At(body)->AcquireTabCache(Pt(300));
    EXPECT_EQ(a, b);
    int32_t at = 0;
    EXPECT_TRUE(a->NextTab(0, &at, nullptr, nullptr));
    EXPECT_EQ(at, Pt(50));
    a->Release();
    b->Release();
}

// A root style has no style to inherit from and refuses the question. The child answers true while
// it has no left indent of its own and false once one is set.
TEST_F(ParaStyleTest, InheritedFlags) {
    const int32_t body = AddPara(u"Body", 0);
    const int32_t child = AddPara(u"Child", body);
    TValue out;
    EXPECT_EQ(At(body)->GetProperty(0x149A04A, &out, nullptr, false), kStatusPropertyRefused);
    TValue flag;
    EXPECT_EQ(At(child)->GetProperty(0x149A04A, &flag, nullptr, false), 0);
    EXPECT_TRUE(flag.GetBoolean());
    Set(child, kParaPropLeftIndent, kTypeParaPoints, static_cast<uint32_t>(Pt(10)));
    TValue after;
    EXPECT_EQ(At(child)->GetProperty(0x149A04A, &after, nullptr, false), 0);
    EXPECT_FALSE(after.GetBoolean());
    TValue tableOnly;
    EXPECT_EQ(At(child)->GetProperty(0x149A21A, &tableOnly, nullptr, false), 0);
    // This property still answers true after the indent was set: it doesn't depend on that
    // element.
    EXPECT_TRUE(tableOnly.GetBoolean());
    TValue refused;
    EXPECT_EQ(At(child)->GetProperty(0x147540A, &refused, nullptr, false), kStatusPropertyRefused);
}

// ---- the sheet ----

TEST_F(ParaStyleTest, GroupPlaceholdersLiveInTheRuntimeHome) {
    // Negative indexes stand for the groups rather than for elements, -2 for characters and -3 for
    // paragraphs. The second pair of requests comes in the other order and must give the same two
    // objects, so neither placeholder pushes the other out.
    CStyle* chars = sheet->StyleAt(-2, 0);
    CStyle* paras = sheet->StyleAt(-3, 0);
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(paras, nullptr);
    EXPECT_NE(chars, paras);
    EXPECT_EQ(sheet->StyleAt(-3, 0), paras);
    EXPECT_EQ(sheet->StyleAt(-2, 0), chars);
    EXPECT_EQ(paras->Index(), -3);
    EXPECT_EQ(paras->ClusterItem(), nullptr); // never stored
}

// DefaultSheet only shows the default style, while DefaultStyleIndex also takes a use for the
// caller. DeleteAt below gives that use back, so the default itself stays.
TEST_F(ParaStyleTest, DefaultsAndInventory) {
    const int32_t chars = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t paras = AddPara(u"Body", 0);
    sheet->SetDefaultCharStyle(chars);
    sheet->SetDefaultParaStyle(paras);
    EXPECT_EQ(sheet->DefaultSheet(kCParaStyleClassTag), At(paras));
    EXPECT_EQ(sheet->DefaultSheet(kCCharStyleClassTag), sheet->StyleAt(chars, 0));
    // An unknown kind gives null here and index 0 from DefaultStyleIndex, never the default of
    // another kind.
    EXPECT_EQ(sheet->DefaultSheet(0x12345), nullptr);
    const int32_t uses = sheet->UseCountAt(paras);
    EXPECT_EQ(sheet->DefaultStyleIndex(kCParaStyleClassTag), paras);
    EXPECT_EQ(sheet->UseCountAt(paras), uses + 1);
    sheet->DeleteAt(paras);
    EXPECT_EQ(sheet->DefaultStyleIndex(0x12345), 0);
    CList32 list;
    sheet->AddToInventoryList(&list);
    ASSERT_EQ(list.Count(), 2);
    // The top byte of an inventory entry tells its group; characters come first. The list counts
    // from 1.
    EXPECT_EQ(static_cast<uint32_t>(list.At(1)) & 0xFF000000u, 0x1000000u);
    EXPECT_EQ(static_cast<uint32_t>(list.At(2)) & 0xFF000000u, 0x5000000u);
}

// The exception style starts with one use, the caller's, and setting it on the paragraph style
// adds a second. The test then takes both away while the paragraph style still has it in its
// cache.
TEST_F(ParaStyleTest, CachedCharacterStyleGoesWithItsParagraphStyle) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t exception = Add(kCCharStyleClassTag, nullptr, text); // one use, the caller's
    const int32_t para = AddPara(nullptr, 0);
    EXPECT_EQ(Set(para, kParaPropCharStyle, kTypeStyleRef, static_cast<uint32_t>(exception)),
              0x3C028);
    EXPECT_EQ(sheet->UseCountAt(exception), 2);
    // Asking for the cache makes the paragraph style hold the character style as an object, beside
    // the use in its element.
    ASSERT_NE(At(para)->CharStyleCache(), nullptr);
    sheet->DeleteAt(exception); // the caller's use
    EXPECT_EQ(sheet->UseCountAt(exception), 1);
    // The paragraph style's use goes through its element; while it reads the style, it stays.
    TStyleOwnData(At(para)); // keeps the style built
    sheet->DeleteAt(exception);
    // Both uses have been given back, but the built paragraph style still reads this style, so the
    // element stays until that one goes.
    EXPECT_TRUE(sheet->Elements()->ElementValid(exception));
    sheet->DeleteAt(para);
    EXPECT_FALSE(sheet->Elements()->ElementValid(para));
    EXPECT_FALSE(sheet->Elements()->ElementValid(exception));
}

// A slot is a holder's 16-bit style index, and the sheet changes the slot and the use counts
// together. A call that returns 0 or an error must leave both as they were.
TEST_F(ParaStyleTest, DirectPropertySetsTheSlotsStyle) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t para = AddPara(u"Body", 0);
    const int32_t base = sheet->UseCountAt(text);
    int16_t slot = 0;
    TValue ref(kTypeStyleRef, static_cast<uintptr_t>(text));
    EXPECT_EQ(sheet->SetDirectProperty(&slot, kCCharStyleClassTag, &ref, 0), 0x3C028);
    EXPECT_EQ(slot, text);
    EXPECT_EQ(sheet->UseCountAt(text), base + 1); // the slot holds one use
    // This property doesn't apply to the slot: the result is 0, no change, and no use is taken.
    EXPECT_EQ(sheet->SetDirectProperty(&slot, 0x147411A, &ref, 0), 0);
    EXPECT_EQ(sheet->UseCountAt(text), base + 1);
    TValue none;
    // A value that names no style is an error by default. With flag 0x1, as in the call further
    // down, it empties the slot and gives its use back.
    EXPECT_EQ(sheet->SetDirectProperty(&slot, kCCharStyleClassTag, &none, 0), kStatusNoStyleNamed);
    EXPECT_EQ(slot, text);
    EXPECT_EQ(sheet->SetDirectProperty(&slot, kCCharStyleClassTag, &none, 0x1), 0x3C028);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(sheet->UseCountAt(text), base);
    // On a paragraph slot a character tag names the paragraph's character style, in a variant
    // of the paragraph style that only this slot holds.
    int16_t paraSlot = static_cast<int16_t>(para);
    EXPECT_EQ(sheet->SetDirectProperty(&paraSlot, kCCharStyleClassTag, &ref, 0), 0x3C028);
    ASSERT_NE(paraSlot, para);
    EXPECT_EQ(At(paraSlot)->BasedUpon(), para);
    EXPECT_EQ(At(paraSlot)->GetStyleInfo(0)->charStyle, text);
    // The named style itself is unchanged; the difference lies in the variant only.
    EXPECT_EQ(At(para)->GetStyleInfo(0)->charStyle, 0);
}

// A use count decides between sharing and changing. A variant with one holder is changed in place,
// one with several is copied, and an equal variant under the same base is found and shared.
TEST_F(ParaStyleTest, DirectPropertiesShareUnnamedVariants) {
    const int32_t body = AddPara(u"Body", 0);
    const int32_t named = sheet->UseCountAt(body);
    TValue ten(kTypeParaPoints, static_cast<uintptr_t>(Pt(10)));
    TValue twenty(kTypeParaPoints, static_cast<uintptr_t>(Pt(20)));
    // A named style is never changed: the holder gets a variant.
    int16_t first = static_cast<int16_t>(body);
    // The slot is to hold a use of its own, as a real holder would. SetDirectProperty gives that
    // use back when it moves the slot to a variant.
    sheet->UseFreeAt(body, true);
    EXPECT_EQ(sheet->SetDirectProperty(&first, kParaPropLeftIndent, &ten, 0), 0x3C028);
    ASSERT_NE(first, body);
    EXPECT_EQ(sheet->UseCountAt(body), named); // the holder's use moved
    EXPECT_EQ(At(first)->GetStyleInfo(0)->leftIndent, Pt(10));
    EXPECT_EQ(At(body)->GetStyleInfo(0)->leftIndent, 0);
    // Its only holder changes a variant in place.
    const int16_t variant = first;
    EXPECT_EQ(sheet->SetDirectProperty(&first, kParaPropLeftIndent, &twenty, 0), 0x3C028);
    // The same index as before: no new element was made, since no one else would see the change.
    EXPECT_EQ(first, variant);
    EXPECT_EQ(At(first)->GetStyleInfo(0)->leftIndent, Pt(20));
    // A second holder asking for the same finds that variant.
    int16_t second = static_cast<int16_t>(body);
    sheet->UseFreeAt(body, true);
    EXPECT_EQ(sheet->SetDirectProperty(&second, kParaPropLeftIndent, &twenty, 0), 0x3C028);
    EXPECT_EQ(second, variant);
    // One use for each of the two slots.
    EXPECT_EQ(sheet->UseCountAt(variant), 2);
    // A shared variant is copied, not changed, for the one holder that differs.
    EXPECT_EQ(sheet->SetDirectProperty(&second, kParaPropLeftIndent, &ten, 0), 0x3C028);
    EXPECT_NE(second, variant);
    // The first holder still sees 20 points after the second moved on to 10.
    EXPECT_EQ(At(variant)->GetStyleInfo(0)->leftIndent, Pt(20));
    EXPECT_EQ(At(second)->GetStyleInfo(0)->leftIndent, Pt(10));
    EXPECT_EQ(At(second)->BasedUpon(), body);
    const int32_t elements = sheet->Elements()->UsedCount();
    sheet->DeleteAt(first);
    sheet->DeleteAt(second);
    // Each variant had one holder left, so giving up the two slots removes both elements and the
    // sheet doesn't collect unused variants.
    EXPECT_EQ(sheet->Elements()->UsedCount(), elements - 2);
}

// A paragraph style has no character size of its own. Setting one leads to a new unnamed character
// style based on the one it names, and the paragraph style is pointed at that variant.
TEST_F(ParaStyleTest, ACharacterPropertyChangesTheParagraphsCharacterStyle) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    sheet->SetDefaultCharStyle(text);
    const int32_t body = AddPara(u"Body", 0);
    TValue ref(kTypeStyleRef, static_cast<uintptr_t>(text));
    ASSERT_EQ(At(body)->SetProperty(kCCharStyleClassTag, &ref, nullptr), 0x3C028);
    const int32_t textUses = sheet->UseCountAt(text);
    TValue size(kTypePoints, static_cast<uintptr_t>(Pt(14)));
    EXPECT_EQ(At(body)->SetProperty(kCharPropSize, &size, nullptr), 0x3C028);
    const int32_t variant = At(body)->GetStyleInfo(0)->charStyle;
    // Text is named and may serve other styles, so it must not be changed itself.
    ASSERT_NE(variant, text);
    auto* chars = dynamic_cast<CCharStyle*>(sheet->StyleAt(variant, 0));
    ASSERT_NE(chars, nullptr);
    EXPECT_FALSE(chars->Named());
    EXPECT_EQ(chars->BasedUpon(), text);
    TValue got;
    ASSERT_EQ(chars->GetStyleProp(kCharPropSize, &got, false), 0);
    EXPECT_EQ(static_cast<Fixed>(got.payload), Pt(14));
    EXPECT_EQ(sheet->UseCountAt(variant), 1);         // the paragraph's element holds it
    EXPECT_EQ(sheet->UseCountAt(text), textUses - 1); // Text's use moved to the variant
    TValue textSize;
    ASSERT_EQ(sheet->StyleAt(text, 0)->GetStyleProp(kCharPropSize, &textSize, false), 0);
    // Text keeps its own size, which confirms that the change went to the variant.
    EXPECT_NE(static_cast<Fixed>(textSize.payload), Pt(14));
}

// Each new size makes a new character variant, so that the sheet's storage grows and moves
// while the paragraph style's record is being changed: the record is written where it lies now.
TEST_F(ParaStyleTest, CharacterChangesThatGrowTheSheetKeepTheParagraphsRecordSound) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    // The paragraph styles here name no character style, so the sheet's default is set before
    // sizes are changed.
    sheet->SetDefaultCharStyle(text);
    const int32_t body = AddPara(u"Body", 0);
    // Paragraph styles after it, each holding a variant of its own, keep the sheet busy.
    std::vector<int32_t> others;
    for (int32_t n = 0; n < 8; ++n)
        others.push_back(AddPara(nullptr, 0));
    // 64 rounds, sizes 8 to 71, while the eight other styles take turns: 8 goes to the first, 9 to
    // the second, and 16 to the first again.
    for (int32_t points = 8; points < 72; ++points) {
        SCOPED_TRACE(points);
        TValue size(kTypePoints, static_cast<uintptr_t>(Pt(points)));
        ASSERT_EQ(At(body)->SetProperty(kCharPropSize, &size, nullptr), 0x3C028);
        // Fetched anew in each round, because the change has just given the paragraph style
        // another character style.
        CCharStyle* chars = At(body)->CharStyleCache();
        ASSERT_NE(chars, nullptr);
        TValue got;
        ASSERT_EQ(chars->GetStyleProp(kCharPropSize, &got, false), 0);
        EXPECT_EQ(static_cast<Fixed>(got.payload), Pt(points));
        // Sizes from 108 to 171 never meet those of the body style, so the two can't end up
        // sharing a variant and each change needs its own.
        TValue bigger(kTypePoints, static_cast<uintptr_t>(Pt(points + 100)));
        const int32_t other = others[static_cast<size_t>(points) % others.size()];
        ASSERT_EQ(At(other)->SetProperty(kCharPropSize, &bigger, nullptr), 0x3C028);
    }
}

// The same through a holder's direct formatting: the sheet changes the holder's own variant of
// the paragraph style with the variant's record opened before the character variant grows the
// sheet; the record is written where it lies afterwards.
TEST_F(ParaStyleTest, DirectCharacterChangesOfAParagraphVariantKeepItsRecordSound) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    sheet->SetDefaultCharStyle(text);
    const int32_t body = AddPara(u"Body", 0);
    std::vector<int32_t> others;
    for (int32_t n = 0; n < 8; ++n)
        others.push_back(AddPara(nullptr, 0));
    // The holder starts on the named style: its first change makes its variant, the later ones
    // change that variant in place.
    auto slot = static_cast<int16_t>(body);
    // The use that the slot is supposed to hold; the first change moves it from the named style to
    // the variant.
    sheet->UseFreeAt(body, true);
    for (int32_t points = 8; points < 72; ++points) {
        SCOPED_TRACE(points);
        TValue size(kTypePoints, static_cast<uintptr_t>(Pt(points)));
        // Failure statuses are negative, so zero and any status for a change are accepted here.
        ASSERT_GE(sheet->SetDirectProperty(&slot, kCharPropSize, &size, 0), 0);
        // Direct formatting must not come back to the named style, whose record would then be
        // changed for everyone.
        ASSERT_NE(slot, body);
        CCharStyle* chars = At(slot)->CharStyleCache();
        ASSERT_NE(chars, nullptr);
        TValue got;
        ASSERT_EQ(chars->GetStyleProp(kCharPropSize, &got, false), 0);
        EXPECT_EQ(static_cast<Fixed>(got.payload), Pt(points));
        TValue bigger(kTypePoints, static_cast<uintptr_t>(Pt(points + 100)));
        const int32_t other = others[static_cast<size_t>(points) % others.size()];
        ASSERT_EQ(At(other)->SetProperty(kCharPropSize, &bigger, nullptr), 0x3C028);
    }
    // Gives back the slot's use of its variant.
    sheet->DeleteAt(slot);
}

TEST_F(ParaStyleTest, ALastUseThatGoesFirstLeavesTheRestOfTheRecordReadable) {
    // An unnamed character style with a large record of its own sits before the paragraph
    // style in the sheet, and the paragraph style holds its last use and a linked style's use.
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t exception = Add(kCCharStyleClassTag, nullptr, text, [](Sorvex::ITaggedAccess* a) {
        // 8192 bytes make this element large, so that removing it moves what lies behind it in the
        // storage by a long way. A reference read from a stale place would then not pass for the
        // right one.
        const std::vector<uint8_t> bulk(8192, 0x5A);
        a->SetData(0x7FFF0010, bulk.data(), static_cast<uint32_t>(bulk.size()));
    });
    const int32_t linked = AddPara(u"Linked", 0);
    const int32_t para = AddPara(nullptr, 0);
    EXPECT_EQ(Set(para, kParaPropCharStyle, kTypeStyleRef, static_cast<uint32_t>(exception)),
              0x3C028);
    EXPECT_EQ(Set(para, kParaPropLinked, kTypeStyleRef, static_cast<uint32_t>(linked)), 0x3C028);
    // The count goes from 2 to 1.
    sheet->DeleteAt(exception); // the caller's use: the paragraph style's is the last
    const int32_t linkedUses = sheet->UseCountAt(linked);
    // Deleting the paragraph style gives back its references one after the other. The first takes
    // the character style's last use and removes that large element, and the linked style's index
    // still has to be read from the paragraph style's record after that.
    sheet->DeleteAt(para);
    EXPECT_FALSE(sheet->Elements()->ElementValid(para));
    EXPECT_FALSE(sheet->Elements()->ElementValid(exception));
    EXPECT_EQ(sheet->UseCountAt(linked), linkedUses - 1); // read after the first went
}

// Follows the uses of a copy made within one sheet: a named style has one use for its name and one
// for whoever asked for the copy. The character style it names gets a further use for the copy's
// own element.
TEST_F(ParaStyleTest, ANamedCopyInItsOwnSheetHoldsItsCallersUseBesideItsNames) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t root = AddPara(u"Root", 0);
    const int32_t body = AddPara(u"Body", root);
    EXPECT_EQ(Set(body, kParaPropCharStyle, kTypeStyleRef, static_cast<uint32_t>(text)), 0x3C028);
    const int32_t textUses = sheet->UseCountAt(text);
    TClonePB pb;
    pb.kind = 17;
    pb.value1 = kRecordTypeStyleClone;
    pb.destination = sheet;
    pb.value2 = static_cast<uint32_t>(root);
    // Holds the object that Clone returns. Letting it go further down releases the object, not the
    // use that the caller has in the sheet.
    TSafeObjPtr held;
    held = At(body)->Clone(&pb);
    auto* copy = dynamic_cast<CStyle*>(held.Get());
    ASSERT_NE(copy, nullptr);
    const int32_t index = copy->Index();
    EXPECT_TRUE(copy->Named());
    EXPECT_EQ(sheet->UseCountAt(index), 2); // the caller's and the name's
    EXPECT_EQ(sheet->UseCountAt(text), textUses + 1);
    held = nullptr;
    // Deleting the style while a piece still uses it leaves an exception at its index ...
    EXPECT_EQ(sheet->DeleteStyle(index, false), 0);
    ASSERT_TRUE(sheet->Elements()->ElementValid(index));
    EXPECT_FALSE(At(index)->Named());
    // ... which goes with the piece's use, giving back what it held.
    sheet->DeleteAt(index);
    EXPECT_FALSE(sheet->Elements()->ElementValid(index));
    EXPECT_EQ(sheet->UseCountAt(text), textUses);
}

// The reference is written under the old tag and without a use, as fill does. So the update has an
// element to move, and the repair has a missing use to find.
TEST_F(ParaStyleTest, OldFormatsAreBroughtUpToDateAndUsesRepaired) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t reference = text;
    const int32_t body = AddPara(u"Body", 0, [&](Sorvex::ITaggedAccess* a) {
        a->SetTypedData(kParaPropOldCharStyle, kTypeStyleRef, &reference, sizeof reference);
    });
    EXPECT_EQ(sheet->ValidationState(), kSheetValidated);
    // Format 4 needs no update and gives false; format 1 does and gives true. The sheet is
    // validated again in both cases.
    EXPECT_FALSE(sheet->UpdateStylesAfterLoad(4, 0, 0));
    EXPECT_TRUE(sheet->UpdateStylesAfterLoad(1, 0, 0));
    EXPECT_EQ(sheet->ValidationState(), kSheetValidated);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->charStyle, text); // moved to the present tag
    {
        // A block of its own, so that the own data are closed before the uses are counted and
        // changed.
        TStyleOwnData own(At(body));
        int32_t size = 0;
        EXPECT_EQ(own.Get()->FindTyped(kParaPropOldCharStyle, kTypeStyleRef, &size, false),
                  nullptr);
    }
    // The element was written without its use: the repair adds it, and never takes uses.
    EXPECT_EQ(sheet->UseCountAt(text), 1);
    // The repair counts the references found in the elements. Text has the use from its name and
    // now gets one for the paragraph style that names it.
    sheet->RepairUseCounts();
    EXPECT_EQ(sheet->UseCountAt(text), 2);
    sheet->UseFreeAt(text, true);
    sheet->RepairUseCounts();
    // A use that no element accounts for may belong to a holder outside the sheet, so the repair
    // leaves the higher count alone.
    EXPECT_EQ(sheet->UseCountAt(text), 3);
    sheet->UseFreeAt(text, false);
}

// Reads one style entirely through interfaces. What an Acquire call returns has to be released by
// the caller, and the outputs of GetLineSpacing may be null when only the kind is wanted.
TEST_F(ParaStyleTest, OtherComponentsReadTheStyleThroughItsInterface) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t linked = AddPara(u"Next", 0);
    const int32_t body = AddPara(u"Body", 0, [&](Sorvex::ITaggedAccess* a) {
        a->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &text, sizeof text);
        a->SetTypedData(kParaPropLinked, kTypeStyleRef, &linked, sizeof linked);
        const Fixed indent = Pt(12);
        a->SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &indent, sizeof indent);
        const TRLineInfo spacing{kSpacingFraction, 0x18000};
        a->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &spacing, sizeof spacing);
        const Fixed added = Pt(2);
        a->SetTypedData(kParaPropAddedLine, kTypeParaSigned, &added, sizeof added);
        const TRTabInfo tab{Pt(50), kTabRight, u'.'};
        a->SetTypedData(kParaPropTabs, kTypeTabList, &tab, sizeof tab);
    });
    auto* style = static_cast<Sorvex::IParagraphStyle*>(
        At(body)->AcquireInterface(Sorvex::kIID_IParagraphStyle));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetLeftIndent(), Pt(12));
    EXPECT_EQ(style->Reserved(), 0);
    int32_t value = 0;
    Fixed added = 0;
    EXPECT_EQ(style->GetLineSpacing(&value, &added), kSpacingFraction);
    EXPECT_EQ(value, 0x18000);
    EXPECT_EQ(added, Pt(2));
    EXPECT_EQ(style->GetLineSpacing(nullptr, nullptr), kSpacingFraction);
    EXPECT_EQ(style->GetColumns(), 1);
    EXPECT_EQ(style->GetBreakBefore(), kParaCodeNone);
    IVLUnknown* chars = style->AcquireCharacterStyle(IID_IVLUnknown);
    ASSERT_NE(chars, nullptr);
    chars->Release();
    Sorvex::IParagraphStyle* next = style->AcquireLinkedStyle();
    ASSERT_NE(next, nullptr);
    // The linked style links to none itself, and the answer is null rather than the style again.
    EXPECT_EQ(next->AcquireLinkedStyle(), nullptr);
    next->Release();
    auto* tabs = static_cast<Sorvex::IComposingTabInfo*>(
        style->AcquireTabInfo(Pt(300), Sorvex::kIID_IComposingTabInfo));
    ASSERT_NE(tabs, nullptr);
    int32_t at = 0;
    int16_t kind = 0;
    CStr* fill = nullptr;
    ASSERT_TRUE(tabs->GetNextTab(Pt(10), &at, &kind, &fill));
    EXPECT_EQ(at, Pt(50));
    EXPECT_EQ(kind, kTabRight);
    ASSERT_NE(fill, nullptr);
    // The fill character comes as a string, counted from 1, and the caller releases it.
    EXPECT_EQ((*fill)[1], u'.');
    fill->Release();
    ASSERT_TRUE(tabs->GetNextTab(Pt(50), &at, &kind, &fill));
    // Automatic stops lie on multiples of the default distance, not at steps from the last tab:
    // after 50 comes 72, not 86. Such a stop has no fill string, so there is nothing to release.
    EXPECT_EQ(at, Pt(72)); // the automatic tabs after the last
    EXPECT_EQ(fill, nullptr);
    // The next multiple of 36 after 290 is 324, past the line of 300 points.
    EXPECT_FALSE(tabs->GetNextTab(Pt(290), &at, nullptr, nullptr));
    tabs->Release();
    style->Release();
}

TEST_F(ParaStyleTest, HierarchySubsetsHoldTheNamedStylesBelowARoot) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t body = AddPara(u"Body", 0);
    const int32_t quote = AddPara(u"Quote", body);
    const int32_t heading = AddPara(u"Heading", 0);
    const int32_t unnamed = AddPara(nullptr, body);
    auto indexes = [](CIndList* list) {
        // These lists count from 1 to Count.
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= list->Count(); ++i)
            out.push_back(list->At(i));
        return out;
    };
    CIndList* paras = sheet->CreateHierachySubset(-3);
    // Only the styles directly below the root are listed: Quote is based on Body and is missing
    // here, and the unnamed style is left out of Body's list below.
    EXPECT_EQ(indexes(paras), (std::vector<int32_t>{body, heading}));
    paras->Release();
    CIndList* below = sheet->CreateHierachySubset(body);
    EXPECT_EQ(indexes(below), (std::vector<int32_t>{quote}));
    below->Release();
    TValue group(kTypeStyleListPart, kCharGroupCode);
    TValue out;
    ASSERT_EQ(sheet->GetProperty(kSheetPropHierarchy, &out, &group, false), 0);
    // The list is read from the payload only after the value has been brought to a single one. The
    // value keeps the list, so it isn't released here, unlike the lists from CreateHierachySubset.
    out.ConvertToSingle();
    auto* chars = dynamic_cast<CIndList*>(out.ObjectPayload());
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(indexes(chars), (std::vector<int32_t>{text}));
    sheet->DeleteAt(unnamed);
}

// A sheet whose inherited document's sheet is given.
class TInheritingSheet : public CTextStyles {
public:
    // The given sheet is held as a bare pointer without a reference, so it must outlive this one.
    // In the test it is the fixture's sheet, which is released later.
    explicit TInheritingSheet(CTextStyles* from)
        : CTextStyles(nullptr, nullptr, 0, 0), from(from) {}
    CStyleList* InheritList() override { return from; }

private:
    CTextStyles* from;
};

// The defaults are taken over as styles of the new sheet, with the record of the given one: the
// indent of 12 points shows where the paragraph style came from.
TEST_F(ParaStyleTest, InheritingSheetTakesBothDefaults) {
    const int32_t text = Add(kCCharStyleClassTag, u"Text", 0);
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const Fixed indent = Pt(12);
        a->SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &indent, sizeof indent);
    });
    sheet->SetDefaultCharStyle(text);
    sheet->SetDefaultParaStyle(body);
    auto* other = new TInheritingSheet(sheet);
    other->SetStyleDocument(document);
    // Called after construction because it asks InheritList, and a virtual call from the base
    // constructor wouldn't reach the override.
    other->InitList(0);
    auto* chars = other->DefaultSheet(kCCharStyleClassTag);
    auto* paras = dynamic_cast<CParaStyle*>(other->DefaultSheet(kCParaStyleClassTag));
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(paras, nullptr);
    EXPECT_EQ(paras->GetStyleInfo(0)->leftIndent, Pt(12));
    EXPECT_EQ(chars->StyleFlags() & 0x30, 0x30);
    EXPECT_EQ(paras->StyleFlags() & 0x30, 0x30);
    // Both bits are set when the defaults were inherited; a sheet that reads them from the program
    // has neither.
    EXPECT_EQ(other->SectionFlags() & 0xA, 0xA);
    EXPECT_EQ(other->UseCountAt(paras->Index()), 1); // only the name's use
    other->Release();
}

// Adds the program's resources for tests that need its titles, words or default styles. They must
// be created after the kernel is up and go before it is taken down, so they sit in an optional and
// not in a plain member, which would be constructed before SetUp.
class ParaStyleSheetTest : public ParaStyleTest {
protected:
    void SetUp() override {
        ParaStyleTest::SetUp();
        resources.emplace();
    }
    void TearDown() override {
        resources.reset();
        ParaStyleTest::TearDown();
    }
    std::optional<TEnglishProgramResources> resources;
};

// Nothing is added by hand: both default styles come from the resources when the list is set up,
// named and with the same flag bits as inherited defaults.
TEST_F(ParaStyleSheetTest, NewSheetReadsItsDefaultsFromTheProgram) {
    sheet->InitList(kDefaultStyleSheets);
    auto* chars = dynamic_cast<CCharStyle*>(sheet->DefaultSheet(kCCharStyleClassTag));
    auto* paras = dynamic_cast<CParaStyle*>(sheet->DefaultSheet(kCParaStyleClassTag));
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(paras, nullptr);
    EXPECT_TRUE(chars->Named());
    EXPECT_TRUE(paras->Named());
    EXPECT_EQ(chars->StyleFlags() & 0x30, 0x30);
    EXPECT_EQ(paras->StyleFlags() & 0x30, 0x30);
    // GetSize isn't a const method, though it is only read here.
    EXPECT_EQ(const_cast<RStyle&>(chars->GetStyleInfo(0)->style).GetSize(), Pt(12));
    EXPECT_EQ(paras->GetStyleInfo(0)->defaultTab, (TRTabInfo{Pt(36), kTabLeft, 0}));
    EXPECT_EQ(sheet->SectionFlags() & 0xA, 0);
}

// Two group codes lead to the paragraph group. Both give the same title and icon, and the token
// carries 0x5000000 for either, so tokens for that group compare alike.
TEST_F(ParaStyleSheetTest, GroupTitlesIconsAndTokens) {
    struct TCase {
        uint32_t group;
        const char16_t* title;
        int16_t icon;
        uint32_t code;
    } cases[] = {{0x1000000, u"Character Styles", 3305, 0x1000000},
                 {0x5000000, u"Paragraph Styles", 3307, 0x5000000},
                 {0x7000000, u"Paragraph Styles", 3307, 0x5000000}};
    for (const TCase& c : cases) {
        const TValue group(kTypeStyleListPart, static_cast<uintptr_t>(c.group));
        TValue title;
        EXPECT_EQ(sheet->GetProperty(kSheetPropGroupTitle, &title, &group, false), 0);
        TempRef<CStr> text(title.AcquireStr());
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_EQ(text->ToUTF16(), c.title);
        TValue icon;
        EXPECT_EQ(sheet->GetProperty(kStylePropName, &icon, &group, false), 0);
        ASSERT_EQ(icon.Type(), kTypeIconTitle);
        // The payload is the address of a record, which belongs to the value; the name in it is a
        // reference that the receiver gives back.
        auto* record = reinterpret_cast<TIconTitle*>(icon.payload);
        EXPECT_EQ(record->icon.id, c.icon);
        EXPECT_EQ(record->name->ToUTF16(), c.title);
        record->name->Release();
        TValue token;
        EXPECT_EQ(sheet->GetProperty(kSheetPropGroupToken, &token, &group, false), 0);
        ASSERT_TRUE(TToken::IsToken(&token));
        const auto* t = static_cast<const TToken*>(&token);
        EXPECT_EQ(t->Object(), sheet);
        ASSERT_NE(t->PartCode(), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(t->PartCode()->payload), c.code);
    }
    TValue refused;
    // Without a group there is nothing for a token to name.
    EXPECT_EQ(sheet->GetProperty(kSheetPropGroupToken, &refused, nullptr, false),
              kStatusPropertyRefused);
}

// Builds an own record by hand and has it put into words. The clauses come in a fixed order and
// not in that of the record: the keep element is written before the columns but is told after
// them.
TEST_F(ParaStyleSheetTest, ExplanationOfAnOwnRecord) {
    const int32_t text = Add(kCCharStyleClassTag, u"Emphasis", 0);
    TTaggedMallocAccess data(0);
    const int32_t reference = text;
    data.SetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference, sizeof reference);
    const Fixed indent = Pt(18);
    data.SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &indent, sizeof indent);
    const uint32_t centred = 0x63656E74;
    data.SetTypedData(kParaPropAlignment, kTypeEnumeration, &centred, sizeof centred);
    const uint8_t keep = 1;
    data.SetTypedData(kParaPropKeepWithNext, kTypeBoolean, &keep, sizeof keep);
    const uint8_t columns = 2;
    data.SetTypedData(kParaPropColumns, kTypeInt8, &columns, sizeof columns);
    const uint32_t nextPage = 0x6E787450;
    data.SetTypedData(kParaPropBreakBefore, kTypeEnumeration, &nextPage, sizeof nextPage);
    const int32_t linked = text; // the linked style gives no clause
    data.SetTypedData(kParaPropLinked, kTypeStyleRef, &linked, sizeof linked);
    CStr separator(u", ");
    CStr scratch;
    CStr result;
    TTextExplParams params;
    params.separator = &separator;
    params.scratch = &scratch;
    params.result = &result;
    // Tells that no clause has been written yet, so the first one gets no separator before it.
    params.first = true;
    params.data = &data;
    // A status of 0 means that nothing was thrown; the text is compared separately.
    EXPECT_EQ(ErrorStatusOf([&] { CParaStyle::ExplainExceptions(sheet, &params, false); }), 0);
    EXPECT_EQ(result.ToUTF16(), u"based on Emphasis, Left indent 18, Alignment Centred, "
                                u"Columns 2, Keep with next yes, Break before: Next page");
}

// Each number is turned within its own member and the members keep their places: 0x01020304
// becomes 0x04030201 and 0x0506 becomes 0x0605. The array form covers as many records as fit the
// given size, here two.
TEST_F(ParaStyleTest, RecordsSwapTheirNumbers) {
    TRTabInfo tabs[2] = {{0x01020304, 0x0506, 0x0708}, {0x11121314, 0x1516, 0x1718}};
    TSwapBlock block{reinterpret_cast<uint8_t*>(tabs), 0, kTypeTabInfo, sizeof tabs, 0};
    EXPECT_EQ(TabInfoTypeManager(kOpSwapArray, &block), kManagerHandled);
    EXPECT_EQ(tabs[1], (TRTabInfo{0x14131211, 0x1615, 0x1817}));
    EXPECT_EQ(tabs[0], (TRTabInfo{0x04030201, 0x0605, 0x0807}));
    TRLineInfo line{0x0102, 0x03040506};
    TSwapBlock one{reinterpret_cast<uint8_t*>(&line), 0, kTypeLineInfo, sizeof line, 0};
    // The 32-bit member starts at offset 2, directly after the kind, and has to be turned there.
    EXPECT_EQ(LineInfoTypeManager(kOpSwapOne, &one), kManagerHandled);
    EXPECT_EQ(line, (TRLineInfo{0x0201, 0x06050403}));
    TDropCaps drop{0x0102, 0x0304, 0x0506, 0x0708090A};
    TSwapBlock d{reinterpret_cast<uint8_t*>(&drop), 0, kTypeDropCaps, sizeof drop, 0};
    EXPECT_EQ(DropCapsTypeManager(kOpSwapOne, &d), kManagerHandled);
    EXPECT_EQ(drop, (TDropCaps{0x0201, 0x0403, 0x0605, 0x0A090807}));
    // 9 bytes are one less than a drop-capital record, so the block is refused.
    TSwapBlock shortBlock{reinterpret_cast<uint8_t*>(&drop), 0, kTypeDropCaps, 9, 0};
    EXPECT_EQ(DropCapsTypeManager(kOpSwapOne, &shortBlock), kManagerNotHandled);
}

} // namespace

// Taking a property from a source stores only what differs from the child's own base. The source
// has 50 and 80, the base 50 and 100: 50 needs no entry, 80 is added, and 100 gets a removal
// entry.
TEST_F(ParaStyleTest, DefinePropertyTakesTabsAndDropCapitalsAsDifferences) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(50), kTabLeft, 0}, {Pt(100), kTabRight, 0}});
    });
    const int32_t source = AddPara(u"Source", 0, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(50), kTabLeft, 0}, {Pt(80), kTabCentred, u'.'}});
        const TRTabInfo distance{Pt(20), kTabLeft, 0};
        a->SetTypedData(kParaPropDefaultTab, kTypeTabInfo, &distance, sizeof distance);
        const TDropCaps drop{3, 1, 3, 0x10000};
        a->SetTypedData(kParaPropDropCaps, kTypeDropCaps, &drop, sizeof drop);
    });
    // An own tab at a position neither the source nor the base has goes.
    const int32_t child = AddPara(u"Child", body, [](Sorvex::ITaggedAccess* a) {
        PutTabs(a, {{Pt(200), kTabLeft, 0}});
    });
    CParaStyle* c = At(child);
    EXPECT_EQ(c->DefineProperty(kParaPropTabs, 0, nullptr, At(source), nullptr), 0x3C028);
    EXPECT_EQ(OwnTabs(child),
              (std::vector<TRTabInfo>{{Pt(80), kTabCentred, u'.'}, {Pt(100), kTabNone, 0}}));
    // The short own list merged with the base gives exactly the source's tabs.
    EXPECT_EQ(c->GetStyleInfo(0)->tabs, At(source)->GetStyleInfo(0)->tabs);
    // Again: nothing changes.
    EXPECT_EQ(c->DefineProperty(kParaPropTabs, 0, nullptr, At(source), nullptr), 0);

    EXPECT_EQ(c->DefineProperty(kParaPropDefaultTab, 0, nullptr, At(source), nullptr), 0x3C028);
    EXPECT_EQ(c->GetStyleInfo(0)->defaultTab, (TRTabInfo{Pt(20), kTabLeft, 0}));
    EXPECT_EQ(c->DefineProperty(kParaPropDropCaps, 0, nullptr, At(source), nullptr), 0x3C028);
    EXPECT_EQ(c->GetStyleInfo(0)->dropCaps, (TDropCaps{3, 1, 3, 0x10000}));
    // From a source equal to the base, the own values go again.
    EXPECT_EQ(c->DefineProperty(kParaPropDefaultTab, 0, nullptr, At(body), nullptr), 0x3C028);
    EXPECT_EQ(c->DefineProperty(kParaPropDropCaps, 0, nullptr, At(body), nullptr), 0x3C028);
    EXPECT_EQ(c->DefineProperty(kParaPropTabs, 0, nullptr, At(body), nullptr), 0x3C028);
    TStyleOwnData own(c);
    int32_t size = 0;
    // With nothing left that differs, the elements themselves are gone, not merely equal to the
    // base's.
    for (uint32_t tag : {kParaPropDefaultTab, kParaPropDropCaps, kParaPropTabs})
        EXPECT_EQ(own.Get()->Find(tag, &size, nullptr, false), nullptr) << std::hex << tag;
    EXPECT_TRUE(*c->GetStyleInfo(0) == *At(body)->GetStyleInfo(0));
}

// None of the tags in the loop is taken over from a source, and the result is 0, no change, rather
// than an error.
TEST_F(ParaStyleTest, DefinePropertyLeavesStyleNamesAloneAndPassesTheRestOn) {
    const int32_t body = AddPara(u"Body", 0);
    const int32_t source = AddPara(u"Source", 0);
    ASSERT_EQ(Set(source, kParaPropLeftIndent, kTypeParaPoints, Pt(20)), 0x3C028);
    for (uint32_t tag : {kCParaStyleClassTag, kParaPropStyleObject, kParaPropTabChange,
                         kParaPropSheetToken, kParaPropTabListObject, kParaPropTabListObject2})
        EXPECT_EQ(At(body)->DefineProperty(tag, 1, nullptr, At(source), nullptr), 0)
            << std::hex << tag;
    // Without inheritance tag the general rule takes nothing; without a source it refuses.
    EXPECT_EQ(At(body)->DefineProperty(kParaPropLeftIndent, 0, nullptr, At(source), nullptr), 0);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->leftIndent, 0);
    // Only the missing source is an error, shown by a negative status.
    EXPECT_LT(At(body)->DefineProperty(kParaPropTabs, 0, nullptr, nullptr, nullptr), 0);
}

// The stored spacing and the three members of the measure value that it must turn into.
struct TSpacingCase {
    uint32_t tag;
    TRLineInfo stored;
    int16_t choice;
    Fixed absolute;
    Fixed relative;
};

// The choice depends on the property as well as on the kind. Points give 0. For line spacing a
// fraction gives 1, but exactly 100 % gives 2, the single spacing. Before or after a paragraph a
// fraction gives 3 and a relative value 1. The member that the choice doesn't use gets a neutral
// number: 0 points or 100 %.
TEST_F(ParaStyleTest, SpacingValuesAndBack) {
    const TSpacingCase cases[] = {
        {kParaPropLineSpacing, {kSpacingPoints, Pt(14)}, 0, Pt(14), 0x10000},
        {kParaPropLineSpacing, {kSpacingFraction, 0x18000}, 1, 0, 0x18000},
        {kParaPropLineSpacing, {kSpacingFraction, 0x10000}, 2, 0, 0x10000},
        {kParaPropSpaceBefore, {kSpacingFraction, 0x10000}, 3, 0, 0x10000},
        {kParaPropSpaceAfter, {kSpacingFraction, 0x8000}, 3, 0, 0x8000},
        {kParaPropSpaceAfter, {kSpacingRelative, 0x8000}, 1, 0, 0x8000},
        {kParaPropSpaceBefore, {kSpacingPoints, Pt(6)}, 0, Pt(6), 0x10000},
    };
    const int32_t body = AddPara(u"Body", 0);
    for (const TSpacingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " kind " << c.stored.kind);
        TValue out;
        CParaStyle::SpacingValue(c.tag, &c.stored, &out);
        out.ConvertToSingle();
        ASSERT_EQ(out.Type(), kTypeSpacingValue);
        ASSERT_EQ(out.size, 20);
        TMeasureValue m;
        // Copied into a local, so that the members are read from a properly typed record rather
        // than through the payload.
        std::memcpy(&m, reinterpret_cast<const void*>(out.payload), sizeof m);
        EXPECT_EQ(m.choice, c.choice);
        EXPECT_EQ(m.absolute, c.absolute);
        EXPECT_EQ(m.relative, c.relative);
        EXPECT_EQ(m.kind, kSpacingChoices);
        // The value set again gives the record back.
        ASSERT_GE(At(body)->SetProperty(c.tag, &out, nullptr), 0);
        const TRParaProp* r = At(body)->GetStyleInfo(0);
        // Picks the member that belongs to the tag, so that one loop serves the three properties.
        const TRLineInfo& now = c.tag == kParaPropLineSpacing  ? r->lineSpacing
                                : c.tag == kParaPropSpaceAfter ? r->spaceAfter
                                                               : r->spaceBefore;
        EXPECT_EQ(now, c.stored);
        TValue answered;
        ASSERT_EQ(At(body)->GetStyleProp(c.tag, &answered, false), 0);
        answered.ConvertToSingle();
        // The style must answer with the same value that was set, which closes the circle from
        // record to value and back.
        EXPECT_TRUE(answered.Equal(out));
    }
}

// The relative amount of 200 % would be acceptable on its own, so the refusal comes from the
// choice alone. The record keeps its default.
TEST_F(ParaStyleTest, ASpacingValueOfNoKnownChoiceIsRefused) {
    const int32_t body = AddPara(u"Body", 0);
    TMeasureValue m;
    m.choice = 7;
    m.relative = 0x20000;
    TValue odd(kTypeSpacingValue, &m, sizeof m, false);
    EXPECT_LT(At(body)->SetProperty(kParaPropLineSpacing, &odd, nullptr), 0);
    EXPECT_EQ(At(body)->GetStyleInfo(0)->lineSpacing, (TRLineInfo{kSpacingFraction, 0x10000}));
}

namespace {

// Returns a new value that the caller must release, which is why the callers put it straight into
// a TempRef.
TValue* SpacingOf(uint32_t tag, TRLineInfo stored) {
    auto* out = new TValue;
    CParaStyle::SpacingValue(tag, &stored, out);
    out->ConvertToSingle();
    return out;
}

// Covers both directions of the conversion. Text is made from one spacing only, and the resources
// must be there because the word comes from them.
TEST_F(ParaStyleSheetTest, SingleLineSpacingIsWrittenAsItsTextAndReadFromItsWord) {
    // Written: only single line spacing has a text of its own.
    TempRef<TValue> single(SpacingOf(kParaPropLineSpacing, {kSpacingFraction, 0x10000}));
    TempRef<TValue> text(single->Convert(kTypeCStr));
    ASSERT_EQ(text->Type(), kTypeCStr);
    EXPECT_EQ(static_cast<CStr*>(text->ObjectPayload())->ToUTF16(), u"single");
    TempRef<TValue> half(SpacingOf(kParaPropLineSpacing, {kSpacingFraction, 0x18000}));
    TValue unwritten;
    TConvertBlock write{half.Get(), &unwritten, kTypeCStr, nullptr, 0};
    // 150 % has no word. The type manager is asked directly, since the point is that it declines
    // and leaves the conversion to others.
    EXPECT_EQ(SpacingValueTypeManager(kOpConvertTo, &write), kManagerNotHandled);
    // Read: the word in any case, with spaces around it; other words are not spacings.
    for (const char16_t* word : {u"single", u" Single ", u"SINGLE"}) {
        SCOPED_TRACE(testing::Message() << "word " << CStr(word).ToUTF8());
        TempRef<CStr> given(new CStr(word));
        TValue value(given.Get(), kTypeCStr);
        TempRef<TValue> read(value.Convert(kTypeSpacingValue));
        ASSERT_EQ(read->Type(), kTypeSpacingValue);
        ASSERT_EQ(read->size, 20);
        TMeasureValue m;
        std::memcpy(&m, reinterpret_cast<const void*>(read->payload), sizeof m);
        EXPECT_EQ(m.choice, kSpacingChoiceSingle);
        EXPECT_EQ(m.relative, 0x10000);
        EXPECT_EQ(m.kind, kSpacingChoices);
        // The value read from the word equals the one made from the record, so both ways lead to
        // one form.
        EXPECT_TRUE(read->Equal(*single.Get()));
    }
    for (const char16_t* word : {u"double", u"", u"singles"}) {
        TempRef<CStr> given(new CStr(word));
        TValue value(given.Get(), kTypeCStr);
        TValue out;
        TConvertBlock read{&value, &out, kTypeSpacingValue, nullptr, 0};
        // The word has to match as a whole: \"singles\" begins with it and is still declined, as
        // is empty text.
        EXPECT_EQ(SpacingValueTypeManager(kOpConvertFrom, &read), kManagerNotHandled);
    }
}

// The word is accepted for the space before a paragraph as well, and it replaces whatever kind was
// stored: 6 points become a fraction of 100 %.
TEST_F(ParaStyleSheetTest, TheWordOfSingleLineSpacingSetsSpacings) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess* a) {
        const TRLineInfo oneAndHalf{kSpacingFraction, 0x18000};
        a->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &oneAndHalf, sizeof oneAndHalf);
        const TRLineInfo six{kSpacingPoints, Pt(6)};
        a->SetTypedData(kParaPropSpaceBefore, kTypeLineInfo, &six, sizeof six);
    });
    TempRef<CStr> word(new CStr(u"Single"));
    TValue single(word.Get(), kTypeCStr);
    for (uint32_t tag : {kParaPropLineSpacing, kParaPropSpaceBefore}) {
        ASSERT_EQ(At(body)->SetProperty(tag, &single, nullptr), 0x3C028);
        const TRParaProp* r = At(body)->GetStyleInfo(0);
        EXPECT_EQ(tag == kParaPropLineSpacing ? r->lineSpacing : r->spaceBefore,
                  (TRLineInfo{kSpacingFraction, 0x10000}));
    }
    // Another word is no spacing: refused, the record stays.
    TempRef<CStr> other(new CStr(u"double"));
    TValue twice(other.Get(), kTypeCStr);
    EXPECT_LT(At(body)->SetProperty(kParaPropSpaceAfter, &twice, nullptr), 0);
    // The default, since this property was never set on the style.
    EXPECT_EQ(At(body)->GetStyleInfo(0)->spaceAfter, (TRLineInfo{kSpacingFraction, 0x10000}));
}

// Typed spacings: a number or points set an amount in points, a percentage a fraction (of the
// line for line spacing, relative otherwise), the word of single line spacing 100 %; a bad unit,
// the automatic word or nothing are refused and the record stays; too much is a range error.
TEST_F(ParaStyleSheetTest, TypedTextSetsSpacings) {
    const int32_t body = AddPara(u"Body", 0, [](Sorvex::ITaggedAccess*) {});
    // One typed text, the status expected for it and the record that must be there afterwards,
    // changed or not.
    struct Case {
        uint32_t tag;
        const char16_t* text;
        int32_t status; // 1: a thrown range error
        TRLineInfo now;
    };
    const TRLineInfo points12{kSpacingPoints, Pt(12)};
    // The cases run on one style in this order, and later ones depend on earlier ones. \"12 pt\"
    // returns 0 because \"12\" has already stored the same amount. The refused texts must leave
    // the 50 % set before them, and the last case must leave 14 points. 6.5 points are 0x68000.
    const Case cases[] = {
        {kParaPropSpaceBefore, u"12", 0x3C028, points12},
        {kParaPropSpaceBefore, u"12 pt", 0, points12},
        {kParaPropSpaceBefore, u" 6.5pt ", 0x3C028, {kSpacingPoints, 0x68000}},
        {kParaPropLineSpacing, u"150%", 0x3C028, {kSpacingFraction, 0x18000}},
        {kParaPropLineSpacing, u"single", 0x3C028, {kSpacingFraction, 0x10000}},
        {kParaPropLineSpacing, u"14 pt", 0x3C028, {kSpacingPoints, Pt(14)}},
        {kParaPropSpaceAfter, u"50 %", 0x3C028, {kSpacingRelative, 0x8000}},
        {kParaPropSpaceAfter,
         u"12 mm",
         static_cast<int32_t>(0x8006A018),
         {kSpacingRelative, 0x8000}},
        {kParaPropSpaceAfter, u"Auto", kStatusPropertyRefused, {kSpacingRelative, 0x8000}},
        {kParaPropSpaceAfter, u"", kStatusPropertyRefused, {kSpacingRelative, 0x8000}},
        {kParaPropSpaceAfter, u"5000 pt", 1, {kSpacingRelative, 0x8000}},
        {kParaPropSpaceAfter, u"-2", 1, {kSpacingRelative, 0x8000}},
        {kParaPropLineSpacing, u"20000%", 1, {kSpacingPoints, Pt(14)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        TempRef<CStr> text(new CStr(c.text));
        TValue typed(text.Get(), kTypeCStr);
        int32_t status = 0;
        // Refusals are returned and range errors are thrown, so both are caught separately; the
        // status stays 0 when the call throws.
        const int32_t thrown =
            ErrorStatusOf([&] { status = At(body)->SetProperty(c.tag, &typed, nullptr); });
        if (c.status == 1) {
            EXPECT_NE(thrown, 0) << "a range error";
        } else {
            EXPECT_EQ(thrown, 0);
            EXPECT_EQ(static_cast<uint32_t>(status), static_cast<uint32_t>(c.status));
        }
        const TRParaProp* r = At(body)->GetStyleInfo(0);
        const TRLineInfo& now = c.tag == kParaPropLineSpacing   ? r->lineSpacing
                                : c.tag == kParaPropSpaceBefore ? r->spaceBefore
                                                                : r->spaceAfter;
        // Checked after failures too, so that a text refused halfway can't leave a partly changed
        // record behind.
        EXPECT_EQ(now, c.now);
    }
}

} // namespace
