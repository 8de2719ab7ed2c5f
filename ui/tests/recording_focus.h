// Test fixtures for drawing: a focus that keeps its mapping and a rectangular clip in device
// coordinates and records what is painted and marked for repainting, and a root view that
// hands such foci out for a device of a given size.
#pragma once

#include "graphics/focus/legacy_focus.h"
#include "graphics/values/matrix.h"
#include "ui/views/container.h"

#include <algorithm>
#include <vector>

class TRecordingFocus : public CLegacyFocus {
public:
    explicit TRecordingFocus(const TRect& device) : CLegacyFocus(nullptr) { Reset(device); }

    // Back to the whole device with no mapping.
    void Reset(const TRect& device) {
        ctm.SetIdentity();
        clip = device;
        holes.clear();
        saved.clear();
    }

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!withUpdate && iid == Sorvex::kIID_IDisplayFocus) return nullptr;
        return CLegacyFocus::AcquireInterface(iid);
    }

    void ConcatMatrix(const TSMatrix& m) override { ctm *= m; }
    void Translate(int32_t dx, int32_t dy) override {
        TSMatrix move;
        move.MoveTo(dx, dy);
        ctm *= move;
    }
    void SaveState() override { saved.push_back({ctm, clip, holes}); }
    void RestoreState() override {
        if (saved.empty()) return;
        ctm = saved.back().ctm, clip = saved.back().clip, holes = saved.back().holes;
        saved.pop_back();
    }
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t) override {
        TRect local;
        if (!shape.GetRectangle(&local)) return 0;
        const TRect device = ToDevice(local);
        if (mode == kClipSubtract) {
            holes.push_back(device);
        } else {
            clip &= device;
            if (clip.Empty()) clip = TRect{};
        }
        return 0;
    }
    bool HasVisibleClip() override { return Shows(clip); }
    bool IsRectVisible(const TRect& local) override { return Shows(ToDevice(local) & clip); }
    void GetClipBounds(TRect* out) override {
        const TSMatrix back = ctm.Invert();
        TPoint corners[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
        back.TransformPoints(2, corners);
        *out = TRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    int32_t DrawShape(RShape shape) override {
        TRect local;
        if (shape.GetRectangle(&local)) painted.push_back(ToDevice(local));
        return 0;
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}

    void InvalidateRect(const TRect& local) override { markSink->push_back(ToDevice(local)); }
    // Pixels shifted on the device: the rectangle and the distance.
    struct TScroll {
        TRect rect;
        int32_t dx, dy;
    };
    void ScrollRect(const TRect& local, int32_t dx, int32_t dy) override {
        scrolled.push_back({ToDevice(local), dx, dy});
        if (scrollSink) scrollSink->push_back(scrolled.back());
    }
    std::vector<TScroll> scrolled;
    std::vector<TScroll>* scrollSink = nullptr; // every scroll of the foci that share it
    void Refresh() override { ++paints; }

    TRect ToDevice(const TRect& local) const {
        TPoint corners[2] = {{local.left, local.top}, {local.right, local.bottom}};
        ctm.TransformPoints(2, corners);
        return TRect{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                     std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    }
    size_t Depth() const { return saved.size(); }

    bool withUpdate = true;
    int paints = 0;
    std::vector<TRect> painted; // device rectangles
    std::vector<TRect> marked;  // device rectangles marked for repainting
    std::vector<TRect>* markSink = &marked;
    TSMatrix ctm;
    TRect clip;

private:
    // Visible: not empty and not covered by one subtracted rectangle.
    bool Shows(const TRect& r) const {
        if (r.Empty()) return false;
        return std::none_of(holes.begin(), holes.end(),
                            [&](const TRect& hole) { return hole.Contains(r); });
    }
    struct TState {
        TSMatrix ctm;
        TRect clip;
        std::vector<TRect> holes;
    };
    std::vector<TRect> holes;
    std::vector<TState> saved;
};

// A root container whose foci are recording foci over the device (0, 0, width, height); the
// last one it made stays reachable for the checks, and all of them mark into one list.
class TRecordingRoot : public CContainer {
public:
    TRecordingRoot(Fixed width, Fixed height) : device{0, 0, width, height} {
        SetSizeDirect({width, height});
        SetVisibleOnScreen(true);
    }
    ~TRecordingRoot() override {
        if (last) last->Release();
    }
    IFocus* CalcFocus(IFocus* start, uint16_t) override {
        auto* focus = static_cast<TRecordingFocus*>(start);
        if (!focus) {
            focus = new TRecordingFocus(device);
            focus->markSink = &marked;
            focus->scrollSink = &scrolls;
            if (last) last->Release();
            last = focus;
            last->AddRef();
        } else {
            focus->Reset(device);
        }
        focus->SetFocusSeed(FocusSeed());
        return focus;
    }
    TRecordingFocus* Last() const { return last; }
    // Forgets the focus made last (a scene that starts quiet after its views entered).
    void ForgetLast() {
        if (last) last->Release();
        last = nullptr;
    }

    TRect device;
    std::vector<TRect> marked;                     // by every focus the root made
    std::vector<TRecordingFocus::TScroll> scrolls; // likewise

private:
    TRecordingFocus* last = nullptr;
};
