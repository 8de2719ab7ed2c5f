// Pattern and gradient fills: how a plain fill becomes one and goes back, the colours a new
// pattern moves, the gradient's kind-dependent geometry, and how both draw.
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Whether the body throws an exception of the system of that class.
template <class Body>
bool ThrowsOfClass(Body body, uint32_t classTag) {
    try {
        body();
    } catch (CException* e) {
        // The class is asked before Release, because the exception may be gone once its reference
        // is given back. Anything thrown that is not a CException passes through to the test.
        const bool of = e->IsA(classTag);
        e->Release();
        return of;
    }
    return false;
}

// Full and empty bytes alternate. The Cairo test at the end counts on this: the rows it reads must
// split evenly between the fill colour and the background colour.
constexpr T8Pattern kStripes{{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};
constexpr T8Pattern kDots{{0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0}};

// Records what is drawn: plain shapes with their ink and pattern, the background ink, and the
// gradients asked for.
class TFillRecorder : public TDrawRecorder, public Sorvex::IFocusGradients {
public:
    struct TShape {
        TDirectColor colour;
        uint16_t alpha;
        bool patterned;
        T8Pattern pattern;
    };
    // One record serves both kinds of gradient. For a radial one start is the centre colour, fx
    // and fy hold the centre and angle stays 0; for a linear one the angle is kept and fx and fy
    // stay 0.
    struct TGradient {
        bool radial;
        TDirectColor start;
        TDirectColor end;
        uint16_t angle;
        Fixed fx, fy;
    };
    // Answers for the gradient interface with a new reference, which the caller must release. With
    // offerGradients off it answers null, which lets a test play a focus that cannot draw
    // gradients. Requests for other interfaces go on to TDrawRecorder.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusGradients) {
            if (!offerGradients) return nullptr;
            AddRef();
            return static_cast<Sorvex::IFocusGradients*>(this);
        }
        return TDrawRecorder::AcquireInterface(iid);
    }
    // Both base classes are reached through one object, so counting is passed to TDrawRecorder
    // alone. A reference taken through either interface then moves the same count.
    int32_t AddRef() override { return TDrawRecorder::AddRef(); }
    int32_t Release() override { return TDrawRecorder::Release(); }
    int32_t DrawShape(RShape shape) override {
        TShape d{};
        shape.GetInk().GetColor(&d.colour);
        d.alpha = shape.GetInk().Alpha();
        const T8Pattern* p = shape.GetStyle().Pattern();
        d.patterned = p != nullptr;
        // The pattern is copied by value and not kept as a pointer: Draw takes the pattern off the
        // shape again before it returns, and the tests look at the record only after that.
        if (p) d.pattern = *p;
        shapes.push_back(d);
        return 0;
    }
    void SetBackgroundInk(RInk ink) override {
        ink.GetColor(&background);
        ++backgrounds;
    }
    // Saves and restores move one counter in opposite directions, so 0 after a drawing means that
    // they were balanced, also when the drawing ended in an exception.
    void SaveState() override { ++saved; }
    void RestoreState() override { --saved; }
    void FillLinearGradient(RShape, RInk start, RInk end, uint16_t angle) override {
        TGradient g{false, {}, {}, angle, 0, 0};
        start.GetColor(&g.start);
        end.GetColor(&g.end);
        gradients.push_back(g);
    }
    void FillRadialGradient(RShape, RInk centre, RInk outer, Fixed fx, Fixed fy) override {
        TGradient g{true, {}, {}, 0, fx, fy};
        centre.GetColor(&g.start);
        outer.GetColor(&g.end);
        gradients.push_back(g);
    }

    bool offerGradients = true;
    std::vector<TShape> shapes;
    std::vector<TGradient> gradients;
    TDirectColor background;
    int backgrounds = 0;
    int saved = 0;
};

