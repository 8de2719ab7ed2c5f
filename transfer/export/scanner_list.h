// The scanner list: the picture sources (scanners, cameras) offered as translators of their own
// kind. CScanners is a translator registry of the 'Scan' entries of all modules (a source's
// translator adds one entry per device it finds). CScanBehavior, attached to the application,
// lists the scanners by name, keeps the user's choice (remembered in the application's
// preferences) and acquires from the chosen scanner into the selection's target, always on the
// main thread.
#pragma once

#include "runtime/application/actors/actor.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class CStrList;
class TMessage;
namespace Sorvex {
class ITimer;
}

constexpr uint32_t kCScannersClassTag = 0x1461042;
constexpr uint32_t kCScanBehaviorClassTag = 0x1463042;
// The message that acquires from the chosen scanner, the list of scanners (read only) and the
// chosen scanner's name (also the key of the preference that remembers it).
constexpr uint32_t kMsgAcquireFromScanner = 0x1463010;
constexpr uint32_t kPropScannerList = 0x146301A;
constexpr uint32_t kPropChosenScanner = 0x146302A;
constexpr int32_t kStatusNoScanner = static_cast<int32_t>(0x81463018);
// The File menu's scanner list: its command, whose entries choose a scanner by their index
// (element 0x3B017).
constexpr uint32_t kMsgChooseScanner = 0x1463020;
constexpr uint32_t kElemScannerIndex = 0x3B017;

class CScanners : public CBaseTranslators {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CScanners(const CObject* owner = nullptr);
    ~CScanners() override;

    // 0x6A01A with a value and an index parameter: the entry's name.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void RebuildList() override;
};

class CScanBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CScanBehavior(const CObject* owner = nullptr);
    ~CScanBehavior() override;

    CScanners* ScannerList();
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The acquisition (message kMsgAcquireFromScanner): runs the chosen scanner's translator
    // on the main thread and answers its answer.
    int32_t Acquire(TMessage* message);
    // Chooses the scanner of the message's index among the listed ones (kMsgChooseScanner).
    int32_t ChooseScanner(TMessage* message);
    // The chosen entry, 0 before a choice.
    int32_t Choice() const { return choice; }

    // The behaviour attached to the application, or null.
    static CScanBehavior* OfApplication();

private:
    // The matching entries in list order (separators left out), and their names.
    void Lookup(TMatchParams* params);
    CStrList* AcquireNames(TMatchParams* params, std::vector<int32_t>* indices);
    // Chooses the remembered scanner, else the first one; throws kStatusNoScanner.
    void ChooseDefault();
    void SetUpMatch(TMatchParams* params);
    // The list is built again when a listing of sources has found new ones since it was built
    // (the network's scanners, listed on a thread of their own after the attached ones).
    void TakeNewSources();
    // While that listing runs, a timer looks every little while whether it has ended, and then
    // has the list's readers (the File menu's scanner list) read it again.
    class XListingWatch;
    void WatchListing();
    void ListingWatched();
    void StopWatching();

    CScanners* scanners = nullptr;
    int32_t choice = 0;
    uint32_t listedChanges = 0;
    XListingWatch* watch = nullptr;
    Sorvex::ITimer* watchTimer = nullptr; // counted
};
