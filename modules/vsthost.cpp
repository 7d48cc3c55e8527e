// Hosting module: one other VST 2.4 plug-in as a module of the chain. The
// plug-in's identity and state travel in the module's payload (its program
// chunk, zlib-compressed when that is smaller, or its parameter list); the
// first prepare after a payload arrived loads the plug-in by id and hands it
// that state. The plug-in always runs at the outer rate: in the 64-bit
// engine the module brings the chain's four-times rate down around it with
// the engine's own oversampling filters and back up afterwards.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "modules/vsthost/korHostedPluginAccess.h"
#include "primitives/korAudioPlugin/engine/korOversample4.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korBytes.h"

// The module's payload, 10452 bytes, little-endian.
struct VSTHOST_PRESET {
    int32_t uniqueId;       // the hosted plug-in's id; 0 none
    char pluginName[64];    // NUL-terminated, at most 63 bytes
    int32_t dataSize;       // bytes used in data
    int32_t parameterCount; // > 0: data holds that many floats; 0: a program chunk
    uint8_t data[10240];
    float inputLevelDb;
    float outputLevelDb;
    int32_t isCompressed;   // 1: data is a zlib stream of the chunk
    uint8_t reserved[124];
};
static_assert(sizeof(VSTHOST_PRESET) == 10452, "the hosting module's payload is 10452 bytes");
static_assert(offsetof(VSTHOST_PRESET, pluginName) == 4);
static_assert(offsetof(VSTHOST_PRESET, dataSize) == 68);
static_assert(offsetof(VSTHOST_PRESET, parameterCount) == 72);
static_assert(offsetof(VSTHOST_PRESET, data) == 76);
static_assert(offsetof(VSTHOST_PRESET, inputLevelDb) == 10316);
static_assert(offsetof(VSTHOST_PRESET, outputLevelDb) == 10320);
static_assert(offsetof(VSTHOST_PRESET, isCompressed) == 10324);
static_assert(offsetof(VSTHOST_PRESET, reserved) == 10328);

namespace vsthostDetail {
constexpr int32_t kIdOutputLevel = korVsthostParam::outputLevel;
constexpr int32_t kIdProgram = korVsthostParam::program;
constexpr int32_t kIdManage = korVsthostParam::manage;
constexpr int32_t kIdInputLevel = korVsthostParam::inputLevel;
constexpr int32_t kIdLoaded = korVsthostParam::loaded;
constexpr int32_t kIdName = korVsthostParam::name;
constexpr int32_t kIdProgramQuery = korVsthostParam::programQuery;
constexpr int32_t kIdProgramName = korVsthostParam::programName;
constexpr int32_t kIdEditor = korVsthostParam::editor;
constexpr int32_t kRecordSize = static_cast<int32_t>(sizeof(VSTHOST_PRESET));
constexpr int32_t kOlderRecordSize = 10722;
constexpr int32_t kDataCapacity = 10240;
// A stored chunk never inflates beyond this (a damaged stream cannot make
// the module allocate without bound).
constexpr uLong kMaxInflated = 16u << 20;
constexpr const char* kAutoScanKey = "Auto Scan VSTs";
// The editor window's idle period in milliseconds ("options.ini"): 100 ms
// unless the player asks for a faster one (an embedded editor redraws at
// that rate).
constexpr const char* kIdlePeriodKey = "VST editor idle period";

// Level in dB to gain: 8.656 dB per neper, as the stored levels were always
// read; the most negative float is silence, a level above the most any
// module applies is applied as that (a stored 1e30 is no infinite gain).
template <typename T>
T levelToGain(float stored) {
    return korLevelToGain(static_cast<T>(sanitizeSample(stored)));
}

// zlib stream (with header) of bytes at the default level; empty on failure.
inline std::vector<uint8_t> deflateBytes(const uint8_t* bytes, size_t size) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, bytes, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    out.resize(bound);
    return out;
}

