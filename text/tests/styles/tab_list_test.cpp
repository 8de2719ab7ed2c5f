// The tab list behind a tab panel: merging the tabs of several paragraph styles, adding and
// deleting tabs, and the tab-change records it sends to the panel's target, at once or when the
// panel runs its delayed commands.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/tab_list.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fixed-point positions here hold 1/65536 of a point, so TabPt(50) is 50 * 65536 = 3276800. The
// product is computed in int, which bounds n to below 32768.
constexpr Fixed TabPt(int n) {
    return static_cast<Fixed>(n * 65536);
}

// One SetData a target received: the property of the token and the value's elements.
struct TSent {
    // Stays 0 when the first argument does not verify as a token.
    uint32_t property = 0;
    // Kept in the order the record held them, since the tests compare whole vectors. A value that
    // is not a record becomes a single entry with key 0.
    std::vector<std::pair<uint32_t, int32_t>> elements; // key, number (codes and positions)
    // Just the first character of the text; empty when the record had no character element.
    std::u16string character;
};

// SetData is static and cannot reach the fixture, so it writes through this pointer. It is set
// between SetUp and TearDown; while it is null, whatever arrives is dropped.
std::vector<TSent>* gSent = nullptr;

// A panel target that notes every SetData it is sent.
class CRecordingTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // Makes SetData the handler of kMsgTabSetData. The two pointer parameters that follow are
        // declared in the order SetData takes them: token first, then value.
        const int32_t p = RegisterMethod(&sClass, kMsgTabSetData, &SetData);
        AddParameter(&sClass, p, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
        AddParameter(&sClass, p, 0x7D017, 0x10, 0, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }

    static uintptr_t SetData(CObject*, TValue* token, TValue* value) {
        TSent sent;
        const TToken* t = TToken::Verify(token);
        sent.property = t ? t->Property() : 0;
        if (value && value->Type() == kTypeRecord) {
            const auto* record = static_cast<const TRecord*>(value);
            // Record elements are numbered from 1, so the count itself is the last valid index.
            for (int32_t i = 1; i <= TValueList::CountOf(record); ++i) {
                uint32_t key = 0;
                // NthElement also writes the element's key, and the TempRef gives the element's
                // reference back at the end of each pass.
                TempRef<TValue> e(record->NthElement(i, &key));
                // A character arrives as text and its payload is no number to compare. The text
                // goes to sent.character and the element is noted with 0, which is why expected
                // vectors contain {kTabElementCharacter, 0}.
                if (key == kTabElementCharacter) {
                    TempRef<CStr> text(e.Get()->AcquireStr());
                    // CStr counts characters from 1, so index 1 is the first one.
                    sent.character = text.Get() ? std::u16string(1, (*text.Get())[1]) : u"";
                    sent.elements.emplace_back(key, 0);
                } else {
                    sent.elements.emplace_back(key, static_cast<int32_t>(e.Get()->payload));
                }
            }
        } else if (value) {
            sent.elements.emplace_back(0, static_cast<int32_t>(value->payload));
        }
        if (gSent) gSent->push_back(sent);
        return 0;
    }
};
TClass CRecordingTarget::sClass(ClassId(0xF0766), kCObjectClassTag, 0,
                                &CRecordingTarget::RegisterClass);

// The panel: its target and, when deferring, the commands it runs later.
class XPanel final : public ITabListPanel {
public:
    CObject* PanelTarget() override { return target; }
    bool DefersCommands() override { return defers; }
    // Stores the bare pointer and takes no reference, so the command must outlive its entry here.
    void AddDelayedCommand(CObject* command) override { delayed.push_back(command); }
    // Erases every equal entry and does nothing when the command is not pending.
    void RemoveDelayedCommand(CObject* command) override { std::erase(delayed, command); }

    CObject* target = nullptr;
    bool defers = false;
    std::vector<CObject*> delayed;
};

XPanel* gPanel = nullptr;

// Ignores the object it is asked about: every lookup yields the panel of the current TPanelScope,
// or null outside one.
ITabListPanel* FindPanel(CObject*) {
    return gPanel;
}

// Installs the panel finder for one test and takes it away again.
class TPanelScope {
public:
    // SetTabListPanelFinder returns the finder it replaces, and the destructor puts that one back.
    // A test must open the scope before its list looks for a panel.
    explicit TPanelScope(XPanel* panel) : before(SetTabListPanelFinder(&FindPanel)) {
        gPanel = panel;
    }
    ~TPanelScope() {
        SetTabListPanelFinder(before);
        gPanel = nullptr;
    }

private:
    TTabListPanelFinder before;
};

