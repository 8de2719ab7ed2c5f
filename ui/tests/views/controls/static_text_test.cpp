// Static texts: wrapping and the desired size, the disabled look, templates filled from the
// panel's target, values, and the click text's click.
#include "ui/views/controls/click_text.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/static_text_wrap.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

namespace {

using StaticTextTest = KernelTest;

constexpr Fixed kPoint = 1 << 16;

TempRef<CStaticText> Label(const char* text, int16_t lines, uint16_t controlFlags = 0) {
    const CStr t(text);
    return TempRef<CStaticText>(new CStaticText(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                                &t, 0, 0, lines, 0, controlFlags, 0, nullptr));
}

TEST_F(StaticTextTest, OneLineNeverWrapsAndAsManyLinesAsNeededGrows) {
    const char* text = "A label of several words that is wider than its field";
    TempRef<CStaticText> single = Label(text, 1);
    TempRef<CStaticText> grows = Label(text, -1);
    Fixed w = 0, h1 = 0, hn = 0, b = 0;
    single->DesiredSize(2, 60 * kPoint, &w, &h1, &b);
    Sorvex::TStaticTextWrap probe(CStr(), nullptr, true, 0);
    EXPECT_EQ(h1, probe.LineHeight()) << "one line whatever the width";
    EXPECT_GT(w, 60 * kPoint);
    grows->DesiredSize(2, 60 * kPoint, &w, &hn, &b);
    EXPECT_GT(hn, 3 * probe.LineHeight());
    EXPECT_LE(w, 60 * kPoint);
}

TEST_F(StaticTextTest, AnEmptyTextWantsAtLeastThreePoints) {
    TempRef<CStaticText> empty = Label("", 0);
    Fixed w = 0, h = 0;
    empty->DesiredSize(0, 0, &w, &h, nullptr);
    EXPECT_GE(w, 3 * kPoint);
    EXPECT_GT(h, 0);
}

TEST_F(StaticTextTest, DisablingRedrawsALabelInTheDisabledLookButNotAClickText) {
    TempRef<CStaticText> label = Label("Name", 1);
    const int32_t before = label->Redraws();
    const TValue yes(kTypeBoolean, uintptr_t{1});
    label->SetProperty(kPropUnavailable, &yes, nullptr);
    EXPECT_EQ(label->Redraws(), before + 1);
    label->DrawText();
    EXPECT_TRUE(label->DrawnDisabled());

    TempRef<CClickCmdStaticText> link(
        new CClickCmdStaticText(nullptr, nullptr, nullptr, 0, 1, 0, 0, kClickHyperlink, 0, 0));
    const int32_t invalidations = link->Invalidations();
    link->SetProperty(kPropUnavailable, &yes, nullptr);
    EXPECT_EQ(link->Invalidations(), invalidations);
}

// A target whose name fills templates.
class CNamedTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kElemCtlTitle) {
            TempRef<CStr> s(CStr::Create("Report"));
            out->AddToList(s.Get(), kCStrClassTag, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};

TEST_F(StaticTextTest, ATemplateWithoutCommandIsFilledFromThePanelsTargetAndObservesItOnce) {
    TempRef<CPanel> panel(new CPanel);
    TempRef<CNamedTarget> target(new CNamedTarget);
    panel->SetTarget(target.Get(), nullptr);
    TempRef<CStaticText> label = Label("Save \\0007D01A?", 1, kControlTemplateText);
    panel->AddSubView(label.Get(), nullptr, 0);
    label->Setup(0);
    EXPECT_EQ(label->Text().ToUTF8(), "Save Report?");
    EXPECT_TRUE(label->Observing());
    label->Setup(0);
    target->RemoveObserver(label.Get());
    EXPECT_FALSE(target->HasObservers()) << "observed once";
    panel->RemoveSubView(label.Get(), 0);
}

TEST_F(StaticTextTest, SeveralValuesEmptyTheText) {
    TempRef<CStaticText> label = Label("old", 1);
    TValue a(kTypeTag, uintptr_t{1});
    TValueList several;
    several.AddElement(&a, true);
    several.AddElement(&a, true);
    label->SetValue(&several, nullptr);
    EXPECT_TRUE(label->Text().IsEmpty());
    CStr text("new");
    const TValue one(&text, kCStrClassTag);
    label->SetValue(&one, nullptr);
    EXPECT_EQ(label->Text().ToUTF8(), "new");
}

TEST_F(StaticTextTest, AHyperlinkReleasedOutsideDoesNothingAndInsidePerforms) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CClickCmdStaticText> link(new CClickCmdStaticText(nullptr, nullptr, command.Get(), 0, 1,
                                                              0, 0, kClickHyperlink, 0, 0));
    EXPECT_EQ(link->Clicked(false), 0);
    EXPECT_TRUE(command->performed.empty());
    EXPECT_EQ(link->Clicked(true), 1);
    EXPECT_EQ(command->performed.size(), 1u);
}

} // namespace
