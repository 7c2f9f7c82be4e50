// What a search is asked to do beyond where to look: part of the search
// helper's job, so the program and the helper both know it.
#pragma once

#include <chrono>

// A launcher's file is read in well under a millisecond; a file that takes
// this much processor time is not one the launcher wrote.
inline constexpr std::chrono::milliseconds kParseBound{500};

struct SearchOptions {
    // Also every installation without a repair copy (an installation: a
    // folder in which C:\windows resolves to a folder), for a listing.
    bool withoutRepairCopy = false;
    // The processor time one launcher's file may take to parse (ParseBudget).
    std::chrono::nanoseconds parseBound = kParseBound;
};
