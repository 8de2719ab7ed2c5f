// Pieces the printer tests share: a back end installed for one test and the previous one put
// back, a small PostScript document of several pages, and the bytes of a document passed
// through a printer context in pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/printing/print_document.h"
#include "host/printing/printer_back_end.h"

namespace PrinterTest {

class TScopedBackEnd {
public:
    explicit TScopedBackEnd(std::shared_ptr<HostPrinting::IPrinterBackEnd> backEnd)
        : previous(HostPrinting::InstallPrinterBackEnd(std::move(backEnd))) {}
    ~TScopedBackEnd() { HostPrinting::InstallPrinterBackEnd(std::move(previous)); }
    TScopedBackEnd(const TScopedBackEnd&) = delete;
    TScopedBackEnd& operator=(const TScopedBackEnd&) = delete;

private:
    std::shared_ptr<HostPrinting::IPrinterBackEnd> previous;
};

// A PostScript document of `pages` pages, each with its number written large.
inline std::string PostScriptPages(int pages) {
    std::string text = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
    for (int page = 1; page <= pages; ++page) {
        text += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n";
        text += "/Helvetica findfont 72 scalefont setfont 100 400 moveto (Page " +
                std::to_string(page) + ") show\n0 0 moveto 200 200 lineto stroke\nshowpage\n";
    }
    return text + "%%EOF\n";
}

// One pass-through record: the length in 16 bits, little-endian, then the bytes.
inline std::vector<uint8_t> PassThroughRecord(const std::string& bytes) {
    std::vector<uint8_t> record(2 + bytes.size());
    record[0] = static_cast<uint8_t>(bytes.size() & 0xFF);
    record[1] = static_cast<uint8_t>(bytes.size() >> 8);
    std::copy(bytes.begin(), bytes.end(), record.begin() + 2);
    return record;
}

// Passes the document through the context in pieces of `piece` bytes, a page around each
// piece; the first error is answered.
inline uint32_t PassDocument(const HostGraphics::TDeviceContext& context, const std::string& text,
                             size_t piece) {
    for (size_t at = 0; at < text.size(); at += piece) {
        if (uint32_t error = HostPrinting::StartPage(context); error != 0) return error;
        const std::vector<uint8_t> record = PassThroughRecord(text.substr(at, piece));
        if (uint32_t error = HostPrinting::PassThrough(context, record.data(),
                                                       static_cast<int32_t>(record.size()));
            error != 0) {
            return error;
        }
        if (uint32_t error = HostPrinting::EndPage(context); error != 0) return error;
    }
    return 0;
}

} // namespace PrinterTest
