/*
 * Has a transfer channel write its eight-bit text into a newly created text file, as the work of a
 * translator object. Registration enters the maker of the class and a handler for the translate
 * message, with the channel and the target file as its parameters. Translate only sends the
 * message; the handler does the work, and a failure comes back as the channel's status or as an
 * exception.
 */
#include "transfer/text_export/text_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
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

// The channel as the translate message's handler declares it.
constexpr uint32_t kTypeChannelPtr = kCTransferClassTag | 0x10;

// The channel writes its text flavour into the new file; answers the channel's status.
int32_t WriteChannelText(CObject* object, TFileSpec* file) {
    // The class test has to stand before the static_cast, which checks nothing itself.
    if (!CObject::IsA(object, kCTransferClassTag) || !file) ThrowError(kStatusBadParameter);
    auto* channel = static_cast<CTransfer*>(object);
    file->SetFileType(TFileType(kFileTypeText, kTextFileExtension), 0, nullptr);
    TempRef<TStream> stream(file->Create(true, kPermissionExclusive));
    TXferRequest request;
    request.kind = kXferWriteStream;
    request.type = kFlavorEightBitText;
    request.object = stream.Get();
    const int32_t status = channel->Request(&request);
    // The stream is closed for a failing status as well; when Request throws, this line is skipped
    // and only the TempRef lets go of the stream.
    stream->Close();
    return status;
}

uintptr_t TextExportTranslateHandler(CObject*, TMessage*, CObject* channel, TFileSpec* file) {
    // Going through uint32_t keeps a negative status from being sign-extended: -50 becomes
    // 0xFFFFFFCE with zeros above it in a 64-bit result.
    return static_cast<uint32_t>(WriteChannelText(channel, file));
}

} // namespace

void CTextExport::RegisterClass() {
    RegisterMaker(sClass.tag, &MakeTextExportObject);
    // The index of the new method ties the two parameters below to it, so the method must be
    // registered first.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgTranslate, &TextExportTranslateHandler);
    // Both may be missing: the export itself refuses what it lacks.
    AddParameter(&sClass, at, kElemTranslateTransfer, kTypeChannelPtr, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTranslateTargetFile, kFileSpecPointerType, kParamOptional,
                 sizeof(void*), 0);
}

int32_t CTextExport::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    return Message(message);
}
