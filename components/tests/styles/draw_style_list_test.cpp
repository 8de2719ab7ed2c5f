// A document's draw styles: fill styles with their colour and printing rule, inherited from
// their parents, and line styles that outline a shape painted with their fill style.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/lists/ind_list.h"
#include "core/kernel/type_registry.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// A tag that belongs to neither fills nor lines. The cases expect it to be sorted as 0 and to be
// refused by the line setter and by the token accessor.
constexpr uint32_t kNotAStyleProperty = 0x12345;

// Gives a test a fresh document with a list that has no standard styles set, so the cases can
// count uses and compare indexes without interference from program sheets.
class DrawStyleListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        // The document comes first because the list is constructed with it and makes itself known
        // to it there; no further call links the two.
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
    }
    void TearDown() override {
        // The pointer is null after the case that releases the list itself. The list goes before
        // the document it was built for.
        if (styles) styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // A fill style with a colour (none: inherited) and a non-printing element when given.
    int16_t Fill(int16_t base, const TDirectColor* colour, int nonPrinting = -1) {
        TTaggedMallocAccess a(0);
        if (colour) a.SetTypedData(kFillPropColor, kTypeDirectColor, colour, kColorRecordBytes);
        // The argument has three meanings. -1 writes no element, so the flag is inherited; 0
        // writes an explicit false that overrides a parent's true; a positive number writes true.
        const uint8_t flag = nonPrinting > 0 ? 1 : 0;
        if (nonPrinting >= 0) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &flag, 1);
        return static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, base, nullptr,
                                                            a.Buffer(), a.BufferSize()));
    }
    int16_t Line(int16_t fill, Fixed width) {
        TTaggedMallocAccess a(0);
        // Fill 0 leaves the element out altogether instead of storing index 0, which gives a line
        // that has a width but nothing to paint with.
        if (fill) a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
        a.SetTypedData(kLinePropWidth, 0x1494800, &width, sizeof width);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TDirectColor none{kColorTransparent, 0};
};

TEST_F(DrawStyleListTest, TheDocumentFindsItsListWhileItLives) {
    EXPECT_EQ(document->DrawStyleList(), styles);
    styles->Release();
    // Cleared so that TearDown does not release the list a second time.
    styles = nullptr;
    EXPECT_EQ(document->DrawStyleList(), nullptr);
}

TEST_F(DrawStyleListTest, FillStylesInheritWhatTheyDoNotSet) {
    const int16_t parent = Fill(-2, &red, 1);
    // Sets neither colour nor flag, so what is read from it below, the non-printing flag and the
    // red ink, has to come from the parent.
    const int16_t child = Fill(parent, nullptr);
    // Its own element says 0 while the parent's says 1. Treating a stored false like an absent
    // element would make this style non-printing.
    const int16_t printing = Fill(parent, nullptr, 0);
    const int16_t clear = Fill(-2, &none);
    ASSERT_NE(styles->FillStyleAt(child), nullptr);
    EXPECT_TRUE(styles->FillStyleAt(child)->NonPrinting()) << "from the parent";
    EXPECT_FALSE(styles->FillStyleAt(printing)->NonPrinting()) << "its own";
    RInk ink;
    EXPECT_TRUE(styles->GetInk(child, &ink));
    TDirectColor colour;
    ink.GetColor(&colour);
    // The child has no colour element, so full red in the first component shows that the ink was
    // worked out through the parent.
    EXPECT_EQ(colour.components[0], 0xFFFF);
    EXPECT_FALSE(styles->GetInk(clear, &ink)) << "a transparent colour has no ink";
    EXPECT_FALSE(styles->GetInk(0, &ink)) << "index 0 is no style";
    // The typed lookups check the kind of the entry and answer null for an existing style of the
    // other kind, so callers must test the result.
    EXPECT_EQ(styles->LineStyleAt(child), nullptr) << "not a line style";
    // No entry was made at this index, and the lookup answers null for it instead of failing.
    EXPECT_EQ(styles->DrawStyleAt(0x7FF), nullptr);
}

TEST_F(DrawStyleListTest, LinesAreDrawnWithTheirWidthAndFill) {
    const int16_t fill = Fill(-2, &red);
    // Widths are 16.16 fixed-point numbers, so 0x30000 is 3 and 0x10000 is 1. The two lines differ
    // in width and in whether they have a fill.
    const int16_t thick = Line(fill, 0x30000);
    const int16_t bare = Line(0, 0x10000);
    TLine line{0, 0, 0x100000, 0};
    RShape shape(&line, kShapeCopy);
    TDrawRecorder focus;
    styles->Draw(thick, shape, kFillOpenFrame, &focus);
    // The recorder keeps adding to one vector, so the counts below are running totals: 1 after the
    // thick line, still 1 after the two calls that draw nothing, 2 after the fill.
    ASSERT_EQ(focus.drawn.size(), 1u);
    EXPECT_EQ(focus.drawn[0].kind, kShapeLine);
    EXPECT_EQ(focus.drawn[0].lineWidth, 0x30000);
    EXPECT_EQ(focus.drawn[0].fill, kFillOpenFrame);
    // The ink comes from the fill that the line refers to; the line itself stores just that fill
    // and its width.
    EXPECT_TRUE(focus.drawn[0].inked);
    styles->Draw(bare, shape, kFillOpenFrame, &focus);
    styles->Draw(0, shape, kFillOpenFrame, &focus);
    EXPECT_EQ(focus.drawn.size(), 1u) << "a line without fill, and index 0, draw nothing";
    // A fill paints the shape itself.
    styles->Draw(fill, shape, kFillPaint, &focus);
    ASSERT_EQ(focus.drawn.size(), 2u);
    EXPECT_EQ(focus.drawn[1].fill, kFillPaint);
}

TEST_F(DrawStyleListTest, TheStandardStylesAreTheDefaults) {
    // Before a standard is set the default is 0, the index for no style, so callers have to cope
    // with a document that has no default.
    EXPECT_EQ(styles->DefaultFillStyle(), 0);
    const int16_t fill = Fill(-2, &red);
    const int16_t line = Line(fill, 0x10000);
    styles->SetStandardStyle(kStdFill1, fill);
    styles->SetStandardStyle(kStdLine1, line);
    EXPECT_EQ(styles->DefaultFillStyle(), fill);
    EXPECT_EQ(styles->DefaultLineStyle(), line);
    // Setting the first fill leaves the second at 0; a standard that was not set is not filled in
    // from its neighbour.
    EXPECT_EQ(styles->StandardStyle(kStdFill2), 0);
}

