// The processor description written at the head of "performance.ini":
// the processor's name, its identifier and the platform, as this machine
// reports them (/proc/cpuinfo and uname).
#pragma once
#include <string>

struct korProcessorInfo {
    std::string name;        // "Error" when it cannot be read
    std::string identifier;  // empty when it cannot be read
    std::string platform;    // system and machine, e.g. "Linux x86_64"
};

// Reads this machine's description.
korProcessorInfo korReadProcessorInfo();
// The name and identifier from the text of /proc/cpuinfo: the first
// processor's "model name" (or "Processor"/"cpu model"), and
// "<vendor> Family <f> Model <m> Stepping <s>" from its fields (only the
// fields present; empty when there are none).
korProcessorInfo korParseCpuInfo(const std::string& cpuinfo);
