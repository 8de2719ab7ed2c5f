// The messages a drawing answers, with the parameters each handler takes. A handler whose work
// is not here yet answers kStatusPassToBase, so that the component's own handling runs.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list_iterator.h"
#include "draw/drawings/document_texts_walk.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/irregular_sections.h"
#include "graphics/values/matrix.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// Value types of the handlers' parameters.
constexpr uint32_t kTypeAddressPtr = 0x1452050;
constexpr uint16_t kOptional = kParamOptional;
constexpr uint16_t kWrittenBack = 3;

struct TParam {
    uint32_t tag;
    uint32_t type;
    uint16_t flags;
    int16_t size;
};

using THandler = uintptr_t (*)(CObject* self);

CDrawContents* Self(CObject* self) {
    return static_cast<CDrawContents*>(self);
}

uintptr_t PassToBase(CObject*) {
    return StatusAnswer(kStatusPassToBase);
}

// Delete: the part code kPartCodeHiddenObjects deletes the hidden objects that have no master
// reference; every other deletion is not here yet.
uintptr_t DeleteHandler(CObject* self, TValue* direct) {
    if (!direct || direct->Type() != kTypeToken) return StatusAnswer(kStatusPassToBase);
    const TValue* code = static_cast<TToken*>(direct)->PartCode();
    if (!code || code->Type() != kTypeTag ||
        static_cast<uint32_t>(code->payload) != kPartCodeHiddenObjects)
        return StatusAnswer(kStatusPassToBase);
    Self(self)->DeleteHiddenObjects();
    return 0;
}

// Open: the token names the drawing itself; the message (last) tells a query.
uintptr_t OpenHandler(CObject* self, const TValue* token, uintptr_t mode, TMessage* message) {
    return StatusAnswer(Self(self)->Open(message, token, static_cast<int16_t>(mode)));
}

uintptr_t SelectHandler(CObject* self, const TValue* token, const TValue* windowToken,
                        uintptr_t mode) {
    return StatusAnswer(
        Self(self)->Select(nullptr, token, windowToken, static_cast<uint32_t>(mode)));
}

// CreateViewMsg: the view made for the container (or a free view) is written back.
uintptr_t CreateViewHandler(CObject* self, const TAddress* container, uintptr_t kind,
                            const TPoint* size, CWindow* window, CView** out) {
    return StatusAnswer(Self(self)->CreateViewMsg(nullptr, container, static_cast<uint32_t>(kind),
                                                  size, window, out));
}

// DesiredSize: the layout block is filled in for a query only (the message comes last).
uintptr_t DesiredSizeHandler(CObject* self, TLayoutPB* layout, TMessage* message) {
    return StatusAnswer(Self(self)->DesiredSize(message, layout));
}

uintptr_t StyleChangeHandler(CObject* self, uintptr_t styleClass) {
    return StatusAnswer(
        Self(self)->StyleChangeNotification(nullptr, static_cast<uint32_t>(styleClass)));
}

// ChangedNotification: the sender is the object that changed, the direct object what changed.
uintptr_t ChangedHandler(CObject* self, CObject* changed, uintptr_t what) {
    return StatusAnswer(
        Self(self)->ChangedNotification(nullptr, changed, static_cast<uint32_t>(what)));
}

// InstallTenant: the direct object is the container token, the tenant's address comes in,
// the container's address goes back.
uintptr_t InstallTenantHandler(CObject* self, const TValue* container, const TAddress* tenant,
                               uintptr_t master, TAddress* containerAddress) {
    return StatusAnswer(
        Self(self)->InstallTenant(container, tenant, master != 0, containerAddress));
}

// DeInstallTenant: the container address names the tenant that leaves; the address through
// which its object can be filled again goes back when asked for.
uintptr_t DeInstallTenantHandler(CObject* self, const TAddress* container, TAddress* keep) {
    return StatusAnswer(Self(self)->DeInstallTenant(container, keep));
}

// GetTenant: the direct object (a container address or a token of an object) names the place;
// its tenant's slot address is written back.
// InstallInContainer: the token of the container the drawing is to be shown in.
uintptr_t InstallInContainerHandler(CObject* self, const TValue* container) {
    return StatusAnswer(Self(self)->InstallInContainer(container));
}

uintptr_t GetTenantHandler(CObject* self, const TValue* what, TAddress* tenant) {
    return StatusAnswer(Self(self)->GetTenant(what, tenant));
}

// ObjContainerExtend: the size of the container the tenant address names and, when asked,
// whether it is covered.
uintptr_t ContainerExtendHandler(CObject* self, const TAddress* container, TPoint* size,
                                 bool* overlapped) {
    return StatusAnswer(Self(self)->ObjContainerExtend(container, size, overlapped));
}

