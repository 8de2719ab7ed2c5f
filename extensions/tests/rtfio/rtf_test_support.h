// Shared helpers of the RTF reader's tests and fuzz target: the control-word table as the build
// made it, tables of a few words, and streams over bytes.
#pragma once

#include "core/kernel/ptr_stream.h"
#include "core/kernel/transfer.h"
#include "core/streams/stream_kinds.h"
#include "extensions/rtfio/rtf_control_words.h"
#include "extensions/rtfio/rtf_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TRtfWordRow {
    const char* name;
    int16_t id, kind, category;
};

// The bytes of 'rtfC' 20650 in the module's resource file as the build compiled it.
std::vector<uint8_t> RtfBuiltTableBytes();
// The bytes of any resource of the module's resource file; empty when it has none.
std::vector<uint8_t> RtfBuiltResourceBytes(uint32_t type, int16_t id);
// The layout of a table resource holding the rows.
std::vector<uint8_t> RtfTableBytes(const std::vector<TRtfWordRow>& rows);
// A stream over a copy of the bytes.
std::unique_ptr<TBufferStream> RtfStream(std::string_view bytes);

// Transferred data (pasted or dropped) over a copy of the bytes, whatever flavour is asked for;
// it notes the flavour.
class TRtfBytesTransfer final : public CTransfer {
public:
    explicit TRtfBytesTransfer(std::string bytes) : bytes(std::move(bytes)) {}
    CObject* GetStream(uint32_t type, uint16_t) override {
        asked = type;
        return new TPtrStream(reinterpret_cast<uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
    }
    uint32_t asked = 0;

private:
    std::string bytes;
};

// Installs a table in the process-wide slot for its lifetime and puts the one before back.
class TRtfInstalledTable {
public:
    explicit TRtfInstalledTable(std::unique_ptr<CRTFControlWordTable> table)
        : before(ExchangeControlWordTable(std::move(table))) {}
    ~TRtfInstalledTable() { ExchangeControlWordTable(std::move(before)); }
    TRtfInstalledTable(const TRtfInstalledTable&) = delete;
    TRtfInstalledTable& operator=(const TRtfInstalledTable&) = delete;

private:
    std::unique_ptr<CRTFControlWordTable> before;
};
