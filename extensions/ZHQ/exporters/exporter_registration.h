// How an exporter class enters itself: its constructor, which takes the translator registry,
// its handler of the translate message and, when the class answers it, of the query whether it
// can write a thing as HTML where a page puts it.
#pragma once

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <cstdint>

namespace ZHQ {

template <class TExporter>
void RegisterWebExporter(TClass* exporterClass) {
    const int32_t maker = RegisterMaker(
        exporterClass->tag, +[](uintptr_t registry) -> CObject* {
            return new TExporter(reinterpret_cast<CBaseTranslators*>(registry));
        });
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    CObject::RegisterMessageMethod(
        exporterClass, kMsgTranslate, +[](CObject* self, TMessage* message) -> uintptr_t {
            return static_cast<uint32_t>(static_cast<TExporter*>(self)->Translate(message));
        });
    if constexpr (requires(const TMessage* m) { TExporter::CanWriteHTML(m); })
        CObject::RegisterMessageMethod(
            exporterClass, kMsgZHQCanWriteHTML, +[](CObject*, TMessage* message) -> uintptr_t {
                TValue answer(kTypeBoolean, TExporter::CanWriteHTML(message) ? 1u : 0u);
                message->SetElement(kElemZHQCanWriteHTML, &answer, true);
                return 0;
            });
}

} // namespace ZHQ
