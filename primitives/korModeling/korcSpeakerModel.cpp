// Speaker model file loading, cabinet and microphone set-ups.
#include "primitives/korModeling/korcSpeakerModel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include <sys/stat.h>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// Metres per second. Each path length in metres becomes samples as metres * rate / 330, so at
// 44100 Hz one centimetre is about 1.34 samples.
constexpr float kSpeedOfSound = 330.0f;

// A stored length in metres, sanitised and held to +-korcSpeakerMaxMetres.
float boundedMetres(float stored) {
    const float v = sanitizeSample(stored);
    // The clamp alone would hand a NaN straight through, as both of its comparisons are false for
    // it, so NaN is turned into 0 first.
    if (!(v == v)) return 0.0f;
    return std::clamp(v, -korcSpeakerMaxMetres, korcSpeakerMaxMetres);
}

// Truncation toward zero to a delay-line length: NaN and negative values give
// 0, large values korcSpeakerMaxDelay.
int32_t toSamples(double v) {
    // Written as a negated comparison so that NaN takes this branch too. Both limits are tested
    // ahead of the cast because converting a double outside the range of int32_t is undefined.
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(korcSpeakerMaxDelay)) return korcSpeakerMaxDelay;
    return static_cast<int32_t>(v);
}

// Gives null when the object cannot be allocated, and the pointer is stored as it comes. Whoever
// reads a line therefore has to test it, as miking::setup does. The caller owns the result and
// releases it through deleteLines.
template <typename T, int B>
korcDelayline<T, B>* newLine(int32_t length) {
    return new (std::nothrow) korcDelayline<T, B>(length);
}

// One microphone-model stage: kind, frequency, Q and (for kinds that have
// one) gain in dB.
struct MicStage {
    // Handed to setType as it is. The helpers hp, pk, ls and hs below fix the number that goes
    // with each shape.
    int32_t kind;
    float frequency;
    float Q;
    float gain;
    bool hasGain;
};
struct MicModel {
    // How many leading entries of stage are set up; the entries after them are kNone fillers that
    // miking::setup does not reach.
    int32_t stages;
    MicStage stage[3];
};

constexpr MicStage kNone = {0, 0.0f, 0.0f, 0.0f, false};
constexpr MicStage hp(float f, float q) { return {5, f, q, 0.0f, false}; }
constexpr MicStage pk(float f, float q, float g) { return {1, f, q, g, true}; }
constexpr MicStage ls(float f, float q, float g) { return {2, f, q, g, true}; }
constexpr MicStage hs(float f, float q, float g) { return {3, f, q, g, true}; }

// The row index is the stored microphoneModel value, so rows must keep their places and new ones
// go at the end, with korcMicModelCount raised to match. Rows 3 to 6 are row 2 plus a third stage
// at 190 Hz, and differ from one another just in its gain: -6, -9, -12 and -18 dB.
constexpr MicModel kMicModels[korcMicModelCount] = {
    {2, {hp(150, 1.0f), pk(6300, 0.7f, 6), kNone}},
    {2, {hs(2300, 1.0f, 3), hp(140, 1.3f), kNone}},
    {2, {pk(7100, 0.4f, 10), hp(75, 0.8f), kNone}},
    {3, {pk(7100, 0.4f, 10), hp(75, 0.8f), ls(190, 1.0f, -6)}},
    {3, {pk(7100, 0.4f, 10), hp(75, 0.8f), ls(190, 1.0f, -9)}},
    {3, {pk(7100, 0.4f, 10), hp(75, 0.8f), ls(190, 1.0f, -12)}},
    {3, {pk(7100, 0.4f, 10), hp(75, 0.8f), ls(190, 1.0f, -18)}},
    {2, {pk(9000, 0.5f, 9), hp(49, 0.7f), kNone}},
    {2, {pk(9000, 0.5f, 3), hp(72, 0.7f), kNone}},
    {2, {pk(6000, 0.5f, 3), hp(127, 0.8f), kNone}},
    {2, {pk(9000, 0.5f, 9), hp(49, 0.1f), kNone}},
    {2, {pk(9000, 0.5f, 3), hp(72, 0.1f), kNone}},
    {2, {pk(6000, 0.5f, 3), hp(127, 0.2f), kNone}},
    {1, {hp(10, 0.1f), kNone, kNone}},
    {1, {pk(6300, 0.4f, 5), kNone, kNone}},
    {2, {pk(6300, 0.4f, 9), pk(2000, 2.0f, -3), kNone}},
    {2, {pk(6300, 0.4f, 5), hp(75, 0.7f), kNone}},
    {3, {pk(6300, 0.4f, 9), pk(2000, 2.0f, -3), hp(75, 0.7f)}},
    {2, {pk(6300, 0.4f, 5), hp(150, 0.7f), kNone}},
    {3, {pk(6300, 0.4f, 9), pk(2000, 2.0f, -3), hp(150, 0.7f)}},
};

