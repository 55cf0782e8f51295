/*
 * Exports, imports and deletes leave records and swipe corrections in bulk, one tab for each. A
 * click handler checks its input and asks its questions on the window's thread, copies what it
 * needs into plain values, and gives startRun a job and a follow-up. The job works through its own
 * task's database connection; the follow-up reports in message boxes and, after an import or
 * deletion, has refreshLists read the shared lists again. One run goes at a time: running_ guards
 * the buttons and the wait cursor, and closeAsked_ holds back a close until the run's outcome has
 * been handled.
 */
#include "tallyclock/leave/frmmaintain.h"

#include "common/ui/dateedit.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/heldcuts.h"
#include "platform/msgbox.h"
#include "platform/sitefile.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "platform/ui/filedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tc {

namespace {

// Column widths are given in twips, 15 to a pixel at 96 dpi: 1200 gives 80 pixels.
constexpr int kTwips = 15;
const QColor kWhite(0xFF, 0xFF, 0xFF);

// The page has to fill its own background, otherwise the parent would show through and the palette
// colour would have no effect.
QWidget* yellowPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    page->setPalette(p);
    return page;
}

QCheckBox* check(QWidget* parent, const char* name, int word) {
    auto* c = new QCheckBox(GetWord(word), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

frmMaintain::frmMaintain(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QString::fromLatin1(kMaintainWindow));
    setWindowTitle(GetWord(928));
    // Read once, so the four date boxes start on the same day even if midnight passes while the
    // window is built.
    const QDate today = kva::appClock().now().date();
    auto* outer = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1);

    // A file row: its check box, path label, path box, browse button and, on
    // the import tab, its worksheet list.
    auto fileRow = [this](QWidget* page, QGridLayout* g, int index, int line, QCheckBox* chk, bool sheets) {
        g->addWidget(chk, line, 0, 1, 3);
        Label3[index] = new QLabel(GetWord(925), page);
        txtfile[index] = new QLineEdit(page);
        txtfile[index]->setObjectName(QStringLiteral("txtfile%1").arg(index));
        cmdBrower[index] = new QPushButton(QStringLiteral("...."), page);
        cmdBrower[index]->setObjectName(QStringLiteral("cmdBrower%1").arg(index));
        g->addWidget(Label3[index], line + 1, 0);
        g->addWidget(txtfile[index], line + 1, 1);
        g->addWidget(cmdBrower[index], line + 1, 2);
        if (sheets) {
            lblFieldLabel[index] = new QLabel(QString::fromUtf8("指定工作表(&W):"), page);
            cmbWorksheets[index] = new QComboBox(page);
            cmbWorksheets[index]->setObjectName(QStringLiteral("cmbWorksheets%1").arg(index));
            // Editable, so a worksheet name can be typed when the list has not been filled by
            // browsing.
            cmbWorksheets[index]->setEditable(true);
            // The buddy link makes the label's Alt+W shortcut move the focus to this list.
            lblFieldLabel[index]->setBuddy(cmbWorksheets[index]);
            g->addWidget(lblFieldLabel[index], line + 2, 0);
            g->addWidget(cmbWorksheets[index], line + 2, 1, 1, 2);
        }
        // The index is captured by value because these handlers run long after fileRow has
        // returned.
        connect(cmdBrower[index], &QPushButton::clicked, this, [this, index] { cmdBrower_Click(index); });
        connect(chk, &QCheckBox::toggled, this, [this, index](bool on) { EnableFileRow(index, on); });
    };

    // Tab 0: export.
    QWidget* t0 = yellowPage(SSTab1);
    auto* g0 = new QGridLayout(t0);
    dpStart = kva::dateBox(t0, "dpStart", today);
    dpEnd = kva::dateBox(t0, "dpEnd", today);
    g0->addWidget(dpStart, 0, 0);
    g0->addWidget(new QLabel(GetWord(930), t0), 0, 1);
    g0->addWidget(dpEnd, 0, 2);
    auto* f0 = new QGroupBox(t0);
    auto* gf0 = new QGridLayout(f0);
    chkKeyin = check(f0, "chkKeyin", 923);
    chkPhData = check(f0, "chkPhData", 924);
    fileRow(f0, gf0, 0, 0, chkKeyin, false);
    fileRow(f0, gf0, 1, 2, chkPhData, false);
    g0->addWidget(f0, 1, 0, 1, 3);
    cmdExport = new QPushButton(GetWord(920), t0);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    g0->addWidget(cmdExport, 2, 2);
    g0->setRowStretch(3, 1);
    SSTab1->addTab(t0, GetWord(920));

    // Tab 1: import.
    QWidget* t1 = yellowPage(SSTab1);
    auto* g1 = new QGridLayout(t1);
    auto* f1 = new QGroupBox(t1);
    auto* gf1 = new QGridLayout(f1);
    chkKeyin2 = check(f1, "chkKeyin2", 923);
    chkPhData2 = check(f1, "chkPhData2", 924);
    fileRow(f1, gf1, 2, 0, chkKeyin2, true);
    fileRow(f1, gf1, 3, 3, chkPhData2, true);
    g1->addWidget(f1, 0, 0, 1, 2);
    cmdImport = new QPushButton(GetWord(921), t1);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    g1->addWidget(cmdImport, 1, 1);
    g1->setRowStretch(2, 1);
    SSTab1->addTab(t1, GetWord(921));

    // Tab 2: delete.
    QWidget* t2 = yellowPage(SSTab1);
    auto* g2 = new QGridLayout(t2);
    dpStart2 = kva::dateBox(t2, "dpStart2", today);
    dpEnd2 = kva::dateBox(t2, "dpEnd2", today);
    g2->addWidget(new QLabel(GetWord(929), t2), 0, 0);
    g2->addWidget(dpStart2, 0, 1);
    g2->addWidget(new QLabel(GetWord(930), t2), 0, 2);
    g2->addWidget(dpEnd2, 0, 3);
    FgEmp = new QTableWidget(t2);
    FgEmp->setObjectName(QStringLiteral("FgEmp"));
    FgEmp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FgEmp->setSelectionMode(QAbstractItemView::NoSelection);
    g2->addWidget(FgEmp, 1, 0, 3, 2);
    auto* f2 = new QGroupBox(t2);
    auto* vf2 = new QVBoxLayout(f2);
    chkDelKeyin = check(f2, "chkDelKeyin", 923);
    chkDelPhData = check(f2, "chkDelPhData", 924);
    vf2->addWidget(chkDelKeyin);
    vf2->addWidget(chkDelPhData);
    g2->addWidget(f2, 1, 2, 1, 2);
    chkDelAll = check(t2, "chkDelAll", 927);
    g2->addWidget(chkDelAll, 2, 2, 1, 2);
    CmdDel = new QPushButton(GetWord(922), t2);
    CmdDel->setObjectName(QStringLiteral("CmdDel"));
    g2->addWidget(CmdDel, 3, 3);
    SSTab1->addTab(t2, GetWord(922));

    // The employees as they are at opening.
    QList<QSqlRecord> rows;
    QString error;
    // A failed read is reported and construction goes on, so the window still opens for export and
    // import.
    if (!kva::db::selectRows(kva::db::connection(), QStringLiteral("SELECT ID, EmpID, Name FROM Employee ORDER BY ID"),
                             {}, &rows, &error))
        ErrorBox(QStringLiteral("Form_Load"), QStringLiteral("Employee"), error);
    FgEmp->setColumnCount(3);
    FgEmp->setRowCount(int(rows.size()));
    FgEmp->setHorizontalHeaderLabels({GetWord(155), GetWord(172), GetWord(162)});
    FgEmp->verticalHeader()->hide();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c) FgEmp->setItem(r, c, new QTableWidgetItem(rows[r].value(c).toString()));
    for (int c = 0; c < 2; ++c) FgEmp->setColumnWidth(c, 1200 / kTwips);
    FgEmp->horizontalHeader()->setStretchLastSection(true);
    connect(FgEmp, &QTableWidget::cellClicked, this, [this](int row) { FgEmp_Click(row); });

    // Row 0 starts with its path and browse button usable; the rest follow
    // their check boxes.
    for (int i = 0; i < 4; ++i) EnableFileRow(i, false);
    // Has to follow the loop, which would disable it again. The exception lasts until chkKeyin is
    // first toggled; from then on row 0 follows its box like the others.
    txtfile[0]->setEnabled(true);
    cmdBrower[0]->setEnabled(true);

    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(CmdDel, &QPushButton::clicked, this, [this] { CmdDel_Click(); });
    setMinimumSize(600, 380);
}

