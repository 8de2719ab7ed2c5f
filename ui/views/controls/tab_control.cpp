/*
 * Shows one of several pages beneath a row of tabs and keeps the tab row, the visible page and the
 * attached command in step. The pages are either direct sub-views, built from consecutively
 * numbered templates, or the panels of one embedded panel box, which takes precedence once
 * panelBox is set. TabTitles works out the tabs afresh at each call, and its size bounds both
 * ShowPage and SelectPage. A user's choice goes through SelectPage, which performs the command;
 * set-up, templates and property writes go through ShowPage, which does not. Setup reads the
 * command first, then rebuilds the names, then shows the page.
 */
#include "ui/views/controls/tab_control.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/streams/item_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/str_spec.h"
#include "ui/views/controls/panel_box.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/hierarchy_info.h"

#include <algorithm>

TClass CTabControl::sClass(kCTabControlClassTag, kCControlClassTag, 0, &CTabControl::RegisterClass);
TClass CPanelPage::sClass(kCPanelPageClassTag, kCControlClassTag, 0, &CPanelPage::RegisterClass);

namespace {

// A list command's entries are marked: state byte 1.
constexpr uint16_t kTabEntryMarked = 1;
// Just the low byte of an entry's state is compared, so a state of 0x0101 still counts as marked:
// 0x0101 & 0x00FF is 1.
constexpr uint16_t kTabEntryStateMask = 0x00FF;

// Without a record the page keeps its default state. TempRef lets the page go if reading the
// template throws; Forget passes the reference on to the caller.
CObject* MakeTemplatePanelPage(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CPanelPage> page(new CPanelPage(nullptr));
    if (record) page->TakeTemplateValues(record);
    return page.Forget();
}

CObject* MakeTemplateTabControl(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CTabControl> tabs(new CTabControl(nullptr));
    if (record) {
        tabs->TakeTemplateValues(record);
        TResSpec context;
        TemplateResourceContext(record, &context);
        // The pages have to exist before ShowPage runs, because without a command the tab count is
        // the number of sub-views made here.
        tabs->MakePages(static_cast<int16_t>(TemplateElement(record, kElemTabFirstPage, 0)),
                        TemplateElement(record, kElemTabPageCount, 0), context);
        // A stored 0 or negative number is raised to 1. A number above the tab count is ignored by
        // ShowPage, which leaves no tab selected.
        tabs->ShowPage(std::max(TemplateElement(record, kElemTabShown, 1), 1));
    }
    return tabs.Forget();
}

CObject* MakeTemplatePanelTabControl(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CTabControl> tabs(new CTabControl(nullptr));
    if (record) {
        tabs->TakeTemplateValues(record);
        // No ShowPage follows here, because MakePanelBox ends by showing the box's current panel.
        tabs->MakePanelBox(TemplateTagElement(record, kElemPanelFamily),
                           static_cast<uint16_t>(TemplateElement(record, kElemCtlControlFlags, 0)));
    }
    return tabs.Forget();
}

} // namespace

void CPanelPage::RegisterClass() {
    EnterControlMaker(kCPanelPageClassTag, &MakeTemplatePanelPage);
}

void CPanelPage::HierachyChange(THierachyInfo* info, int32_t kind) {
    // The native page is made on entering a panel box and not in the constructor, since the
    // superview decides whether one is needed. Once impl is set, later moves between boxes keep
    // the same native page.
    if (kind == kHierachyAdded && !impl && CObject::IsA(SuperView(), kCPanelBoxClassTag)) {
        // A native page that joined the page already serves; else one is made.
        TempRef<IVLUnknown> joined(AcquireInterface(IID_IPanelPageImpl));
        if (joined) {
            impl = static_cast<IPanelPageImpl*>(joined.Get());
        } else {
            impl = static_cast<IPanelPageImpl*>(
                MakeViewImplementation(this, kPanelPageImplTag, IID_IPanelPageImpl, "CPanelPage"));
            // Attach is called just for a native page made here; one that had already joined the
            // aggregate is taken as it is.
            impl->Attach(this, ControlFlags());
        }
    }
    // The base class hears of the change last, when impl is already in place.
    CControl::HierachyChange(info, kind);
}

bool CPanelPage::HasFeature(uint32_t feature) {
    if (feature == kFeatureControlParent) return true;
    if (feature == kFeatureHoldsControls) return impl == nullptr;
    return CControl::HasFeature(feature);
}

