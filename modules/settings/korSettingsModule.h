// Modules of the catalogue that keep and report their settings and pass the
// audio unchanged: they have no modelling of their own, so that programs
// holding them load and save and their panels find every control.
//
// A module of this kind is one line: its name, its family (the identity it
// shares), its record size and its controls in ascending id order:
//
//   KOR_SETTINGS_MODULE(pre_01, korSettingsPreamp, 20, korKnob(0), korKnob(244, 1), ..., korLevel(249, 28));
//
// The record holds one 4-byte value per control in that order: a float for a
// knob or level, KOR_TRUE or 0 for a switch. Defaults: knobs 5.0, levels
// 0 dB, switches off. Knobs that follow the channel switch (korChannelKnob)
// keep a second value after all the others, used while the switch is on.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "modules/frame/korModuleFrame.h"

enum class korSettingKind : uint8_t { Knob, Level, Switch, ChannelSwitch };

struct korSettingSlot {
    int32_t id;
    korSettingKind kind;
    int32_t alias = -1;
    bool perChannel = false;  // a second value while the channel switch is on
};

constexpr korSettingSlot korKnob(int32_t id, int32_t alias = -1) { return {id, korSettingKind::Knob, alias}; }
constexpr korSettingSlot korLevel(int32_t id, int32_t alias = -1) { return {id, korSettingKind::Level, alias}; }
constexpr korSettingSlot korSwitch(int32_t id) { return {id, korSettingKind::Switch}; }
constexpr korSettingSlot korChannelSwitch(int32_t id) { return {id, korSettingKind::ChannelSwitch}; }
constexpr korSettingSlot korChannelKnob(int32_t id, int32_t alias = -1) {
    return {id, korSettingKind::Knob, alias, true};
}

template <size_t N>
struct korSettingsRecord {
    uint32_t slot[N];
};

// Slots a record holds: one per slot, plus the second set of per-channel ones.
constexpr size_t korSettingsSlotCount(std::span<const korSettingSlot> slots) {
    size_t n = slots.size();
    for (const korSettingSlot& s : slots) n += s.perChannel ? 1 : 0;
    return n;
}

constexpr float korSettingDefault(korSettingKind kind) { return kind == korSettingKind::Knob ? 5.0f : 0.0f; }

template <size_t N>
void korWriteSettingDefaults(korSettingsRecord<N>& r, std::span<const korSettingSlot> slots) {
    size_t at = 0;
    const auto put = [&](const korSettingSlot& s) {
        if (at >= N) return;
        if (s.kind == korSettingKind::Switch || s.kind == korSettingKind::ChannelSwitch) {
            r.slot[at++] = 0;
        } else {
            const float v = korSettingDefault(s.kind);
            std::memcpy(&r.slot[at++], &v, 4);
        }
    };
    for (const korSettingSlot& s : slots) put(s);
    for (const korSettingSlot& s : slots)
        if (s.perChannel) put(s);
}

// The families: preamps propose no cabinet.
struct korSettingsPreamp : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* cabinet(const char*) { return nullptr; }
};

template <typename D, typename Traits, typename T, int B>
class korSettingsModule : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;

public:
    using Frame::Frame;
    using Control = korFrame::Control<D>;
    static constexpr std::span<const korSettingSlot> kSlots{Traits::kSlots};
    static constexpr size_t kSlotCount = std::size(Traits::kSlots);
    static_assert(sizeof(typename Traits::Record) == 4 * korSettingsSlotCount(kSlots),
                  "one 4-byte value per setting");

    static std::span<const Control> controlTable() { return {s_table.data(), s_table.size()}; }

    // A module that proposes a cabinet never takes one itself.
    bool acceptsDefaultCabinet() override { return false; }

    // The base behaviour: the audio passes unchanged.
    void process(korcChannelBuffers*, int32_t, int32_t) override {}

    // Byte offset of a per-channel slot's value for the channel the switch
    // selects.
    int32_t locateChannel(int32_t id) const {
        size_t second = kSlotCount;
        for (size_t i = 0; i < kSlotCount; ++i) {
            const korSettingSlot& s = Traits::kSlots[i];
            if (s.id == id || (s.alias >= 0 && s.alias == id))
                return static_cast<int32_t>(4 * (s.perChannel && channelSwitchOn() ? second : i));
            if (s.perChannel) ++second;
        }
        return -1;
    }

private:
    bool channelSwitchOn() const {
        for (size_t i = 0; i < kSlotCount; ++i)
            if (Traits::kSlots[i].kind == korSettingKind::ChannelSwitch) {
                int32_t v = 0;
                std::memcpy(&v, &this->m_record.slot[i], 4);
                return v == KOR_TRUE;
            }
        return false;
    }

    static std::array<Control, kSlotCount> makeTable() {
        std::array<Control, kSlotCount> t{};
        for (size_t i = 0; i < kSlotCount; ++i) {
            const korSettingSlot& s = Traits::kSlots[i];
            t[i].id = s.id;
            t[i].kind = s.kind == korSettingKind::Switch || s.kind == korSettingKind::ChannelSwitch
                            ? korControlKind::Switch
                            : korControlKind::Float;
            t[i].field = static_cast<int32_t>(4 * i);
            t[i].alias = s.alias;
            if (s.perChannel) t[i].locate = &korSettingsModule::locateChannelOf;
        }
        return t;
    }
    int32_t locateChannelOf(int32_t id) const { return locateChannel(id); }
    static inline const std::array<Control, kSlotCount> s_table = makeTable();
};

// The traits, the class template `name` over the settings module and its
// registration.
#define KOR_SETTINGS_MODULE(name, Family, bytes, ...)                                             \
    struct name##_traits : Family {                                                               \
        static constexpr const char* kName = #name;                                               \
        static constexpr const char* kPanel = #name "_gui";                                       \
        static constexpr const char* kDefaultCabinet = Family::cabinet(#name);                    \
        static constexpr korSettingSlot kSlots[] = {__VA_ARGS__};                                 \
        using Record = korSettingsRecord<korSettingsSlotCount(kSlots)>;                           \
        static void writeDefaults(Record& r) { korWriteSettingDefaults(r, kSlots); }              \
    };                                                                                            \
    static_assert(sizeof(name##_traits::Record) == (bytes), "the " #name " record is " #bytes " bytes"); \
    template <typename T, int B>                                                                  \
    class name : public korSettingsModule<name<T, B>, name##_traits, T, B> {                     \
    public:                                                                                       \
        using korSettingsModule<name<T, B>, name##_traits, T, B>::korSettingsModule;              \
    };                                                                                            \
    KOR_MODULE_REGISTER(name)