// The inflated bytes of a zlib or gzip stream; false when the stream is
// damaged, incomplete or inflates beyond kMaxInflated.
inline bool inflateBytes(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    out.clear();
    uint8_t piece[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof piece - z.avail_out;
        if (out.size() + got > kMaxInflated) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), piece, piece + got);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ends early
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}
}  // namespace vsthostDetail

struct vsthost_traits : korTraitsDefaults {
    static constexpr const char* kName = "vsthost";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "vsthost_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = VSTHOST_PRESET;
    static void writeDefaults(Record&) {}
};

template <typename T, int B>
class vsthost : public korModuleFrame<vsthost<T, B>, vsthost_traits, T, B>, public Ux_korHostedPluginAccess {
    using Frame = korModuleFrame<vsthost, vsthost_traits, T, B>;

public:
    explicit vsthost(Ux_miscNativeAccess* engine) : Frame(engine) {
        const bool autoScan = engine ? engine->readOptionBool(vsthostDetail::kAutoScanKey, true) : true;
        *m_autoScan = autoScan;
        bAutoScanAtStart = autoScan;
        m_VSThost.setAutoScanFlag(m_autoScan.get());
        if (engine) {
            if (korTextFile* options = engine->openOptions(false)) {
                m_VSThost.setEditorIdlePeriodMs(
                    engine->getOptionInt(options, vsthostDetail::kIdlePeriodKey, korVSThost::defaultIdlePeriodMs));
                engine->closeOptions(options);
            }
        }
    }
    ~vsthost() override {
        {
            // A posted editor call in flight ends first; later ones find the
            // module gone.
            std::lock_guard<std::recursive_mutex> guard(m_VSThost.editorLink()->lock);
            m_alive.reset();
        }
        // Written only when the player changed it: every module writing the
        // options file at each program load raced the other instances.
        if (*m_autoScan != bAutoScanAtStart && this->getEngine())
            this->getEngine()->writeOptionBool(vsthostDetail::kAutoScanKey, *m_autoScan);
        m_VSThost.unloadPlugin();
    }

    static std::span<const korFrame::Control<vsthost>> controlTable() {
        using C = korFrame::Control<vsthost>;
        using K = korControlKind;
        using R = VSTHOST_PRESET;
        using namespace vsthostDetail;
        static constexpr C k[] = {
            {.id = kIdOutputLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb), .apply = &vsthost::onLevels, .smooth = korSmooth::Decibel},
            {.id = kIdInputLevel, .kind = K::Float, .field = offsetof(R, inputLevelDb), .apply = &vsthost::onLevels, .smooth = korSmooth::Decibel},
            {.id = kIdProgram, .kind = K::Command, .command = &vsthost::onProgram},
            {.id = kIdManage, .kind = K::Command, .command = &vsthost::onManage},
            {.id = kIdLoaded, .kind = K::ReadBool, .readout = &vsthost::loadedReadout},
            {.id = kIdProgramQuery, .kind = K::Command, .command = &vsthost::onProgramQuery},
            {.id = kIdEditor, .kind = K::Command, .command = &vsthost::onEditor},
        };
        return k;
    }

    // ---- payload ----
    bool acceptsPresetSize(int32_t size) override {
        return size == vsthostDetail::kRecordSize || size == vsthostDetail::kOlderRecordSize;
    }
    int32_t OnSetPreset(const void* payload, int32_t size) override;
    std::unique_ptr<uint8_t[]> OnGetPreset() override;

    // ---- the rest of the module interface ----
    void onPrepare();
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override;
    void OnMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override {
        m_VSThost.addMidiEvent(status, data1, data2);
    }
    bool OnGetParameterText(int32_t id, std::string& out) override {
        if (id == vsthostDetail::kIdName) {
            out = m_VSThost.getName();
            return true;
        }
        if (id == vsthostDetail::kIdProgramName) {
            out = m_VSThost.getProgramName(iProgramQuery);
            iProgramQuery = -1;
            return true;
        }
        return false;
    }

    korVSThost& hostedPlugin() override { return m_VSThost; }

