/*
 * Shows the shifts as a list with entry fields above it, and switches between browsing and
 * editing. Picking a row moves ClassDataRs to that position and loads the fields; saving checks
 * them, writes them, reads both record sets again and returns to browsing. The list itself is
 * drawn from a second record set, ClassGridRs, and rows are matched to shifts by position alone.
 * Whether the tab is being edited is read from the enabled state of the fields.
 */
#include "tallyclock/windows/shiftfields.h"

#include "common/recordset.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tc {

namespace {

QLineEdit* field(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    QFont f = e->font();
    f.setBold(true);
    e->setFont(f);
    QPalette p = e->palette();
    p.setColor(QPalette::Text, QColor(0, 0, 255));
    e->setPalette(p);
    return e;
}

} // namespace

ShiftFieldsTab::ShiftFieldsTab(Shell& shell, WordFn word, QWidget* parent)
    : QWidget(parent), shell_(shell), word_(word) {
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    setPalette(bg);
    cboCsNum = new QComboBox(this);
    cboCsNum->setObjectName(QStringLiteral("cboCsNum"));
    for (char c = 'A'; c <= 'Z'; ++c) cboCsNum->addItem(QString(QLatin1Char(c)));
    txtCsName = field(this, "txtCsName");
    txtCsTs = field(this, "txtCsTs");
    txtCsTe = field(this, "txtCsTe");
    txtCsWh = field(this, "txtCsWh");
    txtCsLm = field(this, "txtCsLm");
    txtCsEm = field(this, "txtCsEm");
    txtCsAs = field(this, "txtCsAs");
    txtCsAe = field(this, "txtCsAe");
    txtCsBs = field(this, "txtCsBs");
    txtCsBe = field(this, "txtCsBe");
    txtCsCs = field(this, "txtCsCs");
    txtCsCe = field(this, "txtCsCe");
    chkCs2d = new QCheckBox(this);
    chkCs2d->setObjectName(QStringLiteral("chkCs2d"));

    auto* grid = new QGridLayout;
    // Here col counts pairs of label and box: pair 1 takes grid columns 2 and 3. The name box,
    // with span 3, therefore runs from column 3 to 5, across the third pair.
    auto put = [&](int row, int col, int w, QWidget* box, int span = 1) {
        auto* l = new QLabel(word_(w), this);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(box, row, col * 2 + 1, 1, span);
    };
    put(0, 0, 141, cboCsNum);
    put(0, 1, 142, txtCsName, 3);
    put(1, 0, 143, txtCsTs);
    put(2, 0, 144, txtCsTe);
    put(3, 0, 145, txtCsWh);
    put(4, 0, 146, txtCsLm);
    put(1, 1, 147, txtCsEm);
    put(2, 1, 148, chkCs2d);
    put(3, 1, 149, txtCsAs);
    put(4, 1, 150, txtCsAe);
    put(1, 2, 151, txtCsBs);
    put(2, 2, 152, txtCsBe);
    put(3, 2, 153, txtCsCs);
    put(4, 2, 154, txtCsCe);
    DgCs = new QTableWidget(this);
    DgCs->setObjectName(QStringLiteral("DgCs"));
    DgCs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DgCs->setSelectionBehavior(QAbstractItemView::SelectRows);
    DgCs->setSelectionMode(QAbstractItemView::SingleSelection);
    DgCs->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(DgCs, 1);

    // Enter moves on through focusNextChild, so this order also sets where Enter leads. The check
    // box comes last although it sits in the middle of the grid.
    QWidget* order[] = {cboCsNum, txtCsName, txtCsTs, txtCsTe, txtCsWh, txtCsLm, txtCsEm,
                        txtCsAs,  txtCsAe,   txtCsBs, txtCsBe, txtCsCs, txtCsCe, chkCs2d};
    for (int i = 0; i + 1 < int(std::size(order)); ++i) setTabOrder(order[i], order[i + 1]);
    for (QLineEdit* e : textFields()) e->installEventFilter(this);
    // The activated signal comes only from a user's choice, so setting the code in LoadData or
    // SetToEmpty does not move the focus.
    connect(cboCsNum, QOverload<int>::of(&QComboBox::activated), this, [this] { focusNextChild(); });
    connect(DgCs, &QTableWidget::currentCellChanged, this, [this] { DgCs_Click(); });
    SetToDisabled();
}

