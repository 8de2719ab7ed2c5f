// A hand-made version-3 file converted by the program's own application: a new document with
// the file's pages element made through the document, its one page of the file's size, no
// problems, and its two rulers from the module's ruler steps and the page's grid.
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/tests/legacyio/vl3_convert_fixture.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "components/component_list/component_list.h"
#include "components/styles/ruler_desc.h"
#include "components/styles/unit_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "host/files/program_folder.h"
#include "testing/test_paths.h"
#include "ui/panes/std_ruler_controller.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "layout/pages/page.h"
#include "print/driver/print_driver.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using VL3OpenTest = VL3ConvertTest;

// The first page's data block at the file's end: 2 grid lines, the zero point across and a
// grid of the sizes across and down (points).
void PutPageGrid(TVL3FileWriter* file, int32_t zero, int32_t across, int32_t down) {
    // The block's position is the file's size before anything is appended, so it must be taken
    // before the first Put into the block lengthens the file.
    const size_t data = file->Bytes().size();
    file->Put32(kVL3SlotTablePosition + kVL3SlotDataPositionOffset, int32_t(data));
    // The 22 bytes that follow this word: 2 for the number of grid lines and five fields of 4.
    file->Put16(data, 22);
    file->Put16(data + 2, 2);
    // Distances are 16.16 fixed-point numbers: 18 points are written as 18 * 0x10000. The zero
    // point down, which follows, stays 0.
    file->Put32(data + 4, zero * 0x10000);
    file->Put32(data + 8, 0);
    file->Put32(data + 12, across * 0x10000);
    file->Put32(data + 16, down * 0x10000);
    file->Put32(data + 20, 0);
}

// The description a document preference of the rulers names, or null.
CRulerDesc* PreferredRuler(CMivoDocument* document, uint32_t preference) {
    CRulerDescList* list = RulerDescListOf(document);
    TValue value;
    // A missing list, a failed lookup and an empty preference all end as null, so callers must
    // test the result before using it.
    if (!list || document->GetDocuPropertyOrDefault(preference, &value) != 0 || value.IsEmpty())
        return nullptr;
    // The preference holds a style reference, not an index; the list resolves it to the index that
    // DescAt takes.
    return list->DescAt(list->ResolveStyleReference(&value, kCRulerDescClassTag));
}

std::string NameOf(CRulerDesc* desc) {
    CStr name;
    desc->Name(&name);
    return name.ToUTF8();
}