// Holds a style list on a fresh document for each test. Styles are added through Add or Fill,
// changed through SetFor by way of a holder's index, and looked up again by that index, since a
// change may turn the entry into another class.
class PatternGradientFillsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
    }
    void TearDown() override {
        // The list goes before the document it was created with, and both go before the kernel
        // that the base fixture takes down.
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    struct TElement {
        uint32_t tag;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // Takes the bytes of the value as they lie in memory, so the C++ type passed in decides the
    // stored length: int32_t{0x8000} gives an element of four bytes. Only types that can be copied
    // with memcpy may be used.
    template <class T>
    static TElement El(uint32_t tag, uint32_t type, const T& value) {
        std::vector<uint8_t> b(sizeof(T));
        std::memcpy(b.data(), &value, sizeof(T));
        return {tag, type, b};
    }
    // Packs the elements into tagged data and adds an entry from that buffer; an empty list gives
    // a style without values of its own. The base is the parent's index where a test wants
    // inheritance. Without a name the list is handed null, not an empty name.
    int16_t Add(uint32_t styleClass, int32_t base, const std::vector<TElement>& elements,
                const char16_t* name = nullptr) {
        TTaggedMallocAccess a(0);
        for (const TElement& e : elements)
            a.SetTypedData(e.tag, e.type, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
        // The string has to outlive the call below, because only its address is handed over.
        CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(styleClass, base, name ? &n : nullptr,
                                                            a.Buffer(), a.BufferSize()));
    }
    int16_t Fill(int32_t base, const std::vector<TElement>& e, const char16_t* name = nullptr) {
        return Add(kCFillStyleClassTag, base, e, name);
    }
    uint32_t ClassOf(int16_t index) { return styles->StyleAt(index, 0)->Class()->tag; }
    // Looks only at the data stored in the style itself, so an inherited value answers false. That
    // is how the tests tell a value the style owns from one that shows through from its parent. A
    // style without own data also answers false.
    bool HasOwn(int16_t index, uint32_t tag) {
        TStyleOwnData own(styles->StyleAt(index, 0));
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, nullptr, false);
    }
    static TValue PatternValue(const T8Pattern& p) {
        return TValue(kTypePattern8, &p, static_cast<int16_t>(sizeof p), false);
    }
    static TValue Code(uint32_t code) { return TValue(kTypeEnumeration, code); }
    static TValue Colour(const TDirectColor& c) {
        return TValue(kTypeDirectColor, &c, kColorRecordBytes, false);
    }
    // Sets the fill property for a holder of the style, as a drawing or a chart does.
    int32_t SetFor(int16_t* holder, uint32_t tag, const TValue& value, uint16_t flags = 0) {
        // The holder goes in by address and the tests read the index from it again afterwards. The
        // result is 0 when nothing had to change and above 0 when something did, which is why
        // preparing steps assert a value above 0 and repeated ones expect 0.
        return styles->SetFillStyleProp(holder, tag, &value, flags);
    }
    RShape Box() {
        // Coordinates are 16.16 fixed point: 0x100000 is 16, so the box is 16 units wide and high.
        TRect r{0, 0, 0x100000, 0x100000};
        RShape shape;
        shape.SetRect(&r, 0);
        return shape;
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    const TDirectColor white{kColorDocument, kDocumentColorWhite};
    const TDirectColor black{kColorDocument, kDocumentColorBlack};
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TDirectColor darkBlue{kColorRGB, 0, 0, 0x4000};
    const TDirectColor none{kColorTransparent, 0};
};

TEST_F(PatternGradientFillsTest, BothKindsAreFillPropertiesOfTheList) {
    // The comparison is exact: each of these tags must carry the fill bit and the line bit
    // together, and nothing else.
    for (uint32_t tag : {kFillTriggerPattern, kFillTriggerPatternKind, kFillPropSecondColor,
                         kGradientPropKind, kGradientPropAngle, kGradientPropCentre})
        EXPECT_EQ(CDrawStyleList::DrawStylesInfo(tag), kDrawInfoFill | kDrawInfoLine) << tag;
}

TEST_F(PatternGradientFillsTest, APatternOnALightFillDrawsBlackOnTheFillsColour) {
    struct Case {
        TDirectColor fill;
        TDirectColor foreground;
        TDirectColor background;
    };
    // White is light, so it moves to the background and black becomes the foreground. Dark blue
    // stays the foreground and gets white behind it. A transparent fill counts like a light one:
    // black in front, and the background stays transparent.
    for (const Case& c :
         {Case{white, black, white}, Case{darkBlue, darkBlue, white}, Case{none, black, none}}) {
        SCOPED_TRACE(c.fill.components[2]);
        int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, c.fill)});
        const int16_t before = holder;
        EXPECT_EQ(SetFor(&holder, kFillTriggerPattern, PatternValue(kStripes)),
                  kStatusStyleChanged);
        EXPECT_EQ(holder, before) << "the only holder's style changes in place";
        ASSERT_EQ(ClassOf(holder), kCPatternFillClassTag);
        auto* pattern = dynamic_cast<CPatternFill*>(styles->StyleAt(holder, 0));
        ASSERT_NE(pattern, nullptr);
        T8Pattern read{};
        EXPECT_TRUE(pattern->Pattern(&read));
        EXPECT_EQ(std::memcmp(&read, &kStripes, sizeof read), 0);
        EXPECT_TRUE(pattern->FillColor() == c.foreground);
        // For the transparent case it is enough that the kinds agree, so the remaining components
        // of the two colour records may differ.
        EXPECT_TRUE(pattern->Background().color == c.background ||
                    (c.fill.kind == kColorTransparent &&
                     pattern->Background().color.kind == kColorTransparent));
        TValue answered;
        // The pattern was set through kFillTriggerPattern and must be readable through the
        // pattern-kind tag as well.
        EXPECT_EQ(pattern->GetStyleProp(kFillTriggerPatternKind, &answered, false), 0);
        answered.ConvertToSingle();
        EXPECT_EQ(answered.Type(), kTypePattern8);
    }
}

