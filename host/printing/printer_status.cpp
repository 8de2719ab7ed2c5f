/*
 * Turns a printer's state number and reason keywords into one mask of status bits. StatusFromState
 * takes a bit from the state when it is processing or stopped, then cuts out each keyword, strips
 * its severity and adds the bits of matching table rows. Nothing is kept between calls.
 */
#include "host/printing/printer_status.h"

namespace HostPrinting {

namespace {

constexpr int32_t kStateProcessing = 4;
constexpr int32_t kStateStopped = 5;

struct TReasonBit {
    std::string_view reason;
    uint32_t bit;
};

// Keywords may share a bit; one without a row adds nothing.
constexpr TReasonBit kReasonBits[] = {
    {"paused", kPrinterStatusPaused},
    {"media-jam", kPrinterStatusPaperJam},
    {"media-empty", kPrinterStatusPaperOut},
    {"media-needed", kPrinterStatusPaperOut},
    {"offline", kPrinterStatusOffline},
    {"connecting-to-device", kPrinterStatusOffline},
    {"output-area-full", kPrinterStatusOutputBinFull},
    {"toner-low", kPrinterStatusTonerLow},
    {"marker-supply-low", kPrinterStatusTonerLow},
    {"toner-empty", kPrinterStatusNoToner},
    {"marker-supply-empty", kPrinterStatusNoToner},
    {"door-open", kPrinterStatusDoorOpen},
    {"cover-open", kPrinterStatusDoorOpen},
    {"other", kPrinterStatusError},
};

std::string_view WithoutSeverity(std::string_view reason) {
    for (std::string_view suffix : {"-error", "-warning", "-report"}) {
        // The strict comparison leaves a bare "-error" whole.
        if (reason.size() > suffix.size() &&
            reason.substr(reason.size() - suffix.size()) == suffix) {
            return reason.substr(0, reason.size() - suffix.size());
        }
    }
    return reason;
}

} // namespace

// State 5 with "media-jam-error,door-open" gives 0x1 | 0x8 | 0x400000 = 0x400009.
uint32_t StatusFromState(int32_t state, const std::string_view& reasons) {
    uint32_t status = 0;
    if (state == kStateProcessing) status |= kPrinterStatusPrinting;
    if (state == kStateStopped) status |= kPrinterStatusPaused;
    size_t at = 0;
    while (at < reasons.size()) {
        // Adjacent separators yield an empty keyword, which matches no row.
        size_t end = reasons.find_first_of(" ,", at);
        if (end == std::string_view::npos) end = reasons.size();
        const std::string_view reason = WithoutSeverity(reasons.substr(at, end - at));
        for (const TReasonBit& row : kReasonBits) {
            if (reason == row.reason) status |= row.bit;
        }
        // After the last keyword this passes the size and ends the loop.
        at = end + 1;
    }
    return status;
}

} // namespace HostPrinting
