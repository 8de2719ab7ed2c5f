/*
 * Supplies the stream an import starts from, and makes a component from picture data once it is
 * TIFF. AcquireImportSource picks the file or the transfer by the flags and hands on its stream.
 * ImportConvertedTIFF wraps the TIFF stream in a transfer, lets a temporary TIFF reader translate
 * it under the translator's index, then sets the format and name properties and opens the view.
 */
#include "extensions/Picture/readers/converted_tiff_import.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

namespace {

// The picture's property of its original format, and the component's name.
constexpr uint32_t kPropOriginalFormat = 0x170CC4A;
constexpr uint32_t kPropComponentName = 0x145481B;
constexpr int16_t kStrListPictModule = 6501;
constexpr uint16_t kOpenView = 0x0200;

} // namespace

void ImportConvertedTIFF(CTranslator* translator, TStream* tiff, int32_t formatText,
                         TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                         TToken* target, uint32_t targetClass, TValue* result) {
    tiff->SetPos(0);
    // These holders go in reverse order on return or on a throw: component, access, reader, and
    // last the transfer that the reader was given.
    TempRef<CStreamTransfer> transfer(new CStreamTransfer(nullptr, tiff));
    TempRef<CCPTIFFReader> reader(new CCPTIFFReader(translator->Registry()));
    TTempPictReader access(reader->AcquireAccess());
    reader->Initialize(nullptr, nullptr, transfer.Get(), nullptr, kPictInitImport, 0);
    reader->SetIndex(translator->TranslatorIndex());
    reader->MarkImport();
    TempRef<CObject> component;
    component.Attach(reader->DoTranslate(flags, file, target, targetClass, result, mode, nullptr,
                                         nullptr, message));
    // Null for a missing component as well as for one of another kind; either way DoTranslate's
    // result stands and no property is set.
    auto* contents = dynamic_cast<CPictContents*>(component.Get());
    if (!contents) return;
    TempRef<CStr> format(ResGetString(kStrListPictModule, formatText, nullptr, PictModuleDomain()));
    if (format.Get()) {
        TValue text;
        text.Set(format.Get(), kTypeCStr);
        contents->SetProperty(kPropOriginalFormat, &text, nullptr);
    }
    // A name that is no longer automatic is kept.
    if ((flags & kMatchSourceFile) && file && contents->NameIsAutomatic()) {
        TempRef<CStr> name(new CStr());
        translator->GetDocName(file, name.Get());
        TValue named;
        named.Set(name.Get(), kTypeCStr);
        contents->SetProperty(kPropComponentName, &named, nullptr);
        // Marked after the property is set, so that a later import still finds the name automatic
        // and may replace it.
        contents->SetNameAutomatic(true);
    }
    if (flags & kOpenView) OpenComponentView(contents);
}

TStream* AcquireImportSource(uint16_t flags, TFileSpec* file, CTransfer* transfer,
                             uint32_t dataType) {
    // The file flag goes first: with both flags set the transfer is not tried, even when the file
    // gives no stream.
    if (flags & kMatchSourceFile) {
        if (!file) ThrowError(kStatusPictNoTarget);
        TStream* source = file->Open(kPictReadPermission);
        if (!source) ThrowError(kStatusPictWrongTarget);
        source->SetBufferSize(kPictStreamBuffer);
        return source;
    }
    if (flags & kMatchSourceTransfer) {
        if (!transfer) ThrowError(kStatusPictNoTarget);
        CObject* stream = transfer->GetStream(dataType, 0);
        // An object that is no stream is given back and then counts as none. This class test is
        // what makes the static_cast below valid.
        if (stream && !stream->IsA(kTStreamClassTag)) {
            stream->Release();
            stream = nullptr;
        }
        if (!stream) ThrowError(kStatusPictWrongTarget);
        return static_cast<TStream*>(stream);
    }
    ThrowError(kStatusPictBadRequest);
}
