// Gatemind, the operator console: opens the site database, shows the splash
// and then the main window, which runs until the console ends.
//
// Hidden options: --screenshot FILE renders the main window with a few sample
// swipes into FILE (PNG) on a throw-away site and settings folder, and exits;
// --splash-ms MS keeps the splash up that long instead of its 1.5 s (the
// start-up benchmark times the start without it).
#include "common/schema.h"
#include "common/version.h"
#include "gatemind/core/dbcheck.h"
#include "gatemind/windows/frmsplash.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/records/doorcounter.h"
#include "platform/ui/widgetboxes.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/endsignals.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTemporaryDir>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace {

// A plain portrait for the sample swipes.
QString samplePhoto(const QString& folder, int n, const QColor& shirt) {
    QPixmap pm(120, 140);
    pm.fill(QColor(225, 232, 240));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    p.drawEllipse(QRectF(10, 90, 100, 100));
    p.setBrush(QColor(232, 190, 160));
    p.drawEllipse(QRectF(33, 25, 54, 64));
    p.setBrush(QColor(60, 45, 40));
    QPainterPath hair;
    hair.addEllipse(QRectF(31, 20, 58, 34));
    p.drawPath(hair);
    const QString path = folder + QString("/photo%1.png").arg(n);
    pm.save(path);
    return path;
}

