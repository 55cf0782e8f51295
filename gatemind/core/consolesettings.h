#pragma once
// Every setting the console runs on, read once at start-up into one object,
// the one owner of the console's settings. A dialog that changes a setting
// updates the value here and stores its key at the same time (saveKey); the
// owner then says so (changed), and whoever runs on the value (the link, the
// main loop) follows from that signal. Nothing copies a setting by hand and
// nothing re-reads the store.
//
// Applications, sections and keys keep the spellings the console has always
// stored (`ComInteface`, `SatrtPos`, `admonthchoise` ...), so an existing
// user's settings keep working.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

namespace gm {

// The application names of the settings store.
inline constexpr const char* kAppConsole = "DI-Roriz";
inline constexpr const char* kAppShared = "KVGatemind"; // shared with Tallyclock
inline constexpr const char* kAppSerial = "Tavrik";     // serial line settings
// The serial ports the console names, COM1 to COM16.
inline constexpr int kComPorts = 16;

// The values themselves (copyable; the owner below adds the change signal).
struct ConsoleValues {
    // --- DI-Roriz \ Startup: live panel and report -----------------------
    qint32 PhotoSlider = 0;  // photo zoom of the live panel, 0..100
    qint16 PTitle = 1;       // pTitle: print the report's header title
    qint16 PDate = 1;        // Pdate: print the printing date
    qint16 PPage = 1;        // Page: print page numbers
    QString TTitle;          // tTitle: header title text (default word 402)
    qint16 PName = 1;        // report columns ...
    qint16 PID = 1;          // Pid
    qint16 PAccess = 1;
    qint16 PEid = 1;         // Peid
    qint16 PCtr = 1;
    qint16 SPDate = 1;       // sPDate
    // --- record files -----------------------------------------------------
    QString SaveFile;        // empty in the store: site folder + savefile.txt
    bool UseDateFile = false;
    QString SaveFileTA;      // empty in the store: site folder + savefileTA.txt
    // --- link and collection ------------------------------------------------
    qint32 CommMode = 1;     // UseMode: 1 serial, 2 modem, 3 TCP
    qint16 ComPort = 1;      // iPort
    bool Online = false;
    bool AutoRev = false;
    bool AutoUpload = false;
    qint16 InoutSetting = 0; // KVGatemind \ Startup \ InoutSetting
    qint16 DutyR520Fmt = 0;  // DutyR520
    qint16 AutoAdjustTime = 1;
    bool AlowRevCard = false;
    qint32 ReaderType = 1;
    qint32 CpuType = -1;     // Get_CPU_Type: -1 time-zone edition, else auto-duty edition
    QString UploadStartEnable = "0000";
    bool EnableRecall = false;
    bool AutoSwitchCard = false;
    // --- DI-Roriz \ TxtFormat: the custom record line -------------------------
    QString DataSerial = "01020304050607080910";
    QString Separate = ",";
    bool DBUseFormat = false;
    bool UseFormat = false;
    qint16 StartPos = 1;     // stored as SatrtPos
    qint16 EndPos = 45;
    qint16 CardNoPos = 3;
    qint16 DutyPos = 15;
    qint16 ReaderAdrPos = 17;
    qint16 DataNumPos = 22;
    qint16 DatePos = 28;
    qint16 TimePos = 38;
    QString DateFormat = "YYYY/MM/DD";
    QString TimeFormat = "HH:mm:ss";
    bool CheckStart = false;
    bool CheckEnd = false;
    bool CheckCardNo = false;
    bool CheckDuty = false;
    bool CheckReaderAdr = false;
    bool CheckTxtTime = false;
    bool CheckTxtDate = false;
    bool CheckDataNum = false;
    bool CheckName = false;
    bool CheckEmpID = false;
    bool CheckDoorName = false;
    qint16 NamePos = 41;     // kept for the layout dialog; the line never carries these three
    qint16 EmpIDPos = 48;
    qint16 DoorNamePos = 55;
    qint16 OutputIDlen = 6;  // card width of the custom line; 11 stands for "PID"
    QString ComInterface = "232"; // stored as ComInteface: "232", "422" or "485"
    // --- background picture --------------------------------------------------
    QString LoadPic;         // the stored LoadPic value
    QString PicturePath;     // background.jpg of the site folder when present, else LoadPic
    // --- clock-adjust schedule --------------------------------------------------
    // The schedules' times and days are wall times (platform/walltime.h).
    qint16 AdTimeStyle = 0;
    QDateTime AdStartTime;   // time of day (on the zero day)
    qint16 AdEveryday = 1;
    QString AdMonthDate = "1";
    qint16 AdMonthWeek = 1;
    QString AdMonthWeekday = "0";
    QString AdWWeek = "0000000";
    bool AdMonthChoise = false; // stored as admonthchoise
    QDateTime CompleteDate;  // day of the last scheduled clock adjustment
    // --- download schedule ----------------------------------------------------
    qint16 AdRevTimeStyle = 0;
    QDateTime AdRevStartTime;
    qint16 AdRevEveryday = 1;
    QString AdRevMonthDate = "1";
    qint16 AdRevMonthWeek = 1;
    QString AdRevMonthWeekday = "0";
    QString AdRevWWeek = "0000000";
    bool AdRevMonthChoise = false;
    QDateTime RevCompleteDate;
    // --- the rest ---------------------------------------------------------------
    bool CheckTime = false;   // clock commands carry seconds
    bool UseFormatTA = false; // TxtFormat
    bool UseDateFileTA = false;
    float FrameLeft = 0;      // live panel place, twips
    float FrameTop = 0;
    QString MSC;              // Tavrik \ Startup \ MSC: serial line settings
    qint32 ControllerPort = 4001; // the controllers' TCP port ($KVA_CTL_PORT wins over it)
    // DI-Roriz \ Startup \ ComDevice<n>: the device behind COM<n> (index n-1);
    // empty: /dev/ttyS<n-1>. $KVA_COM<n> wins over it.
    std::array<QString, kComPorts> ComDevice;
    // DI-Roriz \ Startup \ ComAdapter<n>: the adapter COM<n>'s line was last
    // opened on, "<device name>\t<what the system knows of it>" (the name as
    // the line was opened by, then kva::hardwareOf's text, empty for a device
    // the system knows nothing of, then "\ttwins" where a twin of the
    // adapter's serial number is known to exist); empty: none recorded yet.
    // The link records it when it opens the line (not when it takes its
    // adapter back in another port: only the operator moves it there), and
    // at a start does not open by itself a line whose name leads to another
    // adapter than the one recorded for that name.
    std::array<QString, kComPorts> ComAdapter;

};

class ConsoleSettings : public QObject, public ConsoleValues {
    Q_OBJECT
public:
    ConsoleSettings();
    // A copy takes the values only; it has its own listeners.
    ConsoleSettings(const ConsoleSettings& other) : QObject(), ConsoleValues(other) {}
    ConsoleSettings& operator=(const ConsoleSettings& other) {
        ConsoleValues::operator=(other);
        return *this;
    }

