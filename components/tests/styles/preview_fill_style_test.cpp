// The preview of a fill style: its changes are exceptions against the base that the preview
// draws at once and never writes into the document; a value equal to the base's takes the
// exception away; a pattern turns the working fill into a pattern fill; applied, the preview
// sends what differs through a property command.
#include "components/styles/preview_fill_style.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/ink.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr T8Pattern kPreviewStripes{{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};

// Records the colour of every shape drawn.
class TPreviewColourRecorder : public TDrawRecorder {
public:
    int32_t DrawShape(RShape shape) override {
        TDirectColor c;
        shape.GetInk().GetColor(&c);
        colours.push_back(c);
        // Pushed together with the colour, so that both lists have one entry per shape and their
        // last entries describe the same one.
        patterned.push_back(shape.GetStyle().Pattern() != nullptr);
        return 0;
    }
    std::vector<TDirectColor> colours;
    std::vector<bool> patterned;
};

// Records the properties a preview sends.
class TPreviewSender final : public IStyleChangeSender {
public:
    // Keeps only the tag, in the order of sending; the values are not looked at.
    void SendValueAs(CObject*, uint32_t tag, const TValue*, bool) override { tags.push_back(tag); }
    std::vector<uint32_t> tags;
};

class PreviewFillStyleTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        red = AddFill(u"Red", TDirectColor(kColorRGB, 0xFFFF, 0, 0));
        white = AddFill(u"Paper", TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
    }
    void TearDown() override {
        // As the list was created with the document, it is released first.
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    int16_t AddFill(const char16_t* name, const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, &n, a.Buffer(), a.BufferSize()));
    }
    // Returns null when there is no entry or when the style offers no preview. The cast is
    // unchecked, so this is meant for plain fills only. The tests put the result into a TempRef,
    // which gives the reference back.
    CPreviewFillStyle* PreviewOf(int16_t index) {
        CStyle* style = styles->StyleAt(index, 0);
        return static_cast<CPreviewFillStyle*>(style ? style->CreateExceptionPreview() : nullptr);
    }
    static TValue Colour(uint16_t r, uint16_t g, uint16_t b) {
        const TDirectColor c(kColorRGB, r, g, b);
        return TValue(kTypeDirectColor, &c, kColorRecordBytes, false);
    }
    static bool Changed(CPreviewFillStyle* preview) {
        TValue out;
        preview->GetProperty(kPropPreviewChanged, &out, nullptr, false);
        return out.GetBoolean();
    }
    // Uses a new recorder for every call, so the answer comes from this drawing alone. If nothing
    // was drawn, the colour is a default one and patterned is false.
    TDirectColor Drawn(CPreviewFillStyle* preview, bool* patterned = nullptr) {
        TPreviewColourRecorder focus;
        TRect r{0, 0, 0x100000, 0x100000};
        RShape box(kShapeRect, &r, kShapeCopy);
        preview->Draw(box, kFillPaint, &focus);
        if (patterned) *patterned = !focus.patterned.empty() && focus.patterned.back();
        return focus.colours.empty() ? TDirectColor() : focus.colours.back();
    }
    // Reads from the list and not from the preview, which shows whether a change has reached the
    // document. A missing or too short value gives a default colour instead of being copied.
    TDirectColor EntryColour(int16_t index) {
        TValue out;
        styles->GetFillStyleProp(index, kFillPropColor, &out, false);
        TDirectColor c;
        if (out.payload && out.size >= kColorRecordBytes)
            std::memcpy(&c, reinterpret_cast<const void*>(out.payload), kColorRecordBytes);
        return c;
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    int16_t red = 0;
    int16_t white = 0;
};

