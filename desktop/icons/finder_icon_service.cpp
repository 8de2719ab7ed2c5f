/*
 * Supplies icon models for files and folders and fetches their pictures from the host's icon
 * theme. The service only wraps a file reference in a model; the picture is taken later by Take,
 * which DrawInRect calls when the wanted side changes or no icon is there yet, and Refresh calls
 * when the file has become available. Take asks FileIconQueryOf what to look for, has the host
 * render it on the main thread and keeps the result as a counted TIconPicture. A failed Take
 * leaves the former picture and its size in place.
 */
#include "desktop/icons/finder_icon_service.h"

#include "desktop/icons/icon_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/shapes/shape.h"
#include "host/files/file_icons.h"
#include "runtime/application/threads/loom.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstring>

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XFinderIconService> sFinderIconServiceCreater(kFinderIconServiceId);

// The theme's icons of the program's documents and templates.
constexpr char kDocumentIcon[] = "x-office-document";
constexpr char kTemplateIcon[] = "x-office-document-template";

// The file type the name's extension gives (the extension after the last dot, none without).
TFileType TypeOfName(const std::string& name) {
    // A dot counts only when it stands after the last slash: "a.b/c" has no extension, while
    // "plan.old.txt" gives "txt".
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TFileType();
    return TFileType(0, name.substr(dot + 1).c_str());
}

// Copies the host's pixels into a bitmap of four bytes a pixel with rows of width * 4 bytes, so
// the whole image goes over in one copy. The answer carries a reference that the caller must
// release or hand on.
IBitmap* BitmapOf(const HostFileIcons::TIconImage& image) {
    TempRef<XMemoryBitmap> bitmap;
    bitmap.Attach(new XMemoryBitmap());
    CStr code("rgba");
    TPixelFormat format{kBitmapRGB, 1, 8, 32, &code};
    auto* pixels = static_cast<uint8_t*>(
        bitmap->Allocate(image.width, image.height, &format, image.width * 4));
    std::memcpy(pixels, image.rgba.data(), image.rgba.size());
    return static_cast<IBitmap*>(bitmap->AcquireInterface(IID_IBitmap));
}

} // namespace

// Fills the query from the file's spec when there is one, and otherwise from the display name
// alone. False means there is nothing to ask the theme for.
bool FileIconQueryOf(IFileReference* file, TFileIconQuery* out) {
    if (!file || !out) return false;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(file->AcquireInterface(IID_IFileRefToFileSpec)));
    TempRef<CStr> name(file->AcquireDisplayName());
    const std::string shown = name ? name->ToUTF8() : std::string();
    TFileSpec spec;
    if (named && named->FileSpec(&spec)) {
        out->path = spec.NativePath();
        out->folder = spec.IsDirectory();
    } else if (!shown.empty()) {
        // A file that is gone still shows the icon of its kind, known by its name.
        out->path = shown;
        out->folder = false;
    } else {
        return false;
    }
    out->unknownTypeIcon = nullptr;
    // Only files get a fallback icon. Compare answers 1 for a match here, so its result is tested
    // against 1 and not just for being nonzero.
    if (!out->folder) {
        const TFileType type = TypeOfName(shown);
        if (type.Compare(sMivoDocumentType) == 1)
            out->unknownTypeIcon = kDocumentIcon;
        else if (type.Compare(sMivoStationaryType) == 1)
            out->unknownTypeIcon = kTemplateIcon;
    }
    return !out->path.empty();
}

// ---- the service ----

IVLUnknown* XFinderIconService::AcquireFileIcon(IVLUnknown* file, int32_t, int32_t size,
                                                const TGUID& iid) {
    // The size only rejects requests of zero or less. It is not handed to the model, which takes
    // its size from the rectangle it is drawn in.
    if (size <= 0) return nullptr;
    if (!file) ThrowError(kStatusMissing);
    TempRef<IFileReference> reference(
        static_cast<IFileReference*>(file->AcquireInterface(IID_IFileReference)));
    if (!reference) ThrowMissingInterface(IID_IFileReference);
    TempRef<XWinDeferredFileIconAccess> model(
        new XWinDeferredFileIconAccess(this, reference.Get()));
    // The interface asked for holds the model for the caller, since the local reference goes at
    // the return.
    return static_cast<IFinderIconAccess*>(model.Get())->AcquireInterface(iid);
}

