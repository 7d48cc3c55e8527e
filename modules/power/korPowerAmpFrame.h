// The power-amp frame: every power-amp module (power_m11, power_m18,
// power_m13, ...) is its traits on korPowerAmp, itself on the module frame.
// The traits (on korPowerAmpTraits) give, besides name, panel and record:
//
//   kLayout    where the power section's records and knobs sit in the record
//              (korPowerAmpLayout), the output level's offset in dB
//   kSection   the power section as data (korPowerSectionConfig)
//   kTweaks    the tweak list as a script (korPowerTweak rows)
//   kReplay    the controls OnPrepare re-applies, in order
//
// Controls: 248 "Poweramp Output level" (28 is a second id for it) sets the
// output gain exp((v - offset) / 8.656); 247 "Amp Presence" and 261 "Amp
// Resonance" (where the layout has them) move the presence network's knobs.
// Values are stored as set and used sanitised.
//
// OnPrepare: the section's prepare (supply, signal stage, the supply's direct
// share into byte 36 of every valve record, valve set-ups with the pair link,
// transformer, feedback amount, voicing and feedback network), the module's
// own parts (prepareParts), then the replay of the stored knobs through the
// module's own parameter entry. A module with controls of its own (drive,
// a presence network of its own) gives its own controlTable, using the
// frame's onOutputLevel for 248/28.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/frame/korDriveGate.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/power/korPowerRecords.h"
#include "modules/power/korPowerSection.h"

// Control ids of the power amps.
inline constexpr int32_t korPowerIdDrive = 23;
inline constexpr int32_t korPowerIdSplitPresence = 199;  // 247 is its second id
inline constexpr int32_t korPowerIdOutputLevel = 248;
inline constexpr int32_t korPowerIdOutputLevelAlias = 28;
inline constexpr int32_t korPowerIdPresence = 247;
inline constexpr int32_t korPowerIdResonance = 261;

// The identity every power amp shares: filed under Poweramps, shown in the
// chooser, mono by default, no cabinet of its own.
struct korPowerAmpTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_POWERAMPS;
};

// How the drive knob (0..10, sanitised) sets the front's input factor (the
// section's configured drive times the factor).
enum class korPowerDriveLaw : uint8_t {
    Tenth,    // factor = knob x 0.1
    Knob,     // factor = knob
    LogPot,   // the level of a 1 Mohm, 1 nF log-taper pot (no second
              // resistor): 0.1^(2 (1 - knob/10)), wiper held to 0..1
    Taper,    // factor = 1 - ln(1 + 5 (1 - knob/10)) / ln 6, knob held to 0..10
};

// The pot of a presence network in the feedback (SplitNetwork feedback): a
// type-1 korcSignalSplit; the wiper is knob x 0.1, held to 0..1.
struct korPowerSplitParts {
    double potOhms = 0.0, secondOhms = 0.0, farads = 0.0;
    bool logTaper = false;
};

// Byte offsets in the module's record; -1: the module has no such field.
struct korPowerAmpLayout {
    int32_t supply = -1;
    int32_t signal = -1;
    int32_t transformer = -1;
    int32_t stageA = -1;
    int32_t stageB = -1;
    int32_t output = -1;
    int32_t shareOnly[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // further valve records given the direct share
    int32_t shareOnlyCount = 0;
    int32_t feedback = -1;          // feedback coefficient (float)
    int32_t feedbackDivisor = -1;   // divisor term d (float): the product gains the factor d + 1
    int32_t outputLevel = -1;       // dB (float)
    double outputOffsetDb = 0.0;
    int32_t presence = -1;          // knob 0..10 (float)
    int32_t resonance = -1;
    // The drive knob (control 23): its law into the front; the output
    // level's offset grows by outputDriveDb per unit of the (sanitised) drive.
    int32_t drive = -1;             // drive knob (float), control 23 where >= 0
    korPowerDriveLaw driveLaw = korPowerDriveLaw::Tenth;
    double outputDriveDb = 0.0;
    bool driveReappliesLevel = false;  // a drive change re-applies the stored output level
    int32_t splitPresence = -1;     // knob 0..10 (float), controls 199 and 247
    korPowerSplitParts split = {};
};

// One row of a tweak list.
enum class korPowerTweakKind : uint8_t { Tube, Picture, PowerSupply, Transformer, Feedback, SignalIO };
enum class korPowerStageRef : uint8_t { None, A, B, Output };
struct korPowerTweak {
    korPowerTweakKind kind = korPowerTweakKind::Tube;
    int32_t field = -1;  // record offset of the edited record (Tube, PowerSupply, Transformer, Feedback, SignalIO)
    korPowerStageRef stage = korPowerStageRef::None;
    const char* label = "";
    const char* image = "";      // Picture
    int32_t columnsAfter = 0;    // column counter raised after the row
};

// What a power amp tells beyond the module interface (tests, meters).
class korPowerAmpInfo {
public:
    virtual ~korPowerAmpInfo() = default;
    virtual double powerOutputGain() const = 0;
    virtual double powerFeedbackAmount() const = 0;
    virtual double powerFeedbackState(int32_t channel) const = 0;
    virtual double powerSupplyLevel(int32_t channel) const = 0;
    virtual double powerDriveFactor() const = 0;  // the drive law's factor
    virtual double powerFrontGain() const = 0;    // input factor into the front
    // The feedback's presence network: weights A, B and the low-pass corner.
    virtual void powerSplitNetwork(double* a, double* b, double* hz) const = 0;
    // The transformer's core scale (20 times the matching value when single ended).
    virtual double powerTransformerScale() const = 0;
};

template <typename D, typename Traits, typename T, int B>
class korPowerAmp : public korModuleFrame<D, Traits, T, B>, public korPowerAmpInfo {
    using Frame = korModuleFrame<D, Traits, T, B>;
    static constexpr korPowerAmpLayout L = Traits::kLayout;

public:
    static constexpr bool kHasValveStages = true;

