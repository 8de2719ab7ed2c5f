// Panel boxes built from templates: the panel-dialog cache reads the panel templates' headers,
// a tab control that embeds a panel box shows the family's panels as its tabs, builds each
// panel on first showing and keeps it, and the panel controllers hear which panel is shown.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "tests/resources/resource_fixture.h"
#include "tools/scriptasm/script_assembler.h"
#include "ui/views/controls/panel_box.h"
#include "ui/views/controls/panel_box_cache.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/tab_control.h"
#include "ui/views/view.h"
#include "core/kernel/object.h"
#include "core/kernel/message.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kWindowKey = 0x7E0B5201;
constexpr uint32_t kTabsTag = 0x7E0B5202;
constexpr uint32_t kFamily = 0x7E0B5210;
constexpr uint32_t kOtherFamily = 0x7E0B5211;
constexpr uint32_t kEmptyFamily = 0x7E0B5212;
constexpr uint32_t kScriptedFamily = 0x7E0B5213;
constexpr uint32_t kSecondPanelKey = 0x7E0B5220;     // 'Tmpl' 910
constexpr uint32_t kControlledPanelKey = 0x7E0B5221; // 'Tmpl' 913
constexpr uint32_t kFirstPanelKey = 0x7E0B5222;      // 'Tmpl' 911
constexpr uint32_t kFirstTextTag = 0x7E0B5231;
constexpr uint32_t kSecondTextTag = 0x7E0B5232;

// The formats of a window, a static text, a page and a panel tab control; a window with a panel
// tab control of the family; four panel templates: "Second" (order 2), "First" and "Alpha"
// (order 1: by name, Alpha before First, but Alpha is of another family) and one in both
// families named "Beta" (order 3), and a panel of no family.
constexpr char kPanelSource[] = R"(
resource 'CoTe' 700
  i16 4
  u32 0x66040 0x66042  i16 4
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x66017 0x3B880  u16 0     i16 2
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x193040 0x193042  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x198840 0x198842  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x1C5050 0x1C5026  i16 4
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x19C01A 0x3E800 u16 0     i16 4
  u32 0x71047 0x3B880  u16 0x02  i16 2
end
resource 'Str#' 200
  "On the first panel"
  "On the second panel"
end
resource 'RTbl' 128
  0x7E0B5201 'Tmpl' 900
  0x7E0B5220 'Tmpl' 910
  0x7E0B5221 'Tmpl' 913
  0x7E0B5222 'Tmpl' 911
end
resource 'Tmpl' 900
  u32 0x66040    i16 16  u16 0  u32 0  i16 1  i16 0 0 400 300
  u32 0x1C5050   i16 18  u16 0  u32 0x7E0B5202  i16 10 10 390 250  u32 0x7E0B5210
  u32 0
end
resource 'Tmpl' 910
  u32 0x19A140   i16 32  u16 0  i16 2 0 0  u32 0x50616E42  u8 4 u32 0x7E0B5210  str "Second"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 300 180
  u32 0x193040   i16 18  u16 1  u32 0x7E0B5232  i16 8 8 200 26  u16 2  u8 0 200
  u32 0
end
resource 'Tmpl' 911
  u32 0x19A140   i16 30  u16 0  i16 1 0 0  u32 0x50616E41  u8 4 u32 0x7E0B5210  str "First"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 340 200
  u32 0x193040   i16 18  u16 1  u32 0x7E0B5231  i16 8 8 200 26  u16 1  u8 0 200
  u32 0
end
resource 'Tmpl' 912
  u32 0x19A140   i16 30  u16 0  i16 1 0 0  u32 0x50616E43  u8 4 u32 0x7E0B5211  str "Alpha"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 100 100
  u32 0
end
resource 'Tmpl' 913
  u32 0x19A140   i16 32  u16 0  i16 3 0 0  u32 0x50616E44  u8 8 u32 0x7E0B5210 0x7E0B5211  str "Beta"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 120 360
  u32 0
end
resource 'Tmpl' 915
  u32 0x19A140   i16 28  u16 0  i16 1 0 930  u32 0x50616E46  u8 4 u32 0x7E0B5213  str "Gone"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 50 50
  u32 0
end
resource 'Tmpl' 916
  u32 0x19A140   i16 32  u16 0  i16 1 0 931  u32 0x50616E47  u8 4 u32 0x7E0B5213  str "Greyed"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 50 50
  u32 0
