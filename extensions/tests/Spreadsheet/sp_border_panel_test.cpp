// The border panel's handler over a sheet selection: what it reads of the selected cells'
// borders, how switching its items changes the others, and the one message that applies the
// pending changes through the selection (exactly the sides asked for, one undo step).
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_node.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

T3DRange PanelBlock(int16_t c, int16_t r, int16_t columns, int16_t rows) {
    return T3DRange::Of(c, r, 1, static_cast<int16_t>(c + columns), static_cast<int16_t>(r + rows),
                        2);
}

class SpBorderPanelTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        CDrawStyleList::RegisterClass();
        styles = new CDrawStyleList(nullptr, document);
        document->SetDrawStyleList(styles);
        line = AddLine(IntToFixed(1));
        thick = AddLine(IntToFixed(3));
        sheet->CreateMatrixBorderMgr(line);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        panel = new CPanel(nullptr);
        panel->SetTarget(selection, nullptr);
    }
    void TearDown() override {
        panel->Release();
        selection->Release();
        document->SetDrawStyleList(nullptr);
        styles->Release();
        SheetDispatchTest::TearDown();
    }
    int16_t AddLine(Fixed width) {
        TTaggedMallocAccess elements(0);
        elements.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        return static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                            nullptr, elements.Buffer(),
                                                            elements.BufferSize()));
    }
    void On(const T3DRange& range, uint32_t sideSet) {
        const TValue on(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn));
        ASSERT_GE(sheet->BorderMatrixMgr()->ApplyBorders(kPropBorderOnOff, {range}, &on, sideSet, 0,
                                                         true, styles),
                  0);
    }
    TSpAllBorders At(int16_t c, int16_t r) {
        return sheet->BorderMatrixMgr()->BordersOfCell({c, r, 1});
    }
    // The item's state as the side list reads it: 0 off, 1 on, 3 mixed, -1 refused.
    int State(CBorderDialogHandler* handler, int32_t item) {
        TValue answer;
        const TValue index(kTypeIndex, static_cast<uintptr_t>(item));
        if (handler->GetProperty(kPropBorderItemState, &answer, &index, false) < 0) return -1;
        const int32_t n = TValueList::CountOf(&answer);
        if (n > 1) return 3;
        return answer.GetBoolean() ? 1 : 0;
    }
    void Switch(CBorderDialogHandler* handler, int32_t item, bool on) {
        const TValue index(kTypeIndex, static_cast<uintptr_t>(item));
        const TValue value(kTypeBoolean, on ? 1 : 0);
        ASSERT_GE(handler->SetProperty(kPropBorderItemState, &value, &index), 0);
    }
    // The panel's OK: its delayed items hear it.
    void Perform(CBorderDialogHandler* handler) {
        TMessage ok(kMsgCloseOK, panel);
        handler->Message(&ok);
    }

    CDrawStyleList* styles = nullptr;
    int16_t line = 0;
    int16_t thick = 0;
    CSpSelection* selection = nullptr;
    CPanel* panel = nullptr;
};

