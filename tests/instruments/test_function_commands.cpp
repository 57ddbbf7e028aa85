// The commands of the measurement window's function buttons, readout and second-function choice,
// sent to each simulated model in the exact forms the window writes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instruments/multimeter.h"
#include "tests/instruments/ask_fixture.h"

using sim::Model;
using sim::Multimeter;
using sim::Quantity;

namespace {

std::string ask(Multimeter& m, const std::string& message) {
    return AskInstrument(m, message, 1024);
}

bool isNumberReply(const std::string& reply) {
    return reply.size() == 16 && (reply[0] == '+' || reply[0] == '-') && reply[11] == 'E' &&
           reply.back() == '\n';
}

struct ButtonCommand {
    const char* conf;
    const char* function;             // the "func?" reply
    std::vector<std::string> queries; // what the readout asks next, each answered
};

// After each button the readout's queries of that function; the function names as "func?" reports
// them are lengthened by the window ("VOLT" to "VOLT:DC", "FREQ" to "FREQ:VOLT").
const std::vector<ButtonCommand>& Buttons() {
    static const std::vector<ButtonCommand> buttons = {
        {"CONF:VOLT:DC\n", "\"VOLT\"\n", {"VOLT:DC:RANGe:AUTO?\n", "VOLT:DC:range?\n"}},
        {"CONF:VOLT:AC\n", "\"VOLT:AC\"\n", {"VOLT:AC:RANGe:AUTO?\n", "VOLT:AC:range?\n"}},
        {"CONF:RES\n", "\"RES\"\n", {"RES:RANGe:AUTO?\n", "RES:range?\n"}},
        {"CONF:FREQ\n", "\"FREQ\"\n", {"FREQ:VOLT:RANGe:AUTO?\n", "FREQ:VOLT:range?\n"}},
        {"CONF:CURR:AC\n", "\"CURR:AC\"\n", {"CURR:AC:RANGe:AUTO?\n", "CURR:AC:range?\n"}},
        {"CONF:CURR:DC\n", "\"CURR\"\n", {"CURR:DC:RANGe:AUTO?\n", "CURR:DC:range?\n"}},
        {"CONF:FRES\n", "\"FRES\"\n", {"FRES:RANGe:AUTO?\n", "FRES:range?\n"}},
        {"CONF:PER\n", "\"PER\"\n", {"PER:VOLT:RANGe:AUTO?\n", "PER:VOLT:range?\n"}},
        {"CONF:CONT\n", "\"CONT\"\n", {}},
        {"CONF:DIOD\n", "\"DIOD\"\n", {}},
        {"CONF:TCO\n", "\"TCO\"\n", {"SENS:TCO:TYPE?\n"}},
        {"CONF:TEMP\n", "\"TEMP\"\n", {"SENS:TEMP:TRAN?\n", "SENS:TEMP:RTD:TYPE?\n"}},
        {"CONF:CAP\n", "\"CAP\"\n", {"CAP:RANGe:AUTO?\n", "sens:cap:rang?\n"}},
    };
    return buttons;
}

} // namespace

TEST(SimFunctionCommands, EveryButtonAndItsReadoutPerModel) {
    for (Model model : {Model::T8100A, Model::T8110A, Model::T8111A, Model::T8120}) {
        SCOPED_TRACE(sim::modelName(model));
        Multimeter m(model, "SN1", std::make_shared<sim::VirtualClock>());
        for (const ButtonCommand& b : Buttons()) {
            SCOPED_TRACE(b.conf);
            const std::string before = ask(m, "func?\n");
            EXPECT_EQ(ask(m, b.conf), "");
            const bool refused = (model == Model::T8100A && std::string(b.conf) == "CONF:CAP\n") ||
                                 (model == Model::T8111A && std::string(b.conf) == "CONF:TCO\n");
            if (refused) {
                // The model has no such function: it keeps its function and reports a conflict.
                EXPECT_EQ(ask(m, "func?\n"), before);
                EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-221,\"Settings conflict\"\n");
                continue;
            }
            EXPECT_EQ(ask(m, "func?\n"), b.function);
            for (const std::string& q : b.queries) {
                const std::string reply = ask(m, q);
                if (q.find("AUTO") != std::string::npos)
                    EXPECT_EQ(reply, "1\n") << q; // CONF leaves the range automatic
                else if (q.find("TYPE") != std::string::npos || q.find("TRAN") != std::string::npos)
                    EXPECT_FALSE(reply.empty()) << q;
                else
                    EXPECT_TRUE(isNumberReply(reply)) << q << reply;
            }
            EXPECT_EQ(ask(m, "SYST:ERR?\n"), "+0,\"No error\"\n");
        }
    }
}

