/*
 * Loads language modules from the program's "Dictionaries" folder, hands them the engine's records
 * and carries their answers into the work record. Paths records stay in a process-wide list of
 * borrowed pointers, which a 1-based handle in the request selects. A wholly served language
 * starts with le_open_ichu and goes on through le_call_ichu, whose close command unloads the
 * library. The morphology module needs le_start_morfo first, then le_call_morfo for each word and
 * le_stop_morfo at the end; the three share the record and library pointer held in the session. A
 * library that cannot be loaded also sets a state bit in the request.
 */
#include "text/linguistics/engine/le_modules.h"

#include "host/files/program_folder.h"
#include "host/processes/module_loader.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_utilities.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kSessionModuleChanged = 0x04;
constexpr uint16_t kSessionMorfoAsked = 0x10;
constexpr uint32_t kPeriodAnswer = 0x200000;
constexpr uint16_t kChosenWithPeriod = 0x0800;
constexpr int32_t kMorfoStart = 1;
constexpr int32_t kMorfoStop = 2;
constexpr int32_t kMorfoHyphenate = 3;

// The list holds the callers' pointers, not copies, so a record must stay alive until its handle
// is released. A null element is a released place that can be given out again.
std::vector<const LeExtPaths*>& PathRecords() {
    static std::vector<const LeExtPaths*> records;
    return records;
}

// A field of a paths record as a string: the record comes from outside the engine, so its
// texts are read up to their size whether or not they end in a NUL.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The module folder followed directly by the module file name, or the name alone.
std::string LibraryPath(const char* folder, size_t folder_size, const char* name,
                        size_t name_size) {
    return Field(folder, folder_size) + Field(name, name_size);
}

void* LoadModule(const std::string& path) {
    // A path of LE_FOLDER_SIZE characters or more counts as no module, as an empty one does;
    // callers see only the null pointer.
    if (path.empty() || path.size() >= LE_FOLDER_SIZE) return nullptr;
    return LoadLibraryInFolder(le_module_folder(), path.c_str());
}

void CopyField(char* out, size_t out_size, const char* text, size_t size) {
    const std::string value = Field(text, size);
    // Text that does not fit is cut to out_size - 1 characters, so the result ends in a NUL even
    // when the source field is full and has none.
    const size_t n = value.size() < out_size - 1 ? value.size() : out_size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

} // namespace

uint32_t le_ext_paths_register(const LeExtPaths* paths) {
    auto& records = PathRecords();
    // The first released place is used before the list grows: with places 1 and 3 taken and 2
    // released, the new record gets handle 2. Handles are the index plus one, which keeps 0 free
    // for "none".
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) {
            records[i] = paths;
            return static_cast<uint32_t>(i + 1);
        }
    }
    records.push_back(paths);
    return static_cast<uint32_t>(records.size());
}

void le_ext_paths_release(uint32_t handle) {
    auto& records = PathRecords();
    if (handle >= 1 && handle <= records.size()) records[handle - 1] = nullptr;
    // Only released places at the end are dropped. One in the middle stays as a null, because
    // removing it would shift the later records and make their handles lead to the wrong ones.
    while (!records.empty() && !records.back())
        records.pop_back();
    if (records.empty()) records.shrink_to_fit();
}

const LeExtPaths* le_ext_paths_of(const LeRequest* request) {
    const uint32_t handle = request->ext_paths;
    const auto& records = PathRecords();
    if (handle < 1 || handle > records.size()) return nullptr;
    return records[handle - 1];
}

const char* le_module_folder() {
    // Built once and kept for the life of the program, so the returned pointer stays valid for
    // every caller.
    static const std::string folder = ProgramFolder() + "/Dictionaries";
    return folder.c_str();
}

bool le_module_language(uint8_t language) {
    return language == 0 || language == 4 || language == 18;
}

