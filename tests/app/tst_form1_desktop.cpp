/*
 * Tests how the window behaves on a desktop: theme colours, accessible names, mnemonics and
 * shortcuts, moving rows from the keyboard, skins, adds from the command line, the About box,
 * fitting to the screen and pointer scaling. Most slots load a window through FormFixture and show
 * it active so that key clicks reach it. windowSize, pointerScale and handPointerScaled instead
 * call FitWindow, PointerScale and LoadPointerImage directly with table inputs.
 * darkThemeKeepsTextReadable changes application-wide palettes and restores them at its end, so
 * later slots in the same process see the theme as it was.
 */
#include "FormFixture.h"

#include "app/ProgramFiles.h"
#include "app/ScreenFit.h"
#include "convert/ImagingSession.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// A dark desktop theme: light text on dark surfaces.
QPalette DarkTheme() {
    // Surfaces get one dark grey and text gets one near-white, so any widget that kept the theme
    // would show light text on dark.
    QPalette dark;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
        dark.setColor(role, QColor(0x2a, 0x2e, 0x32));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(0xfc, 0xfc, 0xfc));
    return dark;
}

// How many pixels of a widget's picture are dark: text on the window's
// white shows as dark pixels, text in the theme's light colour does not.
int DarkPixels(QWidget* widget) {
    // A gray value below 96 counts as dark. On a white window, about 10 such pixels are enough to
    // prove that text was painted in a dark colour.
    const QImage image = widget->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96;
    return dark;
}

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface yields an empty string, which everyControlHasAName
    // counts as a missing name.
    return accessible ? accessible->text(kind) : QString();
}

void ShowActive(Form1& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

} // namespace

class Form1DesktopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(StartImaging("tst_form1_desktop")); }
    void darkThemeKeepsTextReadable();
    void everyControlHasAName();
    void mnemonicsKeepCaptions();
    void mnemonicsReachTheirControls();
    void enterPressesTheFocusedButton();
    void shortcutsStartAndClose();
    void focusIsVisibleAtStart();
    void ctrlArrowsMoveRowsWithTheirSizes();
    void skinKeepsTheSwatchColour();
    void filesAndFoldersFromTheCommandLine();
    void aboutFromF1AndTheButton();
    void windowSize_data();
    void windowSize();
    void smallScreenScrollsToEveryControl();
    void pointerScale_data();
    void pointerScale();
    void handPointerScaled();
};

