// The data of another program's drag of files, for the tests of drops: a file list record of the
// paths, as the display back end makes one of a "text/uri-list".
#pragma once

#include "host/window/clipboard/clipboard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drop_testing {

// The paths as UTF-16 after the DROPFILES record, each ended by a zero unit.
class TFileListData final : public IHostClipboardSource {
public:
    explicit TFileListData(const std::vector<std::u16string>& paths) {
        record.assign(kClipboardDropFilesSize, 0);
        record[0] = static_cast<uint8_t>(kClipboardDropFilesSize);
        record[16] = 1;
        for (const std::u16string& path : paths) {
            for (char16_t unit : path) {
                record.push_back(static_cast<uint8_t>(unit));
                record.push_back(static_cast<uint8_t>(unit >> 8));
            }
            record.push_back(0);
            record.push_back(0);
        }
        record.push_back(0);
        record.push_back(0);
    }
    std::vector<uint32_t> Formats() override { return {kClipboardFileList}; }
    bool Render(uint32_t format, std::vector<uint8_t>* out) override {
        if (format != kClipboardFileList || !delivered) return false;
        *out = record;
        return true;
    }
    std::vector<uint8_t> record;
    // A display may deliver the files only at the drop.
    bool delivered = true;
};

} // namespace drop_testing
