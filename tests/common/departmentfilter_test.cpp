// The department check-list of the employee pickers: the filter of the
// ticked departments (values bound, never part of the text) and how the
// dialog answers its picker when it is left each way.
#include "common/departmentfilter.h"
#include "common/ui/frmselectdepartment.h"
#include "common/ui/frmtgpropertybase.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Only placeholders go into the SQL, one for each ticked entry, with the values beside it in the
// same order, so the quote in O'Neil cannot end a literal.
TEST(DepartmentFilter, TickedDepartmentsInListOrder) {
    struct Case {
        QStringList ticked;
        QString sql;
        QVariantList values;
    };
    // Ticking this entry binds an empty string and also adds the null test, so blank and NULL
    // departments both match: Lab with (none) gives two placeholders and the values Lab and "".
    const QString none = "(none)";
    const Case cases[] = {
        {{}, "select * from Employee ", {}},
        {{"Sales"}, "select * from Employee Where Department in (?)", {"Sales"}},
        {{"O'Neil", "Lab"}, "select * from Employee Where Department in (?, ?)", {"O'Neil", "Lab"}},
        {{"Lab", none}, "select * from Employee Where Department in (?, ?) or Department is null", {"Lab", ""}},
    };
    for (const Case& c : cases) {
        const kva::DepartmentFilter f = kva::departmentFilter(c.ticked, none);
        EXPECT_FALSE(f.cancelled);
        EXPECT_EQ(f.sql, c.sql);
        EXPECT_EQ(f.values, c.values);
    }
}

class Picker : public kva::frmTGPropertyBase {
public:
    // Records the filter instead of loading people, so the test can see what the picker asked for.
    void LoadPerson(const QString&, const kva::DepartmentFilter& f) override { loaded << f; }
    QList<kva::DepartmentFilter> loaded;
};

TEST(DepartmentCheckList, AnswersThePickerEachWayItIsLeft) {
    Picker picker;
    kva::frmSelectDepartment dlg(&picker);
    dlg.setDepartments({"Lab", "Sales", "(none)"}, "(none)");
    dlg.chkSelectAll->click();
    // With all three ticked, clearing item 1 (Sales) leaves Lab and (none).
    dlg.lvwDep->item(1)->setCheckState(Qt::Unchecked);
    dlg.show();
    dlg.cmdOK->click();
    EXPECT_TRUE(dlg.isHidden());
    EXPECT_EQ(picker.departmentFilter(), kva::departmentFilter({"Lab", "(none)"}, "(none)"));
    for (int way = 0; way < 3; ++way) {
        // Clears the answer of the pass before, so the cancelled flag checked below has to come
        // from this way of leaving.
        picker.setDepartmentFilter({});
        dlg.show();
        if (way == 0) dlg.cmdCancel->click();
        if (way == 1) QTest::keyClick(&dlg, Qt::Key_Escape);
        if (way == 2) dlg.close();
        EXPECT_TRUE(dlg.isHidden()) << way;
        EXPECT_TRUE(picker.departmentFilter().cancelled) << way;
    }
    // The sort options refill without the department filter.
    picker.Opbyname_MouseDown();
    // Stops the test here if nothing was loaded, since loaded[0] is read below.
    ASSERT_EQ(picker.loaded.size(), 1);
    EXPECT_EQ(picker.orderColumn(), "Name");
    EXPECT_EQ(picker.loaded[0].sql, "select * from Employee ");
}

} // namespace
