// The resources of the Word 97 module's resource file as the build compiled it, for the tests
// that read the module's tables and string lists without loading the module.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/strings/string_list.h"
#include "extensions/tests/resource_file_bytes.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Word97Fixture {

// The bytes of a resource; empty when the file or the resource is missing.
inline std::vector<uint8_t> BuiltResource(uint32_t type, int16_t id) {
    return ResourceFileBytes(VORLANO_WORD97_RESOURCE_FILE, type, id);
}

// The same resource in a memory item (empty when missing), as a string list reads it.
inline RItem BuiltResourceItem(uint32_t type, int16_t id) {
    RItem item;
    const std::vector<uint8_t> bytes = BuiltResource(type, id);
    if (bytes.empty()) return item;
    item.New(int32_t(bytes.size()), 0);
    THandle h;
    item.Lock(&h, true);
    std::memcpy(h.Lock(), bytes.data(), bytes.size());
    item.Unlock(&h, true);
    return item;
}

// The module's field lists for a document language, with fixed separators of numbers.
inline std::shared_ptr<Word97::TWord97FieldLists> ModuleLists(uint16_t lid = 0x409) {
    TStringList templates(BuiltResourceItem(kResTypeStringList, Word97::kFieldTemplateList));
    TStringList words(BuiltResourceItem(kResTypeStringList, Word97::FieldWordsListFor(lid)));
    std::shared_ptr<Word97::TWord97FieldLists> lists =
        Word97::TWord97FieldLists::FromLists(templates, words);
    lists->decimalSeparator = u'.';
    lists->thousandsSeparator = u',';
    lists->listSeparator = u',';
    lists->textQuote = u'"';
    return lists;
}

} // namespace Word97Fixture
