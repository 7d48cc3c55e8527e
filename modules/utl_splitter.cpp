// The signal splitter and merger: utl_splitter_a opens chain A,
// utl_splitter_b opens chain B, utl_splitter_merge mixes both back into the
// main signal. The routing is the chain runner's; these modules carry the
// shared property record (mix, two pans, chain-B polarity) as their preset
// payload, and the merger turns it into six gains and mixes.
#include <cstring>
#include <memory>
#include <vector>

#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// Control ids of the merger.
constexpr int32_t kIdPolarity = 19;
constexpr int32_t kIdMix = 141;
constexpr int32_t kIdPanA = 230;
constexpr int32_t kIdPanB = 231;

// The property record as stored: mix (percent of chain B), pan of chain A,
// pan of chain B (0 left, 50 centre, 100 right), chain-B polarity (2006 =
// inverted), 64 reserved bytes. Little-endian.
constexpr int32_t kRecordSize = 80;
struct korSplitterRecord {
    float mix = 50.0f;
    float panA = 50.0f;
    float panB = 50.0f;
    int32_t polarity = 0;
    uint8_t reserved[64] = {};
};
static_assert(sizeof(korSplitterRecord) == kRecordSize, "the splitter record is 80 bytes");

template <int B>
struct korSplitterNames;
template <>
struct korSplitterNames<0> {
    static constexpr const char* prepare = "utl_splitter_a<float, 0>::OnPrepare";
};
template <>
struct korSplitterNames<1> {
    static constexpr const char* prepare = "utl_splitter_a<double, 1>::OnPrepare";
};

}  // namespace

template <typename T, int B>
class utl_splitter_a : public korcModuleCore<T, B> {
public:
    explicit utl_splitter_a(Ux_miscNativeAccess* engine) : korcModuleCore<T, B>(engine) {}

    const char* getName() override { return "utl_splitter_a"; }
    int32_t getCategory() override { return KOR_CATEGORY_TOOLS; }
    int32_t getSplitterType() override { return 1; }
    // The panels belong to the editor layer, which builds them for the
    // engine's chain editor; the module itself has none to offer here.
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }

    void OnPrepare() override {
        KOR_LOG_SCOPE(korSplitterNames<B>::prepare);
        this->setParameterFloat(kIdPanA, sanitizeSample(m_record.panA));
        this->setParameterFloat(kIdPanB, sanitizeSample(m_record.panB));
        this->setParameterFloat(kIdMix, sanitizeSample(m_record.mix));
        this->setParameterBool(kIdPolarity, m_record.polarity == KOR_TRUE);
    }

    int32_t getPresetSize() override { return kRecordSize; }

    int32_t OnSetPreset(const void* payload, int32_t size) override {
        if (!payload) {
            m_record.mix = 50.0f;
            m_record.panA = 50.0f;
            m_record.panB = 50.0f;
            m_record.polarity = 0;
            return 1;
        }
        uint8_t bytes[kRecordSize];
        writeRecord(bytes);
        const int32_t n = size < kRecordSize ? (size > 0 ? size : 0) : kRecordSize;
        std::memcpy(bytes, payload, static_cast<size_t>(n));
        m_record.mix = korGetLE<float>(bytes + 0);
        m_record.panA = korGetLE<float>(bytes + 4);
        m_record.panB = korGetLE<float>(bytes + 8);
        m_record.polarity = korGetLE<int32_t>(bytes + 12);
        std::memcpy(m_record.reserved, bytes + 16, sizeof m_record.reserved);
        return 1;
    }

    std::unique_ptr<uint8_t[]> OnGetPreset() override {
        std::unique_ptr<uint8_t[]> out(new uint8_t[kRecordSize]);
        writeRecord(out.get());
        return out;
    }

protected:
    void writeRecord(uint8_t* bytes) const {
        korPutLE<float>(bytes + 0, m_record.mix);
        korPutLE<float>(bytes + 4, m_record.panA);
        korPutLE<float>(bytes + 8, m_record.panB);
        korPutLE<int32_t>(bytes + 12, m_record.polarity);
        std::memcpy(bytes + 16, m_record.reserved, sizeof m_record.reserved);
    }

    korSplitterRecord m_record;
};

template <typename T, int B>
class utl_splitter_b : public utl_splitter_a<T, B> {
public:
    explicit utl_splitter_b(Ux_miscNativeAccess* engine) : utl_splitter_a<T, B>(engine) {}
    const char* getName() override { return "utl_splitter_b"; }
    int32_t getSplitterType() override { return 2; }
};

template <typename T, int B>
class utl_splitter_merge : public utl_splitter_a<T, B> {
public:
    explicit utl_splitter_merge(Ux_miscNativeAccess* engine) : utl_splitter_a<T, B>(engine) {}
    const char* getName() override { return "utl_splitter_merge"; }
    int32_t getSplitterType() override { return 3; }

