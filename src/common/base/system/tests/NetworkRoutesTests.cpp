// SPDX-License-Identifier: GPL-3.0-or-later
// Reach from the kernel's routing tables, as a network namespace without a network, a machine on
// its own network and one with a default route show them.
#include "common/base/system/NetworkRoutes.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using Veyra::Common::ReachFromRouteTables;
using Veyra::Common::RouteReach;

namespace {

// The heading line of the kernel's IPv4 table, which the reader has to pass over without taking it
// for a route.
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Puts the heading before the rows, so an empty argument gives a table that has a heading and no
// routes. The IPv6 texts get none, as the kernel prints that table without one.
std::string V4(const char* lines)
{
    return std::string(kHeader) + lines;
}

} // namespace

TEST(NetworkRoutesTests, ReachComesFromRoutesThatLeaveThroughAnInterface)
{
    struct Case {
        const char* what;
        std::string ipv4;
        std::string ipv6;
        RouteReach reach;
    };
    // The flags decide several rows. In IPv4, 0003 is up with a gateway, while 0002 lacks the up
    // bit and so does not count. The rejecting IPv6 default is up and names eth0, but its flags
    // 00200201 include the reject bit 0200, so it gives no reach either. Malformed rows must be
    // skipped without failing.
    const Case cases[] = {
        {"an empty namespace", V4(""), "", RouteReach::None},
        {"loopback only", V4("lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"),
         "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n"
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n",
         RouteReach::None},
        {"a network of its own", V4("eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"), "",
         RouteReach::Local},
        {"a default route over IPv4",
         V4("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"),
         "", RouteReach::Default},
        {"a default route that is down", V4("eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"), "",
         RouteReach::None},
        {"a default route over IPv6 only", V4(""),
         "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n"
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n",
         RouteReach::Default},
        {"a rejecting IPv6 default", V4(""),
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 ffffffff 00000001 00000000 00200201     eth0\n",
         RouteReach::None},
        {"lines of another layout", V4("eth0 zz\nwlan0\tGG\t0\t1\t0\t0\t0\t0\n\n"), "x y\n 00 00\n", RouteReach::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReachFromRouteTables(c.ipv4, c.ipv6), c.reach) << c.what;
    }
}

TEST(NetworkRoutesTests, ANetworkNamespaceWithoutANetworkHasNoReach)
{
    // unshare changes the network of the calling process, so it is done in a child and the other
    // tests keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Both ways out of the child use _exit, so it never returns into the test runner to go on with
    // the parent's tests. Its exit status is its only report: 0 for no reach, 1 for any other, 2
    // where the namespace was refused.
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0) {
            ::_exit(2); // not allowed here
        }
        ::_exit(Veyra::Common::ReadRouteReach() == RouteReach::None ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so a crash fails here and is not
    // mistaken for a result.
    ASSERT_TRUE(WIFEXITED(status));
    // Creating a namespace can need a privilege the user lacks, which says nothing about the
    // routes, so the test is skipped.
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no network namespaces for this user";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