private:
    void onLevels(int32_t id) {
        // A level set (or a step of its move) is the player's from now on:
        // it plays with a plug-in or without one.
        const int k = id == vsthostDetail::kIdInputLevel ? 0 : 1;
        m_levelHeld[k] = false;
        m_levelFromBlock[k] = false;
        m_inputGain = vsthostDetail::levelToGain<T>(this->m_record.inputLevelDb);
        m_outputGain = vsthostDetail::levelToGain<T>(this->m_record.outputLevelDb);
    }
    bool onProgram(int32_t, float, int32_t program, bool) {
        m_VSThost.loadPreset(program);
        return true;
    }
    bool onProgramQuery(int32_t, float, int32_t program, bool) {
        iProgramQuery = program;
        return true;
    }
    float loadedReadout(int32_t) { return m_VSThost.isLoaded() ? 1.0f : 0.0f; }
    bool onManage(int32_t, float, int32_t, bool);
    bool onEditor(int32_t, float, int32_t, bool);
    void toggleEditor();
    void adoptLoadedPlugin();
    void handOverPendingState();
    void run32(T* left, T* right, int32_t frames, int32_t channels);
    void run64(korcChannelBuffers* buffers, int32_t frames, int32_t channels);

    korAlignedBuffer m_work[2];
    std::unique_ptr<std::vector<uint8_t>> m_pending;
    int32_t iProgramQuery = -1;
    std::shared_ptr<bool> m_autoScan = std::make_shared<bool>(true);
    bool bAutoScanAtStart = true;
    // Posted GUI work holds a weak reference: a module gone meanwhile is
    // never touched.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
    korVSThost m_VSThost;
    T m_inputGain = 1;
    T m_outputGain = 1;
    // The levels of a stored block belong with its plug-in: a prepare that
    // does not find it plays unity and the levels read 0 dB, while the
    // block's levels wait here (input, output) for a prepare that finds the
    // plug-in, and go back with the block until the player sets them. A
    // level the player (or a host) set plays as set, with a plug-in or
    // without one, across prepares.
    float m_heldLevelDb[2] = {0.0f, 0.0f};
    bool m_levelHeld[2] = {false, false};
    bool m_levelFromBlock[2] = {true, true};  // the level is the stored block's, not set since
    double m_last[2] = {0.0, 0.0};
    korcLowpass8History m_down[2][2];
    korcLowpass8History m_up[2][2];
};

// ---- payload ----

template <typename T, int B>
int32_t vsthost<T, B>::OnSetPreset(const void* payload, int32_t size) {
    using namespace vsthostDetail;
    VSTHOST_PRESET& r = this->m_record;
    if (!payload) {
        m_levelHeld[0] = m_levelHeld[1] = false;
        m_levelFromBlock[0] = m_levelFromBlock[1] = true;
        r.uniqueId = 0;
        std::memset(r.pluginName, 0, sizeof r.pluginName);
        r.dataSize = 0;
        r.parameterCount = 0;
        std::memset(r.data, 0, sizeof r.data);
        r.inputLevelDb = 0.0f;
        r.outputLevelDb = 0.0f;
        r.isCompressed = 0;
        return 1;
    }
    if (size < kRecordSize) {
        KOR_LOG(KOR_LOG_WARNING, "vsthost: a stored block of %d bytes is shorter than %d: not applied", size,
                kRecordSize);
        return 1;
    }
    // A longer block (10722 bytes) holds this layout in its first bytes.
    korByteReader in(payload, static_cast<size_t>(kRecordSize));
    VSTHOST_PRESET n{};
    n.uniqueId = in.get<int32_t>();
    in.bytes(n.pluginName, sizeof n.pluginName);
    n.pluginName[sizeof n.pluginName - 1] = 0;
    n.dataSize = in.get<int32_t>();
    n.parameterCount = in.get<int32_t>();
    in.bytes(n.data, sizeof n.data);
    n.inputLevelDb = in.get<float>();
    n.outputLevelDb = in.get<float>();
    n.isCompressed = in.get<int32_t>();
    in.bytes(n.reserved, sizeof n.reserved);
    r = n;
    m_levelHeld[0] = m_levelHeld[1] = false;
    m_levelFromBlock[0] = m_levelFromBlock[1] = true;

    // The plug-in state: checked against what the block holds (in 64 bits:
    // a count of 0x40000001 parameters is not 4 bytes).
    m_pending.reset();
    const int64_t dataSize = n.dataSize;
    const int64_t count = n.parameterCount;
    if (dataSize < 0 || dataSize > kDataCapacity || count < 0 || count > dataSize / 4 ||
        (count > 0 && count * 4 != dataSize)) {
        KOR_LOG(KOR_LOG_WARNING,
                "vsthost: the stored state of %s is damaged (%d bytes, %d parameters): it is not restored",
                n.pluginName, n.dataSize, n.parameterCount);
        return 1;
    }
    auto pending = std::make_unique<std::vector<uint8_t>>(n.data, n.data + dataSize);
    if (n.isCompressed == 1 && count == 0 && !pending->empty()) {
        std::vector<uint8_t> inflated;
        if (!inflateBytes(pending->data(), pending->size(), inflated)) {
            KOR_LOG(KOR_LOG_WARNING, "vsthost: the stored chunk of %s does not inflate: it is not restored",
                    n.pluginName);
            return 1;
        }
        *pending = std::move(inflated);
    }
    m_pending = std::move(pending);
    return 1;
}

