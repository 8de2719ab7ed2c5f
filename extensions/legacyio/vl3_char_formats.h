// Character formats of a version-3 document: a text run names an entry of the document's
// character-style source list (font, size, style word) and adds spacing, baseline offset,
// language and colour. CTransFntStylList turns each distinct format into one character style of
// the new document and hands the same style out again for every later run of that format.
#pragma once

#include "core/lists/fixed_list.h"
#include "extensions/legacyio/vl3_text_block.h"

#include <array>
#include <cstdint>
#include <map>

class CVL3Managers;
class CStr;
class CTextStyles;

// The module's words of style names (style bits 1 to 5, the tint, the variant word) and of
// their languages.
constexpr int16_t kVL3StyleWordsList = 20550;
constexpr int16_t kVL3LanguageNamesList = 20551;

constexpr uint32_t kCTransFntStylListClassTag = 0x1A49042;

// Style word bits.
constexpr uint16_t kVL3StyleBold = 0x01;
constexpr uint16_t kVL3StyleItalic = 0x02;
constexpr uint16_t kVL3StyleUnderline = 0x04;
constexpr uint16_t kVL3StyleOutline = 0x08;
constexpr uint16_t kVL3StyleShadow = 0x10;
constexpr uint16_t kVL3StyleCondensed = 0x20;
constexpr uint16_t kVL3StyleExtended = 0x40;
constexpr uint16_t kVL3StyleRaised = 0x80;
constexpr uint16_t kVL3StyleLowered = 0x100;

// A character format (14 bytes as the format list compares them).
struct TVL3CharFormat {
    int16_t font = 0;    // 1-based into the font map; 0 = the document's default font
    int32_t size = 0;    // 16.16 points
    uint16_t style = 0;  // style word
    int16_t spacing = 0; // 1/256 point
    int8_t baseline = 0; // points
    int8_t language = 0; // region code of the writing system
    int16_t color = 0;   // tint number

    std::array<uint8_t, 14> Key() const;
};

// The language value of a region code (with the managers' default variant for region 0).
uint16_t VL3LanguageValue(int8_t region, uint16_t defaultVariant);

class CTransFntStylList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTransFntStylList(CVL3Managers* managers, CTextStyles* styles, bool createNamedStyles);
    // Gives back the use each made style holds.
    ~CTransFntStylList() override;
    CTransFntStylList(const CTransFntStylList&) = delete;

    // The character style of the run's format, made on first need; it becomes the last style.
    int32_t CharStyleFor(const TVL3StyleRef& reference);
    // The format a reference stands for (the source list's font, size and style word).
    TVL3CharFormat FormatFor(const TVL3StyleRef& reference) const;
    // The name of a named style of the format: font, whole points, style words, language when
    // it is not the file's, and for formats that differ only in spacing, baseline or the
    // further style bits a variant word and a counter.
    void StyleName(const TVL3CharFormat& format, CStr* out);

    int32_t LastStyle() const { return lastStyle; }
    void ForgetLastStyle() { lastStyle = 0; }
    int32_t StyleCount() const { return static_cast<int32_t>(made.size()); }

private:
    CVL3Managers* managers;
    CTextStyles* styles; // one reference
    std::map<std::array<uint8_t, 14>, int32_t> made;
    // Formats named so far by font, whole points, colour, style bits and language, with the
    // number of later ones.
    std::map<std::array<int32_t, 5>, int32_t> nameCounters;
    int32_t lastStyle = 0;
    bool named;
};
