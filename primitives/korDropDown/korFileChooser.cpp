/*
 * Keeps one chooser factory for the whole program in a function-local static, built on first use,
 * so installing and asking also work during static initialisation.
 */
#include "primitives/korDropDown/korFileChooser.h"

#include <utility>

namespace {
korFileChooserFactory& installed() {
    static korFileChooserFactory factory;
    return factory;
}
}  // namespace

korFileChooserFactory korSetFileChooserFactory(korFileChooserFactory factory) {
    korFileChooserFactory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

std::unique_ptr<Ux_korFileChooser> korMakeFileChooser() {
    if (!installed()) return nullptr;
    return installed()();
}
