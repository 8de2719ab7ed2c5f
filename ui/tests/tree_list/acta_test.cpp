// The tree list over a small list of lists: rows of expanded sub-trees, heights and scrolling,
// the selection's clicks, ranges, keys and type-ahead, and the user command lists' hooks.
#include "components/commands/command_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/services/service_registry.h"
#include "ui/views/icon_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_hit_hiliters.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/types_array.h"
#include "ui/views/view_hit_test.h"
#include <cstring>
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/container.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "core/numeric/platform_wrappers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace acta_test {

// The choices of the tests' size column, as four-character codes.
constexpr uint32_t kChoiceSmall = 0x736D616C;  // 'smal'
constexpr uint32_t kChoiceMedium = 0x6D656469; // 'medi'
constexpr uint32_t kChoiceLarge = 0x6C617267;  // 'larg'

// A list of named topics; a topic may hold a list of its own (its sub-tree), shown expanded
// from the start when asked.
class CNamedList : public CObject {
public:
    struct TTopic {
        std::string name;
        TempRef<CNamedList> children;
        bool expanded = false;
    };
    std::vector<TTopic> topics;
    int32_t renames = 0;
    bool countAsIndex = false; // as the program's lists answer their count

    CNamedList* Add(const std::string& name, CNamedList* children = nullptr, bool open = false) {
        TTopic topic;
        topic.name = name;
        if (children) topic.children.Assign(children);
        topic.expanded = open;
        topics.push_back(topic);
        return this;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) {
            if (tag == kPropTopicCount) {
                out->Set(countAsIndex ? kTypeIndex : kTypeInt32,
                         static_cast<uintptr_t>(topics.size()));
                return 0;
            }
            return CObject::GetProperty(tag, out, parameter, flag);
        }
        const int32_t at = parameter->GetIndex();
        if (at < 1 || at > static_cast<int32_t>(topics.size())) return kStatusRefused;
        TTopic& topic = topics[static_cast<size_t>(at - 1)];
        switch (tag) {
        case kPropTopicName: {
            TempRef<CStr> text(CStr::Create(topic.name.c_str()));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        case kPropSubTreeInfo:
            out->Set(kTypeInt32,
                     static_cast<uintptr_t>(topic.children ? (topic.expanded ? 3 : 1) : 0));
            return 0;
        case kPropSubTreeList:
            if (!topic.children) return kStatusRefused;
            out->Set(topic.children.Get(), kCObjectClassTag);
            return 0;
        default:
            return kStatusRefused;
        }
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (!parameter) return CObject::SetProperty(tag, value, parameter);
        const int32_t at = parameter->GetIndex();
        if (at < 1 || at > static_cast<int32_t>(topics.size())) return kStatusRefused;
        if (tag == kPropSetExpansion) {
            topics[static_cast<size_t>(at - 1)].expanded = value->GetBoolean();
            return 0;
        }
        if (tag == kPropTopicName) {
            TempRef<CStr> text(value->AcquireStr());
            topics[static_cast<size_t>(at - 1)].name = text->ToUTF8();
            ++renames;
            return 0;
        }
        return kStatusRefused;
    }
};

class ActaTest : public KernelTest {
protected:
    // A: a, b (with b1, b2, b3), c, d, e; the row height is the text style's.
    void SetUp() override {
        KernelTest::SetUp();
        sub.Attach(new CNamedList);
        sub->Add("b1")->Add("b2")->Add("b3");
        list.Attach(new CNamedList);
        list->Add("apple")->Add("banana", sub.Get())->Add("cherry")->Add("date")->Add("elder");
        acta.Attach(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, 0, 0, 0));
        acta->Resize(0, 0, IntToFixed(200), IntToFixed(1000), 0);
        root.Attach(new CStdActaNode(acta.Get(), list.Get(), kNodeEditable));
        acta->SetRoot(root.Get());
    }
    void TearDown() override {
        if (acta) acta->SetRoot(nullptr);
        root.Clear();
        acta.Clear();
        list.Clear();
        sub.Clear();
        KernelTest::TearDown();
    }
    Fixed Row() const { return root->TopicHeight(); }
    // The selected topics' names in visual order.
    std::vector<std::string> Selected() {
        std::vector<std::string> names;
        std::vector<std::pair<CActaNode*, int32_t>> all;
        CActaSelection* s = acta->Selection();
        for (int32_t i = 1; i <= s->CountSelection(); ++i) {
            CActaNode* node = nullptr;
            int32_t topic = 0;
            s->GetSelectedTopic(i, &node, &topic);
            all.emplace_back(node, topic);
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return a.first->CompareVPos(a.second, b.first, b.second) == kVPosAbove;
        });
        for (const auto& [node, topic] : all) {
            TempRef<CStr> text(node->GetTopicText(topic, nullptr));
            names.push_back(text ? text->ToUTF8() : "?");
        }
        return names;
    }
    // A click at the middle of the row whose top is `rowTop` rows down, in the name area.
    bool Click(int rows, uint8_t modifiers = 0) {
        TActaHitTest hit;
        hit.x = IntToFixed(40);
        hit.purpose = kActaHitClick;
        hit.modifiers = modifiers;
        hit.rest = static_cast<TActaPos>(Row()) * rows + Row() / 2;
        if (!acta->FindTopicAt(&hit)) return false;
        TChangeSelState state;
        acta->Selection()->ChangeSelection(hit, &state);
        return true;
    }
    void Key(uint16_t key, uint8_t modifiers = 0) {
        acta->Selection()->HandleKeyEvent(false, key, modifiers, nullptr, nullptr);
    }

    TempRef<CNamedList> list;
    TempRef<CNamedList> sub;
    TempRef<CActa> acta;
    TempRef<CStdActaNode> root;
};

TEST_F(ActaTest, ExpandingBuildsTheSubTreeOnceAndMovesTheRowsBelow) {
    ASSERT_EQ(root->TopicCount(), 5);
    ASSERT_GT(Row(), 0);
    EXPECT_EQ(root->Height(), static_cast<TActaPos>(Row()) * 5);
    // Known to have a sub-tree, but not built before it is shown.
    EXPECT_EQ(root->SubLevelState(2), 1);
    EXPECT_EQ(root->ExistingSubNode(2), nullptr);
    ASSERT_TRUE(root->ExpandSubTree(2, true, false));
    CActaNode* b = root->ExistingSubNode(2);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(list->topics[1].expanded) << "the list hears of the user's expansion";
    EXPECT_EQ(root->Height(), static_cast<TActaPos>(Row()) * 8);
    EXPECT_EQ(b->Top(), static_cast<TActaPos>(Row()) * 2);
    EXPECT_EQ(root->TopicPos(3), static_cast<TActaPos>(Row()) * 5) << "cherry below b3";
    EXPECT_EQ(b->Level(), 1);
    EXPECT_EQ(b->Inset(), acta->LevelInset());
    // A point in b2's row finds b2; one in cherry's finds cherry.
    TActaHitTest hit;
    hit.x = IntToFixed(60);
    hit.rest = static_cast<TActaPos>(Row()) * 3 + 1;
    ASSERT_TRUE(acta->FindTopicAt(&hit));
    EXPECT_EQ(hit.node, b);
    EXPECT_EQ(hit.topic, 2);
    hit = TActaHitTest();
    hit.x = IntToFixed(60);
    hit.rest = static_cast<TActaPos>(Row()) * 5 + 1;
    ASSERT_TRUE(acta->FindTopicAt(&hit));
    EXPECT_EQ(hit.node, root.Get());
    EXPECT_EQ(hit.topic, 3);
    // Collapsing takes its rows and its selected topics away; the node stays built.
    acta->Selection()->AddToSelection(b, 3, false);
    ASSERT_TRUE(root->ExpandSubTree(2, false, false));
    EXPECT_EQ(root->Height(), static_cast<TActaPos>(Row()) * 5);
    EXPECT_EQ(acta->Selection()->CountSelection(), 0);
    EXPECT_EQ(root->ExistingSubNode(2), b);
}

// The program's lists answer their count as an index: the node takes it as well.
TEST_F(ActaTest, ANodeTakesAListsCountGivenAsAnIndex) {
    TempRef<CNamedList> indexed(new CNamedList);
    indexed->countAsIndex = true;
    indexed->Add("one")->Add("two");
    TempRef<CStdActaNode> node(new CStdActaNode(acta.Get(), indexed.Get(), 0));
    acta->SetRoot(node.Get());
    EXPECT_EQ(node->TopicCount(), 2);
    acta->SetRoot(root.Get());
}

