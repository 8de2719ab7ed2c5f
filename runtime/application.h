// The application object: the program-wide target of messages, alerts and notifications.
// `gApplication` is null before the application is made and after it is deleted.
#pragma once

#include "core/kernel/application_hooks.h"
#include "runtime/actor.h"

#include <string>
#include <vector>

class CException;
class CMivoModule;
class CStr;
class TMessage;
class TValue;

constexpr uint32_t kPrefAlertLevel = 0x6704A;
constexpr uint32_t kNoticeWhyInfo = 0x67034;
// Flag of PostMessage: the message may be delivered while a modal dialog is up.
constexpr uint16_t kPostAllowedWhileModal = 0x10;

class CApplication : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CApplication();
    ~CApplication() override;

    // The alert level: the preference, read once; 8 when it is missing.
    int AlertLevel();
    // Asks the preferences for a property: 0 when found (the value then in `into`), else the
    // dictionary's status; kStatusNoPreferences while the application has no preferences.
    virtual int32_t GetPropertyPreference(uint32_t property, TValue* into);
    // Shows an alert box with the text. Without a display the text goes to standard error.
    virtual void PoseAlert(uint32_t alertId, const CStr* text, CObject* context, bool flag);
    // Keeps the exception and the message that explain the last failure (not cancellations).
    void SetWhyInfo(CException* exception, TMessage* message);
    CException* WhyException() const { return whyException; }
    // Queues a copy of the notification for the receiver; the notification thread delivers
    // the queue. Sender and receiver are held by zombie holds while queued.
    void PostNotification(TMessage* message, CObject* receiver);
    // Drops queued notifications sent by `sender` and/or addressed to `receiver`.
    void RemoveNotis(CObject* sender, CObject* receiver);
    // Delivers the queued notifications in order to the receivers still alive (the work of
    // the notification thread); answers how many were delivered.
    int32_t DeliverNotifications();

    // Queues a copy of the message for the receiver (null: the application itself), delivered
    // in order by the main loop. The receiver is zombie-held while queued.
    void PostMessage(TMessage* message, CObject* receiver, uint16_t postFlags);
    // Delivers the posted messages to the receivers still alive; answers how many. A failure
    // of one goes to the why-information and does not stop the others.
    int32_t DeliverPostedMessages();
    // The posted messages not yet delivered, and one of them (0-based) with its post flags.
    int32_t CountPostedMessages() const;
    const TMessage* PostedMessage(int32_t index, uint16_t* postFlags) const;
    // Performs a command line as if it had been given at start (UTF-16); answers whether it
    // named something to do. The application without documents has nothing to do.
    virtual bool PerformCommandLine(const std::u16string& commandLine);
    // Restores the main window when minimised and brings it to the foreground.
    virtual void ActivateMainWindow() {}

    // The modifier keys as VHModifierState last answered them (0x01 Alt, 0x02 Shift,
    // 0x04 Caps Lock, 0x10 Control).
    static uint8_t sModifiers;

    // The modules, in the order they were added; the application holds a reference to each.
    void AddModule(CMivoModule* module);
    void RemoveModule(CMivoModule* module);
    const std::vector<CMivoModule*>& Modules() const { return modules; }

private:
    struct TNotificationQueue;
    struct TPostedQueue;
    void DropWhyInfo();
    TNotificationQueue* notifications = nullptr;
    TPostedQueue* posted = nullptr;
    int alertLevel = -1;
    CException* whyException = nullptr;
    TMessage* whyMessage = nullptr;
    std::vector<CMivoModule*> modules;
    CObject* whyReceiver = nullptr; // zombie-held
};

extern CApplication* gApplication;