int screenshot(const QString& file) {
    // Nothing may wait for an answer here (no serial line on the scratch site).
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbOK); });
    gm::frmMain w;
    w.resize(1100, 720);
    w.show();
    QApplication::processEvents();
    w.toggleList();
    w.Form_Resize();

    const QString site = qEnvironmentVariable("KVA_HOME");
    const struct {
        const char* card;
        const char* emp;
        const char* name;
        const char* door;
        int statusWord;
        const char* inout;
        const char* when;
        QColor color;
        QColor shirt;
    } swipes[] = {
        {"0012345678", "E0012", "Lin Mei", "Front Door", 336, "in", "2026/01/05 08:01:12", QColor(0, 0, 255), QColor(70, 110, 180)},
        {"0012345702", "E0031", "Chen Wei", "Front Door", 336, "in", "2026/01/05 08:03:40", QColor(0, 0, 255), QColor(150, 60, 60)},
        {"0012349001", "", "", "Store Room", 1202, "in", "2026/01/05 08:05:02", QColor(255, 0, 0), QColor(0, 0, 0)},
        {"0012345733", "E0044", "Sara Holm", "Lab 2", 336, "exit", "2026/01/05 08:07:55", QColor(0, 0, 255), QColor(60, 140, 90)},
    };
    int n = 0;
    for (const auto& s : swipes) {
        gm::LiveSwipe v;
        v.cardNo = s.card;
        v.empId = s.emp;
        v.name = s.name;
        v.doorName = s.door;
        v.status = gm::Module1::GetWord(s.statusWord);
        v.inOut = s.inout;
        v.dateText = s.when;
        v.color = s.color;
        if (*s.emp) v.photoPath = samplePhoto(site, ++n, s.shirt);
        w.showSwipe(v);
    }
    w.addLostLink("003", "Car Park Gate", gm::Module1::GetWord(326), "2026/01/05 07:58:10");
    w.setStatusText(gm::Module1::GetWord(369));
    QApplication::processEvents();
    return w.grab().save(file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QString screenshotFile;
    // --grab-after SECONDS FILE: runs as usual and saves a picture of the main
    // window after that time, then ends (the manual's picture of the demo).
    int grabAfter = -1;
    QString grabFile;
    int splashMs = -1;  // -1: the splash's own time
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--screenshot") screenshotFile = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--grab-after" && i + 2 < argc) {
            grabAfter = QByteArray(argv[i + 1]).toInt();
            grabFile = QString::fromLocal8Bit(argv[i + 2]);
        }
        if (QByteArray(argv[i]) == "--splash-ms") splashMs = qMax(0, QByteArray(argv[i + 1]).toInt());
    }

    // The screenshot runs on a throw-away site and settings folder.
    std::unique_ptr<QTemporaryDir> scratch;
    if (!screenshotFile.isEmpty()) {
        scratch = std::make_unique<QTemporaryDir>();
        qputenv("KVA_HOME", (scratch->path() + "/site").toUtf8());
        qputenv("XDG_CONFIG_HOME", (scratch->path() + "/config").toUtf8());
    }

    kva::pinLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Gatemind");
    QApplication::setApplicationVersion(KVA_VERSION_TEXT);
    kva::ui::installWidgetBoxes();

    // The site database: opened, and created with its base tables when new.
    // A database that opens but cannot be used leaves the console running
    // (its windows report what fails), the operator told at once. One that
    // cannot be opened at all (a site folder whose path is too long for the
    // engine, or that may not be written) ends the start, as it ends
    // Tallyclock's: every step of the console would fail.
    QString dbError;
    if (!kva::schema::ensureSiteDatabase(&dbError)) {
        kva::logError("Gatemind / site database", dbError);
        const QSqlDatabase db = kva::db::connection();
        // The operator gets the file and the database's reason, not the
        // statement that failed (that stays in the error log).
        QString reason = gm::DatabaseProblem(db);
        if (reason.isEmpty()) reason = dbError.left(dbError.indexOf(QLatin1String(" [")));
        if (screenshotFile.isEmpty()) kva::MsgBox(gm::DatabaseMessage(reason), kva::vbCritical);
        if (!db.isOpen()) {
            kva::db::closeAll();
            kva::flushRepeatedErrors();
            return 1;
        }
    }

    if (!screenshotFile.isEmpty()) return screenshot(screenshotFile);

    // An import or conversion of records that a crash cut is taken back
    // before the collection or anything else writes, and named.
    gm::startup::takeBackCutImports(kva::db::connection(),
                                    [](const QString& cut) { kva::MsgBox(cut, kva::vbExclamation); });

    // Only the main window's closing, or its End command, ends the console:
    // the splash, viewers and dialogs closing never do.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<gm::frmMain> w;
    // SIGTERM and SIGINT end the console as closing its window does: the
    // window stores what it stores on closing and the loop ends; the link
    // then stops below, after its job's current step. Before the window is
    // up there is nothing to store.
    kva::installEndSignals(&app, [&w] {
        if (w) w->close();
        else QCoreApplication::exit(0);
    });
    auto showMain = [&w, grabAfter, grabFile] {
        w = std::make_unique<gm::frmMain>();
        QPointer<gm::frmMain> target(w.get());
        // Trapped errors leave a one-line note in the status bar; the note may
        // come from the link thread, so it is queued to the window's thread.
        kva::setErrorNoteSink([target](const QString& note) {
            QMetaObject::invokeMethod(
                qApp, [target, note] { if (target) target->setStatusText(note); }, Qt::QueuedConnection);
        });
        kva::schema::noteOpenSiteFolder();
        w->showMaximized();
        if (grabAfter >= 0) {
            QTimer::singleShot(grabAfter * 1000, target, [target, grabFile] {
                // Without a window manager nothing maximises the window: give
                // it the screen as a user would see it.
                if (target && target->screen()) {
                    target->setGeometry(target->screen()->availableGeometry());
                    QApplication::processEvents();
                }
                const bool saved = target && target->grab().save(grabFile);
                QCoreApplication::exit(saved ? 0 : 1);
            });
        }
    };
    if (splashMs < 0) gm::frmSplash::start(showMain);
    else gm::frmSplash::start(showMain, splashMs);
    const int rc = app.exec();
    kva::setErrorNoteSink({});
    w.reset();  // stops the link thread and closes its connection
    gm::DoorCounter::flushAllMirrors();
    kva::flushRepeatedErrors();
    return rc;
}