// A document whose draw style list was filled from the program's sheets.
class InitialDrawStylesTest : public DrawStyleListTest {
protected:
    // The base builds the empty list first, then InitList fills it from the sheet. Cases of this
    // fixture can therefore rely on all five standard styles.
    void SetUp() override {
        DrawStyleListTest::SetUp();
        styles->InitList(kInitialDrawStyleSheet);
    }
    std::string NameOf(CDrawStyleList* list, int16_t index) {
        CStyle* style = list->StyleAt(index, 0);
        CStr name;
        if (!style || !style->Name(&name)) return {};
        // An index without a style and a style without a name both give an empty string, so a
        // comparison fails with a readable message and not with a crash.
        std::string out;
        // Characters of a CStr count from 1 up to and including Len(). The cast keeps one byte of
        // each, which suits the plain English names compared here.
        for (int32_t k = 1; k <= name.Len(); ++k)
            out += static_cast<char>(name[k]);
        return out;
    }
    // As a member it is constructed with the fixture, before SetUp runs, so the English program
    // resources are in place when InitList reads the sheet.
    TEnglishProgramResources resources;
};

TEST_F(InitialDrawStylesTest, ProgramSheetsGiveFiveStandardStyles) {
    const struct {
        TStandardDrawStyle which;
        const char* name;
        uint16_t flags;
        bool line;
    } expected[] = {{kStdFill1, "White", 0x30, false},
                    {kStdFill2, "Black", 0x20, false},
                    {kStdFill3, "None", 0x20, false},
                    {kStdLine1, "Line", 0x30, true},
                    {kStdLine2, "Hairline", 0x20, true}};
    for (const auto& e : expected) {
        const int16_t index = styles->StandardStyle(e.which);
        // Stops the case on 0, which would mean that the sheet did not set this standard style and
        // would make the lookups below pointless.
        ASSERT_GT(index, 0) << e.name;
        CStyle* style = styles->StyleAt(index, 0);
        ASSERT_NE(style, nullptr) << e.name;
        EXPECT_EQ(NameOf(styles, index), e.name);
        // The mask limits the check to two flag bits. Both are expected on the first style of
        // either kind, and just 0x20 on the others.
        EXPECT_EQ(style->StyleFlags() & 0x30, e.flags) << e.name;
        EXPECT_EQ(style->Kind(), e.line ? kCLineStyleClassTag : kCFillStyleClassTag) << e.name;
    }
    // The standard indexes hold no use: a named fill has its name's; the second standard fill
    // also one for each standard line that paints with it.
    const int16_t black = styles->StandardStyle(kStdFill2);
    EXPECT_EQ(styles->UseCountAt(styles->StandardStyle(kStdFill1)), 1);
    // One use for the name Black, one for Line and one for Hairline make 3. Being the second
    // standard fill adds none.
    EXPECT_EQ(styles->UseCountAt(black), 3);
    CLineStyle* line = styles->LineStyleAt(styles->StandardStyle(kStdLine1));
    CLineStyle* hairline = styles->LineStyleAt(styles->StandardStyle(kStdLine2));
    EXPECT_EQ(line->FillIndex(), black);
    EXPECT_EQ(hairline->FillIndex(), black);
    EXPECT_EQ(line->Width(), 0x10000);
    EXPECT_EQ(hairline->Width(), kLineWidthPixel);
    // The style named None exists and has an index above 0, yet counts as transparent. A
    // transparent style is thus not the same as index 0.
    EXPECT_TRUE(styles->IsTransparent(styles->StandardStyle(kStdFill3)));
    TDirectColor colour;
    styles->FillStyleAt(black)->GetColor(&colour);
    EXPECT_EQ(colour.kind, kColorDocument);
    EXPECT_EQ(colour.components[0], kDocumentColorBlack);
    EXPECT_EQ(styles->DefaultFillStyle(), styles->StandardStyle(kStdFill1));
}

TEST_F(InitialDrawStylesTest, AnInheritingDocumentTakesTheFiveOver) {
    auto* child = new CMivoDocument;
    // The link has to be made before InitList(0) runs: no sheet is given there, so the styles come
    // from the list of the document inherited from.
    child->SetInheritDocu(document);
    auto* theirs = new CDrawStyleList(nullptr, child);
    theirs->InitList(0);
    EXPECT_EQ(theirs->InheritList(), styles);
    EXPECT_EQ(theirs->SectionFlags() & 0xA, 0xA);
    for (int k = 0; k < kStdDrawStyleCount; ++k) {
        const auto which = static_cast<TStandardDrawStyle>(k);
        const int16_t index = theirs->StandardStyle(which);
        ASSERT_GT(index, 0) << k;
        // Compares names because the child's list numbers its entries itself; nothing here
        // requires an index to be the same in both documents.
        EXPECT_EQ(NameOf(theirs, index), NameOf(styles, styles->StandardStyle(which))) << k;
        // The first fill and the first line carry the extra flag bit, the same pattern as in the
        // list that was filled from the sheet.
        const bool first = which == kStdFill1 || which == kStdLine1;
        EXPECT_EQ(theirs->StyleAt(index, 0)->StyleFlags() & 0x30, first ? 0x30 : 0x20) << k;
    }
    // The transfers' uses went back: the named fill keeps its name's use alone.
    EXPECT_EQ(theirs->UseCountAt(theirs->StandardStyle(kStdFill1)), 1);
    // The inheriting list and its document go first, while the list they inherit from is still
    // alive; TearDown releases that one afterwards.
    theirs->Release();
    child->Release();
}

TEST_F(InitialDrawStylesTest, AStyleOfAnotherKindAnswersTheKindsDefault) {
    // The second argument of StyleAt is the wanted kind, and 0 accepts either. The black fill
    // asked for as a line therefore answers the first standard line, while asked for as a fill it
    // answers itself.
    const int16_t fill = styles->StandardStyle(kStdFill2);
    EXPECT_EQ(styles->StyleAt(fill, kCLineStyleClassTag),
              styles->StyleAt(styles->StandardStyle(kStdLine1), 0));
    EXPECT_EQ(styles->StyleAt(0x7FF, kCFillStyleClassTag),
              styles->StyleAt(styles->StandardStyle(kStdFill1), 0))
        << "a free entry";
    EXPECT_EQ(styles->StyleAt(fill, kCFillStyleClassTag), styles->StyleAt(fill, 0));
}

TEST_F(DrawStyleListTest, TheHierarchyRootsAreMadeOnce) {
    // The list was not filled from a sheet, yet both root indexes answer a style. The last check
    // asks for the fill root again and must get the same object, not a second one.
    CStyle* fills = styles->StyleAt(kFillRootIndex, 0);
    CStyle* lines = styles->StyleAt(kLineRootIndex, 0);
    ASSERT_NE(fills, nullptr);
    ASSERT_NE(lines, nullptr);
    EXPECT_NE(fills, lines);
    EXPECT_EQ(fills->Index(), kFillRootIndex);
    EXPECT_EQ(lines->Index(), kLineRootIndex);
    EXPECT_EQ(fills->List(), styles);
    EXPECT_EQ(styles->StyleAt(kFillRootIndex, kCFillStyleClassTag), fills);
}

