// The picture view on a printing focus: which reader prints (the screen representation for
// screen-quality output, the skilled reader for PostScript, else the picture's own), the
// colour a grey device or a separating one gets, the placeholder after a reader failure and
// the Ghostscript failure shown once per run.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/readers/ghostscript_error.h"
#include "extensions/Picture/readers/pixel_type.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pict_view_print_test {

// One point in 16.16 fixed form. The offscreen focus is used without a matrix here, so a point
// falls on one pixel and 40 * kPt ends at column 40.
constexpr Fixed kPt = 0x10000;
// The length is all that tells a representation from the picture's data, so the data must never be
// 16 bytes long; SetUp gives it 64.
constexpr int32_t kRepBytes = 16;
constexpr uint32_t kScreenQuality = 0x00010000;
constexpr uint32_t kGreyOutput = 0x04;

// What the readers of the test did.
struct TPrintLog {
    std::vector<std::string> opened; // "data" or "rep", in order
    std::vector<std::string> drawn;
    // Asked only of the reader of the data; a reader of the representation accepts every skill.
    // Zero makes the data's reader refuse them all.
    uint16_t skills = kPictSkillScreen;
    bool ghostscriptFails = false;
    bool dataFails = false;
    // Keeps its last value when a draw comes without a colour, so check hadColour before trusting
    // it.
    TDirectColor colour;
    bool hadColour = false;
    uint32_t flags = 0;
};
// The picture makes its readers itself, so they reach the log of the running test through this
// pointer. It must be set before a reader is initialised.
TPrintLog* gLog = nullptr;

// A reader that knows whether it reads the picture's data or its representation (by size).
class TPrintReader : public TTestBitmapReader {
public:
    void Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                    const RItem* extra, uint16_t flags, uint16_t options) override {
        // No data at all counts as "data" too.
        source = data && data->Size() == kRepBytes ? "rep" : "data";
        // Noted before the failures below, so `opened` also lists readers that never came to draw.
        gLog->opened.push_back(source);
        // Only the data's reader can fail, which leaves the representation as a working way out.
        // The Ghostscript failure is tested first and wins if both switches are set.
        if (source == "data" && gLog->ghostscriptFails) throw new CWinGhostscriptErrException(1);
        if (source == "data" && gLog->dataFails) ThrowError(static_cast<int32_t>(0x80000818));
        TTestBitmapReader::Initialize(data, file, transfer, extra, flags, options);
    }
    bool CheckSkills(uint16_t skill, CPictContents*) override {
        return source == "rep" || (gLog->skills & skill);
    }
    // Puts nothing on the focus and reports success. Any pixel a test finds was therefore drawn by
    // the view, not by a reader.
    bool Draw(IFocus*, TDirectColor* colour, const TRect&, const TRect*, uint32_t flags, CPictView*,
              CPictContents*) override {
        gLog->drawn.push_back(source);
        gLog->hadColour = colour != nullptr;
        if (colour) gLog->colour = *colour;
        gLog->flags = flags;
        return true;
    }
    void AdjustFocusClip(IFocus*, const TRect&, const TRect&, CPictContents*) override {}
    std::string source;
};

// Gives every reader class the same logging reader, so the picture type set on the data does not
// change which code runs, and lets a test choose the colour management status.
class TPrintPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    CPictReader* NewReaderOfClass(uint32_t) override { return new TPrintReader; }
    uint16_t CurrentCMStatus() override { return cmStatus; }
    uint16_t cmStatus = 0;
};

// A colour world that turns every colour into a fixed one and keeps the source it was made
// from.
class TFixedWorld : public CColorWorld {
public:
    TFixedWorld() : CColorWorld(nullptr, 1) {}
    // Writes all four components whatever the colour kind. The fourth, 0x4444, lets a test see
    // whether the result was taken as CMYK or cut down to three components.
    int32_t MatchColors(TSetColor* colours, int32_t count) override {
        for (int32_t i = 0; i < count; ++i)
            colours[i] = TSetColor{0x1111, 0x2222, 0x3333, 0x4444};
        return 0;
    }
};

