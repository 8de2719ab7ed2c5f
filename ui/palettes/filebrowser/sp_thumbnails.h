// The file browser's thumbnails: the interface through which a tile receives the small picture of
// its file, the statuses of the pictures that cannot be had, and the readers and renderers behind
// the service's two thumbnail queues. A document file keeps its thumbnail as a JPEG in its
// container; a picture file (PNG or JPEG) is scaled down to one; a document that keeps none is
// rendered from a window that shows it.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CException;
class CMivoDocument;
class CObject;
class CView;
class TFileSpec;
class TStream;

namespace Sorvex {
class IBitmap;
}

namespace RAVudoro {

// {65469C52-A713-410B-BCBC-63DDBA5DD811}
inline constexpr TGUID IID_IThumbnailDestination = {
    0x65469C52, 0xA713, 0x410B, {0xBC, 0xBC, 0x63, 0xDD, 0xBA, 0x5D, 0xD8, 0x11}};

// What asks for a thumbnail, told how the request ended. The calls come on the program's main
// thread.
class IThumbnailDestination : public IVLUnknown {
public:
    // The thumbnail.
    virtual void ThumbnailReady(Sorvex::IBitmap* bitmap) = 0;
    // The file keeps no thumbnail; one is being made.
    virtual void ThumbnailPending() = 0;
    // No thumbnail can be had: the reason, or null for a file that has no thumbnails.
    virtual void ThumbnailFailed(CException* error) = 0;

protected:
    ~IThumbnailDestination() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IThumbnailDestination>) {
    return IID_IThumbnailDestination;
}

} // namespace RAVudoro

// Why a thumbnail cannot be had: the document is in use (being opened), being read, its
// thumbnail being built elsewhere; it cannot be opened; nothing shows it; nothing was made.
constexpr int32_t kStatusThumbnailFileInUse = static_cast<int32_t>(0x80067858);
constexpr int32_t kStatusThumbnailFileReading = static_cast<int32_t>(0x80067868);
constexpr int32_t kStatusThumbnailBuilding = static_cast<int32_t>(0x80067878);
constexpr int32_t kStatusThumbnailNoDocument = static_cast<int32_t>(0x817E3828);
constexpr int32_t kStatusThumbnailNoSource = static_cast<int32_t>(0x817E3838);
constexpr int32_t kStatusThumbnailNotMade = static_cast<int32_t>(0x817E3848);
// A picture that cannot be decoded, or one beyond the limits below.
constexpr int32_t kStatusThumbnailBadPicture = static_cast<int32_t>(0x817E3858);

namespace SPThumbnails {

// The side of a thumbnail in pixels.
constexpr int32_t kSide = 64;
// The largest picture file that is read for a thumbnail, and the most pixels it may decode to.
constexpr int32_t kMostPictureBytes = 64 << 20;
constexpr int64_t kMostPicturePixels = int64_t(40) << 20;
// The largest stored thumbnail that is taken.
constexpr int32_t kMostStoredBytes = 4 << 20;

// The kinds of picture file, told by their first bytes.
enum class TPictureKind { kNone, kPNG, kJPEG };
TPictureKind PictureKindOf(TStream* stream);

// The thumbnail a document file's stream keeps (one reference), or null when it keeps none;
// `flags` receives the busy and thumbnail bits of its start block (0 without one). A stream
// that is no document container answers null. Failures are thrown.
Sorvex::IBitmap* ReadStoredThumbnail(TStream* document, uint8_t* flags);
// A picture file's thumbnail (one reference): decoded, checked against the limits and scaled
// to fit kSide; kStatusThumbnailBadPicture when that cannot be done.
Sorvex::IBitmap* PictureThumbnail(TStream* picture);
// The bitmap of a JPEG (or PNG) stream (one reference); kStatusThumbnailBadPicture when the
// bitmap service makes none.
Sorvex::IBitmap* BitmapOfStream(TStream* stream, bool png);
// Draws the view scaled to fit kSide into a new JPEG stream (one reference); null when the view
// has no extent.
TStream* RenderViewThumbnail(CView* view);
// The document's thumbnail drawn from the view of its component in the window (or, without one,
// in the front-most window that shows the document) as a new JPEG stream (one reference); null
// when no window shows it.
TStream* RenderDocumentThumbnail(CMivoDocument* document, CObject* window);
// The window that shows the document, front-most first (not counted), or null.
CObject* WindowShowing(CMivoDocument* document);

} // namespace SPThumbnails
