// The drawing view's frames and names: the component view of a frame object drawn between the
// part under it and its border, or, over a non-printing border in a clip mode, with the border
// drawn by the drawing itself before the frame or between the frame's contents and its
// post-content pass; the names of named objects centred on them.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_view.h"
#include "product/mivo_app.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/tests/values/fixed_pitch_style.h"
#include "runtime/application/application.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A focus that also keeps the texts it is asked to draw, with their anchors.
class TTextRecordingFocus final : public TRecordingFocus {
public:
    using TRecordingFocus::TRecordingFocus;
    int32_t DrawShape(RShape shape) override {
        if (shape.Type() == kShapeText) {
            const TTextRecord* text = shape.GetText();
            texts.push_back({text->anchor, text->length});
            return 0;
        }
        return TRecordingFocus::DrawShape(shape);
    }
    struct TText {
        TPoint anchor;
        int16_t bytes;
    };
    std::vector<TText> texts;
};

// A frame's component view that writes down what it is asked to draw, how many shapes the
// focus had painted by then, and whether the drawing had taken its border over.
class CLoggingFrameView final : public CMivoView {
public:
    CLoggingFrameView(TRecordingFocus* focus, std::vector<std::string>* log)
        : CMivoView(nullptr, 1), focus(focus), log(log) {}
    void Display(IFocus*, uint16_t) override {
        log->push_back("display@" + std::to_string(focus->painted.size()) +
                       ((MivoViewFlags() & kMivoViewBorderTaken) ? "+taken" : ""));
    }
    void Draw(IFocus*, uint16_t pass) override {
        log->push_back("draw" + std::to_string(pass) + "@" + std::to_string(focus->painted.size()));
    }
    TRecordingFocus* focus;
    std::vector<std::string>* log;
};

class DrawViewFrames : public RectTools {
protected:
    // A rectangle holding container 1, its border of a line style whose fill prints or not.
    int32_t MakeFrame(bool borderPrints) {
        const TRect box(F(10), F(10), F(60), F(50));
        const int32_t index = Make(rectTool, &box);
        TTaggedMallocAccess fill(0);
        const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
        fill.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, sizeof blue);
        const uint8_t nonPrinting = borderPrints ? 0 : 1;
        fill.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &nonPrinting, 1);
        const auto fillIndex = static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, kFillRootIndex, nullptr, fill.Buffer(), fill.BufferSize()));
        TTaggedMallocAccess line(0);
        line.SetTypedData(kLinePropFill, kTypeInt16, &fillIndex, sizeof fillIndex);
        const auto lineIndex = static_cast<int16_t>(styles->AddStyleElement(
            kCLineStyleClassTag, kLineRootIndex, nullptr, line.Buffer(), line.BufferSize()));
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        TDrawObjHeader head;
        std::memcpy(&head, handle.Lock(), sizeof head);
        head.tenant = 1;
        std::memcpy(handle.Lock(), &head, sizeof head);
        std::memcpy(handle.Lock() + kAreaBorderStyleOffset, &lineIndex, sizeof lineIndex);
        contents->ReleaseObjectData(index, &handle, true);
        return index;
    }
};

TEST_F(DrawViewFrames, ANonPrintingBorderInAClipModeIsDrawnByTheDrawingAroundTheFrame) {
    struct TCase {
        uint16_t clipFlags;
        bool borderPrints;
        std::vector<std::string> expected; // with the count of shapes painted by then: the border's
    } const cases[] = {
        // Bit 0x10: the frame's contents, the border, then the frame's post-content pass.
        {0x11, false, {"display@0+taken", "draw8224@1"}},
        {0x1F, false, {"display@0+taken", "draw8224@1"}},
        // Without it the border comes first.
        {0x01, false, {"display@1"}},
        {0x0F | kFrameClipsItself, false, {"display@1"}},
        // A printing border, or no clip mode: the frame between the part under it and its
        // border, drawn by the object's tool.
        {0x11, true, {"display@0"}},
        {0x00, false, {"display@0"}},
    };
    for (const TCase& c : cases) {
        const int32_t index = MakeFrame(c.borderPrints);
        TTextRecordingFocus focus(TRect(0, 0, F(100), F(100)));
        std::vector<std::string> log;
        auto* frame = new CLoggingFrameView(&focus, &log);
        frame->SetClipFlags(c.clipFlags);
        CDrawView view(contents);
        view.Resize(0, 0, F(100), F(100), 0);
        view.SetContentsView(1, frame);
        view.Display(&focus, 0);
        EXPECT_EQ(log, c.expected) << std::hex << c.clipFlags << " prints " << c.borderPrints;
        EXPECT_EQ(focus.painted.size(), 1u) << "the border, once (the part under it has no fill)";
        EXPECT_FALSE(frame->MivoViewFlags() & kMivoViewBorderTaken) << "cleared after";
        EXPECT_EQ(focus.Depth(), 0u) << "every focus state restored";
        contents->DeleteAt(index);
    }
}