TEST_F(PreviewFillStyleTest, AColourChangeIsDrawnAtOnceAndNeverReachesTheEntry) {
    TempRef<CPreviewFillStyle> preview(PreviewOf(red));
    ASSERT_TRUE(preview);
    EXPECT_FALSE(Changed(preview.Get()));
    const TValue green = Colour(0, 0xFFFF, 0);
    EXPECT_EQ(preview->SetProperty(kFillPropColor, &green, nullptr), kStatusStyleChanged);
    // The result is 0 because the preview already holds this colour; a repeated value does not
    // count as a change.
    EXPECT_EQ(preview->SetProperty(kFillPropColor, &green, nullptr), 0) << "the same again";
    EXPECT_TRUE(Drawn(preview.Get()) == TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    EXPECT_TRUE(Changed(preview.Get()));
    EXPECT_TRUE(EntryColour(red) == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // The base's own colour takes the exception away.
    const TValue back = Colour(0xFFFF, 0, 0);
    // Setting red removes the green exception, so Changed turns false again. Doing it once more
    // returns 0, as there is no exception left to take away.
    EXPECT_EQ(preview->SetProperty(kFillPropColor, &back, nullptr), kStatusStyleChanged);
    EXPECT_FALSE(Changed(preview.Get()));
    EXPECT_EQ(preview->SetProperty(kFillPropColor, &back, nullptr), 0);
}

TEST_F(PreviewFillStyleTest, APatternMakesThePreviewAPatternFillAndNoneTakesItAway) {
    TempRef<CPreviewFillStyle> preview(PreviewOf(white));
    const TValue stripes(kTypePattern8, &kPreviewStripes, static_cast<int16_t>(sizeof kPreviewStripes), false);
    EXPECT_EQ(preview->SetProperty(kFillTriggerPattern, &stripes, nullptr), kStatusStyleChanged);
    EXPECT_EQ(preview->PatternState(), 1);
    // The class changes only on the working style that the preview draws with; the entry in the
    // list is checked separately below.
    EXPECT_TRUE(CObject::IsA(preview->Working(), kCPatternFillClassTag));
    bool patterned = false;
    Drawn(preview.Get(), &patterned);
    EXPECT_TRUE(patterned);
    EXPECT_EQ(styles->StyleAt(white, 0)->Class()->tag, kCFillStyleClassTag)
        << "the base stays a plain fill";
    const TValue none(kTypeEnumeration, kCodeNoPattern);
    // No pattern is a valid code and sets the state back to 0, whereas the unknown code after it
    // is refused with a status.
    EXPECT_EQ(preview->SetProperty(kFillTriggerPattern, &none, nullptr), kStatusStyleChanged);
    EXPECT_EQ(preview->PatternState(), 0);
    const TValue other(kTypeEnumeration, uintptr_t{0x41424344});
    EXPECT_EQ(preview->SetProperty(kFillTriggerPattern, &other, nullptr), kStatusBadLineCode);
}

TEST_F(PreviewFillStyleTest, AppliedThePreviewSendsOnlyWhatDiffers) {
    TPreviewSender sender;
    TPreviewSender* receiver = &sender;
    TempRef<CPreviewFillStyle> preview(PreviewOf(red));
    // Nothing changed: nothing is sent, also as one record.
    EXPECT_TRUE(preview->SendPreviewChanges(&sender, nullptr, nullptr, true));
    EXPECT_TRUE(receiver->tags.empty());
    const TValue half(kTypePercent, uintptr_t{0x8000});
    // Tint is set before colour on purpose: the list expected below has the colour first, so the
    // order of sending does not follow the order of setting.
    preview->SetProperty(kFillPropTint, &half, nullptr);
    const TValue green = Colour(0, 0xFFFF, 0);
    preview->SetProperty(kFillPropColor, &green, nullptr);
    EXPECT_TRUE(preview->SendPreviewChanges(&sender, nullptr, nullptr, false));
    EXPECT_EQ(receiver->tags, (std::vector<uint32_t>{kFillPropColor, kFillPropTint}));
    receiver->tags.clear();
    // Sending does not use up the changes. The same two differences go out again, this time packed
    // into one record under a single tag, as the last argument asks.
    EXPECT_TRUE(preview->SendPreviewChanges(&sender, nullptr, nullptr, true));
    EXPECT_EQ(receiver->tags, (std::vector<uint32_t>{kPropStyleChangeRecord}));
}

TEST_F(PreviewFillStyleTest, AGradientFillHasNoPreview) {
    TTaggedMallocAccess a(0);
    const TDirectColor c(kColorRGB, 0, 0, 0xFFFF);
    a.SetTypedData(kFillPropColor, kTypeDirectColor, &c, kColorRecordBytes);
    const CStr n(u"Sky");
    const auto sky = static_cast<int16_t>(
        styles->AddStyleElement(kCGradientFillClassTag, -2, &n, a.Buffer(), a.BufferSize()));
    // The style is looked up here and not through PreviewOf, which answers null for a missing
    // entry too. With the entry known to exist, the null can only mean that a gradient fill offers
    // no preview, and callers have to expect it.
    CStyle* style = styles->StyleAt(sky, 0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->CreateExceptionPreview(), nullptr);
}

} // namespace
