#include "text/linguistics/engine/le_session.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_compound.h"
#include "text/linguistics/engine/le_dictionary_tables.h"
#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The sessions of all request blocks: a block holds its session as a 32-bit handle, the index
// here plus one, since the block's layout has no room for a pointer. The list is never
// destroyed: the program's linguistic service, a static made before it, closes its sessions
// when it is destroyed at exit, after the statics made later are gone.
std::vector<LeSession*>& Sessions() {
    static auto* sessions = new std::vector<LeSession*>;
    return *sessions;
}

uint32_t Register(LeSession* session) {
    auto& sessions = Sessions();
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (!sessions[i]) {
            sessions[i] = session;
            return static_cast<uint32_t>(i + 1);
        }
    }
    sessions.push_back(session);
    return static_cast<uint32_t>(sessions.size());
}

void Unregister(uint32_t handle) {
    auto& sessions = Sessions();
    if (handle >= 1 && handle <= sessions.size()) sessions[handle - 1] = nullptr;
    while (!sessions.empty() && !sessions.back())
        sessions.pop_back();
    if (sessions.empty()) sessions.shrink_to_fit();
}

// Languages served wholly by the outside module "IChu".
bool ModuleLanguage(uint8_t language) {
    return language == 4 || language == 18;
}

uint32_t VariantsOf(uint8_t language) {
    switch (language) {
    case 2:
    case 3:
    case 8:
    case 15:
        return 0xC0;
    case 5:
        return 0xF0;
    default:
        return 0x80;
    }
}

int32_t FailOpen(LeRequest* request, LeDict* dict, uint16_t state_bit) {
    request->state |= state_bit;
    if (dict && dict->file != LE_NO_FILE) {
        le_file_close(dict->file);
        dict->file = LE_NO_FILE;
    }
    return LE_FAIL;
}

} // namespace

LeSession* le_session_of(const LeRequest* request) {
    const uint32_t handle = request->session;
    const auto& sessions = Sessions();
    if (handle < 1 || handle > sessions.size()) return nullptr;
    return sessions[handle - 1];
}

int32_t le_open_session_count() {
    int32_t n = 0;
    for (LeSession* s : Sessions())
        n += s != nullptr;
    return n;
}

int32_t le_release(void* buffer, int32_t code) {
    std::free(buffer);
    return code;
}