end
resource 'Tmpl' 917
  u32 0x19A140   i16 30  u16 0  i16 1 0 0  u32 0x50616E48  u8 4 u32 0x7E0B5213  str "Plain"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 50 50
  u32 0
end
resource 'Tmpl' 914
  u32 0x19A140   i16 30  u16 0  i16 0 0 0  u32 0x50616E45  u8 0  str "Nowhere"
  u32 0x198840   i16 14  u16 0  u32 0  i16 0 0 10 10
  u32 0
end
)";

class PanelBoxTemplates : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The member scripts: one answers the state 4 (hidden), one the state 1 (disabled).
        const std::string scripts =
            ScriptsAsResources(AssembleScripts("script 930\nhandler 5\n  push int16 4\n  end\n"
                                               "script 931\nhandler 5\n  push int16 1\n  end\n"));
        Compile("Vorlano.rrc", {{kMainModuleName, std::string(kPanelSource) + scripts}});
        TResourceDict::LoadDict();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        auto* service = static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
        ASSERT_TRUE(service);
        previous = ExchangeViewFactory(service);
        TPanelBoxCache::Instance().Clear();
    }
    void TearDown() override {
        // The cache was built from this test's resources: the next user builds it again.
        TPanelBoxCache::Instance().Clear();
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        ResourceTest::TearDown();
    }
    std::vector<std::u16string> Names(CPanelBox* box) {
        std::vector<std::u16string> names;
        for (int32_t i = 1; i <= box->PanelCount(); ++i)
            names.push_back(box->PanelName(i));
        return names;
    }
    Sorvex::IConstructorService* previous = nullptr;
};

// A controller that stands for a panel: it names its template and the panel, and records
// what it is told.
class XRecordingController final : public IPanelController {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_IPanelController) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }
    uint32_t TemplateTag(CPanelBox*) override { return kControlledPanelKey; }
    bool Name(CPanelBox*, CStr* out) override {
        *out = CStr(u"Controlled");
        return true;
    }
    CView* MakePanel(CPanelBox*, int32_t index) override {
        made.push_back(index);
        return nullptr; // the box builds it from the template
    }
    void PanelShown(CPanelBox*, int32_t index, bool shown) override {
        told.emplace_back(index, shown);
    }
    std::vector<int32_t> made;
    std::vector<std::pair<int32_t, bool>> told;

private:
    int32_t count = 1;
};

TEST_F(PanelBoxTemplates, TheCacheListsEachFamilyByOrderThenNameAndKeepsStrayPanels) {
    TPanelBoxCache& cache = TPanelBoxCache::Instance();
    auto names = [&](uint32_t family) {
        std::vector<std::u16string> out;
        if (const std::vector<uint16_t>* members = cache.Family(family))
            for (uint16_t m : *members)
                out.push_back(cache.Name(cache.MemberAt(m).nameIndex));
        return out;
    };
    EXPECT_EQ(names(kFamily), (std::vector<std::u16string>{u"First", u"Second", u"Beta"}));
    // A template of two families is in both, as the same member.
    EXPECT_EQ(names(kOtherFamily), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(cache.Family(kEmptyFamily), nullptr);
    // A template of no family is a member all the same, measured by its root view.
    const TPanelMember* stray = cache.Member(PanelMemberKey(1, 914));
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(cache.Name(stray->nameIndex), u"Nowhere");
    const TPanelMember* beta = cache.Member(PanelMemberKey(1, 913));
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->panelTag, 0x50616E44u);
    EXPECT_GT(beta->height, beta->width);
    EXPECT_EQ(beta->width & 0xFFFF, 0);
}

