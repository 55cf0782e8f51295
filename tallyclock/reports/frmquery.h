#pragma once
// The attendance query window: a period, at most one range (cards,
// departments or staff numbers), the marks to look for, an order; the rows
// are read on a worker and become the grid and the export result, and the
// toolbar's print shows them as a report with the period they were read for.
#include "common/resulttable.h"
#include "common/runquery.h"
#include "common/ui/dateedit.h"
#include "tallyclock/reports/query.h"
#include "tallyclock/windows/screens.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kva {
class FlexGrid;
}

namespace tc {

class MDIMain;

namespace reports {

class frmQuery : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmQuery(MDIMain& main, QWidget* parent = nullptr);
    ~frmQuery() override;

    QWidget* widget() override { return this; }
    void selectTab(int) override {}
    void PrintReport() override;

    void cmdProccess_Click();
    // The choices on screen as a query.
    // None while a date box holds a refused entry (the box has said so).
    std::optional<QueryChoice> choice();
    bool isRunning() const { return running_; }

    kva::DateEdit* DTSdate = nullptr;
    kva::DateEdit* DTEdate = nullptr;
    QCheckBox* chkCard = nullptr;
    QCheckBox* chkDep = nullptr;
    QCheckBox* chkEmpID = nullptr;
    QComboBox* DcCard = nullptr;
    QComboBox* DcCardE = nullptr;
    QComboBox* DcDep = nullptr;
    QComboBox* DcDepE = nullptr;
    QComboBox* DcEmpID = nullptr;
    QComboBox* DcEmpIDE = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* chkCondiation[6] = {};
    QComboBox* cboSort = nullptr;
    QPushButton* cmdProccess = nullptr;
    kva::FlexGrid* FgQuery = nullptr;

signals:
    // A run ended: its rows are shown, or its failure was told.
    void queried();

private:
    void rangeClicked(QCheckBox* box, bool on);
    void fillList(QComboBox* a, QComboBox* b, const QString& sql);
    void layoutGrid();

    MDIMain& main_;
    std::shared_ptr<kva::ResultTable> result_;
    QDate start_, end_;  // the period of the rows shown
    bool running_ = false;
    kva::QueryHandle job_;
};

} // namespace reports
} // namespace tc