TEST_F(ActaTest, DeletingTopicsRemovesTheirSubTreesAndRenumbersTheRest) {
    auto* more = new CNamedList;
    more->Add("x");
    list->Add("fig", more, true);
    more->Release();
    root->NotifyAllChanged();
    ASSERT_EQ(root->TopicCount(), 6);
    EXPECT_EQ(root->SubLevelState(6), 2) << "shown expanded, as the list says";
    root->ExpandSubTree(2, true, false);
    const TActaPos before = root->Height();
    // Topics 2 to 4 go: banana's sub-tree with them, fig becomes topic 3.
    list->topics.erase(list->topics.begin() + 1, list->topics.begin() + 4);
    CActaNode* fig = root->ExistingSubNode(6);
    ASSERT_NE(fig, nullptr);
    fig->AddRef();
    root->InsertDeleteTopics(2, -3);
    EXPECT_EQ(root->Height(), before - static_cast<TActaPos>(Row()) * 6);
    EXPECT_EQ(root->ExistingSubNode(3), fig);
    EXPECT_EQ(fig->AuntTopic(), 3);
    EXPECT_EQ(fig->Top(), static_cast<TActaPos>(Row()) * 3);
    fig->Release();
}

TEST_F(ActaTest, ClicksSelectToggleAndExtendOverShownSubTrees) {
    root->ExpandSubTree(2, true, false);
    // Rows: apple 0, banana 1, b1 2, b2 3, b3 4, cherry 5, date 6, elder 7.
    ASSERT_TRUE(Click(0));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"apple"}));
    ASSERT_TRUE(Click(1));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana"}));
    // A range from banana to date takes the shown sub-tree's topics too.
    ASSERT_TRUE(Click(6, kActaModRange));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana", "b1", "b2", "b3", "cherry", "date"}));
    // A toggle click takes one out and puts it back.
    ASSERT_TRUE(Click(3, kActaModToggle));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana", "b1", "b3", "cherry", "date"}));
    ASSERT_TRUE(Click(3, kActaModToggle));
    EXPECT_EQ(Selected().size(), 6u);
    // A plain click on an unselected topic selects only it; below the rows nothing is hit.
    ASSERT_TRUE(Click(7));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"elder"}));
    EXPECT_FALSE(Click(9));
    // A range click on the only selected topic keeps just that topic.
    ASSERT_TRUE(Click(7, kActaModRange));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"elder"}));
}

TEST_F(ActaTest, ASingleSelectionControlReplacesOnEveryClick) {
    TempRef<CActa> single(
        new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, kActaSingleSelection, 0, 0));
    TempRef<CStdActaNode> node(new CStdActaNode(single.Get(), list.Get(), 0));
    single->SetRoot(node.Get());
    CActaSelection* s = single->Selection();
    s->AddToSelection(node.Get(), 1, false);
    s->AddToSelection(node.Get(), 3, false);
    EXPECT_EQ(s->CountSelection(), 1);
    EXPECT_TRUE(s->IsInSelection(node.Get(), 3));
    single->SetRoot(nullptr);
}

TEST_F(ActaTest, TheKeysStepThroughTheShownTopicsAndOpenAndCloseThem) {
    constexpr uint16_t kDown = 40, kUp = 38, kRight = 39, kLeft = 37, kHome = 36, kEnd = 35;
    Key(kDown);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"apple"})) << "nothing selected: the first";
    Key(kDown);
    Key(kRight);
    EXPECT_EQ(root->SubLevelState(2), 2) << "Right opens banana";
    Key(kRight);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b1"})) << "Right again goes into it";
    Key(kEnd);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"elder"}));
    Key(kUp);
    Key(kUp);
    Key(kUp);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b3"})) << "Up ends in the sub-tree's last";
    Key(kDown);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"cherry"})) << "after b3, its parent's next";
    Key(kUp);
    Key(kLeft);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana"})) << "Left closes and goes up";
    EXPECT_EQ(root->SubLevelState(2), 1);
    Key(kHome);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"apple"}));
    // A page in a view of three rows is two rows (a row less than the view); past the end, the
    // last shown topic.
    constexpr uint16_t kPageDown = 34, kPageUp = 33;
    acta->Resize(0, 0, IntToFixed(200), root->TopicHeight() * 3, 0);
    root->ExpandSubTree(2, true, false);
    Key(kPageDown);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b1"}));
    Key(kPageDown);
    Key(kPageDown);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"date"}));
    Key(kPageDown);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"elder"}));
    Key(kPageUp);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"cherry"}));
}

TEST_F(ActaTest, TypeAheadSelectsTheFirstTextNotBeforeTheTypedOne) {
    CActaSelection* s = acta->Selection();
    s->TypeAhead(u'c', 1000);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"cherry"}));
    s->TypeAhead(u'x', 1010);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"date"})) << "the first not before cx";
    // Long after: the typed text starts anew.
    s->TypeAhead(u'd', 1010 + 10000);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"date"}));
    s->TypeAhead(u'a', 1020 + 10000);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"date"}));
    s->TypeAhead(u'b', 30000);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana"}));
}

TEST_F(ActaTest, ScrollingStaysWithinTheRowsAndTheEventsOutliveTheControl) {
    acta->Resize(0, 0, IntToFixed(200), Row() * 3, 0);
    const int32_t total = static_cast<int32_t>((root->Height() + 0xFFFF) >> 16);
    acta->ScrollTo(-5);
    EXPECT_EQ(acta->ScrollPosition(), 0);
    acta->ScrollTo(10000);
    EXPECT_EQ(acta->ScrollPosition(), total - acta->ViewHeight());
    bool own = false;
    auto* events =
        static_cast<ISorvexScrollEvents*>(acta->DoAcquireInterface(IID_ISorvexScrollEvents, &own));
    ASSERT_NE(events, nullptr);
    EXPECT_FALSE(events->StepScroll(nullptr, kScrollAxisV, 1, 0, 0)) << "at the end already";
    EXPECT_TRUE(events->ScrollLine(nullptr, kScrollAxisV, false, 0));
    EXPECT_FALSE(events->ScrollLine(nullptr, kScrollAxisH, false, 0)) << "vertical only";
    // Selecting the last topic from the top scrolls it into view.
    acta->ScrollTo(0);
    acta->Selection()->HandleKeyEvent(false, 35, 0, nullptr, nullptr);
    EXPECT_EQ(acta->ScrollPosition(), total - acta->ViewHeight());
    acta->SetRoot(nullptr);
    root.Clear();
    acta.Clear();
    EXPECT_TRUE(events->IsZombie());
    EXPECT_FALSE(events->ScrollLine(nullptr, kScrollAxisV, true, 0));
    EXPECT_EQ(events->AcquireInterface(IID_ISorvexScrollableView), nullptr);
    events->Release();
}

TEST_F(ActaTest, ANameEditedInPlaceIsStoredInTheList) {
    // Without a platform edit field the edit cannot open; storing the text goes through the node.
    TempRef<CStr> renamed(CStr::Create("apricot"));
    EXPECT_GE(root->SetTopicText(1, renamed.Get()), 0);
    EXPECT_EQ(list->topics[0].name, "apricot");
    EXPECT_EQ(list->renames, 1);
    // Editing needs exactly one selected topic of an editable node.
    EXPECT_EQ(root->AcquireEditTopic(1, 0, 0), nullptr);
}

TEST_F(ActaTest, TheCommandWindowsTreeExpandsTheRowOfAToken) {
    ASSERT_NE(gUserCommandTree, nullptr); // installed by the tree list
    TempRef<CContainer> window(new CContainer);
    acta->SetTag(kCommandTreeViewTag);
    window->AddSubView(acta.Get(), nullptr, 0);
    // The rows' tokens are the list with the topic's index.
    TValue token;
    ASSERT_TRUE(root->GetToken(2, &token));
    gUserCommandTree->ExpandRowOf(window.Get(), *static_cast<TToken*>(&token));
    EXPECT_EQ(root->SubLevelState(2), 2);
    // A window without the tree is passed over.
    TempRef<CContainer> bare(new CContainer);
    gUserCommandTree->ExpandRowOf(bare.Get(), *static_cast<TToken*>(&token));
    window->RemoveSubView(acta.Get(), 0);
}

TEST_F(ActaTest, TheNodeShowingAnIndexGetsTheEntrysRowSelected) {
    // The sub-tree observes its list: the entry's row is selected, its parent opened.
    EXPECT_FALSE(gUserCommandTree->SelectEntry(sub.Get(), 2, false)) << "not built yet";
    root->ExpandSubTree(2, true, false);
    root->ExpandSubTree(2, false, false);
    ASSERT_TRUE(gUserCommandTree->SelectEntry(sub.Get(), 2, false));
    EXPECT_EQ(root->SubLevelState(2), 2);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2"}));
    ASSERT_TRUE(gUserCommandTree->SelectEntry(sub.Get(), 3, true));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2", "b3"}));
    ASSERT_TRUE(gUserCommandTree->SelectEntry(sub.Get(), 1, false));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b1"}));
}

