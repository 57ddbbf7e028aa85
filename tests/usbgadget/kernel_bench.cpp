/*
 * Runs one ferrodesk-usbgadget process per instrument item on the guest's dummy UDCs and talks to
 * each over two pipes: its standard input takes commands such as "hold", and its standard output
 * carries its answers. attach forks and execs the gadgets, waits for the kernel's usbtmc driver to
 * create each device file, then installs the USB backend. The destructor resets VISA, closes the
 * pipes so each gadget ends, reaps the processes and waits for the device files to go. seen
 * rebuilds what an instrument received from the gadget's log file.
 */
#include "tests/usbgadget/kernel_bench.h"

#include "visa/sim_control.h"
#include "visa/usbtmc_backend.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Waits at most `seconds` for `done`.
template <typename Done> bool waitFor(Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Counts the entries in /dev whose names start with "usbtmc". If /dev cannot be read the loop
// never runs and the count is zero.
std::size_t deviceFiles() {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("usbtmc", 0) == 0)
            ++n;
    return n;
}

// The gadget's log writes a message's line feeds and unprintable bytes as \n and \xNN.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A backslash followed by anything other than n or x is copied as it is. "\x0a" takes four
        // characters: k += 3 here, then ++k in the loop.
        if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == 'n') {
            out += '\n';
            ++k;
        } else if (text[k] == '\\' && k + 3 < text.size() && text[k + 1] == 'x') {
            out += static_cast<char>(std::strtoul(text.substr(k + 2, 2).c_str(), nullptr, 16));
            k += 3;
        } else {
            out += text[k];
        }
    }
    return out;
}

} // namespace

void KernelBench::attach(const std::vector<std::string>& items) {
    // Starting from zero device files is what lets the wait below expect exactly i + 1 once gadget
    // i is up.
    ASSERT_EQ(deviceFiles(), 0u) << "a device file of an earlier test is still there";
    ASSERT_LE(items.size(), 2u) << "the guest has two UDCs";
    for (std::size_t i = 0; i < items.size(); ++i) {
        Gadget g;
        g.log = "/tmp/usbgadget" + std::to_string(i) + ".log";
        int in[2], out[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const std::string udc = "dummy_udc." + std::to_string(i);
        const std::string name = "meter" + std::to_string(i);
        // The child keeps only the pipe ends it dup2'd onto its standard input and output, because
        // O_CLOEXEC closes the originals at exec. The parent closes the child's ends below.
        g.pid = ::fork();
        ASSERT_GE(g.pid, 0);
        if (g.pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(FERRODESK_USBGADGET, FERRODESK_USBGADGET, "--udc", udc.c_str(), "--name", name.c_str(),
                    "--log", g.log.c_str(), items[i].c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        g.control = in[1];
        g.replies = out[0];
        m_gadgets.push_back(g);
        // The driver binds a while after the gadget is bound to its UDC; a gadget that could not
        // start has ended.
        Gadget& started = m_gadgets.back();
        // The wait also ends if the gadget's process has ended, so a gadget that failed is
        // reported at once rather than after 60 s.
        ASSERT_TRUE(waitFor([&] { return deviceFiles() == i + 1 || ended(started); }, 60))
            << "no /dev/usbtmc" << i << " for " << items[i];
        ASSERT_FALSE(started.ended) << items[i] << ": the gadget could not start (wait status "
                                    << started.status << ")";
    }
    installKernelBackend();
}

void installKernelBackend() {
    visa::installBackends([] {
        visa::Backends backends;
        backends.push_back(std::make_unique<visa::UsbtmcBackend>());
        return backends;
    });
}

KernelBench::~KernelBench() {
    visa::resetForTests();
    // What each instrument saw, for a test that failed.
    if (::testing::Test::HasFailure())
        for (const Gadget& g : m_gadgets) {
            std::ifstream in(g.log);
            std::fprintf(stderr, "--- %s\n%s", g.log.c_str(),
                         std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        }
    for (Gadget& g : m_gadgets) {
        ::close(g.control); // the gadget stops at the end of its input
        ::close(g.replies);
        // A gadget that attach already reaped must not be waited for again.
        if (g.ended)
            continue; // it never started, and said so
        // A gadget gets 20 s to end at the end of its input. After that it is killed and reaped
        // with a blocking waitpid.
        if (!waitFor([&] { return ended(g); }, 20)) {
            ::kill(g.pid, SIGKILL);
            ::waitpid(g.pid, &g.status, 0);
            ADD_FAILURE() << "a gadget did not stop";
        } else {
            EXPECT_TRUE(WIFEXITED(g.status) && WEXITSTATUS(g.status) == 0)
                << "a gadget ended with " << g.status;
        }
    }
    // Waiting for the device files to go lets the next test's attach start from zero.
    EXPECT_TRUE(waitFor([] { return deviceFiles() == 0; }, 20)) << "the device files stayed";
}

bool KernelBench::ended(Gadget& g) {
    // With WNOHANG, waitpid returns 0 while the child runs. Only a return equal to the pid records
    // the end and its wait status.
    if (!g.ended && ::waitpid(g.pid, &g.status, WNOHANG) == g.pid)
        g.ended = true;
    return g.ended;
}

void KernelBench::holdBulkOut(std::size_t i) {
    Gadget& g = m_gadgets.at(i);
    // The exchange is "hold\n" out and "held\n" back within 20 s. Reading at most 15 of the 16
    // bytes keeps a terminating zero for ASSERT_STREQ.
    ASSERT_EQ(::write(g.control, "hold\n", 5), 5);
    pollfd p{g.replies, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the gadget did not answer";
    char reply[16] = {};
    ASSERT_GT(::read(g.replies, reply, sizeof reply - 1), 0);
    ASSERT_STREQ(reply, "held\n");
}

usbexchanges::Seen KernelBench::seen(std::size_t i) {
    usbexchanges::Seen s;
    std::ifstream in(m_gadgets.at(i).log);
    for (std::string line; std::getline(in, line);) {
        // Each "reply" line is paired with the latest "message" line before it, or with an empty
        // string if there is none yet. substr(8) drops the "message " prefix.
        if (line.rfind("message ", 0) == 0)
            s.messages.push_back(unescape(line.substr(8)));
        else if (line.rfind("reply ", 0) == 0)
            s.replies.push_back(
                {s.messages.empty() ? std::string() : s.messages.back(), unescape(line.substr(6))});
        else if (line == "clear")
            ++s.clears;
        else if (line.rfind("abort-bulk-out ", 0) == 0)
            ++s.bulkOutAborts;
        else if (line.rfind("abort-bulk-in ", 0) == 0)
            ++s.bulkInAborts;
        else if (line.rfind("status-byte ", 0) == 0)
            ++s.statusByteRequests;
    }
    return s;
}

// steady_clock never goes back, so differences between readings are durations.
std::int64_t KernelBench::nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KernelBench::pause(std::int64_t micros) {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}
