// The selection of a picture: the containers of one picture that the user selected in one
// window. It reads and writes the container values of the selected containers, moves them with
// the arrow keys, and deletes them (hiding only the selected containers, undoably, or emptying
// the picture).
#pragma once

#include "components/kernel/mivo_sel.h"
#include "core/lists/list32.h"

#include <cstdint>
#include <vector>

class CPictContents;
class CView;
class TRecord;
struct TXferRequest;

constexpr uint32_t kCPictSelectionClassTag = 0x01715842;
// The stored field of the selected containers (a list held in the selection).
constexpr uint32_t kFieldPictSelContainers = 0x01715815;
// Container indices are 16-bit: a stored entry beyond this names no container.
constexpr int32_t kPictSelLargestIndex = 0x7FFF;
// The delete message and its question, the answer that removes only the selected containers,
// and the number of the other containers it names.
constexpr uint32_t kMsgPictDelete = 0x0007D064;
constexpr uint32_t kPictAskDeleteContainers = 0x0170CB47;
constexpr uint32_t kPictAnswerDeleteChoice = 0x0170CB67;
constexpr uint32_t kPictAnswerOnlySelected = 0x43507363; // 'CPsc'
constexpr uint32_t kPictElemOtherContainers = 0x0170CC8A;
// Refusals: a position that is locked, a picture of a master page.
constexpr int32_t kStatusPictPositionLocked = static_cast<int32_t>(0x81460818);
constexpr int32_t kStatusPictMasterPage = static_cast<int32_t>(0x81460828);
// The component flag of a picture that belongs to a master page.
constexpr uint16_t kCompOnMasterPage = 0x8000;

class CPictSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the picture in `target`, made in container `index` (0: none) of `view`.
    // The selection belongs to the picture unless `owner` names another object.
    CPictSelection(CPictContents* picture, CContextTarget* target, int16_t index, CView* view,
                   const CObject* owner = nullptr);
    // A selection read from the document: only the list is made; the read fills it.
    CPictSelection(const RItem& item, TClassInstanceSize size);

    // Stops observing the picture.
    ~CPictSelection() override;

    CPictContents* Picture() const;
    // The selected containers, in increasing order.
    std::vector<int32_t> Selected() const;
    bool IsSelected(int32_t index) const;

    // Adds or removes a container; refused (false) for indices below 1, for what is already so,
    // and for turning off while the selection affects at most one container.
    bool SetSelected(int16_t index, bool on);
    // Toggles the container, or makes it the only one selected.
    bool ChangeSelected(int16_t index, bool toggle);
    void Deselect();

    // After a read the stored list is put right: only container indices (1 to
    // kPictSelLargestIndex), each once, in increasing order.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Container values of the selected containers; the picture's own values for the rest.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* part) override;
    // The link's update mode (a linked picture only) is the selection's own property.
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) override;
    int32_t SetSelProperty(uint32_t tag, const TValue* value, const TValue* part) override;
    // The undo record of a change of a container value: one picture record that keeps every
    // selected container's geometry and announces the value after undo and redo. Other values
    // are recorded as any selection records them. The writes themselves record nothing, so a
    // change made through the selection's set-data and change-data messages has one record.
    void MakePropertyUndo(uint32_t tag, const TValue* part, CUndoBehavior* undo,
                          uint32_t messageTag) override;
    // A relative change of a container value for every selected container.
    int32_t HandleChangeProp(uint32_t tag, const TValue* amount, const TValue* part) override;
    // The arrow keys move the selected containers by one device point (ten with the modifier
    // the application maps to the larger step); Delete and Backspace delete them.
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    // Deletes what is selected: with some of the picture's containers selected the user chooses
    // between hiding only those and emptying the picture.
    int32_t Delete(TMessage* message);
    // Crops the picture to what the container the selection was made in shows of it (message
    // 0x0170C830); the picture then fills exactly that part of the container. No picture
    // 0x8170C818, a linked one 0x8170C868, a kind that cannot be cropped 0x8170C888.
    int32_t Crop(TMessage* message);
    // Arranges the picture in the selected containers (message 0x0170C820).
    int32_t ArrangePictMsg(TMessage* message, uint32_t mode, uint32_t horizontal,
                           uint32_t vertical);
    // The crop and arrange messages of the selection.
    static void RegisterArrangeMessages();
    // Paste, delete and cancel-link.
    static void RegisterMessages();

    // The picture as a whole (its whole-contents part).
    void GetSelectionToken(TValue* out) override;
    // Hands the recorder a select message of the selected containers (the whole contents when
    // none is selected).
    void RecordSelection(void (*recorder)(int phase, TMessage* message,
                                          CObject* receiver)) override;
    // The bounds of the picture rectangles of the selected containers as a polygon (malloc'd,
    // the caller frees it), or null when none is selected.
    TPolygon* CalcRevealShape(uint16_t how) override;
    // The outline of a drag is the picture rectangle of the container the drag started on
    // (the picture's own size when it names none); with `withData` the drag carries the
    // selection's tokens.
    void PrepareDrag(ISelectionDragger* dragger, bool withData) override;

    // Starts or stops observing the picture.
    void SwitchNotifications(bool on) override;
    // Becoming current and being left (at the selection's own level) redraw the views of this
    // window that show a selected container of a picture hidden where not in use; then the
    // hilites follow.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    // Every view of the picture checks its hilite.
    void CheckHilite() override;
    // The views showing container `index` check their hilite; those of a picture hidden where
    // not in use are redrawn too (the container appears or disappears with the selection).
    void InvalidateHiddenViews(int16_t index, bool on);
    // The first picture view in the selection's context target, or null.
    CView* GetView();
    // A change notice (message 0x0003C334) of `changed`: one of another object is passed on
    // (0x0003B018); the picture's deletion makes the selection forget it; any other change of
    // the picture goes on to the context target.
    int32_t ChangedNotification(TMessage* message, CObject* changed, uint32_t notice);

    // A transfer request (message 0x0009E854) goes to the picture; without a picture the
    // request throws 0x80041018.
    int32_t XferRequest(TMessage* message, TXferRequest* request);

    // Gives the picture the clipboard's data (its set-data message); an empty clipboard
    // answers 0x80067038.
    int32_t Paste(TMessage* message);

protected:
    // The user's choice for deleting some of the picture's containers (the record names how
    // many others there are): kPictAnswerOnlySelected hides only the selected ones.
    virtual uint32_t AskDeleteChoice(TRecord* record);
    // Whether the modifiers ask for the tenfold step; the default table maps Shift to it.
    virtual bool TenfoldStep(uint8_t modifiers);
    // The step of one device point of the selection's view; 1.0 x 1.0 without a view.
    virtual TPoint DeviceStep();

private:
    // Containers the picture shows (valid and not hidden).
    int32_t ShownContainers() const;

    // Puts the list to exactly `indices` (sorted, each once).
    void SetList(const std::vector<int32_t>& indices);
    int32_t SelectedCount() const { return selected.Count(); }

    CList32 selected; // the selected container indices, kept sorted
};
