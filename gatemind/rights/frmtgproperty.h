#pragma once
// frmTGProperty: the member picker of an access group. Every employee of
// the department filter is a row, green when the card belongs to the group
// (the form's Tag), red when it does not; a click (or the space key) turns a
// row over, a drag over rows makes them what the legend button chose. OK
// stores the changed memberships in one transaction; Cancel forgets them.
#include "gatemind/core/cardrights.h"
#include "common/ui/frmtgpropertybase.h"

#include <QHash>
#include <QStringList>

class QPushButton;

namespace gm::rights {

class frmTGProperty : public kva::frmTGPropertyBase {
    Q_OBJECT
public:
    explicit frmTGProperty(const QString& tgNo, QWidget* parent = nullptr);

    void LoadPerson(const QString& tag, const kva::DepartmentFilter& filter) override;

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Whether a card is a member as the picker shows it now.
    bool isMember(const QString& id) const { return member_.value(id); }
    // Turns the row over (a click), or sets it (a drag).
    void toggleRow(int row);
    void setRow(int row, bool member);
    // The grid's card numbers, top to bottom.
    QStringList shownCards() const;

    // Stores the changes; false when it failed (a message said why; the
    // picker stays open and nothing changed).
    bool cmdOK_Click();
    // The cards taken out of the group by the last OK.
    const QStringList& removedCards() const { return removed_; }
    // What the stored change did to the cards' rights at the doors.
    const cardrights::Change& rightsChange() const { return change_; }

protected:
    void MSHFlexGrid2_Click() override;
    void MSHFlexGrid2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) override;
    void openDepartments() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void paintRow(int row);

    QHash<QString, bool> member_;    // as shown
    QHash<QString, bool> original_;  // as stored
    bool loaded_ = false;
    QStringList removed_;
    cardrights::Change change_;
};

} // namespace gm::rights
