/*
 * Shows the employees as a searchable list and starts from it the editing, deleting, printing,
 * exporting, uploading and the collecting of cards at a reader. EmpGridRefresh fills the list and
 * keeps its query in gridSql_ and gridValues_, so a refresh and an export repeat the same query.
 * Two command tables tie each menu item's name to its caption and, through buildCommands, to its
 * handler. An edit or a deletion is stored first, then the list is read again, and then the doors
 * are settled. A collection runs as a job on the link; the window steers it through the AddCardOn
 * flag and learns of its end by a queued call.
 */
#include "gatemind/personnel/frmemployee.h"

#include "common/recordset.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/personnel/employeerecord.h"
#include "gatemind/personnel/frmempedit.h"
#include "gatemind/personnel/personnelwords.h"
#include "gatemind/windows/blockrange.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/ui/filedialog.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm {

namespace Module1 {
// One flag for the whole program: the window raises it to start a collection and lowers it to stop
// one, and the running job is handed a reference to it. It is atomic because window and job both
// use it while the job runs.
std::atomic<bool>& AddCardOn() {
    static std::atomic<bool> on{false};
    return on;
}
} // namespace Module1

namespace personnel {

namespace {

using Module1::GetWord;
using kit::named;

// Holds the opener registered through setPersonInquiryOpener. Until one is set it is empty, and
// mnuInquery_Click tells the operator through notYet instead.
EmployeeDialogOpener& inquiryOpener() {
    static EmployeeDialogOpener o;
    return o;
}
EmployeeDialogOpener& searchOpener() {
    static EmployeeDialogOpener o;
    return o;
}

// The grid's headings by the query's column names.
int headingWord(const QString& column) {
    // The keys are lower case because the column name is lowered before the lookup. An unknown
    // column gives 0, and EmpGridRefresh then shows the column's own name.
    static const QHash<QString, int> words = {{"name", 190}, {"empid", 193}, {"department", 469}, {"id", 191}};
    return words.value(column.toLower());
}

// Menu items: name, caption word, toolbar key.
struct Command {
    const char* name;
    int word;
    // Null for a command that stands only in the menu; SetCaptions then looks for no button.
    const char* toolKey;
};
const Command kPersonMenu[] = {{"mnuAddNew", 122, "add"},     {"mnuEdit", 124, "edit"},
                               {"mnuDelete", 123, "delete"},  {"mnuInquery", 152, "query"},
                               {"mnuSearch", 1383, "Search"}, {"mnuPrint", 268, "print"},
                               {"mnuExport", 349, "export"}};
// The last entry takes its word from cardrights, unlike the others, which is why SetCaptions reads
// the menu captions through cardRightsWord.
const Command kUploadMenu[] = {{"mnuEncode", 327, "Encode"},
                               {"mnuEncodeAll", 1208, nullptr},
                               {"mnuDelEncode", 1313, nullptr},
                               {"mnuBlockID", 1346, nullptr},
                               {"mnuDelOwed", cardrights::kWordOwedCommand, nullptr}};

// The single person's upload reads the employee at rsEmployee's cursor.
void aimUploadAt(const QString& id) {
    // The recordset is opened if it is not open yet, and its cursor goes back to the first row
    // before Find, so the search does not depend on where earlier work left it. The card is also
    // set through setEncodeID, even if the recordset could not be opened.
    DataKVA& dk = DataKVA::instance();
    if (dk.rsEmployee.isOpen() || dk.Employee()) {
        dk.rsEmployee.MoveFirst();
        dk.rsEmployee.Find(QStringLiteral("ID"), id);
    }
    Module1::setEncodeID(id);
}

// Stored column widths are pixels times 15: the default of 1440 gives 96 pixels. EmpGridRefresh
// divides by it and done multiplies, so both must use the same factor.
constexpr int kTwips = 15;

} // namespace

void setPersonInquiryOpener(EmployeeDialogOpener opener) { inquiryOpener() = std::move(opener); }
void setEmployeeSearchOpener(EmployeeDialogOpener opener) { searchOpener() = std::move(opener); }

frmEmployee::frmEmployee(const WindowContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ctx_(ctx) {
    setObjectName(QStringLiteral("frmEmployee"));
    setModal(true);
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    txtSearch = named<QLineEdit>(this, "txtSearch");
    txtSearch->setClearButtonEnabled(true);
    lblSearchCap = named<QLabel>(this, "lblSearchCap");
    kit::capSearchText(txtSearch, lblSearchCap);
    DataGrid1 = named<QTableView>(this, "DataGrid1");
    model_ = new QStandardItemModel(this);
    DataGrid1->setModel(model_);
    DataGrid1->setSortingEnabled(true);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The cells cannot be typed in; a change goes through the editor, where it is checked.
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->verticalHeader()->hide();
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    // The filter sees Enter and Delete before the table does, so both keys can run commands.
    DataGrid1->installEventFilter(this);
    ProgressBar1 = named<QProgressBar>(this, "ProgressBar1");
    ProgressBar1->hide();
    StatusBar1 = named<QStatusBar>(this, "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    lblDoor = named<QLabel>(this, "lblDoor");
    cboDoor = named<QComboBox>(this, "cboDoor");
    lblDoor->setBuddy(cboDoor);
    cmdAddCard = named<QPushButton>(this, "cmdAddCard");
    cmdStopCard = named<QPushButton>(this, "cmdStopCard");
    cmdStopCard->setEnabled(false);
    cmdClose = named<QPushButton>(this, "cmdClose");
    // In a dialog, Enter can press an auto-default button. Taking Close out of that keeps Enter in
    // the search box from closing the window through it.
    cmdClose->setAutoDefault(false);
    enrolTimer_ = new QTimer(this);
    // The interval is two seconds. The timer only starts with a collection, in cmdAddCard_Click,
    // and enrolmentEnded stops it.
    enrolTimer_->setInterval(2000);
    buildCommands();

    auto* enrol = new QHBoxLayout;
    enrol->addWidget(lblDoor);
    enrol->addWidget(cboDoor, 1);
    enrol->addWidget(cmdAddCard);
    enrol->addWidget(cmdStopCard);
    enrol->addStretch();
    enrol->addWidget(cmdClose);
    auto* lay = new QVBoxLayout(this);
    lay->setMenuBar(MenuBar1);
    lay->addWidget(Toolbar1);
    lay->addWidget(txtSearch);
    lay->addWidget(lblSearchCap);
    lay->addWidget(DataGrid1, 1);
    lay->addWidget(ProgressBar1);
    lay->addLayout(enrol);
    lay->addWidget(StatusBar1);

    // The list is queried again at each change of the text, and emptying the box brings back the
    // default list. The typed text travels in g.values where the query needs it, so both parts
    // must be handed on together.
    connect(txtSearch, &QLineEdit::textChanged, this, [this](const QString& t) {
        const GridQuery g = employeeQuery(t);
        EmpGridRefresh(g.sql, g.values);
    });
    connect(DataGrid1, &QTableView::doubleClicked, this, [this] { mnuEdit_Click(); });
    connect(cmdAddCard, &QPushButton::clicked, this, [this] { cmdAddCard_Click(); });
    connect(cmdStopCard, &QPushButton::clicked, this, [this] { cmdStopCard_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { accept(); });
    // New cards show while the collection runs.
    connect(enrolTimer_, &QTimer::timeout, this, [this] { refreshKeepingView(); });

    resize(720, 520);
    Module1::InitForm(this);
    // Captions come after buildCommands, because SetCaptions finds the actions by name and uses
    // them without a null check.
    SetCaptions();
    fillDoors();
    EmpGridRefresh();
}

// done lowers the flag on an ordinary close; this covers a window destroyed without passing
// through done. The job itself may go on for a while and reaches the window only through a
// QPointer.
frmEmployee::~frmEmployee() {
    // A collection run of this window ends with it.
    if (collecting_) Module1::AddCardOn().store(false);
}

void frmEmployee::showModal(const WindowContext& ctx, QWidget* parent) {
    frmEmployee w(ctx, parent);
    w.exec();
}

// Finds the action by its object name and gives null for an unknown one, so a name used here must
// stand in the command tables or be one of the two menus.
QAction* frmEmployee::item(const QString& name) const { return findChild<QAction*>(name); }

QAction* frmEmployee::toolButton(const QString& key) const {
    return Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + key);
}

void frmEmployee::buildCommands() {
    // The keys must match the names in kPersonMenu and kUploadMenu, since the name is the only tie
    // between an entry and its handler.
    const QHash<QString, std::function<void()>> run = {
        {"mnuAddNew", [this] { mnuAddNew_Click(); }},       {"mnuEdit", [this] { mnuEdit_Click(); }},
        {"mnuDelete", [this] { mnuDelete_Click(); }},       {"mnuInquery", [this] { mnuInquery_Click(); }},
        {"mnuSearch", [this] { mnuSearch_Click(); }},       {"mnuPrint", [this] { mnuPrint_Click(); }},
        {"mnuExport", [this] { mnuExport_Click(); }},       {"mnuEncode", [this] { mnuEncode_Click(); }},
        {"mnuEncodeAll", [this] { mnuEncodeAll_Click(); }}, {"mnuDelEncode", [this] { mnuDelEncode_Click(); }},
        {"mnuBlockID", [this] { mnuBlockID_Click(); }},
        // Deletions owed for cards that left the site, this list's or no longer in it.
        {"mnuDelOwed",
         [this] {
             // The offer opens if deletions are owed or due; only when both counts are 0 does the
             // operator get the message instead.
             const QSqlDatabase db = kva::db::connection();
             if (cardrights::owedCount(db) == 0 && cardrights::dueCount(db) == 0)
                 kva::MsgBox(cardrights::cardRightsWord(cardrights::kWordNothingOwed), kva::vbInformation,
                             windowTitle(), this);
             else offerOwedDeletions(ctx_, this);
         }},
    };
    // The parameter is generic so that each table arrives as an array with its length, which
    // differs between the two.
    auto menu = [&](const char* name, const auto& commands) {
        kit::addCommandMenu(MenuBar1, Toolbar1, name, commands, run, this);
    };
    menu("mnuPerson", kPersonMenu);
    menu("mnuUpload", kUploadMenu);
    // The shortcuts can be set only now, since the actions are created by the two menu calls
    // above.
    item(QStringLiteral("mnuAddNew"))->setShortcut(QKeySequence::New);
    item(QStringLiteral("mnuPrint"))->setShortcut(QKeySequence::Print);
    item(QStringLiteral("mnuSearch"))->setShortcut(QKeySequence::Find);
}

void frmEmployee::SetCaptions() {
    setWindowTitle(GetWord(164).trimmed());
    item(QStringLiteral("mnuPerson"))->setText(GetWord(353));
    item(QStringLiteral("mnuUpload"))->setText(GetWord(1203));
    auto captions = [this](const auto& commands) {
        for (const Command& c : commands) {
            // Menu captions go through cardRightsWord because the command for owed deletions has
            // its word there. The buttons can use GetWord, as that command has no button.
            item(QString::fromLatin1(c.name))->setText(cardrights::cardRightsWord(c.word).trimmed());
            if (c.toolKey) toolButton(QString::fromLatin1(c.toolKey))->setText(GetWord(c.word).trimmed());
        }
    };
    captions(kPersonMenu);
    captions(kUploadMenu);
    txtSearch->setPlaceholderText(personnelWord(kWordSearch));
    lblDoor->setText(GetWord(186));
    cmdAddCard->setText(GetWord(370));
    cmdStopCard->setText(GetWord(371));
    cmdClose->setText(GetWord(222));
}

// If the doors cannot be read, the box stays empty, and cmdAddCard_Click then refuses to start
// because no door is chosen.
void frmEmployee::fillDoors() {
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, QStringLiteral("SELECT DoorNo, Description FROM Door ORDER BY DoorNo"), {}, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmployee.fillDoors"));
        return;
    }
    // The item data holds the door number alone, which the collection reads. Qt selects the first
    // item added to an empty box by itself, and the reset after the loop undoes that.
    while (q.next())
        cboDoor->addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(), q.value(0).toString());
    // The operator names the reader: a collection never starts at a controller by chance.
    cboDoor->setCurrentIndex(-1);
}

// --- the grid -----------------------------------------------------------------------

void frmEmployee::EmpGridRefresh(const QString& sql, const QVariantList& values) {
    // An empty sql stands for the default list, and any values passed with it are dropped, since
    // they belong to another query.
    gridSql_ = sql.isEmpty() ? defaultEmployeeSql() : sql;
    // refreshKeepingView passes gridValues_ itself as values. The conditional makes a copy before
    // the assignment, so the list is not lost on the way.
    gridValues_ = sql.isEmpty() ? QVariantList() : values;
    DataGrid1->setProperty("Tag", gridSql_);
    QSqlQuery q(kva::db::connection());
    q.setForwardOnly(true);
    QString err;
    // A failed query returns before the model is cleared, so the rows already shown stay on the
    // screen.
    if (!kva::db::exec(q, gridSql_, gridValues_, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmployee.EmpGridRefresh"));
        return;
    }
    const QSqlRecord rec = q.record();
    // Sorting is off while the model is emptied and filled, and is switched on again once all rows
    // are in.
    DataGrid1->setSortingEnabled(false);
    model_->clear();
    QStringList heads;
    for (int c = 0; c < rec.count(); ++c)
        heads << (headingWord(rec.fieldName(c)) ? GetWord(headingWord(rec.fieldName(c))).trimmed() : rec.fieldName(c));
    model_->setColumnCount(rec.count());
    model_->setHorizontalHeaderLabels(heads);
    // The label is a translated word, so the query's own column name is kept beside it in
    // UserRole; idColumn finds the card column by it. The header items exist only after the labels
    // are set, hence the order.
    for (int c = 0; c < rec.count(); ++c)
        model_->horizontalHeaderItem(c)->setData(rec.fieldName(c), Qt::UserRole);
    while (q.next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < rec.count(); ++c) row << new QStandardItem(q.value(c).toString());
        model_->appendRow(row);
    }
    q.finish();
    DataGrid1->setSortingEnabled(true);
    // Section -1 leaves no heading marked as sorted after a refresh; a click on a heading sorts
    // again.
    DataGrid1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    for (int c = 0; c < rec.count(); ++c) {
        // Widths are kept by column position. A stored 1440 gives 96 pixels; 150 would give 10 and
        // is raised to 20, and so is a text that is no number, which reads as 0.
        const int twips = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"),
                                          QStringLiteral("empGridColWidth%1").arg(c), QStringLiteral("1440"))
                              .toInt();
        DataGrid1->setColumnWidth(c, qBound(20, twips / kTwips, 2000));
    }
    setStatus(GetWord(341) + QStringLiteral(":") + QString::number(model_->rowCount()));
}

