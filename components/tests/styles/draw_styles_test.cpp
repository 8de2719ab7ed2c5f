// Fill and line styles in detail: tint and alpha, drawing rules (non-printing fills, transparent
// line fills, one-pixel lines, modifications), joins, caps and dashes, recolouring a line
// through its fill, and the stored bytes of a fill and a line entry.
#include "components/styles/color_edits.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/pattern_fill.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "core/tests/exception_expect.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/graphics/image_codec.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Records each drawn shape with its ink colour, alpha, width and attributes.
class TStyleDrawRecorder : public TDrawRecorder {
public:
    // A snapshot taken at the moment of drawing: colour and alpha come from the shape's ink,
    // width, pixel flag and attributes from its style. The tests compare these plain values
    // instead of holding on to the ink or style objects.
    struct TDrawn {
        TDirectColor colour;
        uint16_t alpha;
        Fixed width;
        bool pixel;
        uint32_t attributes;
        int16_t fill;
    };
    // Stands in for painting: the list hands over a shape whose ink and style are already worked
    // out, and this copies them out and answers 0, so an empty record means that the draw rules
    // stopped the shape before it got here.
    int32_t DrawShape(RShape shape) override {
        TDrawn d{};
        RInk ink = shape.GetInk();
        ink.GetColor(&d.colour);
        d.alpha = ink.Alpha();
        RStyle style = shape.GetStyle();
        d.width = style.LineWidth();
        d.pixel = style.IsPixelLineWidth();
        d.attributes = style.Attributes();
        d.fill = shape.GetFill();
        drawn.push_back(d);
        return 0;
    }
    // Sets or clears the printing flag on the focus itself, which is where the draw rules for
    // non-printing fills look for it.
    void Printing(bool on) { SetFlags(kFocusPrinting, on); }
    // Grows over the recorder's whole life and is not cleared between draws. The tests therefore
    // count totals: a size that stays the same after a Draw shows that this Draw put out nothing.
    std::vector<TDrawn> drawn;
};

// Gives each test a fresh document with an empty draw style list. No colour list is attached here,
// so the fills in these tests carry colours of their own and no references to document colours.
class DrawStylesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
    }
    // Undoes SetUp backwards: the list was made with a pointer to the document, so it goes first,
    // and the kernel that both live in is taken down last.
    void TearDown() override {
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // One stored property of a style before it goes into an entry: its tag, its type word and the
    // raw data bytes exactly as they will be stored.
    struct TElement {
        uint32_t tag;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // Copies the value's memory as it stands, so the C++ type of the argument decides the stored
    // length: int32_t{-1} gives four bytes, an int16_t index two, uint8_t{1} one. A literal of the
    // wrong width would store an element of the wrong size, hence the explicit types in the tests.
    // T must be trivially copyable.
    template <class T>
    static TElement El(uint32_t tag, uint32_t type, const T& value) {
        std::vector<uint8_t> b(sizeof(T));
        std::memcpy(b.data(), &value, sizeof(T));
        return {tag, type, b};
    }
    // Packs the elements into one tagged buffer and adds it as a new entry, answering the index.
    // The data goes in raw, without passing through the property setters, so what the setters
    // would do on the way, such as counting a use of a referenced style, has to be done by the
    // test where it matters.
    int16_t Add(uint32_t styleClass, int32_t base, const std::vector<TElement>& elements,
                const char16_t* name = nullptr) {
        TTaggedMallocAccess a(0);
        for (const TElement& e : elements)
            a.SetTypedData(e.tag, e.type, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
        // Whether the style is named depends on the pointer passed below and not on the text:
        // without a name the string is still built, but a null pointer goes to the list.
        CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(styleClass, base, name ? &n : nullptr,
                                                            a.Buffer(), a.BufferSize()));
    }
    // A base of -2 stands for a fill with no parent style; a positive base is the index of the
    // fill that the new one inherits from.
    int16_t Fill(int32_t base, const std::vector<TElement>& e, const char16_t* name = nullptr) {
        return Add(kCFillStyleClassTag, base, e, name);
    }
    // The same for lines, whose parentless base is -3. A line has no colour of its own: it names a
    // fill by index in kLinePropFill and paints with that.
    int16_t Line(int32_t base, const std::vector<TElement>& e, const char16_t* name = nullptr) {
        return Add(kCLineStyleClassTag, base, e, name);
    }
    // Reads an entry in two steps: the first call passes no buffer and learns the length, the
    // second fills a buffer of that length. The result is the stored form, header included.
    std::vector<uint8_t> Entry(int16_t index) {
        uint32_t size = 0;
        styles->Elements()->GetAt(index, nullptr, 0, &size);
        std::vector<uint8_t> bytes(size);
        styles->Elements()->GetAt(index, bytes.data(), size, &size);
        return bytes;
    }
    // Tells whether the style itself stores the element. An inherited value answers false, which
    // is how the tests distinguish a property taken from the parent from a copy with the same
    // value. A style without own data also answers false.
    bool HasOwn(int16_t index, uint32_t tag) {
        TStyleOwnData own(styles->StyleAt(index, 0));
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, nullptr, false);
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    // Colour components run from 0 to 0xFFFF, so this is full red with no green or blue.
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
    const TDirectColor none{kColorTransparent, 0};
    // Coordinates are fixed point with 16 fraction bits: a horizontal line from 0 to 0x100000,
    // which is 16.0. The tests look at ink and style, so its position doesn't matter to them.
    TLine line{0, 0, 0x100000, 0};
};

// A stored tint of -1 means "not set": the style then reports the full 0x10000 (1.0) with TintSet
// false. The alpha of 0x8000 (0.5) is a real value and counts as set.
TEST_F(DrawStylesTest, TintAndAlphaOfMinusOneAreNotSet) {
    const int16_t named = Fill(-2,
                               {El(kFillPropColor, kTypeDirectColor, red),
                                El(kFillPropTint, kTypePercent, int32_t{-1}),
                                El(kFillPropAlpha, kTypePercent, int32_t{0x8000})},
                               u"Half");
    // Stores nothing and inherits from the named fill, which makes it the unnamed counterpart for
    // the tint-set checks below.
    const int16_t unnamed = Fill(named, {});
    CFillStyle* fill = styles->FillStyleAt(named);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Tint(), 0x10000);
    EXPECT_FALSE(fill->TintSet());
    EXPECT_EQ(fill->Alpha(), 0x8000);
    EXPECT_TRUE(fill->AlphaSet());
    TValue out;
    // The status says that the named style doesn't set the tint, yet the value is still filled in:
    // a caller gets the effective 0x10000 along with the status, so the status must not be read as
    // "no answer".
    EXPECT_EQ(fill->GetProperty(kFillPropTint, &out, nullptr, false), kStatusLockedName)
        << "a tint not set by the style";
    EXPECT_EQ(static_cast<uint32_t>(out.payload), 0x10000u);
    TValue yes(kTypeBoolean, 1);
    // The tint-set switch exists for named styles. An unnamed one already counts its tint as set,
    // so turning the switch on is refused and not reported as unchanged.
    EXPECT_EQ(styles->FillStyleAt(unnamed)->SetProperty(kFillPropTintSet, &yes, nullptr),
              kStatusPropertyRefused)
        << "tint-set on an unnamed style";
    EXPECT_TRUE(styles->FillStyleAt(unnamed)->TintSet()) << "unnamed styles count theirs as set";
    // The first switch changes the stored state and says so; the same call once more finds nothing
    // to do and answers 0. Callers can tell a real change from a repeated one by this.
    EXPECT_EQ(fill->SetProperty(kFillPropTintSet, &yes, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(fill->TintSet());
    EXPECT_EQ(fill->SetProperty(kFillPropTintSet, &yes, nullptr), 0) << "unchanged";
}

// CollectTitle adds an icon and a name for a named style, with the icon chosen by the kind of
// style: 3300 for a fill, 3302 for a line. An unnamed style leaves the collected value empty.
TEST_F(DrawStylesTest, NamedStylesTitleThemselvesByKind) {
    const int16_t fill = Fill(-2, {}, u"Paper");
    const int16_t line = Line(-3, {}, u"Rule");
    const int16_t unnamed = Fill(fill, {El(kFillPropColor, kTypeDirectColor, red)});
    for (const auto& [index, id, name] :
         {std::tuple{fill, int16_t{3300}, "Paper"}, std::tuple{line, int16_t{3302}, "Rule"}}) {
        TValue out;
        EXPECT_EQ(styles->StyleAt(index, 0)->CollectTitle(&out), 0);
        // Titles are collected into a list, so the value has to be reduced to its one element
        // before its type and payload can be read as an icon title.
        out.ConvertToSingle();
        ASSERT_EQ(out.Type(), kTypeIconTitle);
        auto* title = reinterpret_cast<TIconTitle*>(out.payload);
        EXPECT_EQ(title->icon.id, id);
        ASSERT_NE(title->name, nullptr);
        EXPECT_EQ(title->name->ToUTF8(), name);
        title->name->Release(); // the receiver owns the name
        // Cleared after the release so that the title, which out still refers to, no longer leads
        // to a name that this code has given up.
        title->name = nullptr;
    }
    TValue none;
    styles->StyleAt(unnamed, 0)->CollectTitle(&none);
    EXPECT_TRUE(none.IsEmpty()) << "an unnamed style adds nothing";
}

// Asking a fill for the group property yields a list holding one record, with the colour and the
// tint as two members. Each member is recognised by its tag, which is the property it stands for,
// and the record also carries a title.
TEST_F(DrawStylesTest, TheColourAndTintFormOneGroup) {
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)});
    TValue out;
    EXPECT_EQ(styles->FillStyleAt(fill)->GetStyleProp(0x145E0DA, &out, false), 0x6A028);
    EXPECT_EQ(TValueList::CountOf(&out), 1) << "a one-element list";
    // Elements are counted from 1, so this is the first and, by the count just checked, the last
    // one. The TempRef gives the reference back at the end of the test.
    TempRef<TValue> first(static_cast<TValueList&>(out).NthElement(1));
    ASSERT_NE(first.Get(), nullptr);
    auto* group = static_cast<TRecord*>(first.Get());
    TempRef<TValue> shown(group->LookupElement(0x6A01A));
    ASSERT_NE(shown.Get(), nullptr);
    EXPECT_EQ(shown.Get()->GetTag(), kFillPropColor);
    TempRef<TValue> second(group->LookupElement(0x145E10A));
    ASSERT_NE(second.Get(), nullptr);
    EXPECT_EQ(second.Get()->GetTag(), kFillPropTint);
    TempRef<TValue> title(group->LookupElement(0x6A03A));
    ASSERT_NE(title.Get(), nullptr);
    // The title's payload is a resource reference packed into one word: 38 in the top byte and the
    // number 3000 in the low bits, which makes 0x26000BB8.
    EXPECT_EQ(static_cast<uint32_t>(title.Get()->payload), (38u << 24) | 3000u);
    // An answer already given stays alone.
    EXPECT_EQ(styles->FillStyleAt(fill)->GetStyleProp(0x145E0DA, &out, false), 0);
    EXPECT_EQ(TValueList::CountOf(&out), 1);
}

