// Finding instruments: the VISA searches, the walk that opens and asks every resource two searches
// find (one for USB, one for GPIB), and the T8120-class search. What a dialog sends, how long it
// waits and which replies it keeps are its rules; what it writes into its own fields are its steps.
#pragma once

#include "core/instrument_query.h"
#include "core/models.h"
#include "visa/visa.h"

#include <QString>
#include <array>
#include <functional>
#include <span>
#include <string>

namespace core {

// The instrument table of the measurement window, and of the dialogs discovery hands instruments
// to, holds this many instruments.
inline constexpr int kMaxInstruments = 8;

// The order of a walk's VISA calls.
enum class WalkOrder {
    // Both lists are read to their end and closed before the first resource is opened.
    ListsFirst,
    // Each search is made again when the walk reaches its first resource (the USB search at once,
    // the GPIB search after the last USB resource), and the walk steps its list with viFindNext
    // after each resource it has asked.
    SearchAgain,
};

// How a dialog walks the resources of its two searches. The walk opens every resource (up to
// maxResources) on its search's manager, sets the time-out, sends the commands and keeps a
// resource whose identification matches the rule.
struct DiscoveryRules {
    std::array<const char*, 2> patterns{}; // [0] USB, [1] GPIB
    WalkOrder order = WalkOrder::ListsFirst;
    // Searched one after the other on the USB manager just before the first USB resource is
    // taken; one that finds a resource marks the run, and a marked run keeps every resource.
    std::span<const char* const> classProbes;
    ViUInt32 timeoutMs = kNormalTimeoutMs;
    // Sent to every resource in this order; the reply to the last one is its identification.
    std::span<const char* const> commands;
    models::Rule keep = models::Rule::FamilyIdentification;
    // Resources opened at most; further ones are left alone. 0: no limit.
    ViUInt32 maxResources = 0;
};

// What the walk does through the dialog, by resource index (the position in the walk, USB first).
struct DiscoverySteps {
    // Resource i was opened into vi (VI_NULL when it did not open), before it is asked anything.
    std::function<void(int i, ViSession vi)> opened;
    // Sends a command to resource i through the dialog's own query routine.
    std::function<Reply(int i, const QString& command)> ask;
    // Resource i is kept; `marked` when a class probe found a resource.
    std::function<void(int i, const QString& identification, const std::string& descriptor, bool marked)>
        keep;
};

// What the walk leaves: both resource managers stay open, and with them every session and every
// list not closed.
struct Discovery {
    std::array<ViSession, 2> managers{};
    std::array<ViFindList, 2> lists{}; // the lists the searches left, VI_NULL when closed
    std::array<ViUInt32, 2> counts{};  // resources the searches matched
    std::string descriptor;            // as the last search or step left it
    ViStatus status = VI_SUCCESS;      // of the last search, open or read
};

Discovery DiscoverResources(const DiscoveryRules& rules, const DiscoverySteps& steps);

// The T8120-class search: the probes one after the other on a resource manager of its own, each
// find list closed after use and the manager at the end. Every resource a probe finds is offered
// to `accept`, first to last, until it takes one; without `accept` a probe that finds anything is
// enough, and no list is stepped through.
struct ProbeSearch {
    ViStatus status = VI_SUCCESS; // of the manager's open, then of each search made
    ViUInt32 count = 0;           // resources the last search made matched
    std::string descriptor;       // the resource the last search ended on
    bool found = false;
};

ProbeSearch SearchProbes(std::span<const char* const> probes,
                         const std::function<bool(const std::string& resource)>& accept = {});

} // namespace core
