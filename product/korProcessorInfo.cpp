/*
 * Turns the text of /proc/cpuinfo into a name and an identifier and adds the platform from uname.
 * korReadProcessorInfo fetches the text and korParseCpuInfo works on that text alone, so it runs
 * on any input. A file that cannot be opened counts as empty text, which gives the name "Error"
 * and no identifier.
 */
#include "product/korProcessorInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "primitives/korTextFile/korTextFile.h"

namespace {

// The first value of key in the first processor's block.
bool field(const std::string& cpuinfo, const char* key, std::string& value) {
    std::istringstream in(cpuinfo);
    std::string line;
    bool seenProcessor = false;
    while (std::getline(in, line)) {
        if (korTrim(line).empty()) {
            if (seenProcessor) return false;  // end of the first block
            continue;
        }
        seenProcessor = true;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The whole key must match, so asking for "model" passes over the "model name" line.
        if (korTrim(line.substr(0, colon)) != key) continue;
        value = korTrim(line.substr(colon + 1));
        return true;
    }
    return false;
}

}  // namespace

korProcessorInfo korParseCpuInfo(const std::string& cpuinfo) {
    korProcessorInfo info;
    std::string name;
    if (field(cpuinfo, "model name", name) || field(cpuinfo, "Processor", name) || field(cpuinfo, "cpu model", name))
        info.name = name;
    else
        info.name = "Error";

    std::string vendor, family, model, stepping;
    // Results are ignored from here on: a missing field leaves its string empty, and add skips it.
    field(cpuinfo, "vendor_id", vendor);
    std::string id = vendor;
    auto add = [&id](const char* label, const std::string& v) {
        if (v.empty()) return;
        // No leading space without a vendor: family 6 alone gives "Family 6".
        if (!id.empty()) id += ' ';
        id += label;
        id += ' ';
        id += v;
    };
    field(cpuinfo, "cpu family", family);
    field(cpuinfo, "model", model);
    field(cpuinfo, "stepping", stepping);
    add("Family", family);
    add("Model", model);
    add("Stepping", stepping);
    info.identifier = id;
    return info;
}

korProcessorInfo korReadProcessorInfo() {
    std::string text;
    {
        std::ifstream f("/proc/cpuinfo");
        if (f) {
            // Copied as a stream to its end, since files in /proc report a size of 0.
            std::stringstream s;
            s << f.rdbuf();
            text = s.str();
        }
    }
    korProcessorInfo info = korParseCpuInfo(text);
    utsname u{};
    if (uname(&u) == 0)
        info.platform = std::string(u.sysname) + " " + u.machine;
    else
        info.platform = "Unknown";
    return info;
}
