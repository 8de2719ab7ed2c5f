// Cloning into and out of a product document: the clone operation with its table and passes,
// the clone of a whole document (a copy saved elsewhere) and a document set up from another's
// settings (a document made from a template).
#include "storage/documents/mivo_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/number_text/date_time.h"
#include "core/persistence/cluster_item.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/item_containers/bento_container.h"

#include <algorithm>

namespace {

// The container of a document clone: its creator, and the type of the document's cluster.
constexpr char kCloneContainerCreator[] = "C#+D";
// The part of the inventory address, mapped to the clone's inventory.
constexpr uint32_t kCloneInventoryPart = 0x1458042;
// The value type that accepts any element in a clone-table search.
constexpr uint32_t kCloneElementAny = 1;

TValue* CopyOfCloneElement(const TValue* element) {
    return element ? new TValue(*element) : nullptr;
}

bool SameCloneElement(const TValue* a, const TValue* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->Equal(*b);
}

} // namespace

// ---- the clone operation ----

bool CMivoDocument::CloneControlSelf(int step, int kind, TMessage* message) {
    switch (step) {
    case 0:
        if (++cloneNesting > 1) return false;
        try {
            CItemDocument::CloneControlSelf(0, kind, message);
        } catch (...) {
            cloneNesting = 0;
            throw;
        }
        FreeCloneTable();
        cloneKind = static_cast<int16_t>(kind);
        cloneMessage = message;
        return true;
    case 1: {
        if (cloneNesting > 1) {
            --cloneNesting;
            return true;
        }
        CException* kept = nullptr;
        try {
            ClonePiecesPhase2();
        } catch (CException* e) {
            kept = e;
        }
        cloneNesting = 0;
        if (!kept) {
            try {
                CloneTransferPhase();
            } catch (CException* e) {
                kept = e;
            }
        }
        try {
            CloneCleanupPhase();
        } catch (CException* e) {
            if (kept)
                e->Release();
            else
                kept = e;
        }
        // The clones' documents have received everything.
        for (const TCloneEntry& entry : cloneTable) {
            CDocument* document = entry.clone ? entry.clone->Document() : nullptr;
            if (CObject::IsA(document, kCMivoDocumentClassTag))
                static_cast<CMivoDocument*>(document)->cloneFlags = 0;
        }
        FreeCloneTable();
        try {
            CItemDocument::CloneControlSelf(kept ? 2 : 1, kind, message);
        } catch (CException* e) {
            if (kept)
                e->Release();
            else
                kept = e;
        }
        cloneKind = 0;
        cloneMessage = nullptr;
        if (kept) throw kept;
        return true;
    }
    case 2:
        if (cloneNesting > 1) {
            --cloneNesting;
            return true;
        }
        cloneNesting = 0;
        FreeCloneTable();
        CItemDocument::CloneControlSelf(2, kind, message);
        cloneKind = 0;
        cloneMessage = nullptr;
        return true;
    default:
        return false;
    }
}

void CMivoDocument::FreeCloneTable() {
    std::vector<TCloneEntry> entries;
    entries.swap(cloneTable);
    cloneIndex.reset();
    for (TCloneEntry& entry : entries) {
        if (entry.source) entry.source->Release();
        if (entry.clone) entry.clone->Release();
        if (entry.element) entry.element->Release();
        if (entry.cloneElement) entry.cloneElement->Release();
    }
}

CMivoDocument::TCloneIndex& CMivoDocument::CloneIndex() {
    if (!cloneIndex || cloneIndex->stale) {
        // Built aside: one that runs out of memory leaves the index stale, not half made.
        TCloneIndex fresh;
        for (size_t i = 0; i < cloneTable.size(); ++i) {
            const TCloneEntry& entry = cloneTable[i];
            fresh.bySource[entry.source].push_back(static_cast<uint32_t>(i));
            if (entry.clone) fresh.clones.insert(entry.clone);
        }
        if (cloneIndex)
            *cloneIndex = std::move(fresh);
        else
            cloneIndex = std::make_unique<TCloneIndex>(std::move(fresh));
    }
    return *cloneIndex;
}

void CMivoDocument::IndexCloneEntry(uint32_t place) noexcept {
    if (!cloneIndex || cloneIndex->stale) return;
    // An entry the index has no room for leaves it to be built again at its next use; the
    // table itself holds the entry.
    try {
        const TCloneEntry& entry = cloneTable[place];
        cloneIndex->bySource[entry.source].push_back(place);
        if (entry.clone) cloneIndex->clones.insert(entry.clone);
    } catch (...) {
        cloneIndex->stale = true;
    }
}

