// A small PDF document written out by hand for the tests of the outside PDF tools: one page
// object per page given (its media box, rotation and drawing), with a correct cross-reference
// table, so that pdfinfo, pdftops and Ghostscript read it without complaint.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct TTestPDFPage {
    int width = 200;
    int height = 100;
    int rotate = 0;
    std::string drawing; // the page's content stream; empty: none
};

inline std::string HandMadePDF(const std::vector<TTestPDFPage>& pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TTestPDFPage& page = pages[i];
        const size_t number = objects.size() + 1;
        kids += (kids.empty() ? "" : " ") + std::to_string(number) + " 0 R";
        std::string object = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                             std::to_string(page.width) + " " + std::to_string(page.height) + "]";
        if (page.rotate != 0) object += " /Rotate " + std::to_string(page.rotate);
        if (!page.drawing.empty()) object += " /Contents " + std::to_string(number + 1) + " 0 R";
        objects.push_back(object + " >>");
        if (!page.drawing.empty())
            objects.push_back("<< /Length " + std::to_string(page.drawing.size()) +
                              " >>\nstream\n" + page.drawing + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                 " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}