TEST_F(DrawStyleListTest, NoStyleDrawsNothingAndIsTransparent) {
    // No colour is passed, so the black expected below comes from the default of the hierarchy and
    // not from this style's own elements.
    const int16_t black = Fill(-2, nullptr);
    TLine line{0, 0, 0x100000, 0};
    RShape shape(&line, kShapeCopy);
    TDrawRecorder focus;
    // The two roots do have style objects, but as a drawing choice they count like index 0 and
    // must leave the recorder empty.
    for (int16_t index : {int16_t{0}, kFillRootIndex, kLineRootIndex})
        styles->Draw(index, shape, kFillPaint, &focus);
    EXPECT_TRUE(focus.drawn.empty());
    EXPECT_TRUE(styles->IsTransparent(0));
    // An index without an entry is treated like no style, so a caller that skips transparent
    // styles skips it as well.
    EXPECT_TRUE(styles->IsTransparent(0x7FF));
    EXPECT_FALSE(styles->IsTransparent(black));
    // A root fill without a colour paints the document's black.
    TDirectColor colour;
    styles->FillStyleAt(black)->GetColor(&colour);
    EXPECT_EQ(colour.kind, kColorDocument);
    EXPECT_EQ(colour.components[0], kDocumentColorBlack);
    styles->Draw(black, shape, kFillPaint, &focus);
    EXPECT_EQ(focus.drawn.size(), 1u);
}

TEST_F(DrawStyleListTest, PropertiesAreSortedByKind) {
    // 3 marks a fill property, 2 a line property and 0 a tag that belongs to neither.
    const struct {
        uint32_t tag;
        uint16_t info;
    } cases[] = {{kFillPropColor, 3}, {kFillPropNonPrinting, 3},
                 {0x145C89A, 3},      {kLinePropWidth, 2},
                 {0x146007A, 2},      {kNotAStyleProperty, 0}};
    for (const auto& c : cases) {
        // The static function and the list's own method must give the same answer, since code may
        // ask without having a list at hand.
        EXPECT_EQ(CDrawStyleList::DrawStylesInfo(c.tag), c.info) << std::hex << c.tag;
        EXPECT_EQ(styles->PropertyInfo(c.tag), c.info) << std::hex << c.tag;
    }
}

TEST_F(DrawStyleListTest, IndexZeroAnswersOnlyTheStyleReferences) {
    TValue out;
    // A reference to no style is still a valid answer, so the self property succeeds for index 0.
    // The colour asked below needs a real style and is refused.
    EXPECT_EQ(styles->GetFillStyleProp(0, kFillPropSelf, &out, false), 0);
    TValue single;
    // The answer need not arrive as one plain value. It is put into a second value and reduced
    // there, and just then are type and payload checked: a draw style index of 0.
    single.Set(&out, true);
    single.ConvertToSingle();
    EXPECT_EQ(single.Type(), kTypeDrawStyleIndex);
    EXPECT_EQ(single.payload, 0u);
    TValue other;
    EXPECT_EQ(styles->GetFillStyleProp(0, kFillPropColor, &other, false), kStatusPropertyRefused);
    TValue line;
    EXPECT_EQ(styles->GetLineStyleProp(0, kLinePropNamed, &line, false), 0);
    EXPECT_EQ(styles->GetLineStyleProp(0, kLinePropWidth, &line, false), kStatusPropertyRefused);
}

TEST_F(DrawStyleListTest, LineWidthsAreCheckedAndStored) {
    const int16_t parent = Line(0, 0x20000);
    const int16_t index = static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, parent, nullptr, nullptr, 0));
    CLineStyle* line = styles->LineStyleAt(index);
    ASSERT_NE(line, nullptr);
    // Changes the line through its own element data and then invalidates the width, so that the
    // Width() checks do not rest on a value worked out before the change. A set that raises an
    // error leaves before Invalidate.
    auto set = [&](const TValue& value) {
        TStyleOwnData own(line);
        const int32_t status = line->SetStyleProp(kLinePropWidth, &value, nullptr, own.Get(), 0);
        line->Invalidate(kLinePropWidth, 0);
        return status;
    };
    // The maximum itself is still accepted. One unit more raises an error, which ErrorStatusOf
    // catches, and the earlier width has to survive.
    EXPECT_GE(set(TValue(kTypeLineWidth, static_cast<uintptr_t>(kLineWidthMax))), 0);
    EXPECT_EQ(line->Width(), kLineWidthMax);
    EXPECT_NE(ErrorStatusOf([&] { set(TValue(kTypeLineWidth, kLineWidthMax + 1u)); }), 0);
    EXPECT_EQ(line->Width(), kLineWidthMax) << "a refused width changes nothing";
    EXPECT_GE(set(TValue(kTypeEnumeration, kCodeHairline)), 0);
    EXPECT_EQ(line->Width(), kLineWidthPixel);
    // An unknown code is reported through the returned status, unlike the oversized width above,
    // which raises an error. Callers have to be ready for both.
    EXPECT_EQ(set(TValue(kTypeEnumeration, 0x61626364)), kStatusBadLineCode);
    EXPECT_EQ(line->Width(), kLineWidthPixel);
    // The parent's width removes the own element: the line inherits again.
    EXPECT_EQ(set(TValue(kTypeLineWidth, 0x20000u)), kStatusStyleChanged);
    TStyleOwnData own(line);
    int32_t size = 0;
    // Width() alone could not tell an inherited 0x20000 from a stored one. The search in the own
    // data shows that the element is gone, so a later change of the parent would reach this line.
    EXPECT_EQ(own.Get()->Find(kLinePropWidth, &size, nullptr, false), nullptr);
    EXPECT_EQ(line->Width(), 0x20000);
}

TEST_F(DrawStyleListTest, ChoosingNoStyleNeedsLeave) {
    const int16_t fill = Fill(-2, &red);
    int16_t holder = fill;
    // The setter takes a use away from the style that a holder leaves, so the test first adds the
    // use which this holder stands for. Without it the count would fall below what is really held.
    styles->UseFreeAt(fill, true); // the holder's use
    const int32_t before = styles->UseCountAt(fill);
    TValue empty;
    // Without the flag an empty value is answered with a status of its own, and both the holder
    // and the use count stay as they were.
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kFillPropNamed, &empty, 0), kStatusNoStyleChosen);
    EXPECT_EQ(holder, fill);
    EXPECT_EQ(styles->UseCountAt(fill), before);
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kFillPropNamed, &empty, kChooseNoStyle),
              kStatusStyleChanged);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(styles->UseCountAt(fill), before - 1) << "the holder's use went";
    // The holder is already 0, so nothing changes and the status is 0. There is no use left to
    // give back a second time.
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kFillPropNamed, &empty, kChooseNoStyle), 0);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kLinePropWidth, &empty, 0), kStatusPropertyRefused)
        << "not a fill property";
}

