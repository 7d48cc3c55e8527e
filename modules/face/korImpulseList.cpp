/*
 * Walks a folder tree on disk and turns the sound files in it into ordered list items, each
 * pairing a display text with a relative name. The walk gathers names of every kind of file,
 * already sorted folder by folder; the listing then passes over them once per extension, so that
 * order survives within each group. A separate path goes the other way, from a full path back to a
 * relative name. File system errors end in shorter or empty results here.
 */
#include "modules/face/korImpulseList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "modules/frame/korModuleServices.h"

namespace {

namespace fs = std::filesystem;

// Only `s` is lowered, so `tail` must be given in lower case: "A.WAV" matches ".wav", but nothing
// matches ".WAV".
bool endsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// Names compared without letter case, then byte by byte (a stable order
// whatever order the directory hands them in).
bool nameBefore(const std::string& a, const std::string& b) {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    const bool more = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    // Names equal but for case leave both flags false, and plain `a < b` decides: "A.wav" comes
    // before "a.wav". Without it their order would be left to the sort.
    return less || (!more && a < b);
}

// The files of `dir` (relative names under `prefix`), then its subfolders'.
void collect(const fs::path& dir, const std::string& prefix, std::vector<std::string>& out, int depth) {
    // The top folder is depth 0, so folders down to depth 64 are listed and deeper ones silently
    // skipped.
    if (depth > 64) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    std::vector<std::string> files, folders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        std::error_code kind;
        // Asked first because the two tests below follow links: a linked folder would pass as a
        // directory, and a link to a parent would be walked again and again.
        if (e.is_symlink(kind)) {
            // A link counts as a file when it leads to one; links to folders are not followed.
            if (e.is_regular_file(kind)) files.push_back(name);
        } else if (e.is_directory(kind)) {
            folders.push_back(name);
        } else if (e.is_regular_file(kind)) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end(), nameBefore);
    std::sort(folders.begin(), folders.end(), nameBefore);
    for (const std::string& f : files) out.push_back(prefix + f);
    for (const std::string& d : folders) collect(dir / d, prefix + d + "/", out, depth + 1);
}

}  // namespace

std::string korImpulseShownName(const std::string& name) {
    std::string s;
    s.reserve(name.size() + 8);
    for (char c : name) {
        if (c == '/' || c == '\\')
            s += " | ";
        else
            s += c;
    }
    static const std::string ext = ".ewav";
    // The search resumes where the text was cut, so "a.ewav.ewav" becomes "a".
    for (size_t at = s.find(ext); at != std::string::npos; at = s.find(ext, at)) s.erase(at, ext.size());
    return s;
}

std::vector<korImpulseItem> korListImpulses(const std::string& folder) {
    std::vector<korImpulseItem> items;
    if (folder.empty()) return items;
    std::vector<std::string> names;
    collect(fs::path(folder), std::string(), names, 0);
    const std::string root = (folder.back() == '/' ? folder : folder + "/");
    for (const char* ext : {".ewav", ".wav"}) {
        for (const std::string& name : names) {
            const bool ewav = endsWithNoCase(name, ".ewav");
            // `ext[1]` tells the passes apart: 'e' takes the ".ewav" names, 'w' the ".wav" ones.
            // No name ends in both, so none is listed twice.
            if (ewav != (ext[1] == 'e') || (!ewav && !endsWithNoCase(name, ".wav"))) continue;
            if (!korPathInsideFolder(root + name, folder)) continue;
            items.push_back({korImpulseShownName(name), name});
        }
    }
    return items;
}

std::string korImpulseNameBelow(const std::string& folder, const std::string& path) {
    if (!korPathInsideFolder(path, folder)) return std::string();
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return std::string();
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return std::string();
    const fs::path rel = p.lexically_relative(f);
    // Below "/imp", "/imp/Studio/Close.wav" gives "Studio/Close.wav", while "/other/x.wav" gives
    // "../other/x.wav" and is refused by its first part.
    if (rel.empty() || *rel.begin() == "..") return std::string();
    return rel.generic_string();
}
