// libFuzzer target: the VISA calls over a simulated bench whose instruments may answer garbage
// or overlong replies. The input is a little program: each step's first byte picks the call
// (write, read with a buffer size, clear, time-out, find, close and reopen), what follows is its
// data. Checks that no read reports more bytes than its buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "instruments/bench.h"
#include "visa/sim_control.h"
#include "visa/visa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::shared_ptr<sim::Bench> bench;
    if (!bench) {
        bench = std::make_shared<sim::Bench>();
        bench->addUsb(sim::Model::T8110A, "F1");
        bench->addUsb(sim::Model::T8120, "F2");
        bench->addGpib(sim::Model::T8111A, 22);
        bench->addGpib(sim::Model::T8100A, 7);
    }
    visa::resetForTests();
    visa::installBackends(sim::benchBackends(bench));
    for (std::size_t i = 0; i < bench->size(); ++i) {
        bench->meter(i)->reset();
        bench->meter(i)->clear();
        bench->meter(i)->clearTranscript();
        bench->meter(i)->setFault({});
    }
    if (size > 0)
        bench->meter(0)->setFault({static_cast<sim::FaultKind>(data[0] % 4), data[0] / 4 % 5, 1500});

    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    const char* names[] = {"USB0::0x2F7A::0x0E5A::F1::INSTR", "USB0::0x6D24::0x8120::F2::INSTR",
                           "GPIB0::22::INSTR", "GPIB0::7::INSTR"};
    ViSession vi = VI_NULL;
    std::size_t pos = 1;
    std::vector<ViByte> buffer(255 * 16 + 31 + 64);
    while (pos < size) {
        const std::uint8_t op = data[pos++];
        const std::size_t length = pos < size ? data[pos++] : 0;
        const std::size_t take = length < size - pos ? length : size - pos;
        const ViByte* payload = data + pos;
        pos += take;
        switch (op % 7) {
        case 0:
            viOpen(rm, names[length % 4], VI_NULL, VI_NULL, &vi);
            break;
        case 1: {
            ViUInt32 n = 0;
            viWrite(vi, payload, static_cast<ViUInt32>(take), &n);
            break;
        }
        case 2: {
            ViUInt32 n = 0;
            const ViUInt32 count = static_cast<ViUInt32>(length * 16 + (op >> 3));
            std::memset(buffer.data() + count, 0xA5, 64);
            viRead(vi, buffer.data(), count, &n);
            if (n > count)
                __builtin_trap();
            for (int k = 0; k < 64; ++k)
                if (buffer[count + k] != 0xA5)
                    __builtin_trap();
            break;
        }
        case 3:
            viClear(vi);
            break;
        case 4:
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, length * 100);
            break;
        case 5: {
            std::vector<char> expr(payload, payload + take);
            expr.push_back('\0');
            ViFindList list = VI_NULL;
            ViUInt32 count = 0;
            ViChar desc[VI_FIND_BUFLEN];
            if (viFindRsrc(rm, expr.data(), &list, &count, desc) == VI_SUCCESS)
                while (viFindNext(list, desc) == VI_SUCCESS) {
                }
            break;
        }
        case 6:
            viClose(op & 0x80 ? rm : vi);
            if (op & 0x80)
                viOpenDefaultRM(&rm);
            break;
        }
    }
    viClose(rm);
    return 0;
}
