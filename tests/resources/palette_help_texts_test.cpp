// The help texts of the formatting palette's controls and of the page setup in the program's
// resource files, as the views register them: each control titled by an entry of the palette's
// texts has a hint (its tool tip and balloon title) and an explanation at the same entry of
// the help list, in every language the program brings.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "tests/resources/resource_fixture.h"
#include "ui/views/view.h"
#include "ui/views/view_template.h"

#include <gtest/gtest.h>

namespace {

constexpr int16_t kPaletteTexts = 790;
constexpr int16_t kPaletteHelp = 3020;
constexpr int16_t kPageSetupHelp = 2650;
constexpr uint16_t kPageSetupHelpCount = 7;
constexpr uint16_t kBoldEntry = 7;

class PaletteHelpTextsTest : public ProgramResourcesTest {
protected:
    // Reads the resources again in `language`.
    void Speak(const char* language) {
        domains.reset();
        PinUILanguage(language);
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    // The hint and the explanation of the entry, as a view with that help answers them.
    std::pair<std::string, std::string> Help(int16_t list, uint16_t entry) {
        TStrListRef ref;
        ref.listId = list;
        ref.index = entry;
        CView::RegisterHelpTextRef(view.Get(), ref, nullptr);
        TempRef<CStr> hint(CView::AcquireHelpText(view.Get(), kPropStatusHelp));
        TempRef<CStr> text(CView::AcquireHelpText(view.Get(), kPropToolTip));
        CView::RemoveHelpText(view.Get());
        return {hint ? hint->ToUTF8() : std::string(), text ? text->ToUTF8() : std::string()};
    }
    TempRef<CView> view{new CView};
};

TEST_F(PaletteHelpTextsTest, EveryControlHasAHintAndAnExplanationInEveryLanguage) {
    // The entries of the palette's texts that title its headers and buttons (the others are
    // units and markers), then the pattern section's header and its Invert button.
    const uint16_t titled[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                               14, 15, 16, 20, 21, 25, 26, 27, 30, 31, 32, 33};
    const std::string englishBold = Help(kPaletteHelp, kBoldEntry).first;
    EXPECT_EQ(englishBold, "Bold");
    for (const char* language : {"EN", "DE", "FR", "NL", "DE_CH"}) {
        Speak(language);
        for (uint16_t entry : titled) {
            const auto [hint, text] = Help(kPaletteHelp, entry);
            EXPECT_FALSE(hint.empty()) << language << " " << entry;
            EXPECT_GT(text.size(), hint.size()) << language << " " << entry;
            CStr title;
            if (entry <= 31) TStringList(kPaletteTexts, nullptr).GetString(entry, &title);
            EXPECT_TRUE(entry > 31 || !title.IsEmpty()) << entry << ": a control's title";
        }
        // Units and markers have no help.
        for (uint16_t entry : {1, 17, 18, 19, 22, 23, 24, 28, 29})
            EXPECT_EQ(Help(kPaletteHelp, entry).second, "") << language << " " << entry;
        for (uint16_t entry = 1; entry <= kPageSetupHelpCount; ++entry) {
            const auto [hint, text] = Help(kPageSetupHelp, entry);
            EXPECT_FALSE(hint.empty()) << language << " page setup " << entry;
            EXPECT_GT(text.size(), hint.size()) << language << " page setup " << entry;
        }
        // The other languages speak their own.
        if (std::string(language) != "EN") {
            EXPECT_NE(Help(kPaletteHelp, kBoldEntry).first, englishBold) << language;
        }
    }
}

} // namespace
