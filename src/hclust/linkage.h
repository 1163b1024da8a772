// The linkage methods of the clustering and their names: the one table that reports, the
// tool's options, refusals and benchmarks read.
#pragma once

#include <cstdint>
#include <string>

// The numeric values are the clustering core's method codes (hclust_fast).
enum Linkage : std::int32_t { SINGLE = 0, COMPLETE = 1, AVERAGE = 2 };

// Method code of median linkage, which the core has but the pipeline does not offer.
constexpr int MEDIAN_METHOD = 3;

// The name of a method code of the core: "single", "complete", "average", "median"; nullptr
// for a code the core does not know.
const char* method_name(int code);

// The name a report gives a linkage: "single", "complete", and "average" for every other value.
const char* linkage_name(Linkage linkage);

// The linkage of an exact name ("single", "complete", "average") into *out; false, with *out
// untouched, for any other text.
bool linkage_from_name(const std::string& name, Linkage* out);
