// The life of a drawing object in the tool base: style uses, deletion with what it holds,
// copies with the values the drawing keeps beside the record, and page copies of master-page
// objects.
#include "draw/drawings/draw_object_life.h"

#include "components/styles/draw_style_list.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_record_access.h"
#include "graphics/values/matrix.h"
#include "layout/chains/pipeline.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "word/read_copies.h"
#include "word/word_contents.h"
#include "word/word_text_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The bytes from the tool-info index on: what a master update copies.
constexpr uint32_t kKindDataOffset = kDrawObjToolInfoOffset;
constexpr uint32_t kTypeMasterLink = 0x00033800;

std::vector<uint8_t> RecordOf(CDrawContents* contents, int32_t index) {
    const uint32_t size = contents->ObjectDataSize(index);
    if (size < kDrawObjHeaderBytes) ThrowError(kStatusBadDrawRecord);
    std::vector<uint8_t> r(size);
    contents->GetObjectData(index, r.data(), size, nullptr);
    return r;
}

TDrawObjHeader HeaderOfBytes(const std::vector<uint8_t>& r) {
    TDrawObjHeader h;
    std::memcpy(&h, r.data(), sizeof h);
    return h;
}

void PutHeaderBytes(std::vector<uint8_t>& r, const TDrawObjHeader& h) {
    std::memcpy(r.data(), &h, sizeof h);
}

// The tool-info index in the destination of the source entry's tool.
int16_t DestinationToolIndex(CDrawContents* source, CDrawContents* destination, int16_t index) {
    CDrawModuleDocument* from = source->ModuleDocument();
    CDrawModuleDocument* to = destination->ModuleDocument();
    if (!from || !to || from == to) return index;
    if (from->ToolIsNotAvailable(index)) return to->CloneDrawToolInfoListEntry(from, index);
    return to->GetDrawToolInfoIndex(from->GetDrawToolTag(index));
}

// The uses of its own reference that an object of an extension tool missing here keeps for
// that tool: the entry's count, kept only when the entry's option `bit` is set; 0 for an
// object whose tool is available.
uint16_t ExtensionReferences(CDrawContents* contents, int16_t toolInfoIndex, uint16_t bit) {
    CDrawModuleDocument* module = contents->ModuleDocument();
    if (!module || !module->ToolIsNotAvailable(toolInfoIndex)) return 0;
    uint16_t flags = 0;
    uint16_t count = 0;
    module->GetExtensionToolInfo(toolInfoIndex, &flags, &count, nullptr);
    return (flags & bit) ? count : 0;
}

void MakeReferences(CDrawContents* contents, int32_t index, uint16_t count) {
    for (uint16_t k = 0; k < count; ++k)
        contents->CreateObjectDataRef(index, 0);
}

// A matrix of the source as a new matrix of the destination.
int16_t CopyMatrix(CDrawContents* source, CDrawContents* destination, int16_t index) {
    if (index == 0) return 0;
    TMatrix m;
    source->GetTransformation(index, &m);
    return destination->SetTransformation(0, &m);
}

// Flags of the values kept beside a record.
uint32_t KeptFlags() {
    uint32_t flags = kDrawObjNamed | kDrawObjOpacity;
    for (const TAreaDistance& d : kAreaDistances)
        flags |= d.flag;
    return flags;
}

// Stores the kept values that the source has under the target's own reference (made or
// used once for each) and sets their flags on the target.
void CopyKeptValues(CDrawContents* source, uint32_t sourceFlags, uint32_t sourceOwn,
                    CDrawContents* target, int32_t targetIndex, uint32_t alreadyHas) {
    if (sourceOwn == 0) return;
    uint32_t added = 0;
    auto reference = [&](uint32_t flag) {
        if (alreadyHas & flag) return target->GetObjectDataRef(targetIndex, 0);
        added |= flag;
        return target->CreateObjectDataRef(targetIndex, 0);
    };
    if (sourceFlags & kDrawObjNamed) {
        CStr* name = source->NameOfKey(sourceOwn, nullptr);
        if (name) {
            try {
                target->AddName(*name, static_cast<uint32_t>(reference(kDrawObjNamed)));
            } catch (...) {
                name->Release();
                throw;
            }
            name->Release();
        }
    }
    for (const TAreaDistance& d : kAreaDistances) {
        if (!(sourceFlags & d.flag)) continue;
        TValue v;
        source->ReadProperty(d.tag, sourceOwn, &v);
        if (v.IsEmpty()) continue;
        target->AddProperty(d.tag, static_cast<uint32_t>(reference(d.flag)), &v, 2);
    }
    if (sourceFlags & kDrawObjOpacity) {
        const float a = source->GetAlpha(static_cast<int32_t>(sourceOwn));
        if (a != 1.0f) target->SetAlpha(reference(kDrawObjOpacity), a);
    }
    THandle handle;
    target->GetObjectData(targetIndex, &handle, nullptr, true);
    drawrec::PutFlags(&handle, drawrec::Flags(&handle) | added | (alreadyHas & sourceFlags));
    target->ReleaseObjectData(targetIndex, &handle, true);
}

void PutMasterLink(CDrawContents* page, int32_t masterReference, int32_t value) {
    CList32* list = MasterLinkList(page, true);
    while (list->Count() < masterReference)
        list->InsertBefore(list->Count() + 1, 0, true);
    list->ReplaceAt(masterReference, value);
}

int16_t TenantOf(CDrawContents* contents, int32_t index) {
    TDrawObjHeader h{};
    contents->GetObjectData(index, &h, sizeof h, nullptr);
    return h.tenant;
}

void PutTenant(CDrawContents* contents, int32_t index, int16_t tenant) {
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), tenant);
    contents->ReleaseObjectData(index, &handle, true);
}

void ChangeFlags(CDrawContents* contents, int32_t index, uint32_t set, uint32_t clear) {
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    drawrec::PutFlags(&handle, (drawrec::Flags(&handle) & ~clear) | set);
    contents->ReleaseObjectData(index, &handle, true);
}

// The component placed in entry `tenant` of the drawing's list; null when it is gone.
CObject* ComponentOf(CDrawContents* contents, int16_t tenant) {
    CTenants* tenants = contents->Tenants();
    if (!tenants || tenant < 1 || !tenants->ElementValid(tenant)) return nullptr;
    return TenantObjectOf(tenants->AddressAt(tenant));
}

