// Helpers of the template-construction tests: template bytes written low byte first, a test
// object that keeps the construction message it was made from, and its constructor.
#pragma once

#include "core/kernel/constructor_list.h"
#include "core/templates/constructor_service.h"
#include "core/streams/item_stream.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/templates/template_format_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Tags of the test formats and parameters.
constexpr uint32_t kFmtWidget = 0x7E001040;
constexpr uint32_t kFmtWide = 0x7E002040;
constexpr uint32_t kFmtNoClass = 0x7E003040;
constexpr uint32_t kFmtInclude = 0x7E004040;
constexpr uint32_t kFmtRect = 0x7E005040;
constexpr uint32_t kFmtUnknown = 0x7E00F040;
constexpr uint32_t kFmtUnmade = 0x7E006040;
constexpr uint32_t kFmtHelp = 0x7E007040;
constexpr uint32_t kWidgetClass = 0x7E001042;
constexpr uint32_t kUnmadeClass = 0x7E006042; // a class no constructor makes
constexpr uint32_t kElemWidth = 0x7E001017;
constexpr uint32_t kElemTitle = 0x7E001027;
constexpr uint32_t kElemPeer = 0x7E001037;
constexpr uint32_t kElemFrame = 0x7E001047;
constexpr uint32_t kElemIncludeId = 0x7E004017;
constexpr uint32_t kElemIncludeKey = 0x7E004027;
constexpr uint32_t kElemWideFirst = 0x7E002007; // and then one more every 0x10
constexpr int kWideCount = 17;

class TTemplateBytes {
public:
    TTemplateBytes& U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    TTemplateBytes& U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        return U16(static_cast<uint16_t>(v >> 16));
    }
    TTemplateBytes& Bytes(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // A string in its stored form.
    TTemplateBytes& Str(const char* text) {
        TItemStream out;
        CStr(text).Flatten(&out, 0);
        const int32_t n = out.GetPos();
        out.SetPos(0);
        std::vector<uint8_t> stored(static_cast<size_t>(n));
        out.Read(n, stored.data());
        return Bytes(stored);
    }
    // A record: format tag, length of the rest, the rest.
    TTemplateBytes& Record(uint32_t format, const TTemplateBytes& body) {
        U32(format).U16(static_cast<uint16_t>(body.bytes.size()));
        return Bytes(body.bytes);
    }
    TTemplateBytes& End() { return U32(0); }

    std::vector<uint8_t> bytes;
};

// The formats of the tests, as one 'CoTe' image.
inline std::vector<uint8_t> TestFormatImage() {
    TTemplateBytes b;
    b.U16(7);
    // A widget: width (scaled), optional title, optional peer object number.
    b.U32(kFmtWidget).U32(kWidgetClass).U16(3);
    b.U32(kElemWidth).U32(kTypeInt16).U16(kTmplScaleX).U16(2);
    b.U32(kElemTitle).U32(kTypeCStr).U16(kTmplOptional).U16(0);
    b.U32(kElemPeer).U32(kTypeObjectPtr).U16(kTmplOptional | kTmplObjectNumber).U16(2);
    // A widget with 17 optional values: a 32-bit presence mask.
    b.U32(kFmtWide).U32(kWidgetClass).U16(kWideCount);
    for (int i = 0; i < kWideCount; ++i)
        b.U32(kElemWideFirst + 0x10u * static_cast<uint32_t>(i))
            .U32(kTypeInt16)
            .U16(kTmplOptional | (i == 0 ? kTmplLongMask : 0))
            .U16(2);
    // A record that makes nothing.
    b.U32(kFmtNoClass).U32(0).U16(0);
    // An include: a 'Tmpl' id or a dictionary key, then a title of its own.
    b.U32(kFmtInclude).U32(kTemplateIncludeClass).U16(3);
    b.U32(kElemIncludeId).U32(kTypeInt16).U16(kTmplOptional).U16(2);
    b.U32(kElemIncludeKey).U32(kTypeUInt32).U16(kTmplOptional).U16(4);
    b.U32(kElemTitle).U32(kTypeCStr).U16(kTmplOptional).U16(0);
    // A widget with a frame of four 16-bit values, both axes scaled.
    b.U32(kFmtRect).U32(kWidgetClass).U16(1);
    b.U32(kElemFrame).U32(kTypeTemplateRect).U16(kTmplScaleX | kTmplScaleY).U16(8);
    // A class without constructor.
    b.U32(kFmtUnmade).U32(kUnmadeClass).U16(0);
    // A widget with a help text, given as text or as a string-list reference.
    b.U32(kFmtHelp).U32(kWidgetClass).U16(2);
    b.U32(0).U32(kTypeCStr).U16(kTmplHelpText | kTmplOptional).U16(0);
    b.U32(0).U32(kTypeUInt32).U16(kTmplHelpText | kTmplOptional).U16(4);
    return b.bytes;
}