// The handler reads every side item of the selection: left borders on all cells show left on,
// a top border on part of the top row shows top mixed, and the items made of both show mixed.
TEST_F(SpBorderPanelTest, TheHandlerReadsOneSideOnAndOneMixed) {
    const T3DRange range = PanelBlock(2, 2, 3, 3);
    On(range, kBorderSideLeft);
    On(range, kBorderSideInnerLeft);
    On(PanelBlock(2, 2, 1, 1), kBorderSideTop);
    selection->AddRange(range);
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    const struct {
        int32_t item;
        int state;
    } cases[] = {{kBorderItemLeft, 1},          {kBorderItemTop, 3},
                 {kBorderItemRight, 0},         {kBorderItemBottom, 0},
                 {kBorderItemInnerVertical, 3}, {kBorderItemInnerHorizontal, 0},
                 {kBorderItemOutline, 3},       {kBorderItemAll, 3},
                 {kBorderItemDefault, -1},      {kBorderItemSeparator, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(State(handler.Get(), c.item), c.state) << "item " << c.item;
    // The side list: ten topics, the separator drawn as one, all of them enabled but it.
    TValue count;
    ASSERT_EQ(handler->GetProperty(kPropTopicCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), kBorderItemCount);
    for (int32_t item = 1; item <= kBorderItemCount; ++item) {
        TValue info;
        const TValue index(kTypeIndex, static_cast<uintptr_t>(item));
        const int32_t status = handler->GetProperty(kPropTopicInfo, &info, &index, false);
        if (item == kBorderItemSeparator) {
            EXPECT_EQ(static_cast<int32_t>(info.payload), 3);
        } else {
            EXPECT_LT(status, 0) << "item " << item;
        }
    }
    // The line width of the left sides is the default border's.
    TValue width;
    const TValue left(kTypeIndex, static_cast<uintptr_t>(kBorderItemLeft));
    ASSERT_GE(handler->GetProperty(kLinePropWidth, &width, &left, false), 0);
    EXPECT_EQ(width.GetFixed(), IntToFixed(1));
}

// One cell has no lines between cells: the inner items are disabled (and take no switch); a
// range of two by two has them.
TEST_F(SpBorderPanelTest, InnerLinesNeedARangeOfTwoColumnsOrRows) {
    const struct {
        T3DRange range;
        bool innerVertical;
        bool innerHorizontal;
    } cases[] = {{PanelBlock(3, 3, 1, 1), false, false},
                 {PanelBlock(3, 3, 2, 1), true, false},
                 {PanelBlock(3, 3, 1, 2), false, true},
                 {PanelBlock(3, 3, 2, 2), true, true}};
    for (const auto& c : cases) {
        selection->ClearRanges(1);
        selection->AddRange(c.range);
        TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
        EXPECT_EQ(!handler->ItemDisabled(kBorderItemInnerVertical), c.innerVertical);
        EXPECT_EQ(!handler->ItemDisabled(kBorderItemInnerHorizontal), c.innerHorizontal);
        // Switching everything on leaves a disabled item as it is.
        Switch(handler.Get(), kBorderItemAll, true);
        EXPECT_EQ(State(handler.Get(), kBorderItemOutline), 1);
        EXPECT_EQ(handler->ItemState(kBorderItemInnerVertical),
                  c.innerVertical ? kBorderStateOn : kBorderStateNone);
        Perform(handler.Get());
        // Every cell of the range has its four borders; the cells beside it gain none of their
        // own.
        for (int16_t col = c.range.colStart; col < c.range.colEnd; ++col)
            for (int16_t row = c.range.rowStart; row < c.range.rowEnd; ++row) {
                const TSpAllBorders b = At(col, row);
                EXPECT_EQ(b.left.style, line);
                EXPECT_EQ(b.right.style, line);
                EXPECT_EQ(b.top.style, line);
                EXPECT_EQ(b.bottom.style, line);
            }
        EXPECT_EQ(At(2, 3).right.style, 0);
        EXPECT_EQ(At(3, 2).bottom.style, 0);
        undo->Undo();
        EXPECT_TRUE(sheet->BorderMatrixMgr()->HasNoBorders());
    }
}

// Switching items keeps the others in step: all on turns every item on; left off afterwards
// makes inner vertical and all mixed, outline mixed; applied, the left borders go and the rest
// stay.
TEST_F(SpBorderPanelTest, SwitchingLeftOffAfterAllClearsOnlyTheLeftSides) {
    const T3DRange range = PanelBlock(2, 2, 2, 2);
    selection->AddRange(range);
    {
        TempRef<CBorderDialogHandler> first(new CBorderDialogHandler(panel));
        Switch(first.Get(), kBorderItemAll, true);
        for (int32_t item = kBorderItemLeft; item <= kBorderItemAll; ++item)
            EXPECT_EQ(State(first.Get(), item), 1) << "item " << item;
        Perform(first.Get());
    }
    // The next command of the user is an undo group of its own.
    main->SetUndoGroupId(5);
    // The panel opened again reads every item on.
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    for (int32_t item = kBorderItemLeft; item <= kBorderItemAll; ++item)
        EXPECT_EQ(State(handler.Get(), item), 1) << "item " << item;
    Switch(handler.Get(), kBorderItemLeft, false);
    EXPECT_EQ(State(handler.Get(), kBorderItemLeft), 0);
    EXPECT_EQ(State(handler.Get(), kBorderItemInnerVertical), 3);
    EXPECT_EQ(State(handler.Get(), kBorderItemAll), 3);
    EXPECT_EQ(State(handler.Get(), kBorderItemOutline), 3);
    EXPECT_EQ(State(handler.Get(), kBorderItemTop), 1);
    Perform(handler.Get());
    for (int16_t col = 2; col <= 3; ++col)
        for (int16_t row = 2; row <= 3; ++row) {
            const TSpAllBorders b = At(col, row);
            EXPECT_EQ(b.left.style, 0) << col << "," << row;
            EXPECT_EQ(b.right.style, line) << col << "," << row;
            EXPECT_EQ(b.top.style, line) << col << "," << row;
            EXPECT_EQ(b.bottom.style, line) << col << "," << row;
        }
    ASSERT_FALSE(undo->Undoers().empty());
    undo->Undo();
    EXPECT_EQ(At(2, 2).left.style, line);
    EXPECT_EQ(At(3, 3).left.style, line);
}

// The pending changes set exactly the sides of the items switched: the outline of a range sets
// its four outer edges and no line inside; nothing is applied until the panel is performed, and
// a handler that goes without (Cancel) changes nothing.
TEST_F(SpBorderPanelTest, TheOutlineSetsOnlyTheOuterEdgesAndUndoTakesItBack) {
    const T3DRange range = PanelBlock(2, 2, 3, 2);
    selection->AddRange(range);
    {
        TempRef<CBorderDialogHandler> cancelled(new CBorderDialogHandler(panel));
        Switch(cancelled.Get(), kBorderItemOutline, true);
        EXPECT_TRUE(cancelled->HasPendingChanges());
    }
    EXPECT_TRUE(sheet->BorderMatrixMgr()->HasNoBorders());
    EXPECT_TRUE(undo->Undoers().empty());
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    Switch(handler.Get(), kBorderItemOutline, true);
    EXPECT_EQ(State(handler.Get(), kBorderItemLeft), 3);
    EXPECT_EQ(State(handler.Get(), kBorderItemAll), 3);
    Perform(handler.Get());
    EXPECT_FALSE(handler->HasPendingChanges());
    const struct {
        int16_t col, row;
        int16_t left, right, top, bottom;
    } cells[] = {{2, 2, 1, 0, 1, 0}, {3, 2, 0, 0, 1, 0}, {4, 2, 0, 1, 1, 0},
                 {2, 3, 1, 0, 0, 1}, {3, 3, 0, 0, 0, 1}, {4, 3, 0, 1, 0, 1},
                 {1, 2, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0}, {5, 3, 0, 0, 0, 0}};
    for (const auto& c : cells) {
        const TSpAllBorders b = At(c.col, c.row);
        EXPECT_EQ(b.left.style, c.left ? line : 0) << c.col << "," << c.row;
        EXPECT_EQ(b.right.style, c.right ? line : 0) << c.col << "," << c.row;
        EXPECT_EQ(b.top.style, c.top ? line : 0) << c.col << "," << c.row;
        EXPECT_EQ(b.bottom.style, c.bottom ? line : 0) << c.col << "," << c.row;
    }
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_TRUE(sheet->BorderMatrixMgr()->HasNoBorders());
}

// A line property set on an item goes on its sides only: a thicker line for the top sides of a
// range whose cells all have borders keeps the other sides as they were.
TEST_F(SpBorderPanelTest, ALinePropertyChangesTheChosenSidesOnly) {
    const T3DRange range = PanelBlock(2, 2, 2, 2);
    On(range, kBorderSideAll);
    selection->AddRange(range);
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    EXPECT_EQ(State(handler.Get(), kBorderItemAll), 1);
    const TValue top(kTypeIndex, static_cast<uintptr_t>(kBorderItemTop));
    const Fixed three = IntToFixed(3);
    const TValue width(kTypeLineWidth, static_cast<uintptr_t>(static_cast<uint32_t>(three)));
    ASSERT_GE(handler->SetProperty(kLinePropWidth, &width, &top), 0);
    TValue shown;
    ASSERT_GE(handler->GetProperty(kLinePropWidth, &shown, &top, false), 0);
    EXPECT_EQ(shown.GetFixed(), three);
    Perform(handler.Get());
    const auto widthOf = [&](int16_t style) {
        TValue w;
        styles->GetLineStyleProp(style, kLinePropWidth, &w, false);
        return w.GetFixed();
    };
    for (int16_t col = 2; col <= 3; ++col)
        for (int16_t row = 2; row <= 3; ++row) {
            const TSpAllBorders b = At(col, row);
            EXPECT_EQ(widthOf(b.top.style), three) << col << "," << row;
            EXPECT_EQ(b.left.style, line) << col << "," << row;
            EXPECT_EQ(b.bottom.style, line) << col << "," << row;
        }
    // A switched-off item refuses line properties.
    TempRef<CBorderDialogHandler> second(new CBorderDialogHandler(panel));
    Switch(second.Get(), kBorderItemRight, false);
    const TValue right(kTypeIndex, static_cast<uintptr_t>(kBorderItemRight));
    EXPECT_EQ(second->SetProperty(kLinePropWidth, &width, &right), kStatusBorderRefusedOff);
}

// The partial line belongs to vertical sides: the left item takes it once on (its borders
// then leave part of their segments out), a horizontal item refuses it, an item off refuses
// the change.
TEST_F(SpBorderPanelTest, ThePartialLineGoesOnVerticalSidesOnly) {
    selection->AddRange(PanelBlock(2, 2, 2, 2));
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    const TValue yes(kTypeBoolean, 1);
    const TValue left(kTypeIndex, static_cast<uintptr_t>(kBorderItemLeft));
    const TValue top(kTypeIndex, static_cast<uintptr_t>(kBorderItemTop));
    EXPECT_EQ(handler->SetProperty(kPropBorderPartial, &yes, &left), kStatusBorderRefusedOff);
    TValue answer;
    EXPECT_EQ(handler->GetProperty(kPropBorderPartial, &answer, &top, false), kStatusRefused);
    EXPECT_EQ(handler->GetProperty(kPropBorderPartial, &answer, &left, false),
              kStatusBorderItemOff);
    Switch(handler.Get(), kBorderItemLeft, true);
    EXPECT_GE(handler->SetProperty(kPropBorderPartial, &yes, &left), 0);
    ASSERT_EQ(handler->GetProperty(kPropBorderPartial, &answer, &left, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    Perform(handler.Get());
    for (int16_t col = 2; col <= 3; ++col)
        for (int16_t row = 2; row <= 3; ++row) {
            const TSpAllBorders b = At(col, row);
            EXPECT_EQ(b.left.style, line) << col << "," << row;
            EXPECT_EQ(b.left.partial, kBorderPartialShare) << col << "," << row;
            EXPECT_EQ(b.top.style, 0) << col << "," << row;
        }
}

// The selection takes a border list through its property as one undo step and gives the
// list's references back; a list that is no border list is refused.
TEST_F(SpBorderPanelTest, TheSelectionAppliesAChangeListToItsRanges) {
    selection->AddRange(PanelBlock(5, 5, 1, 1));
    TempRef<CFixedList> list(
        new CFixedList(nullptr, static_cast<int16_t>(sizeof(TSpBorderChange)), 0, 0, 0, 0));
    TSpBorderChange change{kPropBorderOnOff,
                           new TValue(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn)),
                           kBorderSideBottom, 0};
    list->InsertBefore(0x7FFFFFFF, &change, true);
    TValue value(list.Get(), kTypeBorderChangeList);
    EXPECT_EQ(selection->SetProperty(kPropSpBorderChanges, &value, nullptr), 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(At(5, 5).bottom.style, line);
    EXPECT_EQ(At(5, 6).top.style, 0);
    EXPECT_EQ(undo->Undoers().size(), 1u);
    const TValue number(kTypeIndex, 7);
    EXPECT_LT(selection->SetProperty(kPropSpBorderChanges, &number, nullptr), 0);
}

// The side list of the panel: a tree list over the handler shows its ten items (the separator
// and the disabled inner items as such); a click into an item's box switches it, and the rows
// of the items that changed with it are told.
TEST_F(SpBorderPanelTest, TheSideListSwitchesTheItemsThroughItsBoxes) {
    selection->AddRange(PanelBlock(2, 2, 1, 3));
    TempRef<CBorderDialogHandler> handler(new CBorderDialogHandler(panel));
    std::vector<TActaColumn> columns(2);
    columns[0].width = IntToFixed(140);
    columns[0].propertyTag = kPropTopicName;
    columns[1].width = IntToFixed(30);
    columns[1].propertyTag = kPropBorderItemState;
    columns[1].kind = kColumnCheck | kColumnEditable;
    TempRef<CActa> list(
        new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
    list->Resize(0, 0, IntToFixed(200), IntToFixed(400), 0);
    TempRef<CStdActaNode> node(new CStdActaNode(list.Get(), handler.Get(), kNodeTopicInfo));
    list->SetRoot(node.Get());
    EXPECT_EQ(node->TopicCount(), kBorderItemCount);
    const Fixed row = node->TopicHeight();
    const auto click = [&](int32_t item) {
        list->HandleMouseDown(
            0, TPoint(list->ColumnOrigin() + IntToFixed(140 + 6 + 15), row * (item - 1) + row / 2),
            0, 1, 0, 0, nullptr, nullptr);
    };
    // One column: inner vertical is disabled and takes no click.
    click(kBorderItemInnerVertical);
    EXPECT_EQ(handler->ItemState(kBorderItemInnerVertical), kBorderStateNone);
    click(kBorderItemAll);
    for (int32_t item = kBorderItemLeft; item <= kBorderItemAll; ++item)
        if (item != kBorderItemInnerVertical) {
            EXPECT_EQ(handler->ItemState(item), kBorderStateOn) << "item " << item;
        }
    // Top off: inner horizontal, outline and all show mixed; a click on mixed all turns it on.
    click(kBorderItemTop);
    EXPECT_EQ(handler->ItemState(kBorderItemAll), kBorderStateMixed);
    EXPECT_EQ(handler->ItemState(kBorderItemInnerHorizontal), kBorderStateMixed);
    click(kBorderItemAll);
    EXPECT_EQ(handler->ItemState(kBorderItemTop), kBorderStateOn);
    // Told its list, the handler has the list choose an item switched on.
    TValue told(list.Get(), kCObjectClassTag);
    ASSERT_EQ(handler->SetProperty(kPropViewingNode, &told, nullptr), 0);
    click(kBorderItemLeft);
    EXPECT_EQ(handler->ItemState(kBorderItemLeft), kBorderStateOff);
    click(kBorderItemLeft);
    EXPECT_EQ(handler->ItemState(kBorderItemLeft), kBorderStateOn);
    EXPECT_EQ(list->Selection()->CountSelection(), 1);
    CActaNode* chosenNode = nullptr;
    int32_t chosen = 0;
    ASSERT_TRUE(list->Selection()->GetSelectedTopic(1, &chosenNode, &chosen));
    EXPECT_EQ(chosen, kBorderItemLeft);
    // A line property set for the chosen item keeps it chosen.
    const TValue left(kTypeIndex, static_cast<uintptr_t>(kBorderItemLeft));
    const Fixed two = IntToFixed(2);
    const TValue width(kTypeLineWidth, static_cast<uintptr_t>(static_cast<uint32_t>(two)));
    ASSERT_GE(handler->SetProperty(kLinePropWidth, &width, &left), 0);
    EXPECT_EQ(list->Selection()->CountSelection(), 1);
    list->SetRoot(nullptr);
}

} // namespace
