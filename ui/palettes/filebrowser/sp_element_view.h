// The tiles of the file browser's panels: CSPElementView draws a picture above a label and opens
// its element when clicked; under the pointer it is framed, and a label too long for the tile
// shows whole in a pop-up over it. CSPComponentView stands for a kind of component and makes a
// new document of it; CSPFileView stands for a file and opens it, dimmed while the file is
// missing, and after the pointer rested a second on it pops up the file's folder path.
#pragma once

#include "core/strings/str.h"
#include "ui/palettes/filebrowser/sp_thumbnails.h"
#include "ui/views/view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sorvex {
class IHelpWindow;
class IMouseInRegionWatcher;
class ITimer;
class IBitmap;
class IFileReference;
class ISPElementController;
class ISorvexIconModel;
} // namespace Sorvex

constexpr uint32_t kCSPElementViewClassTag = 0x17F5042;
constexpr uint32_t kCSPComponentViewClassTag = 0x17F5842;
constexpr uint32_t kCSPFileViewClassTag = 0x17F4042;

// The size of a tile in points, its picture's centre and the label's room.
constexpr int32_t kSPTileWidth = 82;
constexpr int32_t kSPTileHeight = 100;
constexpr int32_t kSPLabelWidth = 74;
constexpr int32_t kSPLabelInset = 4;
constexpr int32_t kSPLabelTop = 82;
constexpr int32_t kSPPictureCentre = 41;
// How long the pointer rests on a file's tile before its path pops up, in seconds.
constexpr double kSPPathDelay = 1.0;

class XSPElementViewWatcher;
struct TCharStyleMetric;

// How the tiles measure their labels' text (their label style's width of a text and its
// metrics); tests put their own measures in.
extern Fixed (*gSPLabelTextWidth)(const CStr& text);
extern void (*gSPLabelTextMetric)(TCharStyleMetric* out);

class CSPElementView : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSPElementView(const CObject* owner, Sorvex::ISPElementController* controller);
    ~CSPElementView() override;

    Sorvex::ISPElementController* ElementController() const { return elementController; }
    const CStr& Label() const { return label; }
    void SetLabel(const CStr& text);
    bool Emphasis() const { return emphasis; }
    void SetEmphasis(bool on);
    bool Disabled() const { return disabled; }
    void SetDisabled(bool on);

    // What a click does.
    virtual void Open(bool original) = 0;
    // The element becomes the default for New.
    virtual void MakeDefault() = 0;
    // The messages of the tiles' context menus.
    int32_t CommandMessage(TMessage* message);
    bool GetContextualMenu(CView* origin, TPoint* where, TValue* menu) override;

    void Draw(IFocus* focus, uint16_t pass) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The hover state: 0 none, 1 the pointer over the tile, 2 pressed with the pointer inside,
    // 3 pressed with it outside.
    int32_t HoverState() const { return hover; }
    // The pointer came onto the tile (on) or left it: the tile is framed, and a label too long
    // for it shows whole in a pop-up.
    virtual void SetHover(bool on);
    // Takes the pop-up away.
    virtual void HideOverlay();
    // Whether the label is wider than the tile's label room.
    bool LabelTruncated() const;
    // Whether a pop-up is up, and what it shows (its rows, top first).
    bool PopUpShown() const { return popUp != nullptr; }
    const std::vector<std::u16string>& PopUpRows() const { return popUpRows; }
    // The pop-up's drawing, in its own coordinates.
    virtual void DrawPopUp(IFocus* focus);
    // The mouse watch reports that the pointer left the tile.
    void MouseLeft();

protected:
    // The picture, drawn in the tile's upper square (centre kSPPictureCentre).
    virtual void DrawPicture(IFocus* focus, Fixed offset) = 0;
    // Shows the pop-up (a new one, or the one up made anew) with its top edge's middle at the
    // point of the tile and the size, both in points; false when it cannot be shown.
    bool ShowPopUp(const TPoint& anchor, const TPoint& size);
    // Ends the mouse watch, which reports that the pointer left.
    void StopWatch();
    // The link that the mouse watch, the timers and the pop-up reach the tile through.
    XSPElementViewWatcher* Link();
    // The height of a text row of the pop-up, in points.
    static Fixed RowHeight();
    // The side of the icons beside the pop-up's rows (0: none), and the drawing of one.
    virtual int32_t PopUpIconSide() const { return 0; }
    virtual void DrawPopUpIcon(IFocus*, size_t, const TRect&) {}
    int32_t hover = 0;
    std::vector<std::u16string> popUpRows;

