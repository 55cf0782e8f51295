#pragma once
// The report titles: the seven titles the printed reports carry, shown from
// the program's globals and saved under their keys in the settings store.
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tc {

class MDIMain;

namespace reports {

class frmReportName : public QWidget {
    Q_OBJECT
public:
    explicit frmReportName(MDIMain& main, QWidget* parent = nullptr);

    // Saves the seven texts under their keys, then into the globals.
    void cmdUpdate_Click();

    QLineEdit* txtKeyin = nullptr;
    QLineEdit* txtAkind = nullptr;
    QLineEdit* txtPatch = nullptr;
    QLineEdit* txtClass = nullptr;
    QLineEdit* txtPersonal = nullptr;
    QLineEdit* txtSummary = nullptr;
    QLineEdit* txtQuery = nullptr;
    QPushButton* cmdUpdate = nullptr;

private:
    MDIMain& main_;
};

} // namespace reports
} // namespace tc
