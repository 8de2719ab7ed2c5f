#include "ui/views/controls/panel_box.h"

#include "components/commands/command_target.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/lists/list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/resources/resource_dict.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "core/kernel/module_resources.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/panels/panel.h"

#include <algorithm>

TClass CPanelBox::sClass(kCPanelBoxClassTag, kCControlClassTag, 0, &CPanelBox::RegisterClass);

namespace {

constexpr uint32_t kElemChangedObject = 0x3B027;
constexpr int32_t kStatusLetBaseSee = 0x3B018;
constexpr int32_t kStatusChangedValue = 0x3C028;
// The change notice of an object that goes away.
constexpr uint32_t kNoticeGoingAway = 0x3C019;

uintptr_t SetPanelHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CPanelBox*>(self)->SetPanelMsg(message));
}

uintptr_t PanelChangedHandler(CObject* self, TMessage* message, uintptr_t change) {
    TempRef<TValue> sender(message ? message->LookupElement(kElemChangedObject) : nullptr);
    return static_cast<uintptr_t>(static_cast<CPanelBox*>(self)->ChangedNotification(
        message, sender ? sender->ObjectPayload() : nullptr, static_cast<uint32_t>(change)));
}

CObject* MakeTemplatePanelBox(uintptr_t argument) {
    TMessage* message = reinterpret_cast<TMessage*>(argument);
    TMessage* record = ConstructionRecord(message);
    TMessage* from = record ? record : message;
    const uint32_t family = TemplateTagElement(from, kElemPanelFamily);
    const auto flags = static_cast<uint16_t>(TemplateElement(from, kElemCtlControlFlags, 0));
    TempRef<CPanelBox> box(new CPanelBox(nullptr, nullptr, nullptr, 0, family, {}, 0, 0, 0, flags,
                                         kViewFlagsFlexible));
    if (record) box->TakeTemplateValues(record);
    return box.Forget();
}

// The template that a tag names in the resource dictionary: its module and id.
bool TemplateOfTag(uint32_t tag, int16_t* id, CDomain** domain) {
    TResSpec spec{};
    if (TResourceDict::Get(tag, &spec) != kResTypeTemplate || spec.id == 0) return false;
    *id = spec.id;
    *domain = spec.domain ? spec.domain : BaseDomain();
    return true;
}

} // namespace

std::vector<uint32_t> TagsOf(const TValue* list) {
    std::vector<uint32_t> tags;
    TValueListIterator it(list, true);
    TValue* each = nullptr;
    while (it.PlusPlus(&each)) {
        try {
            tags.push_back(each->GetTag());
        } catch (CException* e) {
            // An element that is no tag is passed by.
            e->Release();
        }
    }
    return tags;
}

uint32_t TemplateTagElement(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    if (!value || value->IsEmpty()) return 0;
    try {
        return value->GetTag();
    } catch (CException* e) {
        // An element that is no tag names no family.
        e->Release();
        return 0;
    }
}

uintptr_t PanelListChangedHandler(CObject* self, uintptr_t sender, uintptr_t record) {
    auto* box = static_cast<CPanelBox*>(self);
    for (auto* r = TListChangeInfo::FirstChange(reinterpret_cast<TListChangeInfo*>(record)); r;
         r = r->newer)
        box->ListChanged(reinterpret_cast<CObject*>(sender), r->kind, r->index);
    return 0;
}