// Follows one unnamed fill through the kinds of colour value the setter takes: a code it doesn't
// know, a colour equal to the parent's, the same again, and the code for transparent.
TEST_F(DrawStylesTest, FillColoursCodesAndTheParentsColour) {
    const int16_t parent = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)}, u"Red");
    const int16_t child = Fill(parent, {El(kFillPropColor, kTypeDirectColor, blue)});
    CFillStyle* fill = styles->FillStyleAt(child);
    // Sets the colour the way a caller must: open the style's own data, set, then invalidate the
    // property so that the next read doesn't answer from values cached before the change. The
    // status is kept until after the invalidation.
    auto set = [&](const TValue& v) {
        TStyleOwnData own(fill);
        const int32_t status = fill->SetStyleProp(kFillPropColor, &v, nullptr, own.Get(), 0);
        fill->Invalidate(kFillPropColor, 0);
        return status;
    };
    // An enumeration value is taken as a code and has to be a known one. This one is refused, and
    // the blue stored at creation is still there for the next step to replace.
    EXPECT_EQ(set(TValue(kTypeEnumeration, 0x61626364)), kStatusBadLineCode);
    // Red is what the parent already has, so the setter removes the child's own blue instead of
    // storing a second red. The child follows the parent again if the parent's colour changes
    // later.
    EXPECT_EQ(set(TValue(kTypeDirectColor, &red, kColorRecordBytes, false)), kStatusStyleChanged);
    EXPECT_FALSE(HasOwn(child, kFillPropColor)) << "the parent's colour shows through";
    // With the own element gone, the fill already shows red, so the same request is now no change
    // and answers 0.
    EXPECT_EQ(set(TValue(kTypeDirectColor, &red, kColorRecordBytes, false)), 0);
    EXPECT_EQ(set(TValue(kTypeEnumeration, kCodeTransparent)), kStatusStyleChanged);
    EXPECT_TRUE(fill->IsTransparent());
    RInk ink;
    EXPECT_FALSE(styles->GetInk(child, &ink)) << "'Trns' has no ink";
    TValue out;
    // Reading a transparent fill gives the code back rather than a colour record, so a value read
    // from one fill can be set on another unchanged.
    fill->GetStyleProp(kFillPropColor, &out, false);
    out.ConvertToSingle();
    EXPECT_EQ(out.Type(), kTypeEnumeration);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), kCodeTransparent);
}

// A non-printing fill is left out in two cases: when the focus is printing, and on screen while
// the document is shown as printed. Hit testing overrides the second case, so that the object can
// still be clicked.
TEST_F(DrawStylesTest, NonPrintingFillsDrawOnScreenOnly) {
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red),
                                   El(kFillPropNonPrinting, kTypeBoolean, uint8_t{1})});
    RShape shape(&line, kShapeCopy);
    TStyleDrawRecorder screen;
    styles->Draw(fill, shape, kFillPaint, &screen);
    EXPECT_EQ(screen.drawn.size(), 1u) << "on screen";
    // A recorder of its own for the printing case, so that an empty list here can't be confused
    // with the shape the screen recorder already holds.
    TStyleDrawRecorder printer;
    printer.Printing(true);
    styles->Draw(fill, shape, kFillPaint, &printer);
    EXPECT_TRUE(printer.drawn.empty()) << "not when printing";
    document->SetShowAsPrinted(true);
    styles->Draw(fill, shape, kFillPaint, &screen);
    // Still the one shape from the first draw; the draw just made added nothing.
    EXPECT_EQ(screen.drawn.size(), 1u) << "shown as printed: only in hit tests";
    TPoint where{0, 0};
    // Between BeginHitTest and EndHitTest the focus asks what lies under a point. The draw rules
    // let the hidden fill through then, which brings the count to 2.
    screen.BeginHitTest(&where, nullptr, 0, 0);
    styles->Draw(fill, shape, kFillPaint, &screen);
    EXPECT_EQ(screen.drawn.size(), 2u);
    THitDescription hit{};
    screen.EndHitTest(&hit, nullptr, nullptr);
    document->SetShowAsPrinted(false);
}

// Index 0 means no style and kFillRootIndex is the root that parentless fills refer to. Neither
// paints, whether or not a modification is passed, since the two forms of Draw could take
// different paths.
TEST_F(DrawStylesTest, NoStyleAndTheRootDrawNothingInBothForms) {
    RShape shape(&line, kShapeCopy);
    TStyleDrawRecorder focus;
    TDrawStyleModification m;
    m.kind = kModifyWidth;
    for (int16_t index : {int16_t{0}, kFillRootIndex}) {
        // The plain form first, then the form with a modification. Both must return before looking
        // for a style at an index that has none.
        styles->Draw(index, shape, kFillPaint, &focus);
        styles->Draw(index, shape, kFillPaint, &focus, &m);
    }
    EXPECT_TRUE(focus.drawn.empty());
    RInk ink;
    // Without a style there is no ink to give, and the list counts index 0 as transparent, so
    // callers can skip it without a check of their own.
    EXPECT_FALSE(styles->GetInk(0, &ink));
    EXPECT_TRUE(styles->IsTransparent(0));
    // A root fill without colour paints the document's black.
    const int16_t bare = Fill(-2, {});
    // A real entry based on the root differs from the root itself: it paints, and with no colour
    // stored the colour falls back to the document's black, a colour of kind kColorDocument and
    // not an RGB value.
    styles->Draw(bare, shape, kFillPaint, &focus);
    ASSERT_EQ(focus.drawn.size(), 1u);
    EXPECT_EQ(focus.drawn[0].colour.kind, kColorDocument);
    EXPECT_EQ(focus.drawn[0].colour.components[0], kDocumentColorBlack);
}

