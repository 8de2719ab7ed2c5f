/*
 * Builds Ghostscript command lines and finds the bounding box of EPS data. The argument builders
 * share one start and one ending, with the device, page and resolution switches between them, and
 * return a list whose first element is the program. The box reader narrows the data to its
 * PostScript section, goes through it line by line and jumps to the trailer when the header defers
 * the box to it. Boxes are kept in 16.16 fixed point and turned back into points for the command
 * line.
 */
#include "extensions/psbridge/ghostscript/gs_commands.h"

#include "core/kernel/exception.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>

namespace Psbridge {

namespace {

constexpr double kFixedOne = 65536.0;

// The start of every command: the program, quiet, no pauses, batch, and safe mode (the files
// rendered come from outside: they may not open, delete or run anything).
std::vector<std::string> CommandStart(const TWinGhostscript& gs) {
    return {gs.executablePath, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
}

void AddInclude(std::vector<std::string>* arguments, const TWinGhostscript& gs) {
    const std::string include = GhostscriptIncludeOption(gs);
    if (!include.empty()) arguments->push_back(include);
}

// Scale 1 stands for 72 dots per inch, so scales of 1.5 and 0.5 give "-r108x36".
void AddResolution(std::vector<std::string>* arguments, float scaleX, float scaleY) {
    arguments->push_back("-r" + CommandNumber(scaleX * 72.0) + "x" + CommandNumber(scaleY * 72.0));
}

// The output, then the input after "-f" (so that no input name is taken for a switch).
void AddFiles(std::vector<std::string>* arguments, const std::string& input,
              const std::string& output) {
    arguments->push_back("-sOutputFile=" + output);
    arguments->emplace_back("-f");
    arguments->push_back(FileArgument(input));
}

// Data with the binary DOS header holds little-endian words: the magic, then the start and length
// of the PostScript. The length is cut to what is there, since the caller may hold only the head
// of a file: start 30 and length 1,000 in 500 bytes give 470. Data without the magic is returned
// whole.
std::string_view PostScriptSection(std::string_view data) {
    if (data.size() < static_cast<size_t>(kDOSEPSHeaderSize)) return data;
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(uint8_t(data[at])); };
    const auto word = [&](size_t at) {
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    };
    if (word(0) != kDOSEPSMagic) return data;
    const uint32_t start = word(4);
    const uint32_t length = word(8);
    if (start > data.size()) return {};
    return data.substr(start, std::min<size_t>(length, data.size() - start));
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One number of a bounding-box line from `at`: blanks, one sign, blanks, digits, a fraction.
// Answers the characters read, 0 when there is no number.
size_t ReadNumber(std::string_view text, size_t at, double* out) {
    const size_t start = at;
    while (at < text.size() && text[at] == ' ') ++at;
    // The sign may be followed by blanks, so "- 5" reads as -5.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    while (at < text.size() && text[at] == ' ') ++at;
    double value = 0;
    bool digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        digits = true;
        // Tested after each digit, so a long run of digits is refused early instead of growing
        // without bound.
        if (value > kMostBoxCoordinate) return 0; // beyond any page
    }
    // A fraction needs no digit before it: ".5" gives 0.5. For "1.5" the value is 1 + 5 * 0.1 and
    // three characters are reported as read.
    if (at + 1 < text.size() && text[at] == '.' && text[at + 1] >= '0' && text[at + 1] <= '9') {
        ++at;
        double unit = 0.1;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value += (text[at++] - '0') * unit;
            unit /= 10;
            digits = true;
        }
    } else if (at < text.size() && text[at] == '.' && digits) {
        ++at; // a point without digits ends the number
    }
    if (!digits) return 0;
    *out = negative ? -value : value;
    return at - start;
}

// Converts points to 16.16, so 612 becomes 612 * 65536 = 40108032; the half rounds a positive
// value to the nearest step.
Fixed BoxValue(double value) {
    return static_cast<Fixed>(value * kFixedOne + 0.5);
}

// Where the trailer's comment ends: searching backwards for a line that holds "%%trailer";
// npos when there is none.
size_t TrailerPosition(std::string_view data) {
    // In lower case because each line is lowered before the search. Going backwards finds the last
    // trailer, so that of a document embedded earlier does not win.
    constexpr std::string_view kTrailer = "%%trailer";
    size_t lineEnd = data.size();
    for (size_t at = data.size(); at-- > 0;) {
        const char c = data[at];
        if (c != '\r' && c != '\n' && at != 0) continue;
        // At the very first byte there may be no line end to stop at; the line then starts at that
        // byte itself.
        const size_t lineStart = c == '\r' || c == '\n' ? at + 1 : at;
        if (lineEnd - lineStart >= kTrailer.size()) {
            std::string line(data.substr(lineStart, lineEnd - lineStart));
            for (char& ch : line) ch = Lower(ch);
            const size_t found = line.find(kTrailer);
            if (found != std::string::npos) return lineStart + found + kTrailer.size();
        }
        lineEnd = at;
    }
    return std::string_view::npos;
}

// kGoOn means the data ran out without a high-resolution box, kDone that one was read.
// ReadEPSBoundingBox tells only kFailed apart and judges the box found in the other two cases.
enum class TBoxRead { kGoOn, kDone, kFailed };

} // namespace

