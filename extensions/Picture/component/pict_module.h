// CPictModule: the one module object of the picture component kind. It holds the picture
// settings read from the module's resources and the limits of screen representations made
// from them, and the shared colour maps; contents, views and readers reach it through
// `CPictModule::sPictModule`.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>
#include <vector>

class CCPColorMap;
class CPictContents;
class CPictReader;
class CPictureThread;
class CPictView;
struct TRepRequest;
struct TScreenRepDescription;

constexpr uint32_t kCPictModuleClassTag = 0x170C042;
// The program's module list constructs the module by this tag.
constexpr uint32_t kPictModuleConstructorTag = 0x170C016;
// The key of the settings resource in the resource dictionary.
constexpr uint32_t kPictSettingsKey = 0x170C017;
constexpr int kPictSettingCount = 9;
// Colour maps are kept per kind and entry count (powers of two 2..2^k).
constexpr int kPictColorMapSlots = 60;

// The picture module's string lists: overview entries, and the states of links and profiles.
constexpr int16_t kPictStrOverview = 6521;
constexpr int16_t kPictStrStates = 6522;
constexpr int16_t kPictStrColorSpaces = 6523;

// The resolution for pixel data without one: the first k × 72 × the screen's points-to-pixel
// factor at which the picture is below six inches each way (aspect 16.16; 0 gives y = -1).
TPoint PictDefaultResolution(int32_t widthPx, int32_t heightPx, int32_t aspect,
                             const TPoint& pointToPixel);

class CPictModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The default settings; becomes the module-wide module.
    CPictModule();
    ~CPictModule() override;
    CPictModule(const CPictModule&) = delete;
    CPictModule& operator=(const CPictModule&) = delete;

    // Reads the settings resource (missing or unreadable: the defaults stay). 0.
    int32_t Initialize() override;

    // The settings resource's bytes: a 32-bit count, then that many 32-bit values, in the
    // item's byte order (`foreign`: the other one). At most nine are read; a 0 keeps its
    // setting's default; a short resource reads what it holds.
    void LoadSettings(const uint8_t* bytes, int32_t size, bool foreign);
    // Setting 1 to 9.
    int32_t Setting(int number) const { return settings[number - 1]; }

    // The upper limit in pixels of a screen representation of a picture of `size` points at
    // `resolution`: the pixels times setting 1. False, outputs unchanged, for a zero resolution.
    bool GetUpperScreenRepLimit(const TPoint* size, const TPoint* resolution, int16_t* width,
                                int16_t* height) const;
    // Raises each side to at least setting 2.
    void AdaptLowerScreenRepLimit(int16_t* width, int16_t* height) const;
    // PictDefaultResolution with the screen's own factor.
    static void DefaultResolution(int32_t width, int32_t height, int32_t aspect, TPoint* res);

    // The shared colour map of (kind, entries), with a reference for the caller; made and
    // filled on the first request. Null for an entry count that is no power of two from 2 up
    // or beyond the slots.
    CCPColorMap* GetColorMap(int kind, int entries);

    // The reader cache: the last reader a lazy stream linked, held with one access while links
    // use it (counted), so that the next stream over the same picture finds it open.
    void CacheReader(CPictReader* reader);
    // A link lets the reader go; the last one lets the cache go of it.
    void UncacheReader(CPictReader* reader);
    CPictReader* CachedReader() const { return cachedReader; }
    int32_t CachedReaderUses() const { return cachedUses; }

    // ---- screen representation requests ----
    // Queues the making of a representation for the view (merged with an equal request of
    // the view, a pending one or a running one) and starts a creator when none runs.
    void LaunchRepCreation(CPictContents* contents, CPictView* view,
                           const TScreenRepDescription& description, const TRect& crop);
    // Starts the newest pending request when no creator runs.
    void CheckRepCreators();
    // A creator thread ended: the next request starts.
    void RepCreatorDone(CPictureThread* thread);
    // Withdraws the view from every request, except (answering true) from one equal to the
    // description and crop given; requests left without views are dropped, their creator
    // killed.
    bool CancelRepCreation(CPictView* view, const TScreenRepDescription* description,
                           const TRect* crop);
    // Withdraws every view of the contents.
    void CancelRepCreation(CPictContents* contents);
    void SetRepCreatorsPriority(int8_t priority);
    // The requests waiting, newest first, and the creator threads running.
    TRepRequest* PendingRequests() const { return pending; }
    const std::vector<CPictureThread*>& RunningCreators() const { return running; }

    // ---- the move and size tool ----
    // The view a tool drag runs in (not counted); while it is set that view does not redraw
    // on feedback foci.
    void SetMouseDownView(CPictView* view) { mouseDownView = view; }
    // The drag is over: the view is forgotten and, with `stop`, where it ended is kept for
    // that view (a click there grabs no handle).
    void ResetMouseDownView(const TPoint* stop);
    CPictView* MouseDownView() const { return mouseDownView; }
    // Where the last drag of the view ended; false when none is kept for it.
    bool MoveToolStopPosition(const CPictView* view, TPoint* out) const;
    // A view going away takes its stop position with it.
    void ForgetMoveToolView(const CPictView* view);

    static CPictModule* sPictModule;

private:
    // Removes the view nodes the predicate names from a request; true when it has none left.
    template <class Drop>
    bool DropViews(TRepRequest* request, Drop drop);
    // A request left without views: pending ones are deleted, running ones killed.
    void DropRequestsWithoutViews();

    TRepRequest* pending = nullptr;
    std::vector<CPictureThread*> running; // the loom holds them
    int32_t settings[kPictSettingCount];
    CCPColorMap* colorMaps[kPictColorMapSlots] = {};
    CPictReader* cachedReader = nullptr; // one access
    int32_t cachedUses = 0;
    CPictView* mouseDownView = nullptr;
    const CPictView* stopView = nullptr;
    TPoint stopPosition;
};
