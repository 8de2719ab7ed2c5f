// Paragraph style records in a stored style list, read back from a document of either byte
// order: the spacing, tab and drop-capital records and the tab list are turned member by member
// and resolve alike.
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "core/tests/application_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/styles/char_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The tests build styles in a list or sheet that heads a cluster, flatten it, take the stored
// bytes and reopen the document from them, so that what they check has come from storage. Both
// style classes are registered once the base fixture is up and before a test names their tags in
// AddStyleElement.
class ParaStyleStoreTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        CParaStyle::RegisterClass();
        CCharStyle::RegisterClass();
    }
    // The cluster item needs an object before the sheet exists, and the sheet needs a place in the
    // cluster, so a null placeholder stands in first and SetClusterHead then swaps the sheet in.
    // The local reference is released at the end: the returned pointer is borrowed from the
    // cluster, and callers must not release it.
    CTextStyles* NewSheet() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* sheet = new CTextStyles(placeholder, nullptr, 0, 0);
        cluster.SetClusterHead(sheet, &placeholder);
        sheet->Release();
        return sheet;
    }
};

// Writes at least one element of every type in kParaMemberWidths, so that a wrong or forgotten
// width shows up in the comparison. A new element type added here needs its entry in that table,
// or the test that turns the bytes stops.
void FillEveryRecord(Sorvex::ITaggedAccess* a) {
    // In points the positions are -72, 50 and about 258, in ascending order. The third tab has a
    // different value in each byte of its position and fill character, so bytes swapped across a
    // member boundary can't come out equal by chance.
    const TRTabInfo tabs[] = {{-0x480000, kTabRight, u'.'},
                              {0x320000, kTabDecimal, 0},
                              {0x01020304, kTabCentred, 0x0102}};
    a->SetTypedData(kParaPropTabs, kTypeTabList, tabs, sizeof tabs);
    const TRTabInfo defaultTab{0x00190000, kTabLeft, 0};
    a->SetTypedData(kParaPropDefaultTab, kTypeTabInfo, &defaultTab, sizeof defaultTab);
    const TRLineInfo spacing{kSpacingFraction, 0x00018000};
    a->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &spacing, sizeof spacing);
    const TRLineInfo before{kSpacingPoints, 0x00060000};
    a->SetTypedData(kParaPropSpaceBefore, kTypeLineInfo, &before, sizeof before);
    // Three 16-bit members followed directly by a 32-bit one, 10 bytes without padding. 0x00014000
    // is 1.25.
    const TDropCaps drop{3, 2, 2, 0x00014000};
    a->SetTypedData(kParaPropDropCaps, kTypeDropCaps, &drop, sizeof drop);
    const Fixed indent = 0x00123456;
    a->SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &indent, sizeof indent);
    const Fixed added = -0x00020000;
    a->SetTypedData(kParaPropAddedLine, kTypeParaSigned, &added, sizeof added);
    const uint32_t full = kAlignCodeFull;
    a->SetTypedData(kParaPropAlignment, kTypeEnumeration, &full, sizeof full);
    // A single byte, which reads the same in either order; its table entry has width 1.
    const uint8_t columns = 3;
    a->SetTypedData(kParaPropColumns, kTypeInt8, &columns, sizeof columns);
}

// How the data of each stored type are turned: the widths of its members, repeated over the
// data for a list.
const std::map<uint32_t, std::vector<size_t>> kParaMemberWidths = {
    {kTypeTabList, {4, 2, 2}},     {kTypeTabInfo, {4, 2, 2}}, {kTypeLineInfo, {2, 4}},
    {kTypeDropCaps, {2, 2, 2, 4}}, {kTypeParaPoints, {4}},    {kTypeParaSigned, {4}},
    {kTypeEnumeration, {4}},       {kTypeInt8, {1}},
};

