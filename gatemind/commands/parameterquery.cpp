/*
 * Asks one controller for its settings and logs them, in a single pass from door row to frame,
 * reply, decoded rows and log. An unusable door row, a frame that cannot be built or a channel
 * that does not answer ends it before the query goes out. The reader type read at the start later
 * selects both the length test and the layout for decoding.
 */
#include "gatemind/commands/parameterquery.h"

#include "gatemind/commands/parameterreply.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "platform/msgbox.h"

#include <QSqlRecord>
#include <exception>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

void QueryParameters(JobContext& ctx, const QString& doorNo, int socketIndex) {
    bool found = false;
    QString error;
    const QSqlRecord row = linkdb::doorRow(doorNo, &found, &error);
    if (!error.isEmpty()) {
        linkdb::reportError("frmView.QueryParameters", error);
        return;
    }
    if (!found) return;
    const QString description = found ? text(row.value("Description")) : QString();
    const QString address = found ? wireAddress(text(row.value("Address"))) : QString();
    const QString event = GetWord(391) + ":" + description;
    auto log = [&](Verdict v, const QString& result) {
        Module1::AddResult(ctx, event, v, QString(), QString(), result);
    };

    bool typeOk = false;
    // toInt gives 0 for text that is no number, so only typeOk tells a bad or empty type from a
    // real 0.
    const int readerType = text(row.value("ReaderType")).trimmed().toInt(&typeOk);
    if (!typeOk) {
        // Without a reader type there is no layout to read the reply by.
        log(Verdict::Failed, "ReaderType \"" + text(row.value("ReaderType")) + "\": " + GetWord(1907));
        return;
    }
    ctx.readerType = readerType;

    const kva::wire::IPotocol* codec = Module1::FrameBuilder();
    if (!codec) return;  // told to the operator by the frame builder
    QByteArray frame;
    try {
        frame = codec->FunctionCode(address, "8500");
    } catch (const std::exception& e) {
        ctx.observer.message(GetWord(299) + " " + description + ": " + QString::fromLocal8Bit(e.what()),
                             kva::vbOKOnly, QString());
        return;
    }
    if (ctx.stopped()) return;

    if (Module1::NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!Module1::SelectChannel(ctx, address, channel, doorNo, socketIndex)) {
            log(Verdict::Failed, GetWord(1200));
            return;
        }
    }

    Connect conn(ctx);
    QByteArray reply;
    // Each send replaces the previous reply, so after four tries without a "G" the last one is
    // judged as it stands, even if an earlier one held more.
    for (int sends = 0; sends < 4 && !reply.contains('G'); ++sends) {
        reply = conn.SendCommand(frame, address, 1200, socketIndex);
        if (readerType == 5) break;
    }

    bool trimmed = false;
    // Must come before the judging, which looks for "T" at the first character or "0" at the
    // second. Without a "T", "ab0cd" becomes "b0cd", putting the "0" in second place.
    reply = TrimParameterReply(reply, &trimmed);
    // The trimmed reply is empty here, and judging it would log no response although the
    // controller had answered.
    if (!trimmed) {
        log(Verdict::Succeed, IncompleteText());
        return;
    }
    QStringList rows;
    switch (JudgeParameterReply(readerType, reply)) {
    case ReplyForm::NoResponse:
        log(Verdict::NoResponse, GetWord(395));
        return;
    case ReplyForm::Incomplete:
        log(Verdict::Succeed, IncompleteText());
        return;
    case ReplyForm::Unknown:
        return;
    case ReplyForm::Block:
        rows = DecodeParameterBlock(reply);
        break;
    // The letter passed here and in the zero form matters only to types without a layout of their
    // own; types 3 and 4 are decoded the same way under either.
    case ReplyForm::TForm:
        rows = DecodeParameters(readerType, QStringLiteral("T"), reply);
        break;
    case ReplyForm::ZeroForm:
        rows = DecodeParameters(readerType, QStringLiteral("0"), reply);
        break;
    }
    // When a value cannot be read, the list ends with the incomplete text, and the settings
    // decoded before it are still logged.
    for (const QString& r : rows) log(Verdict::Succeed, r);
}

} // namespace gm::ViewJobs
