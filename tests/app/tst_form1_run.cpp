/*
 * Drives the conversion window end to end through FormFixture, checking what users see and what
 * lands on disk. Each test builds a sandbox with input and output folders, stores settings, loads
 * the form, adds picture rows and presses the start handler. It then checks the dialogs recorded
 * by the scripted dialogs, the pointer shape, progress signals, and the files written or left
 * alone. Prepared and prepare() set up the common case, and runToEnd() starts a run and waits for
 * runFinished. The cases cover validation order, sizing modes, skipped and failed files, Stop
 * during runs and during measuring, closing while busy, and the questions asked before
 * overwriting.
 */
#include "FormFixture.h"

#include "convert/ImagingSession.h"
#include "convert/PictureMeasure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Writes a solid RGB32 picture and returns its path. A failed save ends the whole test binary
// through qFatal, so callers can rely on the file existing. The format is chosen separately from
// the name, so content and extension can disagree, as scan.TIF does when written as PNG.
QString MakePicture(const QString& folder, const QString& name, int width, int height,
                    QColor color = Qt::green, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // A marker in the top-left corner shows where the picture landed.
    image.setPixelColor(0, 0, Qt::red);
    const QString path = folder + "/" + name;
    if (!image.save(path, format))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Sizes of written files; the engine's own tests check each format with
// independent decoders.
QSize PictureSize(const QString& path) {
    // A failed measurement yields an invalid QSize, so comparing it with an expected size fails
    // instead of passing on zeros.
    const MeasuredSize size = MeasurePicture(path);
    return size.ok ? QSize(size.width, size.height) : QSize();
}

} // namespace

// QtTest runs the private slots in declaration order. For a data-driven case it runs the matching
// _data slot first and then the test once per row.
class Form1RunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The imaging library is started once for all cases; if it fails, initTestCase fails and the
    // remaining cases are skipped.
    void initTestCase() { QVERIFY(StartImaging("tst_form1_run")); }
    // Some cases set the double-click interval to zero; a negative value hands the interval back
    // to the platform default, so the next case starts normally.
    void cleanup() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1); }
    void checksInOrder_data();
    void checksInOrder();
    void progressAndDone();
    void typedSizes_data();
    void typedSizes();
    void sizeOfSelectedPicture();
    void sizesThatWriteNothing_data();
    void sizesThatWriteNothing();
    void namesWithoutFormatAreSkipped();
    void failedLoadIsReportedAndWritesNothing();
    void folderWithoutTrailingSeparator();
    void doubleClickOnStartDoesNotStop();
    void stopAfterTheLastFileStartedSaysDone();
    void fillSizeListMeasuresAndGoesOn();
    void movedRowsStillGetMeasured();
    void stopEndsMeasuringKeepingWhatWasFound();
    void stopEndsAfterFilesInProgress_data();
    void stopEndsAfterFilesInProgress();
    void reportsCanBeHeldBackAndListed();
    void folderAddDuringRunKeepsHourglass();
    void closingDuringRunAsksFirst();
    void closeQuestionClosesWhenTheRunEnds();
    void closingDuringMeasuringStopsItFirst();
    void questionsBeforeTheRun_data();
    void questionsBeforeTheRun();
    void keptFilesCountAsDone();
    void manySharedOutputsAreCounted();

private:
    // Bundles a fixture with its input and output paths. form is the reference returned by
    // fixture.load(). keptFilesCountAsDone reloads the form and then uses the new reference, not
    // this pointer.
    struct Prepared {
        FormFixture fixture;
        QString in;
        QString out;
        Form1* form = nullptr;
    };
    // The input path has no trailing separator, while the output path ends in "/" so file names
    // can be appended directly. Size Option "2" selects typed sizes and "1" a size picked from the
    // list. With storeSizeOption false, an earlier stored value stays, which checksInOrder uses
    // for "3". The settings are saved before load(), so the form starts with them.
    static void prepare(Prepared& prepared, bool typedSize = true, bool storeSizeOption = true) {
        prepared.in = prepared.fixture.sandbox.filePath("in");
        prepared.out = prepared.fixture.sandbox.filePath("out") + "/";
        QDir().mkpath(prepared.in);
        QDir().mkpath(prepared.out);
        if (storeSizeOption)
            prepared.fixture.settings->SaveSetting("Size Option", typedSize ? "2" : "1");
        prepared.fixture.settings->SaveSetting("Text2", prepared.out);
        prepared.form = &prepared.fixture.load();
    }
    // The spy exists before the click, so an end signal is not missed. If the click fails a check
    // and no run starts, IsRunning() is false and the short-circuit returns false without waiting
    // the 20 seconds.
    static bool runToEnd(Form1& form) {
        QSignalSpy finished(&form, &Form1::runFinished);
        form.PushButton2_Click();
        return form.IsRunning() && finished.wait(20000);
    }
};

// Each row breaks one check while the checks before it pass, so the single notice shows which
// check comes first. An empty width with an empty list gives the width notice, not "No files
// added.", so sizes are checked before the list. A width of " " with an empty list gives "No files
// added.", so a blank passes the filled-in check.
void Form1RunTest::checksInOrder_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("notice");
    QTest::newRow("typed size with an empty width, empty list") << "emptyWidth"
                                                                << "Please fill out height/width.";
    QTest::newRow("a blank counts as text") << "blankWidthEmptyList"
                                            << "No files added.";
    QTest::newRow("valid sizes, empty list") << "emptyList"
                                             << "No files added.";
    QTest::newRow("no output folder text")
        << "emptyFolder"
        << "Folder does not exist. Please select another folder.";
    QTest::newRow("output folder removed")
        << "removedFolder"
        << "Folder does not exist. Please select another folder.";
    QTest::newRow("imaging did not start") << "noImaging"
                                           << "GDI+ Initialization Failed.";
    QTest::newRow("picked size but no row selected") << "noSelection"
                                                     << "Please select height & width.";
    QTest::newRow("stored size option chooses neither")
        << "neitherOption"
        << "Choose a size: equal to a listed picture, or width and height.";
}

