// TPageRefInsertion: a piece of PostScript that marks the area of a page reference in a text
// with the number the output keeps for it. The line drawing hands one to the PostScript focus
// for every link to a component of the document it draws (and a link insertion for a link to an
// address); when the focus writes the page, the
// insertion looks the reference up in the output's "PageRefList" and writes the mark.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <string>

class IPageRefList;

// The string list and entry of the fragment's template (area x0, y0, x1, y1, number).
constexpr int16_t kPSFragmentsList = 5026;
constexpr int32_t kPSLinkAnnotation = 1;
constexpr int32_t kPSPageRefFragment = 4;

class TPageRefInsertion final : public TPSInsertion {
public:
    // One reference; the key pair and a copy of the area.
    TPageRefInsertion(int32_t first, int32_t second, const TRect& area);
    ~TPageRefInsertion() override;

    // Writes the mark when the focus's output keeps a number for the key pair; any missing
    // piece writes nothing.
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;

    int32_t First() const { return first; }
    int32_t Second() const { return second; }
    const TRect& Area() const { return area; }

private:
    int32_t first;
    int32_t second;
    TRect area;
};

// TLinkInsertion: the link annotation of a hyperlink to an address over an area of the page.
class TLinkInsertion final : public TPSInsertion {
public:
    TLinkInsertion(const TRect& area, const std::u16string& address);
    ~TLinkInsertion() override;

    // Writes the annotation with the area and the address, its parentheses and backslashes
    // escaped so that the address stays one PostScript string.
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;

    const TRect& Area() const { return area; }
    const std::u16string& Address() const { return address; }

private:
    TRect area;
    std::u16string address;
};

// The address as the body of a PostScript string: "\\", "(" and ")" escaped, control
// characters dropped, at most kMaxLinkAddress characters.
constexpr size_t kMaxLinkAddress = 4096;
std::u16string EscapePSString(const std::u16string& text);

// The page the list keeps for the key pair (its first entry of that component and index); 0
// when it keeps none.
int32_t PageRefNumber(IPageRefList* list, int32_t first, int32_t second);