// ChangeContainerExtend: a tenant's container object takes a new extent; an outline, when
// given, is not taken (the object keeps its own shape). The message (last) may bring margins.
uintptr_t ChangeContainerExtendHandler(CObject* self, const TAddress* container,
                                       const TValue* extent, const void*, TMessage* message) {
    return StatusAnswer(Self(self)->ChangeContainerExtend(message, container, extent));
}

// CalcIrregularSect: the intervals of the band in the tenant's object, written into the result.
uintptr_t IrregularSectHandler(CObject* self, const TAddress* container, TTwoSides* band,
                               uintptr_t minimum, TMatrix* matrix, TBandResult* result) {
    return StatusAnswer(Self(self)->CalcIrregularSect(container, band, static_cast<Fixed>(minimum),
                                                      matrix, result));
}

// The objects a target token of this drawing names (one part code or a list of them);
// kStatusDrawNoElements for a code that names none, 0x8007D048 for an index out of range.
int32_t TargetObjects(CDrawContents* drawing, const TValue* target, std::vector<int32_t>* out) {
    constexpr int32_t kStatusBadIndex = static_cast<int32_t>(0x8007D048);
    if (!target || target->Type() != kTypeToken) return kStatusDrawNoElements;
    const TValue* codes = static_cast<const TToken*>(target)->PartCode();
    if (!codes) return 0;
    TValueListIterator walk(codes, true);
    TValue* code = nullptr;
    while (walk.PlusPlus(&code)) {
        int32_t index = 0;
        int16_t part = 0;
        uint16_t sub = 0;
        if (!code || !drawing->ResolvePartCode(code, &index, &part, &sub))
            return kStatusDrawNoElements;
        if (index < 1 || index > drawing->Count()) return kStatusBadIndex;
        out->push_back(index);
    }
    return 0;
}

void NoticeChanged(CDrawContents* drawing, int32_t index) {
    if (!drawing->HasObservers()) return;
    constexpr uint32_t kElemChangedObject = 0x14E6887;
    TempRef<TMessage> notice(new TMessage(kMsgChanged, drawing));
    if (index > 0) {
        TValue which(kTypeInt32, static_cast<uint32_t>(index));
        notice->AddElement(kElemChangedObject, &which, true);
    }
    drawing->NotifyObservers(notice.Get(), false);
}

// UnGroup: the target group's members become top-level objects and the group goes; members
// off the page come back onto it. The change is not undone: the history ends here.
uintptr_t UnGroupHandler(CObject* self, const TValue* target) {
    constexpr int32_t kStatusNotAGroup = static_cast<int32_t>(0x8007D038);
    constexpr int32_t kStatusGroupLinked = static_cast<int32_t>(0x814E8168);
    CDrawContents* drawing = Self(self);
    std::vector<int32_t> objects;
    const int32_t status = TargetObjects(drawing, target, &objects);
    if (status < 0) return StatusAnswer(status);
    if (objects.size() != 1) return StatusAnswer(kStatusDrawNoElements);
    const int32_t index = objects.front();
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool || !drawing->IsGroupObject(index) || tool->IsA(kCSubscriberDToolClassTag)) {
        NoticeChanged(drawing, 0);
        return StatusAnswer(kStatusNotAGroup);
    }
    TDrawObjHeader head{};
    drawing->ObjectHead(index, &head);
    if (head.masterLink) ThrowError(kStatusGroupLinked);
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    drawing->KillUndo();
    const TRect area = tool->InvalidationRect(drawing, index, nullptr, 0);
    drawing->RemoveFromAllSelections(index);
    if (const int32_t own = drawing->GetObjectDataRef(index, 0)) drawing->UsedSizeDeleteObject(own);
    tool->UnGroup(drawing, index, nullptr, nullptr, nullptr);
    drawing->DeleteAt(index);
    drawing->InvalidateViews(&area, 1);
    drawing->RecalcUsedSize(nullptr, 0, true);
    drawing->IncDirty();
    NoticeChanged(drawing, 0);
    return StatusAnswer(kStatusDrawChanged);
}

