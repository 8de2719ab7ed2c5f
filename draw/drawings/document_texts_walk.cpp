#include "draw/drawings/document_texts_walk.h"

#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_tool.h"
#include "storage/item_addresses/address.h"
#include "word/small_text.h"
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

// The component placed in the object at the step, a text frame's chain by its text.
CObject* PlacedComponent(CTenants* tenants, int16_t tenant) {
    if (!tenants || tenant == 0) return nullptr;
    CObject* placed = TenantObjectOf(tenants->AddressAt(tenant));
    if (CObject::IsA(placed, kCPipelineClassTag))
        placed = static_cast<CPipeline*>(placed)->Contents();
    return placed;
}

// The components placed in the drawing's objects, a text frame's chain by its text.
void AddPlaced(std::vector<CObject*>* out, CDrawContents* drawing) {
    CTenants* tenants = drawing->Tenants();
    if (!tenants) return;
    TDrawObjIterator objects(drawing, false);
    while (objects.PlusPlus())
        Add(out, PlacedComponent(tenants, objects.CurrentHead().tenant));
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
// the first) with the part of it that the start names (0: none); null when the message has no
// slot.
TIterator** IteratorSlot(TMessage* message, CObject** start, uint32_t* startPart = nullptr) {
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    if (!out || out->Type() != kTypeIteratorOut || !out->payload) return nullptr;
    TempRef<TValue> from(message->LookupElement(kElemIteratorStart));
    if (from && TToken::IsToken(from.Get())) {
        const TToken* token = TToken::Verify(from.Get());
        *start = token->Object();
        const TValue* code = token->PartCode();
        if (startPart && code && code->Type() == kTypeAddressPart)
            *startPart = static_cast<uint32_t>(code->payload);
    }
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

std::vector<TWalkedText> DrawingTexts(CDrawContents* drawing) {
    std::vector<TWalkedText> out;
    if (!drawing) return out;
    CTenants* tenants = drawing->Tenants();
    CSmallText* words = drawing->GetSmallText(false);
    TDrawObjIterator objects(drawing, false);
    while (objects.PlusPlus()) {
        const int32_t index = objects.CurrentIndex();
        TWalkedText text;
        if (objects.CurrentHead().tenant != 0) {
            text.component = PlacedComponent(tenants, objects.CurrentHead().tenant);
        } else if (words &&
                   CObject::IsA(drawing->GetPrimitiveToolClass(index), kCTextDToolClassTag)) {
            // A text object shows its part of the drawing's small text.
            TAddress address;
            TTenantStep step;
            step.address = &address;
            if (FillTenantStep(drawing, index, &step) && step.kind == 0 &&
                words->PartExists(address.Part())) {
                text.component = words;
                text.part = address.Part();
            }
        }
        if (text.component && std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(text);
    }
    return out;
}

namespace {

std::vector<TWalkedText> Whole(const std::vector<CObject*>& components) {
    std::vector<TWalkedText> out;
    out.reserve(components.size());
    for (CObject* component : components)
        out.push_back(TWalkedText{component, 0});
    return out;
}

} // namespace

TDocumentTextsTIterator::TDocumentTextsTIterator(CMivoDocument* document, CObject* start)
    : TDocumentTextsTIterator(Whole(DocumentTexts(document)), start, 0) {}

TDocumentTextsTIterator::TDocumentTextsTIterator(std::vector<CObject*> given, CObject* start)
    : TDocumentTextsTIterator(Whole(given), start, 0) {}

TDocumentTextsTIterator::TDocumentTextsTIterator(std::vector<TWalkedText> given, CObject* start,
                                                 uint32_t startPart)
    : texts(std::move(given)) {
    for (const TWalkedText& text : texts)
        text.component->AddRef();
    // A start in a multi-part text names its part; a start in a component walked whole (or in
    // a part the walk does not know) is its component.
    auto at = std::find(texts.begin(), texts.end(), TWalkedText{start, startPart});
    if (at == texts.end())
        at = std::find_if(texts.begin(), texts.end(),
                          [start](const TWalkedText& text) { return text.component == start; });
    if (start && at != texts.end()) first = static_cast<size_t>(at - texts.begin()) + 1;
    position = first;
}

TDocumentTextsTIterator::~TDocumentTextsTIterator() {
    for (const TWalkedText& text : texts)
        text.component->Release();
}

bool TDocumentTextsTIterator::UPlusPlus(void* data) {
    if (position >= texts.size()) return false;
    ++position;
    return UCurrentPos(data);
}

bool TDocumentTextsTIterator::UCurrentPos(void* data) {
    if (position <= first || position > texts.size()) return false;
    auto* step = static_cast<TTraversalData*>(data);
    if (step && step->piece) {
        const TWalkedText& text = texts[position - 1];
        // A part is walked as the text names it: a token of the part, which the text's own
        // walk then keeps to.
        if (text.part)
            TAddress(text.component, text.part).GetAddressToken(step->piece);
        else
            step->piece->SetToken(text.component, nullptr);
        step->place = false;
    }
    return true;
}

bool TDocumentTextsTIterator::More() {
    return position < texts.size();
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
    uint32_t startPart = 0;
    TIterator** slot = IteratorSlot(message, &start, &startPart);
    if (!slot) return StatusAnswer(kStatusNotHandled);
    *slot = new TDocumentTextsTIterator(DrawingTexts(static_cast<CDrawContents*>(self)), start,
                                        startPart);
    return 0;
}

void InstallDocumentTextsWalk() {
    CObject::RegisterMessageMethod(&CMivoDocument::sClass, kMsgCreateTIterator,
                                   &DocumentIteratorHandler);
}
