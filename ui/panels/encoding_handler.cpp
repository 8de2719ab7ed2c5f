/*
 * Offers the names of the available converters, remembers which one is chosen and shows the data
 * decoded with it. SetUp does its work once, on the first property access that needs it, reading
 * the data and its length from the target the panel gave. A new choice goes through Choose, which
 * writes the converter's name to the target and announces a changed preview; PreviewText then
 * calls Decode, which reads the converter back from the target. So the target, not `chosen`,
 * decides how the preview is decoded.
 */
#include "ui/panels/encoding_handler.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/unicode_conversion.h"
#include "text/encodings/script_manager.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <string>
#include <vector>

TClass CEncodingHandler::sClass(kCEncodingHandlerClassTag, kCObjectClassTag, 0,
                                &CEncodingHandler::RegisterClass);

namespace {

constexpr uint32_t kTypeDataPointer = 0x32050;
constexpr uint32_t kTypeEnumWord = 0x3E800;

CObject* MakeEncodingHandler(uintptr_t panel, uintptr_t) {
    return new CEncodingHandler(reinterpret_cast<CObject*>(panel));
}

bool IsLeadingBlank(Sorvex::IUnicodeService* service, char16_t unit) {
    // A carriage return counts whatever the service says; without a service only space and tab
    // join it.
    if (unit == 13) return true;
    if (service) return service->IsWhiteSpace(unit);
    return unit == u' ' || unit == u'\t';
}

} // namespace

void CEncodingHandler::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeEncodingHandler);
    gConstructorList->AddParameter(maker, kParamEncodingPanel, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kParamEncodingUnused, kTypeEnumWord, 0, 4, 0);
}

CEncodingHandler::CEncodingHandler(CObject* panel) {
    // Anything but a CPanel, null included, leaves the target as it was constructed.
    if (auto* p = dynamic_cast<CPanel*>(panel)) p->GetPanelTarget(&target);
}

CEncodingHandler::~CEncodingHandler() {
    if (stream) stream->Release();
    if (converters) converters->Release();
}

void CEncodingHandler::SetUp() {
    if (setUp) return;
    // Set before the reads, so a call that comes back in meanwhile returns at once; a failed read
    // is not tried again.
    setUp = 1;
    TValue value;
    if (target.GetProperty(kElemAskLength, &value) >= 0 && value.Type() == kTypeInt32)
        length = std::max<int32_t>(0, value.GetInt32());
    TValue dataValue;
    if (target.GetProperty(kElemAskData, &dataValue) >= 0 && !dataValue.IsEmpty()) {
        if (dataValue.Type() == kTypeDataPointer) {
            // The bytes are not copied and later Decode calls read them, so they must stay valid
            // that long. A stream is instead held until the destructor releases it.
            data = reinterpret_cast<const uint8_t*>(dataValue.payload);
        } else if (CObject* object = dataValue.AcquireObject(kTStreamClassTag)) {
            stream = static_cast<TStream*>(object);
        }
    }
    converters = AcquireUnicodeInterface<Sorvex::IUnicodeConversion>();
}

int32_t CEncodingHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    switch (tag) {
    case kPropEncodingConverters: {
        SetUp();
        if (!converters) return kStatusRefused;
        TempRef<CStrList> names(converters->AcquireEncodingNames());
        if (!names) return kStatusRefused;
        out->AddToList(names.Get(), kCStrListClassTag, false);
        return kStatusPropertyAdded;
    }
    case kPropEncodingChosen:
        SetUp();
        // By way of uint32_t a negative index is not sign-extended into a 64-bit payload: -1
        // becomes 0xFFFFFFFF.
        out->Set(kTypeIndex, static_cast<uintptr_t>(static_cast<uint32_t>(chosen)));
        return 0;
    case kPropEncodingPreview: {
        SetUp();
        TempRef<CStr> text(PreviewText());
        if (!text) text.Attach(CStr::Create(""));
        out->AddToList(text.Get(), kCStrClassTag, false);
        return kStatusPropertyAdded;
    }
    default:
        return CObject::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CEncodingHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropEncodingChosen) return CObject::SetProperty(tag, value, parameter);
    SetUp();
    return Choose(value->GetIndex());
}

int32_t CEncodingHandler::Choose(int32_t index) {
    if (index == chosen) return 0;
    if (!converters) return kStatusRefused;
    TempRef<CStr> name(converters->EncodingListConverterName(index));
    if (!name) {
        // No converter there (a separator of the list): the one beyond it, in the direction
        // the choice moved.
        index += index > chosen ? 1 : -1;
        // The step leads away from the present choice, so it cannot land back on it: from 3,
        // asking for 5 tries 6; from 7, it tries 4. A second entry without a converter is refused.
        name.Attach(converters->EncodingListConverterName(index));
        if (!name) return kStatusRefused;
    }
    TValue converter;
    converter.Set(name.Get(), kCStrClassTag);
    const int32_t status = target.SetProperty(kElemAskConverter, &converter);
    if (status < 0) return status;
    // Recorded only after the target accepted the converter, so a refusal leaves the old choice
    // standing and announces nothing.
    chosen = index;
    Changed(kPropEncodingPreview, false);
    return kStatusChanged;
}

CStr* CEncodingHandler::Decode(int32_t count) {
    if (!converters || (!data && !stream)) return nullptr;
    TValue converterValue;
    if (target.GetProperty(kElemAskConverter, &converterValue) < 0) return nullptr;
    TempRef<CStr> converter(converterValue.AcquireStr());
    if (!converter) return nullptr;
    count = std::min(count, length);
    if (count <= 0) return nullptr;
    if (data) return DecodeBytes(converters, data, count, converter.Get());
    // A stream is read from where it stands and set back there.
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const int32_t at = stream->GetPos();
    const int32_t got = stream->ReadMax(count, bytes.data());
    // Set back before the result is looked at, so a read that yields nothing also restores the
    // position.
    stream->SetPos(at);
    if (got <= 0) return nullptr;
    return DecodeBytes(converters, bytes.data(), got, converter.Get());
}

CStr* CEncodingHandler::PreviewText() {
    TempRef<CStr> text(Decode(kPreviewBytes));
    if (!text) return nullptr;
    TempRef<Sorvex::IUnicodeService> characters(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    const auto leadingRun = [&](const std::u16string& units, size_t from) {
        while (from < units.size() && IsLeadingBlank(characters.Get(), units[from]))
            ++from;
        return from;
    };
    std::u16string units = text->ToUTF16();
    size_t run = leadingRun(units, 0);
    if (run > 0 && units.size() - run <= static_cast<size_t>(kPreviewShortText)) {
        // Little text behind the white space: look further into the data.
        if (CStr* longer = Decode(kPreviewLongBytes)) {
            text.Attach(longer);
            units = text->ToUTF16();
            // The scan goes on where the first one stopped; the minimum keeps it inside the text
            // should the second decoding be shorter.
            run = leadingRun(units, std::min(run, units.size()));
        }
    }
    // Positions count from 1 here. Data of nothing but blanks gives a text without characters, not
    // null.
    if (run > 0) text->Delete(1, static_cast<int32_t>(run));
    return text.Forget();
}
