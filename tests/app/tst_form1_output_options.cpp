/*
 * Drives the output options panel of Form1 the way a user would and checks three things: what each
 * choice stores, how it comes back after a restart, and how it reaches the preview and the written
 * files. Choose maps each OutputOptionSetting to a click, a key press or a combo box pick.
 * FormFixture supplies the settings store, the sandbox folders and canned dialog answers. A test
 * either loads the form once, or resets fixture.form and loads again so the second window reads
 * what the first stored. Preview checks wait on previewReady after each change; run checks wait on
 * runFinished.
 */
#include "FormFixture.h"

#include "convert/ImagingSession.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

// These declarations let OutputOptions and OutputOptionSetting be used as QTest data columns and
// read back with QFETCH.
Q_DECLARE_METATYPE(kelvara::OutputOptions)
Q_DECLARE_METATYPE(kelvara::OutputOptionSetting)

namespace {

// Operates the panel's control for `setting` as a user would: picks the
// combo box entry with the text `choice`, types the number into the spin
// box, presses the anchor button named `choice`, or clicks the checkbox.
void Choose(Form1& form, OutputOptionSetting setting, const QString& choice) {
    // A text missing from the combo box fails the test, with that text as the message, before any
    // index is set.
    auto pick = [&](QComboBox* combo) {
        const int index = combo->findText(choice);
        QVERIFY2(index >= 0, qPrintable(choice));
        combo->setCurrentIndex(index);
    };
    switch (setting) {
    case OutputOptionSetting::Format:
        return pick(form.ComboFormat);
    case OutputOptionSetting::Quality:
        // Selecting the spin box's text first makes the typed digits replace the shown value
        // rather than be added to it.
        form.SpinQuality->selectAll();
        QTest::keyClicks(form.SpinQuality, choice);
        return;
    case OutputOptionSetting::Fit:
        return pick(form.ComboFit);
    case OutputOptionSetting::Anchor:
        // Anchor buttons are told apart only by their accessible names, the same words the rows
        // use, such as "Top left".
        for (QAbstractButton* button : form.AnchorButtons->buttons())
            if (button->accessibleName() == choice)
                return button->click();
        // Reached only when no button carries the name; QFAIL ends the test here.
        QFAIL(qPrintable("no anchor button " + choice));
    // The three checkboxes ignore `choice`. One click turns each on, because every one starts
    // unticked in a fresh store.
    case OutputOptionSetting::Transparent:
        return form.CheckTransparent->click();
    case OutputOptionSetting::KeepFolders:
        return form.CheckKeepFolders->click();
    case OutputOptionSetting::Existing:
        return pick(form.ComboExisting);
    case OutputOptionSetting::Strip:
        return form.CheckStrip->click();
    }
}

// The smallest rectangle around the pixels of `image` that differ from
// `background`.
QRect PictureBounds(const QImage& image, QColor background) {
    // The rectangle starts null and each differing pixel is united into it, so an image that is
    // all background gives a null QRect.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// RGB888 has no alpha channel, so the source picture itself brings no transparency into the
// result.
QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Selecting a row of the file list is what asks the form for a preview of that file.
void SelectFirstFile(Form1& form) {
    form.ListView1->selectionModel()->select(form.fileList().index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

} // namespace

class Form1OutputOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test here needs the imaging library. A failed start in initTestCase makes QtTest skip
    // all the tests that follow.
    void initTestCase() { QVERIFY(StartImaging("tst_form1_output_options")); }
    void firstStartShowsTheDefaults();
    void storedAndRestored_data();
    void storedAndRestored();
    void badStoredValueFallsBack_data();
    void badStoredValueFallsBack();
    void qualityOnlyWhereItCounts();
    void colourOnlyOnAColouredCanvas();
    void arrowKeysMoveTheAnchor();
    void everyControlIsNamed();
    void previewFollowsTheAnchor_data();
    void previewFollowsTheAnchor();
    void runWritesWithTheOptions();
    void transparentCanvas_data();
    void transparentCanvas();
};

// A fresh store must give the default OutputOptions both in the controls and in the store, with no
// dialog shown.
void Form1OutputOptionsTest::firstStartShowsTheDefaults() {
    FormFixture fixture;
    Form1& form = fixture.load();
    QCOMPARE(form.CurrentOutputOptions(), OutputOptions());
    QCOMPARE(form.ComboFormat->currentText(), QString("Same as picture"));
    QCOMPARE(form.SpinQuality->value(), 75);
    QCOMPARE(form.ComboFit->currentText(), QString("Cut to the canvas"));
    QCOMPARE(form.AnchorButtons->checkedButton()->accessibleName(), QString("Centre"));
    QCOMPARE(form.ComboExisting->currentText(), QString("Replace"));
    // Stored at start, as the other settings are.
    QCOMPARE(fixture.stored("Output Format"), QString("same"));
    QCOMPARE(fixture.stored("Anchor"), QString("center"));
    QCOMPARE(fixture.stored("Strip Details"), QString("0"));
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void Form1OutputOptionsTest::storedAndRestored_data() {
    QTest::addColumn<OutputOptionSetting>("setting");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<OutputOptions>("expected");
    // Each row starts from a default OutputOptions and changes one field, so a row checks one
    // control against one key and one stored text.
    auto row = [](const char* name, OutputOptionSetting setting, const QString& choice,
                  const QString& key, const QString& text, auto change) {
        OutputOptions expected;
        change(expected);
        QTest::newRow(name) << setting << choice << key << text << expected;
    };
    using S = OutputOptionSetting;
    row("format JPEG", S::Format, "JPEG", "Output Format", "jpg",
        [](OutputOptions& o) { o.format = OutputFormat::Jpeg; });
    row("format PNG", S::Format, "PNG", "Output Format", "png",
        [](OutputOptions& o) { o.format = OutputFormat::Png; });
    row("format TIFF", S::Format, "TIFF", "Output Format", "tif",
        [](OutputOptions& o) { o.format = OutputFormat::Tiff; });
    row("format GIF", S::Format, "GIF", "Output Format", "gif",
        [](OutputOptions& o) { o.format = OutputFormat::Gif; });
    row("format BMP", S::Format, "BMP", "Output Format", "bmp",
        [](OutputOptions& o) { o.format = OutputFormat::Bmp; });
    row("format WebP", S::Format, "WebP", "Output Format", "webp",
        [](OutputOptions& o) { o.format = OutputFormat::Webp; });
    // 1 and 100 are the ends of the accepted range; badStoredValueFallsBack checks that 0 and 101
    // are refused.
    row("quality 1", S::Quality, "1", "Quality", "1", [](OutputOptions& o) { o.quality = 1; });
    row("quality 100", S::Quality, "100", "Quality", "100",
        [](OutputOptions& o) { o.quality = 100; });
    row("shrink to fit", S::Fit, "Shrink to fit", "Large Pictures", "shrink",
        [](OutputOptions& o) { o.fit = FitMode::Shrink; });
    row("anchor top left", S::Anchor, "Top left", "Anchor", "northwest",
        [](OutputOptions& o) { o.anchor = Anchor::NorthWest; });
    row("anchor top", S::Anchor, "Top", "Anchor", "north",
        [](OutputOptions& o) { o.anchor = Anchor::North; });
    row("anchor top right", S::Anchor, "Top right", "Anchor", "northeast",
        [](OutputOptions& o) { o.anchor = Anchor::NorthEast; });
    row("anchor left", S::Anchor, "Left", "Anchor", "west",
        [](OutputOptions& o) { o.anchor = Anchor::West; });
    row("anchor right", S::Anchor, "Right", "Anchor", "east",
        [](OutputOptions& o) { o.anchor = Anchor::East; });
    row("anchor bottom left", S::Anchor, "Bottom left", "Anchor", "southwest",
        [](OutputOptions& o) { o.anchor = Anchor::SouthWest; });
    row("anchor bottom", S::Anchor, "Bottom", "Anchor", "south",
        [](OutputOptions& o) { o.anchor = Anchor::South; });
    row("anchor bottom right", S::Anchor, "Bottom right", "Anchor", "southeast",
        [](OutputOptions& o) { o.anchor = Anchor::SouthEast; });
    row("transparent", S::Transparent, "", "Transparent", "1",
        [](OutputOptions& o) { o.transparent = true; });
    row("keep folders", S::KeepFolders, "", "Keep Folders", "1",
        [](OutputOptions& o) { o.keepFolders = true; });
    row("existing: skip", S::Existing, "Skip", "Existing Files", "skip",
        [](OutputOptions& o) { o.existing = ExistingFiles::Skip; });
    row("existing: new name", S::Existing, "Save under a new name", "Existing Files", "rename",
        [](OutputOptions& o) { o.existing = ExistingFiles::Rename; });
    row("strip", S::Strip, "", "Strip Details", "1", [](OutputOptions& o) { o.strip = true; });
}

// A choice is stored the moment it is made, and the next start shows it.
void Form1OutputOptionsTest::storedAndRestored() {
    QFETCH(OutputOptionSetting, setting);
    QFETCH(QString, choice);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(OutputOptions, expected);
    FormFixture fixture;
    {
        Form1& form = fixture.load();
        Choose(form, setting, choice);
        QCOMPARE(fixture.stored(key), text);
        QCOMPARE(form.CurrentOutputOptions(), expected);
    }
    // The second load builds a new window from the same store, so only what the first window wrote
    // can make `expected` appear again.
    fixture.form.reset();
    Form1& restarted = fixture.load();
    QCOMPARE(restarted.CurrentOutputOptions(), expected);
    // Loading must leave a good stored text as it was.
    QCOMPARE(fixture.stored(key), text);
}

void Form1OutputOptionsTest::badStoredValueFallsBack_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("fallback");
    // Stored texts must match exactly. The rows below show that capitals, an empty text, a sign, a
    // fraction and a number too large for an int are each refused, and not read loosely.
    QTest::newRow("format unknown") << "Output Format"
                                    << "jpeg2000"
                                    << "same";
    QTest::newRow("format in capitals") << "Output Format"
                                        << "PNG"
                                        << "same";
    QTest::newRow("format empty") << "Output Format"
                                  << ""
                                  << "same";
    QTest::newRow("quality 0") << "Quality"
                               << "0"
                               << "75";
    QTest::newRow("quality 101") << "Quality"
                                 << "101"
                                 << "75";
    QTest::newRow("quality not a number") << "Quality"
                                          << "high"
                                          << "75";
    QTest::newRow("quality with a sign") << "Quality"
                                         << "+90"
                                         << "75";
    QTest::newRow("quality with a fraction") << "Quality"
                                             << "90.5"
                                             << "75";
    QTest::newRow("quality far too large") << "Quality"
                                           << "99999999999"
                                           << "75";
    QTest::newRow("large pictures unknown") << "Large Pictures"
                                            << "stretch"
                                            << "crop";
    QTest::newRow("anchor unknown") << "Anchor"
                                    << "up"
                                    << "center";
    QTest::newRow("transparent: a word") << "Transparent"
                                         << "yes"
                                         << "0";
    QTest::newRow("keep folders: 2") << "Keep Folders"
                                     << "2"
                                     << "0";
    QTest::newRow("existing unknown") << "Existing Files"
                                      << "overwrite"
                                      << "replace";
    QTest::newRow("strip with a comma list") << "Strip Details"
                                             << "1,1"
                                             << "0";
}

// A hand-edited store gives the default, quietly, and is mended at start.
void Form1OutputOptionsTest::badStoredValueFallsBack() {
    QFETCH(QString, key);
    QFETCH(QString, bad);
    QFETCH(QString, fallback);
    FormFixture fixture;
    fixture.settings->SaveSetting(key, bad);
    // "southeast" sits beside every bad value except a bad Anchor. It checks that one unreadable
    // key resets only itself.
    fixture.settings->SaveSetting("Anchor", key == "Anchor" ? bad : "southeast");
    Form1& form = fixture.load();
    OutputOptions expected;
    if (key != "Anchor")
        expected.anchor = Anchor::SouthEast; // a good value beside the bad one stays
    QCOMPARE(form.CurrentOutputOptions(), expected);
    // The fallback is written back, so the next start reads a valid value.
    QCOMPARE(fixture.stored(key), fallback);
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void Form1OutputOptionsTest::qualityOnlyWhereItCounts() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // The quality spin box must be enabled exactly for these three formats and disabled for all
    // others in the combo box.
    const QStringList withQuality{"Same as picture", "JPEG", "WebP"};
    for (int index = 0; index < form.ComboFormat->count(); ++index) {
        form.ComboFormat->setCurrentIndex(index);
        const QString format = form.ComboFormat->currentText();
        QVERIFY2(form.SpinQuality->isEnabled() == withQuality.contains(format), qPrintable(format));
    }
}

// A transparent canvas has no colour: the swatch and its button are off
// while the box is ticked, also when it was ticked at the last start.
void Form1OutputOptionsTest::colourOnlyOnAColouredCanvas() {
    FormFixture fixture;
    {
        Form1& form = fixture.load();
        QVERIFY(form.PushButton3->isEnabled() && form.Picture1->isEnabled());
        // setChecked changes the box as a click would, so the swatch and button must follow it at
        // once.
        form.CheckTransparent->setChecked(true);
        QVERIFY(!form.PushButton3->isEnabled() && !form.Picture1->isEnabled());
    }
    fixture.form.reset();
    Form1& restarted = fixture.load();
    // The ticked box was stored, so the restarted window must disable both controls while it
    // loads.
    QVERIFY(!restarted.PushButton3->isEnabled() && !restarted.Picture1->isEnabled());
    restarted.CheckTransparent->setChecked(false);
    QVERIFY(restarted.PushButton3->isEnabled() && restarted.Picture1->isEnabled());
}

void Form1OutputOptionsTest::arrowKeysMoveTheAnchor() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);
    // Anchor buttons are registered in the group under the integer value of their Anchor.
    QAbstractButton* centre = form.AnchorButtons->button(int(Anchor::Center));
    QCOMPARE(QApplication::focusWidget(), centre);
    // Arrow keys move both the check and the focus across the grid: Right from Centre gives East,
    // then Down from East gives SouthEast. The second key therefore goes to whatever widget now
    // has focus.
    QTest::keyClick(centre, Qt::Key_Right);
    QCOMPARE(form.CurrentOutputOptions().anchor, Anchor::East);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(form.CurrentOutputOptions().anchor, Anchor::SouthEast);
    QCOMPARE(fixture.stored("Anchor"), QString("southeast"));
    // The label's key now leads to the chosen place.
    form.ComboFormat->setFocus();
    QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form.AnchorButtons->button(int(Anchor::SouthEast)));
}