// A list that opens its topics: a double click on a topic without a sub-tree, or Return, posts
// the control's double-click message with the selected topics' tokens; on a topic with a
// sub-tree they open and close it instead.
TEST_F(ActaTest, ADoubleClickOrReturnOpensATopicAndTurnsAFolder) {
    constexpr uint32_t kMsgTestOpen = 0x7E6F014;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    CMsgDispatcher* dispatcher = app->MsgDispatcher();
    struct TProgramEnd {
        CLoom* loom;
        CApplication* app;
        ~TProgramEnd() {
            loom->KillThreads();
            app->Release();
            loom->Release();
        }
    } end{loom, app};
    acta->SetDoubleClickMessage(kMsgTestOpen);
    // The topic the message posted since the last look names (its index in the list), 0 when
    // none was posted. The queue is not run: the messages stay in it until the program ends.
    int32_t seen = 0;
    const auto posted = [&]() -> int32_t {
        CMsgQueue* queue = dispatcher->MainQueue();
        if (queue->Count() == seen) return 0;
        seen = queue->Count();
        auto* last = reinterpret_cast<TMsgQueueElement*>(queue->Last());
        if (!last || !last->message) return -1;
        TMessage* message = last->message;
        EXPECT_EQ(message->MessageTag(), kMsgTestOpen);
        TempRef<TValue> tokens(message->LookupElement(kElemDirectObject));
        if (!tokens || !TToken::IsToken(tokens.Get())) return -1;
        const TValue* part = static_cast<TToken*>(tokens.Get())->PartCode();
        return part ? part->GetIndex() : -1;
    };
    const auto doubleClick = [&](int row) {
        const TPoint where(IntToFixed(40), Row() * row + Row() / 2);
        acta->HandleMouseDown(0, where, 0, 2, 0, 0, nullptr, nullptr);
    };
    doubleClick(2); // cherry
    EXPECT_EQ(Selected(), (std::vector<std::string>{"cherry"}));
    EXPECT_EQ(posted(), 3);
    Key(40); // down to date
    Key(13);
    EXPECT_EQ(posted(), 4) << "Return opens the selected topic";
    // The folder opens and closes; nothing is posted for it.
    doubleClick(1);
    EXPECT_EQ(root->SubLevelState(2), 2);
    EXPECT_EQ(posted(), 0);
    Key(13);
    EXPECT_EQ(root->SubLevelState(2), 1) << "Return turns the selected folder";
    EXPECT_EQ(posted(), 0);
    // Without the message a double click on a topic only selects it.
    acta->SetDoubleClickMessage(0);
    doubleClick(0);
    EXPECT_EQ(posted(), 0);
}

} // namespace acta_test

namespace acta_test {

TEST(ActaConfiguration, ListMenuAndSingleValueStylesImplyTheirFlags) {
    struct {
        uint32_t given, expected;
    } cases[] = {
        {kActaListStyle | kActaSingleValueMenu,
         kActaListStyle | kActaSingleValueMenu | kActaFlat | kActaFullRowHilite},
        {kActaMenuStyle | kActaSingleValueMenu,
         kActaMenuStyle | kActaSingleValueMenu | kActaMenuMarks},
        {kActaMenuStyle, kActaMenuStyle | kActaMenuMarks | kActaCommandDriven},
        {kActaSingleSelection, kActaSingleSelection},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActaConfiguration(c.given), c.expected) << c.given;
}

TEST_F(ActaTest, ColumnsSplitTheRowAndTheFirstWidensWithTheDeepestShownLevel) {
    std::vector<TActaColumn> columns(2);
    columns[0].width = IntToFixed(100);
    columns[0].propertyTag = kPropTopicName;
    columns[1].width = IntToFixed(80);
    columns[1].propertyTag = 0x1AF02A;
    TempRef<CActa> table(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, 0, 0, 0));
    table->Resize(0, 0, IntToFixed(400), IntToFixed(400), 0);
    TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), list.Get(), 0));
    table->SetRoot(node.Get());
    EXPECT_EQ(table->LevelInset(), IntToFixed(22));
    // Column 1 ends at the origin (the level inset) plus its width; the gap belongs to column 2.
    const auto columnAt = [&](Fixed x) {
        TActaHitTest hit;
        hit.x = x;
        hit.findColumn = true;
        hit.rest = 1;
        return table->FindTopicAt(&hit) ? hit.column : 99;
    };
    EXPECT_EQ(columnAt(IntToFixed(122 - 2)), 1);
    EXPECT_EQ(columnAt(IntToFixed(122 + 3)), 2);
    EXPECT_EQ(columnAt(IntToFixed(122 + 6 + 80 + 1)), kHitPastColumns);
    // Showing banana's sub-tree, one level deeper, widens column 1 by that level's inset and
    // keeps column 2 as wide as it was.
    node->ExpandSubTree(2, true, false);
    EXPECT_EQ(table->Columns()[0].width, IntToFixed(100 + 22));
    EXPECT_EQ(table->Columns()[1].width, IntToFixed(80));
    node->ExpandSubTree(2, false, false);
    EXPECT_EQ(table->Columns()[0].width, IntToFixed(100));
    table->SetRoot(nullptr);
}

TEST_F(ActaTest, AnIconColumnTakesTheWiderLevelInset) {
    std::vector<TActaColumn> columns(1);
    columns[0].width = IntToFixed(100);
    columns[0].propertyTag = kPropTopicName;
    columns[0].kind = kColumnIconText;
    TempRef<CActa> icons(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, 0, 0, 0));
    EXPECT_EQ(icons->LevelInset(), IntToFixed(26));
}

} // namespace acta_test

namespace acta_test {

TEST_F(ActaTest, CopyAndCutNeedTheNodesLeave) {
    CActaSelection* s = acta->Selection();
    TMessage copy(kMsgSelCopy, nullptr);
    TMessage cut(kMsgSelCut, nullptr);
    EXPECT_EQ(s->Copy(&copy), kErrNothingSelected);
    // The root only allows editing names: neither copy nor cut.
    s->AddToSelection(root.Get(), 2, false);
    EXPECT_EQ(s->Copy(&copy), kStatusNotHandled);
    EXPECT_EQ(s->Cut(&cut), kStatusNotHandled);
    // A node that allows copying but not deleting: a copy may be asked for, a cut not.
    TempRef<CActa> other(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, 0, 0, 0));
    TempRef<CStdActaNode> copying(new CStdActaNode(other.Get(), list.Get(), kNodeCopy));
    other->SetRoot(copying.Get());
    other->Selection()->AddToSelection(copying.Get(), 1, false);
    TMessage query(kMsgSelCopy | kMsgQueryBit, nullptr);
    EXPECT_EQ(other->Selection()->Copy(&query), 0);
    TMessage cutQuery(kMsgSelCut | kMsgQueryBit, nullptr);
    EXPECT_EQ(other->Selection()->Cut(&cutQuery), kStatusNotHandled);
    other->SetRoot(nullptr);
}

} // namespace acta_test

namespace acta_test {

TEST_F(ActaTest, TheListsChangeRecordsMoveTheRowsAndTheirSubTrees) {
    root->ExpandSubTree(2, true, false);
    CActaNode* banana = root->ExistingSubNode(2);
    ASSERT_NE(banana, nullptr);
    const auto send = [&](int32_t kind, int32_t index, int32_t second) {
        TListChangeInfo record;
        record.kind = kind;
        record.index = index;
        record.second = second;
        record.Send(list.Get());
    };
    // A topic inserted before banana: banana's sub-tree goes with it to topic 3.
    list->topics.insert(list->topics.begin(), CNamedList::TTopic{"aaa", {}, false});
    send(kListChangeInserted, 1, 0);
    ASSERT_EQ(root->TopicCount(), 6);
    EXPECT_EQ(root->ExistingSubNode(3), banana);
    EXPECT_EQ(banana->AuntTopic(), 3);
    EXPECT_EQ(banana->Top(), static_cast<TActaPos>(Row()) * 3);
    // Banana and elder change places; the selected topic follows its row.
    acta->Selection()->AddToSelection(root.Get(), 3, false);
    std::swap(list->topics[2], list->topics[5]);
    send(kListChangeExchanged, 3, 6);
    EXPECT_EQ(root->ExistingSubNode(6), banana);
    EXPECT_EQ(banana->AuntTopic(), 6);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"banana"}));
    EXPECT_EQ(root->Height(), static_cast<TActaPos>(Row()) * 9);
    // Deleting the row with the sub-tree takes both away.
    list->topics.erase(list->topics.begin() + 5);
    send(kListChangeDeleted, 6, 0);
    EXPECT_EQ(root->TopicCount(), 5);
    EXPECT_EQ(root->Height(), static_cast<TActaPos>(Row()) * 5);
    EXPECT_EQ(acta->Selection()->CountSelection(), 0);
    // A topic that gains a sub-tree shows its triangle.
    list->topics[0].children.Assign(sub.Get());
    send(kListChangeElement, 1, kPropSubTreeInfo);
    EXPECT_EQ(root->SubLevelState(1), 1);
}

} // namespace acta_test

