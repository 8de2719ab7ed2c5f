// CStr: the string object of the system. Texts are held as UTF-16 here; eight-bit encodings
// are converted on the way in.
#pragma once

#include "core/object.h"

#include <string>

constexpr uint32_t kCStrClassTag = 0xC8042;

class CStr : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStr() = default;
    explicit CStr(const char* latin1);
    explicit CStr(std::u16string text);
    CStr(const CStr& other);

    bool IsEmpty() const { return text.empty(); }
    int32_t Length() const { return static_cast<int32_t>(text.size()); }
    const std::u16string& Text() const { return text; }
    void Set(std::u16string t) { text = std::move(t); }
    std::string ToUTF8() const;

    // Replaces the first placeholder `marker` + digit n by the replacement; true when found.
    bool ReplaceParam(const CStr* replacement, int32_t n, char16_t marker = u'^');

private:
    std::u16string text;
};
