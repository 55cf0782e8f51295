/*
 * Turns a command word into a job that talks to one door controller. doorJobStep picks the step,
 * and the step unpacks its target and calls the job. A job first loads the door row (and the
 * reader row where it needs one), then selects the hub channel if the line requires it, and only
 * then sends. The frame builders are plain functions of their arguments, while the link, the stop
 * request, the reader type and the result rows all go through the shared JobContext. Database
 * errors end a job with an operator message, whereas refusals and controller replies become result
 * rows.
 */
#include "gatemind/commands/doorjobs.h"

#include "gatemind/collection/recordsondisk.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QSqlQuery>
#include <exception>
#include <optional>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

// Each entry holds the word number, then the traditional Chinese, simplified Chinese and English
// texts, in that order.
const OwnWord kWords[] = {
    {kWordNoReaderPosition, "讀頭未設定門位置 (0~3)，未送出任何指令", "读头未设定门位置 (0~3)，未送出任何指令",
     "The reader has no door position (0-3); nothing was sent"},
};

// A reference to the function, not a wrapper, so it stops compiling if the signature of StoredText
// changes.
QString (&text)(const QVariant&) = Module1::StoredText;

// The door's row as these jobs read it.
struct DoorInfo {
    QString address, description;
    // Type 10 sends OpenDoor down its four-position path, and type 6 can make silence acceptable
    // there.
    int readerType = 0;
};

// Reads the door; nullopt when it is not there (nothing to do) or the read
// failed (told to the operator, as a trapped error was).
std::optional<DoorInfo> readDoor(JobContext& ctx, const QString& doorNo, const QString& place) {
    bool found = false;
    QString error;
    const QSqlRecord row = linkdb::doorRow(doorNo, &found, &error);
    if (!error.isEmpty()) {
        linkdb::reportError(place, error);
        ctx.observer.message(GetWord(299) + " " + error, kva::vbOKOnly, QString());
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    DoorInfo d;
    // Converted once here, so the jobs put d.address into their frames and pass it to the link
    // without converting it again.
    d.address = wireAddress(text(row.value("Address")));
    d.description = text(row.value("Description"));
    // Empty or non-numeric text becomes 0, which is neither 10 nor 6, so such a door is opened
    // with the single codec frame.
    d.readerType = text(row.value("ReaderType")).trimmed().toInt();
    return d;
}

// The preparation of the door jobs: the hub channel where the line needs
// one (a failure is one row with word 1200), then the stop test. False: the
// job ends here.
bool prepare(JobContext& ctx, const QString& doorNo, const DoorInfo& d, const QString& label, int socketIndex) {
    if (Module1::NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!Module1::SelectChannel(ctx, d.address, channel, doorNo, socketIndex)) {
            Module1::AddResult(ctx, label + ":" + d.description, Verdict::Failed, QString(), QString(),
                               GetWord(1200));
            return false;
        }
    }
    // Tested after the channel selection, so a stop that arrives during the selection still keeps
    // the job's own frame from going out.
    return !ctx.stopped();
}

// Up to four sends while the controller's own acknowledgement has not
// come, each waiting its whole time.
QByteArray sendFrame(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                     int socketIndex) {
    QByteArray reply;
    // Only an empty reply leads to another send; any bytes at all end the loop and are judged
    // later by ReplyVerdict. With a 1000 ms timeout a silent controller therefore costs about 4 s.
    for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends)
        reply = Module1::SendForAck(ctx, frame, address, timeoutMs, socketIndex);
    return reply;
}

// Writes one row per frame whether or not a reply came. noAnswer is handed to ReplyVerdict for
// controllers whose silence is not to be read as a failure.
void sendAndLog(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                int socketIndex, const QString& event, bool noAnswer = false) {
    const QByteArray reply = sendFrame(ctx, frame, address, timeoutMs, socketIndex);
    Module1::AddResult(ctx, event, Module1::ReplyVerdict(reply, noAnswer));
}

// The reader as a reader job needs it, or a refusal row (`label` + ":" +
// what is known of the reader) when it has no door position.
std::optional<ReaderParameters> readerFor(JobContext& ctx, const QString& rdsNo, const QString& label,
                                          const QString& place) {
    bool found = false;
    QString error;
    const QSqlRecord row = readerRow(rdsNo, &found, &error);
    if (!error.isEmpty()) {
        linkdb::reportError(place, error);
        ctx.observer.message(GetWord(299) + " " + error, kva::vbOKOnly, QString());
        return std::nullopt;
    }
    // A missing reader gets empty parameters here, and the !found test below refuses it before
    // they can reach a frame.
    const ReaderParameters r = found ? readerParameters(row) : ReaderParameters{};
    if (!found || !validReaderPosition(r.position)) {
        // A reader that was not found has no description, so the row names it by its number
        // instead.
        Module1::AddResult(ctx, label + ":" + (found ? r.description : rdsNo), Verdict::Failed, QString(), QString(),
                           doorJobWord(kWordNoReaderPosition));
        return std::nullopt;
    }
    return r;
}

} // namespace