void CPanelBox::RegisterClass() {
    EnterControlMaker(kCPanelBoxClassTag, &MakeTemplatePanelBox);
    const int32_t changes = RegisterMethod(&sClass, kMsgListChange, &PanelListChangedHandler);
    AddParameter(&sClass, changes, kParamSender, kCObjectClassTag + 0x10, 0, 4, 0);
    AddParameter(&sClass, changes, kElemListChange, kTypeListChangePtr, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgSetPanel, &SetPanelHandler);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PanelChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CPanelBox::CPanelBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                     uint32_t familyTag_, std::vector<int16_t> initialMembers_,
                     uint32_t selectorProperty_, uint32_t memberListProperty_,
                     uint32_t exclusionProperty_, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(
          owner, parent, frame, tag, 0, nullptr, nullptr, 0,
          static_cast<uint16_t>((controlFlags | kControlPanelTarget) & ~kPanelBoxReselectOnChange),
          viewFlags),
      familyTag(familyTag_), largestWidth(Size().x), largestHeight(Size().y),
      selectorProperty(selectorProperty_), memberListProperty(memberListProperty_),
      exclusionProperty(exclusionProperty_), initialMembers(std::move(initialMembers_)) {
    if (controlFlags & kPanelBoxReselectOnChange) boxFlags |= kPanelBoxReselect;
    if (selectorProperty || (controlFlags & kPanelBoxFamilyFromTarget))
        boxFlags |= kPanelBoxObserveTarget;
    SetStateA(kStateDoesLayout, true);
}

CPanelBox::~CPanelBox() {
    if (observed) observed->RemoveObserver(this);
    UseProvider(nullptr);
    EmptyPanelList();
}

void CPanelBox::UseProvider(IPanelListProvider* next) {
    if (providerList) providerList->RemoveObserver(this);
    providerList = nullptr;
    if (provider) provider->Release();
    provider = next;
    if (!provider) return;
    RebuildPanelList();
    providerList = provider->ListObject();
    if (providerList) providerList->AddObserver(this);
}

void CPanelBox::RebuildPanelList() {
    if (!provider) return;
    const int32_t shown = shownIndex;
    SetPanel(0);
    EmptyPanelList();
    TValue count;
    if (provider->GetProperty(kPropListCount, &count, nullptr, false) >= 0 && !count.IsEmpty()) {
        const int32_t n = count.Type() == kTypeIndex ? count.GetIndex() : count.GetInt32();
        for (int32_t i = 1; i <= n; ++i) {
            TValue element;
            const TValue index(kTypeIndex, static_cast<uintptr_t>(i));
            if (provider->GetProperty(kPropPanelListElement, &element, &index, false) >= 0)
                AddPanelFromValue(&element, static_cast<int32_t>(panels.size()) + 1, nullptr);
        }
    }
    if (shown == 0) return;
    SetPanel(shown <= static_cast<int32_t>(panels.size()) ? shown : FindPanel());
}

int32_t CPanelBox::ListChanged(CObject* list, int32_t kind, int32_t index) {
    if (!provider || !list || list != providerList) return 0;
    switch (kind) {
    case kListChangeAll:
        RebuildPanelList();
        break;
    case kListChangeInserted: {
        TValue element;
        const TValue at(kTypeIndex, static_cast<uintptr_t>(index));
        if (provider->GetProperty(kPropPanelListElement, &element, &at, false) >= 0)
            AddPanelFromValue(&element, index, nullptr);
        break;
    }
    case kListChangeDeleted:
        if (panels.size() < 2 || index < 1 || index > static_cast<int32_t>(panels.size())) break;
        // The shown panel goes: its neighbour is shown first.
        if (index == shownIndex) SetPanel(index == 1 ? 2 : index - 1);
        RemovePanel(index);
        break;
    default:
        break;
    }
    if (gApplication) gApplication->DeliverNotifications();
    return 0;
}

void CPanelBox::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (!initialised) InitialSetup();
}

void CPanelBox::ReadTarget(uint32_t property, TValue* out, int32_t* status) {
    *status = kStatusRefused;
    CPanel* panel = Panel();
    if (!panel || !property) return;
    TTarget target;
    panel->GetPanelTarget(&target);
    if (!target.object) return;
    try {
        *status = target.GetProperty(property, out);
    } catch (CException* e) {
        // A target that cannot answer gives nothing.
        *status = kStatusRefused;
        e->Release();
    }
}

