// The tiles of the file browser's panels: CSPElementView draws a picture above a label and opens
// its element when clicked; CSPComponentView stands for a kind of component and makes a new
// document of it; CSPFileView stands for a file and opens it, dimmed while the file is missing.
#pragma once

#include "core/strings/str.h"
#include "ui/palettes/filebrowser/sp_thumbnails.h"
#include "ui/views/view.h"

#include <cstdint>

namespace Sorvex {
class IBitmap;
class IFileReference;
class ISPElementController;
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

protected:
    // The picture, drawn in the tile's upper square (centre kSPPictureCentre).
    virtual void DrawPicture(IFocus* focus, Fixed offset) = 0;
    // The press state: 0 none, 2 pressed inside, 3 pressed and outside.
    int32_t hover = 0;

private:
    Sorvex::ISPElementController* elementController; // counted
    CStr label;
    bool emphasis = false;
    bool disabled = false;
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
    // Opens the file; a file that is gone is reported, and the panel may drop it.
    void Open(bool original) override;
    void MakeDefault() override;
    // Shows the file's folder in the desktop's file manager.
    void ShowInFileManager();
    // Adds the file to the current favourites panel.
    void AddToFavourites();

protected:
    void DrawPicture(IFocus* focus, Fixed offset) override;

private:
    void Refresh();
    void DropThumbnail();
    void Redraw();

    Sorvex::IFileReference* reference = nullptr; // counted
    int16_t openOption;
    int32_t mode;
    Sorvex::IBitmap* thumbnail = nullptr; // counted
    TSPThumbnailState thumbnailState = TSPThumbnailState::kNone;
    int32_t thumbnailError = 0;
};