// A headless focus that matches colours, into CMYK or RGB.
class TMatchingFocus : public Sorvex::Win::XGDIPlusFocus, public Sorvex::IFocusColorManagement {
public:
    using XGDIPlusFocus::XGDIPlusFocus;
    // Adds a reference for the caller on the path answered here. The cast matters: the class has
    // two bases, and the caller needs the address of the colour management part.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusColorManagement) {
            XGDIPlusFocus::AddRef();
            return static_cast<Sorvex::IFocusColorManagement*>(this);
        }
        return XGDIPlusFocus::AcquireInterface(iid);
    }
    // Both bases declare the counting methods; sending them to the GDI+ focus keeps one count for
    // the object, whichever interface is released.
    int32_t AddRef() override { return XGDIPlusFocus::AddRef(); }
    int32_t Release() override { return XGDIPlusFocus::Release(); }
    void SetProfile(TValue*) override {}
    uint32_t GetColorSpace() override { return space; }
    // Notes each request and hands out a new world. A built-in profile is noted by its number, a
    // missing source or one of another type as -1, so the two lists stay equally long.
    CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool) override {
        sources.push_back(source && source->Type() == kTypeBuiltInProfile ? int32_t(source->payload)
                                                                          : -1);
        intents.push_back(intent);
        return new TFixedWorld;
    }
    TRGBColor* InkToRGB(TInkData*, TRGBColor* out) override { return out; }
    uint32_t space = kColorSpaceCodeCMYK;
    std::vector<int32_t> sources;
    std::vector<int32_t> intents;
};

CPictContents* MakePrintPicture(CObject* placeholder) {
    return new TPrintPicture(placeholder, 0);
}

// Adds a fill of the colour and tint to the list and returns its index, in the 16-bit form that
// SetStandardStyle is given.
int16_t AddFill(CDrawStyleList* styles, const TDirectColor& colour, int32_t tint) {
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
    elements.SetTypedData(kFillPropTint, kTypePercent, &tint, sizeof tint);
    return int16_t(styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, elements.Buffer(),
                                           elements.BufferSize()));
}

class PictViewPrintTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // Comes before the picture and the view are made, so that a reader initialised from here
        // on finds the log.
        gLog = &log;
        // The flag is static and outlives a test. It is saved and cleared here and put back in
        // TearDown, so neither an earlier failure nor this test's own leaks into another.
        shownBefore = CPictView::GhostscriptErrorShown();
        CPictView::SetGhostscriptErrorShown(false);
        module = std::make_unique<CPictModule>();
        doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/print.vdoc");
        picture = doc->NewPicture(&MakePrintPicture);
        // 64 bytes, unlike kRepBytes, so the reader opened on them calls itself "data".
        picture->SetPictData(pict_test::StreamOf(pict_test::Bytes(64, 0x5A)), kPictTypePNG);
        picture->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        const TRect bounds(0, 0, 40 * kPt, 20 * kPt);
        // Index 0 makes it a view of the picture's own window, with bounds equal to the picture's
        // size.
        view = new CPictView(nullptr, picture, 0, nullptr, &bounds);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the view before the document that holds its
        // picture, the module after both, and the log last, since a reader may live until then.
        if (view) view->Release();
        doc.reset();
        module.reset();
        CPictView::SetGhostscriptErrorShown(shownBefore);
        gLog = nullptr;
        KernelTest::TearDown();
    }
    // A screen representation of the picture of the pixel size, told to its views unless
    // `quiet`.
    void AddRep(bool quiet = true, int16_t width = 40, int16_t height = 20) {
        // The value is made in the document's container and filled with kRepBytes bytes; their
        // content does not matter, only the length.
        RItem rep;
        rep.New(doc->container, 0, 0);
        ASSERT_TRUE(rep.SelectValue(kPropScreenRep, "Varnholtia:PNG", true));
        const pict_test::Bytes bytes(kRepBytes, 1);
        rep.SetSize(int32_t(bytes.size()), 0);
        rep.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
        TScreenRepDescription d;
        d.width = width;
        d.height = height;
        d.depthClass = 3;
        picture->AddScreenRep(rep, &d, quiet);
    }
    // Prints on a printing focus with the extra flags.
    void Print(uint32_t flags, TOffscreenFocus* into = nullptr) {
        // Without `into` the page is drawn on a focus of its own and thrown away, which is enough
        // for tests that read the log. Pass a focus to look at the pixels afterwards.
        TOffscreenFocus own(60);
        TOffscreenFocus& f = into ? *into : own;
        f.focus->SetFlags(kFocusPrinting | flags, true);
        view->Draw(f.focus, kDrawPassContent);
    }

    TestChild::TTempFolder folder;
    TPrintLog log;
    bool shownBefore = false;
    std::unique_ptr<CPictModule> module;
    std::unique_ptr<pict_test::TDocumentFile> doc;
    CPictContents* picture = nullptr;
    CPictView* view = nullptr;
};