void CPanelBox::InitialSetup() {
    initialised = true;
    TPanelBoxCache& cache = TPanelBoxCache::Instance();
    std::vector<int16_t> exclusions;
    bool haveExclusions = false;
    if (exclusionProperty) {
        TValue excluded;
        int32_t status = 0;
        ReadTarget(exclusionProperty, &excluded, &status);
        if (status >= 0) {
            haveExclusions = true;
            TValueListIterator it(&excluded, true);
            TValue* each = nullptr;
            while (it.PlusPlus(&each)) {
                int16_t id = 0;
                CDomain* domain = nullptr;
                try {
                    if (TemplateOfTag(each->GetTag(), &id, &domain)) exclusions.push_back(id);
                } catch (CException* e) {
                    e->Release();
                }
            }
        }
    }
    const std::vector<int16_t>* excl = haveExclusions ? &exclusions : nullptr;
    if (const std::vector<uint16_t>* family = cache.Family(familyTag))
        for (uint16_t index : *family)
            AddMember(cache.MemberAt(index), nullptr, 0, excl);
    if (!initialMembers.empty()) {
        // Given members keep the order given.
        sorting = false;
        for (int16_t id : initialMembers)
            if (const TPanelMember* m = cache.Member(PanelMemberKey(1, id)))
                AddMember(*m, nullptr, static_cast<int32_t>(panels.size()) + 1, excl);
        initialMembers.clear();
    }
    if (memberListProperty) {
        TValue listed;
        int32_t status = 0;
        ReadTarget(memberListProperty, &listed, &status);
        TempRef<IVLUnknown> offered(status >= 0 ? listed.AcquireInterface(IID_IPanelListProvider)
                                                : nullptr);
        TempRef<IVLUnknown> controller(status >= 0 ? listed.AcquireInterface(IID_IPanelController)
                                                   : nullptr);
        if (offered && !controller)
            UseProvider(static_cast<IPanelListProvider*>(offered.Forget()));
        else if (status >= 0)
            AddPanels(&listed);
    }
    if (boxFlags & kPanelBoxObserveTarget) ObserveTarget();
    // The initial choice: the target's property of the family, else the remembered one.
    TValue choice;
    int32_t status = kStatusRefused;
    if (ControlFlags() & (kPanelBoxFamilyFromTarget | kPanelBoxInitialFromTarget))
        ReadTarget(familyTag, &choice, &status);
    if ((status < 0 || choice.IsEmpty()) && !(ControlFlags() & kPanelBoxNoPreference) &&
        gApplication) {
        choice = TValue();
        if (gApplication->GetPropertyPreference(familyTag, &choice) < 0) choice = TValue();
    }
    shownIndex = GetPanelFromValue(&choice);
}

bool CPanelBox::AskState(TPanelEntry* entry, int16_t* state) {
    if (!entry->script || !entry->script->HasHandler(kScriptEventSetup, 0)) return false;
    try {
        entry->script->ClearStack();
        if (!CScript::Execute(entry->script, nullptr, this, kScriptEventSetup, 0)) return false;
        if (entry->script->Stack().Depth() < 1) return false;
        *state = entry->script->Stack().Peek(0)->GetInt16();
        entry->script->ClearStack();
        return true;
    } catch (CException* e) {
        // A failing script leaves the member as it was.
        e->Release();
        return false;
    }
}

void CPanelBox::TakeState(int16_t state) {
    const uint16_t low = static_cast<uint16_t>(state) & kPanelStateMask;
    if (low != 0) boxFlags |= kPanelBoxHasDisabled;
    if (low == kPanelStateRecheck || low == kPanelStateDisabledRecheck)
        boxFlags |= kPanelBoxObserveTarget | kPanelBoxRerunOnNotice;
    if (static_cast<uint16_t>(state) & kPanelStateAlwaysAsk)
        boxFlags |= kPanelBoxObserveTarget | kPanelBoxRerunAlways;
}

