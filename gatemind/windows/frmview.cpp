#include "gatemind/windows/frmview.h"

#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/commandregistry.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/frmshowdata.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/appendfile.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"
#include "platform/sitefile.h"
#include "platform/ui/filedialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace gm {

using Module1::GetWord;

namespace {

const char* const kApp = "DI-Roriz";
const char* const kSection = "Startup";
constexpr int kColumns = 3;

QString widthKey(int col) { return QStringLiteral("ViewColWidth%1").arg(col); }

// What the job needs of the console, taken now on the UI thread.
ViewJobs::ViewRequest requestFor(const frmView& w, const ConsoleSettings& settings) {
    ViewJobs::ViewRequest r;
    r.word = w.Tag;
    r.selectedDoor = w.SelectedDoor;
    r.selectedReader = w.SelectedReader;
    const Controllers& picked = PickedControllers();
    for (const Controller& c : picked) r.controllers.append(c);
    r.setup.controllerCount = picked.Count();
    r.setup.cpuType = settings.CpuType;
    r.clock.timeToSet = ViewJobs::timeToSet();
    r.clock.checkTime = settings.CheckTime;
    // What the rights and personnel windows left for the person words.
    r.persons.group = Module1::SelGroup();
    r.persons.ticked = Module1::PickedCards();
    r.persons.encodeId = Module1::EncodeID();
    r.floorGroups = ViewJobs::TickedFloorGroups();
    r.swipe = SwipeSettings::fromSettings(settings);
    return r;
}

// The job as the link runs it: the window's reports go to the window, the
// rest to the link's own observer, and the window hears of the end.
template <class Fn>
Link::JobFn windowJob(std::shared_ptr<detail::ViewJobSignals> reports, Fn body) {
    return [reports, body](JobContext& ctx) {
        ViewJobs::CommandWindowObserver observer(*reports, ctx.observer);
        JobContext job{ctx.link, observer, ctx.stop, ctx.readerType, ctx.cardLen, ctx.doorNo, ctx.turn};
        body(job);
        Q_EMIT reports->jobEnded();
    };
}

} // namespace

frmView::frmView(Link& link, ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings) {
    setObjectName("frmView");
    log_ = &openCommandLog();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName("menuBar");
    mnuEvents = menuBar->addMenu(QString());
    mnuEvents->setObjectName("mnuEvents_popup");
    mnuEvents->menuAction()->setObjectName("mnuEvents");
    mnuSave = mnuEvents->addAction(QString());
    mnuSave->setObjectName("mnuSave");
    mnuClear = mnuEvents->addAction(QString());
    mnuClear->setObjectName("mnuClear");
    layout->setMenuBar(menuBar);
    connect(mnuSave, &QAction::triggered, this, &frmView::mnuSave_Click);
    connect(mnuClear, &QAction::triggered, this, &frmView::mnuClear_Click);

    // The grid and the button are placed by LayoutWindow, not by a layout.
    client_ = new QWidget(this);
    client_->setObjectName("client");
    client_->installEventFilter(this);
    layout->addWidget(client_, 1);
    MSHFlexGrid1 = new QTableView(client_);
    MSHFlexGrid1->setObjectName("MSHFlexGrid1");
    MSHFlexGrid1->setModel(log_);
    MSHFlexGrid1->verticalHeader()->hide();
    MSHFlexGrid1->horizontalHeader()->setStretchLastSection(false);
    MSHFlexGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    MSHFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdstop = new QPushButton(client_);
    cmdstop->setObjectName("cmdstop");
    connect(cmdstop, &QPushButton::clicked, this, &frmView::cmdstop_Click);
    lblTGNo = new QLabel(client_);
    lblTGNo->setObjectName("lblTGNo");
    lblTGNo->hide();

    chooseFile_ = [this](const QString& startFolder, const QString& proposedName, const QString& filter) {
        kva::ui::FileRequest request;
        request.action = kva::ui::FileAction::Save;
        request.kind = QStringLiteral("log");
        request.start = startFolder.isEmpty() ? proposedName : startFolder + QLatin1Char('/') + proposedName;
        request.filter = qtFilterOf(filter);
        // Saving appends: an existing file is not overwritten.
        request.confirmOverwrite = false;
        return kva::ui::chooseFile(this, request);
    };

    // Form_Load
    resize(twipsToPixels(6615), twipsToPixels(6060));
    Module1::InitForm(this);
    LoadCaptions();
    LayoutWindow(false);
}

// The window's rows end with it, as its grid did.
frmView::~frmView() { closeCommandLog(); }

int frmView::twipsToPixels(int twips) const { return qRound(double(twips) * logicalDpiX() / 1440.0); }

int frmView::pixelsToTwips(int pixels) const { return qRound(double(pixels) * 1440.0 / logicalDpiX()); }

