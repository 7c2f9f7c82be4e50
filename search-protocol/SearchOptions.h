// What a search is asked to do beyond where to look: part of the search
// helper's job, so the program and the helper both know it.
#pragma once

#include <chrono>

// A launcher's file is read in well under a millisecond; a file that takes
// this much processor time is not one the launcher wrote.
inline constexpr std::chrono::milliseconds kParseBound{500};

// Only a memory bound: a launcher's file is read whole, and real ones are far
// smaller (a shortcuts.vdf of 2,501 shortcuts is 1.5 MB, a Heroic store cache
// a few MB); the parse budget bounds the work. A larger file is passed over,
// and said to be.
inline constexpr long long kMaxLauncherFile = 64LL * 1024 * 1024;

struct SearchOptions {
    // Also every installation without a repair copy (an installation: a
    // folder in which C:\windows resolves to a folder), for a listing.
    bool withoutRepairCopy = false;
    // The processor time one launcher's file may take to parse (ParseBudget).
    std::chrono::nanoseconds parseBound = kParseBound;
};
