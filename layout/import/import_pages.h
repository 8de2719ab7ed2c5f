// The pages of a new document that an import of a text builds: master pages of the file's page
// size (the document's own kept when the file's lies within 1 % of it), rectangle containers on
// the master pages' parts, a master chain through the body containers, the pages that follow
// the master pages, and the imported text flowing from the first page's container.
#pragma once

#include "core/kernel/token.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CMasterPage;
class CMasterPages;
class CMasterPipe;
class CObject;
class CPage;
class CPages;
class TValueList;

// Whether the file's page differs by more than 1 % from the document's in either direction
// (sizes in 16.16 points).
bool ImportPageSizeDiffers(int32_t width, int32_t height, int32_t fileWidth, int32_t fileHeight);

// The header and footer texts of an imported section, in the order Word files keep them.
enum TImportPageStory : int {
    kImportLeftHeader = 0,
    kImportRightHeader = 1,
    kImportLeftFooter = 2,
    kImportRightFooter = 3,
    kImportFirstHeader = 4,
    kImportFirstFooter = 5,
    kImportPageStories = 6,
};

// The name given to a header's or footer's text ("Right Page Header", ...); empty for no story.
const char16_t* ImportPageStoryName(int story);

// A file's page margins, in 16.16 points.
struct TImportMargins {
    int32_t left = 0, right = 0, top = 0, bottom = 0, gutter = 0;
};

// The body of a page of `size` inside the margins, the gutter beside the left margin; the left
// page of mirrored margins has the right margin on its left and the left margin and gutter on
// its right. Margins that leave no room in one direction take the printable area's edges in
// that direction.
TRect ImportBodyFrame(const TImportMargins& margins, TPoint size, const TRect& printable,
                      bool mirrored);

// The header and footer strips beside a page's body: the header from `headerDistance` below the
// page's top down to the body's top, the footer from the body's bottom down to
// `footerDistance` above the page's foot (16.16 points). A distance that reaches past the
// body's edge leaves an empty strip at that edge.
struct TImportStrips {
    TRect header, footer;
};
TImportStrips ImportHeaderFooterFrames(const TRect& body, TPoint size, int32_t headerDistance,
                                       int32_t footerDistance);

class TImportLayout {
public:
    // Whatever cannot be made throws `missingStatus`.
    TImportLayout(TToken* document, int32_t missingStatus);
    ~TImportLayout();
    TImportLayout(const TImportLayout&) = delete;
    TImportLayout& operator=(const TImportLayout&) = delete;

    // Master pages in the document of the file's size (0 keeps the document's), its first
    // master page's right part of that size; the print driver's printable area is taken, the
    // whole page without one.
    CMasterPages* MakeMasters(int32_t fileWidth, int32_t fileHeight);
    CMasterPages* Masters() const { return masters; }
    TToken* MastersToken() const { return mastersToken; }
    TPoint PageSize() const { return size; }
    const TRect& Printable() const { return printable; }

    // The first master page becomes the first page's own (for page 1 only); a new general
    // master of the page size follows it and is answered.
    CMasterPage* MakeFirstPageMaster();

    // A rectangle container in the drawing of a part; its token.
    TToken MakeFrame(CPage* part, const TRect& bounds) const;
    // The container (a header or footer of a part) shows the text component.
    void PlaceText(const TToken& container, const TToken& text) const;
    // A header or footer: a rectangle container in `part` showing a new text component, named
    // `name` (may be empty); the container's token goes to `container`, the text's token
    // (new, the caller's) is answered.
    TToken* MakeStoryText(CPage* part, const TRect& bounds, const char16_t* name,
                          TToken* container) const;
    // The master chain through the containers (tokens), in flow order.
    CMasterPipe* MakeChain(TValueList* containers);
    // The pages that follow the master pages, facing or not, brought in line with them (the
    // message's sender `sender`); a new token of them for the caller.
    TToken* MakePages(bool facing, CObject* sender);
    // The first page's copy of a master container; empty when the page has none.
    TToken FirstPageContainer(const TToken& masterContainer, CObject* sender) const;
    // The text flows from the first page's container through the pages' copy of the master
    // chain; a text that no chain reaches gets a frame of its own on the first page.
    void InstallText(const TToken& text, const TToken& pageContainer);

private:
    TToken* document;
    int32_t missing;
    TToken* mastersToken = nullptr;
    CMasterPages* masters = nullptr;
    CMasterPipe* chain = nullptr;
    CPages* pages = nullptr;
    TPoint size;
    TRect printable;
};

// Opens the layout window of the pages (the open message, sender `sender`); a window that
// cannot open leaves the document to be shown by its opener.
void OpenImportPages(TToken* pages, CObject* sender);