// Every row expects the click to stop with exactly one notice under the caption "Kelvara", the
// default pointer, and no file written.
void Form1RunTest::checksInOrder() {
    QFETCH(QString, situation);
    QFETCH(QString, notice);
    Prepared prepared;
    // The imaging flag and the stored option "3" must be set before prepare() loads the form.
    // prepare() is then told not to overwrite the stored option.
    if (situation == "noImaging")
        prepared.fixture.imagingStarts = false;
    if (situation == "neitherOption")
        prepared.fixture.settings->SaveSetting("Size Option", "3");
    // noSelection stores option "1" (pick from the list) and adds a row, but selects nothing in
    // the size list.
    prepare(prepared, situation != "noSelection", situation != "neitherOption");
    Form1& form = *prepared.form;
    // Clears anything recorded while loading, so the comparison sees only what the click shows.
    prepared.fixture.dialogs.clear();
    const QString picture = MakePicture(prepared.in, "a.png", 10, 10);
    if (situation == "emptyWidth") {
        form.Text3->setText("");
    } else if (situation == "blankWidthEmptyList") {
        form.Text3->setText(" ");
    } else if (situation != "emptyList") {
        form.AddListRow(picture);
    }
    if (situation == "emptyFolder")
        form.Text2->setText("");
    // The stored folder text still names the folder, but the folder is gone by the time of the
    // click.
    if (situation == "removedFolder")
        QVERIFY(QDir(prepared.out).removeRecursively());
    form.PushButton2_Click();
    QVERIFY(!form.IsRunning());
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{notice});
    QCOMPARE(prepared.fixture.dialogs.shown.last().caption, QString("Kelvara"));
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    QVERIFY(!QFile::exists(prepared.out + "a.png"));
}

// Three files report three progress values of 100/3, 200/3 and 100, each with "Processing:" and
// the name. A fourth value of 0 with "Progress Bar" resets the bar at the end. With the form's
// default width and height text, each 20 x 10 picture is written at 100 x 100.
void Form1RunTest::progressAndDone() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    prepared.fixture.dialogs.clear();
    for (const char* name : {"one.png", "two.png", "three.png"})
        form.AddListRow(MakePicture(prepared.in, name, 20, 10));
    QList<double> values;
    QStringList texts;
    // The lambda captures locals by reference. The connection ends when the form is destroyed with
    // prepared at the end of the test.
    connect(&form, &Form1::progressChanged, this, [&](double value, const QString& text) {
        values << value;
        texts << text;
    });
    QSignalSpy finished(&form, &Form1::runFinished);
    // Answering yes to the offer after "Done." makes the form open the output folder. The expected
    // URL comes from the cleaned path, without the trailing slash that prepare() added.
    prepared.fixture.dialogs.offerAnswers.enqueue(true); // "Open Folder"
    form.PushButton2_Click();
    QVERIFY(form.IsRunning());
    QCOMPARE(form.MousePointer(), int(PointerHourglass));
    QVERIFY(finished.wait(20000));
    QCOMPARE(values.size(), 4);
    // Thirds are not exact in double, so the first two values are compared within a tolerance.
    QVERIFY(qAbs(values[0] - 100.0 / 3) < 1e-9);
    QVERIFY(qAbs(values[1] - 200.0 / 3) < 1e-9);
    QCOMPARE(values[2], 100.0);
    QCOMPARE(values[3], 0.0);
    QCOMPARE(texts, QStringList({"Processing: one.png", "Processing: two.png",
                                 "Processing: three.png", "Progress Bar"}));
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    QCOMPARE(prepared.fixture.dialogs.offers, QStringList{"Open Folder"});
    QCOMPARE(prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl),
             QStringList{QUrl::fromLocalFile(QDir::cleanPath(prepared.out)).toString()});
    QVERIFY(prepared.fixture.dialogs.errorReports().isEmpty());
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    for (const char* name : {"one.png", "two.png", "three.png"})
        QCOMPARE(PictureSize(prepared.out + name), QSize(100, 100));
}

// The typed text may be fractional and is rounded half to even. 12.5 becomes 12 and 13.5 becomes
// 14, so the expected size is 12 x 14.
void Form1RunTest::typedSizes_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("640 x 480") << "640"
                               << "480" << QSize(640, 480);
    QTest::newRow("halves round to even") << "12.5"
                                          << "13.5" << QSize(12, 14);
}

// The output format follows the extension, compared without regard to case, and not the input's
// content. photo.Jpg must come out as JPEG data, and scan.TIF, though its input is PNG data, must
// come out as TIFF.
void Form1RunTest::typedSizes() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, expected);
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.Text3->setText(width);
    form.Text4->setText(height);
    form.AddListRow(MakePicture(prepared.in, "photo.Jpg", 300, 200, Qt::blue, "JPEG"));
    form.AddListRow(MakePicture(prepared.in, "scan.TIF", 30, 20, Qt::blue, "PNG"));
    QVERIFY(runToEnd(form));
    QCOMPARE(PictureSize(prepared.out + "photo.Jpg"), expected);
    QCOMPARE(PictureSize(prepared.out + "scan.TIF"), expected);
    QImageReader jpeg(prepared.out + "photo.Jpg");
    // Deciding the format from content keeps the reader from trusting the .Jpg extension.
    jpeg.setDecideFormatFromContent(true);
    QCOMPARE(jpeg.format(), QByteArray("jpeg"));
    QFile tiff(prepared.out + "scan.TIF");
    QVERIFY(tiff.open(QIODevice::ReadOnly));
    const QByteArray magic = tiff.read(4);
    // A TIFF file starts with "II*\0" for little-endian byte order or "MM\0*" for big-endian, so
    // either is accepted.
    QVERIFY(magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4));
}

