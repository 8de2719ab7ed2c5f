#include "runtime/hooks/selection_export.h"

namespace {

TExportSelection sExport = nullptr;
TExportAvailable sAvailable = nullptr;

} // namespace

TExportSelection SelectionExport() {
    return sExport;
}

void SetSelectionExport(TExportSelection exporter) {
    sExport = exporter;
}

TExportAvailable SelectionExportAvailable() {
    return sAvailable;
}

void SetSelectionExportAvailable(TExportAvailable available) {
    sAvailable = available;
}