namespace acta_test {

TEST_F(ActaTest, ASelectMessageSelectsTheTopicsOfItsTokensAndOpensTheirParents) {
    root->ExpandSubTree(2, true, false);
    CActaNode* banana = root->ExistingSubNode(2);
    root->ExpandSubTree(2, false, false);
    TValue b2, date;
    ASSERT_TRUE(banana->GetToken(2, &b2));
    ASSERT_TRUE(root->GetToken(4, &date));
    TMessage select(0x7D134, nullptr);
    EXPECT_EQ(acta->SelectMsg(&select, &b2), 0);
    EXPECT_EQ(root->SubLevelState(2), 2) << "its parent opened";
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2"}));
    // A list of tokens: the first replaces the selection, the others join it.
    TValue both;
    both.AddToList(&date, true, false);
    both.AddToList(&b2, true, false);
    EXPECT_EQ(acta->SelectMsg(&select, &both), 0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2", "date"}));
    // A token no topic has clears the selection and is refused.
    TempRef<CNamedList> other(new CNamedList);
    TToken elsewhere(other.Get(), nullptr);
    EXPECT_EQ(acta->SelectMsg(&select, &elsewhere), static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(acta->Selection()->CountSelection(), 0);
}

} // namespace acta_test

namespace acta_test {

TEST_F(ActaTest, ADragSelectsTheShownTopicsBetweenThePressedAndTheCurrentOne) {
    root->ExpandSubTree(2, true, false);
    CActaNode* banana = root->ExistingSubNode(2);
    CActaSelection* s = acta->Selection();
    s->SelectRange(banana, 2, root.Get(), 4);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2", "b3", "cherry", "date"}));
    // Back up past the pressed topic: the range turns round it.
    s->SelectRange(banana, 2, root.Get(), 1);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"apple", "banana", "b1", "b2"}));
    s->SelectRange(banana, 2, banana, 2);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"b2"}));
}

} // namespace acta_test

namespace acta_test {

TEST(ActaColumnsFromWords, ColumnsEndAtAPropertyOfZeroOrWhereTheWordsEnd) {
    const int32_t words[] = {100, 0x7D01A, 0x4000, 50, 0x1AF02A, 0, 0, 0, 0};
    const std::vector<TActaColumn> two = ActaColumnsFromWords(words, 9, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].width, IntToFixed(100));
    EXPECT_EQ(two[0].propertyTag, 0x7D01Au);
    EXPECT_EQ(two[0].kind, kColumnEditable);
    EXPECT_EQ(two[1].width, IntToFixed(50));
    EXPECT_EQ(two[1].title, nullptr);
    // A column cut short is left out; widths stay within reason.
    EXPECT_EQ(ActaColumnsFromWords(words, 5, 0).size(), 1u);
    const int32_t wide[] = {-7, 0x7D01A, 0, 1 << 30, 0x1AF02A, 0};
    const std::vector<TActaColumn> pinned = ActaColumnsFromWords(wide, 6, 0);
    ASSERT_EQ(pinned.size(), 2u);
    EXPECT_EQ(pinned[0].width, IntToFixed(1));
    EXPECT_EQ(pinned[1].width, IntToFixed(4000));
}

} // namespace acta_test

namespace acta_test {

// Topics whose check property is off, on or both (mixed); the setter records what it is given.
class CCheckedList final : public CObject {
public:
    static constexpr uint32_t kPropChecked = 0x0F0A01A;
    std::vector<int> states{0, 1, 3}; // 3: both values
    std::vector<std::pair<int32_t, bool>> set;
    int32_t disabledTopic = 0; // answered as disabled to a node that asks for topic information
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) {
            if (tag != kPropTopicCount) return CObject::GetProperty(tag, out, parameter, flag);
            out->Set(kTypeIndex, static_cast<uintptr_t>(states.size()));
            return 0;
        }
        const int32_t at = parameter->GetIndex();
        if (at < 1 || at > static_cast<int32_t>(states.size())) return kStatusRefused;
        if (tag == kPropTopicInfo) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(at == disabledTopic ? kTopicDisabled : 0));
            return 0;
        }
        if (tag == kPropTopicName) {
            TempRef<CStr> text(CStr::Create("row"));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        if (tag != kPropChecked) return kStatusRefused;
        const int state = states[static_cast<size_t>(at - 1)];
        out->Dispose();
        if (state == 3) {
            out->AddToList(kTypeBoolean, uintptr_t{0}, true);
            out->AddToList(kTypeBoolean, uintptr_t{1}, true);
        } else {
            out->Set(kTypeBoolean, static_cast<uintptr_t>(state));
        }
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropChecked || !parameter) return CObject::SetProperty(tag, value, parameter);
        set.emplace_back(parameter->GetIndex(), value->GetBoolean());
        return 0;
    }
};

// A click into an editable check column gives the topic the other value at once (mixed turns
// on) without selecting it; a check column that is not editable takes no change.
TEST_F(ActaTest, AClickIntoAnEditableCheckColumnSwitchesTheTopic) {
    for (const bool editable : {true, false}) {
        std::vector<TActaColumn> columns(2);
        columns[0].width = IntToFixed(100);
        columns[0].propertyTag = kPropTopicName;
        columns[1].width = IntToFixed(30);
        columns[1].propertyTag = CCheckedList::kPropChecked;
        columns[1].kind = static_cast<uint16_t>(kColumnCheck | (editable ? kColumnEditable : 0));
        TempRef<CCheckedList> checks(new CCheckedList);
        TempRef<CActa> table(
            new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
        table->Resize(0, 0, IntToFixed(200), IntToFixed(200), 0);
        TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), checks.Get(), 0));
        table->SetRoot(node.Get());
        const Fixed row = node->TopicHeight();
        const Fixed boxX = table->ColumnOrigin() + IntToFixed(100 + 6 + 15);
        for (int32_t topic = 1; topic <= 3; ++topic)
            table->HandleMouseDown(0, TPoint(boxX, row * (topic - 1) + row / 2), 0, 1, 0, 0,
                                   nullptr, nullptr);
        // A click on a name selects its row.
        table->HandleMouseDown(0, TPoint(IntToFixed(20), row + row / 2), 0, 1, 0, 0, nullptr,
                               nullptr);
        EXPECT_EQ(table->Selection()->CountSelection(), 1);
        table->Selection()->DeSelect(nullptr);
        if (editable) {
            EXPECT_EQ(checks->set,
                      (std::vector<std::pair<int32_t, bool>>{{1, true}, {2, false}, {3, true}}));
            EXPECT_EQ(table->Selection()->CountSelection(), 0);
        } else {
            EXPECT_TRUE(checks->set.empty());
        }
        table->SetRoot(nullptr);
    }
}

} // namespace acta_test

namespace acta_test {

// Topics with an enumerated size (or none for topic 3); the setter keeps what it is given.
class CSizedList final : public CObject {
public:
    static constexpr uint32_t kPropSize = 0x0F0B01A;
    std::vector<uint32_t> sizes{kChoiceSmall, kChoiceLarge, 0};
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) {
            if (tag != kPropTopicCount) return CObject::GetProperty(tag, out, parameter, flag);
            out->Set(kTypeIndex, static_cast<uintptr_t>(sizes.size()));
            return 0;
        }
        const int32_t at = parameter->GetIndex();
        if (at < 1 || at > static_cast<int32_t>(sizes.size())) return kStatusRefused;
        if (tag == kPropTopicName) {
            TempRef<CStr> text(CStr::Create("row"));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        if (tag != kPropSize || !sizes[static_cast<size_t>(at - 1)]) return kStatusRefused;
        out->Set(kTypeEnumeration, sizes[static_cast<size_t>(at - 1)]);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropSize || !parameter) return CObject::SetProperty(tag, value, parameter);
        sizes[static_cast<size_t>(parameter->GetIndex() - 1)] =
            static_cast<uint32_t>(value->GetEnumeration());
        return 0;
    }
};

// What the stand-in for the pop-up menu was offered, and what it answers.
struct TOffered {
    int32_t current = -1;
    size_t count = 0;
    TRect cell;
};
TOffered sOffered;
int32_t sAnswer = 0;
int32_t StandInPopUp(CActa*, const TRect& cell, const std::vector<TActaChoice>& choices,
                     int32_t current) {
    sOffered = TOffered{current, choices.size(), cell};
    return sAnswer;
}

