// Valve settings record: stored layout, factory defaults per valve type, flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Expected constants of one valve type. In the stored record mu to kvb take bytes 4 to 20, while
// rp and the two capacitances sit apart from them at bytes 100 to 108.
struct TypeRow {
    int id;
    const char* name;
    bool triode;
    float mu, ex, kg1, kp, kvb, rp, cgk, cgp;
};

// Holds ids 0 to 17 with the values of setDefaults; setDefaults35 differs for type 1, which the
// test handles itself. The values are kept as floats because the comparison is exact: 1.3 as a
// double would not equal 1.3f.
const TypeRow kTypes[] = {
    {0, "6DJ8 Triode", true, 28, 1.3f, 330, 320, 300, 5, 2.3e-12f, 2.4e-12f},
    {1, "12AX7 / ECC83 Triode (Syl)", true, 100, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},
    {2, "12AU7 Triode", true, 19.82f, 1.191f, 1044.6f, 89.34f, 514.8f, 7, 2.1e-12f, 2.1e-12f},
    {3, "6550 Pentode", false, 7.9f, 1.35f, 890, 60, 24, 1.5f, 15e-12f, 1.5e-12f},
    {4, "7025 Triode", true, 103.44f, 1.1245f, 1515, 903, 99.2f, 62.5f, 2.3e-12f, 2.4e-12f},
    {5, "12AT7 Triode", true, 67.49f, 1.234f, 419.1f, 213.96f, 300, 12, 2.3e-12f, 2.9e-12f},
    {6, "12AU7A Triode", true, 19.3f, 1.247f, 1263.8f, 112.98f, 300, 7, 2.3e-12f, 2.3e-12f},
    {7, "KT88 Pentode", false, 9.11f, 1.067f, 290.9f, 41.51f, 33.5f, 1.2f, 16.5e-12f, 1.9e-12f},
    {8, "EL84 Pentode", false, 19.21f, 1.35f, 570, 50.17f, 46.6f, 3, 6.5e-12f, 1.4e-12f},
    {9, "6L6GB Pentode", false, 8.77f, 1.265f, 1210.3f, 47.5f, 11.6f, 2, 12.5e-12f, 1.6e-12f},
    {10, "6L6GC / 5881 Pentode", false, 9.32f, 1.019f, 518, 48.57f, 24.2f, 2, 11.5e-12f, 1.6e-12f},
    {11, "6J5 / 6C5 Triode", true, 20.9f, 1.108f, 1044.6f, 192.86f, 300, 7, 4.1e-12f, 4.1e-12f},
    {12, "KT66 Triode mode", true, 8.49f, 1.463f, 1585.3f, 69.37f, 540.4f, 2, 8e-12f, 9e-12f},
    {13, "KT66 Pentode mode", false, 14.9f, 1.35f, 754.4f, 27.32f, 33.5f, 2.2f, 16e-12f, 2e-12f},
    {14, "6V6GT Pentode", false, 19.53f, 1.336f, 773.6f, 97.11f, 15.4f, 3, 11.5e-12f, 1.6e-12f},
    {15, "EL34 Pentode", false, 11, 1.336f, 773.6f, 97.11f, 15.4f, 1.7f, 11.5e-12f, 1.6e-12f},
    {16, "12AX7 / ECC83 Triode (Sov)", true, 100, 1.4f, 1060, 600, 300, 62.5f, 2.3e-12f, 2.4e-12f},
    {17, "12AX7 / ECC83 Triode (Custom)", true, 90, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},
};

// Reads go through the stored bytes at fixed offsets, so these tests pin the layout itself and not
// just the values of the fields.
float floatAt(const uint8_t* bytes, size_t offset) { return korGetLE<float>(bytes + offset); }
int32_t intAt(const uint8_t* bytes, size_t offset) { return korGetLE<int32_t>(bytes + offset); }

