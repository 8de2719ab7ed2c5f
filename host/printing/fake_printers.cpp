/*
 * Parses a text description into a list of printers, answers queries from that list and writes
 * print jobs as files into a folder. Load reads the description and hands its text to Make, which
 * gives out a back end only when ParsePrinterDescription accepts the whole text. StartJob opens a
 * document and a record and passes both descriptors to a TFakeJob, which streams into the first
 * and closes both when the job ends. The job reports its end state through SetJobState, so
 * JobState answers from a map in memory, not from the files. Jobs refer to the back end, which
 * must outlive them.
 */
#include "host/printing/fake_printers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "host/files/file_operations.h"
#include "host/printing/paper_table.h"
#include "host/printing/printer_status.h"

namespace HostPrinting {

namespace {

constexpr int32_t kStateIdle = 3;
constexpr int32_t kStateProcessing = 4;
constexpr int32_t kStateStopped = 5;

// The result is a view into the caller's text. The carriage return is in the set so that lines
// ending in CR LF read the same.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Runs of blanks give no empty words, and blank text gives an empty list. The words are views into
// `text`.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// The whole word must be a number within the range: "600dpi" stops at the "d" and is refused, as
// is "+600", since from_chars takes no plus sign. *value may already be overwritten when the
// answer is false.
bool Number(std::string_view text, int32_t lowest, int32_t highest, int32_t* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size() && *value >= lowest &&
           *value <= highest;
}

bool Flag(std::string_view text, bool* value) {
    if (text == "yes" || text == "true") return *value = true, true;
    if (text == "no" || text == "false") return *value = false, true;
    return false;
}

// The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
// control characters. A tab inside a line is refused too.
bool PlainText(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// One "key = value" line of a printer's section.
bool ReadSetting(std::string_view key, std::string_view value, const std::string& folder,
                 TFakePrinter* printer, int32_t* state, std::string* reasons) {
    TPrinterDescription& d = printer->description;
    const std::vector<std::string_view> words = Words(value);
    if (key == "default") return Flag(value, &printer->isDefault);
    if (key == "driver") return d.driver = value, true;
    if (key == "port") return d.port = value, true;
    if (key == "location") return d.location = value, true;
    if (key == "comment") return d.comment = value, true;
    if (key == "reasons") return *reasons = value, true;
    if (key == "accepting") return Flag(value, &d.accepting);
    if (key == "postscript") return Flag(value, &d.passThrough);
    if (key == "colour") return Flag(value, &d.colour);
    if (key == "duplex") return Flag(value, &d.duplex);
    if (key == "default-media") return d.defaultMedia = value, true;
    if (key == "default-source") return d.defaultSource = value, true;
    // State and reasons are only noted here; the caller combines them when the section ends, so
    // their order within it does not matter.
    if (key == "state") {
        if (value == "idle") return *state = kStateIdle, true;
        if (value == "processing") return *state = kStateProcessing, true;
        if (value == "stopped") return *state = kStateStopped, true;
        return false;
    }
    if (key == "default-resolution")
        return Number(value, 1, kLargestFakeResolution, &d.defaultResolution);
    if (key == "resolutions") {
        for (std::string_view word : words) {
            int32_t dpi = 0;
            // The limit counts entries already stored, so several "resolutions" lines add up
            // against it.
            if (d.resolutions.size() >= kMostFakeEntries ||
                !Number(word, 1, kLargestFakeResolution, &dpi)) {
                return false;
            }
            d.resolutions.push_back(dpi);
        }
        return !words.empty();
    }
    if (key == "sources") {
        for (std::string_view word : words) {
            if (d.sources.size() >= kMostFakeEntries) return false;
            d.sources.emplace_back(word);
        }
        return !words.empty();
    }
    if (key == "media") {
        TMediaDescription media;
        if (words.size() != 5 || d.media.size() >= kMostFakeEntries) return false;
        media.name = words[0];
        // The size comes from the name alone: iso_a4_210x297mm gives 21000 by 29700.
        if (!MediaSize(media.name, &media.width, &media.length) ||
            media.width > kLargestMediaSide || media.length > kLargestMediaSide) {
            return false;
        }
        // Same order as the words after the name: left, top, right, bottom.
        int32_t* margins[] = {&media.left, &media.top, &media.right, &media.bottom};
        for (size_t i = 0; i < 4; ++i) {
            if (!Number(words[i + 1], 0, kLargestMediaSide, margins[i])) return false;
        }
        // The margins must leave something to print on. With 420 on the left and right of A4 their
        // sum is 840 of 21000, which leaves 20160.
        if (media.left + media.right >= media.width || media.top + media.bottom >= media.length)
            return false;
        for (const TMediaDescription& other : d.media) {
            if (other.name == media.name) return false;
        }
        d.media.push_back(std::move(media));
        return true;
    }
    if (key == "custom") {
        // Smallest width and length come first, then the largest; a pair may be equal, which fixes
        // that side.
        int32_t* limits[] = {&d.customMinWidth, &d.customMinLength, &d.customMaxWidth,
                             &d.customMaxLength};
        if (words.size() != 4) return false;
        for (size_t i = 0; i < 4; ++i) {
            if (!Number(words[i], 1, kLargestMediaSide, limits[i])) return false;
        }
        return d.customMinWidth <= d.customMaxWidth && d.customMinLength <= d.customMaxLength;
    }
    if (key == "ppd") {
        if (value.empty()) return false;
        // With the folder "/tmp/x", "office.ppd" becomes "/tmp/x/office.ppd". Whether the file
        // exists is checked only when DriverDataFile is asked for it.
        printer->ppd = value[0] == '/' ? std::string(value) : folder + "/" + std::string(value);
        return true;
    }
    // An unknown key is an error, so a misspelt setting is not silently ignored.
    return false;
}

// One open job, owning both descriptors. `document` also marks whether the job is open: End sets
// it to -1, after which Write, Finish and Cancel answer kInvalidParameter.
class TFakeJob : public ISpoolJob {
public:
    TFakeJob(TFakePrinters& printers, int32_t id, int document, int record)
        : printers(printers), id(id), document(document), record(record) {}
    // A job dropped without Finish or Cancel is recorded as canceled, and its descriptors are
    // closed.
    ~TFakeJob() override {
        if (document >= 0) Cancel();
    }
    int32_t Id() const override { return id; }
    uint32_t Write(const void* data, size_t size) override {
        if (document < 0) return HostError::kInvalidParameter;
        // A failed write leaves the job open; the caller still has to end it.
        if (!HostFile::WriteAll(document, data, size))
            return HostError::WindowsErrorFromErrno(errno);
        return 0;
    }
    uint32_t Finish() override { return End(TJobState::kCompleted, "completed"); }
    uint32_t Cancel() override { return End(TJobState::kCanceled, "canceled"); }

private:
    uint32_t End(TJobState state, std::string_view word) {
        if (document < 0) return HostError::kInvalidParameter;
        uint32_t error = 0;
        // Closing can report a write error that did not show earlier, so its result counts towards
        // the job's outcome.
        if (close(document) != 0) error = HostError::WindowsErrorFromErrno(errno);
        document = -1;
        const std::string line = "state: " + std::string(word) + "\n";
        // The record is written even if closing the document failed, but the first error is the
        // one reported.
        if (!HostFile::WriteAll(record, line.data(), line.size()) && error == 0)
            error = HostError::WindowsErrorFromErrno(errno);
        close(record);
        // Any error on the way turns the requested end state into kAborted.
        printers.SetJobState(id, error == 0 ? state : TJobState::kAborted);
        return error;
    }

    TFakePrinters& printers;
    int32_t id;
    int document;
    int record;
};

// Text for the job record: control characters become spaces, so that each entry stays a line.
std::string RecordText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return out;
}

} // namespace

uint32_t ParsePrinterDescription(std::string_view text, const std::string& folder,
                                 std::vector<TFakePrinter>* printers, int32_t* line) {
    printers->clear();
    *line = 0;
    if (text.size() > kLargestPrinterDescription) return HostError::kInvalidData;
    int32_t state = kStateIdle;
    std::string reasons;
    // Completes the section read last, at the next header or at the end of the text. Resetting
    // state and reasons keeps them from carrying over into the next printer; before the first
    // section there is nothing to complete.
    auto finishPrinter = [&] {
        if (printers->empty()) return;
        TPrinterDescription& d = printers->back().description;
        d.status = StatusFromState(state, reasons);
        // Added to the status from state and reasons, so an idle printer that refuses jobs still
        // shows as not available.
        if (!d.accepting) d.status |= kPrinterStatusNotAvailable;
        state = kStateIdle;
        reasons.clear();
    };
    size_t at = 0;
    while (at < text.size()) {
        // Counted before any check, so that a refusal leaves *line at the faulty line.
        ++*line;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (end - at > kLongestDescriptionLine) return HostError::kInvalidData;
        const std::string_view content = Trim(text.substr(at, end - at));
        // Steps over the line feed; for a last line without one, `at` lands past the end and the
        // loop stops.
        at = end + 1;
        // Comments are skipped before the control character check, so they may hold any bytes.
        if (content.empty() || content[0] == '#') continue;
        if (!PlainText(content)) return HostError::kInvalidData;
        if (content.front() == '[') {
            if (content.back() != ']' || content.size() < 3 ||
                printers->size() >= kMostFakePrinters) {
                return HostError::kInvalidData;
            }
            const std::string name(Trim(content.substr(1, content.size() - 2)));
            // Find looks printers up by name, so a second section of the same name could never be
            // reached.
            for (const TFakePrinter& other : *printers) {
                if (other.description.name == name) return HostError::kInvalidData;
            }
            // Must come before emplace_back, since it works on the last printer in the list.
            finishPrinter();
            printers->emplace_back();
            printers->back().description.name = name;
            continue;
        }
        // The key ends at the first equals sign; later ones belong to the value.
        const size_t equals = content.find('=');
        if (printers->empty() || equals == std::string_view::npos) return HostError::kInvalidData;
        if (!ReadSetting(Trim(content.substr(0, equals)), Trim(content.substr(equals + 1)), folder,
                         &printers->back(), &state, &reasons)) {
            return HostError::kInvalidData;
        }
    }
    // No header follows the last section, so it is completed here.
    finishPrinter();
    *line = 0;
    return 0;
}

uint32_t TFakePrinters::Load(const std::string& descriptionPath, const std::string& jobFolder,
                             std::shared_ptr<TFakePrinters>* backEnd, int32_t* line) {
    backEnd->reset();
    *line = 0;
    std::string text;
    const int fd = open(descriptionPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HostError::WindowsErrorFromErrno(errno);
    struct stat info {};
    // Only a regular file has a size to rely on, and the limit is checked before memory is taken
    // for the text.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > kLargestPrinterDescription) {
        close(fd);
        return HostError::kInvalidData;
    }
    text.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until the text is full.
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
    const size_t slash = descriptionPath.rfind('/');
    // A bare file name means the current folder. For "/printers.txt" the folder is empty, and
    // joining with "/" still gives "/office.ppd".
    const std::string folder = slash == std::string::npos ? "." : descriptionPath.substr(0, slash);
    return Make(text, folder, jobFolder, backEnd, line);
}

uint32_t TFakePrinters::Make(std::string_view text, const std::string& folder,
                             const std::string& jobFolder, std::shared_ptr<TFakePrinters>* backEnd,
                             int32_t* line) {
    backEnd->reset();
    auto made = std::make_shared<TFakePrinters>();
    if (const uint32_t error = ParsePrinterDescription(text, folder, &made->printers, line);
        error != 0) {
        return error;
    }
    made->jobFolder = jobFolder;
    *backEnd = std::move(made);
    return 0;
}

// The pointer leads into `printers`, which is filled in Make and not changed by the methods here
// afterwards.
const TFakePrinter* TFakePrinters::Find(const std::string& name) const {
    for (const TFakePrinter& printer : printers) {
        if (printer.description.name == name) return &printer;
    }
    return nullptr;
}

uint32_t TFakePrinters::ListPrinters(std::vector<std::string>* names, std::string* defaultName) {
    names->clear();
    defaultName->clear();
    for (const TFakePrinter& printer : printers) {
        names->push_back(printer.description.name);
        // If several sections say they are the default, the first one wins.
        if (printer.isDefault && defaultName->empty()) *defaultName = printer.description.name;
    }
    return 0;
}

uint32_t TFakePrinters::DescribePrinter(const std::string& name, TPrinterDescription* out) {
    const TFakePrinter* printer = Find(name);
    if (!printer) return HostError::kInvalidPrinterName;
    *out = printer->description;
    return 0;
}

uint32_t TFakePrinters::DriverDataFile(const std::string& name, std::string* path,
                                       bool* temporary) {
    path->clear();
    *temporary = false;
    const TFakePrinter* printer = Find(name);
    if (!printer) return HostError::kInvalidPrinterName;
    // No PPD named and a PPD that cannot be read give the same answer.
    if (printer->ppd.empty() || access(printer->ppd.c_str(), R_OK) != 0)
        return HostError::kFileNotFound;
    *path = printer->ppd;
    return 0;
}

std::string TFakePrinters::DocumentPath(int32_t job) const {
    return jobFolder + "/" + std::to_string(job) + ".ps";
}

std::string TFakePrinters::RecordPath(int32_t job) const {
    return jobFolder + "/" + std::to_string(job) + ".job";
}

uint32_t TFakePrinters::StartJob(const std::string& name, const TJobRequest& request,
                                 std::unique_ptr<ISpoolJob>* job) {
    job->reset();
    const TFakePrinter* printer = Find(name);
    if (!printer) return HostError::kInvalidPrinterName;
    if (!printer->description.accepting) return HostError::kInvalidPrinterState;
    // The number is used up even if the job fails to start, so the next attempt gets new file
    // names.
    const int32_t id = nextJob++;
    // O_EXCL refuses a file that already exists, so an earlier run's jobs are not overwritten;
    // O_NOFOLLOW refuses a symbolic link in its place.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    const int document = open(DocumentPath(id).c_str(), kFlags, 0600);
    if (document < 0) return HostError::WindowsErrorFromErrno(errno);
    const int record = open(RecordPath(id).c_str(), kFlags, 0600);
    if (record < 0) {
        // Taken before close, which may change errno.
        const uint32_t error = HostError::WindowsErrorFromErrno(errno);
        close(document);
        return error;
    }
    std::string text = "printer: " + RecordText(name) + "\ntitle: " + RecordText(request.title) +
                       "\nformat: " + RecordText(request.format) + "\n";
    for (const auto& [option, value] : request.options)
        text += "option: " + RecordText(option) + "=" + RecordText(value) + "\n";
    // No TFakeJob owns the descriptors yet, so both are closed here on failure.
    if (!HostFile::WriteAll(record, text.data(), text.size())) {
        const uint32_t error = HostError::WindowsErrorFromErrno(errno);
        close(document);
        close(record);
        return error;
    }
    // From here JobState knows the job; its end state replaces this entry later.
    states[id] = TJobState::kProcessing;
    *job = std::make_unique<TFakeJob>(*this, id, document, record);
    return 0;
}

uint32_t TFakePrinters::JobState(const std::string& name, int32_t job, TJobState* state) {
    *state = TJobState::kUnknown;
    if (!Find(name)) return HostError::kInvalidPrinterName;
    // One counter numbers the jobs of all printers, so the number alone finds the state.
    const auto found = states.find(job);
    if (found == states.end()) return HostError::kInvalidParameter;
    *state = found->second;
    return 0;
}

} // namespace HostPrinting