void CTabControl::RegisterClass() {
    EnterControlMaker(kCTabControlClassTag, &MakeTemplateTabControl);
    // One class has two makers. The tag of the construction chooses between pages built from
    // templates and an embedded panel box.
    EnterControlMaker(kPanelTabControlConstructor, &MakeTemplatePanelTabControl);
}

void CTabControl::MakePanelBox(uint32_t familyTag, uint16_t boxControlFlags) {
    // A control embeds one box for good: a second call returns at once, even with another family
    // tag.
    if (panelBox) return;
    const TRect frame(0, 0, Size().x, Size().y);
    TempRef<CPanelBox> box(new CPanelBox(this, this, &frame, 0, familyTag, {}, 0, 0, 0,
                                         boxControlFlags, kViewFlagsFlexible));
    // The constructor was already given this control as its parent, so the box is added only if it
    // is not yet a sub-view; otherwise it would be entered twice.
    if (box->SuperView() != this) AddSubView(box.Get(), nullptr, 0);
    // panelBox must be set before ShowPage, which would otherwise treat the box as an ordinary
    // sub-view page and not switch its panels.
    panelBox = box.Get();
    const int32_t chosen = panelBox->CurrentPanel();
    ShowPage(chosen > 0 ? chosen : 1);
}

// This can differ from TabCount. With a list command of 5 entries over 3 sub-views there are 5
// tabs and 3 pages, and Page(4) is null.
int32_t CTabControl::PageCount() {
    return panelBox ? panelBox->PanelCount() : SubViewCount();
}

CTabControl::CTabControl(const CObject* owner) : CControl(owner) {
    MakeImpl();
}

// The panel box is not released here: MakePanelBox gave up its own reference, and the view
// hierarchy keeps the box.
CTabControl::~CTabControl() {
    ReleaseImplementation(impl);
    if (names) names->Release();
}

// When no constructor is registered, impl stays null for the control's whole life, which is why
// ShowPage and RefreshNames test it before use.
void CTabControl::MakeImpl() {
    // The platform's tab view where the window layer makes one; a posed window shows the tabs
    // with a host control of its own.
    if (!gConstructorList || gConstructorList->FindConstructor(kTabControlImplTag) <= 0) return;
    impl = static_cast<ITabControlImpl*>(
        RequireImplementation(kTabControlImplTag, IID_ITabControlImpl));
    impl->Attach(this, ControlFlags());
}

void CTabControl::MakePages(int16_t firstPage, int32_t count, const TResSpec& context) {
    if (firstPage == 0) return;
    // A negative count becomes 0 and makes no pages; a count of 40 becomes 32.
    count = std::clamp(count, 0, kLargestTabPageCount);
    for (int32_t k = 0; k < count; ++k) {
        // Template numbers run on from the first: with firstPage 200, the third page (k = 2) is
        // template 202.
        const auto id = static_cast<int16_t>(firstPage + k);
        const RItem item = context.file ? RItem(kResTypeTemplate, id, context.file)
                                        : RItem(kResTypeTemplate, id, context.domain);
        if (item.IsEmpty()) return;
        CView* page = nullptr;
        try {
            TResSpec from{};
            item.GetResourceAccess(&from);
            TempRef<TStream> stream(new TItemStream(&item));
            page = CView::CreateFromStream(stream.Get(), from, this);
        } catch (CException* e) {
            // The pages end at the first template that is missing or cannot be made.
            e->Release();
            // Pages added in earlier rounds stay, so a failure at the third template leaves a
            // control with two pages.
            return;
        }
        if (!page) return;
        TempRef<CView> hold(page);
        // Whatever position the template gave, each page starts at the control's origin, so the
        // pages lie over one another until ShowPage hides all but one.
        page->SetLocation(TPoint(0, 0));
        AddSubView(page, nullptr, 0);
    }
}

std::vector<std::u16string> CTabControl::TabTitles() {
    std::vector<std::u16string> titles;
    if (CCommand* c = Command()) {
        CCommand::TCommandInfo info;
        info.requestKind = kInfoListForm;
        c->GetInfo(this, &info);
        // The first GetInfo names no entry and yields the count in itemBase; the loop then asks
        // for entries 1 to itemBase. A list command without entries returns an empty list here and
        // does not fall back to the page titles.
        if (info.kind & kCommandHasVariants) {
            for (int16_t i = 1; i <= info.itemBase; ++i) {
                CCommand::TCommandInfo entry;
                TStrSpec name;
                entry.requestKind = kInfoListForm;
                entry.item = i;
                entry.name = &name;
                c->GetInfo(this, &entry);
                CStr text;
                name.AsString(&text);
                titles.push_back(text.ToUTF16());
            }
            return titles;
        }
    }
    if (panelBox) {
        const int32_t panels = panelBox->PanelCount();
        for (int32_t i = 1; i <= panels; ++i)
            titles.push_back(panelBox->PanelName(i));
        return titles;
    }
    const int32_t count = SubViewCount();
    for (int32_t i = 1; i <= count; ++i) {
        CView* page = Index2SubView(i);
        // A page that is not a control still adds an empty title, so that title n keeps belonging
        // to page n.
        titles.push_back(page && page->IsA(kCControlClassTag)
                             ? static_cast<CControl*>(page)->Title().ToUTF16()
                             : std::u16string());
    }
    return titles;
}

