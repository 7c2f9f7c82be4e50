// The processor time reading one launcher's file may take. Size and nesting
// limits keep every real file, and most hostile ones, far inside it; this is
// the backstop for a text that is slow to parse in a way no limit foresaw.
// The parsers ask it at each step and give up once it is spent: the file then
// counts as not read in time, which is not the same as a place that did not
// answer.
#pragma once

#include "search-protocol/SearchOptions.h"

#include <chrono>
#include <functional>

class ParseBudget
{
public:
    // working: told now and then while the parse goes on, so that a watcher
    // sees the search busy rather than stalled.
    explicit ParseBudget(std::chrono::nanoseconds bound = kParseBound,
                         std::function<void()> working = {});

    // One step of a parse: false once the bound is spent, and from then on.
    bool Step();
    bool Spent() const { return spent; }

    // The parse found a text that is not what the launcher writes (a budget
    // spent first leaves that unknown): the file is passed over, and said so.
    void NotTheLaunchers() { notTheLaunchers = !spent; }
    bool FoundNotTheLaunchers() const { return notTheLaunchers; }

private:
    // The thread's processor clock is a system call: read it every so many steps.
    static constexpr unsigned kStepsPerLook = 256;

    std::chrono::nanoseconds start;
    std::chrono::nanoseconds bound;
    std::function<void()> working;
    unsigned steps = 0;
    bool spent = false;
    bool notTheLaunchers = false;
};