    // Reads every key in the console's start-up order. A missing key gives its
    // default; a stored text that does not convert to its type gives the
    // default too.
    void load();
    // Stores every key (the round trip of load()).
    void save() const;
    // Stores one key, named as stored (case-insensitive), and says it
    // changed; false when unknown.
    bool saveKey(const QString& key) const;
    // Takes a value given as stored text for one key without storing it (a
    // change the running console makes for this run only, such as the link
    // ending continuous polling), and says it changed. False when the key is
    // unknown or the text is not of its type.
    bool change(const QString& key, const QString& text);
    // The stored key names, in reading order.
    static QStringList keys();

    // The day value 0 of the settings (the forms runtime's zero date).
    static QDateTime zeroDate();
    // Conversions of stored texts; each returns false on a text that is not
    // of its type (the caller keeps its default).
    static bool toInt16(const QString& text, qint16* out);
    static bool toInt32(const QString& text, qint32* out);
    static bool toBool(const QString& text, bool* out);
    static bool toDate(const QString& text, QDateTime* out);
    static bool toSingle(const QString& text, float* out);
    static QString fromBool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
    static QString fromDate(const QDateTime& d);
    static QString fromSingle(float f);

Q_SIGNALS:
    // A key changed (named as stored); an empty key: every key (load, save).
    void changed(const QString& key) const;
};

// The console's one settings object (the module state every part works on).
ConsoleSettings& consoleSettings();

} // namespace gm
