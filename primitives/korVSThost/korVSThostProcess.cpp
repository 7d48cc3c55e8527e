// The real-time face of the hosted plug-in (format, MIDI delivery, the
// plug-in's processReplacing) and its programs, chunks and parameters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korLog.h"

// Only the number is stored while no plug-in is there; a later allocateScratch picks it up. With
// one loaded the scratch is rebuilt at once, and the changed iScratchFrames makes the next
// processReplacing configure the plug-in again. The vectors that runPlugin reads are reassigned
// here without a lock, so this must not overlap a processReplacing call.
void korVSThost::setMaxBlockSize(int32_t frames) {
    // Grow only: a plug-in told a block size keeps it while shorter blocks
    // come (telling it again would reset it).
    if (frames < 1 || frames <= iMaxBlock) return;
    iMaxBlock = frames;
    if (m_pEffect) allocateScratch();
}

void korVSThost::allocateScratch() {
    if (!m_pEffect) return;
    // One count serves inputs and outputs, so runPlugin can fill both pointer arrays in one loop.
    // With 1 input, 2 outputs and 512 frames it is 2: the scratch gets 2 * 2 * 512 = 2048 floats,
    // silent runs at 0 and 512, discard runs at 1024 and 1536.
    const int32_t channels = std::max({m_pEffect->numInputs, m_pEffect->numOutputs, 2});
    const int32_t frames = iMaxBlock > 0 ? iMaxBlock : defaultMaxBlock;
    // Silent inputs first, then discarded outputs, one run per channel.
    m_scratch.assign(static_cast<size_t>(channels) * 2u * static_cast<size_t>(frames), 0.0f);
    m_inputs.assign(static_cast<size_t>(channels), nullptr);
    m_outputs.assign(static_cast<size_t>(channels), nullptr);
    // This is both the distance between runs and the longest slice the plug-in gets. While it is
    // 0, processReplacing returns at once.
    iScratchFrames = frames;
    iPluginChannels = channels;
}

// Messages that processMidiEventQueue has already copied to m_delivery are past recall and still
// reach the plug-in.
void korVSThost::clearMidiQueue() {
    std::lock_guard<std::mutex> guard(m_queueLock);
    iQueueHead = 0;
    iQueued.store(0, std::memory_order_relaxed);
}

void korVSThost::addMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    if (!m_pEffect || !bAcceptsMidi.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> guard(m_queueLock);
    int32_t n = iQueued.load(std::memory_order_relaxed);
    // Full ring with the head at 3: the head moves to 4, n falls to capacity - 1, and the write
    // below lands on (4 + capacity - 1) % capacity = 3, the slot just given up.
    if (n == midiQueueCapacity) {
        // The oldest message makes room.
        iQueueHead = (iQueueHead + 1) % midiQueueCapacity;
        --n;
        iDroppedMidi.fetch_add(1, std::memory_order_relaxed);
    }
    m_queue[(iQueueHead + n) % midiQueueCapacity] = {status, data1, data2};
    // The count is atomic so that processMidiEventQueue can look for work without the lock.
    // Relaxed order is enough, because the messages themselves are read under the mutex.
    iQueued.store(n + 1, std::memory_order_relaxed);
}

// The look at iQueued is only a shortcut: a message it misses stays queued for the next block.
// m_delivery is read after the lock is released, so two calls must not overlap.
void korVSThost::processMidiEventQueue() {
    if (!m_pEffect || iQueued.load(std::memory_order_relaxed) == 0) return;
    // The messages are copied out under the lock and delivered after it: a
    // producer never waits for the plug-in, and the audio thread never waits
    // for a producer (a held lock leaves the messages for the next block).
    int32_t n = 0;
    {
        std::unique_lock<std::mutex> guard(m_queueLock, std::try_to_lock);
        if (!guard.owns_lock()) return;
        n = iQueued.load(std::memory_order_relaxed);
        for (int32_t k = 0; k < n; ++k) m_delivery[k] = m_queue[(iQueueHead + k) % midiQueueCapacity];
        iQueueHead = 0;
        iQueued.store(0, std::memory_order_relaxed);
    }
    for (int32_t k = 0; k < n; ++k) {
        // Each message goes out in its own dispatch, so a list of one entry is enough. Event and
        // list live on the stack and are valid only during that call.
        VstMidiEvent event{};
        event.type = kVstMidiType;
        // 24, the length hosts of this interface have always sent.
        event.byteSize = 24;
        // Offset 0 puts the message at the start of the block; the queue keeps no arrival times.
        event.deltaFrames = 0;
        event.flags = 1;  // realtime
        event.midiData[0] = static_cast<char>(m_delivery[k].status);
        event.midiData[1] = static_cast<char>(m_delivery[k].data1);
        event.midiData[2] = static_cast<char>(m_delivery[k].data2);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        events.events[1] = nullptr;
        dispatch(effProcessEvents, 0, 0, &events);
    }
}

