/*
 * Exercises the main window's start-up and how it saves choices, through FormFixture. The fixture
 * supplies Form1 with a settings store, scripted dialogs, a program folder, an imaging start-up
 * flag, a random draw and a desktop lookup. Each test builds a fresh fixture and seeds stored
 * settings, files or flags before calling load(). It then checks the widgets, the values written
 * back to the store and the dialogs the fixture recorded. A failing start-up step is expected to
 * show up as an error report while the later steps still run, so several tests check both the
 * report and some later effect.
 */
#include "FormFixture.h"

#include "app/ProgramFiles.h"

#include <QFile>
#include <QHeaderView>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

class Form1StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartUsesAndStoresEveryDefault();
    void storedSizeOption_data();
    void storedSizeOption();
    void badColourKeepsBlackSwatch();
    void storedValuesAreRestored();
    void everyKeystrokeIsStored();
    void optionChoicesAreStored();
    void imagingThatFailsToStart();
    void desktopThatCannotBeNamed();
    void homePageOnlyOnSeven_data();
    void homePageOnlyOnSeven();
    void handPointerFromProgramFolder();
    void skinAppliedOnlyWhenPresent();
    void columnsAndLayout();
    void duplicateRowsAreAllowed();
    void closingStopsImagingAndEnds();
};

// With an empty store every control takes its default and no dialog appears. Color is the one
// value not written back, since stored() still reports "<absent>" for it.
void Form1StartupTest::firstStartUsesAndStoresEveryDefault() {
    FormFixture fixture;
    Form1& form = fixture.load();
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QVERIFY(form.Option1->isChecked());
    QVERIFY(!form.Option2->isChecked());
    QVERIFY(form.ListView2->isEnabled());
    QCOMPARE(form.Text3->text(), QString("100"));
    QCOMPARE(form.Text4->text(), QString("100"));
    QVERIFY(!form.Text3->isEnabled());
    QVERIFY(!form.Text4->isEnabled());
    QCOMPARE(form.Text2->text(), fixture.desktop);
    QVERIFY(form.Text2->text().endsWith('/'));
    QCOMPARE(form.BackColor(), 0u);
    QCOMPARE(form.windowTitle(), QString("Kelvara"));
    QCOMPARE(form.ApplicationTitle(), QString("Kelvara"));
    QVERIFY(!form.GdiPlusFailed());
    // Start-up stores what it has just restored or defaulted.
    QCOMPARE(fixture.stored("Size Option"), QString("1"));
    QCOMPARE(fixture.stored("Text2"), fixture.desktop);
    QCOMPARE(fixture.stored("Text3"), QString("100"));
    QCOMPARE(fixture.stored("Text4"), QString("100"));
    QCOMPARE(fixture.stored("Color"), QString("<absent>"));
}

// Each row seeds Size Option and gives the expected check states, report count and stored value
// afterwards. "3" reads as a number, so it checks neither option and no report is raised. "two"
// raises one type mismatch and is left in the store as it was, not replaced by a default.
void Form1StartupTest::storedSizeOption_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("option1");
    QTest::addColumn<bool>("option2");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("1") << "1" << true << false << 0 << "1";
    QTest::newRow("2") << "2" << false << true << 0 << "2";
    QTest::newRow("3 chooses neither") << "3" << false << false << 0 << "3";
    QTest::newRow("not a number") << "two" << false << false << 1 << "two";
}

void Form1StartupTest::storedSizeOption() {
    QFETCH(QString, stored);
    QFETCH(bool, option1);
    QFETCH(bool, option2);
    QFETCH(int, reports);
    QFETCH(QString, storedAfter);
    FormFixture fixture;
    fixture.settings->SaveSetting("Size Option", stored);
    Form1& form = fixture.load();
    QCOMPARE(form.Option1->isChecked(), option1);
    QCOMPARE(form.Option2->isChecked(), option2);
    // Only the second option hands sizing to Text3 and Text4, turning ListView2 off.
    if (option2) {
        QVERIFY(!form.ListView2->isEnabled());
        QVERIFY(form.Text3->isEnabled());
        QVERIFY(form.Text4->isEnabled());
    }
    QCOMPARE(fixture.dialogs.errorReports().size(), reports);
    // The report opens with the error's name and where it happened, followed by a doubled carriage
    // return.
    if (reports)
        QVERIFY(fixture.dialogs.errorReports()[0].startsWith(
            "Type mismatch\r\nin Morrodel2021/08/31.Form1.Form_Load at line 144\r\r"));
    QCOMPARE(fixture.stored("Size Option"), storedAfter);
}