template <typename T, int B>
std::unique_ptr<uint8_t[]> vsthost<T, B>::OnGetPreset() {
    using namespace vsthostDetail;
    VSTHOST_PRESET& r = this->m_record;
    korVSThost::flushCallbackLog();
    // Without a plug-in the stored block goes back as it came: a program
    // whose plug-in is missing here keeps its identity and state.
    if (m_VSThost.isLoaded()) {
        r.dataSize = 0;
        r.parameterCount = 0;
        r.isCompressed = 0;
        std::memset(r.data, 0, sizeof r.data);
        r.uniqueId = m_VSThost.getUniqueId();
        std::memset(r.pluginName, 0, sizeof r.pluginName);
        const std::string& name = m_VSThost.getName();
        std::memcpy(r.pluginName, name.data(), std::min(name.size(), sizeof r.pluginName - 1));

        uint32_t size = 0;
        std::unique_ptr<uint8_t[]> chunk = m_VSThost.getChunk(size);
        KOR_LOG(KOR_LOG_VERBOSE, "m_VSThost.getChunk returns %d bytes", static_cast<int>(size));
        std::vector<uint8_t> state;
        bool compressed = false;
        int32_t count = 0;
        if (chunk && size > 0) {
            state.assign(chunk.get(), chunk.get() + size);
            std::vector<uint8_t> packed = deflateBytes(chunk.get(), size);
            if (!packed.empty() && packed.size() < state.size()) {
                state = std::move(packed);
                compressed = true;
            }
        }
        KOR_LOG(KOR_LOG_VERBOSE, "Size is %d bytes after compression", static_cast<int>(state.size()));
        if (state.empty()) {
            std::unique_ptr<float[]> params = m_VSThost.getParams(count);
            state.resize(static_cast<size_t>(count) * 4u);
            for (int32_t i = 0; i < count; ++i) korPutLE<float>(state.data() + 4 * i, params[i]);
            KOR_LOG(KOR_LOG_VERBOSE, "m_VSThost.getParams returns %d bytes (%d params) ",
                    static_cast<int>(state.size()), count);
        }
        r.parameterCount = count;
        if (state.size() > static_cast<size_t>(kDataCapacity)) {
            const std::string text = "The VST plug-in " + name +
                                     "\nrequires a program storage larger than Kestrune\ncan supply.\n"
                                     "Its program has not been saved. You will have to recreate\n"
                                     "the program the next time you open this Kestrune Arvo preset.";
            korMessage(KOR_MB_OK | KOR_MB_ICON_EXCLAMATION, "%s", text.c_str());
        } else {
            std::memcpy(r.data, state.data(), state.size());
            r.dataSize = static_cast<int32_t>(state.size());
            r.isCompressed = compressed ? 1 : 0;
        }
    }

    // Field by field, little-endian.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(kRecordSize)]);
    if (!out) return out;
    uint8_t* p = out.get();
    korPutLE<int32_t>(p + offsetof(VSTHOST_PRESET, uniqueId), r.uniqueId);
    std::memcpy(p + offsetof(VSTHOST_PRESET, pluginName), r.pluginName, sizeof r.pluginName);
    korPutLE<int32_t>(p + offsetof(VSTHOST_PRESET, dataSize), r.dataSize);
    korPutLE<int32_t>(p + offsetof(VSTHOST_PRESET, parameterCount), r.parameterCount);
    std::memcpy(p + offsetof(VSTHOST_PRESET, data), r.data, sizeof r.data);
    korPutLE<float>(p + offsetof(VSTHOST_PRESET, inputLevelDb), m_levelHeld[0] ? m_heldLevelDb[0] : r.inputLevelDb);
    korPutLE<float>(p + offsetof(VSTHOST_PRESET, outputLevelDb), m_levelHeld[1] ? m_heldLevelDb[1] : r.outputLevelDb);
    korPutLE<int32_t>(p + offsetof(VSTHOST_PRESET, isCompressed), r.isCompressed);
    std::memcpy(p + offsetof(VSTHOST_PRESET, reserved), r.reserved, sizeof r.reserved);
    return out;
}