int32_t le_open_ichu(LeRequest* request, LeSession* session) {
    const LeExtPaths* paths = le_ext_paths_of(request);
    if (paths) {
        session->module_library =
            LoadModule(LibraryPath(paths->module_folder, sizeof paths->module_folder,
                                   paths->module_name, sizeof paths->module_name));
    }
    // The entry point is looked up here as well as at each call, so that a library without it is
    // unloaded at once and reported like a missing one.
    if (!session->module_library || !ModuleSymbol(session->module_library, LE_ICHU_ENTRY)) {
        FreeLibraryFile(session->module_library);
        session->module_library = nullptr;
        request->state |= LE_ST_NO_MODULE;
        return LE_FAIL;
    }
    // No dictionary file describes the module's words: the engine's own routines around the
    // module work with the language's built-in character classes and the longest word.
    if (session->dict) {
        const uint32_t* classes = le_char_table(request->language);
        session->dict->char_classes = classes ? classes : le_char_table(0);
        session->dict->max_word_len = LE_MAX_WORD;
    }
    // The library must already be in the session, because le_call_ichu finds it there through the
    // request. If the module refuses the open, its library stays loaded; any answer other than
    // LE_FAIL counts as success.
    return le_call_ichu(request, request->word) == LE_FAIL ? LE_FAIL : LE_DONE;
}

int32_t le_call_ichu(LeRequest* request, const char* text) {
    LeSession* session = le_session_of(request);
    if (!session || !session->module_library) return LE_FAIL;
    auto entry =
        reinterpret_cast<LeIChuEntry>(ModuleSymbol(session->module_library, LE_ICHU_ENTRY));
    if (!entry) return LE_FAIL;
    char word[LE_WORD_BUFFER] = {};
    // The module gets a zero-filled local copy: null text becomes an empty word and longer text is
    // cut at LE_MAX_WORD.
    std::strncpy(word, text ? text : "", LE_MAX_WORD);
    const int32_t result = entry(request, word);
    // The module answers in the request block; the work record, which the answer is copied back
    // from, takes what it left there (within the pool's bounds).
    LeWork* work = session->work;
    const uint32_t command = request->command;
    if (work && (command == LE_CMD_ALT_START || command == LE_CMD_ALT_NEXT ||
                 command == LE_CMD_ALT_PHRASE)) {
        const int16_t count = request->alt_count;
        const int16_t used = request->alt_used;
        // The module's counts are forced into range before the engine uses them as pool positions:
        // a count of -3 becomes 0, and alt_used of LE_POOL_SIZE becomes LE_POOL_SIZE - 1. The
        // final NUL stops any reading of the pool's texts at its end.
        work->alt_count = count < 0 ? 0 : count > LE_POOL_MAX ? LE_POOL_MAX : count;
        work->alt_used = used < 0 ? 0 : used > LE_POOL_SIZE - 1 ? LE_POOL_SIZE - 1 : used;
        request->alt_pool[LE_POOL_SIZE - 1] = '\0';
    }
    if (work && command == LE_CMD_HYPHENATE) {
        work->found_mask.w[0] = request->found_mask[0];
        work->found_mask.w[1] = request->found_mask[1];
    }
    // The library goes only after the module has handled its own close. With the pointer cleared,
    // a later call answers LE_FAIL instead of jumping into unloaded code.
    if (request->command == LE_CMD_CLOSE) {
        FreeLibraryFile(session->module_library);
        session->module_library = nullptr;
    }
    return result;
}

int32_t le_start_morfo(LeRequest* request, LeSession* session) {
    const LeExtPaths* paths = le_ext_paths_of(request);
    // The module is optional: without a data file name there is nothing to start, and the session
    // goes on with no morphology record.
    if (!paths || paths->data_name[0] == '\0') return LE_DONE;
    session->morfo = new (std::nothrow) LeMorfoRecord{};
    if (!session->morfo) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    LeMorfoRecord* record = session->morfo;
    record->command = kMorfoStart;
    CopyField(record->data_folder, sizeof record->data_folder, paths->data_folder,
              sizeof paths->data_folder);
    CopyField(record->data_name, sizeof record->data_name, paths->data_name,
              sizeof paths->data_name);
    record->use_user_data = static_cast<uint8_t>(request->use_hyph_dict & 0xFF);
    CopyField(record->user_folder, sizeof record->user_folder, request->hyph_folder,
              sizeof request->hyph_folder);
    CopyField(record->user_name, sizeof record->user_name, request->hyph_name,
              sizeof request->hyph_name);
    record->reserved_1694 = 0;
    session->morfo_library =
        LoadModule(LibraryPath(paths->module_folder, sizeof paths->module_folder,
                               paths->module_name, sizeof paths->module_name));
    // From here on a failure leaves the record, and perhaps the library, in the session;
    // le_stop_morfo releases them.
    if (!session->morfo_library) {
        request->state |= LE_ST_NO_MODULE;
        return LE_FAIL;
    }
    auto entry =
        reinterpret_cast<LeMorfoEntry>(ModuleSymbol(session->morfo_library, LE_MORFO_ENTRY));
    if (!entry || entry(record) == 0) {
        request->state |= LE_ST_MORFO_REFUSED;
        return LE_FAIL;
    }
    return LE_DONE;
}

