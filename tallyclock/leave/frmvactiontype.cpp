/*
 * Builds the leave form's tabs and keeps a grid, its recordset in the Shell and the entry fields
 * on the same row. A Qry method hands a recordset to bindGrid, which refills the grid and puts the
 * recordset on the row to show; a Click method then copies that row into the fields. When the
 * operator picks another row, rowChanged moves the recordset and calls the same Click method. An
 * enabled entry field marks an add or edit in progress, which dropEdits and QryVdata test.
 * Form_Load runs once, at the first selectTab, and tab changes before it are ignored.
 */
#include "tallyclock/leave/frmvactiontype.h"

#include "common/schema.h"
#include "common/ui/dateedit.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tallyclock/leave/leavework.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tc {

namespace {

// Sizes below are written in twips and divided by this: a column of 1800 becomes 120 pixels, a row
// of 300 becomes 20.
constexpr int kTwips = 15;  // to the pixel

// The list runs from 00 to `to` inclusive, padded to two digits, so 23 gives 24 items and an
// item's index equals its value.
QComboBox* numberCombo(QWidget* parent, const char* name, int to) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // What is typed is taken as typed: a completion would make a typed "5"
    // the list's "50".
    c->setCompleter(nullptr);
    for (int i = 0; i <= to; ++i) c->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    c->setEnabled(false);
    return c;
}

kva::DateEdit* datePicker(QWidget* parent, const char* name) {
    kva::DateEdit* d = kva::dateBox(parent, name, QDate(2000, 1, 1));
    // Disabled is the resting state; dropEdits takes an enabled DTStart or DTSdate2 for an entry
    // being keyed.
    d->setEnabled(false);
    return d;
}

QLineEdit* box(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEnabled(false);
    return e;
}

QLabel* label(QWidget* parent, int word) { return new QLabel(GetWord(word), parent); }

QTableWidget* grid(QWidget* parent, const char* name) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(QLatin1String(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(300 / kTwips);
    return g;
}

QWidget* yellowPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    // A plain child widget does not paint its Window colour by itself, so the fill has to be
    // switched on for the palette to show.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    // The noted value holds blue, green and red in that order, the reverse of QColor's arguments.
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));  // 0x00C0FFFF
    page->setPalette(p);
    return page;
}

QDate today() { return kva::appClock().now().date(); }