// Runs several lines and one fill through a single recorder, so the expected sizes add up: thick
// makes 1, pixel 2, hidden none on screen and then 3 in a hit test. The modified draws after that
// are read from the back of the list.
TEST_F(DrawStylesTest, LinesDrawByTheirFillAndModifications) {
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red),
                                   El(kFillPropAlpha, kTypePercent, int32_t{0x8000})});
    const int16_t clear = Fill(-2, {El(kFillPropColor, kTypeDirectColor, none)});
    // Fully specified: the half-transparent red fill, a width of 0x40000 (4.0) and square caps.
    // The modifications below start from these values.
    const int16_t thick = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill),
                                    El(kLinePropWidth, kTypeLineWidth, int32_t{0x40000}),
                                    El(kLinePropCaps, kTypeEnumeration, kCodeCapSquare)});
    // A width of -1 is a mark and not a length. It asks for one device pixel whatever the scale,
    // so code that multiplies widths has to treat it apart.
    const int16_t pixel = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill),
                                    El(kLinePropWidth, kTypeLineWidth, int32_t{-1})});
    // Has a proper width, but its fill is transparent. What decides whether the line shows is the
    // fill.
    const int16_t hidden = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, clear),
                                     El(kLinePropWidth, kTypeLineWidth, int32_t{0x10000})});
    RShape shape(&line, kShapeCopy);
    TStyleDrawRecorder focus;
    styles->Draw(thick, shape, kFillOpenFrame, &focus);
    ASSERT_EQ(focus.drawn.size(), 1u);
    EXPECT_EQ(focus.drawn[0].width, 0x40000);
    // The mask 0x30000 picks out the bits of the attributes that hold the cap style, leaving the
    // others out of the comparison.
    EXPECT_EQ(focus.drawn[0].attributes & 0x30000, kStyleSquareCaps);
    styles->Draw(pixel, shape, kFillOpenFrame, &focus);
    ASSERT_EQ(focus.drawn.size(), 2u);
    EXPECT_TRUE(focus.drawn[1].pixel) << "width -1 is one device pixel";
    styles->Draw(hidden, shape, kFillOpenFrame, &focus);
    EXPECT_EQ(focus.drawn.size(), 2u) << "a transparent fill draws only in hit tests";
    TPoint where{0, 0};
    focus.BeginHitTest(&where, nullptr, 0, 0);
    styles->Draw(hidden, shape, kFillOpenFrame, &focus);
    THitDescription hit{};
    focus.EndHitTest(&hit, nullptr, nullptr);
    EXPECT_EQ(focus.drawn.size(), 3u);
    // Kind 3 halves the width, kind 4 gives round caps.
    TDrawStyleModification half;
    // The factor is a fraction of kModifyUnit: 0x2000 takes the width from 0x40000 to 0x20000, so
    // the unit, meaning no change, is 0x4000.
    half.kind = kModifyWidth;
    half.factor = 0x2000;
    styles->Draw(thick, shape, kFillOpenFrame, &focus, &half);
    EXPECT_EQ(focus.drawn.back().width, 0x20000);
    TDrawStyleModification round;
    // The new cap bits replace the line's own. If they were merely added, the masked value would
    // hold the square bits as well and differ from kStyleRoundCaps.
    round.kind = kModifyCaps;
    round.bits = kStyleRoundCaps;
    styles->Draw(thick, shape, kFillOpenFrame, &focus, &round);
    EXPECT_EQ(focus.drawn.back().attributes & 0x30000, kStyleRoundCaps);
    // Kind 2 switching the colour off paints white with the fill's alpha.
    TDrawStyleModification white;
    // Works on the fill directly, not through a line. Listing kFillPropColor under off drops the
    // fill's colour for this draw, and the stored red stays as it was.
    white.kind = kModifyBrightness;
    white.off = {kFillPropColor};
    styles->Draw(fill, shape, kFillPaint, &focus, &white);
    TDirectColor expected;
    kWhiteInk.GetColor(&expected);
    EXPECT_EQ(focus.drawn.back().colour, expected);
    // The alpha survives when the colour is switched off. The expected number is derived from an
    // opaque ink: an alpha of 0xFFFF would give 0x7FFF + 1 = 0x8000, the half that the fill was
    // given.
    EXPECT_EQ(focus.drawn.back().alpha, RInk(red).Alpha() / 2 + 1);
}

// A line keeps the ink it worked out from its fill, so a change to the fill has to make the line
// forget it. The test fills that cache first, changes the fill, and checks the line both before
// and after it is read again.
TEST_F(DrawStylesTest, AChangedFillReachesTheLinesThatPaintWithIt) {
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)}, u"Paint");
    const int16_t lineIndex = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill)});
    RInk ink;
    // Needed for more than the comparison: asking for the ink makes the line read its fill, and
    // without that there would be no cached state to go stale.
    ASSERT_TRUE(styles->GetInk(lineIndex, &ink));
    TDirectColor before;
    ink.GetColor(&before);
    EXPECT_TRUE(before == red);
    CFillStyle* paint = styles->FillStyleAt(fill);
    {
        // The block ends the access to the fill's own data before the fill is invalidated and the
        // line is asked to read it again.
        TStyleOwnData own(paint);
        TValue value(kTypeDirectColor, &blue, kColorRecordBytes, false);
        ASSERT_EQ(paint->SetStyleProp(kFillPropColor, &value, nullptr, own.Get(), 0),
                  kStatusStyleChanged);
    }
    // Invalidating the fill passes on to the line that paints with it, though nothing here touches
    // the line itself.
    paint->Invalidate(kFillPropColor, 0);
    EXPECT_FALSE(styles->LineStyleAt(lineIndex)->IsValid()) << "the line reads its fill anew";
    // Reading the ink makes the line valid again, this time from the changed fill.
    ASSERT_TRUE(styles->GetInk(lineIndex, &ink));
    TDirectColor after;
    ink.GetColor(&after);
    EXPECT_TRUE(after == blue);
}

// Setting a line property to the parent's value removes the child's own element, and a different
// value is stored. The join and the miter limit go together, since a limit has a meaning for a
// join alone.
TEST_F(DrawStylesTest, JoinsCapsAndDashesInheritOrStore) {
    const int16_t parent = Line(-3,
                                {El(kLinePropJoin, kTypeEnumeration, kCodeJoinRound),
                                 El(kLinePropMiter, kTypePercent, int32_t{0x40000})},
                                u"Round");
    // Stores its own bevel join, and a miter of 4.0 equal to the parent's. Entries added raw keep
    // such duplicates, because the comparison with the parent happens in the setter.
    const int16_t child = Line(parent, {El(kLinePropJoin, kTypeEnumeration, kCodeJoinBevel),
                                        El(kLinePropMiter, kTypePercent, int32_t{0x40000})});
    CLineStyle* line = styles->LineStyleAt(child);
    // The same sequence as for a fill: own data, set, invalidate. When the setter throws, as for
    // the miter below, the invalidation is skipped.
    auto set = [&](uint32_t tag, const TValue& v) {
        TStyleOwnData own(line);
        const int32_t status = line->SetStyleProp(tag, &v, nullptr, own.Get(), 0);
        line->Invalidate(tag, 0);
        return status;
    };
    EXPECT_EQ(line->LineJoin(), kCodeJoinBevel);
    // Round is the parent's join, so both the own join and the own miter are taken out, although
    // the call names just the join.
    EXPECT_EQ(set(kLinePropJoin, TValue(kTypeEnumeration, kCodeJoinRound)), kStatusStyleChanged);
    EXPECT_FALSE(HasOwn(child, kLinePropJoin)) << "'LiRo' as the parent's removes both";
    EXPECT_FALSE(HasOwn(child, kLinePropMiter));
    EXPECT_EQ(line->LineJoin(), kCodeJoinRound);
    // 0xA0001 is one step above 10.0 in fixed point. The setter doesn't answer a status for it but
    // raises an error, which ErrorStatusOf catches and turns into a number.
    EXPECT_NE(ErrorStatusOf([&] { set(kLinePropMiter, TValue(kTypePercent, 0xA0001u)); }), 0);
    EXPECT_EQ(set(kLinePropCaps, TValue(kTypeEnumeration, kCodeCapRound)), kStatusStyleChanged);
    EXPECT_EQ(line->LineCaps(), kCodeCapRound);
    EXPECT_EQ(set(kLinePropFramePos, TValue(kTypeEnumeration, kCodeFrameInside)),
              kStatusStyleChanged);
    EXPECT_EQ(line->FramePos(), kCodeFrameInside);
    const uint8_t dash[] = {2, 0, 0, 0, 2, 0, 0, 0, 1, 0}; // count 2, 2.0 and 1.0 points
    // The record starts with a two-byte count, low byte first, followed by one four-byte length
    // for each dash or gap: 2 + 2 * 4 = 10 bytes. The lengths begin at offset 2, where a Fixed is
    // not aligned, so they are copied in with memcpy.
    std::vector<uint8_t> record = {2, 0};
    const Fixed lengths[] = {0x20000, 0x10000};
    record.resize(10);
    std::memcpy(record.data() + 2, lengths, 8);
    (void)dash;
    EXPECT_EQ(set(kLinePropDash, TValue(kTypeDashRecord, record.data(), 10, false)),
              kStatusStyleChanged);
    // Dash answers the lengths alone, without the count: 2.0 and 1.0 points.
    EXPECT_EQ(line->Dash(), (std::vector<Fixed>{0x20000, 0x10000}));
    TValue out;
    line->GetStyleProp(kLinePropDash, &out, false);
    out.ConvertToSingle();
    EXPECT_EQ(out.Type(), kTypeDashRecord);
}