int32_t XFinderIconService::GetIconSizes(int32_t* out, int32_t max) {
    // The theme renders every icon at any of them.
    const int32_t sizes[] = {kSmallFileIcon, kLargeFileIcon, kExtraLargeFileIcon};
    int32_t count = 0;
    for (int32_t size : sizes) {
        // Without an array the sizes are still counted, up to max: a max of 2 answers 2 in either
        // case.
        if (count >= max) break;
        if (out) out[count] = size;
        ++count;
    }
    return count;
}

// ---- a file's icon ----

XWinDeferredFileIconAccess::XWinDeferredFileIconAccess(XFinderIconService* s, IFileReference* f)
    : service(s), file(f) {
    service->AddRef();
    file->AddRef();
}

XWinDeferredFileIconAccess::~XWinDeferredFileIconAccess() {
    if (icon) icon->Release();
    file->Release();
    service->Release();
}

bool XWinDeferredFileIconAccess::Take(int32_t size) {
    // Once set, this stops Refresh from taking the icon again for a file that has already been
    // seen available.
    if (file->ResolutionState() == kFileRefStateAvailable) resolved = true;
    // Recorded before anything can fail, so DrawInRect and Refresh work with the latest size asked
    // for. The clamp keeps it within 16 bits.
    asked = static_cast<int16_t>(std::clamp(size, 0, int32_t{INT16_MAX}));
    TFileIconQuery query;
    if (!FileIconQueryOf(file, &query)) return false;
    // Names what the picture shows, so that an unchanged request costs no rendering: a file gives
    // "/tmp/a#32", a folder of that name "/tmp/a/#32".
    const std::string key = query.path + (query.folder ? "/" : "") + "#" + std::to_string(size);
    if (icon && key == taken) return false;
    HostFileIcons::TIconImage image;
    const int32_t side =
        std::clamp(size, HostFileIcons::kSmallestIconSide, HostFileIcons::kLargestIconSide);
    // The desktop's icon theme is GTK's, which only the main thread may use.
    bool found = false;
    // The work writes the locals found and image, which are read right afterwards, so it must be
    // finished when the call returns.
    RunOnMainThread([&] {
        found =
            HostFileIcons::FileIcon(query.path, query.folder, query.unknownTypeIcon, side, &image);
    });
    if (!found) return false;
    IBitmap* bitmap = BitmapOf(image);
    if (!bitmap) return false;
    // The picture takes over the bitmap's reference, so the bitmap is not released here. The old
    // picture goes only once the new one exists.
    auto* made = new TIconPicture(bitmap);
    if (icon) icon->Release();
    icon = made;
    taken = key;
    width = static_cast<int16_t>(image.width);
    height = static_cast<int16_t>(image.height);
    return true;
}

bool XWinDeferredFileIconAccess::Refresh() {
    if (resolved || file->ResolutionState() != kFileRefStateAvailable) return false;
    return Take(asked);
}

void XWinDeferredFileIconAccess::GetSize(::TPoint* out) {
    if (out && icon) *out = ::TPoint(IntToFixed(width), IntToFixed(height));
}

void XWinDeferredFileIconAccess::GetMetrics(float size[2], float insets[4], float margins[4]) {
    if (size && icon) {
        size[0] = static_cast<float>(width);
        size[1] = static_cast<float>(height);
    }
    if (insets) std::memset(insets, 0, 4 * sizeof(float));
    if (margins) std::memset(margins, 0, 4 * sizeof(float));
}

void XWinDeferredFileIconAccess::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    if (!rect || !focus) return;
    const int32_t rectWidth = (rect->right - rect->left) >> 16;
    const int32_t rectHeight = (rect->bottom - rect->top) >> 16;
    // Icons are square requests, so the shorter side decides: a rectangle of 40 by 32 pixels asks
    // for 32, and a 32-pixel icon then starts 4 pixels in from the left.
    const int32_t wanted = std::min(rectWidth, rectHeight);
    if (wanted != asked || !icon) Take(wanted);
    if (!icon) return;
    // An icon smaller than the rectangle stands centred in it; a larger one at its corner.
    const Fixed left = rect->left + IntToFixed(std::max(rectWidth - width, 0) / 2);
    const Fixed top = rect->top + IntToFixed(std::max(rectHeight - height, 0) / 2);
    const ::TRect box(left, top, left + IntToFixed(width), top + IntToFixed(height));
    // The icon of a file that is gone is dimmed as the other icons are.
    icon->DrawInRect(box, focus, state >= kIconStateDimmed ? kDimmedOpacity : 1.0f);
}

} // namespace Sorvex::Win