TEST_F(InitialDrawStylesTest, HoldersGetVariantsOfTheirOwnAndChooseByIndex) {
    const int16_t white = styles->StandardStyle(kStdFill1);
    const int16_t black = styles->StandardStyle(kStdFill2);
    // Two holders of the named white fill recolour it alike: they share one unnamed variant,
    // the named style stays as it was.
    int16_t first = white;
    int16_t second = white;
    // One use for each holder brings white from 1, its name's, to 3. The two recolourings move one
    // use away each, which leaves the 1 expected below.
    styles->UseFreeAt(white, true);
    styles->UseFreeAt(white, true);
    TValue colour;
    colour.Set(kTypeDirectColor, &red, kColorRecordBytes, false);
    EXPECT_EQ(styles->SetFillStyleProp(&first, kFillPropColor, &colour, 0), kStatusStyleChanged);
    EXPECT_NE(first, white);
    // The second holder must find the variant made for the first. A fresh copy for each holder
    // would give a different index and let the list grow with equal styles.
    EXPECT_EQ(styles->SetFillStyleProp(&second, kFillPropColor, &colour, 0), kStatusStyleChanged);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(styles->StyleAt(first, 0)->Named());
    EXPECT_EQ(styles->StyleAt(first, 0)->BasedUpon(), white);
    EXPECT_EQ(styles->UseCountAt(white), 1) << "its name's: the holders' uses moved";
    EXPECT_EQ(styles->UseCountAt(first), 2);
    TDirectColor seen;
    styles->FillStyleAt(white)->GetColor(&seen);
    EXPECT_EQ(seen.kind, kColorRGB);
    // Red has 0 in its third component, so 0xFFFF there tells the untouched white from a style
    // that was recoloured in place.
    EXPECT_EQ(seen.components[2], 0xFFFF) << "white still";
    styles->FillStyleAt(first)->GetColor(&seen);
    EXPECT_TRUE(seen == red);
    // A holder of the shared variant given its colour again changes nothing: it keeps the
    // variant and its use, and no copy of it is made.
    const int32_t count = styles->Elements()->Count();
    // Remembered apart from first, because the setter may write a new index into the holder it is
    // given.
    const int16_t shared = first;
    EXPECT_EQ(styles->SetFillStyleProp(&first, kFillPropColor, &colour, 0), 0) << "the same";
    EXPECT_EQ(first, shared);
    EXPECT_EQ(styles->UseCountAt(first), 2);
    EXPECT_EQ(styles->Elements()->Count(), count);
    // Choosing the black fill by its index moves the holder's use.
    TValue chosen(kTypeDrawStyleIndex, static_cast<uintptr_t>(black));
    const int32_t blackUses = styles->UseCountAt(black);
    // The second holder leaves the shared variant for black: the holder variable is rewritten, and
    // its use goes along, so black gains exactly one.
    EXPECT_EQ(styles->SetFillStyleProp(&second, kFillPropSelf, &chosen, 0), kStatusStyleChanged);
    EXPECT_EQ(second, black);
    EXPECT_EQ(styles->UseCountAt(black), blackUses + 1);
    EXPECT_EQ(styles->SetFillStyleProp(&second, kFillPropSelf, &chosen, 0), 0) << "the same";
    // Choosing the style already held must not count again; otherwise repeated choices would keep
    // a style in use after its last holder has gone.
    EXPECT_EQ(styles->UseCountAt(black), blackUses + 1);
    // A line holder chooses among lines only.
    int16_t line = styles->StandardStyle(kStdLine1);
    styles->UseFreeAt(line, true);
    TValue hairline(kTypeDrawStyleIndex, static_cast<uintptr_t>(styles->StandardStyle(kStdLine2)));
    EXPECT_EQ(styles->SetLineStyleProp(&line, kLinePropSelf, &hairline, 0), kStatusStyleChanged);
    EXPECT_EQ(line, styles->StandardStyle(kStdLine2));
    // The value is a valid line index, so the refusal can come just from the tag.
    EXPECT_EQ(styles->SetLineStyleProp(&line, kNotAStyleProperty, &hairline, 0),
              kStatusPropertyRefused);
}

// A holder of a shared variant given its value again keeps its variant even when an equal
// copy of it sits lower in the list: it changes nothing and answers no change.
TEST_F(InitialDrawStylesTest, TheSameValueAgainKeepsTheVariantBeforeAnEqualLowerOne) {
    const int16_t white = styles->StandardStyle(kStdFill1);
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
    TValue reddish;
    reddish.Set(kTypeDirectColor, &red, kColorRecordBytes, false);
    TValue bluish;
    bluish.Set(kTypeDirectColor, &blue, kColorRecordBytes, false);
    int16_t lone = white, first = white, second = white;
    // One use for each of the three holders, which the setter moves to the variants.
    for (int i = 0; i < 3; ++i)
        styles->UseFreeAt(white, true);
    EXPECT_EQ(styles->SetFillStyleProp(&lone, kFillPropColor, &reddish, 0), kStatusStyleChanged);
    EXPECT_EQ(styles->SetFillStyleProp(&first, kFillPropColor, &bluish, 0), kStatusStyleChanged);
    EXPECT_EQ(styles->SetFillStyleProp(&second, kFillPropColor, &bluish, 0), kStatusStyleChanged);
    ASSERT_EQ(second, first);
    // The case depends on this order: the lone variant must have the lower index, so that a search
    // from the start of the list would meet it before the shared one.
    ASSERT_LT(lone, first);
    // The lone holder's variant turns blue in place: an equal copy below the shared one.
    EXPECT_EQ(styles->SetFillStyleProp(&lone, kFillPropColor, &bluish, 0), kStatusStyleChanged);
    ASSERT_LT(lone, first);
    const int16_t shared = first;
    const int32_t count = styles->Elements()->Count();
    // Looking for an equal style first would move this holder down to the lone variant. The setter
    // has to notice that the held style already has the value.
    EXPECT_EQ(styles->SetFillStyleProp(&first, kFillPropColor, &bluish, 0), 0) << "the same";
    EXPECT_EQ(first, shared);
    // 2 and 1 are the counts from before the call; a move to the lower copy would have turned them
    // round to 1 and 2.
    EXPECT_EQ(styles->UseCountAt(shared), 2);
    EXPECT_EQ(styles->UseCountAt(lone), 1);
    EXPECT_EQ(styles->Elements()->Count(), count);
}

// A draw style list stored as the head of a cluster of its document.
class StoredDrawStylesTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        CDrawStyleList::RegisterClass();
        // The local copy lets the lambda capture the document pointer alone instead of the whole
        // fixture.
        CMivoDocument* d = document;
        // The list is constructed on the placeholder it is handed, as the head of the cluster, and
        // not as a free object like in the other fixtures.
        list = NewHead<CDrawStyleList>(
            kClusterType, [d](CObject* placeholder) { return new CDrawStyleList(placeholder, d); });
    }
    TEnglishProgramResources resources;
    CDrawStyleList* list = nullptr;
};

