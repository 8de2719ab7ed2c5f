// Pages rendered by Ghostscript's png16m device (started without a shell) and compared pixel
// for pixel: to see that a font the module writes draws as the font it came from.
#pragma once

#include "core/tests/child_process.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

constexpr const char* kGhostscriptPath = "/usr/bin/gs";

inline bool HasGhostscript() {
    return access(kGhostscriptPath, X_OK) == 0;
}

// A rendered page: 8-bit RGB rows; empty with the reason when Ghostscript or the PNG failed.
struct TRenderedPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    std::string failure;
};

inline TRenderedPage ReadPngPage(const std::string& file) {
    TRenderedPage page;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        page.failure = "no PNG page: " + std::string(image.message);
        return page;
    }
    image.format = PNG_FORMAT_RGB;
    page.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, page.rgb.data(), 0, nullptr)) {
        page.failure = "unreadable PNG page: " + std::string(image.message);
        page.rgb.clear();
        png_image_free(&image);
        return page;
    }
    page.width = image.width;
    page.height = image.height;
    return page;
}

// Renders the first page of the PostScript program at `dpi` in a folder of its own.
inline TRenderedPage RenderWithGhostscript(const std::string& program, int dpi = 72) {
    TestChild::TTempFolder folder;
    const std::string input = folder.path + "/page.ps";
    const std::string output = folder.path + "/page.png";
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return {0, 0, {}, "cannot write " + input};
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
    const TestChild::TChild child =
        TestChild::Start({kGhostscriptPath, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=png16m", "-r" + std::to_string(dpi), "-dFirstPage=1",
                          "-dLastPage=1", "-sOutputFile=" + output, input},
                         {}, folder.path + "/messages.txt", true);
    const int status = TestChild::Wait(child, 60000);
    if (status != 0 || !WIFEXITED(status)) {
        TRenderedPage failed;
        failed.failure = "gs failed (" + std::to_string(status) +
                         "): " + TestChild::ReadFile(child.output).substr(0, 2000);
        return failed;
    }
    return ReadPngPage(output);
}

// Pixels that are not white.
inline size_t InkPixels(const TRenderedPage& page) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < page.rgb.size(); i += 3)
        if (page.rgb[i] != 255 || page.rgb[i + 1] != 255 || page.rgb[i + 2] != 255) ++n;
    return n;
}

// Pixels whose colours differ; every pixel when the sizes differ.
inline size_t DifferingPixels(const TRenderedPage& a, const TRenderedPage& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return size_t(a.width) * a.height + size_t(b.width) * b.height;
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
            ++n;
    return n;
}

// Lines of text shown in the font of that name, then the page ends.
inline std::string ShowTextPage(const std::string& fontName) {
    return "/" + fontName +
           " findfont 28 scalefont setfont\n"
           "20 740 moveto (ABCDEFGHIJKLMNOPQRSTUVWXYZ) show\n"
           "20 700 moveto (abcdefghijklmnopqrstuvwxyz) show\n"
           "20 660 moveto (0123456789 .,;:!?&$%@\\(\\)[]{}) show\n"
           "20 620 moveto (The quick brown fox jumps over the lazy dog.) show\n"
           "showpage\n";
}