TEST_F(PictViewPrintTest, ScreenQualityPrintsTheFirstRepresentationEvenWithTheDataPresent) {
    AddRep();
    Print(kScreenQuality);
    EXPECT_EQ(log.drawn, std::vector<std::string>{"rep"});
    // The log gathers over all prints of a test; without this the second list would read "rep",
    // "data".
    log.drawn.clear();
    Print(0);
    EXPECT_EQ(log.drawn, std::vector<std::string>{"data"});
}

TEST_F(PictViewPrintTest, AViewDisplayedOnAPrintingFocusPrintsItsPicture) {
    // A page printed on its own reaches the view through its Display, not its Draw.
    TOffscreenFocus f(60);
    f.focus->SetFlags(kFocusPrinting, true);
    view->Display(f.focus, 0);
    EXPECT_EQ(log.drawn, std::vector<std::string>{"data"});
}

TEST_F(PictViewPrintTest, AReaderThatCannotPrintFallsBackToTheRepresentation) {
    AddRep();
    // The data's reader still opens without failing here; it is turned down for its skills alone.
    log.skills = 0;
    Print(0);
    EXPECT_EQ(log.drawn, std::vector<std::string>{"rep"});
}

TEST_F(PictViewPrintTest, AGreyDevicePrintsTheTintedColourAsItsLuminance) {
    TempRef<CDrawStyleList> own;
    own.Attach(new CDrawStyleList(nullptr, doc->document));
    // The test goes on with the list the document answers, which shows that the new list is the
    // one in use there.
    CDrawStyleList* styles = doc->document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    styles->SetStandardStyle(kStdFill2, AddFill(styles, red, 0x8000));
    // Set before AdjustTakesFlags, so the flags are worked out from the new pixel type.
    picture->PictInfo().pixelType = TPixelType{0, 0, 1, 1};
    picture->AdjustTakesFlags();
    TDirectColor tinted;
    // Worked out without a focus, so no device matching enters it. It is the expected colour for
    // the first print and the source of the grey for the second.
    ASSERT_TRUE(picture->DrawStyleToColor(nullptr, &tinted, false));

    Print(0);
    ASSERT_TRUE(log.hadColour);
    EXPECT_EQ(log.colour, tinted) << "a colour device gets the colour";
    EXPECT_EQ(log.flags & 0x08000000u, 0u);

    Print(kGreyOutput);
    ASSERT_TRUE(log.hadColour);
    EXPECT_EQ(log.colour.kind, kColorGrey);
    // The luminance is that of the tinted colour, not of the full red, so the tint has to be
    // applied before the change to grey.
    EXPECT_EQ(log.colour.components[0], tinted.Lumi());
    // Rules out a black that would satisfy the line above if the luminance were zero.
    EXPECT_NE(log.colour.components[0], 0);
    EXPECT_EQ(log.flags & 0x08000000u, 0x08000000u);
}