// With option "1", the size of the selected size-list row is used for every file. Row 1 is 300 x
// 200, so small.png grows to 300 x 200. model.png, already that size, must come out pixel for
// pixel equal to its source.
void Form1RunTest::sizeOfSelectedPicture() {
    Prepared prepared;
    prepare(prepared, false);
    Form1& form = *prepared.form;
    // Each channel varies across the picture, so any resampling or shift would change some pixel.
    // y stays below 200 and the others are reduced modulo 256, so every value fits in a byte.
    QImage model(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            model.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    QVERIFY(model.save(prepared.in + "/model.png"));
    form.AddListRow(MakePicture(prepared.in, "small.png", 30, 20));
    form.AddListRow(prepared.in + "/model.png");
    form.FillSizeList();
    // measured() is checked before row 1 is read, so its height text is already filled in.
    QVERIFY(prepared.fixture.measured());
    QCOMPARE(form.sizeList().row(1).heightText, QString("200"));
    form.ListView2->selectionModel()->select(form.sizeList().index(1, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QVERIFY(runToEnd(form));
    QCOMPARE(PictureSize(prepared.out + "small.png"), QSize(300, 200));
    const QImage written(prepared.out + "model.png");
    // The written PNG may load in another pixel format, so it is converted to RGB32 before
    // comparing with the model.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), model);
}

// Text that is no number gives a "Type mismatch" report naming the start handler. Each field has
// its own expected report start, so the width and height cases cannot pass for each other. Zero or
// negative numbers give an "Invalid property value" report instead.
void Form1RunTest::sizesThatWriteNothing_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("reportStart");
    QTest::newRow("width no number")
        << "wide"
        << "100"
        << "Type mismatch\r\nin Morrodel2021/08/31.Form1.PushButton2_Click at line 126\r\r";
    QTest::newRow("height no number")
        << "100"
        << "tall"
        << "Type mismatch\r\nin Morrodel2021/08/31.Form1.PushButton2_Click at line 124\r\r";
    QTest::newRow("zero width") << "0"
                                << "100"
                                << "Invalid property value";
    QTest::newRow("negative height") << "100"
                                     << "-5"
                                     << "Invalid property value";
}

// A bad size stops the click with one error report and no "Done." notice, and leaves the output
// folder empty.
void Form1RunTest::sizesThatWriteNothing() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, reportStart);
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.Text3->setText(width);
    form.Text4->setText(height);
    form.AddListRow(MakePicture(prepared.in, "a.png", 10, 10));
    prepared.fixture.dialogs.clear();
    form.PushButton2_Click();
    QVERIFY(!form.IsRunning());
    const QStringList reports = prepared.fixture.dialogs.errorReports();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith(reportStart), qPrintable(reports[0]));
    // The range errors share one step, so for them the place at the end of the report is checked
    // separately.
    if (reportStart.startsWith("Invalid"))
        QVERIFY(reports[0].contains("at line 164\r\r"));
    QVERIFY(
        prepared.fixture.dialogs.notices().isEmpty()); // no "Done." for a run that wrote nothing
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    QVERIFY(QDir(prepared.out).isEmpty());
}

// Five rows: no extension, an unwritable extension, a writable .png, a trailing dot with an empty
// extension, and .webp. Only kept.png and web.webp are written. The other three appear in one
// copyable list in row order, with a reason for each, and then "Done.".
void Form1RunTest::namesWithoutFormatAreSkipped() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.AddListRow(MakePicture(prepared.in, "noextension", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "picture.heic", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "kept.png", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "dotted.", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "web.webp", 10, 10));
    prepared.fixture.dialogs.clear();
    QVERIFY(runToEnd(form));
    QVERIFY(prepared.fixture.dialogs.errorReports().isEmpty());
    // Not reported one by one, but listed at the end: no silent "Done.".
    const QStringList lists = prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::CopyableList);
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists[0].split('\n'),
             QStringList({prepared.in + "/noextension: not written: the name has no extension "
                                        "that names a format this program writes",
                          prepared.in + "/picture.heic: not written: the extension names no "
                                        "format this program writes",
                          prepared.in + "/dotted.: not written: the name has no extension "
                                        "that names a format this program writes"}));
    // The list is the first dialog after clear(), and its caption ends with the count of unwritten
    // files over all rows, here 3 of 5.
    QVERIFY(prepared.fixture.dialogs.shown[0].caption.endsWith("\n3 of 5 files were not written:"));
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    // entryList sorts by name, so the expected names are in alphabetical order.
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files | QDir::Hidden),
             QStringList({"kept.png", "web.webp"}));
}

// A file that cannot be loaded gives one report naming it, and the run goes on. The files before
// and after it are written and the run still ends with "Done.".
void Form1RunTest::failedLoadIsReportedAndWritesNothing() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    QFile broken(prepared.in + "/broken.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is no picture");
    broken.close();
    form.AddListRow(MakePicture(prepared.in, "before.png", 10, 10));
    form.AddListRow(prepared.in + "/broken.png");
    form.AddListRow(MakePicture(prepared.in, "after.png", 10, 10));
    prepared.fixture.dialogs.clear();
    QVERIFY(runToEnd(form));
    const QStringList reports = prepared.fixture.dialogs.errorReports();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains("broken.png"), qPrintable(reports[0]));
    QVERIFY(reports[0].contains("PushButton2_Click at line 156\r\r"));
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files | QDir::Hidden),
             QStringList({"after.png", "before.png"}));
}

// The folder text without its trailing separator must still be treated as a folder. For ".../out",
// a.png must land at ".../out/a.png", not at ".../outa.png".
void Form1RunTest::folderWithoutTrailingSeparator() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    QString folder = prepared.out;
    folder.chop(1);
    form.Text2->setText(folder);
    form.AddListRow(MakePicture(prepared.in, "a.png", 10, 10));
    QVERIFY(runToEnd(form));
    QVERIFY(QFile::exists(prepared.out + "a.png"));
    QVERIFY(!QFile::exists(folder + "a.png"));
}

