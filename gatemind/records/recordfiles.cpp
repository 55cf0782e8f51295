#include "gatemind/records/recordfiles.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/core/consolesettings.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <sys/stat.h>
#include <vector>

namespace gm {

TxtLayout TxtLayout::fromSettings(const ConsoleSettings& s) {
    TxtLayout l;
    l.StartPos = s.StartPos;
    l.EndPos = s.EndPos;
    l.CardNoPos = s.CardNoPos;
    l.DutyPos = s.DutyPos;
    l.ReaderAdrPos = s.ReaderAdrPos;
    l.DataNumPos = s.DataNumPos;
    l.DatePos = s.DatePos;
    l.TimePos = s.TimePos;
    l.DateFormat = s.DateFormat;
    l.TimeFormat = s.TimeFormat;
    l.Separate = s.Separate;
    l.CheckStart = s.CheckStart;
    l.CheckEnd = s.CheckEnd;
    l.CheckCardNo = s.CheckCardNo;
    l.CheckDuty = s.CheckDuty;
    l.CheckReaderAdr = s.CheckReaderAdr;
    l.CheckDataNum = s.CheckDataNum;
    l.CheckTxtDate = s.CheckTxtDate;
    l.CheckTxtTime = s.CheckTxtTime;
    return l;
}

RecordFileSettings RecordFileSettings::fromSettings(const ConsoleSettings& s) {
    RecordFileSettings f;
    f.SaveFile = s.SaveFile;
    f.UseFormat = s.UseFormat;
    f.UseDateFile = s.UseDateFile;
    f.SaveFileTA = s.SaveFileTA;
    f.UseFormatTA = s.UseFormatTA;
    f.UseDateFileTA = s.UseDateFileTA;
    f.layout = TxtLayout::fromSettings(s);
    return f;
}

namespace {

using FileIdentity = LineFiles::Identity;

bool identityOf(const QString& path, FileIdentity* id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino, st.st_mode};
    return true;
}

struct KeptFile {
    QString path;
    std::unique_ptr<QFile> file;
    FileIdentity id;
};

// Files stay open between blocks on the thread that writes them: the link
// thread downloads door after door, and continuous polling downloads once
// per swipe, where reopening three files cost more than storing the swipe.
// One stat tells whether the path still names the file kept open.
// Newest last; at most LineFiles::kMaxOpen.
thread_local std::vector<KeptFile> t_kept;

// A kept file of the path when the path still names it, else the file
// opened afresh; *id: what the path names now.
std::unique_ptr<QFile> openLineFile(const QString& path, FileIdentity* id, QString* why) {
    for (auto it = t_kept.begin(); it != t_kept.end(); ++it) {
        if (it->path != path) continue;
        KeptFile k = std::move(*it);
        t_kept.erase(it);
        if (identityOf(path, id) && *id == k.id) return std::move(k.file);
        break;
    }
    auto f = std::make_unique<QFile>(path);
    if (!kva::openSiteFile(*f, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, why))
        return nullptr;
    // Not known: never taken for the path again, opened afresh next time.
    struct stat st {};
    *id = ::fstat(f->handle(), &st) == 0 ? FileIdentity{st.st_dev, st.st_ino, st.st_mode} : FileIdentity{};
    return f;
}

void keepOpen(const QString& path, std::unique_ptr<QFile> file, const FileIdentity& id) {
    if (!file) return;
    if (int(t_kept.size()) >= LineFiles::kMaxOpen) t_kept.erase(t_kept.begin());
    t_kept.push_back({path, std::move(file), id});
}

} // namespace

LineFiles::~LineFiles() { close(); }

bool LineFiles::append(const QString& path, const QByteArray& line, QString* error) {
    auto it = files_.find(path);
    if (it == files_.end()) {
        if (int(files_.size()) >= kMaxOpen) close();
        QString why;
        FileIdentity id;
        std::unique_ptr<QFile> f = openLineFile(path, &id, &why);
        if (!f) {
            if (error) *error = path + ": " + why;
            return false;
        }
        it = files_.emplace(path, File{std::move(f), {}, id}).first;
    }
    it->second.waiting += line;
    it->second.waiting += "\r\n";
    waiting_ += line.size() + 2;
    return waiting_ < kMaxWaiting || flush(error);
}

