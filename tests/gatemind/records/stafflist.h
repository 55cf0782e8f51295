#pragma once
// The fourteen people of the staff list fixtures (fixtures/staff-export.txt
// is the console's export of them): 8-digit cards, most with leading zeros,
// and PINs, some of zeros, as a spreadsheet program drops them.
#include <QString>

namespace stafflist {

struct Person {
    const char* empId;
    const char* card;
    const char* name;
    const char* department;
    const char* pin;
};

inline constexpr Person kFourteen[] = {
    {"E101", "00012345", "Ann Chen", "Sales", "0000"}, {"E102", "00012346", "Bo Lin", "Ops", "1234"},
    {"E103", "00100001", "Cy Wu", "Sales", "0420"},    {"E104", "00100002", "Di Huang", "Ops", "0000"},
    {"E105", "01234567", "Ed Lee", "Sales", "9999"},   {"E106", "00000777", "Fay Ho", "Ops", "0007"},
    {"E107", "00300001", "Gu Tsai", "Sales", "1111"},  {"E108", "00300002", "Hu Yang", "Ops", "0000"},
    {"E109", "12345678", "Ivy Kao", "Sales", "2468"},  {"E110", "00450011", "Jo Hsu", "Ops", "0100"},
    {"E111", "00450012", "Kai Lu", "Sales", "3333"},   {"E112", "00450013", "Li Su", "Ops", "0000"},
    {"E113", "00099999", "Mo Pan", "Sales", "5555"},   {"E114", "00500001", "Ny Tang", "Ops", "0999"},
};

// The sixteen starters typed after them (fixtures/staff-edited.*): E201-E216,
// cards 00200001-00200016.
inline constexpr const char* kStarters[] = {"Ai",  "Ben", "Cal", "Dee", "Eve", "Fox", "Gil", "Hal",
                                            "Ida", "Jin", "Ken", "Lea", "Max", "Ned", "Oz",  "Pia"};
inline QString starterCard(int i) { return QString("002000%1").arg(i + 1, 2, 10, QChar('0')); }
inline QString starterRow(int i) {  // EmpID|Name|Department
    return QString("E%1|%2 New|%3").arg(201 + i).arg(kStarters[i]).arg(i % 2 ? "Ops" : "Sales");
}

} // namespace stafflist
