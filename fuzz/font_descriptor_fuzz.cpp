// Feeds bytes as the stored descriptions of a document's fonts, as a document read from outside
// hands them over. The input is read as elements (descriptor, tag, type, length, data) written
// into the descriptions of two font descriptor entries, so that every element may have any type
// and size. A small collection looks each description up through the font service's reading
// adapter (every read of every tag it knows); the descriptors are matched, their elements read
// and matched as properties, completed from a description record built of the same elements,
// used by character styles, and the sheet's use counts, re-matching and missing-font check run
// over them. Whatever the elements hold must end in the system's own answers, never in a crash.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/testing/font_access_stub.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tags a description may hold that the collection reads.
constexpr uint32_t kDescriptionTags[] = {
    TPX::kNameFull,     TPX::kNameLegacyFamily,     TPX::kNameFamily,
    TPX::kNameStyle,    TPX::kNameUniqueIdentifier, TPX::kNamePostScript,
    kFontElementNumber, kFontElementMatch};
constexpr uint32_t kElementTypes[] = {
    kTypeCStr,        kTypeInt16, kTypeInt32,   kTypeUInt32, 0xA4000,
    kTypeUnicodeText, kTypeFixed, kTypeBoolean, kTypeRecord, 0};

class TDescriptionFont final : public graphics_testing::TFontAccessStub<TPX::IFontInstance> {
public:
    explicit TDescriptionFont(int32_t missing) : missing(missing) {}
    CStr* GetName(CStr* into) override {
        *into = CStr(missing ? u"Missing" : u"Present");
        return into;
    }
    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return 0; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                            int16_t*) override {
        return nullptr;
    }
    int32_t GetGeneration() override { return generation; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return false; }
    int32_t MissingParts() override { return missing; }
    int32_t missing;
    int32_t generation = 1;
};

