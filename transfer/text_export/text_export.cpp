#include "transfer/text_export/text_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_translator.h"

TClass CTextExport::sClass(kCTextExportClassTag, kCObjectClassTag, 0, &CTextExport::RegisterClass);

namespace {

CObject* MakeTextExportObject() {
    return new CTextExport;
}

uintptr_t TextExportTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextExport*>(self)->Translate(message));
}

} // namespace

void CTextExport::RegisterClass() {
    RegisterMaker(sClass.tag, &MakeTextExportObject);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TextExportTranslateHandler);
}

int32_t CTextExport::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    TempRef<TValue> channelValue(message->LookupElement(kElemTranslateTransfer));
    TempRef<TValue> fileValue(message->LookupElement(kElemTranslateTargetFile));
    CObject* object = channelValue ? channelValue->ObjectPayload() : nullptr;
    if (!CObject::IsA(object, kCTransferClassTag) || !fileValue ||
        fileValue->Type() != kFileSpecValueType || !fileValue->payload)
        ThrowError(kStatusBadParameter);
    auto* channel = static_cast<CTransfer*>(object);
    auto* file = reinterpret_cast<TFileSpec*>(fileValue->payload);
    file->SetFileType(TFileType(kFileTypeText, kTextFileExtension), 0, nullptr);
    TempRef<TStream> stream(file->Create(true, kPermissionExclusive));
    TXferRequest request;
    request.kind = kXferWriteStream;
    request.type = kFlavorEightBitText;
    request.object = stream.Get();
    const int32_t status = channel->Request(&request);
    stream->Close();
    return status;
}
