// CZHQMasterExporter: the export dispatcher. It writes nothing itself: the translate message
// goes on, unchanged, to the exporter of what its token names (for a selection, of what the
// selection holds). A token without an exporter of its own writes nothing and is no error.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

class TMessage;

namespace ZHQ {

constexpr uint32_t kCZHQMasterExporterClassTag = 0x2B92842;

class CZHQMasterExporter : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQMasterExporter(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;

    // Passes the message to the token's exporter; answers 0; the exporter's failure is thrown.
    // The dispatcher itself, found again for a thing that only it serves, is not run twice.
    int32_t Translate(TMessage* message);
};

} // namespace ZHQ
