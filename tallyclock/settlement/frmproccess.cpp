#include "tallyclock/settlement/frmproccess.h"

#include "common/schema.h"
#include "common/ui/dateedit.h"
#include "common/ui/flexgrid.h"
#include "platform/msgbox.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/settleddays.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tc {

namespace settle {

namespace {

// The tab pages' light yellow and the buttons' yellow (0x00C0FFFF, 0x0080FFFF).
const QColor kPage(0xFF, 0xFF, 0xC0);
const QColor kButton(0xFF, 0xFF, 0x80);

QPushButton* button(QWidget* parent, const char* name, int word) {
    auto* b = new QPushButton(GetWord(word), parent);
    b->setObjectName(QLatin1String(name));
    QPalette p = b->palette();
    p.setColor(QPalette::Button, kButton);
    b->setPalette(p);
    b->setMinimumSize(80, 48);
    return b;
}

QLabel* label(QWidget* parent, const char* name, int word) {
    auto* l = new QLabel(GetWord(word), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The settled days of a range in day and card order: name, card number,
// staff number, department, day, status, first and last swipe.
constexpr char kResultSql[] =
    "SELECT p.Name, p.ID, e.EmpID, e.Department, p.ProcDate, p.Status, p.StartTime, p.EndTime"
    " FROM Process p LEFT JOIN Employee e ON p.ID = e.ID WHERE p.ProcDate >= ? AND p.ProcDate < ?"
    " ORDER BY p.ProcDate, p.ID";

// The names the export heads by (FieldCaption).
QStringList resultColumns() {
    return {QStringLiteral("Name"),     QStringLiteral("ID"),     QStringLiteral("EmpID"), QStringLiteral("Department"),
            QStringLiteral("procdate"), QStringLiteral("Status"), QStringLiteral("sTime"), QStringLiteral("eTime")};
}

QWidget* page(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kPage);
    w->setPalette(p);
    return w;
}

kva::FlexGrid* grid(QWidget* parent, const char* name) {
    auto* g = new kva::FlexGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy/MM/dd")); }

// How many lines of each list the box shows itself; its details hold them all.
constexpr qsizetype kShownLines = 10;

struct Notice {
    QString prompt;
    QString detail;  // every line, when the prompt shows only the first ones
};

// What a run left out: the employee-days without a row and the days whose
// leave was not all applied, each list under its heading, a line a card and
// day with the reason.
Notice runNotice(const RunReport& report) {
    QStringList shown, all;
    bool cut = false;
    auto add = [&](int heading, const QList<RunError>& list) {
        if (list.isEmpty()) return;
        if (!shown.isEmpty()) {
            shown << QString();
            all << QString();
        }
        shown << GetWord(heading);
        all << GetWord(heading);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const RunError& e = list[i];
            const QString line = GetWord(2341).arg(e.card, dayText(e.day), e.text.isEmpty() ? e.reason : e.text);
            all << line;
            if (i < kShownLines) shown << line;
        }
        if (list.size() > kShownLines) {
            shown << GetWord(2342).arg(list.size() - kShownLines);
            cut = true;
        }
    };
    add(2340, report.errors);
    add(2343, report.leaveNotApplied);
    if (cut) shown << QString() << GetWord(2352);
    return {shown.join(u'\n'), cut ? all.join(u'\n') : QString()};
}

} // namespace

frmProccess::frmProccess(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QLatin1String(kSettlementWindow));
    setWindowTitle(GetWord(201));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // Tab 0: settle.
    QWidget* settlePage = page(SSTab1);
    DTSdate = kva::dateBox(settlePage, "DTSdate", QDate::currentDate());
    DTEdate = kva::dateBox(settlePage, "DTEdate", QDate::currentDate());
    cmdCancel = button(settlePage, "cmdCancel", 205);
    cmdCancel->setCursor(Qt::ArrowCursor);
    cmdProccess = button(settlePage, "cmdProccess", 206);
    FgProcess = grid(settlePage, "FgProcess");
    {
        auto* row = new QHBoxLayout;
        row->addWidget(label(settlePage, "Label1", 204));
        row->addWidget(DTSdate);
        row->addWidget(label(settlePage, "Label2", 503));
        row->addWidget(DTEdate);
        row->addStretch(1);
        row->addWidget(cmdCancel);
        row->addWidget(cmdProccess);
        auto* v = new QVBoxLayout(settlePage);
        v->addLayout(row);
        v->addWidget(FgProcess, 1);
    }
    SSTab1->addTab(settlePage, GetWord(202));