QString doorJobWord(int n) { return wordOrOwn(n, kWords); }

// The control byte is a separate literal because D is a hex digit: "\x06D" would be read as the
// single byte 0x6D. The other frames are split for the same reason. Position "2" at address "05"
// gives the bytes 06, D, 2, 0, 5.
QByteArray OpenReaderDoorFrame(const QString& position, const QString& address) {
    return "\x06" "D" + position.toLatin1() + address.toLatin1();
}

QByteArray RecordClearFrame(const QString& address) { return "\x07" "BC" + address.toLatin1() + "RAAAAAGGG\r\n"; }

// n must stay a single digit, since the PIN follows it directly with no separator. The PIN is
// neither padded nor cut, so the frame length varies with it: address "05", n 3 and PIN "1234"
// give FE 05 460 3 1234 GGGGGGG between the leading byte and CR LF.
QByteArray DoorPinFrame(const QString& address, int n, const QString& pin) {
    return "\x0C" "FE" + address.toLatin1() + "460" + QByteArray::number(n) + pin.toLatin1() + "GGGGGGG\r\n";
}

QByteArray ClearPinsFrame(const QString& address) { return "\x09" "FE" + address.toLatin1() + "4700G\r\n"; }

ReaderParameters readerParameters(const QSqlRecord& reader) {
    ReaderParameters r;
    // In the Reader table, Address is the position on the controller, not the controller's own
    // address, which comes from the door row.
    r.position = text(reader.value("Address"));
    r.description = text(reader.value("Description"));
    r.release = text(reader.value("OpenDoorSec"));
    r.monitor = text(reader.value("DoorMonitor"));
    r.alarm = text(reader.value("Alarm"));
    r.safety = text(reader.value("SecurityZone"));
    r.watch = text(reader.value("funWatch"));
    r.trialErrors = text(reader.value("TrialErrorTimes"));
    r.freeAccess = text(reader.value("FreeAccess"));
    return r;
}

// Both outputs are reset first, so a caller can tell three results apart: error text for a failed
// query, found false with no error for a missing reader, and found true with the row.
QSqlRecord readerRow(const QString& rdsNo, bool* found, QString* error) {
    if (found) *found = false;
    if (error) error->clear();
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT * FROM Reader WHERE RdsNo = ?", {rdsNo}, &err)) {
        if (error) *error = err;
        return {};
    }
    if (!q.next()) return {};
    if (found) *found = true;
    // The record is copied out before finish() releases the query's result.
    QSqlRecord r = q.record();
    q.finish();
    return r;
}

// The position takes exactly one byte in the frames, and nothing is trimmed here, so "4", "10", ""
// and "1 " are all refused.
bool validReaderPosition(const QString& position) {
    return position.size() == 1 && position.at(0) >= QLatin1Char('0') && position.at(0) <= QLatin1Char('3');
}

// The fields have no separators, so each must keep its exact width. With address "05", position
// "1", release "5", monitor "10", alarm "120", safety "1", watch "0" and trial errors "3", the
// body is 05 000 1 05 10 20, then a switches character worth 2, then 3. The alarm loses its
// leading digit because only the last two are kept.
QByteArray ReaderParameterFrame(const QString& address, const ReaderParameters& r) {
    // Exactly one character comes out: "0" for an empty value, the first character of a longer
    // one.
    auto one = [](const QString& v) { return v.isEmpty() ? QStringLiteral("0") : v.left(1); };
    QString switches = Module1::BinToChar("00" + one(r.safety) + one(r.watch));
    // Without this fallback an empty conversion would move the trial error count one place to the
    // left.
    if (switches.isEmpty()) switches = QStringLiteral("0");
    // Blanks around a stored time would take a digit's place.
    auto two = [](const QString& v) { return Module1::ZeroPad(v.trimmed(), 2); };
    const QString body = address + "000" + r.position + two(r.release) + two(r.monitor) + two(r.alarm) + switches +
                         one(r.trialErrors);
    return "\x08" "DM" + body.toLatin1() + "GGGGGGG\r\n";
}

// Positions count from 0 in the table but from 1 in this code: position "2" with free access "0"
// gives "3830".
QString FreeAccessCode(const ReaderParameters& r) {
    return "38" + QString::number(r.position.trimmed().toInt() + 1) + r.freeAccess;
}

