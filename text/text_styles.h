// CTextStyles: a document's text style sheet, the style list of its character styles (and, as
// they come, paragraph styles, font descriptors and style metrics), addressed by 16-bit index.
// Index -2 stands for the group of all character styles, the root every character style without
// a base hangs from.
#pragma once

#include "components/styles/style_list.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

constexpr uint32_t kCTextStylesClassTag = 0x1473042;
constexpr int32_t kCharStyleGroup = -2;
// The persistent field of the default character style's index.
constexpr uint32_t kFieldDefaultCharStyle = 0x1473015;

class CTextStyles : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTextStyles(const CObject* owner, CActor* next, uint16_t flags, int32_t index);
    ~CTextStyles() override;

    // -2: the character group's placeholder (made on first request, the same one after).
    CStyle* StyleAt(int32_t index, uint32_t kind) override;
    // The default character style's index with one use for the caller.
    int32_t DefaultCharStyle();
    // The default character style (no use added), or null for another class.
    CStyle* DefaultSheet(uint32_t classTag);
    void SetDefaultCharStyle(int32_t index) { defaultCharStyle = static_cast<int16_t>(index); }
    // The size a character style takes for size 0: the font collection's default.
    Fixed DefaultFontSize() const { return defaultFontSize; }
    void SetDefaultFontSize(Fixed size) { defaultFontSize = size; }

private:
    int16_t defaultCharStyle = 0;
    Fixed defaultFontSize = 0xC0000;
    CStyle* charGroup = nullptr; // owned
};