TEST_F(PatternGradientFillsTest, APatternTakesTheFillsTintAsTheBackgrounds) {
    // White at half tint, 0x8000 of 0x10000. Since white moves behind the pattern, its tint has to
    // move along: the background ends with 0x8000, and the black that takes its place in front
    // starts at the full 0x10000.
    int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, white),
                               El(kFillPropTint, kTypePercent, int32_t{0x8000})});
    ASSERT_GT(SetFor(&holder, kFillTriggerPattern, PatternValue(kDots)), 0);
    auto* pattern = dynamic_cast<CPatternFill*>(styles->StyleAt(holder, 0));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->Background().tint, 0x8000);
    EXPECT_EQ(pattern->Tint(), 0x10000) << "the pattern's own tint is no longer set";
}

TEST_F(PatternGradientFillsTest, RemovingThePatternLeavesThePlainBackgroundColour) {
    // The second colour is there while the fill is still plain. It must win over the white that a
    // dark fill otherwise gets behind a new pattern, as dark blue does in the test of the colours
    // above.
    int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, black),
                               El(kFillPropSecondColor, kTypeDirectColor, red)});
    ASSERT_GT(SetFor(&holder, kFillTriggerPattern, PatternValue(kStripes)), 0);
    ASSERT_EQ(ClassOf(holder), kCPatternFillClassTag);
    EXPECT_TRUE(dynamic_cast<CPatternFill*>(styles->StyleAt(holder, 0))->Background().color == red)
        << "a background the entry has stays";
    EXPECT_EQ(SetFor(&holder, kFillTriggerPattern, Code(kCodeNoPattern)), kStatusStyleChanged);
    EXPECT_EQ(ClassOf(holder), kCFillStyleClassTag) << "no pattern: a plain fill again";
    // The background is moved, not copied: red replaces black as the fill colour and the second
    // colour's element disappears, so no unused value stays behind in the plain fill.
    EXPECT_TRUE(styles->FillStyleAt(holder)->FillColor() == red);
    EXPECT_FALSE(HasOwn(holder, kFillPropSecondColor));
    TValue answered;
    // A plain fill still answers the pattern property, with the code for no pattern.
    styles->FillStyleAt(holder)->GetStyleProp(kFillTriggerPattern, &answered, false);
    answered.ConvertToSingle();
    EXPECT_EQ(static_cast<uint32_t>(answered.payload), kCodeNoPattern);
}

TEST_F(PatternGradientFillsTest, PatternValuesOtherThanBytesOrNoPatternAreRefused) {
    int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)});
    EXPECT_EQ(SetFor(&holder, kFillTriggerPattern, Code(kCodeNoPattern)), 0)
        << "a plain fill has no pattern already";
    EXPECT_EQ(ClassOf(holder), kCFillStyleClassTag);
    // An enumeration is accepted here only as the code for no pattern. Another code is refused,
    // and the refusal must not leave a half-made pattern fill, hence the class check after it.
    EXPECT_EQ(SetFor(&holder, kFillTriggerPattern, Code(0x58585858)), kStatusBadLineCode);
    EXPECT_EQ(ClassOf(holder), kCFillStyleClassTag) << "a refused value leaves the class";
    // Setting the pattern through the kind tag converts the class just as kFillTriggerPattern
    // does, but leaves the colours where they are.
    EXPECT_EQ(SetFor(&holder, kFillTriggerPatternKind, PatternValue(kDots)), kStatusStyleChanged);
    ASSERT_EQ(ClassOf(holder), kCPatternFillClassTag);
    EXPECT_TRUE(styles->FillStyleAt(holder)->FillColor() == red)
        << "the pattern-kind tag moves no colours";
    // The colour property refuses an unknown code with the same status, here on a fill that has
    // already become a pattern fill.
    EXPECT_EQ(SetFor(&holder, kFillPropColor, Code(0x58585858)), kStatusBadLineCode);
}