class TabListTest : public KernelTest {
protected:
    void SetUp() override {
        // The base fixture comes first because class registration and the objects below need the
        // kernel it sets up.
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        target = new CRecordingTarget;
        panel.target = target;
        gSent = &sent;
    }
    // Recording stops before anything is released, so a late message cannot reach the vector. The
    // base fixture goes last, after the objects that depend on it.
    void TearDown() override {
        gSent = nullptr;
        target->Release();
        sheet->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // Adds a paragraph style and returns its index in the sheet. The tests pass base 0 for a style
    // that stands alone, or the index of the style to inherit tabs from.
    int32_t AddPara(const char16_t* name, int32_t base, std::vector<TRTabInfo> tabs,
                    const TRTabInfo* defaultTab = nullptr) {
        TTaggedMallocAccess access(0);
        // With no tabs the property is left out altogether instead of being stored empty; a
        // missing defaultTab is treated the same way.
        if (!tabs.empty())
            access.SetTypedData(kParaPropTabs, kTypeTabList, tabs.data(),
                                static_cast<uint32_t>(tabs.size() * sizeof(TRTabInfo)));
        if (defaultTab)
            access.SetTypedData(kParaPropDefaultTab, kTypeTabInfo, defaultTab, sizeof *defaultTab);
        CStr n(name);
        return sheet->AddStyleElement(kCParaStyleClassTag, base, &n, access.Buffer(),
                                      static_cast<uint32_t>(access.BufferSize()));
    }
    // Gives null when the element at the index is not a paragraph style.
    CParaStyle* At(int32_t index) {
        return dynamic_cast<CParaStyle*>(sheet->StyleAt(index, kCParaStyleClassTag));
    }
    // A list attached to a small text whose panel is `panel`.
    CTabList* MakeList(uint8_t mode) {
        auto* list = new CTabList(nullptr, mode);
        TValue text(document, kTypeObjectPtr);
        // The document stands in as the text. The panel is reached through the installed finder,
        // so the test needs a TPanelScope, and the caller must release the list.
        list->SetProperty(kTabListPropAttach, &text, nullptr);
        return list;
    }

    // The fixture holds one reference to each of these three objects and releases it in TearDown;
    // panel.target is a plain copy of the pointer.
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    CRecordingTarget* target = nullptr;
    XPanel panel;
    std::vector<TSent> sent;
};

TEST_F(TabListTest, TwoParagraphsMergeTheirTabsAtOnePosition) {
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}});
    const int32_t b = AddPara(u"B", 0, {{TabPt(50), kTabRight, 0}});
    auto* list = new CTabList(nullptr, 0);
    // The count includes the default tab, which is always element 1 in these tests: default plus
    // the tab at 50 makes 2. The second fill stays at 2 because its tab has the same position and
    // merges.
    EXPECT_EQ(list->FillFromStyle(At(a)), 2);
    EXPECT_EQ(list->FillFromStyle(At(b)), 2);
    ASSERT_EQ(list->Count(), 2);
    const TTabListElement first = list->ElementAt(1);
    EXPECT_EQ(first.isDefault, 1);
    EXPECT_EQ(first.position, kDefaultTabDistance);
    const TTabListElement tab = list->ElementAt(2);
    EXPECT_EQ(tab.position, TabPt(50));
    EXPECT_EQ(tab.oldPosition, TabPt(50));
    // kindsSeen has one bit per kind, so a left and a right tab at one position leave two bits
    // set, and the kinds property below returns a list of two.
    EXPECT_EQ(tab.kindsSeen, (1 << kTabLeft) | (1 << kTabRight));
    TValue kinds;
    TValue part(kTypeIndex, 2);
    EXPECT_EQ(list->GetProperty(kTabListPropKinds, &kinds, &part, false), 0);
    EXPECT_EQ(TValueList::CountOf(&kinds), 2);
    list->Release();
}

TEST_F(TabListTest, AParagraphWithFewerTabsDeletesNoneOfAnothers) {
    // The second paragraph lacks the first's last tab, and the first lacks the second's last.
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}, {TabPt(100), kTabLeft, 0}});
    const int32_t b = AddPara(u"B", 0, {{TabPt(50), kTabLeft, 0}});
    const int32_t c = AddPara(u"C", 0, {{TabPt(20), kTabLeft, 0}});
    // The orders cover the longer list first, the shorter first, and two lists where neither
    // contains the other. For a then c the merge holds the default and the tabs at 20, 50 and 100.
    for (const auto& order :
         {std::vector<int32_t>{a, b}, std::vector<int32_t>{b, a}, std::vector<int32_t>{a, c}}) {
        auto* list = new CTabList(nullptr, 0);
        int32_t count = 0;
        for (int32_t style : order)
            count = list->FillFromStyle(At(style));
        EXPECT_EQ(count, list->Count());
        for (int32_t i = 1; i <= list->Count(); ++i)
            EXPECT_EQ(list->ElementAt(i).deleted, 0) << "element " << i;
        list->Release();
    }
}

