// A style kind for tests: a style with one 32-bit width, inherited from its base when it is
// not its own, and a second class of the kind that a fill kind other than kNoPatternFill (the
// kind a plain style answers) turns a style
// into. Shared by the style tests and the fuzz target of style elements.
#pragma once

#include "components/styles/style.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/identifier.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <string>

constexpr uint32_t kTestKind = ClassId(0xF07A0);
constexpr uint32_t kTestPatternClass = ClassId(0xF07A1);
constexpr uint32_t kPropWidth = 0xF07A11A;
constexpr uint32_t kPropWidthInherited = 0xF07A12A;
constexpr uint32_t kPropFillKind = 0xF07A13A;
constexpr uint32_t kPatternFill = 2;
constexpr uint32_t kNoPatternFill = 1;

extern const uint32_t kTestProperties[];
extern const uint32_t kPatternTriggers[];

// A style with one property, a 32-bit width, inherited from its base when not its own.
class CTestStyle : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMaker(sClass.tag, &Make); }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CTestStyle(nullptr); }
    explicit CTestStyle(const CObject* owner) : CStyle(owner) {}

    uint32_t Kind() const override { return kTestKind; }
    bool IsStyleProp(uint32_t tag) const override { return tag == kPropWidth; }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override {
        int32_t status = 0;
        if (GetInheritProp(tag, out, flag, kTestProperties, &status)) return status;
        if (tag == kStylePropBaseText || tag == kStylePropDifference) return Describe(tag, out);
        if (tag != kPropWidth) return CStyle::GetStyleProp(tag, out, flag);
        if (TStyleOwnData own(this); own.Get()) {
            int32_t width = 0;
            const int32_t n = own.Get()->GetTypedData(kPropWidth, kTypeInt32, &width, sizeof width);
            if (n == static_cast<int32_t>(sizeof width)) {
                out->AddToList(kTypeInt32, static_cast<uint32_t>(width), false);
                return 0;
            }
        }
        if (CStyle* base = Base()) return base->GetStyleProp(tag, out, flag);
        return kStatusPropertyRefused;
    }
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle*, Sorvex::ITaggedAccess* data,
                         uint16_t) override {
        if (tag != kPropWidth || !data) return kStatusPropertyRefused;
        int32_t width = 0;
        if (value) {
            width = value->GetInt32();
        } else {
            TValue now;
            if (CStyle* base = Base(); base && base->GetStyleProp(tag, &now, false) == 0)
                width = now.GetInt32();
        }
        return data->SetTypedData(kPropWidth, kTypeInt32, &width, sizeof width);
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        int32_t status = 0;
        if (!parameter && SetInheritProp(tag, value, kTestProperties, &status)) return status;
        return CStyle::SetProperty(tag, value, parameter);
    }
    void DeletingFromDocument() override { ++deletions; }
    void Invalidate(uint32_t tag, uint16_t flags) override {
        ++invalidations;
        lastInvalidateFlags = flags;
        CStyle::Invalidate(tag, flags);
    }
    int invalidations = 0;
    uint16_t lastInvalidateFlags = 0;
    // The texts of a description: the base's name, and the own width ("width 5").
    int32_t Describe(uint32_t tag, TValue* out) {
        CStr* text = nullptr;
        if (tag == kStylePropBaseText) {
            CStyle* base = Base();
            text = base ? base->Name(nullptr) : nullptr;
        } else if (TStyleOwnData own(this); own.Get()) {
            int32_t width = 0;
            if (own.Get()->GetTypedData(kPropWidth, kTypeInt32, &width, sizeof width) == 4)
                text = new CStr(("width " + std::to_string(width)).c_str());
        }
        if (!text) return kStatusPropertyRefused;
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return 0;
    }
    static int deletions;
};

// The class of the kind that a fill kind other than kNoPatternFill turns a style into.
class CTestPattern : public CTestStyle {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMaker(sClass.tag, &Make); }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CTestPattern(nullptr); }
    explicit CTestPattern(const CObject* owner) : CTestStyle(owner) {}
    bool IsStyleProp(uint32_t tag) const override {
        return tag == kPropFillKind || CTestStyle::IsStyleProp(tag);
    }
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override {
        if (tag != kPropFillKind) return CTestStyle::SetStyleProp(tag, value, base, data, flags);
        const uint32_t kind = value ? static_cast<uint32_t>(value->GetEnumeration()) : 0;
        return data->SetTypedData(tag, kTypeEnumeration, &kind, sizeof kind);
    }
};