// ---- preparation ----

template <typename T, int B>
void vsthost<T, B>::onPrepare() {
    using namespace vsthostDetail;
    VSTHOST_PRESET& r = this->m_record;
    // The plug-in is told the longest block it will get (outer-rate frames
    // in both engines).
    int32_t maxBlock = 0;
    if (auto* engine = dynamic_cast<korcGenericNative<T, B>*>(this->getEngine())) maxBlock = engine->getMaxBlockSize();
    if (maxBlock <= 0) maxBlock = korVSThost::defaultMaxBlock;
    m_VSThost.setMaxBlockSize(maxBlock);
    for (korAlignedBuffer& w : m_work) w.grow<float>(maxBlock);
    for (int c = 0; c < 2; ++c) {
        m_last[c] = 0.0;
        for (int s = 0; s < 2; ++s) m_down[c][s] = m_up[c][s] = korcLowpass8History{};
    }

    const std::string type = B ? "vsthost<double, 1>" : "vsthost<float, 0>";
    // A pending state from another plug-in than the loaded one asks for its
    // own plug-in first.
    const bool otherPlugin = m_VSThost.isLoaded() && m_pending && r.uniqueId != 0 &&
                             m_VSThost.getUniqueId() != r.uniqueId;
    if (!m_VSThost.isLoaded() || otherPlugin) {
        KOR_LOG(KOR_LOG_WARNING, "Plug-in not loaded in %s::OnPrepare. Trying to load now...", type.c_str());
        // No window here: prepare runs under the engine lock, so nothing
        // modal may open; the messages of a missing plug-in are posted.
        m_VSThost.loadPlugin(r.uniqueId, r.pluginName, nullptr);
    }
    if (m_VSThost.isLoaded()) {
        KOR_LOG(KOR_LOG_WARNING, "Plug-in loaded. Preparing...");
        handOverPendingState();
        // The levels held while the plug-in was missing play with it.
        if (m_levelHeld[0]) r.inputLevelDb = m_heldLevelDb[0];
        if (m_levelHeld[1]) r.outputLevelDb = m_heldLevelDb[1];
        this->setParameterFloat(kIdInputLevel, sanitizeSample(r.inputLevelDb));
        this->setParameterFloat(kIdOutputLevel, sanitizeSample(r.outputLevelDb));
    } else {
        KOR_LOG(KOR_LOG_WARNING, "Plug-in not loaded in %s::OnPrepare after all...", type.c_str());
        // The stored block's levels give way to unity, and read what plays
        // (0 dB), so that a first touch moves from there; they (and the
        // state) stay for the program to be saved as it came and for a later
        // prepare. Levels set since play as set: a render held at a level
        // plays what a move to it ends at.
        float* level[2] = {&r.inputLevelDb, &r.outputLevelDb};
        for (int k = 0; k < 2; ++k) {
            if (!m_levelFromBlock[k] || m_levelHeld[k]) continue;
            m_heldLevelDb[k] = *level[k];
            m_levelHeld[k] = true;
            *level[k] = 0.0f;
        }
        m_inputGain = levelToGain<T>(r.inputLevelDb);
        m_outputGain = levelToGain<T>(r.outputLevelDb);
    }
}

