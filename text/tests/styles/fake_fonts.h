// A font collection for tests of text styles: "Serif" in four faces (regular, bold, italic, bold
// italic), "DejaVu Sans" in two (regular, bold), "Mono" and the symbol font "Symbol" in one,
// each with a metric that scales with the size; stand-ins for fonts a stored description names
// that are not installed (when asked for); the font service that hands the collection out as
// its default collection; and a value naming a font.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "graphics/testing/font_access_stub.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"

#include <algorithm>
#include <string>
#include <vector>

namespace text_test {

constexpr uint32_t kFaceBits = kStyleBold | kStyleItalic;
constexpr uint32_t kTypeFontRecord = 0xC1040;

class TFakeFonts;

// One face of a family: its own style bits, its names, and a metric that scales with the size
// (average width half the size, the widest character the size).
class TFakeFace final
    : public graphics_testing::TFontAccessStub<TPX::IFontInstance, TPX::IUCS2Mapper> {
public:
    TFakeFace(TFakeFonts* fonts, std::u16string family, uint32_t bits)
        : fonts(fonts), family(std::move(family)), bits(bits) {}

    void Describe(IVLUnknown* target) override {
        TempRef<Sorvex::ITaggedAccess> into;
        into.Attach(
            static_cast<Sorvex::ITaggedAccess*>(target->AcquireInterface(IID_ITaggedAccess)));
        const CStr name(family.c_str());
        into->SetString(TPX::kNameFamily, &name, 0);
        into->SetTypedData(TPX::kNameStyle, kTypeStyleWord, &bits, sizeof bits);
    }
    CStr* GetName(CStr* into) override {
        *into = CStr(FullName().c_str());
        return into;
    }
    // The atom of the family name the face reports (0: none), for tests of family names.
    uint32_t FamilyAtom() override { return familyAtom; }
    uint32_t TypeFaceAtom() override { return typeFaceAtom; }
    // The face's name within its family.
    std::u16string StyleName() const {
        switch (bits & kFaceBits) {
        case kStyleBold:
            return u"Bold";
        case kStyleItalic:
            return u"Italic";
        case kStyleBold | kStyleItalic:
            return u"Bold Italic";
        default:
            return u"Regular";
        }
    }
    bool IsSymbolFont() override { return symbol; }
    IVLUnknown* AcquireFamily(const TGUID& iid) override;
    IVLUnknown* AcquireSymbolMapping(int32_t kind, const TGUID& iid) override {
        ++mappingsAsked;
        lastMappingKind = kind;
        if (iid == TPX::IID_IUCS2Mapper && !mapsCharacters) return nullptr;
        return kind == mappingKind ? AcquireInterface(iid) : nullptr;
    }
    // With mapsCharacters, the face's older mapping: a to z become A to Z (and the
    // private-use symbol codes U+F000 to U+F0FF their low byte).
    bool MapCharacters(char16_t* characters, int32_t count) override {
        bool changed = false;
        for (int32_t i = 0; i < count; ++i)
            if (characters[i] >= 0xF000 && characters[i] <= 0xF0FF) {
                characters[i] = static_cast<char16_t>(characters[i] & 0xFF);
                changed = true;
            } else if (characters[i] >= u'a' && characters[i] <= u'z') {
                characters[i] = static_cast<char16_t>(characters[i] - u'a' + u'A');
                changed = true;
            }
        return changed;
    }
    std::u16string FullName() const {
        std::u16string name = family;
        if (bits & kStyleBold) name += u" Bold";
        if (bits & kStyleItalic) name += u" Italic";
        return name;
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
    int32_t SetUsed(bool on) override { return uses += on ? 1 : -1; }
    bool IsUsed() override { return uses > 0; }
    int32_t MissingParts() override { return missing; }
    uint32_t OwnStyleBits() override { return bits; }
    IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, int32_t, const TGUID& iid) override;
    bool GetCharStyleMetric(Fixed size, TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        out->values[kMetricAscent] = size * 4 / 5;
        out->values[kMetricDescent] = size / 5;
        out->values[kMetricHeight] = size;
        out->values[kMetricDepth] = size / 5;
        out->values[kMetricAverageWidth] = size / 2;
        out->values[kMetricMaximumWidth] = size;
        return true;
    }

    TFakeFonts* fonts;
    std::u16string family;
    uint32_t bits;
    int32_t generation = 1;
    int32_t uses = 0;
    int32_t missing = 0; // above 0 for a stand-in of a font not installed
    bool symbol = false;
    uint32_t familyAtom = 0;
    uint32_t typeFaceAtom = 0;
    bool mapsCharacters = false;
    int32_t mappingKind = 1; // the one mapping kind the face has
    int mappingsAsked = 0;
    int32_t lastMappingKind = 0;
};

// A family: the bits it has faces for are bold and italic (both masks), for every family.
class TFakeFamily final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontFamily>> {
public:
    TFakeFamily(TFakeFonts* fonts, std::u16string family)
        : fonts(fonts), family(std::move(family)) {}
    uint32_t FamilyAtom() override { return atom; }
    IVLUnknown* AcquireTypeFaceByAtom(uint32_t faceAtom, const TGUID& iid) override;
    IVLUnknown* AcquireTypeFaceByName(const TValue* name, const TGUID& iid) override;
    void AppendTypeFaceNames(TValue* list) override;
    void GetStyleCoverage(int32_t out[2]) override {
        out[0] = int32_t(kFaceBits);
        out[1] = int32_t(kFaceBits);
    }
    IVLUnknown* AcquireMatchingInstance(uint32_t, const int32_t* styleBits, int32_t,
                                        const TGUID& iid) override;