void le_stop_morfo(LeRequest* request, LeSession* session) {
    if (!session->morfo) return;
    session->morfo->command = kMorfoStop;
    // The stop command has to run while the library is loaded and the record exists, so both are
    // released after it. A module that refused its start is still told to stop.
    if (!(request->state & LE_ST_NO_MODULE) && session->morfo_library) {
        auto entry =
            reinterpret_cast<LeMorfoEntry>(ModuleSymbol(session->morfo_library, LE_MORFO_ENTRY));
        if (entry) entry(session->morfo);
    }
    FreeLibraryFile(session->morfo_library);
    session->morfo_library = nullptr;
    delete session->morfo;
    session->morfo = nullptr;
}

int32_t le_call_morfo(LeMorfoRecord* record, LeRequest* request, LeWork* work, const char* word) {
    LeSession* session = le_session_of(request);
    if (!record || !session || !session->morfo_library) return LE_NOT_FOUND;
    auto entry =
        reinterpret_cast<LeMorfoEntry>(ModuleSymbol(session->morfo_library, LE_MORFO_ENTRY));
    if (!entry) return LE_NOT_FOUND;
    record->command = kMorfoHyphenate;
    const size_t length = strnlen(word, LE_MAX_WORD);
    std::memset(record->word, 0, sizeof record->word);
    std::memcpy(record->word, word, length);
    record->word_len = static_cast<int16_t>(length);
    // Preset, so that a module which leaves the field alone is read as not knowing the word.
    record->result = LE_NOT_FOUND;
    record->case_class = work->query_case_class;
    record->case_mask[0] = work->query_case_mask.w[0];
    record->case_mask[1] = work->query_case_mask.w[1];
    record->found_mask[0] = record->found_mask[1] = 0;
    record->reserved_1691 = 0;
    entry(record);
    session->flag_word |= kSessionMorfoAsked;
    // What the module wrote is read within the record's own bounds only.
    record->alternative[sizeof record->alternative - 1] = '\0';
    int32_t result = record->result;
    // The request keeps the module's own answer; the value returned below can differ from it when
    // the period rule applies.
    request->result = result;
    record->called = 1;
    work->result_count = 0;
    request->alt_count = record->alt_count;
    work->result_case_class[0] = record->answer_kind[0];
    work->result_case_mask[0].w[0] = record->answer_mask_hi[0];
    work->result_case_mask[0].w[1] = record->answer_mask_lo[0];
    work->result_count =
        record->answer_count > LE_MAX_ENTRIES ? LE_MAX_ENTRIES : record->answer_count;
    if (request->use_hyph_dict != 0) {
        work->found_mask.w[0] = record->found_mask[0];
        work->found_mask.w[1] = record->found_mask[1];
    }
    if (result == LE_NOT_FOUND) return LE_NOT_FOUND;
    request->request_flags |= record->module_flags;
    // The word was asked with a period added. The period bit is taken out, and the answer stands
    // only if no other flag is left: 0x200000 becomes 0 and gives LE_FOUND, while 0x200001 becomes
    // 1 and gives LE_NOT_FOUND.
    if (request->add_period && (request->request_flags & kPeriodAnswer)) {
        request->request_flags &= ~kPeriodAnswer;
        if (request->request_flags != 0) return LE_NOT_FOUND;
        work->chosen_flags |= kChosenWithPeriod;
        result = LE_FOUND;
    }
    if (record->alt_count > 0 && result == LE_ACCEPT_CORRECTED) {
        // The module's replacement goes into the work record's pool, and the counts are then
        // mirrored in the request. Element 1 of the answer arrays describes the replacement, so it
        // takes the place of element 0, which was stored above for the first answer.
        le_pool_add_work(record->alternative,
                         static_cast<int32_t>(std::strlen(record->alternative)), work, 1);
        request->alt_count = work->alt_count;
        request->alt_used = work->alt_used;
        work->result_case_class[0] = record->answer_kind[1];
        work->result_case_mask[0].w[0] = record->answer_mask_hi[1];
        work->result_case_mask[0].w[1] = record->answer_mask_lo[1];
        work->result_count = 1;
        session->flag_word |= kSessionModuleChanged;
        return LE_ACCEPT_CORRECTED;
    }
    return result;
}
