#include "transfer/ole/ole_clipboard.h"

#include "host/messages/message_numbers.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char16_t kClipboardWindowClass[] = u"VorlanoOleClipboard";

IDataObject* sKept = nullptr; // one reference
HWND sWindow = nullptr;

LRESULT ClipboardWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMDestroyClipboard) {
        IDataObject* kept = sKept;
        sKept = nullptr;
        if (kept) kept->Release();
        return 0;
    }
    if (message == kWMDestroy && window == sWindow) sWindow = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ClipboardWindow() {
    if (sWindow && IsWindow(sWindow)) return sWindow;
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW description;
        description.lpfnWndProc = &ClipboardWindowProc;
        description.lpszClassName = kClipboardWindowClass;
        registered = RegisterClassExW(&description) != 0;
        if (!registered) return nullptr;
    }
    sWindow = CreateWindowExW(0, kClipboardWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    return sWindow;
}

// The bytes of a medium that GetData gave.
bool MediumBytes(const STGMEDIUM& medium, std::vector<uint8_t>* out) {
    HGLOBAL block = medium.hGlobal;
    if (medium.tymed == TYMED_MFPICT) {
        if (!block || GlobalSize(block) < sizeof(METAFILEPICT)) return false;
        block = static_cast<METAFILEPICT*>(GlobalLock(medium.hGlobal))->hMF;
        GlobalUnlock(medium.hGlobal);
    } else if (medium.tymed != TYMED_HGLOBAL && medium.tymed != TYMED_ENHMF) {
        return false;
    }
    if (!block) return false;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    out->assign(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return true;
}

// The kept object's formats for the clipboard, each rendered only when a program asks for it,
// on the main thread, on the first medium it names that gives bytes.
class TKeptObjectRenderer final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override {
        std::vector<uint32_t> formats;
        RunOnMainThread([&] {
            for (const FORMATETC& format : Offered())
                formats.push_back(format.cfFormat);
        });
        return formats;
    }
    bool Render(uint32_t wanted, std::vector<uint8_t>* data) override {
        bool got = false;
        RunOnMainThread([&] {
            for (const FORMATETC& format : Offered()) {
                if (format.cfFormat != wanted) continue;
                const uint32_t media[] = {TYMED_HGLOBAL, TYMED_MFPICT, TYMED_ENHMF};
                for (const uint32_t medium : media) {
                    if (got || !(format.tymed & medium)) continue;
                    FORMATETC asked = format;
                    asked.tymed = medium;
                    STGMEDIUM given;
                    std::memset(&given, 0, sizeof(given));
                    if (!sKept || Failed(sKept->GetData(&asked, &given))) continue;
                    got = MediumBytes(given, data);
                    ReleaseStgMedium(&given);
                }
                break;
            }
        });
        return got;
    }

private:
    // What the kept object offers now, each format once.
    static std::vector<FORMATETC> Offered() {
        std::vector<FORMATETC> offered;
        IEnumFORMATETC* formats = nullptr;
        if (!sKept || Failed(sKept->EnumFormatEtc(DATADIR_GET, &formats)) || !formats)
            return offered;
        FORMATETC format;
        for (;;) {
            std::memset(&format, 0, sizeof(format));
            uint32_t fetched = 0;
            if (formats->Next(1, &format, &fetched) != kSOK || fetched != 1) break;
            bool listed = false;
            for (const FORMATETC& f : offered)
                listed = listed || f.cfFormat == format.cfFormat;
            if (!listed && format.cfFormat != 0) offered.push_back(format);
        }
        formats->Release();
        return offered;
    }
};

TKeptObjectRenderer sRenderer;