bool LineFiles::flush(QString* error) {
    QStringList failed;
    for (auto it = files_.begin(); it != files_.end();) {
        File& f = it->second;
        if (f.waiting.isEmpty()) {
            ++it;
            continue;
        }
        bool written = f.file->write(f.waiting) == f.waiting.size();
        QString why = written ? QString() : f.file->errorString();
        if (!written) {
            // A file that took its lines only in part, or not at all, is
            // opened afresh once (it may have been moved away meanwhile).
            f.file.reset();
            f.file = openLineFile(it->first, &f.id, &why);
            written = f.file && f.file->write(f.waiting) == f.waiting.size();
            if (!written && f.file) why = f.file->errorString();
        }
        waiting_ -= f.waiting.size();
        f.waiting.clear();
        if (written) {
            ++it;
            continue;
        }
        failed << it->first + ": " + why;
        it = files_.erase(it);
    }
    if (failed.isEmpty()) return true;
    if (error) *error = failed.join("; ");
    return false;
}

QString LineFiles::knownPath(bool day, const QString& a, const QString& b) {
    for (const KnownPath& k : paths_)
        if (k.day == day && k.a == a && k.b == b) return k.path;
    // A download over midnight names a new day's files: the oldest go.
    if (paths_.size() >= 8) paths_.erase(paths_.begin());
    paths_.push_back({day, a, b, day ? kva::sitePath(a + "/" + b) : Module1::RecordFilePath(a, b)});
    return paths_.back().path;
}

QString LineFiles::recordFilePath(const QString& stored, const QString& defaultName) {
    return knownPath(false, stored, defaultName);
}

QString LineFiles::dayFilePath(const QString& folder, const QString& day) { return knownPath(true, folder, day); }

void LineFiles::close() {
    QString err;
    if (!flush(&err)) Module1::ReportError(QString(), err, "record files");
    for (auto& [path, f] : files_) keepOpen(path, std::move(f.file), f.id);
    files_.clear();
}

namespace Module1 {

namespace {

constexpr int kLineWidth = 200;

// Writes text over the line from column pos on, never changing its length.
void put(QString& line, int pos, const QString& text) {
    for (int i = 0; i < text.size() && pos - 1 + i < kLineWidth; ++i) line[pos - 1 + i] = text[i];
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

} // namespace

QString FormatTime(const QString& format, const QTime& time) {
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        int run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        const QChar lc = c.toLower();
        int value = -1;
        if (lc == u'h') value = time.hour();
        else if (lc == u'm' || lc == u'n') value = time.minute();
        else if (lc == u's') value = time.second();
        if (value < 0) {
            out += format.mid(i, run);
        } else {
            out += run >= 2 ? twoDigits(value) : QString::number(value);
        }
        i += run;
    }
    return out;
}

QString MakeTxtLine(const TxtLayout& l, const QString& readerAddr, QString& cardNo, const QDateTime& when,
                    const QString& duty, const QString& dataNum, QString* error) {
    bool ok = false;
    int idLen = kva::GetSetting("DI-Roriz", "TxtFormat", "OutputIDlen", "6").trimmed().toInt(&ok);
    if (!ok) idLen = 6;

    QDate day = when.date();
    const QString dateText = FormatDate(l.DateFormat, day);
    const QString timeText = FormatTime(l.TimeFormat, when.time());
    // "No" (word 1316) means no separator in whichever language it was stored.
    QString sep = l.Separate;
    if (words().matches(sep, 1316)) sep.clear();

    struct Field {
        bool on;
        int pos;
        const char* name;
    };
    const Field fields[] = {{l.CheckStart, l.StartPos, "start mark"},     {l.CheckEnd, l.EndPos, "end mark"},
                            {l.CheckCardNo, l.CardNoPos, "card number"},  {l.CheckReaderAdr, l.ReaderAdrPos, "reader address"},
                            {l.CheckTxtDate, l.DatePos, "date"},          {l.CheckTxtTime, l.TimePos, "time"},
                            {l.CheckDuty, l.DutyPos, "duty code"},        {l.CheckDataNum, l.DataNumPos, "data number"}};
    for (const Field& f : fields) {
        if (f.on && (f.pos < 1 || f.pos > kLineWidth)) {
            if (error) *error = QStringLiteral("column %1 of the %2 lies outside the line").arg(f.pos).arg(f.name);
            return QString();
        }
    }

    QString line(kLineWidth, u' ');
    if (l.CheckStart) put(line, l.StartPos, QString(QChar(0x02)));
    if (l.CheckEnd) put(line, l.EndPos, QStringLiteral("G\r\n"));
    if (l.CheckCardNo) {
        cardNo = ZeroPad(cardNo, idLen);
        put(line, l.CardNoPos, cardNo + sep);
    }
    if (l.CheckReaderAdr) put(line, l.ReaderAdrPos, readerAddr + sep);
    if (l.CheckTxtDate) put(line, l.DatePos, dateText + sep);
    if (l.CheckTxtTime) put(line, l.TimePos, timeText + sep);
    if (l.CheckDuty) put(line, l.DutyPos, ZeroPad(duty, 2) + sep);
    if (l.CheckDataNum) put(line, l.DataNumPos, dataNum + sep);
    if (error) error->clear();
    return line;
}

bool AppendRecordLine(const QString& path, const QByteArray& line, QString* error) {
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile f(path);
        if (!kva::openSiteFile(f, QIODevice::WriteOnly | QIODevice::Append, &why)) continue;
        const QByteArray bytes = line + "\r\n";
        if (f.write(bytes) == bytes.size() && f.flush()) return true;
        why = f.errorString();
    }
    if (error) *error = path + ": " + why;
    return false;
}

