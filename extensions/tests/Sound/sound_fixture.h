// What the sound's tests share: waveform files made in memory and written or read back, and a
// fake waveform device that records what it is asked and posts its notices when told.
#pragma once

#include "core/kernel/storage_item.h"
#include "host/messages/message_numbers.h"
#include "host/sound/wave_device.h"
#include "host/window/window_calls.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sound_test {

using Bytes = std::vector<uint8_t>;

inline void PutLE32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}
inline void PutLE16(Bytes* b, uint16_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
inline void PutId(Bytes* b, const char* id) {
    b->insert(b->end(), id, id + 4);
}

// A whole mono 8 kHz 8-bit waveform of `samples` samples of the value.
inline Bytes Wave(uint32_t samples, uint8_t value = 0x80) {
    Bytes b;
    PutId(&b, "RIFF");
    PutLE32(&b, 4 + 8 + 16 + 8 + samples + (samples & 1));
    PutId(&b, "WAVE");
    PutId(&b, "fmt ");
    PutLE32(&b, 16);
    PutLE16(&b, 1);    // PCM
    PutLE16(&b, 1);    // mono
    PutLE32(&b, 8000); // rate
    PutLE32(&b, 8000); // bytes per second
    PutLE16(&b, 1);    // block align
    PutLE16(&b, 8);    // bits
    PutId(&b, "data");
    PutLE32(&b, samples);
    b.insert(b.end(), samples, value);
    if (samples & 1) b.push_back(0);
    return b;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes ItemBytes(const RItem& item) {
    if (item.IsEmpty()) return {};
    Bytes b(size_t(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), int32_t(b.size()));
    return b;
}

// A device that records what it is asked, answers as the test says and posts its notices when
// the test says so. A recording writes `recorded` when it is saved.
class TFakeDevices final : public HostSound::IWaveDevices {
public:
    TFakeDevices() : previous(HostSound::InstallWaveDevices(this)) {}
    ~TFakeDevices() override { HostSound::InstallWaveDevices(previous); }

    HostSound::TWaveDeviceId OpenFile(const std::string& path) override {
        calls.push_back("open file");
        played = ReadFile(path);
        return opens ? ++last : 0;
    }
    HostSound::TWaveDeviceId OpenNew() override {
        calls.push_back("open new");
        return opens ? ++last : 0;
    }
    bool Play(HostSound::TWaveDeviceId, uintptr_t w) override {
        calls.push_back("play");
        window = w;
        return starts;
    }
    bool Record(HostSound::TWaveDeviceId, uint32_t limitMs, uintptr_t w) override {
        calls.push_back("record " + std::to_string(limitMs));
        window = w;
        // The limit is reached at once.
        if (starts && endsRecordingAtOnce) Post(HostSound::kWaveNoticeSuccessful);
        return starts;
    }
    bool Pause(HostSound::TWaveDeviceId) override {
        calls.push_back("pause");
        return true;
    }
    bool Resume(HostSound::TWaveDeviceId) override {
        calls.push_back("resume");
        return true;
    }
    bool Stop(HostSound::TWaveDeviceId) override {
        calls.push_back("stop");
        Post(HostSound::kWaveNoticeAborted);
        return true;
    }
    bool Save(HostSound::TWaveDeviceId, const std::string& path) override {
        calls.push_back("save");
        if (recorded.empty()) return false;
        WriteFile(path, recorded);
        return true;
    }
    bool Close(HostSound::TWaveDeviceId) override {
        calls.push_back("close");
        return true;
    }

    void Post(uintptr_t code) {
        PostMessageW(reinterpret_cast<HWND>(window), HostSound::kMsgWaveNotify, code, LPARAM(last));
    }
    // Delivers the notices that wait for the sound's window.
    void Deliver() {
        MSG message{};
        while (PeekMessageW(&message, reinterpret_cast<HWND>(window), HostSound::kMsgWaveNotify,
                            HostSound::kMsgWaveNotify, kPMRemove))
            DispatchMessageW(&message);
    }

    HostSound::IWaveDevices* previous;
    std::vector<std::string> calls;
    Bytes played;
    Bytes recorded;
    bool opens = true;
    bool starts = true;
    bool endsRecordingAtOnce = true;
    uintptr_t window = 0;
    HostSound::TWaveDeviceId last = 0;
};

} // namespace sound_test
