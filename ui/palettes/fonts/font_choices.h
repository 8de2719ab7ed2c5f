// The fonts a font choice offers: with a document in front, the families it uses first, a
// separator, then every installed family (those the document uses marked); without one, the
// installed families. Read anew each time, so that they follow the document's use of fonts.
#pragma once

#include <string>
#include <vector>

namespace TPX {
class IFontInstanceCollection;
}

struct TFontChoice {
    std::u16string family;
    bool inUse = false;     // the front document uses the family
    bool separator = false; // the line between the document's families and all families
};

struct TGUID;
class IVLUnknown;

std::vector<TFontChoice> FrontDocumentFontChoices();

// The collection of the front document's fonts (not counted: the document's style sheet holds
// it), or null without a document in front.
TPX::IFontInstanceCollection* FrontDocumentFonts();

// The font lists of the front document: the families it uses; all installed families, those
// it uses marked; or the used families, a separator and all families.
enum class TFrontFontsList { kUsed, kAllMarked, kBoth };
// That list as `iid` (one reference). Without a document in front (or without its lists) the
// installed families stand for the last two and the first is null.
IVLUnknown* AcquireFrontFontsList(TFrontFontsList kind, const TGUID& iid);
