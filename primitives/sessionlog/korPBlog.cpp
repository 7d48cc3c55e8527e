#include "primitives/sessionlog/korPBlog.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "primitives/sessionlog/korLogInternal.h"

namespace {
bool appendText(const std::string& path, const char* text, size_t n) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;  // the row is dropped; nothing re-enters the log
    const bool ok = std::fwrite(text, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

std::string headText(const std::string& title) {
    std::string escaped;
    for (char c : title) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    const korLogToolkitInfo tk = korLogGetToolkitInfo();
    // printf size prefix of the 64-bit integer type ("l" or "ll").
    std::string prefix = PRId64;
    if (!prefix.empty()) prefix.pop_back();
    const uint16_t probe = 1;
    const bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;

    std::string h;
    char buf[1024];
    h += "<html>\n";
    h += "<head>\n";
    h += "<title>" + escaped + " session log</title>\n";
    h += "<style type=\"text/css\">";
    h += "td { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n";
    h += "pre { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n";
    h += ".small_white { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #ffffff }\n";
    h += ".small_black { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #000000 }\n";
    h += "</style>\n";
    h += "</head>\n";
    h += "<body>\n";
    std::snprintf(buf, sizeof buf, "Sizeof wxLongLong = %d<br>", static_cast<int>(sizeof(int64_t)));
    h += buf;
    std::snprintf(buf, sizeof buf, "Sizeof wxLongLong_t = %d<br>", static_cast<int>(sizeof(long long)));
    h += buf;
    std::snprintf(buf, sizeof buf, "wxLongLongFmtSpec in = %s<br>", prefix.c_str());
    h += buf;
    std::snprintf(buf, sizeof buf, "Sizeof long = %d<br>", static_cast<int>(sizeof(long)));
    h += buf;
    std::snprintf(buf, sizeof buf, "_INTEGRAL_MAX_BITS = %d<br>", static_cast<int>(sizeof(intmax_t) * 8));
    h += buf;
    std::snprintf(buf, sizeof buf, "Sizeof wxChar = %d<br>", static_cast<int>(tk.charSize));
    h += buf;
    std::snprintf(buf, sizeof buf, "Sizeof wchar_t = %d<br>", static_cast<int>(sizeof(wchar_t)));
    h += buf;
    h += little ? "Architecture is Little Endian.<br>" : "Architecture is Big Endian.<br>";
    h += "Os is: " + tk.osDescription + "<br>";
    std::snprintf(buf, sizeof buf, "Platform is: #%d (%x.%x)<br>", static_cast<int>(tk.osId),
                  static_cast<unsigned>(tk.osMajor), static_cast<unsigned>(tk.osMinor));
    h += buf;
    h += tk.versionText;
    h += "<br>";
    h += "Processor: ";
    h += korLogProcessorName();
    h += "<br>";
    h += "<br>";
    h += "<table border=\"1\" style=\"border-collapse: collapse\" cellpadding=\"0\" cellspacing=\"0\" "
         "bordercolor=\"#111111\" width=\"1150\">";
    h += "<tr><td>";
    return h;
}
}  // namespace

std::string korLogNormalisePath(const std::string& path) {
    namespace fs = std::filesystem;
    std::string p = path;
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home) p = std::string(home) + p.substr(1);
    }
    if (p.empty()) return p;
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    if (ec) abs = fs::path(p);
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec) canon = abs.lexically_normal();
    return canon.string();
}

korPBlog::korPBlog(const std::string& title, const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    korLogDetail::markCreated();
    m_path = korLogNormalisePath(path);
    if (!korLogIsEnabled()) return;
    FILE* f = std::fopen(m_path.c_str(), "wb");
    if (!f) return;
    korLogSetLogLevel(0xFFFFFFFFu);
    const std::string head = headText(title);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    korLogSetVerbose(true);
}

korPBlog::~korPBlog() {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    if (!korLogIsEnabled()) return;
    static const char foot[] =
        "</td></tr></table>"
        "<br>The log file was closed properly because this very line was written in the destructor.<br><br>"
        "</body>\n"
        "</html>\n";
    appendText(m_path, foot, sizeof foot - 1);
}

void korPBlog::DoLog(uint32_t level, const char* text, time_t) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    if (!text) text = "";
    if (level < 20) {
        korLogDetail::setMessage(text);
        text = korLogDetail::formatRow("Unknown", 0, level);
        if (!text) return;
    }
    char self[64];
    std::snprintf(self, sizeof self, "PBLog this: 0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(this));
    static const char marker[] = "THIS_OF_PBLOG";
    const size_t markerLen = sizeof marker - 1;
    std::string out;
    const std::string_view in(text);
    size_t pos = 0;
    for (;;) {
        const size_t hit = in.find(marker, pos);
        if (hit == std::string_view::npos) break;
        out.append(in.substr(pos, hit - pos));
        out.append(self);
        pos = hit + markerLen;
    }
    out.append(in.substr(pos));
    appendText(m_path, out.data(), out.size());
}

korPBlog* korLogStartSession(const std::string& title, const std::string& path) {
    korLogEnableLogging(true);
    auto* log = new korPBlog(title, path);
    delete korLogSetActiveTarget(log);
    korLogSetVerbose(true);
    return log;
}

void korLogStopSession() {
    korLogFlushAudioThreadLines();
    korLogEnableLogging(false);
}

void korLogCloseSession() { delete korLogSetActiveTarget(nullptr); }