TEST_F(StoredDrawStylesTest, ReadAgainKeepsStylesUsesAndStandardIndexes) {
    list->InitList(kInitialDrawStyleSheet);
    // Indexes and use counts are copied out beforehand, because after Reopen the comparison is
    // made against a different list object.
    int16_t standard[kStdDrawStyleCount];
    int32_t uses[kStdDrawStyleCount];
    for (int k = 0; k < kStdDrawStyleCount; ++k) {
        standard[k] = list->StandardStyle(static_cast<TStandardDrawStyle>(k));
        uses[k] = list->UseCountAt(standard[k]);
    }
    gClassList->FlattenCluster(&cluster);
    // The second argument tells whether the bytes are stored high byte first; here they are read
    // back as they were written.
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CDrawStyleList*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(document->DrawStyleList(), read) << "the document finds the list read again";
    for (int k = 0; k < kStdDrawStyleCount; ++k) {
        EXPECT_EQ(read->StandardStyle(static_cast<TStandardDrawStyle>(k)), standard[k]) << k;
        EXPECT_EQ(read->UseCountAt(standard[k]), uses[k]) << k;
    }
    CLineStyle* hairline = read->LineStyleAt(standard[kStdLine2]);
    ASSERT_NE(hairline, nullptr);
    EXPECT_EQ(hairline->Width(), kLineWidthPixel);
    // The hairline refers to its fill by index, so this holds just if entries keep their indexes
    // through storing and reading.
    EXPECT_EQ(hairline->FillIndex(), standard[kStdFill2]);
    EXPECT_TRUE(read->IsTransparent(standard[kStdFill3]));
    EXPECT_EQ(read->StyleAt(standard[kStdFill1], 0)->StyleFlags() & 0x30, 0x30);
}

// The own elements of a draw style high byte first: tag, packed length, type word, then the data
// by its type (colours as five 16-bit numbers, indexes 16-bit, flags single bytes, dashes and
// the rest 32-bit numbers).
void DrawElementsToHighByteFirst(uint8_t* e, size_t size) {
    using cluster_byte_order::Reverse;
    size_t at = 0;
    // An element takes 4 tag bytes, 1 length byte, 4 type bytes and its data, and the length
    // counts type and data together. A line width has length 8 and moves at by 5 + 8 = 13; a
    // colour of ten bytes has length 14 and moves it by 19. The condition keeps the tag and length
    // reads inside the buffer.
    while (at + 6 <= size) {
        uint32_t tag = 0;
        // Tag and type are copied out before their bytes are turned, because the choice of the
        // unit compares them with constants. Copied afterwards they would no longer match.
        std::memcpy(&tag, e + at, 4);
        Reverse(e + at, 4);
        const size_t length = e[at + 4]; // these elements are short: one length byte
        uint32_t type = 0;
        std::memcpy(&type, e + at + 5, 4);
        Reverse(e + at + 5, 4);
        uint8_t* data = e + at + 9;
        // Takes the type word off the length, which must therefore be at least 4: the number is
        // unsigned, and a smaller length would wrap round to a huge one.
        const size_t n = length - 4;
        // A fill index has n = 2. By size alone it would get unit 4, and the loop would turn
        // nothing because 0 + 4 exceeds 2, hence the test by tag. Two dash lengths give n = 8 and
        // unit 4, so the loop turns at k = 0 and k = 4.
        const size_t unit = type == kTypeDirectColor || tag == kLinePropFill || tag == 0x145E11A ? 2
                            : n == 1                                                             ? 1
                                     : 4;
        for (size_t k = 0; k + unit <= n; k += unit)
            Reverse(data + k, unit);
        at += 5 + length;
    }
}

TEST_F(StoredDrawStylesTest, ReadAgainInBothByteOrders) {
    list->InitList(kInitialDrawStyleSheet);
    const int16_t black = list->StandardStyle(kStdFill2);
    // The fill owns a tint and nothing else; its colour comes from black. Reading it back thus
    // tests the stored parent index as well as the element.
    TTaggedMallocAccess own(0);
    const Fixed tint = 0x8000;
    own.SetTypedData(0x145E02A, 0xB6000, &tint, sizeof tint);
    const int16_t tinted = static_cast<int16_t>(
        list->AddStyleElement(kCFillStyleClassTag, black, nullptr, own.Buffer(), own.BufferSize()));
    TTaggedMallocAccess lineOwn(0);
    // Two different lengths, so that elements read in the wrong order would be noticed, not just
    // wrong bytes.
    const Fixed dash[] = {0x30000, 0x10000};
    // The line gets one element of each awkward sort: a 16-bit index, a list of 32-bit lengths and
    // a 32-bit code. Each needs the right unit when the byte order is turned.
    lineOwn.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &tinted, sizeof tinted);
    lineOwn.SetTypedData(kLinePropDash, kTypeDashLengths, dash, sizeof dash);
    const uint32_t round = kCodeJoinRound;
    lineOwn.SetTypedData(kLinePropJoin, kTypeEnumeration, &round, sizeof round);
    const int16_t dashed = static_cast<int16_t>(list->AddStyleElement(
        kCLineStyleClassTag, -3, nullptr, lineOwn.Buffer(), lineOwn.BufferSize()));
    list->UseFreeAt(tinted, true); // the line's
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> lo = StoredBytes();
    const std::vector<uint8_t> hi =
        StyleListToHighByteFirst(lo, container->DocuClassList(), DrawElementsToHighByteFirst);
    // If the conversion changed nothing, the second pass of the loop would repeat the first and
    // prove nothing about the other byte order.
    ASSERT_NE(hi, lo);
    for (const std::vector<uint8_t>* stored : {&lo, &hi}) {
        SCOPED_TRACE(stored == &lo ? "low byte first" : "high byte first");
        // The flag has to match the bytes: true goes with the converted copy. Both passes must
        // then read the same styles.
        Reopen(*stored, stored == &hi);
        auto* read = dynamic_cast<CDrawStyleList*>(static_cast<CObject*>(*cluster));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->StandardStyle(kStdFill2), black);
        EXPECT_EQ(read->UseCountAt(tinted), 2);
        CFillStyle* fill = read->FillStyleAt(tinted);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->Tint(), 0x8000);
        EXPECT_EQ(fill->BasedUpon(), black);
        CLineStyle* line = read->LineStyleAt(dashed);
        ASSERT_NE(line, nullptr);
        // Compares with the index from before storing, so a 16-bit index that was read with its
        // bytes swapped fails here.
        EXPECT_EQ(line->FillIndex(), tinted);
        EXPECT_EQ(line->Dash(), (std::vector<Fixed>{0x30000, 0x10000}));
        EXPECT_EQ(line->LineJoin(), kCodeJoinRound);
        EXPECT_EQ(read->LineStyleAt(read->StandardStyle(kStdLine2))->Width(), kLineWidthPixel);
        TDirectColor colour;
        read->FillStyleAt(black)->GetColor(&colour);
        EXPECT_EQ(colour.kind, kColorDocument);
        EXPECT_EQ(colour.components[0], kDocumentColorBlack);
    }
}

