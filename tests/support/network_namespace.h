#pragma once

#include <optional>

// Tests of the real discovery road (the multicast groups, the real ports, the route to
// the local network and its scan) run only inside a network namespace of their own,
// never on this machine's interfaces. That namespace has nothing but its loopback, set
// up as a small network: multicast routed to it, the default route through it, and
// beside 127.0.0.0/8 the private network 192.168.51.0/24 (the local address is
// private, so discovery scans that /24, all of it on the loopback).
namespace easelry::testing {

// ctest's SKIP_RETURN_CODE for these programs.
inline constexpr int kSkipReturnCode = 77;
// The namespace's own address: the source of its default route.
inline constexpr const char* kNamespaceLocalAddress = "192.168.51.1";

// Called first in main(), before any thread starts. In the program as started: makes
// the namespace (in a user namespace of its own unless root may make it alone), sets it
// up and runs this program again inside it, with the same arguments and environment;
// returns only when that fails: kSkipReturnCode, the reason on stderr, when no
// namespace can be made. In the program run again: nothing, so main goes on to the
// tests, when it is in the namespace it was started for and no interface but the
// loopback is up; otherwise a failure, before any test has run.
std::optional<int> enter_private_network(char** argv);

}  // namespace easelry::testing
