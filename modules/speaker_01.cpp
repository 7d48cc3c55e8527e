// Speaker and cabinet from physical parts: a loudspeaker of a chosen type
// (its equaliser from the speaker model file), its stress distortion, the box
// it sits in (five reflections, three box resonances) and a microphone in
// front of it (one delayed path per speaker, the model's filter stages, an
// off-axis shelf), then a bass and a treble shelf. The input enters at a
// tenth of its level.
//
// The speaker, cabinet and microphone pages edit the record in place; the
// panel then prepares the module again, which rebuilds the chain from it.
#include <cstddef>
#include <span>
#include <type_traits>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcSpeakerModel.h"

struct korSpeakerModuleRecord {
    int32_t speakerType;  // the number in "speakers/model_%d.eq8"
    uint8_t reserved0[16];
    korcCabinetSettings cabinet;  // 20: height, width, depth, speaker count
    uint8_t reserved1[16];
    korcMikingSettings mic;  // 52: distance, cone offset, angle, present, model
    uint8_t reserved2[16];
    float bassDb;                    // 88
    float trebleDb;                  // 92
    korcSpeakerDistSettings stress;  // 96: stress A, stress B, corners, reserved
    uint8_t reserved3[128];
};
static_assert(sizeof(korSpeakerModuleRecord) == 248, "the speaker module record is 248 bytes");
static_assert(offsetof(korSpeakerModuleRecord, cabinet) == 20 && offsetof(korSpeakerModuleRecord, mic) == 52 &&
              offsetof(korSpeakerModuleRecord, bassDb) == 88 && offsetof(korSpeakerModuleRecord, stress) == 96);
static_assert(offsetof(korSpeakerModuleRecord, speakerType) == korcSpeakerTypeOffset &&
              offsetof(korSpeakerModuleRecord, cabinet) == korcSpeakerCabinetOffset,
              "the speaker page finds the type and the cabinet here");

namespace {

constexpr int32_t kIdBass = 150;
constexpr int32_t kIdTreble = 152;
constexpr int32_t kIdStressA = 173;
constexpr int32_t kIdStressB = 174;
constexpr int32_t kIdSpeakerCount = 251;
constexpr int32_t kIdMicModel = 252;
constexpr int32_t kIdMicPresent = 253;
constexpr int32_t kIdWidth = 254;
constexpr int32_t kIdHeight = 255;
constexpr int32_t kIdDepth = 256;

}  // namespace

struct speaker_01_traits : korTraitsDefaults {
    static constexpr const char* kName = "speaker_01";
    static constexpr int32_t kCategory = KOR_CATEGORY_SPEAKERS;
    static constexpr const char* kPanel = "speaker_01_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = korSpeakerModuleRecord;
    static void writeDefaults(Record& r) {
        r.speakerType = 4;
        r.cabinet.height = 0.55f;
        r.cabinet.width = 0.4f;
        r.cabinet.depth = 0.22f;
        r.cabinet.speakerCount = 1;
        r.mic.distanceFromSpeaker = 0.15f;
        r.mic.distanceFromCone = 0.05f;
        r.mic.angle = 0.0f;
        r.mic.microphonePresent = 1;
        r.mic.microphoneModel = 1;
        r.bassDb = 0.0f;
        r.trebleDb = 0.0f;
        r.stress.logDrive = 1.2f;
        r.stress.atanDrive = 2.4f;
        r.stress.logCorner = 0.0f;
        r.stress.atanCorner = 0.0f;
    }
};

template <typename T, int B>
class speaker_01 : public korModuleFrame<speaker_01<T, B>, speaker_01_traits, T, B> {
    using Frame = korModuleFrame<speaker_01, speaker_01_traits, T, B>;

public:
    explicit speaker_01(Ux_miscNativeAccess* engine) : Frame(engine), m_bass(1, T(44100)), m_treble(1, T(44100)) {}

