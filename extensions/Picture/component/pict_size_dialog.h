// Format > Picture Size…: the size of the picture selected in the front window (its width and
// height in its frame, its scales of the natural size and whether it keeps its proportions),
// shown and edited in the picture module's size dialog through the picture's size command.
// What the dialog confirms reaches the picture as changes that Edit > Undo takes back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CObject;
class CPictContents;
struct TPoint;
class CScreeningPropsCommand;
class TMessage;
class TRecord;

// The command's message (the Format menu names it) and the dialog's window.
constexpr uint32_t kMsgPictSizeDialog = 0x01723014;
constexpr uint32_t kPictSizeDialog = 0x01723017;

// A length of a field, read in the units of the context's document across or down (points, mm,
// cm or in without one); a width or height field also takes a percentage of the natural size
// (a scale). False for a text that is no number.
struct TPictTypedSize {
    double value = 0; // points, or the scale (1.0 = 100 %)
    bool scale = false;
};
bool PictParseSizeText(const std::u16string& text, bool scalesAllowed, TPictTypedSize* out,
                       CObject* context = nullptr, bool horizontal = true);
// A length as the fields show it, in the unit of the context's document ("40 pt" without one), a
// scale as a percentage ("50 %").
std::u16string PictLengthText(int32_t fixedPoints, CObject* context = nullptr,
                              bool horizontal = true);
std::u16string PictScaleText(int32_t fixedScale);

// The dialog's record of what the command shows: the four fields as texts and the switch.
TRecord PictSizeRecord(CScreeningPropsCommand* command);
// Sets on the command what the user changed between the record shown and the one confirmed:
// the switch first, then each field whose text changed (a field holding no number is left as
// it was). A value the command refuses is thrown.
void PictApplySizeRecord(CScreeningPropsCommand* command, const TRecord& shown,
                         const TRecord& confirmed);
// A picture shown whole in its own window has no frame: the dialog sizes its natural size. The
// record shows that size (the scales at 100 %, proportions kept); from what the user changed the
// new size follows (a side typed as a length or a percentage, kept proportions carrying it to
// the other side); false when it stays. A side below 4 pt or past the largest length is refused.
TRecord PictWholeSizeRecord(CPictContents* picture, CObject* context);
bool PictWholeSizeFromRecord(const TRecord& shown, const TRecord& confirmed, const TPoint& was,
                             CObject* context, TPoint* size);
// Sends the new natural size through the command's target as one undoable step (a picture of
// pixels keeps them: its resolution follows).
void PictSendWholeSize(CScreeningPropsCommand* command, CPictContents* whole, const TPoint& size);
// The object the command works on for the context, with a reference (the caller's): the
// picture selection of the window, the picture selected in a frame that a drawing's selection
// holds alone, or the picture the front window shows; null when there is none.
CObject* PictSizeTarget(CObject* context);
// Keeps a picture selection made for a frame while the changes sent to it wait to run (null
// keeps none); the one kept before is let go.
void PictKeepFrameSelection(CObject* made);
// Lets go of the picture selection last made for a frame (kept while the changes sent to it
// wait to run); the module calls it as it ends.
void PictForgetFrameSelection();
// A new size command (one reference, the caller's) set up on the object itself.
CScreeningPropsCommand* PictNewSizeCommand(CObject* target);
// Asks the size of the picture `target` works on with `ask` (false: cancelled; it poses the
// dialog on the record) until a size is taken: a refused one is told and asked again as typed.
// Each try starts on a fresh command, so that only the try taken changes the picture, in one
// undoable step. False when the user cancels.
bool PictAskFrameSize(CObject* target, const std::function<bool(TRecord*)>& ask);
// The message: a query answers whether there is a picture to size (0x8003B038 when not), else
// the dialog is shown and, when confirmed, its values are sent to the picture.
int32_t PictSizeDialogMessage(TMessage* message, CObject* context);