// Six 400 x 300 pictures keep the run busy for longer than the clicks take. The window is shown
// and exposed so QTest mouse events reach the real button.
void Form1RunTest::doubleClickOnStartDoesNotStop() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    for (int i = 0; i < 6; ++i)
        form.AddListRow(MakePicture(prepared.in, QString("p%1.png").arg(i), 400, 300));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    prepared.fixture.dialogs.clear();
    QSignalSpy finished(&form, &Form1::runFinished);
    // A double-click as Qt delivers it: press, release, double-click press,
    // release. The second click lands on the button that now reads "Stop".
    QSignalSpy clicks(form.PushButton2, &QPushButton::clicked);
    QTest::mousePress(form.PushButton2, Qt::LeftButton);
    QTest::mouseRelease(form.PushButton2, Qt::LeftButton);
    QCOMPARE(form.PushButton2->text(), QString("&Stop"));
    QTest::mouseDClick(form.PushButton2, Qt::LeftButton);
    QTest::mouseRelease(form.PushButton2, Qt::LeftButton);
    // Both presses emitted clicked, so the form did receive a second click on the button that
    // reads "&Stop".
    QCOMPARE(clicks.count(), 2);
    // If the run ended early, the failure message lists the notices shown.
    QVERIFY2(form.IsRunning(), qPrintable(prepared.fixture.dialogs.notices().join("|")));
    QVERIFY(finished.wait(20000));
    // Waiting gives a second run, had the second click started one, time to emit another
    // runFinished.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1); // and never a second run
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files).size(), 6);
}

// A Stop pressed once every file has started stops nothing: the run says
// "Done.", never "Stopped. 2 of 3 files were written." for a finished run.
void Form1RunTest::stopAfterTheLastFileStartedSaysDone() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.AddListRow(MakePicture(prepared.in, "one.png", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "two.png", 10, 10));
    QFile broken(prepared.in + "/last.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    broken.close();
    form.AddListRow(broken.fileName());
    prepared.fixture.dialogs.clear();
    // With a zero interval, the Stop click from the callback is not taken as part of a
    // double-click on the start.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    // The last file's report is open once every result has arrived.
    prepared.fixture.dialogs.whileOpen = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.kind == ScriptedDialogs::Kind::ErrorReport) {
            QCOMPARE(form.PushButton2->text(), QString("&Stop"));
            form.PushButton2->click();
        }
    };
    QVERIFY(runToEnd(form));
    QCOMPARE(prepared.fixture.dialogs.errorReports().size(), 1);
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    // Only the two good files are written; the broken last file gives the single report.
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files).size(), 2);
}

// Measuring runs in the background: IsMeasuring() is true right after FillSizeList returns. A
// missing file leaves its row measured but with empty size texts. All failures of one round share
// a single report, which names the first failing path and counts the rest.
void Form1RunTest::fillSizeListMeasuresAndGoesOn() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.AddListRow(MakePicture(prepared.in, "a.png", 640, 480));
    form.AddListRow(prepared.in + "/missing.png");
    form.AddListRow(prepared.in + "/also-missing.png");
    form.AddListRow(MakePicture(prepared.in, "b.png", 100, 50));
    QSignalSpy finished(&form, &Form1::measuringFinished);
    // ReportPlace supplies the handler name and step that the round's report ends with.
    form.FillSizeList(Form1::ReportPlace{FormLocation("PushButton4_Click"), 146});
    QVERIFY(form.IsMeasuring()); // the window goes on meanwhile
    QVERIFY(finished.wait(20000));
    QCOMPARE(form.sizeList().count(), 4);
    QCOMPARE(form.sizeList().row(0).heightText, QString("480"));
    QCOMPARE(form.sizeList().row(0).widthText, QString("640"));
    QCOMPARE(form.sizeList().row(1).heightText, QString());
    QVERIFY(form.sizeList().row(1).measured);
    QCOMPARE(form.sizeList().row(3).heightText, QString("50"));
    QCOMPARE(form.sizeList().row(3).widthText, QString("100"));
    // One report for the round, under the calling handler's step.
    const QStringList reports = prepared.fixture.dialogs.errorReports();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith(prepared.in + "/missing.png: "), qPrintable(reports[0]));
    QVERIFY(reports[0].contains(" (and 1 more pictures could not be measured)\r\n"
                                "in Morrodel2021/08/31.Form1.PushButton4_Click at line 146\r\r"));
    // The progress text returns to its idle "Progress Bar" once measuring ends.
    QCOMPARE(form.ProgressText(), QString("Progress Bar"));
    // Appending more measures only the new rows.
    prepared.fixture.dialogs.clear();
    form.AddListRow(MakePicture(prepared.in, "c.png", 7, 9));
    // A second call measures only the appended row 4 and shows no dialog, since it has no failures
    // and the earlier rows are not measured again.
    form.FillSizeList();
    QVERIFY(finished.wait(20000));
    QCOMPARE(form.sizeList().row(4).widthText, QString("7"));
    QVERIFY(prepared.fixture.dialogs.shown.isEmpty());
}