// Turns the stored records of a list whose style data are made of short tagged elements: 4 bytes
// of tag, 1 byte of length, then the type and the data. The length counts the 4 type bytes as
// well, so a drop-capital element has length 14 and takes 19 bytes in all.
std::vector<uint8_t> ParaStylesToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict,
                                               bool* unknownType) {
    using cluster_byte_order::Reverse;
    return StyleListToHighByteFirst(lo, dict, [&](uint8_t* e, size_t size) {
        uint8_t* const end = e + size;
        // Nine bytes are the smallest element, tag, length and type without data; a shorter
        // remainder is left as it is.
        while (e + 9 <= end) {
            Reverse(e, 4);              // the tag
            const size_t length = e[4]; // short elements: a one-byte length
            uint8_t* type = e + 5;
            uint32_t typeId = 0;
            // The type is copied out before its bytes are reversed, because the table is keyed by
            // the value in this machine's order. The copy goes through memcpy since nothing aligns
            // the type within the element.
            std::memcpy(&typeId, type, 4);
            Reverse(type, 4);
            const auto turned = kParaMemberWidths.find(typeId);
            // The tag and type are already turned here while the data stay as they were, so the
            // result is of mixed order. The flag lets the caller stop before it reads such bytes.
            if (turned == kParaMemberWidths.end()) {
                *unknownType = true;
            } else {
                // Offsets count from the type, so the data start at 4. The three tabs give length
                // 28: the set 4, 2, 2 is applied at 4, 12 and 20. The limit is tested only before
                // a whole set, so the data must be a whole number of sets.
                size_t at = 4;
                while (at < length)
                    for (size_t width : turned->second) {
                        Reverse(type + at, width);
                        at += width;
                    }
            }
            e += 5 + length;
        }
    });
}

// The child has the records as its own and is based on a named, empty style. Its resolved record
// is taken before storing and serves as the measure for both byte orders.
TEST_F(ParaStyleStoreTest, RecordsOfEitherByteOrderResolveAlike) {
    CStyleList* list = NewList();
    CStr body(u"Body");
    TTaggedMallocAccess own(0);
    FillEveryRecord(&own);
    const int32_t named = list->AddStyleElement(kCParaStyleClassTag, 0, &body, nullptr, 0);
    const int32_t child = list->AddStyleElement(kCParaStyleClassTag, named, nullptr, own.Buffer(),
                                                static_cast<uint32_t>(own.BufferSize()));
    list->UseFreeAt(child, true);
    auto* written = dynamic_cast<CParaStyle*>(list->StyleAt(child, 0));
    ASSERT_NE(written, nullptr);
    // A copy, not the pointer: the document is reopened below, and the record has to outlive the
    // style it came from.
    const TRParaProp expected = *written->GetStyleInfo(0);
    ASSERT_EQ(expected.tabs.size(), 3u);
    // One of the three stored tabs, the one at -72 points, is negative.
    EXPECT_EQ(expected.negativeTabs, 1);
    EXPECT_EQ(expected.alignment, 3);
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> loHi = StoredBytes();
    bool unknownType = false;
    const std::vector<uint8_t> hiLo =
        ParaStylesToHighByteFirst(loHi, container->DocuClassList(), &unknownType);
    // Checked before anything is reopened, because a type left unturned would make the later
    // comparisons fail for a reason that has nothing to do with reading.
    ASSERT_FALSE(unknownType) << "every element type of the record is turned";
    // If turning changed nothing, the second pass would only repeat the first.
    ASSERT_NE(hiLo, loHi);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? "high byte first" : "low byte first");
        Reopen(highByteFirst ? hiLo : loHi, highByteFirst);
        // The list is fetched from the cluster again after each Reopen; pointers from before it
        // belong to the earlier state.
        auto* read = static_cast<CStyleList*>(*cluster);
        ASSERT_NE(read, nullptr);
        auto* style = dynamic_cast<CParaStyle*>(read->StyleAt(child, 0));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->BasedUpon(), named);
        const TRParaProp* r = style->GetStyleInfo(0);
        EXPECT_TRUE(*r == expected);
        EXPECT_EQ(r->tabs, expected.tabs);
        EXPECT_EQ(r->dropCaps, (TDropCaps{3, 2, 2, 0x00014000}));
        EXPECT_EQ(r->lineSpacing, (TRLineInfo{kSpacingFraction, 0x00018000}));
        EXPECT_EQ(r->defaultTab, (TRTabInfo{0x00190000, kTabLeft, 0}));
        // -2 points: the sign is in the high byte, so this also shows that the four bytes came
        // back in the right order.
        EXPECT_EQ(r->addedLine, -0x00020000);
        EXPECT_EQ(r->columns, 3);
        // Written again by this machine, the list has the low-byte-first bytes.
        EXPECT_EQ(Rewritten(read), loHi);
    }
}

