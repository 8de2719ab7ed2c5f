// The printer back end on CUPS: the queues of a CUPS server and printers reached by their URIs
// alone (an IPP printer asked directly, with no server between). Jobs are created, their
// document streamed in pieces and finished, or cancelled on a second connection.
#pragma once

#include <string>
#include <vector>

#include "host/printing/printer_back_end.h"

namespace HostPrinting {

// How long a connection to a server or printer is tried, in milliseconds.
constexpr int kCupsConnectTimeoutMs = 10000;

class TCupsBackEnd : public IPrinterBackEnd {
public:
    // With askServer, the queues of `server` ("host:port", "host" or a local socket's path;
    // empty for the user's default server) are listed after the printers added by URI.
    explicit TCupsBackEnd(bool askServer = true, std::string server = {});

    // A printer reached by its URI under a name of our choosing.
    void AddPrinterByUri(const std::string& name, const std::string& uri, bool isDefault);

    uint32_t ListPrinters(std::vector<std::string>* names, std::string* defaultName) override;
    uint32_t DescribePrinter(const std::string& name, TPrinterDescription* out) override;
    uint32_t DriverDataFile(const std::string& name, std::string* path, bool* temporary) override;
    uint32_t StartJob(const std::string& name, const TJobRequest& request,
                      std::unique_ptr<ISpoolJob>* job) override;
    uint32_t JobState(const std::string& name, int32_t job, TJobState* state) override;

private:
    struct TUriPrinter {
        std::string name;
        std::string uri;
        bool isDefault;
    };
    friend struct TCupsDestination;

    bool askServer;
    std::string server;
    std::vector<TUriPrinter> uriPrinters;
};

} // namespace HostPrinting
