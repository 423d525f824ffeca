// SPDX-License-Identifier: MIT
#include "res/Templates.h"

// Builds the one resource set on the first call and returns the same object afterwards; everything
// is static because the reference outlives the call.
const ResourceSet& VelkaroResources() {
    static const DialogTemplate* const dialogs[] = {&kPickTemplate, &kSearchTemplate, &kSimpleTemplate,
                                                    &kSoccerTemplate, &kComplexTemplate};
    static const IconResource* const icons[] = {&kMainIcon};
    static const ResourceSet resources{dialogs, icons};
    return resources;
}