// The object the tests build: keeps the parameters of its construction message and the
// properties set on it later.
class CTestWidget : public CObject {
public:
    explicit CTestWidget(TMessage* message) {
        static const uint32_t excluded[] = {kElemConstructMessage, kElemTemplateStream,
                                            kElemConstructor, 0};
        params = static_cast<TRecord*>(message->TRecord::Clone(nullptr, excluded));
        ++sMade;
        sMadeUnder.emplace_back(this, Parent());
    }
    ~CTestWidget() override {
        if (params) params->Release();
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kElemPeer) {
            peerSet = value ? value->ObjectPayload() : nullptr;
            ++peerSets;
            return 0;
        }
        return CObject::SetProperty(tag, value, parameter);
    }
    bool Has(uint32_t tag) const {
        TValue* v = params->LookupElement(tag);
        if (v) v->Release();
        return v != nullptr;
    }
    int32_t Fixed(uint32_t tag) const {
        TValue* v = params->LookupElement(tag);
        const int32_t answer = v ? static_cast<int32_t>(v->payload) : -1;
        if (v) v->Release();
        return answer;
    }
    std::string Text(uint32_t tag) const {
        TValue* v = params->LookupElement(tag);
        CStr* s = v ? v->AcquireStr() : nullptr;
        std::string answer = s ? s->ToUTF8() : "<none>";
        if (s) s->Release();
        if (v) v->Release();
        return answer;
    }
    CObject* Pointer(uint32_t tag) const {
        TValue* v = params->LookupElement(tag);
        CObject* answer = v ? v->ObjectPayload() : nullptr;
        if (v) v->Release();
        return answer;
    }
    CObject* Parent() const { return Pointer(kElemTemplateParent); }

    TRecord* params = nullptr;
    CObject* peerSet = nullptr;
    int peerSets = 0;
    static inline int sMade = 0;
    // Every widget made (which may be gone since) with the parent it was made under.
    static inline std::vector<std::pair<const CObject*, CObject*>> sMadeUnder;
};

// Widths that make the widget's constructor change the template or stop the construction.
constexpr int32_t kWidthChangeToOther = 99;
constexpr int32_t kWidthChangeToSelf = 98;
constexpr int32_t kWidthStop = 77;
constexpr uint32_t kTestMainTemplateKey = 0x7E0A0001;
constexpr uint32_t kTestOtherTemplateKey = 0x7E0A0002;

inline CObject* MakeTestWidget(uintptr_t messageArgument) {
    TMessage* message = reinterpret_cast<TMessage*>(messageArgument);
    TValue* width = message->LookupElement(kElemWidth);
    const int32_t units = width ? static_cast<int32_t>(width->payload) >> 16 : 0;
    if (width) width->Release();
    if (units == kWidthChangeToOther) throw new CChangeTmplException(kTestOtherTemplateKey);
    if (units == kWidthChangeToSelf) throw new CChangeTmplException(kTestMainTemplateKey);
    if (units == kWidthStop) {
        TValue* constructor = message->LookupElement(kElemConstructor);
        if (constructor) {
            reinterpret_cast<Sorvex::IConstructor*>(constructor->payload)->RequestStop();
            constructor->Release();
        }
    }
    return new CTestWidget(message);
}

// Enters the widget's constructor in the registry.
inline void RegisterTestWidget() {
    const int32_t index = RegisterMaker(kWidgetClass, &MakeTestWidget);
    gConstructorList->AddParameter(index, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}
