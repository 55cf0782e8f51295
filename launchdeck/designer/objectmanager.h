#pragma once
// The object manager: the entry list ("Form" and every object) and a
// name/value grid of the chosen entry's properties, edited in place. It
// follows the design surface's selection and drives it. The rows come from
// objectrules.h; this window shows them and routes the grid's three
// notifications (value changed, cell left, dialog button).
#include "launchdeck/designer/objectrules.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QStatusBar;
class QTableWidget;

namespace kva::launchdeck {

class TEditForm;
class DesignerHost;
class TPropertyForm;

// One delegate per editor kind; the rows they serve come from the form.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(TPropertyForm& form, RowEditor editor);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TPropertyForm& form_;
    RowEditor editor_;
};

class TPropertyForm : public QWidget {
    Q_OBJECT
public:
    TPropertyForm(DesignerHost& main, MenuModel& model, TEditForm& edit, QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Panel2 = nullptr;
    QTableWidget* ValueEdit = nullptr;
    bool Updating = false;
    QColor DisabledColor{230, 230, 230};

    // The dialogs the rows open; tests replace them.
    std::function<bool(qint32& colour)> pickColour;

    int entry() const;
    AutoObjectType* entryObject() const;
    int rowCount() const;
    // Row r from 1, as the tables number them.
    const PropertyRow& rowInfo(int r) const { return rows_[size_t(r - 1)]; }
    QString cell(int r) const;

    void ReloadObjectManager();
    void RefreshObjectRows();
    void FollowSurfaceSelection();
    void RefreshFormBoundsRows();
    void ComboBox1Change();
    // The entry list's bracketed details (a caption or a file) repainted.
    void refreshList();

    // The grid's notifications for row r.
    void ValueEditStringsChange(int r);
    void ValueEditValidate(int r);
    void ValueEditEditButtonClick(int r);
    // What the user does: type (each keystroke is a change), leave the cell,
    // double click it.
    void typeInto(int r, const QString& text);
    void leave(int r);
    void doubleClick(int r);

    // Activation takes the Delete shortcut from the main window's command;
    // deactivation gives it back and applies a typed, unconfirmed value.
    void FormActivate();
    void FormDeactivate();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showStatus();
    void setCell(int r, const QString& text); // with Updating set
    void writeCell(int r, const QString& text); // without: the row's change handling runs
    void setUpRow(int r);
    void mark();
    void redraw(AutoObjectType* o);
    void files(AutoObjectType& o);
    void applyBounds(int b, int r);
    void applyLink(int a, int r);
    bool pickFont(FontValue& font);

    DesignerHost& main_;
    MenuModel& model_;
    TEditForm& edit_;
    std::vector<PropertyRow> rows_;
    RowDelegate* delegates_[5] = {};
    QKeySequence savedDelete_;
    int editedRow_ = 0; // the row whose text was typed since it was entered
};

} // namespace kva::launchdeck
