// One passive tone stack as a tool module: three knobs and the tone-stack
// record, whose circuit the tone-stack page picks. The knobs reach the
// working tone stack at once; the whole record (the circuit with it) at the
// next prepare, which the panel runs when its page closes.
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcTonestack.h"

struct korUtlTonestackRecord {
    korcTonestackSettings settings;
    uint8_t reserved[64];
};
static_assert(sizeof(korUtlTonestackRecord) == 212, "the tone-stack payload is 212 bytes");

namespace utlstack {
constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3;
}

struct utl_tonestack_traits : korTraitsDefaults {
    static constexpr const char* kName = "utl_tonestack";
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr const char* kPanel = "utl_tonestack_gui";
    using Record = korUtlTonestackRecord;
    // The other record fields and the reserved bytes keep what they hold.
    static void writeDefaults(Record& r) {
        r.settings.bass = r.settings.mid = r.settings.treble = r.settings.spare1 = 5.0f;
        r.settings.circuitId = 1;
    }
};

template <typename T, int B>
class utl_tonestack : public korModuleFrame<utl_tonestack<T, B>, utl_tonestack_traits, T, B> {
    using Frame = korModuleFrame<utl_tonestack, utl_tonestack_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<utl_tonestack>> controlTable() {
        using namespace utlstack;
        using C = korFrame::Control<utl_tonestack>;
        using K = korControlKind;
        using R = korUtlTonestackRecord;
        constexpr auto a = &utl_tonestack::onKnob;
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .field = offsetof(R, settings.bass), .apply = a},
            {.id = kIdMid, .kind = K::Float, .field = offsetof(R, settings.mid), .apply = a},
            {.id = kIdTreble, .kind = K::Float, .field = offsetof(R, settings.treble), .apply = a},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        dialog.addTonestack(&this->m_record.settings, "Tonestack", 0, -1, -1);
        ++dialog.iCurrentColumn;
        return 1;
    }
    void OnTweakTonestack(Ux_korTweakPage* page, int32_t) override {
        if (page) page->setStruct(&this->m_record.settings);
    }

    void onPrepare() { m_tonestack.setStruct(static_cast<T>(this->getSampleRate()), &this->m_record.settings); }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) s[i] = m_tonestack.tick(s[i], c);
        });
    }

private:
    void onKnob(int32_t id) {
        const T v = static_cast<T>(this->usedFloat(id));
        if (id == utlstack::kIdBass)
            m_tonestack.setBass(v);
        else if (id == utlstack::kIdMid)
            m_tonestack.setMid(v);
        else
            m_tonestack.setTreble(v);
    }

    korcTonestack<T, B> m_tonestack;
};

KOR_MODULE_REGISTER(utl_tonestack);