// Works in place: the caller's buffers are input and output at once. The order matters:
// configuration first, then the queued MIDI, then the audio in slices of at most iScratchFrames.
// With 1200 frames and a scratch of 512 the slices are 512, 512 and 176, and the MIDI goes out
// once, ahead of the first.
void korVSThost::processReplacing(float** buffers, int32_t frames, int32_t channels, float sampleRate) {
    if (!m_pEffect || !buffers || frames <= 0 || iScratchFrames <= 0) return;
    korAudioThreadScope audioThread;
    korVSThostAudioThreadScope hostAudioThread;
    // The plug-in is told the longest block it will get, so that shorter
    // blocks need no new configuration (which would reset its state).
    if (sampleRate != fLastSampleRate || iScratchFrames != iLastBlockSize || !bResumed) {
        // Rate and block size are changed only between suspend and resume, as the plug-in
        // interface expects.
        suspend();
        const intptr_t rateAnswer = dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
        KOR_LOG(KOR_LOG_STATUS, "Samplerate From %f to %f. dispatcher returns %d",
                static_cast<double>(fLastSampleRate), static_cast<double>(sampleRate), static_cast<int>(rateAnswer));
        const intptr_t sizeAnswer = dispatch(effSetBlockSize, 0, iScratchFrames);
        KOR_LOG(KOR_LOG_STATUS, "Blocksize From %d to %d. dispatcher returns %d", iLastBlockSize, iScratchFrames,
                static_cast<int>(sizeAnswer));
        fLastSampleRate = sampleRate;
        iLastBlockSize = iScratchFrames;
        resume();
    }
    if (channels != iLastChannelCount) {
        KOR_LOG(KOR_LOG_STATUS, "Channels From %d to %d", iLastChannelCount, channels);
        iLastChannelCount = channels;
    }
    // runPlugin then copies the mono signal to the second input too, so a stereo plug-in does not
    // get silence on one side.
    bDuplicateMonoInput = channels == 1 && m_pEffect->numInputs != 1;
    processMidiEventQueue();
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, iScratchFrames);
        // A null channel stays null instead of being offset by done, so runPlugin can recognise it
        // and put scratch in its place.
        float* part[2] = {buffers[0] ? buffers[0] + done : nullptr,
                          channels > 1 && buffers[1] ? buffers[1] + done : nullptr};
        runPlugin(part, n, channels > 1 ? 2 : 1);
        done += n;
    }
    // Moved once per block, after the last slice: during every slice the position is still that of
    // the block's start.
    dSamplePosition += frames;
}

// Gives the plug-in a valid pointer for each of its iPluginChannels inputs and outputs. Channels
// the caller has are processed in place; the others read a scratch run and write to a discard run,
// so a stereo plug-in on a mono block loses its right output.
void korVSThost::runPlugin(float** buffers, int32_t frames, int32_t channels) {
    const size_t stride = static_cast<size_t>(iScratchFrames);
    float* silent = m_scratch.data();
    float* discard = silent + stride * static_cast<size_t>(iPluginChannels);
    for (int32_t c = 0; c < iPluginChannels; ++c) {
        float* own = c < channels ? buffers[c] : nullptr;
        if (own) {
            m_inputs[c] = own;
            m_outputs[c] = own;
            continue;
        }
        float* in = silent + stride * static_cast<size_t>(c);
        // The run is filled anew for each slice, because an earlier mono copy may still be in it.
        // The copy is made before the plug-in runs, which overwrites buffers[0] with its output.
        if (c == 1 && bDuplicateMonoInput && buffers[0])
            std::memcpy(in, buffers[0], static_cast<size_t>(frames) * sizeof(float));
        else
            std::memset(in, 0, static_cast<size_t>(frames) * sizeof(float));
        m_inputs[c] = in;
        m_outputs[c] = discard + stride * static_cast<size_t>(c);
    }
    m_pEffect->processReplacing(m_pEffect, m_inputs.data(), m_outputs.data(), frames);
}

