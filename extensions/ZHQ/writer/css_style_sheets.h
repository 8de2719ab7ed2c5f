// The style sheets of an export, written from the CSS class registries: two files beside the
// pages (the main sheet and the one for old browsers) for a pages export, or a style element
// inside the page head for the export of one component. Every rule is one line ending in CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMivoDocument;
class TDirSpec;
class TFileSpec;
class TStream;

// An image that a rule puts behind an element: a colour image or a background image.
struct THTMLBackgroundEntry {
    std::string id;
    std::string file;
    bool colorImage = false;
};

// Writes the PNG file of one colour image (64 by 64 pixels of the colour with its alpha).
using THTMLColorImageWriter = void (*)(const TFileSpec& file, uint32_t color);
// The writer of the colour images; the rendered images install theirs. Without one a colour
// image throws 0x80041018 (a missing service).
void SetHTMLColorImageWriter(THTMLColorImageWriter writer);

class THTMLStyleSheets {
public:
    static void WriteBodyRule(TStream* stream);
    static void WritePageBoxRule(TStream* stream);
    static void WriteNavigationRules(TStream* stream);
    static void WriteParagraphRules(TStream* stream);
    static void WriteCharacterRules(TStream* stream);
    static void WriteTableRules(TStream* stream);
    static void WriteWrapSpacerRules(TStream* stream);
    static void WriteBackgroundRules(TStream* stream,
                                     const std::vector<THTMLBackgroundEntry>& list);
    static void WriteFilterRules(TStream* stream, const std::vector<THTMLBackgroundEntry>& list);
    static void WriteOpacityRules(TStream* stream);
    static void WriteFilterOpacityRules(TStream* stream);
    // The two link style blocks from the document's hyperlink settings.
    static void WriteLinkStyles(TStream* stream, CMivoDocument* document);

    static void CollectBackgroundImages(std::vector<THTMLBackgroundEntry>* list);
    static void WriteColorImages(const TDirSpec& folder, std::vector<THTMLBackgroundEntry>* list);

    // The main style sheet and the one for old browsers in the folder (both always made).
    static void WriteStyleSheetFiles(const TDirSpec& folder, bool wrapSpacers);
    // The style element (and the old browsers' one when needed) inside a page head.
    static void WriteEmbeddedStyleSheet(TStream* stream, bool wrapSpacers);
};
