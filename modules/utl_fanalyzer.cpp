// Spectrum analyser: passes the signal unchanged and keeps the latest 4096
// samples of each channel in a ring, which the panel fetches (ids 135 and
// 136) on its own timer and analyses itself. The payload keeps the panel's
// four display settings. The rings and the read-out scratch are allocated
// with the module; the audio thread only stores samples.
#include <cstddef>
#include <cstring>
#include <span>

#include "modules/frame/korModuleFrame.h"

struct korFanalyzerRecord {
    float alinearity;  // id 41
    float dbOffset;    // id 50
    int32_t buildMean;  // id 49, 2006 = on
    int32_t slow;       // id 137, 2006 = on
    uint8_t reserved[64];
};
static_assert(sizeof(korFanalyzerRecord) == 80, "the analyser payload is 80 bytes");

namespace fanalyzer {
constexpr int32_t kIdAlinearity = 41, kIdBuildMean = 49, kIdDbOffset = 50, kIdSlow = 137, kIdSamplesLeft = 135,
                  kIdSamplesRight = 136;
constexpr int32_t kRing = 4096;
}  // namespace fanalyzer

struct utl_fanalyzer_traits : korTraitsDefaults {
    static constexpr const char* kName = "utl_fanalyzer";
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    static constexpr const char* kPanel = "utl_fanalyzer_gui";
    using Record = korFanalyzerRecord;
    static void writeDefaults(Record& r) {
        r.alinearity = 6.0f;
        r.dbOffset = 0.0f;
        r.buildMean = 0;
        r.slow = KOR_TRUE;
    }
};

template <typename T, int B>
class utl_fanalyzer : public korModuleFrame<utl_fanalyzer<T, B>, utl_fanalyzer_traits, T, B> {
    using Frame = korModuleFrame<utl_fanalyzer, utl_fanalyzer_traits, T, B>;

public:
    explicit utl_fanalyzer(Ux_miscNativeAccess* engine) : Frame(engine) {
        for (korAlignedBuffer& r : m_ring) r.template grow<T>(fanalyzer::kRing);
        m_scratch.template grow<T>(fanalyzer::kRing);
    }

    static std::span<const korFrame::Control<utl_fanalyzer>> controlTable() {
        using namespace fanalyzer;
        using C = korFrame::Control<utl_fanalyzer>;
        using K = korControlKind;
        using R = korFanalyzerRecord;
        static constexpr C k[] = {
            {.id = kIdAlinearity, .kind = K::Float, .field = offsetof(R, alinearity)},
            {.id = kIdBuildMean, .kind = K::Switch, .field = offsetof(R, buildMean)},
            {.id = kIdDbOffset, .kind = K::Float, .field = offsetof(R, dbOffset)},
            {.id = kIdSlow, .kind = K::Switch, .field = offsetof(R, slow)},
        };
        return k;
    }

    // Both rings start from silence.
    void onPrepare() {
        for (int c = 0; c < 2; ++c) {
            if (T* r = m_ring[c].template data<T>()) std::memset(static_cast<void*>(r), 0, sizeof(T) * fanalyzer::kRing);
            m_index[c] = 0;
        }
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            T* r = m_ring[c].template data<T>();
            if (!r) return;
            int32_t at = m_index[c];
            for (int32_t i = 0; i < frames; ++i) {
                r[at] = s[i];
                if (++at >= fanalyzer::kRing) at = 0;
            }
            m_index[c] = at;
        });
    }

    // The ring of channel 0 (id 135) or 1 (136), under the engine lock:
    // out[0] is the oldest sample (next to be overwritten), out[1] the newest,
    // then ever older ones. Past the ring (count above 4096) the elements come
    // from the scratch as it stands: zeros where it has just grown.
    bool OnGetParameterData(int32_t id, float* out, int32_t count) override {
        using namespace fanalyzer;
        if (id != kIdSamplesLeft && id != kIdSamplesRight) return false;
        if (!out || count < 0) return false;
        if (count > m_scratch.size() && !m_scratch.template grow<T>(count)) return false;
        T* scratch = m_scratch.template data<T>();
        const int32_t c = id == kIdSamplesLeft ? 0 : 1;
        const T* r = m_ring[c].template data<T>();
        const int32_t m = r ? (count < kRing ? count : kRing) : 0;
        for (int32_t i = 0; i < m; ++i) {
            const int32_t at = m_index[c] - i;
            scratch[i] = r[at < 0 ? at + kRing : at];
        }
        for (int32_t j = 0; j < count; ++j) out[j] = static_cast<float>(scratch[j]);
        return true;
    }

private:
    korAlignedBuffer m_ring[2];
    int32_t m_index[2] = {0, 0};  // write position, which is also the read position
    korAlignedBuffer m_scratch;
};

KOR_MODULE_REGISTER(utl_fanalyzer);