QString RecordFilePath(const QString& stored, const QString& defaultName) {
    QString p = stored.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty()) return kva::sitePath(defaultName);
    if (QDir::isAbsolutePath(p)) return p;
    return kva::sitePath(p);
}

QByteArray CapLine(const QByteArray& line) {
    if (line.size() <= kMaxStoredLine) return line;
    return line.left(kMaxStoredLine) + "[cut: " + QByteArray::number(line.size()) + " bytes]";
}

QString CapLine(const QString& line) {
    if (line.size() <= kMaxStoredLine) return line;
    return line.left(kMaxStoredLine) + QStringLiteral("[cut: %1 bytes]").arg(line.size());
}

bool AppendMonthErrData(const QByteArray& line) {
    const QString path = kva::sitePath(kva::appClock().now().toString("yyyyMM") + "/errData.log");
    QString err;
    if (AppendRecordLine(path, CapLine(line), &err)) return true;
    ReportError(QString(), err, "errData.log");
    return false;
}

bool AppendSiteErrData(const QByteArray& line) {
    QString err;
    if (AppendRecordLine(kva::sitePath("errData.log"), CapLine(line), &err)) return true;
    ReportError(QString(), err, "errData.log");
    return false;
}

namespace {

const QString kSaveFileName = QStringLiteral("savefile.txt");
const QString kSaveFileTAName = QStringLiteral("savefileTA.txt");
const QString kBackupFolder = QStringLiteral("Backup");
const QString kTAFolder = QStringLiteral("TA");

// Record files refused for leading to the database's files, each told once.
// Every thread that stores swipes shares them; the flag spares the lock
// while there is none, which is always but for a setting edited by hand.
QMutex g_refusedMutex;
QStringList g_refused;
std::atomic<bool> g_anyRefused{false};

bool isDayFileOf(const QString& path, const QString& folder) {
    return QFileInfo(path).path() == kva::sitePath(folder);
}

// Whether the settings name the record file at path, and whether as one of
// the attendance files (then it is not the access-record file too).
bool namedBy(const RecordFileSettings& files, const QString& path, bool* attendance = nullptr) {
    const bool access =
        path == RecordFilePath(files.SaveFile, kSaveFileName) || (files.UseDateFile && isDayFileOf(path, "Backup"));
    const bool ta = path == RecordFilePath(files.SaveFileTA, kSaveFileTAName) ||
                    (files.UseDateFileTA && isDayFileOf(path, "TA"));
    if (attendance) *attendance = ta && !access;
    return access || ta;
}

// Refusals of files the settings no longer name are forgotten: named again
// later, each is told again.
void forgetUnnamed(const RecordFileSettings& files) {
    if (!g_anyRefused.load()) return;
    QMutexLocker l(&g_refusedMutex);
    g_refused.removeIf([&](const QString& path) { return !namedBy(files, path); });
    g_anyRefused = !g_refused.isEmpty();
}

// True for a file refused before whose path still leads to the database's
// files: passed over without a word. One whose path leads elsewhere now is
// forgotten and written again.
bool refusedBefore(const QString& path) {
    if (!g_anyRefused.load()) return false;
    QMutexLocker l(&g_refusedMutex);
    if (!g_refused.contains(path)) return false;
    if (kva::isDatabaseFile(path)) return true;
    g_refused.removeAll(path);
    g_anyRefused = !g_refused.isEmpty();
    return false;
}

// A file that could not be written: when its path leads to the database's
// files it joins the refused ones and is told once; any other failure is
// told as it comes.
void reportUnwritten(const QString& path, const QString& card, const QString& error) {
    if (kva::isDatabaseFile(path)) {
        {
            QMutexLocker l(&g_refusedMutex);
            if (g_refused.contains(path)) return;
            g_refused << path;
            g_anyRefused = true;
        }
        ReportError(QString(),
                    "record file not written, for this swipe or any later one: " + kva::databaseFileRefusal(path) +
                        ". The swipes are stored in the database all the same, and written to the other record files.",
                    "record files");
        return;
    }
    ReportError(QString(), "record of card " + card + " not written: " + error, "record files");
}

} // namespace

