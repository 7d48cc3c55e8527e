#include "primitives/korModeling/tweak/TweakModuleOscilloscope.h"

#include <vector>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleOscilloscope, korResponsePage);

namespace {

using Choice = korResponsePage::ToneChoice;
const std::vector<Choice> kFrequencies = {{"50 Hz", 50},     {"100 Hz", 100},   {"150 Hz", 150},
                                          {"300 Hz", 300},   {"600 Hz", 600},   {"1000 Hz", 1000},
                                          {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}};
const std::vector<Choice> kLevels = {{"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6},
                                     {"-3 dB", -3},   {"0 dB", 0},     {"3 dB", 3},   {"6 dB", 6},
                                     {"9 dB", 9},     {"12 dB", 12},   {"15 dB", 15}, {"18 dB", 18},
                                     {"21 dB", 21},   {"24 dB", 24},   {"32 dB", 32}, {"35 dB", 35},
                                     {"38 dB", 38},   {"44 dB", 44},   {"50 dB", 50}};
const std::vector<Choice> kPeriods = {{"1 period", 1},  {"2 periods", 2}, {"3 periods", 3}, {"4 periods", 4},
                                      {"5 periods", 5}, {"6 periods", 6}, {"7 periods", 7}, {"8 periods", 8},
                                      {"9 periods", 9}, {"10 periods", 10}};

}  // namespace

korTraceTone& TweakModuleOscilloscope::rememberedTone() {
    static korTraceTone tone;
    return tone;
}

TweakModuleOscilloscope::TweakModuleOscilloscope()
    : korResponsePage({.doneCode = wxID_CANCEL, .applyOnDone = false}) {}

TweakModuleOscilloscope::TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleOscilloscope() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleOscilloscope::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, 0, 0);
    korTraceTone& tone = rememberedTone();
    m_pFrequency = addToneList(row, kFrequencyId, kFrequencies, static_cast<int32_t>(tone.frequency),
                               [](int32_t v) { rememberedTone().frequency = static_cast<float>(v); });
    m_pLevel = addToneList(row, kLevelId, kLevels, static_cast<int32_t>(tone.level),
                           [](int32_t v) { rememberedTone().level = static_cast<float>(v); });
    m_pPeriods = addToneList(row, kPeriodsId, kPeriods, static_cast<int32_t>(tone.periods),
                             [](int32_t v) { rememberedTone().periods = static_cast<float>(v); });
    row->Add(20, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    addRefreshButton(row);
    addDoneButton(row);
    korGraph* g = addGraph(pageSizer(), wxSize(-1, 400), wxEXPAND);
    g->setAlinearityX(0, -1.0f);
}

void TweakModuleOscilloscope::set(Ux_miscCoreAccess* module, korcTube3<float, 0>* stage) {
    if (!module) {
        KOR_LOG(KOR_LOG_ERROR, "Oscilloscope without a module: nothing to measure");
        return;
    }
    keepModule(module);
    m_pStage = stage;
    korGraph* g = graph();
    korTraceMeasurement result;
    const korMeasureResult measured = korMeasureTrace(module, stage, rememberedTone(), result);
    g->setXUnit("ms", 0);
    g->setYUnit("V", 0);
    g->setYUnit("V", 1);
    g->clearCaption();
    if (measured != korMeasureResult::Measured) {
        for (int32_t curve : {kCurveOutput, kCurveInput}) g->setCurveFloat(nullptr, 0, 1, curve, *wxBLACK, curve);
        tellUnprepared(module);
        return;
    }
    g->setXRange(0, 0.0f, result.durationMs);
    g->setYRange(0, -result.outputPeak, result.outputPeak);
    g->setYRange(1, -result.inputPeak, result.inputPeak);
    // Each legend line points at its trace's last crest, so the lines say
    // which trace is which.
    auto crest = [&](const std::vector<float>& trace, const char* text, int32_t scale) {
        size_t at = 0;
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i] >= trace[at]) at = i;
        const float x = trace.empty() ? 0.0f : static_cast<float>(at) * 1000.0f / result.sampleRate;
        g->addLegendEntry(x, trace.empty() ? 0.0f : trace[at], text, false, scale);
    };
    crest(result.output, "Output (Red)", 0);
    crest(result.input, "Input (Blue)", 1);
    g->setScaleColour(0, wxColour(128, 66, 66));
    g->setScaleColour(1, wxColour(92, 92, 192));
    const int32_t n = static_cast<int32_t>(result.output.size());
    g->setCurveFloat(result.output.data(), n, 0, kCurveOutput, wxColour(128, 33, 33), 0);
    g->setCurveFloat(result.input.data(), n, 1, kCurveInput, wxColour(66, 66, 192), 1);
}

namespace {
const korTweakPageRegistrar g_oscilloscope(TWEAK_OSCILLOSCOPE, [](const korTweakPageRequest& r) {
    if (!r.module) {
        KOR_LOG(KOR_LOG_ERROR, "Oscilloscope without a module: no page");
        return;
    }
    korRunTweakPage<TweakModuleOscilloscope>(r, [&](TweakModuleOscilloscope& p) { p.set(r.module, nullptr); });
});
}  // namespace
