// An IPP printer for tests: ippeveprinter on a free loopback port with its own spool folder and
// a private message bus (it announces itself on one), both stopped when the handle goes.
#pragma once

#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "host/tests/process_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace PrinterTest {

constexpr char kPrinterName[] = "Test Printer";
constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr int kPrinterStartAttempts = 3;

inline std::string Program(const std::string& name) {
    std::string path = HostProcess::FindProgram(name);
    if (path.empty() && access(("/usr/sbin/" + name).c_str(), X_OK) == 0)
        path = "/usr/sbin/" + name;
    return path;
}

// A loopback port nobody listens on: bound, so that no one else takes it, but not listening.
class TClosedPort {
public:
    TClosedPort() {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~TClosedPort() { Release(); }
    // Gives the port up, for a server that is about to take it.
    void Release() {
        if (socket >= 0) close(socket);
        socket = -1;
    }
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;
    int port = 0;

private:
    int socket = -1;
};

inline bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

// ippeveprinter on 127.0.0.1 with its spool folder in the test's folder, keeping the documents
// it receives. Both children are stopped when the handle goes, whatever the test's outcome.
class TIppPrinter {
public:
    // Answers why it could not start; empty when it runs.
    std::string Start(const std::string& folder, bool takesPostScript, bool duplex = false) {
        const std::string ippeveprinter = Program("ippeveprinter");
        const std::string busDaemon = Program("dbus-daemon");
        const std::string env = Program("env");
        const std::string command = Program("true");
        if (ippeveprinter.empty() || busDaemon.empty() || env.empty() || command.empty())
            return "missing";
        spool = folder + "/spool";
        std::filesystem::create_directory(spool);
        const std::string bus = folder + "/bus";
        log =
            open((folder + "/printer.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        HostProcess::TCommand busCommand;
        busCommand.arguments = {busDaemon, "--session", "--nofork", "--nopidfile",
                                "--address=unix:path=" + bus};
        busCommand.output = busCommand.errors = log;
        if (busChild.Start(busCommand) != 0) return "the message bus did not start";
        const auto until = std::chrono::steady_clock::now() + kStartLimit;
        while (!std::filesystem::exists(bus)) {
            if (std::chrono::steady_clock::now() > until || busChild.Wait(0))
                return "the message bus did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Under load the printer may give up at its start (its DNS-SD set-up through the bus
        // not answering in time) and end: it is started again, a few times.
        std::string problem;
        for (int attempt = 0; attempt < kPrinterStartAttempts; ++attempt) {
            problem = StartPrinter(folder, takesPostScript, duplex, until);
            if (problem.empty() || problem == "the printer did not start" ||
                std::chrono::steady_clock::now() > until)
                break;
        }
        return problem;
    }

    // One start of the printer, on a port free now; answers why it did not come up.
    std::string StartPrinter(const std::string& folder, bool takesPostScript, bool duplex,
                             std::chrono::steady_clock::time_point until) {
        const std::string bus = folder + "/bus";
        const std::string ippeveprinter = Program("ippeveprinter");
        const std::string env = Program("env");
        const std::string command = Program("true");
        printerChild.Stop(500);
        printerChild = HostProcess::TChild();
        TClosedPort free;
        port = free.port;
        HostProcess::TCommand printerCommand;
        printerCommand.arguments = {env,           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus,
                                    ippeveprinter, "-k",
                                    "-r",          "off",
                                    "-c",          command,
                                    "-d",          spool,
                                    "-n",          "localhost",
                                    "-p",          std::to_string(port)};
        if (duplex) printerCommand.arguments.push_back("-2");
        if (takesPostScript) {
            printerCommand.arguments.push_back("-f");
            printerCommand.arguments.push_back("application/postscript");
        }
        printerCommand.arguments.push_back(kPrinterName);
        printerCommand.output = printerCommand.errors = log;
        free.Release(); // just before the printer takes it
        if (printerChild.Start(printerCommand) != 0) return "the printer did not start";
        while (!Listening(port)) {
            if (std::chrono::steady_clock::now() > until || printerChild.Wait(0))
                return "the printer did not come up: " +
                       ProcessTest::ReadFile(folder + "/printer.log");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    ~TIppPrinter() {
        printerChild.Stop(500);
        busChild.Stop(500);
        if (log >= 0) close(log);
    }

    std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print"; }

    // The document the printer kept for a job ("<id>-<title>.<extension>").
    std::string KeptDocument(int32_t job) const {
        const std::string prefix = std::to_string(job) + "-";
        for (const auto& entry : std::filesystem::directory_iterator(spool)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".ps")
                return entry.path().string();
        }
        return {};
    }

    std::string spool;
    int port = 0;

private:
    int log = -1;
    HostProcess::TChild busChild;
    HostProcess::TChild printerChild;
};

} // namespace PrinterTest
