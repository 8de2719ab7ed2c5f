#include "runtime/hooks/selection_export.h"

namespace {

TExportSelection sExport = nullptr;

} // namespace

TExportSelection SelectionExport() {
    return sExport;
}

void SetSelectionExport(TExportSelection exporter) {
    sExport = exporter;
}
