// The tool-group container: its rows (wrapping, centring, separators, spare width by weight,
// one row and one column), its content from a description (views from templates, separators,
// the milieu's place; unknown commands skipped; a damaged description ends where it breaks).
#include "ui/palettes/tool_group_container.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/views/windows/program_templates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

TToolRowElement Tool(float w, float h, int16_t weight = 0, uint8_t kind = kToolElementCommand) {
    TToolRowElement e;
    e.width = w;
    e.height = h;
    e.weight = weight;
    e.kind = kind;
    return e;
}

TEST(ToolRows, ElementsWrapIntoRowsCentredOnTheirLines) {
    std::vector<TToolRowElement> tools = {Tool(20, 20), Tool(20, 10), Tool(20, 20)};
    // Room for two: 2 + 20 + 5 + 20 = 47, the third (67 + 2) passes 60.
    const TToolRowsResult r = ArrangeToolRows(tools, 60, 0, 0, 0);
    EXPECT_FLOAT_EQ(tools[0].x0, 2);
    EXPECT_FLOAT_EQ(tools[1].x0, 27);
    EXPECT_TRUE(tools[2].rowStart);
    EXPECT_FLOAT_EQ(tools[2].x0, 2);
    // Rows are at least 31 high; the short tool sits on the line of its row.
    EXPECT_FLOAT_EQ(tools[0].y0, std::floor(2 + 15.5f - 10 + 0.3f));
    EXPECT_FLOAT_EQ(tools[1].y0, std::floor(2 + 15.5f - 5 + 0.3f));
    EXPECT_FLOAT_EQ(tools[2].y0, std::floor(2 + 31 + 5 + 15.5f - 10 + 0.3f));
    EXPECT_FLOAT_EQ(r.width, 60);
    EXPECT_FLOAT_EQ(r.height, 2 + 31 + 5 + 31 + 2);
}

TEST(ToolRows, SpareWidthGoesByWeightAndSeparatorsNeverStartARow) {
    std::vector<TToolRowElement> tools = {Tool(10, 10, 1), Tool(10, 10), Tool(10, 10, 3)};
    ArrangeToolRows(tools, 100, 0, 0, 0);
    // Spare: 100 - (2 + 10 + 5 + 10 + 5 + 10) - 2 = 56: 14 to the first, 42 to the last.
    EXPECT_FLOAT_EQ(tools[0].x1 - tools[0].x0, 24);
    EXPECT_FLOAT_EQ(tools[1].x0, 17 + 14);
    EXPECT_FLOAT_EQ(tools[2].x1, 98);
    // Without weights the spare width stays at the end.
    std::vector<TToolRowElement> plain = {Tool(10, 10), Tool(10, 10)};
    ArrangeToolRows(plain, 100, 0, 0, 0);
    EXPECT_FLOAT_EQ(plain[1].x1, 27);
    // A separator past the room stays in its row and spans it.
    std::vector<TToolRowElement> withLine = {Tool(40, 10), Tool(1, 0, 5, kToolElementSeparator)};
    ArrangeToolRows(withLine, 45, 0, 0, 0);
    EXPECT_FALSE(withLine[1].rowStart);
    EXPECT_FLOAT_EQ(withLine[1].y0, 2);
    EXPECT_FLOAT_EQ(withLine[1].y1, 33);
    EXPECT_FLOAT_EQ(withLine[1].x1 - withLine[1].x0, 1); // never stretched
}

TEST(ToolRows, OneRowAndOneColumnAndThePreferredBlock) {
    std::vector<TToolRowElement> row = {Tool(20, 40), Tool(30, 20)};
    row[1].marginLeft = 9;
    TToolRowsResult r = ArrangeToolRows(row, 0, kToolLayoutOneRow, 0, 0);
    EXPECT_FLOAT_EQ(r.height, 44); // 2 + 20 above and below the line
    EXPECT_FLOAT_EQ(row[1].x0, 22 + 9);
    EXPECT_FLOAT_EQ(r.width, 22 + 9 + 30 + 7);
    EXPECT_FLOAT_EQ(row[1].y0, std::floor(22 - 10 + 0.3f));
    r = ArrangeToolRows(row, 0, kToolLayoutOneRow, 2, 60); // a height given replaces it
    EXPECT_FLOAT_EQ(r.height, 60);
    EXPECT_FLOAT_EQ(row[0].y0, std::floor(22 + 8 - 20 + 0.3f));
    std::vector<TToolRowElement> column = {Tool(40, 20), Tool(20, 30)};
    r = ArrangeToolRows(column, 0, kToolLayoutOneColumn, 0, 0);
    EXPECT_FLOAT_EQ(column[1].y0, 27);
    EXPECT_FLOAT_EQ(r.width, 44);
    // The free block: sqrt(1.5 x sum of (w + 5)(h + 5)) + 4.
    std::vector<TToolRowElement> block(4, Tool(25, 25));
    EXPECT_FLOAT_EQ(PreferredToolRowsWidth(block),
                    static_cast<float>(std::sqrt(1.5 * 4 * 900.0) + 4));
}

class ToolGroupContainerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
    }
    void TearDown() override {
        templates.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TProgramTemplates> templates;
};

struct TDescription {
    std::vector<uint8_t> bytes{0, 0};
    TDescription& Element(uint16_t descriptor, uint32_t id, bool withId = true) {
        Put16(descriptor);
        if (withId) Put16(static_cast<uint16_t>(id)), Put16(static_cast<uint16_t>(id >> 16));
        bytes.push_back(0); // no creation data
        const uint16_t count = static_cast<uint16_t>(bytes[0] | bytes[1] << 8) + 1;
        bytes[0] = static_cast<uint8_t>(count), bytes[1] = static_cast<uint8_t>(count >> 8);
        return *this;
    }
    void Put16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
};

TEST_F(ToolGroupContainerTest, ADescriptionMakesItsViewsSeparatorsAndMilieuPlace) {
    TDescription d;
    d.Element(kToolElementCommand, 0x7E0FFFF7) // no such command: skipped
        .Element(kToolElementSeparator, 0, false)
        .Element(kToolElementMilieu, 1161)
        .Element(kToolElementSeparator, 0, false)
        .Element(9, 0); // a kind it does not know
    TempRef<CToolGroupContainer> box(new CToolGroupContainer(nullptr, d.bytes, 7));
    ASSERT_EQ(box->Elements().size(), 2u);
    EXPECT_EQ(box->Elements()[0].kind, kToolElementSeparator);
    EXPECT_EQ(box->SubViewCount(), 2);
    EXPECT_TRUE(box->HasMilieu());
    EXPECT_EQ(box->MilieuPalette(), 1161);
    EXPECT_EQ(box->MilieuPosition(), 1);
    TValue kind;
    box->GetProperty(kPropToolGroupKind, &kind, nullptr, false);
    EXPECT_EQ(kind.GetInt32(), kToolGroupsWithMilieu);

    // A description cut short keeps what came before the damage.
    TDescription cut;
    cut.Element(kToolElementSeparator, 0, false).Element(kToolElementSeparator, 0, false);
    cut.bytes.resize(cut.bytes.size() - 2);
    TempRef<CToolGroupContainer> partial(new CToolGroupContainer(nullptr, cut.bytes, 0));
    EXPECT_EQ(partial->Elements().size(), 1u);
    TValue plain;
    partial->GetProperty(kPropToolGroupKind, &plain, nullptr, false);
    EXPECT_EQ(plain.GetInt32(), kToolGroupsPlain);
    box->RemoveAllSubViews(false);
    partial->RemoveAllSubViews(false);
}

} // namespace
