// The waveform-audio device: a waveform file opened for playing, or a new waveform opened for
// recording, each under a device number. Playing and recording run on their own and end with a
// notice posted to the window the caller names: the message kMsgWaveNotify with the notice code
// in wParam and the device number in lParam, taken out by the window's own thread. On Linux the
// device is Debian's alsa-utils: `aplay` plays, `arecord` records, each started as a child
// without a shell; pausing stops the child (SIGSTOP), resuming lets it go on (SIGCONT), and
// stopping asks it to end (SIGTERM). Without the program or without a sound card an open or the
// play fails. The devices are reached through an interface, so that tests put in their own.
#pragma once

#include <cstdint>
#include <string>

namespace HostSound {

// The message a notice is posted as, and its codes.
constexpr uint32_t kMsgWaveNotify = 0x3B9;
constexpr uintptr_t kWaveNoticeSuccessful = 1; // played or recorded to the end or the limit
constexpr uintptr_t kWaveNoticeAborted = 4;    // stopped
constexpr uintptr_t kWaveNoticeFailure = 8;    // the device could not play or record

// A device number; 0 is none.
using TWaveDeviceId = uint32_t;

// The longest recording the device takes, in milliseconds.
constexpr uint32_t kWaveLongestRecordingMs = 24u * 60u * 60u * 1000u;

class IWaveDevices {
public:
    virtual ~IWaveDevices() = default;
    // A device for the waveform file; 0 when it cannot be opened (no file, no player).
    virtual TWaveDeviceId OpenFile(const std::string& path) = 0;
    // A device with a new, empty waveform to record into; 0 when there is no recorder.
    virtual TWaveDeviceId OpenNew() = 0;
    // Starts playing, resp. recording up to `limitMs`; the end is posted to `window`. False
    // when it could not start (no notice then).
    virtual bool Play(TWaveDeviceId device, uintptr_t window) = 0;
    virtual bool Record(TWaveDeviceId device, uint32_t limitMs, uintptr_t window) = 0;
    virtual bool Pause(TWaveDeviceId device) = 0;
    virtual bool Resume(TWaveDeviceId device) = 0;
    // Ends a play or a recording: its notice says aborted (a recording keeps what it took).
    virtual bool Stop(TWaveDeviceId device) = 0;
    // Writes the recorded waveform into the file (after the recording ended); false when there
    // is nothing recorded or the file cannot be written.
    virtual bool Save(TWaveDeviceId device, const std::string& path) = 0;
    // Ends whatever runs without a notice and forgets the device.
    virtual bool Close(TWaveDeviceId device) = 0;
};

// The devices in use: the alsa-utils ones unless a test installed its own.
IWaveDevices& WaveDevices();
// Installs devices (null: the real ones again); answers those installed before (null for the
// real ones). Devices installed must outlive their installation.
IWaveDevices* InstallWaveDevices(IWaveDevices* devices);

// The programs the real devices start.
inline constexpr const char* kWavePlayProgram = "aplay";
inline constexpr const char* kWaveRecordProgram = "arecord";

} // namespace HostSound
