// The impulse settings record that owners of FFT convolvers keep in their
// preset blocks and hand to the impulse loader. Stored layout, 336 bytes,
// little-endian, no padding:
//
//   0   char[256] szFileName   file name, NUL-terminated
//   256 int32     iUseFolder   KOR_TRUE: the name is relative to the loader's folder
//   260 int32     iHalfRate    KOR_TRUE: impulse, equaliser and blocks at half rate
//   264 float     fMix         wet 0.1 x mix, dry 1 - 0.1 x mix
//   268 int32     iReserved    written 0, read by nothing
//   272 float     fLowGainDb   low shelf gain (dB)
//   276 float     fLowFrequency  low shelf frequency (Hz, default 750)
//   280 float     fMidGainDb   peaking band gain (dB)
//   284 float     fMidFrequency  peaking band frequency (Hz, default 330)
//   288 float     fHighGainDb  high shelf gain (dB)
//   292 float     fHighFrequency high shelf frequency (Hz, default 730)
//   296 40 bytes  reserved
//
// The flag and the equaliser fields answer to the other names owners use for
// them too (iRelativeToFolder / iJoinFolder, fLowGain, fLowHz ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

#ifndef KOR_TRUE
#define KOR_TRUE 2006
#endif

struct korcImpulseSettings {
    static constexpr size_t kStoredSize = 336;
    static constexpr float kDefaultLowFrequency = 750.0f;
    static constexpr float kDefaultMidFrequency = 330.0f;
    static constexpr float kDefaultHighFrequency = 730.0f;

    char szFileName[256];
    union {
        int32_t iUseFolder;
        int32_t iRelativeToFolder;
        int32_t iJoinFolder;
    };
    int32_t iHalfRate;
    float fMix;
    int32_t iReserved;
    union {
        float fLowGainDb;
        float fLowGain;
    };
    union {
        float fLowFrequency;
        float fLowHz;
    };
    union {
        float fMidGainDb;
        float fMidGain;
    };
    union {
        float fMidFrequency;
        float fMidHz;
    };
    union {
        float fHighGainDb;
        float fHighGain;
    };
    union {
        float fHighFrequency;
        float fHighHz;
    };
    uint8_t reserved[40];

    korcImpulseSettings() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

    // Writes the 336 stored bytes.
    void store(void* out) const {
        uint8_t* p = static_cast<uint8_t*>(out);
        std::memcpy(p, szFileName, 256);
        korPutLE<int32_t>(p + 256, iUseFolder);
        korPutLE<int32_t>(p + 260, iHalfRate);
        korPutLE<float>(p + 264, fMix);
        korPutLE<int32_t>(p + 268, iReserved);
        korPutLE<float>(p + 272, fLowGainDb);
        korPutLE<float>(p + 276, fLowFrequency);
        korPutLE<float>(p + 280, fMidGainDb);
        korPutLE<float>(p + 284, fMidFrequency);
        korPutLE<float>(p + 288, fHighGainDb);
        korPutLE<float>(p + 292, fHighFrequency);
        std::memcpy(p + 296, reserved, 40);
    }
    // Reads the stored bytes; false (record unchanged) when fewer than 336
    // are given. The name is always NUL-terminated afterwards.
    bool load(const void* in, size_t size) {
        if (!in || size < kStoredSize) return false;
        const uint8_t* p = static_cast<const uint8_t*>(in);
        std::memcpy(szFileName, p, 256);
        szFileName[255] = '\0';
        iUseFolder = korGetLE<int32_t>(p + 256);
        iHalfRate = korGetLE<int32_t>(p + 260);
        fMix = korGetLE<float>(p + 264);
        iReserved = korGetLE<int32_t>(p + 268);
        fLowGainDb = korGetLE<float>(p + 272);
        fLowFrequency = korGetLE<float>(p + 276);
        fMidGainDb = korGetLE<float>(p + 280);
        fMidFrequency = korGetLE<float>(p + 284);
        fHighGainDb = korGetLE<float>(p + 288);
        fHighFrequency = korGetLE<float>(p + 292);
        std::memcpy(reserved, p + 296, 40);
        return true;
    }
    // The name as text: up to its NUL, at most 255 characters.
    size_t fileNameLength() const {
        size_t n = 0;
        while (n < 255 && szFileName[n] != '\0') ++n;
        return n;
    }
};
static_assert(sizeof(korcImpulseSettings) == 336, "korcImpulseSettings is a stored record");
static_assert(offsetof(korcImpulseSettings, iUseFolder) == 256);
static_assert(offsetof(korcImpulseSettings, fMix) == 264);
static_assert(offsetof(korcImpulseSettings, fLowGainDb) == 272);
static_assert(offsetof(korcImpulseSettings, fHighFrequency) == 292);
static_assert(offsetof(korcImpulseSettings, reserved) == 296);

// The amplifier models' defaults: "Default.ewav" relative to the folder, half
// rate, mix 0, flat equaliser at 750, 330 and 730 Hz. Bytes 296..335 stay.
inline void setCommonAmpDefaults(korcImpulseSettings* s) {
    if (!s) return;
    std::memset(s->szFileName, 0, sizeof s->szFileName);
    std::memcpy(s->szFileName, "Default.ewav", 12);
    s->iUseFolder = KOR_TRUE;
    s->iHalfRate = KOR_TRUE;
    s->fMix = 0.0f;
    s->iReserved = 0;
    s->fLowGainDb = 0.0f;
    s->fLowFrequency = korcImpulseSettings::kDefaultLowFrequency;
    s->fMidGainDb = 0.0f;
    s->fMidFrequency = korcImpulseSettings::kDefaultMidFrequency;
    s->fHighGainDb = 0.0f;
    s->fHighFrequency = korcImpulseSettings::kDefaultHighFrequency;
}