    bool OnSetParameter(int32_t id, float value, int32_t, bool boolValue) override {
        switch (id) {
            case kIdMix: this->m_record.mix = value; break;
            case kIdPanA: this->m_record.panA = value; break;
            case kIdPanB: this->m_record.panB = value; break;
            case kIdPolarity: this->m_record.polarity = boolValue ? KOR_TRUE : 0; break;
            default: return false;
        }
        computeGains();
        return true;
    }

    bool OnGetParameter(int32_t id, float* fOut, int32_t*, bool* bOut) override {
        switch (id) {
            case kIdMix: if (fOut) *fOut = sanitizeSample(this->m_record.mix); return true;
            case kIdPanA: if (fOut) *fOut = sanitizeSample(this->m_record.panA); return true;
            case kIdPanB: if (fOut) *fOut = sanitizeSample(this->m_record.panB); return true;
            case kIdPolarity: if (bOut) *bOut = this->m_record.polarity == KOR_TRUE; return true;
            default: return false;
        }
    }

    void mergeChains(korcChannelBuffers* chainA, korcChannelBuffers* chainB, korcChannelBuffers* output,
                     int32_t frames, int32_t channels) override {
        if (!chainA || !chainB || !output || frames <= 0 || channels < 1) return;
        if (channels == 1) {
            mix(chainA->buffers[0], chainB->buffers[0], output->buffers[0], frames, m_gainAMono, m_gainBMono);
            return;
        }
        mix(chainA->buffers[0], chainB->buffers[0], output->buffers[0], frames, m_gainALeft, m_gainBLeft);
        mix(chainA->buffers[1], chainB->buffers[1], output->buffers[1], frames, m_gainARight, m_gainBRight);
    }

private:
    static void mix(const korAlignedBuffer& a, const korAlignedBuffer& b, korAlignedBuffer& out, int32_t frames,
                    float gainA, float gainB) {
        const T* x = a.template data<T>();
        const T* y = b.template data<T>();
        T* z = out.template data<T>();
        if (!x || !y || !z) return;
        const T ga = static_cast<T>(gainA);
        const T gb = static_cast<T>(gainB);
        for (int32_t i = 0; i < frames; ++i) z[i] = x[i] * ga + y[i] * gb;
    }

    void computeGains() {
        const float m = sanitizeSample(this->m_record.mix) * 0.01f;
        const float wA = 1.0f - m;
        const float wB = this->m_record.polarity == KOR_TRUE ? -m : m;
        const float pA = sanitizeSample(this->m_record.panA) / 50.0f;
        const float pB = sanitizeSample(this->m_record.panB) / 50.0f;
        m_gainALeft = (2.0f - pA) * wA;
        m_gainARight = pA * wA;
        m_gainAMono = wA;
        m_gainBLeft = (2.0f - pB) * wB;
        m_gainBRight = pB * wB;
        m_gainBMono = wB;
    }

    float m_gainALeft = 0.5f;
    float m_gainARight = 0.5f;
    float m_gainAMono = 0.5f;
    float m_gainBLeft = 0.5f;
    float m_gainBRight = 0.5f;
    float m_gainBMono = 0.5f;
};

namespace {

template <template <typename, int> class M>
korcModuleCore<float, 0>* korCreateSplitterF(Ux_miscNativeAccess* engine) {
    return new (std::nothrow) M<float, 0>(engine);
}
template <template <typename, int> class M>
korcModuleCore<double, 1>* korCreateSplitterD(Ux_miscNativeAccess* engine) {
    return new (std::nothrow) M<double, 1>(engine);
}

}  // namespace

void utl_splitter_a_register(std::vector<MODULE_CORE_INFO>& catalogue) {
    catalogue.push_back({"utl_splitter_a", KOR_CATEGORY_TOOLS, &korCreateSplitterF<utl_splitter_a>,
                         &korCreateSplitterD<utl_splitter_a>, false});
}
void utl_splitter_b_register(std::vector<MODULE_CORE_INFO>& catalogue) {
    catalogue.push_back({"utl_splitter_b", KOR_CATEGORY_TOOLS, &korCreateSplitterF<utl_splitter_b>,
                         &korCreateSplitterD<utl_splitter_b>, false});
}
void utl_splitter_merge_register(std::vector<MODULE_CORE_INFO>& catalogue) {
    catalogue.push_back({"utl_splitter_merge", KOR_CATEGORY_TOOLS, &korCreateSplitterF<utl_splitter_merge>,
                         &korCreateSplitterD<utl_splitter_merge>, true});
}
REGISTER_CORE(utl_splitter_a);
REGISTER_CORE(utl_splitter_b);
REGISTER_CORE(utl_splitter_merge);

template class utl_splitter_a<float, 0>;
template class utl_splitter_a<double, 1>;
template class utl_splitter_b<float, 0>;
template class utl_splitter_b<double, 1>;
template class utl_splitter_merge<float, 0>;
template class utl_splitter_merge<double, 1>;
