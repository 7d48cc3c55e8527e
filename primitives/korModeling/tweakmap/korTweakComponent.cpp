#include "primitives/korModeling/tweakmap/korTweakComponent.h"

#include <algorithm>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/korcTubeSettings.h"

void korTweakLayout(std::vector<tweakComponent>& components, int32_t boardWidth, int32_t boardHeight) {
    int32_t columns = 1;
    for (const tweakComponent& c : components)
        if (korTweakIsColumnPlaced(c) && c.column >= 0) columns = std::max(columns, c.column + 1);
    std::vector<int32_t> widths(static_cast<size_t>(columns), 0);
    std::vector<int32_t> counts(static_cast<size_t>(columns), 0);
    int32_t total = 0;
    for (const tweakComponent& c : components) {
        if (!korTweakIsColumnPlaced(c) || c.column < 0) continue;
        widths[static_cast<size_t>(c.column)] = std::max(widths[static_cast<size_t>(c.column)], c.iconWidth);
        ++counts[static_cast<size_t>(c.column)];
    }
    for (int32_t w : widths) total += w;

    int32_t cx = boardWidth / 2 - total / 2;
    for (int32_t column = 0; column < columns; ++column) {
        const int32_t n = counts[static_cast<size_t>(column)];
        if (n == 0) continue;
        const int32_t w = widths[static_cast<size_t>(column)];
        cx += w / 2;
        int32_t k = 0;
        for (tweakComponent& c : components) {
            if (!korTweakIsColumnPlaced(c) || c.column != column) continue;
            // Single precision, truncated toward zero, as the boards were drawn for.
            const float y = static_cast<float>(kTweakColumnPitch * k) + static_cast<float>(boardHeight) * 0.5f -
                            static_cast<float>(n - 1) * 0.5f * static_cast<float>(kTweakColumnPitch);
            c.x = cx;
            c.y = static_cast<int32_t>(y);
            ++k;
        }
        // Integer halves: an odd-width column advances one pixel less than its width.
        cx += w / 2;
    }
}

korTweakRect korTweakIconRect(const tweakComponent& c) {
    return {c.x - c.iconWidth / 2 + kTweakBoardInset, c.y - c.iconHeight / 2 + kTweakBoardInset, c.iconWidth,
            c.iconHeight};
}

int32_t korTweakHitTest(const std::vector<tweakComponent>& components, int32_t x, int32_t y) {
    for (size_t i = 0; i < components.size(); ++i) {
        const korTweakRect r = korTweakIconRect(components[i]);
        if (x >= r.left && y >= r.top && x - r.left < r.width && y - r.top < r.height)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::string korTweakStatusText(const tweakComponent& c) {
    const std::string label = c.pLabel ? c.pLabel : "";
    switch (c.kind) {
        case TWEAK_FREQUENCY_RESPONSE: return "Frequency analysis";
        case TWEAK_THD_ANALYSIS: return "Harmonic Distortion analysis";
        case TWEAK_OSCILLOSCOPE: return "Oscilloscope analysis";
        case TWEAK_IMPULSE_RESPONSE: return "Save as Impulse Response (IR)";
        case TWEAK_NFB: return "Negative feedback loop (NFB)";
        case TWEAK_TRANSIENT: return "Transient analysis";
        case TWEAK_TUBE: {
            std::string text = label + ": ";
            if (const auto* stage = static_cast<const korcTubeSettings*>(c.pStruct)) {
                text += korcTubeTypeName(stage->valveType);
                if (stage->disabled == KOR_TRUE) text += " (Disabled)";
            }
            return text;
        }
        default: return label;
    }
}

std::string korTweakKindName(int32_t kind) {
    switch (kind) {
        case TWEAK_GENFILTER: return "TWEAK_GENFILTER";
        case TWEAK_FREQUENCY_RESPONSE: return "TWEAK_FREQUENCY_RESPONSE";
        case TWEAK_THD_ANALYSIS: return "TWEAK_THD_ANALYSIS";
        case TWEAK_OSCILLOSCOPE: return "TWEAK_OSCILLOSCOPE";
        case TWEAK_PICTURE: return "TWEAK_PICTURE";
        case TWEAK_POWER_SUPPLY: return "TWEAK_POWER_SUPPLY";
        case TWEAK_TUBE: return "TWEAK_TUBE";
        case TWEAK_TONESTACK: return "TWEAK_TONESTACK";
        case TWEAK_IMPULSE_RESPONSE: return "TWEAK_IMPULSE_RESPONSE";
        case TWEAK_TRANSFORMER: return "TWEAK_TRANSFORMER";
        case TWEAK_NFB: return "TWEAK_NFB";
        case TWEAK_DB: return "TWEAK_DB";
        case TWEAK_GENFILTER_DOUBLE: return "TWEAK_GENFILTER_DOUBLE";
        case TWEAK_DB_DOUBLE: return "TWEAK_DB_DOUBLE";
        case TWEAK_SIGNAL_IO: return "TWEAK_SIGNAL_IO";
        case TWEAK_TRANSIENT: return "TWEAK_TRANSIENT";
        case TWEAK_POWER_SUPPLY_35: return "TWEAK_POWER_SUPPLY_35";
        case TWEAK_FLOAT32: return "TWEAK_FLOAT32";
        default: return "kind " + std::to_string(kind);
    }
}
