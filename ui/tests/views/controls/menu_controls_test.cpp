// The item and value boxes, the button manager, the radio bar and the pop-down menu: what they
// take from their command, the values they send, the buttons they make and what they hand to
// their platform parts.
#include "ui/views/controls/item_box.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/controls/radio_bar.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/tests/kernel_fixture.h"
#include "ui/scripts/script.h"
#include "ui/tests/scripts/script_block.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A list command of `count` items: item i has the icon 100 + i when `icons` (but item
// `iconless`), and item `marked` is its current value; when `choosing`, the item performed
// becomes the value. It records its performs and answers a title and a value.
class CListCommand : public CCommand {
public:
    // Item 0 asks about the command as a whole and gets its kind and item count; another number
    // asks about that item and gets its icon and state. The title and value are answered in both
    // cases. With icons on, iconless 3 and marked 2, item 2 answers icon 102 and state 1, and item
    // 3 answers icon 0 and state 0.
    void GetInfo(CObject*, TCommandInfo* info) override {
        ++infos;
        if (info->item == 0) {
            // Without listing the kind stays as the caller set it, yet itemBase is still filled in
            // below. A control therefore has to tell from the kind, not from the count, whether
            // there is a list.
            if (listing)
                info->kind =
                    static_cast<uint16_t>(kCommandHasVariants | (icons ? kInfoKindItemIcons : 0));
            info->itemBase = count;
        } else {
            if (info->resource)
                info->resource->id =
                    icons && info->item != iconless ? int16_t(100 + info->item) : 0;
            if (info->state) *info->state = info->item == marked ? 1 : 0;
        }
        // An empty title leaves the caller's name untouched, which is how a test plays a command
        // that has no title to offer.
        if (info->name && !title.empty()) {
            TempRef<CStr> text(CStr::Create(title.c_str()));
            const TValue named(text.Get(), kCStrClassTag);
            info->name->Set(&named, true);
        }
        if (info->value && !value.empty()) {
            TempRef<CStr> text(CStr::Create(value.c_str()));
            // The caller's value may already hold something, so it is disposed of before it is
            // overwritten.
            info->value->Dispose();
            const TValue v(text.Get(), kCStrClassTag);
            *info->value = v;
        }
    }
    int32_t Available(CObject*) override { return available; }
    // Adds one entry to performs and one to contexts per call, so the same index in both means the
    // same call. The text stays empty when the parameter is null, empty or has no string form.
    // With choosing set, the next GetInfo reports the performed item as the current one.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item, uint16_t) override {
        std::string text;
        if (parameter && !parameter->IsEmpty())
            if (TempRef<CStr> s{parameter->AcquireStr()}) text = s->ToUTF8();
        performs.emplace_back(item, text);
        contexts.push_back(context);
        if (choosing) marked = item;
        return 0;
    }

    int16_t count = 3;
    int16_t marked = 0;
    // Items count from 1, so 0 means that no item lacks its icon.
    int16_t iconless = 0;
    bool choosing = false;
    bool listing = true;
    bool icons = false;
    // Tests set this to 0 to see how a control shows a command that can't be used.
    int32_t available = 1;
    std::string title;
    std::string value;
    int32_t infos = 0;
    std::vector<std::pair<int16_t, std::string>> performs;
    // Plain pointers without references, meant for comparing with the control that performed the
    // command.
    std::vector<CObject*> contexts;
};

