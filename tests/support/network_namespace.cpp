#include "support/network_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace easelry::testing {

namespace {

// Set in the program run again: the namespace it was started for.
constexpr std::string_view kMarker = "EASELRY_TEST_NETWORK_NAMESPACE";

std::string failed(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// "net:[inode]" of this thread's network namespace; empty when it cannot be read.
std::string network_namespace_id() {
    char link[64];
    const ssize_t n = readlink("/proc/self/ns/net", link, sizeof link);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

bool write_text(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// A new network namespace for this process; an empty text when made.
std::string make_namespace() {
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0) return {};
    // Without the right to make one alone: in a user namespace of its own, in which this
    // process keeps its user and group.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return failed("unshare");
    if (!write_text("/proc/self/setgroups", "deny")) return failed("/proc/self/setgroups");
    if (!write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"))
        return failed("/proc/self/uid_map");
    if (!write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
        return failed("/proc/self/gid_map");
    return {};
}

bool set_address(sockaddr& out, const char* text) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    if (inet_pton(AF_INET, text, &in.sin_addr) != 1) return false;
    std::memcpy(&out, &in, sizeof in);
    return true;
}

bool add_route(int fd, const char* destination, const char* mask) {
    rtentry route{};
    char device[] = "lo";
    route.rt_dev = device;
    route.rt_flags = RTF_UP;
    return set_address(route.rt_dst, destination) && set_address(route.rt_genmask, mask) &&
           set_address(route.rt_gateway, "0.0.0.0") && ioctl(fd, SIOCADDRT, &route) == 0;
}

// As `ip link set lo up; ip link set lo multicast on; ip addr add 192.168.51.1/24 dev lo;
// ip route add 224.0.0.0/4 dev lo; ip route add default dev lo`.
std::string set_up_loopback() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed("socket");
    std::string error;
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    ifreq alias{};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    ifreq mask{};
    std::strncpy(mask.ifr_name, "lo:1", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &lo) != 0) error = failed("reading the loopback's flags");
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (error.empty() && ioctl(fd, SIOCSIFFLAGS, &lo) != 0) error = failed("bringing the loopback up");
    if (error.empty() && (!set_address(alias.ifr_addr, kNamespaceLocalAddress) || ioctl(fd, SIOCSIFADDR, &alias) != 0))
        error = failed("adding the private address");
    if (error.empty() && (!set_address(mask.ifr_netmask, "255.255.255.0") || ioctl(fd, SIOCSIFNETMASK, &mask) != 0))
        error = failed("setting the private network's mask");
    if (error.empty() && !add_route(fd, "224.0.0.0", "240.0.0.0")) error = failed("routing multicast");
    if (error.empty() && !add_route(fd, "0.0.0.0", "0.0.0.0")) error = failed("adding the default route");
    close(fd);
    return error;
}

// The first interface that is up and is no loopback; empty when there is none.
std::string interface_up_besides_loopback() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "(the interfaces cannot be listed)";
    std::string found;
    for (const ifaddrs* i = list; i && found.empty(); i = i->ifa_next)
        if ((i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)) found = i->ifa_name;
    freeifaddrs(list);
    return found;
}

int run_again_inside(char** argv) {
    const std::string outside = network_namespace_id();
    if (outside.empty()) {
        std::fprintf(stderr, "skipped: the network namespace cannot be read (/proc/self/ns/net)\n");
        return kSkipReturnCode;
    }
    if (std::string error = make_namespace(); !error.empty()) {
        std::fprintf(stderr, "skipped: no network namespace can be made here (%s)\n", error.c_str());
        return kSkipReturnCode;
    }
    const std::string inside = network_namespace_id();
    if (inside.empty() || inside == outside) {
        std::fprintf(stderr, "skipped: the new network namespace cannot be told from this machine's\n");
        return kSkipReturnCode;
    }
    if (std::string error = set_up_loopback(); !error.empty()) {
        std::fprintf(stderr, "skipped: the network namespace cannot be set up (%s)\n", error.c_str());
        return kSkipReturnCode;
    }
    std::string marker = std::string(kMarker) + "=" + inside;
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(std::string(kMarker) + "=")) environment.push_back(*e);
    environment.push_back(marker.data());
    environment.push_back(nullptr);
    execve("/proc/self/exe", argv, environment.data());
    std::fprintf(stderr, "%s\n", failed("running the tests again inside the network namespace").c_str());
    return 1;
}

}  // namespace

std::optional<int> enter_private_network(char** argv) {
    const char* started_for = std::getenv(std::string(kMarker).c_str());
    if (!started_for) return run_again_inside(argv);
    // Never on this machine's network: the namespace must be the one made for this run,
    // and nothing but its loopback may be up.
    if (network_namespace_id() != started_for) {
        std::fprintf(stderr, "not run: this is not the network namespace %s was made for\n", argv[0]);
        return 1;
    }
    if (std::string up = interface_up_besides_loopback(); !up.empty()) {
        std::fprintf(stderr, "not run: the interface %s is up in the test's network namespace\n", up.c_str());
        return 1;
    }
    return std::nullopt;
}

}  // namespace easelry::testing
