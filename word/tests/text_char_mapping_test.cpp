// The characters of a version-5 document: each style run's part of a block goes through the
// older mapping of the run's character style, once, when the block's storage item marked for
// conversion first loads its data.
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/tests/kernel_fixture.h"
#include "text/styles/font_descriptor.h"
#include "text/tests/styles/fake_fonts.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text_test::TFontName;
using text_test::TRegisteredFakeFonts;
using word_testing::TStyledTextPlace;

class TextCharMappingTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CFontDescriptor::RegisterClass();
        fonts = new TRegisteredFakeFonts;
        place = new TStyledTextPlace;
        // Only "Mono" has an older mapping; the emphasis is set in it.
        fonts->fonts->Face(u"Mono", 0)->mapsCharacters = true;
        TFontName mono(u"Mono");
        CharStyle(place->emphasis)->SetProperty(kCharPropFont, &mono.value, nullptr);
        // "abc def\rghi jkl": emphasis from 4 to 9, split after "abc de".
        place->Insert(0, u"abc def\rghi jkl");
        place->AddRun(4, place->emphasis);
        place->AddRun(9, place->bodyText);
        place->Blocks()->SplitBlock(place->Blocks()->Block(1), 6);
    }
    void TearDown() override {
        delete place;
        delete fonts;
        KernelTest::TearDown();
    }
    CCharStyle* CharStyle(int32_t index) {
        return dynamic_cast<CCharStyle*>(place->sheet->StyleAt(index, kCCharStyleClassTag));
    }

    TRegisteredFakeFonts* fonts = nullptr;
    TStyledTextPlace* place = nullptr;
};

TEST_F(TextCharMappingTest, EachBlockMapsTheRunsThatHaveAMappingWithinItself) {
    ASSERT_EQ(place->Blocks()->BlockCount(), 2);
    // The paragraph's own character style has no mapping: its runs stay.
    place->Blocks()->Block(1)->ApplyCharMapping();
    EXPECT_EQ(place->Blocks()->Text(), u"abc DEf\rghi jkl\uE835");
    place->Blocks()->Block(2)->ApplyCharMapping();
    EXPECT_EQ(place->Blocks()->Text(), u"abc DEF\rGhi jkl\uE835");
    EXPECT_EQ(place->Runs()->Count(), 3) << "the runs stay as they were";
}

TEST_F(TextCharMappingTest, AnItemMarkedForConversionHasItsBlockMapItOnceWhenItsDataLoad) {
    CUniBlock* second = place->Blocks()->Block(2);
    Sorvex::IItemRecord* chars = second->Characters().Record();
    second->SetItemOwner(true);
    chars->SetMarkedForConversion(true);
    // The data were in their stored form: the container loads them with the cluster.
    chars->SetLoaderOwnsData(false);
    place->container->ClusterRead(place->cluster.Item().Record());
    EXPECT_EQ(place->Blocks()->Text(), u"abc deF\rGhi jkl\uE835");
    EXPECT_FALSE(chars->MarkedForConversion());
    // Loaded again, the data are not converted again.
    chars->SetLoaderOwnsData(false);
    place->container->ClusterRead(place->cluster.Item().Record());
    EXPECT_EQ(place->Blocks()->Text(), u"abc deF\rGhi jkl\uE835");
    second->SetItemOwner(false);
}

TEST_F(TextCharMappingTest, AnItemNotMarkedLeavesItsCharacters) {
    CUniBlock* first = place->Blocks()->Block(1);
    first->SetItemOwner(true);
    first->Characters().Record()->SetLoaderOwnsData(false);
    place->container->ClusterRead(place->cluster.Item().Record());
    EXPECT_EQ(place->Blocks()->Text(), u"abc def\rghi jkl\uE835");
    first->SetItemOwner(false);
}

// The whole text at once: each run with an older mapping, to the next run's start, the last run
// to the end of the main text; the changes are quiet while they are made, and the flag is as it
// was afterwards.
TEST_F(TextCharMappingTest, ConvertingTheTextMapsEachRunThatHasAMappingToTheNextRun) {
    CWordContents* text = place->Text();
    place->AddRun(12, place->emphasis); // "jkl" to the end of the text
    ASSERT_FALSE(text->TextFlags() & kTextFlagMinorChanges);
    text->ConvertVersion5Mapping(TPX::kMapperVersion5);
    EXPECT_EQ(place->Blocks()->Text(), u"abc DEF\rGhi JKL\uE835");
    EXPECT_FALSE(text->TextFlags() & kTextFlagMinorChanges);
    // A kind the fonts have no mapping for changes nothing; a flag that was set stays set.
    text->SetTextFlags(kTextFlagMinorChanges, kTextFlagMinorChanges);
    text->ConvertVersion5Mapping(TPX::kMapperCurrent);
    EXPECT_EQ(place->Blocks()->Text(), u"abc DEF\rGhi JKL\uE835");
    EXPECT_TRUE(text->TextFlags() & kTextFlagMinorChanges);
}

// A text stored in the older form is converted when it is read, once: read again, it is in the
// current form.
TEST_F(TextCharMappingTest, AnOlderTextIsConvertedOnceWhenItIsRead) {
    place->Text()->SetTextFlags(0, kTextFlagCurrentBlockForm);
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    EXPECT_EQ(place->Blocks()->Text(), u"abc DEF\rGhi jkl\uE835");
    EXPECT_TRUE(place->Text()->TextFlags() & kTextFlagCurrentBlockForm);
    // Characters typed afterwards in the mapped style stay as they are typed.
    place->Insert(5, u"x");
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    EXPECT_EQ(place->Blocks()->Text(), u"abc DxEF\rGhi jkl\uE835");
}

} // namespace