bool NeverCopied(CDrawContents* contents, int16_t tenant) {
    return CObject::IsA(ComponentOf(contents, tenant), kNeverCopiedComponentClassTag);
}

// The word text (of the plain text class) that entry `tenant` places, or null. A page's own copy
// of such a text is a piece clone of its whole body within the document, not a copy carried by
// an address transfer, which cannot clone a text.
CWordContents* WholeTextOf(CDrawContents* contents, int16_t tenant) {
    CObject* component = ComponentOf(contents, tenant);
    // A frame drawn with the text tool shows its text through a chain of its own.
    if (CObject::IsA(component, kNeverCopiedComponentClassTag))
        component = static_cast<CPipeline*>(component)->Contents();
    return component && component->Class()->tag == CWordContents::sClass.tag
               ? static_cast<CWordContents*>(component)
               : nullptr;
}

// Whether the text holds fields (a page number, a date): formulas that each page's copy works
// out for the page it stands on.
bool HoldsFields(CWordContents* text) {
    CFormulas* formulas = text ? text->Formulas(false) : nullptr;
    return formulas && formulas->ValidCount() > 0;
}

// Whether the page copies of a master object that places entry `tenant` each show a copy of
// their own of its word text: a chain's text, since a chain cannot be shown on the pages, and a
// shape's text with fields, whose values differ from page to page.
bool IsPageOwnText(CDrawContents* contents, int16_t tenant) {
    CWordContents* text = WholeTextOf(contents, tenant);
    return text && (NeverCopied(contents, tenant) || HoldsFields(text));
}

// Whether the page copy of a master object that places `tenant` shows a copy of its own of the
// master's word text.
bool CopiesWholeText(CDrawContents* master, uint32_t masterFlags, int16_t tenant,
                     CDrawContents* page) {
    return ((masterFlags & kDrawObjModeOwnComponent) || IsPageOwnText(master, tenant)) &&
           WholeTextOf(master, tenant) && master->MivoDocument() &&
           master->MivoDocument() == page->MivoDocument();
}

// Gives the page copy of the master object of own reference `masterReference` a copy of the
// master's text, installed in it as in a container of its own: the copy's fields then see the
// page the copy stands on. Nothing is done for a copy that shows a component already, or once
// the master no longer asks for copies.
void MakeOwnTextCopy(CDrawContents* page, CDrawContents* master, uint32_t masterReference) {
    const int32_t m = master->GetRefObject(static_cast<int32_t>(masterReference));
    if (m < 1 || m > master->Count()) return;
    TDrawObjHeader mh{};
    master->GetObjectData(m, &mh, sizeof mh, nullptr);
    if (mh.tenant == 0 || !CopiesWholeText(master, mh.flags, mh.tenant, page)) return;
    CList32* map = MasterLinkList(page, false);
    if (!map || masterReference < 1 || masterReference > static_cast<uint32_t>(map->Count()))
        return;
    const int32_t entry = map->At(static_cast<int32_t>(masterReference));
    if (entry == 0 || entry == kMasterLinkDeleted) return;
    const int32_t index = page->GetRefObject(std::abs(entry));
    if (index < 1 || index > page->Count() || TenantOf(page, index) != 0) return;
    CWordContents* source = WholeTextOf(master, mh.tenant);
    // What is typed into the master's text reaches the pages' copies: the master's drawing
    // hears of its changes and passes them on to the part that shows it.
    master->FollowText(source);
    RClusterItem made = CopyWholeWordText(source);
    TempRef<TValue> code(page->MakePartCode(index, 0, 0));
    TToken container(page, code.Get());
    TMessage install(kMsgWordInstall, nullptr);
    install.SetElement(kElemInstallContainer, &container, true);
    const int32_t status = (*made)->Message(&install);
    if (status < 0) ThrowError(status);
    if (auto* copied = dynamic_cast<CWordContents*>(made.ClusterHead()))
        copied->SetCopiedAtChange(source->ChangeBroadcasts());
    ChangeFlags(page, index, 0, kDrawObjModeNoComponent);
    // A hidden master's copy keeps its text hidden with it.
    const int16_t shown = TenantOf(page, index);
    if ((mh.flags & kDrawObjHidden) && shown != 0) {
        page->Tenants()->HideForUndo(shown, false);
        DropContentsViews(page, shown);
    }
}

// The copy of entry `tenant` of the source's list, placed in the object at `index`: the entry
// names the object by its own reference and waits for its transfer.
int16_t CopyComponent(CDrawContents* destination, int32_t index, CDrawContents* source,
                      int16_t tenant) {
    CTenants* tenants = destination->InitTenants();
    const auto made = static_cast<int16_t>(tenants->CloneTenantFrom(source->Tenants(), tenant));
    PutTenant(destination, index, made);
    MarkObjectForTransfer(destination, index);
    const int32_t own = destination->CreateObjectDataRef(index, 0);
    const TAddress slot = tenants->AddressAt(made);
    tenants->ReplaceAt(made, &slot, &own);
    return made;
}

// Moves entry `tenant` of the source's list into the object at `index`; answers the entry.
int16_t MoveComponent(CDrawContents* destination, int32_t index, CDrawContents* source,
                      int16_t tenant, int16_t purpose) {
    int32_t own = destination->CreateObjectDataRef(index, 0);
    const uint32_t mode = purpose == 30 || purpose == 31 ? 0x20000000 : 0;
    const int32_t made =
        destination->InitTenants()->MoveTenant(source->Tenants(), tenant, &own, mode);
    if (made < 0) ThrowError(made);
    const auto entry = static_cast<int16_t>(made);
    PutTenant(destination, index, entry);
    // Moves kept for undo leave the component hidden until the undo decides.
    if (purpose != kClonePurposeMove) destination->Tenants()->HideForUndo(entry, purpose == 32);
    return entry;
}

// The style index of `index` in the source document's list, as an index of the destination's
// (one use taken there); the same list only takes one more use.
int16_t TransferStyle(CDrawStyleList* to, CDrawStyleList* from, int16_t index, int purpose) {
    if (index == 0 || !to || !from) return index;
    return static_cast<int16_t>(to->Transfer(from, index, purpose, 0));
}

