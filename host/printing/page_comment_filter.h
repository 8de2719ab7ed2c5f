// The PostScript a program passes into one page of a document whose structure the printer's
// driver writes. Each page the program sends is self-contained, with its own prolog and the
// resources it needs, and a resource may be a whole resource file (a font set with its own
// header and end). Those comments would read as the structure of the framed document, so that a
// spooler that reorders or picks pages would cut the file in the wrong places; the filter
// quotes them. The resources a page supplies stay bracketed as resources, and are listed for
// the document's comments. Data the comments announce (binary font data) passes untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HostPrinting {

// Resources listed at most, and the longest name kept of one.
constexpr size_t kMostListedResources = 512;
constexpr size_t kLongestResourceName = 200;

class TPageCommentFilter {
public:
    // Appends the page's bytes, filtered, to *out; a comment cut between pieces is decided
    // when its line is whole.
    void Filter(const void* data, size_t size, std::string* out);
    // The end of the page: a line left open is passed as it came, and data still announced is
    // forgotten, so that a page never reaches into the next.
    void EndPage(std::string* out);
    // The resources supplied by the pages so far ("font C059-Roman"), each once, in order.
    const std::vector<std::string>& SuppliedResources() const { return supplied; }

private:
    void TakeLine(std::string* out);

    bool atLineStart = true;
    bool collecting = false;
    bool afterReturn = false;
    std::string line;
    uint64_t rawBytes = 0; // announced data still to pass
    uint64_t rawLines = 0;
    int32_t depth = 0; // resources open
    std::vector<std::string> supplied;
};

} // namespace HostPrinting