// Offsets of the two file forms.
constexpr size_t kOldFlagsAt = 4;
// The bands follow sixteen 32-bit flags, eight for on and eight for second order: 4 + 64 = 68
// here, and 8 + 64 = 72 in the current form.
constexpr size_t kOldBandsAt = 68;
constexpr size_t kOldBandSize = 20;
constexpr size_t kFlagsAt = 8;
constexpr size_t kBandsAt = 72;
// The distance from one band to the next, not the length of the record in it: the leading
// kStoredSize bytes of each band are used.
constexpr size_t kBandSize = 36;

// The parsed content of a model file (either form).
struct ModelFile {
    // Flags as stored, not yet reduced to on or off. Both users compare them with KOR_TRUE, so any
    // other non-zero value counts as off.
    int32_t bandOn[8];
    int32_t bandSecondOrder[8];
    uint8_t band[8][korcFilterSettings::kStoredSize];
};

// The byte count alone decides the form; the leading words are skipped without a check. On false,
// out may be partly filled and must not be used.
bool parseModel(const uint8_t* bytes, size_t size, ModelFile& out) {
    size_t flagsAt = 0, bandsAt = 0, bandSize = 0;
    if (size == static_cast<size_t>(korcSpeakerFileOldSize)) {
        flagsAt = kOldFlagsAt;
        bandsAt = kOldBandsAt;
        bandSize = kOldBandSize;
    } else if (size == static_cast<size_t>(korcSpeakerFileSize)) {
        flagsAt = kFlagsAt;
        bandsAt = kBandsAt;
        bandSize = kBandSize;
    } else {
        return false;
    }
    korByteReader r(bytes, size);
    r.skip(flagsAt);
    for (int i = 0; i < 8; ++i) out.bandOn[i] = r.get<int32_t>();
    for (int i = 0; i < 8; ++i) out.bandSecondOrder[i] = r.get<int32_t>();
    for (int i = 0; i < 8; ++i) {
        // Each band gets a reader of its own, limited to that band's bytes, so a record longer
        // than the stride fails here and cannot run on into the next band.
        korByteReader band(bytes + bandsAt + bandSize * i, bandSize);
        if (!band.bytes(out.band[i], korcFilterSettings::kStoredSize)) return false;
    }
    return r.ok();
}

// The current form of a parsed file.
void writeCurrentForm(const ModelFile& m, uint8_t* out) {
    // The caller's buffer is uninitialised, so it is cleared first: bytes that no field below
    // covers reach the disk as zeros.
    std::memset(out, 0, korcSpeakerFileSize);
    korPutLE<int32_t>(out + 0, KOR_TRUE);
    korPutLE<int32_t>(out + 4, KOR_TRUE);
    for (int i = 0; i < 8; ++i) {
        // Uses the same test as loadModel, so the converted file switches on the same bands as the
        // old one did. A stored 2, for instance, is written as 0 where KOR_TRUE is 1.
        korPutLE<int32_t>(out + kFlagsAt + 4 * i, m.bandOn[i] == KOR_TRUE ? KOR_TRUE : 0);
        korPutLE<int32_t>(out + kFlagsAt + 32 + 4 * i, m.bandSecondOrder[i] == KOR_TRUE ? KOR_TRUE : 0);
        std::memcpy(out + kBandsAt + kBandSize * i, m.band[i], korcFilterSettings::kStoredSize);
    }
}

