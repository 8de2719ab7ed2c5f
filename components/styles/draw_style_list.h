// CDrawStyleList: a document's draw styles, the fill and line styles with which its pieces
// paint and outline shapes. Pieces keep a 16-bit index into the list instead of colours and
// pens and hand the index, a shape and a focus to the list, which lets the style draw. Index 0
// is no style: nothing is drawn, and it has no ink.
#pragma once

#include "components/styles/style_list.h"

#include <cstdint>

class CDrawStyle;
class CFillStyle;
class CLineStyle;
class IFocus;
class RInk;
class RShape;

constexpr uint32_t kCDrawStyleListClassTag = 0x145B842;
// The five standard styles, in the order the list keeps them.
enum TStandardDrawStyle : int {
    kStdFill1 = 0,
    kStdFill2,
    kStdFill3,
    kStdLine1,
    kStdLine2,
    kStdDrawStyleCount
};

class CDrawStyleList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new list for the document: the document finds its draw styles here until the list
    // goes.
    CDrawStyleList(const CObject* owner, CMivoDocument* document);
    ~CDrawStyleList() override;

    // The standard styles: the default fill style is the first standard fill style, the
    // default line style the first standard line style.
    int16_t StandardStyle(TStandardDrawStyle which) const { return standard[which]; }
    void SetStandardStyle(TStandardDrawStyle which, int16_t index) { standard[which] = index; }
    int16_t DefaultFillStyle() const { return standard[kStdFill1]; }
    int16_t DefaultLineStyle() const { return standard[kStdLine1]; }

    // The style at the index as a draw style, fill style or line style; null for index 0, a
    // missing entry or another kind.
    CDrawStyle* DrawStyleAt(int32_t index);
    CFillStyle* FillStyleAt(int32_t index);
    CLineStyle* LineStyleAt(int32_t index);
    // Lets the style at the index draw the shape in the fill mode; nothing for index 0.
    void Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus);
    // The ink of the style at the index; false for index 0 or a style without ink.
    bool GetInk(int16_t index, RInk* out);

private:
    CMivoDocument* document; // not counted: the document forgets the list when it goes
    int16_t standard[kStdDrawStyleCount] = {};
};
