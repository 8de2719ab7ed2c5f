#include "core/kernel/token_iterator.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/token.h"

namespace {

constexpr uint16_t kListOptionBits = 0x00FF;

TMsgReg sSelectDispatch(kMsgSelect, &DispatchToTokenList);
TMsgReg sDeleteDispatch(kMsgDelete, &DispatchToTokenList);

} // namespace

TTokenIterator::TTokenIterator(const TValue* value, uint16_t flags_)
    : lists(value, flags_ & kListOptionBits), flags(flags_) {}

TTokenIterator::TTokenIterator(const TSafeTokenPtr& token, uint16_t flags_)
    : TTokenIterator(token.Get(), flags_) {}

TTokenIterator::~TTokenIterator() {
    ReleaseHeld();
}

void TTokenIterator::ReleaseHeld() {
    if (held) held->Release();
    held = nullptr;
}

TValue* TTokenIterator::Accept(TValue* element) {
    if ((flags & kTokenIterateAsStored) == kTokenIterateAsStored) return element;
    if (!TToken::IsToken(element) && !(flags & kTokenIterateAny)) {
        // Every element is read as a token: one that converts to none is not accepted.
        try {
            held = element->Convert(kTypeToken);
        } catch (CException* e) {
            if (!e->IsA(kCConversionExceptionClassTag)) throw;
            e->Release();
            ThrowError(kStatusBadParameterForm);
        }
        element = held;
    }
    if (!TToken::IsToken(element)) {
        if (flags & kTokenIterateAny) return element;
        ThrowError(kStatusBadParameterForm);
    }
    auto* token = static_cast<TToken*>(element);
    if (!(token->flags & kTokenProperty)) {
        if (flags & kTokenIteratePieces) return element;
        ThrowError(kStatusBadParameterForm);
    }
    if (flags & kTokenIterateProperties) return element;
    if (!(flags & kTokenIteratePieces)) ThrowError(kStatusBadParameterForm);
    auto* piece = new TToken;
    try {
        token->GetPieceToken(piece);
    } catch (...) {
        piece->Release();
        throw;
    }
    if (held) held->Release();
    held = piece;
    return piece;
}

bool TTokenIterator::UPlusPlus(void* iterData) {
    ReleaseHeld();
    auto* data = static_cast<TVListIterData*>(iterData);
    data->wantedType = 0;
    if (!lists.PlusPlus(data)) return false;
    if (data->levelChange == kVListValue && data->value) data->value = Accept(data->value);
    return true;
}

bool TTokenIterator::PlusPlus(TToken** out) {
    TVListIterData data;
    do {
        if (!UPlusPlus(&data)) {
            *out = nullptr;
            return false;
        }
    } while (data.levelChange != kVListValue || !data.value);
    *out = static_cast<TToken*>(data.value);
    return true;
}

void DispatchToTokenList(TMessage* message, uint32_t) {
    TValue* target = message->LookupParameter(kElemDirectObject);
    if (!target) return;
    if (TToken::IsToken(target) && !(target->flags & kTokenProperty)) {
        int32_t status;
        try {
            status = static_cast<TToken*>(target)->Message(message, kElemDirectObject);
        } catch (...) {
            target->Release();
            throw;
        }
        target->Release();
        if (status < 0) ThrowError(status);
        return;
    }
    // The target moves out into a local value while each token takes its place in turn.
    TValue saved;
    saved.Set(target, true);
    target->Release();
    struct TRestore {
        TMessage* message;
        TValue* saved;
        ~TRestore() { message->SetElement(kElemDirectObject, saved, false); }
    } restore{message, &saved};
    TTokenIterator each(&saved, kTokenIterateAny | kTokenIteratePieces | kVListDescendLists);
    for (TToken* token = nullptr; each.PlusPlus(&token);) {
        message->SetElement(kElemDirectObject, token, true);
        const int32_t status = token->Message(message, kElemDirectObject);
        if (status < 0) ThrowError(status);
    }
}
