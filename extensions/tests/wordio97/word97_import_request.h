// The translate request of a file imported into a text, as the Word 97 import's fuzz target and
// benchmark send it: a file request (0x4080) with the target text and, unless left out, the
// three format options; and that of a text exported to a file, as the Word exports' tests send it.
#pragma once

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"

#include <cstdint>
#include <string>

namespace Word97Fixture {

struct TImportOptions {
    bool charFormat = true, paraFormat = true, styleSheet = true;
    bool given = true;         // false: the request brings none of the three
    bool newComponent = false; // the target takes a new component
};

inline TempRef<TMessage> FileImportRequest(const TFileSpec& spec, TToken* target,
                                           const TImportOptions& options = TImportOptions()) {
    TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
    TValue flags(kTypeInt16, uintptr_t(0x4080));
    request->SetElement(kElemTranslateFlags, &flags, true);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &file, true);
    request->SetElement(kElemTranslateTargetToken, target, true);
    if (options.newComponent) {
        TValue kind(kTypeTag, kImportTargetTakesComponent);
        request->SetElement(kElemTranslateTargetType, &kind, true);
    }
    if (options.given) {
        auto set = [&](uint32_t key, bool on) {
            TValue v(kTypeBoolean, uintptr_t(on ? 1 : 0));
            request->SetElement(key, &v, true);
        };
        set(kElemImportCharFormat, options.charFormat);
        set(kElemImportParaFormat, options.paraFormat);
        set(kElemImportStyleSheet, options.styleSheet);
    }
    return request;
}

// A request to export the source's text to the file at `path`.
inline TempRef<TMessage> FileExportRequest(CObject* source, const std::string& path) {
    TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
    TValue flags(kTypeInt16, kMatchSourceToken | kMatchTargetFile);
    request->SetElement(kElemTranslateFlags, &flags, true);
    TToken text(source, nullptr);
    request->SetElement(kElemTranslateSourceToken, &text, true);
    TFileSpec spec;
    spec.SetNativePath(path);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateTargetFile, &file, true);
    return request;
}

} // namespace Word97Fixture
