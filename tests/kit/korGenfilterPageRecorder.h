// A filter page that records what a module's OnTweakGenfilter hands it: the
// record, the live section, the band number and the page flags (setStruct
// alone records the record).
#pragma once
#include <cstdint>
#include <vector>

#include "modules/frame/korModuleFrame.h"

struct korGenfilterPageRecorder : Ux_korGenfilterPage {
    std::vector<void*> records, lives;
    std::vector<int32_t> numbers, flags;
    void setStruct(void* r) override { records.push_back(r); }
    void setGenfilter(korcFilterSettings* r, korcGenfilter<float, 0>* live, int32_t n, int32_t f) override {
        records.push_back(r), lives.push_back(live), numbers.push_back(n), flags.push_back(f);
    }
    void setGenfilter(korcFilterSettings* r, korcGenfilter<double, 1>* live, int32_t n, int32_t f) override {
        records.push_back(r), lives.push_back(live), numbers.push_back(n), flags.push_back(f);
    }
};
