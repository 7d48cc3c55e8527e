// pre_m13: the preamp of the m13 family. No modelling of its own: it keeps
// and reports its settings on the family's record (the same 2300 bytes and
// defaults as amp_m13, korM13WritePreampDefaults) and passes the audio
// unchanged. Its controls are the family's control list (korM13Controls:
// clean channel 4, normal 106, pre 107, post 250, reverb amount 162 kept as
// the impulse record's mix, amount / 10, type A 180, tone 244..246, output
// 248); read-back goes through the family's korM13GetParameter.
#include <array>
#include <cstddef>
#include <span>

#include "modules/amp/korAmpSpringReverb.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/power/korPowerRecords.h"

struct pre_m13_traits : korTraitsDefaults {
    static constexpr const char* kName = "pre_m13";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_m13_gui";
    using Record = korM13Record;
    static void writeDefaults(Record& r) { korM13WritePreampDefaults(r); }
};

template <typename T, int B>
class pre_m13 : public korModuleFrame<pre_m13<T, B>, pre_m13_traits, T, B> {
    using C = korFrame::Control<pre_m13>;
    static constexpr size_t kControls = std::size(korM13Controls);

public:
    using korModuleFrame<pre_m13<T, B>, pre_m13_traits, T, B>::korModuleFrame;

    static std::span<const C> controlTable() { return {s_table.data(), s_table.size()}; }

    bool OnGetParameter(int32_t id, float* f, int32_t*, bool* b) override {
        return korM13GetParameter(this->record(), id, f, b);
    }

    // The audio passes unchanged.
    void process(korcChannelBuffers*, int32_t, int32_t) override {}

private:
    // One row per control of the family's list: floats stored as given, the
    // reverb amount as its mix, switches as KOR_TRUE or 0.
    static std::array<C, kControls> makeTable() {
        std::array<C, kControls> t{};
        for (size_t i = 0; i < kControls; ++i) {
            const korM13Control& c = korM13Controls[i];
            t[i].id = c.id;
            t[i].kind = c.read == korM13Read::Flag ? korControlKind::Switch : korControlKind::Float;
            t[i].field = c.offset;
            if (c.read == korM13Read::Mix) {
                t[i].store = &korSpringMixStore;
                t[i].read = &korSpringMixRead;
            }
        }
        return t;
    }
    static inline const std::array<C, kControls> s_table = makeTable();
};

KOR_MODULE_REGISTER(pre_m13);
