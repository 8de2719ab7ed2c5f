// The colour grid a document hands to colour menus and palettes: a list provider over a new
// colours manager of the document.
#include "components/commands/list_provider.h"
#include "components/styles/docu_colors_manager.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

namespace {

int32_t DocumentColorGrid(CMivoDocument* document, TValue* out) {
    if (!document) return kStatusRefused;
    if (!out) return 0;
    TempRef<CDocuColorsManager> manager(new CDocuColorsManager(document, nullptr));
    SetListProviderValue(out, new TCListProvider(nullptr, document, 0, manager.Get()));
    return 0;
}

struct TColorGridInstaller {
    TColorGridInstaller() { CMivoDocument::SetColorGridSource(&DocumentColorGrid); }
} sColorGridInstaller;

} // namespace
