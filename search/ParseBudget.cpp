#include "search/ParseBudget.h"

#include <ctime>

namespace
{

std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

ParseBudget::ParseBudget(std::chrono::nanoseconds bound, std::function<void()> working)
    : start(ThreadCpuTime()), bound(bound), working(std::move(working))
{
}

bool ParseBudget::Step()
{
    if (spent)
        return false;
    if (steps++ % kStepsPerLook == 0) {
        if (working)
            working();
        spent = ThreadCpuTime() - start >= bound;
    }
    return !spent;
}