int frmView::colWidth(int col) const { return pixelsToTwips(MSHFlexGrid1->horizontalHeader()->sectionSize(col)); }

void frmView::setColWidth(int col, int twips) {
    MSHFlexGrid1->horizontalHeader()->resizeSection(col, twipsToPixels(twips));
}

void frmView::LoadCaptions() {
    setWindowTitle(GetWord(179));
    mnuEvents->setTitle(GetWord(212));
    mnuSave->setText(GetWord(210));
    mnuClear->setText(GetWord(211));
    cmdstop->setText(GetWord(458));
    cmdstop->adjustSize();
}

void frmView::LayoutWindow(bool stopVisible) {
    cmdstop->setHidden(!stopVisible);
    MSHFlexGrid1->move(0, 0);
    const int h = client_->height();
    const int w = client_->width();
    if (stopVisible) {
        const int strip = twipsToPixels(1000);
        if (h > 0) {
            const int gridHeight = qMax(0, h - strip);
            MSHFlexGrid1->resize(MSHFlexGrid1->width(), gridHeight);
            cmdstop->move(cmdstop->x(), gridHeight + (strip - cmdstop->height()) / 2);
        }
        if (w > 0) {
            MSHFlexGrid1->resize(w, MSHFlexGrid1->height());
            cmdstop->move((w - cmdstop->width()) / 2, cmdstop->y());
        }
    } else {
        if (h > 0) MSHFlexGrid1->resize(MSHFlexGrid1->width(), h);
        if (w > 0) MSHFlexGrid1->resize(w, MSHFlexGrid1->height());
    }
}

bool frmView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == client_ && e->type() == QEvent::Resize) LayoutWindow(!cmdstop->isHidden());
    return QDialog::eventFilter(watched, e);
}

void frmView::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (activated_) return;
    activated_ = true;
    // The job starts once the window is up, as its activation always did.
    QTimer::singleShot(0, this, &frmView::Form_Activate);
}

std::shared_ptr<detail::ViewJobSignals> frmView::newSignals() {
    // Deleted on this thread, whichever thread lets go of it last.
    std::shared_ptr<detail::ViewJobSignals> s(new detail::ViewJobSignals, [](QObject* o) { o->deleteLater(); });
    connect(s.get(), &LinkSignals::logRowAdded, log_, &CommandLogModel::addRow);
    connect(s.get(), &LinkSignals::messageRaised, this,
            [this](const QString& text, int style, const QString& title) { kva::MsgBox(text, style, title, this); });
    return s;
}

void frmView::Form_Activate() {
    link_.stop().StopFlag.store(false);
    QString err;
    if (!kva::db::exec(kva::db::connection(), "DELETE FROM Upload_Temp", {}, &err))
        kva::logError("frmView.Form_Activate / Upload_Temp", err);
    for (int c = 0; c < kColumns; ++c) {
        bool ok = false;
        const int twips = kva::GetSetting(kApp, kSection, widthKey(c), QStringLiteral("2200")).toInt(&ok);
        setColWidth(c, ok && twips >= 0 ? twips : 2200);
    }
    if (Tag == QLatin1String("main")) return;
    LayoutWindow(true);

    ViewJobs::ViewRequest request = requestFor(*this, settings_);
    if (Tag == QLatin1String("SetBlockCardNo") || Tag == QLatin1String("BlockID")) {
        // Asked before the job: the range first, then whether to clear the persons.
        request.block = ViewJobs::PrepareBlockCards(request, [this](const QString& text, int style, const QString& title) {
            return kva::MsgBox(text, style, title, this);
        });
        blockRequest_ = request.block;
        ViewJobs::TakeBlockStops();
    }
    // The single person's upload sends its card's own group and clears the
    // time-group window's choice, which the next upload must not take for it.
    if (Tag == QLatin1String("Encode") || Tag == QLatin1String("ReplaceCard")) Module1::setSelGroup(QString());
    const std::optional<ViewJobs::ViewCommand> command = ViewJobs::findViewCommand(Tag);
    auto outcome = std::make_shared<ViewJobs::ViewOutcome>();
    auto reports = newSignals();
    connect(reports.get(), &detail::ViewJobSignals::jobEnded, this, [this, outcome] { jobEnded(outcome); });
    running_ = true;
    link_.submit("view", windowJob(reports, [request, command, outcome](JobContext& ctx) {
                     ViewJobs::RunViewCommand(ctx, request, command, *outcome);
                 }));
}