// The chosen cards are noted first, because clearing the model drops the selection. They are found
// again by number, not by row, so added or removed rows do not shift the choice, and a card that
// is gone is passed over.
void frmEmployee::refreshKeepingView() {
    const QStringList chosen = selectedCards();
    EmpGridRefresh(gridSql_ == defaultEmployeeSql() ? QString() : gridSql_, gridValues_);
    for (const QString& id : chosen) selectCard(id);
}

int frmEmployee::rowCount() const { return model_->rowCount(); }

namespace {
// Gives -1 when the query has no column ID. The callers then return an empty list or do nothing,
// so a query for this grid must deliver that column for the card commands to work.
int idColumn(const QStandardItemModel* m) {
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->horizontalHeaderItem(c)->data(Qt::UserRole).toString().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}
} // namespace

// The cards come in the order now shown, as a sort by heading rearranges the rows of the model
// itself.
QStringList frmEmployee::shownCards() const {
    QStringList out;
    const int col = idColumn(model_);
    if (col < 0) return out;
    for (int r = 0; r < model_->rowCount(); ++r) out << model_->item(r, col)->text();
    return out;
}

QStringList frmEmployee::selectedCards() const {
    QStringList out;
    const int col = idColumn(model_);
    if (col < 0 || !DataGrid1->selectionModel()) return out;
    for (const QModelIndex& i : DataGrid1->selectionModel()->selectedRows(col)) out << i.data().toString();
    // With nothing selected, the row holding the cursor counts as the choice. The result is empty
    // only if there is no such row either, and the commands then ask for a selection.
    if (out.isEmpty() && DataGrid1->currentIndex().isValid())
        out << model_->item(DataGrid1->currentIndex().row(), col)->text();
    return out;
}