// The order is a contract: LoadData and fields pair these boxes by index with their own
// twelve-member arrays, and SendTab derives the field number from it. A change here must be made
// in all of them.
QList<QLineEdit*> ShiftFieldsTab::textFields() const {
    return {txtCsName, txtCsTs, txtCsTe, txtCsWh, txtCsLm, txtCsEm, txtCsAs, txtCsAe, txtCsBs, txtCsBe, txtCsCs, txtCsCe};
}

bool ShiftFieldsTab::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true swallows the key, so Enter does not travel on to the box or to a
            // default button.
            SendTab(box);
            return true;
        }
    } else if (box && e->type() == QEvent::FocusIn) {
        // After the focus settles, or the click that gave it would undo the selection.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QWidget::eventFilter(watched, e);
}

void ShiftFieldsTab::SendTab(QLineEdit* box) {
    // Field numbers start at 1: txtCsTs, at index 1, asks for default 2. Only an empty box takes
    // the default; typed text is kept.
    const int tab = int(textFields().indexOf(box)) + 1;
    if (box->text().isEmpty()) box->setText(enterDefault(tab, word_));
    focusNextChild();
}

void ShiftFieldsTab::fillList() {
    kva::Recordset& rs = shell_.ClassGridRs;
    if (rs.isOpen()) rs.Requery();
    else OpenIt(rs);
    // Rebuilding the table can change its current cell, which would run DgCs_Click and load a
    // shift in the middle of the refill.
    const QSignalBlocker quiet(DgCs);
    DgCs->clear();
    DgCs->setColumnCount(rs.fieldCount());
    DgCs->setHorizontalHeaderLabels(shell_.ClassGridHeadings);
    DgCs->setRowCount(rs.RecordCount());
    for (int r = 0; r < rs.RecordCount(); ++r) {
        rs.setAbsolutePosition(r);
        for (int c = 0; c < rs.fieldCount(); ++c) DgCs->setItem(r, c, new QTableWidgetItem(rs.value(c).toString()));
    }
    // 2000 twips for the name, 1500 for the others.
    for (int c = 0; c < DgCs->columnCount(); ++c) DgCs->setColumnWidth(c, c == 1 ? 133 : 100);
}

void ShiftFieldsTab::DgCs_Click() {
    kva::Recordset& rs = shell_.ClassDataRs;
    const int row = DgCs->currentRow();
    // The row number is used as a position in ClassDataRs, so that set must list the shifts in the
    // same order as ClassGridRs. The row is -1 when no cell is current, and while editing a row
    // change must not overwrite what was typed.
    if (row < 0 || row >= rs.RecordCount() || editing()) return;
    rs.setAbsolutePosition(row);
    LoadData();
}

void ShiftFieldsTab::LoadData() {
    kva::Recordset& rs = shell_.ClassDataRs;
    if (!rs.hasCurrent()) return;
    const ShiftFields s = shiftOf(rs);
    cboCsNum->setCurrentIndex(cboCsNum->findText(s.CsNum));
    if (cboCsNum->currentIndex() < 0) {
        cboCsNum->setEditable(true);
        cboCsNum->setEditText(s.CsNum);
        cboCsNum->setEditable(false);
    }
    const QString* values[12] = {&s.CsName, &s.CsTs, &s.CsTe, &s.CsWh, &s.CsLm, &s.CsEm,
                                 &s.CsAs,   &s.CsAe, &s.CsBs, &s.CsBe, &s.CsCs, &s.CsCe};
    const QList<QLineEdit*> boxes = textFields();
    for (int i = 0; i < 12; ++i) boxes[i]->setText(*values[i]);
    chkCs2d->setChecked(s.Cs2d);
    // Selecting the row would otherwise call DgCs_Click, which calls this method again.
    const QSignalBlocker quiet(DgCs);
    if (rs.AbsolutePosition() < DgCs->rowCount()) DgCs->selectRow(rs.AbsolutePosition());
}

