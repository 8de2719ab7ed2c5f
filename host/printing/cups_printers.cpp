/*
 * Lists, describes and prints to printers through CUPS, drawing on printers added by URI and, when
 * askServer is set, on the queues of a server. Each operation that talks to a printer opens its
 * own connection, mostly through TCupsDestination, which settles where a name leads. StartJob
 * creates the job and opens its document, then moves the connection into a TCupsJob, which streams
 * the data and ends with Finish or Cancel. Failures become HostError codes taken from the last
 * CUPS status, so that status has to be read before another CUPS call replaces it.
 */
#include "host/printing/cups_printers.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstring>

#include "host/printing/printer_status.h"

namespace HostPrinting {

namespace {

constexpr char kPostScript[] = "application/postscript";
constexpr int32_t kCentimetresPerInchTimes100 = 254;

uint32_t ErrorFromIpp(ipp_status_t status) {
    switch (status) {
    case IPP_STATUS_OK:
    case IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED:
    case IPP_STATUS_OK_CONFLICTING:
        return 0;
    case IPP_STATUS_ERROR_NOT_FOUND:
        return HostError::kInvalidPrinterName;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return HostError::kInvalidDataType;
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
        return HostError::kNotSupported; // an option or the format the printer does not take
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
        return HostError::kInvalidPrinterState;
    case IPP_STATUS_ERROR_BUSY:
        return HostError::kBusy;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return HostError::kAccessDenied;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return HostError::kServerUnavailable;
    default:
        return HostError::kGeneralFailure;
    }
}

// For callers that already know a call failed: if CUPS still holds a success status, the answer is
// a general failure, so 0 is never returned and the failure cannot pass for success.
uint32_t LastError() {
    const uint32_t error = ErrorFromIpp(cupsLastError());
    return error != 0 ? error : HostError::kGeneralFailure;
}

struct THttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using THttp = std::unique_ptr<http_t, THttpCloser>;

// cupsFreeDests releases the array as well as its entries, so a single destination is freed as an
// array of one.
struct TDestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using TDest = std::unique_ptr<cups_dest_t, TDestFree>;

struct TInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using TInfo = std::unique_ptr<cups_dinfo_t, TInfoFree>;

struct TIppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppFree>;

// Missing attributes and values that are not text both come out as an empty string, never null.
// The text belongs to the response, so callers copy it before the response is deleted.
const char* TextOf(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

// Only the first of the two resolutions, xres, is used; yres is there because the call has to
// store it. Values per centimetre are turned into values per inch in whole numbers, the fraction
// being dropped: 100 becomes 100 * 254 / 100 = 254.
int32_t Dpi(ipp_attribute_t* attribute, int index) {
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int xres = ippGetResolution(attribute, index, &yres, &units);
    return units == IPP_RES_PER_CM ? xres * kCentimetresPerInchTimes100 / 100 : xres;
}

// The standard name of a medium of that size, else the printing system's own key.
std::string MediaName(const cups_size_t& size) {
    const pwg_media_t* standard = pwgMediaForSize(size.width, size.length);
    return standard && standard->pwg ? standard->pwg : size.media;
}

TJobState JobStateFrom(int state) {
    // The IPP job states, pending (3) to completed (9), in order.
    constexpr TJobState kStates[] = {
        TJobState::kPending,  TJobState::kHeld,    TJobState::kProcessing, TJobState::kStopped,
        TJobState::kCanceled, TJobState::kAborted, TJobState::kCompleted};
    // State 5 gives index 2, kProcessing. A state below 3 or above 9 falls outside the table and
    // becomes kUnknown instead of reading past its ends.
    const int index = state - IPP_JSTATE_PENDING;
    return index >= 0 && index < static_cast<int>(std::size(kStates)) ? kStates[index]
                                                                      : TJobState::kUnknown;
}

} // namespace

// A destination with a connection to whoever answers for it: the printer itself for a printer
// reached by URI, the server for a queue.
struct TCupsDestination {
    TDest dest;
    THttp http;
    TInfo info; // what the printer takes, when asked for
    // The printer's name inside IPP requests, while resource is the path on the connection to
    // which those requests are posted. Reach sets both together.
    std::string uri;
    std::string resource;