// A stored date or date and time, shown as the grids show them.
QString shown(const QVariant& v) {
    if (v.isNull()) return {};
    const QString t = v.toString();
    // A text that does not parse is shown as stored. Midnight counts as no time: a value at
    // 00:00:00 shows its day alone, one at 08:30:00 the day and the time.
    const QDateTime d = kva::schema::parseDateText(v);
    if (!d.isValid()) return t;
    return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy/MM/dd"))
                                   : d.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace

// Makes the controls and their connections but reads no table; the data waits for Form_Load.
// Fields placed in c_ reach the toolbar through leave().
frmVactionType::frmVactionType(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QString::fromLatin1(kLeaveWindow));
    setWindowTitle(GetWord(122));
    auto* outer = new QVBoxLayout(this);
    SSTVaction = new QTabWidget(this);
    SSTVaction->setObjectName(QStringLiteral("SSTVaction"));
    outer->addWidget(SSTVaction);

    // Tab 0: leave entries of a card.
    QWidget* t0 = yellowPage(SSTVaction);
    auto* g0 = new QGridLayout(t0);
    c_.CboAkind = new QComboBox(t0);
    c_.CboAkind->setObjectName(QStringLiteral("CboAkind"));
    c_.CboAkind->setEnabled(false);
    c_.TxtName = box(t0, "TxtName");
    c_.TxtNum = box(t0, "TxtNum");
    c_.DTStart = datePicker(t0, "DTStart");
    c_.DTEnd = datePicker(t0, "DTEnd");
    c_.CboShour = numberCombo(t0, "CboShour", 23);
    c_.CboSmin = numberCombo(t0, "CboSmin", 59);
    c_.CboEhour = numberCombo(t0, "CboEhour", 23);
    c_.CboEmin = numberCombo(t0, "CboEmin", 59);
    g0->addWidget(label(t0, 115), 0, 0);
    g0->addWidget(c_.CboAkind, 0, 1, 1, 2);
    g0->addWidget(label(t0, 116), 1, 0);
    g0->addWidget(c_.TxtName, 1, 1);
    g0->addWidget(label(t0, 156), 1, 2);
    g0->addWidget(c_.TxtNum, 1, 3, 1, 4);
    g0->addWidget(label(t0, 118), 2, 0);
    g0->addWidget(c_.DTStart, 2, 1);
    g0->addWidget(label(t0, 119), 2, 2);
    g0->addWidget(c_.CboShour, 2, 3);
    g0->addWidget(label(t0, 124), 2, 4);
    g0->addWidget(c_.CboSmin, 2, 5);
    g0->addWidget(label(t0, 125), 2, 6);
    g0->addWidget(label(t0, 120), 3, 0);
    g0->addWidget(c_.DTEnd, 3, 1);
    g0->addWidget(label(t0, 121), 3, 2);
    g0->addWidget(c_.CboEhour, 3, 3);
    g0->addWidget(label(t0, 124), 3, 4);
    g0->addWidget(c_.CboEmin, 3, 5);
    g0->addWidget(label(t0, 125), 3, 6);
    DbVaction = grid(t0, "DbVaction");
    g0->addWidget(DbVaction, 4, 0, 1, 7);
    g0->setRowStretch(4, 1);
    SSTVaction->addTab(t0, GetWord(123));

    // Tab 1: the leave kinds.
    QWidget* t1 = yellowPage(SSTVaction);
    auto* g1 = new QGridLayout(t1);
    // Outside c_ and left disabled by cmdEdit_Click: the kind's number is the key cmdSave_Click
    // passes to renameKind.
    TxtVnum = box(t1, "TxtVnum");
    c_.TxtVname = box(t1, "TxtVname");
    c_.TxtVmone = box(t1, "TxtVmone");
    g1->addWidget(label(t1, 127), 0, 0);
    g1->addWidget(TxtVnum, 0, 1);
    g1->addWidget(label(t1, 128), 1, 0);
    g1->addWidget(c_.TxtVname, 1, 1);
    g1->addWidget(label(t1, 129), 2, 0);
    g1->addWidget(c_.TxtVmone, 2, 1);
    DBAkind = grid(t1, "DBAkind");
    g1->addWidget(DBAkind, 3, 0, 1, 2);
    g1->setRowStretch(3, 1);
    // Enter moves on, as Tab does.
    for (QLineEdit* e : {c_.TxtVname, c_.TxtVmone})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    SSTVaction->addTab(t1, GetWord(126));

    // Tab 2: corrected swipes of a card.
    QWidget* t2 = yellowPage(SSTVaction);
    auto* g2 = new QGridLayout(t2);
    c_.txtEmpName = box(t2, "txtEmpName");
    c_.CboName2 = new QComboBox(t2);
    c_.CboName2->setObjectName(QStringLiteral("CboName2"));
    c_.CboName2->hide();
    // Hidden and outside the layout: Form_Load keeps the employee's card number here and asks
    // listCorrections for it. The length limit also cuts text set from code, to ten characters.
    c_.TxtNumber = new QLineEdit(t2);
    c_.TxtNumber->setObjectName(QStringLiteral("TxtNumber"));
    c_.TxtNumber->setMaxLength(10);
    c_.TxtNumber->hide();
    c_.DTSdate2 = datePicker(t2, "DTSdate2");
    c_.CboHour = numberCombo(t2, "CboHour", 23);
    c_.CboMin = numberCombo(t2, "CboMin", 59);
    g2->addWidget(label(t2, 116), 0, 0);
    g2->addWidget(c_.txtEmpName, 0, 1, 1, 3);
    g2->addWidget(label(t2, 130), 1, 0);
    g2->addWidget(c_.DTSdate2, 1, 1, 1, 3);
    g2->addWidget(label(t2, 131), 2, 0);
    g2->addWidget(c_.CboHour, 2, 1);
    g2->addWidget(label(t2, 124), 2, 2);
    g2->addWidget(c_.CboMin, 2, 3);
    g2->addWidget(label(t2, 125), 2, 4);
    DBPatchSlideData = grid(t2, "DBPatchSlideData");
    g2->addWidget(DBPatchSlideData, 3, 0, 1, 5);
    g2->setRowStretch(3, 1);
    SSTVaction->addTab(t2, GetWord(157));

    // Connected after the tabs are in, because QTabWidget reports a change of current tab when its
    // first page is added. The lambdas refer to the Shell itself, so it must outlive this form.
    Shell& s = main_.shell();
    connect(DbVaction, &QTableWidget::currentCellChanged, this,
            [this, &s](int row) { rowChanged(DbVaction, s.VactionRs, row); });
    connect(DBAkind, &QTableWidget::currentCellChanged, this,
            [this, &s](int row) { rowChanged(DBAkind, s.AkindRs, row); });
    connect(DBPatchSlideData, &QTableWidget::currentCellChanged, this,
            [this, &s](int row) { rowChanged(DBPatchSlideData, s.PatchRs, row); });
    connect(SSTVaction, &QTabWidget::currentChanged, this, [this] {
        if (loaded_) tabChanged();
    });
    resize(7005 / kTwips, 6465 / kTwips);
}

