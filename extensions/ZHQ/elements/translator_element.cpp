/*
 * Carries translate messages between a page being written and the exporter of a component inside
 * it. On the sending side the class turns its container address into a token and an exporter id,
 * builds a message and passes it through the translator list; the exporter leaves its answers as
 * elements of that same message, where the sender looks them up. On the receiving side the free
 * functions take the stream, the file, the exported object and the transformation back out of a
 * message. A missing stream or file is thrown, while a missing object or transformation is
 * answered with null or false.
 */
#include "extensions/ZHQ/elements/translator_element.h"

#include "components/kernel/containers.h"
#include "components/kernel/contents_token.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "runtime/application/selections/selection.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

void AddInlineTranslateStart(TMessage* translate, TStream* stream, TValue* token,
                             const TAddress& address) {
    TValue mode(kTypeUInt16, kZHQTranslateInline);
    translate->AddElement(kElemTranslateFlags, &mode, true);
    // The stream goes in as an object element, the way a message made with it encodes it.
    TMessage withStream(kMsgTranslate, nullptr, 0, 1, kElemTranslateTargetObject, kEncodeObject,
                        stream, 0u);
    // The lookup gives back the value the constructor encoded, and that value is put into the real
    // message. Should it be missing, no target goes in, and an exporter that calls
    // `AcquireMessageStream` on the message gets kStatusZHQBadOutput.
    TempRef<TValue> streamValue(withStream.LookupElement(kElemTranslateTargetObject));
    if (streamValue) translate->AddElement(kElemTranslateTargetObject, streamValue.Get(), true);
    translate->AddElement(kElemTranslateSourceToken, token, true);
    TValue addressValue;
    address.ToValue(&addressValue);
    translate->AddElement(kElemZHQContainerAddress, &addressValue, true);
}

void SendToWebExporter(int32_t exporter, TMessage* message) {
    CTranslators* registry = CTranslators::List();
    // Here a missing list is an error, unlike in `XHTMLTranslator::Send`, which then returns
    // without doing anything.
    if (!registry) ThrowError(kStatusNoTranslatorForEntry);
    TMatchParams params;
    const int32_t status = registry->Translate(&params, exporter, message, true);
    if (status < 0) ThrowError(status);
}

TStream* AcquireMessageStream(TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemTranslateTargetObject));
    CObject* object = target ? target->ObjectPayload() : nullptr;
    if (!CObject::IsA(object, kTStreamClassTag)) ThrowError(kStatusZHQBadOutput);
    // The looked-up value is let go when this function ends, so the stream needs a reference of
    // its own, which the caller has to release.
    object->AddRef();
    return static_cast<TStream*>(object);
}

TFileSpec MessageFile(TMessage* message) {
    TempRef<TValue> output(message->LookupElement(ZHQ::kElemTranslateOutput));
    if (!output || output->Type() != kFileSpecValueType || !output->payload)
        ThrowError(kStatusZHQBadOutput);
    return *reinterpret_cast<const TFileSpec*>(output->payload);
}

CObject* ExportedThingOfClass(const TValue* token, uint32_t classTag) {
    CObject* thing =
        token && TToken::IsToken(token) ? *static_cast<const TToken&>(*token) : nullptr;
    // A selection is unwrapped one level only: its piece must itself be of the class. No reference
    // is added for the caller, who takes one to keep the object, as the button exporter's
    // `Translate` does.
    if (CObject::IsA(thing, kCSelectionClassTag)) {
        TValue piece;
        static_cast<CSelection*>(thing)->GetSelectionToken(&piece);
        thing = TToken::IsToken(&piece) ? *static_cast<const TToken&>(piece) : nullptr;
    }
    return CObject::IsA(thing, classTag) ? thing : nullptr;
}

int32_t AlignmentCode(const TValue* answer) {
    if (!answer || answer->IsEmpty()) return 0;
    if (answer->Type() == kTypeEnumeration) return static_cast<int32_t>(answer->payload);
    return answer->GetInt32();
}

bool TransformationElement(const TMessage* message, TSMatrix* out) {
    TempRef<TValue> value(const_cast<TMessage*>(message)->LookupElement(kElemZHQTransformation));
    // Type and size are checked before the payload is read as a stored matrix, since a shorter
    // value would be read past its end. On false, `out` keeps what it held.
    if (!value || value->Type() != kTMatrixClassTag || !value->payload ||
        value->size < kMatrixStoredBytes)
        return false;
    *out = TSMatrix::FromStored(reinterpret_cast<const void*>(value->payload));
    return true;
}

XHTMLTranslator::XHTMLTranslator(const TAddress* address, const TSMatrix* transformation)
    : transformation(transformation ? *transformation : TSMatrix()) {
    if (address) this->address = *address;
}

bool XHTMLTranslator::ComponentToken(const TAddress& address, TValue* token) {
    return ContentsTokenOf(address, token);
}

// Fills `token` as well as giving the id; the callers put that same token into their message, so
// this runs before the message is built.
int32_t XHTMLTranslator::FindExporter(TValue* token) {
    return ComponentToken(address, token) ? ZHQ::FindWebTranslator(token) : 0;
}

void XHTMLTranslator::AddTransformation(TMessage* message) const {
    TMatrix matrix(transformation);
    TValue value;
    value.Set(kTMatrixClassTag, &matrix, kMatrixStoredBytes, false);
    message->AddElement(kElemZHQTransformation, &value, true);
}

void XHTMLTranslator::Send(int32_t exporter, TMessage* message) {
    CTranslators* registry = CTranslators::List();
    if (!registry) return;
    TMatchParams params;
    const int32_t status = registry->Translate(&params, exporter, message, true);
    if (status < 0) ThrowError(status);
}

void XHTMLTranslator::Write(TStream* stream) {
    TValue token;
    const int32_t exporter = FindExporter(&token);
    if (exporter == 0) return;
    TMessage translate(kMsgTranslate, nullptr);
    AddInlineTranslateStart(&translate, stream, &token, address);
    AddTransformation(&translate);
    Send(exporter, &translate);
}

bool XHTMLTranslator::CanWriteInline() {
    TValue token;
    const int32_t exporter = FindExporter(&token);
    if (exporter == 0) return false;
    TMessage query(kMsgZHQCanWriteHTML, nullptr);
    query.AddElement(kElemTranslateSourceToken, &token, true);
    AddTransformation(&query);
    Send(exporter, &query);
    // An exporter that sets no answer counts as unable, and so does a missing translator list,
    // since `Send` then returns with the query unchanged.
    TempRef<TValue> answer(query.LookupElement(kElemZHQCanWriteHTML));
    return answer && answer->GetBoolean();
}

// The element only picks which answer is read, so asking for both directions sends the query
// twice.
int32_t XHTMLTranslator::Alignment(uint32_t answerElement) {
    TValue token;
    const int32_t exporter = FindExporter(&token);
    if (exporter == 0) return 0;
    TMessage query(kMsgZHQAlignment, nullptr);
    query.AddElement(kElemTranslateSourceToken, &token, true);
    Send(exporter, &query);
    TempRef<TValue> answer(query.LookupElement(answerElement));
    return AlignmentCode(answer.Get());
}

int32_t XHTMLTranslator::HorizontalAlignment() {
    return Alignment(kElemZHQAlignHorizontal);
}

int32_t XHTMLTranslator::VerticalAlignment() {
    return Alignment(kElemZHQAlignVertical);
}