    uint32_t Connect(TCupsBackEnd& backEnd, const std::string& name, bool withInfo = false);
    uint32_t Reach(TCupsBackEnd& backEnd, const std::string& name);
    TIpp Request(ipp_op_t operation) const {
        // ippNewRequest has already put in the charset and language, which IPP wants first, so
        // further operation attributes are simply appended. The caller owns the result until it
        // releases it to cupsDoRequest.
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return TIpp(request);
    }
};

namespace {

// Takes a host with an optional port, or a socket path starting with a slash, which is passed on
// whole. "print:8631" becomes host "print" and port 8631; without a port the default of ippPort
// stands. The answer is null when no connection is made within the timeout.
THttp ConnectServer(const std::string& server) {
    std::string host = server.empty() ? cupsServer() : server;
    int port = ippPort();
    if (!host.empty() && host[0] != '/') {
        const size_t colon = host.rfind(':');
        // A closing bracket after the last colon means the colon is part of a bracketed IPv6
        // address: "[::1]" keeps the default port, while "[::1]:8631" is split at its last colon.
        if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        }
    }
    return THttp(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kCupsConnectTimeoutMs, nullptr));
}

} // namespace

// The printer's capabilities are fetched only on request. Describing a printer and starting a job
// need them; cancelling a job or asking for its state does not, and so avoids that exchange.
uint32_t TCupsDestination::Connect(TCupsBackEnd& backEnd, const std::string& name, bool withInfo) {
    if (const uint32_t error = Reach(backEnd, name); error != 0) return error;
    if (withInfo) {
        info.reset(cupsCopyDestInfo(http.get(), dest.get()));
        if (!info) return LastError();
    }
    return 0;
}

// Printers added by URI are searched first, so such a printer hides a server queue of the same
// name, and of two with one name the first added is used. On success dest, http, uri and resource
// are all set; after an error some of them may still be empty.
uint32_t TCupsDestination::Reach(TCupsBackEnd& backEnd, const std::string& name) {
    for (const TCupsBackEnd::TUriPrinter& printer : backEnd.uriPrinters) {
        if (printer.name != name) continue;
        dest.reset(cupsGetDestWithURI(name.c_str(), printer.uri.c_str()));
        if (!dest) return HostError::kInvalidPrinterName;
        char path[HTTP_MAX_URI] = "";
        // The device flag connects to the printer itself rather than to a print server, and path
        // receives the resource for later requests.
        http.reset(cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_DEVICE, kCupsConnectTimeoutMs,
                                   nullptr, path, sizeof path, nullptr, nullptr));
        if (!http) return HostError::kServerUnavailable;
        uri = printer.uri;
        resource = path;
        return 0;
    }
    if (!backEnd.askServer) return HostError::kInvalidPrinterName;
    http = ConnectServer(backEnd.server);
    if (!http) return HostError::kServerUnavailable;
    dest.reset(cupsGetNamedDest(http.get(), name.c_str(), nullptr));
    if (!dest) {
        // A missing destination can mean an unknown name or a server that stopped answering; the
        // last status tells them apart.
        const ipp_status_t status = cupsLastError();
        return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ? HostError::kServerUnavailable
                                                              : HostError::kInvalidPrinterName;
    }
    // The queue's own URI comes from the options the server sent with the destination. Without it
    // no request could name the queue, so the printer counts as unknown.
    const char* supported =
        cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (!supported) return HostError::kInvalidPrinterName;
    uri = supported;
    char scheme[32], user[256], host[256], path[HTTP_MAX_URI];
    int port = 0;
    // Only the path is used, since the connection is already open: a queue URI whose path is
    // /printers/lab gives the resource /printers/lab. Errors lie below HTTP_URI_STATUS_OK, while
    // mere warnings lie above it and are accepted.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, path, sizeof path) < HTTP_URI_STATUS_OK) {
        return HostError::kInvalidPrinterName;
    }
    resource = path;
    return 0;
}

TCupsBackEnd::TCupsBackEnd(bool askServer, std::string server)
    : askServer(askServer), server(std::move(server)) {}

// The URI is only stored here. One that is malformed or leads nowhere shows up later, when Reach
// tries it.
void TCupsBackEnd::AddPrinterByUri(const std::string& name, const std::string& uri,
                                   bool isDefault) {
    uriPrinters.push_back({name, uri, isDefault});
}