TEST_F(PanelBoxTemplates, AHeaderThatRunsPastItsBytesIsNoPanelTemplate) {
    // "Ab": a header of family 0x11223344, order 5, icon 6, script 7, panel tag 'PanX'.
    const std::vector<uint8_t> good = {0x40, 0xA1, 0x19, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x05, 0x00,
                                       0x06, 0x00, 0x07, 0x00, 0x58, 0x6E, 0x61, 0x50, 0x04, 0x44,
                                       0x33, 0x22, 0x11, 0x06, 0x00, 0x80, 0x41, 0x00, 0x62, 0x00};
    TPanelTemplateHeader header;
    ASSERT_TRUE(TPanelBoxCache::ReadHeader(good.data(), good.size(), &header));
    EXPECT_EQ(header.order, 5);
    EXPECT_EQ(header.iconId, 6);
    EXPECT_EQ(header.scriptId, 7);
    EXPECT_EQ(header.panelTag, 0x50616E58u);
    EXPECT_EQ(header.families, (std::vector<uint32_t>{0x11223344}));
    EXPECT_EQ(header.name, u"Ab");
    struct TCase {
        const char* what;
        size_t at;
        uint8_t byte;
        size_t length;
    };
    const TCase cases[] = {
        {"cut inside the name", 0, 0x40, good.size() - 1},
        {"cut inside the families", 0, 0x40, 21},
        {"another format", 0, 0x41, good.size()},
        {"a family count past the end", 18, 0x7C, good.size()},
        {"a name longer than its bytes", 23, 0x20, good.size()},
        {"a name without its encoding", 25, 0x00, good.size()},
        {"a four-byte count past the end", 18, 0xC0, good.size()},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.at] = c.byte;
        bytes.resize(c.length);
        EXPECT_FALSE(TPanelBoxCache::ReadHeader(bytes.data(), bytes.size(), &header)) << c.what;
    }
}

TEST_F(PanelBoxTemplates, TheTabsShowTheFamilysPanelsAndKeepEachPanelOnceBuilt) {
    TempRef<CView> window(CView::CreateFromTemplate(kWindowKey, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(window);
    CView* found = window->FindSubViewWithTag(kTabsTag, nullptr, kFindHiddenToo);
    ASSERT_TRUE(found && found->IsA(kCTabControlClassTag));
    auto* tabs = static_cast<CTabControl*>(found);
    CPanelBox* box = tabs->PanelBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->SuperView(), tabs);
    EXPECT_EQ(tabs->TabTitles(), (std::vector<std::u16string>{u"First", u"Second", u"Beta"}));
    ASSERT_EQ(tabs->PageCount(), 3);

    // The first panel is shown: its views are in the box, no other panel is built yet.
    EXPECT_EQ(tabs->Selected(), 1);
    EXPECT_EQ(box->ShownIndex(), 1);
    CView* first = box->ShownView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SuperView(), box);
    EXPECT_NE(box->FindSubViewWithTag(kFirstTextTag, nullptr, 0), nullptr);
    EXPECT_EQ(box->FindSubViewWithTag(kSecondTextTag, nullptr, kFindHiddenToo), nullptr);
    EXPECT_EQ(box->Entry(2)->view, nullptr);

    // Choosing the second tab builds the second panel and shows it in place of the first.
    tabs->SelectPage(2);
    EXPECT_EQ(tabs->Selected(), 2);
    EXPECT_EQ(box->ShownIndex(), 2);
    CView* second = box->ShownView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->SuperView(), box);
    EXPECT_EQ(first->SuperView(), nullptr);
    EXPECT_NE(box->FindSubViewWithTag(kSecondTextTag, nullptr, 0), nullptr);
    EXPECT_EQ(box->FindSubViewWithTag(kFirstTextTag, nullptr, kFindHiddenToo), nullptr);
    // The shown panel takes the box's size at its origin.
    EXPECT_EQ(second->Size().x, box->Size().x);
    EXPECT_EQ(second->Location().x, 0);

    // Back to the first: the panel built before comes back, not a new one.
    tabs->SelectPage(1);
    EXPECT_EQ(box->ShownView(), first);
    EXPECT_EQ(box->Entry(2)->view, second);
    // The shown panel as the box's property.
    TValue shown;
    ASSERT_EQ(box->GetProperty(kPropShownPanel, &shown, nullptr, false), 0);
    EXPECT_EQ(shown.GetIndex(), 1);
    const TValue third(kTypeIndex, uintptr_t{3});
    box->SetProperty(kPropShownPanel, &third, nullptr);
    EXPECT_EQ(box->ShownIndex(), 3);
    // An index without an entry hides the shown panel and shows none.
    box->SetPanel(7);
    EXPECT_EQ(box->ShownIndex(), 0);
    EXPECT_EQ(box->ShownView(), nullptr);
    EXPECT_EQ(box->SubViewCount(), 0);
    // The box asks for the largest member's size.
    float width = 0;
    float height = 0;
    box->DesiredSize(&width, &height);
    EXPECT_FLOAT_EQ(width, 380.0F);
    EXPECT_FLOAT_EQ(height, 360.0F);
    if (window->IsA(kCWindowClassTag)) static_cast<CWindow*>(window.Get())->CloseWindow(0);
}