// ---- programs, chunks and parameters ----

bool korVSThost::loadPreset(int32_t program) {
    if (!m_pEffect) return false;
    // The answer is not looked at and the number is not checked: true only says that there was a
    // plug-in to ask.
    dispatch(effSetProgram, 0, program);
    return true;
}

std::string korVSThost::getProgramName(int32_t program) {
    if (!m_pEffect) return {};
    char name[256];
    // name is not initialised, so it may be read only after a non-zero answer.
    if (dispatchText(effGetProgramNameIndexed, program, name, sizeof name) == 0) return {};
    return name;
}

// Index 1 asks for the current program, not the whole bank. The bytes belong to the plug-in, so
// the caller gets a copy. Test the pointer before the size: without a plug-in sizeOut is not
// written.
std::unique_ptr<uint8_t[]> korVSThost::getChunk(uint32_t& sizeOut) {
    if (!m_pEffect) return nullptr;
    void* data = nullptr;
    const intptr_t size = dispatch(effGetChunk, 1, 0, &data);
    if (size == 0) {
        sizeOut = 0;
        // One unused byte makes the pointer non-null, so an empty chunk (size 0) can be told from
        // a failure (null).
        return std::unique_ptr<uint8_t[]>(new uint8_t[1]);
    }
    if (size < 0 || static_cast<uintmax_t>(size) > maxChunkBytes || !data) {
        KOR_LOG(KOR_LOG_WARNING, "%s answers a program chunk of %lld bytes %s: nothing kept", m_name.c_str(),
                static_cast<long long>(size), data ? "(too large)" : "without data");
        sizeOut = 0;
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(copy.get(), data, static_cast<size_t>(size));
    sizeOut = static_cast<uint32_t>(size);
    return copy;
}

bool korVSThost::setChunk(const void* data, int32_t size) {
    // An empty chunk, which getChunk can hand out, counts as restored even when no plug-in is
    // loaded.
    if (size == 0) return true;
    if (!m_pEffect || size < 0 || !data) return false;
    dispatch(effSetChunk, 1, size, const_cast<void*>(data));
    return true;
}

std::unique_ptr<float[]> korVSThost::getParams(int32_t& countOut) {
    countOut = 0;
    if (!m_pEffect) return nullptr;
    const int32_t n = std::max(m_pEffect->numParams, 0);
    // The extra element is never filled; only the first countOut values mean anything. A plug-in
    // without parameters gives a non-null array and a count of 0.
    std::unique_ptr<float[]> values(new float[static_cast<size_t>(n) + 1]);
    for (int32_t i = 0; i < n; ++i) values[i] = m_pEffect->getParameter ? m_pEffect->getParameter(m_pEffect, i) : 0.0f;
    countOut = n;
    KOR_LOG(KOR_LOG_VERBOSE, "korVSThost::getParams gets %d params", n);
    return values;
}

// Cleans one value for setParams: NaN and infinities become 0.5, while -0.0 and subnormals such as
// 1e-40 become plain 0. The range is not limited, so 1.5 passes unchanged.
float korVSThost::safeParameter(float value) {
    if (!std::isfinite(value)) return 0.5f;
    if (value == 0.0f || std::fpclassify(value) == FP_SUBNORMAL) return 0.0f;
    return value;
}

bool korVSThost::setParams(const float* values, int32_t count) {
    if (!m_pEffect) return false;
    KOR_LOG(KOR_LOG_VERBOSE, "korVSThost::setParams sets %d params", count);
    if (count <= 0 || !values || !m_pEffect->setParameter) return false;
    // Eight stored values for a plug-in with five parameters set five; three values set the first
    // three and leave the other two as they are.
    const int32_t n = std::min(count, std::max(m_pEffect->numParams, 0));
    for (int32_t i = 0; i < n; ++i) m_pEffect->setParameter(m_pEffect, i, safeParameter(values[i]));
    return true;
}
