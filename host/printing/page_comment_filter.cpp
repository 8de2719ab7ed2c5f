#include "host/printing/page_comment_filter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace HostPrinting {

namespace {

// Document-structure lines are at most 255 characters; a longer line that starts with a
// comment is passed as it is.
constexpr size_t kLongestCommentLine = 256;
// Resources nested deeper than this are still passed, no longer counted.
constexpr int32_t kDeepestResource = 64;

constexpr std::string_view kBeginResource = "%%BeginResource:";
constexpr std::string_view kEndResource = "%%EndResource";
constexpr std::string_view kBeginData = "%%BeginData:";
constexpr std::string_view kBeginBinary = "%%BeginBinary:";
// The comments a page may carry as they are: its resources, their data, the features and
// resources it asks the spooler for, and the plate it prints.
constexpr std::string_view kPageComments[] = {
    kBeginResource, kEndResource,    kBeginData,           "%%EndData",
    kBeginBinary,   "%%EndBinary",   "%%IncludeResource:", "%%BeginFeature:",
    "%%EndFeature", "%%PlateColor:", "%%QRKPageBegin:",    "%%QRKPageEnd"};

bool CommentStarts(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The words of a comment's value.
std::vector<std::string_view> CommentWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size() && words.size() < 4) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t')
            ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// A count of announced data; false when it is none.
bool DataCount(std::string_view word, uint64_t* count) {
    if (word.empty() || word.size() > 18) return false;
    uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    *count = value;
    return true;
}

} // namespace

void TPageCommentFilter::Filter(const void* data, size_t size, std::string* out) {
    const auto* bytes = static_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
        // A line that ended with a carriage return ends with the line feed after it too.
        if (afterReturn) {
            afterReturn = false;
            if (bytes[at] == '\n') {
                out->push_back(bytes[at++]);
                continue;
            }
        }
        if (rawBytes > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(rawBytes, size - at));
            out->append(bytes + at, n);
            rawBytes -= n;
            at += n;
            atLineStart = bytes[at - 1] == '\n' || bytes[at - 1] == '\r';
            continue;
        }
        const char c = bytes[at++];
        if (rawLines > 0) {
            out->push_back(c);
            atLineStart = c == '\n' || c == '\r';
            if (c == '\n') --rawLines;
            continue;
        }
        if (collecting) {
            line.push_back(c);
            if (c == '\n' || c == '\r') {
                collecting = false;
                atLineStart = true;
                afterReturn = c == '\r';
                TakeLine(out);
            } else if (line.size() >= kLongestCommentLine) {
                collecting = false;
                atLineStart = false;
                out->append(line);
                line.clear();
            }
            continue;
        }
        if (atLineStart && c == '%') {
            collecting = true;
            line.assign(1, c);
            continue;
        }
        out->push_back(c);
        atLineStart = c == '\n' || c == '\r';
    }
}

void TPageCommentFilter::EndPage(std::string* out) {
    if (collecting) out->append(line);
    line.clear();
    collecting = false;
    atLineStart = true;
    afterReturn = false;
    rawBytes = rawLines = 0;
    depth = 0;
}

void TPageCommentFilter::TakeLine(std::string* out) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const bool structural = CommentStarts(text, "%%") || CommentStarts(text, "%!");
    const bool kept =
        std::any_of(std::begin(kPageComments), std::end(kPageComments),
                    [&](std::string_view comment) { return CommentStarts(text, comment); });
    if (!structural || kept) {
        out->append(line);
    } else {
        // "%%EOF" becomes "% %EOF": a plain comment, which nothing reads as structure.
        out->append("% ");
        out->append(line, 1, std::string::npos);
    }
    if (CommentStarts(text, kBeginResource)) {
        if (depth == 0 && supplied.size() < kMostListedResources) {
            const std::vector<std::string_view> words = CommentWords(text.substr(kBeginResource.size()));
            std::string name(text.substr(kBeginResource.size()));
            name.erase(0, name.find_first_not_of(" \t"));
            if (!words.empty() && name.size() <= kLongestResourceName &&
                std::find(supplied.begin(), supplied.end(), name) == supplied.end())
                supplied.push_back(name);
        }
        if (depth < kDeepestResource) ++depth;
    } else if (CommentStarts(text, kEndResource)) {
        if (depth > 0) --depth;
    } else if (CommentStarts(text, kBeginData)) {
        // "%%BeginData: count [type [Bytes | Lines]]": lines unless it says bytes.
        const std::vector<std::string_view> words = CommentWords(text.substr(kBeginData.size()));
        uint64_t count = 0;
        if (!words.empty() && DataCount(words[0], &count)) {
            if (words.size() >= 3 && words[2] == "Bytes")
                rawBytes = count;
            else
                rawLines = count;
        }
    } else if (CommentStarts(text, kBeginBinary)) {
        const std::vector<std::string_view> words = CommentWords(text.substr(kBeginBinary.size()));
        uint64_t count = 0;
        if (!words.empty() && DataCount(words[0], &count)) rawBytes = count;
    }
    line.clear();
}

} // namespace HostPrinting
