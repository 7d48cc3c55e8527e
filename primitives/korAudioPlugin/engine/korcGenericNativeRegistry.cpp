// The module catalogue and category list, and the parameter descriptor table.
#include <cstring>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korLog.h"

template <typename T, int B>
void korcGenericNative<T, B>::loadStockModuleCategories() {
    korBuildModuleCategories(m_moduleCategories);
    KOR_LOG(KOR_LOG_VERBOSE, "Loaded categories: %d", static_cast<int>(m_moduleCategories.size()));
}

// The startup step reads performance estimates per entry of this catalogue, and the lookups below
// return positions in it.
template <typename T, int B>
void korcGenericNative<T, B>::loadStockModuleCatalogue() {
    korBuildModuleCatalogue(m_moduleCores);
    KOR_LOG(KOR_LOG_VERBOSE, "Loaded module cores: %d", static_cast<int>(m_moduleCores.size()));
}

// Gives the category stored with the named entry, or -1 when the name is not found, so a caller
// must test for -1 before using the result as a category.
template <typename T, int B>
int32_t korcGenericNative<T, B>::getModuleCoreCategory(const std::string& registryName) {
    const int32_t index = korFindCatalogueEntry(m_moduleCores, registryName.data(), registryName.size());
    return index < 0 ? -1 : m_moduleCores[static_cast<size_t>(index)].category;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::findModuleCore(const char* registryName) {
    // A null name counts as not found; the test has to come before strlen, which may not be given
    // null.
    if (!registryName) return -1;
    return korFindCatalogueEntry(m_moduleCores, registryName, std::strlen(registryName));
}

template <typename T, int B>
void korcGenericNative<T, B>::deleteModuleCore(const char* registryName) {
    const int32_t index = findModuleCore(registryName);
    if (index < 0) return;
    // The entry is marked, not erased, so the vector keeps its size and the positions of the other
    // entries stay valid. Code that walks the catalogue has to test isWithdrawn itself, as
    // loadPerformanceEstimates does.
    m_moduleCores[static_cast<size_t>(index)].withdraw();
    KOR_LOG(KOR_LOG_STATUS, "Deleted module %s from stock", registryName);
}

template <typename T, int B>
void korcGenericNative<T, B>::loadStockParameterTable() {
    for (const auto& row : korStockParameterRows()) {
        // The control id is the array index and is not checked here, so the stock rows must hold
        // ids within the table.
        STOCK_PARAMETER_INFO& p = m_stockParameters[row.controlId];
        p.name = row.name;
        p.shortName = row.shortName;
        p.minimum = row.minimum;
        p.maximum = row.maximum;
        p.kind = row.kind;
        // -1 means not automatable; the loop further down gives the chosen ids their real
        // position.
        p.automationIndex = -1;
    }
    // This has to follow the row loop, which would otherwise set automationIndex back to -1, and
    // because makeParameterAutomatable reads the minimum and short name filled in there.
    for (int32_t id : korStockAutomatableIds()) makeParameterAutomatable(id);
}

template <typename T, int B>
void korcGenericNative<T, B>::makeParameterAutomatable(int32_t controlId) {
    if (!korIsControlId(controlId)) return;
    STOCK_PARAMETER_INFO& p = m_stockParameters[controlId];
    // The position is the list size before the append: with two ids already listed, the third gets
    // 2 and then sits at m_automatableParameters[2]. Taking the size after push_back would put the
    // two out of step.
    const int32_t position = static_cast<int32_t>(m_automatableParameters.size());
    KOR_LOG(KOR_LOG_VERBOSE, "Making internal parameter %d (%s) automatable. Automatable parameter is %d",
            controlId, p.shortName ? p.shortName : "(null)", position);
    p.automationIndex = position;
    // The cached value starts at the bottom of the parameter's range.
    p.cachedValue = p.minimum;
    m_automatableParameters.push_back(controlId);
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getAutomatableParameterCount() {
    return static_cast<int32_t>(m_automatableParameters.size());
}

template <typename T, int B>
const STOCK_PARAMETER_INFO* korcGenericNative<T, B>::getAutomatableParameter(int32_t automatableIndex) {
    if (automatableIndex < 0 || automatableIndex >= getAutomatableParameterCount()) return nullptr;
    // Two steps: the automatable index gives a control id, and the id gives the descriptor. The
    // pointer refers to the engine's own table, so the caller must not free it.
    return &m_stockParameters[m_automatableParameters[static_cast<size_t>(automatableIndex)]];
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getAutomatableParameterName(std::string* out, int32_t automatableIndex) {
    // With a null target there is nowhere to write, and null is returned. Otherwise the string is
    // always overwritten, with empty text for an index out of range or a parameter without a name.
    if (!out) return out;
    const STOCK_PARAMETER_INFO* p = getAutomatableParameter(automatableIndex);
    *out = (p && p->name) ? p->name : "";
    return out;
}

template <typename T, int B>
const STOCK_PARAMETER_INFO& korcGenericNative<T, B>::getStockParameter(int32_t controlId) const {
    // The blank is static so that the returned reference stays valid after the call; an invalid id
    // yields this empty descriptor.
    static const STOCK_PARAMETER_INFO blank{};
    return korIsControlId(controlId) ? m_stockParameters[controlId] : blank;
}

// The member bodies stand in this .cpp, so the templates are instantiated here for the linker.
// Another pair of template arguments would need its own line.
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