// The radio bar's platform stand-in: the items and states it was given.
class CFakeRadioBarImpl final : public CObject, public IRadioBarImpl {
public:
    // Controls make their platform part themselves, so a test reaches the newest one through this
    // pointer. It holds no reference.
    static inline CFakeRadioBarImpl* last = nullptr;
    CFakeRadioBarImpl() { last = this; }
    // Clears the pointer only if it still names this object; an older part that dies after a newer
    // one was made must not wipe out the newer one's entry.
    ~CFakeRadioBarImpl() override {
        if (last == this) last = nullptr;
    }
    // The reference is added before the pointer is handed out, so the caller has one to release.
    // The cast matters because the object has two bases and the interface part may lie at another
    // address than the object.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IRadioBarImpl) return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return static_cast<IRadioBarImpl*>(this);
    }
    // Both bases are counted through these two methods; forwarding to CObject keeps a single
    // count, whichever base a caller holds.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    // Answering true reports success, and the extra number is kept so that a test can compare it
    // with the option the bar was made with.
    bool Init(CView* v, int32_t, int16_t extra, uintptr_t) override {
        view = v;
        extraStates = extra;
        return true;
    }
    // Starts a fresh set of items: the old icons go, and every state becomes -1, which differs
    // from the 0 and 1 the command answers. A state that was never set therefore shows up in a
    // comparison. targetsSet counts how often the bar rebuilt its items.
    void SetTarget(IVLUnknown* t, int32_t count) override {
        target = t;
        ++targetsSet;
        icons.clear();
        states.assign(static_cast<size_t>(count), -1);
    }
    // Icons are appended in the order they come, so position 0 is item 1; a missing icon is noted
    // as 0.
    void AddItem(const TResSpec* icon) override { icons.push_back(icon ? icon->id : 0); }
    // Items count from 1 and the vector from 0, so item 2 lands in states[1]. An index outside the
    // current set is ignored.
    void SetItemState(int32_t index, int16_t state) override {
        if (index >= 1 && index <= static_cast<int32_t>(states.size()))
            states[static_cast<size_t>(index - 1)] = state;
    }
    CView* view = nullptr;
    IVLUnknown* target = nullptr;
    int16_t extraStates = 0;
    int32_t targetsSet = 0;
    std::vector<int16_t> icons;
    std::vector<int16_t> states;
};

// The pop-down menu's platform stand-in.
class CFakePopDownImpl final : public CObject, public IPopDownMenuImpl {
public:
    static inline CFakePopDownImpl* last = nullptr;
    CFakePopDownImpl() { last = this; }
    ~CFakePopDownImpl() override {
        if (last == this) last = nullptr;
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IPopDownMenuImpl) return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return static_cast<IPopDownMenuImpl*>(this);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    // Keeps the menu's id, or 0 when no menu is given, and counts the calls so that a test can
    // tell one attachment from several.
    void Attach(CControl*, uint32_t f, CObject*, const TResSpec* menu) override {
        flags = f;
        menuId = menu ? menu->id : 0;
        ++attached;
    }
    // Keeps every command in order, so the last entry is the one in force.
    void SetCommand(CCommand* c) override { commands.push_back(c); }
    bool IsEmpty() override { return false; }
    uint32_t flags = 0;
    int16_t menuId = 0;
    int32_t attached = 0;
    std::vector<CCommand*> commands;
};

// The pop-up menu's platform stand-in: whether it lists nothing, and the title width given.
class CFakePopUpImpl final : public CObject, public IENumPopUpMenuImpl {
public:
    static inline CFakePopUpImpl* last = nullptr;
    // Shared by all these fakes, so a test can switch it without holding one. For the same reason
    // the fixture has to reset it between tests.
    static inline bool empty = false;
    CFakePopUpImpl() { last = this; }
    ~CFakePopUpImpl() override {
        if (last == this) last = nullptr;
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IENumPopUpMenuImpl) return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return static_cast<IENumPopUpMenuImpl*>(this);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void Attach(CControl*, uint32_t, uintptr_t) override {}
    void SetCommand(CCommand*) override {}
    void UpdateItems() override { ++updates; }
    // Answers the width in whole units by dropping the fraction: a fixed-point 40.0 gives 40.
    int32_t SetTitleWidth(Fixed width) override {
        titleWidth = width;
        return width >> 16;
    }
    bool IsEmpty() override { return empty; }
    int32_t updates = 0;
    Fixed titleWidth = 0;
};

// The two parameters are unused; they are there to match the factory type that EnterFakeImpl
// takes.
CObject* MakeFakePopUpImpl(uintptr_t, uintptr_t) {
    return new CFakePopUpImpl;
}

CObject* MakeFakeRadioBarImpl(uintptr_t, uintptr_t) {
    return new CFakeRadioBarImpl;
}
CObject* MakeFakePopDownImpl(uintptr_t, uintptr_t) {
    return new CFakePopDownImpl;
}