bool CPanelBox::AddMember(const TPanelMember& member, IPanelController* controller,
                          int32_t position, const std::vector<int16_t>* exclusions) {
    TPanelEntry entry;
    entry.member = member;
    entry.module = DomainAt(member.moduleIndex);
    if (!entry.module) return false;
    if (exclusions &&
        std::find(exclusions->begin(), exclusions->end(), member.resId) != exclusions->end())
        return false;
    if (member.scriptId != 0) {
        const RItem item(kResTypeScript, member.scriptId, entry.module);
        if (!item.IsEmpty()) {
            try {
                entry.script = new CScript(this, item);
            } catch (CException* e) {
                e->Release();
            }
        }
        int16_t state = 0;
        if (AskState(&entry, &state)) entry.state = state;
    }
    if ((static_cast<uint16_t>(entry.state) & kPanelStateMask) == kPanelStateHidden) {
        if (entry.script) entry.script->Release();
        return false;
    }
    TakeState(entry.state);
    if (controller) controller->AddRef();
    entry.controller = controller;
    size_t at = panels.size();
    if (position >= 1 && position <= static_cast<int32_t>(panels.size()) + 1) {
        at = static_cast<size_t>(position - 1);
    } else if (sorting) {
        // Sorted by order, then by name.
        const std::u16string name = TPanelBoxCache::Instance().Name(member.nameIndex);
        at = 0;
        while (at < panels.size()) {
            const TPanelMember& other = panels[at].member;
            if (other.order > member.order ||
                (other.order == member.order && PanelName(static_cast<int32_t>(at) + 1) > name))
                break;
            ++at;
        }
    }
    panels.insert(panels.begin() + static_cast<std::ptrdiff_t>(at), entry);
    // The shown entry keeps its index.
    if (shownIndex > 0 && static_cast<int32_t>(at) < shownIndex) ++shownIndex;
    largestWidth = std::max(largestWidth, member.width);
    largestHeight = std::max(largestHeight, member.height);
    return true;
}

bool CPanelBox::AddPanelFromValue(const TValue* value, int32_t position,
                                  const std::vector<int16_t>* exclusions) {
    if (!value || value->IsEmpty()) return false;
    TempRef<IVLUnknown> offered(value->AcquireInterface(IID_IPanelController));
    auto* controller = static_cast<IPanelController*>(offered.Get());
    uint32_t tag = 0;
    try {
        tag = controller ? controller->TemplateTag(this) : value->GetTag();
    } catch (CException* e) {
        // A value that names no template adds nothing.
        e->Release();
        return false;
    }
    int16_t id = 0;
    CDomain* domain = nullptr;
    if (!TemplateOfTag(tag, &id, &domain)) return false;
    const TPanelMember* member = TPanelBoxCache::Instance().Member(
        PanelMemberKey(static_cast<uint16_t>(DomainIndex(domain)), id));
    return member && AddMember(*member, controller, position, exclusions);
}

void CPanelBox::AddPanels(const TValue* list) {
    const bool wasSorting = sorting;
    sorting = false;
    TValueListIterator it(list, true);
    TValue* each = nullptr;
    while (it.PlusPlus(&each))
        AddPanelFromValue(each, static_cast<int32_t>(panels.size()) + 1, nullptr);
    sorting = wasSorting;
}

int32_t CPanelBox::PanelCount() {
    if (!initialised) InitialSetup();
    return static_cast<int32_t>(panels.size());
}

const CPanelBox::TPanelEntry* CPanelBox::Entry(int32_t index) {
    if (index < 1 || index > PanelCount()) return nullptr;
    return &panels[static_cast<size_t>(index - 1)];
}

std::u16string CPanelBox::PanelName(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(panels.size())) return {};
    const TPanelEntry& entry = panels[static_cast<size_t>(index - 1)];
    if (entry.controller) {
        CStr name;
        if (entry.controller->Name(this, &name)) return name.ToUTF16();
    }
    return TPanelBoxCache::Instance().Name(entry.member.nameIndex);
}

CView* CPanelBox::PanelView(int32_t index) {
    if (index < 1 || index > PanelCount()) return nullptr;
    TPanelEntry& entry = panels[static_cast<size_t>(index - 1)];
    if (entry.view) return entry.view;
    CView* made = nullptr;
    try {
        if (entry.controller) made = entry.controller->MakePanel(this, index);
        if (!made) {
            const RItem item(kResTypeTemplate, entry.member.resId, entry.module);
            if (item.IsEmpty()) return nullptr;
            TResSpec from{};
            item.GetResourceAccess(&from);
            TempRef<TStream> stream(new TItemStream(&item));
            made = CView::CreateFromStream(stream.Get(), from, this);
        }
    } catch (CException* e) {
        // A panel that cannot be built is shown as none.
        e->Release();
        return nullptr;
    }
    if (!made) return nullptr;
    // The panel lies at the box's origin and is shown only while it is the chosen one.
    made->SetLocation(TPoint(0, 0));
    made->SetVisible(false);
    entry.view = made;
    return made;
}