    explicit korPowerAmp(Ux_miscNativeAccess* engine) : Frame(engine), section(Traits::kSection) {
        // Knobs may be set before the first prepare: the networks they move
        // start at 44100 Hz.
        if constexpr (L.drive >= 0) {
            if constexpr (L.driveLaw == korPowerDriveLaw::LogPot)
                driveNetwork.setup(T(44100), T(1000000), T(1e-9f), wiper(L.drive), T(-1), true, 0);
            applyDrive();
        }
        if constexpr (L.splitPresence >= 0)
            section.splitNetwork.setup(T(44100), T(L.split.potOhms), T(L.split.farads), wiper(L.splitPresence),
                                       T(L.split.secondOhms), L.split.logTaper, 1);
    }

    static std::span<const korFrame::Control<D>> controlTable() {
        static constexpr auto k = makeControlTable();
        return k;
    }

    void onPrepare() {
        korPowerSectionRecords r;
        r.supply = at<korcPowerSupplySettings>(L.supply);
        r.signal = at<korcSignalIOSettings>(L.signal);
        r.transformer = at<korcTransformerSettings>(L.transformer);
        r.stageA = at<korcTubeSettings>(L.stageA);
        r.stageB = at<korcTubeSettings>(L.stageB);
        r.output = at<korcTubeSettings>(L.output);
        for (int32_t i = 0; i < L.shareOnlyCount && i < 8; ++i) r.shareOnly[i] = at<korcTubeSettings>(L.shareOnly[i]);
        r.shareOnlyCount = L.shareOnlyCount;
        r.feedbackCoefficient = floatAt(L.feedback, 0.0f);
        if (L.feedbackDivisor >= 0) r.feedbackFactor = static_cast<double>(sanitizeSample(floatAt(L.feedbackDivisor, 0.0f))) + 1.0;
        this->seedStage(section.stageA, 0);
        this->seedStage(section.stageB, 1);
        this->seedStage(section.output, 2);
        const T rate = static_cast<T>(this->getSampleRate());
        section.prepare(rate, r);
        if constexpr (L.drive >= 0) {
            if constexpr (L.driveLaw == korPowerDriveLaw::LogPot)
                driveNetwork.setup(rate, T(1000000), T(1e-9f), wiper(L.drive), T(-1), true, 0);
            applyDrive();
            driveGate.prepare(static_cast<double>(rate), driveShut());
        }
        if constexpr (L.splitPresence >= 0)
            section.splitNetwork.setup(section.innerRate, T(L.split.potOhms), T(L.split.farads), wiper(L.splitPresence),
                                       T(L.split.secondOhms), L.split.logTaper, 1);
        static_cast<D&>(*this).prepareParts();
        for (int32_t id : Traits::kReplay) this->replayControls({id});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        section.template processIn<korPowerConfigOf<Traits>>(buffers, frames, channels);
        gateOutput(buffers, frames, channels);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        for (const korPowerTweak& t : Traits::kTweaks) {
            switch (t.kind) {
                case korPowerTweakKind::Tube:
                    d.addTube(at<korcTubeSettings>(t.field), t.label, stage(t.stage), 0, 0);
                    break;
                case korPowerTweakKind::Picture:
                    d.addPicture(t.image, t.label, -1, -1);
                    break;
                case korPowerTweakKind::PowerSupply:
                    d.addPowerSupply(at<korcPowerSupplySettings>(t.field), &section.supply);
                    break;
                case korPowerTweakKind::Transformer:
                    d.addTransformer(at<korcTransformerSettings>(t.field));
                    break;
                case korPowerTweakKind::Feedback:
                    d.addNFB(at<float>(t.field));
                    break;
                case korPowerTweakKind::SignalIO:
                    d.addSignalIO(at<korcSignalIOSettings>(t.field), static_cast<Ux_korcSignalIO*>(&section.signalIO));
                    break;
            }
            d.iCurrentColumn += t.columnsAfter;
        }
        return 1;
    }

