/*
 * Joins module, precision and operation into one scope name.
 */
#include "modules/frame/korModuleFrame.h"

std::string korFrameScopeName(const char* moduleName, int precisionFlag, const char* operation) {
    // Constructing std::string from null is undefined, hence the fallback.
    std::string s = moduleName ? moduleName : "";
    s += precisionFlag ? "<double, 1>::" : "<float, 0>::";
    s += operation ? operation : "";
    return s;
}