TEST_F(PanelBoxTemplates, AControllerNamesItsPanelAndHearsWhenItIsShownAndHidden) {
    TempRef<CPanelBox> box(
        new CPanelBox(nullptr, nullptr, nullptr, 0, kOtherFamily, {}, 0, 0, 0, 0, 0));
    ASSERT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    auto* controller = new XRecordingController;
    TempRef<IVLUnknown> keep(controller);
    {
        TValue value(static_cast<IVLUnknown*>(controller));
        ASSERT_TRUE(box->AddPanelFromValue(&value, 3, nullptr));
    }
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Controlled"}));
    box->SetPanel(3);
    EXPECT_EQ(controller->made, (std::vector<int32_t>{3}));
    ASSERT_NE(box->ShownView(), nullptr);
    box->SetPanel(1);
    box->SetPanel(3);
    EXPECT_EQ(controller->told,
              (std::vector<std::pair<int32_t, bool>>{{3, true}, {3, false}, {3, true}}));
    // Built once: showing it again made nothing new.
    EXPECT_EQ(controller->made.size(), 1u);
    // A value that names no template adds nothing.
    const TValue nothing(kTypeTag, uintptr_t{0x7E0B52FF});
    EXPECT_FALSE(box->AddPanelFromValue(&nothing, 0, nullptr));
    EXPECT_EQ(box->PanelCount(), 3);
}

TEST_F(PanelBoxTemplates, RemovingPanelsKeepsTheShownOneAndNeverEmptiesTheBox) {
    TempRef<CPanelBox> box(new CPanelBox(nullptr, nullptr, nullptr, 0, kFamily, {}, 0, 0, 0, 0, 0));
    ASSERT_EQ(box->PanelCount(), 3);
    box->SetPanel(3);
    CView* beta = box->ShownView();
    box->RemovePanel(1);
    EXPECT_EQ(box->ShownIndex(), 2);
    EXPECT_EQ(box->ShownView(), beta);
    box->RemovePanel(2);
    EXPECT_EQ(box->ShownIndex(), 0);
    EXPECT_EQ(box->PanelCount(), 1);
    box->RemovePanel(1);
    EXPECT_EQ(box->PanelCount(), 1);
}

TEST_F(PanelBoxTemplates, AnEmptyFamilyGivesAnEmptyBoxOfItsOwnSizeOrTheFollowingDefaults) {
    const TRect frame(0, 0, 200 << 16, 100 << 16);
    struct TCase {
        uint16_t flags;
        float width;
        float height;
    };
    const TCase cases[] = {
        {0, 200.0F, 100.0F},
        {kPanelBoxWidthFollowsPanel, kPanelFollowingWidth, 100.0F},
        {kPanelBoxHeightFollowsPanel, 200.0F, kPanelFollowingHeight},
    };
    for (const TCase& c : cases) {
        TempRef<CPanelBox> box(
            new CPanelBox(nullptr, nullptr, &frame, 0, kEmptyFamily, {}, 0, 0, 0, c.flags, 0));
        EXPECT_EQ(box->PanelCount(), 0);
        EXPECT_EQ(box->CurrentPanel(), 0);
        float width = 0;
        float height = 0;
        box->DesiredSize(&width, &height);
        EXPECT_FLOAT_EQ(width, c.width) << c.flags;
        EXPECT_FLOAT_EQ(height, c.height) << c.flags;
    }
}

TEST_F(PanelBoxTemplates, GivenMembersKeepTheirOrderAndCommonPropertiesAreShared) {
    TempRef<CPanelBox> box(
        new CPanelBox(nullptr, nullptr, nullptr, 0, kEmptyFamily, {913, 911}, 0, 0, 0, 0, 0));
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Beta", u"First"}));
    TValue out;
    EXPECT_EQ(box->GetCommonProperty(0x7D02A, &out), kStatusRefused);
    const TValue red(kTypeInt32, uintptr_t{7});
    box->SetCommonProperty(0x7D02A, &red);
    ASSERT_EQ(box->GetCommonProperty(0x7D02A, &out), 0);
    EXPECT_EQ(out.GetInt32(), 7);
    box->RemoveCommonProperty(0x7D02A);
    EXPECT_EQ(box->GetCommonProperty(0x7D02A, &out), kStatusRefused);
}

