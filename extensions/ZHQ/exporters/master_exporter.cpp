/*
 * Writes nothing itself: it looks up which web exporter fits the source token of a translate
 * message and forwards the same message to it. Registration ties Translate to that message.
 */
#include "extensions/ZHQ/exporters/master_exporter.h"

#include "extensions/ZHQ/exporters/exporter_registration.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace ZHQ {

TClass CZHQMasterExporter::sClass(kCZHQMasterExporterClassTag, kCHTMLTranslatorClassTag, 0,
                                  &CZHQMasterExporter::RegisterClass);

void CZHQMasterExporter::RegisterClass() {
    RegisterWebExporter<CZHQMasterExporter>(&sClass);
}

uint16_t CZHQMasterExporter::SelectedByUser(bool selected, CObject* dialog,
                                            uint32_t changedProperty, const TRecord* record,
                                            const TMatchParams*) {
    return SelectWithModeDescription(selected, dialog, changedProperty, record);
}

int32_t CZHQMasterExporter::Translate(TMessage* message) {
    // A message without a source, or with a value that is not a token, ends here with 0 and
    // nothing is sent.
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    if (!token || !TToken::IsToken(token.Get())) return 0;
    // A selection stands for what it selects: its exporter is the one of that thing.
    const int32_t exporter = FindWebTranslator(token.Get());
    // No exporter was found, or the lookup gave this one; forwarding to itself would bring the
    // message back here without end.
    if (exporter <= 0 || exporter == TranslatorIndex()) return 0;
    SendToWebExporter(exporter, message);
    return 0;
}

} // namespace ZHQ
