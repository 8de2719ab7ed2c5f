// TPDFInfo: the facts about a PDF file that pdfinfo tells: how many pages it has, whether it is
// protected, and the size and rotation of one page. The readers of pdfinfo's output are apart,
// so that they can be tried on any text: they look only at the lines they know and take no
// number from them without checking it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Psbridge {

// Rotation codes of a page.
constexpr int32_t kRotationNone = 1;
constexpr int32_t kRotation90 = 2;
constexpr int32_t kRotation180 = 3;
constexpr int32_t kRotation270 = 4;
// The most pages a document may say it has.
constexpr int32_t kMostPDFPages = 1000000;

struct TPDFDocumentFacts {
    int32_t pageCount = -1;
    bool isProtected = true; // until a line says the document is not encrypted
};
// Reads the document query's output: "Pages:" and "Encrypted:" lines, each at a line's start,
// in any case and order. No page count, or one below 1 (or beyond kMostPDFPages), throws
// kPsbridgeNoPageCount.
TPDFDocumentFacts ReadDocumentOutput(std::string_view output);

struct TPDFPageFacts {
    float width = -1;
    float height = -1;
    int32_t rotation = 0;
};
// Reads a page query's output: the first line holding "page ", " size:", " x " and " pts"
// gives the size (as the PDF gives it, before rotation); its " rotate:" part, else the page's
// " rot:" line, the rotation (none when neither says). No usable size line throws
// kPsbridgeNoPageSize.
TPDFPageFacts ReadPageOutput(std::string_view output);

class TPDFInfo {
public:
    // Checks the tool and the file (kPsbridgeNoPDFTool for no pdfinfo, kPsbridgeNoInterpreter
    // for a missing file), runs the document query and reads it; throws on failure.
    TPDFInfo(std::string pdfinfoPath, std::string pdf);

    int32_t PageCount() const { return facts.pageCount; }
    bool IsProtected() const { return facts.isProtected; }
    // True with the page's size in points and its rotation code; false for a page outside the
    // document or an output without a usable size. A failing pdfinfo throws.
    bool GetPageSize(int32_t page, float* width, float* height, int32_t* rotation);

    // The arguments of the two queries.
    static std::vector<std::string> DocumentArguments(const std::string& tool,
                                                      const std::string& pdf);
    static std::vector<std::string> PageArguments(const std::string& tool, int32_t page,
                                                  const std::string& pdf);

private:
    std::string Query(const std::vector<std::string>& arguments);

    std::string pdfinfoPath;
    std::string pdf;
    TPDFDocumentFacts facts;
};

} // namespace Psbridge
