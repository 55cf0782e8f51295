#pragma once
// frmInquireAccess: which employees' rights to read back from the
// controllers. One ticked item per employee asked for (item text: the card
// number); its OK leaves the ticked cards for the job and hands "DoorInquire"
// to the command window, whose controller picker chooses the controllers.
#include "gatemind/windows/windowcontext.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace gm::rights {

class frmInquireAccess : public QDialog {
    Q_OBJECT
public:
    explicit frmInquireAccess(const WindowContext& ctx, QWidget* parent = nullptr);
    static void showModal(const WindowContext& ctx, QWidget* parent);

    QLineEdit* txtFind = nullptr;      // shows only the items that hold the text
    QTreeWidget* lsvEmployee = nullptr;
    QCheckBox* chkSelectAll = nullptr;  // ticks or clears every item shown
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LoadEmployees();
    void filter(const QString& text);
    QStringList tickedCards() const;
    // False (and open) when nothing is ticked.
    bool cmdOK_Click();

private:
    WindowContext ctx_;
};

} // namespace gm::rights