TEST_F(TabListTest, DisagreeingDefaultsAndCharactersBecomeUndetermined) {
    const TRTabInfo wide{TabPt(72), kTabLeft, 0};
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, '.'}});
    const int32_t b = AddPara(u"B", 0, {{TabPt(50), kTabLeft, '-'}}, &wide);
    auto* list = new CTabList(nullptr, 0);
    list->FillFromStyle(At(a));
    list->FillFromStyle(At(b));
    // A has no default tab of its own while B sets 72 points, so the two defaults disagree and no
    // single position can be shown.
    EXPECT_EQ(list->ElementAt(1).position, kTabPositionUndetermined);
    // -1 marks characters that differ between the styles. The property still answers with a real
    // character, here the '-' of B, the style filled last.
    EXPECT_EQ(list->ElementAt(2).character, -1);
    TValue character;
    TValue part(kTypeIndex, 2);
    ASSERT_EQ(list->GetProperty(kTabListPropCharacter, &character, &part, false), 0);
    TempRef<CStr> text(character.AcquireStr());
    EXPECT_EQ((*text.Get())[1], u'-');
    list->Release();
}

TEST_F(TabListTest, AddingPlacesTheTabByTheDefaultDistance) {
    struct TCase {
        Fixed defaultPosition;
        std::vector<TRTabInfo> tabs;
        Fixed expected;
        int16_t kind;
    };
    // A new tab lies one default distance after the last tab, or after zero when there is only the
    // default: 100 + 36 = 136, and 10 + 36 = 46 once a distance of 0 is replaced by 36. A distance
    // of 300 is cut to 216.
    const TCase cases[] = {
        {TabPt(36), {}, TabPt(36), kTabLeft}, // only the default tab
        {TabPt(36),
         {{TabPt(100), kTabRight, 0}},
         TabPt(136),
         kTabRight},                                          // after the last, its kind
        {0, {{TabPt(10), kTabLeft, 0}}, TabPt(46), kTabLeft}, // not positive: 36 points
        {TabPt(300), {}, TabPt(216), kTabLeft},               // at most 216 points
    };
    for (const TCase& c : cases) {
        const TRTabInfo defaultTab{c.defaultPosition, kTabLeft, 0};
        const int32_t index = AddPara(u"P", 0, c.tabs, &defaultTab);
        auto* list = new CTabList(nullptr, 0);
        list->FillFromStyle(At(index));
        const int32_t added = list->AddTab();
        const TTabListElement e = list->ElementAt(added);
        EXPECT_EQ(e.position, c.expected) << c.defaultPosition;
        EXPECT_EQ(e.kind, c.kind);
        // An undetermined old position marks a tab the style did not supply, so there is no
        // earlier place to report.
        EXPECT_EQ(e.oldPosition, kTabPositionUndetermined);
        // The case's own tabs, plus the default tab, plus the one just added.
        EXPECT_EQ(list->TabCount(), static_cast<int32_t>(c.tabs.size()) + 2);
        list->Release();
        // Each case adds its own style P, so the last one is taken out first.
        sheet->DeleteAt(index);
    }
}

TEST_F(TabListTest, DeletingRefusesTheDefaultAndIndexesBeyondTheCount) {
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}});
    auto* list = new CTabList(nullptr, 0);
    list->FillFromStyle(At(a));
    EXPECT_ERROR_STATUS(list->DeleteTab(1), kStatusDeleteDefaultTab);
    // The list holds the default and the tab at 50, so 3 is the first index beyond it.
    EXPECT_ERROR_STATUS(list->DeleteTab(3), kStatusNoSuchTab);
    // A new tab goes at once; a filled one is marked and moves to the end.
    const int32_t added = list->AddTab();
    EXPECT_EQ(list->DeleteTab(added), 0);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->DeleteTab(2), 0);
    // No text is attached, so the removal is not sent and the marked element stays. Count includes
    // it, while TabCount leaves it out and drops to 1.
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->ElementAt(2).deleted, 1);
    EXPECT_EQ(list->TabCount(), 1);
    list->Release();
}