TEST_F(VL3OpenTest, AOnePageFileBecomesADocumentWithThatPage) {
    // The header gives the size down before across, while TPoint takes across first: 792 and then
    // 612 here become TPoint(612, 792) in the expectation below.
    TVL3FileWriter file;
    // A page 612 points wide and 792 high, as the header's reading gives the point.
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    // A window 400 points high (60 to 460) and 500 wide (40 to 540).
    file.Put16(kVL3HdrWindowTop, 60);
    file.Put16(kVL3HdrWindowLeft, 40);
    file.Put16(kVL3HdrWindowBottom, 460);
    file.Put16(kVL3HdrWindowRight, 540);
    // The conversion must put the flag back as it found it, so the value before is compared and
    // not a fixed false.
    const bool importBefore = gImportInProg;
    CMivoDocument* document = Convert(file);
    EXPECT_EQ(gImportInProg, importBefore);
    EXPECT_TRUE(app->alerts.empty()) << "no problems reported";
    ASSERT_NE(document, nullptr);
    // The imported document is open to changes: its master lock is off.
    EXPECT_EQ(document->MasterLock(), 0);
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    CPages* pages = nullptr;
    // Components are counted from 1, and a place in the list may be invalid, so validity is asked
    // before the class and the object. The loop ends at the first pages element.
    for (int32_t i = 1; i <= list->Count() && !pages; ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            pages = dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    ASSERT_NE(pages, nullptr) << "the pages element is a component of the document";
    ASSERT_EQ(pages->PageCount(), 1);
    const TPoint letter(612 * 0x10000, 792 * 0x10000);
    EXPECT_EQ(pages->DefaultPageSize(), letter);
    // The page itself must have the file's size too, not only the default for new pages.
    EXPECT_EQ(pages->PageAt(1)->PageSize(), letter);
    document->CloseDocument();
}

TEST_F(VL3OpenTest, TheRulersTakeTheStepsOfTheHeadersRowAndTheFirstPagesGrid) {
    // Declared first so that it is destroyed last: the module's domain has to be set while the
    // conversion reads the ruler texts, and the destructor clears it again.
    TLegacyModuleResources module;
    TVL3FileWriter file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.Put8(kVL3HdrRulerTable, 4); // the points row: 36 points an interval, 6 ticks
    // The first page's data block: 2 grid lines, the zero point, a grid of 12 points across
    // and 24 down.
    PutPageGrid(&file, 18, 12, 24);
    CMivoDocument* document = Convert(file);
    ASSERT_NE(document, nullptr);
    // The grid spacing is the ruler's interval divided by the page's grid, as a 16.16 number.
    // Across, 36 / 12 gives 3; down, 36 / 24 gives 1.5, which is 0x18000. The differing grids show
    // that each ruler takes its own direction.
    const struct {
        uint32_t preference;
        const char* name;
        int32_t spacing;
    } rulers[] = {{kDocuPrefRulerDescH, "Version 3 Horizontal", 3 * 0x10000},
                  {kDocuPrefRulerDescV, "Version 3 Vertical", 0x18000}};
    for (const auto& r : rulers) {
        SCOPED_TRACE(r.name);
        CRulerDesc* desc = PreferredRuler(document, r.preference);
        ASSERT_NE(desc, nullptr) << "the document's rulers show the file's";
        EXPECT_EQ(NameOf(desc), r.name);
        CUnit* unit = document->UnitList()->UnitAt(desc->UnitIndex());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->Factor(), 1.0) << "the points of the header's unit code";
        EXPECT_EQ(desc->UnitsPerDiv(), 36);
        EXPECT_EQ(desc->SubDivs(), 6);
        EXPECT_EQ(desc->GridSpacing(), r.spacing);
        EXPECT_EQ(desc->GridLines(), 2);
    }
    // The document's window shows them, with the page's zero point.
    ASSERT_TRUE(document->WindowList() && !document->WindowList()->empty());
    CObject* window = document->WindowList()->front();
    // Not null here: PreferredRuler has already found both descriptions through this list.
    CRulerDescList* list = RulerDescListOf(document);
    for (const auto& r : rulers) {
        SCOPED_TRACE(r.name);
        TValue shown;
        ASSERT_EQ(window->GetProperty(r.preference == kDocuPrefRulerDescH ? kPropRulerDescH
                                                                          : kPropRulerDescV,
                                      &shown, nullptr, false),
                  0);
        // The two references are compared by the description they lead to, not by their values.
        EXPECT_EQ(list->DescAt(list->ResolveStyleReference(&shown, kCRulerDescClassTag)),
                  PreferredRuler(document, r.preference));
    }
    TValue zero;
    ASSERT_EQ(window->GetProperty(kPropRulerZeroH, &zero, nullptr, false), 0);
    // The number lies in the payload itself: the 18 points that PutPageGrid wrote as the zero
    // point across.
    EXPECT_EQ(static_cast<int32_t>(zero.payload), 18 * 0x10000);
    document->CloseDocument();
}

