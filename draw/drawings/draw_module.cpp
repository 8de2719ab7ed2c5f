#include "draw/drawings/draw_module.h"

#include "components/commands/command_list.h"
#include "components/commands/commands_iter.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/mivo_component.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "components/kernel/mivo_sel.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

TClass CDrawModule::sClass(kCDrawModuleClassTag, kCMivoModuleClassTag, 0,
                           &CDrawModule::RegisterClass);

CDrawModule* CDrawModule::sDrawModule = nullptr;
TContSenLimits CDrawModule::sContSenLimits;
TPoint CDrawModule::sDuplicateOffset;
// The value 1 names no selection, so that the first duplication reads the offset.
CDrawSelection* CDrawModule::sDuplSelection = reinterpret_cast<CDrawSelection*>(uintptr_t{1});

namespace {

constexpr int kTagBytes = 4;
// The drawing options the handle marks are made with.
constexpr int16_t kHandleMarkOptions = 1;

CObject* MakeDrawModule() {
    return new CDrawModule;
}

uint32_t LowByteFirst(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uintptr_t TargetChangedHandler(CObject* self, CObject* sender, uintptr_t change) {
    return static_cast<uint32_t>(
        static_cast<CDrawModule*>(self)->TargetChanged(sender, static_cast<uint32_t>(change)));
}

TRegisterDrawTargeteerAction sRegisterDrawTargeteer;

} // namespace

void CDrawModule::RegisterClass() {
    RegisterMaker(kCDrawModuleClassTag, &MakeDrawModule);
    const int32_t at = RegisterMethod(&sClass, kMsgChanged, &TargetChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CDrawModule::CDrawModule() : CMivoModule(1) {
    tools = new CObjectDict(this, kCDrawToolClassTag, true, 0);
    namedTools = new CList32(this, 0, 0, 0, kTypeInt32);
    namedTools->SetFilter(&NamedToolsFilter);
    sDrawModule = this;
}

CDrawModule::~CDrawModule() {
    if (gApplication && gApplication->RegisteredObject(kObjKeyNamedTools) == namedTools)
        gApplication->UnRegisterObject(kObjKeyNamedTools);
    for (Sorvex::ISorvexIconModel*& mark : handleMarks) {
        if (mark) mark->Release();
        mark = nullptr;
    }
    namedTools->Release();
    tools->Release();
    if (sDrawModule == this) sDrawModule = nullptr;
}

int32_t CDrawModule::Initialize() {
    if (!gApplication) ThrowError(kStatusMissing);
    RItem cache;
    gApplication->ConfigurationCache(&cache);
    if (cache.IsEmpty()) ThrowError(kStatusMissing);
    std::vector<uint8_t> tags;
    if (cache.SelectValue(kToolCommandsValue, nullptr, false)) {
        tags.resize(static_cast<size_t>(std::max(cache.Size(), 0)));
        if (!tags.empty()) cache.Record()->Read(0, tags.data(), static_cast<int32_t>(tags.size()));
        MakeTools(tags.data(), static_cast<int32_t>(tags.size()));
    } else {
        // The first start: the value lists the tools of the tool commands, so that later starts
        // make the same tools in the same order without the templates.
        cache.SelectValue(kToolCommandsValue, nullptr, true);
        tags = MakeToolsOfCommands();
        if (!tags.empty()) {
            cache.Record()->SetSize(static_cast<int32_t>(tags.size()), 0);
            cache.Record()->Write(0, tags.data(), static_cast<int32_t>(tags.size()));
        }
        MakeTools(nullptr, 0);
    }
    // The frames of the pages are rectangles: a document read back draws and fills them also
    // when no tool command names the rectangle.
    MakeTool(kCRectDToolClassTag);
    gApplication->RegisterObject(kObjKeyNamedTools, namedTools);
    gDocuSelTargeteer.AddObserver(this);
    ReadContSenLimits();
    LoadHandles();
    RegisterFrameService();
    return 0;
}

CDomain* CDrawModule::Terminate(bool) {
    gDocuSelTargeteer.RemoveObserver(this);
    UnregisterFrameService();
    return nullptr;
}

IVLUnknown* CDrawModule::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IFrameService) return CMivoModule::AcquireInterface(iid);
    AddRef();
    return static_cast<IFrameService*>(this);
}

namespace {
CDrawModule::TFrameServerMaker sFrameServerMaker = nullptr;
} // namespace

CDrawModule::TFrameServerMaker CDrawModule::SetFrameServerMaker(TFrameServerMaker maker) {
    const TFrameServerMaker was = sFrameServerMaker;
    sFrameServerMaker = maker;
    return was;
}

IVLUnknown* CDrawModule::CreateFrameServer(CMivoDocument* document, const TGUID& iid) {
    if (!document || !sFrameServerMaker) return nullptr;
    return sFrameServerMaker(document, iid);
}

void CDrawModule::RegisterFrameService() {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) ThrowError(kStatusMissing);
    registry->RegisterService(kFrameServiceId, UnknownInterface());
    registry->Release();
}