void frmVactionType::Form_Load() {
    // Set first, so a selectTab reached from the steps below does not load a second time.
    loaded_ = true;
    Shell& s = main_.shell();
    if (s.EmployeeRs.RecordCount() > 0) s.EmployeeRs.MoveFirst();
    // The kinds must be listed before the leave entries: DbVaction_Click finds an entry's kind in
    // CboAkind, which this fills.
    QryAkind();
    if (s.EmployeeRs.RecordCount() > 0) {
        main_.LoadData();
        const QString name = s.EmployeeRs.text(QStringLiteral("Name"));
        // A blank name leaves txtEmpName as it was; the card number below is set regardless.
        if (!name.trimmed().isEmpty()) c_.txtEmpName->setText(name);
        c_.TxtNumber->setText(s.EmployeeRs.text(QStringLiteral("ID")));
    }
    // A list that fails is reported and its grid stays unbound; the load still goes on to the
    // corrections.
    if (!listLeave(s.VactionRs, c_.TxtNum->text())) {
        ErrorBox(QStringLiteral("QryVdata"), QStringLiteral("Keyin"), s.VactionRs.lastError());
    } else {
        QryVdata();
        DbVaction_Click();
    }
    if (!listCorrections(s.PatchRs, c_.TxtNumber->text())) {
        ErrorBox(QStringLiteral("QryPatchSlideData"), QStringLiteral("Access"), s.PatchRs.lastError());
    } else {
        QryPatchSlideData();
        // QryPatchSlideData skips this step for an empty list; here it runs even then, so the
        // fields offer today at 08:00.
        DBPatchSlideData_Click();
    }
}

// Codes 1 to 3 stand for tabs 0 to 2; another code changes no tab, though it still loads the form
// if need be. setCurrentIndex raises currentChanged, which leads to tabChanged.
void frmVactionType::selectTab(int code) {
    if (!loaded_) Form_Load();
    const int tab = code - 1;
    // A change of tab runs the tab handler; the menus run it when the tab stays.
    if (tab >= 0 && tab < 3 && SSTVaction->currentIndex() != tab) SSTVaction->setCurrentIndex(tab);
}

void frmVactionType::tabChanged() {
    // The current index is already the new tab here, so dropEdits looks at the fields of all three
    // tabs rather than the one shown.
    const bool dropped = dropEdits();
    main_.enterScreen(SSTVaction->currentIndex() + 1);
    // The leave tab's entry keeps save and undo as they were; after a dropped
    // edit there is nothing left to save.
    if (dropped) {
        main_.enableButton(8, false);
        main_.enableButton(9, false);
    }
}

bool frmVactionType::dropEdits() {
    // Taken before the steps below, which disable these very fields and would turn the answer to
    // false.
    const bool editing = c_.DTStart->isEnabled() || c_.TxtVname->isEnabled() || c_.DTSdate2->isEnabled();
    if (c_.DTStart->isEnabled()) {
        for (QWidget* w : std::initializer_list<QWidget*>{c_.DTStart, c_.DTEnd, c_.CboShour, c_.CboSmin, c_.CboEhour,
                                                          c_.CboEmin, c_.CboAkind})
            w->setEnabled(false);
        main_.LoadData();
    }
    // This also enables the kind grid again, which cmdEdit_Click had disabled.
    if (c_.TxtVname->isEnabled()) cmdCancel_Click();
    if (c_.DTSdate2->isEnabled()) {
        for (QWidget* w : std::initializer_list<QWidget*>{c_.DTSdate2, c_.CboHour, c_.CboMin}) w->setEnabled(false);
        DBPatchSlideData_Click();
    }
    return editing;
}

