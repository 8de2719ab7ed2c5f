// Character styles reach a document's value formats through here: the uses their records hold
// and the formats' names for explanations.
#include "calc/format/format_list.h"
#include "components/styles/style_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/value_format_access.h"

namespace {

class TTextFormatAccess final : public IValueFormatAccess {
public:
    void UseFree(CMivoDocument* document, int16_t index, bool use) override {
        CFormatList* list = document && index > 0 ? document->FormatList() : nullptr;
        // An index read from a record addresses no format when its entry is gone.
        if (list && list->UseCountAt(index) > 0) list->UseFreeAt(index, use);
    }
    CStr* FormatName(CMivoDocument* document, int16_t index) override {
        CFormatList* list = document && index > 0 ? document->FormatList() : nullptr;
        return list ? list->Name(index, nullptr) : nullptr;
    }
    int16_t Transfer(CMivoDocument* from, CMivoDocument* to, int16_t index) override {
        CFormatList* source = from && index > 0 ? from->FormatList() : nullptr;
        CFormatList* target = to ? to->FormatList() : nullptr;
        if (!source || !target || source->UseCountAt(index) <= 0) return 0;
        return static_cast<int16_t>(
            target->TransferFormat(source, index, kStyleTransferBetweenLists));
    }
};

TTextFormatAccess sTextFormatAccess;

struct TTextFormatAccessInstaller {
    TTextFormatAccessInstaller() { SetValueFormatAccess(&sTextFormatAccess); }
} sTextFormatAccessInstaller;

} // namespace