void Form1DesktopTest::darkThemeKeepsTextReadable() {
    // The general palette and the two per-class palettes are saved, because the theme below
    // overrides all three, and they are restored after the fixture has gone.
    const QPalette theme = QApplication::palette();
    const QPalette buttonTheme = QApplication::palette("QPushButton");
    const QPalette headerTheme = QApplication::palette("QHeaderView");
    QApplication::setPalette(DarkTheme());
    // Themes give some kinds of control palettes of their own.
    QApplication::setPalette(DarkTheme(), "QPushButton");
    QApplication::setPalette(DarkTheme(), "QHeaderView");
    {
        // The block ends the fixture, and with it the window, before the palettes are restored.
        FormFixture fixture;
        Form1& form = fixture.load();
        form.Option2->click();
        const QList<QWidget*> texts{form.Label8,
                                    form.Label7,
                                    form.Option1,
                                    form.Option2,
                                    form.Frame1,
                                    form.Frame2,
                                    form.Frame3,
                                    form.FramePreview,
                                    form.PreviewCaption,
                                    form.PushButton2,
                                    form.Text2,
                                    form.ListView1,
                                    form.ListView1->header()};
        // Each listed widget must keep black text on white whatever the theme. The Button role
        // only has to stay light, meaning gray above 160.
        for (QWidget* widget : texts) {
            const QPalette colours = widget->palette();
            QCOMPARE(colours.color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
            QCOMPARE(colours.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
            QCOMPARE(colours.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
            QCOMPARE(colours.color(QPalette::Active, QPalette::Window), QColor(Qt::white));
            QCOMPARE(colours.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
            QVERIFY(qGray(colours.color(QPalette::Button).rgb()) > 160);
        }
        // What is painted: the labels' text shows dark on the white window.
        QVERIFY(DarkPixels(form.Label8) > 10);
        QVERIFY(DarkPixels(form.Option2) > 10);
        // A pixel near the button's top-left corner is taken as a sample of its face.
        QVERIFY(qGray(form.PushButton2->grab().toImage().pixel(4, 4)) > 160); // a light face
        // Dialogs are windows of their own and follow the theme.
        QMessageBox box(QMessageBox::NoIcon, "Kelvara", "Done.", QMessageBox::Ok, &form);
        // The message box is a window of its own, so it takes the theme's light text.
        QCOMPARE(box.palette().color(QPalette::WindowText), QColor(0xfc, 0xfc, 0xfc));
    }
    QApplication::setPalette(buttonTheme, "QPushButton");
    QApplication::setPalette(headerTheme, "QHeaderView");
    QApplication::setPalette(theme);
}

void Form1DesktopTest::everyControlHasAName() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QList<QWidget*> controls{
        form.ListView1,   form.PushButton4, form.PushButton1, form.PushButton7,
        form.PushButton8, form.Option1,     form.ListView2,   form.Option2,
        form.Text4,       form.Text3,       form.Picture1,    form.PushButton3,
        form.Text2,       form.PushButton5, form.PushButton2, form.ProgressBar1};
    // Each name must be non-empty and free of the '&' mnemonic marker. A failure message names the
    // object and its class.
    for (QWidget* control : controls) {
        const QString name = AccessibleText(control, QAccessible::Name);
        QVERIFY2(!name.isEmpty(),
                 qPrintable(control->objectName() + " " + control->metaObject()->className()));
        QVERIFY2(!name.contains('&'), qPrintable(name));
    }
    QCOMPARE(AccessibleText(form.Text4, QAccessible::Name), QString("Height:"));
    QCOMPARE(AccessibleText(form.Text3, QAccessible::Name), QString("Width:"));
    // The "..." caption of PushButton5 must not serve as its accessible name.
    QVERIFY(AccessibleText(form.PushButton5, QAccessible::Name) != "...");
    QCOMPARE(AccessibleText(form.ListView1, QAccessible::Description), form.ListView1->toolTip());
    QCOMPARE(AccessibleText(form.ListView2, QAccessible::Description), form.ListView2->toolTip());
    form.SetSwatchColor(0x0080FF); // 0x00BBGGRR: orange
    // 0x0080FF read as 0x00BBGGRR gives red FF, green 80 and blue 00. The description lists these
    // in decimal and then as #RRGGBB.
    QCOMPARE(AccessibleText(form.Picture1, QAccessible::Description),
             QString("red 255, green 128, blue 0 (#FF8000)"));
    QCOMPARE(AccessibleText(form.PushButton2, QAccessible::Name), QString("Start Converting"));
}

void Form1DesktopTest::mnemonicsKeepCaptions() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QList<QPair<QString, QString>> captions{
        {form.PushButton4->text(), "Add Image File(s)"},
        {form.PushButton1->text(), "Add All Image Files In Folder"},
        {form.PushButton7->text(), "Clear List"},
        {form.PushButton8->text(), "Load Sample/Example Files"},
        {form.Frame3->title(), "Size Options (In Pixels)"},
        {form.Option1->text(), "Set Height and Width Equal To"},
        {form.Option2->text(), "Set Height and Width"},
        {form.Label8->text(), "Height:"},
        {form.Label7->text(), "Width:"},
        {form.Frame2->title(), "Background Color"},
        {form.PushButton3->text(), "Change"},
        {form.Frame1->title(), "Save Results To This Folder"},
        {form.PushButton2->text(), "Start Converting"},
    };
    QSet<QChar> letters;
    // Each caption must have exactly one '&', and removing it must give the plain caption. The
    // letter after the '&' is lowercased and may not repeat, so no two controls share an Alt key.
    for (const auto& [shown, caption] : captions) {
        QCOMPARE(shown.count('&'), 1);
        QCOMPARE(QString(shown).remove('&'), caption);
        const QChar letter = shown.at(shown.indexOf('&') + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(shown)); // each letter once
        letters.insert(letter);
    }
}

void Form1DesktopTest::mnemonicsReachTheirControls() {
    FormFixture fixture;
    // The size option is saved before load, so the window starts with it when Alt+W and Alt+H are
    // tried.
    fixture.settings->SaveSetting("Size Option", "2");
    Form1& form = fixture.load();
    ShowActive(form);
    QTest::keyClick(&form, Qt::Key_W, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form.Text3);
    QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form.Text4);
    fixture.dialogs.openFilesAnswers.enqueue({});       // the user cancels
    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier); // Add Image File(s), pressed briefly
    // QTRY_COMPARE keeps polling, because the button's handler may run only after keyClick has
    // returned.
    QTRY_COMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::OpenFiles).size(), 1);
}