// Rows dragged to other places while their sizes are being measured still
// get their own sizes: every row ends measured.
void Form1RunTest::movedRowsStillGetMeasured() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int count = 300;
    for (int i = 0; i < count; ++i)
        form.AddListRow(MakePicture(prepared.in, QString("m%1.png").arg(i), 10 + i, 5 + i));
    QSignalSpy finished(&form, &Form1::measuringFinished);
    // The drags below run while the round measures in the background, so rows move under it.
    form.FillSizeList();
    // Drag the first row down over the next rows, then the last row up.
    auto dragAcross = [&](int from, std::initializer_list<int> over) {
        form.ListView1->scrollTo(form.fileList().index(from, 0));
        form.ListView1->selectionModel()->select(form.fileList().index(from, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        form.ListView1_MouseDown();
        form.ListView1_ItemClick();
        for (int row : over)
            form.ListView1_MouseMove(
                form.ListView1->visualRect(form.fileList().index(row, 0)).center());
        form.ListView1_MouseUp();
    };
    // Dragging row 0 over rows 1 to 3 leaves m0.png at row 3, which the check below confirms. The
    // second drag moves the last row up two places.
    dragAcross(0, {1, 2, 3});
    dragAcross(count - 1, {count - 2, count - 3});
    // The round may have ended already, so either it is still measuring or it has signalled its
    // end once.
    QVERIFY(form.IsMeasuring() || finished.count() == 1);
    QVERIFY(finished.count() == 1 || finished.wait(20000));
    QCOMPARE(form.fileList().text(3), prepared.in + "/m0.png");
    for (int row = 0; row < count; ++row) {
        const SizeRow& size = form.sizeList().row(row);
        QCOMPARE(size.path, form.fileList().text(row));
        // baseName of ".../m17.png" is "m17", and mid(1) gives 17.
        const int i = QFileInfo(size.path).baseName().mid(1).toInt();
        QCOMPARE(size.widthText, QString::number(10 + i));
        QCOMPARE(size.heightText, QString::number(5 + i));
    }
}

// 2000 rows of the same 30 x 20 picture keep measuring busy. Pressing the start button while
// measuring ends the round and starts no run. The sizes found so far are kept, and the button and
// progress text return to idle.
void Form1RunTest::stopEndsMeasuringKeepingWhatWasFound() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    const int count = 2000;
    const QString picture = MakePicture(prepared.in, "same.png", 30, 20);
    form.AddListRows(QStringList(count, picture));
    QSignalSpy finished(&form, &Form1::measuringFinished);
    // Stop as soon as the first size is in.
    QStringList progress;
    connect(&form, &Form1::progressChanged, this, [&](double, const QString& text) {
        // Only the first progress signal presses Stop, so later signals just record their text.
        if (progress.isEmpty())
            form.PushButton2->click();
        progress << text;
    });
    form.FillSizeList();
    QCOMPARE(form.PushButton2->text(), QString("&Stop"));
    QVERIFY(finished.wait(20000));
    QCOMPARE(progress.first(), QString("Measuring: 1 of 2000 pictures"));
    QCOMPARE(form.PushButton2->text(), QString("&Start Converting"));
    QCOMPARE(form.ProgressText(), QString("Progress Bar"));
    int measured = 0;
    for (int row = 0; row < count; ++row) {
        if (form.sizeList().row(row).measured) {
            ++measured;
            QCOMPARE(form.sizeList().row(row).widthText, QString("30"));
        }
    }
    QVERIFY(measured > 0);
    // At least one row but not every row is measured. With 2000 rows, a round that ignored Stop
    // would measure them all.
    QVERIFY2(measured < count, "measuring was not stopped");
    QVERIFY(!form.IsRunning()); // Stop started no run
    QVERIFY(prepared.fixture.dialogs.notices().isEmpty());
}

void Form1RunTest::stopEndsAfterFilesInProgress_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("the Stop button") << false;
    QTest::newRow("Esc") << true;
}

// Stopping a run lets the files already being written finish, leaves no hidden temporary files,
// and reports how many of the 40 were written. The 1200 x 900 inputs grow to 1500 x 1500 so each
// file takes time.
void Form1RunTest::stopEndsAfterFilesInProgress() {
    QFETCH(bool, byEscape);
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    // Esc is sent as a key event, so the window must be shown and active to receive it.
    if (byEscape) {
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    form.Text3->setText("1500");
    form.Text4->setText("1500");
    const int count = 40;
    for (int i = 0; i < count; ++i)
        form.AddListRow(
            MakePicture(prepared.in, QString("p%1.png").arg(i, 2, 10, QChar('0')), 1200, 900));
    prepared.fixture.dialogs.clear();
    QSignalSpy finished(&form, &Form1::runFinished);
    // A press within the double-click interval of the start is no Stop.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    bool pressedStop = false;
    connect(&form, &Form1::progressChanged, this, [&](double, const QString& text) {
        if (!pressedStop && text.contains("p02")) {
            pressedStop = true;
            QCOMPARE(form.PushButton2->text(), QString("&Stop"));
            if (byEscape)
                QTest::keyClick(form.ListView1, Qt::Key_Escape);
            else
                form.PushButton2->click();
        }
    });
    // Each file in the output folder is complete at 1500 x 1500. Fewer than 40 are there, because
    // Stop came at the third file.
    form.PushButton2->click();
    QVERIFY(finished.wait(60000));
    QVERIFY(pressedStop);
    const QStringList written = QDir(prepared.out).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(written.size() < count);
    for (const QString& name : written) {
        QVERIFY2(!name.startsWith('.'), qPrintable(name));             // no temporary file left
        QCOMPARE(PictureSize(prepared.out + name), QSize(1500, 1500)); // each one complete
    }
    QCOMPARE(prepared.fixture.dialogs.notices(),
             QStringList{
                 QString("Stopped. %1 of %2 files were written.").arg(written.size()).arg(count)});
    QCOMPARE(prepared.fixture.dialogs.offers, QStringList{"Open Folder"});
    // No offer answer is queued, so the offer is left with OK and no folder is opened.
    QVERIFY(prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl).isEmpty()); // OK
    QCOMPARE(form.PushButton2->text(), QString("&Start Converting"));
    QCOMPARE(form.ProgressValue(), 0.0);
    QCOMPARE(form.MousePointer(), int(PointerDefault));
}

// Runs twice with a fresh sandbox each time. Without holding back, each of the three broken files
// gets its own report. With yes queued for the hold-back question, one report appears and the rest
// are held. Either way, one copyable list at the end has a line per broken file, and good.png is
// written.
void Form1RunTest::reportsCanBeHeldBackAndListed() {
    for (const bool holdBack : {false, true}) {
        Prepared prepared;
        prepare(prepared);
        Form1& form = *prepared.form;
        for (int i = 0; i < 3; ++i) {
            QFile broken(prepared.in + QString("/bad%1.png").arg(i));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("no picture");
            broken.close();
            form.AddListRow(broken.fileName());
        }
        form.AddListRow(MakePicture(prepared.in, "good.png", 10, 10));
        prepared.fixture.dialogs.clear();
        if (holdBack)
            prepared.fixture.dialogs.quietAnswers.enqueue(true);
        QVERIFY(runToEnd(form));
        QCOMPARE(prepared.fixture.dialogs.errorReports().size(), holdBack ? 1 : 3);
        const QStringList lists =
            prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::CopyableList);
        QCOMPARE(lists.size(), 1);
        const QStringList lines = lists[0].split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(prepared.in + "/bad0.png: at line 156: "));
        QVERIFY(lines[2].startsWith(prepared.in + "/bad2.png: at line 156: "));
        QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
        QVERIFY(QFile::exists(prepared.out + "good.png"));
    }
}

