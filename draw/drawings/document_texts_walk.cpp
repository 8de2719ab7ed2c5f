#include "draw/drawings/document_texts_walk.h"

#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <utility>

namespace {

void Add(std::vector<CObject*>* out, CObject* component) {
    if (!component) return;
    if (std::find(out->begin(), out->end(), component) == out->end()) out->push_back(component);
}

// The components placed in the drawing's objects, a text frame's chain by its text.
void AddPlaced(std::vector<CObject*>* out, CDrawContents* drawing) {
    CTenants* tenants = drawing->Tenants();
    if (!tenants) return;
    TDrawObjIterator objects(drawing, false);
    while (objects.PlusPlus()) {
        const int16_t tenant = objects.CurrentHead().tenant;
        if (tenant == 0) continue;
        CObject* placed = TenantObjectOf(tenants->AddressAt(tenant));
        if (CObject::IsA(placed, kCPipelineClassTag))
            placed = static_cast<CPipeline*>(placed)->Contents();
        Add(out, placed);
    }
}

void CollectLayout(CObject* component, void* data) {
    auto* layouts = static_cast<std::vector<CPages*>*>(data);
    if (auto* pages = dynamic_cast<CPages*>(component)) layouts->push_back(pages);
}

void CollectAny(CObject* component, void* data) {
    // A chain's text is a component of its own; chains, drawings and layouts only hold others.
    if (!component || CObject::IsA(component, kCPipelineClassTag) ||
        CObject::IsA(component, kCDrawContentsClassTag) || CObject::IsA(component, kCPagesClassTag))
        return;
    Add(static_cast<std::vector<CObject*>*>(data), component);
}

// The message's slot for the iterator it asks for, and the object the walk starts from (null:
// the first); null when the message has no slot.
TIterator** IteratorSlot(TMessage* message, CObject** start) {
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    if (!out || out->Type() != kTypeIteratorOut || !out->payload) return nullptr;
    TempRef<TValue> from(message->LookupElement(kElemIteratorStart));
    if (from && TToken::IsToken(from.Get())) *start = TToken::Verify(from.Get())->Object();
    return reinterpret_cast<TIterator**>(out->payload);
}

uintptr_t DocumentIteratorHandler(CObject* self, TMessage* message) {
    if (!message) return StatusAnswer(kStatusNotHandled);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (target && TToken::IsToken(target.Get())) {
        CObject* named = TToken::Verify(target.Get())->Object();
        if (named && named != self) return StatusAnswer(kStatusPassToBase);
    }
    CObject* start = nullptr;
    TIterator** slot = IteratorSlot(message, &start);
    if (!slot) return StatusAnswer(kStatusNotHandled);
    *slot = new TDocumentTextsTIterator(static_cast<CMivoDocument*>(self), start);
    return 0;
}

} // namespace

std::vector<CObject*> DocumentTexts(CMivoDocument* document) {
    std::vector<CObject*> out;
    if (!document) return out;
    std::vector<CPages*> layouts;
    document->ForEachComponent(kCPagesClassTag, &CollectLayout, &layouts);
    for (CPages* pages : layouts)
        for (int32_t i = 1; i <= pages->PageCount(); ++i) {
            CPage* page = pages->PageAt(i);
            auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
            if (drawing) AddPlaced(&out, drawing);
        }
    // Then the rest (texts floating in texts, master pages' texts) as the list holds them.
    document->ForEachComponent(0, &CollectAny, &out);
    return out;
}

std::vector<CObject*> DrawingTexts(CDrawContents* drawing) {
    std::vector<CObject*> out;
    if (drawing) AddPlaced(&out, drawing);
    return out;
}

TDocumentTextsTIterator::TDocumentTextsTIterator(CMivoDocument* document, CObject* start)
    : TDocumentTextsTIterator(DocumentTexts(document), start) {}

TDocumentTextsTIterator::TDocumentTextsTIterator(std::vector<CObject*> given, CObject* start)
    : components(std::move(given)) {
    for (CObject* component : components)
        component->AddRef();
    const auto at = std::find(components.begin(), components.end(), start);
    if (start && at != components.end()) first = static_cast<size_t>(at - components.begin()) + 1;
    position = first;
}

TDocumentTextsTIterator::~TDocumentTextsTIterator() {
    for (CObject* component : components)
        component->Release();
}

bool TDocumentTextsTIterator::UPlusPlus(void* data) {
    if (position >= components.size()) return false;
    ++position;
    return UCurrentPos(data);
}

bool TDocumentTextsTIterator::UCurrentPos(void* data) {
    if (position <= first || position > components.size()) return false;
    auto* step = static_cast<TTraversalData*>(data);
    if (step && step->piece) {
        step->piece->SetToken(components[position - 1], nullptr);
        step->place = false;
    }
    return true;
}

bool TDocumentTextsTIterator::More() {
    return position < components.size();
}

void TDocumentTextsTIterator::Reset() {
    position = first;
}

// A drawing searched alone (its own window's scope) hands out the components in its objects.
uintptr_t DrawingTextsIteratorHandler(CObject* self, TMessage* message) {
    if (!message) return StatusAnswer(kStatusNotHandled);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (target && TToken::IsToken(target.Get())) {
        const TToken* named = TToken::Verify(target.Get());
        if (named->Object() != self || named->PartCode()) return StatusAnswer(kStatusPassToBase);
    }
    CObject* start = nullptr;
    TIterator** slot = IteratorSlot(message, &start);
    if (!slot) return StatusAnswer(kStatusNotHandled);
    *slot = new TDocumentTextsTIterator(DrawingTexts(static_cast<CDrawContents*>(self)), start);
    return 0;
}

void InstallDocumentTextsWalk() {
    CObject::RegisterMessageMethod(&CMivoDocument::sClass, kMsgCreateTIterator,
                                   &DocumentIteratorHandler);
}