// The clipboard as a data object: its formats on TYMED_HGLOBAL.
class TClipboardDataObject final : public TOleObject<IDataObject> {
public:
    TClipboardDataObject() : TOleObject(IID_IDataObject) {}
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return kEInvalidArg;
        std::memset(medium, 0, sizeof(STGMEDIUM));
        if (!(format->tymed & TYMED_HGLOBAL)) return kDVEFormatEtc;
        std::vector<uint8_t> bytes;
        if (!HostGetClipboardData(format->cfFormat, &bytes)) return kDVEFormatEtc;
        HGLOBAL block = GlobalAlloc(bytes.size());
        if (!block) return kEOutOfMemory;
        if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return kSOK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return kENotImpl; }
    HRESULT QueryGetData(FORMATETC* format) override {
        if (!format) return kEInvalidArg;
        if (!(format->tymed & TYMED_HGLOBAL)) return kDVEFormatEtc;
        return HostIsClipboardFormatAvailable(format->cfFormat) ? kSOK : kDVEFormatEtc;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (!out) return kEInvalidArg;
        out->ptd = nullptr;
        return kDataSSameFormatEtc;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, int32_t) override { return kENotImpl; }
    HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(FORMATETC*, uint32_t, IAdviseSink*, uint32_t*) override { return kENotImpl; }
    HRESULT DUnadvise(uint32_t) override { return kENotImpl; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return kENotImpl; }
};

// The clipboard's formats at the time of the enumeration.
class TClipboardFormats final : public TOleObject<IEnumFORMATETC> {
public:
    explicit TClipboardFormats(std::vector<uint32_t> formats)
        : TOleObject(IID_IEnumFORMATETC), formats(std::move(formats)) {}
    HRESULT Next(uint32_t n, FORMATETC* records, uint32_t* fetched) override {
        if (n == 0 || !records) return kEInvalidArg;
        uint32_t given = 0;
        while (given < n && at < formats.size()) {
            FORMATETC& r = records[given++];
            r.cfFormat = static_cast<CLIPFORMAT>(formats[at++]);
            r.ptd = nullptr;
            r.dwAspect = DVASPECT_CONTENT;
            r.lindex = -1;
            r.tymed = TYMED_HGLOBAL;
        }
        if (fetched) *fetched = given;
        return given == n ? kSOK : kSFalse;
    }
    HRESULT Skip(uint32_t n) override {
        if (formats.size() - at < n) {
            at = formats.size();
            return kSFalse;
        }
        at += n;
        return kSOK;
    }
    HRESULT Reset() override {
        at = 0;
        return kSOK;
    }
    HRESULT Clone(IEnumFORMATETC** out) override {
        if (!out) return kEInvalidArg;
        auto* copy = new (std::nothrow) TClipboardFormats(formats);
        if (!copy) return kEOutOfMemory;
        copy->at = at;
        *out = copy;
        return kSOK;
    }

private:
    std::vector<uint32_t> formats;
    size_t at = 0;
};

HRESULT TClipboardDataObject::EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) {
    if (!out) return kEInvalidArg;
    *out = nullptr;
    if (direction != DATADIR_GET) return kENotImpl;
    std::vector<uint32_t> formats;
    for (const uint32_t f : HostClipboardFormats())
        if (f <= 0xFFFF) formats.push_back(f);
    *out = new (std::nothrow) TClipboardFormats(std::move(formats));
    return *out ? kSOK : kEOutOfMemory;
}

} // namespace

uint32_t RegisterClipboardFormatW(const char16_t* name) {
    if (!name) return 0;
    return HostRegisterClipboardFormat(name);
}

HRESULT OleSetClipboard(IDataObject* object) {
    HWND window = ClipboardWindow();
    if (!window || !HostOpenClipboard(window)) return kCLIPBRDECantOpen;
    // The object kept so far goes first, so that the emptying does not tell of it again.
    IDataObject* before = sKept;
    sKept = nullptr;
    HostEmptyClipboard();
    if (object) {
        // Its data is rendered when a program asks for it.
        object->AddRef();
        sKept = object;
        HostPromiseClipboardData(&sRenderer);
    }
    HostCloseClipboard();
    if (before) before->Release();
    return kSOK;
}

HRESULT OleGetClipboard(IDataObject** object) {
    if (!object) return kEInvalidArg;
    *object = new (std::nothrow) TClipboardDataObject;
    return *object ? kSOK : kEOutOfMemory;
}

HRESULT OleFlushClipboard() {
    // The data stays on the clipboard without the object, and after the program.
    if (sKept) HostRenderPromisedClipboardData();
    IDataObject* kept = sKept;
    sKept = nullptr;
    if (kept) kept->Release();
    HostKeepClipboardData();
    return kSOK;
}

HRESULT OleIsCurrentClipboard(IDataObject* object) {
    return object && object == sKept ? kSOK : kSFalse;
}

HWND GetClipboardOwner() {
    return HostClipboardOwner();
}