CDrawStyleList* StylesOf(CMivoDocument* document) {
    return document ? document->DrawStyleList() : nullptr;
}

// Lets go of the page's entry `tenant` that shares its master's component. The entry names the
// master's own container of that component, so the component is not told: it would leave the
// master's container, and the master would show it no more. Only the page's side goes.
void DropSharedComponent(CDrawContents* page, int16_t tenant) {
    CTenants* tenants = page->Tenants();
    if (!tenants || tenant < 1 || !tenants->ElementValid(tenant)) return;
    const TAddress entry = tenants->TenantAddress(tenant);
    page->DeInstallTenant(&entry, nullptr);
}

// A page copy's component after its master's update: the master's shown (mode 1) or copied
// (mode 3) once the master has one, the master's put in place of another, or the master's
// taken away with it.
void FollowMasterComponent(CDrawContents* master, const TDrawObjHeader& m, CDrawContents* page,
                           int32_t index) {
    const TDrawObjHeader h = HeaderOfBytes(RecordOf(page, index));
    const bool followsMaster = (h.flags & kDrawObjModeNoComponent) != 0;
    if (m.tenant != 0 && h.tenant == 0) {
        if (!followsMaster) return;
        if (CopiesWholeText(master, m.flags, m.tenant, page)) {
            // It waits for its copy, and follows the master until it has it.
            TOwnTextCopies::Want(page, master, m.ownReference);
            return;
        }
        ChangeFlags(page, index, 0, kDrawObjModeNoComponent);
        if (NeverCopied(master, m.tenant)) return;
        if (m.flags & kDrawObjModeOwnComponent) {
            CopyComponent(page, index, master, m.tenant);
        } else {
            InstallComponent(page, index, master->Tenants()->AddressAt(m.tenant));
            ChangeFlags(page, index, kDrawObjModeNoComponent, 0);
        }
    } else if (m.tenant != 0 && h.tenant != 0) {
        if (!followsMaster || NeverCopied(master, m.tenant)) return;
        const TAddress shown = master->Tenants()->AddressAt(m.tenant);
        const bool sharing = page->Tenants()->AddressAt(h.tenant) == shown;
        if (sharing && CopiesWholeText(master, m.flags, m.tenant, page)) {
            // A master that now asks for copies: the page's share of its text gives way to a
            // copy of the page's own.
            DropSharedComponent(page, h.tenant);
            PutTenant(page, index, 0);
            TOwnTextCopies::Want(page, master, m.ownReference);
            return;
        }
        if (sharing) return;
        PutTenant(page, index, 0);
        page->SendDeInstallMessage(h.tenant, nullptr);
        InstallComponent(page, index, shown);
        ChangeFlags(page, index, kDrawObjModeNoComponent, 0);
    } else if (m.tenant == 0 && h.tenant != 0 && followsMaster) {
        DropSharedComponent(page, h.tenant);
        PutTenant(page, index, 0);
    }
}

} // namespace

void DropContentsViews(CDrawContents* contents, int16_t tenant) {
    TDrawViewsIterator views(contents);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->DeleteContentsView(tenant);
}

void MarkObjectForTransfer(CDrawContents* contents, int32_t index) {
    ChangeFlags(contents, index, kDrawObjTransferPending, 0);
    if (index < contents->LowestTransferMarked()) contents->SetLowestTransferMarked(index);
}

void TransferMarkedObjects(CDrawContents* contents, CMivoDocument* source, int purpose) {
    const int32_t first = contents->LowestTransferMarked();
    contents->SetLowestTransferMarked(0x7FFFFFFF);
    CException* failed = nullptr;
    for (int32_t i = first < 1 ? 1 : first; i <= contents->Count(); ++i) {
        TDrawObjHeader h{};
        contents->GetObjectData(i, &h, sizeof h, nullptr);
        if (!(h.flags & kDrawObjTransferPending)) continue;
        CDrawTool* tool = contents->GetPrimitiveToolClass(i);
        if (!tool) {
            ChangeFlags(contents, i, 0, kDrawObjTransferPending);
            continue;
        }
        try {
            tool->Transfer(contents, i, source, purpose);
        } catch (CException* e) {
            // One object's failure leaves the others to be transferred; the first is passed on.
            if (failed)
                e->Release();
            else
                failed = e;
        }
    }
    if (failed) throw failed;
}

// An object of the drawing that holds its tenant transferred took the component shown (one it
// held before, or a copy transferred); the others' copies, mapped in the transfer, each head a
// cluster made for them. It runs on the way out of a failure, so it throws nothing.
void DropUntakenComponentCopies(CDrawContents* copy, CMivoDocument* into) {
    CTenants* tenants = copy->Tenants();
    if (!tenants || !into) return;
    try {
        std::vector<CObject*> taken, untaken;
        for (int32_t i = 1; i <= tenants->Count(); ++i) {
            if (!tenants->ElementValid(i)) continue;
            const TAddress slot = tenants->AddressAt(i);
            if (!tenants->UnTransfered(i)) {
                if (CObject* object = TenantObjectOf(slot)) taken.push_back(object);
            } else if (const TAddress* clone = into->MappedAddress(slot)) {
                if (CObject* object = TenantObjectOf(*clone)) untaken.push_back(object);
            }
        }
        for (size_t k = 0; k < untaken.size(); ++k) {
            CObject* object = untaken[k];
            if (std::find(taken.begin(), taken.end(), object) != taken.end() ||
                std::find(untaken.begin(), untaken.begin() + static_cast<long>(k), object) !=
                    untaken.begin() + static_cast<long>(k))
                continue;
            Sorvex::IItemRecord* item = object->ClusterItem();
            if (!item) continue;
            item->AddRef();
            RClusterItem cluster{RItem(item)};
            if (cluster.ClusterHead() != object) continue; // not a cluster of its own
            if (auto* component = dynamic_cast<CMivoComponent*>(object)) {
                component->AddRef(); // the reference its dropping lets go of
                component->DropFailedCopy();
            } else {
                cluster.DeleteClusterAndItem();
            }
        }
    } catch (CException* e) {
        e->Release(); // what cannot be dropped stays for the file's own check
    }
}

