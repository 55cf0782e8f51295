#pragma once
// frmExportTxtFile: writes the stored records of one day or of a period to
// the record files by hand, as custom lines from Access or as raw records
// from History (the record-file setting UseFormat decides), with per-day
// copies when those are on. The export runs as a job the Stop button ends;
// a finished export closes the window, a failed one says why and stays.
#include "common/ui/dateedit.h"
#include "gatemind/reports/recordjob.h"

#include <QDialog>
#include <memory>

class QRadioButton;

namespace gm {
class ConsoleSettings;
}

namespace gm::reports {

class frmExportTxtFile : public QDialog {
    Q_OBJECT
public:
    explicit frmExportTxtFile(ConsoleSettings& settings, QWidget* parent = nullptr);
    static void showModal(ConsoleSettings& settings, QWidget* parent);

    QRadioButton* opDate = nullptr;
    kva::DateEdit* DTPDate = nullptr;
    QRadioButton* opPeriod = nullptr;
    kva::DateTimeEdit* DTPStart = nullptr;
    kva::DateTimeEdit* DTPEnd = nullptr;
    QPushButton* cmdSure = nullptr;
    QPushButton* cmdNotSure = nullptr;
    QPushButton* cmdstop = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    void cmdSure_Click();
    bool busy() const { return job_->running(); }
    void reject() override;

private:
    ConsoleSettings& settings_;
    std::unique_ptr<RecordJob> job_;
};

} // namespace gm::reports