// Replaces an old-form file by its current form: the new bytes go to a
// temporary file beside it, which is renamed over the old one only when it was
// written completely. The old file is never truncated in place.
bool convertModelFile(const std::string& path, const ModelFile& m) {
    uint8_t bytes[korcSpeakerFileSize];
    writeCurrentForm(m, bytes);
    std::error_code made;
    // The error code is not looked at: if the folder cannot be made, the replacement below fails
    // and is logged there. loadModel goes on with the parsed model either way.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    if (korFile::Replace(path, bytes, sizeof bytes)) return true;
    KOR_LOG(KOR_LOG_ERROR, "Could not write the converted speaker model file %s", path.c_str());
    return false;
}

}  // namespace

// Only these counts have a speaker layout in miking::setup. Anything else, 3 or a negative value
// for example, is treated as a single speaker.
int32_t korcBoundSpeakerCount(int32_t stored) {
    switch (stored) {
    case 1:
    case 2:
    case 4:
        return stored;
    default:
        return 1;
    }
}

// cabinetBox::setup divides by the result to place its peaks, so a size too small to use is raised
// to the minimum instead of being passed on.
float korcBoundCabinetMetres(float stored) {
    const float v = sanitizeSample(stored);
    if (!(v >= korcCabinetMinMetres)) return korcCabinetMinMetres;  // NaN, negative, too small
    return v > korcCabinetMaxMetres ? korcCabinetMaxMetres : v;
}

// ---------------------------------------------------------------- cabinetBox

template <typename T, int B>
cabinetBox<T, B>::cabinetBox() {
    // setup begins with deleteLines, so the pointers must be null before its first call; deleting
    // null does nothing.
    for (auto& path : reflections) path[0] = path[1] = nullptr;
}

template <typename T, int B>
cabinetBox<T, B>::~cabinetBox() {
    deleteLines();
}

template <typename T, int B>
void cabinetBox<T, B>::deleteLines() {
    // The box owns these lines. Each pointer is nulled once its line is deleted, so a repeated
    // call, or the destructor after it, does not delete a line twice.
    for (auto& path : reflections) {
        for (auto& line : path) {
            delete line;
            line = nullptr;
        }
    }
}

template <typename T, int B>
void cabinetBox<T, B>::setup(float sampleRate, const korcCabinetSettings& cab) {
    // From here until the new lines are stored the pointers are null, so no audio may run through
    // the box while setup does.
    deleteLines();
    const double f = sampleRate;
    const double H = korcBoundCabinetMetres(cab.height);
    const double W = korcBoundCabinetMetres(cab.width);
    const double D = korcBoundCabinetMetres(cab.depth);
    const bool single = korcBoundSpeakerCount(cab.speakerCount) == 1;

    // Entry k is the length for reflections[k]: 0 goes to the back and returns, 1 and 2 cross the
    // width, 3 and 4 the height. A depth of 0.33 m at 44100 Hz gives 2 * 0.33 * 44100 / 330 =
    // 88.2, so 88 samples.
    int32_t L[5];
    L[0] = toSamples(std::fabs(std::trunc(2.0 * D * f / kSpeedOfSound)));
    // The added 1 to 4 cm keep the four side paths apart even when width equals height. A width
    // and height of 0.65 m at 44100 Hz give 88, 89, 90 and 92 samples.
    const double w1 = std::trunc(f * (W + 0.01) / kSpeedOfSound);
    const double w2 = std::trunc(f * (W + 0.02) / kSpeedOfSound);
    const double h3 = std::trunc(f * (H + 0.03) / kSpeedOfSound);
    const double h4 = std::trunc(f * (H + 0.04) / kSpeedOfSound);
    // With several speakers one path of each pair is shortened to half and the other lengthened to
    // one and a half. For a width of 0.65 m at 44100 Hz, 88 and 89 become 44 and 133, the last cut
    // down from 133.5.
    L[1] = toSamples(single ? w1 : w1 * 0.5);
    L[2] = toSamples(single ? w2 : w2 * 1.5);
    L[3] = toSamples(single ? h3 : h3 * 0.5);
    L[4] = toSamples(single ? h4 : h4 * 1.5);

    const T rate = static_cast<T>(sampleRate);
    directFilter.setLowPass(rate, T(3000), T(1));
    reflectionFilter.setHighPass(rate, T(3000), static_cast<T>(0.7f));
    for (int c = 0; c < 2; ++c) {
        // Both channels get the same lengths but a line each, as a line holds the past samples of
        // its channel.
        for (int k = 0; k < 5; ++k) reflections[k][c] = newLine<T, B>(L[k]);
    }
    // The frequency whose half wavelength fits the dimension: 0.5 m gives 330 / (2 * 0.5) = 330
    // Hz.
    const auto peak = [](double size) { return static_cast<T>(330.0 / (2.0 * size)); };
    boxFilters[0].setPeaking(rate, peak(W), T(6), T(0.5));
    boxFilters[1].setPeaking(rate, peak(H), T(6), T(0.5));
    boxFilters[2].setPeaking(rate, peak(D), T(6), T(0.5));
}