// Class defaults that do not depend on the Koren constants, read from the stored bytes.
void expectClassDefaults(const uint8_t* b, int id, bool triode) {
    // Leaves out the words that vary by valve or builder: bytes 4 to 20 and 96 to 108 belong to
    // expectConstants, and 152 differs between the two builders.
    SCOPED_TRACE("id " + std::to_string(id));
    EXPECT_EQ(intAt(b, 0), id);
    EXPECT_EQ(floatAt(b, 24), 10.0f);
    EXPECT_EQ(intAt(b, 28), 5);
    EXPECT_EQ(floatAt(b, 32), 0.0f);
    EXPECT_EQ(floatAt(b, 36), 0.85f);
    EXPECT_EQ(floatAt(b, 40), 250.0f);
    EXPECT_EQ(intAt(b, 44), 0);
    EXPECT_EQ(intAt(b, 48), 0);
    EXPECT_EQ(floatAt(b, 52), 0.0f);
    EXPECT_EQ(floatAt(b, 56), 0.5f);
    // A triode stores 0 here and any other valve 2. The other words that depend on this are at 84,
    // 88 and 112; 84 and 88 are opposites, 0 and 1 for a triode, 1 and 0 for the rest.
    EXPECT_EQ(intAt(b, 60), triode ? 0 : 2);
    EXPECT_EQ(floatAt(b, 64), 0.99f);
    EXPECT_EQ(floatAt(b, 68), 0.02f);
    EXPECT_EQ(floatAt(b, 72), 1.0f);
    EXPECT_EQ(floatAt(b, 76), 1.0f);
    EXPECT_EQ(floatAt(b, 80), 1.0f);
    EXPECT_EQ(floatAt(b, 84), triode ? 0.0f : 1.0f);
    EXPECT_EQ(floatAt(b, 88), triode ? 1.0f : 0.0f);
    EXPECT_EQ(floatAt(b, 92), 1.0f);
    EXPECT_EQ(floatAt(b, 112), triode ? 68.0f : 2.0f);
    EXPECT_EQ(floatAt(b, 116), 0.0f);
    EXPECT_EQ(intAt(b, 120), 0);
    EXPECT_EQ(intAt(b, 124), 0);
    EXPECT_EQ(floatAt(b, 128), 0.0f);
    EXPECT_EQ(floatAt(b, 132), -6.0f);
    EXPECT_EQ(floatAt(b, 136), 22.0f);
    EXPECT_EQ(floatAt(b, 140), 25.0f);
    EXPECT_EQ(intAt(b, 144), 0);
    EXPECT_EQ(floatAt(b, 148), 0.0f);
    // Read as integers because a float comparison would also accept -0.0, whose bits are not all
    // zero.
    for (size_t off = 156; off < 180; off += 4) EXPECT_EQ(intAt(b, off), 0) << "offset " << off;
}

// mu and rp come as arguments and not from r, because the second family changes them for type 1.
// The word at 96 goes by the kind of valve: 100 for a triode, 1 for a pentode.
void expectConstants(const uint8_t* b, const TypeRow& r, float mu, float rp) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_EQ(floatAt(b, 4), mu);
    EXPECT_EQ(floatAt(b, 8), r.ex);
    EXPECT_EQ(floatAt(b, 12), r.kg1);
    EXPECT_EQ(floatAt(b, 16), r.kp);
    EXPECT_EQ(floatAt(b, 20), r.kvb);
    EXPECT_EQ(floatAt(b, 100), rp);
    EXPECT_EQ(floatAt(b, 104), r.cgk);
    EXPECT_EQ(floatAt(b, 108), r.cgp);
    EXPECT_EQ(floatAt(b, 96), r.triode ? 100.0f : 1.0f);
}

}  // namespace

