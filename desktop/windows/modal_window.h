// The least posing of a modal window: a window of the desktop with a host top-level window,
// shown in the host's modal loop until it closes. The loop offers each message to the main
// event loop's filters first, so that their hooks see the input while the window is up. The
// window's contents come with the window resources later.
//
// A posed window ends with an answer: the id of the button (a child control) clicked in it, the
// answer that Return or Escape stand for, or the cancel answer when it is closed otherwise. A
// push button without an answer (0) and with a tag ends nothing: a click sends the message of
// its tag to the window's views (the first that takes it acts), and it is greyed while none of
// them takes the message's query form.
// Tests that show no screen answer a posed window either by a scripted answer or by posting
// the click or the key before they pose it. Headless, a window posed with neither gives its
// default answer at once (Return's, else the cancel answer) instead of waiting for ever.
#pragma once

#include "runtime/hooks/alert_windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CException;
class CObject;
class CView;
class CWindow;
class TRecord;

// The answer of a posed window closed without a button (also Escape's by default).
constexpr int32_t kModalCancelAnswer = kCancelAnswer;
// The control id of a posed window's first static text; the next ones count on from it.
constexpr int32_t kModalFirstTextId = 100;

// A new window (one reference, the caller's) for the window id, with its host window made and
// hidden.
CWindow* PoseModalWindow(uint32_t windowId);
// A new window (one reference) made from the view template on the main thread, owned by
// `owner`, not shown. When it is shown its host window gets a control for each static text
// (ids from kModalFirstTextId on) and each push button (its answer as id, the default one as
// default button, an unavailable one disabled), as the program has set them by then; Return then
// gives the default button's answer and Escape that of the button answering kModalCancelAnswer (of
// the only button when there is one). A radio button is shown as a host radio button; a click turns
// it on and the others of its tag off (one with a command performs it). Any other control is
// shown as a check box, checked while the
// control's value (kPropControlValue) is true; a click sets the control's value to the other one.
// A tab control is shown as a host tab control over the host controls of its pages, those of
// the pages not chosen hidden; a pop-up menu as a host pop-up (its title as a label at its left),
// a date and time control as a host date picker in the program's date format, an icon view as
// it draws itself, a box's frame and a separator's line as their platform parts draw them
// (beneath the controls, which take the clicks), and the controls of a box or of a control that
// holds others inside it. The tab, choice and date the user sets go to their controls at once.
// Views inside views that group others (panels) are shown too. A window holding delayed commands
// performs them when it ends with an answer other than kModalCancelAnswer and cancels them with
// that. A template that does not exist throws 0x80044818.
CWindow* PoseModalWindow(uint32_t templateId, CObject* owner);
// Makes the window of the template on the main thread with `data` as its data, attaches a
// close signal, shows it (not in a loop of its own) and waits until it is closed: another
// thread waits for the signal, the main thread runs the window posed. A click on a button
// closes it. Answers how it ended (the cancel answer when closed otherwise). A scripted answer,
// or headless nothing to wait for, ends it at once. With a record, each check box of the
// window with a tag starts from the record's boolean of that tag (when it has one), and an end
// with any answer but the cancel answer writes each such box's value into the record under its
// tag. Likewise a static text whose tag names a string of the record is shown as an edit field
// holding that string, and such an end writes the field's text back under the tag; and of the
// radio buttons of a tag the one whose own value the record holds under it starts on, and such
// an end writes the value of the one that is on under the tag. A view (or the window) whose tag
// names a resource string reference (kTypeResStringRef) of the record shows that text: a static
// text as its text, a button or check box as its title, the window as its title.
int32_t AskWithWindow(uint32_t templateId, CObject* owner, CObject* data,
                      TRecord* answers = nullptr);
// A choice a posed window offers in the place of its static text with the tag: a pop-up menu of
// the choices over the text's frame, or radio buttons, one a row down the frame. A pop-up menu
// of the tag without choices of its own shows them too. The choice
// `chosen` (from 1) shows at first; an end with any answer but the cancel answer puts the choice
// made into it.
struct TModalChoice {
    uint32_t tag = 0;
    std::vector<std::u16string> choices;
    int32_t chosen = 1;
    bool radio = false;
};
// AskWithWindow with choices as above. `prepare`, when given, runs on the new window (on the
// main thread) before it is shown, and may still fill in the record and the choices.
int32_t AskWithWindow(uint32_t templateId, CObject* owner, CObject* data, TRecord* answers,
                      std::vector<TModalChoice>* choices,
                      const std::function<void(CWindow*)>* prepare);
// The view tag of a template's static text that stands for the list of AskChoiceWithWindow:
// the list takes its place.
constexpr uint32_t kModalChoiceListTag = 0x9F7A7;
// The view tag of the search windows' pop-up menus, whose choices are offered as a
// TModalChoice of that tag.
constexpr uint32_t kModalChoicePopupTag = 0x9F7B7;
// AskWithWindow for a window that offers a list of choices in the place of its static text
// tagged kModalChoiceListTag, with choice *chosen (from 1) selected at first; an end with any
// answer but the cancel answer puts the choice selected then into *chosen.
int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen);
// The same, with `prepare` run on the new window (on the main thread) before it is shown, so that
// the asker can fill in its parts.
int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen,
                            const std::function<void(CWindow*)>& prepare);