// -------------------------------------------------------------------- miking

template <typename T, int B>
miking<T, B>::miking() {
    for (auto& tap : tapDelay) tap[0] = tap[1] = nullptr;
    for (auto& g : tapGain) g[0] = g[1] = 0.0f;
}

template <typename T, int B>
miking<T, B>::~miking() {
    tapCount = 0;
    deleteLines();
}

template <typename T, int B>
void miking<T, B>::deleteLines() {
    for (auto& tap : tapDelay) {
        for (auto& line : tap) {
            delete line;
            line = nullptr;
        }
    }
}

template <typename T, int B>
int32_t miking<T, B>::pathDelay(float x, float y, float distance, float angle, float cone, int32_t side,
                                float sampleRate) {
    // The microphone sits at polar position (cone, angle in radians) in the plane of the speakers,
    // moved 0.11 m to either side for the two channels. With cone 0.1 and angle 0, side -1 lies at
    // x = -0.01 and side 1 at x = 0.21.
    const double mx = static_cast<double>(cone) * std::cos(static_cast<double>(angle)) +
                      static_cast<double>(0.11f) * static_cast<double>(side);
    const double my = static_cast<double>(cone) * std::sin(static_cast<double>(angle));
    const double dx = mx - x;
    const double dy = my - y;
    const double d = distance;
    // Straight-line distance, with d perpendicular to the speaker plane. For d = 0.33, cone 0 and
    // a speaker at the origin it is sqrt(0.1089 + 0.0121) = 0.348 m, which is 46 samples at 44100
    // Hz.
    return toSamples(std::trunc(std::sqrt(d * d + dx * dx + dy * dy) * sampleRate / kSpeedOfSound));
}