TEST_F(PictViewPrintTest, TheStyleColourIsMatchedToTheDeviceFromTheProfileItsKindImplies) {
    TempRef<CDrawStyleList> own;
    own.Attach(new CDrawStyleList(nullptr, doc->document));
    CDrawStyleList* styles = doc->document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    // With a tint of -1 the colour comes back unchanged: the unmatched cases below expect exactly
    // `red`.
    styles->SetStandardStyle(kStdFill2, AddFill(styles, red, -1));
    picture->PictInfo().pixelType = TPixelType{0, 0, 1, 1};
    picture->AdjustTakesFlags();
    // Focus flag 0x2000 alone decides whether the colour is matched; the picture's colour
    // management status changes nothing either way. Once matched, the kind follows the colour
    // space of the focus, otherwise it stays RGB.
    struct TCase {
        const char* what;
        uint16_t cm;
        uint32_t focusFlags, space;
        bool matched;
        int16_t kind;
    } cases[] = {
        {"an RGB colour not asked to match", 0, 0, kColorSpaceCodeCMYK, false, kColorRGB},
        {"asked, into CMYK", 0, 0x2000, kColorSpaceCodeCMYK, true, kColorCMYK},
        {"asked, into RGB", 0, 0x2000, kColorSpaceCodeRGB, true, kColorRGB},
        {"asked, with colour management on", kPictCMStatusOn, 0x2000, kColorSpaceCodeCMYK, true,
         kColorCMYK},
        {"colour management on, not asked", kPictCMStatusOn, 0, kColorSpaceCodeCMYK, false,
         kColorRGB},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<TPrintPicture*>(picture)->cmStatus = c.cm;
        HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
        std::shared_ptr<HostGraphics::TBitmap> bitmap =
            HostGraphics::TBitmap::Create(8, 8, HostGraphics::kPixelFormat32bppARGB, &status);
        // A new focus for each case, so its noted sources and intents start empty and the
        // one-element lists below prove a single request.
        auto* focus =
            new TMatchingFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
        focus->space = c.space;
        focus->SetFlags(c.focusFlags, true);
        TDirectColor colour;
        ASSERT_TRUE(picture->DrawStyleToColor(focus, &colour, false));
        EXPECT_EQ(colour.kind, c.kind);
        if (c.matched) {
            ASSERT_EQ(focus->sources, std::vector<int32_t>{3}) << "the built-in sRGB";
            EXPECT_EQ(focus->intents, std::vector<int32_t>{3});
            EXPECT_EQ(colour.components[0], 0x1111);
            // For CMYK the fourth value of the fixed world comes through; for RGB it must be zero,
            // not a leftover 0x4444.
            EXPECT_EQ(colour.components[3], c.kind == kColorCMYK ? 0x4444 : 0);
        } else {
            EXPECT_TRUE(focus->sources.empty());
            EXPECT_EQ(colour, red);
        }
        focus->Release();
    }
}

TEST_F(PictViewPrintTest, AFailingReaderPrintsThePlaceholderAndNoOtherPicture) {
    log.dataFails = true;
    // Kept by the test so that its pixels can be read after the print.
    TOffscreenFocus f(60);
    Print(0, &f);
    EXPECT_TRUE(log.drawn.empty());
    // The frame round the picture is drawn: its right edge, and nothing inside it.
    bool edge = false, inside = false;
    // The picture covers columns 0 to 40 and rows 0 to 20. Rows 5 to 14 stay clear of the top and
    // bottom lines; three columns round 40 allow for where the line falls, and column 20 is the
    // middle.
    for (int y = 5; y < 15; ++y) {
        edge = edge || f.Pixel(39, y) != 0 || f.Pixel(40, y) != 0 || f.Pixel(41, y) != 0;
        inside = inside || f.Pixel(20, y) != 0;
    }
    EXPECT_TRUE(edge);
    EXPECT_FALSE(inside);
}