TEST_F(PanelBoxTemplates, AChoiceNamesItsPanelByIndexTemplateOrRecordWithItsSelector) {
    TempRef<CPanelBox> box(new CPanelBox(nullptr, nullptr, nullptr, 0, kFamily, {}, 0, 0, 0, 0, 0));
    ASSERT_EQ(box->PanelCount(), 3);
    struct TCase {
        const char* what;
        TValue value;
        int32_t panel;
    };
    const TCase cases[] = {
        {"an index", TValue(kTypeIndex, uintptr_t{2}), 2},
        {"an index without entry", TValue(kTypeIndex, uintptr_t{4}), 0},
        {"a template's tag", TValue(kTypeTag, uintptr_t{kSecondPanelKey}), 2},
        {"an unknown tag", TValue(kTypeTag, uintptr_t{0x7E0B52FE}), 0},
        {"nothing", TValue(), 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(box->GetPanelFromValue(&c.value), c.panel) << c.what;
    // Nothing selects a panel yet.
    EXPECT_EQ(box->FindPanel(), 0);
    // A record names the panel and brings the selector value: the first panel whose panel tag
    // it holds is the one found.
    TRecord choice(kTypeRecord);
    TValue three(kTypeIndex, uintptr_t{3});
    choice.SetElement(kElemPanelChoice, &three, true);
    TValue selector;
    selector.AddToList(kTypeTag, uintptr_t{0x7E0B52FD}, true);
    selector.AddToList(kTypeTag, uintptr_t{0x50616E42}, true); // "Second"'s panel tag
    choice.SetElement(kElemPanelSelectorValue, &selector, true);
    EXPECT_EQ(box->GetPanelFromValue(&choice), 3);
    EXPECT_EQ(box->FamilyTagInList(0x50616E42), 2);
    EXPECT_EQ(box->FindPanel(), 2);
}

// A provider of panels: its elements are template tags; its list object tells of the changes.
class XTagProvider final : public IPanelListProvider {
public:
    explicit XTagProvider(std::vector<uint32_t> t) : tags(std::move(t)), list(new CObject) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_IPanelListProvider || iid == IID_IVLProperty) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) override {
        if (tag == kPropListCount && !parameter) {
            out->Set(kTypeIndex, static_cast<uintptr_t>(tags.size()));
            return 0;
        }
        if (tag != kPropPanelListElement || !parameter) return kStatusRefused;
        const int32_t i = parameter->GetIndex();
        if (i < 1 || i > static_cast<int32_t>(tags.size())) return kStatusRefused;
        out->Set(kTypeTag, uintptr_t{tags[static_cast<size_t>(i - 1)]});
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }
    CObject* ListObject() override { return list; }

    void Tell(int32_t kind, int32_t index) {
        TListChangeInfo info;
        info.kind = kind;
        info.index = index;
        info.Send(list);
    }
    void Insert(int32_t at, uint32_t tag) {
        tags.insert(tags.begin() + (at - 1), tag);
        Tell(kListChangeInserted, at);
    }
    void Remove(int32_t at) {
        tags.erase(tags.begin() + (at - 1));
        Tell(kListChangeDeleted, at);
    }
    std::vector<uint32_t> tags;

private:
    ~XTagProvider() { list->Release(); }
    CObject* list;
    int32_t count = 1;
};