template <typename T, int B>
void vsthost<T, B>::handOverPendingState() {
    if (!m_pending) return;
    const VSTHOST_PRESET& r = this->m_record;
    if (m_VSThost.getUniqueId() != r.uniqueId) {
        KOR_LOG(KOR_LOG_WARNING, "vsthost: the stored state belongs to plug-in id %d, not to %s (%d): kept back",
                r.uniqueId, m_VSThost.getName().c_str(), m_VSThost.getUniqueId());
        return;
    }
    const std::vector<uint8_t>& bytes = *m_pending;
    if (r.parameterCount < 1) {
        m_VSThost.setChunk(bytes.data(), static_cast<int32_t>(bytes.size()));
    } else if (static_cast<int64_t>(bytes.size()) == static_cast<int64_t>(r.parameterCount) * 4) {
        std::vector<float> values(static_cast<size_t>(r.parameterCount));
        for (size_t i = 0; i < values.size(); ++i) values[i] = korGetLE<float>(bytes.data() + 4 * i);
        m_VSThost.setParams(values.data(), r.parameterCount);
    }
    m_pending.reset();
}

// The plug-in list dialog runs on the GUI thread without the engine lock
// (it is modal and may scan for seconds); the chosen plug-in is loaded
// under the lock afterwards, when the module still exists.
template <typename T, int B>
bool vsthost<T, B>::onManage(int32_t, float, int32_t, bool) {
    // A window's work: from the face, never from a binding on the audio
    // thread (posting it would allocate there).
    if (korIsAudioThread()) return false;
    std::weak_ptr<char> alive = m_alive;
    std::shared_ptr<bool> autoScan = m_autoScan;
    vsthost* self = this;
    Ux_miscNativeAccess* engine = this->getEngine();
    korGuiPost([alive, autoScan, self, engine] {
        if (alive.expired()) return;
        Ux_korModulePanel* panel = self->getPanel();
        void* parent = panel ? static_cast<void*>(panel->getWindow()) : nullptr;
        // The chain is silent while the player picks and the plug-in is
        // replaced.
        if (engine) engine->doSkipProcessing(false, false);
        const std::string path = korVSThost::runListDialog(parent, autoScan.get());
        if (!path.empty() && !alive.expired()) {
            self->lockEngine();
            if (self->m_VSThost.loadPlugin(path)) self->adoptLoadedPlugin();
            self->unlockEngine();
        }
        if (engine) engine->dontSkipProcessing();
        if (alive.expired()) return;
        if (Ux_korModulePanel* face = self->getPanel()) face->reflectPresetOnGUI(true);
    });
    return true;
}

// The editor window opens and closes on the GUI thread, without the engine
// lock (a plug-in may take a while to build its editor, and the audio goes
// on meanwhile). The editor link's lock is held throughout, so a module
// deleted on another thread waits for the open to end.
template <typename T, int B>
bool vsthost<T, B>::onEditor(int32_t, float, int32_t, bool) {
    if (korIsAudioThread()) return false;
    std::weak_ptr<char> alive = m_alive;
    std::shared_ptr<korVSTEditorLink> link = m_VSThost.editorLink();
    vsthost* self = this;
    korGuiPost([alive, link, self] {
        std::lock_guard<std::recursive_mutex> guard(link->lock);
        if (alive.expired()) return;
        self->toggleEditor();
    });
    return true;
}