// The door's own type decides how the door is opened; the model argument only affects how silence
// is judged.
void OpenDoor(JobContext& ctx, const QString& doorNo, int socketIndex, int model) {
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.OpenDoor");
    if (!d) return;
    ctx.readerType = d->readerType;
    const bool multiReader = d->readerType == 10;
    QByteArray single;
    // The codec frame is built before the channel is selected, so a missing codec or an exception
    // from it ends the job with nothing sent.
    if (!multiReader) {
        const kva::wire::IPotocol* codec = Module1::FrameBuilder();
        if (!codec) return;  // told to the operator by the frame builder
        try {
            single = codec->OpenDoor(d->address);
        } catch (const std::exception& e) {
            ctx.observer.message(GetWord(299) + " " + d->description + ": " + QString::fromLocal8Bit(e.what()),
                                 kva::vbOKOnly, QString());
            return;
        }
    }
    if (!prepare(ctx, doorNo, *d, GetWord(306), socketIndex)) return;

    if (!multiReader) {
        // The door's type counts only when the model is 0: model 0 with type 6 accepts silence,
        // but model 1 with type 6 does not.
        const bool noAnswer = model == 6 || (model == 0 && d->readerType == 6);
        sendAndLog(ctx, single, d->address, 1000, socketIndex, GetWord(306) + ":" + d->description, noAnswer);
        return;
    }
    // Each position gets its own sends and its own row, so one silent position does not keep the
    // next from being tried. The pauses alone make this branch last at least 8 s.
    for (int p = 0; p < 4; ++p) {
        const QString position = QString::number(p);
        const QByteArray reply = sendFrame(ctx, OpenReaderDoorFrame(position, d->address), d->address, 1000,
                                           socketIndex);
        // The reader is looked up only to name the row; the frame has already gone out by
        // position, whether or not a reader is stored there.
        const QString rdsNo = Module1::GetRdsNo(doorNo, position);
        const QString name = Module1::GetReaderField(rdsNo, "Description");
        Module1::AddResult(ctx, GetWord(306) + ":" + name, Module1::ReplyVerdict(reply, false));
        // The controller needs the pause between its doors; nothing else runs meanwhile.
        kva::appClock().sleepMs(2000);
    }
}

void OpenReader(JobContext& ctx, const QString& doorNo, const QString& rdsNo, int socketIndex) {
    // The reader is checked before the door is read or a channel selected, so a refused reader
    // causes no traffic on the line.
    const std::optional<ReaderParameters> r = readerFor(ctx, rdsNo, GetWord(306), "frmView.OpenReader");
    if (!r) return;
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.OpenReader");
    if (!d) return;
    // On a hub line the frame would reach whichever controller's channel was
    // last selected and open that one's door: select this controller first.
    if (!prepare(ctx, doorNo, *d, GetWord(306), socketIndex)) return;
    // The wait is 3000 ms per send, so four unanswered sends take about 12 s.
    sendAndLog(ctx, OpenReaderDoorFrame(r->position, d->address), d->address, 3000, socketIndex,
               GetWord(306) + ":" + r->description);
}

void DelRecord(JobContext& ctx, const QString& doorNo, int socketIndex, int model) {
    if (model != 8 && model != 9) return;
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.DelRecord");
    if (!d) return;
    if (!prepare(ctx, doorNo, *d, GetWord(1727), socketIndex)) return;
    // The clear wipes what was collected too: its commits go to disk first,
    // and a disk that refuses them keeps the controller's memory as it is.
    if (!Module1::RecordsOnDisk("door " + doorNo + ": records not cleared")) {
        // Nothing was sent in this case; the row carries the same event text as a real clear but
        // is marked failed.
        Module1::AddResult(ctx, GetWord(1727) + ":" + d->description, Verdict::Failed);
        return;
    }
    sendAndLog(ctx, RecordClearFrame(d->address), d->address, 1000, socketIndex,
               GetWord(1727) + ":" + d->description);
}

