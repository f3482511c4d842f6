#include "game/host/crash_log.hpp"

#include <atomic>
#include <cstring>
#include <ctime>

namespace mr {

namespace {

constexpr size_t kSessionTextMax = 199;

std::string g_session_text;

// The crash context: two fixed buffers of atomic bytes, one of them published, each with a
// sequence number that is odd while its buffer is being written. The main thread writes a new
// text into the unpublished buffer and then publishes it; a reader on any thread copies the
// published buffer and keeps the copy only when that buffer's sequence number was even and
// unchanged around the copy. Every shared byte is an atomic, so no read races with a write in
// the language's terms, and a torn copy is never handed out.
struct CrashText {
    std::atomic<unsigned> sequence{0};
    std::atomic<char> bytes[kSessionTextMax + 1] = {};
};
CrashText g_crash_text[2];
std::atomic<int> g_crash_index{-1};

void publish_crash_session_text(std::string_view text) {
    const int current = g_crash_index.load(std::memory_order_relaxed);
    CrashText& next = g_crash_text[current == 0 ? 1 : 0];
    const unsigned sequence = next.sequence.load(std::memory_order_relaxed);
    next.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const size_t n = text.size() < kSessionTextMax ? text.size() : kSessionTextMax;
    for (size_t i = 0; i < n; ++i) next.bytes[i].store(text[i], std::memory_order_relaxed);
    next.bytes[n].store('\0', std::memory_order_relaxed);
    next.sequence.store(sequence + 2, std::memory_order_release);
    g_crash_index.store(current == 0 ? 1 : 0, std::memory_order_release);
}

}  // namespace

std::string stopped_box_text(std::string_view what, std::string_view game_file) {
    std::string text = "mr_view stopped: " + std::string(what);
    if (!game_file.empty()) {
        text += "\n\nThe game file " + std::string(game_file) +
                " could not be read as the game expects it. The disc image, or the game files the launcher "
                "copied from it, may be damaged: run the launcher's disc check again.";
    }
    return text + "\n\nDetails were written to mr_view_crash.log beside the executable.";
}

std::filesystem::path crash_log_path(const std::filesystem::path& program_path) {
    using String = std::filesystem::path::string_type;
    String text = program_path.native();
    const auto dot = text.rfind(static_cast<String::value_type>('.'));
    if (dot != String::npos) text.resize(dot);
    std::filesystem::path result(text);
    result += "_crash.log";
    return result;
}

std::string session_text_for(const SessionPosition& p) {
    char text[kSessionTextMax + 1];
    if (p.mission_running) {
        if (p.stage >= 51 && p.stage <= 99) {
            std::snprintf(text, sizeof text, "simulator program %d (stage %d), in mission", p.program,
                          p.stage);
        } else {
            std::snprintf(text, sizeof text, "round %d mission %d (stage %d), in mission", p.round + 1,
                          p.mission, p.stage);
        }
    } else if (p.phase == 3) {
        std::snprintf(text, sizeof text, "campaign menus, round %d mission %d", p.round + 1, p.mission);
    } else {
        static constexpr const char* kPhaseWords[] = {"boot",           "logos",   "title",
                                                      "campaign menus", "mission", "exit"};
        const char* word = p.phase >= 0 && p.phase <= 5 ? kPhaseWords[p.phase] : "";
        std::snprintf(text, sizeof text, "%s", word);
    }
    return text;
}

const std::string& session_text() { return g_session_text; }

bool update_session_line(const SessionPosition* position, std::FILE* out) {
    if (!position) return false;
    std::string text = session_text_for(*position);
    if (text == g_session_text) return false;
    g_session_text = std::move(text);
    publish_crash_session_text(g_session_text);
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    std::fprintf(out, "session %02d:%02d:%02d: %s\n", local ? local->tm_hour : 0, local ? local->tm_min : 0,
                 local ? local->tm_sec : 0, g_session_text.c_str());
    std::fflush(out);
    return true;
}

size_t read_crash_session_text(char* buffer, size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int index = g_crash_index.load(std::memory_order_acquire);
        if (index < 0) return 0;
        const CrashText& text = g_crash_text[index];
        const unsigned before = text.sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;  // being written: the other buffer is published soon
        size_t length = 0;
        while (length + 1 < size && length < kSessionTextMax) {
            const char c = text.bytes[length].load(std::memory_order_relaxed);
            if (c == '\0') break;
            buffer[length++] = c;
        }
        buffer[length] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (text.sequence.load(std::memory_order_relaxed) == before) return length;
    }
    // Texts kept changing under every copy: no text rather than a mix of two.
    buffer[0] = '\0';
    return 0;
}

}  // namespace mr