// A dash stored as bare lengths has no count, so the number of lengths comes from the element's
// size. Seven bytes hold one whole four-byte length, 0x20000, and the three left over are dropped;
// reading a second length would run past the data.
TEST_F(DrawStylesTest, ADashOfNoWholeLengthsIsReadNoFurther) {
    const uint8_t seven[7] = {0, 0, 2, 0, 0, 0, 1};
    TTaggedMallocAccess a(0);
    a.SetTypedData(kLinePropDash, kTypeDashLengths, seven, sizeof seven);
    const int16_t index = static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
    EXPECT_EQ(styles->LineStyleAt(index)->Dash(), (std::vector<Fixed>{0x20000}));
}

// Entries from a file can refer to anything, so a line's fill index may name a line, even itself.
// Such a reference counts as no fill: it adds no use, draws nothing and must not send Draw round
// in a circle.
TEST_F(DrawStylesTest, ALineWhoseFillNamesALineHoldsNoUseOfIt) {
    // Damaged entries: a line painting with a line, and one painting with itself.
    const int16_t first = Line(-3, {});
    const int16_t second = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, first)});
    // The entry has to contain its own index before it exists, so the index is foretold as the
    // next one. The expectation below checks that the list did hand out that number.
    const int16_t self = static_cast<int16_t>(second + 1);
    EXPECT_EQ(Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, self)}), self);
    const int32_t uses = styles->UseCountAt(first);
    // Passing true adds a use to the second line. With a proper fill, that would reach through to
    // what the line paints with; here the first line's count has to stay as it was.
    styles->UseFreeAt(second, true);
    EXPECT_EQ(styles->UseCountAt(first), uses) << "no use of a line through a line";
    // The index is stored, but the lookup answers null because the entry it names isn't a fill.
    EXPECT_EQ(styles->LineStyleAt(second)->FillStyle(), nullptr);
    RShape shape(&line, kShapeCopy);
    TStyleDrawRecorder focus;
    styles->Draw(self, shape, kFillOpenFrame, &focus);
    EXPECT_TRUE(focus.drawn.empty());
    // Given back, each goes alone.
    styles->DeleteAt(self);
    // Deleted twice because it has two uses, the one from its creation and the one added above.
    // The first call gives one back and the second removes the entry.
    styles->DeleteAt(second);
    styles->DeleteAt(second);
    EXPECT_EQ(styles->UseCountAt(first), uses);
}

// A line's colour is set by way of its fill. The named fill is shared, so the line gets an unnamed
// variant, and going back to the old colour must drop the variant and restore the use counts
// exactly.
TEST_F(DrawStylesTest, RecolouringALineThroughItsFill) {
    const int16_t black = Fill(-2, {}, u"Black");
    const int16_t base = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, black)}, u"Outline");
    // Done by hand because the base line's entry was added raw: storing the index did not count a
    // use, and without it the counts compared below would start one short.
    styles->UseFreeAt(black, true); // the base line's entry holds its fill
    const int16_t line = Line(base, {});
    const int32_t blackUses = styles->UseCountAt(black);
    // The setter takes the index by pointer, as whoever holds the style may get a different one
    // back. Had the line been shared, changing it in place would have altered the other holders
    // too.
    int16_t holder = line;
    TValue redValue(kTypeDirectColor, &red, kColorRecordBytes, false);
    EXPECT_EQ(styles->SetLineStyleProp(&holder, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    EXPECT_EQ(holder, line) << "the line's only holder changes it in place";
    CLineStyle* l = styles->LineStyleAt(line);
    ASSERT_NE(l->FillStyle(), nullptr);
    // The line now stores a fill of its own. Painting the named black red instead would have
    // recoloured everything that uses it.
    EXPECT_NE(l->FillIndex(), black) << "an unnamed variant of the named fill";
    EXPECT_FALSE(l->FillStyle()->Named());
    TDirectColor blackColour;
    // Read back after the change, this serves twice: it proves that the named fill is untouched
    // and supplies the value for the way back.
    styles->FillStyleAt(black)->GetColor(&blackColour);
    EXPECT_EQ(blackColour.kind, kColorDocument) << "the named fill is unchanged";
    // Back to black: the line inherits its base's fill again.
    TValue blackValue(kTypeDirectColor, &blackColour, kColorRecordBytes, false);
    // The requested colour matches what the base line's fill gives, so the own fill element is
    // removed and the line inherits again. The red variant goes without leaving a use of the black
    // behind.
    EXPECT_EQ(styles->SetLineStyleProp(&holder, kFillPropColor, &blackValue, 0),
              kStatusStyleChanged);
    EXPECT_FALSE(HasOwn(line, kLinePropFill));
    EXPECT_EQ(l->FillIndex(), black);
    EXPECT_EQ(styles->UseCountAt(black), blackUses) << "no use is lost or left";
    // The same colour again changes nothing and keeps no use.
    EXPECT_EQ(styles->SetLineStyleProp(&holder, kFillPropColor, &blackValue, 0), 0);
    EXPECT_FALSE(HasOwn(line, kLinePropFill));
    EXPECT_EQ(styles->UseCountAt(black), blackUses);
}

// Choosing a named fill changes what the variant is based on and keeps what the variant sets
// itself. The tint of 0x4000 (0.25) stays while the colour, which was inherited, turns from blue
// to red.
TEST_F(DrawStylesTest, ANamedFillChosenOverATintedVariantKeepsTheTint) {
    const int16_t named = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)}, u"Red");
    const int16_t other = Fill(-2, {El(kFillPropColor, kTypeDirectColor, blue)}, u"Blue");
    const int16_t variant = Fill(other, {El(kFillPropTint, kTypePercent, int32_t{0x4000})});
    int16_t holder = variant;
    TValue choice(kTypeDrawStyleIndex, static_cast<uint32_t>(named));
    // The holder may now point at a different entry, so everything after this goes through holder
    // and not through variant.
    EXPECT_EQ(styles->SetFillStyleProp(&holder, kFillPropNamed, &choice, 0), kStatusStyleChanged);
    CFillStyle* chosen = styles->FillStyleAt(holder);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->BasedUpon(), named);
    EXPECT_EQ(chosen->Tint(), 0x4000);
    TDirectColor c;
    chosen->GetColor(&c);
    EXPECT_EQ(c.components[0], 0xFFFF);
}

// Fixes the stored form byte for byte. Documents already saved depend on it, so a change to the
// element order, the packing or the size of a record shows up here even if reading and writing
// still agree with each other.
TEST_F(DrawStylesTest, GoldenBytesOfAFillAndALineEntry) {
    // The tint of -1 is stored as given. The 0x10000 that such a style reports is worked out on
    // reading and doesn't reach the entry.
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red),
                                   El(kFillPropTint, kTypePercent, int32_t{-1})});
    const int16_t lineIndex = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill),
                                        El(kLinePropWidth, kTypeLineWidth, int32_t{0x10000})});
    // Header (flags, name index, class tag, parent), then the elements in tag order (tag,
    // packed length of type word and data, type word, data); low byte first.
    EXPECT_EQ(Entry(fill), (std::vector<uint8_t>{
                               0x00, 0x00, 0x00, 0x00, 0x42, 0xE0, 0x45, 0x01, 0xFE, 0xFF, 0x2A,
                               0xD0, 0x07, 0x00, 0x0E, 0x40, 0x40, 0x08, 0x00, 0x01, 0x00, 0xFF,
                               0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0xE0, 0x45, 0x01,
                               0x08, 0x00, 0x60, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Entry(lineIndex),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x46, 0x01, 0xFD,
                                    0xFF, 0x4A, 0xD0, 0x07, 0x00, 0x08, 0x00, 0x48, 0x49,
                                    0x01, 0x00, 0x00, 0x01, 0x00, 0x1A, 0xE0, 0x45, 0x01,
                                    0x06, 0x80, 0xC0, 0x47, 0x01, 0x01, 0x00}));
}

} // namespace