TEST_F(PatternGradientFillsTest, APatternEqualToAPatternParentsIsInherited) {
    const int16_t parent = Fill(-2, {}, u"Parent");
    // The list's general SetProperty finds the entry through an index value instead of a holder,
    // so the parent is changed at its own index and the child can be added on it afterwards.
    TValue at(kTypeIndex, static_cast<uintptr_t>(parent));
    TValue first = PatternValue(kStripes);
    ASSERT_GT(styles->SetProperty(kFillTriggerPatternKind, &first, &at), 0);
    ASSERT_EQ(ClassOf(parent), kCPatternFillClassTag) << "a named style changes as it is set";
    const int16_t child = Add(kCPatternFillClassTag, parent, {}, u"Child");
    auto* fill = dynamic_cast<CPatternFill*>(styles->StyleAt(child, 0));
    ASSERT_NE(fill, nullptr);
    // A null pointer asks only whether there is a pattern, without reading it.
    EXPECT_TRUE(fill->Pattern(nullptr)) << "the parent's pattern shows through";
    TValue dots = PatternValue(kDots);
    {
        // The own data is held only inside this block, so that it is let go before Invalidate and
        // HasOwn turn to the style again. The style is set directly here and not through the list,
        // so the test calls Invalidate itself.
        TStyleOwnData own(fill);
        EXPECT_EQ(fill->SetStyleProp(kFillTriggerPatternKind, &dots, nullptr, own.Get(), 0),
                  kStatusStyleChanged);
    }
    fill->Invalidate(kFillTriggerPattern, 0);
    // The value was set under the pattern-kind tag but is stored under kFillTriggerPattern, so
    // that is the tag to look for.
    EXPECT_TRUE(HasOwn(child, kFillTriggerPattern));
    TValue stripes = PatternValue(kStripes);
    {
        TStyleOwnData own(fill);
        // Taking the element away counts as a change too: the child showed dots before and shows
        // the parent's stripes now.
        EXPECT_EQ(fill->SetStyleProp(kFillTriggerPatternKind, &stripes, nullptr, own.Get(), 0),
                  kStatusStyleChanged);
    }
    EXPECT_FALSE(HasOwn(child, kFillTriggerPattern)) << "equal to the parent's: removed";
}

TEST_F(PatternGradientFillsTest, APatternWithABackgroundDrawsOverATransparentFill) {
    const int16_t index = Add(kCPatternFillClassTag, -2,
                              {El(kFillPropColor, kTypeDirectColor, none),
                               El(kFillTriggerPattern, kTypePattern8, kStripes),
                               El(kFillPropSecondColor, kTypeDirectColor, red)});
    CFillStyle* fill = styles->FillStyleAt(index);
    ASSERT_NE(fill, nullptr);
    // The fill colour alone would make this style transparent; the red second colour is what makes
    // it visible.
    EXPECT_FALSE(fill->IsTransparent());
    RInk ink;
    EXPECT_FALSE(fill->GetInk(&ink)) << "a pattern has no single ink";
    TFillRecorder focus;
    RShape shape = Box();
    fill->Draw(shape, kFillPaint, &focus);
    ASSERT_EQ(focus.shapes.size(), 1u);
    EXPECT_TRUE(focus.shapes[0].patterned);
    EXPECT_EQ(std::memcmp(&focus.shapes[0].pattern, &kStripes, sizeof kStripes), 0);
    EXPECT_EQ(focus.backgrounds, 1);
    EXPECT_TRUE(focus.background == red);
    EXPECT_EQ(shape.GetStyle().Pattern(), nullptr) << "the shape's pattern is cleared after";
    // Draw sets ink and pattern on the caller's shape only for the time of the call. The same
    // shape is drawn again below, and a leftover would falsify that second record.
    EXPECT_FALSE(shape.HasInk());
    RStyle style;
    EXPECT_TRUE(fill->GetStyle(&style));
    ASSERT_NE(style.Pattern(), nullptr);
    // Drawn plainly in the background colour when a modification switches the pattern off.
    TDrawStyleModification m;
    m.kind = kModifyBrightness;
    m.off = {kPatternOffBackground};
    fill->Draw(shape, kFillPaint, &focus, &m);
    ASSERT_EQ(focus.shapes.size(), 2u);
    EXPECT_FALSE(focus.shapes[1].patterned);
    EXPECT_TRUE(focus.shapes[1].colour == red);
    // No background colour: a transparent pattern draws nothing.
    const int16_t bare = Add(kCPatternFillClassTag, -2,
                             {El(kFillPropColor, kTypeDirectColor, none),
                              El(kFillTriggerPattern, kTypePattern8, kStripes),
                              El(kFillPropSecondColor, kTypeDirectColor, none)});
    EXPECT_TRUE(styles->FillStyleAt(bare)->IsTransparent());
}