// The same, with a record whose strings and booleans the window's edit fields and check boxes
// show and edit, as AskWithWindow's record.
int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen,
                            const std::function<void(CWindow*)>& prepare, TRecord* answers);
// The text of an edit field of a window asked with a record: put under the field's tag before
// the window is asked, and read back after it ended (empty when the record holds none).
void PutRecordField(TRecord* record, uint32_t tag, const std::u16string& text);
std::u16string RecordField(TRecord* record, uint32_t tag);
// A whole number as the user typed it into a field: digits (around spaces) from 0 up to `most`,
// else -1.
int32_t TypedNumber(const std::u16string& text, int32_t most);
// A decimal number as the user typed it into a field: digits with an optional fraction (a point
// or a comma) and an optional leading minus, spaces around; false for anything else and for a
// number past a thousand million.
bool TypedDecimal(const std::u16string& text, double* out);
// A number as a field shows it: at most two decimals, without trailing zeros.
std::u16string DecimalFieldText(double n);
// The same for a check box: whether it is ticked (false when the record holds nothing for it).
void PutRecordBoolean(TRecord* record, uint32_t tag, bool on);
bool RecordBoolean(TRecord* record, uint32_t tag);
// Before a window is posed (in an asker's `prepare`): the title of its button or check box of the
// tag, and the text of its static text of the tag; nothing when it has no such part.
void SetWindowPartTitle(CWindow* window, uint32_t tag, const std::u16string& title);
void SetWindowPartText(CWindow* window, uint32_t tag, const std::u16string& text);
// A window's refusal told to the user: the exception's alert, then its release (null: nothing).
// A cancellation says nothing; an alert that fails itself is dropped, so that the window goes on.
void TellUser(CException* e);
// Asks the user with `ask` (false: cancelled) until `take` takes the answers: what `take`
// refuses (throws) is told to the user and the window asked again with the answers as typed,
// at most kMostAsksAfterRefusal times (the last refusal is thrown). A cancellation that `take`
// throws goes on. False when the user cancels.
constexpr int32_t kMostAsksAfterRefusal = 8;
bool AskUntilTaken(const std::function<bool()>& ask, const std::function<void()>& take);
// Makes the main thread's wait for a close signal run the window posed (InitInstance).
void InstallCloseWindowPump();
// The answers that Return and Escape give while the window is posed (0: the key does nothing).
void SetModalKeyAnswers(CWindow* window, int32_t returnAnswer, int32_t escapeAnswer);
// Shows the window and runs the modal loop until the window closes (or the program quits, which
// closes it). The host window goes with the closing. Answers how it ended.
int32_t ShowModal(CWindow* window);
// While the window is posed, turning on its check box of `boxTag` gives the keyboard to its edit
// field of `fieldTag` (a static text shown as an edit field), its text selected.
void SetModalFieldAfterCheck(CWindow* window, uint32_t boxTag, uint32_t fieldTag);
// While the window is posed, its edit field of `fieldTag` holds several lines: Return breaks the
// line there (lines end with CR LF in the record) instead of giving the default answer.
void SetModalMultiLineField(CWindow* window, uint32_t fieldTag);
// While the window is posed, each change the user makes to one of its edit fields or to a choice
// offered with it runs `action` on the window (on the main thread), so that the window can show
// what follows from the change: ModalFieldText and ModalChoiceShown read what the window shows
// now, and SetModalShownText shows a text. A refusal the action throws is dropped.
void SetModalChangeAction(CWindow* window, std::function<void(CWindow*)> action);
// The text the edit field of the tag holds now (the record's when it has no field yet).
std::u16string ModalFieldText(CWindow* window, uint32_t tag);
// Puts the text into the edit field of the tag while the window is posed (a change action that
// does it is not run again by it).
void SetModalFieldText(CWindow* window, uint32_t tag, const std::u16string& text);
// The entry (from 1) selected now in the list of an AskChoiceWithWindow; 0 without one.
int32_t ModalListChosen(CWindow* window);
// The choice (from 1) that the offered choice of the tag shows now; 0 without one.
int32_t ModalChoiceShown(CWindow* window, uint32_t tag);
// The static text of the tag shows the text, also while the window is posed.
void SetModalShownText(CWindow* window, uint32_t tag, const std::u16string& text);
// A view of a posed window that draws its own face is drawn again (its host window does not
// hear the view's invalidation): for a face whose content changes on its own, such as a
// preview that arrives later. Nothing for a view of no posed window.
void RedrawModalFace(CView* view);
// Ends a posed window with the answer (a window that is not posed is left alone).
void EndModal(CWindow* window, int32_t answer);
// The answers the next posed windows give at once, in order, without waiting for input
// (replacing what is left of the last script). Any thread.
void ScriptModalAnswers(std::vector<int32_t> answers);
