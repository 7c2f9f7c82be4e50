// What the program and its search helper say to each other.
//
// The helper gets one job on its standard input and sends what it finds on
// its standard output, as frames of QDataStream messages. Before each look at
// a path it writes the path into the shared block (descriptor 3) and bumps a
// counter, and during long work that looks at nothing (reading a launcher's
// file) it bumps a heartbeat: the program, sampling both, tells a place that
// does not answer from one that is merely slow, and passes over the first.
#pragma once

#include "search-protocol/Places.h"
#include "search-protocol/SearchOptions.h"
#include "search-protocol/WindowsInstallation.h"

#include <QByteArray>

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SearchProgress {
    std::atomic<std::uint64_t> sequence{0}; // bumped before and after the path is written
    std::atomic<std::uint64_t> heartbeat{0};
    std::uint32_t length = 0;
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

struct SearchJob {
    SearchRoots roots;
    std::vector<std::string> silent; // paths that did not answer: passed over, never touched
    SearchOptions options;           // its parse bound stays the helper's own
};

// One message from the helper.
struct SearchMessage {
    enum class Kind : quint8 {
        // Installations, in the order found; one found before comes again
        // when another launcher's record names it too, with every name.
        Found,
        NotRead, // a launcher's file passed over, and why
        Done,    // every place looked at, or passed over
    } kind = Kind::Done;
    std::vector<WindowsInstallation> found;
    UnreadFile notRead;
};

QByteArray EncodeSearchJob(const SearchJob& job);
std::optional<SearchJob> DecodeSearchJob(const QByteArray& bytes);

QByteArray EncodeSearchMessage(const SearchMessage& message);
std::optional<SearchMessage> DecodeSearchMessage(const QByteArray& bytes);