template <typename T, int B>
void miking<T, B>::setup(float sampleRate, const korcMikingSettings& m, const korcCabinetSettings& cab) {
    deleteLines();
    noMic = m.microphonePresent == 0;
    // The old lines are already gone, while tapCount, the gains and the filters keep their earlier
    // values. noMic therefore has to be tested before any tap is read.
    if (noMic) return;

    const float distance = boundedMetres(m.distanceFromSpeaker);
    const float cone = boundedMetres(m.distanceFromCone);
    float angle = sanitizeSample(m.angle);
    if (!(angle == angle)) angle = 0.0f;
    const float W = korcBoundCabinetMetres(cab.width);
    const float H = korcBoundCabinetMetres(cab.height);

    tapCount = korcBoundSpeakerCount(cab.speakerCount);
    tapLevel = tapCount > 0 ? 1.0f / static_cast<float>(tapCount) : 0.0f;

    const T rate = static_cast<T>(sampleRate);
    micOutputFilter.setHighShelfCentred(rate, T(4500), T(0), T(0.5));
    // The further the microphone is from the cone's centre, the lower the shelf: 0.5 m gives -1.5
    // dB. A negative distance raises it instead.
    micOutputFilter.setGain(static_cast<T>(-3.0f * cone));

    // Speaker centres relative to the middle of the cabinet, a quarter of its size out on each
    // axis: two speakers in a 0.8 m wide box stand at x = 0.2 and -0.2. A single speaker stays at
    // the origin.
    float posX[4] = {0, 0, 0, 0}, posY[4] = {0, 0, 0, 0};
    if (tapCount == 2) {
        posX[0] = W / 4;
        posX[1] = -W / 4;
    } else if (tapCount == 4) {
        posX[0] = W / 4, posY[0] = H / 4;
        posX[1] = -W / 4, posY[1] = H / 4;
        posX[2] = W / 4, posY[2] = -H / 4;
        posX[3] = -W / 4, posY[3] = -H / 4;
    }

    const int32_t model = m.microphoneModel;
    const bool knownModel = model >= 0 && model < korcMicModelCount;
    for (int c = 0; c < 2; ++c) {
        const int32_t side = c == 0 ? -1 : 1;
        double sum = 0.0;
        for (int j = 0; j < tapCount; ++j) {
            korcDelayline<T, B>* line = newLine<T, B>(pathDelay(posX[j], posY[j], distance, angle, cone, side,
                                                                 sampleRate));
            tapDelay[j][c] = line;
            // The gain follows the length the line reports, not the one asked for. A line that
            // could not be allocated counts as length 0.
            const int32_t length = line ? line->length : 0;
            double r = static_cast<double>(length) * kSpeedOfSound / static_cast<double>(sampleRate);
            // Closer than 1 cm counts as 1 cm, which keeps 1 / r at 100 or below and avoids a
            // division by zero for a length of 0.
            if (!(r > 0.01)) r = 0.01;
            const float g = static_cast<float>(1.0 / r);
            tapGain[j][c] = g;
            sum += g;
        }
        // Scales each channel's gains to a sum of 1, so that distance sets the balance between
        // speakers but not the overall level. Lengths of 100 and 200 samples give 2/3 and 1/3. The
        // sum cannot be 0, since each term is positive.
        for (int j = 0; j < tapCount; ++j) tapGain[j][c] = static_cast<float>(tapGain[j][c] / sum);

        // A model index outside the list (a damaged block) has no stages.
        if (!knownModel) {
            filterCount = 0;
            // Goes on to the next channel instead of leaving the loop, since the second channel
            // still needs its delay lines and gains.
            continue;
        }
        const MicModel& row = kMicModels[model];
        for (int k = 0; k < row.stages; ++k) {
            const MicStage& st = row.stage[k];
            // The two channels of a stage lie side by side: stage 0 uses filters 0 and 1, stage 2
            // uses 4 and 5.
            korcGenfilter<T, B>& s = micFilters[2 * k + c];
            s.setSampleRate(rate);
            s.setType(st.kind);
            s.setQ(static_cast<T>(st.Q));
            s.setFrequency(static_cast<T>(st.frequency));
            if (st.hasGain) s.setGain(static_cast<T>(st.gain));
        }
        filterCount = row.stages;
    }
}

// ------------------------------------------------------------- speaker_model

template <typename T, int B>
speaker_model<T, B>::speaker_model() : outputLowPass(1, T(44100)) {}

template <typename T, int B>
speaker_model<T, B>::~speaker_model() {}

template <typename T, int B>
std::string speaker_model<T, B>::modelPath(const std::string& folder, int32_t speakerType) {
    // The longest name, with an 11-character negative number, takes 31 characters and the
    // terminator, so 48 bytes do not cut it short. The folder must come without a trailing slash,
    // as the name brings its own.
    char name[48];
    std::snprintf(name, sizeof name, "/speakers/model_%d.eq8", static_cast<int>(speakerType));
    return folder + name;
}

namespace {

// Reads one model file: true with the model in m; otherwise the cause in
// problem ("is not a regular file", "has an unsupported format", ...).
bool readModelFile(const std::string& path, ModelFile& m, bool& oldForm, std::string& problem) {
    korFile f;
    if (!f.Open(path, korFile::Mode::read)) {
        problem = korFile::unreadableReason(path);
        return false;
    }
    const int64_t length = f.Length();
    // Checked before reading because the buffer below has a fixed size. A file of any other length
    // is refused without a byte of it being read.
    if (length != korcSpeakerFileOldSize && length != korcSpeakerFileSize) {
        problem = "The file " + path + "\nhas an unsupported format (" + std::to_string(length) + " bytes).";
        return false;
    }
    uint8_t bytes[korcSpeakerFileSize];
    const int32_t n = static_cast<int32_t>(length);
    // The length was right a moment ago, so a short count means that the file shrank or that the
    // read failed.
    if (f.Read(bytes, n) != n) {
        problem = "The file " + path + "\nis truncated.";
        return false;
    }
    if (!parseModel(bytes, static_cast<size_t>(n), m)) {
        problem = "The file " + path + "\nhas an unsupported format (damaged bands).";
        return false;
    }
    // Set on success alone, so after a failure the caller's flag still holds its former value.
    oldForm = n == korcSpeakerFileOldSize;
    return true;
}

}  // namespace

