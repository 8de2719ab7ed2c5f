// The application object: the program-wide target of messages, alerts and notifications.
// `gApplication` is null before the application is made and after it is deleted.
#pragma once

#include "runtime/actor.h"

class CException;
class CStr;
class TMessage;
class TValue;

constexpr int kDefaultAlertLevel = 8;
constexpr uint32_t kPrefAlertLevel = 0x6704A;
constexpr uint32_t kNoticeWhyInfo = 0x67034;
// The application has no preferences dictionary.
constexpr int32_t kStatusNoPreferences = static_cast<int32_t>(0x80067058);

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

    // The modifier keys as VHModifierState last answered them (0x01 Alt, 0x02 Shift,
    // 0x04 Caps Lock, 0x10 Control).
    static uint8_t sModifiers;

private:
    struct TNotificationQueue;
    void DropWhyInfo();
    TNotificationQueue* notifications = nullptr;
    int alertLevel = -1;
    CException* whyException = nullptr;
    TMessage* whyMessage = nullptr;
    CObject* whyReceiver = nullptr; // zombie-held
};

extern CApplication* gApplication;