void CDrawModule::UnregisterFrameService() {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) return; // nothing is provided without a registry
    registry->UnregisterService(kFrameServiceId, UnknownInterface());
    registry->Release();
}

void CDrawModule::ReadContSenLimits() {
    RItem limits = TResourceDict::Get(kResKeyContSenLimits);
    std::vector<uint8_t> bytes;
    if (!limits.IsEmpty() && limits.Record()) {
        bytes.resize(static_cast<size_t>(std::clamp(limits.Size(), 0, kContSenLimitsBytes)));
        if (!bytes.empty())
            limits.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    SetContSenLimits(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void CDrawModule::SetContSenLimits(const uint8_t* bytes, int32_t size) {
    if (!bytes || size < kContSenLimitsBytes) {
        sContSenLimits = TContSenLimits();
        return;
    }
    sContSenLimits.hLower = static_cast<Fixed>(LowByteFirst(bytes));
    sContSenLimits.hUpper = static_cast<Fixed>(LowByteFirst(bytes + 4));
    sContSenLimits.vLower = static_cast<Fixed>(LowByteFirst(bytes + 8));
    sContSenLimits.vUpper = static_cast<Fixed>(LowByteFirst(bytes + 12));
}

int32_t CDrawModule::TargetChanged(CObject* changed, uint32_t) {
    if (changed != &gDocuSelTargeteer) return kStatusPassToBase;
    CDrawContents* drawing = DrawingOfSelection(gDocuSelTargeteer.TargetObject());
    gDrawTargeteer.SetTargetPiece(drawing, nullptr);
    return 0;
}

CDrawContents* CDrawModule::DrawingOfSelection(CObject* target) {
    if (!CObject::IsA(target, kCMivoSelClassTag)) return nullptr;
    if (CObject::IsA(target, kCDrawSelectionClassTag))
        return static_cast<CDrawSelection*>(target)->Contents();
    // Another kind of selection (text in frames, say) has a drawing when every selected token
    // is held by a container inside one and the same drawing.
    auto* selection = static_cast<CMivoSel*>(target);
    CMivoComponent* component = selection->Component();
    const TValue& selected = selection->SelectionToken();
    if (!component || selected.IsEmpty()) return nullptr;
    CDrawContents* common = nullptr;
    TTokenIterator tokens(&selected, kTokenIteratePieces);
    TToken* token = nullptr;
    while (tokens.PlusPlus(&token) && token) {
        TToken single;
        std::unique_ptr<TIterator> containers(component->GetContainersIterator(token, &single, 0));
        CDrawContents* found = nullptr;
        if (containers) {
            TToken container;
            while (!found && containers->UPlusPlus(&container))
                found = DrawingAbove(container);
        } else if (!single.IsEmpty()) {
            found = DrawingAbove(single);
        }
        if (!found || (common && found != common)) return nullptr;
        common = found;
    }
    return common;
}

CDrawContents* CDrawModule::DrawingAbove(const TToken& container) {
    TContTreeIter walk(&container);
    TToken current;
    while (walk.UPlusPlus(&current)) {
        CObject* object = *current;
        if (CObject::IsA(object, kCDrawContentsClassTag))
            return static_cast<CDrawContents*>(object);
    }
    return nullptr;
}

bool CDrawModule::NamedToolsFilter(TListFilterData* data) {
    if (!data || (data->code != kFilterElementValue && data->code != kFilterElementToken))
        return false;
    if (!data->value || !data->list || data->index < 1 || data->index > data->list->Count())
        return false;
    const auto tag = static_cast<uint32_t>(static_cast<CList32*>(data->list)->At(data->index));
    if (data->code == kFilterElementToken) {
        data->value->Set(kTypeTag, tag);
        return true;
    }
    CDrawTool* tool = sDrawModule ? sDrawModule->LookupTool(tag, false) : nullptr;
    CStr* name = tool ? tool->ToolName() : nullptr;
    if (!name) return false;
    try {
        data->value->Set(name, kTypeCStr);
    } catch (...) {
        name->Release();
        throw;
    }
    name->Release();
    return true;
}

bool TRegisterDrawTargeteerAction::DoStartup() {
    if (!gDesktop || !gApplication) return false;
    gApplication->RegisterObject(kObjKeyDrawTargeteer, &gDrawTargeteer);
    RemoveFromList();
    return true;
}

void CDrawModule::MakeTools(const uint8_t* tags, int32_t size) {
    for (int32_t at = 0; tags && at + kTagBytes <= size; at += kTagBytes)
        MakeTool(LowByteFirst(tags + at));
    MakeTool(kCGroupDToolClassTag);
    MakeTool(kCSubscriberDToolClassTag);
}

std::vector<uint8_t> CDrawModule::MakeToolsOfCommands() {
    std::vector<uint8_t> tags;
    CCommandList* commands = ApplicationCommandList();
    TCommandsIter templates(0, kToolCommandKind, 0);
    TCommandsIterData found;
    while (templates.PlusPlus(&found)) {
        TSafeObjPtr command(commands ? commands->LookupCommandObject(found.tag) : nullptr);
        if (!command.Get()) continue;
        TValue value;
        if (command.Get()->GetProperty(kPropToolClassTag, &value, nullptr, false) < 0) continue;
        const uint32_t tag = value.GetTag();
        if (tag == 0) continue;
        for (int k = 0; k < kTagBytes; ++k)
            tags.push_back(static_cast<uint8_t>(tag >> (8 * k)));
        MakeTool(tag);
    }
    return tags;
}

void CDrawModule::MakeTool(uint32_t tag) {
    try {
        LookupTool(tag, true);
    } catch (CException* e) {
        e->Release(); // a tool that cannot be made is left out
    }
}

CDrawTool* CDrawModule::LookupTool(uint32_t tag, bool create) {
    if (CObject* found = tools->LookupObj(tag)) return static_cast<CDrawTool*>(found);
    if (!create) return nullptr;
    TMessage message(tag, this);
    CObject* made = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
    if (!made) return nullptr;
    auto* tool = dynamic_cast<CDrawTool*>(made);
    if (!tool) {
        made->Release();
        return nullptr;
    }
    bool added = false;
    tools->Set(tag, tool, &added);
    if (tool->NameListId() != 0 && tool->ToolKind() != 0) {
        int32_t at = 1;
        const int32_t n = namedTools->Count();
        while (at <= n && static_cast<uint32_t>(namedTools->At(at)) < tag)
            ++at;
        if (at > n || static_cast<uint32_t>(namedTools->At(at)) != tag)
            namedTools->InsertBefore(at, static_cast<int32_t>(tag), true);
    }
    tool->Release(); // the dictionary keeps one
    return tool;
}

int32_t CDrawModule::ActiveToolCount() const {
    return tools->Count();
}

CDrawTool* CDrawModule::ActiveToolAt(int32_t index) const {
    CObject* tool = nullptr;
    if (!tools->Get(index, &tool)) return nullptr;
    return static_cast<CDrawTool*>(tool);
}

void CDrawModule::LoadHandles() {
    if (handleMarks[kHandleMarkCount - 1]) return;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) ThrowError(kStatusMissing);
    auto* service = static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService));
    registry->Release();
    if (!service) ThrowError(kStatusMissing);
    for (int k = 0; k < kHandleMarkCount; ++k) {
        // Marks 0 to 2 are icon lists with a state; marks 3 and 4 single icons.
        const TGUID& kind = k < 3 ? Sorvex::kMultiStateIconModel : Sorvex::kSingleIconModel;
        TResSpec spec;
        spec.id = static_cast<int16_t>(kHandleMarkFirstId + 2 * k);
        spec.domain = gOwnDomain;
        IVLUnknown* model = nullptr;
        try {
            model = service->CreateIconModel(kind, &spec, nullptr, kHandleMarkOptions,
                                             Sorvex::IID_ISorvexIconModel);
        } catch (...) {
            service->Release();
            throw;
        }
        if (handleMarks[k]) handleMarks[k]->Release();
        handleMarks[k] = static_cast<Sorvex::ISorvexIconModel*>(model);
    }
    service->Release();
}