// FlipObjects: every target object mirrored, left to right unless the direction says 'FlpY'.
uintptr_t FlipObjectsHandler(CObject* self, const TValue* target, const TValue* direction) {
    constexpr uint32_t kFlipVertical = 0x466C7059; // 'FlpY'
    CDrawContents* drawing = Self(self);
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    bool vertical = false;
    if (direction && !direction->IsEmpty()) {
        TValue code(*direction);
        code.ConvertToSingle();
        vertical = static_cast<uint32_t>(code.payload) == kFlipVertical;
    }
    std::vector<int32_t> objects;
    const int32_t status = TargetObjects(drawing, target, &objects);
    if (status < 0) return StatusAnswer(status);
    if (objects.empty()) return 0;
    drawing->KillUndo();
    int32_t answer = 0;
    bool changed = false;
    for (const int32_t index : objects) {
        const int32_t one = CDrawTool::FlipObject(drawing, index, !vertical);
        if (one > 0) NoticeChanged(drawing, index);
        if (one == kStatusDrawChanged) changed = true;
        answer = one;
    }
    if (changed) answer = kStatusDrawChanged;
    if (answer > 0) {
        drawing->IncDirty();
        drawing->Changed(0, true);
    }
    return StatusAnswer(answer);
}

uintptr_t JoinObjectsHandler(CObject* self, const TValue* first, const TValue* second,
                             const TValue* firstEnd, const TValue* secondEnd) {
    return StatusAnswer(Self(self)->JoinObjects(first, second, firstEnd, secondEnd));
}

uintptr_t SplitObjectHandler(CObject* self, const TValue* point) {
    return StatusAnswer(Self(self)->SplitObject(point));
}

void Enter(TClass* cls, uint32_t tag, const THandlerCall& handler,
           std::initializer_list<TParam> params) {
    const int32_t at = CObject::RegisterMethod(cls, tag, handler);
    for (const TParam& p : params)
        CObject::AddParameter(cls, at, p.tag, p.type, p.flags, p.size, 0);
}

void Later(TClass* cls, uint32_t tag, std::initializer_list<TParam> params) {
    Enter(cls, tag, THandlerCall::Of(&PassToBase), params);
}

} // namespace