namespace {

// A document with a colour list (stored in the fixture's cluster) and draw styles.
class DocuColorFillsTest : public StyleClusterTest {
protected:
    // The colour list is made as the head object of the cluster, so that a test can write the
    // cluster out and find the list again as its head. It is attached to the document before being
    // filled from the initial colour sheet, and the document's format is set to the one with
    // document colours.
    void SetUp() override {
        StyleClusterTest::SetUp();
        CDrawStyleList::RegisterClass();
        colors = NewHead<CColorList>(
            kClusterType, [](CObject* placeholder) { return new CColorList(placeholder, 0); });
        colors->AttachToDocument(document);
        colors->InitList(kInitialColorSheet);
        styles = new CDrawStyleList(nullptr, document);
        document->SetCurrentDocuFormat(kDrawDocuColorFormat);
    }
    // The draw styles go first, because their fills hold uses of colours in the list. The colour
    // objects registered with the document are removed next, and the colour list is detached
    // before the base class takes down the cluster.
    void TearDown() override {
        styles->Release();
        for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
            document->UnRegObjectResp(key);
        // Asked of the document and not taken from the colors member, since a test may have
        // reopened the cluster and put another list object in place of the first.
        if (CColorList* current = document->ColorList()) current->AttachToDocument(nullptr);
        StyleClusterTest::TearDown();
    }
    // Adds a named colour with its value stored raw. The base is 0 here; the roots -2 and -3
    // belong to the draw styles.
    int32_t AddColour(const char16_t* name, const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kColorPropValue, kTypeDirectColor, &colour, kColorRecordBytes);
        CStr n(name);
        return colors->AddStyleElement(kCDocuColorClassTag, 0, &n, a.Buffer(), a.BufferSize());
    }
    // A fill whose colour is the document colour, chosen as a holder does; answers its index.
    int16_t FillOfColour(int32_t colour) {
        // Starts from an empty fill and sets the colour through the list. Writing the reference
        // straight into the entry would leave the colour's use count untouched, and the tests are
        // about that count.
        TTaggedMallocAccess a(0);
        const int16_t fill = static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
        int16_t holder = fill;
        TValue reference(kTypeColorRef, StyleReference(0, colour));
        // Zero and positive statuses are both success, unchanged and changed; a negative one would
        // be an error.
        EXPECT_GE(styles->SetFillStyleProp(&holder, kFillPropColor, &reference, 0), 0);
        EXPECT_EQ(holder, fill) << "the only holder changes its fill in place";
        return holder;
    }
    // A fill (named or not) that paints with a colour of its own; answers its index.
    int16_t FillOfOwnColour(const char16_t* name, const TDirectColor& colour, bool printed = true) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const uint8_t left = 1;
        // The element is written when the fill is to be left out of printing. A printing fill
        // stores nothing for it.
        if (!printed) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &left, 1);
        CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, -2, name ? &n : nullptr, a.Buffer(), a.BufferSize()));
    }
    // The index of the document colour that the fill refers to, or 0 when it paints with a colour
    // of its own. The list is a parameter so that a second document's fills can be asked too.
    int16_t OwnColourIndex(CDrawStyleList* list, int16_t fill) {
        return list->FillStyleAt(fill)->OwnDocuColorIndex();
    }
    TEnglishProgramResources resources;
    CColorList* colors = nullptr;
    CDrawStyleList* styles = nullptr;
};

// A reference to a document colour counts as a use, and that use has to survive a save. The test
// takes the count before, expects one more while the fill exists, and the old number again after
// the fill is deleted.
TEST_F(DocuColorFillsTest, AFillHoldsAUseOfItsDocumentColourThroughSaving) {
    const TDirectColor sky(kColorRGB, 0x1111, 0x2222, 0x3333);
    const int32_t colour = AddColour(u"Sky", sky);
    const int32_t before = colors->UseCountAt(colour);
    const int16_t fill = FillOfColour(colour);
    EXPECT_EQ(colors->UseCountAt(colour), before + 1);
    EXPECT_EQ(OwnColourIndex(styles, fill), colour);
    TDirectColor read;
    // The entry holds the colour's value beside the reference, so it can be read without the
    // colour list.
    styles->FillStyleAt(fill)->GetColor(&read);
    EXPECT_TRUE(read == sky) << "the document colour's value is stored too";
    EXPECT_EQ(styles->FillStyleAt(fill)->DocuColor(), colors->ColorAt(colour));
    TValue out;
    styles->FillStyleAt(fill)->GetStyleProp(kFillPropColor, &out, false);
    out.ConvertToSingle();
    EXPECT_EQ(CStyleList::ResolveToken(&out), colors->ColorAt(colour)) << "a token to the colour";
    // Saved and read again, the colour list keeps the use the fill holds.
    styles->FillStyleAt(fill)->Invalidate(0, 0); // let go of the cached colour object
    gClassList->FlattenCluster(&cluster);
    // Reopening replaces the list object, so the old colors pointer is stale from here on. It is
    // fetched again from the cluster and attached to the document, which the fill needs to find
    // its colour.
    Reopen(StoredBytes(), false);
    colors = dynamic_cast<CColorList*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(colors, nullptr);
    colors->AttachToDocument(document);
    EXPECT_EQ(colors->UseCountAt(colour), before + 1);
    // The fill's entry gives its use back when it goes.
    styles->DeleteAt(fill);
    EXPECT_EQ(colors->UseCountAt(colour), before);
}

