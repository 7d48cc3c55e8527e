// Chorus pedal: each channel through one modulated delay voice (a sine LFO
// sweeps the read position, negative feedback into the line), a three-
// section colouring filter on the delayed signal and a dry/wet blend. The
// right voice's LFO runs ahead by the stereo width.
#include <cstddef>
#include <span>
#include <type_traits>

#include "modules/frame/korModuleFrame.h"
#include "modules/modulation/korChorusBlock.h"
#include "primitives/korModeling/korcChorus.h"
#include "primitives/korModeling/korcTonestack.h"

// Runs one delay voice per channel, in place on the buffers, with all settings kept in one record.
// A control change is read from the record by onControl and handed to both voices, while onPrepare
// gives each voice the sample rate and the record as a whole. The audio loop in process reads only
// the voices, not the record, so a stored value has no effect on the sound until one of those two
// has passed it on.
struct korChorusRecord {
    korChorusBlock block;  // the voices' parameter block (the tone stack unused here)
    uint8_t reserved[32];
};
// The 32 reserved bytes leave 352 for the block (384 - 32), so a block that grows stops the build
// unless reserved shrinks by as much.
static_assert(sizeof(korChorusRecord) == 384, "the chorus record is 384 bytes");

namespace {
constexpr int32_t kIdDelay = kIdChorusDelay;
constexpr int32_t kIdMix = kIdChorusMix;
constexpr int32_t kIdFeedback = kIdChorusFeedback;
constexpr int32_t kIdSpeed = kIdChorusSpeed;
constexpr int32_t kIdDepth = kIdChorusDepth;
constexpr int32_t kIdWidth = kIdChorusWidth;
constexpr int32_t kIdColour = kIdChorusColour;
}  // namespace

struct chorus_traits : korStompboxTraits {
    static constexpr const char* kName = "chorus";
    static constexpr const char* kPanel = "chorus_gui";
    using Record = korChorusRecord;
    // Fields not assigned here, the reserved bytes among them, keep what the caller left in them.
    static void writeDefaults(Record& record) {
        korChorusBlock& r = record.block;
        r.speed = 0.1f;
        r.depth = 2.0f;
        r.feedback = 4.0f;
        r.delayMs = 20.0f;
        r.maxDelayMs = 200.0f;
        r.stereoWidth = 9.0f;
        r.mix = 90.0f;
        r.colour = 5.0f;
        r.colouring[0].filter = {278.0f, 6.0f, 0.5f, 0.0f, 2};
        r.colouring[1].filter = {1678.0f, 16.0f, 0.5f, 0.0f, 3};
        r.colouring[2].filter = {5678.0f, 0.0f, 0.7f, 0.0f, 4};
    }
};

template <typename T, int B>
class chorus : public korModuleFrame<chorus<T, B>, chorus_traits, T, B> {
    using Frame = korModuleFrame<chorus, chorus_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<chorus>> controlTable() {
        using C = korFrame::Control<chorus>;
        using K = korControlKind;
        using R = korChorusRecord;
        // One hook serves all the controls; the id it is called with selects the setter.
        constexpr auto apply = &chorus::onControl;
        // Static, because the returned span points into this table after the call ends.
        static constexpr C k[] = {
            {.id = kIdDelay, .kind = K::Float, .field = offsetof(R, block.delayMs), .apply = apply},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, block.mix), .apply = apply, .smooth = korSmooth::Linear},
            {.id = kIdFeedback, .kind = K::Float, .field = offsetof(R, block.feedback), .apply = apply},
            {.id = kIdSpeed, .kind = K::Float, .field = offsetof(R, block.speed), .apply = apply},
            // The depth scales the sweep on each sample: its moves step every sample.
            {.id = kIdDepth, .kind = K::Float, .field = offsetof(R, block.depth), .apply = apply, .stepEvery = 1},
            {.id = kIdWidth, .kind = K::Float, .field = offsetof(R, block.stereoWidth), .apply = apply},
            {.id = kIdColour, .kind = K::Float, .field = offsetof(R, block.colour), .apply = apply},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        static const char* const kLabels[3] = {"Filter coloring 1", "Filter coloring 2", "Filter coloring 3"};
        for (int k = 0; k < 3; ++k)
            dialog.addGenfilter(&this->m_record.block.colouring[k].filter, &m_voice[0].filters[k], 1, kLabels[k], 0);
        return 1;
    }

    void onPrepare() {
        const T fs = static_cast<T>(this->getSampleRate());
        // The block is the record's first member, so the record's address is also the block's; a
        // member placed before it would shift what the voices read.
        for (int v = 0; v < 2; ++v) m_voice[v].prepare(fs, reinterpret_cast<const uint8_t*>(&this->m_record), v);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            korcChorus<T, B>& v = m_voice[c];
            // A voice without a delay line leaves its channel as it came in, fully dry.
            if (v.length <= 0) return;
            // Colour and mix are read once per call and hold for all its frames.
            const T colour = static_cast<T>(v.toneAmount);
            const T mix = static_cast<T>(v.mix);
            // The voice's moving step only while its depth or delay moves.
            const auto run = [&](auto moving) {
                // The tag's type fixes the choice of step at compile time, so the loop makes no
                // decision per sample.
                for (int32_t i = 0; i < frames; ++i) {
                    const T delayed = decltype(moving)::value ? v.tickMoving(x[i]) : v.tick(x[i]);
                    // The sections run in series, 0 to 2. Their channel index is always 0 because
                    // each voice owns its filters.
                    const T y =
                        v.filters[2].tickBiquad(v.filters[1].tickBiquad(v.filters[0].tickBiquad(delayed, 0), 0), 0);
                    // With colour 0.5, delayed 0.5 and y 0.3, wet is 0.4; at mix 0.9 an input of
                    // 1.0 then gives 0.1 + 0.36 = 0.46.
                    const T wet = delayed * (T(1) - colour) + y * colour;
                    x[i] = x[i] * (T(1) - mix) + wet * mix;
                }
            };
            if (v.moving()) run(std::true_type{});
            else run(std::false_type{});
        });
    }

private:
    // Takes only the id, so the record must already hold the new value. Both voices get the same
    // value, and an unknown id changes nothing.
    void onControl(int32_t id) {
        const korChorusBlock& r = this->m_record.block;
        for (korcChorus<T, B>& v : m_voice) {
            switch (id) {
                case kIdDelay: v.setBaseDelayMs(korHeld(r.delayMs, -2000.0f, 2000.0f), this->controlsMove()); break;
                case kIdMix: v.setMix(korHeld(r.mix, 0.0f, 100.0f)); break;
                case kIdFeedback: v.setFeedback(korHeld(r.feedback, 0.0f, 10.0f)); break;
                case kIdSpeed: v.setSpeed(korHeld(r.speed, -1000.0f, 1000.0f)); break;
                case kIdDepth: v.setDepth(korHeld(r.depth, 0.0f, 100.0f), this->controlMoving(id)); break;
                case kIdWidth: v.setStereoWidth(korHeld(r.stereoWidth, -10.0f, 10.0f)); break;
                case kIdColour: v.setColour(korHeld(r.colour, 0.0f, 10.0f)); break;
                default: break;
            }
        }
    }

    // Indexed by channel in process, so there are voices for channels 0 and 1 only.
    korcChorus<T, B> m_voice[2];
};

KOR_MODULE_REGISTER(chorus);