TEST_F(PictViewPrintTest, AGhostscriptFailureIsShownOncePerRunAndPrintingGoesOn) {
    AddRep();
    log.ghostscriptFails = true;
    // SetUp cleared the flag, so finding it set afterwards is the work of this print.
    Print(0);
    EXPECT_TRUE(CPictView::GhostscriptErrorShown());
    EXPECT_EQ(log.drawn, std::vector<std::string>{"rep"}) << "printed from the representation";
    log.drawn.clear();
    // The failure is still switched on and already marked as shown; the page must come out from
    // the representation just the same.
    Print(0);
    EXPECT_EQ(log.drawn, std::vector<std::string>{"rep"});
    EXPECT_TRUE(CPictView::GhostscriptErrorShown());
}

TEST_F(PictViewPrintTest, NothingPrintsForAPictureWithoutData) {
    // Has a size but never gets data, unlike the picture of the fixture.
    CPictContents* empty = doc->NewPicture(&MakePrintPicture);
    empty->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
    const TRect bounds(0, 0, 40 * kPt, 20 * kPt);
    TempRef<CPictView> other(new CPictView(nullptr, empty, 0, nullptr, &bounds));
    TOffscreenFocus f(60);
    f.focus->SetFlags(kFocusPrinting, true);
    other->Draw(f.focus, kDrawPassContent);
    // No reader is even initialised, and the blank page below shows that no placeholder frame is
    // drawn either, unlike after a reader failure.
    EXPECT_TRUE(log.opened.empty());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(f.Pixel(x, y), 0u) << x << "," << y;
}

// A view of the picture's own window shown on a screen: its focus is the test's, and the
// areas it asks to be drawn again are noted instead of drawn.
class TNotingPictView : public CPictView {
public:
    TNotingPictView(CPictContents* picture, const TRect& bounds, IFocus* screen)
        : CPictView(nullptr, picture, 0, nullptr, &bounds), focus(screen) {
        SetVisibleOnScreen(true);
    }
    // Answers the test's focus whatever is asked, with a reference added for the caller to
    // release.
    IFocus* CalcFocus(IFocus*, uint16_t) override {
        focus->AddRef();
        return focus;
    }
    // Notes only areas given together with the test's own focus, so a call through another focus
    // leaves the list empty. Null `rects` notes nothing.
    void Invalidate(IFocus* given, const TRect* rects, int32_t count) override {
        for (int32_t i = 0; rects && i < count; ++i)
            if (given == focus) invalidated.push_back(rects[i]);
    }
    // Held without a reference: the focus must outlive the view.
    IFocus* focus; // the test's
    std::vector<TRect> invalidated;
};

// The picture thread hands over a representation between two paints: the own-window view that
// waits for it takes its reader and has its whole window drawn again through its focus.
TEST_F(PictViewPrintTest, AnArrivingRepresentationHasTheWaitingWindowDrawnAgain) {
    TOffscreenFocus screen(60);
    const TRect bounds(0, 0, 40 * kPt, 20 * kPt);
    auto* shown = new TNotingPictView(picture, bounds, screen.focus);
    // Not a printing focus: although the data is there, the view takes no reader and waits for a
    // representation.
    shown->Draw(screen.focus, kDrawPassContent);
    EXPECT_EQ(shown->CachedReader(), nullptr);
    EXPECT_TRUE(shown->State() & kPictViewAwaitingRep);
    EXPECT_TRUE(shown->invalidated.empty());
    // Larger than the view asks for: a representation it can take as it is.
    AddRep(false, 400, 200);
    EXPECT_NE(shown->CachedReader(), nullptr);
    EXPECT_FALSE(shown->State() & kPictViewAwaitingRep);
    ASSERT_EQ(shown->invalidated.size(), 1u);
    // The extreme coordinates stand for the whole window, not just the picture's rectangle.
    EXPECT_EQ(shown->invalidated[0].left, INT32_MIN);
    EXPECT_EQ(shown->invalidated[0].bottom, INT32_MAX);
    // Released before `screen` goes out of scope, as the view holds only a bare pointer to its
    // focus.
    shown->Release();
}

} // namespace pict_view_print_test
