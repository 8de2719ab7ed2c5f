/*
 * Swaps separators and control bytes for underscores, then trims the front, cuts the length and
 * trims the end, in that order.
 */
#include "extensions/pdfwriter/naming/plain_file_name.h"

namespace Pdfwriter {

namespace {

bool IsUnwantedEdge(char c) {
    return c == '.' || c == ' ';
}

// Whether the byte continues a UTF-8 sequence (10xxxxxx).
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string ReduceToPlainFileName(std::string_view text) {
    std::string name;
    name.reserve(text.size() < kPlainFileNameMaxBytes * 2 ? text.size() : kPlainFileNameMaxBytes);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            name.push_back('_');
        else
            name.push_back(c);
    }
    size_t first = 0;
    while (first < name.size() && IsUnwantedEdge(name[first]))
        ++first;
    name.erase(0, first);
    if (name.size() > kPlainFileNameMaxBytes) {
        size_t cut = kPlainFileNameMaxBytes;
        // If a three-byte character fills bytes 199 to 201, the cut steps back from 200 to 199 and
        // drops it whole.
        while (cut > 0 && IsContinuation(name[cut]))
            --cut;
        name.resize(cut);
    }
    // Trimmed after the cut, which can leave a dot or space at the new end.
    while (!name.empty() && IsUnwantedEdge(name.back()))
        name.pop_back();
    if (name.empty()) name = kPlainFileNameFallback;
    return name;
}

} // namespace Pdfwriter
