// How instruments are found and named: the VISA resource patterns of the discovery and of the
// T8120-class search, and the display name built from an identification and a resource string.
#pragma once

#include <QString>
#include <array>

namespace core {

// The family's USB vendor and product ids, and every GPIB instrument.
inline constexpr const char* kUsbPattern =
    "USB[0-9]::(0x2F7A|0x6D24|0xAABB)::(0x0E51|0x0E5A|0X0E5B|0x8120|0xCCDD)::?*INSTR";
inline constexpr const char* kGpibPattern = "GPIB[0-9]?*INSTR";
// Every USB instrument, whatever its ids.
inline constexpr const char* kAnyUsbPattern = "USB[0-9]::?*INSTR";
// The USB ids of the T8120-class instruments, searched one after the other.
inline constexpr std::array<const char*, 2> kT8120Probes = {"USB[0-9]::0x6D24::0x8120::?*INSTR",
                                                            "USB[0-9]::0xAABB::0xCCDD::?*INSTR"};

} // namespace core

// The display name of an instrument: the model field of its identification (maker,model,serial,
// firmware; "Unknow Manufacture" when there is none) in upper case, then "-USBTMC-" and the
// serial number cut from the resource string's fixed layout, or "-GPIB-" and the address's two
// characters; every colon removed.
QString DescribeInstrument(const QString& idn, const QString& resource);
