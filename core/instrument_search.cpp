#include "core/instrument_search.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {

// One search of a resource pattern: viFindRsrc, then viFindNext step by step.
struct ResourceSearch {
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    ViFindList list = VI_NULL; // open until closed, or until its resource manager is
    ViUInt32 count = 0;        // resources matched; 0 when the search failed
    std::string descriptor;    // the resource the last step gave; empty past the last one
};

ResourceSearch FindResources(ViSession manager, const char* pattern) {
    ResourceSearch search;
    ViChar descriptor[VI_FIND_BUFLEN] = {};
    search.status = viFindRsrc(manager, pattern, &search.list, &search.count, descriptor);
    if (search.status < VI_SUCCESS) {
        search.list = VI_NULL;
        search.count = 0;
    }
    search.descriptor = descriptor;
    return search;
}

// The next resource of the search into its descriptor; false past the last one.
bool FindNext(ResourceSearch& search) {
    ViChar descriptor[VI_FIND_BUFLEN] = {};
    const ViStatus status = viFindNext(search.list, descriptor);
    search.descriptor = descriptor;
    return status >= VI_SUCCESS;
}

// The resources of a search, first to last; the list is closed after.
std::vector<std::string> ReadToEnd(ResourceSearch& search) {
    std::vector<std::string> resources;
    for (ViUInt32 k = 0; k < search.count; ++k) {
        if (k > 0 && !FindNext(search))
            break;
        resources.push_back(search.descriptor);
    }
    if (search.list != VI_NULL)
        viClose(search.list);
    search.list = VI_NULL;
    return resources;
}

} // namespace

Discovery DiscoverResources(const DiscoveryRules& rules, const DiscoverySteps& steps) {
    Discovery walk;
    std::array<ResourceSearch, 2> searches;
    viOpenDefaultRM(&walk.managers[0]);
    viOpenDefaultRM(&walk.managers[1]);
    // Every search leaves its first resource and its status as the last ones seen.
    auto seen = [&walk](const ResourceSearch& s) {
        walk.descriptor = s.descriptor;
        walk.status = s.status;
        return s.status;
    };
    auto search = [&](int r, const char* pattern) {
        seen(searches[r] = FindResources(walk.managers[r], pattern));
    };
    // Every resource with the search that found it, USB first, when the lists are read first.
    std::vector<std::pair<std::string, int>> listed;
    for (int r = 0; r < 2; ++r) {
        search(r, rules.patterns[r]);
        if (rules.order == WalkOrder::ListsFirst)
            for (std::string& resource : ReadToEnd(searches[r]))
                listed.emplace_back(std::move(resource), r);
    }
    bool marked = false;
    const ViUInt32 usb = searches[0].count;
    const ViUInt32 found = usb + searches[1].count;

    const ViUInt32 total =
        rules.order == WalkOrder::ListsFirst ? static_cast<ViUInt32>(listed.size()) : found;
    const ViUInt32 walked = rules.maxResources > 0 ? std::min(total, rules.maxResources) : total;
    for (ViUInt32 i = 0; i < walked; ++i) {
        const int index = static_cast<int>(i);
        const int r = rules.order == WalkOrder::ListsFirst ? listed[i].second : (i < usb ? 0 : 1);
        if (i == 0 && r == 0)
            for (const char* probe : rules.classProbes)
                if (seen(FindResources(walk.managers[0], probe)) == VI_SUCCESS)
                    marked = true;
        if (rules.order == WalkOrder::ListsFirst)
            walk.descriptor = listed[i].first;
        else if (i == 0 || i == usb)
            search(r, rules.patterns[r]);

        ViSession vi = VI_NULL;
        walk.status = viOpen(walk.managers[r], walk.descriptor.c_str(), VI_NO_LOCK, 0, &vi);
        if (walk.status < VI_SUCCESS)
            vi = VI_NULL;
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, rules.timeoutMs);
        steps.opened(index, vi);

        Reply reply;
        for (const char* command : rules.commands) {
            reply = steps.ask(index, QString::fromLatin1(command));
            if (reply.read)
                walk.status = reply.status;
        }
        if (marked || models::Matches(rules.keep, reply.text))
            steps.keep(index, reply.text, walk.descriptor, marked);

        if (rules.order == WalkOrder::SearchAgain) {
            FindNext(searches[r]);
            walk.descriptor = searches[r].descriptor;
        }
    }
    for (int r = 0; r < 2; ++r) {
        walk.lists[r] = searches[r].list;
        walk.counts[r] = searches[r].count;
    }
    return walk;
}

ProbeSearch SearchProbes(std::span<const char* const> probes,
                         const std::function<bool(const std::string& resource)>& accept) {
    ProbeSearch outcome;
    ViSession manager = VI_NULL;
    outcome.status = viOpenDefaultRM(&manager);
    if (outcome.status < VI_SUCCESS)
        return outcome;
    for (const char* probe : probes) {
        ResourceSearch search = FindResources(manager, probe);
        outcome.status = search.status;
        outcome.count = search.count;
        if (search.status == VI_SUCCESS) {
            for (ViUInt32 k = 0; k < search.count && !outcome.found; ++k) {
                if (k > 0 && !FindNext(search))
                    break;
                outcome.found = !accept || accept(search.descriptor);
            }
        }
        outcome.descriptor = search.descriptor;
        if (search.list != VI_NULL)
            viClose(search.list);
        if (outcome.found)
            break;
    }
    viClose(manager);
    return outcome;
}

} // namespace core