TEST_F(InitialDrawStylesTest, IndexValuesCompareWithNamesInTheirDocument) {
    const int16_t black = styles->StandardStyle(kStdFill2);
    const TValue value(kTypeDrawStyleIndex, StyleReference(0, black));
    // Builds a text value to compare with. The string is released at once, so the returned value
    // is left as its owner.
    auto text = [](const char16_t* s) {
        TValue v;
        CStr* str = new CStr(s);
        v.Set(str, kTypeCStr);
        str->Release(); // the value holds its own reference
        return v;
    };
    // Held in a document the style's name matches; outside one nothing does.
    EXPECT_TRUE(value.Equal(text(u"Black"), 0, document));
    EXPECT_FALSE(value.Equal(text(u"White"), 0, document));
    // An index means something just within one document's list, so without a document the name
    // cannot be found and the comparison fails, although the text is right.
    EXPECT_FALSE(value.Equal(text(u"Black"), 0, nullptr));
    // Two index values compare by their payload and need no document; a neighbouring index is
    // already different.
    EXPECT_TRUE(value.Equal(TValue(kTypeDrawStyleIndex, StyleReference(0, black))));
    EXPECT_FALSE(value.Equal(TValue(kTypeDrawStyleIndex, StyleReference(0, black + 1))));
    // Convert hands back a new value and AcquireStr a reference to its string. The two are
    // released separately below.
    TValue* name = value.Convert(kTypeCStr, document);
    ASSERT_NE(name, nullptr);
    CStr* read = name->AcquireStr();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ToUTF8(), "Black");
    read->Release();
    name->Release();
    EXPECT_EQ(TTypeRegistrator::LookupManager(kTypeDrawStyleIndex)(kOpKind, nullptr),
              kDrawStyleIndexKind);
}

TEST_F(InitialDrawStylesTest, StoredIndexValuesHoldAUseUntilReleased) {
    const int16_t white = styles->StandardStyle(kStdFill1);
    const int32_t before = styles->UseCountAt(white);
    TValue value(kTypeDrawStyleIndex, StyleReference(0, white));
    EXPECT_FALSE(value.CanBeFlattened(nullptr)) << "no document to hold the use";
    auto* stream = new TTempStream;
    // The stored bytes refer to the style by themselves, so flattening takes a use for them.
    // Without it the style could be deleted while stored data still names it.
    value.Flatten(stream, 0, document);
    EXPECT_EQ(styles->UseCountAt(white), before + 1);
    const int32_t length = stream->EoF();
    std::vector<uint8_t> stored(static_cast<size_t>(length));
    // Writing has left the position behind the value, so the stream goes back to the start before
    // the bytes are read.
    stream->SetPos(0);
    stream->Read(length, stored.data());
    stream->Release();
    THandle bytes(stored.data());
    TCloneFlattenedBlock release{};
    release.data = &bytes;
    release.length = length;
    release.destination = document;
    // Gives the use back from the flattened bytes alone: the block carries data, length and the
    // document whose list is to be counted, and no TValue is rebuilt here.
    TTypeRegistrator::LookupManager(kTypeDrawStyleIndex)(kOpReleaseFlattened, &release);
    EXPECT_EQ(styles->UseCountAt(white), before);
}

TEST_F(InitialDrawStylesTest, ANewLineOnTheRootPaintsWithTheSecondStandardFill) {
    const int16_t black = styles->StandardStyle(kStdFill2);
    const int32_t before = styles->UseCountAt(black);
    // Base 0 names no parent, and the line is expected to be placed under the line root. No fill
    // is given either, so the second standard fill is filled in and gains a use.
    const int32_t index = styles->CreateStyle(kCLineStyleClassTag, 0, nullptr, nullptr, nullptr);
    ASSERT_GT(index, 0);
    CLineStyle* line = styles->LineStyleAt(index);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->BasedUpon(), kLineRootIndex);
    EXPECT_EQ(line->FillIndex(), black);
    EXPECT_EQ(styles->UseCountAt(black), before + 1);
    EXPECT_EQ(NameOf(styles, static_cast<int16_t>(index)), "Line 2")
        << "a new line is named, apart from the standard one";
    // The entry's use of its fill goes with it.
    styles->DeleteStyle(index, false);
    EXPECT_EQ(styles->UseCountAt(black), before);
}

} // namespace

namespace {

TEST_F(InitialDrawStylesTest, TheListAnswersForItsKinds) {
    // The inventory lists the fills and the lines.
    auto* inventory = new CList32();
    styles->AddToInventoryList(inventory);
    ASSERT_EQ(inventory->Count(), 2);
    // An inventory entry joins the list's component index with a kind part in the higher bits.
    // Positions count from 1, and fills come before lines.
    EXPECT_EQ(static_cast<uint32_t>(inventory->At(1)), styles->ComponentIndex() | 0x1000000u);
    EXPECT_EQ(static_cast<uint32_t>(inventory->At(2)), styles->ComponentIndex() | 0x5000000u);
    inventory->Release();
    // The editor of each kind.
    TStyleInfo info;
    info.style = styles->StyleAt(styles->StandardStyle(kStdFill1), 0);
    EXPECT_EQ(styles->GetInfo(kStyleInfoPalette, &info), kFillEditWindow);
    info.style = styles->StyleAt(styles->StandardStyle(kStdLine1), 0);
    EXPECT_EQ(styles->GetInfo(kStyleInfoPalette, &info), kLineEditWindow);
    // The kinds' titles, by their style-kind part.
    for (const auto& [part, title] :
         {std::pair{0x1000000u, "Fill styles"}, std::pair{0x5000000u, "Line styles"}}) {
        TValue kind(kTypeStyleKindPart, part);
        TValue out;
        // The status is not 0, yet the title is delivered in out. Code that took any other status
        // than 0 for a failure would lose the text.
        EXPECT_EQ(styles->GetProperty(0x6A03A, &out, &kind, false), kStatusLockedName);
        out.ConvertToSingle();
        CStr* text = out.AcquireStr();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), title);
        text->Release();
    }
    // And as titled texts of their icons.
    TValue lineKind(kTypeStyleKindPart, 0x5000000u);
    TValue titled;
    EXPECT_EQ(styles->GetProperty(0x7D01A, &titled, &lineKind, false), kStatusLockedName);
    titled.ConvertToSingle();
    ASSERT_EQ(titled.Type(), kTypeIconTitle);
    // The payload is the address of a record that belongs to the value, so it may be used just
    // while titled lives.
    auto* iconTitle = reinterpret_cast<TIconTitle*>(titled.payload);
    EXPECT_EQ(iconTitle->icon.id, 3303);
    ASSERT_NE(iconTitle->name, nullptr);
    EXPECT_EQ(iconTitle->name->ToUTF8(), "Line styles");
    iconTitle->name->Release(); // the receiver owns the name
    // Cleared after the release, so that the released name cannot be reached through the record
    // any more.
    iconTitle->name = nullptr;
    // Each style names its list with its kind; the list alone needs a kind to do so.
    for (const auto& [which, part] :
         {std::pair{kStdFill1, 0x1000000u}, std::pair{kStdLine1, 0x5000000u}}) {
        TValue out;
        EXPECT_EQ(styles->StyleAt(styles->StandardStyle(which), 0)
                      ->GetProperty(kDrawPropOwningList, &out, nullptr, false),
                  0);
        out.ConvertToSingle();
        // Verify answers null if the value is not a token, hence the check before its object and
        // part are read.
        const TToken* token = TToken::Verify(&out);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->Object(), styles);
        ASSERT_NE(token->PartCode(), nullptr);
        EXPECT_EQ(token->PartCode()->Type(), kTypeStyleKindPart);
        EXPECT_EQ(static_cast<uint32_t>(token->PartCode()->payload), part);
    }
    TValue refused;
    EXPECT_EQ(styles->GetProperty(kDrawPropOwningList, &refused, nullptr, false),
              kStatusPropertyRefused);
    // The kinds offered to the user come from the 'DSty' resources.
    CFixedList* fills = CDrawStyleList::FillClassInfo();
    ASSERT_GE(fills->Count(), 1);
    uint32_t first = 0;
    uint8_t element[12];
    fills->GetAt(1, element);
    // The class tag stands in the first four bytes of the element. It is copied because a byte
    // array need not be aligned for a 32-bit read.
    std::memcpy(&first, element, 4);
    EXPECT_EQ(first, kCFillStyleClassTag);
    ASSERT_GE(CDrawStyleList::LineClassInfo()->Count(), 1);
    // Each kind answers its class tag and its title, read again from its resource.
    TValue part(kTypeIndex, 1u); // the list's own index
    TValue classTag;
    EXPECT_EQ(fills->GetPropertyWithFilter(0x6A01A, &classTag, &part), 0);
    EXPECT_EQ(classTag.GetTag(), kCFillStyleClassTag);
    TValue title;
    EXPECT_EQ(fills->GetPropertyWithFilter(0x6A03A, &title, &part), 0);
    CStr* kindTitle = title.AcquireStr();
    ASSERT_NE(kindTitle, nullptr);
    EXPECT_EQ(kindTitle->ToUTF8(), "Colour");
    kindTitle->Release();
    // No other kind of fill knows a line's width.
    EXPECT_EQ(
        styles->StyleForProp(kLinePropWidth, styles->StyleAt(styles->StandardStyle(kStdFill1), 0)),
        nullptr);
}

