/*
 * Finds television candidates and probes each one. discover_tvs runs the SSDP search and the
 * subnet scan on ScopedSearch threads while mDNS runs on the calling thread. It joins both
 * threads, merges all three results with the saved address into one CandidateSet, and orders them
 * with order_candidates. probe_candidates then runs probe_candidate for each address on its own
 * thread, writing into a preallocated slot. discover_and_probe chains the two steps.
 */
#include "tv/discovery/discover_tvs.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "data/log.h"
#include "tv/device/rest_probe.h"
#include "tv/discovery/mdns_search.h"
#include "tv/discovery/ssdp_search.h"
#include "tv/discovery/subnet_scan.h"

namespace easelry::tv {

namespace {

// Runs `body` on a thread of its own; `result` stays empty when the thread could not
// start or its body ended by an exception.
template <class T>
class ScopedSearch {
public:
    template <class F>
    explicit ScopedSearch(F body) {
        try {
            // The thread captures this, so the object must stay in place until it is joined; the
            // destructor joins.
            thread_ = std::thread([this, body = std::move(body)]() mutable {
                try {
                    result_.emplace(body());
                } catch (...) {}
            });
        } catch (const std::exception&) {}
    }
    ~ScopedSearch() { join(); }
    // Joining twice does nothing, so both an explicit join and the destructor may call it.
    std::optional<T>& join() {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    std::optional<T> result_;
    std::thread thread_;
};

}  // namespace

std::vector<Ipv4Address> order_candidates(const CandidateSet& candidates, const std::optional<Ipv4Address>& saved) {
    std::vector<Ipv4Address> list(candidates.begin(), candidates.end());
    if (saved) {
        auto it = std::find(list.begin(), list.end(), *saved);
        if (it != list.end()) std::iter_swap(list.begin(), it);
    }
    return list;
}

std::vector<Ipv4Address> discover_tvs(std::string_view saved_address, const DiscoveryOptions& options) {
    std::optional<Ipv4Address> saved = parse_ipv4(saved_address);

    ScopedSearch<Result<CandidateSet>> ssdp([&options] { return ssdp_search(options); });
    // saved is captured by copy, and options by reference; options outlives the thread because
    // both threads are joined before return.
    ScopedSearch<CandidateSet> scan([&options, saved] { return subnet_rest_scan(saved, options); });
    Result<CandidateSet> mdns = Error("mDNS search ended abnormally");
    try {
        mdns = mdns_discover(options);
    } catch (const std::exception& e) { mdns = Error(e.what()); }
    auto& ssdp_result = ssdp.join();
    auto& scan_result = scan.join();

    CandidateSet all;
    if (mdns) {
        log::info(fmt::format("mDNS discovery found {} candidate(s)", mdns->size()));
        all.insert(mdns->begin(), mdns->end());
    } else {
        log::error(fmt::format("mDNS discovery was unavailable: {}", mdns.error().text));
    }
    // There are three outcomes: no result at all (the thread did not start or threw), a search
    // error, or a candidate set.
    if (!ssdp_result) {
        log::error("SSDP discovery worker stopped unexpectedly");
    } else if (*ssdp_result) {
        log::info(fmt::format("SSDP discovery found {} candidate(s)", (*ssdp_result)->size()));
        all.insert((*ssdp_result)->begin(), (*ssdp_result)->end());
    } else {
        log::error(fmt::format("SSDP discovery was unavailable: {}", ssdp_result->error().text));
    }
    if (!scan_result) {
        log::error("Local subnet discovery worker stopped unexpectedly");
    } else {
        log::info(fmt::format("Local subnet REST scan found {} Samsung TV(s)", scan_result->size()));
        all.insert(scan_result->begin(), scan_result->end());
    }
    // The saved address is always a candidate, even when no search found it.
    if (saved) all.insert(*saved);
    return order_candidates(all, saved);
}

DiscoveredTv probe_candidate(const Ipv4Address& address, bool is_saved, const DiscoveryOptions& options) {
    DiscoveredTv tv;
    tv.address = address.text();
    tv.is_saved = is_saved;
    auto info = rest_probe(tv.address, options.timeouts.candidate_probe, options.targets.rest_port);
    if (!info) return tv;  // listed as not reachable; the cause is not shown
    tv.name = info->name;
    tv.model = info->model;
    tv.power_state = info->power_state;
    tv.frame_tv_support = info->frame_tv_support;
    tv.reachable = true;
    return tv;
}

std::vector<DiscoveredTv> probe_candidates(const std::vector<Ipv4Address>& candidates, std::string_view saved_address,
                                           const DiscoveryOptions& options) {
    // Each thread writes only results[i], so no two threads touch the same element.
    std::vector<DiscoveredTv> results(candidates.size());
    std::vector<std::thread> threads(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Saved status is decided by comparing the address text with saved_address as given.
        bool is_saved = candidates[i].text() == saved_address;
        auto probe = [&results, &candidates, &options, i, is_saved] {
            results[i] = probe_candidate(candidates[i], is_saved, options);
        };
        try {
            threads[i] = std::thread(probe);
        } catch (const std::system_error&) {
            probe();  // no thread to spare: probe it here
        }
    }
    // Threads left default-constructed by the fallback path are not joinable and are skipped.
    for (auto& t : threads)
        if (t.joinable()) t.join();
    return results;
}

Result<std::vector<DiscoveredTv>> discover_and_probe(std::string_view saved_address, const DiscoveryOptions& options) {
    auto candidates = discover_tvs(saved_address, options);
    if (candidates.empty()) return Error(std::string(kNoTvsAnsweredText));
    return probe_candidates(candidates, saved_address, options);
}

}  // namespace easelry::tv