bool CMivoDocument::CloneInTable(CObject* clone) {
    return clone && CloneIndex().clones.count(clone) != 0;
}

int32_t CMivoDocument::AddClone(CObject* source, const TValue* element, CObject* clone,
                                const TValue* cloneElement) {
    TCloneIndex& index = CloneIndex();
    if (const auto it = index.bySource.find(source); it != index.bySource.end()) {
        for (const uint32_t place : it->second) {
            const TCloneEntry& entry = cloneTable[place];
            if (entry.clone == clone && SameCloneElement(entry.element, element) &&
                SameCloneElement(entry.cloneElement, cloneElement))
                return static_cast<int32_t>(place + 1);
        }
    }
    // The entry is in the table before its references are taken; the table grows by the
    // vector's own rule (room for one more each time would copy it whole at every add).
    TCloneEntry entry{source, nullptr, clone, nullptr};
    try {
        entry.element = CopyOfCloneElement(element);
        entry.cloneElement = CopyOfCloneElement(cloneElement);
        cloneTable.push_back(entry);
    } catch (...) {
        if (entry.element) entry.element->Release();
        if (entry.cloneElement) entry.cloneElement->Release();
        throw;
    }
    if (source) source->AddRef();
    if (clone) clone->AddRef();
    IndexCloneEntry(static_cast<uint32_t>(cloneTable.size() - 1));
    return static_cast<int32_t>(cloneTable.size());
}

int32_t CMivoDocument::FindClone(CObject* source, const TValue* element, int32_t start,
                                 TClonedPiece* out) {
    TCloneIndex& index = CloneIndex();
    const auto it = index.bySource.find(source);
    if (it == index.bySource.end()) return 0;
    const std::vector<uint32_t>& places = it->second;
    const uint32_t from = static_cast<uint32_t>(std::max(start, int32_t{1}) - 1);
    const bool any = element && element->Type() == kCloneElementAny;
    for (auto place = std::lower_bound(places.begin(), places.end(), from); place != places.end();
         ++place) {
        if (!any && !SameCloneElement(cloneTable[*place].element, element)) continue;
        const auto i = static_cast<int32_t>(*place + 1);
        GetClone(i, out);
        return i;
    }
    return 0;
}

bool CMivoDocument::GetClone(int32_t index, TClonedPiece* out) const {
    if (index < 1 || index > CloneCount()) return false;
    const TCloneEntry& entry = cloneTable[size_t(index - 1)];
    if (out) *out = {entry.source, entry.element, entry.clone, entry.cloneElement};
    return true;
}

int32_t CMivoDocument::ClonePieceSelf(const TToken* token, TToken* result, CObject* clone,
                                      const TValue* element) {
    CObject* object = token ? token->Object() : nullptr;
    if (!object) return 0;
    const TValue* part = token->PartCode();
    TClonedPiece found;
    // A piece met again in the same operation (two pages showing one drawing) is cloned once.
    if (const int32_t index = FindClone(object, part, 1, &found); index > 0 && found.clone) {
        if (result) result->SetToken(found.clone, const_cast<TValue*>(found.cloneElement));
        return index;
    }
    TClonePB block;
    block.kind = cloneKind;
    block.phase = kClonePassMake;
    block.value1 = kClonePurposePiece;
    block.destination = this;
    block.message = cloneMessage;
    block.element = part;
    block.result = clone;
    block.cloneElement = element;
    CObject* made = object->Clone(&block);
    int32_t index = 0;
    if (made) {
        try {
            index = AddClone(object, part, made, block.cloneElement);
        } catch (...) {
            if (made != clone) made->Release();
            throw;
        }
        GetClone(index, &found);
        if (result) result->SetToken(made, const_cast<TValue*>(found.cloneElement));
        // The table holds a clone made here until the operation ends, its cluster after.
        if (made != clone) made->Release();
    } else if (result && block.cloneElement &&
               !SameCloneElement(result->PartCode(), block.cloneElement)) {
        auto* copy = new TValue(*block.cloneElement);
        result->SetPartCode(copy);
        copy->Release();
    }
    return index;
}

