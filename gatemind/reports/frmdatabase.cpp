/*
 * Runs the three tabs of the database window: purging and compaction, moving tables to and from
 * files, and exporting or re-importing event records. Each tab has its own RecordJob and stop
 * button under the same index, but start() lets only one job run at a time. A click handler checks
 * its input, copies what the job needs and starts it; the job body returns an outcome, and a
 * second callback shows it and may close the window. Table runs go through runTables(), which can
 * repeat itself once for older files found damaged.
 */
#include "gatemind/reports/frmdatabase.h"
#include "common/ui/dateedit.h"

#include "common/codepage.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/compaction.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/records/mdbsource.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/tabletext.h"
#include "gatemind/reports/rangecontrols.h"
#include "gatemind/reports/recordfilewords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/heldcuts.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "platform/ui/filedialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

namespace {

// "Text (.txt)|*.txt|All(*.*)|*.*" as a Qt filter.
QString qtFilter(const QString& filter) {
    // The text splits into pairs of caption and pattern, so the example becomes "Text (.txt)
    // (*.txt);;All(*.*) (*.*)". Patterns separated by semicolons are separated by blanks for Qt. A
    // text without a bar has no pair and passes through as it is; an odd part left at the end of a
    // longer list is dropped.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    if (parts.size() == 1) out << parts[0];
    return out.join(QStringLiteral(";;"));
}

// One table of a tab-1 run: ours, the file, its caption.
struct TableWork {
    QString table, path;
    int word = 0;
};

// What one table of a tab-1 run did.
struct TableStep {
    // kind decides which outcome is filled: conversion for Convert, text for the other two. ok(),
    // stopped() and heldBack() make that choice, so callers can judge a step without looking at
    // kind; reading the other outcome directly would give only its default values.
    enum Kind { Export, Import, Convert } kind = Export;
    int word = 0;     // the table's caption
    size_t item = 0;  // its place in the run's list of tables
    TableTextOutcome text;
    ConversionOutcome conversion;
    bool ok() const { return kind == Convert ? conversion.ok : text.ok; }
    bool stopped() const { return kind == Convert ? conversion.stopped : text.stopped; }
    bool heldBack() const { return kind == Convert && conversion.heldBack; }
};
using TableRun = std::vector<TableStep>;

// ok starts as true because cmdOK_Click() passes a fresh PurgeRun to its finish step when there is
// nothing to purge, and because the clearing step runs only while ok holds.
struct PurgeRun {
    bool ok = true;
    QString error;
};

// The leading newline belongs to the block, so callers can append the result without a test: no
// lines means no heading and no blank line.
QString listed(int heading, const QStringList& lines) {
    return lines.isEmpty() ? QString() : "\n" + recordWord(heading) + "\n" + lines.join(u'\n');
}

// The refused lines an import names: the first few, then how many more.
QString refusedLines(const TableTextOutcome& o) {
    constexpr int kNamed = 10;
    QStringList lines = o.notes.mid(0, kNamed);
    // The rest is counted from rejected and not from the notes, so it is right even if the notes
    // hold fewer lines than were refused. With 25 refused and 12 notes, ten are named and 15
    // counted as more.
    if (o.rejected > lines.size()) lines << recordWord(kWordMoreRefused).arg(o.rejected - lines.size());
    return listed(kWordRefusedLines, lines);
}

// What an import says of the rows it stored, on a line of its own.
QString remarkLine(const TableTextOutcome& o) { return o.remark.isEmpty() ? QString() : "\n" + o.remark; }

// The lines of a damaged older table: its name, rows read, rows declared,
// what else told the damage, and the first rows with fields that could not
// be read.
QStringList damageLines(const QList<DamagedTable>& damaged) {
    constexpr qsizetype kNamed = 10;
    QStringList lines;
    for (const DamagedTable& d : damaged) {
        lines << recordWord(kWordDamagedTable).arg(d.table).arg(d.read).arg(d.declared) +
                     (d.why.isEmpty() ? QString() : " (" + d.why + ")");
        if (d.unreadableRows == 0) continue;
        lines << recordWord(kWordUnreadableRows).arg(d.unreadableRows);
        for (const QString& row : d.unreadable.mid(0, kNamed)) lines << "  " + d.table + " " + row;
        // With 14 unreadable rows, ten are named above and this line says 4 more.
        if (d.unreadableRows > kNamed) lines << "  " + recordWord(kWordMoreRows).arg(d.unreadableRows - kNamed);
    }
    return lines;
}

// The message of one table's step, and whether it failed.
QString describe(const TableStep& s, bool* failed) {
    // The tests go from the special cases to the ordinary one: stopped, held back, failed, then
    // done. The first two count only with an empty error; with an error the step goes on to the
    // failed branch if ok() is false. *failed is set but never cleared, so one flag gathers the
    // verdict over several steps and has to start as false.
    const QString table = GetWord(s.word).trimmed();
    const QString& error = s.kind == TableStep::Convert ? s.conversion.error : s.text.error;
    // A stopped or held-back run that could not take all its rows back says
    // so as a failure.
    if (s.stopped() && error.isEmpty())
        return table + ": " + recordWord(s.kind == TableStep::Export ? kWordStopped : kWordRolledBack);
    if (s.heldBack() && error.isEmpty()) {
        *failed = true;
        return table + ": " + recordWord(kWordHeldBack) + "\n" + damageLines(s.conversion.damaged).join(u'\n');
    }
    if (!s.ok()) {
        *failed = true;
        return table + ": " + recordWord(kWordNotDone) + error +
               (s.kind == TableStep::Import ? remarkLine(s.text) + refusedLines(s.text) : QString());
    }
    switch (s.kind) {
    case TableStep::Export:
        return recordWord(kWordRowsWritten).arg(table).arg(s.text.rows) +
               (s.text.unreadable > 0 ? "\n" + recordWord(kWordCommaValues).arg(s.text.unreadable) + "\n" +
                                            s.text.notes.join(u'\n')
                                      : QString());
    case TableStep::Import:
        // What was added, what the site held already, what was refused; a
        // table whose lines are each added as they come says no held count.
        return (s.text.looksForHeld
                    ? recordWord(kWordImported).arg(table).arg(s.text.rows).arg(s.text.held).arg(s.text.rejected)
                    : recordWord(kWordImportedAdded).arg(table).arg(s.text.rows).arg(s.text.rejected)) +
               remarkLine(s.text) + refusedLines(s.text);
    case TableStep::Convert: {
        const ConversionOutcome& c = s.conversion;
        return recordWord(kWordConverted).arg(table).arg(c.added).arg(c.updated).arg(c.skipped).arg(c.rejected) +
               listed(kWordTakenDamaged, damageLines(c.damaged)) + listed(kWordRefusedLines, c.notes) +
               listed(kWordWithoutPin, c.withoutPin);
    }
    }
    return QString();
}

// PINs a conversion replaced are not on the controllers yet: the doors that
// hold those persons are named, with the offer of the upload.
void offerNewPins(frmDatabase* w, const TableRun& run) {
    // The changed cards of all conversion steps are gathered first, so the doors are looked up
    // once for the whole run. Without changed cards nothing is queried.
    QStringList cards;
    for (const TableStep& s : run)
        if (s.kind == TableStep::Convert) cards += s.conversion.pinChanged;
    if (cards.isEmpty()) return;
    QString err;
    const std::optional<cardrights::Change> change = cardrights::heldOnOlderTerms(kva::db::connection(), cards, &err);
    // A failed lookup goes to the error hook only: the conversion itself is over, and its message
    // has already been shown.
    if (!change) {
        Module1::ReportError(QString(), err, QStringLiteral("frmDatabase.offerNewPins"));
        return;
    }
    settleRightsChange(w->context, *change, w, UploadOffer{QStringLiteral("EncodeAll"), GetWord(1208), {}});
}

// Runs the tables `items` of `work` as one job of the window. A conversion
// that meets a damaged table keeps nothing of it; once the job has ended the
// operator is asked whether the rows that could be read are to be taken,
// and on yes those tables run again, taking them. `earlier`: the steps of
// the run before such a second one.
void runTables(frmDatabase* w, RecordJob& job, std::vector<TableWork> work, std::vector<size_t> items,
               TableStep::Kind kind, bool legacy, bool takeDamaged, TableRun earlier) {
    // Copied out of the window here so that the job body holds no pointer to w. If it is empty,
    // the body falls back to openMdbDatabase().
    const OldDatabaseOpener openOld = w->openOld;
    job.start(
        [work, items, kind, legacy, takeDamaged, openOld](kva::QueryTask& task) {
            TableRun run;
            const StopCheck stop = [&task] { return task.stopRequested(); };
            // The job's Stop also ends a reader of the older file that hangs.
            const OldDatabaseOpener open =
                openOld ? openOld : [&stop](const QString& path, QString* error) { return openMdbDatabase(path, error, stop); };
            const ProgressCheck progress = [&task](qint64 v, qint64 m) { task.progress(v, m); };
            for (size_t item : items) {
                const TableWork& t = work[item];
                TableStep s;
                s.kind = kind;
                s.word = t.word;
                s.item = item;
                if (kind == TableStep::Export) {
                    s.text = ExportTableText(task.db(), t.table, t.path, false, legacy, stop, progress);
                } else if (kind == TableStep::Import) {
                    // A person's card is read at the doors' card width, as
                    // their readers send it.
                    s.text = ImportTableText(task.db(), t.table, t.path, false,
                                             t.table == QLatin1String("Employee") ? kDoorsCardWidth : 0, stop, progress);
                } else {
                    std::unique_ptr<OldDatabase> old = open(t.path, &s.conversion.error);
                    // A stop while the file was being opened also leaves no database. Clearing the
                    // error makes describe() report the step as stopped; with the opener's text
                    // left in, it could be shown as a failure.
                    if (!old && stop()) {
                        s.conversion.stopped = true;
                        s.conversion.error.clear();
                    }
                    if (old)
                        s.conversion = t.table == QLatin1String("Employee")
                                           ? ConvertClerkData(task.db(), *old, 0, stop, progress, takeDamaged)
                                           : ConvertHistoryData(task.db(), *old, 0, stop, progress, takeDamaged);
                }
                // Stored before the test for the end, so the step that ends the run is reported
                // too.
                run.push_back(s);
                // A stop ends the whole run, and so does a failed export or
                // conversion; a damaged table held back does not, so one
                // question covers every table. An import that failed took
                // nothing of its file: the next file is imported all the same.
                if (s.stopped() || (!s.ok() && !s.heldBack() && kind != TableStep::Import)) break;
            }
            return run;
        },
        [w, &job, work, kind, legacy, takeDamaged, earlier](TableRun run) {
            // This run's steps take the places of the ones they repeat.
            TableRun all = earlier;
            // Matching goes by item, not by position. If items 0 and 1 ran first and only 1 was
            // held back, the repeat returns one step with item 1, which replaces all[1]. On a
            // first run earlier is empty and each step is appended.
            for (const TableStep& s : run) {
                auto same = std::find_if(all.begin(), all.end(), [&](const TableStep& e) { return e.item == s.item; });
                if (same != all.end()) *same = s;
                else all.push_back(s);
            }
            std::vector<size_t> held;
            QStringList damaged;
            for (const TableStep& s : run)
                if (s.heldBack()) {
                    held.push_back(s.item);
                    damaged += damageLines(s.conversion.damaged);
                }
            // Both conversions read the clerks of a file: one line for both.
            damaged.removeDuplicates();
            // takeDamaged bars a second question, so a run repeats once at most. No is the default
            // button, so Enter alone does not take the damaged data.
            if (!takeDamaged && !held.empty() &&
                kva::MsgBox(damaged.join(u'\n') + "\n\n" + recordWord(kWordTakeDamaged),
                            kva::vbYesNo | kva::vbQuestion | kva::vbDefaultButton2, QString(), w) == kva::vbYes) {
                // The repeat gets all as its earlier steps and reports for both runs, hence the
                // return: without it the tables held back would be announced as failed while they
                // run again.
                runTables(w, job, work, held, kind, legacy, true, all);
                return;
            }
            bool failed = false;
            QStringList text;
            for (const TableStep& s : all) text << describe(s, &failed);
            if (failed) Module1::ReportError(QString(), text.join(u' '), QStringLiteral("frmDatabase"));
            // An export with rows that will not read back as they are, and an
            // import with rows the doors may not read as stored, are told as
            // a warning, before the file or the rows are relied on.
            const bool warn = std::any_of(all.begin(), all.end(), [](const TableStep& s) {
                return (s.kind == TableStep::Export && s.text.unreadable > 0) ||
                       (s.kind == TableStep::Import && !s.text.remark.isEmpty());
            });
            kva::MsgBox(text.join(u'\n'), kva::vbOKOnly | (warn ? kva::vbExclamation : 0));
            // Offered even when another table failed, since a conversion that finished may have
            // replaced PINs all the same.
            offerNewPins(w, all);
            // A failure leaves the window open for another try with the fields as filled in. A
            // stop without an error does not count as a failure here, so it closes the window as
            // success does.
            if (!failed) w->accept();
        });
}

} // namespace