Sorvex::ISorvexIconModel* CDrawModule::HandleMark(int which) const {
    return which >= 0 && which < kHandleMarkCount ? handleMarks[which] : nullptr;
}

void CDrawModule::GetContSenLimits(TContSenLimits* out) {
    if (out) *out = sContSenLimits;
}

TPoint CDrawModule::GetDuplOffset(CDrawSelection* selection) {
    if (selection != sDuplSelection) {
        auto read = [](uint32_t tag) {
            CObject* application = ApplicationObject();
            TValue v;
            if (!application || application->GetProperty(tag, &v, nullptr, false) < 0)
                return kDefaultDuplOffset;
            v.ConvertToSingle();
            return static_cast<Fixed>(v.GetFixed());
        };
        sDuplicateOffset = TPoint(read(kPropDuplOffsetH), read(kPropDuplOffsetV));
        sDuplSelection = selection;
    }
    return sDuplicateOffset;
}

void CDrawModule::IncrDuplOffset(const TPoint& delta) {
    if (!sDuplSelection) return;
    sDuplicateOffset.x += delta.x;
    sDuplicateOffset.y += delta.y;
}

void CDrawModule::ResetDuplSelection(CDrawSelection* selection) {
    if (!selection || selection == sDuplSelection)
        sDuplSelection = reinterpret_cast<CDrawSelection*>(uintptr_t{1});
}