// A click into a pop-up column offers its choices with the topic's own one marked and does not
// select; the one chosen becomes the topic's value; a dismissed menu or a topic without a value
// changes nothing. A choice column opens only on its selected topic.
TEST_F(ActaTest, AChoiceOrPopUpColumnOffersItsChoicesAndSetsTheOneChosen) {
    const auto popUpBefore = gActaPopUpChoices;
    gActaPopUpChoices = &StandInPopUp;
    for (const uint16_t kind : {kColumnPopup, kColumnChoice}) {
        std::vector<TActaColumn> columns(2);
        columns[0].width = IntToFixed(100);
        columns[0].propertyTag = kPropTopicName;
        columns[1].width = IntToFixed(80);
        columns[1].propertyTag = CSizedList::kPropSize;
        columns[1].kind = static_cast<uint16_t>(kind | kColumnEditable);
        TempRef<CSizedList> sizes(new CSizedList);
        TempRef<CActa> table(
            new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
        table->Resize(0, 0, IntToFixed(300), IntToFixed(200), 0);
        table->SetColumnChoices(
            2, {{kChoiceSmall, u"Small"}, {kChoiceMedium, u"Medium"}, {kChoiceLarge, u"Large"}});
        TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), sizes.Get(), 0));
        table->SetRoot(node.Get());
        const Fixed row = node->TopicHeight();
        const Fixed cellX = table->ColumnOrigin() + IntToFixed(100 + 6 + 40);
        const auto clickCell = [&](int32_t topic, int32_t answer) {
            sOffered = TOffered{};
            sAnswer = answer;
            table->HandleMouseDown(0, TPoint(cellX, row * (topic - 1) + row / 2), 0, 1, 0, 0,
                                   nullptr, nullptr);
        };
        clickCell(2, 2);
        if (kind == kColumnChoice) {
            // The first click selects the row; the choices open on the selected row.
            EXPECT_EQ(sOffered.current, -1);
            EXPECT_EQ(table->Selection()->CountSelection(), 1);
            EXPECT_EQ(sizes->sizes[1], kChoiceLarge);
            clickCell(2, 2);
        } else {
            EXPECT_EQ(table->Selection()->CountSelection(), 0);
        }
        EXPECT_EQ(sOffered.current, 3);
        EXPECT_EQ(sOffered.count, 3u);
        // The cell lies in the topic's row, inside the column.
        EXPECT_GE(sOffered.cell.top, row);
        EXPECT_LE(sOffered.cell.bottom, 2 * row);
        EXPECT_GT(sOffered.cell.left, table->ColumnOrigin() + IntToFixed(100));
        EXPECT_EQ(sizes->sizes[1], kChoiceMedium);
        // Dismissed: nothing changes.
        table->Selection()->DeSelect(nullptr);
        if (kind == kColumnChoice) clickCell(1, 0);
        clickCell(1, 0);
        EXPECT_EQ(sOffered.current, 1);
        EXPECT_EQ(sizes->sizes[0], kChoiceSmall);
        // A topic without a value offers nothing.
        table->Selection()->DeSelect(nullptr);
        if (kind == kColumnChoice) clickCell(3, 1);
        clickCell(3, 1);
        EXPECT_EQ(sOffered.current, -1);
        EXPECT_EQ(sizes->sizes[2], 0u);
        table->SetRoot(nullptr);
    }
    gActaPopUpChoices = popUpBefore;
}

TEST(ActaChoiceIndex, AValueIsTheChoiceWithItsNumberOrNone) {
    TActaColumn column;
    column.choices = {{kChoiceSmall, u"Small"}, {7, u"Seven"}};
    const struct {
        TValue value;
        int32_t index;
    } cases[] = {
        {TValue(kTypeEnumeration, uintptr_t{kChoiceSmall}), 1},
        {TValue(kTypeInt32, uintptr_t{7}), 2},
        {TValue(kTypeInt32, uintptr_t{8}), 0},
        {TValue(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActaChoiceIndex(column, c.value), c.index);
    EXPECT_EQ(ActaChoiceIndex(TActaColumn{}, cases[0].value), 0);
}

} // namespace acta_test

namespace acta_test {

// Where a drop goes: between the rows of a node that inserts (before the first topic in its
// upper half, after the previous topic in another row's upper half), onto a topic, at the end of
// a shown sub-tree that takes drops, and when no node on the way up takes it, into the one node
// elsewhere that takes drops from outside (none for two).
TEST_F(ActaTest, ADropGoesOntoATopicOrBetweenTopicsAsTheNodesAnswer) {
    const auto hitAt = [&](double rows, Fixed x = IntToFixed(40)) {
        TActaHitTest hit;
        hit.x = x;
        hit.belowIsLast = true;
        hit.rest = static_cast<TActaPos>(Row() * rows);
        EXPECT_TRUE(acta->FindTopicAt(&hit));
        return hit;
    };
    struct TWhere {
        CActaNode* node;
        int32_t topic;
        uint32_t position;
        bool operator==(const TWhere&) const = default;
    };
    const auto drop = [&](const TActaHitTest& hit, const std::vector<TActaDropItem>& items) {
        TActaInsertionPoint at;
        const TActaDropItem* decides = nullptr;
        if (!FindDropTarget(hit, items, 0, &at, &decides)) return TWhere{nullptr, -1, 0};
        EXPECT_NE(decides, nullptr);
        return TWhere{at.node, at.topic, at.position};
    };
    const TActaDropItem inserts{kDropInserts, 1, root.Get()};
    EXPECT_EQ(drop(hitAt(0.2), {inserts}), (TWhere{root.Get(), 1, kInsertBefore}));
    EXPECT_EQ(drop(hitAt(2.2), {inserts}), (TWhere{root.Get(), 2, kInsertAfter}));
    EXPECT_EQ(drop(hitAt(2.8), {inserts}), (TWhere{root.Get(), 3, kInsertAfter}));
    // Below the last row: after the last topic.
    EXPECT_EQ(drop(hitAt(40), {inserts}), (TWhere{root.Get(), 5, kInsertAfter}));
    // A node that takes drops onto its topics: the topic under the text; off the text the node.
    const TActaDropItem onto{kDropOntoTopic, 1, root.Get()};
    EXPECT_EQ(drop(hitAt(2.5, root->TextLeft()), {onto}), (TWhere{root.Get(), 3, kInsertOnto}));
    EXPECT_EQ(drop(hitAt(2.5, IntToFixed(190)), {onto}), (TWhere{root.Get(), 0, kInsertOnto}));
    // Banana's shown sub-tree takes drops: onto banana's row they go to the sub-tree's end; in
    // its own rows between them.
    root->ExpandSubTree(2, true, false);
    CActaNode* banana = root->SubTree(2, true);
    ASSERT_NE(banana, nullptr);
    const TActaDropItem sub{kDropInserts, 1, banana};
    EXPECT_EQ(drop(hitAt(1.5), {inserts, sub}), (TWhere{banana, 0, kInsertAtEnd}));
    EXPECT_EQ(drop(hitAt(3.7, IntToFixed(60)), {inserts, sub}), (TWhere{banana, 2, kInsertAfter}));
    // Nothing on the way up from apple takes drops: the one node that does takes it as a whole;
    // two such nodes leave no target, and one that takes no drops from below does not count.
    TempRef<CNamedList> other(new CNamedList);
    TempRef<CStdActaNode> elsewhere(new CStdActaNode(acta.Get(), other.Get(), 0));
    EXPECT_EQ(drop(hitAt(0.5), {sub}), (TWhere{banana, 0, kInsertOnto}));
    EXPECT_EQ(drop(hitAt(0.5), {sub, {kDropInserts, 1, elsewhere.Get()}}),
              (TWhere{nullptr, -1, 0}));
    EXPECT_EQ(drop(hitAt(0.5), {sub, {kDropNotFromBelow, 1, elsewhere.Get()}}),
              (TWhere{banana, 0, kInsertOnto}));
    EXPECT_EQ(drop(hitAt(0.5), {}), (TWhere{nullptr, -1, 0}));
}

// The insertion line lies under the row (under its shown sub-tree for "after"), over it for
// "before", one level further in for "at the end"; a drop onto a topic draws its row instead.
TEST_F(ActaTest, TheInsertionLineLiesBetweenTheRows) {
    root->ExpandSubTree(2, true, false);
    const Fixed row = Row();
    const Fixed inset = acta->LevelInset();
    Fixed y = 0, left = 0, right = 0;
    ASSERT_TRUE(root->InsertionLine({root.Get(), 1, kInsertBefore}, &y, &left, &right));
    EXPECT_EQ(y, 0);
    EXPECT_EQ(left, root->Inset() + inset);
    EXPECT_EQ(right, left + inset);
    ASSERT_TRUE(root->InsertionLine({root.Get(), 2, kInsertAfter}, &y, &left, &right));
    EXPECT_EQ(y, 2 * row + 3 * row);
    ASSERT_TRUE(root->InsertionLine({root.Get(), 2, kInsertAtEnd}, &y, &left, &right));
    EXPECT_EQ(y, 2 * row);
    EXPECT_EQ(left, root->Inset() + 2 * inset);
    EXPECT_FALSE(root->InsertionLine({root.Get(), 2, kInsertOnto}, &y, &left, &right));
    EXPECT_FALSE(root->InsertionLine({root.Get(), 9, kInsertAfter}, &y, &left, &right));
    root->SetHitHilite(3);
    EXPECT_EQ(root->HitHiliteTopic(), 3);
    root->SetHitHilite(0);
    EXPECT_EQ(root->HitHiliteTopic(), 0);
}

} // namespace acta_test

namespace acta_test {

// Topics naming their icons: a missing one, none, one that is no resource at all; one more
// answering a choice.
class CIconList final : public CObject {
public:
    static constexpr uint32_t kPropChoice = 0x0F0C01A;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) {
            if (tag != kPropTopicCount) return CObject::GetProperty(tag, out, parameter, flag);
            out->Set(kTypeIndex, uintptr_t{3});
            return 0;
        }
        const int32_t at = parameter->GetIndex();
        if (tag == kPropTopicName) {
            TempRef<CStr> text(CStr::Create("row"));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        if (tag == kPropChoice) {
            out->Set(kTypeInt32, uintptr_t{2});
            return 0;
        }
        if (tag != kPropTopicIcon || at == 2) return kStatusRefused;
        if (at == 1) {
            out->Set(kTypeInt32, uintptr_t{30001});
        } else {
            TempRef<CStr> text(CStr::Create("no icon"));
            out->Set(text.Get(), kCStrClassTag);
        }
        return 0;
    }
};

// Rows with node icons leave the icon's room before the text and are at least as high as an
// icon; a topic whose icon is missing or unreadable draws without it.
TEST_F(ActaTest, ARowWhoseIconIsMissingDrawsItsTextInItsPlace) {
    TempRef<CIconList> icons(new CIconList);
    TempRef<CActa> table(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, 0, 0, 0));
    table->Resize(0, 0, IntToFixed(200), IntToFixed(200), 0);
    TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), icons.Get(), kNodeIcons));
    table->SetRoot(node.Get());
    EXPECT_GE(node->TopicHeight(), kActaTextIconHeight + IntToFixed(2));
    EXPECT_EQ(node->TextLeft(), node->IconLeft() + table->LevelInset());
    EXPECT_EQ(node->GetTextBounds(1, 0).left, node->TextLeft() - IntToFixed(1));
    for (int32_t topic = 1; topic <= 3; ++topic)
        EXPECT_EQ(node->AcquireTopicIcon(topic), nullptr);
    TOffscreenFocus canvas(200, 100, 0xFFFFFFFF);
    for (int32_t topic = 1; topic <= 3; ++topic)
        EXPECT_NO_THROW(
            node->DrawTopic(canvas.focus, topic, node->TopicHeight() * (topic - 1), 0, 2));
    table->SetRoot(nullptr);
}