void CPanelBox::SetPanel(int32_t index) {
    // Views change on the main thread only; another thread waits for it.
    CException* failure = nullptr;
    RunOnMainThread([&] {
        try {
            ShowPanelNow(index);
        } catch (CException* e) {
            failure = e;
        }
    });
    if (failure) throw failure;
}

void CPanelBox::ShowPanelNow(int32_t index) {
    CView* view = index >= 1 && index <= PanelCount() ? PanelView(index) : nullptr;
    if (view && view == shownView) return;
    if (shownIndex >= 1 && shownIndex <= static_cast<int32_t>(panels.size()))
        if (IPanelController* c = panels[static_cast<size_t>(shownIndex - 1)].controller)
            c->PanelShown(this, shownIndex, false);
    if (shownView) {
        shownView->SetVisible(false);
        if (shownView->SuperView() == this) RemoveSubView(shownView, 0);
    }
    shownView = view;
    shownIndex = view ? index : 0;
    if (view) {
        AddSubView(view, nullptr, 0);
        if (IPanelController* c = panels[static_cast<size_t>(index - 1)].controller)
            c->PanelShown(this, index, true);
        view->SetVisible(true);
        LayoutPanel();
    }
    Changed(kPropShownPanel, false);
}

int32_t CPanelBox::SetPanelMsg(TMessage* message) {
    TempRef<TValue> index(message ? message->LookupElement(kElemDirectObject) : nullptr);
    SetPanel(!index || index->IsEmpty()    ? 0
             : index->Type() == kTypeIndex ? index->GetIndex()
                                           : index->GetInt32());
    return 0;
}

bool CPanelBox::CanBeShown(const TPanelEntry& entry) const {
    const uint16_t low = static_cast<uint16_t>(entry.state) & kPanelStateMask;
    return low == kPanelStateOffered || low == kPanelStateRecheck;
}

int32_t CPanelBox::FamilyTagInList(uint32_t tag) const {
    const auto at = std::find(selectorValue.begin(), selectorValue.end(), tag);
    return at == selectorValue.end() ? 0 : static_cast<int32_t>(at - selectorValue.begin()) + 1;
}

int32_t CPanelBox::FindPanel() {
    for (size_t i = 0; i < panels.size(); ++i)
        if (CanBeShown(panels[i]) && FamilyTagInList(panels[i].member.panelTag) > 0)
            return static_cast<int32_t>(i) + 1;
    return 0;
}

void CPanelBox::CheckCurrentPanel(bool force) {
    if (selectorProperty && !selectorChecked) {
        TValue read;
        int32_t status = 0;
        ReadTarget(selectorProperty, &read, &status);
        if (status >= 0) {
            boxFlags |= kPanelBoxObserveTarget;
            ObserveTarget();
            std::vector<uint32_t> tags = TagsOf(&read);
            if ((!force && tags != selectorValue) || (boxFlags & kPanelBoxReselect)) force = true;
            selectorValue = std::move(tags);
        }
        selectorChecked = true;
    }
    if (force || !shownView) SetPanel(force ? FindPanel() : shownIndex);
}

int32_t CPanelBox::CurrentPanel() {
    if (!initialised) InitialSetup();
    bool force = false;
    if (shownIndex < 1 || shownIndex > static_cast<int32_t>(panels.size()) ||
        !CanBeShown(panels[static_cast<size_t>(shownIndex - 1)]))
        force = true;
    if (force || (selectorProperty && !selectorChecked)) CheckCurrentPanel(force);
    return shownIndex;
}