QList<RefusedRecordFile> RefusedRecordFiles(const RecordFileSettings& files) {
    QList<RefusedRecordFile> out;
    if (!g_anyRefused.load()) return out;
    QMutexLocker l(&g_refusedMutex);
    for (const QString& path : std::as_const(g_refused)) {
        RefusedRecordFile r{path};
        if (namedBy(files, path, &r.attendance)) out << r;
    }
    return out;
}

void ForgetRefusedRecordFiles() {
    QMutexLocker l(&g_refusedMutex);
    g_refused.clear();
    g_anyRefused = false;
}

bool WriteRecordFiles(const RecordFileSettings& files, bool attendance, const QString& address, const QString& card,
                      const QDateTime& when, const QString& duty, const QString& dataNum, const QByteArray& raw,
                      LineFiles* open) {
    forgetUnnamed(files);
    auto append = [open, &card](const QString& path, const QByteArray& line) {
        if (refusedBefore(path)) return false;
        QString err;
        if (open ? open->append(path, line, &err) : AppendRecordLine(path, line, &err)) return true;
        reportUnwritten(path, card, err);
        return false;
    };
    bool all = true;
    QString day;  // the day's file name, made only when a day file is written

    auto writeSet = [&](bool useFormat, bool useDateFile, const QString& stored, const QString& defaultName,
                        const QString& dayFolder) {
        QByteArray line = raw;
        if (useFormat) {
            QString cardNo = card;
            QString err;
            const QString text = MakeTxtLine(files.layout, address, cardNo, when, duty, dataNum, &err);
            if (!err.isEmpty()) {
                ReportError(QString(), "record line of card " + card + " not written: " + err, "record files");
                all = false;
                return;
            }
            line = text.toUtf8();
        }
        if (!append(open ? open->recordFilePath(stored, defaultName) : RecordFilePath(stored, defaultName), line))
            all = false;
        if (!useDateFile) return;
        if (day.isEmpty()) day = when.toString("yyyyMMdd") + ".txt";
        if (!append(open ? open->dayFilePath(dayFolder, day) : kva::sitePath(dayFolder + "/" + day), line)) all = false;
    };

    writeSet(files.UseFormat, files.UseDateFile, files.SaveFile, kSaveFileName, kBackupFolder);
    if (attendance) writeSet(files.UseFormatTA, files.UseDateFileTA, files.SaveFileTA, kSaveFileTAName, kTAFolder);
    return all;
}

} // namespace Module1
} // namespace gm