// A check icon that keeps the states it is drawn in; the service that makes it keeps what it
// was asked for.
class XCheckIcon final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    void GetSize(TPoint* out) override { *out = TPoint(IntToFixed(12), IntToFixed(12)); }
    void GetMetrics(float*, float*, float*) override {}
    void DrawInRect(const TRect*, IFocus*, int32_t) override {}
    void DrawAt(const TPoint* where, IFocus*, int32_t state) override {
        draws.emplace_back(*where, state);
    }
    void InvalidateAt(const TPoint*, IVLUnknown*) override {}
    std::vector<std::pair<TPoint, int32_t>> draws;
};

class XCheckIcons final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconService>> {
public:
    IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec* picture, const TResSpec*,
                                int16_t, const TGUID& iid) override {
        asked.emplace_back(picture->id, kind == Sorvex::kBoolIconModel);
        return model->AcquireInterface(iid);
    }
    void ForgetDomain(CDomain*) override {}
    TempRef<XCheckIcon> model{new XCheckIcon};
    std::vector<std::pair<int16_t, bool>> asked;
};

// A check column draws its topics' values through the check icon (off, on, mixed; dimmed in
// a disabled row), placed as the column aligns text: the column's own icon, else the program's.
// Puts a service into the process-wide registry for one test and takes it out again, whatever
// way the test ends.
class TRegisteredIconService {
public:
    explicit TRegisteredIconService(Sorvex::ISorvexIconService* s)
        : registry(static_cast<ISorvexServiceRegistry*>(
              AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry))),
          service(s) {
        if (registry) registry->RegisterService(Sorvex::kIconServiceId, service);
    }
    ~TRegisteredIconService() {
        if (!registry) return;
        registry->UnregisterService(Sorvex::kIconServiceId, service);
        registry->Release();
    }
    TRegisteredIconService(const TRegisteredIconService&) = delete;
    TRegisteredIconService& operator=(const TRegisteredIconService&) = delete;
    bool Registered() const { return registry != nullptr; }

private:
    ISorvexServiceRegistry* registry;
    Sorvex::ISorvexIconService* service;
};

TEST_F(ActaTest, ACheckColumnDrawsItsValuesWithTheCheckIcon) {
    TempRef<XCheckIcons> service(new XCheckIcons);
    TRegisteredIconService registered(static_cast<Sorvex::ISorvexIconService*>(service.Get()));
    ASSERT_TRUE(registered.Registered());
    for (const int16_t icon : {int16_t{0}, int16_t{1750}}) {
        service->asked.clear();
        service->model->draws.clear();
        std::vector<TActaColumn> columns(2);
        columns[0].width = IntToFixed(100);
        columns[0].propertyTag = kPropTopicName;
        columns[1].width = IntToFixed(30);
        columns[1].propertyTag = CCheckedList::kPropChecked;
        columns[1].kind = kColumnCheck | (1 << kColumnAlignShift); // centred
        columns[1].iconId = icon;
        TempRef<CCheckedList> checks(new CCheckedList);
        checks->disabledTopic = 2;
        TempRef<CActa> table(
            new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
        table->Resize(0, 0, IntToFixed(200), IntToFixed(200), 0);
        TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), checks.Get(), kNodeTopicInfo));
        table->SetRoot(node.Get());
        Fixed left = 0, right = 0;
        table->ColumnBorders(node->Inset(), 2, &left, &right);
        TOffscreenFocus canvas(200, 100, 0xFFFFFFFF);
        for (int32_t topic = 1; topic <= 3; ++topic)
            node->DrawTopic(canvas.focus, topic, node->TopicHeight() * (topic - 1), 0, 2);
        EXPECT_EQ(service->asked,
                  (std::vector<std::pair<int16_t, bool>>{{icon ? icon : kDefaultCheckIcon, true}}))
            << "made once, as a check icon";
        const auto& draws = service->model->draws;
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(draws[0].second, 0);
        EXPECT_EQ(draws[1].second, 1 | Sorvex::kButtonIconUnavailable) << "on, in a disabled row";
        EXPECT_EQ(draws[2].second, 2) << "both values: mixed";
        const Fixed at = left + (right - left - IntToFixed(1) - IntToFixed(12)) / 2;
        EXPECT_EQ(draws[0].first.x, at + IntToFixed(6)) << "centred as text would be";
        EXPECT_EQ(draws[1].first.y, node->TopicHeight() + node->TopicHeight() / 2);
        table->SetRoot(nullptr);
    }
}

// A choice column draws its cell with the button at its right end; a pop-up column only the
// button, and nothing for a topic without a value.
TEST_F(ActaTest, AChoiceCellHasItsButtonAtTheRightEnd) {
    for (const uint16_t kind : {kColumnChoice, kColumnPopup}) {
        std::vector<TActaColumn> columns(2);
        columns[0].width = IntToFixed(60);
        columns[0].propertyTag = kPropTopicName;
        columns[1].width = IntToFixed(100);
        columns[1].propertyTag = CIconList::kPropChoice;
        columns[1].kind = kind;
        columns[1].choices = {{1, u"One"}, {2, u"Two"}};
        TempRef<CIconList> list(new CIconList);
        TempRef<CActa> table(
            new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
        table->Resize(0, 0, IntToFixed(300), IntToFixed(200), 0);
        TempRef<CStdActaNode> node(new CStdActaNode(table.Get(), list.Get(), 0));
        table->SetRoot(node.Get());
        Fixed left = 0, right = 0;
        table->ColumnBorders(node->Inset(), 2, &left, &right);
        TOffscreenFocus canvas(300, 100, 0xFFFFFFFF);
        node->DrawTopic(canvas.focus, 1, 0, 0, 2);
        // Inside the button, beside its arrow: not the background.
        const int32_t buttonX = FixedRound(right) - 4;
        EXPECT_NE(canvas.Pixel(buttonX, 3) & 0xFFFFFF, 0xFFFFFFu) << kind;
        // Left of the button, inside the cell: the frame's top line for a choice only.
        const int32_t cellX = FixedRound(left) + 10;
        bool framed = false;
        for (int32_t y = 0; y <= 2; ++y)
            framed = framed || (canvas.Pixel(cellX, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_EQ(framed, kind == kColumnChoice) << kind;
        table->SetRoot(nullptr);
    }
}

} // namespace acta_test

namespace acta_test {

// The drag of the drop tests: it offers its types, keeps what the target accepts, and as a
// tree list's drag keeps the reference, the outline and the tokens the source gives it.
class CTestDrag : public CObject,
                  public IDropTypes,
                  public IDropAcceptance,
                  public ISelectionDragger {
public:
    explicit CTestDrag(const std::vector<uint32_t>& offered) {
        for (uint32_t t : offered)
            types.AddType(TTypeInfo{t, 0, 0});
    }
    ~CTestDrag() override { refCon.Dispose(); }
    const TTypesArray* DropTypes() const override { return &types; }
    void AcceptDropType(int32_t index, bool create) override {
        accepted = index;
        created = create;
        targetDrop = false;
    }
    void AcceptSourceSel() override {}
    void AcceptProperty() override {
        property = true;
        targetDrop = false;
    }
    void SetTargetDrop() override { targetDrop = true; }
    void SetCantMove(bool) override {}
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint* out) const override {
        *out = start;
        return true;
    }
    CObject* SourceDocument() const override { return nullptr; }
    bool DoTargetDrop(uint32_t) override { return false; }
    CObject* DropView() override { return nullptr; }
    void AddDragToken(const TToken& token) override { tokens.push_back(token); }
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        outline.push_back(TRect(left, top, right, bottom));
    }
    const TValue* SourceRefCon() const override { return &refCon; }
    void SetSourceRefCon(const TValue& value) override {
        refCon.Dispose();
        refCon = value;
    }

    TTypesArray types;
    int32_t accepted = -1;
    bool created = false;
    bool property = false;
    bool targetDrop = false;
    TPoint start;
    TValue refCon;
    std::vector<TToken> tokens;
    std::vector<TRect> outline;
};

// A named list that answers the tree list's drop test: the first offered type it takes
// becomes the answer with its verdict. It counts the tests and keeps the drops it is asked
// to take at a target (the clipboard mode and the target's index).
class CDropList : public CNamedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    uint32_t takes = 0;
    int16_t verdict = 0;
    bool fails = false;
    int32_t tests = 0;
    std::vector<std::pair<int32_t, int32_t>> drops;
    int32_t dropAnswer = 0;
};