// Every test gets the general control fakes from SetUp, while those for the radio bar and the
// menus are entered only by tests that ask for them. The helpers build controls without parent or
// frame, so that the command and the flags decide the outcome.
class MenuControlsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        EnterFakeControlImpls();
    }
    // Has to run before the control under test is made, because the control creates its platform
    // part during construction and looks up the factory then.
    void WithPlatformBars() {
        EnterFakeImpl(kRadioBarImplTag, &MakeFakeRadioBarImpl);
        EnterFakeImpl(kPopDownMenuImplTag, &MakeFakePopDownImpl);
        EnterFakeImpl(kPopupMenuImplTag, &MakeFakePopUpImpl);
        CFakePopUpImpl::empty = false;
    }
    void TearDown() override {
        // Reset here as well, since a test that ends early at a failed assertion would otherwise
        // leave the flag set for the next one.
        CFakePopUpImpl::empty = false;
        KernelTest::TearDown();
    }
    static TempRef<CValueBox> ValueBox(CCommand* command, uint16_t flags = 0) {
        return TempRef<CValueBox>(new CValueBox(nullptr, nullptr, nullptr, 0, 0, nullptr, command,
                                                0, nullptr, nullptr, nullptr, 0, flags, 0,
                                                nullptr));
    }
    // The native option is what the platform part receives as its extra number in Init.
    static TempRef<CRadioBar> RadioBar(CCommand* command, int16_t nativeOption = 0) {
        return TempRef<CRadioBar>(new CRadioBar(nullptr, nullptr, nullptr, 0, 0, nullptr, command,
                                                0, nullptr, nullptr, nullptr, nativeOption, 0, 0, 0,
                                                nullptr));
    }
    // The local reference ends when this returns, so callers rely on the value to keep the string
    // alive by itself.
    static TValue Text(const char* s) {
        TempRef<CStr> text(CStr::Create(s));
        return TValue(text.Get(), kCStrClassTag);
    }
};

// Whether the control is disabled, as it or its platform part keeps it.
bool Unavailable(CControl* control) {
    TValue out;
    control->HandleGetProp(kPropUnavailable, &out, nullptr, false);
    return out.GetBoolean();
}

// Gives three kinds of answer: an empty string for an empty value, the text where there is one,
// and "?" for a value that can't be read as a string. The last keeps such a value from passing for
// an empty box.
std::string ShownValue(CControl* box) {
    TValue out;
    box->GetProperty(kPropControlValue, &out, nullptr, false);
    if (out.IsEmpty()) return "";
    TempRef<CStr> s(out.AcquireStr());
    return s ? s->ToUTF8() : "?";
}

// Follows the dirty flag through both ways of setting a value. SetValue acts for the user: a new
// value is performed through the command and the flag is clear afterwards. NewValue acts for the
// program and leaves the flag clear.
TEST_F(MenuControlsTest, AValueBoxSendsAChangedValueOnceThroughItsCommand) {
    TempRef<CListCommand> command(new CListCommand);
    TempRef<CValueBox> box = ValueBox(command.Get());
    const TValue red = Text("red");
    box->SetValue(&red, nullptr);
    box->SetValue(&red, nullptr);
    ASSERT_EQ(command->performs.size(), 1u) << "the same value again sends nothing";
    EXPECT_EQ(command->performs[0].second, "red");
    EXPECT_EQ(command->contexts[0], box.Get());
    EXPECT_FALSE(box->ControlFlags() & kControlDirty) << "clean once sent";
    EXPECT_EQ(ShownValue(box.Get()), "red");
    // A value from the program is kept clean and never sent back.
    const TValue blue = Text("blue");
    box->NewValue(&blue);
    EXPECT_EQ(ShownValue(box.Get()), "blue");
    // Nothing is dirty at this point, so an explicit send finds nothing to do and the count stays
    // at the one perform from "red".
    box->SendValue();
    EXPECT_EQ(command->performs.size(), 1u);
}

TEST_F(MenuControlsTest, AValueBoxTakesItsCommandsValueOrShowsNothingWhileItIsUnavailable) {
    TempRef<CListCommand> command(new CListCommand);
    command->value = "12 pt";
    TempRef<CValueBox> box = ValueBox(command.Get());
    box->Setup(0);
    EXPECT_EQ(ShownValue(box.Get()), "12 pt");
    EXPECT_FALSE(Unavailable(box.Get()));
    EXPECT_TRUE(command->performs.empty()) << "a value that arrives is not sent";
    // The command changes without telling the box; the second Setup is what makes the box ask
    // again.
    command->available = 0;
    box->Setup(0);
    // The command still holds "12 pt", so the empty display comes from its being unavailable and
    // not from a missing value.
    EXPECT_EQ(ShownValue(box.Get()), "");
    EXPECT_TRUE(Unavailable(box.Get()));
}