int32_t le_create_session(LeRequest* request) {
    LeSession* session = new (std::nothrow) LeSession;
    if (!session) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    // What is built stays hung on the session, so that the close that follows a failure frees it.
    try {
        request->session = Register(session);
    } catch (const std::bad_alloc&) {
        delete session;
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    try {
        session->dict = new LeDict;
        session->work = new LeWork;
        session->scratch = new uint8_t[256]();
        session->compound = new LeCompound;
        session->previous = new LePreviousWord;
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    LeWork* work = session->work;
    if (!le_scratch_words(&work->buffers, LE_WORD_BUFFER, true)) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    work->scan_mode = 0;
    work->dialect = static_cast<uint16_t>(request->dialect);
    session->dict->language = request->language;
    std::memset(request->alt_pool, 0, sizeof request->alt_pool);
    std::memset(request->alt_offsets, 0, sizeof request->alt_offsets);
    work->pool = request->alt_pool;
    work->offsets = request->alt_offsets;
    work->alt_pool_size = LE_POOL_SIZE;
    try {
        session->alt_list = new LeAltList;
        for (auto*& candidate : session->alt_list->candidates)
            candidate = new LeAltCandidate;
        session->entry_text = new char[LE_WORD_BUFFER]();
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    work->alt_list = session->alt_list;
    work->alt_list_marker = 1;
    session->dict->state = 1;
    request->state |= LE_ST_OPEN;
    return LE_DONE;
}

int32_t le_open_dictionary(LeRequest* request) {
    auto* header = static_cast<uint8_t*>(std::calloc(LE_HEADER_SIZE + 1, 1));
    if (!header) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    if (le_create_session(request) != LE_DONE) return le_release(header, LE_FAIL);
    LeSession* session = le_session_of(request);
    LeDict* dict = session->dict;
    if (ModuleLanguage(request->language)) {
        return le_release(header, le_open_ichu(request, session));
    }
    int32_t file = LE_NO_FILE;
    if (le_file_open(request->dict_folder, request->dict_name, &file, LE_OPEN_READ) != LE_DONE)
        return le_release(header, FailOpen(request, dict, LE_ST_OPEN_FAILED));
    dict->file = file;
    int32_t read = 0;
    if (le_file_read(file, LE_HEADER_SIZE, header, &read) != LE_DONE || read != LE_HEADER_SIZE)
        return le_release(header, FailOpen(request, dict, LE_ST_READ_FAILED));
    const auto version = static_cast<int16_t>(le_be16(header + LE_HDR_VERSION));
    if (header[LE_HDR_SIGNATURE] != LE_SIGNATURE ||
        le_be16(header + LE_HDR_FILE_KIND) != LE_FILE_KIND_MAIN || version < LE_MIN_VERSION)
        return le_release(header, FailOpen(request, dict, LE_ST_NOT_DICTIONARY));
    uint8_t language = header[LE_HDR_LANGUAGE];
    if (language == 0) language = LE_LANG_OF_HEADER_0;
    if (request->language == 0) {
        request->language = language;
        dict->language = language;
    }
    if (request->language != language)
        return le_release(header, FailOpen(request, dict, LE_ST_OTHER_LANGUAGE));
    if (request->use_hyph_dict != 0 && request->language != LE_LANG_MORFO &&
        le_open_hyphenator(request, session) != LE_DONE)
        return le_release(header, FailOpen(request, dict, 0));
    dict->format_version = version;
    dict->format_flags = header[LE_HDR_FORMAT_FLAGS];
    const int32_t loaded = le_load_dictionary_tables(file, header, request);
    request->result = loaded;
    if (loaded == LE_FAIL) return le_release(header, FailOpen(request, dict, 0));
    request->dict_dialects = le_be16(header + LE_HDR_DIALECTS);
    request->lang_variants = VariantsOf(request->language);
    request->hyphen_char = '=';
    const uint8_t* variety = header + LE_HDR_VARIETY;
    if (variety[0] == 'E' && variety[1] == 'N' && variety[2] == 'C') request->check_flags |= 0x06;
    if (variety[0] == 'E' && variety[1] == 'N' && variety[2] == 'M') request->check_flags |= 0x07;
    LeWork* work = session->work;
    try {
        if (dict->block_size != 0) work->block_buffer.assign(dict->block_size, 0);
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        return le_release(header, LE_FAIL);
    }
    work->current_block = -1;
    if (request->language == LE_LANG_MORFO && request->ext_paths != 0 &&
        le_start_morfo(request, session) != LE_DONE)
        return le_release(header, LE_FAIL);
    if (request->use_hyph_dict != 0) request->state |= LE_ST_HYPH_IN_USE;
    return le_release(header, LE_DONE);
}

int32_t le_close_session(LeRequest* request) {
    LeSession* session = le_session_of(request);
    if (session) {
        if (le_module_language(request->language) && session->module_library) {
            request->command = LE_CMD_CLOSE;
            le_call_ichu(request, request->word);
        }
        if (request->language == LE_LANG_MORFO) le_stop_morfo(request, session);
        if (session->dict) {
            session->dict->state = 0;
            if (session->dict->file != LE_NO_FILE) le_file_close(session->dict->file);
        }
        if (session->alt_list) {
            for (LeAltCandidate* candidate : session->alt_list->candidates)
                delete candidate;
            delete session->alt_list;
        }
        le_close_hyphenator(session);
        delete[] session->entry_text;
        if (session->work) le_scratch_words(&session->work->buffers, 0, false);
        delete session->dict;
        delete session->work;
        delete[] session->scratch;
        delete session->compound;
        delete session->previous;
        delete session; // the tables go with it
        Unregister(request->session);
    }
    request->session = 0;
    request->state &= static_cast<uint16_t>(~LE_ST_OPEN);
    return LE_DONE;
}