TOwnedAddressTransfer::TOwnedAddressTransfer(CDrawContents* drawing, CMivoDocument* into, bool open)
    : drawing(drawing), into(open ? into : nullptr) {
    if (this->into) this->into->BeginAddressTransfer(drawing->ItemContainer());
}

TOwnedAddressTransfer::~TOwnedAddressTransfer() {
    if (!into) return;
    // Left by a failure: the components copied for objects that never took them go with it.
    DropUntakenComponentCopies(drawing, into);
    into->EndAddressTransfer();
}

void TOwnedAddressTransfer::Close() {
    if (CMivoDocument* open = into) {
        into = nullptr;
        open->EndAddressTransfer();
    }
}

int32_t CopyObjectsInto(CDrawContents* from, const std::vector<int32_t>& objects, CDrawContents* to,
                        int16_t purpose) {
    const int32_t first = to->Count() + 1;
    // The components the objects show are copied into the items of the drawing's document.
    CMivoDocument* into = to->MivoDocument();
    if (!into) ThrowError(kStatusMissing);
    TOwnedAddressTransfer transfer(to, into);
    TDrawCloneBlock block;
    block.purpose = purpose;
    block.destination = to;
    for (int32_t index : objects) {
        TDrawObjHeader head{};
        if (!from->ObjectHead(index, &head) || head.parentRef || (head.flags & kDrawObjHidden))
            continue;
        if (CDrawTool* tool = from->GetPrimitiveToolClass(index))
            tool->DoClone(from, index, &block, -1);
    }
    TransferMarkedObjects(to, from->MivoDocument(), purpose);
    transfer.Close();
    return first;
}

int16_t InstallComponent(CDrawContents* contents, int32_t index, const TAddress& slot) {
    int32_t own = contents->CreateObjectDataRef(index, 0);
    TAddress tenantAddress;
    int16_t entry = 0;
    try {
        entry =
            static_cast<int16_t>(contents->InitTenants()->NewTenant(&slot, &own, &tenantAddress));
    } catch (...) {
        contents->RemoveObjectDataRef(index, 0);
        throw;
    }
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), entry);
    drawrec::PutFlags(&handle, drawrec::Flags(&handle) & ~kDrawObjModeNoComponent);
    CDrawTool::CalculateOverlappedStatus(contents, index, handle);
    contents->ReleaseObjectData(index, &handle, true);
    return entry;
}

CList32* MasterLinkList(CDrawContents* page, bool make) {
    if (CList* found = page->GetPropertyList(kListKeyMasterLinks))
        return static_cast<CList32*>(found);
    if (!make) return nullptr;
    auto* list = new CList32(page, 0, 0, 0, kTypeMasterLink);
    list->SetListKey(kListKeyMasterLinks);
    page->AddPropertyList(list); // the chain takes the list over
    return list;
}

bool ShowsPageOwnText(CDrawContents* drawing, const CObject* text) {
    for (int32_t i = 1; text && i <= drawing->Count(); ++i) {
        const int16_t tenant = TenantOf(drawing, i);
        if (tenant != 0 && IsPageOwnText(drawing, tenant) && WholeTextOf(drawing, tenant) == text)
            return true;
    }
    return false;
}

void FollowMasterTexts(CDrawContents* master) {
    std::vector<CObject*> texts;
    for (int32_t i = 1; i <= master->Count(); ++i) {
        const int16_t tenant = TenantOf(master, i);
        if (CWordContents* text = tenant != 0 ? WholeTextOf(master, tenant) : nullptr)
            texts.push_back(text);
    }
    // The texts of objects that left the master are no longer heard.
    master->FollowOnlyTexts(texts);
}

namespace {

// A master text's change count as it was read (it counts from there).
constexpr int32_t kChangesAsRead = 0;

// The page's copy of the master's object `m` that shows a copy of its own of the master's word
// text: the copy's index and tenant, its text and the master's. No text when there is none
// (yet), or when the page shares the master's.
struct TFrameTextCopy {
    CWordContents* source = nullptr;
    CWordContents* text = nullptr;
    int32_t index = 0;
    int16_t shown = 0;
};

TFrameTextCopy FrameTextCopyOf(CDrawContents* master, const TDrawObjHeader& h,
                               CDrawContents* page) {
    TFrameTextCopy found;
    if (h.tenant == 0 || !IsPageOwnText(master, h.tenant)) return found;
    found.source = WholeTextOf(master, h.tenant);
    CList32* list = MasterLinkList(page, false);
    const auto own = static_cast<int32_t>(h.ownReference);
    if (!found.source || !list || own < 1 || own > list->Count()) return found;
    const int32_t copy = list->At(own);
    if (copy == 0 || copy == kMasterLinkDeleted) return found;
    const int32_t index = page->GetRefObject(std::abs(copy));
    if (index < 1 || index > page->Count()) return found;
    found.index = index;
    found.shown = TenantOf(page, index);
    found.text = found.shown ? WholeTextOf(page, found.shown) : nullptr;
    // A page that shares the master's text shows no copy of its own.
    if (found.text == found.source) found.text = nullptr;
    return found;
}

} // namespace

bool RenewTextFrameCopy(CDrawContents* master, int32_t m, CDrawContents* page) {
    const TDrawObjHeader h = HeaderOfBytes(RecordOf(master, m));
    if (h.tenant == 0 || !IsPageOwnText(master, h.tenant)) return false;
    // Also a master text saved with its copies is followed from its first update on.
    master->FollowText(WholeTextOf(master, h.tenant));
    const TFrameTextCopy copy = FrameTextCopyOf(master, h, page);
    if (!copy.text) return false; // it waits for its copy
    // Only a change of the master's text renews the copy: what the page did with it stays.
    // A copy read from a file was as its master when read (before the master's first change
    // since), unless the page, when saved, still owed it the master's text.
    if (copy.text->CopiedAtChange() < 0 && !TRetakingReadCopies::Retakes(h.ownReference))
        copy.text->SetCopiedAtChange(kChangesAsRead);
    if (copy.text->CopiedAtChange() == copy.source->ChangeBroadcasts()) return false;
    // The frame stays where it is (place, stacking order, references, selections); only its
    // text is copied again from the master.
    PutTenant(page, copy.index, 0);
    page->SendDeInstallMessage(copy.shown, nullptr);
    TOwnTextCopies::Want(page, master, h.ownReference);
    return true;
}

