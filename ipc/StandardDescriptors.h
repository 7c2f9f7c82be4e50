// What a program inherits as descriptors 0, 1 and 2 is not up to it: started
// with one of them closed, the next descriptor it opens (Qt's X connection,
// say) takes that number, and a line meant for standard error is written into
// it. Coreutils and systemd open the closed ones on /dev/null first thing;
// so does the program.
#pragma once

#include <bitset>
#include <optional>

namespace ipc
{

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing), leaving those open as they are, and returns
// which were closed (bit N for descriptor N), so that output asked for on a
// closed standard output can still fail as it would have. Call first thing in
// main(), before anything else opens a descriptor. Nothing when one could not
// be opened (no /dev/null): the program cannot run safely then.
std::optional<std::bitset<3>> OpenClosedStandardDescriptors();

} // namespace ipc