TEST_F(MenuControlsTest, AnItemBoxTakesItsTitleFromItsCommandUnlessItHasNone) {
    TempRef<CListCommand> command(new CListCommand);
    command->title = "Spacing";
    // The three rows give the order of precedence: an empty title falls back to the command's, a
    // given title wins over it, and kControlNoTitle suppresses even a given one.
    struct Case {
        const char* given;
        uint16_t flags;
        const char* shown;
    } cases[] = {{"", 0, "Spacing"}, {"Margins", 0, "Margins"}, {"Margins", kControlNoTitle, ""}};
    for (const Case& c : cases) {
        const CStr given(c.given);
        TempRef<CItemBox> box(new CItemBox(nullptr, nullptr, nullptr, 0, 0, nullptr, command.Get(),
                                           0, nullptr, &given, 0, c.flags, 0, nullptr));
        EXPECT_EQ(box->Title().ToUTF8(), c.shown) << c.given;
        EXPECT_TRUE(box->ControlFlags() & kControlItemBoxCommand);
        EXPECT_TRUE(box->HasFeature(kFeatureItemBox1));
        const TValue on(kTypeBoolean, uintptr_t{1});
        // The property describes what the control is, so setting it is refused with a status,
        // whatever the title and flags.
        EXPECT_EQ(box->SetProperty(kPropItemBoxFlag, &on, nullptr), kStatusValueFixed);
    }
    command->available = 0;
    TempRef<CItemBox> box(new CItemBox(nullptr, nullptr, nullptr, 0, 0, nullptr, command.Get(), 0,
                                       nullptr, nullptr, 0, 0, 0, nullptr));
    box->Setup(0);
    EXPECT_TRUE(Unavailable(box.Get()));
}

// The manager builds its buttons lazily, at the first call that needs them. The checks of Built
// must therefore come before SubViewCount, which sets off the building.
TEST_F(MenuControlsTest, AButtonManagerMakesOneRadioButtonPerItemWhenItsButtonsAreAskedFor) {
    TempRef<CListCommand> command(new CListCommand);
    command->count = 4;
    command->icons = true; // but the manager is told to make radio buttons
    TempRef<CButtonManager> manager(new CButtonManager(nullptr, nullptr, nullptr, 0, 0, nullptr,
                                                       command.Get(), 0, nullptr, nullptr, nullptr,
                                                       0, 7, kControlRadioButtonsOnly, 0, nullptr));
    EXPECT_FALSE(manager->Built());
    TempRef<TViewIterator> peek(manager->SubViews(0x2, nullptr));
    EXPECT_FALSE(manager->Built()) << "bit 0x2 looks without building";
    ASSERT_EQ(manager->SubViewCount(), 4);
    for (int32_t i = 1; i <= 4; ++i) {
        CView* button = manager->Index2SubView(i);
        ASSERT_TRUE(button && button->IsA(kCRadioButtonClassTag));
        // All buttons share the one command, so the choice index is what tells them apart; it runs
        // from 1 like the positions.
        EXPECT_EQ(static_cast<CRadioButton*>(button)->ChoiceIndex(), i);
        EXPECT_EQ(static_cast<CRadioButton*>(button)->Command(), command.Get());
    }
    // The index of a button and the button at an index, as messages to the manager.
    TMessage index(kMsgSubViewIndex, nullptr);
    const TValue third(kTypeObjectPtr, reinterpret_cast<uintptr_t>(manager->Index2SubView(3)));
    // AddElement takes a pointer to a non-const value, hence the cast.
    index.AddElement(kElemSubView, const_cast<TValue*>(&third), true);
    index.SetReceiver(manager.Get());
    EXPECT_EQ(manager->Message(&index), 0);
    // The answer comes back in the message that carried the question, under another element, and
    // the reference returned by the lookup is released by its holder.
    TempRef<TValue> answered(index.LookupElement(kElemSubViewIndex));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->GetInt32(), 3);
    TMessage at(kMsgSubViewAtIndex, nullptr);
    const TValue two(kTypeInt16, uintptr_t{2});
    at.AddElement(kElemSubViewIndex, const_cast<TValue*>(&two), true);
    at.SetReceiver(manager.Get());
    EXPECT_EQ(manager->Message(&at), 0);
    TempRef<TValue> view(at.LookupElement(kElemSubView));
    ASSERT_TRUE(view);
    // Compared by address with the button the direct call returns, so both ways must lead to the
    // same view and not just to one like it.
    EXPECT_EQ(view->ObjectPayload(), manager->Index2SubView(2));
}

// The items whose buttons are on, each button set up as its command's change notice does.
std::vector<int16_t> ItemsOn(CContainer* manager) {
    // Collects item numbers, not positions. When item 3 has no button, position 3 holds item 4,
    // and that button being on gives {4}. The cast below presumes that the manager's buttons are
    // icon controls.
    std::vector<int16_t> on;
    for (int32_t i = 1; i <= manager->SubViewCount(); ++i) {
        auto* button = static_cast<CIconControl*>(manager->Index2SubView(i));
        // The button asks its command again here, so the result reflects the command's present
        // choice and not what was last shown.
        button->DoSetup(0);
        if (button->State() & kIconStateOn) on.push_back(button->Index());
    }
    return on;
}

