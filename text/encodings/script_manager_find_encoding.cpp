// Asking the user for the encoding of eight-bit text whose encoding is not known: the sniffed
// encoding is offered in the encoding dialog with the text itself for a preview.
#include "text/encodings/script_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"

namespace {

constexpr uint32_t kPropName = 0x7D01A;
constexpr int16_t kStrListProgramTexts = 700;
constexpr int32_t kStrUnnamedSource = 71;
constexpr uint32_t kTypeDataPointer = 0x32050;

} // namespace

// Tries three sources in turn: the caller's name, the name property of the transfer object, then a
// text from the program's resources. A given fileName wins even when it is an empty string, and a
// failed, empty or non-text property falls through to the resource. The caller owns the returned
// reference; FindEncoding hands it to a TempRef.
CStr* CScriptManager::SourceName(CObject* transfer, const CStr* fileName) {
    if (fileName) return CStr::Create(*fileName);
    if (transfer) {
        TValue name;
        if (transfer->GetProperty(kPropName, &name, nullptr, false) >= 0 && !name.IsEmpty())
            if (CStr* text = name.AcquireStr()) return text;
    }
    return ResGetString(kStrListProgramTexts, kStrUnnamedSource, nullptr,
                        static_cast<CDomain*>(nullptr));
}

// Returns 0 only as a shortcut when there is neither text nor stream; otherwise the result is what
// SniffEncoding found. When both are given the stream is used and the pointer is ignored.
uint16_t CScriptManager::FindEncoding(const void* text, TStream* stream, int32_t length,
                                      uint16_t hint, CObject* transfer, const CStr* fileName) {
    if (!text && !stream) return 0;
    uint16_t encoding;
    if (stream) {
        const int32_t at = stream->GetPos();
        encoding = SniffEncoding(stream, length, hint);
        // Sniffing moves the stream, so it is set back for the dialog's preview and for the
        // caller, who both expect the text's start.
        stream->SetPos(at);
    } else {
        TempRef<TPtrStream> bytes(new TPtrStream(text, length));
        encoding = SniffEncoding(bytes.Get(), length, hint);
    }
    TempRef<Sorvex::IUnicodeConversion> conversion(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    if (!conversion) ThrowError(kStatusMissing);
    TempRef<CStr> converter(conversion->EncodingToConverterName(encoding));

    TRecord record;
    TempRef<CStr> name(SourceName(transfer, fileName));
    if (name) {
        TValue value;
        value.Set(name.Get(), kCStrClassTag);
        record.SetElement(kElemAskSourceName, &value, true);
    }
    // An encoding without a converter name leaves this element out, so the record then carries no
    // proposal.
    if (converter) {
        TValue value;
        value.Set(converter.Get(), kCStrClassTag);
        record.SetElement(kElemAskConverter, &value, true);
    }
    // The step through uint32_t stops sign extension: a length of -1 is stored as 0xFFFFFFFF, not
    // as a value with all 64 bits set.
    TValue size(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(length)));
    record.SetElement(kElemAskLength, &size, true);
    // For a plain pointer only the address goes into the record, so the text must stay valid until
    // the asking is over.
    TValue data;
    if (stream)
        data.Set(stream, kTStreamClassTag);
    else
        data.Set(kTypeDataPointer, reinterpret_cast<uintptr_t>(text));
    record.SetElement(kElemAskData, &data, true);

    // Without a user interface nobody is asked.
    if (gApplication)
        gApplication->AskUser(kDialogFindEncoding, this, &record);
    else if (gAskUserService)
        gAskUserService->AskUser(kDialogFindEncoding, this, &record);
    // The dialog's choice is not taken: the text keeps the sniffed encoding.
    if (TValue* chosen = record.LookupElement(kElemAskConverter)) chosen->Release();
    return encoding;
}