// A frame's component view that clips nothing itself: it writes down, when it is displayed,
// the focus's clip and whether its frame object's box (10, 10)-(60, 50) shows.
class CClipNotingFrameView final : public CMivoView {
public:
    explicit CClipNotingFrameView(TRecordingFocus* focus) : CMivoView(nullptr, 1), focus(focus) {}
    void Display(IFocus*, uint16_t) override {
        TPoint corners[2] = {{F(10), F(10)}, {F(60), F(50)}};
        focus->ctm.Invert().TransformPoints(2, corners);
        boxShows =
            focus->IsRectVisible(TRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
        clip = focus->clip;
    }
    void Draw(IFocus*, uint16_t) override {}
    TRecordingFocus* focus;
    bool boxShows = false;
    TRect clip;
};

// The contents of a frame (a picture, a sound, a sheet) that does not clip itself show inside
// their frame object whatever the frame's clip mode and border, and only there.
TEST_F(DrawViewFrames, AFrameThatDoesNotClipItselfShowsItsContentsInsideTheObject) {
    const struct {
        uint16_t clipFlags;
        bool borderPrints;
    } cases[] = {{0x00, true}, {0x00, false}, {0x01, false}, {0x11, false}, {0x01, true}};
    for (const auto& c : cases) {
        const int32_t index = MakeFrame(c.borderPrints);
        TTextRecordingFocus focus(TRect(0, 0, F(100), F(100)));
        auto* frame = new CClipNotingFrameView(&focus);
        frame->SetClipFlags(c.clipFlags);
        CDrawView view(contents);
        view.Resize(0, 0, F(100), F(100), 0);
        view.SetContentsView(1, frame);
        view.Display(&focus, 0);
        EXPECT_TRUE(frame->boxShows) << std::hex << c.clipFlags << " prints " << c.borderPrints;
        // Without a clip mode the whole object clips; a mode clips some of its sides only.
        if (c.clipFlags == 0) {
            EXPECT_TRUE(frame->clip == TRect(F(10), F(10), F(60), F(50)))
                << std::hex << c.clipFlags << " prints " << c.borderPrints
                << ": clipped to the object";
        }
        contents->DeleteAt(index);
    }
}

// An application that shows the names of objects.
class CNamesShownApplication final : public CApplication {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropShowObjectNames)
            return CApplication::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeBoolean, 1);
        return 0;
    }
};

// User-interface style 15 measures every character 6.0 wide while it lives.
class TNameStyleScope {
public:
    TNameStyleScope() : saved(gUITextStyle) {
        sStyle = new RStyle(TFixedPitch::Style(F(6)));
        gUITextStyle = [](int32_t) -> TStyleData* { return sStyle->Record(); };
    }
    ~TNameStyleScope() {
        gUITextStyle = saved;
        delete sStyle;
        sStyle = nullptr;
    }

private:
    TStyleData* (*saved)(int32_t);
    static inline RStyle* sStyle = nullptr;
};

TEST_F(DrawViewFrames, ANamedObjectShowsItsNameCentredOnItsBounds) {
    constexpr uint32_t kObjectName = 0x0007D01A;
    const TRect box(F(10), F(10), F(70), F(50));
    const int32_t named = Make(rectTool, &box);
    const TRect other(F(80), F(10), F(90), F(20));
    Make(rectTool, &other); // not named: no text
    TValue name;
    CStr* text = new CStr(u"Box");
    name.Set(text, kTypeCStr);
    text->Release();
    ASSERT_EQ(Set(named, kObjectName, name), kStatusDrawChanged);
    TNameStyleScope style;
    TempRef<CNamesShownApplication> application(new CNamesShownApplication);
    TTextRecordingFocus focus(TRect(0, 0, F(100), F(100)));
    CDrawView view(contents);
    view.Resize(0, 0, F(100), F(100), 0);
    view.Display(&focus, 0);
    ASSERT_EQ(focus.texts.size(), 1u);
    // Three characters of 6.0 centred on x = 40.0, the base line through y = 30.0.
    EXPECT_EQ(focus.texts[0].anchor, TPoint(F(40) - F(9), F(30)));
    EXPECT_EQ(focus.texts[0].bytes, 6) << "three UTF-16 characters";
}

} // namespace