void UploadPin(JobContext& ctx, const QString& doorNo, int socketIndex) {
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.UploadPin");
    if (!d) return;
    if (!prepare(ctx, doorNo, *d, GetWord(1647), socketIndex)) return;
    // Read whole before the first send: no statement stays open across the job.
    QStringList pins;
    {
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q,
                           "SELECT Pincode1, Pincode2, Pincode3, Pincode4, Pincode5, Pincode6, Pincode7, Pincode8"
                           " FROM DoorKey WHERE DoorNo = ?",
                           {doorNo}, &err)) {
            linkdb::reportError("frmView.UploadPin", err);
            ctx.observer.message(GetWord(299) + " " + err, kva::vbOKOnly, QString());
            return;
        }
        if (!q.next()) return;  // no row: nothing sent, nothing logged
        // A Null PIN (a row older than its column) is an empty one.
        for (int n = 0; n < 8; ++n) pins << text(q.value(n)).trimmed();
    }
    // n runs from 1 because it goes into both the frame and the row text, while the list starts at
    // 0: Pincode3 is pins.at(2) and is sent as number 3.
    for (int n = 1; n <= 8; ++n) {
        const QString& pin = pins.at(n - 1);
        // Skipping a blank PIN does not renumber the later ones. It also sends nothing for that
        // number, so blanking a stored PIN does not by itself clear it in the controller; ClearPin
        // sends the frame for that.
        if (pin.isEmpty()) continue;
        sendAndLog(ctx, DoorPinFrame(d->address, n, pin), d->address, 1000, socketIndex,
                   GetWord(1647) + QString::number(n) + ":" + d->description);
    }
}

void ClearPin(JobContext& ctx, const QString& doorNo, int socketIndex) {
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.ClearPin");
    if (!d) return;
    if (!prepare(ctx, doorNo, *d, GetWord(1715), socketIndex)) return;
    // A single frame covers all the PINs. DoorKey is not touched, so a later UploadPin sends the
    // stored ones again.
    sendAndLog(ctx, ClearPinsFrame(d->address), d->address, 1000, socketIndex, GetWord(1715) + ":" + d->description);
}

void UploadReaderParameter(JobContext& ctx, const SetupEnv& env, const QString& doorNo, const QString& rdsNo,
                           int socketIndex) {
    // The door is read before the reader because its description is part of the label on a refusal
    // row.
    const std::optional<DoorInfo> d = readDoor(ctx, doorNo, "frmView.UploadReaderParameter");
    if (!d) return;
    const std::optional<ReaderParameters> r =
        readerFor(ctx, rdsNo, GetWord(117) + ":" + d->description, "frmView.UploadReaderParameter");
    if (!r) return;
    // The function code goes out in the form of the reader's own controller.
    ctx.readerType = d->readerType;
    const QString label = GetWord(117) + ":" + d->description;
    // The channel is selected here instead of through prepare, so that the failure row names the
    // reader as well as the door.
    if (Module1::NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!Module1::SelectChannel(ctx, d->address, channel, doorNo, socketIndex)) {
            Module1::AddResult(ctx, label + ":" + r->description, Verdict::Failed, QString(), QString(),
                               GetWord(1200));
            return;
        }
    }
    sendAndLog(ctx, ReaderParameterFrame(d->address, *r), d->address, 1000, socketIndex,
               label + ":" + r->description);
    // Only the exact text "1" counts as on; "0" and an empty value both take the other caption.
    const QString caption = GetWord(r->freeAccess == QLatin1String("1") ? 1521 : 1527);
    qint64 timeoutMs = 500;
    // The switch is sent whatever the reply to the parameter frame was.
    Setting(ctx, env, d->address, FreeAccessCode(*r), caption, false, d->description + ":" + r->description,
            timeoutMs, socketIndex, true);
}

// The words are matched case-sensitively, and an unmatched one gives an empty step. The lambdas
// capture nothing and read everything from the target and environment they are called with, so one
// step can serve many targets.
Step doorJobStep(const QString& word) {
    // The target's readerType is passed as the model; OpenDoor reads the door's own type from the
    // database separately.
    if (word == QLatin1String("opendoor") || word == QLatin1String("OpenDoorAll"))
        return [](JobContext& ctx, const Target& t, StepEnv&) { OpenDoor(ctx, t.doorNo, t.socketIndex, t.readerType); };
    if (word == QLatin1String("OpenReader"))
        return [](JobContext& ctx, const Target& t, StepEnv&) { OpenReader(ctx, t.doorNo, t.reader, t.socketIndex); };
    if (word == QLatin1String("DelRecord"))
        return [](JobContext& ctx, const Target& t, StepEnv&) { DelRecord(ctx, t.doorNo, t.socketIndex, t.readerType); };
    if (word == QLatin1String("UploadPin"))
        return [](JobContext& ctx, const Target& t, StepEnv&) { UploadPin(ctx, t.doorNo, t.socketIndex); };
    if (word == QLatin1String("ClearPin"))
        return [](JobContext& ctx, const Target& t, StepEnv&) { ClearPin(ctx, t.doorNo, t.socketIndex); };
    if (word == QLatin1String("UploadReaderParameter"))
        return [](JobContext& ctx, const Target& t, StepEnv& env) {
            UploadReaderParameter(ctx, env.request.setup, t.doorNo, t.reader, t.socketIndex);
        };
    return {};
}

} // namespace gm::ViewJobs