TEST_F(InitialDrawStylesTest, ByIndexAndInTheirWideForms) {
    TValue out;
    EXPECT_EQ(styles->GetStyleProperty(0, kLinePropSelf, &out, false), 0);
    EXPECT_EQ(styles->GetStyleProperty(0, kFillPropColor, &out, false), kStatusPropertyRefused);
    // The 32-bit form changes the low 16 bits for a holder.
    const int16_t white = styles->StandardStyle(kStdFill1);
    styles->UseFreeAt(white, true);
    // This overload takes a 32-bit holder. The new index must come back positive and usable, so
    // stray high bits would be caught by the lookup below.
    int32_t holder = white;
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    TValue colour(kTypeDirectColor, &red, kColorRecordBytes, false);
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kFillPropColor, &colour), kStatusStyleChanged);
    EXPECT_NE(holder, white);
    EXPECT_GT(holder, 0);
    CFillStyle* variant = styles->FillStyleAt(holder);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->BasedUpon(), white);
    // A feedback line is at least five points wide and drawn in the feedback ink.
    const int16_t hairline = styles->StandardStyle(kStdLine2);
    TLine l{0, 0, 0x10000, 0};
    RShape shape(&l, kShapeCopy);
    styles->ApplyStyleProperties(3, hairline, kCLineStyleClassTag, &shape);
    // The hairline's own width would be far less, so the minimum applies: 0x50000 is 5 in 16.16
    // fixed point.
    EXPECT_EQ(shape.GetStyle().LineWidth(), 0x50000);
    EXPECT_EQ(shape.GetInk().TransferMode(), 2);
    // A change the document shows is reported to it.
    const uint32_t stamp = document->DrawStyleStamp();
    styles->DrawStyleChanged(variant, 0x8);
    // Exactly one step, so a single change is not reported to the document twice.
    EXPECT_EQ(document->DrawStyleStamp(), stamp + 1);
}

TEST_F(DrawStyleListTest, ClonesOnlyInTheirContexts) {
    TClonePB pb;
    pb.value1 = 0x12345;
    // Clone refuses by raising an error, not by returning a status, so the call runs inside
    // ErrorStatusOf.
    EXPECT_EQ(ErrorStatusOf([&] { styles->Clone(&pb); }), kStatusCloneRequestRefused);
}

} // namespace

namespace {

// The indexes an index list shows, in order.
std::vector<int32_t> ShownIndexes(CIndList* list) {
    std::vector<int32_t> shown;
    // Positions in the list count from 1, so Count() itself is the last valid one.
    for (int32_t i = 1; i <= list->Count(); ++i)
        shown.push_back(list->At(i));
    return shown;
}

TEST_F(InitialDrawStylesTest, TheUserInterfaceListsShowTheNamedStylesOfTheirKind) {
    const int16_t white = styles->StandardStyle(kStdFill1);
    const int16_t black = styles->StandardStyle(kStdFill2);
    const int16_t none = styles->StandardStyle(kStdFill3);
    const int16_t unnamed = Fill(white, &red); // a holder's variant: not offered
    // AcquireUIList hands over a reference; TempRef gives it back at the end of the case, even
    // when an assertion leaves early.
    TempRef<CIndList> fills(styles->AcquireUIList(kCFillStyleClassTag, 0));
    TempRef<CIndList> lines(styles->AcquireUIList(kCLineStyleClassTag, 0));
    ASSERT_NE(fills.Get(), nullptr);
    ASSERT_NE(lines.Get(), nullptr);
    EXPECT_EQ(ShownIndexes(fills.Get()), (std::vector<int32_t>{white, black, none}));
    EXPECT_EQ(ShownIndexes(lines.Get()), (std::vector<int32_t>{styles->StandardStyle(kStdLine1),
                                                               styles->StandardStyle(kStdLine2)}));
    // The list keeps one of each: asked again, and as its properties.
    TempRef<CIndList> again(styles->AcquireUIList(kCFillStyleClassTag, 0));
    // The same object is expected, not an equal one: for variant 0 the list keeps what it made and
    // hands it out again.
    EXPECT_EQ(again.Get(), fills.Get());
    for (const auto& [tag, expected] : {std::pair{kDrawPropFillUIList, fills.Get()},
                                        std::pair{kDrawPropLineUIList, lines.Get()}}) {
        TValue out;
        EXPECT_EQ(styles->GetProperty(tag, &out, nullptr, false), 0);
        out.ConvertToSingle();
        EXPECT_EQ(out.ObjectPayload(), expected);
    }
    // Another variant is a list of its own for the caller.
    TempRef<CIndList> other(styles->AcquireUIList(kCFillStyleClassTag, 1));
    ASSERT_NE(other.Get(), nullptr);
    // Another variant number gives a separate object with the same contents, so what is done to it
    // does not disturb the shared one.
    EXPECT_NE(other.Get(), fills.Get());
    EXPECT_EQ(ShownIndexes(other.Get()), ShownIndexes(fills.Get()));
    // The unnamed fill must really have been made; otherwise its absence from the lists above
    // would show nothing.
    EXPECT_NE(unnamed, 0);
}

TEST_F(InitialDrawStylesTest, TheUserInterfaceListsFollowNewRenamedAndDeletedStyles) {
    // The lists are fetched once, before the changes. The same objects are looked at throughout,
    // so they have to be brought up to date in place.
    TempRef<CIndList> fills(styles->AcquireUIList(kCFillStyleClassTag, 0));
    TempRef<CIndList> lines(styles->AcquireUIList(kCLineStyleClassTag, 0));
    const std::vector<int32_t> before = ShownIndexes(fills.Get());
    // A new named fill comes in; lines stay as they were.
    const CStr sky(u"Sky");
    const auto added = static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, &sky, nullptr, 0));
    std::vector<int32_t> expected = before;
    // The new fill is expected at the end, behind the standard ones.
    expected.push_back(added);
    EXPECT_EQ(ShownIndexes(fills.Get()), expected);
    EXPECT_EQ(lines->Count(), 2);
    // Renamed, it stays under its index and shows the new name.
    TValue name;
    CStr* text = new CStr(u"Ocean");
    name.Set(text, kTypeCStr);
    text->Release();
    EXPECT_EQ(styles->StyleAt(added, 0)->SetProperty(kStylePropName, &name, nullptr),
              kStatusStyleChanged);
    EXPECT_EQ(ShownIndexes(fills.Get()), expected);
    EXPECT_EQ(NameOf(styles, added), "Ocean");
    // Deleted while a line paints with it, it lives on unnamed and is no longer offered.
    const int16_t painter = Line(added, 0x10000);
    ASSERT_GT(painter, 0);
    styles->DeleteStyle(added, false);
    EXPECT_EQ(ShownIndexes(fills.Get()), before);
    // Deleted unused, it goes.
    const CStr mist(u"Mist");
    const auto gone = static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, &mist, nullptr, 0));
    EXPECT_EQ(fills->Count(), static_cast<int32_t>(before.size()) + 1);
    styles->DeleteStyle(gone, false);
    EXPECT_EQ(ShownIndexes(fills.Get()), before);
}