void frmMaintain::EnableFileRow(int row, bool enabled) {
    if (row < 0 || row > 3) return;
    // The export rows have no worksheet label or list, so the null test below passes over those
    // two entries.
    for (QWidget* w : std::initializer_list<QWidget*>{Label3[row], txtfile[row], cmdBrower[row], lblFieldLabel[row],
                                                      cmbWorksheets[row]})
        if (w) w->setEnabled(enabled);
}

// ---- files ----

void frmMaintain::cmdBrower_Click(int index) {
    if (index < 0 || index > 3) return;
    const QString filter = QStringLiteral("Text File (.txt)(*.txt);;Csv File (.csv)(*.csv);;Excel File (.xlsx)(*.xlsx "
                                          "*.xls);;All Files(*.*)(*)");
    kva::ui::FileRequest request;
    // The index picks the dialog: 0 and 1 name a file to write, 2 and 3 one to read.
    request.action = index < 2 ? kva::ui::FileAction::Save : kva::ui::FileAction::Open;
    request.kind = QStringLiteral("leave");
    request.title = GetWord(index < 2 ? 376 : 248);
    request.filter = filter;
    // The export asks itself before it replaces a file, whichever way its
    // name came.
    request.confirmOverwrite = false;
    const QString name = kva::ui::chooseFile(this, request);
    txtfile[index]->setText(name);
    // ListWorksheets counts import rows from 0 and adds the 2 back itself: button 3 gives row 1,
    // which is again cmbWorksheets[3].
    if (index >= 2 && !name.isEmpty()) ListWorksheets(index - 2, name);
}

