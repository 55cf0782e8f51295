#pragma once
// The rights rules of gatemind/core/rights.h applied to a window's QActions,
// found by object name ("mnuFile", "tb_ctr", ...).
#include "gatemind/core/rights.h"

class QWidget;

namespace gm {

// Switches the QActions of a window by name; a null window or an unknown
// name is passed over.
class ActionSwitches : public CommandSwitches {
public:
    explicit ActionSwitches(QWidget* window) : window_(window) {}
    void setEnabled(const QString& name, bool on) override;
    void setVisible(const QString& name, bool on) override;

private:
    QWidget* window_;
};

void DisableGoverned(QWidget* mainWindow);
void ApplyRightsString(QWidget* mainWindow, const QVariant& accessItem2, int edition);

} // namespace gm

namespace gm::Module1 {

bool ApplyRights(QWidget* mainWindow, const QString& loginId, const QSqlDatabase& db = kva::db::connection(),
                 QString* error = nullptr);

// Shows the controller tree window's commands that the model supports and
// shows or hides tab 2 of the property sheet's SSTab1 (ReaderMenusOf).
// Either window may be null.
void SetReaderMenus(int readerType, QWidget* ctrWindow, QWidget* propertySheet);

} // namespace gm::Module1