// The defaults are set by index, and the same indexes must come back after storing. The paragraph
// style has the full set of records, so its tabs are counted too.
TEST_F(ParaStyleStoreTest, StoredSheetKeepsItsDefaults) {
    CTextStyles* sheet = NewSheet();
    CStr text(u"Text");
    CStr body(u"Body");
    const int32_t chars = sheet->AddStyleElement(kCCharStyleClassTag, 0, &text, nullptr, 0);
    TTaggedMallocAccess own(0);
    FillEveryRecord(&own);
    const int32_t paras = sheet->AddStyleElement(kCParaStyleClassTag, 0, &body, own.Buffer(),
                                                 static_cast<uint32_t>(own.BufferSize()));
    sheet->SetDefaultCharStyle(chars);
    sheet->SetDefaultParaStyle(paras);
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    // The cluster's head is taken as a plain object first; the dynamic_cast then proves that a
    // CTextStyles was built from the stored bytes.
    auto* read = dynamic_cast<CTextStyles*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    auto* style = dynamic_cast<CParaStyle*>(read->DefaultSheet(kCParaStyleClassTag));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Index(), paras);
    EXPECT_EQ(style->GetStyleInfo(0)->tabs.size(), 3u);
    ASSERT_NE(read->DefaultSheet(kCCharStyleClassTag), nullptr);
    EXPECT_EQ(read->DefaultSheet(kCCharStyleClassTag)->Index(), chars);
}

// A new sheet is in the validated state from the start, so the state alone proves little after
// reading. The cached style is the stronger sign: nothing between Reopen and that check asks the
// sheet for the style.
TEST_F(ParaStyleStoreTest, AReadSheetValidatesItsCharacterStylesOnce) {
    CTextStyles* sheet = NewSheet();
    EXPECT_EQ(sheet->ValidationState(), kSheetValidated);
    CStr text(u"Text");
    const int32_t chars = sheet->AddStyleElement(kCCharStyleClassTag, 0, &text, nullptr, 0);
    sheet->SetDefaultCharStyle(chars);
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CTextStyles*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ValidationState(), kSheetValidated);
    EXPECT_NE(read->CachedStyle(chars), nullptr); // made and validated while reading
}

// The same stored bytes are read twice, and only the document's version differs, so any difference
// in the result comes from the version.
TEST_F(ParaStyleStoreTest, AFormatThreeSheetIsBroughtUpToDateAndMarksItsDocumentChanged) {
    CTextStyles* sheet = NewSheet();
    CStr text(u"Text");
    const int32_t chars = sheet->AddStyleElement(kCCharStyleClassTag, 0, &text, nullptr, 0);
    sheet->SetDefaultCharStyle(chars);
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> stored = StoredBytes();
    for (const int major : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "format " << major);
        // Version and changed mark are set before reopening: the version steers what reading does,
        // and a mark left from earlier work would hide whether reading set it.
        document->SetDocuVersion(kProductCodeName, major, 0);
        document->DocuResetDirty();
        Reopen(stored, false);
        auto* read = dynamic_cast<CTextStyles*>(static_cast<CObject*>(*cluster));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ValidationState(), kSheetValidated); // 0 when read, 2 afterwards
        EXPECT_NE(read->CachedStyle(chars), nullptr);
        // The older format is brought up to date (its metrics saved in the older form) and
        // the document marked changed.
        EXPECT_EQ(read->SaveMetricsV5(), major == 3);
        // For format 4 nothing is claimed about the mark.
        if (major == 3) {
            EXPECT_NE(document->DocuFlags() & kDocuChangedUncounted, 0);
        }
    }
}