    TFakeFonts* fonts;
    std::u16string family;
    uint32_t atom = 0; // with NameWithAtoms
};

// The collection: "Serif" in four faces, "Mono" in one; fonts named by their full names.
class TFakeFonts final
    : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontInstanceCollection>> {
public:
    TFakeFonts() {
        for (uint32_t bits : {0u, kStyleBold, kStyleItalic, kStyleBold | kStyleItalic})
            faces.emplace_back(new TFakeFace(this, u"Serif", bits));
        faces.emplace_back(new TFakeFace(this, u"Mono", 0));
        for (uint32_t bits : {0u, kStyleBold})
            faces.emplace_back(new TFakeFace(this, u"DejaVu Sans", bits));
        faces.emplace_back(new TFakeFace(this, u"Symbol", 0));
        faces.back()->symbol = true;
    }
    // The stand-in of a family not installed, made on first request.
    TFakeFace* StandIn(const std::u16string& family, uint32_t bits) {
        for (auto& f : standIns)
            if (f->family == family && f->bits == (bits & kFaceBits)) return f.Get();
        standIns.emplace_back(new TFakeFace(this, family, bits & kFaceBits));
        standIns.back()->missing = 1;
        if (atoms) GiveAtoms(standIns.back().Get());
        return standIns.back().Get();
    }
    // The family object of the name, the same one every time.
    TFakeFamily* FamilyNamed(const std::u16string& name) {
        for (auto& f : families)
            if (f->family == name) return f.Get();
        families.emplace_back(new TFakeFamily(this, name));
        if (atoms) families.back()->atom = Atom(name);
        return families.back().Get();
    }
    // From now on the faces and families report their names as atoms of the program's string
    // table.
    void NameWithAtoms() {
        atoms = true;
        for (auto& f : faces)
            GiveAtoms(f.Get());
        for (auto& f : standIns)
            GiveAtoms(f.Get());
        for (auto& f : families)
            f->atom = Atom(f->family);
    }
    static uint32_t Atom(const std::u16string& name) {
        CStr text(name.c_str());
        return AcquireStringAtoms()->Atomize(&text);
    }
    static void GiveAtoms(TFakeFace* face) {
        face->familyAtom = Atom(face->family);
        face->typeFaceAtom = Atom(face->StyleName());
    }
    // The font file of a stand-in arrives: the font is there now and its instance was
    // matched anew.
    void Install(TFakeFace* standIn) {
        standIn->missing = 0;
        ++standIn->generation;
    }
    TFakeFace* Face(const std::u16string& family, uint32_t bits) {
        for (auto& f : faces)
            if (f->family == family && f->bits == (bits & kFaceBits)) return f.Get();
        return nullptr;
    }
    TFakeFace* Named(const std::u16string& name) {
        for (auto& f : faces)
            if (f->FullName() == name) return f.Get();
        return nullptr;
    }
    IVLUnknown* FindInstance(TPX::IFontLookupInfo* info, const TGUID& iid) override {
        ++lookups;
        TempRef<CStr> family(info->GetName(TPX::kNameFamily));
        int32_t styleWord = 0;
        info->GetLong(TPX::kNameStyle, &styleWord);
        const auto bits = static_cast<uint32_t>(styleWord);
        TFakeFace* face = family ? Face(family->ToUTF16(), bits) : nullptr;
        if (family && std::find(refused.begin(), refused.end(), family->ToUTF16()) != refused.end())
            return nullptr;
        if (!face && family && substituteMissing) face = StandIn(family->ToUTF16(), bits);
        return face ? face->AcquireInterface(iid) : nullptr;
    }
    IVLUnknown* AcquireFontInstance(const TValue* value, const uint32_t*,
                                    const TGUID& iid) override {
        CObject* object = value ? value->ObjectPayload() : nullptr;
        if (value && value->RecordType() == kTypeFontRecord) {
            // A description record names the font by its full name, or by its family and
            // the style bits it is asked in.
            const auto* record = static_cast<const TRecord*>(value);
            TempRef<TValue> name(record->LookupElement(TPX::kNameFull));
            if (!name) {
                TempRef<TValue> family(record->LookupElement(TPX::kNameFamily));
                TempRef<TValue> bits(record->LookupElement(kCharPropStyleBits));
                CObject* text = family ? family->ObjectPayload() : nullptr;
                if (!text || !text->IsA(kTypeCStr)) return nullptr;
                TFakeFace* face =
                    Face(static_cast<CStr*>(text)->ToUTF16(), bits ? uint32_t(bits->payload) : 0);
                return face ? face->AcquireInterface(iid) : nullptr;
            }
            object = name ? name->ObjectPayload() : nullptr;
        }
        if (!object || !object->IsA(kTypeCStr)) return nullptr;
        TFakeFace* face = Named(static_cast<CStr*>(object)->ToUTF16());
        return face ? face->AcquireInterface(iid) : nullptr;
    }

    std::vector<TempRef<TFakeFace>> faces;
    std::vector<TempRef<TFakeFace>> standIns;
    std::vector<TempRef<TFakeFamily>> families;
    bool atoms = false;
    bool substituteMissing = false;
    std::vector<std::u16string> refused; // families nothing stands in for
    int lookups = 0;
};

inline IVLUnknown* TFakeFace::AcquireFaceForStyle(uint32_t styleBits, int32_t, const TGUID& iid) {
    // A face shows its own bits besides those asked for.
    TFakeFace* face = fonts->Face(family, styleBits | bits);
    return face ? face->AcquireInterface(iid) : nullptr;
}

inline IVLUnknown* TFakeFace::AcquireFamily(const TGUID& iid) {
    return fonts->FamilyNamed(family)->AcquireInterface(iid);
}

inline IVLUnknown* TFakeFamily::AcquireTypeFaceByAtom(uint32_t faceAtom, const TGUID& iid) {
    for (auto& f : fonts->faces)
        if (f->family == family && faceAtom != 0 && f->typeFaceAtom == faceAtom)
            return f->AcquireInterface(iid);
    return nullptr;
}

inline IVLUnknown* TFakeFamily::AcquireTypeFaceByName(const TValue* name, const TGUID& iid) {
    TempRef<CStr> text(name ? name->AcquireStr() : nullptr);
    if (!text) return nullptr;
    for (auto& f : fonts->faces)
        if (f->family == family && f->StyleName() == text->ToUTF16())
            return f->AcquireInterface(iid);
    return nullptr;
}

inline void TFakeFamily::AppendTypeFaceNames(TValue* list) {
    auto* values = static_cast<TValueList*>(list);
    for (auto& f : fonts->faces) {
        if (f->family != family) continue;
        if (list->Kind() != kKindList) values->SetList(4);
        TempRef<CStr> text(new CStr(f->StyleName().c_str()));
        TValue element(text.Get(), kTypeCStr);
        values->AddElement(&element, true);
    }
}

inline IVLUnknown* TFakeFamily::AcquireMatchingInstance(uint32_t, const int32_t* styleBits, int32_t,
                                                        const TGUID& iid) {
    TFakeFace* face = fonts->Face(family, styleBits ? uint32_t(*styleBits) : 0);
    return face ? face->AcquireInterface(iid) : nullptr;
}

class TFakeFontService final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontService>> {
public:
    explicit TFakeFontService(TFakeFonts* fonts) : fonts(fonts) {}
    void StartUp() override {}
    // The fake's one collection serves every sheet and every request that names none.
    IVLUnknown* CreateFontInstanceCollection(const TGUID& iid) override {
        return fonts->AcquireInterface(iid);
    }
    IVLUnknown* AcquireDefaultCollection(const TGUID& iid) override {
        return fonts->AcquireInterface(iid);
    }
    double DefaultTextSize() override { return 12.0; }
    IVLUnknown* AcquireUIFontInstance(int32_t, const TGUID&) override { return nullptr; }
    // Menus show a font's name as it is.
    CStr* DisplayName(CStr* name) override {
        ++displayNames;
        return name;
    }
    int displayNames = 0;

    TFakeFonts* fonts;
};

// A font named by a value holding its name.
struct TFontName {
    explicit TFontName(const char16_t* name) : text(new CStr(name)), value(text.Get(), kTypeCStr) {}
    TempRef<CStr> text;
    TValue value;
};

// The collection as the program's font service while it lives.
struct TRegisteredFakeFonts {
    TRegisteredFakeFonts() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        service.Attach(new TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
    }
    ~TRegisteredFakeFonts() { registry->UnregisterService(TPX::kFontServiceId, service.Get()); }
    TRegisteredFakeFonts(const TRegisteredFakeFonts&) = delete;
    TRegisteredFakeFonts& operator=(const TRegisteredFakeFonts&) = delete;

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
};

} // namespace text_test