uint32_t TCupsBackEnd::ListPrinters(std::vector<std::string>* names, std::string* defaultName) {
    names->clear();
    defaultName->clear();
    // These names are added before the server is asked, so they remain in the list even when an
    // error is returned below. A default among them takes precedence over the server's default.
    for (const TUriPrinter& printer : uriPrinters) {
        names->push_back(printer.name);
        if (printer.isDefault && defaultName->empty()) *defaultName = printer.name;
    }
    if (!askServer) return 0;
    THttp http = ConnectServer(server);
    if (!http) return HostError::kServerUnavailable;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    // A count of 0 may be a failure or a server without printers. A success status or "not found"
    // is read as an empty list and anything else as an error.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        return LastError();
    }
    for (int i = 0; i < count; ++i) {
        // An instance is a second set of saved options for the same queue, so listing it would
        // repeat the queue's name.
        if (dests[i].instance) continue;
        names->push_back(dests[i].name);
        if (dests[i].is_default && defaultName->empty()) *defaultName = dests[i].name;
    }
    cupsFreeDests(count, dests);
    return 0;
}

uint32_t TCupsBackEnd::DescribePrinter(const std::string& name, TPrinterDescription* out) {
    *out = TPrinterDescription();
    TCupsDestination destination;
    if (const uint32_t error = destination.Connect(*this, name, true); error != 0) return error;
    http_t* http = destination.http.get();
    cups_dest_t* dest = destination.dest.get();
    cups_dinfo_t* info = destination.info.get();

    out->name = name;
    out->port = destination.uri;
    // The printing system converts PostScript for every printer it drives.
    out->passThrough = true;
    // Several entries can share one name, differing in their margins, and only one is kept per
    // name. If a borderless entry with margins adding up to 0 comes first, a later one with 300 on
    // each side, 1200 in all, replaces it; in the opposite order the first stays. Equal sums also
    // keep the first.
    const int mediaCount = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < mediaCount; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        TMediaDescription media{MediaName(size), size.width, size.length, size.left,
                                size.top,        size.right, size.bottom};
        auto same = std::find_if(out->media.begin(), out->media.end(),
                                 [&](const TMediaDescription& m) { return m.name == media.name; });
        if (same == out->media.end()) {
            out->media.push_back(media);
        } else if (media.left + media.top + media.right + media.bottom >
                   same->left + same->top + same->right + same->bottom) {
            *same = media; // the bordered entry rather than a borderless one
        }
    }
    cups_size_t defaultSize{};
    // Named by the same function as the list above, so that the default can be matched to its
    // entry by name.
    if (cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &defaultSize))
        out->defaultMedia = MediaName(defaultSize);

    static const char* const kAttributes[] = {"printer-make-and-model",
                                              "printer-location",
                                              "printer-info",
                                              "printer-state",
                                              "printer-state-reasons",
                                              "printer-is-accepting-jobs",
                                              "printer-resolution-default",
                                              "printer-resolution-supported",
                                              "color-supported",
                                              "sides-supported",
                                              "media-source-supported",
                                              "media-col-default",
                                              "media-size-supported"};
    TIpp request = destination.Request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest deletes the request whether or not it succeeds, so ownership is released to
    // it; keeping it in the TIpp would delete it twice.
    TIpp response(cupsDoRequest(http, request.release(), destination.resource.c_str()));
    // A printer that refuses still sends a response, so a response alone does not prove success
    // and the status is tested too. The fields filled in above stay set when this returns an
    // error.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return LastError();
    ipp_t* r = response.get();
    out->driver = TextOf(r, "printer-make-and-model");
    out->location = TextOf(r, "printer-location");
    out->comment = TextOf(r, "printer-info");
    // The reasons are joined into one string with a space after each, for StatusFromState to read
    // along with the state. A printer that reports no state is taken as idle.
    std::string reasons;
    if (ipp_attribute_t* a = ippFindAttribute(r, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
            if (const char* reason = ippGetString(a, i, nullptr))
                reasons += std::string(reason) + " ";
        }
    }
    ipp_attribute_t* state = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM);
    out->status = StatusFromState(state ? ippGetInteger(state, 0) : IPP_PSTATE_IDLE, reasons);
    if (ipp_attribute_t* a = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        out->accepting = ippGetBoolean(a, 0) != 0;
        if (!out->accepting) out->status |= kPrinterStatusNotAvailable;
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(r, "printer-resolution-supported", IPP_TAG_RESOLUTION)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            out->resolutions.push_back(Dpi(a, i));
    }
    if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-default", IPP_TAG_RESOLUTION))
        out->defaultResolution = Dpi(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(r, "color-supported", IPP_TAG_BOOLEAN))
        out->colour = ippGetBoolean(a, 0) != 0;
    // One-sided printing is itself a listed value, so a single entry means no duplex and a second
    // one means that some two-sided mode exists.
    if (ipp_attribute_t* a = ippFindAttribute(r, "sides-supported", IPP_TAG_KEYWORD))
        out->duplex = ippGetCount(a) > 1;
    if (ipp_attribute_t* a = ippFindAttribute(r, "media-source-supported", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
            if (const char* source = ippGetString(a, i, nullptr)) out->sources.push_back(source);
        }
    }
    if (ipp_attribute_t* a = ippFindAttribute(r, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        // The collection still belongs to the response and must not be deleted on its own.
        ipp_t* collection = ippGetCollection(a, 0);
        out->defaultSource = TextOf(collection, "media-source");
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(r, "media-size-supported", IPP_TAG_BEGIN_COLLECTION)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
            ipp_t* size = ippGetCollection(a, i);
            // Fixed sizes give their dimensions as plain integers and only a custom size gives
            // ranges, so the search by range type finds nothing for fixed sizes and they are
            // skipped. ippGetRange returns the lower bound and stores the upper one.
            ipp_attribute_t* x = ippFindAttribute(size, "x-dimension", IPP_TAG_RANGE);
            ipp_attribute_t* y = ippFindAttribute(size, "y-dimension", IPP_TAG_RANGE);
            if (!x || !y) continue;
            int upperX = 0, upperY = 0;
            out->customMinWidth = ippGetRange(x, 0, &upperX);
            out->customMinLength = ippGetRange(y, 0, &upperY);
            out->customMaxWidth = upperX;
            out->customMaxLength = upperY;
        }
    }
    return 0;
}