// The broken first row makes the run open a report early and wait on it. The callback adds the
// whole input folder while the run is still open. The nine .png files there double the list to 18
// rows, and the pointer stays the hourglass.
void Form1RunTest::folderAddDuringRunKeepsHourglass() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    QFile broken(prepared.in + "/first.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    broken.close();
    form.AddListRow(broken.fileName());
    for (int i = 0; i < 8; ++i)
        form.AddListRow(MakePicture(prepared.in, QString("r%1.png").arg(i), 80, 60));
    QSignalSpy finished(&form, &Form1::runFinished);
    // The run cannot end while its first report is open: the folder add
    // happens then, in the middle of the run.
    bool added = false;
    prepared.fixture.dialogs.whileOpen = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.kind != ScriptedDialogs::Kind::ErrorReport || added)
            return;
        added = true;
        // The queued answers supply the "png" filter and the folder for the add handler's prompt
        // and folder dialog.
        prepared.fixture.dialogs.promptAnswers.enqueue("png");
        prepared.fixture.dialogs.folderAnswers.enqueue(prepared.in);
        form.PushButton1_Click();
        QVERIFY(form.IsRunning());
        QCOMPARE(form.fileList().count(), 9 + 9);
        QCOMPARE(form.MousePointer(), int(PointerHourglass));
    };
    form.PushButton2_Click();
    QVERIFY(finished.wait(20000));
    QVERIFY(added);
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    // The run converted its snapshot: the eight good rows it started with.
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files).size(), 8);
}

// Closing during a run asks first. After No, the window stays and the run goes on. After Yes, the
// run stops and the process-end and imaging-stop hooks are each called once. Nothing is still
// working when imaging stops, and no hidden temporary file remains.
void Form1RunTest::closingDuringRunAsksFirst() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    for (int i = 0; i < 8; ++i)
        form.AddListRow(MakePicture(prepared.in, QString("c%1.png").arg(i), 800, 600));
    form.show();
    form.PushButton2_Click();
    // No event runs between the start and the questions, so the run is
    // still open at both.
    QVERIFY(form.IsRunning());
    // The first question is answered No, the second Yes.
    prepared.fixture.dialogs.yesNoAnswers.enqueue(false);
    form.close();
    QVERIFY(form.isVisible());
    QCOMPARE(prepared.fixture.endProcessCalls, 0);
    QVERIFY(form.IsRunning());
    prepared.fixture.dialogs.yesNoAnswers.enqueue(true);
    form.close();
    QVERIFY(!form.IsRunning());
    QCOMPARE(prepared.fixture.endProcessCalls, 1);
    QCOMPARE(prepared.fixture.stopImagingCalls, 1);
    QVERIFY(!prepared.fixture.workingAtStopImaging);
    QVERIFY(prepared.fixture.dialogs.notices().isEmpty()); // no "Done." after closing
    for (const QString& name : QDir(prepared.out).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
}

// The run ends while the question at close is open: the question closes
// itself and the window closes, as the user asked; no "Done." on top of it.
void Form1RunTest::closeQuestionClosesWhenTheRunEnds() {
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    for (int i = 0; i < 3; ++i)
        form.AddListRow(MakePicture(prepared.in, QString("q%1.png").arg(i), 40, 30));
    form.show();
    QSignalSpy finished(&form, &Form1::runFinished);
    // The callback waits inside the open question until the run ends. The fixture counts the
    // question as closed by the form, and the window then closes.
    prepared.fixture.dialogs.whileOpen = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.kind == ScriptedDialogs::Kind::YesNo)
            QVERIFY(finished.wait(20000)); // the user does not answer
    };
    form.PushButton2_Click();
    form.close();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(prepared.fixture.dialogs.closedQuestions, 1);
    QVERIFY(prepared.fixture.dialogs.notices().isEmpty());
    QVERIFY(!form.isVisible());
    QCOMPARE(prepared.fixture.endProcessCalls, 1);
    // All three files are written, because the user never answered and the run was not stopped.
    QCOMPARE(QDir(prepared.out).entryList(QDir::Files).size(), 3);
}

// Closing while pictures are still being measured stops measuring and
// waits for the pictures being read before the imaging library stops.
void Form1RunTest::closingDuringMeasuringStopsItFirst() {
    // 5000 rows keep measuring busy long enough to close during it. close() must return within 5
    // seconds, with measuring stopped before the imaging library stops. The last row stays
    // unmeasured.
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    const QString picture = MakePicture(prepared.in, "same.png", 30, 20);
    form.AddListRows(QStringList(5000, picture));
    form.show();
    form.FillSizeList();
    QVERIFY(form.IsMeasuring());
    QElapsedTimer closing;
    closing.start();
    form.close();
    QVERIFY(closing.elapsed() < 5000);
    QVERIFY(!form.IsMeasuring());
    QCOMPARE(prepared.fixture.stopImagingCalls, 1);
    QVERIFY(!prepared.fixture.workingAtStopImaging);
    QCOMPARE(prepared.fixture.endProcessCalls, 1);
    QVERIFY2(!form.sizeList().row(4999).measured, "measuring went on to the end");
}