std::string CommandNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", std::round(value * 100.0) / 100.0);
    std::string number(text);
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    if (number == "-0") number = "0";
    return number;
}

std::vector<std::string> PSToPDFArguments(const TWinGhostscript& gs, const std::string& input,
                                          const std::string& output) {
    std::vector<std::string> arguments = CommandStart(gs);
    AddInclude(&arguments, gs);
    arguments.emplace_back("-sDEVICE=pdfwrite");
    AddFiles(&arguments, input, output);
    return arguments;
}

std::vector<std::string> PDFPageToRasterArguments(const TWinGhostscript& gs, int32_t page,
                                                  float scaleX, float scaleY,
                                                  const std::string& input,
                                                  const std::string& output) {
    std::vector<std::string> arguments = CommandStart(gs);
    arguments.emplace_back("-dTextAlphaBits=4");
    arguments.emplace_back("-dGraphicsAlphaBits=4");
    AddInclude(&arguments, gs);
    // First and last page are the same, so one image is written and the output name needs no page
    // pattern.
    arguments.push_back("-dFirstPage=" + std::to_string(page));
    arguments.push_back("-dLastPage=" + std::to_string(page));
    arguments.emplace_back("-sDEVICE=pngalpha");
    AddResolution(&arguments, scaleX, scaleY);
    AddFiles(&arguments, input, output);
    return arguments;
}

std::vector<std::string> PSToRasterArguments(const TWinGhostscript& gs, const TRect& box,
                                             float scaleX, float scaleY, const std::string& input,
                                             const std::string& output) {
    std::vector<std::string> arguments = CommandStart(gs);
    // Makes Ghostscript take the page area from the EPS bounding box instead of a default paper
    // size.
    arguments.emplace_back("-dEPSCrop");
    arguments.emplace_back("-dTextAlphaBits=4");
    arguments.emplace_back("-dGraphicsAlphaBits=4");
    AddInclude(&arguments, gs);
    arguments.emplace_back("-sDEVICE=pngalpha");
    arguments.push_back("-dDEVICEWIDTHPOINTS=" +
                        CommandNumber(BoxWidth(box)));
    arguments.push_back("-dDEVICEHEIGHTPOINTS=" +
                        CommandNumber(BoxHeight(box)));
    AddResolution(&arguments, scaleX, scaleY);
    AddFiles(&arguments, input, output);
    return arguments;
}

double BoxWidth(const TRect& box) {
    // Widened to double before subtracting, so that edges far apart cannot overflow the
    // fixed-point type.
    return (double(box.right) - box.left) / kFixedOne;
}