// Reads every description it is handed in every way; the font found depends on what it read.
class TDescriptionFonts final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<TPX::IFontInstanceCollection, TPX::IFontService>> {
public:
    TDescriptionFonts() {
        fonts.emplace_back(new TDescriptionFont(0));
        fonts.emplace_back(new TDescriptionFont(1));
    }
    IVLUnknown* FindInstance(TPX::IFontLookupInfo* info, const TGUID& iid) override {
        uint32_t sum = 0;
        for (const uint32_t tag : kDescriptionTags) {
            if (!info->Has(tag)) continue;
            int16_t s = 0;
            int32_t l = 0;
            int32_t c = 0;
            if (info->GetShort(tag, &s)) sum += static_cast<uint16_t>(s);
            if (info->GetInteger(tag, &l)) sum += static_cast<uint32_t>(l);
            if (info->GetLong(tag, &c)) sum += static_cast<uint32_t>(c);
            TValue value;
            if (info->GetValue(tag, &value)) ++sum;
            TempRef<CStr> text;
            text.Attach(info->GetName(tag));
            if (text) sum += static_cast<uint32_t>(text->ToUTF16().size());
        }
        if (sum % 3 == 2) return nullptr; // nothing stands in
        return fonts[sum % 2]->AcquireInterface(iid);
    }
    IVLUnknown* AcquireFontInstance(const TValue*, const uint32_t*, const TGUID& iid) override {
        return fonts[0]->AcquireInterface(iid);
    }
    void StartUp() override {}
    // The one collection serves every sheet.
    IVLUnknown* CreateFontInstanceCollection(const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    IVLUnknown* AcquireDefaultCollection(const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    double DefaultTextSize() override { return 12.0; }
    IVLUnknown* AcquireUIFontInstance(int32_t, const TGUID&) override { return nullptr; }
    std::vector<TempRef<TDescriptionFont>> fonts;
};

// Every question is answered at once.
class TSilentQuestions final : public IAskUserService {
public:
    void AskUser(uint32_t, CObject*, TRecord*) override {}
};

// Splits the input into elements: descriptor (1 bit), tag, type, length, data.
void Descriptions(const uint8_t* data, size_t size, Sorvex::ITaggedAccess* out[2],
                  TRecord* record) {
    size_t at = 1;
    while (at + 4 <= size) {
        const uint8_t head = data[at];
        const uint32_t tag = kDescriptionTags[(head >> 1) % std::size(kDescriptionTags)];
        const uint32_t type = kElementTypes[data[at + 1] % std::size(kElementTypes)];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const uint8_t* bytes = data + at + 3;
        at += 3 + length;
        Sorvex::ITaggedAccess* into = out[head & 1];
        if (type == kTypeCStr) {
            std::u16string text;
            for (size_t i = 0; i + 1 < length; i += 2)
                text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
            const CStr string(text.c_str());
            into->SetString(tag, &string, 0);
            TempRef<CStr> held;
            held.Attach(new CStr(text.c_str()));
            TValue value(held.Get(), kTypeCStr);
            record->SetElement(tag, &value, true);
        } else {
            into->SetTypedData(tag, type, bytes, static_cast<uint32_t>(length));
            if (length == 4) {
                uint32_t word = 0;
                std::memcpy(&word, bytes, 4);
                TValue value(kTypeInt32, static_cast<uintptr_t>(word));
                record->SetElement(tag, &value, true);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 12)) return 0;
    StartKernelOnce();
    static TDescriptionFonts* fonts = [] {
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        auto* made = new TDescriptionFonts; // kept by the registry
        registry->RegisterService(TPX::kFontServiceId, static_cast<TPX::IFontService*>(made));
        made->Release();
        return made;
    }();
    TSilentQuestions questions;
    IAskUserService* askedBefore = gAskUserService;
    gAskUserService = &questions;
    auto* document = new CMivoDocument;
    if (data[0] & 0x1) document->SetPersFlags(kPersBit2);
    auto* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
    sheet->SetStyleDocument(document);
    if (data[0] & 0x2) sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    TTaggedMallocAccess first(0);
    TTaggedMallocAccess second(0);
    Sorvex::ITaggedAccess* descriptions[2] = {&first, &second};
    TRecord record(kTypeFontDescription, 0);
    Descriptions(data, size, descriptions, &record);
    int32_t entries[2] = {};
    TTaggedMallocAccess* blocks[2] = {&first, &second};
    for (int k = 0; k < 2; ++k)
        entries[k] =
            sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr, blocks[k]->Buffer(),
                                   static_cast<uint32_t>(blocks[k]->BufferSize()));
    // Styles use them: a named one the first, an unnamed one the second.
    const CStr name(u"Body");
    const int32_t body = sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
    const int32_t direct = sheet->AddStyleElement(kCCharStyleClassTag, body, nullptr, nullptr, 0);
    const int32_t styles[2] = {body, direct};
    for (int k = 0; k < 2; ++k) {
        auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(styles[k], kCCharStyleClassTag));
        if (!style || entries[k] <= 0) continue;
        TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(entries[k]));
        Guarded([&] { style->SetProperty(kCharPropFont, &reference, nullptr); });
        Guarded([&] { style->GetStyleInfo(0); });
    }
    const TValue parameter(kTypeTag, static_cast<uintptr_t>(kFontDescriptionParam));
    for (int k = 0; k < 2; ++k) {
        CFontDescriptor* descriptor = sheet->FontAt(entries[k]);
        if (!descriptor) continue;
        Guarded([&] {
            TempRef<IVLUnknown> instance(descriptor->AcquireInstance(TPX::IID_IFontAccess));
        });
        for (const uint32_t tag : kDescriptionTags) {
            Guarded([&] {
                TValue value;
                descriptor->GetProperty(tag, &value, &parameter, false);
                descriptor->MatchValue(tag, &value);
                descriptor->MatchName(tag, CStr(u"Present"));
            });
        }
        Guarded([&] { descriptor->CompleteFont(&record); });
        Guarded([&] {
            CStr shown;
            descriptor->DisplayName(&shown);
        });
    }
    Guarded([&] { sheet->ResolveFont(&record, nullptr); });
    if (data[0] & 0x4) ++fonts->fonts[1]->generation;
    Guarded([&] { sheet->DocFontInstancesChanged(); });
    Guarded([&] { sheet->ScriptFontMetricCheck(); });
    Guarded([&] { sheet->ValidateFontUses(); });
    for (const int32_t entry : entries)
        if (CFontDescriptor* descriptor = sheet->FontAt(entry))
            Guarded([&] { descriptor->CheckMatchGeneration(); });
    sheet->Release();
    document->Release();
    gAskUserService = askedBefore;
    return 0;
}