// The order matters: the stop buttons exist before the pages are built, because each build
// function puts one into its layout, and the progress bar exists before the jobs, which each
// receive it. The RecordJob, the stop button and the tab of one index belong together.
frmDatabase::frmDatabase(ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("frmDatabase"));
    setModal(true);
    setWindowTitle(GetWord(342));
    for (int i = 0; i < 3; ++i) {
        cmdstop[size_t(i)] = named<QPushButton>(this, "cmdstop");
        cmdstop[size_t(i)]->setProperty("index", i);
        cmdstop[size_t(i)]->setText(GetWord(426));
    }
    SSTab1 = named<QTabWidget>(this, "SSTab1");
    SSTab1->addTab(buildGeneral(), GetWord(343));
    SSTab1->addTab(buildTables(), GetWord(344));
    SSTab1->addTab(buildEvents(), GetWord(422));
    SSTab1->setCurrentIndex(2);
    ProgressBar1 = named<QProgressBar>(this, "ProgressBar1");
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(SSTab1);
    lay->addWidget(ProgressBar1);
    for (int i = 0; i < 3; ++i) jobs_[size_t(i)] = std::make_unique<RecordJob>(this, ProgressBar1, cmdstop[size_t(i)]);

    // Held in a member, so the file dialog can be replaced; the callers test it for empty and
    // treat an empty path as nothing chosen.
    chooseFile = [this](bool save, const QString& title, const QString& filter) {
        kva::ui::FileRequest request;
        request.action = save ? kva::ui::FileAction::Save : kva::ui::FileAction::Open;
        request.kind = QStringLiteral("tables");
        request.title = title;
        request.filter = qtFilter(filter);
        return kva::ui::chooseFile(this, request);
    };
    Module1::InitForm(this);
}