uintptr_t DropListTest(CDropList* self, TMessage* message) {
    ++self->tests;
    if (self->fails) ThrowError(kStatusMissing);
    TempRef<TValue> dragger(message->LookupElement(kElemActaDropDragger));
    TempRef<TValue> answer(message->LookupElement(kElemActaDropAnswer));
    auto* drag = dynamic_cast<IDropTypes*>(dragger ? dragger->ObjectPayload() : nullptr);
    auto* result = answer ? reinterpret_cast<TActaDropTestResult*>(answer->payload) : nullptr;
    if (!drag || !result) return 0;
    const int at = drag->DropTypes()->Find(self->takes);
    if (at >= 0 || (self->verdict & kDropSetsProperty)) {
        result->typeIndex = at;
        result->verdict = self->verdict;
    }
    return 0;
}

uintptr_t DropListDropped(CDropList* self, TMessage* message) {
    TempRef<TValue> mode(message->LookupElement(kElemSelClipboardMode));
    TempRef<TValue> place(message->LookupElement(kElemSelPosition));
    const TValue* part = place && TToken::IsToken(place.Get())
                             ? static_cast<TToken*>(place.Get())->PartCode()
                             : nullptr;
    self->drops.emplace_back(mode ? static_cast<int16_t>(mode->payload) : -1,
                             part ? static_cast<int32_t>(part->payload) : 0);
    return static_cast<uint32_t>(self->dropAnswer);
}

constexpr uint32_t kMsgTopicsDropped = 0x104044;
constexpr uint32_t kTypeDropped = 0x7A5F342;
constexpr uint32_t kTypeOther = 0x7A5F442;

TClass CDropList::sClass(0x7A5F542, kCObjectClassTag, 0, &CDropList::RegisterClass);
void CDropList::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgActaDropTest, &DropListTest);
    RegisterMessageMethod(&sClass, kMsgTopicsDropped, &DropListDropped);
}

class ActaDropTest : public KernelTest {
protected:
    // apple, banana (b1, b2, b3), cherry, date, elder; both lists answer drop tests.
    void SetUp() override {
        KernelTest::SetUp();
        sub.Attach(new CDropList);
        sub->Add("b1")->Add("b2")->Add("b3");
        list.Attach(new CDropList);
        list->Add("apple")->Add("banana", sub.Get())->Add("cherry")->Add("date")->Add("elder");
        acta.Attach(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, 0, 0, 0));
        acta->Resize(0, 0, IntToFixed(200), IntToFixed(1000), 0);
        root.Attach(new CStdActaNode(acta.Get(), list.Get(), kNodeDraggable));
        acta->SetRoot(root.Get());
        drag.Attach(new CTestDrag({kTypeOther, kTypeDropped}));
    }
    void TearDown() override {
        if (acta) acta->SetRoot(nullptr);
        acta.Clear();
        root.Clear();
        drag.Clear();
        list.Clear();
        sub.Clear();
        KernelTest::TearDown();
    }
    Fixed Row() const { return root->TopicHeight(); }
    // The drag's test at rows down from the top, x in the name area; whether the control took
    // the drop, with the target it names.
    bool DragOver(double rows, TActaInsertionPoint* target, Fixed x = IntToFixed(60)) {
        TViewHitTest test;
        test.point = TPoint(x, static_cast<Fixed>(Row() * rows));
        test.message = kHitTestDrag;
        test.dragger = drag.Get();
        TValue result;
        test.result = &result;
        bool hit = false, goOn = true;
        acta->DoHitTest(&test, &hit, &goOn);
        if (!test.dropHit) return false;
        EXPECT_TRUE(hit);
        EXPECT_EQ(test.dropTaker, acta.Get());
        EXPECT_EQ(result.Type(), kTypeActaDropTarget);
        if (result.Type() == kTypeActaDropTarget && result.payload)
            std::memcpy(static_cast<void*>(target), reinterpret_cast<const void*>(result.payload),
                        sizeof *target);
        last = result;
        return true;
    }

    TempRef<CDropList> list;
    TempRef<CDropList> sub;
    TempRef<CActa> acta;
    TempRef<CStdActaNode> root;
    TempRef<CTestDrag> drag;
    TValue last;
};

// The lists are asked once per drag; their answers give the target, and the one that decides
// makes the drag accept its type (or the property), delivered by the target when it says so.
TEST_F(ActaDropTest, ADragOverTheRowsTakesTheTargetTheListsAnswer) {
    TActaInsertionPoint at;
    EXPECT_FALSE(DragOver(0.5, &at)) << "no list takes the drag";
    EXPECT_EQ(list->tests, 1);
    EXPECT_FALSE(DragOver(1.5, &at));
    EXPECT_EQ(list->tests, 1) << "asked once per drag";
    struct TCase {
        int16_t verdict;
        double rows;
        TActaInsertionPoint target;
        bool property, targetDrop;
        bool onText = false;
    };
    const TCase cases[] = {
        {kDropInserts, 0.2, {nullptr, 1, kInsertBefore}, false, false},
        {kDropInserts, 2.2, {nullptr, 2, kInsertAfter}, false, false},
        {kDropInserts, 3.8, {nullptr, 4, kInsertAfter}, false, false},
        {kDropInserts | kDropDelivered, 9.0, {nullptr, 5, kInsertAfter}, false, true},
        {kDropOntoTopic, 2.5, {nullptr, 3, kInsertOnto}, false, false, true},
        {kDropOntoTopic, 2.5, {nullptr, 0, kInsertOnto}, false, false},
        {kDropSetsProperty, 2.5, {nullptr, 0, kInsertOnto}, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "verdict " << c.verdict << " at " << c.rows);
        list->takes = kTypeDropped;
        list->verdict = c.verdict;
        drag.Attach(new CTestDrag({kTypeOther, kTypeDropped}));
        ASSERT_TRUE(DragOver(c.rows, &at, c.onText ? root->TextLeft() : IntToFixed(190)));
        EXPECT_EQ(at.node, root.Get());
        EXPECT_EQ(at.topic, c.target.topic);
        EXPECT_EQ(at.position, c.target.position);
        EXPECT_EQ(drag->property, c.property);
        EXPECT_EQ(drag->accepted, c.property ? -1 : 1) << "the type at the list's position";
        EXPECT_EQ(drag->targetDrop, c.targetDrop);
    }
    // A list whose test fails takes nothing; a tree list that performs a command takes no drops.
    list->fails = true;
    drag.Attach(new CTestDrag({kTypeDropped}));
    EXPECT_FALSE(DragOver(0.5, &at));
    list->fails = false;
    TempRef<CActa> menu(
        new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, kActaMenuStyle, 0, 0));
    menu->Resize(0, 0, IntToFixed(200), IntToFixed(400), 0);
    TempRef<CStdActaNode> items(new CStdActaNode(menu.Get(), list.Get(), 0));
    menu->SetRoot(items.Get());
    TempRef<CCommand> command(new CCommand(nullptr));
    menu->SetCommand(command.Get());
    TViewHitTest test;
    test.point = TPoint(IntToFixed(60), Row() / 2);
    test.message = kHitTestDrag;
    test.dragger = drag.Get();
    bool hit = false, goOn = true;
    menu->DoHitTest(&test, &hit, &goOn);
    EXPECT_FALSE(test.dropHit);
    menu->SetCommand(nullptr);
    menu->SetRoot(nullptr);
}

