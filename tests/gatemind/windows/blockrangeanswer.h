#pragma once
// Answers the block-mode range dialog the next time it comes up, as an
// operator typing a range and pressing OK.
#include "gatemind/windows/blockrange.h"
#include "tests/support/modal.h"

#include <QLineEdit>

namespace gm::test {

inline void answerBlockRange(bool* asked, const char* start = "10009000", const char* end = "10010000") {
    kva::test::whenUp("frmBlockRange", [start, end](QDialog* d) {
        auto* range = static_cast<gm::frmBlockRange*>(d);
        range->txtStart->setText(start);
        range->txtEnd->setText(end);
        range->cmdOK_Click();
    }, asked);
}

} // namespace gm::test