// Positions and item numbers drift apart once an item is skipped, and this test keeps the two
// separate throughout. It then moves the choice in two ways, by a click and from the program, and
// expects the buttons to follow the command each time.
TEST_F(MenuControlsTest, AButtonManagerMakesAnIconButtonPerItemWithAnIconAndShowsTheChoice) {
    TempRef<CListCommand> command(new CListCommand);
    command->count = 4;
    command->icons = true;
    command->iconless = 3;
    command->marked = 2;
    command->choosing = true;
    TempRef<CButtonManager> manager(new CButtonManager(
        nullptr, nullptr, nullptr, 0, 0, nullptr, command.Get(), 0, nullptr, nullptr, nullptr, 0, 0,
        kControlButtonOption | kControlIconOption, 0, nullptr));
    ASSERT_EQ(manager->SubViewCount(), 3) << "the item without an icon gets no button";
    // Maps position to item: the third button stands for item 4 and so carries icon 104.
    const int16_t items[] = {1, 2, 4};
    for (int32_t i = 1; i <= 3; ++i) {
        CView* view = manager->Index2SubView(i);
        ASSERT_TRUE(view && view->IsA(kCIconControlClassTag)) << i;
        auto* button = static_cast<CIconControl*>(view);
        const int16_t item = items[i - 1];
        EXPECT_EQ(button->Index(), item);
        EXPECT_EQ(button->Icon().id, 100 + item);
        EXPECT_EQ(button->Command(), command.Get());
        EXPECT_EQ(button->SuperView(), manager.Get());
        // An exact comparison: the manager's icon option arrives at the button as
        // kIconControlOption, the button option is passed on, and no other flag may be set.
        EXPECT_EQ(button->ControlFlags(), kControlButtonOption | kIconControlOption);
        // The cast yields null if the button got some other platform part, which the next check
        // reports before the pointer is used.
        auto* impl = dynamic_cast<CFakeIconImpl*>(button->Impl());
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->icon, 100 + item) << "the platform shows the item's icon";
        EXPECT_EQ(impl->initFlags & kIconControlOption, kIconControlOption);
        EXPECT_EQ((impl->state & kIconStateOn) != 0, item == 2) << "on from the start: the value";
        // Side by side, none over another.
        EXPECT_GT(button->Size().x, 0);
        // The first button has no left neighbour. For the others the left edge must be at or
        // beyond the neighbour's right edge, so touching is allowed.
        if (i > 1) {
            EXPECT_GE(button->Location().x, manager->Index2SubView(i - 1)->Location().x +
                                                manager->Index2SubView(i - 1)->Size().x);
        }
    }
    EXPECT_EQ(ItemsOn(manager.Get()), (std::vector<int16_t>{2}));
    // A click performs the command with the button's item; the others go off.
    static_cast<CIconControl*>(manager->Index2SubView(3))->Click(0, 1, 0);
    ASSERT_EQ(command->performs.size(), 1u);
    // The click went to position 3, so 4 shows that the button sends its item number.
    EXPECT_EQ(command->performs[0].first, 4);
    EXPECT_EQ(command->performs[0].second, "") << "the item alone, no value";
    EXPECT_EQ(command->contexts[0], manager->Index2SubView(3));
    // The perform moved the command's choice from 2 to 4; the button of item 2 goes off because it
    // reads that choice again.
    EXPECT_EQ(ItemsOn(manager.Get()), (std::vector<int16_t>{4}));
    // The program changes the value: the choice moves.
    command->marked = 1;
    EXPECT_EQ(ItemsOn(manager.Get()), (std::vector<int16_t>{1}));
    command->marked = 3; // the item without a button
    EXPECT_TRUE(ItemsOn(manager.Get()).empty());
    // Without control flag 0x4000 the platform is given no icon option.
    TempRef<CButtonManager> plain(new CButtonManager(nullptr, nullptr, nullptr, 0, 0, nullptr,
                                                     command.Get(), 0, nullptr, nullptr, nullptr, 0,
                                                     0, 0, 0, nullptr));
    // The command still has its icons, so three icon buttons are made here too; the flag changes
    // only what they pass to the platform.
    ASSERT_EQ(plain->SubViewCount(), 3);
    EXPECT_EQ(static_cast<CControl*>(plain->Index2SubView(1))->ControlFlags(), 0);
}

