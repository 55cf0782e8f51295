#pragma once
// frmSelectAdr: the controller picker (see controllerpicker.h for what it
// does and how other windows open it). The grid paints the cells' states:
// green picked, red not picked, grey not available for the word.
#include "gatemind/windows/controllerpicker.h"

#include <QColor>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gm {

class frmSelectAdr : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectAdr(QWidget* parent = nullptr);

    // The command word, set before the window shows.
    QString Tag;

    QTableWidget* MSHFlexGrid1 = nullptr;
    QPushButton *CmdSelectAll = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr;  // the legend's swatches
    QLabel *lblalready = nullptr, *lblnotyet = nullptr;

    static QColor colourOf(picker::Cell state);
    const picker::Cells& cells() const { return cells_; }

    // Reads the controllers afresh (see Cells::fill for what starts picked), the shared
    // collection refilled with Use false. False (shown and logged) when the
    // Door table cannot be read.
    bool FillGrid();
    void MSHFlexGrid1_Click(int row, int col);
    void CmdSelectAll_Click();
    // Marks the picks in PickedControllers() and closes the picker.
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void SetCaptions();
    void paintCells();
    void setColumnWidths();

    picker::Cells cells_;
    bool activated_ = false;
};

} // namespace gm
