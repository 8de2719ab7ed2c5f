// The colour, dash and pattern lists of the program's resource file as the formatting palette's
// grids read them: every entry whole, a palette of 18-colour rows with black and white, the
// solid line before the dashes, and the palette's texts.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "tests/resources/resource_fixture.h"
#include "ui/palettes/formatting/grid_sources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using FormattingGridsTest = ProgramResourcesTest;

TEST_F(FormattingGridsTest, TheProgramsListsGiveWholeEntries) {
    const TResSpec spec{kStandardGridList, nullptr, nullptr};
    TempRef<TColorGrid> colors(new TColorGrid(&spec));
    ASSERT_GT(colors->Count(), 0);
    EXPECT_EQ(colors->Count() % 18, 0);
    const TDirectColor first = colors->ColorAt(1);
    EXPECT_TRUE(first.IsBlack());
    const TValue black(kTypeGridColor, &first, kColorRecordBytes, false);
    EXPECT_EQ(colors->GetIndex(&black), 1);
    bool white = false;
    for (int32_t i = 1; i <= colors->Count(); ++i)
        white = white || colors->ColorAt(i).IsWhite();
    EXPECT_TRUE(white);
    TempRef<TDashGrid> dashes(new TDashGrid(&spec));
    EXPECT_GT(dashes->Count(), 2);
    for (int32_t i = 2; i <= dashes->Count(); ++i) {
        const std::vector<uint8_t> record = dashes->RecordAt(i);
        int16_t segments = 0;
        std::memcpy(&segments, record.data(), 2);
        EXPECT_GE(segments, 1) << i;
        EXPECT_EQ(record.size(), static_cast<size_t>(2 + 4 * segments)) << i;
    }
    TempRef<TPatternGrid> patterns(new TPatternGrid(&spec));
    EXPECT_EQ(patterns->Count(), 16);
    // The shared colour grid is the program's palette.
    TempRef<Sorvex::ISorvexGridUI> shared(AcquireColorGrid());
    EXPECT_EQ(shared->Count(), colors->Count());
    ReleaseColorGrid();
    CStr title;
    TStringList(790, nullptr).GetString(1, &title);
    EXPECT_EQ(title.ToUTF8(), "Formatting");
}

} // namespace