// Grid row n is recordset position n, an order rowChanged relies on, so the grid must not be
// sorted on its own. `hidden`, `key` and `kindColumn` are field indexes; -1 for the last means no
// column of kind names.
void frmVactionType::bindGrid(QTableWidget* g, kva::Recordset& rs, const QList<int>& captions,
                              const QList<int>& widths, int hidden, int key, int kindColumn) {
    StoredNames kinds;
    QString error;
    // A failed read is reported, and the grid is filled all the same.
    if (kindColumn >= 0 && !kinds.read(kva::db::connection(), "Akind", "KindName", &error))
        ErrorBox(QStringLiteral("bindGrid"), QStringLiteral("Akind"), error);
    // Clearing, refilling and setCurrentCell can raise currentCellChanged; with the flag set
    // rowChanged ignores it, so a half-filled grid neither moves rs nor rewrites the fields. The
    // callers run the Click method themselves afterwards where it is wanted.
    binding_ = true;
    // Read before clear(), which deletes the items and the key kept on them.
    const QTableWidgetItem* was = g->item(g->currentRow(), 0);
    const QVariant picked = was ? was->data(Qt::UserRole) : QVariant();
    g->clear();
    const int cols = rs.fieldCount(), rows = rs.RecordCount();
    g->setColumnCount(cols);
    g->setRowCount(rows);
    QStringList heads;
    // A column past the end of the captions takes its field name as heading.
    for (int c = 0; c < cols; ++c) heads << (c < captions.size() ? GetWord(captions[c]) : rs.fieldName(c));
    g->setHorizontalHeaderLabels(heads);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString name = rs.fieldName(c);
            const QVariant v = rs.valueAt(r, c);
            // Dates are told by field name alone: StartDate, EndDate and Date go through shown(),
            // and so would a new column whose name ends that way.
            const bool date = name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0 ||
                              name.endsWith(QLatin1String("date"), Qt::CaseInsensitive);
            const QString text = date ? shown(v) : c == kindColumn ? kinds.label(v.toString()) : v.toString();
            g->setItem(r, c, new QTableWidgetItem(text));
        }
    int current = 0;
    for (int r = 0; r < rows; ++r) {
        const QVariant k = rs.valueAt(r, key);
        // The key is kept as text on the first cell, where the next bind reads it. A Null key is
        // kept as an invalid QVariant, so such a row is not sought again and the first row is
        // taken.
        g->item(r, 0)->setData(Qt::UserRole, k.isNull() ? QVariant() : QVariant(k.toString()));
        // Where several rows carry the key, the last one wins.
        if (picked.isValid() && k.toString() == picked.toString()) current = r;
    }
    // The visible columns keep their widths; only the hidden one could move.
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < cols; ++c) {
        if (c == hidden) g->setColumnHidden(c, true);
        else if (c < widths.size()) g->setColumnWidth(c, widths[c] / kTwips);
    }
    // rs is moved by hand, since rowChanged is muted while binding. With no rows it is not moved.
    if (rows > 0) {
        rs.setAbsolutePosition(current);
        g->setCurrentCell(current, 0);
    }
    binding_ = false;
}

void frmVactionType::rowChanged(QTableWidget* g, kva::Recordset& rs, int row) {
    // Row -1 means no current cell. The upper limit covers a recordset reopened with fewer rows
    // while the grid still shows the old ones.
    if (binding_ || row < 0 || row >= rs.RecordCount()) return;
    rs.setAbsolutePosition(row);
    if (g == DbVaction) DbVaction_Click();
    else if (g == DBAkind) DBAkind_Click();
    else DBPatchSlideData_Click();
}

// ---- screen 1 ----

void frmVactionType::QryVdata() {
    // Column 6 is the hidden key, and column 1 holds the kind name, shown by its label.
    bindGrid(DbVaction, main_.shell().VactionRs, {155, 164, 118, 119, 120, 121}, {1800, 1800, 1400, 1400, 1400, 1400},
             6, 6, 1);
    // The fields show the entry the list holds current, unless an entry is
    // being keyed there.
    if (!c_.DTStart->isEnabled()) DbVaction_Click();
}

void frmVactionType::DbVaction_Click() {
    const LeaveFields f = leaveFieldsOf(main_.shell().VactionRs, today());
    c_.DTStart->setDate(f.start);
    c_.DTEnd->setDate(f.end);
    // setEditText changes the text but not the current index, so the hour and minute have to be
    // read back as text.
    c_.CboShour->setEditText(f.startHour);
    c_.CboSmin->setEditText(f.startMinute);
    c_.CboEhour->setEditText(f.endHour);
    c_.CboEmin->setEditText(f.endMinute);
    // The items show labels but carry stored names, so the index is looked up rather than matched
    // on the visible text.
    c_.CboAkind->setCurrentIndex(kindIndex(c_.CboAkind, f.kind));
}

// ---- screen 2 ----