void CMivoDocument::ClonePiecesPhase2() {
    TClonePB block;
    block.kind = cloneKind;
    block.phase = kClonePassPieces;
    block.value1 = kClonePurposePiece;
    block.message = cloneMessage;
    for (size_t i = 0; i < cloneTable.size();) {
        if (cloneTable[i].clone || cloneTable[i].cloneElement) {
            ++i;
            continue;
        }
        block.destination = this;
        block.element = cloneTable[i].element;
        block.result = nullptr;
        block.cloneElement = nullptr;
        CObject* const source = cloneTable[i].source;
        CObject* made = source ? source->Clone(&block) : nullptr;
        // The clone may have entered pieces of its own: the table may have moved.
        TCloneEntry& entry = cloneTable[i];
        if (!made && !block.cloneElement) {
            // Nothing came of the piece registered for later: it goes, and the later entries'
            // places move down.
            if (entry.source) entry.source->Release();
            if (entry.element) entry.element->Release();
            cloneTable.erase(cloneTable.begin() + std::ptrdiff_t(i));
            if (cloneIndex) cloneIndex->stale = true;
            continue;
        }
        entry.clone = made; // the clone's reference is the table's
        entry.cloneElement = CopyOfCloneElement(block.cloneElement);
        // Its place was indexed by its source when it was entered; now by its clone too.
        if (made && cloneIndex && !cloneIndex->stale) {
            try {
                cloneIndex->clones.insert(made);
            } catch (...) {
                cloneIndex->stale = true;
            }
        }
        ++i;
    }
}

namespace {

// The block that tells a made clone of a later pass: it names its source and element.
template <typename TEntry>
TClonePB PassBlockOf(const TEntry& entry, int16_t kind, int16_t pass, TMessage* message) {
    TClonePB block;
    block.kind = kind;
    block.phase = pass;
    block.value1 = kClonePurposePiece;
    block.message = message;
    block.destination = entry.source;
    block.result = entry.clone;
    block.element = entry.element;
    block.cloneElement = entry.cloneElement;
    return block;
}

} // namespace

// The passes go by place: a clone's pass may enter pieces of its own, which move the table and
// get the pass in their turn.
void CMivoDocument::CloneTransferPhase() {
    for (size_t i = 0; i < cloneTable.size(); ++i) {
        const TCloneEntry entry = cloneTable[i];
        if (!entry.clone) continue;
        CDocument* document = entry.clone->Document();
        if (CObject::IsA(document, kCMivoDocumentClassTag))
            static_cast<CMivoDocument*>(document)->cloneFlags |= kCloneFlagTransferring;
        TClonePB block = PassBlockOf(entry, cloneKind, kClonePassTransfer, cloneMessage);
        entry.clone->Clone(&block);
    }
}

void CMivoDocument::CloneCleanupPhase() {
    for (size_t i = 0; i < cloneTable.size(); ++i) {
        const TCloneEntry entry = cloneTable[i];
        if (!entry.clone) continue;
        TClonePB block = PassBlockOf(entry, cloneKind, kClonePassCleanup, cloneMessage);
        entry.clone->Clone(&block);
    }
}

CObject* CMivoDocument::CloneIfNeedBe(CObject* object, TClonePB* block, CObject* destination,
                                      CObject** clone) {
    if (!object) return *clone;
    CObject* const savedDestination = block->destination;
    CObject* const savedResult = block->result;
    const uint32_t savedPurpose = block->value1;
    const uint8_t savedDepth = block->depth;
    if (destination) block->destination = destination;
    block->result = *clone;
    block->value1 = 0;
    ++block->depth;
    try {
        *clone = object->Clone(block);
    } catch (...) {
        block->destination = savedDestination;
        block->result = savedResult;
        block->value1 = savedPurpose;
        block->depth = savedDepth;
        throw;
    }
    block->destination = savedDestination;
    block->result = savedResult;
    block->value1 = savedPurpose;
    block->depth = savedDepth;
    return *clone;
}

// ---- cloning lists and components ----

RClusterItem CMivoDocument::CloneComponent(CObject* component, uint8_t depth) {
    if (!component || !sComponentLists) return RClusterItem();
    // A fresh component of the class, entered in this document's list, takes the copy.
    RClusterItem made = sComponentLists->CreateComponent(this, component->Class()->tag);
    if (!made.Item().Record()) return made;
    CObject* target = *made;
    // A plain copy into the given component: the lists copy their entries only for a plain
    // clone; the operation keeps its own kind.
    TClonePB block;
    block.kind = 0;
    block.destination = this;
    block.message = cloneMessage;
    block.depth = depth;
    block.result = target;
    try {
        component->Clone(&block);
    } catch (...) {
        // A copy that failed half way goes again: its cluster with its objects and its entry, and
        // its item's uses, so that no object stays for it in the file.
        made.DeleteClusterAndItem();
        throw;
    }
    if (cloneNesting > 0) AddClone(component, nullptr, target, nullptr);
    return made;
}