TEST(TubeSettings, ConstructedRecordIsAllZeroBytes) {
    korcTubeSettings s;
    uint8_t bytes[180];
    // The fill makes a byte that writeTo skipped show up as 0xAB instead of passing as zero by
    // chance.
    std::memset(bytes, 0xAB, sizeof bytes);
    s.writeTo(bytes);
    for (size_t i = 0; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(TubeSettings, DefaultsOfEveryValveTypeInBothFamilies) {
    for (const TypeRow& r : kTypes) {
        EXPECT_EQ(isTriodeType(r.id), r.triode) << r.id;
        EXPECT_STREQ(korcTubeTypeName(r.id), r.name);
        for (int family = 0; family < 2; ++family) {
            korcTubeSettings s;
            if (family == 0) {
                korcTubeSettings::setDefaults(r.id, &s);
            } else {
                korcTubeSettings::setDefaults35(r.id, &s);
            }
            uint8_t b[180];
            s.writeTo(b);
            expectClassDefaults(b, r.id, r.triode);
            EXPECT_EQ(intAt(b, 152), family == 0 ? 0 : 35);
            // Among the constants only those of type 1 differ: the second family has mu 103.44 and
            // rp 65 where the table row has 100 and 62.5.
            const bool changed = family == 1 && r.id == 1;
            expectConstants(b, r, changed ? 103.44f : r.mu, changed ? 65.0f : r.rp);
        }
    }
}

TEST(TubeSettings, Type18AndUnknownIdsGetPentodeDefaultsWithoutConstants) {
    struct Case {
        int id;
        bool oneTable;
        bool hasConstants;
    };
    // Type 18 gets constants from the one-table builder only, 19 from neither. The negative ids
    // and 1000000 try values far from any table entry.
    const Case cases[] = {{18, false, false}, {18, true, true}, {19, false, false}, {19, true, false},
                          {-1, false, false}, {-7, true, false}, {1000000, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.oneTable ? " one-table" : " two-table"));
        korcTubeSettings s;
        std::memset(static_cast<void*>(&s), 0x5A, sizeof s);  // builders clear every byte first
        if (c.oneTable) {
            korcTubeSettings::setDefaults35(c.id, &s);
        } else {
            korcTubeSettings::setDefaults(c.id, &s);
        }
        uint8_t b[180];
        s.writeTo(b);
        // Ids outside the table count as pentodes, so the pentode values are expected, with the id
        // itself stored unchanged.
        expectClassDefaults(b, c.id, false);
        if (c.hasConstants) {
            const TypeRow r18 = {18, "", false, 9.53f, 1.336f, 773.6f, 97.11f, 15.4f, 50, 7e-12f, 1e-12f};
            EXPECT_EQ(floatAt(b, 4), r18.mu);
            EXPECT_EQ(floatAt(b, 100), 50.0f);
            EXPECT_EQ(floatAt(b, 104), 7e-12f);
            EXPECT_EQ(floatAt(b, 108), 1e-12f);
            // Type 18 stores 5 here, where the pentodes of the table have 1.
            EXPECT_EQ(floatAt(b, 96), 5.0f);
        } else {
            for (size_t off : {4u, 8u, 12u, 16u, 20u, 100u, 104u, 108u}) EXPECT_EQ(intAt(b, off), 0) << off;
            EXPECT_EQ(floatAt(b, 96), 1.0f);
        }
    }
    // An unknown name is an empty string and not null: EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(korcTubeTypeName(18), "");
    EXPECT_STREQ(korcTubeTypeName(-1), "");
    EXPECT_FALSE(isTriodeType(18));
    EXPECT_FALSE(isTriodeType(-1));
}

TEST(TubeSettings, TheTwoFamiliesDifferForType1OnlyInMuPlateResistanceAndGeneration) {
    korcTubeSettings a, b;
    korcTubeSettings::setDefaults(1, &a);
    korcTubeSettings::setDefaults35(1, &b);
    uint8_t ba[180], bb[180];
    a.writeTo(ba);
    b.writeTo(bb);
    // Steps through the 45 words as integers, so a difference in a single bit counts. The words at
    // 4, 100 and 152 must differ, which also catches the second builder losing its own values.
    for (size_t off = 0; off < 180; off += 4) {
        if (off == 4 || off == 100 || off == 152) {
            EXPECT_NE(intAt(ba, off), intAt(bb, off)) << off;
        } else {
            EXPECT_EQ(intAt(ba, off), intAt(bb, off)) << off;
        }
    }
}

TEST(TubeSettings, FlagsAreTrueOnlyFor2006) {
    int32_t f = 0;
    // setFlag writes through its first argument and also returns the stored value, so both are
    // checked.
    EXPECT_EQ(setFlag(f, true), 2006);
    EXPECT_EQ(f, 2006);
    EXPECT_TRUE(isTrue(f));
    EXPECT_EQ(setFlag(f, false), 0);
    EXPECT_FALSE(isTrue(f));
    // The neighbours, the negated value and 1 are all false, so a plain nonzero test could not
    // stand in for isTrue.
    for (int32_t v : {1, -1, 2005, 2007, -2006}) EXPECT_FALSE(isTrue(v)) << v;
    EXPECT_EQ(readInt(f = 17), 17);
}

TEST(TubeSettings, StoredFormRoundTripsByteExactAndRefusesShortInput) {
    korcTubeSettings s;
    korcTubeSettings::setDefaults(15, &s);
    s.vpp = 412.5f;
    setFlag(s.unbypassedCathode, true);
    // Four different bytes make the stored byte order visible.
    s.reservedH = 0x01020304;
    uint8_t b[180];
    s.writeTo(b);
    EXPECT_EQ(floatAt(b, 40), 412.5f);
    EXPECT_EQ(intAt(b, 124), 2006);
    EXPECT_EQ(b[172], 0x04);  // little-endian
    EXPECT_EQ(b[175], 0x01);

    korcTubeSettings back;
    ASSERT_TRUE(back.readFrom(b, sizeof b));
    uint8_t again[180];
    // Writing the record out again lets the comparison run on stored bytes, independent of how the
    // struct lies in memory.
    back.writeTo(again);
    EXPECT_EQ(std::memcmp(b, again, 180), 0);

    // Holds type 1 while b holds type 15, so a refused read that had copied even the first word
    // would show.
    korcTubeSettings untouched;
    korcTubeSettings::setDefaults(1, &untouched);
    uint8_t before[180];
    untouched.writeTo(before);
    // The first call has good data but is one byte short; the second has the right length but no
    // data.
    EXPECT_FALSE(untouched.readFrom(b, 179));
    EXPECT_FALSE(untouched.readFrom(nullptr, 180));
    uint8_t after[180];
    untouched.writeTo(after);
    EXPECT_EQ(std::memcmp(before, after, 180), 0);
}

TEST(TubeSettings, CharacterNames) {
    EXPECT_STREQ(korcTubeCharacterName(0), "Neutral");
    EXPECT_STREQ(korcTubeCharacterName(5), "No character");
    EXPECT_STREQ(korcTubeCharacterName(15), "Emphasize Treble 3");
    // The ids just past either end give an empty string, as with the type names.
    EXPECT_STREQ(korcTubeCharacterName(16), "");
    EXPECT_STREQ(korcTubeCharacterName(-1), "");
}
