// Crash reports. When a fatal signal arrives, a handler that does only what is safe inside a
// signal handler writes a text report (signal, faulting address, backtrace, loaded modules)
// into a new file of the report folder, named base + extension, else base + "-" + n +
// extension for n = 1, 2, ... up to a bound, never over an existing file. It then starts the
// program anew in its report-offering mode (see IsOfferInvocation), waits for it, and lets the
// signal end the process as the system would. Offering and mailing run in that new process,
// far from the crashed state. Mail goes through the desktop's mail launcher (desktop_launch).
#pragma once

#include <cstddef>
#include <string>

namespace HostCrash {

// Largest number appended to the base name before giving up on making a report file.
constexpr int kMaxReportNumber = 999;
// The argument that starts the program in its report-offering mode: followed by the report's
// path and the signal's number.
constexpr char kOfferArgument[] = "--vorlano-crash-report";
// The longest path of a report file.
constexpr size_t kMaxReportPath = 1024;

struct TCrashSettings {
    std::string folder;    // where reports go, without a final separator
    std::string baseName;  // the file's base name
    std::string extension; // with its dot
    std::string heading;   // the report's first line
    bool offer = true;     // start the program anew to offer the report
};

// Installs the handler for the fatal signals (replacing what was there). False when the
// settings do not fit the handler's fixed buffers.
bool Install(const TCrashSettings& settings);
// A descriptor the handler closes before the offer runs, so that what it holds (the instance
// lock) is free while the user answers; -1 for none. One at a time: a newer one takes the place
// of the one before.
void CloseOnCrash(int descriptor);
// Takes the descriptor given to CloseOnCrash back before its owner closes it. False when the
// handler has taken it to close (a crash on another thread): then the owner must not close it,
// for by then its number may be another file's. True when it was still given (or is not).
bool TakeBackCloseOnCrash(int descriptor);
// Puts back the handlers that were there before Install. While a crash on another thread is
// being reported it does not return: the handler ends the process by its signal, so that the
// thread ending the program cannot end it first with a status of success.
void Remove();
bool Installed();

// Makes the report file as the handler does; answers its descriptor (or -1) and puts its path
// into path (room bytes). Safe inside a signal handler.
int CreateReportFile(const char* folder, const char* baseName, const char* extension, char* path,
                     size_t room);

// Whether argv starts the program in its report-offering mode; then the report's path and the
// signal number go to *report and *signal. Only a regular file of this user inside `folder`
// whose name begins with `baseName` is accepted, so the mode cannot be pointed at other files.
bool IsOfferInvocation(int argc, char** argv, const std::string& folder,
                       const std::string& baseName, std::string* report, int* signal);

// The primary language of the user interface as a lower-case code ("de", "fr", "en", ...),
// from LC_ALL, LC_MESSAGES or LANG; "en" when none says.
std::string UserLanguage();

// Asks a yes-or-no question on the controlling terminal; false when there is none.
bool AskOnTerminal(const std::string& title, const std::string& text);

// Opens a prepared mail in the user's mail program, with one attachment; waits for the
// launcher and answers whether it ran and succeeded.
bool ComposeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                 const std::string& attachment);

} // namespace HostCrash