void Form1OutputOptionsTest::everyControlIsNamed() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // The anchor buttons are added after these controls, so every control on the panel goes
    // through the same checks.
    QList<QWidget*> controls{form.ComboFormat,      form.SpinQuality,      form.ComboFit,
                             form.CheckTransparent, form.CheckKeepFolders, form.ComboExisting,
                             form.CheckStrip};
    for (QAbstractButton* button : form.AnchorButtons->buttons())
        controls.append(button);
    QStringList names;
    for (QWidget* control : controls) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        // A name holding '&' would mean the label's mnemonic marker was copied into the spoken
        // name.
        QVERIFY2(!name.isEmpty() && !name.contains('&'), qPrintable(name));
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(name));
        // Each control must be reachable with the Tab key.
        QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(name));
        names.append(name);
    }
    // removeDuplicates returns how many entries it removed, so 0 means every name differs from all
    // the others.
    QCOMPARE(names.removeDuplicates(), 0);
    // The boxes are labelled by their labels (on this platform a combo box
    // is named by its entry and labelled through the relation).
    const QList<QPair<QWidget*, QString>> labelled{{form.ComboFormat, "Format:"},
                                                   {form.SpinQuality, "Quality (JPEG, WebP):"},
                                                   {form.ComboFit, "Large pictures:"},
                                                   {form.ComboExisting, "Existing files:"}};
    // For each box, the names of all interfaces related to it as Label are gathered, and the
    // expected label text must be among them.
    for (const auto& [control, label] : labelled) {
        QStringList labels;
        for (const auto& [other, relation] :
             QAccessible::queryAccessibleInterface(control)->relations(QAccessible::Label))
            labels.append(other->text(QAccessible::Name));
        QVERIFY2(labels.contains(label), qPrintable(labels.join(", ")));
    }
}