void frmEmployee::selectCard(const QString& id) {
    const int col = idColumn(model_);
    if (col < 0) return;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->item(r, col)->text() == id) {
            // The cursor moves with NoUpdate and the row is added to the selection, so
            // refreshKeepingView can call this for several cards in turn. A caller that wants one
            // row alone clears the selection first, as openEditor does.
            DataGrid1->selectionModel()->setCurrentIndex(model_->index(r, 0), QItemSelectionModel::NoUpdate);
            DataGrid1->selectionModel()->select(model_->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            DataGrid1->scrollTo(model_->index(r, 0));
        }
}

void frmEmployee::setStatus(const QString& text) { StatusBar1->showMessage(text); }

QString frmEmployee::statusText() const { return StatusBar1->currentMessage(); }

ProgressDisplay frmEmployee::progressDisplay() {
    // The callbacks hold a guarded pointer to the bar instead of the window, so a call that comes
    // after the bar is gone does nothing.
    QPointer<QProgressBar> bar(ProgressBar1);
    ProgressDisplay p;
    p.set = [bar](int value, int maximum) {
        if (!bar) return;
        // Qt shows a bar whose range is 0 to 0 as a busy animation, so the maximum is at least 1.
        // A call with value 5 and maximum 0 shows 1 of 1.
        bar->setMaximum(qMax(1, maximum));
        bar->setValue(qBound(0, value, qMax(1, maximum)));
        bar->show();
    };
    p.end = [bar] {
        if (bar) bar->hide();
    };
    return p;
}

