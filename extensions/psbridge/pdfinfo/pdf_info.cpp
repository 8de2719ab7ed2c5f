/*
 * Asks pdfinfo about a PDF file and turns its text output into checked numbers. Constructing a
 * TPDFInfo runs the document query once and keeps the page count and protection for the object's
 * life, while each page size asked for within that count starts another run. Both queries go
 * through Query, which checks the exit code before a reader sees the output. The readers take the
 * text line by line in lower case, so the words they look for must be lower case too.
 */
#include "extensions/psbridge/pdfinfo/pdf_info.h"

#include "core/kernel/exception.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "extensions/psbridge/tools/psbridge_tools.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Psbridge {

namespace {

// Calls `each` with every line, lower-cased; a CR, an LF or a CR LF ends a line.
template <class F>
void ForEachLine(std::string_view text, F each) {
    std::string line;
    // The loop goes one step past the end and treats that as an LF, so a last line without a line
    // end is still delivered. "a\r\nb" gives "a" and "b"; text that ends in an LF gives one more,
    // empty line, and empty text gives a single empty line.
    for (size_t at = 0; at <= text.size(); ++at) {
        const char c = at < text.size() ? text[at] : '\n';
        if (c == '\r' || c == '\n') {
            if (!each(line)) return;
            line.clear();
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
            continue;
        }
        // Only A to Z are folded, without regard to the locale; other bytes, such as those of
        // UTF-8 text, pass unchanged.
        line += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// A line shorter than `head` is simply unequal, since substr cuts the length to what there is.
bool StartsWith(std::string_view line, std::string_view head) {
    return line.substr(0, head.size()) == head;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A whole decimal number, nothing else; -1 when it is none or larger than `most`.
int32_t WholeNumber(std::string_view text, int32_t most) {
    text = Trimmed(text);
    if (text.empty()) return -1;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits stops before `value` can overflow.
        // With `most` 1000000, "1000001" gives -1; "0" gives 0, which callers must refuse
        // themselves.
        if (value > most) return -1;
    }
    return static_cast<int32_t>(value);
}

// A decimal number of digits and at most one point; false for anything else.
bool DecimalNumber(const std::string& text, float* out) {
    // ReadPageOutput passes on digits and points only, which matters because strtod alone would
    // also take signs and exponents. At most 32 digits stay below 1e32, within the range of a
    // float.
    if (text.empty() || text.size() > 32 || text == ".") return false;
    size_t points = 0;
    for (const char c : text) points += c == '.';
    if (points > 1) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    *out = static_cast<float>(value);
    return true;
}

// Never returns 0, which lets ReadPageOutput use 0 for "no rotation read yet". Callers pass the
// line from its label on, so that the page number in "page 90 rot: 0" is not taken for an angle.
int32_t RotationCode(std::string_view words) {
    if (words.find("270") != std::string_view::npos) return kRotation270;
    if (words.find("180") != std::string_view::npos) return kRotation180;
    if (words.find("90") != std::string_view::npos) return kRotation90;
    return kRotationNone;
}

constexpr std::string_view kPagesHead = "pages:";
constexpr std::string_view kEncryptedHead = "encrypted:";
constexpr std::string_view kPageWord = "page ";
constexpr std::string_view kSizeWord = " size:";
constexpr std::string_view kTimesWord = " x ";
constexpr std::string_view kPointsWord = " pts";
constexpr std::string_view kRotateWord = " rotate:";
constexpr std::string_view kRotWord = " rot:";

} // namespace

TPDFDocumentFacts ReadDocumentOutput(std::string_view output) {
    TPDFDocumentFacts facts;
    bool counted = false;
    ForEachLine(output, [&](const std::string& line) {
        std::string_view view(line);
        if (StartsWith(view, kEncryptedHead)) {
            // Anything but a bare "no" leaves the document protected, as does output without such
            // a line.
            if (Trimmed(view.substr(kEncryptedHead.size())) == "no") facts.isProtected = false;
        } else if (StartsWith(view, kPagesHead) && !counted) {
            facts.pageCount = WholeNumber(view.substr(kPagesHead.size()), kMostPDFPages);
            if (facts.pageCount < 1) ThrowError(Sorvex::kPsbridgeNoPageCount);
            counted = true;
        }
        return true;
    });
    // Catches output without a "pages:" line, where the count is still -1.
    if (facts.pageCount < 1) ThrowError(Sorvex::kPsbridgeNoPageCount);
    return facts;
}

TPDFPageFacts ReadPageOutput(std::string_view output) {
    TPDFPageFacts facts;
    bool sized = false;
    int32_t rotation = 0;
    ForEachLine(output, [&](const std::string& line) {
        std::string_view view(line);
        const size_t page = view.find(kPageWord);
        if (page == std::string_view::npos) return true;
        if (!sized && view.find(kSizeWord) != std::string_view::npos &&
            view.find(kTimesWord) != std::string_view::npos &&
            view.find(kPointsWord) != std::string_view::npos) {
            const size_t rotate = view.find(kRotateWord);
            if (rotate != std::string_view::npos) rotation = RotationCode(view.substr(rotate));
            // What stands between " size:" (and the character after it) and " pts".
            const size_t from = view.find(kSizeWord) + kSizeWord.size() + 1;
            // Stopping at " pts" keeps later text out of the numbers. In "page 3 size: 595.28 x
            // 841.89 pts (a4)" the width becomes "595.28" and the height "841.89", without the 4
            // of the paper name.
            const size_t to = view.find(kPointsWord, from);
            if (from > view.size() || to == std::string_view::npos)
                ThrowError(Sorvex::kPsbridgeNoPageSize);
            std::string width, height;
            bool second = false;
            for (const char c : view.substr(from, to - from)) {
                if (c == 'x') {
                    if (second) break;
                    second = true;
                } else if ((c >= '0' && c <= '9') || c == '.') {
                    (second ? height : width) += c;
                }
            }
            if (!DecimalNumber(width, &facts.width) || !DecimalNumber(height, &facts.height))
                ThrowError(Sorvex::kPsbridgeNoPageSize);
            sized = true;
        } else if (rotation == 0 && view.find(kRotWord) != std::string_view::npos) {
            rotation = RotationCode(view.substr(view.find(kRotWord)));
        }
        return true;
    });
    if (!sized) ThrowError(Sorvex::kPsbridgeNoPageSize);
    facts.rotation = rotation == 0 ? kRotationNone : rotation;
    return facts;
}

// The parameters are moved into the members, so the body must use the members. With the error_code
// overload, a path that cannot be examined counts as no file instead of raising a filesystem
// exception. If the query or its reading throws, no object comes to exist, so a finished one has a
// page count of at least 1.
TPDFInfo::TPDFInfo(std::string tool, std::string file)
    : pdfinfoPath(std::move(tool)), pdf(std::move(file)) {
    std::error_code error;
    if (pdfinfoPath.empty() || !std::filesystem::is_regular_file(pdfinfoPath, error))
        ThrowError(Sorvex::kPsbridgeNoPDFTool);
    if (pdf.empty() || !std::filesystem::is_regular_file(pdf, error))
        ThrowError(Sorvex::kPsbridgeNoInterpreter);
    facts = ReadDocumentOutput(Query(DocumentArguments(pdfinfoPath, pdf)));
}

bool TPDFInfo::GetPageSize(int32_t page, float* width, float* height, int32_t* rotation) {
    if (page < 1 || page > facts.pageCount) return false;
    // Stays outside the try block so that a failing tool throws to the caller; only errors from
    // reading its output become false.
    const std::string output = Query(PageArguments(pdfinfoPath, page, pdf));
    try {
        const TPDFPageFacts got = ReadPageOutput(output);
        // A size of "0 x 0" passes the reader and is refused here, before any of the caller's
        // variables is written.
        if (!(got.width > 0 && got.height > 0)) return false;
        *width = got.width;
        *height = got.height;
        *rotation = got.rotation;
        return true;
    } catch (CException* e) {
        // Exceptions are caught as counted pointers, so one that goes no further must be released
        // here.
        e->Release();
        return false;
    }
}

std::vector<std::string> TPDFInfo::DocumentArguments(const std::string& tool,
                                                     const std::string& pdf) {
    return {tool, FileArgument(pdf)};
}

std::vector<std::string> TPDFInfo::PageArguments(const std::string& tool, int32_t page,
                                                 const std::string& pdf) {
    const std::string number = std::to_string(page);
    // The same number as first and last page limits the output to that page: page 3 gives "-f 3 -l
    // 3".
    return {tool, "-f", number, "-l", number, FileArgument(pdf)};
}

std::string TPDFInfo::Query(const std::vector<std::string>& arguments) {
    TToolRun run;
    run.arguments = arguments;
    run.timeoutMs = kInfoTimeoutMs;
    std::string output;
    run.capture = &output;
    std::string messages;
    const int32_t code = RunTool(run, &messages);
    CheckPDFToolExit(code, messages);
    return output;
}

} // namespace Psbridge