namespace {

// The storage item's head, read when needed; null for an empty item.
CObject* ClonedListHead(const RClusterItem& item) {
    if (!item.Item().Record()) return nullptr;
    RClusterItem copy = item;
    return *copy;
}

} // namespace

void CMivoDocument::CloneSharedListsFrom(CMivoDocument* from) {
    if (!from || !sComponentLists) return;
    if (!componentList.list) {
        componentList.list = sComponentLists->MakeComponentList(this);
        SetClusterDirty();
    }
    struct {
        const RClusterItem* source;
        RClusterItem* target;
    } const lists[] = {
        {&from->unitListItem, &unitListItem},     {&from->rulerDescListItem, &rulerDescListItem},
        {&from->colorListItem, &colorListItem},   {&from->drawStyleListItem, &drawStyleListItem},
        {&from->formatListItem, &formatListItem}, {&from->textStylesItem, &textStylesItem},
    };
    for (const auto& list : lists) {
        if (list.target->Item().Record()) continue;
        CObject* source = ClonedListHead(*list.source);
        if (!source) continue;
        SetStoredItem(list.target, CloneComponent(source, 1));
        if (list.target->Item().Record()) sComponentLists->LoadList(this, list.target);
    }
}

// ---- a clone of the whole document ----

namespace {

CMivoDocument* NewCloneDocument(CObject* placeholder) {
    return new CMivoDocument(placeholder, false);
}

} // namespace

CMivoDocument* NewDocumentInContainer(TStream* stream, const char* creator, uint32_t clusterType,
                                      TMakeDocument make) {
    auto* container = new CBentoContainer(nullptr, creator);
    CMivoDocument* document = nullptr;
    try {
        container->OpenNew(stream);
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, clusterType, 1);
        document = make(placeholder);
        cluster.SetClusterHead(document, &placeholder);
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
    } catch (...) {
        if (document) document->Release();
        container->Release();
        throw;
    }
    container->Release(); // the document's cluster keeps its container
    return document;
}

