// Times the window with many rows: a folder add of a generated tree through
// the "Add All Image Files In Folder" command, appending, scrolling and
// selecting 100,000 rows, and a conversion run, each while a timer measures
// the longest pause of the event loop (what a user feels as a frozen window).
//
//     build/bench/window_bench TREE-DIR [ROWS] [RUN-FILES]
//
// TREE-DIR is a folder tree of pictures (bench/folder_add_bench.sh makes one
// of 20,000). Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include "app/Form1.h"
#include "app/SettingsStore.h"
#include "app/UserDialogs.h"
#include "convert/ImagingSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kelvara;

namespace {

// Answers every dialog at once: the extension "*", the tree as the folder.
class BenchDialogs : public UserDialogs {
public:
    QString folder;
    void notice(const QString&, const QString&) override {}
    bool noticeOffering(const QString&, const QString&, const QString&) override { return false; }
    void errorReport(const QString& text) override {
        std::printf("report: %s\n", qPrintable(text));
    }
    bool errorReportOfferingQuiet(const QString& text) override {
        errorReport(text);
        return true;
    }
    void showCopyableList(const QString&, const QString&, const QString&) override {}
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString promptText(const QString&, const QString&, const QString&) override {
        return QStringLiteral("*");
    }
    QStringList chooseOpenFiles(const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return folder; }
    std::optional<quint32> chooseColor(quint32) override { return std::nullopt; }
    void about(const QString&, const QString&) override {}
    void openUrl(const QUrl&) override {}
};

// Records the longest gap between two ticks of a 5 ms timer.
class PauseMeter {
public:
    PauseMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(5);
    }
    double stopMs() {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

double Ms(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench TREE-DIR [ROWS] [RUN-FILES]\n");
        return 2;
    }
    const QString tree = QString::fromLocal8Bit(argv[1]);
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int runFiles = argc > 3 ? std::atoi(argv[3]) : 400;
    StartImaging(argv[0]);

    QTemporaryDir sandbox;
    BenchDialogs dialogs;
    dialogs.folder = tree;
    SettingsStore settings(sandbox.filePath("Tarnwick.conf"));
    settings.SaveSetting("Size Option", "2");
    settings.SaveSetting("Text2", sandbox.filePath("out") + "/");
    QDir().mkpath(sandbox.filePath("out"));
    Form1Environment environment;
    environment.dialogs = &dialogs;
    environment.settings = &settings;
    environment.programFolder = sandbox.path();
    environment.randomUnit = [] { return 0.5; };
    environment.desktopFolder = [&] { return sandbox.path() + "/"; };
    environment.startImaging = [] { return true; };
    environment.stopImaging = [] {};
    Form1 form(environment);
    form.Form_Load();
    form.show();
    app.processEvents();

    PauseMeter meter;
    QElapsedTimer clock;

    // 1. The folder add, measuring included.
    meter.start();
    clock.start();
    QTimer::singleShot(0, [&] {
        form.PushButton1_Click();
        // One more tick after the command, so a pause at its very end counts.
        QTimer::singleShot(10, &app, &QApplication::quit);
    });
    app.exec();
    std::printf("folder add: %d rows in %.0f ms, longest pause %.0f ms\n", form.fileList().count(),
                Ms(clock), meter.stopMs());

    // 2. Appending rows.
    form.PushButton7_Click();
    QStringList paths;
    paths.reserve(rows);
    for (int i = 0; i < rows; ++i)
        paths << QStringLiteral("/photos/2026/holiday/IMG_%1.jpg").arg(i, 6, 10, QChar('0'));
    clock.start();
    form.AddListRows(paths);
    app.processEvents(); // the list lays itself out and paints
    std::printf("append %d rows: %.1f ms\n", rows, Ms(clock));

    // 3. Scrolling: 200 jumps across the list, each repainted.
    QScrollBar* scroll = form.ListView1->verticalScrollBar();
    clock.start();
    double slowest = 0;
    for (int step = 0; step < 200; ++step) {
        QElapsedTimer one;
        one.start();
        scroll->setValue(int(qint64(scroll->maximum()) * step / 199));
        (void)form.ListView1->viewport()->grab(); // paints it for real, visible or not
        slowest = std::max(slowest, Ms(one));
    }
    std::printf("scroll: 200 repaints over a range of %d in %.1f ms, slowest %.1f ms\n",
                scroll->maximum(), Ms(clock), slowest);

    // 4. Selecting rows far apart.
    clock.start();
    slowest = 0;
    for (int step = 0; step < 200; ++step) {
        QElapsedTimer one;
        one.start();
        const QModelIndex row = form.fileList().index(int(qint64(rows - 1) * step / 199), 0);
        form.ListView1->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
        form.ListView1->scrollTo(row);
        (void)form.ListView1->viewport()->grab(); // paints it for real, visible or not
        slowest = std::max(slowest, Ms(one));
    }
    std::printf("select: 200 selections in %.1f ms, slowest %.1f ms\n", Ms(clock), slowest);

    // 5. A run over real pictures from the tree, the window kept busy.
    form.PushButton7_Click();
    dialogs.folder = tree;
    form.PushButton1_Click();
    QStringList runPaths = form.fileList().texts().mid(0, runFiles);
    form.PushButton7_Click();
    form.AddListRows(runPaths);
    form.Text3->setText("64");
    form.Text4->setText("48");
    meter.start();
    clock.start();
    QObject::connect(&form, &Form1::runFinished, &app, &QApplication::quit);
    form.PushButton2_Click();
    app.exec();
    std::printf("run: %lld files in %.0f ms, longest pause %.0f ms\n", qlonglong(runPaths.size()),
                Ms(clock), meter.stopMs());
    return 0;
}
