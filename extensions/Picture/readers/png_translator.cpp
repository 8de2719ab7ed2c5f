/*
 * Imports a PNG as a TIFF picture when the translate message arrives. The registered handler calls
 * TranslateMessage, which unpacks the request and passes it to Translate; Translate gets the
 * source stream, has ConvertToTIFF turn it into TIFF data and gives that to ImportConvertedTIFF.
 * The class adds no fields, so nothing is carried from one message to the next. Failures found
 * here leave as thrown errors, and a status that comes back is 0.
 */
#include "extensions/Picture/readers/png_translator.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/converted_tiff_import.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "pictures/png/png_service.h"
#include "pictures/png/png_to_tiff.h"
#include "transfer/files/file_spec.h"

TClass CPngTranslator::sClass(kCPngTranslatorClassTag, kCTranslatorClassTag, 0,
                              &CPngTranslator::RegisterClass);

namespace {

// The value type of PNG data in a transfer.
constexpr uint32_t kDataTypePNG = 0x5B840;
// The picture's original format: text 36 of the module's list.
constexpr int32_t kStrPNGPicture = 36;
constexpr uint32_t kTypeTranslatorsList = 0x23A852;

uintptr_t PngTranslateHandler(CObject* self, TMessage* message) {
    // The cast to uint32_t keeps the status at 32 bits: 0x80041018 stays that value in a 64-bit
    // uintptr_t instead of being sign-extended to 0xFFFFFFFF80041018.
    return static_cast<uint32_t>(static_cast<CPngTranslator*>(self)->TranslateMessage(message));
}

CObject* MakePngTranslator(uintptr_t registry) {
    return new CPngTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// Goes from the factory service to the PNG service to its converter and throws at the first one
// that is lacking, so the result is never null. The reference belongs to the caller; the two
// services are held only until the return.
Sorvex::IPNGToTiffConverter* AcquireTiffConverter() {
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    if (!factories.Get()) ThrowError(kStatusPictNoTarget);
    TempRef<Sorvex::IPNGService> service;
    service.Attach(static_cast<Sorvex::IPNGService*>(
        factories->CreateInstance(Sorvex::CLSID_XPNGService, nullptr, Sorvex::IID_IPNGService)));
    if (!service.Get()) ThrowError(kStatusPictNoTarget);
    auto* converter = static_cast<Sorvex::IPNGToTiffConverter*>(
        service->CreateTiffConverter(Sorvex::IID_IPNGToTiffConverter));
    if (!converter) ThrowError(kStatusPictNoTarget);
    return converter;
}

} // namespace

void CPngTranslator::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPngTranslator), nullptr);
    const int32_t maker = RegisterMaker(sClass.tag, &MakePngTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &PngTranslateHandler);
}

CPngTranslator::CPngTranslator(CBaseTranslators* registry) : CTranslator(registry) {}

CPngTranslator::~CPngTranslator() = default;

int32_t CPngTranslator::TranslateMessage(TMessage* message) {
    TPictTranslateRequest request(message);
    TValue result;
    const int32_t status =
        Translate(message, request.flags, request.mode, request.file, request.transfer,
                  request.target, request.targetClass, &result);
    // Reached only when the import did not throw, so the request is answered only after a
    // completed import.
    request.Answer(&result);
    return status;
}

TStream* CPngTranslator::ConvertToTIFF(const CObject* owner, TStream* png) {
    if (!png) ThrowError(kStatusPictBadRequest);
    TempRef<Sorvex::IPNGToTiffConverter> converter;
    converter.Attach(AcquireTiffConverter());
    // Wherever earlier reading left the stream, the conversion has to start at the first byte.
    png->SetPos(0);
    TStream* tiff = converter->ConvertToTIFF(owner, png);
    if (!tiff) ThrowError(kStatusPictNoData);
    return tiff;
}

int32_t CPngTranslator::Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                                  CTransfer* transfer, TToken* target, uint32_t targetClass,
                                  TValue* result) {
    TempRef<TStream> source;
    source.Attach(AcquireImportSource(flags, file, transfer, kDataTypePNG));
    TempRef<TStream> tiff;
    // The new stream is this method's to release, and TempRef does so also when the import throws.
    tiff.Attach(ConvertToTIFF(this, source.Get()));
    ImportConvertedTIFF(this, tiff.Get(), kStrPNGPicture, message, flags, mode, file, target,
                        targetClass, result);
    return 0;
}