double BoxHeight(const TRect& box) {
    return (double(box.bottom) - box.top) / kFixedOne;
}

// Bounds the image before any rendering starts. Each side is rounded up to whole pixels: 612 by
// 792 points at 1.5 make 918 by 1188, or 1,090,584 pixels. The count is a double, so huge sizes
// exceed the limit instead of wrapping, and NaN or infinite scales are refused first.
void CheckRasterScale(float scaleX, float scaleY, double widthPoints, double heightPoints) {
    const auto usable = [](float scale) {
        return std::isfinite(scale) && scale > 0 && scale <= kMostRasterScale;
    };
    if (!usable(scaleX) || !usable(scaleY)) ThrowError(kStatusBadDescription);
    const double pixels = std::ceil(widthPoints * scaleX) * std::ceil(heightPoints * scaleY);
    if (pixels > double(kMostRasterPixels)) ThrowError(kStatusBadDescription);
}

bool ReadEPSBoundingBox(std::string_view data, TRect* box) {
    data = PostScriptSection(data);
    TRect found;
    bool fromTrailer = false;
    // Reads the lines from `at` on; a line is examined only when a line end closes it.
    const auto readFrom = [&](size_t at, auto& self) -> TBoxRead {
        std::string line;
        for (; at < data.size(); ++at) {
            const char c = data[at];
            if (c != '\r' && c != '\n') {
                // Caps the memory for data without line ends, such as binary parts; the excess is
                // dropped, but the line still runs to its real end.
                if (line.size() < 4096) line += Lower(c);
                continue;
            }
            std::string examined;
            examined.swap(line);
            // "%%boundingbox:" alone has 14 characters, so a line this short holds no numbers.
            // This also skips the empty line between CR and LF.
            if (examined.size() <= 14) continue;
            bool hires = false;
            std::string_view rest;
            if (examined.find("%%boundingbox:") != std::string::npos) {
                rest = std::string_view(examined).substr(14);
            } else if (examined.find("%%hiresboundingbox:") != std::string::npos) {
                rest = std::string_view(examined).substr(19);
                hires = true;
            } else {
                continue;
            }
            if (rest.find("(atend)") != std::string_view::npos) {
                // A trailer that defers again would send the search round in circles.
                if (fromTrailer) return TBoxRead::kFailed;
                const size_t trailer = TrailerPosition(data);
                if (trailer == std::string_view::npos) return TBoxRead::kFailed;
                fromTrailer = true;
                return self(trailer, self);
            }
            double values[4];
            size_t from = 0;
            for (double& value : values) {
                const size_t read = ReadNumber(rest, from, &value);
                if (read == 0) return TBoxRead::kFailed;
                from += read;
            }
            found = TRect(BoxValue(values[0]), BoxValue(values[1]), BoxValue(values[2]),
                          BoxValue(values[3]));
            // A high-resolution box ends the search. After a plain one reading goes on, so a later
            // high-resolution box can replace it.
            if (hires) return TBoxRead::kDone;
        }
        return TBoxRead::kGoOn;
    };
    if (readFrom(0, readFrom) == TBoxRead::kFailed) return false;
    // An empty or inverted box is refused, and *box is left untouched on every failure. The wider
    // type keeps the differences from overflowing.
    if (int64_t(found.right) - found.left <= 0 || int64_t(found.bottom) - found.top <= 0)
        return false;
    *box = found;
    return true;
}

bool ReadEPSBoundingBoxOfFile(const std::string& path, TRect* box) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0) return false;
    file.seekg(0);
    // Reads no more than a fixed amount from the start of the file, so a huge file does not fill
    // memory.
    std::string data(std::min<size_t>(static_cast<size_t>(length), kMostEPSHeadBytes), '\0');
    file.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A read may fall short of the measured length; cutting to gcount keeps the filler zeros out
    // of the search.
    data.resize(static_cast<size_t>(file.gcount()));
    return ReadEPSBoundingBox(data, box);
}

} // namespace Psbridge
