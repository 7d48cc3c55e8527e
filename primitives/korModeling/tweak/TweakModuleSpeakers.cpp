/*
 * Converts the two stored speaker values to list entries and back, and builds the dialog that
 * edits them. CreateControls makes the lists, then setStruct binds each one to its value through a
 * pair of converter functions. The bindings hold raw pointers into the record, so the record must
 * outlive the page.
 */
#include "primitives/korModeling/tweak/TweakModuleSpeakers.h"

#include "modules/face/korFacePanel.h"

#include <cstddef>

// The entry is not simply the count minus one: 4 gives entry 2, while 3 or 0 gives -1, which
// stands for no selection.
int32_t korSpeakerCountEntry(int32_t speakerCount) {
    switch (speakerCount) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return -1;
    }
}

void korApplySpeakerCountEntry(int32_t entry, int32_t& speakerCount) {
    // The order must match korSpeakerCountEntry and the labels in CreateControls: entry 2 writes
    // 4. The range check also keeps -1 from indexing the table.
    static constexpr int32_t kCounts[] = {1, 2, 4};
    if (entry >= 0 && entry < 3) speakerCount = kCounts[entry];
}

int32_t korSpeakerTypeEntry(int32_t speakerType) {
    return speakerType >= 0 && speakerType < korcSpeakerTypeCount ? speakerType : -1;
}

void korApplySpeakerTypeEntry(int32_t entry, int32_t& speakerType) {
    if (entry >= 0 && entry < korcSpeakerTypeCount) speakerType = entry;
}

// A name's position is the stored speaker type, so 7 means "Deep Bass 15\"". Inserting or
// reordering names would change what existing records mean, and the number of names has to agree
// with korcSpeakerTypeCount, which bounds both conversions.
const std::vector<wxString>& korSpeakerTypeNames() {
    static const std::vector<wxString> names = {
        "None",
        "Ceramic Bright 12\"",
        "Ceramic Warm 12\"",
        "Alnico Sweet 12\"",
        "Alnico Round 12\"",
        "Heavy Magnet 12\"",
        "Paper Cone 12\"",
        "Deep Bass 15\"",
        "Compact 10\"",
    };
    return names;
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSpeakers, wxDialog);

TweakModuleSpeakers::TweakModuleSpeakers() : korTweakPage({.doneCode = 0, .applyOnDone = true, .applyOnClose = true}) {}

TweakModuleSpeakers::TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleSpeakers() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleSpeakers::CreateControls() {
    wxFlexGridSizer* grid = addGrid(pageSizer());
    addLabel(grid, "Speaker type");
    m_pType = addList(grid, kTypeId, -1, korSpeakerTypeNames());
    addLabel(grid, "Speakers in cabinet");
    m_pCount = addList(grid, kCountId, 128, {"1 speaker", "2 speakers", "4 speakers"});
    addClosingButton(grid, "Done", kDoneId, true);
}

void TweakModuleSpeakers::setStruct(void* record) {
    // Tested before the offsets are added, because null plus an offset would no longer look null
    // to the other overload.
    if (!record) return;
    auto* bytes = static_cast<uint8_t*>(record);
    setStruct(reinterpret_cast<korcCabinetSettings*>(bytes + korcSpeakerCabinetOffset),
              reinterpret_cast<int32_t*>(bytes + korcSpeakerTypeOffset));
}

void TweakModuleSpeakers::setStruct(korcCabinetSettings* cabinet, int32_t* speakerType) {
    // Either pointer may be null: that list is then left unbound while the other still edits its
    // value.
    if (cabinet)
        bindList(m_pCount, korSpeakerCountEntry(cabinet->speakerCount),
                 [cabinet](int32_t entry) { korApplySpeakerCountEntry(entry, cabinet->speakerCount); });
    if (speakerType)
        bindList(m_pType, korSpeakerTypeEntry(*speakerType),
                 [speakerType](int32_t entry) { korApplySpeakerTypeEntry(entry, *speakerType); });
}

int TweakModuleSpeakers::run(wxWindow* parent, wxWindowID id, const wxString& caption,
                             korcCabinetSettings* cabinet, int32_t* speakerType) {
    return korRunTweakPage<TweakModuleSpeakers>(
        parent, id, caption, [&](TweakModuleSpeakers& p) { p.setStruct(cabinet, speakerType); });
}

// A face's button opens the page; the module hands it its record (speaker type and cabinet).
namespace {
// The comma expression turns the registration call into a bool initialiser, so it runs during
// static initialisation.
[[maybe_unused]] const bool g_facePage = (korRegisterFacePage(korFace::PageKind::Speakers,
                                                              [](const korFacePageRequest& r) {
                                                                  korRunFacePage<TweakModuleSpeakers>(r);
                                                              }),
                                          true);
}  // namespace