TEST_F(MenuControlsTest, AButtonManagerWithoutACommandOrWithoutButtonsHasNone) {
    TempRef<CListCommand> command(new CListCommand);
    command->listing = false;
    struct Case {
        CCommand* command;
        uint16_t flags;
    } cases[] = {{nullptr, 0}, {command.Get(), kControlNoButtons}, {command.Get(), 0}};
    // Covers a missing command, a manager told to have no buttons, and a command that lists
    // nothing.
    for (const Case& c : cases) {
        TempRef<CButtonManager> manager(new CButtonManager(nullptr, nullptr, nullptr, 0, 0, nullptr,
                                                           c.command, 0, nullptr, nullptr, nullptr,
                                                           0, 0, c.flags, 0, nullptr));
        // Counting comes first because it sets off the building. A build that yields no button
        // still counts as done, so Built must be true afterwards.
        EXPECT_EQ(manager->SubViewCount(), 0);
        EXPECT_TRUE(manager->Built());
    }
}

TEST_F(MenuControlsTest, ARadioBarHandsItsItemsToThePlatformAndRebuildsThemWhenTheirNumberChanges) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    command->icons = true;
    command->marked = 2;
    // The option 1 given here is the number expected in extraStates below.
    TempRef<CRadioBar> bar = RadioBar(command.Get(), 1);
    CFakeRadioBarImpl* impl = CFakeRadioBarImpl::last;
    ASSERT_TRUE(impl && bar->Impl());
    EXPECT_EQ(impl->view, bar.Get());
    EXPECT_EQ(impl->extraStates, 1);
    // The bar draws buttons of its own only where the platform gave it no part, and here it has
    // one.
    EXPECT_FALSE(bar->HasFeature(kFeatureOwnButtons));
    bar->Setup(0);
    EXPECT_EQ(impl->icons, (std::vector<int16_t>{101, 102, 103}));
    EXPECT_EQ(impl->states, (std::vector<int16_t>{0, 1, 0}));
    // The same number of items again keeps them; another number makes them anew.
    bar->Setup(0);
    // The count of targets stays at 1 because the number of items, not the call to Setup, decides
    // on a rebuild.
    EXPECT_EQ(impl->targetsSet, 1);
    // Going from 3 items to 5 forces the rebuild, and the choice moves along with it to show that
    // the states are sent anew for the new set.
    command->count = 5;
    command->marked = 5;
    bar->Setup(0);
    EXPECT_EQ(impl->targetsSet, 2);
    EXPECT_EQ(bar->ItemCount(), 5);
    EXPECT_EQ(impl->icons, (std::vector<int16_t>{101, 102, 103, 104, 105}));
    EXPECT_EQ(impl->states, (std::vector<int16_t>{0, 0, 0, 0, 1}));
    // The item the user chooses reaches the command, performed for the bar.
    ASSERT_TRUE(impl->target);
    // Plays the platform's side: it asks the target it was given for the perform interface and
    // calls that. The cast is valid because the interface was requested by its own id.
    TempRef<ICommandPerform> perform(
        static_cast<ICommandPerform*>(impl->target->AcquireInterface(IID_ICommandPerform)));
    ASSERT_TRUE(perform);
    perform->Perform(bar.Get(), nullptr, 4, 0);
    ASSERT_EQ(command->performs.size(), 1u);
    EXPECT_EQ(command->performs[0].first, 4);
    EXPECT_EQ(command->contexts[0], bar.Get());
    // A command that lists nothing clears the bar.
    command->listing = false;
    bar->Setup(0);
    EXPECT_EQ(bar->ItemCount(), 0);
    // The fake drops its icons only in SetTarget, so an empty list also proves that the bar set
    // its target again.
    EXPECT_TRUE(impl->icons.empty());
}

TEST_F(MenuControlsTest, ARadioBarWithoutThePlatformsBarDrawsItsOwnButtons) {
    // A platform that makes no bar.
    EnterFakeImpl(kRadioBarImplTag, [](uintptr_t, uintptr_t) -> CObject* { return nullptr; });
    TempRef<CListCommand> command(new CListCommand);
    command->icons = true;
    TempRef<CRadioBar> bar = RadioBar(command.Get());
    EXPECT_EQ(bar->Impl(), nullptr);
    EXPECT_TRUE(bar->HasFeature(kFeatureOwnButtons));
    bar->Setup(0);
    EXPECT_EQ(bar->ItemCount(), 3);
    // An assertion, because the loop goes on to fetch three buttons by position.
    ASSERT_EQ(bar->SubViewCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        CView* button = bar->Index2SubView(i);
        ASSERT_TRUE(button && button->IsA(kCIconControlClassTag));
        EXPECT_EQ(static_cast<CIconControl*>(button)->Index(), i);
    }
}