// The character default is valid and must survive, while the paragraph default names index 7 in a
// sheet with one style. The program's resources are created first because the replacement comes
// from them during reading.
TEST_F(ParaStyleStoreTest, DefaultThatNoLongerValidatesIsReplaced) {
    auto resources = std::make_unique<TEnglishProgramResources>();
    CTextStyles* sheet = NewSheet();
    CStr text(u"Text");
    const int32_t chars = sheet->AddStyleElement(kCCharStyleClassTag, 0, &text, nullptr, 0);
    sheet->SetDefaultCharStyle(chars);
    sheet->SetDefaultParaStyle(7); // no such style
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CTextStyles*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    CStyle* chosen = read->DefaultSheet(kCCharStyleClassTag);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Index(), chars);
    auto* paras = dynamic_cast<CParaStyle*>(read->DefaultSheet(kCParaStyleClassTag));
    ASSERT_NE(paras, nullptr); // the program's default paragraph style
    EXPECT_TRUE(paras->Named());
    EXPECT_EQ(paras->StyleFlags() & 0x30, 0x30);
    // 0x240000 is 36 points, the same default distance a root style has.
    EXPECT_EQ(paras->GetStyleInfo(0)->defaultTab.position, 0x240000);
    resources.reset();
}

} // namespace

namespace {

// An application whose preference switches document fonts off (or answers none).
class TFontHandlingApplication : public TTestApplication {
public:
    explicit TFontHandlingApplication(uint32_t mode) : mode(mode) {}
    // Mode 0 and any other property give the no-preferences status and leave the value untouched,
    // so the sheet falls back to its own rule.
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        if (property != kPrefDocuFontHandling || mode == 0) return kStatusNoPreferences;
        into->Set(kTypeEnumeration, static_cast<uintptr_t>(mode));
        return 0;
    }

private:
    uint32_t mode;
};

// The first half switches a live sheet; the second stores it with fonts on and reads it under
// three preferences, so that an off state can only come from the application.
TEST_F(ParaStyleStoreTest, DocumentFontsFollowTheHandlingTheProgramPrefers) {
    CTextStyles* sheet = NewSheet();
    EXPECT_TRUE(sheet->DocumentFontsEnabled());
    sheet->ChangeDocuFontHandling(kDocuFontsOff);
    EXPECT_FALSE(sheet->DocumentFontsEnabled());
    sheet->ChangeDocuFontHandling(kDocuFontsOn);
    EXPECT_TRUE(sheet->DocumentFontsEnabled());
    sheet->ChangeDocuFontHandling(0x3F3F3F3F); // any other code: on
    EXPECT_TRUE(sheet->DocumentFontsEnabled());
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> stored = StoredBytes();
    for (const uint32_t mode : {kDocuFontsOff, kDocuFontsOn, 0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << mode);
        // The application must exist before Reopen, since the preference is taken up while the
        // sheet is read. It goes at the end of each pass, before the next one is made.
        TFontHandlingApplication application(mode);
        Reopen(stored, false);
        auto* read = dynamic_cast<CTextStyles*>(static_cast<CObject*>(*cluster));
        ASSERT_NE(read, nullptr);
        // Mode 0 means no preference, and the fonts are then on, as with kDocuFontsOn.
        EXPECT_EQ(read->DocumentFontsEnabled(), mode != kDocuFontsOff);
    }
}

// The line spacing and drop-cap records keep their integers straight after 16-bit fields (at 2
// and at 6): lists of them stored high byte first read back as written.
class ParaRecordListTest : public StyleClusterTest {};

// The widths of each case add up to the record's size, 6 and 10 bytes. A padded record type would
// break that sum and the reading with it.
TEST_F(ParaRecordListTest, RecordsStoredHighByteFirstReadTheSame) {
    struct TCase {
        uint32_t tag;
        int16_t size;
        std::vector<size_t> widths;
    } cases[] = {
        {kTypeLineInfo, static_cast<int16_t>(sizeof(TRLineInfo)), {2, 4}},
        {kTypeDropCaps, static_cast<int16_t>(sizeof(TDropCaps)), {2, 2, 2, 4}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        std::vector<uint8_t> written;
        // The call fills the vector that it is compared with. That works because both arguments
        // are bound by reference and compared only after the call has returned.
        EXPECT_EQ(RecordsReadHighByteFirst(c.tag, c.size, c.widths, &written), written);
        // Gives the next record type a fresh cluster, so the first list can't be read in its
        // place.
        CloseCluster();
        OpenCluster();
    }
}

} // namespace