private:
    void ShowFullLabel();
    // The frame of a tile under the pointer.
    void DrawHoverFrame(IFocus* focus);

    Sorvex::ISPElementController* elementController; // counted
    CStr label;
    bool emphasis = false;
    bool disabled = false;
    XSPElementViewWatcher* link = nullptr;          // counted; forgets the tile when it goes
    Sorvex::IMouseInRegionWatcher* watch = nullptr; // counted
    Sorvex::IHelpWindow* popUp = nullptr;           // counted
};

class CSPComponentView final : public CSPElementView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CSPComponentView(const CObject* owner, Sorvex::ISPElementController* controller,
                     uint32_t classTag, const CStr& name, bool emphasis);
    uint32_t ComponentTag() const { return tag; }
    // Posts the creation of a new document with a component of the kind.
    void Open(bool original) override;
    void MakeDefault() override;

protected:
    void DrawPicture(IFocus* focus, Fixed offset) override;

private:
    uint32_t tag;
};

// Where a file view's thumbnail stands: not asked for, asked for, being made, shown, failed.
enum class TSPThumbnailState { kNone, kAsked, kPending, kReady, kFailed };

class CSPFileView final : public CSPElementView, public RAVudoro::IThumbnailDestination {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // `openOption` 1 opens the file itself (a template too); 0 makes a new document from a
    // template. `mode` 0 checks that the file is there before its thumbnail is asked for
    // through the queue; above 0 the stored thumbnail is read at once (folder panels).
    CSPFileView(const CObject* owner, Sorvex::ISPElementController* controller,
                Sorvex::IFileReference* reference, int16_t openOption, bool emphasis,
                int32_t mode = 0);
    ~CSPFileView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    Sorvex::IFileReference* FileReference() const { return reference; }
    // Shows another file; the label, the availability and the thumbnail follow it.
    void SetFileReference(Sorvex::IFileReference* reference, bool emphasis);

    // RAVudoro::IThumbnailDestination
    void ThumbnailReady(Sorvex::IBitmap* bitmap) override;
    void ThumbnailPending() override;
    void ThumbnailFailed(CException* error) override;
    TSPThumbnailState ThumbnailState() const { return thumbnailState; }
    // The status of the failure, 0 for a file without thumbnails.
    int32_t ThumbnailError() const { return thumbnailError; }
    Sorvex::IBitmap* Thumbnail() const { return thumbnail; }
    // The file's icon from the file-icon service, asked for when the tile is first drawn
    // without a thumbnail (null before, or without the service).
    Sorvex::ISorvexIconModel* FileIcon() const { return fileIcon; }
    // Opens the file; a file that is gone is reported, and the panel may drop it.
    void Open(bool original) override;
    void MakeDefault() override;
    // Shows the file's folder in the desktop's file manager.
    void ShowInFileManager();
    // Adds the file to the current favourites panel.
    void AddToFavourites();

    // Starts the path timer while the pointer rests on the tile, and stops it when it leaves.
    void SetHover(bool on) override;
    void HideOverlay() override;
    // The path timer fired: the pop-up shows the file and the folders above it, one a row.
    void ShowPath();
    bool PathShown() const { return pathShown; }
    bool PathTimerRunning() const { return pathTimer != nullptr; }
    // The names of the file's path, the file first and the folders above it after it.
    std::vector<std::u16string> PathNames() const;

protected:
    void DrawPicture(IFocus* focus, Fixed offset) override;
    int32_t PopUpIconSide() const override;
    void DrawPopUpIcon(IFocus* focus, size_t row, const TRect& box) override;

private:
    void Refresh();
    void DropThumbnail();
    void DropFileIcon();
    void Redraw();
    // Draws the file's icon in the picture area; false when there is none to draw.
    bool DrawFileIcon(IFocus* focus, Fixed offset);

    Sorvex::IFileReference* reference = nullptr; // counted
    int16_t openOption;
    int32_t mode;
    Sorvex::IBitmap* thumbnail = nullptr; // counted
    TSPThumbnailState thumbnailState = TSPThumbnailState::kNone;
    int32_t thumbnailError = 0;
    Sorvex::ISorvexIconModel* fileIcon = nullptr; // counted
    bool fileIconAsked = false;
    Sorvex::ITimer* pathTimer = nullptr; // counted
    bool pathShown = false;
    // The small icons of the path's rows (counted; null where there is none).
    std::vector<Sorvex::ISorvexIconModel*> pathIcons;
    void DropPathIcons();
};