void DropSharedComponents(CDrawContents* page) {
    for (int32_t i = 1; i <= page->Count(); ++i) {
        const TDrawObjHeader h = HeaderOfBytes(RecordOf(page, i));
        // A page copy that shows its master's component, not one of its own.
        if (h.masterLink != 0 && h.tenant != 0 && (h.flags & kDrawObjModeNoComponent))
            DropSharedComponent(page, h.tenant);
    }
}

namespace {

// Calls `visit` with each master object of `master` that has a copy on `page`, the copy's index
// and tool and the master's record.
template <typename TVisit>
void ForEachMasterCopy(CDrawContents* master, CDrawContents* page, TVisit visit) {
    CList32* list = MasterLinkList(page, false);
    if (!list) return;
    for (int32_t m = 1; m <= master->Count(); ++m) {
        const std::vector<uint8_t> record = RecordOf(master, m);
        const TDrawObjHeader h = HeaderOfBytes(record);
        const auto own = static_cast<int32_t>(h.ownReference);
        if (own < 1 || own > list->Count()) continue;
        const int32_t copy = list->At(own);
        if (copy == 0 || copy == kMasterLinkDeleted) continue; // deleted copies stay deleted
        const int32_t index = page->GetRefObject(copy);
        CDrawTool* tool = index ? page->GetPrimitiveToolClass(index) : nullptr;
        if (tool) visit(h, record, index, tool);
    }
}

} // namespace

void UpdateMasterCopies(CDrawContents* master, CDrawContents* page) {
    ForEachMasterCopy(master, page,
                      [&](const TDrawObjHeader&, const std::vector<uint8_t>& record, int32_t index,
                          CDrawTool* tool) {
                          tool->MasterUpdate(master, record.data(),
                                             static_cast<uint32_t>(record.size()), page, index);
                      });
}

std::vector<uint32_t> MasterCopiesBehind(CDrawContents* master, CDrawContents* page) {
    std::vector<uint32_t> behind;
    if (!master || !page || master == page) return behind;
    auto visit = [&](const TDrawObjHeader& h, const std::vector<uint8_t>& record, int32_t index,
                     CDrawTool* tool) {
        // A frame's own copy of the master's text, or a text object's copy of its words; a
        // copy read from a file and not taken again since shows its master as read.
        const TFrameTextCopy copy = FrameTextCopyOf(master, h, page);
        const int32_t copiedAt = copy.text ? copy.text->CopiedAtChange() : kChangesAsRead;
        const bool frameBehind = copy.text && (copiedAt >= 0 ? copiedAt : kChangesAsRead) !=
                                                  copy.source->ChangeBroadcasts();
        const auto size = static_cast<uint32_t>(record.size());
        if (frameBehind || tool->MasterCopyBehind(master, record.data(), size, page, index))
            behind.push_back(h.ownReference);
    };
    ForEachMasterCopy(master, page, visit);
    return behind;
}

// ---- style uses ----

void CDrawTool::UseFree(CDrawContents* contents, const uint8_t* record, uint32_t size, bool use) {
    if (!record || size < kDrawObjHeaderBytes) return;
    int16_t fill;
    std::memcpy(&fill, record + offsetof(TDrawObjHeader, drawStyle), 2);
    if (fill != 0)
        if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, use);
}

void CDrawTool::UseFree(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                        bool use) {
    CDrawTool::UseFree(contents, handle->Lock(), size, use); // the fill alone: kinds add theirs
    if (use) return;
    const uint32_t flags = drawrec::Flags(handle);
    if (flags & kDrawObjNamed) {
        const int32_t reference = contents->RemoveObjectDataRef(index, 0);
        contents->RemoveName(static_cast<uint32_t>(reference));
        drawrec::PutFlags(handle, drawrec::Flags(handle) & ~kDrawObjNamed);
    }
    // The opacity goes with the object, so that no entry outlives the reference it is kept by.
    if (flags & kDrawObjOpacity) {
        const auto own = static_cast<int32_t>(drawrec::Header(handle).ownReference);
        contents->SetAlpha(own, 1.0f);
        contents->RemoveObjectDataRef(index, 0);
        drawrec::PutFlags(handle, drawrec::Flags(handle) & ~kDrawObjOpacity);
    }
}

void CAreaDTool::UseFree(CDrawContents* contents, const uint8_t* record, uint32_t size, bool use) {
    if (record && size >= kAreaRecordBytes) {
        int16_t border;
        std::memcpy(&border, record + kAreaBorderStyleOffset, 2);
        if (border != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(border, use);
    }
    CDrawTool::UseFree(contents, record, size, use);
}

void CAreaDTool::UseFree(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                         bool use) {
    if (size >= kAreaRecordBytes) {
        const auto border = drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
        if (border != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(border, use);
    }
    if (!use) {
        for (const TAreaDistance& d : kAreaDistances) {
            if (!(drawrec::Flags(handle) & d.flag)) continue;
            const int32_t reference = contents->RemoveObjectDataRef(index, 0);
            contents->RemoveProperty(d.tag, static_cast<uint32_t>(reference));
            drawrec::PutFlags(handle, drawrec::Flags(handle) & ~d.flag);
        }
    }
    CDrawTool::UseFree(contents, index, handle, size, use);
}

// ---- deletion ----

void CDrawTool::Delete(CDrawContents* contents, int32_t index, int16_t tenant) {
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, true);
    TDrawObjHeader h;
    try {
        UseFree(contents, index, &handle, size, false);
        h = drawrec::Header(&handle);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 0);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, true);
        throw;
    }
    contents->ReleaseObjectData(index, &handle, true);
    if (h.masterLink != 0) {
        CList32* list = MasterLinkList(contents, false);
        const auto link = static_cast<int32_t>(h.masterLink);
        if (list && link >= 1 && link <= list->Count()) {
            list->ReplaceAt(link, kMasterLinkDeleted);
            contents->RemoveObjectDataRef(index, 0);
        }
    }
    // The uses of its own reference that a missing extension tool keeps for the object go with
    // it: left, they kept the reference (and what it keys) for ever.
    const uint16_t kept = ExtensionReferences(
        contents, h.toolInfoIndex, kToolInfoKeepsReferences | kToolInfoRecountsReferences);
    for (uint16_t k = 0; k < kept && contents->RemoveObjectDataRef(index, 0) != 0; ++k) {
    }
    // A member leaves its group first; a group left with one member dissolves.
    if (h.parentRef != 0) {
        const int32_t group = contents->GetRefObject(static_cast<int32_t>(h.parentRef));
        if (CDrawTool* tool = group ? contents->GetPrimitiveToolClass(group) : nullptr) {
            // A use of its own keeps the object's reference while the group gives its use
            // back: the group's record may go from before the object.
            const int32_t own = contents->CreateObjectDataRef(index, 0);
            tool->DeleteElements(contents, own, group);
            index = contents->GetRefObject(own);
            if (index > 0) contents->RemoveObjectDataRef(index, 0);
        }
    }
    if (tenant != 0) contents->SendDeInstallMessage(tenant, nullptr);
    if (h.transformation != 0) contents->SetTransformation(h.transformation, nullptr);
    if (index > 0) contents->DeleteAt(index);
    if (h.transformation != 0) contents->RemoveMatrixListIfObsolete();
}

