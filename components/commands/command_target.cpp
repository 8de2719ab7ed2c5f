#include "components/commands/command_target.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <cstdarg>

namespace {

void Hold(CObject* object) {
    if (object) object->AddRef();
}

TToken* CopyToken(const TToken* token) {
    return token ? new TToken(*token) : nullptr;
}

} // namespace

bool TokenHoldsValue(const TToken* token) {
    return token && !token->IsEmpty();
}

// ---- TTarget ----

TTarget::TTarget(const TTarget& other)
    : object(other.object), token(other.token), targetTag(other.targetTag) {
    Hold(object);
    if (token) token->AddRef();
}

TTarget& TTarget::operator=(const TTarget& other) {
    if (this == &other) return *this;
    Hold(other.object);
    if (other.token) other.token->AddRef();
    Dispose();
    object = other.object;
    token = other.token;
    targetTag = other.targetTag;
    return *this;
}

void TTarget::Setup() {
    if (!object) return;
    object->AddRef();
    if (token) {
        token->AddRef();
        return;
    }
    TempRef<TToken> found(new TToken);
    const int32_t status = object->HandleGetProp(kPropObjectToken, found.Get(), nullptr, false);
    if (status == kStatusRefused) return;
    if (status < 0) ThrowError(status);
    if (!found->IsEmpty()) token = found.Forget();
}

void TTarget::Dispose() {
    if (token) {
        TToken* held = token;
        token = nullptr;
        held->Release();
    }
    if (object) {
        CObject* held = object;
        object = nullptr;
        held->Release();
    }
}

int32_t TTarget::GetProperty(uint32_t tag, TValue* out) const {
    if (TokenHoldsValue(token)) return token->GetProperty(tag, out, targetTag, false);
    if (!object) return kStatusRefused;
    if (!targetTag) return object->HandleGetProp(tag, out, nullptr, false);
    const TValue part(kTypePartCode, targetTag);
    return object->HandleGetProp(tag, out, &part, false);
}

int32_t SetTargetProperty(CObject* object, const TToken* token, uint32_t targetTag,
                          uint32_t propertyTag, const TValue* value) {
    if (TokenHoldsValue(token)) return token->SetProperty(propertyTag, value, targetTag);
    if (!object) return kStatusNoTargetToSet;
    if (!targetTag) return object->HandleSetProp(propertyTag, value, nullptr);
    const TValue part(kTypePartCode, targetTag);
    return object->HandleSetProp(propertyTag, value, &part);
}

int32_t TTarget::SetProperty(uint32_t tag, const TValue* value) const {
    return SetTargetProperty(object, token, targetTag, tag, value);
}

bool TTarget::MakeToken(TToken* out) const {
    if (TokenHoldsValue(token)) {
        *out = *token;
    } else if (object) {
        out->SetToken(object, nullptr);
    } else {
        return false;
    }
    if (targetTag) {
        // The token keeps its part beyond this call (a posted message carries it): the part is
        // a counted value of its own.
        TempRef<TValue> part(new TValue(kTypePartCode, targetTag));
        out->SetPartCode(part.Get());
    }
    return true;
}

TToken* TTarget::GetTarget(TToken* out) const {
    if (token && token->IsEmpty()) return nullptr;
    return MakeToken(out) ? out : nullptr;
}

void TTarget::SetTarget(const TValue* value) {
    Dispose();
    if (value && !value->IsEmpty()) object = value->AcquireObject(kCObjectClassTag);
}

void TTarget::SendValue(uint32_t propertyTag, const TValue* value, bool copyValue, bool sendNow,
                        CObject* sender, uint16_t postFlags, int extraCount, ...) const {
    TempRef<TToken> property(new TToken);
    if (!MakeToken(property.Get())) return;
    property->ConvertToPropertyToken(propertyTag);
    TempRef<TMessage> message(new TMessage(kMsgPropSetData, sender));
    message->SetElement(kElemPropTarget, property.Get(), false);
    message->SetElement(kElemPropValue, const_cast<TValue*>(value), copyValue);
    if (extraCount > 0) {
        va_list extras;
        va_start(extras, extraCount);
        TArgumentRunEnd end(&extras);
        message->AppendRecordV(extraCount, &extras);
    }
    if (!gApplication) return;
    if (sendNow) {
        gApplication->DispatchMessage(message.Get(), nullptr, gApplication->Recorder());
    } else if (CMsgDispatcher* dispatcher = gApplication->MsgDispatcher()) {
        dispatcher->PostMessage(message.Get(), nullptr, sender, postFlags);
    }
}

bool TTarget::operator==(const TTarget& other) const {
    if (object || other.object) return object == other.object && targetTag == other.targetTag;
    const bool mine = TokenHoldsValue(token);
    const bool theirs = TokenHoldsValue(other.token);
    if (!mine || !theirs) return mine == theirs && targetTag == other.targetTag;
    return token->Compare(*other.token) == 0 && targetTag == other.targetTag;
}

// ---- TMsgTarget ----

TMsgTarget::TMsgTarget(const TMsgTarget& other) : target(other.target), receiver(other.receiver) {
    Hold(receiver);
}

TMsgTarget& TMsgTarget::operator=(const TMsgTarget& other) {
    if (this == &other) return *this;
    Hold(other.receiver);
    if (receiver) receiver->Release();
    receiver = other.receiver;
    target = other.target;
    return *this;
}

void TMsgTarget::Dispose() {
    if (receiver) {
        CObject* held = receiver;
        receiver = nullptr;
        held->Release();
    }
    target.Dispose();
}

void TMsgTarget::Setup(uint32_t messageTag, const CObject* owner) {
    target.Setup();
    if (!messageTag) return;
    CObject* object = target.object;
    if (CObject::IsA(object, kCRecordWrapperClassTag)) {
        TValue nothing;
        if (object->GetProperty(kPropWrapperNothing, &nothing, nullptr, false) >= 0 &&
            nothing.IsEmpty()) {
            object->AddRef();
            receiver = object;
            return;
        }
    }
    TempRef<TMessage> templ(new TMessage(messageTag, nullptr));
    TempRef<TValue> part;
    const TToken* token = target.token;
    auto* self = const_cast<CObject*>(owner);
    if (TokenHoldsValue(token) && target.targetTag) {
        TempRef<TToken> narrowed(new TToken);
        if (const_cast<TToken*>(token)->ApplyTargetTag(target.targetTag, true, narrowed.Get()) >= 0)
            part = TempRef<TValue>(narrowed.Forget());
    } else if (TokenHoldsValue(token)) {
        part = TempRef<TValue>(CopyToken(token));
    } else if (object && target.targetTag) {
        TempRef<TValue> read(new TValue);
        if (object->GetProperty(target.targetTag, read.Get(), nullptr, false) >= 0)
            part = TempRef<TValue>(read.Forget());
    } else if (object) {
        receiver = new CRecordWrapper(self, object, nullptr, templ.Get(), nullptr, 0);
    }
    if (!receiver)
        receiver = new CRecordWrapper(self, nullptr, part.Get(), templ.Get(), nullptr, 0);
}

int32_t TMsgTarget::GetProperty(uint32_t tag, TValue* out) const {
    if (receiver) return receiver->GetProperty(tag, out, nullptr, false);
    return target.GetProperty(tag, out);
}

int32_t TMsgTarget::SetProperty(uint32_t tag, const TValue* value) const {
    if (receiver) return receiver->SetProperty(tag, value, nullptr);
    return target.SetProperty(tag, value);
}

bool TMsgTarget::operator==(const TMsgTarget& other) const {
    return !receiver && !other.receiver && target == other.target;
}