    // Tab 1: the statistics' range, buttons and grids.
    QWidget* sumPage = page(SSTab1);
    DTSDate2 = kva::dateBox(sumPage, "DTSDate2", QDate::currentDate());
    DTEDate2 = kva::dateBox(sumPage, "DTEDate2", QDate::currentDate());
    // The statistics sum what was settled: they open on the range last settled.
    if (const SettledRange settled = lastSettledRange(); settled.isValid()) {
        DTSDate2->setDate(settled.first);
        DTEDate2->setDate(settled.last);
    }
    cmdView[0] = button(sumPage, "cmdView0", 244);
    cmdView[1] = button(sumPage, "cmdView1", 245);
    for (QPushButton* b : cmdView) b->setMinimumHeight(22);
    cmdSummary = button(sumPage, "cmdSummary", 207);
    FgSummary = grid(sumPage, "FgSummary");
    FgSummary->hide();
    FgSummary2 = grid(sumPage, "FgSummary2");
    {
        auto* views = new QVBoxLayout;
        views->addWidget(cmdView[0]);
        views->addWidget(cmdView[1]);
        auto* row = new QHBoxLayout;
        row->addWidget(label(sumPage, "Label4", 204));
        row->addWidget(DTSDate2);
        row->addWidget(label(sumPage, "Label3", 503));
        row->addWidget(DTEDate2);
        row->addStretch(1);
        row->addLayout(views);
        row->addWidget(cmdSummary);
        auto* v = new QVBoxLayout(sumPage);
        v->addLayout(row);
        v->addWidget(FgSummary, 1);
        v->addWidget(FgSummary2, 1);
    }
    SSTab1->addTab(sumPage, GetWord(203));

    ProgBar1 = new QProgressBar(this);
    ProgBar1->setObjectName(QStringLiteral("ProgBar1"));
    ProgBar1->setRange(0, 1);
    ProgBar1->setValue(0);
    ProgBar1->setTextVisible(false);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        Panel[i] = new QLabel(StatusBar1);
        Panel[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        Panel[i]->setMinimumWidth(i == 2 ? 200 : 110);
        StatusBar1->addWidget(Panel[i], i == 2 ? 1 : 0);
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 0);
    v->addWidget(SSTab1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ProgBar1, 2);
    v->addLayout(bottom);
    v->addWidget(StatusBar1);

    run_ = new SettlementRun(this);
    connect(run_, &SettlementRun::dayStarted, this,
            [this](const QDate& day) { Panel[0]->setText(day.toString(QStringLiteral("yyyy/MM/dd"))); });
    connect(run_, &SettlementRun::progress, this, [this](const QString& card, qint64 value, qint64 maximum) {
        Panel[1]->setText(card);
        ProgBar1->setRange(0, int(std::max<qint64>(1, maximum)));
        ProgBar1->setValue(int(value));
    });
    connect(run_, &SettlementRun::finished, this, &frmProccess::runFinished);
    connect(cmdProccess, &QPushButton::clicked, this, &frmProccess::cmdProccess_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProccess::cmdCancel_Click);
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmProccess::SSTab1_Click);

    // The statistics drive tab 1 when they are part of the program; else
    // their buttons wait.
    if (const SummaryTabFactory f = summaryTabFactory())
        summary_ = f(main_, SummaryControls{DTSDate2, DTEDate2, cmdSummary, {cmdView[0], cmdView[1]}, FgSummary,
                                            FgSummary2},
                     this);
    if (!summary_)
        for (QPushButton* b : {cmdView[0], cmdView[1], cmdSummary}) b->setEnabled(false);

    // The tab of the screen that opens the window.
    if (main_.shell().ActiveScreen == 7) SSTab1->setCurrentIndex(1);
}

// The run stops and is waited for with its object; a read still going is
// asked to stop and delivers nothing to a window that is gone.
frmProccess::~frmProccess() { read_.requestStop(); }

void frmProccess::PrintReport() {
    if (summary_) summary_->PrintReport();
}

void frmProccess::selectTab(int code) {
    if (code == 6 || code == 7) SSTab1->setCurrentIndex(code - 6);
}