TEST_F(MenuControlsTest, APopDownMenuTitlesItselfFromItsCommandAndTellsItsPlatformPart) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    command->title = "Insert";
    const CStr empty("");
    const TResSpec menu{1110, nullptr, nullptr};
    TempRef<CPopDownMenu> button(new CPopDownMenu(nullptr, nullptr, nullptr, 0, command.Get(), 0,
                                                  nullptr, &empty, &menu, 0, nullptr, 0, 0,
                                                  nullptr));
    EXPECT_EQ(button->Title().ToUTF8(), "Insert") << "an empty title counts as none";
    // Taken before the second menu is made, which would put its own part in this place.
    CFakePopDownImpl* impl = CFakePopDownImpl::last;
    ASSERT_TRUE(impl && button->Impl());
    EXPECT_EQ(impl->attached, 1);
    EXPECT_EQ(impl->menuId, 1110);
    EXPECT_EQ(button->AcquireTitleGraphic(), nullptr);
    // A new command reaches the platform part.
    TempRef<CListCommand> other(new CListCommand);
    const TValue next(other.Get(), kCCommandClassTag);
    button->SetProperty(kPropControlCommand, &next, nullptr);
    ASSERT_FALSE(impl->commands.empty());
    // Only the last entry is compared, as the menu may have passed on its first command before.
    EXPECT_EQ(impl->commands.back(), other.Get());
    // Control flag 0x2000 keeps the command's title off.
    TempRef<CPopDownMenu> bare(new CPopDownMenu(nullptr, nullptr, nullptr, 0, command.Get(), 0,
                                                nullptr, nullptr, nullptr, 0, nullptr,
                                                kControlNoCommandTitle, 0, nullptr));
    EXPECT_EQ(bare->Title().ToUTF8(), "");
}

// An empty title counts as none and is replaced by the command's, unless the flag forbids it. The
// width of 40 must reach the platform part in either case, whether or not there is a title to
// show.
TEST_F(MenuControlsTest, AnEnumerationPopUpTitlesItselfFromItsCommandUnlessTold) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    command->title = "Size";
    const CStr empty("");
    struct Case {
        const CStr* title;
        uint16_t flags;
        const char* shown;
    } cases[] = {{&empty, 0, "Size"}, {nullptr, kControlNoCommandTitle, ""}};
    for (const Case& c : cases) {
        TempRef<CENumPopUpMenu> menu(
            new CENumPopUpMenu(nullptr, nullptr, nullptr, 0, IntToFixed(40), command.Get(), 0,
                               nullptr, 0, nullptr, c.title, 0, c.flags, 0, nullptr));
        EXPECT_EQ(menu->Title().ToUTF8(), c.shown);
        ASSERT_TRUE(CFakePopUpImpl::last);
        EXPECT_EQ(CFakePopUpImpl::last->titleWidth, IntToFixed(40));
    }
    // A title set to a value without a string leaves none, and still counts as a change.
    TempRef<CENumPopUpMenu> menu(new CENumPopUpMenu(nullptr, nullptr, nullptr, 0, 0, command.Get(),
                                                    0, nullptr, 0, nullptr, nullptr, 0, 0, 0,
                                                    nullptr));
    const TValue number(kTypeInt16, uintptr_t{5});
    // The title was "Size", taken from the command, so replacing it with nothing is a real change
    // even though the number 5 supplies no text.
    EXPECT_EQ(menu->SetProperty(kPropControlTitle, &number, nullptr), kStatusChanged);
    EXPECT_EQ(menu->Title().ToUTF8(), "");
}

TEST_F(MenuControlsTest, AnEnumerationPopUpThatListsNothingIsUnavailable) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    TempRef<CENumPopUpMenu> menu(new CENumPopUpMenu(nullptr, nullptr, nullptr, 0, 0, command.Get(),
                                                    0, nullptr, 0, nullptr, nullptr, 0, 0, 0,
                                                    nullptr));
    // Set after the menu was made, so the menu learns of it only through the change notice that
    // follows.
    CFakePopUpImpl::empty = true;
    EXPECT_EQ(menu->ChangeNotice(), 0);
    EXPECT_TRUE(Unavailable(menu.Get()));
    // A lower bound, because the menu may also have updated its items while it was made.
    EXPECT_GE(CFakePopUpImpl::last->updates, 1);
    CFakePopUpImpl::empty = false;
    // The same menu becomes available again, so the earlier state is worked out anew at each
    // notice and does not stick.
    menu->ChangeNotice();
    EXPECT_FALSE(Unavailable(menu.Get()));
}