// ---- copies ----

int32_t CDrawTool::DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                           int32_t position) {
    CDrawContents* destination = block && block->destination ? block->destination : contents;
    const int16_t purpose = block ? block->purpose : 0;
    const uint8_t options = block ? block->options : 0;
    std::vector<uint8_t> record = RecordOf(contents, index);
    const TDrawObjHeader source = HeaderOfBytes(record);
    TDrawObjHeader h = source;
    const uint16_t extension =
        ExtensionReferences(contents, source.toolInfoIndex, kToolInfoKeepsReferences);
    h.toolInfoIndex = DestinationToolIndex(contents, destination, source.toolInfoIndex);
    h.transformation = CopyMatrix(contents, destination, source.transformation);
    h.ownReference = 0;
    h.tenant = 0;
    const int16_t tenant = (options & kCloneLeaveComponent) ? 0 : source.tenant;
    const bool master = purpose == kClonePurposeMaster;
    // A page copy that shows a copy of its own of the master's text gets it once the copy is
    // in place.
    const bool ownText = master && tenant != 0 && destination != contents &&
                         CopiesWholeText(contents, source.flags, tenant, destination);
    uint32_t masterReference = 0;
    if (master) {
        // The link names the master by its own reference, made once for all its copies.
        int32_t own = contents->GetObjectDataRef(index, 0);
        if (own == 0) own = contents->CreateObjectDataRef(index, 0);
        masterReference = static_cast<uint32_t>(own);
    }
    h.masterLink = masterReference;
    h.flags &= ~(KeptFlags() | kDrawObjTransferPending);
    if (master) {
        const uint32_t lock = source.flags & kDrawObjMasterObject;
        h.flags = (h.flags & ~(kDrawObjMasterObject | kDrawObjModeNoComponent)) |
                  kDrawObjMasterCopy | lock;
    } else {
        h.flags &= ~(kDrawObjMasterCopy | kDrawObjPlaceBits);
    }
    PutHeaderBytes(record, h);
    const int32_t at = position < 0 ? destination->Count() + 1 : position;
    const int32_t made =
        destination->InsertBefore(at, record.data(), static_cast<uint32_t>(record.size()));
    CopyKeptValues(contents, source.flags, source.ownReference, destination, made, 0);
    // The component: moved, shared by a page copy, left out, or copied.
    const bool moved = purpose == kClonePurposeMove || (purpose >= kClonePurposeUndoMoveFirst &&
                                                        purpose <= kClonePurposeUndoMoveLast);
    if (tenant != 0 && moved) {
        MoveComponent(destination, made, contents, tenant, purpose);
    } else if (tenant != 0 && master) {
        if (ownText) {
            ChangeFlags(destination, made, kDrawObjModeNoComponent, 0);
        } else if (source.flags & kDrawObjModeOwnComponent) {
            CopyComponent(destination, made, contents, tenant);
        } else if (!(source.flags & kDrawObjModeNoComponent) && !NeverCopied(contents, tenant)) {
            // Every page shows the master's own component.
            InstallComponent(destination, made, contents->Tenants()->AddressAt(tenant));
            ChangeFlags(destination, made, kDrawObjModeNoComponent, 0);
        }
        const int16_t shown = TenantOf(destination, made);
        if ((source.flags & kDrawObjHidden) && shown != 0 && !NeverCopied(destination, shown)) {
            destination->Tenants()->HideForUndo(shown, false);
            DropContentsViews(destination, shown);
        }
    } else if (tenant != 0) {
        CopyComponent(destination, made, contents, tenant);
    } else if (master) {
        ChangeFlags(destination, made, kDrawObjModeNoComponent, 0);
    }
    if (master) {
        // The page's list names the copy by its own reference.
        const int32_t own = destination->CreateObjectDataRef(made, 0);
        PutMasterLink(destination, static_cast<int32_t>(masterReference), own);
        if (ownText) TOwnTextCopies::Want(destination, contents, masterReference);
    }
    if (purpose == kClonePurposeMove) {
        // A move keeps its styles in the same lists: the copy takes its uses now.
        THandle handle;
        uint32_t size = 0;
        destination->GetObjectData(made, &handle, &size, false);
        try {
            if (CDrawTool* tool = destination->GetPrimitiveToolClass(made))
                tool->UseFree(destination, handle.Lock(), size, true);
        } catch (...) {
            destination->ReleaseObjectData(made, &handle, false);
            throw;
        }
        destination->ReleaseObjectData(made, &handle, false);
    }
    // The uses that the missing tool keeps of the object's reference come along with it.
    MakeReferences(destination, made, extension);
    // Its styles (and a copied component) are carried over by its transfer.
    if (purpose != kClonePurposeMove) MarkObjectForTransfer(destination, made);
    return made;
}

