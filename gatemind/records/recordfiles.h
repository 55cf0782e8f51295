#pragma once
// The text files every stored swipe is appended to, for other systems to
// pick up: the save file, an optional file per day (named by the record's
// own date), and for attendance doors (Door.AnT 0) a second save file with
// its own per-day files. Each line is the raw record or one 200-character
// line in the operator's fixed-position layout (the TxtFormat settings).
// Records that fail their checks go to the error-data logs instead.
//
// Relative paths lie in the site folder. Lines end in CR LF; a raw record
// is written with the bytes it came with.
//
// Around a crash a stored swipe's line is written at most once: the lines of
// a record are written after the commit of its rows (a collector's
// SwipeBatch runs them once it has committed), each with a write of its own
// that reaches the system at once. A process that dies between the commit
// and the write loses the line and never doubles it; a block rolled back
// and fetched again writes its lines once, after its commit. At most once
// rather than at least once because a rollback is routine (every damaged
// block the go-back fetches again) while a death in that instant is rare,
// and the database, not the files, holds the records: the files can be
// written again from it. A power failure can also lose lines the system had
// not put on disk yet (nothing here syncs).
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <map>
#include <sys/types.h>
#include <memory>
#include <vector>

namespace gm {

class ConsoleSettings;

// The most of a peer's bytes that one History row or one error-data line
// holds: a controller on a wrong baud rate can send without end. A longer
// text is cut there and marked "[cut: N bytes]" with its whole length.
inline constexpr int kMaxStoredLine = 4096;

// The custom record line (DI-Roriz \ TxtFormat). Columns count from 1.
struct TxtLayout {
    int StartPos = 1, EndPos = 45, CardNoPos = 3, DutyPos = 15, ReaderAdrPos = 17, DataNumPos = 22, DatePos = 28,
        TimePos = 38;
    QString DateFormat = "YYYY/MM/DD";
    QString TimeFormat = "HH:mm:ss";
    QString Separate = ",";
    bool CheckStart = false, CheckEnd = false, CheckCardNo = false, CheckDuty = false, CheckReaderAdr = false,
         CheckDataNum = false, CheckTxtDate = false, CheckTxtTime = false;

    static TxtLayout fromSettings(const ConsoleSettings& s);
};

// Which files a stored swipe goes to.
struct RecordFileSettings {
    QString SaveFile;    // empty: savefile.txt in the site folder
    bool UseFormat = false;
    bool UseDateFile = false;
    QString SaveFileTA;  // empty: savefileTA.txt in the site folder
    bool UseFormatTA = false;
    bool UseDateFileTA = false;
    TxtLayout layout;

    static RecordFileSettings fromSettings(const ConsoleSettings& s);
};

// The files a collector appends lines to while it handles one block of
// records (one download of an older controller). Lines wait in memory until
// flush(), the end of the block or 64 KB, and go out with one write per
// file: a block of ten records costs two writes, not twenty. A file stays
// open after the block for the next one on the same thread, as long as its
// path still names it (a file moved, deleted or given other rights is
// opened afresh). At most kMaxOpen files at a time.
class LineFiles {
public:
    static constexpr int kMaxOpen = 16;
    static constexpr qsizetype kMaxWaiting = 64 * 1024;
    LineFiles() = default;
    // Writes what waits; a file that cannot take it is reported to the
    // error log.
    ~LineFiles();
    LineFiles(const LineFiles&) = delete;
    LineFiles& operator=(const LineFiles&) = delete;
    // Queues the bytes and CR LF, making the file and its folder at first
    // use; false (and *error) when it cannot be opened, or when the lines
    // waiting could not be written.
    bool append(const QString& path, const QByteArray& line, QString* error = nullptr);
    // Writes every line waiting; false (and *error naming the files) when
    // one could not take its lines even after opening it afresh.
    bool flush(QString* error = nullptr);
    void close();
    int openCount() const { return int(files_.size()); }

    // Paths worked out once while the files are open, for the block's lines
    // name the same few files: the record file a setting names
    // (Module1::RecordFilePath), and a day's file in a folder of the site
    // (kva::sitePath of folder/day).
    QString recordFilePath(const QString& stored, const QString& defaultName);
    QString dayFilePath(const QString& folder, const QString& day);

    // What a path named when its file was opened: a file moved, deleted,
    // replaced or given other rights since then no longer matches.
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t mode = 0;
        bool operator==(const Identity&) const = default;
    };

private:
    struct File {
        std::unique_ptr<QFile> file;
        QByteArray waiting;
        Identity id;  // of its path when it was opened
    };
    std::map<QString, File> files_;
    qsizetype waiting_ = 0;
    struct KnownPath {
        bool day;
        QString a, b;  // the setting and the default name, or the folder and the day
        QString path;
    };
    std::vector<KnownPath> paths_;
    QString knownPath(bool day, const QString& a, const QString& b);
};

namespace Module1 {

// The 200-character line of the custom layout. The card width OutputIDlen
// is read from the settings at every call (default 6); with the card field
// on, cardNo comes back padded to it. A separator equal to word 1316 ("No")
// means none. An enabled field whose column is below 1 or above 200 makes
// the whole line fail: "" and *error says which.
QString MakeTxtLine(const TxtLayout& layout, const QString& readerAddr, QString& cardNo, const QDateTime& when,
                    const QString& duty, const QString& dataNum, QString* error = nullptr);

// Formats a time of day with H/HH (hour), m/mm or n/nn (minute) and s/ss
// (second); other characters are kept.
QString FormatTime(const QString& format, const QTime& time);

// One stored swipe to its record files (see above). attendance: the door's
// AnT is 0. when: the record's own date and time (names the per-day files).
// dataNum: the record's count, empty when it carries none. Every file is
// tried; a line that cannot be built or written goes to the error hook, a
// file that is the database's is passed over (see RefusedRecordFiles).
// True when every line was written. open: the block's open files (nullptr:
// each file opened and closed for its line).
bool WriteRecordFiles(const RecordFileSettings& files, bool attendance, const QString& address, const QString& card,
                      const QDateTime& when, const QString& duty, const QString& dataNum, const QByteArray& raw,
                      LineFiles* open = nullptr);

QByteArray CapLine(const QByteArray& line);
QString CapLine(const QString& line);

// The error-data logs: YYYYMM/errData.log of the current month, and
// errData.log in the site folder. The line is appended as it came (cut
// by CapLine).
bool AppendMonthErrData(const QByteArray& line);
bool AppendSiteErrData(const QByteArray& line);

// Appends the bytes and CR LF to a file, making its folder; false (and
// *error) when it cannot be written.
bool AppendRecordLine(const QString& path, const QByteArray& line, QString* error = nullptr);

// A record-file path as the settings hold it: empty gives the default name
// in the site folder, a relative path lies in the site folder.
QString RecordFilePath(const QString& stored, const QString& defaultName);

// A record file whose path leads to the database's own files (a path edited
// by hand in the settings: the record-file dialogs refuse one). It is never
// opened, and WriteRecordFiles passes it over: the swipe is in the database
// all the same and its lines go to the record files that are allowed. The
// refusal goes to the error hook once, not at every swipe, until the
// settings name the file no longer or its path leads elsewhere again.
struct RefusedRecordFile {
    QString path;
    bool attendance = false;  // one of the attendance files (SaveFileTA, TA/)
};
// The refused record files that `files` names, in the order they were refused.
QList<RefusedRecordFile> RefusedRecordFiles(const RecordFileSettings& files);
// Forgets every refusal: the next one of each file is told again.
void ForgetRefusedRecordFiles();

} // namespace Module1
} // namespace gm