// A target whose selector property lists panel tags.
class CSelectorTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kSelectorProperty) {
            for (uint32_t t : selector) out->AddToList(kTypeTag, uintptr_t{t}, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    static constexpr uint32_t kSelectorProperty = 0x7E0B52A0;
    std::vector<uint32_t> selector;
};

TEST_F(PanelBoxTemplates, TheSelectorOfThePanelsTargetChoosesThePanelAndItsChangesChooseAgain) {
    TempRef<CPanel> panel(new CPanel);
    TempRef<CSelectorTarget> target(new CSelectorTarget);
    target->selector = {0x50616E44}; // "Beta"
    panel->SetTarget(target.Get(), nullptr);
    TempRef<CPanelBox> box(new CPanelBox(nullptr, panel.Get(), nullptr, 0, kFamily, {},
                                         CSelectorTarget::kSelectorProperty, 0, 0, 0, 0));
    EXPECT_EQ(box->CurrentPanel(), 3);
    EXPECT_TRUE(box->BoxFlags() & kPanelBoxObserveTarget);
    // The target changes its selector and says so: the box reads it again and chooses anew.
    target->selector = {0x7E0B52FF, 0x50616E42}; // an unknown tag, then "Second"
    TMessage notice(kMsgChanged, nullptr, 0);
    TValue sender(kTypeObjectPtr, reinterpret_cast<uintptr_t>(target.Get()));
    notice.SetElement(0x3B027, &sender, true);
    TValue tag(kTypeTag, uintptr_t{kChangeNoticePanelStates});
    notice.SetElement(kElemDirectObject, &tag, true);
    EXPECT_EQ(box->ChangedNotification(&notice, target.Get(), kChangeNoticePanelStates), 0);
    EXPECT_EQ(box->ShownIndex(), 2);
    // A selector that names no offered panel shows nothing.
    target->selector = {0x7E0B52FF};
    box->ChangedNotification(&notice, target.Get(), kChangeNoticePanelStates);
    EXPECT_EQ(box->ShownIndex(), 0);
    panel->RemoveSubView(box.Get(), 0);
}

TEST_F(PanelBoxTemplates, MemberScriptsHideOrDisableTheirPanels) {
    TempRef<CPanelBox> box(
        new CPanelBox(nullptr, nullptr, nullptr, 0, kScriptedFamily, {}, 0, 0, 0, 0, 0));
    // State 4 leaves its member out; state 1 lists it, disabled.
    ASSERT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Greyed", u"Plain"}));
    EXPECT_TRUE(box->HandleDisabled());
    EXPECT_EQ(box->Entry(1)->state, 1);
    EXPECT_EQ(box->Entry(2)->state, 0);
    // The shown panel then answers the enabled entries, and the shown one last.
    box->SetPanel(2);
    TValue shown;
    ASSERT_EQ(box->GetProperty(kPropShownPanel, &shown, nullptr, false), 0);
    std::vector<int32_t> indices;
    TValueListIterator it(&shown, true);
    TValue* each = nullptr;
    while (it.PlusPlus(&each))
        indices.push_back(each->GetIndex());
    EXPECT_EQ(indices, (std::vector<int32_t>{2, 2}));
    // A disabled panel shown is no current choice: the box chooses again (nothing here, as no
    // selector names a panel).
    box->SetPanel(1);
    EXPECT_EQ(box->CurrentPanel(), 0);
}

TEST_F(PanelBoxTemplates, AProvidersListGivesTheMembersAndTheBoxFollowsItsChanges) {
    TempRef<CPanelBox> box(
        new CPanelBox(nullptr, nullptr, nullptr, 0, kEmptyFamily, {}, 0, 0, 0, 0, 0));
    ASSERT_EQ(box->PanelCount(), 0);
    auto* provider = new XTagProvider({kSecondPanelKey, kFirstPanelKey, kControlledPanelKey});
    provider->AddRef();
    TempRef<IVLUnknown> keep(provider);
    box->UseProvider(provider);
    // In the provider's order.
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Second", u"First", u"Beta"}));
    box->SetPanel(1);
    CView* first = box->PanelView(2);
    // The shown panel 1 goes: panel 2 is shown first, and stays shown as the new panel 1.
    provider->Remove(1);
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"First", u"Beta"}));
    EXPECT_EQ(box->ShownIndex(), 1);
    EXPECT_EQ(box->ShownView(), first);
    // An insertion takes its place; the shown panel keeps its own.
    provider->Insert(1, kSecondPanelKey);
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Second", u"First", u"Beta"}));
    EXPECT_EQ(box->ShownIndex(), 2);
    EXPECT_EQ(box->ShownView(), first);
    // Removing the shown last panel shows the one before it.
    box->SetPanel(3);
    provider->Remove(3);
    EXPECT_EQ(box->ShownIndex(), 2);
    // A reset reads the list again and shows the same index.
    provider->tags = {kControlledPanelKey, kFirstPanelKey};
    provider->Tell(kListChangeAll, 0);
    EXPECT_EQ(Names(box.Get()), (std::vector<std::u16string>{u"Beta", u"First"}));
    EXPECT_EQ(box->ShownIndex(), 2);
    // The only panel is never removed.
    provider->Remove(1);
    EXPECT_EQ(box->PanelCount(), 1);
    provider->Remove(1);
    EXPECT_EQ(box->PanelCount(), 1);
    box->UseProvider(nullptr);
}

} // namespace