int32_t CDrawTool::CopyObjectData(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                                  int32_t position) {
    CDrawContents* destination = block && block->destination ? block->destination : contents;
    std::vector<uint8_t> record = RecordOf(contents, index);
    const TDrawObjHeader source = HeaderOfBytes(record);
    TDrawObjHeader h = source;
    const uint16_t extension =
        ExtensionReferences(contents, source.toolInfoIndex, kToolInfoKeepsReferences);
    h.toolInfoIndex = DestinationToolIndex(contents, destination, source.toolInfoIndex);
    h.tenant = 0;
    h.ownReference = 0;
    h.masterLink = 0;
    h.parentRef = 0;
    h.transformation = CopyMatrix(contents, destination, source.transformation);
    int32_t target = 0;
    int16_t part = 0;
    uint16_t subPart = 0;
    if (block && block->target &&
        !destination->ResolvePartCode(block->target, &target, &part, &subPart))
        target = 0;
    int32_t result;
    uint32_t kept = 0;
    if (target >= 1 && target <= destination->Count()) {
        // The object keeps its place: its index, own reference, component and place bits.
        const std::vector<uint8_t> old = RecordOf(destination, target);
        const TDrawObjHeader was = HeaderOfBytes(old);
        if (CDrawTool* tool = destination->GetPrimitiveToolClass(target))
            tool->UseFree(destination, old.data(), static_cast<uint32_t>(old.size()), false);
        if (was.transformation != 0) destination->SetTransformation(was.transformation, nullptr);
        if (old.size() != record.size())
            destination->SetObjectDataSize(target, static_cast<uint32_t>(record.size()));
        h.ownReference = was.ownReference;
        h.masterLink = was.masterLink;
        h.parentRef = was.parentRef;
        h.tenant = was.tenant;
        kept = was.flags & KeptFlags();
        h.flags = (source.flags & ~kDrawObjPlaceBits & ~KeptFlags()) |
                  (was.flags & kDrawObjPlaceBits) | kept;
        PutHeaderBytes(record, h);
        THandle handle;
        destination->GetObjectData(target, &handle, nullptr, true);
        std::memcpy(handle.Lock(), record.data(), record.size());
        destination->ReleaseObjectData(target, &handle, true);
        result = target;
    } else {
        h.flags &= ~KeptFlags();
        PutHeaderBytes(record, h);
        const int32_t at = position < 0 ? destination->Count() + 1 : position;
        result = destination->InsertBefore(at, record.data(), static_cast<uint32_t>(record.size()));
    }
    MarkObjectForTransfer(destination, result);
    HandleTenantClone(destination, result, contents, source.tenant, block ? block->options : 0);
    CopyKeptValues(contents, source.flags, source.ownReference, destination, result, kept);
    MakeReferences(destination, result, extension);
    return result;
}

void CDrawTool::HandleTenantClone(CDrawContents* destination, int32_t index, CDrawContents* source,
                                  int16_t tenant, uint8_t options) {
    const bool copy = tenant != 0 && !(options & kCloneLeaveComponent);
    const bool share = tenant != 0 && (options & kCloneShareComponent) &&
                       source->MivoDocument() == destination->MivoDocument();
    TDrawObjHeader h{};
    destination->GetObjectData(index, &h, sizeof h, nullptr);
    if (h.tenant != 0) {
        if (!copy && !share && (h.flags & kDrawObjCanHoldComponent)) return;
        PutTenant(destination, index, 0);
        destination->SendDeInstallMessage(h.tenant, nullptr);
    }
    if (!copy && !share) return;
    destination->InitTenants();
    if (share)
        InstallComponent(destination, index, source->Tenants()->AddressAt(tenant));
    else
        CopyComponent(destination, index, source, tenant);
}

// ---- transfer into another document and counting of uses ----

void CDrawTool::Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                         int purpose) {
    try {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        try {
            const auto fill =
                drawrec::FieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle));
            drawrec::PutFieldAt<int16_t>(
                &handle, offsetof(TDrawObjHeader, drawStyle),
                TransferStyle(contents->StyleList(), StylesOf(source), fill, purpose));
        } catch (...) {
            contents->ReleaseObjectData(index, &handle, true);
            throw;
        }
        contents->ReleaseObjectData(index, &handle, true);
        TDrawObjHeader h{};
        contents->GetObjectData(index, &h, sizeof h, nullptr);
        const bool undoMove =
            purpose >= kClonePurposeUndoMoveFirst && purpose <= kClonePurposeUndoMoveLast;
        CTenants* tenants = contents->Tenants();
        if (h.tenant != 0 && !(h.flags & kDrawObjModeNoComponent) && !undoMove && tenants &&
            tenants->ElementValid(h.tenant) && tenants->UnTransfered(h.tenant)) {
            int32_t reference = 0;
            // A component that cannot come along is dropped from the object, without an error.
            if (!tenants->TransferTenant(h.tenant, &reference)) PutTenant(contents, index, 0);
        }
        if (TenantOf(contents, index) != 0)
            contents->DrawObjChangedInk(index, GetBackgroundInk(contents, index));
    } catch (...) {
        ChangeFlags(contents, index, 0, kDrawObjTransferPending);
        throw;
    }
    ChangeFlags(contents, index, 0, kDrawObjTransferPending);
    Recalc(contents, index, false);
}

void CAreaDTool::Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                          int purpose) {
    if (contents->ObjectDataSize(index) >= kAreaRecordBytes) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        try {
            const auto border = drawrec::FieldAt<int16_t>(&handle, kAreaBorderStyleOffset);
            drawrec::PutFieldAt<int16_t>(
                &handle, kAreaBorderStyleOffset,
                TransferStyle(contents->StyleList(), StylesOf(source), border, purpose));
        } catch (...) {
            contents->ReleaseObjectData(index, &handle, true);
            ChangeFlags(contents, index, 0, kDrawObjTransferPending);
            throw;
        }
        contents->ReleaseObjectData(index, &handle, true);
    }
    CDrawTool::Transfer(contents, index, source, purpose);
}

