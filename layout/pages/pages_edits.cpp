// Page edits by message: creating a page at a position, and dropping a layout onto this one.
#include "layout/pages/pages.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/pages/page.h"

namespace {

constexpr int32_t kStatusWrongElementClass = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusNoSuchPage = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusDropOnItself = static_cast<int32_t>(0x8007D0E8);

// The page position a token names: the referenced page's index, or the one after it when the
// reference names the place after the page; `fallback` for a token without part.
int16_t PositionOf(CPages* pages, const TValue* position, int16_t fallback) {
    if (!position || !TToken::IsToken(position)) return fallback;
    const TValue* part = static_cast<const TToken*>(position)->PartCode();
    if (!part) return fallback;
    TPageRefData data;
    if (part->typeId != kPageRefValueType ||
        !pages->GetPageRef(static_cast<int16_t>(part->payload), &data) || data.index == 0)
        ThrowError(kStatusNoSuchPage);
    return static_cast<int16_t>(data.index + ((data.flags & kPageRefAfter) ? 1 : 0));
}

uintptr_t MsgCreateElement(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> cls(message->LookupElement(kElemElementClass));
    if (!cls || static_cast<uint32_t>(cls->payload) != kCPageClassTag)
        ThrowError(kStatusWrongElementClass);
    if (message->IsQuery()) return 0;
    TempRef<TValue> position(message->LookupElement(kElemContainer));
    const int16_t at = PositionOf(pages, position.Get(), pages->DefaultInsertPosition());
    auto* page = new CPage(pages);
    TempRef<CPage> hold(page);
    TempRef<TValue> value(message->LookupElement(kElemData));
    TempRef<TValue> properties(message->LookupElement(kElemData2));
    {
        TPagesBracket bracket(pages);
        pages->InsertPage(page, at);
        page->Initialize(value.Get(), properties.Get());
    }
    pages->SetClusterDirty();
    if (message->LookupElement(kElemResult)) {
        TToken token;
        pages->MakeToken(&token, page);
        message->DeleteElement(kElemResult);
        message->AddElement(kElemResult, &token, true);
    }
    return 0;
}

uintptr_t PagesSetDataFromToken(CObject* self, TMessage* message) {
    TempRef<TValue> source(message->LookupElement(kElemSourceToken));
    if (!source || !TToken::IsToken(source.Get())) return static_cast<uintptr_t>(kStatusNotHandled);
    CObject* object = **static_cast<const TToken*>(source.Get());
    if (CObject::IsA(object, kCPagesClassTag) && object == self) ThrowError(kStatusDropOnItself);
    return static_cast<uintptr_t>(kStatusNotHandled);
}

} // namespace

int16_t CPages::DefaultInsertPosition() {
    // Pages made from master pages go in front of those the last-page masters make; the
    // master-page list comes later, so without it the page is appended.
    return kNoPageIndex;
}

void CPages::RegisterEditMessages() {
    RegisterMessageMethod(&sClass, kMsgCreateElement & ~0x4u, &MsgCreateElement);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &PagesSetDataFromToken);
}
