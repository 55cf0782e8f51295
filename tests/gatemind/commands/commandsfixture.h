#pragma once
// The collection fixture with the frame library registered and door rows
// that carry every column the parameter upload reads, with the values a new
// controller gets.
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/wirecodec/codec_loader.h"

#include <map>

namespace cmdtest {

inline QString w(int n) { return gm::Module1::GetWord(n); }
inline QString w(int n, int m) { return w(n) + ":" + w(m); }

// Column -> value over the new-controller values.
using Columns = std::map<QString, QVariant>;

class CommandsTest : public coltest::CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        QString err;
        ASSERT_TRUE(kva::schema::ensureLoginTables(db(), &err)) << err.toStdString();  // the retry list
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    }
    void TearDown() override {
        gm::Module1::ReleaseFrameBuilder();
        CollectionTest::TearDown();
    }

    static ctlsim::ControllerConfig ctl(const std::string& name, int type, const std::string& address = "01",
                                        const std::string& line = "net") {
        return {.name = name, .line = line, .address = address, .readerType = type, .cardDigits = 8};
    }

    // A door as the property sheet stores a new controller, with `over` on top.
    static void addSetupDoor(const QString& doorNo, const QString& address, int readerType, const Columns& over = {},
                             const QString& ip = "127.0.0.1") {
        Columns c{{"DoorNo", doorNo},      {"Address", address},  {"ReaderType", readerType},
                  {"CardDigits", 8},       {"Description", "Door " + doorNo},
                  {"IPphone", ip},         {"Channel", "A01"},    {"Polling", 1},
                  {"AnT", 1},              {"MultiController", 0}, {"ConnectMode", 0},
                  {"Password", 0},         {"Watch", "2000"},     {"Holiday", "20"},
                  {"X", 0},                {"Y", "0"},            {"DoorOpenSec", "3"},
                  {"CompareID", 0},        {"CompareTG", 0},      {"IsElevator", 0},
                  {"Safety", 0},           {"ShowName", 0},       {"8700", 0},
                  {"Ruzividu", ""},        {"TrialError", QVariant()}};
        for (const auto& [k, v] : over) c[k] = v;
        QStringList names, marks;
        QVariantList values;
        for (const auto& [k, v] : c) {
            names << "\"" + k + "\"";
            marks << "?";
            values << v;
        }
        exec("INSERT INTO Door (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values);
    }
};

} // namespace cmdtest
