#include "primitives/korModeling/korcChorus.h"

template <typename T, int B>
korcChorus<T, B>::korcChorus() {
    std::memset(ownerSettings, 0, sizeof ownerSettings);
}

template <typename T, int B>
bool korcChorus<T, B>::allocate(int32_t samples) {
    if (samples < 4) samples = 4;
    delayBuffer.release();
    length = 0;
    writeIndex = 0;
    if (!delayBuffer.template grow<T>(samples)) return false;
    std::memset(delayBuffer.template data<T>(), 0, sizeof(T) * static_cast<size_t>(samples));
    length = samples;
    return true;
}

template class korcChorus<float, 0>;
template class korcChorus<double, 1>;