void frmProccess::SSTab1_Click(int tab) {
    main_.enterScreen(tab + 6);
    StatusBar1->setVisible(tab == 0);
    ProgBar1->setVisible(tab == 0);
}

bool frmProccess::isSettling() const { return run_->isRunning(); }

void frmProccess::setSettling(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdProccess, DTSdate, DTEdate}) w->setEnabled(!on);
}

void frmProccess::cmdProccess_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    // A second press while a run goes on starts nothing.
    if (run_->isRunning()) return;
    const std::optional<QDate> first = DTSdate->value();
    if (!first) return;
    const std::optional<QDate> last = DTEdate->value();
    if (!last) return;
    first_ = *first;
    last_ = *last;
    startRun();
}

void frmProccess::startRun() {
    setSettling(true);
    ProgBar1->setRange(0, 1);
    ProgBar1->setValue(0);
    if (!run_->start(first_, last_)) setSettling(false);
}

QString frmProccess::daysChanged(const RunReport& report) const {
    // Days are written one by one from the first, each in its own
    // transaction: those before the one the run ended on are settled.
    const int done = report.daysSettled;
    return done == 0 ? GetWord(2350)
                     : GetWord(2351).arg(dayText(first_), dayText(first_.addDays(done - 1)),
                                         dayText(first_.addDays(done)));
}

bool frmProccess::retryAfterLock(const RunReport& report) {
    return kva::MsgBox(GetWord(2349).arg(daysChanged(report)), kva::vbRetryCancel | kva::vbExclamation, GetWord(201),
                       this) == kva::vbRetry;
}

void frmProccess::cmdCancel_Click() { run_->stop(); }

void frmProccess::runFinished(const RunReport& report) {
    run_->wait();
    setSettling(false);
    // Another program held the database past the busy time-out: the clerk
    // may run the same range again once it lets go.
    if (report.busy) {
        if (retryAfterLock(report)) {
            startRun();
            return;
        }
    } else if (!report.failure.isEmpty()) {
        ErrorBox(QStringLiteral("cmdProccess_Click"), QStringLiteral("Process"),
                 report.failure + QStringLiteral("\r\n") + daysChanged(report));
    }
    if (!report.errors.isEmpty() || !report.leaveNotApplied.isEmpty()) {
        const Notice notice = runNotice(report);
        kva::MsgBox(notice.prompt, kva::vbExclamation, GetWord(201), this, notice.detail);
    }
    // A run the lock kept from changing anything leaves the grid as it was.
    if (report.busy && report.daysSettled == 0) {
        emit settled();
        return;
    }

    // The settled range's rows, read on a worker, as the grid and the export
    // show them: who, the day with its weekday, the status and the two swipes.
    const QDate first = first_, last = last_;
    if (report.ran) {
        saveLastSettledRange({first, last});
        // The statistics are the next step: on the range just settled.
        DTSDate2->setDate(first);
        DTEDate2->setDate(last);
    }
    const QVariantList values{first.toString(Qt::ISODate), last.addDays(1).toString(Qt::ISODate)};
    read_ = fetchSettledDays(
        QString::fromLatin1(kResultSql), values, resultColumns(), this,
        [this](std::shared_ptr<kva::ResultTable> table, const QString& error) {
            if (!table) {
                ErrorBox(QStringLiteral("cmdProccess_Click"), QStringLiteral("Process"), error);
                emit settled();
                return;
            }
            result_ = std::move(table);
            FgProcess->showResult(result_);
            layoutResult();
            Shell& shell = main_.shell();
            shell.ExportRs.OpenShared(result_);
            shell.ExportName = QStringLiteral("Attendance");
            main_.enableButton(12, true);
            emit settled();
        });
}

void frmProccess::layoutResult() {
    const int words[] = {116, 155, 117, 943, 513, 515, 516, 517};
    const int widths[] = {1200, 1500, 1500, 2000, 1500, 5000, 1200, 1200};
    for (int i = 0; i < 8; ++i) {
        FgProcess->setTextMatrix(0, i + 1, GetWord(words[i]));
        FgProcess->setColWidth(i + 1, widths[i]);
    }
    // Name, card number and staff number stay while the rest scrolls.
    FgProcess->setFrozenCols(3);
}

} // namespace settle

void registerSettlementScreen() {
    registerScreen(QString::fromLatin1(kSettlementWindow),
                   [](MDIMain& main) -> Screen* { return new settle::frmProccess(main); });
}

} // namespace tc
