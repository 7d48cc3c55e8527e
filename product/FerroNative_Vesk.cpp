#include "product/FerroNative_Vesk.h"

#include <cstring>

#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

template <typename T, int B>
FerroNative_Vesk<T, B>::FerroNative_Vesk(korFormatWrapper* host) : FerroNative<T, B>(host) {
    KOR_LOG_SCOPE((korScopeName<"FerroNative_Vesk", T, B, "FerroNative_Vesk">));
    initStockParameters();
}

template <typename T, int B>
FerroNative_Vesk<T, B>::~FerroNative_Vesk() {
    KOR_LOG_SCOPE((korScopeName<"FerroNative_Vesk", T, B, "~FerroNative_Vesk">));
    // A program change still running on its own thread ends first.
    this->finishProgramChanges();
    // Modules and their panels go while the whole engine still stands.
    this->deleteCurrentModules();
}

template <typename T, int B>
std::string* FerroNative_Vesk<T, B>::getCredits(std::string* out) {
    if (out)
        *out =
            "Thanks to the players who tested every release candidate on stage and in the studio, to the "
            "owners of the amplifiers, cabinets and pedals who let us measure them, to the sound engineers "
            "who compared our cabinets with their microphones, to everyone who sent a session log with a bug "
            "report, and to the families who put up with the noise.";
    return out;
}

template <typename T, int B>
std::string* FerroNative_Vesk<T, B>::getProgramFileKind(std::string* out) {
    if (out) *out = "Ksn3program";
    return out;
}

template <typename T, int B>
bool FerroNative_Vesk<T, B>::isKnownPresetChunkId(const char* data) {
    if (!data) return false;
    return std::memcmp(data, "KS2a", 4) == 0 || std::memcmp(data, "KS3a", 4) == 0;
}

template class FerroNative_Vesk<float, 0>;
template class FerroNative_Vesk<double, 1>;