TEST(SimFunctionCommands, RatioAndTransducerQueriesOfTheReadout) {
    for (Model model : {Model::T8100A, Model::T8110A, Model::T8111A}) {
        SCOPED_TRACE(sim::modelName(model));
        Multimeter m(model, "SN1", std::make_shared<sim::VirtualClock>());
        ask(m, "CONF:VOLT:DC:RAT\n");
        EXPECT_EQ(ask(m, "func?\n"), "\"VOLT:RAT\"\n");
        ask(m, "VOLT:DC:RAT:RANG 10\n");
        EXPECT_EQ(ask(m, "VOLT:DC:RAT:RANG:AUTO?\n"), "0\n");
        EXPECT_EQ(ask(m, "VOLT:DC:RAT:range?\n"), "+1.00000000E+01\n");
        // The single-display model's readout asks the DC voltage range instead.
        EXPECT_EQ(ask(m, "VOLT:DC:RANG:AUTO?\n"), "1\n");

        ask(m, "SENS:TEMP:TRAN FRTD\n");
        ask(m, "SENS:TEMP:FRTD:TYPE PT385\n");
        EXPECT_EQ(ask(m, "SENS:TEMP:TRAN?\n"), "FRTD\n");
        EXPECT_EQ(ask(m, "SENS:TEMP:FRTD:TYPE?\n"), "PT385\n");
        ask(m, "SENS:TEMP:TRAN THER\n");
        EXPECT_EQ(ask(m, "SENS:TEMP:TRAN?\n"), "THER\n");
        EXPECT_EQ(ask(m, "SYST:ERR?\n"), "+0,\"No error\"\n");
    }
}

TEST(SimFunctionCommands, SecondFunctionPerModel) {
    // Every name the window's combo sends, beside a thermocouple, which allows the most.
    const char* names[] = {"VOLT", "CURR",      "RES",      "FRES", "VOLT:AC", "CURR:AC", "FREQ",
                           "PER",  "FREQ:CURR", "PER:CURR", "CAP",  "TEMP",    "NONE"};
    Multimeter t8110(Model::T8110A, "SN1", std::make_shared<sim::VirtualClock>());
    ask(t8110, "CONF:TCO\n");
    for (const char* name : names) {
        ask(t8110, std::string("Function2 \"") + name + "\"\n");
        EXPECT_EQ(ask(t8110, "func2?\n"), std::string("\"") + name + "\"\n");
    }

    // The T8120 has no current frequency or period; the T8111A no second function beside 2W.
    Multimeter t8120(Model::T8120, "SN1", std::make_shared<sim::VirtualClock>());
    ask(t8120, "CONF:CURR:DC\n");
    ask(t8120, "Function2 \"FREQ:CURR\"\n");
    EXPECT_EQ(ask(t8120, "func2?\n"), "\"NONE\"\n");
    ask(t8120, "Function2 \"RES\"\n");
    EXPECT_EQ(ask(t8120, "func2?\n"), "\"RES\"\n");

    Multimeter t8111(Model::T8111A, "SN1", std::make_shared<sim::VirtualClock>());
    ask(t8111, "CONF:RES\n");
    ask(t8111, "Function2 \"TCO\"\n");
    EXPECT_EQ(ask(t8111, "func2?\n"), "\"NONE\"\n");

    // The single-display model does not answer a second-function query at all.
    Multimeter t8100(Model::T8100A, "SN1", std::make_shared<sim::VirtualClock>());
    EXPECT_EQ(ask(t8100, "func2?\n"), "");
}