// Surfaces that must be opaque (a chart shown with depth) keep the pattern in its own colours:
// the fill colour, shaded when asked, and the second colour behind it, whatever ink the shape
// came with (a line's, say).
TEST_F(PatternGradientFillsTest, AnOpaquePatternKeepsItsFillColourAndItsShade) {
    constexpr Fixed kHalf = 0x8000;
    TDirectColor shaded = red;
    // The expected shade is worked out with the colour's own arithmetic. The modification's factor
    // is on a scale four times smaller than the one ApplyBrightness takes: 0x2000 there is 0x2000
    // * 4 = 0x8000 here.
    shaded.ApplyBrightness(0x2000 * 4);
    struct Case {
        int16_t factor;
        bool halfClear;
        TDirectColor expected;
    };
    // Shading and half opacity are crossed. The expected colour depends on the factor alone, so a
    // fill at half alpha must come out exactly like its opaque twin.
    for (const Case& c : {Case{kModifyUnit, false, red}, Case{kModifyUnit, true, red},
                          Case{0x2000, false, shaded}, Case{0x2000, true, shaded}}) {
        std::vector<TElement> elements = {El(kFillPropColor, kTypeDirectColor, red),
                                          El(kFillTriggerPattern, kTypePattern8, kStripes),
                                          El(kFillPropSecondColor, kTypeDirectColor, darkBlue)};
        if (c.halfClear) elements.push_back(El(kFillPropAlpha, kTypePercent, kHalf));
        const int16_t index = Add(kCPatternFillClassTag, -2, elements);
        CFillStyle* fill = styles->FillStyleAt(index);
        ASSERT_NE(fill, nullptr);
        TDrawStyleModification m;
        m.kind = kModifyBrightness;
        m.factor = c.factor;
        // Switching the opacity off is what makes the surface opaque: the alpha of 0x8000 that two
        // of the cases store must not reach the ink, which is drawn with kAlphaOpaque.
        m.off = {kDrawPropOpacity};
        for (const bool foreignInk : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.factor << " " << c.halfClear << " " << foreignInk);
            TFillRecorder focus;
            RShape shape = Box();
            // Green occurs in neither colour of the style, so if the shape's earlier ink were used
            // in place of the fill colour, the comparison below would show it.
            if (foreignInk) {
                const RInk green(TDirectColor(kColorRGB, 0, 0xFFFF, 0));
                shape.SetInk(green.Record());
            }
            fill->Draw(shape, kFillPaint, &focus, &m);
            ASSERT_EQ(focus.shapes.size(), 1u);
            const TFillRecorder::TShape& drawn = focus.shapes[0];
            EXPECT_TRUE(drawn.patterned);
            EXPECT_TRUE(drawn.colour == c.expected);
            EXPECT_EQ(drawn.alpha, kAlphaOpaque);
            // Only the fill colour is shaded. The colour behind the pattern stays plain dark blue
            // also in the cases with factor 0x2000.
            EXPECT_TRUE(focus.background == darkBlue);
        }
    }
}