void frmMaintain::ListWorksheets(int row, const QString& fileName) {
    QComboBox* list = cmbWorksheets[2 + row];
    QStringList names;
    QString error;
    // On failure the reader's own message is shown and the list keeps what it held; the path
    // already put in the box stays there.
    if (!listWorksheets(fileName, &names, &error)) {
        kva::MsgBox(error, kva::vbOKOnly, QString(), this);
        return;
    }
    list->addItems(names);
    list->setCurrentIndex(0);
}

// ---- runs ----

frmMaintain::~frmMaintain() {
    // Destroyed without a close (the main window went first): the run still
    // ends before the window does, and its outcome, queued to this window,
    // goes with it.
    if (run_.isRunning()) {
        // The stop request has to come before the wait, which would otherwise last for the whole
        // of the remaining work.
        run_.requestStop();
        run_.wait();
    }
    // The override cursor belongs to the application, not to this window. The follow-up that would
    // have taken it off no longer comes, so it is taken off here or the wait cursor would outlive
    // the window.
    if (running_) QApplication::restoreOverrideCursor();
}

void frmMaintain::closeEvent(QCloseEvent* e) {
    // The run looks at its stop flag between rows and lines; the window
    // closes once its outcome is in, so no run goes on for a closed window.
    if (running_) {
        // startRun's follow-up reads this flag and repeats the close. The test above is on
        // running_ and not on run_, since running_ stays true until the outcome has been taken up
        // by this window.
        closeAsked_ = true;
        run_.requestStop();
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void frmMaintain::setRunning(bool on) {
    // Override cursors stack, so a second call with the same value would push or pop one too many.
    // Leaving early keeps each set matched by one restore.
    if (on == running_) return;
    running_ = on;
    // All three buttons go off together because the window has a single run_ to hold a run, stop
    // it and wait for it.
    for (QPushButton* b : {cmdExport, cmdImport, CmdDel}) b->setEnabled(!on);
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

// Runs `job` in the background and then passes its result to `then` on the window's side. `job`
// must not touch widgets; `then` may, and may also call startRun again, as the deletion does after
// its question. Callers test running_ first, since a second start would overwrite run_ while it is
// still in use.
template <class Job, class Then>
void frmMaintain::startRun(Job job, Then then) {
    setRunning(true);
    run_ = kva::runQuery(std::move(job), this, [this, then](auto result) mutable {
        // Comes before `then`, so that message boxes open without the wait cursor and a run
        // started inside `then` sets running_ afresh instead of having it cleared afterwards.
        setRunning(false);
        then(std::move(result));
        // A close asked for meanwhile happens now, unless `then` went on
        // with a next run (which the close has already asked to stop).
        if (closeAsked_ && !running_) {
            // Cleared before closing, so the request is used up once. closeEvent now finds
            // running_ false and lets the close through.
            closeAsked_ = false;
            // Inside the main window's workspace this widget sits in a sub-window frame; closing
            // the frame takes both away, while closing the widget alone would leave the frame to
            // deal with.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
            else close();
        }
    });
}

namespace {

// The returned check holds a reference to the task, so it is good only while the job that received
// the task is running and must not be kept beyond it.
StopCheck stopOf(const kva::QueryTask& task) {
    return [&task] { return task.stopRequested(); };
}

} // namespace

// Gathers the files, asks about those that exist, and exports them in one run. One No to such a
// question drops the whole export, including files already agreed to, since nothing is written
// until all the questions are answered.
void frmMaintain::cmdExport_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    if (running_ || (!chkKeyin->isChecked() && !chkPhData->isChecked())) return;
    const std::optional<QDate> from = dpStart->value();
    // A date box without a value ends the click here, before a file is looked at.
    if (!from) return;
    const std::optional<QDate> to = dpEnd->value();
    if (!to) return;
    // One output file with the kinds of record that go into it, in writing order.
    struct File {
        QList<BulkKind> kinds;
        QString name;
    };
    QVector<File> files;
    // The order matters: leave is listed first, so it comes first in a shared file. With two jobs
    // at most, looking at files.last() is enough to find a shared name.
    const struct {
        QCheckBox* chk;
        int index;
        BulkKind kind;
    } jobs[] = {{chkKeyin, 0, BulkKind::Leave}, {chkPhData, 1, BulkKind::Corrections}};
    for (const auto& j : jobs) {
        // The name given back by exportTarget, not the typed text, is used from here on. Two boxes
        // naming the same text file, even one relatively and one in full, give a single entry
        // holding both kinds; as separate entries the second export would replace the first. Equal
        // spreadsheet names stay two entries.
        const QString name = exportTarget(txtfile[j.index]->text());
        if (!j.chk->isChecked() || name.trimmed().isEmpty()) continue;
        // Both kinds to one text file: one file, the leave lines first.
        if (!files.isEmpty() && !isSpreadsheetName(name) &&
            QFileInfo(files.last().name).absoluteFilePath() == QFileInfo(name).absoluteFilePath())
            files.last().kinds << j.kind;
        else files.push_back({{j.kind}, name});
    }
    // Every export replaces the file it writes: an existing one is asked
    // about first.
    for (const File& f : files)
        if (QFileInfo(f.name).isFile() && !kva::isDatabaseFile(f.name) &&
            kva::MsgBox(GetWord(3454).arg(f.name), kva::vbYesNo | kva::vbQuestion, GetWord(402), this) != kva::vbYes)
            return;
    struct Run {
        qint64 rows = 0;
        QStringList failures;
    };
    // The job outlives this function, so it gets copies of the dates and the file list and reads
    // no date box or path box.
    const QDate first = *from, last = *to;
    startRun(
        [files, first, last](kva::QueryTask& task) {
            Run run;
            const StopCheck stop = stopOf(task);
            for (const File& f : files) {
                const ExportOutcome out = exportRanges(task.db(), f.kinds, first, last, f.name, stop);
                // A failed file does not end the loop: its message is kept and the next file is
                // still tried.
                if (!out.ok) run.failures << out.message;
                run.rows += out.rows;
                // After a stop the remaining files are not begun.
                if (out.stopped) break;
            }
            return run;
        },
        [this](Run run) {
            // One failure is enough to show the messages in place of the success text, even when
            // another file was written; the row total is then not shown.
            if (!run.failures.isEmpty()) {
                kva::MsgBox(run.failures.join(QStringLiteral("\r\n\r\n")), kva::vbCritical, GetWord(402), this);
                return;
            }
            kva::MsgBox(GetWord(1000) + QStringLiteral("\r\n") + GetWord(3447).arg(run.rows), kva::vbOKOnly,
                        QString(), this);
        });
}

// Imports the ticked files in one run, leave before corrections. Held cuts are settled for all the
// chosen files before the run starts, so a refusal on the second file also keeps the first from
// being read.
void frmMaintain::cmdImport_Click() {
    if (running_ || (!chkKeyin2->isChecked() && !chkPhData2->isChecked())) return;
    struct File {
        BulkKind kind;
        QString name;
        bool sheet = false;
        QString sheetName;
    };
    QVector<File> files;
    const struct {
        QCheckBox* chk;
        int index;
        BulkKind kind;
    } jobs[] = {{chkKeyin2, 2, BulkKind::Leave}, {chkPhData2, 3, BulkKind::Corrections}};
    for (const auto& j : jobs) {
        const QString name = txtfile[j.index]->text();
        if (!j.chk->isChecked() || name.trimmed().isEmpty()) continue;
        const bool sheet = isSpreadsheetName(name);
        // The worksheet name is taken only for a spreadsheet; for a text file whatever stands in
        // the list is ignored. An empty name is let through here and dealt with in the job, so it
        // does not hold up the other file.
        files.push_back({j.kind, name, sheet, sheet ? cmbWorksheets[j.index]->currentText().trimmed() : QString()});
    }
    // A run of an import that a crash cut, held with its rows at the start,
    // is decided on first: run again over those rows, it would store them
    // a second time.
    for (const File& f : files)
        if (!kva::settleHeldCuts(kva::db::connection(), f.kind == BulkKind::Leave ? kLeaveImportRoad : kCorrectionImportRoad,
                                 QString(), this))
            return;
    // What became of one file. With noSheet set, `out` keeps its defaults and is not looked at in
    // the report.
    struct Step {
        QString name;
        bool noSheet = false;  // a workbook without a worksheet named: refused, nothing read
        ImportOutcome out;
    };
    startRun(
        [files](kva::QueryTask& task) {
            QVector<Step> steps;
            const StopCheck stop = stopOf(task);
            for (const File& f : files) {
                Step s;
                s.name = f.name;
                if (f.sheet && f.sheetName.isEmpty()) s.noSheet = true;
                else if (f.sheet) s.out = importSheet(task.db(), f.kind, f.name.trimmed(), f.sheetName, stop);
                else s.out = importText(task.db(), f.kind, f.name, stop);
                steps.push_back(s);
                // The stopped file's step is already in the list, so what it did is still
                // reported; the files after it are not begun.
                if (s.out.stopped) break;
            }
            return steps;
        },
        [this](QVector<Step> steps) {
            // Stays true when no file lacked a worksheet name, failed or had a row rejected. It
            // decides between the information box with its success text and the warning box with
            // the bare report.
            bool clean = true;
            QStringList report;
            for (const Step& s : steps) {
                if (s.noSheet) {
                    clean = false;
                    report << GetWord(1544);
                    continue;
                }
                const ImportOutcome& out = s.out;
                if (!out.ok) {
                    clean = false;
                    report << out.message;
                    continue;
                }
                // Rejected rows turn the box into a warning, but the file's line still gives both
                // its added and its rejected count.
                if (out.rejected > 0) clean = false;
                QString part = s.name.trimmed() + QStringLiteral(": ") + GetWord(3438).arg(out.added).arg(out.rejected);
                // The box shows the first ones; the outcome names them all.
                constexpr qsizetype kShown = 100;
                for (const QString& r : out.rejections.mid(0, kShown)) part += QStringLiteral("\r\n") + r;
                // The dots mean that more rows were rejected than are listed. With 250 rejected
                // and all named, 100 are shown and 250 > 100 adds them; with 3 rejected and 3
                // named, 3 > 3 does not. If the outcome names only 2 of 3, the dots appear as
                // well.
                if (out.rejected > std::min(kShown, out.rejections.size())) part += QStringLiteral("\r\n...");
                report << part;
            }
            // Done whatever the result, because one file may have been stored although the other
            // failed, and before the box, so the lists behind it are already current.
            refreshLists();
            if (clean)
                kva::MsgBox(GetWord(937) + (report.isEmpty() ? QString()
                                                             : QStringLiteral("\r\n") + report.join(QStringLiteral("\r\n"))),
                            kva::vbInformation, GetWord(402), this);
            else
                kva::MsgBox(report.join(QStringLiteral("\r\n\r\n")), kva::vbExclamation, GetWord(402), this);
        });
}

// ---- deletion ----

bool frmMaintain::isMarked(int row) const {
    const QTableWidgetItem* item = FgEmp->item(row, 0);
    return item && item->data(Qt::UserRole).toBool();
}

void frmMaintain::FgEmp_Click(int row) {
    const bool mark = !isMarked(row);
    // With selection switched off the table paints no highlight itself, so a marked row is given
    // the palette's highlight colour by hand, and plain white and black when the mark goes.
    const QPalette pal = FgEmp->palette();
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* item = FgEmp->item(row, c);
        if (!item) continue;
        // Written to the three cells alike, though isMarked reads the first one only.
        item->setData(Qt::UserRole, mark);
        item->setBackground(mark ? pal.color(QPalette::Highlight) : kWhite);
        item->setForeground(mark ? kWhite : QColor(Qt::black));
    }
}

// Deletes in two runs: the first counts the rows the request covers, the second deletes them once
// the operator has said Yes to those numbers. Neither a count that fails nor a close asked for
// during the count leads to the question.
void frmMaintain::CmdDel_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    if (running_) return;
    const std::optional<QDate> first = dpStart2->value();
    if (!first) return;
    const std::optional<QDate> last = dpEnd2->value();
    if (!last) return;
    // Filled once and then copied into both runs and the question, so what is deleted is what was
    // asked about, even if a box or mark has changed in between.
    RangeRequest r;
    r.first = *first;
    r.last = *last;
    r.leave = chkDelKeyin->isChecked();
    r.corrections = chkDelPhData->isChecked();
    r.allCards = chkDelAll->isChecked();
    // Marked cards are collected whether or not chkDelAll is ticked; the request carries both.
    for (int row = 0; row < FgEmp->rowCount(); ++row)
        if (isMarked(row)) r.cards << FgEmp->item(row, 0)->text();
    // A non-empty reason is the text to show; the range is refused before a run is started.
    if (const QString why = rangeRefusal(r.first, r.last); !why.isEmpty()) {
        kva::MsgBox(why, kva::vbExclamation, GetWord(907), this);
        return;
    }
    // Serves both runs: the counting fills it with the rows found, the deletion with the rows
    // removed.
    struct Counted {
        bool ok = false;
        RangeCounts counts;
        QString error;
    };
    // The question counts the rows first; the deletion is a second run.
    startRun(
        [r](kva::QueryTask& task) {
            Counted c;
            c.ok = countRange(task.db(), r, &c.counts, &c.error, stopOf(task));
            return c;
        },
        [this, r](Counted c) {
            if (closeAsked_) return;  // closing: nothing is asked, nothing deleted
            if (!c.ok) {
                kva::MsgBox(GetWord(3449) + QStringLiteral("\r\n") + c.error, kva::vbCritical, GetWord(907), this);
                return;
            }
            // The two dates go in through one arg call and fill the two lowest place markers; the
            // leave count and the corrections count then take the next two, in that order.
            const QString question = GetWord(3434)
                                         .arg(r.first.toString(QStringLiteral("yyyy/MM/dd")),
                                              r.last.toString(QStringLiteral("yyyy/MM/dd")))
                                         .arg(c.counts.leave)
                                         .arg(c.counts.corrections);
            if (kva::MsgBox(question, kva::vbYesNo | kva::vbExclamation, GetWord(907), this) != kva::vbYes) return;
            // Started from inside the first run's follow-up, where running_ is already false
            // again. It turns true here, so the outer follow-up leaves a pending close to this
            // run's own follow-up.
            startRun(
                [r](kva::QueryTask& task) {
                    Counted d;
                    // The final message takes its numbers from this call, not from the earlier
                    // count; the runs are separate, so rows may have come or gone while the
                    // question stood open.
                    d.ok = deleteRange(task.db(), r, &d.counts, &d.error, stopOf(task));
                    return d;
                },
                [this](Counted d) {
                    if (!d.ok) {
                        // Chunks committed before the failure stay deleted: say what went.
                        const bool some = d.counts.leave > 0 || d.counts.corrections > 0;
                        // With nothing deleted the lists are still right and are not read again.
                        if (some) refreshLists();
                        kva::MsgBox((some ? GetWord(3458).arg(d.counts.leave).arg(d.counts.corrections)
                                          : GetWord(3449)) +
                                        QStringLiteral("\r\n") + d.error,
                                    kva::vbCritical, GetWord(907), this);
                        return;
                    }
                    refreshLists();
                    kva::MsgBox(GetWord(931) + QStringLiteral("\r\n") +
                                    GetWord(3435).arg(d.counts.leave).arg(d.counts.corrections),
                                kva::vbInformation, GetWord(402), this);
                });
        });
}

// Reads again the shared sets that an import or deletion may have changed. A set that is not open
// is left alone, and the leave window redraws a list only if its set was read successfully and the
// window is there. AccessRs is read again without a redraw.
void frmMaintain::refreshLists() {
    Shell& s = main_.shell();
    Screen* leave = main_.openScreen(QString::fromLatin1(kLeaveWindow));
    if (s.VactionRs.isOpen() && s.VactionRs.Requery() && leave) leave->QryVdata();
    if (s.PatchRs.isOpen() && s.PatchRs.Requery() && leave) leave->QryPatchSlideData();
    if (s.AccessRs.isOpen()) s.AccessRs.Requery();
}

} // namespace tc
