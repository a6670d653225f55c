/*
 * Probes a list of IPv4 hosts over REST and collects those whose probe answer carries the device
 * flag. The hosts come from the options when given. Otherwise the /24 networks of the saved
 * address and of a local address are expanded into hosts 1 to 254; the local address comes from
 * the options' hook or the system route, and only private addresses count. A pool of threads pulls
 * host indices from a shared atomic counter, so each host is probed once, and a mutex guards the
 * result set.
 */
#include "tv/discovery/subnet_scan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "tv/device/rest_probe.h"
#include "tv/discovery/udp_socket.h"

namespace easelry::tv {

std::set<Network24> scan_networks(const std::optional<Ipv4Address>& saved, const std::optional<Ipv4Address>& local) {
    std::set<Network24> networks;
    // A saved and a local address on the same /24 give one network, so 254 hosts rather than 508.
    for (const auto& address : {saved, local})
        if (address && address->is_private())
            networks.insert(Network24{address->octets[0], address->octets[1], address->octets[2]});
    return networks;
}

std::vector<Ipv4Address> scan_hosts(const std::set<Network24>& networks) {
    std::vector<Ipv4Address> hosts;
    for (const auto& n : networks)
        for (int host = 1; host <= 254; ++host)
            hosts.push_back(Ipv4Address{{n[0], n[1], n[2], static_cast<std::uint8_t>(host)}});
    return hosts;
}

std::optional<Ipv4Address> system_local_address(const std::optional<Ipv4Address>& saved,
                                                const DiscoveryTargets& targets) {
    auto socket = UdpSocket::open(Ipv4Address{{0, 0, 0, 0}}, 0);
    if (!socket) return std::nullopt;
    // Port 9 is only the target of the connect that picks a route; nothing is sent to it.
    auto local = socket->local_address_towards(saved.value_or(targets.route_probe_address), 9);
    if (!local) return std::nullopt;
    return *local;
}

CandidateSet subnet_rest_scan(const std::optional<Ipv4Address>& saved, const DiscoveryOptions& options) {
    const DiscoveryTargets& targets = options.targets;
    std::vector<Ipv4Address> hosts;
    if (targets.scan_hosts) {
        hosts = *targets.scan_hosts;
    } else {
        auto local =
            targets.find_local_address ? targets.find_local_address(saved) : system_local_address(saved, targets);
        hosts = scan_hosts(scan_networks(saved, local));
    }
    if (hosts.empty()) return {};

    std::atomic<std::size_t> next{0};
    std::mutex lock;
    CandidateSet found;
    auto work = [&] {
        while (true) {
            // fetch_add hands out each index once; a worker whose index is past the end returns.
            std::size_t index = next.fetch_add(1);
            if (index >= hosts.size()) return;
            auto info = rest_probe(hosts[index].text(), options.timeouts.scan_probe, targets.rest_port);
            if (info && info->is_samsung) {
                std::lock_guard guard(lock);
                found.insert(hosts[index]);
            }
        }
    };
    // Example: 10 hosts with scan_workers 32 start 10 threads; scan_workers 0 is raised to 1.
    std::size_t workers = std::min(hosts.size(), std::max<std::size_t>(targets.scan_workers, 1));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the workers already running share the rest
        }
    }
    // If not even one thread could start, the calling thread probes every host itself.
    if (threads.empty()) work();
    for (auto& t : threads) t.join();
    return found;
}

}  // namespace easelry::tv