void Form1DesktopTest::enterPressesTheFocusedButton() {
    FormFixture fixture;
    Form1& form = fixture.load();
    ShowActive(form);
    form.AddListRows({"/p/a.png", "/p/b.png"});
    // Return and Enter must each press the focused Clear List button. A row is added again after
    // each key, so the second key also has something to clear.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        form.PushButton7->setFocus();
        QTest::keyClick(form.PushButton7, key);
        QCOMPARE(form.fileList().count(), 0);
        form.AddListRow("/p/c.png");
    }
}

void Form1DesktopTest::shortcutsStartAndClose() {
    FormFixture fixture;
    Form1& form = fixture.load();
    ShowActive(form);
    // Drops the dialogs recorded during load, so `shown` holds only what these keys cause.
    fixture.dialogs.clear();
    QTest::keyClick(form.Text2, Qt::Key_Escape); // nothing runs: nothing to stop
    QVERIFY(fixture.dialogs.shown.isEmpty());
    // Ctrl+Return starts converting. With no size chosen, it ends at the notice and does not reach
    // the process end.
    QTest::keyClick(form.Text2, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(fixture.dialogs.notices(), QStringList{"Please select height & width."});
    QCOMPARE(fixture.endProcessCalls, 0);
    // Ctrl+Q from the list closes the window: the end-process hook runs once and the window is
    // hidden.
    QTest::keyClick(form.ListView1, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(fixture.endProcessCalls, 1);
    QVERIFY(!form.isVisible());
}

void Form1DesktopTest::focusIsVisibleAtStart() {
    FormFixture fixture;
    Form1& form = fixture.load();
    ShowActive(form);
    QCOMPARE(QApplication::focusWidget(), form.PushButton4);
    // The style draws a focus marker only after a keyboard focus change.
    QVERIFY(form.testAttribute(Qt::WA_KeyboardFocusChange));
}

void Form1DesktopTest::ctrlArrowsMoveRowsWithTheirSizes() {
    FormFixture fixture;
    Form1& form = fixture.load();
    ShowActive(form);
    form.AddListRows({"/p/a", "/p/b", "/p/c"});
    // Row 0 (a) is given height 10; after a has moved to index 2, that height must still be on its
    // row.
    form.sizeList().setSizes(0, 10, 11);
    form.ListView1->setFocus();
    form.ListView1->selectionModel()->setCurrentIndex(form.fileList().index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    // The file rows' order; a size row that did not move along shows as "!".
    auto order = [&] {
        // Each row adds its file's last letter (the text after "/p/") when the size row at the
        // same index has the same path, and "!" when it does not, so any size row left behind
        // shows up.
        QString rows;
        for (int row = 0; row < form.fileList().count(); ++row)
            rows += form.sizeList().row(row).path == form.fileList().text(row)
                        ? form.fileList().text(row).mid(3)
                        : QString("!");
        return rows;
    };
    // Ctrl+Down swaps the selected row with the next one and keeps the selection on it, so a goes
    // from index 0 to 1 and then to 2.
    QTest::keyClick(form.ListView1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(order(), QString("bac"));
    QTest::keyClick(form.ListView1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(order(), QString("bca"));
    QCOMPARE(form.sizeList().row(2).heightText, QString("10"));
    QTest::keyClick(form.ListView1, Qt::Key_Down, Qt::ControlModifier); // already last
    QCOMPARE(order(), QString("bca"));
    // Ctrl+Up moves a back to index 1, and the selection follows it there.
    QTest::keyClick(form.ListView1, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(order(), QString("bac"));
    QCOMPARE(form.ListView1->selectionModel()->selectedRows().first().row(), 1);
    QTest::keyClick(form.ListView1, Qt::Key_Up); // a plain arrow only moves the selection
    QCOMPARE(order(), QString("bac"));
    QCOMPARE(form.ListView1->selectionModel()->selectedRows().first().row(), 0);
}

void Form1DesktopTest::skinKeepsTheSwatchColour() {
    FormFixture fixture;
    // The skin file is written before load so the window picks it up. Its style sheet paints every
    // widget grey and labels green, yet the swatch centre must still show the chosen red.
    QDir().mkpath(fixture.programFolder + "/x");
    QFile skin(fixture.programFolder + "/x/o.cjs");
    QVERIFY(skin.open(QIODevice::WriteOnly));
    skin.write("QWidget { background-color: #808080; } QLabel { background: #00ff00; }");
    skin.close();
    Form1& form = fixture.load();
    form.SetSwatchColor(0x0000FF); // red
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage swatch = form.Picture1->grab().toImage();
    QCOMPARE(QColor(swatch.pixel(swatch.rect().center())), QColor(Qt::red));
}

void Form1DesktopTest::filesAndFoldersFromTheCommandLine() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QString folder = fixture.sandbox.filePath("pictures");
    QDir().mkpath(folder + "/inner");
    auto picture = [](const QString& path, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));
    };
    picture(fixture.sandbox.filePath("one.png"), 30, 20);
    picture(folder + "/inner/two.jpg", 8, 6);
    // The file argument is listed as given, and the folder is walked into its subfolder without
    // asking for an extension. No dialog appears at all.
    form.AddFilesAndFolders({fixture.sandbox.filePath("one.png"), folder});
    QVERIFY(fixture.measured());
    QCOMPARE(form.fileList().texts(),
             QStringList({fixture.sandbox.filePath("one.png"), folder + "/inner/two.jpg"}));
    QCOMPARE(form.sizeList().row(0).widthText, QString("30"));
    QCOMPARE(form.sizeList().row(1).heightText, QString("6"));
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void Form1DesktopTest::aboutFromF1AndTheButton() {
    FormFixture fixture;
    Form1& form = fixture.load();
    ShowActive(form);
    // F1 from the list and a click on the button each open the About box, so two About texts are
    // recorded.
    QTest::keyClick(form.ListView1, Qt::Key_F1);
    form.PushButtonAbout->click();
    const QStringList abouts = fixture.dialogs.texts(ScriptedDialogs::Kind::About);
    QCOMPARE(abouts.size(), 2);
    for (const QString& text : abouts) {
        // KELVARA_VERSION is joined to the literal at compile time, so the text must carry the
        // version the build was made with.
        QVERIFY(text.contains("Kelvara " KELVARA_VERSION));
        QVERIFY(text.contains("Licence: "));
        QVERIFY(text.contains("href=\"https://www.kelvara.example/\""));
    }
    QCOMPARE(form.PushButtonAbout->text(), QString("?"));
    // The button shows only "?", but its accessible name spells out what it does.
    QCOMPARE(AccessibleText(form.PushButtonAbout, QAccessible::Name), QString("About Kelvara"));
}

void Form1DesktopTest::windowSize_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontalBar");
    QTest::addColumn<bool>("verticalBar");
    // A content of 872 x 641; a scroll bar is 15 wide.
    QTest::newRow("large screen: the content as it is")
        << QSize(1920, 1040) << QSize(872, 641) << false << false;
    // Room equal to the content needs no bar at all.
    QTest::newRow("exactly the content") << QSize(872, 641) << QSize(872, 641) << false << false;
    // The content's 641 height does not fit in 464, so a vertical bar is added. That makes the
    // width 872 + 15 = 887, which still fits in 903.
    QTest::newRow("1366 x 768 at 1.5: too low")
        << QSize(903, 464) << QSize(887, 464) << false << true;
    // Width 872 does not fit in 700, so a horizontal bar is added. That makes the height 641 + 15
    // = 656, which fits in 1000.
    QTest::newRow("too narrow") << QSize(700, 1000) << QSize(700, 656) << true << false;
    // Here the added bar raises the height to 656, more than 650, so a vertical bar is needed as
    // well and the size is held to the room.
    QTest::newRow("narrow, and the bar makes it too low")
        << QSize(700, 650) << QSize(700, 650) << true << true;
    QTest::newRow("1366 x 768 at 2: both") << QSize(675, 336) << QSize(675, 336) << true << true;
}

void Form1DesktopTest::windowSize() {
    QFETCH(QSize, room);
    QFETCH(QSize, size);
    QFETCH(bool, horizontalBar);
    QFETCH(bool, verticalBar);
    // The arguments are the content size, the room on screen and the width of a scroll bar.
    const WindowFit fit = FitWindow(QSize(872, 641), room, 15);
    QCOMPARE(fit.size, size);
    QCOMPARE(fit.horizontalBar, horizontalBar);
    QCOMPARE(fit.verticalBar, verticalBar);
}

// The offscreen screen (800 x 800) is narrower than the layout: the window
// stays on it, and Tab scrolls each control it reaches into view.
void Form1DesktopTest::smallScreenScrollsToEveryControl() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QRect available = form.screen()->availableGeometry();
    // The content here is 1072 wide. On a screen with that much room no scroll bar appears, so the
    // test has nothing to show there.
    if (available.width() >= 1072)
        QSKIP("this screen has room for the layout; offscreen's 800 x 800 has not");
    form.FitToScreen();
    ShowActive(form);
    QCOMPARE(form.ContentSize(), QSize(1072, 641));
    // The window fits the available area and reaches the wider parts of the layout through a
    // horizontal scroll bar.
    QVERIFY(available.contains(form.geometry()));
    QVERIFY(form.ScrollArea()->horizontalScrollBar()->isVisible());
    // The About button, at the right edge, is out of view at first.
    QVERIFY(form.PushButtonAbout->visibleRegion().isEmpty());
    for (QWidget* wanted :
         QList<QWidget*>{form.PushButton2, form.PushButtonAbout, form.CheckStrip}) {
        // Tab is pressed at most 40 times until focus reaches the wanted control. The control must
        // then be fully in view, which shows the scroll area followed the focus.
        for (int presses = 0; presses < 40 && QApplication::focusWidget() != wanted; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), wanted);
        QCOMPARE(wanted->visibleRegion().boundingRect(), wanted->rect());
    }
}

void Form1DesktopTest::pointerScale_data() {
    QTest::addColumn<qreal>("devicePixelRatio");
    QTest::addColumn<int>("desktopPointerSize"); // 0: not set
    QTest::addColumn<qreal>("scale");
    // The rows agree with the larger of the pixel ratio and the pointer size divided by 32: 24
    // keeps 1.0, 64 gives 2.0, 48 at ratio 2 stays 2.0 and 96 gives 3.0.
    QTest::newRow("ordinary") << 1.0 << 0 << 1.0;
    QTest::newRow("small desktop pointers keep the image") << 1.0 << 24 << 1.0;
    QTest::newRow("pointer size 64") << 1.0 << 64 << 2.0;
    QTest::newRow("scale 1.5") << 1.5 << 0 << 1.5;
    QTest::newRow("scale 2") << 2.0 << 0 << 2.0;
    QTest::newRow("scale 2, pointer size 48 (device pixels)") << 2.0 << 48 << 2.0;
    QTest::newRow("scale 2, pointer size 96") << 2.0 << 96 << 3.0;
}

void Form1DesktopTest::pointerScale() {
    QFETCH(qreal, devicePixelRatio);
    QFETCH(int, desktopPointerSize);
    QFETCH(qreal, scale);
    QCOMPARE(PointerScale(devicePixelRatio, desktopPointerSize), scale);
}

void Form1DesktopTest::handPointerScaled() {
    // The pointer file is read from the program folder named by the KELVARA_PROGRAM_DIR
    // environment variable.
    const QString hand = qEnvironmentVariable("KELVARA_PROGRAM_DIR") + "/HAND-M.CUR";
    const QCursor ordinary = LoadPointerImage(hand);
    const QCursor doubled = LoadPointerImage(hand, 2.0);
    // Scaling by 2 doubles both the image and the hot spot. A factor of 1.5 gives the original
    // width times 1.5, rounded.
    QCOMPARE(doubled.pixmap().size(), ordinary.pixmap().size() * 2);
    QCOMPARE(doubled.hotSpot(), ordinary.hotSpot() * 2);
    const QCursor halfAgain = LoadPointerImage(hand, 1.5);
    QCOMPARE(halfAgain.pixmap().width(), qRound(ordinary.pixmap().width() * 1.5));
}

QTEST_MAIN(Form1DesktopTest)
#include "tst_form1_desktop.moc"