QWidget* frmDatabase::buildGeneral() {
    auto* page = new QWidget(this);
    Opclear = named<QCheckBox>(page, "Opclear");
    Opclear->setText(GetWord(345));
    // cmdOK_Click() reads this date whether or not Opclear is ticked, so it must be readable even
    // for a click that only asks for compaction.
    DTPicker1 = named<kva::DateEdit>(page, "DTPicker1");
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DTPicker1->setDate(kva::appClock().now().date());
    chkClearOriginal = named<QCheckBox>(page, "chkClearOriginal");
    chkClearOriginal->setText(GetWord(1504).trimmed());
    Opcompare = named<QCheckBox>(page, "Opcompare");
    Opcompare->setText(GetWord(348));
    const kit::OkCancelRow row = kit::okCancelRow(page);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    row.layout->insertWidget(1, cmdstop[0]);
    auto* keep = new QHBoxLayout;
    keep->addWidget(named<QLabel>(page, "Label1"));
    keep->addWidget(DTPicker1);
    keep->addWidget(named<QLabel>(page, "Label2"));
    keep->addStretch(1);
    // The labels are not kept in members, so they are fetched again by the object names given
    // above; with a name changed in one place only, findChild() would return null and be
    // dereferenced here.
    page->findChild<QLabel*>("Label1")->setText(GetWord(346));
    page->findChild<QLabel*>("Label2")->setText(GetWord(347));
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(Opclear);
    lay->addLayout(keep);
    lay->addWidget(chkClearOriginal);
    lay->addWidget(Opcompare);
    lay->addStretch(1);
    lay->addLayout(row.layout);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget* frmDatabase::buildTables() {
    auto* page = new QWidget(this);
    Opexport = named<QRadioButton>(page, "Opexport");
    Opexport->setText(GetWord(349));
    Opexport->setChecked(true);
    Opimport = named<QRadioButton>(page, "Opimport");
    Opimport->setText(GetWord(350));
    Opimold = named<QRadioButton>(page, "Opimold");
    Opimold->setText(GetWord(351));
    auto* options = new QHBoxLayout;
    options->addWidget(Opexport);
    options->addWidget(Opimport);
    options->addWidget(Opimold);
    ChkAccess = named<QCheckBox>(page, "ChkAccess");
    ChkAccess->setText(GetWord(352));
    ChkEmployee = named<QCheckBox>(page, "ChkEmployee");
    ChkEmployee->setText(GetWord(353));
    ChkDoor = named<QCheckBox>(page, "ChkDoor");
    ChkDoor->setText(GetWord(354));
    auto* grid = new QGridLayout;
    // A row's index ties its box to txtfile[i] and cmdBrower[i], and cmdYes_Click() uses the same
    // 0 and 1 for ChkAccess and ChkEmployee.
    const std::array<QCheckBox*, 3> boxes{ChkAccess, ChkEmployee, ChkDoor};
    for (int i = 0; i < 3; ++i) {
        txtfile[size_t(i)] = named<QLineEdit>(page, "txtfile");
        txtfile[size_t(i)]->setProperty("index", i);
        cmdBrower[size_t(i)] = named<QPushButton>(page, "cmdBrower");
        cmdBrower[size_t(i)]->setProperty("index", i);
        cmdBrower[size_t(i)]->setText(QStringLiteral("...."));
        auto* label = new QLabel(GetWord(448), page);
        grid->addWidget(boxes[size_t(i)], i, 0);
        grid->addWidget(label, i, 1);
        grid->addWidget(txtfile[size_t(i)], i, 2);
        grid->addWidget(cmdBrower[size_t(i)], i, 3);
        connect(cmdBrower[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdBrower_Click(i); });
        // The third row is built and then hidden, so its array slots hold real widgets;
        // cmdYes_Click() does not look at it.
        if (i == 2)
            for (QWidget* w : std::initializer_list<QWidget*>{ChkDoor, label, txtfile[2], cmdBrower[2]}) w->hide();
    }
    // The tick is passed to every table run but reaches only ExportTableText(); imports and
    // conversions do not use it.
    chkLegacy = named<QCheckBox>(page, "chkLegacy");
    chkLegacy->setText(recordWord(kWordLegacyFile).arg(kva::legacyCodePage()));
    cmdYes = named<QPushButton>(page, "cmdYes");
    cmdYes->setText(GetWord(112));
    cmdNO = named<QPushButton>(page, "cmdNO");
    cmdNO->setText(GetWord(113));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdstop[1]);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNO);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(options);
    lay->addLayout(grid);
    lay->addWidget(chkLegacy);
    lay->addStretch(1);
    lay->addLayout(buttons);
    connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
    connect(cmdNO, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget* frmDatabase::buildEvents() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout;
    const RangeControls range = RangeControls::build(page, grid);
    opDate = range.opDate;
    DTPDate = range.DTPDate;
    opPeriod = range.opPeriod;
    DTPStart = range.DTPStart;
    DTPEnd = range.DTPEnd;
    txtfile[3] = named<QLineEdit>(page, "txtfile");
    txtfile[3]->setProperty("index", 3);
    cmdBrower[3] = named<QPushButton>(page, "cmdBrower");
    cmdBrower[3]->setProperty("index", 3);
    cmdBrower[3]->setText(QStringLiteral("...."));
    ChkDBUseFormat = named<QCheckBox>(page, "ChkDBUseFormat");
    ChkDBUseFormat->setText(GetWord(1338));
    ChkDBUseFormat->setChecked(settings_.DBUseFormat);
    // Hidden, yet still the carrier of the setting: it is loaded from DBUseFormat above and
    // written back by cmdSure_Click(), so the operator's export hands the stored value through.
    ChkDBUseFormat->hide();
    cmdOriginFormat = named<QPushButton>(page, "cmdOriginFormat");
    cmdOriginFormat->setText(GetWord(1368));
    cmdSure = named<QPushButton>(page, "cmdSure");
    cmdSure->setText(GetWord(112));
    cmdNotSure = named<QPushButton>(page, "cmdNotSure");
    cmdNotSure->setText(GetWord(113));
    grid->addWidget(new QLabel(GetWord(448), page), 2, 0);
    grid->addWidget(txtfile[3], 2, 1, 1, 3);
    grid->addWidget(cmdBrower[3], 2, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdOriginFormat);
    buttons->addStretch(1);
    buttons->addWidget(cmdstop[2]);
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdNotSure);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(grid);
    lay->addStretch(1);
    lay->addLayout(buttons);
    connect(opDate, &QRadioButton::clicked, this, [this] { DTPDate->setEnabled(true); });
    connect(opPeriod, &QRadioButton::clicked, this, [this] {
        DTPStart->setEnabled(true);
        DTPEnd->setEnabled(true);
    });
    connect(cmdBrower[3], &QPushButton::clicked, this, [this] { cmdBrower_Click(3); });
    connect(cmdSure, &QPushButton::clicked, this, [this] { cmdSure_Click(); });
    connect(cmdOriginFormat, &QPushButton::clicked, this, [this] { cmdOriginFormat_Click(); });
    connect(cmdNotSure, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void frmDatabase::showModal(ConsoleSettings& settings, QWidget* parent, LinkObserver* live,
                            const WindowContext& ctx) {
    frmDatabase dlg(settings, parent);
    // Set between construction and exec(), since the constructor takes neither. liveSwipes goes to
    // the re-import and context to the upload offer; the observer is held as a plain pointer and
    // must outlive this call.
    dlg.liveSwipes = live;
    dlg.context = ctx;
    dlg.exec();
}

bool frmDatabase::busy() const {
    for (const auto& j : jobs_)
        if (j->running()) return true;
    return false;
}

bool frmDatabase::start(int) {
    // The index is not used: a running job on one tab blocks the other two as well, which fits the
    // progress bar they share. On false the operator has been told, and the handler just returns.
    if (!busy()) return true;
    kva::MsgBox(recordWord(kWordBusy), kva::vbOKOnly);
    return false;
}

void frmDatabase::reject() {
    // A running job ends first; the window closes once it has.
    if (busy()) {
        // QDialog also sends Escape and the title bar's close button through reject(), so closing
        // during a job only asks for a stop. The window has to survive until the job ends, as the
        // job's closing callback may use it.
        for (const auto& j : jobs_) j->requestStop();
        return;
    }
    QDialog::reject();
}

void frmDatabase::cmdBrower_Click(int index) {
    // Index 3 belongs to the events tab, where a path is chosen only for export; the other indexes
    // follow the option on the tables tab. The flag also picks between a save and an open dialog.
    const bool exportFile = index == 3 || Opexport->isChecked();
    QString title = GetWord(exportFile ? 376 : 248);
    // Only a conversion, which is what remains when neither export nor import is ticked, asks for
    // an *.mdb file.
    QString filter = (exportFile || Opimport->isChecked()) ? GetWord(375) : QStringLiteral("*.mdb|*.mdb");
    const QString path = chooseFile ? chooseFile(exportFile, title, filter) : QString();
    if (!path.isEmpty()) txtfile[size_t(index)]->setText(path);
}

void frmDatabase::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    const std::optional<QDate> keepFrom = DTPicker1->value();
    if (!keepFrom) return;
    if (!start(0)) return;
    // The ticks are copied now, so a change in the window during the job does not alter what it
    // does or reports.
    const bool purge = Opclear->isChecked();
    const bool clearAll = chkClearOriginal->isChecked();
    const bool compact = Opcompare->isChecked();
    auto finish = [this, purge, clearAll, compact](const PurgeRun& r) {
        // A failed purge ends here, before the compaction request is written, and the window stays
        // open.
        if (!r.ok) {
            Module1::ReportError(QString(), r.error, QStringLiteral("frmDatabase"));
            kva::MsgBox(GetWord(299) + r.error, kva::vbOKOnly);
            return;
        }
        QString text;
        if (purge || clearAll) text = GetWord(377);
        // The request is written only when it is asked for.
        if (compact) {
            SetCompactRequested(true);
            if (!text.isEmpty()) text += u'\r';
            text += GetWord(378);
        }
        if (!text.isEmpty()) kva::MsgBox(text, kva::vbOKOnly);
        accept();
    };
    if (!purge && !clearAll) {
        finish(PurgeRun{});
        return;
    }
    jobs_[0]->start(
        [purge, clearAll, keepFrom = *keepFrom](kva::QueryTask& task) {
            PurgeRun r;
            // Clearing starts only if the purge did not fail. With Opclear unticked r.ok is still
            // true from its default, so chkClearOriginal works alone as well.
            if (purge) r.ok = PurgeRecords(task.db(), keepFrom, nullptr, &r.error);
            if (r.ok && clearAll) r.ok = ClearHistory(task.db(), &r.error);
            return r;
        },
        finish);
}