    // ---- korPowerAmpInfo ----
    double powerOutputGain() const override { return static_cast<double>(section.outputGain); }
    double powerFeedbackAmount() const override { return static_cast<double>(section.feedbackAmount); }
    double powerFeedbackState(int32_t c) const override {
        return static_cast<double>(section.feedbackState[korClampIndex(c, 2)]);
    }
    double powerSupplyLevel(int32_t c) const override {
        return static_cast<double>(section.supply.levels[0][korClampIndex(c, 2)]);
    }
    double powerDriveFactor() const override { return static_cast<double>(driveFactor); }
    double powerFrontGain() const override { return static_cast<double>(section.frontGain); }
    double powerTransformerScale() const override { return static_cast<double>(section.transformer.outputScale); }
    void powerSplitNetwork(double* a, double* b, double* hz) const override {
        if (a) *a = static_cast<double>(section.splitNetwork.gainA);
        if (b) *b = static_cast<double>(section.splitNetwork.gainB);
        if (hz) *hz = static_cast<double>(section.splitNetwork.filter.frequency);
    }

    korPowerSection<T, B> section;
    korcSignalSplit<T, B> driveNetwork;  // LogPot drive law
    T driveFactor = T(0);                // the drive law's factor

protected:
    // The drive gate over the output (a module with a path of its own calls
    // it after the path).
    void gateOutput(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
        if constexpr (L.drive >= 0) driveGate.run(buffers, frames, channels, driveShut());
    }
    // Whether the drive as set (where a move goes) passes nothing: its law
    // gives 0 there (a log pot at 0 still passes its least share).
    bool driveShut() {
        if constexpr (L.driveLaw == korPowerDriveLaw::LogPot) return false;
        const float d = sanitizeSample(floatAt(L.drive, 0.0f));
        return L.driveLaw == korPowerDriveLaw::Taper ? !(d > 0.0f) : d == 0.0f;
    }
    korDriveGate<T> driveGate;  // the output while the drive passes nothing

    static constexpr int32_t kControlCount = 1 + (L.drive >= 0 ? 1 : 0) +
                                             (L.presence >= 0 && L.resonance >= 0 ? 2 : 0) +
                                             (L.splitPresence >= 0 ? 1 : 0);
    static constexpr std::array<korFrame::Control<D>, kControlCount> makeControlTable() {
        using K = korControlKind;
        std::array<korFrame::Control<D>, kControlCount> k{};
        int32_t n = 0;
        k[n++] = {.id = korPowerIdOutputLevel, .kind = K::Float, .field = L.outputLevel,
                  .apply = &korPowerAmp::onOutputLevel, .alias = korPowerIdOutputLevelAlias,
                  .smooth = korSmooth::Decibel};
        // Moves of a pot on a taper (the log-pot drive, the presence) take
        // its share in a straight line; the drive scales a stage's input
        // with its bias and both presence networks sit in the feedback
        // loop: all three step every other sample (the presence network
        // stepped every 4th sample of the 32-bit engine put a step on the
        // loop's upper band that the loop lifts as the presence comes up:
        // 6.5 dB on a sine at -40 dBFS, 0.1 dB stepped every other one).
        if (L.drive >= 0)
            k[n++] = {.id = korPowerIdDrive, .kind = K::Float, .field = L.drive, .apply = &korPowerAmp::onDrive,
                      .stepEvery = 2, .along = L.driveLaw == korPowerDriveLaw::LogPot ? &logPotAlong : nullptr,
                      .back = L.driveLaw == korPowerDriveLaw::LogPot ? &logPotBack : nullptr};
        if (L.presence >= 0 && L.resonance >= 0) {
            k[n++] = {.id = korPowerIdPresence, .kind = K::Float, .field = L.presence, .apply = &korPowerAmp::onKnob,
                      .stepEvery = 2, .along = &presenceAlong, .back = &presenceBack};
            k[n++] = {.id = korPowerIdResonance, .kind = K::Float, .field = L.resonance, .apply = &korPowerAmp::onKnob};
        }
        if (L.splitPresence >= 0)
            k[n++] = {.id = korPowerIdSplitPresence, .kind = K::Float, .field = L.splitPresence,
                      .apply = &korPowerAmp::onSplitPresence, .alias = korPowerIdPresence, .stepEvery = 2};
        return k;
    }