// Only the shown sub-tree's list takes the drag: onto banana's row the drop goes to its end,
// between its rows after the one above, and the hiliters show the line there or the row.
TEST_F(ActaDropTest, TheTargetInASubTreeNamesItsPlaceAndShowsTheLineOrTheRow) {
    sub->takes = kTypeDropped;
    sub->verdict = kDropInserts;
    root->ExpandSubTree(2, true, false);
    CActaNode* banana = root->SubTree(2, true);
    ASSERT_NE(banana, nullptr);
    TActaInsertionPoint at;
    ASSERT_TRUE(DragOver(1.5, &at, root->TextLeft()));
    EXPECT_EQ(at.node, banana);
    EXPECT_EQ(at.topic, 0);
    EXPECT_EQ(at.position, kInsertAtEnd);
    TToken token;
    // The dragger asks for the token through the view's hit-token message.
    acta->GetHitToken(&token, last);
    EXPECT_EQ(token.Object(), sub.Get());
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(token.PartCode()->payload), 4) << "after b3";
    TempRef<Sorvex::IHitHiliter> line(acta->AcquireHitHiliter(nullptr, &last));
    ASSERT_NE(line.Get(), nullptr);
    auto* insertion = dynamic_cast<XActaInsertionHitHiliter*>(line.Get());
    ASSERT_NE(insertion, nullptr);
    const Fixed inset = acta->LevelInset();
    EXPECT_EQ(insertion->Bounds().top, 2 * Row() - kActaInsertionLineWidth / 2)
        << "under banana's row";
    EXPECT_EQ(insertion->Bounds().left, 2 * inset - kActaInsertionLineWidth / 2) << "one level in";
    TempRef<CView> view(line->AcquireView());
    EXPECT_EQ(view.Get(), acta.Get());

    ASSERT_TRUE(DragOver(3.3, &at, IntToFixed(70)));
    EXPECT_EQ(at.node, banana);
    EXPECT_EQ(at.topic, 1);
    EXPECT_EQ(at.position, kInsertAfter);
    ASSERT_EQ(acta->HitTokenMsg(&last, &token), 0);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(token.PartCode()->payload), 2);

    // Onto a row: the row is drawn as the target while the hiliter shows.
    sub->verdict = kDropOntoTopic;
    drag.Attach(new CTestDrag({kTypeDropped}));
    ASSERT_TRUE(DragOver(3.5, &at, static_cast<CStdActaNode*>(banana)->TextLeft()));
    EXPECT_EQ(at.topic, 2);
    TempRef<Sorvex::IHitHiliter> row(acta->AcquireHitHiliter(nullptr, &last));
    ASSERT_NE(row.Get(), nullptr);
    row->Show();
    EXPECT_EQ(banana->HitHiliteTopic(), 2);
    row->Hide();
    EXPECT_EQ(banana->HitHiliteTopic(), 0);
    ASSERT_EQ(acta->HitTokenMsg(&last, &token), 0);
    EXPECT_EQ(token.Object(), sub.Get());
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(token.PartCode()->payload), 2);

    // A value that names no node of this drag's targets names nothing.
    TActaInsertionPoint stranger{root.Get(), 1, kInsertOnto};
    const TValue stale(kTypeActaDropTarget, &stranger, sizeof stranger, false);
    EXPECT_EQ(acta->HitTokenMsg(&stale, &token), kStatusNotAvailable);
    EXPECT_EQ(acta->AcquireHitHiliter(nullptr, &stale), nullptr);
    const TValue truncated(kTypeActaDropTarget, &stranger, 4, false);
    EXPECT_EQ(acta->HitTokenMsg(&truncated, &token), kStatusNotHandled);
}

// The dragged rows give their outline from the press and their tokens; the reference becomes
// the offset from the press to the rows' left edge; the source hears of the drop first.
TEST_F(ActaDropTest, TheDraggedSelectionOutlinesItsRowsAndAsksItsSourceFirst) {
    CActaSelection* s = acta->Selection();
    {
        TActaChangeGroup group(acta.Get());
        s->AddToSelection(root.Get(), 2, false);
        s->AddToSelection(root.Get(), 4, true);
        group.Close();
    }
    ASSERT_EQ(s->CountSelection(), 2);
    EXPECT_TRUE(s->EditFlags() & kNodeDraggable);
    drag->start = TPoint(IntToFixed(50), Row() + Row() / 2);
    drag->refCon = TValue(kTypeActaDragReference, static_cast<uintptr_t>(IntToFixed(50)));
    s->PrepareDrag(drag.Get(), true);
    ASSERT_EQ(drag->outline.size(), 2u);
    EXPECT_NEAR(drag->outline[0].top, -Row() / 2, IntToFixed(1)) << "banana's row around the press";
    EXPECT_NEAR(drag->outline[1].top, 2 * Row() - Row() / 2, IntToFixed(1));
    EXPECT_LT(drag->outline[0].left, 0);
    ASSERT_EQ(drag->tokens.size(), 2u);
    EXPECT_EQ(drag->tokens[0].Object(), list.Get());
    EXPECT_EQ(drag->refCon.Type(), kTypeActaDragReference);
    EXPECT_EQ(static_cast<Fixed>(static_cast<uint32_t>(drag->refCon.payload)), -IntToFixed(50));

    TToken target(list.Get(), nullptr);
    {
        TValue* part = new TValue(kTypeIndex, 5);
        target = TToken(list.Get(), part);
        part->Release();
    }
    list->dropAnswer = 0;
    s->DropAt(&target, kSelDropEffectMove, drag.Get());
    s->DropAt(&target, kSelDropEffectCopy, drag.Get());
    const std::vector<std::pair<int32_t, int32_t>> heard = {{3, 5}, {17, 5}};
    EXPECT_EQ(list->drops, heard);
}

} // namespace acta_test

namespace acta_test {

// A command that is available or not, and keeps what it was performed with: the context, the
// value's index (-1 without a value) and the entry.
class CNotingCommand : public CCommand {
public:
    CNotingCommand() : CCommand(nullptr) {}
    int32_t Available(CObject*) override { return available ? 1 : 0; }
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item, uint16_t) override {
        performed.push_back({context, parameter ? parameter->GetInt32() : -1, item});
        return 0;
    }
    struct TPerformed {
        CObject* context;
        int32_t value;
        int16_t item;
        bool operator==(const TPerformed&) const = default;
    };
    bool available = true;
    std::vector<TPerformed> performed;
};

// A list whose topics hold values (ten times their number) for a menu-style list's command.
class CValueList : public CNamedList {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropTopicValue && parameter) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(parameter->GetIndex() * 10));
            return 0;
        }
        return CNamedList::GetProperty(tag, out, parameter, flag);
    }
};

// A click on a row of a menu-style list performs the control's command for it (with the
// topic's value in a list that has values, as the entry in a flat one) and selects nothing;
// nothing happens while the command is unavailable, and a node whose rows may be dragged
// selects instead.
TEST_F(KernelTest, AMenuStyleListPerformsItsCommandForTheRowClicked) {
    struct TCase {
        uint32_t flags;
        uint16_t nodeFlags;
        bool available;
        bool values;
        std::vector<CNotingCommand::TPerformed> performed; // context filled in below
        int32_t selected;
    };
    const TCase cases[] = {
        {kActaMenuStyle, 0, true, true, {{nullptr, 30, 3}}, 0},
        {kActaMenuStyle | kActaListStyle, 0, true, true, {{nullptr, -1, 3}}, 0},
        {kActaMenuStyle, 0, false, true, {}, 0},
        {kActaMenuStyle, kNodeDraggable, true, true, {}, 1},
        {0, 0, true, true, {}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " node " << c.nodeFlags);
        TempRef<CValueList> values(new CValueList);
        values->Add("one")->Add("two")->Add("three");
        TempRef<CActa> menu(new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, {}, c.flags, 0, 0));
        menu->Resize(0, 0, IntToFixed(200), IntToFixed(400), 0);
        TempRef<CStdActaNode> node(new CStdActaNode(menu.Get(), values.Get(), c.nodeFlags));
        menu->SetRoot(node.Get());
        TempRef<CNotingCommand> command(new CNotingCommand);
        command->available = c.available;
        menu->SetCommand(command.Get());
        const Fixed row = node->TopicHeight();
        menu->HandleMouseDown(0, TPoint(node->TextLeft(), 2 * row + row / 2), 0, 1, 0, 0, nullptr,
                              nullptr);
        std::vector<CNotingCommand::TPerformed> expected = c.performed;
        for (auto& p : expected)
            p.context = menu.Get();
        EXPECT_EQ(command->performed, expected);
        EXPECT_EQ(menu->Selection()->CountSelection(), c.selected);
        EXPECT_EQ(node->HitHiliteTopic(), 0) << "the row's hilite goes with the release";
        menu->SetCommand(nullptr);
        menu->SetRoot(nullptr);
    }
}

} // namespace acta_test