// On success the path names a temporary file that CUPS created and leaves to the caller to remove,
// which the flag signals. On an error the path is empty and the flag false.
uint32_t TCupsBackEnd::DriverDataFile(const std::string& name, std::string* path, bool* temporary) {
    path->clear();
    *temporary = false;
    for (const TUriPrinter& printer : uriPrinters) {
        // A printer reached by URI has no queue and so no PPD; this is answered without a
        // connection, and before a queue of the same name could be found.
        if (printer.name == name) return HostError::kFileNotFound;
    }
    if (!askServer) return HostError::kInvalidPrinterName;
    THttp http = ConnectServer(server);
    if (!http) return HostError::kServerUnavailable;
        // CUPS marks its PPD calls as old, but a queue's PPD is what the typography reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* file = cupsGetPPD2(http.get(), name.c_str());
#pragma GCC diagnostic pop
    if (!file) {
        return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE
                   ? HostError::kServerUnavailable
                   : HostError::kFileNotFound;
    }
    *path = file;
    *temporary = true;
    return 0;
}

namespace {

// Holds a document request that StartJob has left open on the connection. Once ended is set, by
// Finish or Cancel, nothing more is sent. A job destroyed before that is cancelled, so an
// abandoned document is not printed as if it were whole.
class TCupsJob : public ISpoolJob {
public:
    TCupsJob(TCupsBackEnd& backEnd, std::string name, TCupsDestination destination, int32_t id)
        : backEnd(backEnd), name(std::move(name)), destination(std::move(destination)), id(id) {}
    ~TCupsJob() override {
        if (!ended) Cancel();
    }

    int32_t Id() const override { return id; }

    uint32_t Write(const void* data, size_t size) override {
        if (ended) return HostError::kInvalidParameter;
        const auto* bytes = static_cast<const char*>(data);
        // Anything but "continue" means the printer has stopped taking data. The job is not marked
        // as ended then, so the caller can still cancel it, and otherwise the destructor does.
        if (cupsWriteRequestData(destination.http.get(), bytes, size) != HTTP_STATUS_CONTINUE)
            return LastError();
        return 0;
    }