void RegisterDrawContentsMessages(TClass* cls) {
    const TParam object{kElemDirectObject, kElementItself, 0, 4};
    const TParam optionalObject{kElemDirectObject, kElementItself, kOptional, 4};
    const TParam addressObject{kElemDirectObject, kTypeAddressPtr, 0, 4};
    // Stands for the message itself, for the handlers that must tell a query.
    const TParam message{kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*))};
    const std::initializer_list<TParam> create = {{0x7D047, kTypeTag, 0, 4},
                                                  {0x7D037, kElementItself, kOptional, 4},
                                                  {0x7D017, kElementItself, kOptional, 4},
                                                  {0x7D027, kElementItself, kOptional, 4},
                                                  {0x7D067, kElementItself, kWrittenBack, 4}};
    Enter(cls, 0x7D080, THandlerCall::Of(&OpenHandler),
          {optionalObject, {0x67817, kTypeIndex16, kOptional, 2}, message});
    Enter(cls, 0x7D034, THandlerCall::Of(&CDrawContents::CreateElementHandler), create);
    Later(cls, 0x7D0B4, create);
    Enter(cls, 0x7D064, THandlerCall::Of(&DeleteHandler),
          {object, {0x7D1D7, 0x3B880, kOptional, 2}, {0x7D067, kElementItself, kOptional, 4}});
    Enter(cls, kMsgSetData, THandlerCall::Of(&CDrawContents::SetDataHandler),
          {optionalObject,
           {0x7D017, kElementItself, kOptional, 4},
           {0x7D1D7, 0x3B880, kOptional, 2},
           {0x7D297, 0x360C0, kOptional, 1},
           {0x14E68F7, kElementItself, kOptional, 4},
           {kElemPlaceCount, 0x3B880, kOptional, 2}});
    Later(cls, 0x7D1A4,
          {object,
           {0x7D267, kElementItself, 0, 4},
           {0x7D167, kTypeTag, kOptional, 4},
           {0x7D1E7, 0x3B890, kOptional, 4},
           {0x7D217, 0x360C0, kOptional, 1},
           {0x7D1F7, 0x65052, kOptional, 4},
           {0x7D227, 0x87852, kOptional, 4},
           {0x7D067, kElementItself, kOptional, 4}});
    Later(cls, 0xAE814, {object, {0x7D1D7, 0x3B880, 0, 2}, {0xAE817, 0xAE852, 0, 4}});
    Enter(cls, 0x14E6854, THandlerCall::Of(&UnGroupHandler), {object});
    Enter(cls, 0x7D134, THandlerCall::Of(&SelectHandler),
          {object, {0x7D287, kElementItself, kOptional, 4}, {0x145181A, kTypeTag, kOptional, 4}});
    Enter(cls, 0x1451814, THandlerCall::Of(&InstallInContainerHandler),
          {{0x1451817, kElementItself, 0, 4}});
    Enter(cls, 0x1451824, THandlerCall::Of(&InstallTenantHandler),
          {object,
           {0x1451837, kTypeAddressPtr, 0, 4},
           {0x14519B7, 0x360C0, kOptional, 1},
           {0x1451827, kTypeAddressPtr, 0, 4}});
    Enter(cls, 0x1451844, THandlerCall::Of(&DeInstallTenantHandler),
          {addressObject, {0x14519D7, kTypeAddressPtr, kOptional, 4}});
    Enter(cls, 0x1451944, THandlerCall::Of(&GetTenantHandler),
          {object, {0x14519C7, kTypeAddressPtr, 0, 4}});
    Later(cls, 0x14519B4, {addressObject});
    Later(cls, 0x14518B4, {addressObject});
    Enter(cls, 0x1488014, THandlerCall::Of(&DrawingTextsIteratorHandler), {message});
    Later(cls, 0x14519D0, {object, {0x1451AE7, 0x360D0, 0, 4}});
    Enter(cls, 0x1451954, THandlerCall::Of(&ChangeContainerExtendHandler),
          {addressObject,
           {0x1451867, kElementItself, 0, 4},
           {0x1451B67, 0x23F050, kOptional, 4},
           message});
    Later(cls, 0x1451870,
          {{0x1451907, kTypeIndex16, kOptional, 2},
           addressObject,
           {0x1451867, 0x74050, 0, 4},
           {0x1451A67, 0x74050, kOptional, 4},
           {0x1451A57, 0x3B880, kOptional, 2}});
    Later(cls, 0x1452034,
          {object,
           {0x1452017, kTypeTag, kOptional, 4},
           {0x1486027, kTypeIndex, 0, 4},
           {0x1452027, kTypeAddressPtr, 0, 4}});
    Later(cls, 0x1452014, {{0x1452037, kTypeAddressPart, kOptional, 4}});
    Enter(cls, 0x1451864, THandlerCall::Of(&CreateViewHandler),
          {{kElemDirectObject, kTypeAddressPtr, kOptional, 4},
           {0x1451857, kTypeTag, 0, 4},
           {0x1451867, 0x74050, kOptional, 4},
           {0x1451B57, 0x66052, kOptional, 4},
           {0x1451887, 0x65062, 0, 4}});
    Enter(cls, 0x65050, THandlerCall::Of(&DesiredSizeHandler), {{0x65137, 0xAE050, 0, 4}, message});
    Enter(cls, 0x1451884, THandlerCall::Of(&ContainerExtendHandler),
          {addressObject, {0x1451877, 0x74050, 0, 4}, {0x14518A7, 0x360D0, kOptional, 4}});
    Enter(cls, kMsgCalcIrregularSect, THandlerCall::Of(&IrregularSectHandler),
          {addressObject,
           {kParamIrregularBand, kTypeTwoSidesPtr, 0, 4},
           {kParamIrregularMinimum, kTypeFixed, kOptional, 4},
           {kParamIrregularMatrix, kTypeTextMatrixPtr, kOptional, 4},
           {kParamIrregularResult, kTypeBandResultPtr, 0, 4}});
    Later(cls, 0x1451984,
          {addressObject,
           {0x1451A27, 0x33000, 0, 4},
           {0x1451A37, 0x33010, 0, 4},
           {0x1451A47, 0x33010, 0, 4}});
    Enter(cls, 0x14E6864, THandlerCall::Of(&JoinObjectsHandler),
          {object,
           {0x14E68A7, kElementItself, 0, 4},
           {0x14E68B7, kElementItself, kOptional, 4},
           {0x14E68C7, kElementItself, kOptional, 4}});
    Enter(cls, 0x14E6874, THandlerCall::Of(&SplitObjectHandler), {object});
    Enter(cls, 0x14E6884, THandlerCall::Of(&FlipObjectsHandler),
          {object, {0x14E68D7, kElementItself, kOptional, 4}});
    Later(cls, 0x14E6824, {object, {0x14E68E7, 0x8D000, 0, 4}});
    Later(cls, 0x14548A0,
          {{0x7D267, kElementItself, 0, 4},
           {0x1488097, 0xE3851, 0, 4},
           {0x14E687A, kElementItself, 0, 4},
           {0x14E688A, 0x360C0, kOptional, 1},
           {0x14E68BA, kElementItself, kOptional, 4},
           {0x14E68AA, 0x360C0, kOptional, 1},
           {0x7D01A, kElementItself, kOptional, 4}});
    Enter(cls, 0x1451054, THandlerCall::Of(&StyleChangeHandler),
          {{kElemDirectObject, kTypeTag, 0, 4}});
    Later(cls, 0x1454880, {optionalObject});
    Enter(cls, 0x3C334, THandlerCall::Of(&ChangedHandler),
          {{0x3B027, kTypeObjectPtr, 0, 4}, {kElemDirectObject, kTypeTag, kOptional, 4}});
}