void frmVactionType::QryAkind() {
    kva::Recordset& rs = main_.shell().AkindRs;
    // On failure the combo and the grid keep what they showed.
    if (!rs.Open(QStringLiteral("SELECT KindNbr, KindName, KindMone, Siralnum FROM Akind ORDER BY KindNbr"), {},
                 kva::Recordset::Optimistic)) {
        ErrorBox(QStringLiteral("QryAkind"), QStringLiteral("Akind"), rs.lastError());
        return;
    }
    // Remembered before clear() empties the combo, then looked up again in the new list.
    const QString kind = chosenKind(c_.CboAkind);
    // Each kind shows its name, its blanks made visible where another
    // kind's is shown alike (names.h); the item holds the stored name.
    QStringList stored;
    // A Null name gets no item, so an index in the combo need not be the row in the grid.
    for (int r = 0; r < rs.RecordCount(); ++r)
        if (!rs.valueAt(r, 1).isNull()) stored << rs.valueAt(r, 1).toString();
    const StoredNames names(stored);
    c_.CboAkind->clear();
    for (const QString& k : stored) c_.CboAkind->addItem(names.label(k), k);
    c_.CboAkind->setCurrentIndex(kindIndex(c_.CboAkind, kind));
    // KindNbr is the key, so a kind stays picked after its name has changed. Siralnum, column 3,
    // is hidden.
    bindGrid(DBAkind, rs, {127, 128, 129}, {1000, 1400, 2700}, 3, 0, 1);
    DBAkind_Click();
}

// The box gets the stored name, not the label the grid shows, so saving it untouched lets
// renameKind keep the stored form.
void frmVactionType::DBAkind_Click() {
    const kva::Recordset& rs = main_.shell().AkindRs;
    TxtVnum->setText(rs.text(QStringLiteral("KindNbr")));
    c_.TxtVname->setText(rs.text(QStringLiteral("KindName")));
    c_.TxtVmone->setText(rs.text(QStringLiteral("KindMone")));
}

void frmVactionType::cmdEdit_Click() {
    c_.TxtVname->setEnabled(true);
    c_.TxtVmone->setEnabled(true);
    // The save renames the kind that was shown when the edit began.
    DBAkind->setEnabled(false);
    c_.TxtVname->setFocus();
}

void frmVactionType::cmdCancel_Click() {
    c_.TxtVname->setEnabled(false);
    c_.TxtVmone->setEnabled(false);
    DBAkind->setEnabled(true);
    // The typed text is replaced from AkindRs, whose row the disabled grid kept the operator from
    // changing.
    DBAkind_Click();
}

// A false return leaves the fields enabled and the grid disabled, so the operator can correct the
// text and save again.
bool frmVactionType::cmdSave_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const KindOutcome out = renameKind(TxtVnum->text(), c_.TxtVname->text(), c_.TxtVmone->text());
    // A database failure goes to ErrorBox; the refusals (empty, taken or missing) are shown as a
    // message.
    if (out.kind == KindOutcome::Failed) {
        ErrorBox(QStringLiteral("cmdSave_Click"), QStringLiteral("Akind"), out.message);
        return false;
    }
    if (!out.ok()) {
        kva::MsgBox(out.message, kva::vbExclamation, GetWord(910), this);
        return false;
    }
    c_.TxtVname->setEnabled(false);
    c_.TxtVmone->setEnabled(false);
    DBAkind->setEnabled(true);
    // Read again so that the grid, the combo and the boxes take the new name; the labels of other
    // kinds may change with it.
    QryAkind();
    return true;
}

// ---- screen 3 ----

void frmVactionType::QryPatchSlideData() {
    // Column 3 is hidden, so three widths are enough; column 2 is the key that keeps a row picked.
    bindGrid(DBPatchSlideData, main_.shell().PatchRs, {155, 162, 161, 163}, {1400, 1400, 3000}, 3, 2);
    // The selection follows the row the list shows as current.
    if (main_.shell().PatchRs.RecordCount() > 0) DBPatchSlideData_Click();
}

void frmVactionType::DBPatchSlideData_Click() {
    Shell& s = main_.shell();
    const kva::Recordset& rs = s.PatchRs;
    if (!rs.hasCurrent()) {
        c_.DTSdate2->setDate(today());
        c_.CboHour->setEditText(QStringLiteral("08"));
        c_.CboMin->setEditText(QStringLiteral("00"));
        return;
    }
    const QString date = rs.text(QStringLiteral("Date"));
    const QDateTime when = kva::schema::parseDateText(date);
    // A date that does not parse gives an invalid QDateTime, whose toString is empty, so both time
    // boxes go blank.
    c_.DTSdate2->setDate(when.date());
    c_.CboHour->setEditText(when.toString(QStringLiteral("HH")));
    // Lower-case mm is the minute; MM would be the month.
    c_.CboMin->setEditText(when.toString(QStringLiteral("mm")));
    s.PatchID = rs.text(QStringLiteral("ID"));
    // The stored text is kept whole, seconds included, where the boxes go no finer than the
    // minute.
    s.PatchDate = date;
}

} // namespace tc