// Putting a pattern on a light fill moves the fill's colour to the background and makes black the
// pattern colour. The use of the light colour must move along, neither doubled nor lost, and come
// back when the pattern is taken off.
TEST_F(DocuColorFillsTest, APatternsBackgroundHoldsTheUseOfItsDocumentColour) {
    const int32_t black = AddColour(u"Ink", TDirectColor(kColorDocument, kDocumentColorBlack));
    // Makes this colour the standard black, which is where the pattern takes its foreground from
    // when it is applied.
    colors->SetStandardIndex(2, static_cast<int16_t>(black));
    const int32_t sky = AddColour(u"Sky", TDirectColor(kColorRGB, 0xEEEE, 0xEEEE, 0xFFFF));
    const int32_t skyUses = colors->UseCountAt(sky);
    const int32_t blackUses = colors->UseCountAt(black);
    int16_t fill = FillOfColour(sky);
    ASSERT_EQ(colors->UseCountAt(sky), skyUses + 1);
    // Eight rows of eight pixels, full and empty by turns.
    const T8Pattern stripes{{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};
    const TValue pattern(kTypePattern8, &stripes, 8, false);
    // The entry changes its class from a plain fill to a pattern fill, so the style object must be
    // looked up afresh after this call.
    ASSERT_GT(styles->SetFillStyleProp(&fill, kFillTriggerPattern, &pattern, 0), 0);
    auto* patterned = dynamic_cast<CPatternFill*>(styles->StyleAt(fill, 0));
    ASSERT_NE(patterned, nullptr);
    // The light colour moved to the background with its use; the pattern is the black.
    EXPECT_EQ(patterned->Background().docuColor, colors->ColorAt(sky));
    // One use as before, now held by the background, while the standard black has gained one for
    // the pattern.
    EXPECT_EQ(colors->UseCountAt(sky), skyUses + 1);
    EXPECT_EQ(OwnColourIndex(styles, fill), black);
    EXPECT_EQ(colors->UseCountAt(black), blackUses + 1);
    TValue answered;
    patterned->GetStyleProp(kFillPropSecondColor, &answered, false);
    answered.ConvertToSingle();
    EXPECT_EQ(CStyleList::ResolveToken(&answered), colors->ColorAt(sky));
    // The document colour changes: the background's stored colour follows.
    const TDirectColor paler(kColorRGB, 0xF000, 0xF000, 0xFFFF);
    {
        // Writes the new value straight into the colour's data, past the editing functions, so the
        // invalidation and the notice to the fill below have to be given by hand.
        TStyleOwnData own(colors->ColorAt(sky));
        own.Get()->SetTypedData(kColorPropValue, kTypeDirectColor, &paler, kColorRecordBytes);
    }
    colors->ColorAt(sky)->Invalidate(kColorPropValue, 0);
    patterned->StyleChangeNoti(kCDocuColorClassTag);
    EXPECT_TRUE(patterned->Background().color == paler);
    // Without the pattern, the background is the fill again, holding the one use.
    const TValue none(kTypeEnumeration, kCodeNoPattern);
    // Turns the entry back into a plain fill. The patterned pointer belongs to the class it had
    // before and isn't used after this.
    ASSERT_GT(styles->SetFillStyleProp(&fill, kFillTriggerPattern, &none, 0), 0);
    EXPECT_EQ(styles->StyleAt(fill, 0)->Class()->tag, kCFillStyleClassTag);
    EXPECT_EQ(OwnColourIndex(styles, fill), sky);
    EXPECT_EQ(colors->UseCountAt(sky), skyUses + 1);
    EXPECT_EQ(colors->UseCountAt(black), blackUses);
    styles->DeleteAt(fill);
    EXPECT_EQ(colors->UseCountAt(sky), skyUses) << "the entry's use went with it";
}

// A document colour the user changes reaches the ink of every fill painted with it, at once.
TEST_F(DocuColorFillsTest, AColourTheUserChangesIsTheInkOfItsFillsAtOnce) {
    // The draft carries what a user would enter: a name, a kind and a value. It is used for making
    // the colour and again, with another value, for changing it.
    TColorDraft draft;
    draft.name = u"Sky";
    draft.kind = kDocuColorProcess;
    draft.color = TDirectColor(kColorRGB, 0xEEEE, 0xEEEE, 0xFFFF);
    const int32_t sky = CreateUserColor(colors, draft);
    ASSERT_GT(sky, 0);
    const int16_t fill = FillOfColour(sky);
    RInk before;
    // Reading the ink first makes the fill cache it, so the second read can only be right if the
    // change reached the fill.
    ASSERT_TRUE(styles->GetInk(fill, &before));
    TDirectColor shown;
    EXPECT_TRUE(*before.GetColor(&shown) == draft.color);
    // Changes the colour model along with the value, from RGB to CMYK with full cyan, so the ink
    // must take over the kind too and not just the numbers.
    draft.color = TDirectColor(kColorCMYK, 0xFFFF, 0, 0, 0);
    // Unlike the tests that write to the colour's data, nothing is invalidated by hand here: the
    // edit itself has to see to it.
    ASSERT_EQ(ChangeUserColor(colors, sky, draft), 0);
    RInk after;
    ASSERT_TRUE(styles->GetInk(fill, &after));
    EXPECT_TRUE(*after.GetColor(&shown) == draft.color)
        << shown.kind << " " << shown.components[0] << " " << shown.components[1];
    styles->DeleteAt(fill);
}

// Takes fills from the format with document colours to the older 0x200. References are removed,
// their uses are given back, and each fill keeps a colour the older format can hold.
TEST_F(DocuColorFillsTest, ConvertingDownDropsEveryDocumentColour) {
    const int32_t black = AddColour(u"Ink", TDirectColor(kColorDocument, kDocumentColorBlack));
    colors->SetStandardIndex(2, static_cast<int16_t>(black));
    const int32_t sky = AddColour(u"Sky", TDirectColor(kColorRGB, 1, 2, 3));
    const int16_t blackFill = FillOfColour(black);
    const int16_t skyFill = FillOfColour(sky);
    TTaggedMallocAccess a(0);
    // White in Lab: full lightness with both colour axes at their middle, 0x8080. Matched into RGB
    // it gives 0xFFFF in all three components.
    const TDirectColor labWhite(kColorLab, 0xFFFF, 0x8080, 0x8080);
    a.SetTypedData(kFillPropColor, kTypeDirectColor, &labWhite, kColorRecordBytes);
    const int16_t labFill = static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    // Taken while the sky fill still holds its use, so the expected number after conversion is one
    // less.
    const int32_t skyUses = colors->UseCountAt(sky);
    // The pair is the format converted from, then the one converted to. The tests for converting
    // up pass it the other way round.
    uint16_t formats[2] = {kDrawDocuColorFormat, 0x200};
    for (int16_t fill : {blackFill, skyFill, labFill})
        styles->FillStyleAt(fill)->FlattenExtra(kFlattenConvertFormat, formats);
    for (int16_t fill : {blackFill, skyFill, labFill})
        EXPECT_EQ(OwnColourIndex(styles, fill), 0) << fill;
    TDirectColor c;
    styles->FillStyleAt(blackFill)->GetColor(&c);
    // The black comes out as the document's black, a kind of its own, and not as RGB or CMYK
    // numbers.
    EXPECT_EQ(c.kind, kColorDocument);
    EXPECT_EQ(c.components[0], kDocumentColorBlack);
    styles->FillStyleAt(labFill)->GetColor(&c);
    EXPECT_TRUE(c == TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF)) << "Lab matched into RGB";
    EXPECT_EQ(colors->UseCountAt(sky), skyUses - 1) << "the reference's use went with it";
}

// A root fill without a stored colour used to mean black by default. Converted up, it gets a
// reference to the standard black and with it a use that must be counted.
TEST_F(DocuColorFillsTest, ConvertingUpGivesBlackAndRootFillsTheStandardColour) {
    const int32_t black = AddColour(u"Ink", TDirectColor(kColorDocument, kDocumentColorBlack));
    colors->SetStandardIndex(2, static_cast<int16_t>(black));
    const int32_t before = colors->UseCountAt(black);
    TTaggedMallocAccess a(0);
    const int16_t bare = static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    uint16_t formats[2] = {0x200, kDrawDocuColorFormat};
    styles->FillStyleAt(bare)->FlattenExtra(kFlattenConvertFormat, formats);
    EXPECT_EQ(OwnColourIndex(styles, bare), black);
    EXPECT_EQ(colors->UseCountAt(black), before + 1);
}

// No standard colour is set here: the None and Black that the fills end up with come from the
// initial sheet loaded in SetUp.
TEST_F(DocuColorFillsTest, OldTransparentAndBlackFillsTakeTheSheetsNoneAndBlack) {
    // With the program's own initial colours, an old document's transparent fill becomes the
    // transparent standard colour and its black fill the black one; down again, black stays
    // black.
    TTaggedMallocAccess clear(0);
    // A default-made colour is the transparent one, so this needs no arguments.
    const TDirectColor transparent;
    clear.SetTypedData(kFillPropColor, kTypeDirectColor, &transparent, kColorRecordBytes);
    const auto clearFill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, clear.Buffer(), clear.BufferSize()));
    TTaggedMallocAccess dark(0);
    const TDirectColor black(kColorDocument, kDocumentColorBlack);
    dark.SetTypedData(kFillPropColor, kTypeDirectColor, &black, kColorRecordBytes);
    const auto blackFill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, dark.Buffer(), dark.BufferSize()));
    uint16_t up[2] = {0x200, kDrawDocuColorFormat};
    for (int16_t fill : {clearFill, blackFill})
        styles->FillStyleAt(fill)->FlattenExtra(kFlattenConvertFormat, up);
    CStr name;
    // Checked before the name is asked for, because 0 would mean that the fill has no document
    // colour.
    ASSERT_GT(OwnColourIndex(styles, clearFill), 0);
    colors->ColorName(OwnColourIndex(styles, clearFill), &name);
    EXPECT_EQ(name.ToUTF8(), "None");
    ASSERT_GT(OwnColourIndex(styles, blackFill), 0);
    colors->ColorName(OwnColourIndex(styles, blackFill), &name);
    EXPECT_EQ(name.ToUTF8(), "Black");
    TDirectColor c;
    styles->FillStyleAt(blackFill)->GetColor(&c);
    // While converted up, the fill reads with the sheet's CMYK black: no cyan, magenta or yellow
    // and full black.
    EXPECT_TRUE(c == TDirectColor(kColorCMYK, 0, 0, 0, 0xFFFF)) << "the colour of the Black";
    uint16_t down[2] = {kDrawDocuColorFormat, 0x200};
    // The way down must recognise that CMYK black as the standard colour and write the document's
    // black again. Keeping the CMYK numbers would make a round trip change the fill.
    styles->FillStyleAt(blackFill)->FlattenExtra(kFlattenConvertFormat, down);
    styles->FillStyleAt(blackFill)->GetColor(&c);
    EXPECT_TRUE(c == black);
}

