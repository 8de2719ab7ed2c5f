// CWinDragger: the dragger that the mouse tracker makes on the desktop. It runs the drag in the
// platform's drag loop over our windows; the drop targets of our windows meet it as the current
// dragger, hit-test their views with it and let it perform a drop inside the program.
#pragma once

#include "desktop/drag_drop/dragger.h"
#include "host/window/window_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CException;
class IHostClipboardSource;

constexpr uint32_t kCWinDraggerClassTag = 0x32B042;

class CWinDragger : public CDragger {
public:
    static TClass sClass;
    // The dragger hears how the messages of its drop went.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Becomes the current dragger until it goes. Without a tracker it stands for a drag that
    // came from outside the program.
    explicit CWinDragger(CMouseTracker* tracker);
    ~CWinDragger() override;

    // The dragger of the drag that runs now (not counted), or null.
    static CWinDragger* Current();

    // Runs the platform's drag loop, allowing a move and a copy; returns when the drag dropped
    // or was cancelled.
    void RunDrag(CMouseTracker* tracker) override;
    // The platform draws no hilite of its own.
    void DoDragHilite(int) override {}

    // Shows the user why a drop failed, once the platform's drop has ended: the failure's own
    // text, and for data of no form the place takes (a conversion failure, which alerts
    // nobody) that the data cannot be used there.
    static void TellDropFailure(CException* failure);
    // The framework's modifier bits of a key state: Control, Shift and Alt.
    static uint8_t ModifiersOfKeys(uint32_t keys);
    // Hit-tests the views of `view` at the screen point; answers whether a view scrolls.
    uint16_t TrackDropPosition(CView* view, POINT screen, uint32_t keys);
    // Performs the drop at the screen point (a copy with `copy`); false when nothing took it.
    // Files from another program that a target took as documents are each opened; files that
    // a view took otherwise go each to the place the view names, as the data to set there (or
    // to create there as the type it took, when it takes them so), one posted message a file,
    // all of them in one undo step, each with its count among them (the counts start again
    // after a few files), by which a drawing cascades the later ones down and to the right of
    // the point, on its page. What each does at its place is the place's own: a text takes
    // each in turn at its insertion point. The drop ends the platform's drag (the dragger is
    // no longer the current one) and the dragger hears how each message went: a failure that
    // would go unseen (data the place cannot take) is shown to the user.
    bool DropForeignData(bool copy, POINT screen);

    // A dragger without tracker takes another program's drag: a drag that offers files (a file
    // list) is offered as files, as documents and as the kinds of data the translators read the
    // files into (once the files are known); answers whether it offers them. The paths
    // are read when the data has them already (some displays deliver them only at the drop).
    bool SetupForeignDrag(IHostClipboardSource& data);
    // Reads the dropped files from the data, when it has them now; answers whether there are
    // any.
    bool TakeDroppedFiles(IHostClipboardSource& data);
    // Another program's drag dropped (or went): the kinds kept of its files are forgotten.
    static void EndForeignDrag();
    // Whether it stands for another program's drag.
    bool Foreign() const { return foreign; }
    int32_t DroppedFileCount() const override { return static_cast<int32_t>(files.size()); }
    std::string DroppedFile(int32_t index) const override;

private:
    // Offers the files as files, as documents, and as what the translators that read every one
    // of them into a place make of them (worked out once for the drag's files, and only for a
    // few files).
    void OfferFileTypes();
    // The place the files dropped at the screen point go to: the target token, its point part
    // moved to the drop point in the drop view.
    void DropPlace(POINT screen, TToken* out);
    std::vector<std::string> files; // native paths, in drag order
    bool foreign = false;
};
