// The statistics settings' behaviour: it takes the list of its panel's target when shown, keeps
// every edit in its cache, answers cached values before the components' own, and writes the
// edits to the components only when the dialog is performed.
#include "desktop/windows/stat_settings_dialog.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/ind_list.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A component that keeps one statistics setting.
class CCountedComponent : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    // A null out is accepted: the status is still 0, so a caller can ask whether the setting is
    // answered without taking its value.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropCountsInStatistics) return CObject::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(kTypeBoolean, counts ? 1u : 0u);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropCountsInStatistics) return CObject::SetProperty(tag, value, parameter);
        // Counted on each write, even one that leaves the value as it was, so a test can tell one
        // write from several.
        ++sets;
        // A null value turns the setting off.
        counts = value && value->GetBoolean();
        return kStatusFlagChanged;
    }
    bool counts = true;
    int sets = 0;
};
TClass CCountedComponent::sClass(ClassId(0xF3660), kCObjectClassTag, 0,
                                 &CCountedComponent::RegisterClass);

// The components the list's filter answers for (set by the fixture, cleared after it).
std::vector<CCountedComponent*> sComponents;

// Elements are numbered from 1: with two components, index 2 reads sComponents[1], while 0 and 3
// return false, as does a request with any other code.
bool ComponentsFilter(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || data->index < 1 ||
        data->index > static_cast<int32_t>(sComponents.size()))
        return false;
    CCountedComponent* component = sComponents[static_cast<size_t>(data->index - 1)];
    // This tag asks for the element itself, so the answer is a token holding the component and not
    // one of its properties.
    if (data->tag == 0x7D11A) {
        TToken token(component, nullptr);
        if (data->value) data->value->AddToList(&token, true, true);
        data->result = 0;
        return true;
    }
    // The component's own status travels in result. The true returned below only says that the
    // filter dealt with the request, even where that status is an error.
    data->result = component->GetProperty(data->tag, data->value, nullptr, false);
    return true;
}

// A document that answers its list of components with statistics settings.
class CStatDocument : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Without a list the request falls through to CObject, which is how a test makes the
        // target stop answering one.
        if (tag != kPropStatisticsList || !list)
            return CObject::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(list, kCIndListClassTag);
        return 0;
    }
    CIndList* list = nullptr;
};
TClass CStatDocument::sClass(ClassId(0xF3661), kCObjectClassTag, 0, &CStatDocument::RegisterClass);

class StatSettingsHandlerTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        for (int i = 0; i < 2; ++i)
            components.push_back(new CCountedComponent);
        // The filter reads this copy of the bare pointers; the references stay with the fixture,
        // which releases them in TearDown.
        sComponents = components;
        list = new CIndList(nullptr, nullptr, 0, 0, 0, 0);
        list->SetFilter(&ComponentsFilter);
        list->InsertInOrder(1);
        list->InsertInOrder(2);
        document = new CStatDocument;
        document->list = list;
        panel = new CPanel;
        panel->SetPanelFlags(kPanelDelaysCommands);
        panel->SetTarget(document, nullptr);
        handler = new CStatSettingsDlgHandler(panel, nullptr);
    }
    void TearDown() override {
        // Hiding comes first, while the panel, document and list the handler works with still
        // exist.
        handler->VisibilityWillChange(false);
        handler->Release();
        panel->Release();
        document->Release();
        list->Release();
        for (CCountedComponent* c : components)
            c->Release();
        // The pointers left here are released by now; emptied, the vector makes the filter refuse
        // every index.
        sComponents.clear();
        DispatchTest::TearDown();
    }
    // Reads through the handler and not the component, so a cached edit shows up here before it is
    // written.
    bool Counts(int32_t element) {
        TValue number(kTypeIndex, static_cast<uint32_t>(element));
        TValue out;
        EXPECT_EQ(handler->GetProperty(kPropCountsInStatistics, &out, &number, false), 0);
        return out.GetBoolean();
    }
    void SetCounts(int32_t element, bool on) {
        TValue number(kTypeIndex, static_cast<uint32_t>(element));
        TValue value(kTypeBoolean, on ? 1u : 0u);
        // The handler reports a change although the edit has only reached its cache.
        EXPECT_EQ(handler->SetProperty(kPropCountsInStatistics, &value, &number),
                  kStatusFlagChanged);
    }
    // Sends the message on which the handler writes its cached edits to the components.
    void Perform() {
        TMessage perform(0x71014, handler);
        EXPECT_EQ(handler->Message(&perform), 0);
    }

    std::vector<CCountedComponent*> components;
    CIndList* list = nullptr;
    CStatDocument* document = nullptr;
    CPanel* panel = nullptr;
    CStatSettingsDlgHandler* handler = nullptr;
};

TEST_F(StatSettingsHandlerTest, ShowingTakesTheTargetsList) {
    EXPECT_LT(handler->GetProperty(kPropStatisticsList, nullptr, nullptr, false), 0);
    handler->VisibilityWillChange(true);
    EXPECT_EQ(handler->EditedList(), list);
    TValue self;
    EXPECT_EQ(handler->GetProperty(kPropStatisticsList, &self, nullptr, false), 0);
    // The handler answers itself and not the list it took, so reads made through this answer meet
    // the cache first.
    EXPECT_EQ(self.ObjectPayload(), handler);
    // Nothing is cached yet, so this is the component's own value, which starts as true.
    EXPECT_TRUE(Counts(1));
}

TEST_F(StatSettingsHandlerTest, EditsStayInTheCacheUntilPerformed) {
    handler->VisibilityWillChange(true);
    SetCounts(1, false);
    SetCounts(1, true);
    SetCounts(1, false); // replaces the earlier edits of the same element
    SetCounts(2, false);
    // Four edits leave two entries, one for each element.
    EXPECT_EQ(handler->CachedEdits(), 2u);
    EXPECT_FALSE(Counts(1));
    EXPECT_FALSE(Counts(2));
    EXPECT_TRUE(components[0]->counts); // not yet written
    EXPECT_EQ(components[0]->sets, 0);

    Perform();
    EXPECT_FALSE(components[0]->counts);
    EXPECT_FALSE(components[1]->counts);
    // Three edits of element 1 end in a single write, with the last value.
    EXPECT_EQ(components[0]->sets, 1);
    EXPECT_EQ(handler->CachedEdits(), 0u);
}

TEST_F(StatSettingsHandlerTest, AHandlerGoneWithoutPerformingChangesNothing) {
    handler->VisibilityWillChange(true);
    SetCounts(2, false);
    // Hiding without performing must drop the edit, not write it.
    handler->VisibilityWillChange(false);
    EXPECT_TRUE(components[1]->counts);
    EXPECT_EQ(components[1]->sets, 0);
}

TEST_F(StatSettingsHandlerTest, ATargetChangeTakesTheListAnewOrDropsIt) {
    handler->VisibilityWillChange(true);
    // The fixture's own list pointer is untouched, so TearDown still releases the list.
    document->list = nullptr; // the target answers no list any more
    TMessage notice(kMsgChanged, handler);
    TValue which(kTypeTag, 0x91019);
    // The direct object says what changed; for this tag the handler asks its target for the list
    // again and, given none, lets go of the old one.
    notice.SetElement(kElemDirectObject, &which, true);
    EXPECT_EQ(handler->Message(&notice), 0);
    EXPECT_EQ(handler->EditedList(), nullptr);
    // With no list the handler refuses the property, just as it did before it was first shown.
    EXPECT_LT(handler->GetProperty(kPropStatisticsList, nullptr, nullptr, false), 0);
}

} // namespace