void Form1OutputOptionsTest::previewFollowsTheAnchor_data() {
    // The corner a row expects is the free space split by the anchor. For centre that is ((40 -
    // 10) / 2, (30 - 10) / 2) = (15, 10); right gives (30, 10) and bottom right (30, 20).
    QTest::addColumn<QString>("place");
    QTest::addColumn<QPoint>("topLeft");
    // A 10 x 10 picture on a 40 x 30 canvas.
    QTest::newRow("centre") << "Centre" << QPoint(15, 10);
    QTest::newRow("top left") << "Top left" << QPoint(0, 0);
    QTest::newRow("top") << "Top" << QPoint(15, 0);
    QTest::newRow("right") << "Right" << QPoint(30, 10);
    QTest::newRow("bottom left") << "Bottom left" << QPoint(0, 20);
    QTest::newRow("bottom right") << "Bottom right" << QPoint(30, 20);
}

void Form1OutputOptionsTest::previewFollowsTheAnchor() {
    QFETCH(QString, place);
    QFETCH(QPoint, topLeft);
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    QDir().mkpath(in);
    QVERIFY(Solid(10, 10, Qt::white).save(in + "/p.png"));
    // With "Size Option" set to 2, Text3 and Text4 give the canvas its width and height, here 40 x
    // 30.
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text3", "40");
    fixture.settings->SaveSetting("Text4", "30");
    // Start from a place other than the one each row asks for.
    fixture.settings->SaveSetting("Anchor", place == "Top" ? "south" : "north");
    Form1& form = fixture.load();
    form.AddListRow(in + "/p.png");
    QSignalSpy ready(&form, &Form1::previewReady);
    SelectFirstFile(form);
    // The first wait covers the preview at the stored anchor; the second makes sure the anchor
    // change alone renders the preview again.
    QVERIFY(ready.wait(10000));
    Choose(form, OutputOptionSetting::Anchor, place);
    QVERIFY(ready.wait(10000));
    QCOMPARE(form.PreviewImage().size(), QSize(40, 30));
    // The white picture is measured against the black margins, so its bounds give its position on
    // the canvas.
    QCOMPARE(PictureBounds(form.PreviewImage(), Qt::black), QRect(topLeft, QSize(10, 10)));
}

