// The fill colour grid of the formatting palette: the document's colours first (as its colour
// menus order them), then the fixed colours; a document colour's cell gives a reference to it
// and is found again from one, or from a token of the colour.
#include "ui/palettes/formatting/docu_color_grid.h"

#include "components/commands/prop_command.h"
#include "components/styles/color_edits.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/palettes/formatting/formatting_palette.h"
#include "ui/palettes/formatting/grid_sources.h"
#include "ui/palettes/formatting/grid_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFillColour = 0x7D02A;

// Two fixed colours: black and blue.
std::vector<uint8_t> TwoColors() {
    std::vector<uint8_t> bytes(2 + 2 * kColorRecordBytes);
    const int16_t count = 2;
    std::memcpy(bytes.data(), &count, 2);
    const TDirectColor black(kColorRGB, 0, 0, 0), blue(kColorRGB, 0, 0, 0xFFFF);
    std::memcpy(bytes.data() + 2, &black, kColorRecordBytes);
    std::memcpy(bytes.data() + 2 + kColorRecordBytes, &blue, kColorRecordBytes);
    return bytes;
}

class DocuColorGridTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        list = NewHead<CColorList>(
            kClusterType, [](CObject* placeholder) { return new CColorList(placeholder, 0); });
        list->AttachToDocument(document);
        list->InitList(kInitialColorSheet); // Registration, None, Black
        fixed = new TColorGrid(TwoColors());
        grid = new TDocuColorGrid(fixed);
    }
    void TearDown() override {
        grid->Release();
        fixed->Release();
        for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
            document->UnRegObjectResp(key);
        if (CColorList* current = document->ColorList()) current->AttachToDocument(nullptr);
        StyleClusterTest::TearDown();
    }
    int32_t Make(const char16_t* name, const TDirectColor& colour, int16_t kind) {
        TColorDraft draft;
        draft.name = name;
        draft.kind = kind;
        draft.color = colour;
        return CreateUserColor(list, draft);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const TDocuColorGrid::TCell& cell : grid->Cells()) {
            CStr name;
            list->ColorName(static_cast<int16_t>(cell.index), &name);
            names.push_back(name.ToUTF8());
        }
        return names;
    }

    TEnglishProgramResources resources;
    CColorList* list = nullptr;
    TColorGrid* fixed = nullptr;
    TDocuColorGrid* grid = nullptr;
};

TEST_F(DocuColorGridTest, TheDocumentsColoursComeFirstInMenuOrderThenTheFixedOnes) {
    const int32_t gold =
        Make(u"Gold", TDirectColor(kColorCMYK, 0, 0x4000, 0xFFFF, 0), kDocuColorProcess);
    const int32_t ink =
        Make(u"Azure Ink", TDirectColor(kColorCMYK, 0xFFFF, 0x2000, 0, 0), kDocuColorSpot);
    ASSERT_GT(gold, 0);
    ASSERT_GT(ink, 0);
    EXPECT_TRUE(grid->ShowColors(list));
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"Azure Ink", "Black", "Gold", "None", "Registration"}));
    ASSERT_EQ(grid->Count(), 5 + 2);
    // The same colours again change nothing.
    EXPECT_FALSE(grid->ShowColors(list));
    // A document colour's cell gives a reference to the colour, found again from it and from
    // a token of the colour (as a fill answers its document colour).
    TValue value;
    grid->GetValue(3, &value);
    ASSERT_EQ(value.Type(), kTypeColorRef);
    EXPECT_EQ(static_cast<int32_t>(value.payload), gold);
    EXPECT_EQ(grid->GetIndex(&value), 3);
    TToken token;
    list->MakeStyleToken(ink, &token);
    EXPECT_EQ(grid->GetIndex(&token), 1);
    // The fixed colours follow: blue is the last cell, its value a plain colour.
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    const TValue plain(kTypeDirectColor, &blue, kColorRecordBytes, false);
    EXPECT_EQ(grid->GetIndex(&plain), 7);
    TValue last;
    grid->GetValue(7, &last);
    EXPECT_TRUE(last.Equal(plain));
    // A reference to a colour the grid does not show (of another list's chain, or gone) is no
    // cell.
    const TValue chained(kTypeColorRef, static_cast<uintptr_t>((1u << 25) | uint32_t(gold)));
    EXPECT_EQ(grid->GetIndex(&chained), 0);
    const TValue missing(kTypeColorRef, static_cast<uintptr_t>(999));
    EXPECT_EQ(grid->GetIndex(&missing), 0);
    // A deleted colour goes; without a document only the fixed colours stay.
    ASSERT_EQ(DeleteUserColor(list, gold), 0);
    EXPECT_TRUE(grid->ShowColors(list));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Azure Ink", "Black", "None", "Registration"}));
    EXPECT_TRUE(grid->ShowColors(nullptr));
    EXPECT_EQ(grid->Count(), 2);
    EXPECT_EQ(grid->GetIndex(&value), 0);
}