// An unreadable Color leaves BackColor at 0 with a single report. Text4 is seeded too, so the test
// can see a step that runs after the failure.
void Form1StartupTest::badColourKeepsBlackSwatch() {
    FormFixture fixture;
    fixture.settings->SaveSetting("Color", "reddish");
    fixture.settings->SaveSetting("Text4", "77");
    Form1& form = fixture.load();
    QCOMPARE(form.BackColor(), 0u);
    QCOMPARE(fixture.dialogs.errorReports().size(), 1);
    QVERIFY(fixture.dialogs.errorReports()[0].contains("Form_Load at line 164\r\r"));
    // Start-up went on: everything after the failing step happened.
    QCOMPARE(form.Text4->text(), QString("77"));
    QVERIFY(!form.GdiPlusFailed());
}

// Color 255 puts its whole value in the lowest byte, and the swatch shows (255, 0, 0), so that
// byte carries red.
void Form1StartupTest::storedValuesAreRestored() {
    FormFixture fixture;
    fixture.settings->SaveSetting("Text2", "/srv/out/");
    fixture.settings->SaveSetting("Text3", "");
    fixture.settings->SaveSetting("Text4", "480");
    fixture.settings->SaveSetting("Color", "255");
    Form1& form = fixture.load();
    QCOMPARE(form.Text2->text(), QString("/srv/out/"));
    QCOMPARE(form.Text3->text(), QString()); // an empty stored text is not the default
    QCOMPARE(form.Text4->text(), QString("480"));
    QCOMPARE(form.BackColor(), 255u);
    QCOMPARE(form.Picture1->palette().color(QPalette::Window), QColor(255, 0, 0));
}

// Option2 is clicked first because Text3 is disabled under Option1 and would ignore key clicks.
// Typing 2, 5, 0 stores "2", "25", "250" in turn, so each edit reaches the store. A setText on
// Text2 is stored too.
void Form1StartupTest::everyKeystrokeIsStored() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.Option2->click();
    form.Text3->clear();
    QCOMPARE(fixture.stored("Text3"), QString());
    QStringList seen;
    for (QChar digit : QString("250")) {
        QTest::keyClick(form.Text3, digit.toLatin1());
        seen << fixture.stored("Text3");
    }
    QCOMPARE(seen, QStringList({"2", "25", "250"}));
    form.Text2->setText("/tmp/x");
    QCOMPARE(fixture.stored("Text2"), QString("/tmp/x"));
}

// Each click writes its option number at once. Going back to Option1 disables the size fields
// again and re-enables ListView2.
void Form1StartupTest::optionChoicesAreStored() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.Option2->click();
    QCOMPARE(fixture.stored("Size Option"), QString("2"));
    form.Option1->click();
    QCOMPARE(fixture.stored("Size Option"), QString("1"));
    QVERIFY(!form.Text3->isEnabled());
    QVERIFY(!form.Text4->isEnabled());
    QVERIFY(form.ListView2->isEnabled());
}

// Failed imaging is kept as a flag on the form and shown as one notice, captioned with the
// application title.
void Form1StartupTest::imagingThatFailsToStart() {
    FormFixture fixture;
    fixture.imagingStarts = false;
    Form1& form = fixture.load();
    QVERIFY(form.GdiPlusFailed());
    QCOMPARE(fixture.dialogs.notices(), QStringList({"GDI+ Initialisation Failed."}));
    QCOMPARE(fixture.dialogs.shown.last().caption, QString("Kelvara"));
}

void Form1StartupTest::desktopThatCannotBeNamed() {
    FormFixture fixture;
    fixture.desktopKnown = false;
    fixture.settings->SaveSetting("Text2", "/srv/out/");
    Form1& form = fixture.load();
    // The default is formed before the store is read, so even a stored
    // folder is not shown.
    QCOMPARE(form.Text2->text(), QString());
    // The failed desktop lookup gives exactly one report, and the Text3 check shows the later
    // steps still ran.
    QCOMPARE(fixture.dialogs.errorReports().size(), 1);
    QVERIFY(fixture.dialogs.errorReports()[0].contains("at line 158"));
    QCOMPARE(form.Text3->text(), QString("100"));
}

// The draw is the whole part of the unit times 100, plus one. For example, 0.06 gives 6 + 1 = 7,
// 0.0699 gives 6.99 and still 7, and 0.07 gives 8. Only a draw of 7 opens the home page.
void Form1StartupTest::homePageOnlyOnSeven_data() {
    QTest::addColumn<double>("randomUnit");
    QTest::addColumn<bool>("opened");
    QTest::newRow("draw 1") << 0.0 << false;
    QTest::newRow("draw 7 (low end)") << 0.06 << true;
    QTest::newRow("draw 7 (high end)") << 0.0699 << true;
    QTest::newRow("draw 8") << 0.07 << false;
    QTest::newRow("draw 100") << 0.999 << false;
}

void Form1StartupTest::homePageOnlyOnSeven() {
    QFETCH(double, randomUnit);
    QFETCH(bool, opened);
    FormFixture fixture;
    fixture.randomUnit = randomUnit;
    fixture.load();
    const QStringList urls = fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl);
    QCOMPARE(urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(urls[0], QString("https://www.kelvara.example/"));
}