TEST_F(PatternGradientFillsTest, GradientGeometryFollowsItsKind) {
    int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)});
    // Asking a plain fill for no gradient changes nothing, so the result is 0 and the class stays.
    EXPECT_EQ(SetFor(&holder, kGradientPropKind, Code(kCodeNoGradient)), 0);
    EXPECT_EQ(ClassOf(holder), kCFillStyleClassTag);
    ASSERT_GT(SetFor(&holder, kGradientPropKind, Code(kCodeGradientRadial)), 0);
    ASSERT_EQ(ClassOf(holder), kCGradientFillClassTag);
    CFillStyle* fill = styles->FillStyleAt(holder);
    struct Case {
        uint32_t code;
        bool centre;
    };
    // The first case sets the kind the fill already has, so 0 is a valid result there and the
    // assertion is GE, not GT. Linear has to come last, because the angle checks after the loop
    // need a kind that has an angle.
    for (const Case& c : {Case{kCodeGradientRadial, true}, Case{kCodeGradientLinear, false}}) {
        SCOPED_TRACE(c.code);
        ASSERT_GE(SetFor(&holder, kGradientPropKind, Code(c.code)), 0);
        fill = styles->FillStyleAt(holder);
        TValue centre, angle, x;
        EXPECT_EQ(fill->GetStyleProp(kGradientPropCentre, &centre, false) == 0, c.centre);
        EXPECT_EQ(fill->GetStyleProp(kGradientPropCentreX, &x, false) == 0, c.centre);
        EXPECT_EQ(fill->GetStyleProp(kGradientPropAngle, &angle, false) == 0, !c.centre);
        // The property that does not fit the kind is refused even when no value is asked for, so a
        // caller can find out with a null pointer whether it applies.
        EXPECT_EQ(
            fill->GetStyleProp(c.centre ? kGradientPropAngle : kGradientPropCentre, nullptr, false),
            kStatusPropertyRefused);
        TValue kind;
        fill->GetStyleProp(kGradientPropKind, &kind, false);
        kind.ConvertToSingle();
        EXPECT_EQ(static_cast<uint32_t>(kind.payload), c.code);
    }
    // A turn either way is the most an angle may be.
    TValue tooFar(kTypeGradientAngle, static_cast<uint32_t>(0x10001));
    // An angle of 0x10001 is one step more than a full turn of 0x10000. The error is raised as an
    // exception; the lambda ignores what SetFor returns.
    EXPECT_NE(ErrorStatusOf([&] { SetFor(&holder, kGradientPropAngle, tooFar); }), 0);
    // On the same scale 0x4000 is a quarter of a turn.
    TValue quarter(kTypeGradientAngle, static_cast<uint32_t>(0x4000));
    EXPECT_EQ(SetFor(&holder, kGradientPropAngle, quarter), kStatusStyleChanged);
    EXPECT_EQ(dynamic_cast<CGradientFill*>(styles->FillStyleAt(holder))->Angle(), 0x4000);
}

TEST_F(PatternGradientFillsTest, ANewGradientKeepsTheEndColourItFirstShows) {
    struct Case {
        TDirectColor fill;
        TDirectColor end;
    };
    // The first end colour depends on the fill: a black fill runs to white, a red one to black.
    for (const Case& c : {Case{black, white}, Case{red, black}}) {
        int16_t holder = Fill(-2, {El(kFillPropColor, kTypeDirectColor, c.fill)});
        ASSERT_GT(SetFor(&holder, kGradientPropKind, Code(kCodeGradientLinear)), 0);
        auto* fill = dynamic_cast<CGradientFill*>(styles->StyleAt(holder, 0));
        ASSERT_NE(fill, nullptr);
        EXPECT_TRUE(fill->End().color == c.end);
        EXPECT_TRUE(HasOwn(holder, kFillPropSecondColor)) << "written with the first change";
        // The end stays when the fill colour changes afterwards.
        ASSERT_GE(SetFor(&holder, kFillPropColor, Colour(c.fill == black ? red : black)), 0);
        // The entry is looked up again after the change instead of going on with the earlier
        // pointer.
        fill = dynamic_cast<CGradientFill*>(styles->StyleAt(holder, 0));
        EXPECT_TRUE(fill->End().color == c.end);
        RInk ink;
        EXPECT_FALSE(fill->GetInk(&ink)) << "a gradient has no single ink";
    }
}

