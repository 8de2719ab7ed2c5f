// Feeds raw bytes to the reader of command templates ('Tmpl'), as the program's resource files
// hand them over: the constructor offset, the name's packed length and every descriptor text
// must be checked against the template's size before anything is read. A template that reads
// is also built as the command list builds it, with the formats of the action, list action,
// file-list, mouse and hyperlink command records, so that their values (message tags, flags,
// addresses, string lists, folders) are read from the record too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/commands/command.h"
#include "components/commands/command_template.h"
#include "components/tests/commands/template_bytes.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/templates/template_format_list.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// The format tags of the command records (seeds use them as the constructor record's tag).
constexpr template_bytes::TCommandFormatTags kCommandFormatTags = {
    0x7E5F0001, 0x7E5F0002, 0x7E5F0003, 0x7E5F0004, 0x7E5F0005, 0x7E5F0006};

CTemplateFormatList* CommandRecordFormats() {
    static CTemplateFormatList* formats = [] {
        auto* list = new CTemplateFormatList();
        const std::vector<uint8_t> image = template_bytes::CommandFormats(kCommandFormatTags);
        list->AddFormats(image.data(), static_cast<int32_t>(image.size()));
        return list;
    }();
    return formats;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        TCommandTemplate read;
        ReadCommandTemplate(bytes.data(), static_cast<int32_t>(bytes.size()), &read);
        // What a command made from it takes: the name and the stored texts.
        volatile size_t seen = read.name.ToUTF8().size();
        for (const TCommandTemplate::TText& text : read.texts)
            if (text.present && !text.isReference) seen = seen + text.text.ToUTF8().size();
        (void)seen;
        TCommandTemplate built;
        TempRef<CCommand> command(ConstructCommandFromTemplate(
            bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr, nullptr, &built,
            CommandRecordFormats()));
        if (command) {
            CStr name;
            command->CommandName(&name);
            seen = seen + name.ToUTF8().size();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