namespace {

// A file that cannot be opened yields empty bytes, so it compares unequal to any non-empty
// original.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colour at the middle of a written picture.
QColor MiddleColour(const QString& path) {
    // A picture that fails to load yields an invalid colour instead of reading a pixel of a null
    // image.
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

void Form1RunTest::questionsBeforeTheRun_data() {
    // The pictures: in/a/x.png green, in/a/y.png yellow, in/b/x.png blue,
    // in/b/z.png cyan. `rows` and `output` name them relative to the
    // sandbox; "link" is a symbolic link to in/a. In `questions` and
    // `results`, {S} stands for the sandbox. A result "unchanged" is the
    // file as it was, byte for byte; a colour is a 100 x 100 canvas with
    // that picture in the middle ("green/blue": either). `results` lists
    // every file of the output folder.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("results");
    // The question texts use {S} for the sandbox. clash takes the output folder as its argument,
    // and its row numbers count from 1.
    const QString two = "2 pictures would replace their originals. Replace them?";
    const QString one = "1 picture would replace its original. Replace it?";
    const QString clash = "1 output file would be written by more than one picture of this "
                          "run; the last one written replaces the others:\n\n"
                          "{S}/%1/x.png from\n"
                          "    row 1: {S}/in/a/x.png\n"
                          "    row 3: {S}/in/b/x.png\n\n"
                          "\"Save under a new name\" keeps them all. Convert anyway?";
    // Rows 1 and 3 are both named x.png in different folders, so in one output folder they share
    // x.png. z.png has no twin.
    const QStringList clashRows{"in/a/x.png", "in/b/z.png", "in/b/x.png"};
    QTest::newRow("originals: yes replaces them")
        << QStringList{"in/a/x.png", "in/a/y.png"} << "in/a"
        << "replace" << QList<bool>{true} << QStringList{two}
        << QStringList{"x.png=green", "y.png=yellow"};
    QTest::newRow("originals: no writes nothing")
        << QStringList{"in/a/x.png", "in/a/y.png"} << "in/a"
        << "replace" << QList<bool>{false} << QStringList{two}
        << QStringList{"x.png=unchanged", "y.png=unchanged"};
    // Only in/a/x.png would replace itself, in the in/a output folder, so the singular question
    // appears. No leaves both in/a files as they were.
    QTest::newRow("one original of two: no writes nothing")
        << QStringList{"in/a/x.png", "in/b/z.png"} << "in/a"
        << "replace" << QList<bool>{false} << QStringList{one}
        << QStringList{"x.png=unchanged", "y.png=unchanged"};
    // The output folder is reached through the link, yet y.png is still recognised as its own
    // original.
    QTest::newRow("original through a link to its folder")
        << QStringList{"in/a/y.png"} << "link"
        << "replace" << QList<bool>{false} << QStringList{one}
        << QStringList{"x.png=unchanged", "y.png=unchanged"};
    QTest::newRow("original with skip: kept, no question")
        << QStringList{"in/a/x.png"} << "in/a"
        << "skip" << QList<bool>{} << QStringList{}
        << QStringList{"x.png=unchanged", "y.png=unchanged"};
    QTest::newRow("shared output: listed, yes writes the last")
        << clashRows << "out"
        << "replace" << QList<bool>{true} << QStringList{clash.arg("out")}
        << QStringList{"x.png=blue", "z.png=cyan"};
    QTest::newRow("shared output: no writes nothing")
        << clashRows << "out"
        << "replace" << QList<bool>{false} << QStringList{clash.arg("out")} << QStringList{};
    // With skip, the first writer of x.png, green from in/a, is kept. The later row is listed as
    // not written.
    QTest::newRow("shared output with skip: the first is written, no question")
        << clashRows << "out"
        << "skip" << QList<bool>{} << QStringList{} << QStringList{"x.png=green", "z.png=cyan"};
    QTest::newRow("shared output with new names: both kept, no question")
        << clashRows << "out"
        << "rename" << QList<bool>{} << QStringList{}
        << QStringList{"x.png=green/blue", "x-1.png=green/blue", "z.png=cyan"};
    // Writing into in/a, x.png is asked about twice in turn: once as its own original, once as a
    // shared output. The No at the second question writes nothing.
    QTest::newRow("original and shared output: asked in turn, no at the second")
        << clashRows << "in/a"
        << "replace" << QList<bool>{true, false} << QStringList{one, clash.arg("in/a")}
        << QStringList{"x.png=unchanged", "y.png=unchanged"};
    QTest::newRow("neither: no question")
        << QStringList{"in/a/x.png", "in/b/z.png"} << "out"
        << "replace" << QList<bool>{} << QStringList{} << QStringList{"x.png=green", "z.png=cyan"};
}

// Before a run the window asks when a picture would replace its own file,
// and, when replacing, lists the output files two rows would write; a No
// leaves every file as it was.
void Form1RunTest::questionsBeforeTheRun() {
    QFETCH(QStringList, rows);
    QFETCH(QString, output);
    QFETCH(QString, existing);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, results);
    FormFixture fixture;
    // The sandbox is resolved, so the {S} texts and the resolved output folder below use the same
    // path without symbolic links.
    const QString sandbox = QDir(fixture.sandbox.path()).canonicalPath();
    QDir().mkpath(sandbox + "/in/a");
    QDir().mkpath(sandbox + "/in/b");
    QDir().mkpath(sandbox + "/out");
    QVERIFY(QFile::link(sandbox + "/in/a", sandbox + "/link"));
    const QMap<QString, QColor> colours{
        {"green", Qt::green}, {"yellow", Qt::yellow}, {"blue", Qt::blue}, {"cyan", Qt::cyan}};
    MakePicture(sandbox + "/in/a", "x.png", 10, 10, Qt::green);
    MakePicture(sandbox + "/in/a", "y.png", 10, 10, Qt::yellow);
    MakePicture(sandbox + "/in/b", "x.png", 10, 10, Qt::blue);
    MakePicture(sandbox + "/in/b", "z.png", 10, 10, Qt::cyan);
    // The original bytes are kept, so "unchanged" can be checked byte for byte after the run.
    QMap<QString, QByteArray> before;
    for (const char* name : {"a/x.png", "a/y.png", "b/x.png", "b/z.png"})
        before[name] = FileBytes(sandbox + "/in/" + name);
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text2", sandbox + "/" + output + "/");
    fixture.settings->SaveSetting("Existing Files", existing);
    Form1& form = fixture.load();
    for (const QString& row : rows)
        form.AddListRow(sandbox + "/" + row);
    fixture.dialogs.clear();
    for (bool answer : answers)
        fixture.dialogs.yesNoAnswers.enqueue(answer);

    QSignalSpy finished(&form, &Form1::runFinished);
    form.PushButton2_Click();
    // A run starts only if nothing was asked or the last answer was yes. For answers {true,
    // false}, runs is false and nothing is waited for.
    const bool runs = answers.isEmpty() || answers.last();
    QCOMPARE(form.IsRunning(), runs);
    if (runs)
        QVERIFY(finished.wait(20000));
    QStringList expectedQuestions;
    for (const QString& question : questions)
        expectedQuestions.append(QString(question).replace("{S}", sandbox));
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo), expectedQuestions);
    QCOMPARE(fixture.dialogs.notices(), runs ? QStringList{"Done."} : QStringList{});
    QVERIFY(fixture.dialogs.errorReports().isEmpty());
    QCOMPARE(form.MousePointer(), int(PointerDefault));

    // Resolving the folder makes the "link" case list the files of in/a.
    const QString folder = QDir(sandbox + "/" + output).canonicalPath();
    QStringList names;
    for (const QString& result : results)
        names.append(result.section('=', 0, 0));
    names.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);
    for (const QString& result : results) {
        const QString name = result.section('=', 0, 0);
        const QString state = result.section('=', 1);
        const QString path = folder + "/" + name;
        if (state == "unchanged") {
            // "unchanged" only appears for outputs in in/a or the link to it, so the original is
            // looked up under "a/".
            QVERIFY2(FileBytes(path) == before["a/" + name], qPrintable(name));
        } else {
            QCOMPARE(PictureSize(path), QSize(100, 100));
            QStringList allowed;
            // "green/blue" splits into two allowed colours, which compare through their name()
            // strings.
            for (const QString& colour : state.split('/'))
                allowed.append(QColor(colours[colour]).name());
            QVERIFY2(allowed.contains(MiddleColour(path).name()), qPrintable(name));
        }
    }
    // Two rows writing side by side may finish in either order; each keeps its own.
    if (existing == "rename")
        QVERIFY(MiddleColour(folder + "/x.png") != MiddleColour(folder + "/x-1.png"));
    // The other pictures are never touched.
    for (const char* name : {"b/x.png", "b/z.png"})
        QVERIFY2(FileBytes(sandbox + "/in/" + name) == before[name], qPrintable(name));
    // With skip into out, the second x.png row is listed with the earlier row's output path as the
    // reason.
    if (existing == "skip" && output == "out") {
        const QStringList lists = fixture.dialogs.texts(ScriptedDialogs::Kind::CopyableList);
        QCOMPARE(lists, QStringList{sandbox +
                                    "/in/b/x.png: not written: an earlier file of this run "
                                    "has the same output path " +
                                    sandbox + "/out/x.png"});
    }
}