TEST_F(PatternGradientFillsTest, TheGradientGeometryIsStoredWhole) {
    const int16_t parent = Add(kCGradientFillClassTag, -2,
                               {El(kFillPropColor, kTypeDirectColor, red),
                                El(kGradientPropKind, 0x8D000, kCodeGradientRadial)},
                               u"Radial");
    const int16_t inherits = Add(kCGradientFillClassTag, parent, {}, u"Inherits");
    auto* same = dynamic_cast<CGradientFill*>(styles->StyleAt(inherits, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GradientKind(), kGradientRadial) << "inherited";
    // A child of another kind changes only its angle: kind, angle and centre become its own.
    const int16_t child = Add(kCGradientFillClassTag, parent,
                              {El(kGradientPropKind, 0x8D000, kCodeGradientLinear)}, u"Child");
    auto* fill = dynamic_cast<CGradientFill*>(styles->StyleAt(child, 0));
    ASSERT_NE(fill, nullptr);
    // Each call opens the own data and lets it go on return, so the HasOwn checks between the
    // calls read the finished state.
    auto set = [&](uint32_t tag, const TValue& v) {
        TStyleOwnData own(fill);
        return fill->SetStyleProp(tag, &v, nullptr, own.Get(), 0);
    };
    // Only the angle is set, yet the centre gets stored as well. The three values belong together,
    // so the child never mixes its own angle with a kind or centre that still follows the parent.
    EXPECT_EQ(set(kGradientPropAngle, TValue(kTypeGradientAngle, static_cast<uint32_t>(0x2000))),
              kStatusStyleChanged);
    for (uint32_t tag : {kGradientPropKind, kGradientPropAngle, kGradientPropCentre})
        EXPECT_TRUE(HasOwn(child, tag)) << tag;
    EXPECT_EQ(fill->Angle(), 0x2000);
    // Back to the parent's kind, the geometry equals the parent's: none of the three stays.
    EXPECT_EQ(set(kGradientPropKind, Code(kCodeGradientRadial)), kStatusStyleChanged);
    for (uint32_t tag : {kGradientPropKind, kGradientPropAngle, kGradientPropCentre})
        EXPECT_FALSE(HasOwn(child, tag)) << tag;
    EXPECT_EQ(fill->GradientKind(), kGradientRadial);
}

TEST_F(PatternGradientFillsTest, AGradientOfKindNoneSimplifiesToItsParentsClass) {
    const int16_t parent = Fill(-2, {El(kFillPropColor, kTypeDirectColor, red)}, u"Red");
    int16_t holder = Add(kCGradientFillClassTag, parent,
                         {El(kGradientPropKind, 0x8D000, kCodeGradientLinear),
                          El(kFillPropSecondColor, kTypeDirectColor, darkBlue)});
    styles->UseFreeAt(holder, true); // the holder's own use besides the entry's
    // DeleteAt gives up the entry's use, and the use added before it keeps the style alive for the
    // holder. The class check that follows confirms that the entry is still there.
    styles->DeleteAt(holder);
    ASSERT_EQ(ClassOf(holder), kCGradientFillClassTag);
    EXPECT_GT(SetFor(&holder, kGradientPropKind, Code(kCodeNoGradient)), 0);
    EXPECT_EQ(ClassOf(holder), kCFillStyleClassTag);
    EXPECT_FALSE(HasOwn(holder, kGradientPropKind));
    EXPECT_FALSE(HasOwn(holder, kFillPropSecondColor)) << "the gradient's own values go too";
    // The holder never had a fill colour of its own, so the red is the parent's.
    EXPECT_TRUE(styles->FillStyleAt(holder)->FillColor() == red);
}

TEST_F(PatternGradientFillsTest, GradientsDrawThroughTheFocusAndPlainlyInAHitTest) {
    const int16_t index =
        Add(kCGradientFillClassTag, -2,
            {El(kFillPropColor, kTypeDirectColor, red),
             El(kFillPropSecondColor, kTypeDirectColor, darkBlue),
             El(kGradientPropKind, 0x8D000, kCodeGradientRadial),
             El(kGradientPropCentre, 0x74040, std::array<Fixed, 2>{0x4000, 0xC000})});
    CFillStyle* fill = styles->FillStyleAt(index);
    TFillRecorder focus;
    RShape shape = Box();
    fill->Draw(shape, kFillPaint, &focus);
    ASSERT_EQ(focus.gradients.size(), 1u);
    EXPECT_TRUE(focus.gradients[0].radial);
    EXPECT_TRUE(focus.gradients[0].start == red);
    EXPECT_TRUE(focus.gradients[0].end == darkBlue);
    EXPECT_EQ(focus.gradients[0].fx, 0x4000);
    EXPECT_EQ(focus.gradients[0].fy, 0xC000);
    // Checks that each SaveState made while drawing was matched by a RestoreState.
    EXPECT_EQ(focus.saved, 0) << "the focus state is restored";
    EXPECT_TRUE(focus.shapes.empty());
    // A modification that makes the end the fill colour draws a plain area.
    TDrawStyleModification m;
    m.kind = kModifyBrightness;
    m.off = {kPatternOffFillToo};
    fill->Draw(shape, kFillPaint, &focus, &m);
    // The drawing still goes through the focus's gradient call, now with red at both ends, so a
    // second gradient is recorded and no plain shape.
    ASSERT_EQ(focus.gradients.size(), 2u);
    EXPECT_TRUE(focus.gradients[1].end == red);
    // A hit test only needs the shape.
    TPoint where{0, 0};
    focus.BeginHitTest(&where, nullptr, 0, 0);
    fill->Draw(shape, kFillPaint, &focus);
    // The gradient count stays at 2 while the first plain shape appears: in a hit test the shape
    // is drawn directly and the gradient interface is not used.
    EXPECT_EQ(focus.gradients.size(), 2u);
    EXPECT_EQ(focus.shapes.size(), 1u);
    focus.EndHitTest(nullptr, nullptr, nullptr);
    // A focus without gradients, or none at all, is an error.
    focus.offerGradients = false;
    EXPECT_TRUE(
        ThrowsOfClass([&] { fill->Draw(shape, kFillPaint, &focus); }, kCMissingInterfaceClassTag));
    // The exception must not leave a saved state behind, or whatever is drawn next into this focus
    // would start from the wrong one.
    EXPECT_EQ(focus.saved, 0);
    EXPECT_ERROR_STATUS(fill->Draw(shape, kFillPaint, nullptr), 0x80041018);
}

TEST_F(PatternGradientFillsTest, BothDrawIntoTheCairoFocus) {
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
    // In 16.16 fixed point 0x640000 is 100, so the square covers the whole canvas of 100 pixels.
    TRect square{0, 0, 0x640000, 0x640000};
    // No gradient kind is given, so this also checks the default: the colours run from left to
    // right.
    const int16_t gradient = Add(kCGradientFillClassTag, -2,
                                 {El(kFillPropColor, kTypeDirectColor, red),
                                  El(kFillPropSecondColor, kTypeDirectColor, blue)});
    {
        TOffscreenFocus canvas(100, 0xFFFFFFFF);
        RShape shape(kShapeRect, &square, kShapeCopy);
        styles->Draw(gradient, shape, kFillPaint, canvas.focus);
        // The samples lie just inside the left and right edges, where the blend has already begun.
        // About 2.5 percent of the way in, red has dropped from 255 to roughly 249, so the limits
        // of 0xE0 and 0x20 leave room for that and for rounding.
        const uint32_t start = canvas.Pixel(2, 50);
        const uint32_t end = canvas.Pixel(97, 50);
        EXPECT_GT((start >> 16) & 0xFF, 0xE0u) << std::hex << start << ": red at the start";
        EXPECT_LT(start & 0xFF, 0x20u) << std::hex << start;
        EXPECT_GT(end & 0xFF, 0xE0u) << std::hex << end << ": blue at the end";
        EXPECT_LT((end >> 16) & 0xFF, 0x20u) << std::hex << end;
    }
    const int16_t pattern = Add(kCPatternFillClassTag, -2,
                                {El(kFillPropColor, kTypeDirectColor, red),
                                 El(kFillTriggerPattern, kTypePattern8, kStripes),
                                 El(kFillPropSecondColor, kTypeDirectColor, blue)});
    {
        TOffscreenFocus canvas(100, 0xFFFFFFFF);
        RShape shape(kShapeRect, &square, kShapeCopy);
        styles->Draw(pattern, shape, kFillPaint, canvas.focus);
        int reds = 0, blues = 0;
        // Sixteen rows are two full repeats of the eight-row pattern, so the count is 8 and 8
        // wherever the pattern starts. The mask drops the alpha, and the exact comparison allows
        // no blended rows.
        for (int32_t y = 40; y < 56; ++y) {
            const uint32_t p = canvas.Pixel(50, y) & 0xFFFFFF;
            reds += p == 0xFF0000;
            blues += p == 0x0000FF;
        }
        EXPECT_EQ(reds, 8) << "every other row in the fill colour";
        EXPECT_EQ(blues, 8) << "the others in the background colour";
    }
}

} // namespace
