/*
 * Holds the installed export functions and routes a message to one of them: a query only tests for
 * a format, anything else, a null message included, performs the export.
 */
#include "runtime/hooks/selection_export.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"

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

int32_t AnswerOrExportSelection(const TToken* source, CObject* parent, TMessage* message) {
    if (message && message->IsQuery())
        return sAvailable && sAvailable(source, message) ? 0 : kStatusNotAvailable;
    // Tested after the query branch, so a query without an exporter gets a status and not an
    // exception.
    if (!sExport) ThrowError(kStatusMissing);
    sExport(source, parent, message);
    return 0;
}