void frmDatabase::cmdYes_Click() {
    if (!start(1)) return;
    // index is the slot in txtfile, table the name that the table functions and the check for held
    // runs receive, word the caption used in messages.
    struct Pick {
        QCheckBox* box;
        int index;
        const char* table;
        int word;
    };
    const Pick access{ChkAccess, 0, "Access", 352};
    const Pick employee{ChkEmployee, 1, "Employee", 353};
    const TableStep::Kind kind =
        Opexport->isChecked() ? TableStep::Export : Opimport->isChecked() ? TableStep::Import : TableStep::Convert;
    // People before their records when converting; the table order otherwise.
    const std::vector<Pick> order = kind == TableStep::Convert ? std::vector<Pick>{employee, access}
                                                               : std::vector<Pick>{access, employee};
    std::vector<TableWork> work;
    for (const Pick& p : order) {
        if (!p.box->isChecked()) continue;
        // One empty path stops everything: the paths of all ticked tables are gathered before the
        // job starts, so no table is processed while another still lacks its file.
        const QString path = txtfile[size_t(p.index)]->text().trimmed();
        if (path.isEmpty()) {
            kva::MsgBox(GetWord(427), kva::vbOKOnly);
            txtfile[size_t(p.index)]->setFocus();
            return;
        }
        work.push_back({QString::fromLatin1(p.table), path, p.word});
    }
    if (work.empty()) {
        accept();
        return;
    }
    // A run of an import that a crash cut, held with its rows at the start,
    // is decided on first: run again over those rows, it would store them
    // a second time.
    for (const TableWork& t : work) {
        // An export and a conversion of Employee have no such road, so nullptr skips the check for
        // them. If the check returns false for one table, the whole run is given up before it
        // begins.
        const char* road = kind == TableStep::Import ? kTableImportRoad
                           : kind == TableStep::Convert && t.table == QLatin1String("Access") ? kRecordConversionRoad
                                                                                               : nullptr;
        if (road && !kva::settleHeldCuts(kva::db::connection(), QString::fromLatin1(road), t.table, this)) return;
    }
    std::vector<size_t> items(work.size());
    std::iota(items.begin(), items.end(), size_t(0));
    // On this first run takeDamaged is false and there are no earlier steps. Only runTables()
    // itself passes other values, after the operator has agreed.
    runTables(this, *jobs_[1], std::move(work), std::move(items), kind, chkLegacy->isChecked(), false, {});
}