// With "Skip", a file already at the output path is kept and its row is
// done: no report, no list, "Done.".
void Form1RunTest::keptFilesCountAsDone() {
    Prepared prepared;
    prepare(prepared);
    prepared.fixture.settings->SaveSetting("Existing Files", "skip");
    prepared.fixture.form.reset();
    Form1& form = prepared.fixture.load();
    // The existing a.png is not a picture; keeping it byte for byte proves it was left alone
    // rather than replaced.
    const QByteArray there("already there");
    QFile existing(prepared.out + "a.png");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(there);
    existing.close();
    form.AddListRow(MakePicture(prepared.in, "a.png", 10, 10));
    form.AddListRow(MakePicture(prepared.in, "b.png", 10, 10));
    prepared.fixture.dialogs.clear();
    QVERIFY(runToEnd(form));
    QVERIFY(prepared.fixture.dialogs.errorReports().isEmpty());
    QVERIFY(prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::CopyableList).isEmpty());
    QCOMPARE(prepared.fixture.dialogs.notices(), QStringList{"Done."});
    QCOMPARE(FileBytes(prepared.out + "a.png"), there);
    QCOMPARE(PictureSize(prepared.out + "b.png"), QSize(100, 100));
}

// Ten shared output paths are listed, the rest counted, so the question
// fits on the screen.
void Form1RunTest::manySharedOutputsAreCounted() {
    // Twelve names appear in both /a and /b, so twelve outputs are shared. The question lists ten
    // and counts the other two, and the No leaves the output folder empty.
    Prepared prepared;
    prepare(prepared);
    Form1& form = *prepared.form;
    QDir().mkpath(prepared.in + "/a");
    QDir().mkpath(prepared.in + "/b");
    for (const char* folder : {"/a", "/b"})
        for (int i = 0; i < 12; ++i)
            form.AddListRow(MakePicture(prepared.in + folder, QString("p%1.png").arg(i), 4, 4));
    prepared.fixture.dialogs.clear();
    prepared.fixture.dialogs.yesNoAnswers.enqueue(false);
    form.PushButton2_Click();
    QVERIFY(!form.IsRunning());
    const QStringList questions = prepared.fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].startsWith("12 output files would each be written by more than one "
                                     "picture of this run"),
             qPrintable(questions[0]));
    // Each listed output has one " from\n", so the count is the number listed.
    QCOMPARE(questions[0].count(" from\n"), 10);
    // The /a rows are 1 to 12, so p9.png is row 10. The /b rows follow at 13 to 24, so its p9.png
    // is row 22.
    QVERIFY(questions[0].contains(prepared.out + "p9.png from\n    row 10: " + prepared.in +
                                  "/a/p9.png\n    row 22: " + prepared.in + "/b/p9.png"));
    // Listing follows row order, so p10 and p11 come after the first ten and appear only in the "2
    // more" count.
    QVERIFY(!questions[0].contains(prepared.out + "p10.png"));
    QVERIFY2(questions[0].contains("\n\nand 2 more.\n\n"), qPrintable(questions[0]));
    QVERIFY(QDir(prepared.out).isEmpty());
}

// QTEST_MAIN creates the application object and runs the class. The .moc include is needed because
// a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Form1RunTest)
#include "tst_form1_run.moc"