    static double logPotAlong(float knob) { return korLogPotShare(0.1 * static_cast<double>(knob)); }
    // The knob whose share that is (the inverse, for the frame's moves).
    static float logPotBack(double share) {
        return static_cast<float>(10.0 * (1.0 - std::log(share) / (2.0 * std::log(0.1))));
    }
    // The presence pot's share (korcPresence's taper), and its inverse.
    static double presenceAlong(float knob) {
        const double t = std::min(1.0, std::max(0.0, 0.1 * static_cast<double>(knob)));
        return std::exp(2.0 * std::log(static_cast<double>(0.15f)) * t);
    }
    static float presenceBack(double share) {
        return static_cast<float>(10.0 * std::log(share) / (2.0 * std::log(static_cast<double>(0.15f))));
    }
    // The wiper of a knob stored at `offset`: knob x 0.1, held to 0..1.
    T wiper(int32_t offset) {
        const T p = T(sanitizeSample(floatAt(offset, 0.0f)) * 0.1f);
        return p < T(0) ? T(0) : (p > T(1) ? T(1) : p);
    }
    // The drive law on the stored knob, into the section's front.
    void applyDrive() {
        const float d = sanitizeSample(floatAt(L.drive, 0.0f));
        switch (L.driveLaw) {
            case korPowerDriveLaw::Tenth: driveFactor = T(d * 0.1f); break;
            case korPowerDriveLaw::Knob: driveFactor = T(d); break;
            case korPowerDriveLaw::LogPot:
                driveNetwork.setMix(wiper(L.drive));
                driveFactor = driveNetwork.mix;
                break;
            case korPowerDriveLaw::Taper:
                driveFactor = korDriveTaper<T>(static_cast<double>(d));
                break;
        }
        section.setDriveFactor(driveFactor);
    }
    void onDrive(int32_t) {
        applyDrive();
        if (L.driveReappliesLevel)
            this->setParameterFloat(korPowerIdOutputLevel, this->usedFloat(korPowerIdOutputLevel));
    }
    void onSplitPresence(int32_t) { section.splitNetwork.setMix(wiper(L.splitPresence)); }
    // A module's own parts (filters, networks, compressors) after the
    // section's prepare and before the replay of the stored knobs.
    void prepareParts() {}
    void onOutputLevel(int32_t) {
        double offset = L.outputOffsetDb;
        if (L.drive >= 0) offset += L.outputDriveDb * static_cast<double>(sanitizeSample(floatAt(L.drive, 0.0f)));
        section.setOutputLevel(this->usedFloat(korPowerIdOutputLevel), offset);
    }
    void onKnob(int32_t id) {
        if (id == korPowerIdPresence) section.setPresence(this->usedFloat(id));
        else section.setResonance(this->usedFloat(id));
    }

    template <typename R>
    R* at(int32_t offset) {
        if (offset < 0 || offset + static_cast<int32_t>(sizeof(R)) > Frame::kRecordSize) return nullptr;
        return reinterpret_cast<R*>(this->recordBytes() + offset);
    }
    float floatAt(int32_t offset, float otherwise) {
        const float* p = at<float>(offset);
        return p ? *p : otherwise;
    }
    void* stage(korPowerStageRef s) {
        switch (s) {
            case korPowerStageRef::A: return korTweakLive(section.stageA);
            case korPowerStageRef::B: return korTweakLive(section.stageB);
            case korPowerStageRef::Output: return korTweakLive(section.output);
            case korPowerStageRef::None: break;
        }
        return nullptr;
    }
};