TEST_F(InitialDrawStylesTest, ThePieceOfTheOwningListHasTheKindOfItsPart) {
    const int16_t fill = styles->StandardStyle(kStdFill2);
    const int16_t line = styles->StandardStyle(kStdLine1);
    // The part may arrive as a kind, a plain index or a draw style reference. Whichever comes in,
    // the answer names the kind: the index of a fill gives the fills, that of a line gives the
    // lines.
    const struct {
        uint32_t type;
        uint32_t payload;
        uint32_t kind;
    } cases[] = {{kTypeStyleKindPart, kInventoryFills, kInventoryFills},
                 {kTypeStyleKindPart, kInventoryLines, kInventoryLines},
                 {kTypeIndex, static_cast<uint32_t>(fill), kInventoryFills},
                 {kTypeIndex, static_cast<uint32_t>(line), kInventoryLines},
                 {kTypeDrawStyleIndex, StyleReference(0, line), kInventoryLines},
                 {kTypeDrawStyleIndex, StyleReference(0, fill), kInventoryFills}};
    for (const auto& c : cases) {
        TValue part(c.type, c.payload);
        TToken destination;
        TTokPieceParams params{&part, kDrawPropOwningList, &destination};
        EXPECT_EQ(styles->TokenAccessor(kTokRequestPiece, &params), 0) << std::hex << c.type;
        EXPECT_EQ(destination.Object(), styles);
        ASSERT_NE(destination.PartCode(), nullptr);
        EXPECT_EQ(destination.PartCode()->Type(), kTypeStyleKindPart);
        EXPECT_EQ(static_cast<uint32_t>(destination.PartCode()->payload), c.kind)
            << std::hex << c.type << " " << c.payload;
    }
    // Without a part, for another property or another request: the component's answer (the
    // list itself as the component, without a part).
    TValue part(kTypeStyleKindPart, kInventoryLines);
    TToken destination;
    TTokPieceParams otherTag{&part, kNotAStyleProperty, &destination};
    EXPECT_EQ(styles->TokenAccessor(kTokRequestPiece, &otherTag), kStatusTokenRequestUnsupported);
    TTokRelationParams relation{&part, kDrawPropOwningList, &destination, 0};
    EXPECT_EQ(styles->TokenAccessor(kTokRequestRelation, &relation),
              kStatusTokenRequestUnsupported);
    // Both refused requests were given this destination, so an empty token shows that a refusal
    // writes nothing into it.
    EXPECT_EQ(destination.Object(), nullptr);
    TTokPieceParams noPart{nullptr, kDrawPropOwningList, &destination};
    EXPECT_EQ(styles->TokenAccessor(kTokRequestPiece, &noPart), 0);
    EXPECT_EQ(destination.Object(), styles);
    EXPECT_EQ(destination.PartCode(), nullptr);
}

// The callback gets one number along with the text; the case passes the address of its vector
// there. The vector must outlive the call to the manager.
void CollectStyleText(uintptr_t data, const CStr& text) {
    reinterpret_cast<std::vector<std::string>*>(data)->push_back(text.ToUTF8());
}

TEST_F(InitialDrawStylesTest, IndexValuesHandTheirStyleNameToTheTextCallback) {
    const TTypeManager manager = TTypeRegistrator::LookupManager(kTypeDrawStyleIndex);
    const int16_t black = styles->StandardStyle(kStdFill2);
    const int16_t variant = Fill(black, &red);
    // An unnamed variant and an index without a style both count as handled and send one empty
    // text. Without a document the callback is not called at all, which an empty vector tells
    // apart from a single empty text.
    const struct {
        uint32_t payload;
        CObject* context;
        uint32_t answer;
        std::vector<std::string> sent;
    } cases[] = {{StyleReference(0, black), document, kManagerHandled, {"Black"}},
                 {StyleReference(0, variant), document, kManagerHandled, {""}},
                 {StyleReference(0, 0x7FFF), document, kManagerHandled, {""}},
                 {StyleReference(0, black), nullptr, kManagerNotHandled, {}}};
    for (const auto& c : cases) {
        const TValue value(kTypeDrawStyleIndex, c.payload);
        // A fresh vector in each pass, so texts from an earlier case cannot make a later one
        // match.
        std::vector<std::string> sent;
        TValueTextBlock block{&value, c.context, 0, &CollectStyleText,
                              reinterpret_cast<uintptr_t>(&sent)};
        EXPECT_EQ(manager(kOpText, &block), c.answer) << c.payload;
        EXPECT_EQ(sent, c.sent) << c.payload;
    }
    // Without a callback there is nobody to hand the text to.
    const TValue value(kTypeDrawStyleIndex, StyleReference(0, black));
    // The same value and document gave an answer with a callback above, so the null callback alone
    // decides the result here.
    TValueTextBlock silent{&value, document, 0, nullptr, 0};
    EXPECT_EQ(manager(kOpText, &silent), kManagerNotHandled);
}

} // namespace
