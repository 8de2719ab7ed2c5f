// What the foundation asks of the running application: the alert level and the alerts, the
// why-information of the last failure, the user's preferences and the notification queue.
// The application installs its implementation when the program starts; while no application
// object exists the foundation behaves as a program without one (no queue, no alerts).
#pragma once

#include <cstdint>

class CException;
class CObject;
class CStr;
class TMessage;
class TValue;

// The alert level used when there is no application or no preference for it.
constexpr int kDefaultAlertLevel = 8;
// The application has no preferences dictionary.
constexpr int32_t kStatusNoPreferences = static_cast<int32_t>(0x80067058);

class IApplicationHooks {
public:
    // The application object, or null while there is none. The other operations are asked
    // only while it exists.
    virtual CObject* Application() = 0;
    // The alert level: alerts less important than it are not shown.
    virtual int AlertLevel() = 0;
    // Asks the preferences for a property: 0 when found (the value then in `into`), else the
    // dictionary's status; kStatusNoPreferences while the application has no preferences.
    virtual int32_t GetPropertyPreference(uint32_t property, TValue* into) = 0;
    // Shows an alert box with the text.
    virtual void PoseAlert(uint32_t alertId, const CStr* text, CObject* context, bool flag) = 0;
    // Keeps the exception and the message that explain the last failure.
    virtual void SetWhyInfo(CException* exception, TMessage* message) = 0;
    // Queues a copy of the notification for the receiver, delivered later.
    virtual void PostNotification(TMessage* message, CObject* receiver) = 0;
    // Drops queued notifications sent by `sender` and/or addressed to `receiver`.
    virtual void RemoveNotis(CObject* sender, CObject* receiver) = 0;

protected:
    ~IApplicationHooks() = default;
};

// The installed implementation, or null.
extern IApplicationHooks* gApplicationHooks;

// The hooks while an application exists, else null.
inline IApplicationHooks* RunningApplication() {
    IApplicationHooks* hooks = gApplicationHooks;
    return hooks && hooks->Application() ? hooks : nullptr;
}

// The application object, or null.
inline CObject* ApplicationObject() {
    return gApplicationHooks ? gApplicationHooks->Application() : nullptr;
}

// The desktop object, set by the views while it exists; null before and after.
extern CObject* gDesktop;