// --- commands ---------------------------------------------------------------------------

bool frmEmployee::openEditor(const QString& id) {
    frmEmpEdit editor(id, this);
    // editorRun_, when set, runs the editor in place of exec and reports in the same way whether
    // it stored.
    const bool stored = editorRun_ ? editorRun_(editor) : editor.exec() == QDialog::Accepted;
    if (!stored) return false;
    // The number is read back from the editor, because the operator may have typed a new card or
    // changed the old one.
    const QString now = editor.txtID->text().trimmed();
    refreshKeepingView();
    // The refresh has just selected the earlier rows again; they are cleared so that the stored
    // employee alone is selected.
    DataGrid1->clearSelection();
    selectCard(now);
    // The controllers still hold the old card number, and the rights they hold
    // may no longer be the stored ones.
    const UploadOffer upload{QStringLiteral("Encode"), item(QStringLiteral("mnuEncode"))->text(),
                             [now] { aimUploadAt(now); }};
    // Only an edit that changed the card number has an old card to settle: 100 changed to 200
    // passes both numbers. An added employee, or one whose number stayed, has just the change of
    // rights to settle.
    if (!id.isEmpty() && now != id) settleCardChange(ctx_, id, now, editor.rightsChange(), this, upload);
    else settleRightsChange(ctx_, editor.rightsChange(), this, upload);
    return true;
}

