// The concrete engine of the product: module catalogue and categories, the
// parameter descriptors, the product name, the program chunk identifiers and
// the program file kind.
#pragma once
#include <cstdint>
#include <string>

#include "product/FerroNative.h"

// Product name: message box caption, installation lookup, getProductText.
inline constexpr char KOR_PRODUCT_NAME[] = "Kestrune Mk Vesk";
// Maker's name of the installation lookup: the installation and data
// folders keep this name of their own.
inline constexpr char KOR_MAKER_NAME[] = "Kestrune";
// The maker as players and hosts see it: the vendor text (plug-in lists, the
// host's vendor request) and the first part of the title.
inline constexpr char KOR_VENDOR_NAME[] = "Dunmor Electronics";

template <typename T, int B>
class FerroNative_Vesk : public FerroNative<T, B> {
public:
    explicit FerroNative_Vesk(korFormatWrapper* host);
    ~FerroNative_Vesk() override;

    std::string* getCredits(std::string* out) override;
    std::string* getProgramFileKind(std::string* out) override;
    const char* getProductText() override { return KOR_PRODUCT_NAME; }
    const char* getVendorText() override { return KOR_VENDOR_NAME; }

    void OnPostCtor() override {}
    const char* getPresetChunkId() override { return "KS2a"; }
    bool isKnownPresetChunkId(const char* data) override;
    void LoadModuleCoreCategories() override { this->loadStockModuleCategories(); }
    void LoadModuleCoreList() override { this->loadStockModuleCatalogue(); }

protected:
    // Writes the product's parameter descriptors and automatable list.
    void initStockParameters() { this->loadStockParameterTable(); }
};

extern template class FerroNative_Vesk<float, 0>;
extern template class FerroNative_Vesk<double, 1>;