    static std::span<const korFrame::Control<speaker_01>> controlTable() {
        using C = korFrame::Control<speaker_01>;
        using K = korControlKind;
        using R = korSpeakerModuleRecord;
        constexpr auto size = &speaker_01::cabinetSize;
        constexpr auto query = &speaker_01::queryInt;
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .field = offsetof(R, bassDb), .apply = &speaker_01::onShelf},
            {.id = kIdTreble, .kind = K::Float, .field = offsetof(R, trebleDb), .apply = &speaker_01::onShelf},
            {.id = kIdStressA, .kind = K::Float, .field = offsetof(R, stress.logDrive), .apply = &speaker_01::onStress},
            {.id = kIdStressB, .kind = K::Float, .field = offsetof(R, stress.atanDrive), .apply = &speaker_01::onStress,
             .along = &speaker_dist<T, B>::atanDriveMove},
            {.id = kIdSpeakerCount, .kind = K::Command, .command = &speaker_01::refuse, .getter = query},
            {.id = kIdMicModel, .kind = K::Command, .command = &speaker_01::refuse, .getter = query},
            {.id = kIdMicPresent, .kind = K::ReadBool, .readout = &speaker_01::micPresent},
            {.id = kIdWidth, .kind = K::ReadFloat, .readout = size},
            {.id = kIdHeight, .kind = K::ReadFloat, .readout = size},
            {.id = kIdDepth, .kind = K::ReadFloat, .readout = size},
        };
        return k;
    }

    // The pages edit the record in place. The speaker page takes the whole
    // record: the speaker type at byte 0 and the cabinet (its speaker count)
    // at byte 20.
    void OnTweakMiking(Ux_korTweakPage* page, int32_t) override {
        if (page) page->setStruct(&this->m_record.mic);
    }
    void OnTweakSpeakers(Ux_korTweakPage* page, int32_t) override {
        if (page) page->setStruct(&this->m_record);
    }
    void OnTweakCabinetBox(Ux_korTweakPage* page, int32_t) override {
        if (page) page->setStruct(&this->m_record.cabinet);
    }

    void onPrepare() {
        const auto& r = this->m_record;
        const T rate = static_cast<T>(this->getSampleRate());
        const struct {
            korcGenfilter<T, B>& f;
            T hz;
            float db;
            int kind;
        } shelves[] = {{m_bass, T(80), r.bassDb, 2}, {m_treble, T(4150), r.trebleDb, 3}};
        for (const auto& s : shelves) {
            s.f.setSampleRate(rate);
            s.f.setFrequency(s.hz);
            s.f.setType(s.kind);
            s.f.setQ(T(0.25));
            s.f.setGain(static_cast<T>(sanitizeSample(s.db)));
        }
        const float f = this->getSampleRate();
        m_model.loadModel(f, r.speakerType);
        m_model.cabinet.setup(f, r.cabinet);
        m_model.mic.setup(f, r.mic, r.cabinet);
        m_model.distortion.setupLogStage(static_cast<T>(f), r.stress);
        m_model.distortion.setupAtanStage(static_cast<T>(f), r.stress);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t nch = channels < 2 ? 1 : 2;
        for (int c = 0; c < nch; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            // The stress stage's moving step only while a stress moves.
            const auto run = [&](auto moving) {
                for (int32_t i = 0; i < frames; ++i) {
                    T v = m_model.template tick<decltype(moving)::value>(static_cast<float>(x[i] * T(0.1)), c);
                    v = m_bass.tickFirstOrder(v, c);
                    x[i] = m_treble.tickFirstOrder(v, c);
                }
            };
            if (m_model.distortion.moving()) run(std::true_type{});
            else run(std::false_type{});
        }
    }

private:
    void onShelf(int32_t id) { (id == kIdBass ? m_bass : m_treble).setGain(static_cast<T>(this->usedFloat(id))); }
    // Set up at prepare; while the module runs a change retunes the stage
    // (its state stays) and a move reads the curve from the curve itself.
    void onStress(int32_t id) {
        m_model.distortion.setDrive(id == kIdStressA, static_cast<T>(this->getSampleRate()), this->m_record.stress,
                                    this->controlsMove(), this->controlMoving(id));
    }
    bool refuse(int32_t, float, int32_t, bool) { return false; }
    bool queryInt(int32_t id, float*, int32_t* i, bool*) {
        if (i) *i = id == kIdSpeakerCount ? this->m_record.cabinet.speakerCount : this->m_record.mic.microphoneModel;
        return false;
    }
    float micPresent(int32_t) { return this->m_record.mic.microphonePresent == 1 ? 1.0f : 0.0f; }
    float cabinetSize(int32_t id) {
        const auto& c = this->m_record.cabinet;
        const float v = id == kIdWidth ? c.width : (id == kIdHeight ? c.height : c.depth);
        return sanitizeSample(v) * 100.0f;
    }

    speaker_model<T, B> m_model;
    korcGenfilter<T, B> m_bass;
    korcGenfilter<T, B> m_treble;
};

KOR_MODULE_REGISTER(speaker_01);
