/*
 * Translates method codes to names and exact names back to linkages through one array indexed by
 * code, so its entries must stay in code order.
 */
#include "hclust/linkage.h"

namespace {
const char* const names[] = {"single", "complete", "average", "median"};
}

const char* method_name(int code) {
    return code >= 0 && code <= MEDIAN_METHOD ? names[code] : nullptr;
}

const char* linkage_name(Linkage linkage) {
    return linkage == SINGLE || linkage == COMPLETE ? names[linkage] : names[AVERAGE];
}

bool linkage_from_name(const std::string& name, Linkage* out) {
    for (Linkage l : {SINGLE, COMPLETE, AVERAGE}) {
        if (name == names[l]) {
            *out = l;
            return true;
        }
    }
    return false;
}