bool frmView::deletionsLeft() const {
    const bool deleting = Tag == QLatin1String("DelEncode") || Tag == QLatin1String("DelOwed") ||
                          Tag == QLatin1String("ReplaceCard");
    const bool oneDoor = Tag == QLatin1String("DelRetryDoor");
    // A person upload is not complete either while a controller may still
    // hold a card the database bars.
    const bool uploading = Tag == QLatin1String("Encode") || Tag == QLatin1String("EncodeAll") ||
                           Tag == QLatin1String("EncodeSelect") || Tag == QLatin1String("EncodeTG");
    if (!deleting && !oneDoor && !uploading && Tag != QLatin1String("DelRetry")) return false;
    QString err;
    const auto owed = cardrights::owed(kva::db::connection(), &err, deleting ? Module1::DelCodeIDs() : QStringList(),
                                       oneDoor ? SelectedDoor : QString());
    return !owed || !owed->isEmpty();
}

void frmView::sayJobEnded(const ViewJobs::ViewOutcome& outcome) {
    if (outcome.sentNothing) {
        kva::MsgBox(ViewJobs::dispatchWord(outcome.noController ? ViewJobs::kWordNoControllerPicked
                                                                : ViewJobs::kWordNothingSent),
                    kva::vbExclamation, GetWord(1219), this);
        return;
    }
    // A deletion (or a person upload) is not complete while a controller
    // may still hold a card the database bars: the offer that follows names
    // those doors. The controllers that did not take what they were sent
    // are named all the same.
    sayComplete(outcome, !deletionsLeft());
}

void frmView::sayComplete(const ViewJobs::ViewOutcome& outcome, bool nothingOwed) {
    // Cards the database bars where they were picked for, said once: how
    // many went so that the controller refuses them, and why.
    const QString barred = ViewJobs::BarredSummary(outcome);
    const QString tail = barred.isEmpty() ? QString() : QStringLiteral("\n\n") + barred;
    // Complete only when every controller took what it was sent.
    if (outcome.missedDoors.isEmpty()) {
        if (nothingOwed) kva::MsgBox(GetWord(1220) + tail, kva::vbInformation, GetWord(1219), this);
        return;
    }
    QStringList names;
    for (const QString& d : outcome.missedDoors) {
        const QString name = Module1::GetDoorDesc(d).toString().trimmed();
        names << (name.isEmpty() || name == d ? d : name + " (" + d + ")");
    }
    kva::MsgBox(ViewJobs::dispatchWord(ViewJobs::kWordNotTaken).arg(names.join(", ")) + tail, kva::vbExclamation,
                GetWord(1219), this);
}

void frmView::jobEnded(const std::shared_ptr<ViewJobs::ViewOutcome>& outcome) {
    running_ = false;
    ++endedJobs_;
    if (!outcome->missingZones.trimmed().isEmpty()) {
        kva::MsgBox(outcome->missingZones + GetWord(521), kva::vbOKOnly, QString(), this);
        done(QDialog::Rejected);
        return;
    }
    // The Stop button goes also when there was no word: a window left with
    // it showing would raise the stop flag when closed, long after its job.
    LayoutWindow(false);
    if (Tag.isEmpty()) return;
    sayJobEnded(*outcome);
    offerRetry();
    offerUnfinished();
}

void frmView::offerUnfinished() {
    if (running_) return;
    QList<ViewJobs::BlockStop> goOn;
    for (const ViewJobs::BlockStop& s : ViewJobs::TakeBlockStops())
        if (kva::MsgBox(ViewJobs::calendarWord(ViewJobs::kWordBlockGoOn).arg(Module1::GetDoorDesc(s.doorNo).toString()),
                        kva::vbYesNo, GetWord(1346), this) == kva::vbYes)
            goOn << s;
    // Cards the database no longer lets pass, still on a controller: offered
    // after every job until each controller has confirmed.
    const bool retryDeletions = goOn.isEmpty() && askToSendOwed(this, GetWord(1219));
    if (goOn.isEmpty() && !retryDeletions) return;

    LayoutWindow(true);
    link_.stop().StopFlag.store(false);
    auto reports = newSignals();
    auto missed = std::make_shared<ViewJobs::ViewOutcome>();
    connect(reports.get(), &detail::ViewJobSignals::jobEnded, this, [this, retryDeletions, missed] {
        running_ = false;
        ++endedJobs_;
        LayoutWindow(false);
        // Deletions still unconfirmed are named by the offer that follows.
        sayComplete(*missed, !retryDeletions || cardrights::owedCount(kva::db::connection()) == 0);
        offerUnfinished();
    });
    running_ = true;
    link_.submit("view", windowJob(reports, [goOn, request = blockRequest_, retryDeletions, missed](JobContext& ctx) {
                     ViewJobs::NoteMissedDoors(ctx, *missed, [&](JobContext& job) {
                         for (const ViewJobs::BlockStop& s : goOn) {
                             if (job.stopped()) return;
                             ViewJobs::ResumeBlockCards(job, request, s);
                         }
                         if (retryDeletions) ViewJobs::SendOwedDeletions(job);
                     });
                 }));
}

