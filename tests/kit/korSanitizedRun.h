// The sanitizers' run (the CI sets KOR_SANITIZED_RUN): the big tables play a
// shorter set of their cases there.
#pragma once
#include <cstdlib>

inline bool korSanitizedRun() {
    const char* v = std::getenv("KOR_SANITIZED_RUN");
    return v && *v && *v != '0';
}
