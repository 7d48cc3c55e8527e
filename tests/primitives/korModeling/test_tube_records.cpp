// Valve stages set up from damaged and random records (as a preset from
// outside may hold them): every instance stays finite and in bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

// A record from the stored form: defaults of a random type with random fields
// overwritten by wild values, or plain random bytes.
korcTubeSettings randomRecord(std::mt19937& rng) {
    korcTubeSettings s;
    uint8_t bytes[180];
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> type(-3, 25);
    // One record in ten skips the defaults: all 180 bytes are random, so the type id and the flags
    // may hold any bit pattern too.
    if (pick(rng) == 0) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
        s.readFrom(bytes, sizeof bytes);
        return s;
    }
    // The ids run from -3 to 25, so some records start from ids outside the valve table (0 to 17).
    // The edits go into the stored form, where word f sits at byte 4 * f whatever its type.
    korcTubeSettings::setDefaults(type(rng), &s);
    s.writeTo(bytes);
    const float wild[] = {0.0f,
                          -0.0f,
                          -1.0f,
                          1e-30f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(),
                          -3.4028235e38f,
                          2006.0f,
                          0.5f,
                          1000.0f};
    // Words 0 to 44 cover the record: the last one fills bytes 176 to 179. One to ten edits are
    // made, and a word drawn twice keeps the later value.
    std::uniform_int_distribution<int> field(0, 44);
    std::uniform_int_distribution<int> value(0, static_cast<int>(sizeof wild / sizeof wild[0]) - 1);
    const int edits = 1 + pick(rng);
    for (int e = 0; e < edits; ++e) {
        const int f = field(rng);
        // The words at bytes 0, 28 and 60 get integer extremes. Other integer words, such as the
        // flag at byte 124, take a float's bit pattern. The drawn index can reach 13 but ints has
        // 12 entries, hence the % 12: draws 12 and 13 wrap to -1 and 0.
        if (f == 0 || f == 7 || f == 15) {
            const int32_t ints[] = {-1, 0, 1, 2, 3, 4, 16, 17, 18, 2006, 1 << 30, -(1 << 30)};
            std::memcpy(bytes + 4 * f, &ints[value(rng) % 12], 4);
        } else {
            std::memcpy(bytes + 4 * f, &wild[value(rng)], 4);
        }
    }
    s.readFrom(bytes, sizeof bytes);
    return s;
}

// Plays 256 samples of amplitude 100, alternating between the two channels, so each gets 128.
// setup is given a copy, which leaves record as it was for the dump.
template <typename Stage>
void driveOneTable(const korcTubeSettings& record, float rate) {
    using T = decltype(Stage::gain);
    Stage st;
    korcTubeSettings s = record;
    st.setup(rate, &s);
    for (int i = 0; i < 256; ++i) {
        const T x = static_cast<T>(100.0 * std::sin(i * 0.37));
        const T y = st.tick(x, i & 1);
        if (!std::isfinite(static_cast<double>(y))) {
            // Labels are byte offsets in the stored form: 4 for mu, up to 176 for the last of the
            // 44 words. Integer words print as the float their bits make, so configuration is
            // added again as a number.
            const float* f = &record.mu;
            std::string dump;
            for (int j = 0; j < 44; ++j) dump += std::to_string((j + 1) * 4) + ":" + std::to_string(f[j]) + " ";
            dump += " cfg " + std::to_string(record.configuration) + " gain " + std::to_string(st.gain) + " low " +
                    std::to_string(st.tableLow) + " high " + std::to_string(st.tableHigh) + " supply " +
                    std::to_string(st.supplyVoltage) + " go " + std::to_string(st.gridOffset) + " bo " +
                    std::to_string(st.biasOffset[0]) + "," + std::to_string(st.biasOffset[1]) + " track " +
                    std::to_string(st.biasTrackFilter.level) + " W " + std::to_string(st.cathodeFilter.level) +
                    " dis " + std::to_string(st.disabled);
            FAIL() << "sample " << i << " " << dump;
        }
    }
    ASSERT_TRUE(std::isfinite(st.getMillerFrequency())) << st.getMillerFrequency() << " gain " << st.gain
        << " rg " << st.settings.gridResistor << " cgk " << st.settings.gridCathodeCapacitance << " cgp "
        << st.settings.gridPlateCapacitance;
    ASSERT_TRUE(std::isfinite(st.getBypassFrequency()));
    ASSERT_TRUE(std::isfinite(st.getBypassGain()));
}

// Plays no samples: it inspects what setup left behind, both tables and the values derived from
// the record.
template <typename Stage>
void checkTwoTable(const korcTubeSettings& record, float rate) {
    Stage st;
    korcTubeSettings s = record;
    st.setup(rate, &s);
    for (int k = 0; k < 2; ++k) {
        const auto* t = st.transferTables.entries(k);
        ASSERT_NE(t, nullptr);
        // The stride of 13 divides 4095, so the first and the last of the 4096 entries are both
        // among the 316 checked.
        for (int i = 0; i < 4096; i += 13) ASSERT_TRUE(std::isfinite(static_cast<double>(t[i]))) << k << " " << i;
        // Finite entries do not prove that an extreme input gives a finite result, so the lookup
        // itself is tried far out on both sides.
        for (double x : {-1e6, -100.0, 0.0, 100.0, 1e6}) {
            ASSERT_TRUE(std::isfinite(static_cast<double>(st.readTable(k, static_cast<decltype(st.plateVoltage)>(x)))));
        }
        ASSERT_TRUE(std::isfinite(static_cast<double>(st.gridOffset[k][1])));
        ASSERT_TRUE(std::isfinite(static_cast<double>(st.limitInput[k])));
        ASSERT_TRUE(std::isfinite(static_cast<double>(st.tangentSlope[k])));
    }
    ASSERT_TRUE(std::isfinite(static_cast<double>(st.invOutputGain)));
    ASSERT_TRUE(std::isfinite(static_cast<double>(st.couplingFilter.n0)));
    ASSERT_TRUE(std::isfinite(static_cast<double>(st.cathodeShelfFilter.n0)));
    ASSERT_TRUE(std::isfinite(st.getMillerFrequency()));
}

}  // namespace

TEST(TubeRecords, RandomAndDamagedRecordsStayFiniteInEveryInstance) {
    // The fixed seed repeats the same records with the same standard library. All draws share this
    // generator, so adding or removing one changes the records after it.
    std::mt19937 rng(20061);
    const float rates[] = {44100.0f, 96000.0f, 8000.0f, 0.0f, -5.0f, 1e9f};
    for (int n = 0; n < 60; ++n) {
        const korcTubeSettings r = randomRecord(rng);
        const float rate = rates[n % 6];
        SCOPED_TRACE("record " + std::to_string(n) + ", type " + std::to_string(r.valveType));
        driveOneTable<korcTube35<double, 1>>(r, rate);
        driveOneTable<korcTube35<float, 0>>(r, rate);
        checkTwoTable<korcTube3<double, 1>>(r, rate);
        checkTwoTable<korcTube3<float, 0>>(r, rate);
        // A fatal failure leaves only the helper it happens in, so the other instances still run
        // on this record before the loop ends here.
        if (HasFatalFailure()) return;
    }
}
