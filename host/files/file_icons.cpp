#include "host/files/file_icons.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace HostFileIcons {

namespace {

// The theme used when no desktop runs, and the type of a file whose kind nothing knows.
constexpr char kStandardTheme[] = "Adwaita";
constexpr char kFolderType[] = "inode/directory";
constexpr char kUnknownType[] = "application/octet-stream";

GtkIconTheme* gTheme = nullptr; // one reference; made on first use

GtkIconTheme* Theme() {
    if (gTheme) return gTheme;
    if (gdk_screen_get_default()) {
        gTheme = gtk_icon_theme_get_default();
        if (gTheme) g_object_ref(gTheme);
    }
    if (!gTheme) {
        gTheme = gtk_icon_theme_new();
        gtk_icon_theme_set_custom_theme(gTheme, kStandardTheme);
    }
    return gTheme;
}

// The icon of the type the file's name gives, or of the unknown kind.
GIcon* IconFor(const std::string& path, bool folder, const char* unknownTypeIcon) {
    if (folder) return g_content_type_get_icon(kFolderType);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    const bool unknown =
        !type || g_content_type_is_unknown(type) || g_content_type_equals(type, kUnknownType);
    GIcon* icon = nullptr;
    if (unknown && unknownTypeIcon)
        icon = g_themed_icon_new(unknownTypeIcon);
    else
        icon = g_content_type_get_icon(type ? type : kUnknownType);
    g_free(type);
    return icon;
}

bool CopyPixels(GdkPixbuf* pixbuf, TIconImage* out) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || width > kLargestIconSide || height > kLargestIconSide ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return false;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    out->width = width;
    out->height = height;
    out->rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y) {
        const guchar* from = pixels + size_t(y) * size_t(stride);
        uint8_t* to = out->rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, from += channels, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = channels == 4 ? from[3] : 0xFF;
        }
    }
    return true;
}

} // namespace

bool FileIcon(const std::string& path, bool folder, const char* unknownTypeIcon, int32_t side,
              TIconImage* out) {
    if (!out || side < kSmallestIconSide || side > kLargestIconSide) return false;
    GIcon* icon = IconFor(path, folder, unknownTypeIcon);
    if (!icon) return false;
    GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(
        Theme(), icon, side, static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_FORCE_SIZE));
    g_object_unref(icon);
    if (!info) return false;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, &error);
    g_object_unref(info);
    if (error) g_error_free(error);
    if (!pixbuf) return false;
    const bool copied = CopyPixels(pixbuf, out);
    g_object_unref(pixbuf);
    return copied;
}

void ForgetTheme() {
    if (gTheme) g_object_unref(gTheme);
    gTheme = nullptr;
}

} // namespace HostFileIcons