void CDrawTool::CheckMembers(CDrawContents* contents, int32_t index, CMivoDocument*, int) {
    TDrawObjHeader h{};
    contents->GetObjectData(index, &h, sizeof h, nullptr);
    uint32_t holders = kDrawObjNamed | kDrawObjOpacity;
    if (IsA(kCAreaDToolClassTag))
        for (const TAreaDistance& d : kAreaDistances)
            holders |= d.flag;
    int uses = h.tenant != 0 ? 1 : 0;
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if (h.flags & holders & bit) ++uses;
    // A missing extension tool that asks for it has its uses counted again.
    uses += ExtensionReferences(contents, h.toolInfoIndex, kToolInfoRecountsReferences);
    for (int k = 0; k < uses; ++k)
        contents->CreateObjectDataRef(index, 0);
    // A tenant number that names no placed component goes.
    CTenants* tenants = contents->Tenants();
    if (h.tenant != 0 && (!tenants || !tenants->ElementValid(h.tenant)))
        PutTenant(contents, index, 0);
    // An own reference that nothing of the object holds any more goes from the record; a
    // member's is held by its group's list.
    const int32_t own = contents->GetObjectDataRef(index, 0);
    if (uses == 0 && own != 0 && h.parentRef == 0 && contents->ReferenceUses(own) <= 1) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<uint32_t>(&handle, offsetof(TDrawObjHeader, ownReference), 0);
        contents->ReleaseObjectData(index, &handle, true);
    }
}

// ---- page copies of master objects ----

void CDrawTool::MasterUpdate(CDrawContents* master, const uint8_t* masterRecord,
                             uint32_t masterSize, CDrawContents* page, int32_t index) {
    if (!masterRecord || masterSize < kDrawObjHeaderBytes) return;
    TDrawObjHeader m;
    std::memcpy(&m, masterRecord, sizeof m);
    if (page->ObjectDataSize(index) != masterSize) page->SetObjectDataSize(index, masterSize);
    THandle handle;
    uint32_t size = 0;
    page->GetObjectData(index, &handle, &size, true);
    TDrawObjHeader was;
    try {
        was = drawrec::Header(&handle);
        CDrawTool* masterTool = master->GetPrimitiveToolClass(
            static_cast<int32_t>(master->GetRefObject(static_cast<int32_t>(was.masterLink))));
        const bool masterIsGroup = masterTool && masterTool->IsA(kCGroupDToolClassTag);
        if (masterIsGroup && !IsA(kCGroupDToolClassTag)) {
            // A group cannot be followed by a single object: the link is cut.
            PutMasterLink(page, static_cast<int32_t>(was.masterLink), kMasterLinkDeleted);
            drawrec::PutFieldAt<uint32_t>(&handle, offsetof(TDrawObjHeader, masterLink), 0);
            drawrec::PutFlags(&handle, drawrec::Flags(&handle) & ~kDrawObjMasterCopy);
            page->ReleaseObjectData(index, &handle, true);
            page->RemoveObjectDataRef(index, 0);
            return;
        }
        if (was.tenant != 0 && m.tenant == 0 && !(m.flags & kDrawObjCanHoldComponent)) {
            page->ReleaseObjectData(index, &handle, true);
            return;
        }
        UseFree(page, handle.Lock(), size, false);
        std::memcpy(handle.Lock() + kKindDataOffset, masterRecord + kKindDataOffset,
                    masterSize - kKindDataOffset);
        uint32_t pageFlags = was.flags;
        if ((m.flags & kDrawObjModeNoComponent) && was.tenant != 0)
            pageFlags &= ~kDrawObjModeNoComponent;
        const uint32_t kept = pageFlags & KeptFlags();
        drawrec::PutFlags(&handle, (m.flags & ~kDrawObjPlaceBits & ~KeptFlags()) |
                                       (pageFlags & kDrawObjPlaceBits) | kDrawObjMasterCopy | kept);
        // The master's matrix replaces the copy's own.
        TMatrix matrix;
        if (m.transformation != 0) master->GetTransformation(m.transformation, &matrix);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, transformation),
                                     page->SetTransformation(was.transformation, &matrix));
        UseFree(page, handle.Lock(), size, true);
    } catch (...) {
        page->ReleaseObjectData(index, &handle, true);
        throw;
    }
    page->ReleaseObjectData(index, &handle, true);
    CopyKeptValues(master, m.flags, m.ownReference, page, index, was.flags & KeptFlags());
    FollowMasterComponent(master, m, page, index);
    // The component goes into hiding or comes out with its master.
    const int16_t tenant = TenantOf(page, index);
    if (((m.flags ^ was.flags) & kDrawObjHidden) && tenant != 0 && !NeverCopied(page, tenant)) {
        page->Tenants()->HideForUndo(tenant, !(m.flags & kDrawObjHidden));
        if (!(was.flags & kDrawObjHidden)) DropContentsViews(page, tenant);
    }
}

// ---- page copies with texts of their own ----

TOwnTextCopies::TOwnTextCopies() : outer(sOpen) {
    sOpen = this;
}

TOwnTextCopies::~TOwnTextCopies() {
    sOpen = outer;
    Clear();
}

void TOwnTextCopies::Clear() {
    std::vector<TWaiting> gone;
    gone.swap(waiting);
    for (const TWaiting& w : gone) {
        w.page->Release();
        w.master->Release();
    }
}

void TOwnTextCopies::Want(CDrawContents* page, CDrawContents* master, uint32_t masterReference) {
    if (!page || !master || masterReference == 0) return;
    if (!sOpen) {
        MakeOwnTextCopy(page, master, masterReference);
        return;
    }
    for (const TWaiting& w : sOpen->waiting)
        if (w.page == page && w.master == master && w.masterReference == masterReference) return;
    sOpen->waiting.reserve(sOpen->waiting.size() + 1);
    page->AddRef();
    master->AddRef();
    sOpen->waiting.push_back({page, master, masterReference});
}

void TOwnTextCopies::Make() {
    // Copies asked for while these are made are made at once.
    if (sOpen == this) sOpen = outer;
    std::vector<TWaiting> now;
    now.swap(waiting);
    CException* failed = nullptr;
    for (const TWaiting& w : now) {
        try {
            MakeOwnTextCopy(w.page, w.master, w.masterReference);
        } catch (CException* e) {
            if (failed)
                e->Release();
            else
                failed = e;
        }
    }
    waiting.swap(now);
    Clear();
    if (failed) throw failed;
}