CObject* CMivoDocument::Clone(TClonePB* pb) {
    if (!pb || pb->phase != kClonePassMake) return CItemDocument::Clone(pb);
    bool madeHere = false;
    if (!pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        if (!CObject::IsA(pb->destination, kTStreamClassTag)) ThrowError(kStatusBadParameter);
        pb->result =
            NewDocumentInContainer(static_cast<TStream*>(pb->destination), kCloneContainerCreator,
                                   kCItemDocumentClassTag, &NewCloneDocument);
        madeHere = true;
    }
    if (!CObject::IsA(pb->result, kCMivoDocumentClassTag)) return pb->result;
    auto* clone = static_cast<CMivoDocument*>(pb->result);
    clone->CloneControl(0, pb->kind, pb->message);
    CException* kept = nullptr;
    try {
        CItemDocument::Clone(pb);
        clone->ChangeName(Name());
        clone->currentFormat = currentFormat ? currentFormat : kDocuFormatCurrent;
        clone->AddAddrMapping(TAddress(ClusterItem(), kCloneInventoryPart),
                              TAddress(clone->ClusterItem(), kCloneInventoryPart));
        // Lists and properties: the clone inherits from this document while it is set up.
        clone->SetInheritDocu(this);
        if (sComponentLists && !clone->componentList.list) {
            clone->componentList.list = sComponentLists->MakeComponentList(clone);
            clone->SetClusterDirty();
        }
        // Every component, the shared lists among them, in the order of the component list.
        std::vector<std::pair<CObject*, RClusterItem>> made;
        if (sComponentLists) {
            struct TWalk {
                CMivoDocument* clone;
                std::vector<std::pair<CObject*, RClusterItem>>* made;
            } walk{clone, &made};
            sComponentLists->ForEachComponent(
                this, 0,
                [](CObject* component, void* data) {
                    auto* w = static_cast<TWalk*>(data);
                    w->made->emplace_back(component, w->clone->CloneComponent(component, 1));
                },
                &walk);
        }
        struct {
            const RClusterItem* source;
            RClusterItem* target;
        } const lists[] = {
            {&unitListItem, &clone->unitListItem},
            {&rulerDescListItem, &clone->rulerDescListItem},
            {&colorListItem, &clone->colorListItem},
            {&drawStyleListItem, &clone->drawStyleListItem},
            {&formatListItem, &clone->formatListItem},
            {&textStylesItem, &clone->textStylesItem},
        };
        for (const auto& list : lists) {
            CObject* source = ClonedListHead(*list.source);
            if (!source) continue;
            for (const auto& [component, item] : made)
                if (component == source) clone->SetStoredItem(list.target, item);
            if (list.target->Item().Record()) sComponentLists->LoadList(clone, list.target);
        }
        clone->SetPersFlags(PersFlags());
        clone->SetShowAsPrinted(ShowAsPrinted());
        for (const auto& [tag, value] : docuProperties)
            clone->SetDocuProperty(tag, &value);
        clone->SetDocuDate(docuDate);
        std::copy(std::begin(typoFactors), std::end(typoFactors), std::begin(clone->typoFactors));
        std::copy(std::begin(typoPair), std::end(typoPair), std::begin(clone->typoPair));
        clone->SetClusterDirty(); // the typographic factors are stored fields
        CopyLibraryFileTo(clone);
        // Every behaviour as a piece: the module documents and the others that can be cloned.
        for (CBehavior* b = FirstBehavior(); b; b = b->NextBehavior()) {
            if (b->IsA(kCUndoBehaviorClassTag)) continue;
            TClonePB block;
            block.kind = pb->kind;
            block.value1 = kClonePurposePiece;
            block.destination = clone;
            block.message = pb->message;
            block.depth = pb->depth;
            TSafeObjPtr piece;
            piece = b->Clone(&block);
            if (!piece.Get()) continue;
            if (piece.Get()->IsA(kCModuleDocumentClassTag))
                clone->AddModuleDocument(static_cast<CModuleDocument*>(piece.Get()));
            else if (piece.Get()->IsA(kCBehaviorClassTag))
                clone->AttachBehavior(static_cast<CBehavior*>(piece.Get()));
            clone->AddClone(b, nullptr, piece.Get(), nullptr);
        }
        clone->AddClone(this, nullptr, clone, nullptr);
        clone->cloneFlags |= kCloneFlagWholeDocument;
    } catch (CException* e) {
        kept = e;
    }
    try {
        clone->CloneControl(kept ? 2 : 1, pb->kind, pb->message);
    } catch (CException* e) {
        if (kept)
            e->Release();
        else
            kept = e;
    }
    clone->SetInheritDocu(HomeDocument() != clone ? HomeDocument() : nullptr);
    if (kept) {
        if (madeHere) {
            pb->result = nullptr;
            try {
                clone->CloseDocument();
            } catch (CException* e) {
                e->Release();
            }
            clone->Release();
        }
        throw kept;
    }
    clone->SetMasterLock(masterLock);
    if (!masterLockPassword.empty()) clone->SetMasterLockPassword(masterLockPassword);
    return clone;
}

// ---- a document from another's settings ----

void CMivoDocument::InitFromDocument(CMivoDocument* source, TMessage* message) {
    CItemDocument::Initialize(nullptr, nullptr);
    SetInheritDocu(source);
    // The lists cloned from the source (the missing ones made fresh), its flags and properties.
    StdInit(true, true);
    CloneControl(0, kCloneKindTemplate, message);
    try {
        if (source) {
            for (CBehavior* b = source->FirstBehavior(); b; b = b->NextBehavior()) {
                if (b->IsA(kCUndoBehaviorClassTag)) continue;
                TClonePB block;
                block.kind = kCloneKindTemplate;
                block.value1 = kClonePurposePiece;
                block.destination = this;
                block.message = message;
                TSafeObjPtr piece;
                piece = b->Clone(&block);
                if (!piece.Get()) continue;
                if (piece.Get()->IsA(kCModuleDocumentClassTag))
                    AddModuleDocument(static_cast<CModuleDocument*>(piece.Get()));
                else if (piece.Get()->IsA(kCBehaviorClassTag))
                    AttachBehavior(static_cast<CBehavior*>(piece.Get()));
                AddClone(b, nullptr, piece.Get(), nullptr);
            }
        }
    } catch (...) {
        CloneControl(2, kCloneKindTemplate, message);
        throw;
    }
    CloneControl(1, kCloneKindTemplate, message);
    CMivoDocument* home = HomeDocument();
    SetInheritDocu(home != this ? home : nullptr);
}