TEST_F(DocuColorGridTest, TheProviderFollowsTheColoursOfItsTargetsDocument) {
    TempRef<CPropCommand> command(
        new CPropCommand(kUIKindChoice, 0, document, nullptr, kFillColour, 0));
    auto* provider = new TDocuColorGridProvider(grid);
    provider->SetOwner(command.Get());
    command->SetListProvider(provider);
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(grid->Count(), 3 + 2);
    // A grid view five cells wide shows the five cells in one row.
    const TRect frame(0, 0, IntToFixed(74), IntToFixed(40));
    TempRef<CGridView> view(new CGridView(nullptr, nullptr, &frame, 0, command.Get(), 0, 0));
    view->Setup(0);
    ASSERT_EQ(view->GridSource(), static_cast<Sorvex::ISorvexGridUI*>(grid));
    EXPECT_EQ(view->Geometry().columns, 5);
    EXPECT_EQ(view->Geometry().rows, 1);
    // A colour made now is offered at the next setup, in its place.
    ASSERT_GT(Make(u"Coral", TDirectColor(kColorRGB, 0xFFFF, 0x7F00, 0x5000), kDocuColorProcess),
              0);
    command->MarkStateDirty(false);
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "Coral", "None", "Registration"}));
    EXPECT_EQ(grid->Count(), 4 + 2);
    // The view flows the new cell into a second row.
    view->Setup(0);
    EXPECT_EQ(view->Geometry().rows, 2);
}

// The palette's text colour offers the colours of the selection's document ahead of the fixed
// ones, as its fill colour does: a text can be coloured with a document colour, and follows it.
TEST_F(DocuColorGridTest, ThePalettesTextColourOffersTheDocumentsColoursFirst) {
    const int32_t gold =
        Make(u"Gold", TDirectColor(kColorCMYK, 0, 0x4000, 0xFFFF, 0), kDocuColorProcess);
    ASSERT_GT(gold, 0);
    gModelessSelTargeteer.SetTargetPiece(list, nullptr); // an object of the document
    // The targeteer lets go of the fixture's list however the test ends.
    struct TTargetCleared {
        ~TTargetCleared() { gModelessSelTargeteer.ClearTargetPiece(true); }
    } cleared;
    TempRef<CCommand> command(MakeTextColorCommand(fixed));
    command->DoSetup(nullptr, 0);
    auto* provider = dynamic_cast<TGridUIListProvider*>(command->ListProvider());
    ASSERT_NE(provider, nullptr);
    Sorvex::ISorvexGridUI* shown = provider->Grid();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Count(), 4 + 2) << "Black, Gold, None, Registration, then the fixed two";
    TValue second;
    shown->GetValue(2, &second);
    ASSERT_EQ(second.Type(), kTypeColorRef);
    EXPECT_EQ(static_cast<int32_t>(second.payload), gold);
    // The fixed colours keep their values after the document's.
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    const TValue plain(kTypeDirectColor, &blue, kColorRecordBytes, false);
    EXPECT_EQ(shown->GetIndex(&plain), 4 + 2);
}

// A copy of the provider for another command keeps its own cells: setting it up against a
// target without colours leaves the original's document colours as they were.
TEST_F(DocuColorGridTest, ACopyOfTheProviderHasCellsOfItsOwn) {
    TempRef<CPropCommand> command(
        new CPropCommand(kUIKindChoice, 0, document, nullptr, kFillColour, 0));
    auto* provider = new TDocuColorGridProvider(grid);
    provider->SetOwner(command.Get());
    command->SetListProvider(provider);
    command->DoSetup(nullptr, 0);
    ASSERT_EQ(grid->Count(), 3 + 2);

    TempRef<CPropCommand> other(
        new CPropCommand(kUIKindChoice, 0, nullptr, nullptr, kFillColour, 0));
    TListProvider* copy = provider->Clone(other.Get(), nullptr);
    ASSERT_NE(copy, nullptr);
    other->SetListProvider(copy);
    other->DoSetup(nullptr, 0);
    auto* copied = static_cast<TDocuColorGridProvider*>(copy);
    ASSERT_NE(copied->Grid(), static_cast<Sorvex::ISorvexGridUI*>(grid));
    EXPECT_EQ(copied->Grid()->Count(), 2) << "the copy's target has no document colours";
    EXPECT_EQ(grid->Count(), 3 + 2) << "the original keeps its document's colours";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "None", "Registration"}));
}

} // namespace
