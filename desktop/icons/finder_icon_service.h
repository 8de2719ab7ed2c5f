// XFinderIconService: the icons of files and folders, as the desktop's icon theme shows them
// (host/files/file_icons). Its models (`XWinDeferredFileIconAccess`) take their picture only when
// they are drawn, at the size they are drawn at, and again when the drawn size changes or their
// file has become available. The program's own documents and templates, which the desktop may
// not know, show the theme's office document and template icons.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/icon_interfaces.h"

#include <cstdint>
#include <string>

namespace Sorvex {
class IBitmap;
class IFileReference;
} // namespace Sorvex

namespace Sorvex::Win {

class TIconPicture;

// The sizes of the icons to be had, in pixels.
constexpr int32_t kSmallFileIcon = 16;
constexpr int32_t kLargeFileIcon = 32;
constexpr int32_t kExtraLargeFileIcon = 48;

class XFinderIconService final : public XBase<TInterfaceList<IFinderIconService>> {
public:
    XFinderIconService() = default;

    IVLUnknown* AcquireFileIcon(IVLUnknown* file, int32_t reserved, int32_t size,
                                const TGUID& iid) override;
    int32_t GetIconSizes(int32_t* out, int32_t max) override;
};

class XWinDeferredFileIconAccess final
    : public XBase<TInterfaceList<IFinderIconAccess, ISorvexIconModel>> {
public:
    // Keeps a reference to each.
    XWinDeferredFileIconAccess(XFinderIconService* service, IFileReference* file);
    ~XWinDeferredFileIconAccess() override;

    // IFinderIconAccess
    bool Refresh() override;

    // ISorvexIconModel: the size is the taken icon's (unchanged while there is none); only
    // DrawInRect draws.
    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint*, IFocus*, int32_t) override {}
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}

    // Takes the icon for the size; whether it changed.
    bool Take(int32_t size);
    bool HasIcon() const { return icon != nullptr; }
    int32_t IconWidth() const { return width; }
    int32_t IconHeight() const { return height; }
    int32_t AskedSize() const { return asked; }

private:
    XFinderIconService* service;  // counted
    IFileReference* file;         // counted
    TIconPicture* icon = nullptr; // counted
    std::string taken;            // the name and size the icon was taken for
    int16_t width = 0;
    int16_t height = 0;
    int16_t asked = 0;
    bool resolved = false;
};

// What the theme is asked for about a file reference: its path (or only its name, when the file
// is gone), whether it is a folder, and the icon to show when the desktop does not know its type.
struct TFileIconQuery {
    std::string path;
    bool folder = false;
    const char* unknownTypeIcon = nullptr;
};
bool FileIconQueryOf(IFileReference* file, TFileIconQuery* out);

} // namespace Sorvex::Win