void frmDatabase::cmdSure_Click() {
    if (!start(2)) return;
    const QString path = txtfile[3]->text().trimmed();
    if (path.isEmpty()) {
        kva::MsgBox(GetWord(427), kva::vbOKOnly);
        txtfile[3]->setFocus();
        return;
    }
    RangeControls controls{opDate, DTPDate, opPeriod, DTPStart, DTPEnd};
    if (!controls.ticked()) {
        kva::MsgBox(recordWord(kWordChooseRange), kva::vbOKOnly);
        return;
    }
    const std::optional<RecordRange> chosen = controls.chosen();
    if (!chosen) return;
    const RecordRange range = *chosen;
    // The setting is saved before the job starts and so stays saved when the export fails or is
    // stopped.
    settings_.DBUseFormat = ChkDBUseFormat->isChecked();
    settings_.saveKey(QStringLiteral("DBUseFormat"));
    jobs_[2]->start(
        [path, range](kva::QueryTask& task) {
            return ExportEvents(task.db(), path, range, [&task] { return task.stopRequested(); });
        },
        [this](ExportOutcome o) {
            // Three endings: failure and stop leave the window open, completion closes it. ok is
            // tested first, so the stopped text with its row count appears only for a run without
            // an error.
            if (!o.ok) {
                Module1::ReportError(QString(), o.error, QStringLiteral("frmDatabase"));
                kva::MsgBox(recordWord(kWordNotDone) + o.error, kva::vbOKOnly);
                return;
            }
            if (o.stopped) {
                kva::MsgBox(recordWord(kWordStopped) + "\n" + recordWord(kWordRowsWritten).arg(GetWord(422)).arg(o.rows),
                            kva::vbOKOnly);
                return;
            }
            accept();
        });
}