// What the panel shows goes into every job of a run.
void Form1OutputOptionsTest::runWritesWithTheOptions() {
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    const QString out = fixture.sandbox.filePath("out") + "/";
    QDir().mkpath(in);
    QDir().mkpath(out);
    QVERIFY(Solid(10, 10, Qt::white).save(in + "/a.png"));
    QVERIFY(Solid(6, 4, Qt::white).save(in + "/b.png"));
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text2", out);
    fixture.settings->SaveSetting("Text3", "40");
    fixture.settings->SaveSetting("Text4", "30");
    Form1& form = fixture.load();
    form.AddListRows({in + "/a.png", in + "/b.png"});
    // Both choices are made before Start, so the run must take them from the panel as it stands.
    Choose(form, OutputOptionSetting::Anchor, "Bottom right");
    Choose(form, OutputOptionSetting::Format, "BMP");
    QSignalSpy finished(&form, &Form1::runFinished);
    form.PushButton2_Click();
    QVERIFY(finished.wait(20000));
    // With BMP chosen, the output takes the .bmp extension, and no file keeps the source name.
    QVERIFY(!QFile::exists(out + "a.png"));
    for (const QString& name : {QString("a.bmp"), QString("b.bmp")}) {
        QFile written(out + name);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(name));
        // "BM" is the signature at the start of a BMP file, so the content is BMP as well as the
        // name.
        QCOMPARE(written.read(2), QByteArray("BM"));
    }
    QCOMPARE(PictureBounds(QImage(out + "a.bmp"), Qt::black), QRect(30, 20, 10, 10));
    // The 6 x 4 picture at the bottom right of a 40 x 30 canvas begins at (40 - 6, 30 - 4) = (34,
    // 26).
    QCOMPARE(PictureBounds(QImage(out + "b.bmp"), Qt::black), QRect(34, 26, 6, 4));
}