void frmView::offerRetry() {
    const int listed = kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Upload_Temp").toInt();
    if (listed <= 0) return;
    if (kva::MsgBox(GetWord(1622), kva::vbOKCancel, GetWord(1219), this) != kva::vbOK) return;

    LayoutWindow(true);
    link_.stop().StopFlag.store(false);
    log_->clearRows();
    auto reports = newSignals();
    auto outcome = std::make_shared<ViewJobs::ViewOutcome>();
    connect(reports.get(), &detail::ViewJobSignals::jobEnded, this, [this, outcome] { retryEnded(outcome); });
    running_ = true;
    link_.submit("view", windowJob(reports, [upload = ViewJobs::personUpload(), outcome](JobContext& ctx) {
                     const quint64 before = ctx.link.framesWritten();
                     ViewJobs::NoteMissedDoors(ctx, *outcome,
                                               [&](JobContext& job) { ViewJobs::RetryUploads(job, upload); });
                     outcome->sentNothing = ctx.link.framesWritten() == before;
                 }));
}

void frmView::retryEnded(const std::shared_ptr<ViewJobs::ViewOutcome>& outcome) {
    running_ = false;
    ++endedJobs_;
    LayoutWindow(false);
    sayJobEnded(*outcome);
    offerRetry();
    offerUnfinished();
}

void frmView::cmdstop_Click() { link_.stop().StopFlag.store(true); }

void frmView::mnuClear_Click() { log_->clearRows(); }

void frmView::mnuSave_Click() {
    const QString filter = "*.txt(" + GetWord(234) + ")|*.txt";
    const QString start = kva::GetSetting(kApp, kSection, QStringLiteral("DefaultSavePath"), kva::siteFolder());
    const QString proposed = "Info" + kva::appClock().now().toString(QStringLiteral("yyyyMMdd"));
    const QString path = chooseFile_ ? chooseFile_(start, proposed, filter) : QString();
    if (path.isEmpty()) return;  // cancelled: nothing is written

    QByteArray text;
    QStringList header;
    for (int c = 0; c < kColumns; ++c) header << log_->headerData(c, Qt::Horizontal).toString();
    text += header.join('\t').toUtf8() + "\r\n";
    for (int r = 0; r < log_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c) cells << log_->text(r, c);
        text += cells.join('\t').toUtf8() + "\r\n";
    }
    QString error = kva::databaseFileRefusal(path);
    if (error.isEmpty()) {
        // Appended whole or not at all: a write that fails takes back what
        // it appended (a file it made is left empty). A named pipe is
        // refused, never waited on.
        kva::AppendFile f(path);
        if (f.open(kva::AppendFile::Kind::Plain, &error) && (!f.write(text, &error) || !f.close(&error))) {
            QString why;
            error += f.cutBack(&why) ? QStringLiteral("; nothing of the log was kept in the file")
                                     : QStringLiteral("; the file holds part of the log (%1)").arg(why);
        }
    }
    if (!error.isEmpty()) {
        kva::logError("frmView.mnuSave_Click", path + ": " + error);
        kva::MsgBox(GetWord(299) + " " + path + ": " + error, kva::vbExclamation, QString(), this);
    }
}

void frmView::saveColumnWidths() const {
    for (int c = 0; c < kColumns; ++c) kva::SaveSetting(kApp, kSection, widthKey(c), QString::number(colWidth(c)));
}

void frmView::done(int r) {
    saveColumnWidths();
    // Closing while a job runs stops it at its next step.
    if (!cmdstop->isHidden()) link_.stop().StopFlag.store(true);
    QDialog::done(r);
}

void frmView::open(Link& link, ConsoleSettings& settings, const QString& word, const QString& doorNo,
                   QWidget* parent, const QString& reader) {
    frmView w(link, settings, parent);
    w.Tag = word;
    w.SelectedDoor = doorNo;
    w.SelectedReader = reader;
    w.exec();
}

void registerCommandWindow() {
    setCommandWindowTargetOpener([](const QString& word, const CommandTarget& target, QWidget* parent) {
        const CommandContext c = commandWindowContext();
        if (!c.link || !c.settings) {
            kva::logError("openCommandWindow", "no controller link for the command window: " + word);
            return;
        }
        frmView::open(*c.link, *c.settings, word, target.doorNo, parent, target.reader);
    });
    registerCommand(QStringLiteral("tb_view"), [](CommandContext& c) {
        if (!c.link || !c.settings) return;
        frmView::open(*c.link, *c.settings, ViewJobs::takePendingWord(), QString(), nullptr);
    });
}

} // namespace gm