// The test uses three fresh fixtures. With no HAND-M.CUR the custom pointer stays an arrow. A copy
// of the file from KELVARA_PROGRAM_DIR gives a bitmap cursor with hot spot (6, 1). A file of junk
// gives no icon and one report.
void Form1StartupTest::handPointerFromProgramFolder() {
    {
        FormFixture fixture;
        Form1& form = fixture.load();
        QVERIFY(!form.HasMouseIcon());
        form.SetMousePointer(PointerCustom);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }
    {
        FormFixture fixture;
        QVERIFY(QFile::copy(qEnvironmentVariable("KELVARA_PROGRAM_DIR") + "/HAND-M.CUR",
                            fixture.programFolder + "/HAND-M.CUR"));
        Form1& form = fixture.load();
        QVERIFY(fixture.dialogs.shown.isEmpty());
        QVERIFY(form.HasMouseIcon());
        form.SetMousePointer(PointerCustom);
        QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(form.cursor().hotSpot(), QPoint(6, 1));
    }
    {
        FormFixture fixture;
        QFile broken(fixture.programFolder + "/HAND-M.CUR");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a pointer");
        broken.close();
        Form1& form = fixture.load();
        QVERIFY(!form.HasMouseIcon());
        QCOMPARE(fixture.dialogs.errorReports().size(), 1);
        QVERIFY(fixture.dialogs.errorReports()[0].contains("at line 104"));
        QVERIFY(form.Option1->isChecked()); // start-up went on
    }
}

// The text of x/o.cjs under the program folder becomes the style sheet word for word. Without that
// file the window keeps a white background and an empty style sheet.
void Form1StartupTest::skinAppliedOnlyWhenPresent() {
    {
        FormFixture fixture;
        Form1& form = fixture.load();
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(form.styleSheet().isEmpty());
    }
    FormFixture fixture;
    QDir().mkpath(fixture.programFolder + "/x");
    QFile skin(fixture.programFolder + "/x/o.cjs");
    QVERIFY(skin.open(QIODevice::WriteOnly));
    skin.write("QPushButton { color: #123456; }");
    skin.close();
    Form1& form = fixture.load();
    QCOMPARE(form.styleSheet(), QString("QPushButton { color: #123456; }"));
    QVERIFY(form.palette().color(QPalette::Window) != QColor(Qt::white));
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

// The width is 536 + 336 + 200 = 1072. The output options frame starts at x 864, so its 200 pixels
// end 8 short of the right edge.
void Form1StartupTest::columnsAndLayout() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // The layout's 536 x 641 pixels, then the preview pane and the output
    // options to their right.
    QCOMPARE(form.size(), QSize(536 + 336 + 200, 641));
    QCOMPARE(form.FramePreview->geometry().left(), 536);
    QCOMPARE(form.FrameOutputOptions->geometry(), QRect(864, 2, 200, 631));
    QCOMPARE(form.ListView1->model()->columnCount(), 1);
    QCOMPARE(form.ListView1->model()->headerData(0, Qt::Horizontal).toString(),
             QString("Images: JPG, BMP, PNG, GIF, etc."));
    QCOMPARE(form.ListView1->columnWidth(0), 467);
    QStringList headers;
    for (int column = 0; column < form.ListView2->model()->columnCount(); ++column)
        headers << form.ListView2->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Image", "Height", " Width"}));
    QCOMPARE(form.ListView2->columnWidth(0), 233);
    QCOMPARE(form.ListView2->columnWidth(2), 100);
    QCOMPARE(form.PushButton2->geometry(), QRect(8, 571, 520, 27));
    QCOMPARE(form.Text3->geometry(), QRect(64, 48, 64, 25));
    QCOMPARE(form.Text3->parentWidget(), form.Frame4);
    QCOMPARE(form.ProgressBar1->format(), QString("Progress Bar"));
    QCOMPARE(form.ListView1->font().family(), QString("Arial"));
    QVERIFY(form.ListView1->font().bold());
    QVERIFY(form.ListView1->toolTip().startsWith("Drag and drop files here."));
}

// The same path added twice keeps two rows in both the file list and the size list.
void Form1StartupTest::duplicateRowsAreAllowed() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.AddListRow("/p/a.jpg");
    form.AddListRow("/p/a.jpg");
    QCOMPARE(form.fileList().count(), 2);
    QCOMPARE(form.sizeList().count(), 2);
    QCOMPARE(form.sizeList().row(1).path, QString("/p/a.jpg"));
}

// Closing stops imaging once and ends the process once, without asking anything first.
void Form1StartupTest::closingStopsImagingAndEnds() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    form.close();
    QCOMPARE(fixture.stopImagingCalls, 1);
    QCOMPARE(fixture.endProcessCalls, 1);
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

QTEST_MAIN(Form1StartupTest)
#include "tst_form1_startup.moc"