// Collecting the fills' own colours: a named fill's colour becomes a colour named after the
// fill; unnamed fills of one value share one unnamed colour, and one of the named fill's value
// takes that colour; a fill left out when printing keeps its colour; each fill holds a use of
// its colour. Collecting again, or a query, changes nothing.
TEST_F(DocuColorFillsTest, CollectingTheFillsColoursGivesEachFillADocumentColour) {
    // Collecting reaches the fills through the document, so the style list has to be registered
    // there, and taken off again before the fixture releases it.
    document->SetDrawStyleList(styles);
    const TDirectColor sea(kColorRGB, 0x1000, 0x6000, 0x9000);
    const TDirectColor teal(kColorRGB, 0x0000, 0x8000, 0x8000);
    const int16_t named = FillOfOwnColour(u"Sea", sea);
    const int16_t tealOne = FillOfOwnColour(nullptr, teal);
    const int16_t tealTwo = FillOfOwnColour(nullptr, teal);
    const int16_t seaUnnamed = FillOfOwnColour(nullptr, sea);
    const int16_t hidden = FillOfOwnColour(nullptr, TDirectColor(kColorRGB, 0xFFFF, 0, 0), false);
    ASSERT_GT(hidden, 0);
    // Counted after the fills are made, so the difference later is just what collecting adds.
    const int32_t before = colors->Elements()->Count();

    // With 0x8 added, the message asks whether the command applies and doesn't carry it out. The
    // fills must stay as they are.
    TMessage query(kMsgColorsFromDrawStyles | 0x8, colors);
    EXPECT_EQ(colors->AddFromDrawStyles(&query), 0);
    EXPECT_EQ(OwnColourIndex(styles, named), 0) << "a query changes nothing";

    EXPECT_EQ(colors->AddFromDrawStyles(nullptr), 0);
    const int16_t seaColour = OwnColourIndex(styles, named);
    ASSERT_GT(seaColour, 0);
    CStr name;
    colors->ColorName(seaColour, &name);
    EXPECT_EQ(name.ToUTF8(), "Sea");
    EXPECT_TRUE(*colors->ColorAt(seaColour)->Color() == sea);
    EXPECT_EQ(OwnColourIndex(styles, seaUnnamed), seaColour) << "the one named colour of its value";
    const int16_t tealColour = OwnColourIndex(styles, tealOne);
    ASSERT_GT(tealColour, 0);
    EXPECT_EQ(OwnColourIndex(styles, tealTwo), tealColour);
    EXPECT_FALSE(colors->ColorAt(tealColour)->Named());
    EXPECT_TRUE(*colors->ColorAt(tealColour)->Color() == teal);
    EXPECT_EQ(OwnColourIndex(styles, hidden), 0);
    // Five fills give two colours: sea, shared by the named fill and the unnamed one of its value,
    // and teal, shared by two. The hidden red adds none.
    EXPECT_EQ(colors->Elements()->Count(), before + 2);
    // Two uses are the two fills of that value, so the collecting itself has kept no extra one.
    EXPECT_EQ(colors->UseCountAt(seaColour), 2);
    EXPECT_EQ(colors->UseCountAt(tealColour), 2);
    // The fills paint as before, now with the document's colours.
    RInk ink;
    ASSERT_TRUE(styles->GetInk(tealTwo, &ink));
    TDirectColor shown;
    EXPECT_TRUE(*ink.GetColor(&shown) == teal);

    // Fills that already refer to a document colour are passed over, so a second run makes no
    // colours and takes no uses.
    EXPECT_EQ(colors->AddFromDrawStyles(nullptr), 0);
    EXPECT_EQ(colors->Elements()->Count(), before + 2) << "collected once";
    EXPECT_EQ(colors->UseCountAt(seaColour), 2);
    // The fills give their uses back when they go.
    for (const int16_t f : {named, tealOne, tealTwo, seaUnnamed, hidden})
        styles->DeleteAt(f);
    // The unnamed teal had no holders but the two fills, so its entry goes with the last of them.
    EXPECT_FALSE(colors->Elements()->ElementValid(tealColour));
    document->SetDrawStyleList(nullptr);
}

// Adding the used colours is one undo step: Undo gives each fill its own colour back and takes
// the colours it made, Undo again (its redo) collects them once more. A colour of a style's name
// that has another value paints no fill: the style's colour is made under a free name.
TEST_F(DocuColorFillsTest, AddingTheUsedColoursIsOneUndoStepAndKeepsEveryFillsValue) {
    TUndoProgram program;
    // The program has to be running before the colours are added, so that the change is recorded
    // as a step that can be undone.
    program.Start(document);
    document->SetDrawStyleList(styles);
    const TDirectColor sea(kColorRGB, 0x1000, 0x6000, 0x9000);
    const TDirectColor teal(kColorRGB, 0x0000, 0x8000, 0x8000);
    const TDirectColor green(kColorRGB, 0x0000, 0xFFFF, 0x0000);
    // Takes the name that the named fill would want, with a different value. Joining the two by
    // name would turn the fill green.
    const int32_t greenSea = AddColour(u"Sea", green);
    const int32_t greenUses = colors->UseCountAt(greenSea);
    const int16_t named = FillOfOwnColour(u"Sea", sea);
    const int16_t tealOne = FillOfOwnColour(nullptr, teal);
    const int16_t tealTwo = FillOfOwnColour(nullptr, teal);
    const auto paints = [&](int16_t f) {
        TDirectColor c;
        styles->FillStyleAt(f)->GetColor(&c);
        return c;
    };
    // The checks that must hold both after collecting and after redo, labelled by the text passed
    // in. The lambda returns a value, so the ASSERT macros can't be used inside it; it checks with
    // EXPECT and leaves early when there is no colour to look up.
    const auto collected = [&](const char* when) -> std::pair<int16_t, int16_t> {
        SCOPED_TRACE(when);
        const int16_t seaColour = OwnColourIndex(styles, named);
        const int16_t tealColour = OwnColourIndex(styles, tealOne);
        EXPECT_GT(seaColour, 0);
        EXPECT_NE(seaColour, greenSea) << "the colour of the name has another value";
        if (seaColour <= 0) return {0, 0};
        CStr name;
        colors->ColorName(seaColour, &name);
        EXPECT_EQ(name.ToUTF8(), "Sea 2");
        EXPECT_TRUE(*colors->ColorAt(seaColour)->Color() == sea);
        EXPECT_GT(tealColour, 0);
        EXPECT_EQ(OwnColourIndex(styles, tealTwo), tealColour);
        EXPECT_TRUE(paints(named) == sea);
        EXPECT_TRUE(paints(tealTwo) == teal);
        // The existing green Sea gains no use, which shows that no fill was tied to it along the
        // way.
        EXPECT_EQ(colors->UseCountAt(greenSea), greenUses);
        return {seaColour, tealColour};
    };

    ASSERT_EQ(colors->AddFromDrawStyles(nullptr), 0);
    const auto [seaColour, tealColour] = collected("collected");
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo());

    // The first UndoMsg undoes the step. The same call further down then redoes it, since the step
    // just undone is the one it turns round.
    ASSERT_EQ(undo->UndoMsg(nullptr, 0), 0);
    for (const int16_t f : {named, tealOne, tealTwo})
        EXPECT_EQ(OwnColourIndex(styles, f), 0) << f;
    EXPECT_TRUE(paints(named) == sea);
    EXPECT_TRUE(paints(tealOne) == teal);
    // The colours made by the step must leave the list together with the references, and the name
    // Sea 2 becomes free again.
    EXPECT_FALSE(colors->Elements()->ElementValid(seaColour)) << "the colours made go";
    EXPECT_FALSE(colors->Elements()->ElementValid(tealColour));
    EXPECT_EQ(colors->FindNamedStyle(CStr(u"Sea 2"), kCDocuColorClassTag), 0);
    EXPECT_EQ(colors->UseCountAt(greenSea), greenUses);

    ASSERT_EQ(undo->UndoMsg(nullptr, 0), 0);
    // The returned indexes are ignored: after a redo the colours are checked by name, value and
    // use, and needn't sit at their old places.
    collected("redone");

    program.Stop();
    for (const int16_t f : {named, tealOne, tealTwo})
        styles->DeleteAt(f);
    document->SetDrawStyleList(nullptr);
}