TEST_F(VL3OpenTest, ThePageSetupBringsThePapersSizeAndPrintableAreaThroughThePropertyTable) {
    TLegacyModuleResources module;
    TVL3FileWriter file;
    // A directory of one entry (id 3) naming the page setup item right behind it.
    const size_t directory = file.Bytes().size() - 2;
    // The directory takes 2 + 4 + 4 + 2 = 12 bytes, this word included, and 12 is also the
    // distance from its start to the item.
    file.Put16(directory, 12);
    file.Put32(directory + 2, 12);
    file.Put32(directory + 6, 0x50536574); // a key of no meaning here
    file.Put16(directory + 10, 0);
    const size_t item = directory + 12;
    constexpr int32_t kItemSize = 152;
    // The size does not count its own 4 bytes: the 152 bytes begin at setup.
    file.Put32(item, kItemSize);
    const size_t setup = item + 4;
    // At 72 to the inch one unit of the rectangles is one point, so the results below need no
    // scaling.
    file.Put16(setup + 4, 72); // resolutions
    file.Put16(setup + 6, 72);
    // The printable page within the paper, and the paper around it (top, left, bottom, right).
    const int16_t page[] = {0, 0, 734, 576};
    const int16_t paper[] = {-18, -18, 774, 594};
    // Both rectangles are four words in the same order, the page's from byte 8 and the paper's
    // from byte 16.
    for (int i = 0; i < 4; ++i) {
        file.Put16(setup + 8 + 2 * i, page[i]);
        file.Put16(setup + 16 + 2 * i, paper[i]);
    }
    // The rectangle at byte 122 repeats the printable page's bottom and right.
    file.Put16(setup + 122 + 4, 734);
    file.Put16(setup + 122 + 6, 576);
    // Writing the item's last byte makes the file long enough to hold all 152 bytes that the size
    // announces.
    file.Put8(setup + kItemSize - 1, 0);
    file.Put32(kVL3HdrPageSetupItem, 3);
    CMivoDocument* document = Convert(file);
    ASSERT_NE(document, nullptr);
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    CPages* pages = nullptr;
    for (int32_t i = 1; i <= list->Count() && !pages; ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            pages = dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    ASSERT_NE(pages, nullptr);
    TValue size;
    ASSERT_GE(TToken(pages, nullptr).GetProperty(kPropPaperSize, &size, 0, false), 0);
    // The payload of a point or rectangle is an address, so the size is asserted before anything
    // is read through it.
    ASSERT_EQ(size.size, int16_t(sizeof(TPoint)));
    // The paper's extent: 594 - (-18) = 612 across and 774 - (-18) = 792 down.
    EXPECT_EQ(*reinterpret_cast<const TPoint*>(size.payload), TPoint(612 * 0x10000, 792 * 0x10000));
    TValue area;
    ASSERT_GE(TToken(pages, nullptr).GetProperty(kPropPrintableRect, &area, 0, false), 0);
    ASSERT_EQ(area.size, int16_t(sizeof(TRect)));
    // The printable page measured from the paper's corner at (-18, -18): 0 becomes 18, 576 becomes
    // 594 and 734 becomes 752. TRect takes left, top, right, bottom, unlike the item's order.
    EXPECT_EQ(*reinterpret_cast<const TRect*>(area.payload),
              TRect(18 * 0x10000, 18 * 0x10000, 594 * 0x10000, 752 * 0x10000));
    document->CloseDocument();
}

// With no data block for the page there is no grid to make rulers from, and the conversion must
// get by without an alert.
TEST_F(VL3OpenTest, APageWithoutDataKeepsTheDocumentsOwnRulers) {
    TLegacyModuleResources module;
    TVL3FileWriter file;
    CMivoDocument* document = Convert(file);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty());
    for (uint32_t preference : {kDocuPrefRulerDescH, kDocuPrefRulerDescV}) {
        CRulerDesc* desc = PreferredRuler(document, preference);
        // A search from position 0 backwards can match only at the very start, so this tests the
        // beginning of the name. Having no preferred ruler is accepted as well.
        EXPECT_TRUE(!desc || NameOf(desc).rfind("Version 3", 0) == std::string::npos);
    }
    document->CloseDocument();
}

TEST_F(VL3OpenTest, TheHeadersUnitCodeMakesTheDocumentsUnitsOfTheRulers) {
    TLegacyModuleResources module;
    // The factor is the number of points in one unit. Some codes differ by direction, such as 6
    // with 6 points across and 12 down, so the two rulers of one document can need two different
    // units.
    const struct {
        uint8_t code;
        double across, down;
    } cases[] = {{1, 72, 72}, {6, 6, 12}, {5, 7.2, 12}, {9, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        TVL3FileWriter file;
        file.Put8(kVL3HdrRulerTable, c.code);
        file.Put8(84, 2); // the step count
        // The rulers are made only for a page with data, so each case needs a grid although its
        // sizes are not checked here.
        PutPageGrid(&file, 0, 12, 12);
        CMivoDocument* document = Convert(file);
        ASSERT_NE(document, nullptr);
        const struct {
            uint32_t preference;
            double factor;
        } rulers[] = {{kDocuPrefRulerDescH, c.across}, {kDocuPrefRulerDescV, c.down}};
        for (const auto& r : rulers) {
            CRulerDesc* desc = PreferredRuler(document, r.preference);
            ASSERT_NE(desc, nullptr);
            CUnit* unit = document->UnitList()->UnitAt(desc->UnitIndex());
            ASSERT_NE(unit, nullptr);
            // Compared with a tolerance because 7.2 has no exact binary form.
            EXPECT_NEAR(unit->Factor(), r.factor, 1e-9);
            EXPECT_EQ(unit->Decimals(), 2);
        }
        // Each case closes its document before the next one is converted.
        document->CloseDocument();
    }
}

} // namespace
