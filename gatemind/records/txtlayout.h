#pragma once
// The operator's side of the custom record line: the eleven fields the layout
// dialog offers, the preview it shows, the checks before anything is stored
// and the store itself. The line the record files carry is built by
// Module1::MakeTxtLine (recordfiles.h) from the same settings.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>

namespace gm {

class ConsoleSettings;

// The fields in their fixed order (the order of the dialog's list and of the
// preview).
enum class TxtField { Start, CardNo, Duty, ReaderAdr, DataNum, Date, Time, End, Name, EmpID, DoorName };
inline constexpr int kTxtFieldCount = 11;

// What the layout dialog edits: the ticks, the columns, the formats, the
// separator (empty for none) and the card width (11 for "PID").
struct TxtLayoutForm {
    std::array<bool, kTxtFieldCount> ticked{};
    std::array<int, kTxtFieldCount> pos{};
    QString dateFormat, timeFormat, separator;
    int idLen = 6;

    bool& on(TxtField f) { return ticked[size_t(f)]; }
    bool on(TxtField f) const { return ticked[size_t(f)]; }
    int& at(TxtField f) { return pos[size_t(f)]; }
    int at(TxtField f) const { return pos[size_t(f)]; }

    // As the settings owner holds it; a stored separator that is word 1316
    // in any language is none.
    static TxtLayoutForm fromSettings(const ConsoleSettings& s);
};

// The caption word of each field.
int txtFieldWord(TxtField f);
// The key of its column and of its tick, as stored.
const char* txtFieldPosKey(TxtField f);
const char* txtFieldCheckKey(TxtField f);

// The preview line: 100 blanks with every ticked field's sample placed at its
// column, the marks shown as "<STX>" and "G<CR><LF>" (which push what lies
// behind them). today and now fill the date and time samples.
QString BuildPreview(const TxtLayoutForm& form, const QDate& today, const QTime& now);

// The card width of the card-digits box: 11 for "PID", the number otherwise;
// false when the text is neither.
bool parseCardWidth(const QString& text, int* width);

// Every ticked field must start within the 200-character line and end in
// it with its separator; "" when the layout is sound, else what is wrong
// (the first field at fault).
QString checkTxtLayout(const TxtLayoutForm& form);

// Stores the layout through the settings owner (each key stored and
// announced): columns, formats, separator (none as ""), card width, ticks and
// DataSerial ("01".."nn" for the ticked count).
void storeTxtLayout(ConsoleSettings& s, const TxtLayoutForm& form);

} // namespace gm
