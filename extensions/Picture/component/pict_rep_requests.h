// The making of screen representations in the background: a request per wanted representation
// (merged across the views and the pictures sharing the data that want the same), served newest
// first by one creator thread at a time, which reads the picture through its reader, stores the
// representation in the document and hands it to the picture.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>

class CException;
class CItemContainer;
class CPictContents;
class CPictModule;
class CPictView;
namespace VLPicture {
class IScreenRep;
}

constexpr uint32_t kCPictureThreadClassTag = 0x01728042;
constexpr int8_t kPictureThreadPriority = -10;
constexpr uint8_t kPictureThreadBackTask = 0x80;
// The error of a linked file that is missing, and of a picture without document.
constexpr int32_t kStatusPictLinkMissing = static_cast<int32_t>(0x800CC038);
constexpr int32_t kStatusPictNoDocument = static_cast<int32_t>(0x8003B018);
// The string lists of the failure report.
constexpr int16_t kPictStrMessages = 6501;
constexpr int16_t kPictStrTIFFNotes = 6516;
constexpr int16_t kStrListGeneric = 3000;
constexpr int16_t kStrListErrors = 700;
constexpr uint32_t kPictFailureAlert = 0x0009F0A7;

// A view waiting for a request, held with a zombie hold, and its picture's change count when it
// joined.
struct TRepWaitingView {
    TRepWaitingView* next = nullptr;
    CPictView* view = nullptr;
    uint16_t changeCount = 0;
};

struct TRepRequest {
    TRepRequest* next = nullptr;
    CPictReader* reader = nullptr; // one access, released with the request
    TScreenRepDescription description;
    TRect crop;
    TRepWaitingView* views = nullptr;

    TRepRequest() = default;
    TRepRequest(const TRepRequest&) = delete;
    TRepRequest& operator=(const TRepRequest&) = delete;
    ~TRepRequest();

    // Whether the request makes what (contents, description, crop) asks for.
    bool Matches(CPictContents* contents, const TScreenRepDescription& description,
                 const TRect& crop) const;
    // The picture of the first waiting view, or null.
    CPictContents* FirstContents() const;
    void AddView(CPictView* view);
    void ReleaseReader();
};

class CPictureThread : public CThread {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Takes the request over; starts on the program's loom.
    CPictureThread(CPictModule* module, TRepRequest* request);
    ~CPictureThread() override;

    int32_t Run() override;
    TRepRequest* Request() const { return request; }
    // The module goes: the thread no longer reports to it.
    void Forget() { module = nullptr; }

private:
    // Makes the representation into `*result`; true on success (with or without an item).
    bool Make(CPictContents* contents, RItem* result);
    // The same through a reader's bitmap maker: the bitmap stored as JPEG or PNG.
    bool MakeFromBitmap(VLPicture::IScreenRep* maker, CPictContents* contents,
                        CItemContainer* container, RItem* result);

    CPictModule* module;
    TRepRequest* request; // owned
};

// The report of a failed representation: the failure mark of the picture, and an alert for
// failures that are not cancellations, kills or memory exhaustion.
void ReportScreenRepFailure(CPictContents* contents, uint8_t unused, CException* exception);
// The name a failure report gives the picture (a new string): its component name, or the
// generic word for a picture without contents.
CStr* ScreenRepFailureName(CPictContents* contents);
// The failure's subject: string 3 of the picture messages with that name (new, or null).
CStr* ScreenRepFailureSubject(CPictContents* contents);