int32_t CPanelBox::GetPanelFromValue(const TValue* given) {
    if (!given || given->IsEmpty()) return 0;
    const TValue* value = given;
    TempRef<TValue> designator;
    if (given->Type() == kTypeRecord) {
        // A remembered choice: the panel, and the selector value it was chosen by.
        const auto* record = static_cast<const TRecord*>(given);
        TempRef<TValue> selector(record->LookupElement(kElemPanelSelectorValue));
        if (selector) selectorValue = TagsOf(selector.Get());
        designator.Attach(record->LookupElement(kElemPanelChoice));
        value = designator.Get();
        if (!value || value->IsEmpty()) return 0;
    }
    try {
        if (value->Type() == kTypeIndex || value->Type() == kTypeInt16 ||
            value->Type() == kTypeInt32) {
            const int32_t index =
                value->Type() == kTypeIndex ? value->GetIndex() : value->GetInt32();
            return index >= 1 && index <= static_cast<int32_t>(panels.size()) ? index : 0;
        }
        if (value->Type() == kTypeTag) {
            int16_t id = 0;
            CDomain* domain = nullptr;
            if (!TemplateOfTag(value->GetTag(), &id, &domain)) return 0;
            for (size_t i = 0; i < panels.size(); ++i)
                if (panels[i].member.resId == id && panels[i].module == domain)
                    return static_cast<int32_t>(i) + 1;
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

void CPanelBox::RemovePanel(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(panels.size()) || panels.size() < 2) return;
    if (index == shownIndex) SetPanel(0);
    TPanelEntry entry = panels[static_cast<size_t>(index - 1)];
    panels.erase(panels.begin() + (index - 1));
    if (shownIndex > index) --shownIndex;
    if (entry.controller) entry.controller->Release();
    if (entry.view) entry.view->Release();
    if (entry.script) entry.script->Release();
}

void CPanelBox::EmptyPanelList() {
    if (shownView && shownView->SuperView() == this) RemoveSubView(shownView, 0);
    shownView = nullptr;
    shownIndex = 0;
    for (TPanelEntry& entry : panels) {
        if (entry.controller) entry.controller->Release();
        if (entry.view) entry.view->Release();
        if (entry.script) entry.script->Release();
    }
    panels.clear();
}

void CPanelBox::ObserveTarget() {
    if (observed) return;
    CPanel* panel = Panel();
    if (!panel) return;
    TTarget target;
    panel->GetPanelTarget(&target);
    if (!target.object) return;
    observed = target.object;
    observed->AddObserver(this);
}

int32_t CPanelBox::ChangedNotification(TMessage* message, CObject* sender, uint32_t tag) {
    if (sender && sender == observed && tag == kNoticeGoingAway) observed = nullptr;
    CPanel* panel = Panel();
    TTarget target;
    if (panel) panel->GetPanelTarget(&target);
    if (!sender || sender != target.object || !(boxFlags & kPanelBoxObserveTarget)) {
        CControl::ChangedNotification(message, tag);
        return kStatusLetBaseSee;
    }
    bool ask = (boxFlags & kPanelBoxRerunAlways) != 0;
    if (tag == kChangeNoticePanelStates) {
        selectorChecked = false;
        if (boxFlags & kPanelBoxRerunOnNotice) ask = true;
    }
    if (ControlFlags() & kPanelBoxFamilyFromTarget) {
        TValue choice;
        int32_t status = 0;
        ReadTarget(familyTag, &choice, &status);
        if (status >= 0) SetPanel(GetPanelFromValue(&choice));
    }
    bool check = false;
    bool changed = false;
    std::vector<int32_t> removals;
    if (ask) {
        for (size_t i = 0; i < panels.size(); ++i) {
            TPanelEntry& entry = panels[i];
            const uint16_t low = static_cast<uint16_t>(entry.state) & kPanelStateMask;
            if (low != kPanelStateRecheck && low != kPanelStateDisabledRecheck &&
                !(static_cast<uint16_t>(entry.state) & kPanelStateAlwaysAsk))
                continue;
            int16_t state = entry.state;
            if (!AskState(&entry, &state) || state == entry.state) continue;
            entry.state = state;
            changed = true;
            TakeState(state);
            const uint16_t now = static_cast<uint16_t>(state) & kPanelStateMask;
            const auto index = static_cast<int32_t>(i) + 1;
            if (index == shownIndex && now == kPanelStateDisabledRecheck) check = true;
            if (now == kPanelStateHidden) {
                if (index == shownIndex) check = true;
                removals.push_back(index);
            }
        }
    }
    // Removed from the end, so that the earlier indices stay.
    std::sort(removals.rbegin(), removals.rend());
    if (check || !selectorChecked) CheckCurrentPanel(check);
    for (int32_t index : removals)
        RemovePanel(index);
    if (changed) Changed(0, true);
    return 0;
}

void CPanelBox::SetCommonProperty(uint32_t tag, const TValue* value) {
    hasCommonProperties = true;
    commonProperties[tag] = value ? *value : TValue();
}

int32_t CPanelBox::GetCommonProperty(uint32_t tag, TValue* out) {
    if (!hasCommonProperties) return kStatusRefused;
    const auto at = commonProperties.find(tag);
    if (at == commonProperties.end()) return kStatusRefused;
    if (out) *out = at->second;
    return 0;
}

void CPanelBox::RemoveCommonProperty(uint32_t tag) {
    commonProperties.erase(tag);
}

bool CPanelBox::HasFeature(uint32_t feature) {
    return feature == kFeatureControlParent || feature == kFeatureHoldsControls ||
           CControl::HasFeature(feature);
}

int32_t CPanelBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropShownPanel && !parameter) {
        const int32_t current = CurrentPanel();
        if (!out) return 0;
        if (!HandleDisabled()) {
            out->Set(kTypeIndex, static_cast<uintptr_t>(current));
            return 0;
        }
        // With disabled members: the enabled indices, then the shown one.
        for (size_t i = 0; i < panels.size(); ++i)
            if (CanBeShown(panels[i]))
                out->AddToList(kTypeIndex, static_cast<uintptr_t>(i + 1), true);
        out->AddToList(kTypeIndex, static_cast<uintptr_t>(current), true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CPanelBox::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropShownPanel && !parameter && value && !value->IsEmpty()) {
        const int32_t index = value->Type() == kTypeIndex ? value->GetIndex() : value->GetInt32();
        if (index != shownIndex) {
            SetPanel(index);
            return kStatusChangedValue;
        }
        return 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CPanelBox::RememberPanel() {
    if ((ControlFlags() & kPanelBoxNoPreference) || !gApplication || shownIndex <= 0) return;
    TValue shown(kTypeIndex, static_cast<uintptr_t>(shownIndex));
    if (selectorValue.empty()) {
        gApplication->SetPropertyPreference(familyTag, &shown);
        return;
    }
    // With a selector value, the choice keeps it: {panel, selector value}.
    TRecord choice(kTypeRecord);
    choice.SetElement(kElemPanelChoice, &shown, true);
    TValue tags;
    for (uint32_t tag : selectorValue)
        tags.AddToList(kTypeTag, uintptr_t{tag}, true);
    choice.SetElement(kElemPanelSelectorValue, &tags, true);
    gApplication->SetPropertyPreference(familyTag, &choice);
}

void CPanelBox::VisibilityWillChange(bool visible) {
    CControl::VisibilityWillChange(visible);
    if (!visible)
        RememberPanel();
    else if (shownIndex > 0 && !shownView)
        SetPanel(CurrentPanel());
}

void CPanelBox::HierachyChange(THierachyInfo* info, int32_t kind) {
    // A window that closes without being shown as views (a posed dialog) takes the box away
    // without hiding it first: that counts as hiding.
    if (kind != kHierachyAdded) RememberPanel();
    CControl::HierachyChange(info, kind);
}

void CPanelBox::DesiredSize(float* width, float* height) {
    if (!initialised) InitialSetup();
    float w = static_cast<float>(largestWidth) / 65536.0F;
    float h = static_cast<float>(largestHeight) / 65536.0F;
    const uint16_t flags = ControlFlags();
    if (flags & kPanelBoxWidthFollowsPanel)
        w = shownView ? static_cast<float>(shownView->Size().x) / 65536.0F : kPanelFollowingWidth;
    if (flags & kPanelBoxHeightFollowsPanel)
        h = shownView ? static_cast<float>(shownView->Size().y) / 65536.0F : kPanelFollowingHeight;
    if (width) *width = w;
    if (height) *height = h;
}

void CPanelBox::LayoutPanel() {
    if (!shownView) return;
    shownView->Resize(0, 0, Size().x, Size().y, 0);
}