// Locks the list so that no other shift can be picked over unsaved input. The code box is left as
// it was.
void ShiftFieldsTab::SetToEnabled() {
    for (QLineEdit* e : textFields()) e->setEnabled(true);
    chkCs2d->setEnabled(true);
    DgCs->setEnabled(false);
    Q_EMIT editingChanged(true);
}

void ShiftFieldsTab::SetToDisabled() {
    cboCsNum->setEnabled(false);
    for (QLineEdit* e : textFields()) e->setEnabled(false);
    chkCs2d->setEnabled(false);
    DgCs->setEnabled(true);
    Q_EMIT editingChanged(false);
}

// Index 0 is the code A, so the code box does not become blank as the text boxes do.
void ShiftFieldsTab::SetToEmpty() {
    cboCsNum->setCurrentIndex(0);
    chkCs2d->setChecked(false);
    for (QLineEdit* e : textFields()) e->clear();
}

// There is no separate flag: the name box stands for all the fields. Qt also reports it as
// disabled while a parent widget is disabled.
bool ShiftFieldsTab::editing() const { return txtCsName->isEnabled(); }

// Lists the code of each shift followed by two fixed words, whose order holidayFirst decides. The
// walk moves the current record of ClassDataRs and leaves it on the last shift.
void ShiftFieldsTab::fillDayCodes(QComboBox* box, bool holidayFirst) const {
    box->clear();
    kva::Recordset& rs = shell_.ClassDataRs;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        rs.setAbsolutePosition(r);
        box->addItem(rs.text(QStringLiteral("CsNum")));
    }
    if (holidayFirst) box->addItems({word_(169), word_(940)});
    else box->addItems({word_(940), word_(169)});
    // Has an effect only on an editable combo box.
    box->setEditText(QStringLiteral("A"));
}

ShiftFields ShiftFieldsTab::fields() const {
    ShiftFields s;
    s.CsNum = cboCsNum->currentText();
    QString* out[12] = {&s.CsName, &s.CsTs, &s.CsTe, &s.CsWh, &s.CsLm, &s.CsEm,
                        &s.CsAs,   &s.CsAe, &s.CsBs, &s.CsBe, &s.CsCs, &s.CsCe};
    const QList<QLineEdit*> boxes = textFields();
    for (int i = 0; i < 12; ++i) *out[i] = boxes[i]->text();
    s.Cs2d = chkCs2d->isChecked();
    return s;
}

bool ShiftFieldsTab::SaveData() {
    const ShiftFields s = fields();
    const QString message = checkShift(s, word_);
    // An empty message means the check passed. On either failure the method returns before
    // SetToDisabled, so the fields stay open with the input intact.
    if (!message.isEmpty()) {
        kva::MsgBox(message, kva::vbOKOnly, QString(), this);
        return false;
    }
    QString error;
    if (!saveShift(s, &error)) {
        ErrorBox(QStringLiteral("SaveData"), QStringLiteral("ClassData"), error);
        return false;
    }
    kva::Recordset& rs = shell_.ClassDataRs;
    // The position is noted before Requery and restored afterwards if it still exists. It is a row
    // number, not a key, so it finds the same shift only if the order has not changed.
    const int at = rs.AbsolutePosition();
    rs.Requery();
    if (at >= 0 && at < rs.RecordCount()) rs.setAbsolutePosition(at);
    // The list must be rebuilt before LoadData, which selects the current shift's row in it.
    fillList();
    SetToDisabled();
    LoadData();
    return true;
}

} // namespace tc
