// The numbers the printer layer reports with: the Windows errors of printing, and the status
// bits of a printer as the program reads them (bit 0 to bit 24, each with a text of its own).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/kernel/os_error_code.h"

namespace HostError {

constexpr uint32_t kNotSupported = 50;
constexpr uint32_t kPrintCancelled = 63; // the job was cancelled while it spooled
constexpr uint32_t kInvalidData = 13;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr uint32_t kServerUnavailable = 1722; // no printing system to ask
constexpr uint32_t kInvalidPrinterName = 1801;
constexpr uint32_t kInvalidDataType = 1804;     // the printer does not take the document's format
constexpr uint32_t kInvalidPrinterState = 1906; // the printer takes no jobs now

} // namespace HostError

namespace HostPrinting {

constexpr uint32_t kPrinterStatusPaused = 0x1;
constexpr uint32_t kPrinterStatusError = 0x2;
constexpr uint32_t kPrinterStatusPaperJam = 0x8;
constexpr uint32_t kPrinterStatusPaperOut = 0x10;
constexpr uint32_t kPrinterStatusManualFeed = 0x20;
constexpr uint32_t kPrinterStatusOffline = 0x80;
constexpr uint32_t kPrinterStatusBusy = 0x200;
constexpr uint32_t kPrinterStatusPrinting = 0x400;
constexpr uint32_t kPrinterStatusOutputBinFull = 0x800;
constexpr uint32_t kPrinterStatusNotAvailable = 0x1000;
constexpr uint32_t kPrinterStatusTonerLow = 0x20000;
constexpr uint32_t kPrinterStatusNoToner = 0x40000;
constexpr uint32_t kPrinterStatusUserIntervention = 0x100000;
constexpr uint32_t kPrinterStatusDoorOpen = 0x400000;

// The status bits of a printer state (3 idle, 4 processing, 5 stopped) and its state reasons
// (space-separated keywords, each possibly with "-error", "-warning" or "-report" behind it).
uint32_t StatusFromState(int32_t state, const std::string_view& reasons);

} // namespace HostPrinting