template <typename T, int B>
bool speaker_model<T, B>::loadModel(float sampleRate, int32_t speakerType) {
    KOR_LOG_SCOPE("speaker_model::loadModel");
    // The data folder's copy (a converted or replaced model) comes first,
    // else the model installed with the program. Something in the data
    // folder's place that cannot be used (a FIFO, a folder, a device, a file
    // of another size) is named once and passed over for the installed model.
    const std::string dataPath = modelPath(korDataFolder(), speakerType);
    const std::string installed = korInstallFolder().empty() ? std::string() : modelPath(korInstallFolder(), speakerType);
    std::string problem;
    bool loaded = false, fromData = false;
    ModelFile m{};
    bool oldForm = false;
    struct stat st;
    // lstat looks at the entry itself, not at what a link points to. A dangling link thus counts
    // as present and gets its problem reported, while a plain absence leaves problem empty.
    if (::lstat(dataPath.c_str(), &st) == 0) loaded = fromData = readModelFile(dataPath, m, oldForm, problem);
    // True when the data folder's copy was loaded or nothing stands in its place. It is false when
    // something unusable is there, and the conversion below then leaves that entry alone.
    const bool dataTaken = fromData || ::lstat(dataPath.c_str(), &st) != 0;
    if (!loaded) {
        std::string installedProblem;
        if (installed.empty() || ::lstat(installed.c_str(), &st) != 0)
            installedProblem = korFile::accessProblem(installed.empty() ? dataPath : installed);
        else
            loaded = readModelFile(installed, m, oldForm, installedProblem);
        // The data folder's problem takes precedence; the installed model's is reported only if
        // the data folder had nothing to complain about.
        if (problem.empty()) problem = installedProblem;
        if (loaded && !problem.empty())
            KOR_LOG(KOR_LOG_ERROR, "Speaker model %d: %s\nThe installed model plays instead.", static_cast<int>(speakerType),
                    problem.c_str());
    }

    if (loaded) {
        for (int i = 0; i < 8; ++i) {
            bBandOn[i] = m.bandOn[i] == KOR_TRUE;
            bBandSecondOrder[i] = m.bandSecondOrder[i] == KOR_TRUE;
            korcFilterSettings s;
            s.load(m.band[i], sizeof m.band[i]);
            eqBands[i].sampleRate = static_cast<T>(sampleRate);
            eqBands[i].setStruct(s);
        }
        // The converted file goes to the data folder: the installation is
        // never written, nor anything there that could not be read.
        if (oldForm && dataTaken) convertModelFile(dataPath, m);
    }

    // Set up whether or not a model was loaded, so these two filters fit the current rate even
    // after a failure.
    const T rate = static_cast<T>(sampleRate);
    lowShelf.setLowShelf(rate, T(230), T(4), T(0.5));
    outputLowPass.setLowPass(rate, T(10000), T(1));

    if (!loaded) {
        // Posted, never shown here: the module's prepare holds the engine lock.
        korGuiPost([]() {
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR,
                       "The speaker model you selected could not be loaded.\nA file is either out of date or corrupt.");
        });
        // After a failed load no band is in use. This also turns off the bands of a model loaded
        // earlier, whose filter settings are still in eqBands.
        for (bool& on : bBandOn) on = false;
        KOR_LOG(KOR_LOG_ERROR, "Could not load speaker model %d.\n%s", static_cast<int>(speakerType), problem.c_str());
    }
    return loaded;
}

// The member functions are defined in this source file, so other sources can link against these
// two combinations of sample type and B alone. Another one needs its own line here.
template class cabinetBox<float, 0>;
template class cabinetBox<double, 1>;
template class miking<float, 0>;
template class miking<double, 1>;
template class speaker_model<float, 0>;
template class speaker_model<double, 1>;
