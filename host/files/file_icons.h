// The icons the desktop's icon theme shows for files and folders: a file's type is known by its
// name (GIO's content types, so a file that is gone still gets the icon of its kind), and the
// theme's icon for that type is rendered at the asked size as straight RGBA pixels. The theme is
// GTK's default one when the desktop runs, else its standard theme.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostFileIcons {

// The sides an icon may be asked at, in pixels.
constexpr int32_t kSmallestIconSide = 8;
constexpr int32_t kLargestIconSide = 256;

struct TIconImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba; // rows top first, 4 bytes a pixel, alpha not premultiplied
};

// The theme's icon for the file at `path` (a folder when `folder`), at most `side` pixels wide
// and high. `unknownTypeIcon` names the theme icon of a file whose type the desktop does not know
// (null: the theme's generic icon). False when the side lies outside the sides above or the
// theme has no icon for it.
bool FileIcon(const std::string& path, bool folder, const char* unknownTypeIcon, int32_t side,
              TIconImage* out);

// Lets the theme go (it is made again on the next request).
void ForgetTheme();

} // namespace HostFileIcons