template <typename T, int B>
void vsthost<T, B>::toggleEditor() {
    Ux_korModulePanel* panel = this->getPanel();
    if (!panel) {
        // Without a face the editor opens unparented.
        m_VSThost.closeGUI();
        m_VSThost.toggleGUI(nullptr);
        return;
    }
    m_VSThost.toggleGUI(panel->getWindow());
}

template <typename T, int B>
void vsthost<T, B>::adoptLoadedPlugin() {
    // The new plug-in is the module's from now on: its identity replaces the
    // stored one, and no older state is handed to it.
    VSTHOST_PRESET& r = this->m_record;
    r.uniqueId = m_VSThost.getUniqueId();
    std::memset(r.pluginName, 0, sizeof r.pluginName);
    const std::string& name = m_VSThost.getName();
    std::memcpy(r.pluginName, name.data(), std::min(name.size(), sizeof r.pluginName - 1));
    r.dataSize = 0;
    r.parameterCount = 0;
    r.isCompressed = 0;
    m_pending.reset();
    m_levelHeld[0] = m_levelHeld[1] = false;
}

// ---- processing ----

template <typename T, int B>
void vsthost<T, B>::process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
    if (!buffers || frames <= 0) return;
    const int32_t n = channels < 2 ? 1 : 2;
    T* ch[2] = {buffers->buffers[0].template data<T>(), n > 1 ? buffers->buffers[1].template data<T>() : nullptr};
    if (!ch[0]) return;
    if (n > 1 && !ch[1]) return;
    if (m_inputGain != T(1))
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < frames; ++i) ch[c][i] *= m_inputGain;
    if constexpr (B == 0)
        run32(ch[0], ch[1], frames, n);
    else
        run64(buffers, frames, n);
    if (m_outputGain != T(1))
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < frames; ++i) ch[c][i] *= m_outputGain;
}

template <typename T, int B>
void vsthost<T, B>::run32(T* left, T* right, int32_t frames, int32_t channels) {
    if constexpr (B == 0) {
        float* io[2] = {left, right};
        m_VSThost.processReplacing(io, frames, channels, this->getSampleRate());
    }
}

template <typename T, int B>
void vsthost<T, B>::run64(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
    if constexpr (B == 1) {
        // The chain's block at four times the outer rate: down 4:1, the
        // plug-in, up 4:1, in pieces the work channels hold. Samples beyond
        // a multiple of four (never handed over by the engine) are silenced.
        const int32_t capacity = std::min(m_work[0].size(), m_work[1].size());
        const float outerRate = this->getSampleRate() * 0.25f;
        double* ch[2] = {buffers->buffers[0].template data<double>(),
                         channels > 1 ? buffers->buffers[1].template data<double>() : nullptr};
        const int32_t whole = frames / 4;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = whole * 4; i < frames; ++i) ch[c][i] = 0.0;
        if (capacity <= 0) return;
        for (int32_t at = 0; at < whole;) {
            const int32_t m = std::min(whole - at, capacity);
            float* work[2] = {m_work[0].template data<float>(), m_work[1].template data<float>()};
            for (int32_t c = 0; c < channels; ++c) {
                double* x = ch[c] + 4 * at;
                korOversample4::downsample(x, m, m_down[c]);
                for (int32_t k = 0; k < m; ++k) work[c][k] = static_cast<float>(x[k]);
            }
            m_VSThost.processReplacing(work, m, channels, outerRate);
            for (int32_t c = 0; c < channels; ++c) {
                double* x = ch[c] + 4 * at;
                for (int32_t k = 0; k < m; ++k) x[k] = static_cast<double>(work[c][k]);
                korOversample4::upsample(x, m, m_last[c], m_up[c]);
            }
            at += m;
        }
    }
}

KOR_MODULE_REGISTER(vsthost);
