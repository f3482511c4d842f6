#include "game/host/crash_log.hpp"

#include <atomic>
#include <cstring>
#include <ctime>

namespace mr {

namespace {

constexpr size_t kSessionTextMax = 199;

std::string g_session_text;

// The crash context: two fixed buffers, one of them published. A new text is written into the
// unpublished one, then published; the generation counter lets a reader notice a write that ran
// while it copied.
char g_crash_text[2][kSessionTextMax + 1];
std::atomic<int> g_crash_index{-1};
std::atomic<unsigned> g_crash_generation{0};

void publish_crash_session_text(std::string_view text) {
    const int current = g_crash_index.load(std::memory_order_relaxed);
    const int next = current == 0 ? 1 : 0;
    g_crash_generation.fetch_add(1, std::memory_order_acq_rel);
    const size_t n = text.size() < kSessionTextMax ? text.size() : kSessionTextMax;
    std::memcpy(g_crash_text[next], text.data(), n);
    g_crash_text[next][n] = '\0';
    g_crash_index.store(next, std::memory_order_release);
}

}  // namespace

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
            std::snprintf(text, sizeof text, "simulator program %d (stage %d), in mission", p.program, p.stage);
        } else {
            std::snprintf(text, sizeof text, "round %d mission %d (stage %d), in mission", p.round + 1, p.mission,
                          p.stage);
        }
    } else if (p.phase == 3) {
        std::snprintf(text, sizeof text, "campaign menus, round %d mission %d", p.round + 1, p.mission);
    } else {
        static constexpr const char* kPhaseWords[] = {"boot", "logos", "title", "campaign menus", "mission", "exit"};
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
    size_t length = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const unsigned generation = g_crash_generation.load(std::memory_order_acquire);
        const int index = g_crash_index.load(std::memory_order_acquire);
        if (index < 0) return 0;
        const char* text = g_crash_text[index];
        length = 0;
        while (length + 1 < size && length < kSessionTextMax && text[length] != '\0') {
            buffer[length] = text[length];
            ++length;
        }
        buffer[length] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_crash_generation.load(std::memory_order_relaxed) == generation) break;
    }
    return length;
}

}  // namespace mr