void Form1OutputOptionsTest::transparentCanvas_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsIt");
    QTest::newRow("PNG") << "PNG"
                         << "p.png" << true;
    QTest::newRow("JPEG") << "JPEG"
                          << "p.jpg" << false;
}

// With "Transparent background" ticked the preview and the run leave the
// margins transparent where the format keeps transparency, and the pane
// shows a checkerboard through them; JPEG gets white margins. The colour
// chosen is shown nowhere.
void Form1OutputOptionsTest::transparentCanvas() {
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(bool, keepsIt);
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    const QString out = fixture.sandbox.filePath("out") + "/";
    QDir().mkpath(in);
    QDir().mkpath(out);
    QVERIFY(Solid(10, 10, Qt::black).save(in + "/p.png"));
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text2", out);
    fixture.settings->SaveSetting("Text3", "40");
    fixture.settings->SaveSetting("Text4", "30");
    // A canvas colour is stored so that any use of it in place of transparency or white would show
    // up.
    fixture.settings->SaveSetting("Color", QString::number(0x3366CC));
    Form1& form = fixture.load();
    form.AddListRow(in + "/p.png");
    Choose(form, OutputOptionSetting::Format, format);
    QSignalSpy ready(&form, &Form1::previewReady);
    SelectFirstFile(form);
    QVERIFY(ready.wait(10000));
    // This click ticks "Transparent", which starts unticked, and the preview must be rendered
    // again.
    Choose(form, OutputOptionSetting::Transparent, QString());
    QVERIFY(ready.wait(10000));

    const QImage preview = form.PreviewImage();
    QCOMPARE(preview.size(), QSize(40, 30));
    QCOMPARE(preview.hasAlphaChannel(), keepsIt);
    QCOMPARE(preview.pixelColor(0, 0), keepsIt ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    // The 10 x 10 picture sits centred at (15, 10) to (24, 19), so (20, 15) lies inside it.
    QCOMPARE(preview.pixelColor(20, 15), QColor(Qt::black));
    // On the screen, inside the canvas's one-pixel frame: the checkerboard's
    // grey and white squares of 6 pixels, or the white margin.
    const QImage shown = form.PreviewPicture->pixmap().toImage();
    // The grey square covers screen pixels 1 to 6, so pixel 1 + 6 falls in the next, white square
    // of the row.
    QCOMPARE(shown.pixelColor(1, 1), keepsIt ? QColor(0xcc, 0xcc, 0xcc) : QColor(Qt::white));
    QCOMPARE(shown.pixelColor(1 + 6, 1), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(1 + 20, 1 + 15), QColor(Qt::black));

    QSignalSpy finished(&form, &Form1::runFinished);
    form.PushButton2_Click();
    QVERIFY(finished.wait(20000));
    const QImage written(out + name);
    QCOMPARE(written.size(), QSize(40, 30));
    QCOMPARE(written.hasAlphaChannel(), keepsIt);
    const QColor margin = written.pixelColor(0, 0);
    if (keepsIt)
        QCOMPARE(margin.alpha(), 0);
    else
        QVERIFY2(margin.lightness() >= 250, qPrintable(margin.name()));
    QVERIFY(written.pixelColor(20, 15).lightness() <= 5);
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(Form1OutputOptionsTest)
#include "tst_form1_output_options.moc"