    uint32_t Finish() override {
        if (ended) return HostError::kInvalidParameter;
        // Set before the outcome is known: a Finish that fails is neither repeated nor followed by
        // a cancel from the destructor.
        ended = true;
        return ErrorFromIpp(cupsFinishDestDocument(destination.http.get(), destination.dest.get(),
                                                   destination.info.get()));
    }

    uint32_t Cancel() override {
        // Cancelling a job that has already ended does nothing and counts as success, so a late
        // call after Finish does not withdraw the job.
        if (ended) return 0;
        ended = true;
        // The document's request is still open on the first connection: the cancel goes on a
        // second one, then the first request is ended, which the printer refuses for a
        // cancelled job. When the cancel fails, the request is broken off instead, so that the
        // printer never takes the document as whole.
        TCupsDestination other;
        uint32_t error = other.Connect(backEnd, name);
        if (error == 0) {
            error = ErrorFromIpp(cupsCancelDestJob(other.http.get(), other.dest.get(), id));
        }
        if (error == 0) {
            cupsFinishDestDocument(destination.http.get(), destination.dest.get(),
                                   destination.info.get());
        }
        // The connection is closed on both paths. Write and Finish test ended first, so they do
        // not reach the null pointer left here.
        destination.http.reset();
        return error;
    }

private:
    // Cancel connects anew through this reference, even from the destructor, so the back end must
    // outlive its jobs.
    TCupsBackEnd& backEnd;
    std::string name;
    TCupsDestination destination;
    int32_t id;
    bool ended = false;
};

} // namespace

uint32_t TCupsBackEnd::StartJob(const std::string& name, const TJobRequest& request,
                                std::unique_ptr<ISpoolJob>* job) {
    // Cleared first, so the caller holds no job after any error.
    job->reset();
    TCupsDestination destination;
    if (const uint32_t error = destination.Connect(*this, name, true); error != 0) return error;
    http_t* http = destination.http.get();
    cups_dest_t* dest = destination.dest.get();
    cups_dinfo_t* info = destination.info.get();
    int count = 0;
    cups_option_t* options = nullptr;
    // cupsAddOption returns the new count and may move the array, hence both are passed back in.
    // An option given twice keeps its last value.
    for (const auto& [option, value] : request.options)
        count = cupsAddOption(option.c_str(), value.c_str(), count, &options);
    int id = 0;
    const ipp_status_t status =
        cupsCreateDestJob(http, dest, info, &id, request.title.c_str(), count, options);
    cupsFreeOptions(count, options);
    // Both the status and the id are checked, because the document and any later cancel need a
    // valid job id.
    if (status > IPP_STATUS_OK_CONFLICTING || id <= 0) return LastError();
    const std::string format = request.format.empty() ? kPostScript : request.format;
    // The final 1 marks this as the job's last document, so the printer need not wait for another.
    // "Continue" means that it is ready for the data, which TCupsJob::Write then sends.
    if (cupsStartDestDocument(http, dest, info, id, request.title.c_str(), format.c_str(), 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE) {
        // Read before connecting again, since the calls for the cancel replace the last status.
        // The job already exists at this point, so it is cancelled rather than left behind without
        // a document; the outcome of that cancel is not reported.
        const uint32_t error = LastError();
        TCupsDestination other;
        if (other.Connect(*this, name) == 0)
            cupsCancelDestJob(other.http.get(), other.dest.get(), id);
        return error;
    }
    *job = std::make_unique<TCupsJob>(*this, name, std::move(destination), id);
    return 0;
}

uint32_t TCupsBackEnd::JobState(const std::string& name, int32_t job, TJobState* state) {
    *state = TJobState::kUnknown;
    TCupsDestination destination;
    if (const uint32_t error = destination.Connect(*this, name); error != 0) return error;
    TIpp request = destination.Request(IPP_OP_GET_JOB_ATTRIBUTES);
    // A job id is unique only within its printer or server, so it goes together with the printer
    // URI that Request has added.
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    TIpp response(
        cupsDoRequest(destination.http.get(), request.release(), destination.resource.c_str()));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return LastError();
    ipp_attribute_t* attribute = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    // A response without a state is an error, whereas a state number outside the known range
    // succeeds with kUnknown.
    if (!attribute) return HostError::kGeneralFailure;
    *state = JobStateFrom(ippGetInteger(attribute, 0));
    return 0;
}

} // namespace HostPrinting