CView* CTabControl::Page(int32_t n) {
    if (panelBox) return panelBox->PanelView(n);
    return n >= 1 && n <= SubViewCount() ? Index2SubView(n) : nullptr;
}

void CTabControl::ShowPage(int32_t n) {
    // The bound is the number of tabs, not of pages, and working it out asks the command again
    // when there is one.
    if (n < 1 || n > TabCount()) return;
    selected = n;
    if (panelBox) {
        panelBox->SetPanel(n);
        if (impl) impl->SelectTab(n);
        return;
    }
    const int32_t count = SubViewCount();
    for (int32_t i = 1; i <= count; ++i)
        // Shown through the view layer, so that the pages' platform parts follow.
        if (CView* page = Index2SubView(i)) page->SetVisible(i == n);
    if (impl) impl->SelectTab(n);
}

void CTabControl::SelectPage(int32_t n) {
    // Choosing the tab already shown stops here, so the command is not performed a second time.
    if (n < 1 || n > TabCount() || n == selected) return;
    ShowPage(n);
    // The command runs after the page has changed, so code it calls already sees n from
    // Selected().
    if (CCommand* c = Command()) c->Perform(this, nullptr, static_cast<int16_t>(n), 0);
}

void CTabControl::RefreshNames() {
    const std::vector<std::u16string> titles = TabTitles();
    // The list is made once and then edited in place, so a pointer taken from Names() stays the
    // current list across set-ups.
    if (!names) names = new CStrList(this, static_cast<int32_t>(titles.size()), 0);
    for (size_t i = 0; i < titles.size(); ++i) {
        const CStr text(titles[i].c_str());
        const auto at = static_cast<int32_t>(i + 1);
        if (at <= names->Count())
            names->ReplaceAt(at, text);
        else
            names->InsertBefore(at, text);
    }
    // Surplus names go from the end, which leaves the earlier positions alone: with 4 names and 2
    // titles, entries 1 and 2 are replaced, then 4 and 3 are deleted.
    while (names->Count() > static_cast<int32_t>(titles.size()))
        names->DeleteAt(names->Count());
    if (impl) {
        impl->SetTabs(names);
        if (selected > 0) impl->SelectTab(selected);
    }
}

void CTabControl::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (CCommand* c = Command()) {
        // This comes before the GetInfo calls, so that they ask the command after its target has
        // been settled.
        if ((ControlFlags() & kControlPanelTarget) && Panel()) UsePanelTarget(c, Panel());
        // The marked entry of a list command is the tab shown.
        CCommand::TCommandInfo info;
        info.requestKind = kInfoListForm;
        c->GetInfo(this, &info);
        if (info.kind & kCommandHasVariants)
            for (int16_t i = 1; i <= info.itemBase; ++i) {
                CCommand::TCommandInfo entry;
                uint16_t state = 0;
                entry.requestKind = kInfoListForm;
                entry.item = i;
                entry.state = &state;
                c->GetInfo(this, &entry);
                // The loop does not stop at a match, so the last marked entry wins: with 2 and 4
                // marked, tab 4 is selected. With none marked, the earlier selection stays.
                if ((state & kTabEntryStateMask) == kTabEntryMarked) selected = i;
            }
    }
    RefreshNames();
    // ShowPage is used instead of SelectPage so that a set-up never performs the command.
    if (selected > 0) ShowPage(selected);
}

int32_t CTabControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlValue) {
        if (out) out->AddToList(kTypeInt16, uintptr_t{static_cast<uint16_t>(selected)}, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CTabControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropControlValue) {
        if (!value || value->IsEmpty()) return kStatusBadParameter;
        const int32_t before = selected;
        ShowPage(value->GetInt32());
        // A number outside the tabs leaves the selection alone and returns 0, the same answer as
        // writing the number already selected.
        return selected != before ? kStatusChanged : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}