TEST_F(TabListTest, AnInheritedTabInModeOneStays) {
    const int32_t base = AddPara(u"Base", 0, {{TabPt(50), kTabLeft, 0}});
    const int32_t child = AddPara(u"Child", base, {{TabPt(80), kTabLeft, 0}});
    auto* list = new CTabList(nullptr, kTabListShowInheritance);
    // The default, the tab at 50 from Base and the child's own tab at 80.
    EXPECT_EQ(list->FillFromStyle(At(child)), 3);
    EXPECT_EQ(list->ElementAt(2).inherited, 1);
    EXPECT_EQ(list->ElementAt(2).own, 0);
    EXPECT_EQ(list->ElementAt(3).own, 1);
    // This refusal comes back as a return value, unlike the ones checked with EXPECT_ERROR_STATUS,
    // and the element is left unmarked.
    EXPECT_EQ(list->DeleteTab(2), kStatusInheritedTab);
    EXPECT_EQ(list->ElementAt(2).deleted, 0);
    EXPECT_EQ(list->TabCount(), 3);
    list->Release();
}

TEST_F(TabListTest, ChangesAreSentInOrderAtOnce) {
    TPanelScope scope(&panel);
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}, {TabPt(100), kTabLeft, 0}});
    CTabList* list = MakeList(0);
    list->FillFromStyle(At(a));
    // A removal is sent as the old position with the kind set to none, and without a new position.
    EXPECT_EQ(list->DeleteTab(2), 0); // the tab at 50
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].property, kParaPropTabChange);
    const std::vector<std::pair<uint32_t, int32_t>> removal = {
        {kTabElementOldPosition, TabPt(50)}, {kTabElementKind, static_cast<int32_t>(kTabCodeNone)}};
    EXPECT_EQ(sent[0].elements, removal);
    EXPECT_EQ(list->Count(), 2); // the deleted tab left the list once sent

    // Moving the tab at 100 to 120 and giving it a dot leader.
    TValue part(kTypeIndex, 2);
    TValue position(kTypeParaSigned, static_cast<uintptr_t>(TabPt(120)));
    // Index 2 is now the tab at 100, since the one at 50 has gone. Setting just the position sends
    // old position, new position and character, but no kind. A tab whose character is 0 sends a
    // space.
    EXPECT_EQ(list->SetProperty(kTabListPropPosition, &position, &part), kStatusFlagChanged);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<std::pair<uint32_t, int32_t>> move = {{kTabElementOldPosition, TabPt(100)},
                                                            {kTabElementPosition, TabPt(120)},
                                                            {kTabElementCharacter, 0}};
    EXPECT_EQ(sent[1].elements, move);
    EXPECT_EQ(sent[1].character, u" ");
    // Sending brings the old position up to date, so the next change names 120, the place the
    // target now knows, and not 100.
    EXPECT_EQ(list->ElementAt(2).oldPosition, TabPt(120));

    TValue right(kTypeEnumeration, kTabCodeRight);
    // A change of kind repeats the unchanged position: old and new are both 120.
    EXPECT_EQ(list->SetProperty(kTabListPropKinds, &right, &part), kStatusFlagChanged);
    ASSERT_EQ(sent.size(), 3u);
    const std::vector<std::pair<uint32_t, int32_t>> retype = {
        {kTabElementOldPosition, TabPt(120)},
        {kTabElementPosition, TabPt(120)},
        {kTabElementKind, static_cast<int32_t>(kTabCodeRight)}};
    EXPECT_EQ(sent[2].elements, retype);

    // 120 plus the default distance of 36 gives 156, and the kind follows the last tab, now right.
    // The record has no old position because the tab is new.
    list->AddTab();
    ASSERT_EQ(sent.size(), 4u);
    const std::vector<std::pair<uint32_t, int32_t>> fresh = {
        {kTabElementPosition, TabPt(156)},
        {kTabElementKind, static_cast<int32_t>(kTabCodeRight)},
        {kTabElementCharacter, 0}};
    EXPECT_EQ(sent[3].elements, fresh);
    list->Release();
}