void frmDatabase::cmdOriginFormat_Click() {
    if (!start(2)) return;
    const QString path = chooseFile ? chooseFile(false, GetWord(248), GetWord(375)) : QString();
    if (path.isEmpty()) return;
    // The swipe settings are taken as a snapshot before the job starts, so its body does not read
    // settings_.
    const SwipeSettings swipes = SwipeSettings::fromSettings(settings_);
    jobs_[2]->start(
        [path, swipes, live = liveSwipes](kva::QueryTask& task) {
            return ReimportRawRecords(
                path, swipes, [&task] { return task.stopRequested(); },
                [&task](qint64 v, qint64 m) { task.progress(v, m); }, live);
        },
        [](ReimportOutcome o) {
            if (!o.ok) {
                Module1::ReportError(QString(), o.error, QStringLiteral("frmDatabase"));
                kva::MsgBox(recordWord(kWordNotDone) + o.error, kva::vbOKOnly);
                return;
            }
            QString text = QStringLiteral("共匯入%1筆,").arg(o.stored) + GetWord(1367);
            // Later findings are put in front: with both present the message starts with the stop,
            // then the line it went on after, then the count. Refused and already held records
            // follow behind. There is no accept() here, so the window stays open afterwards.
            if (o.wentOnAfterLine > 0)
                text = recordWord(kWordWentOn).arg(o.wentOnAfterLine).arg(o.earlierStored) + "\n" + text;
            if (o.stopped) text = recordWord(kWordStopped) + "\n" + text;
            if (o.rejected) text += "\n" + recordWord(kWordRejectedRecords).arg(o.rejected);
            text += listed(kWordRefusedLines, o.rejectedLines);
            if (o.held) text += "\n" + recordWord(kWordAlreadyHeld).arg(o.held) + "\n" + o.heldLines.join(u'\n');
            kva::MsgBox(text, kva::vbOKOnly);
        });
}

} // namespace gm::reports
