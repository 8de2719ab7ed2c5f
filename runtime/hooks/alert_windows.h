// What the application needs of the user interface to show its cautions and alerts as windows:
// the user interface installs it. Without it the application asks through the host's message
// box and writes alerts to standard error.
#pragma once

#include <cstdint>

class CObject;
class CStr;
class TClass;

// Window templates of cautions (the larger with kCautionLargeTemplate), and the alerts posted as
// messages: 0x67084 shows template 0x9F0B7, 0x67094 template 0x9F0A7 (element 0x3B017: text).
constexpr uint32_t kCautionTemplate = 0x67077;
constexpr uint32_t kCautionLargeTemplate = 0x67137;
constexpr uint32_t kMsgPoseLargeAlert = 0x67084;
constexpr uint32_t kMsgPoseAlert = 0x67094;
// The caution window's parts: its text view, its two buttons, their title property and the
// property that makes one the default.
constexpr uint32_t kCautionTextView = 0x67067;
constexpr uint32_t kCautionFirstButton = 0x71014;
constexpr uint32_t kCautionSecondButton = 0x71024;
constexpr uint32_t kPropButtonTitle = 0x7D01A;
constexpr uint32_t kPropDefaultButton = 0x19181A;
// The answer of a template's button that cancels its window (a posed window closed otherwise
// answers it too).
constexpr int32_t kCancelAnswer = 2;

class IAlertWindows {
public:
    // Hides (false) every progress display around an alert, and shows them again.
    virtual void ShowHideProgress(bool show) = 0;
    // Shows the caution window of the template modally with `data` as its data: the text in
    // its text view, each non-empty title on its button, and with `secondIsDefault` the second
    // button made the default. What the buttons do is the template's (a cancelling one throws
    // the cancel exception).
    virtual void ShowCaution(uint32_t templateId, CObject* data, const CStr& text,
                             const CStr& firstTitle, const CStr& secondTitle,
                             bool secondIsDefault) = 0;
    // Shows the alert window of the template modally with the text (none: the template's own).
    virtual void ShowAlert(uint32_t templateId, const CStr* text, CObject* owner) = 0;
    // The window made from the template (one reference), owned by `owner`, not shown yet.
    virtual CObject* PoseModalWindow(uint32_t templateId, CObject* owner) = 0;
    // Makes the window of the template on the main thread with `data` as its data, shows it and
    // waits until it is closed; answers how it ended (the answer of the button that closed it).
    virtual int32_t AskUser(uint32_t templateId, CObject* owner, CObject* data) = 0;

protected:
    ~IAlertWindows() = default;
};

// Installs the windows and answers the ones installed before (tests put them back).
IAlertWindows* SetAlertWindows(IAlertWindows* windows);
IAlertWindows* AlertWindows();

// Enters the application's handlers of alerts and notes posted from other threads.
void RegisterApplicationAlertMessages(TClass* cls);
