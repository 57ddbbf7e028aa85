#include "tests/support/usbtmc_driver_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

namespace usbtmcmodel {

namespace fs = std::filesystem;

namespace {

// The status byte's message-available bit.
constexpr std::uint8_t kMav = 0x10;
// The driver's time-out on a control transfer it makes for an ioctl (USB_CTRL_GET_TIMEOUT).
constexpr std::int64_t kControlTimeoutMicros = 5'000'000;

} // namespace

void ScriptedInstrument::receive(std::string_view message) {
    received.emplace_back(message);
    if (interruptsQueries)
        std::erase_if(m_output, [this](const Output& out) { return out.readyAt <= m_now; });
    if (message.find('?') == std::string_view::npos || answers.empty())
        return;
    m_output.push_back({answers.front().reply, m_now + answers.front().micros});
    answers.pop_front();
}

std::int64_t ScriptedInstrument::replyDue() const {
    if (m_output.empty())
        return -1;
    return std::max<std::int64_t>(0, m_output.front().readyAt - m_now);
}

std::string ScriptedInstrument::send(std::size_t maxBytes, bool& end) {
    Output& out = m_output.front();
    const std::size_t n = std::min({maxBytes, chunk, out.bytes.size()});
    std::string sent = out.bytes.substr(0, n);
    out.bytes.erase(0, n);
    end = out.bytes.empty();
    if (end)
        m_output.pop_front();
    return sent;
}

std::size_t Driver::asked(unsigned long request) const {
    return static_cast<std::size_t>(std::count(ioctls.begin(), ioctls.end(), request));
}

std::uint8_t Driver::nextTag() {
    const std::uint8_t tag = bTag++;
    if (bTag == 0)
        bTag = 1;
    bTagLastWrite = tag;
    return tag;
}

void Driver::leaveStaleRequest() {
    requests.push_back({nextTag(), 4096});
    bTagLastRead = bTag;
}

long File::write(const void* buffer, std::size_t count) {
    Driver& d = *m_driver;
    if (d.rules.gone)
        return -ENODEV;
    if (count == 0)
        return 0;
    const std::uint8_t tag = d.nextTag();
    const int error = d.takesBulkOut() ? d.rules.writeError : ETIMEDOUT;
    if (error) {
        d.failedWriteTag = tag;
        d.failedWriteUnseen = !d.takesBulkOut();
        if (error == ETIMEDOUT)
            d.instrument->advance(static_cast<std::int64_t>(m_timeout) * 1000);
        return -error;
    }
    d.instrument->receive(std::string_view(static_cast<const char*>(buffer), count));
    d.inReply = false; // an IEEE 488.2 instrument drops an unread rest at a new message
    return static_cast<long>(count);
}

long File::read(void* buffer, std::size_t count) {
    Driver& d = *m_driver;
    d.readSizes.push_back(count);
    if (d.rules.gone)
        return -ENODEV;
    if (d.rules.messageAttributes)
        return transfer(buffer, count);
    // An old driver asks for transfers until EOM or until `count` bytes came.
    std::size_t done = 0;
    for (;;) {
        const long n = transfer(static_cast<char*>(buffer) + done, count - done);
        if (n <= 0)
            return n;
        done += static_cast<std::size_t>(n);
        if ((m_attributes & 1) || done == count)
            return static_cast<long>(done);
    }
}

long File::transfer(void* buffer, std::size_t count) {
    Driver& d = *m_driver;
    const std::uint8_t tag = d.nextTag();
    if (const int error = d.takesBulkOut() ? d.rules.requestError : ETIMEDOUT) {
        if (error == ETIMEDOUT)
            d.instrument->advance(static_cast<std::int64_t>(m_timeout) * 1000);
        return -error;
    }
    d.requests.push_back({tag, count});
    std::int64_t due = d.instrument->replyDue();
    if (due >= 0 && !d.inReply)
        due = std::max(due, d.rules.replyStartMicros);
    const std::int64_t timeout = static_cast<std::int64_t>(m_timeout) * 1000;
    d.bTagLastRead = d.bTag;
    if (due < 0 || due > timeout) {
        d.instrument->advance(timeout);
        return -ETIMEDOUT;
    }
    d.instrument->advance(due);
    if (d.rules.transferError)
        return -d.rules.transferError;
    const Driver::Request answered = d.requests.front();
    d.requests.pop_front();
    bool end = false;
    const std::string bytes = d.instrument->send(answered.size, end);
    d.inReply = !end && !bytes.empty();
    if (answered.tag != tag)
        return 0; // a reply to an earlier request: dropped
    m_attributes = end ? 1 : 0;
    const std::size_t n = std::min(bytes.size(), count);
    std::memcpy(buffer, bytes.data(), n);
    return static_cast<long>(n);
}

int File::ioctl(unsigned long request, void* argument) {
    Driver& d = *m_driver;
    d.ioctls.push_back(request);
    if (d.rules.gone)
        return -ENODEV;
    switch (request) {
    case USBTMC_IOCTL_MSG_IN_ATTR:
        if (!d.rules.messageAttributes)
            return -EBADRQC;
        *static_cast<std::uint8_t*>(argument) = m_attributes;
        return 0;
    case USBTMC488_IOCTL_GET_CAPS:
        if (!d.rules.capabilities)
            return -EBADRQC;
        *static_cast<unsigned char*>(argument) = d.rules.usb488Capabilities;
        return 0;
    case USBTMC488_IOCTL_READ_STB:
        return readStatusByte(*static_cast<std::uint8_t*>(argument));
    case USBTMC_IOCTL_SET_TIMEOUT: {
        const std::uint32_t value = *static_cast<std::uint32_t*>(argument);
        if (value < 100)
            return -EINVAL;
        m_timeout = value;
        return 0;
    }
    case USBTMC_IOCTL_GET_TIMEOUT:
        *static_cast<std::uint32_t*>(argument) = m_timeout;
        return 0;
    case USBTMC_IOCTL_CLEAR: {
        // A reply on its way to Bulk-IN is sent off, and the driver reads it.
        if (d.rules.clearDrains && !d.requests.empty() && d.instrument->replyDue() == 0) {
            bool end = false;
            d.instrument->send(d.requests.front().size, end);
        }
        // INITIATE_CLEAR: the instrument drops its output and requests, and takes nothing on
        // Bulk-OUT until CHECK_CLEAR_STATUS has answered success. Notifications on their way
        // still come.
        d.instrument->clear();
        d.requests.clear();
        d.inReply = false;
        d.failedWriteTag = -1;
        d.rules.holdsBulkOut = false;
        d.clearing = true;
        d.clearChecksPending = d.rules.clearPending;
        // CHECK_CLEAR_STATUS until success: 50 ms after each STATUS_PENDING the driver asks
        // again, and fails at the 100th.
        constexpr int kMostChecks = 100;
        for (int checks = 0; d.clearChecksPending > 0;) {
            --d.clearChecksPending;
            d.instrument->advance(50'000);
            if (++checks >= kMostChecks)
                return -EPERM;
        }
        d.clearing = false;
        return 0;
    }
    case USBTMC_IOCTL_ABORT_BULK_IN: {
        if (d.rules.refusesAborts)
            return -EPERM;
        if (d.requests.empty())
            return 0; // "failed": nothing in progress
        const bool sending = d.instrument->replyDue() == 0;
        if (d.rules.checksAbortTag ? d.requests.front().tag != d.bTagLastRead : !sending)
            return d.rules.checksAbortTag ? -ENOMSG : 0;
        d.requests.pop_front();
        if (sending) {
            bool end = false;
            d.instrument->send(std::size_t(-1), end);
        }
        return 0;
    }
    case USBTMC_IOCTL_ABORT_BULK_OUT:
        // INITIATE_ABORT_BULK_OUT answered other than success; an interface that never took the
        // write's header answers FAILED when it says so.
        if (d.rules.refusesAborts || d.failedWriteTag < 0 ||
            (d.rules.checksAbortTag && d.failedWriteTag != d.bTagLastWrite) ||
            (d.rules.abortOutNeedsHeader && d.failedWriteUnseen))
            return -EPERM;
        // The driver asks CHECK_ABORT_BULK_OUT_STATUS 50 ms later.
        d.instrument->advance(50'000);
        d.failedWriteTag = -1;
        d.rules.holdsBulkOut = false;
        return 0;
    default:
        return -EBADRQC;
    }
}

int File::readStatusByte(std::uint8_t& statusByte) {
    Driver& d = *m_driver;
    if (!d.rules.statusByte)
        return -EPIPE;
    const int n = ++d.statusByteRequests;
    const std::int64_t asked = d.instrument->nowMicros();
    // iin_data_valid is cleared before the request is sent: what came earlier is forgotten.
    while (!d.notifications.empty() && d.notifications.front().arrives <= asked)
        d.notifications.pop_front();
    int error = d.rules.statusByteError;
    const int from = d.rules.statusByteErrorFrom;
    if (from > 0 && (n < from || (d.rules.statusByteErrorOnce && n > from)))
        error = 0;
    if (error && from == 0 && d.rules.statusByteErrorOnce)
        d.rules.statusByteError = 0;
    if (error == ETIMEDOUT && d.rules.statusByteControlTimesOut) {
        // The interface never answers the control transfer: usb_control_msg gives up after
        // USB_CTRL_GET_TIMEOUT, and the driver does not wait for a notification.
        d.instrument->advance(kControlTimeoutMicros);
        return -ETIMEDOUT;
    }
    if (error && error != ETIMEDOUT)
        return -error;
    if (!error) {
        // The notification carries the status byte as the request found it, in order after those
        // on their way.
        std::int64_t arrives = asked + d.rules.statusByteLateMicros;
        if (!d.notifications.empty())
            arrives = std::max(arrives, d.notifications.back().arrives);
        d.notifications.push_back({arrives, d.instrument->replyDue() == 0 ? kMav : std::uint8_t{0}});
    }
    const std::int64_t timeout = m_timeout;
    const std::int64_t wait =
        d.rules.jiffiesPerSecond > 0 ? timeout * 1'000'000 / d.rules.jiffiesPerSecond : timeout * 1000;
    // The task runs when the first notification comes within the wait, or when its timer has run
    // out and the scheduler gets to it, the slack later; wait_event_interruptible_timeout then
    // looks at iin_data_valid once more, so a notification that came meanwhile still answers.
    std::int64_t runs = asked + wait;
    if (d.notifications.empty() || d.notifications.front().arrives > runs) {
        const std::vector<std::int64_t>& slack = d.rules.ranOutSlackMicros;
        if (!slack.empty())
            runs += slack[static_cast<std::size_t>(d.ranOutWaits++) % slack.size()];
    } else {
        runs = d.notifications.front().arrives;
    }
    // It reads bNotify2 then: the status byte of the last notification that came by that time.
    std::optional<Driver::Notification> taken;
    while (!d.notifications.empty() && d.notifications.front().arrives <= runs) {
        taken = d.notifications.front();
        d.notifications.pop_front();
    }
    d.instrument->advance(runs - asked);
    if (!taken)
        return -ETIMEDOUT;
    if (d.rules.statusByteWritten)
        statusByte = taken->statusByte;
    return 0;
}

void addSysfsDevice(const fs::path& root, int minor, const std::string& usbName, const std::string& vid,
                    const std::string& pid, const std::string* serial, const std::string& interfaceNumber,
                    int deviceNumber) {
    const auto writeFile = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    const fs::path device = root / "devices/pci0000:00/0000:00:14.0/usb1" / usbName;
    const fs::path interface = device / (usbName + ":1.0");
    fs::remove_all(device);
    writeFile(device / "idVendor", vid + "\n");
    writeFile(device / "idProduct", pid + "\n");
    if (serial)
        writeFile(device / "serial", *serial + "\n");
    writeFile(device / "busnum", usbName.substr(0, usbName.find('-')) + "\n");
    writeFile(device / "devnum", std::to_string(deviceNumber > 0 ? deviceNumber : minor + 2) + "\n");
    writeFile(interface / "bInterfaceNumber", interfaceNumber + "\n");
    const fs::path classEntry = root / "class/usbmisc" / ("usbtmc" + std::to_string(minor));
    fs::remove_all(classEntry);
    fs::create_directories(classEntry);
    fs::create_symlink(interface, classEntry / "device");
}

} // namespace usbtmcmodel