TEST_F(MenuControlsTest, MenuControlsInAFloatingPaletteTakeItsTextStyleUnlessGivenOne) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    // Of the two window kinds only 111 is expected to lend its text style; 10 serves as the
    // contrast and leaves index 0.
    for (int8_t kind : {int8_t{10}, int8_t{111}}) {
        TempRef<CWindow> window(new CWindow(nullptr, kind));
        TempRef<CPopDownMenu> plain(new CPopDownMenu(nullptr, window.Get(), nullptr, 0,
                                                     command.Get(), 0, nullptr, nullptr, nullptr, 0,
                                                     nullptr, 0, 0, nullptr));
        TempRef<CPopDownMenu> styled(new CPopDownMenu(nullptr, window.Get(), nullptr, 0,
                                                      command.Get(), 0, nullptr, nullptr, nullptr,
                                                      3, nullptr, 0, 0, nullptr));
        // The plus sign turns the 8-bit kind into an int, which is printed as a number and not as
        // a character.
        EXPECT_EQ(plain->TextStyleIndex(), kind == 111 ? kPaletteControlTextStyle : 0) << +kind;
        EXPECT_FALSE(plain->StyleFromWindow());
        EXPECT_EQ(styled->TextStyleIndex(), 3) << "its own style is kept";
        // The window lets go of both menus while all three are alive. The test's references then
        // end in reverse order, the menus before the window.
        window->RemoveAllSubViews(false);
    }
}

// The message's own tag selects the constructor, and a parent and a command are all it carries;
// everything else about the menu is left to that constructor.
TEST_F(MenuControlsTest, TheShortConstructorMakesAnEnumerationPopUpForACommand) {
    WithPlatformBars();
    TempRef<CListCommand> command(new CListCommand);
    TempRef<CContainer> parent(new CContainer);
    TMessage creation(kENumPopUpShortConstructor, nullptr);
    const TValue into(kTypeObjectPtr, reinterpret_cast<uintptr_t>(parent.Get()));
    creation.AddElement(kElemCtlParent, const_cast<TValue*>(&into), true);
    const TValue c(command.Get(), kCCommandClassTag);
    creation.AddElement(kElemCtlCommand, const_cast<TValue*>(&c), true);
    TempRef<CObject> made(gConstructorList->Construct(&creation));
    ASSERT_TRUE(made && made->IsA(kCENumPopUpMenuClassTag));
    auto* menu = static_cast<CENumPopUpMenu*>(made.Get());
    EXPECT_EQ(menu->Command(), command.Get());
    EXPECT_EQ(menu->SuperView(), parent.Get());
    // The parent gives up the menu while both are alive; the references of the test end after
    // that.
    parent->RemoveAllSubViews(false);
}

// Splits the path of a changed value into its two steps and lets a script take each in turn. In
// neither may the command perform, but the dirty flag differs: it stays set when the script takes
// the change and is cleared when it takes the sending.
TEST_F(MenuControlsTest, AScriptThatTakesTheChangeOrTheSendingKeepsTheCommandFromPerforming) {
    TempRef<CListCommand> command(new CListCommand);
    // One handler serves both scripts, so they differ only in the event it is entered for.
    TCode handled;
    handled.PushInt32(1).Op(0);
    // Event 0x08 (bit 3): the changed value is the script's; then event 0x100 (bit 8): so is
    // its sending.
    TempRef<CScript> onChange(TScriptBlock().Entry(3, 0, handled).Make());
    TempRef<CScript> onSend(TScriptBlock().Entry(8, 0, handled).Make());
    TempRef<CValueBox> box = ValueBox(command.Get());
    box->SetScript(onChange.Get());
    const TValue red = Text("red");
    box->SetValue(&red, nullptr);
    EXPECT_TRUE(command->performs.empty());
    EXPECT_TRUE(box->ControlFlags() & kControlDirty) << "not sent yet";
    // The value left dirty by the first half is what the second half sends, so the order of the
    // two matters: with a clean box SendValue would have nothing to send and the script would not
    // be put to the test.
    box->SetScript(onSend.Get());
    box->SendValue();
    EXPECT_TRUE(command->performs.empty());
    EXPECT_FALSE(box->ControlFlags() & kControlDirty) << "clean once the script took it";
}

} // namespace