TEST_F(TabListTest, ADeferringPanelSendsWhenItRunsItsCommands) {
    TPanelScope scope(&panel);
    panel.defers = true;
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}});
    CTabList* list = MakeList(0);
    list->FillFromStyle(At(a));
    list->AddTab();
    list->AddTab();
    EXPECT_TRUE(sent.empty());
    // The second AddTab finds the command already pending and does not register it again; one run
    // sends both changes.
    ASSERT_EQ(panel.delayed.size(), 1u); // registered once
    TMessage run(kMsgSendTabChanges, nullptr);
    CObject* command = panel.delayed[0];
    // Emptying the queue first also lets the later check see just the newly registered command.
    panel.delayed.clear(); // a command runs once
    command->Message(&run);
    ASSERT_EQ(sent.size(), 2u);
    // Each tab builds on the one before: 50 + 36 = 86, then 86 + 36 = 122. Position is the first
    // element because a new tab has no old one.
    EXPECT_EQ(sent[0].elements[0], std::make_pair(kTabElementPosition, TabPt(86)));
    EXPECT_EQ(sent[1].elements[0], std::make_pair(kTabElementPosition, TabPt(122)));
    // Detaching takes a pending command back.
    list->AddTab();
    EXPECT_EQ(panel.delayed.size(), 1u);
    // A null value detaches the list. The tab added just before is never sent, so the total stays
    // at 2.
    list->SetProperty(kTabListPropAttach, nullptr, nullptr);
    EXPECT_TRUE(panel.delayed.empty());
    EXPECT_EQ(sent.size(), 2u);
    list->Release();
}

TEST_F(TabListTest, ListPropertiesAndRefusals) {
    const int32_t a = AddPara(u"A", 0, {{TabPt(50), kTabLeft, 0}});
    auto* list = new CTabList(nullptr, 0);
    list->FillFromStyle(At(a));
    TValue count;
    EXPECT_EQ(list->GetProperty(kTabListPropCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.payload, 2u);
    TValue columns;
    EXPECT_EQ(list->GetProperty(kTabListPropColumns, &columns, nullptr, false), 0);
    EXPECT_EQ(columns.payload, 256u);
    TValue part(kTypeIndex, 2);
    TValue on(kTypeBoolean, 1);
    // Element 2 is an ordinary tab, and this property can be set on the default tab alone.
    EXPECT_EQ(list->SetProperty(kTabListPropOwnDefault, &on, &part), kStatusOwnDefaultOnly);
    TValue out;
    // The list was made with mode 0, which does not answer for inheritance.
    EXPECT_EQ(list->GetProperty(kTabListPropInherited, &out, &part, false), kStatusPropertyRefused);
    // A number that is none of the kind codes the list accepts.
    TValue bad(kTypeEnumeration, 0x78787878);
    EXPECT_ERROR_STATUS(list->SetProperty(kTabListPropKinds, &bad, &part), kStatusBadCode);
    list->Release();
}

TEST_F(TabListTest, AParagraphStyleHandsOutItsTabList) {
    const int32_t base = AddPara(u"Base", 0, {{TabPt(50), kTabLeft, 0}});
    const int32_t child = AddPara(u"Child", base, {{TabPt(80), kTabRight, 0}});
    // Both properties hand out a list of the same style; they differ in the mode the list is made
    // with.
    for (const auto& [tag, mode] : {std::pair{kParaPropTabListObject, uint8_t{0}},
                                    std::pair{kParaPropTabListObject2, kTabListShowInheritance}}) {
        TValue out;
        ASSERT_EQ(At(child)->GetStyleProp(tag, &out, false), 0);
        // The pointer is borrowed from out: it is used while out lives and is not released here.
        auto* list = dynamic_cast<CTabList*>(out.ObjectPayload());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Mode(), mode);
        EXPECT_EQ(list->TabCount(), 3);
        EXPECT_EQ(list->ElementAt(3).kind, kTabRight);
        // The tab at 50 comes from Base and is listed in both modes, but it is flagged as
        // inherited just in the second, so the flag equals the mode.
        EXPECT_EQ(list->ElementAt(2).inherited, mode);
    }
}

TEST_F(TabListTest, ATabRequestReadsTheFirstCharacterOfItsText) {
    struct TCase {
        const char16_t* text;
        int16_t character;
    };
    // A space and an empty text both mean no character and read as 0, which matches the space sent
    // for a tab without one. Of longer text just the first character counts.
    const TCase cases[] = {{u".", u'.'}, {u"-x", u'-'}, {u" ", 0}, {u"", 0}};
    for (const TCase& c : cases) {
        TRecord record(kTypeRecord);
        TempRef<CStr> text(new CStr(c.text));
        TValue character(text.Get(), kTypeCStr);
        TValue position(kTypeParaSigned, static_cast<uintptr_t>(TabPt(30)));
        record.SetElement(kTabElementPosition, &position, true);
        record.SetElement(kTabElementCharacter, &character, true);
        TTabRequest request;
        CParaStyle::ReadTabValue(&record, nullptr, &request, false);
        // True even for the empty text: the flag reports that the element was present, not that it
        // held a character.
        EXPECT_TRUE(request.hasCharacter);
        EXPECT_EQ(request.tab.character, c.character) << static_cast<int>(c.text[0]);
    }
}

} // namespace
