#include "host/sound/wave_device.h"

#include "host/processes/child_process.h"
#include "host/window/window_calls.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HostSound {

namespace {

// The format a recording is taken in: CD quality in a RIFF/WAVE file.
constexpr const char* kRecordFormat = "cd";
constexpr const char* kRecordFileType = "wav";
constexpr int kCopyChunk = 64 * 1024;

// One open device. The child's end is waited for on a thread of the device's own, which posts
// the notice and touches nothing else: the device itself is the opening thread's.
struct TDevice {
    std::string path; // the file played, or the recording's own file
    bool recording = false;
    bool ownsPath = false; // the recording's file goes with the device
    HostProcess::TChild child;
    std::thread waiter;
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> silent{false}; // closing: the end posts no notice
    bool started = false;

    ~TDevice() {
        if (started) {
            silent = true;
            child.Kill();
            child.Signal(SIGCONT);
            if (waiter.joinable()) waiter.join();
        }
        if (ownsPath) ::unlink(path.c_str());
    }
};

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? std::string(folder) : std::string("/tmp");
}

bool CopyWholeFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    size_t total = 0;
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kCopyChunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer.get() + done, size_t(got - done));
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
        total += size_t(got);
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok && total > 0;
}

// The devices of alsa-utils.
class XAlsaWaveDevices final : public IWaveDevices {
public:
    TWaveDeviceId OpenFile(const std::string& path) override {
        if (!IsReadableFile(path) || HostProcess::FindProgram(kWavePlayProgram).empty()) return 0;
        auto device = std::make_unique<TDevice>();
        device->path = path;
        return Keep(std::move(device));
    }

    TWaveDeviceId OpenNew() override {
        if (HostProcess::FindProgram(kWaveRecordProgram).empty()) return 0;
        std::string name = TempFolder() + "/vorlano-recording-XXXXXX.wav";
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) return 0;
        ::close(fd);
        auto device = std::make_unique<TDevice>();
        device->path = name;
        device->recording = true;
        device->ownsPath = true;
        return Keep(std::move(device));
    }

    bool Play(TWaveDeviceId id, uintptr_t window) override {
        TDevice* device = Find(id);
        if (!device || device->recording) return false;
        return Start(id, device, {kWavePlayProgram, "-q", "--", device->path}, window);
    }

    bool Record(TWaveDeviceId id, uint32_t limitMs, uintptr_t window) override {
        TDevice* device = Find(id);
        if (!device || !device->recording) return false;
        if (limitMs > kWaveLongestRecordingMs) limitMs = kWaveLongestRecordingMs;
        // arecord counts whole seconds: a limit is rounded up, and is at least one.
        const uint32_t seconds = limitMs == 0 ? 1u : (limitMs + 999u) / 1000u;
        return Start(id, device,
                     {kWaveRecordProgram, "-q", "-f", kRecordFormat, "-t", kRecordFileType, "-d",
                      std::to_string(seconds), "--", device->path},
                     window);
    }

    bool Pause(TWaveDeviceId id) override {
        TDevice* device = Find(id);
        return device && device->started && device->child.Signal(SIGSTOP);
    }

    bool Resume(TWaveDeviceId id) override {
        TDevice* device = Find(id);
        return device && device->started && device->child.Signal(SIGCONT);
    }

    bool Stop(TWaveDeviceId id) override {
        TDevice* device = Find(id);
        if (!device || !device->started) return false;
        device->stopAsked = true;
        const bool asked = device->child.Signal(SIGTERM);
        // A paused child hears the request only once it goes on.
        device->child.Signal(SIGCONT);
        return asked;
    }

    bool Save(TWaveDeviceId id, const std::string& path) override {
        TDevice* device = Find(id);
        if (!device || !device->recording || path.empty()) return false;
        if (device->started && device->waiter.joinable()) {
            // Only a recording that has ended is whole.
            if (device->child.Signal(0)) return false;
            device->waiter.join();
        }
        return CopyWholeFile(device->path, path);
    }

    bool Close(TWaveDeviceId id) override { return devices.erase(id) > 0; }

private:
    TWaveDeviceId Keep(std::unique_ptr<TDevice> device) {
        if (++last == 0) ++last;
        devices[last] = std::move(device);
        return last;
    }

    TDevice* Find(TWaveDeviceId id) {
        const auto at = devices.find(id);
        return at == devices.end() ? nullptr : at->second.get();
    }

    static bool Start(TWaveDeviceId id, TDevice* device, std::vector<std::string> arguments,
                      uintptr_t window) {
        if (device->started) return false;
        HostProcess::TCommand command;
        command.arguments = std::move(arguments);
        command.newSession = true;
        if (device->child.Start(command) != 0) return false;
        device->started = true;
        HostProcess::TChild* child = &device->child;
        std::atomic<bool>* stopAsked = &device->stopAsked;
        std::atomic<bool>* silent = &device->silent;
        device->waiter = std::thread([=] {
            child->Wait(HostProcess::kWaitForever);
            if (*silent) return;
            const int32_t code = child->ExitCode();
            uintptr_t notice = kWaveNoticeFailure;
            if (code == 0)
                notice = kWaveNoticeSuccessful;
            else if (*stopAsked)
                notice = kWaveNoticeAborted;
            PostMessageW(reinterpret_cast<HWND>(window), kMsgWaveNotify, notice, LPARAM(id));
        });
        return true;
    }

    std::map<TWaveDeviceId, std::unique_ptr<TDevice>> devices;
    TWaveDeviceId last = 0;
};

IWaveDevices* sInstalled = nullptr;

} // namespace

IWaveDevices& WaveDevices() {
    if (sInstalled) return *sInstalled;
    static XAlsaWaveDevices real;
    return real;
}

IWaveDevices* InstallWaveDevices(IWaveDevices* devices) {
    IWaveDevices* before = sInstalled;
    sInstalled = devices;
    return before;
}

} // namespace HostSound