// A fill that still paints with a deleted colour gives the change that use to hold. Given
// another colour before the change is undone, the fill keeps it through undo and redo, and the
// deleted colour's use goes back, so the colour goes once nothing paints with it.
TEST_F(DocuColorFillsTest, AFillRecolouredAfterAddingTheUsedColoursKeepsItsColourThroughRedo) {
    TUndoProgram program;
    program.Start(document);
    document->SetDrawStyleList(styles);
    const TDirectColor sea(kColorRGB, 0x1000, 0x6000, 0x9000);
    const TDirectColor blue(kColorRGB, 0x0000, 0x0000, 0xFFFF);
    const int32_t old = AddColour(u"Old", sea);
    const int32_t blueColour = AddColour(u"Blue", blue);
    const int16_t fill = FillOfColour(old);
    // Deleting a colour still in use takes away its name's hold but keeps the entry, marked as
    // deleted, for as long as the fill paints with it. The single use left is the fill's.
    ASSERT_EQ(colors->DeleteStyle(old, false), 0);
    ASSERT_NE(colors->ColorAt(old)->StyleFlags() & kColorDeletedInUse, 0);
    ASSERT_EQ(colors->UseCountAt(old), 1) << "the fill still paints with it";

    ASSERT_EQ(colors->AddFromDrawStyles(nullptr), 0);
    const int16_t made = OwnColourIndex(styles, fill);
    ASSERT_GT(made, 0);
    // The deleted colour isn't taken again although its value matches, so the fill moves to a
    // newly made one.
    ASSERT_NE(made, old);
    EXPECT_TRUE(colors->Elements()->ElementValid(old)) << "the change holds the fill's old use";
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo());

    // The fill is given another colour in place.
    {
        // Sets the colour on the style itself, so the fill now differs from both states the undo
        // step knows: neither the old colour nor the one that the step made.
        CFillStyle* f = styles->FillStyleAt(fill);
        TStyleOwnData own(f);
        const TValue reference(kTypeColorRef, StyleReference(0, blueColour));
        ASSERT_GE(f->SetStyleProp(kFillPropColor, &reference, nullptr, own.Get(), 0), 0);
        f->Invalidate(kFillPropColor, 0);
    }
    ASSERT_EQ(OwnColourIndex(styles, fill), blueColour);
    // Taken after the recolouring and so includes the fill. Undo and redo must neither take this
    // use away nor add another.
    const int32_t blueUses = colors->UseCountAt(blueColour);

    for (const char* when : {"undone", "redone"}) {
        SCOPED_TRACE(when);
        // The same call undoes in the first round and redoes in the second. Both times the step
        // has to notice that the fill has moved on and leave it alone.
        ASSERT_EQ(undo->UndoMsg(nullptr, 0), 0);
        EXPECT_EQ(OwnColourIndex(styles, fill), blueColour) << "the fill keeps its new colour";
        TDirectColor shown;
        styles->FillStyleAt(fill)->GetColor(&shown);
        EXPECT_TRUE(shown == blue);
        EXPECT_EQ(colors->UseCountAt(blueColour), blueUses);
        // Either the entry is gone or nobody uses it. The validity is tested first, so the use
        // count isn't asked of an entry that no longer exists.
        EXPECT_FALSE(colors->Elements()->ElementValid(old) && colors->UseCountAt(old) > 0)
            << "nothing paints with the deleted colour";
    }

    program.Stop();
    styles->DeleteAt(fill);
    document->SetDrawStyleList(nullptr);
}

// A colour index has meaning in its own document alone, so copying a fill has to bring the colour
// into the other list and refer to it there.
TEST_F(DocuColorFillsTest, AFillCopiedIntoAnotherDocumentBringsItsColour) {
    const TDirectColor sky(kColorRGB, 0x1111, 0x2222, 0x3333);
    const int32_t colour = AddColour(u"Sky", sky);
    const int16_t fill = FillOfColour(colour);
    // A second document set up in the same way as the fixture's, with its own colour list and the
    // same format. It is built by hand and so is taken down by hand at the end.
    auto* other = new CMivoDocument;
    other->SetCurrentDocuFormat(kDrawDocuColorFormat);
    auto* theirColors = new CColorList(nullptr, 0);
    theirColors->AttachToDocument(other);
    theirColors->InitList(kInitialColorSheet);
    auto* theirs = new CDrawStyleList(nullptr, other);
    // Taken after the initial sheet is loaded, so that a larger number later means the copied
    // colour and not the standard ones.
    const int32_t count = theirColors->Elements()->Count();
    const auto copied = static_cast<int16_t>(
        theirs->Transfer(styles, fill, kStyleTransferBetweenLists, kCFillStyleClassTag));
    ASSERT_GT(copied, 0);
    const int16_t there = OwnColourIndex(theirs, copied);
    ASSERT_GT(there, 0);
    EXPECT_GT(theirColors->Elements()->Count(), count) << "the colour came along";
    CStr name;
    theirColors->ColorName(there, &name);
    EXPECT_EQ(name.ToUTF8(), "Sky");
    EXPECT_GE(theirColors->UseCountAt(there), 2) << "its name's use and the fill's";
    TDirectColor read;
    theirs->FillStyleAt(copied)->GetColor(&read);
    EXPECT_TRUE(read == sky);
    // The same order as in TearDown: the styles that hold uses, then the registrations, then the
    // colour list, and the document last.
    theirs->Release();
    for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
        other->UnRegObjectResp(key);
    theirColors->AttachToDocument(nullptr);
    theirColors->Release();
    other->Release();
}

} // namespace

namespace {

// Pixels are read as alpha, red, green and blue from the top byte down, so both constants are
// opaque.
constexpr uint32_t kPngWhite = 0xFFFFFFFF;
constexpr uint32_t kPngRed = 0xFFFF0000;

// A white canvas of the drawing focus; its pixels are read back from a PNG of it.
struct TStylePngCanvas : TOffscreenFocus {
    // A square of 64 by 64 pixels that starts out white, so that whatever isn't white afterwards
    // was painted.
    TStylePngCanvas() : TOffscreenFocus(64, kPngWhite) {
        // Smoothing would spread the edge of a line over partly coloured pixels, and Column counts
        // whatever differs from white, so the widths would come out too large.
        G().SetSmoothingMode(HostGraphics::kSmoothingNone);
    }
    std::unique_ptr<HostGraphics::TBitmap> Png() {
        // Drawing still pending has to reach the surface before the snapshot, or the picture would
        // miss it. The result may be null when decoding fails, which the callers check before
        // reading pixels.
        G().Flush();
        std::vector<uint8_t> png;
        EXPECT_EQ(G().SnapshotPng(&png), HostGraphics::TGraphicsStatus::kOk);
        std::unique_ptr<HostGraphics::TBitmap> read;
        EXPECT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &read),
                  HostGraphics::TGraphicsStatus::kOk);
        return read;
    }
    static uint32_t At(HostGraphics::TBitmap& b, int32_t x, int32_t y) {
        uint32_t argb = 0;
        b.GetPixel(x, y, &argb);
        return argb;
    }
    // Painted pixels of column x.
    static int32_t Column(HostGraphics::TBitmap& b, int32_t x) {
        // Walks down the whole column and counts the pixels that aren't exactly white, which for a
        // horizontal line gives its thickness.
        int32_t n = 0;
        for (int32_t y = 0; y < static_cast<int32_t>(b.Height()); ++y)
            n += At(b, x, y) != kPngWhite;
        return n;
    }
};

TEST_F(DrawStylesTest, DrawnIntoTheCairoFocusAsAPng) {
    const int16_t fill = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)});
    const int16_t pixel = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill),
                                    El(kLinePropWidth, kTypeLineWidth, int32_t{-1})});
    const int16_t wide = Line(-3, {El(kLinePropFill, kTypeDrawStyleIndex, fill),
                                   El(kLinePropWidth, kTypeLineWidth, int32_t{0x80000})});
    // Covers 10 to 30 in both directions, so the point (20, 20) lies inside it and (40, 5)
    // outside.
    TRect square(10 << 16, 10 << 16, 30 << 16, 30 << 16);
    // Runs level at y = 40 from x = 4 to x = 60. Column 50 is to the right of the square and
    // therefore crosses the line alone.
    TLine across{4 << 16, 40 << 16, 60 << 16, 40 << 16};
    {
        // No style and the root draw nothing.
        TStylePngCanvas canvas;
        RShape shape(kShapeRect, &square, kShapeCopy);
        for (int16_t index : {int16_t{0}, kFillRootIndex})
            styles->Draw(index, shape, kFillPaint, canvas.focus);
        auto png = canvas.Png();
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(TStylePngCanvas::At(*png, 20, 20), kPngWhite);
    }
    {
        TStylePngCanvas canvas;
        RShape shape(kShapeRect, &square, kShapeCopy);
        styles->Draw(fill, shape, kFillPaint, canvas.focus);
        RShape line(&across, kShapeCopy);
        styles->Draw(pixel, line, kFillOpenFrame, canvas.focus);
        auto png = canvas.Png();
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(TStylePngCanvas::At(*png, 20, 20), kPngRed) << "the fill";
        EXPECT_EQ(TStylePngCanvas::At(*png, 40, 5), kPngWhite);
        EXPECT_EQ(TStylePngCanvas::Column(*png, 50), 1) << "a one-pixel line";
    }
    int32_t full = 0;
    // The unmodified width comes first, because the second round compares with the full count it
    // leaves behind. At a width of 8.0 the line is about eight pixels thick, and the factor 0x2000
    // should leave half of that.
    for (int16_t factor : {kModifyUnit, int16_t{0x2000}}) {
        TStylePngCanvas canvas;
        RShape line(&across, kShapeCopy);
        TDrawStyleModification m;
        m.kind = kModifyWidth;
        m.factor = factor;
        styles->Draw(wide, line, kFillOpenFrame, canvas.focus, &m);
        auto png = canvas.Png();
        ASSERT_NE(png, nullptr);
        const int32_t painted = TStylePngCanvas::Column(*png, 30);
        if (factor == kModifyUnit)
            full = painted;
        else {
            EXPECT_EQ(painted * 2, full) << "half the width";
        }
    }
    // Guards the comparison above: if nothing had been painted in either round, 0 * 2 would equal
    // 0 and the halving would seem to hold.
    EXPECT_GE(full, 6);
}

} // namespace