void frmEmployee::mnuAddNew_Click() { openEditor(QString()); }

void frmEmployee::mnuEdit_Click() {
    const QStringList chosen = selectedCards();
    if (chosen.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    // The editor takes one employee, so with several rows selected the first of the list is
    // opened.
    openEditor(chosen.first());
}

void frmEmployee::mnuDelete_Click() {
    const QStringList ids = selectedCards();
    if (ids.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    // The question names at most 20 cards but gives the full count: with 25 chosen it says 25,
    // lists 20 and ends in "...".
    QStringList shown = ids.mid(0, 20);
    if (ids.size() > shown.size()) shown << QStringLiteral("...");
    if (kva::MsgBox(personnelWord(kWordDeleteEmployees).arg(ids.size()).arg(shown.join(QStringLiteral(", "))),
                    kva::vbYesNo | kva::vbQuestion, GetWord(123), this) != kva::vbYes)
        return;
    QString err;
    cardrights::Change change;
    if (!deleteEmployees(kva::db::connection(), ids, &err, &change)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmployee.mnuDelete_Click"));
        kva::MsgBox(windowWord(kWordNotRemoved) + err, kva::vbOKOnly | kva::vbCritical, GetWord(123), this);
        return;
    }
    // The rows are gone by now, and the doors are settled afterwards. An operator who puts that
    // off loses nothing, since the owed deletions were stored in the same transaction.
    refreshKeepingView();
    settleRightsChange(ctx_, change, this);
}

void frmEmployee::mnuEncode_Click() {
    const QStringList chosen = selectedCards();
    if (chosen.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    // This upload handles a single person, so only the first chosen card counts. It must be aimed
    // before the controllers are asked for, because the request itself names no card.
    aimUploadAt(chosen.first());
    askControllersFor(ctx_, QStringLiteral("Encode"), item(QStringLiteral("mnuEncode"))->text(), this);
}

void frmEmployee::mnuEncodeAll_Click() {
    askControllersFor(ctx_, QStringLiteral("EncodeAll"), item(QStringLiteral("mnuEncodeAll"))->text(), this);
}

void frmEmployee::mnuDelEncode_Click() {
    const QStringList ids = selectedCards();
    if (ids.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    // Unlike the upload of one person, this takes all the chosen cards. The list is set before the
    // controllers are asked for, as the request carries only the job's name.
    Module1::setDelCodeIDs(ids);
    askControllersFor(ctx_, QStringLiteral("DelEncode"), item(QStringLiteral("mnuDelEncode"))->text(), this);
}

void frmEmployee::mnuBlockID_Click() {
    // The range first: the job has nothing to send without one.
    if (!askBlockCardRange(this)) return;
    askControllersFor(ctx_, QStringLiteral("BlockID"), item(QStringLiteral("mnuBlockID"))->text(), this);
}

void frmEmployee::mnuInquery_Click() {
    // Without a registered opener the command tells the operator through notYet, so the item can
    // stay in the menu either way.
    if (inquiryOpener()) inquiryOpener()(this);
    else ctx_.notYet(item(QStringLiteral("mnuInquery"))->text());
}

void frmEmployee::mnuSearch_Click() {
    if (searchOpener()) searchOpener()(this);
    else ctx_.notYet(item(QStringLiteral("mnuSearch"))->text());
}

void frmEmployee::mnuPrint_Click() {
    DataKVA& dk = DataKVA::instance();
    // The earlier result is closed and the command goes back to its design text, so a text set
    // elsewhere does not shape this printout. The search in the grid has no effect on it either.
    dk.rsQueryEmployee.Close();
    DataKVA::Command* cmd = dk.Commands(QStringLiteral("QueryEmployee"));
    cmd->setCommandText(cmd->DesignText());
    QString err;
    if (!cmd->Execute(&err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmployee.mnuPrint_Click"));
        kva::MsgBox(GetWord(314) + QStringLiteral("\r") + err, kva::vbExclamation, windowTitle(), this);
        return;
    }
    // The report is opened only after the query has succeeded; a report that does not open is
    // answered through notYet.
    if (!openReport(QStringLiteral("DataReport5"), this)) ctx_.notYet(item(QStringLiteral("mnuPrint"))->text());
}

void frmEmployee::mnuExport_Click() {
    QString filter;
    kva::ui::FileRequest request;
    request.action = kva::ui::FileAction::Save;
    request.kind = QStringLiteral("export");
    request.title = GetWord(269);
    request.filter = exportFilter();
    const QString path = kva::ui::chooseFile(this, request, &filter);
    if (path.isEmpty()) return;
    int code = formatCodeOfFilter(filter);
    // A file name whose ending gives a format wins over the chosen filter; only when it gives 0
    // does the filter decide.
    if (const int byName = formatCodeOfFileName(path)) code = byName;
    kva::Recordset rs;
    // The export runs the grid's query again with the same values, so it holds the rows of the
    // current search, in the query's order and not in the order of a clicked heading.
    if (!rs.Open(kva::db::connection(), gridSql_, gridValues_)) {
        Module1::ReportError(QStringLiteral("0"), rs.lastError(), QStringLiteral("frmEmployee.mnuExport_Click"));
        return;
    }
    const ProgressDisplay progress = progressDisplay();
    Module1::ExportAndReport(rs, path, code, true, this, &progress);
    ProgressBar1->hide();
}

// --- card collection -----------------------------------------------------------------------

bool frmEmployee::cmdAddCard_Click() {
    // collecting_ stays set until enrolmentEnded, so a second run cannot start while the first is
    // still finishing.
    if (collecting_) return false;
    if (!ctx_.link) {
        kva::MsgBox(personnelWord(kWordNoLink), kva::vbExclamation, windowTitle(), this);
        return false;
    }
    const QString doorNo = cboDoor->currentData().toString();
    if (doorNo.isEmpty()) {
        kva::MsgBox(personnelWord(kWordEnrolNoDoor), kva::vbExclamation, windowTitle(), this);
        cboDoor->setFocus();
        return false;
    }
    // The flag is raised here and not in the job. If the operator presses stop while the job still
    // waits its turn, the lowered flag is then not raised again when the job begins.
    Module1::AddCardOn().store(true);
    collecting_ = true;
    cmdAddCard->setEnabled(false);
    cmdStopCard->setEnabled(true);
    cboDoor->setEnabled(false);
    setStatus(personnelWord(kWordEnrolRunning).arg(doorNo));
    // An earlier stop of the toolbar must not end this run before it starts.
    ctx_.link->stop().StopFlag.store(false);
    // The job may outlast the window, so it captures copies and this guarded pointer, never the
    // window itself.
    QPointer<frmEmployee> self(this);
    // The records the door holds from before are stored as a download stores them.
    const SwipeSettings swipe = SwipeSettings::fromSettings(ctx_.values());
    ctx_.link->submit(QStringLiteral("enrol"), [doorNo, self, swipe](JobContext& job) {
        // The run downloads the door first: a download stop raised before it
        // began (a pass stopped at the toolbar) is not this run's.
        job.stop.StopRev.store(false);
        // The job's own fields for door, reader type and card length are filled before
        // AddPersonByCard, which gets the job along with the door's address and socket.
        const int socket = Module1::GetSocketIndex(job, linkdb::doorText(doorNo, QStringLiteral("IPphone")));
        job.doorNo = doorNo;
        job.readerType = linkdb::doorInt(doorNo, QStringLiteral("ReaderType"));
        job.cardLen = linkdb::doorInt(doorNo, QStringLiteral("CardDigits"));
        const Module1::EnrolResult r = Module1::AddPersonByCard(
            job, doorNo, wireAddress(linkdb::doorText(doorNo, QStringLiteral("Address"))), socket, job.cardLen, Module1::AddCardOn(),
            swipe);
        // A run that ends by itself leaves the flag raised, so it is lowered here before the
        // window hears of the end.
        Module1::AddCardOn().store(false);
        // The call is queued to the application object, which outlives the window. self is tested
        // only when the call is carried out, so a window closed in the meantime is passed over.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, added = r.added] {
                if (self) self->enrolmentEnded(added);
            },
            Qt::QueuedConnection);
    });
    enrolTimer_->start();
    return true;
}

// Only asks the run to end. The buttons stay as they are until enrolmentEnded, since the job may
// still be at work with the door.
void frmEmployee::cmdStopCard_Click() { Module1::AddCardOn().store(false); }

void frmEmployee::enrolmentEnded(int added) {
    enrolTimer_->stop();
    collecting_ = false;
    cmdAddCard->setEnabled(true);
    cmdStopCard->setEnabled(false);
    cboDoor->setEnabled(true);
    // The timer is already stopped, so this last refresh brings in cards stored since its final
    // tick. The result is written to the status bar afterwards, because the refresh puts the row
    // count there.
    refreshKeepingView();
    setStatus(personnelWord(kWordEnrolDone).arg(added));
    ctx_.showStatus(personnelWord(kWordEnrolDone).arg(added));
}

// --- window -------------------------------------------------------------------------------

bool frmEmployee::eventFilter(QObject* watched, QEvent* e) {
    // Returning true uses the key up: Enter goes no further to a button of the dialog, and Delete
    // does not reach the table.
    if (watched == DataGrid1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mnuEdit_Click();
            return true;
        }
        if (key == Qt::Key_Delete) {
            mnuDelete_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// accept and reject both end here in Qt, so each normal way of closing stops a running collection
// and keeps the column widths. A column of 96 pixels is saved as 1440, which EmpGridRefresh turns
// back into 96.
void frmEmployee::done(int r) {
    if (collecting_) Module1::AddCardOn().store(false);
    for (int c = 0; c < model_->columnCount(); ++c)
        kva::SaveSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"), QStringLiteral("empGridColWidth%1").arg(c),
                         QString::number(DataGrid1->columnWidth(c) * kTwips));
    QDialog::done(r);
}

} // namespace personnel
} // namespace gm
